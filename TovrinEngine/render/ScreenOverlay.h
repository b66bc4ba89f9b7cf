#pragma once
// What the screen overlays drawn with the colour program share (the
// profiler's panels, the HUD's fade rectangle): a vertex of a position and a
// colour with its layout, a camera over the whole screen in pixels, and the
// program set up for them. Part of tovrin_render_assets (it uses the
// shader manager's colour program).

#include "render/VertexLayoutCache.h"

#include <cstdint>

class GLVertexLayout;
class TovrinRenderer;

struct ColorVertex {
    float x, y, z;
    float r, g, b, a;
};

// Position (float3) and colour (float4) in one stream, then the end marker.
extern const VertexElement kColorVertexElements[3];

// Application thread: the viewport becomes the whole screen and the camera
// an orthographic one in pixels, y down from the top-left corner; z = 0 lies
// on the near plane, in front of whatever the frame drew. The frame's camera
// sets its own again when it is next applied.
void SetScreenPixelCamera(TovrinRenderer& renderer, uint32_t width, uint32_t height);

// Render thread: the colour program in use with an identity transform and a
// white constant colour, and the colour-vertex layout (made once into
// layout, which the caller releases). False, nothing set, while either is
// missing.
bool BeginColorOverlay(TovrinRenderer& renderer, GLVertexLayout*& layout);
