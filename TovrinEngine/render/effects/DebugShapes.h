#pragma once
// The gizmo shapes of the debug drawing, built as data (3 floats a vertex
// unless said; 16-bit line and triangle indices) and made into buffers by
// the debug drawing's device data, next to the renderer's shared cube and
// sphere:
//
//   cone          apex (0, 0, 0), 128 points (cos a, sin a, 1), base centre
//                 (0, 0, 1); 256 triangles (side and base)
//   three circles the unit circles of the XZ, YZ and XY planes, 128 points
//                 and 128 segments each
//   spot gizmo    apex, the 128-point circle at z = 1, and 8 short pairs
//                 around the apex; 168 lines
//   cylinder      128 pairs (cos a, sin a, -1), (cos a, sin a, 1), then the
//                 two end centres; 272 lines and 512 triangles
//   flag marker   a disc, a foot and a pole of 32 sides and a flag on top;
//                 194 triangles
//   axes gizmo    three arrows (X, Z, Y), each 4 vertices of 3 floats and a
//                 32-bit colour (16-byte stride); 3 lines each
//   ramp          1024 vertices of 12 floats, vertex i: (i, 0, 0, i),
//                 (0, 1024, 0, 0), (i, 1023, 0, i); no indices
//   gradient      64 vertices of 3 floats, vertex i: (i/63, i/63, i/63)
//
// The ramp and the gradient are lookups by vertex number for debug shaders;
// they are made and released with the others, and nothing draws them.
//
// Any thread (pure functions).

#include "render/SharedShapes.h"

SharedShapeData BuildCone();
SharedShapeData BuildThreeCircles();
SharedShapeData BuildSpotGizmo();
SharedShapeData BuildCylinder();
SharedShapeData BuildFlagMarker();
// vertices holds 4 floats a vertex: x, y, z and the colour's 32 bits (alpha
// in the top byte, then red, green, blue) stored as they are.
SharedShapeData BuildAxesGizmo();
// 12 floats a vertex.
SharedShapeData BuildRamp();
SharedShapeData BuildGradient();
