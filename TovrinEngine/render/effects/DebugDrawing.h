#pragma once
// The debug drawing of RENDERTASK_DRAW_DEBUG_BOX, RENDERTASK_DRAW_DEBUG_SOLID_BOX and
// RENDERTASK_DRAW_DEBUG_SPHERE (editors' and debug views' wire boxes, solid
// boxes and spheres), on the renderer's shared cube and sphere, and of the
// light and marker gizmos (RENDERTASK_DRAW_DEBUG_POINT_LIGHT ...
// RENDERTASK_DRAW_DEBUG_DIRECTIONAL_LIGHT, RENDERTASK_DRAW_DEBUG_MARKER,
// RENDERTASK_DRAW_DEBUG_FLAG) on the gizmo shapes of DebugShapes.h, all with
// the untextured colour program. Task 62 is read and not drawn.
//
// Render thread only.

#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class TovrinRenderer;

namespace DebugDrawing {

// The position-only layout and the gizmo shapes' buffers (device data, made
// after the renderer's shared buffers and released before they go).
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

// The gizmos, depth-tested lines unless said, placed by the light's or
// marker's matrix (the light shines along its z axis):
// a point light's reach - the three circles at the far falloff in its colour
// and at the near falloff (when above 0) at half its brightness;
void DrawPointLight(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color, float minFalloff,
                    float maxFalloff);
// a spot light's cone - the spot gizmo reaching the far falloff, as wide as
// the spot width (degrees, the full angle; 179 at most);
void DrawSpotLight(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color, float minFalloff,
                   float maxFalloff, float spotWidth);
// a tube light's reach - the cylinder of the far falloff's radius along the
// tube's half length each way;
void DrawTubeLight(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color, float minFalloff,
                   float maxFalloff, float halfLength);
// a directional light's direction - the unit cone, solid, apex at the light;
void DrawDirectionalLight(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color);
// a marker - the axes gizmo, X red, Y green, Z blue; over the scene (no
// depth test) when onTop is set (a selected entity's marker);
void DrawMarker(TovrinRenderer& renderer, const Matrix& matrix, uint8_t onTop);
// a road flag - the flag marker, solid, alpha-blended below full alpha and
// culled by the mirror bytes like the solid box.
void DrawFlag(TovrinRenderer& renderer, const Matrix& matrix, const Vector& color, uint8_t mirrored);

}  // namespace DebugDrawing
