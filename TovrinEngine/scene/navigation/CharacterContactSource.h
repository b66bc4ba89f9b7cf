#pragma once
// What the character controller needs of mesh entities: the world-space
// triangles a sphere collides with. The mesh kind installs a source that
// answers from its template's "Player collision type" ("Box": the twelve
// triangles of the effective collision box, see AppendBoxTriangles; "Face":
// the triangles of its collision geometry at the entity's current level).
// Without a source only move constraints are ever hit.
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

class Entity;

struct CharacterTriangle {
    Vector corners[3];
};

class CharacterContactSource {
public:
    virtual ~CharacterContactSource() = default;
    // Appends the entity's collision triangles in world space; false when the
    // entity has no player collision. Called only for mesh entities.
    virtual bool AppendTriangles(const Entity* mesh, DynArray<CharacterTriangle>& out) = 0;
};

// Null removes the source.
void SetCharacterContactSource(CharacterContactSource* source);
CharacterContactSource* GetCharacterContactSource();

// The twelve triangles of a solid box placed by a matrix, in the order of
// the box triangle table (corners numbered by bits: 1 maximum x, 2 maximum
// y, 4 maximum z): (0,1,3) (0,3,2) (1,5,7) (1,7,3) (4,7,5) (4,6,7) (0,2,4)
// (2,6,4) (2,3,7) (2,7,6) (0,4,1) (4,5,1), each wound so that its plane
// faces out of the box (the table's own winding faces in).
void AppendBoxTriangles(const BoundingBox4& box, const Matrix& matrix, DynArray<CharacterTriangle>& out);
