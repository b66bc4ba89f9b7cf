#pragma once
// The debug drawing of RENDERTASK_DRAW_DEBUG_BOX, RENDERTASK_DRAW_DEBUG_SOLID_BOX and
// RENDERTASK_DRAW_DEBUG_SPHERE (editors' and debug views' wire boxes, solid
// boxes and spheres), on the renderer's shared cube and sphere with the
// untextured colour program. The light and marker gizmos' tasks are read and
// not drawn.
//
// Render thread only.

#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class TovrinRenderer;

namespace DebugDrawing {

// The position-only layout the shapes are drawn with (device data).
void CreateDeviceData(TovrinRenderer& renderer);
void ReleaseDeviceData();

// The box's edges (the box mapping of [0, 1]³ then the matrix), depth-tested.
void DrawBox(TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& matrix, const Vector& color);
// Its faces: alpha-blended below full alpha; depth-tested when depthTest is
// set; culled by the mirror bytes of the task and the renderer.
void DrawSolidBox(TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& matrix, const Vector& color,
                  uint8_t mirrored, uint8_t depthTest);
// The unit sphere's meridians and parallels under the matrix.
void DrawSphere(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color);

} // namespace DebugDrawing
