#pragma once
// GraphGeometry: a road network as the render thread draws it, built on the
// application thread by GraphEntity and handed over inside its rendering
// context. Each record is uploaded as vec4 uniforms of the "Graph" shader
// family: straight pieces as two vectors, curved pieces as their four
// Catmull-Rom points, each carrying its road distance in w (the band's
// texture runs along the road), and arrows as a position and a direction.

#include "core/containers/DynArray.h"
#include "core/math/Vector.h"

// start (x, y, z, road distance), end (x, y, z, road distance)
struct GraphStraightPiece {
    Vector start;
    Vector end;
};

// P0..P3 (x, y, z, road distance); the piece runs from P1 to P2. For a piece
// from distance a to b: d0 = a, d1 = 0.75a + 0.25b, d2 = 0.25a + 0.75b, d3 = b.
struct GraphCurvePiece {
    Vector points[4];
};

struct GraphArrow {
    Vector position;   // w = 1
    Vector direction;  // unit, w = 0
};

struct GraphGeometry {
    DynArray<GraphStraightPiece> straightPieces;
    DynArray<GraphCurvePiece> curvePieces;
    DynArray<GraphArrow> arrows;

    // Each array grows by one record at a time: a graph is built once per
    // edit, and its arrays live as long as its drawing.
    void AddStraight(const GraphStraightPiece& piece);
    void AddCurve(const GraphCurvePiece& piece);
    void AddArrow(const GraphArrow& arrow);
    bool IsEmpty() const { return straightPieces.IsEmpty() && curvePieces.IsEmpty() && arrows.IsEmpty(); }
};
