#pragma once
// UI drawing on the render thread: the per-frame UI values, the clip
// rectangle stack and the drawing walk.
//
// Every frame the render thread draws each visible UI tree by walking its
// render half depth first. The walk runs each element's actions, composes
// its world matrix (local x parent) and colour (by colour mode), applies
// window alignment, anchors, fading and clipping, calls the element's
// Render, records touch targets with the screen being drawn, and flushes the
// renderer's four UI quad batches where the flags ask for it. Plain
// elements, solid quads and debug boxes go to batch 0 with the renderer's
// default UI program; pictures pick a batch by their gathering channel.
//
// Geometry is in layout units, (0, 0) at the top left, y down; the screen's
// command 24 hands over the layout size, the clocks of the actions and the
// edge-alignment translations (UIScreen.h), its command 25 runs the walk.
//
// Render thread only.

#include "ui/UIElement.h"

#include "core/containers/DynArray.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class GLTexture;
class LinkedShaderProgram;
class TovrinRenderer;
class UIScreen;

// The renderer-thread UI globals of the current frame.
struct UIFrameValues {
    // The clocks of the actions (tick counts): the UI clock, the gameplay
    // clock and the system clock (the hardware clock at command 24).
    int64_t uiTime = 0;
    int64_t gameplayTime = 0;
    int64_t systemTime = 0;
    // The layout size W x H and the aspect scales of the screen (letter- or
    // pillar-boxing inside the backbuffer).
    float layoutWidth = 1280.0f;
    float layoutHeight = 720.0f;
    float aspectScaleX = 1.0f;
    float aspectScaleY = 1.0f;
    // Normalised touch positions to layout units: (W / sx, H / sy).
    float touchScaleX = 1280.0f;
    float touchScaleY = 720.0f;
    // The pointer in normalised device coordinates and in layout units.
    Vector pointerDevice;
    Vector pointerLayout;
    // Translations that move an element aligned to an edge by half of the
    // letter-box margin: left, right, top, bottom.
    Matrix alignment[4] = {Matrix::ONE, Matrix::ONE, Matrix::ONE, Matrix::ONE};
};

class UIRenderState {
public:
    static UIFrameValues& Frame();
    // The clock an action with these flags is timed by.
    static int64_t ClockFor(uint32_t actionFlags);
    // The screen whose tree is being drawn (receiver of selection
    // candidates); null outside a screen's draw.
    static UIScreen* GetDrawnScreen();
    static void SetDrawnScreen(UIScreen* screen);
    // The frustum of the renderer's current camera (the UI's while it draws).
    static void GetViewFrustum(const TovrinRenderer& renderer, Vector planes[6]);
    // The renderer's current view x projection (layout units to clip space).
    static void GetViewProjection(const TovrinRenderer& renderer, Matrix& viewProjection);
};

// Rectangles in normalised device coordinates (left, top, right, bottom;
// top above bottom), the scissor box set to the top one.
class ClipRectStack {
public:
    // Pushes the screen rectangle of the element (drawing matrix, size),
    // intersected with the top one, and sets the scissor box to it.
    static void Push(TovrinRenderer& renderer, const Matrix& world, const Vector& size);
    // Restores the scissor box of the new top, or disables the test.
    static void Pop(TovrinRenderer& renderer);
    // The top rectangle (x left, y top, z right, w bottom); false when empty.
    static bool Top(Vector& rectangle);
    static int Depth();

private:
    static void ApplyScissor(TovrinRenderer& renderer, const Vector& rectangle);
};

class UIDrawing {
public:
    // Draws the tree from the element under the parent matrix and colour,
    // then flushes the four batches.
    static void DrawTree(TovrinRenderer& renderer, UIElement& element, const Matrix& parentMatrix,
                         const Vector& parentColor);
    // The walk of one element (exposed for texts that draw tagged children).
    static void Walk(TovrinRenderer& renderer, UIElement& element, const Matrix& parentMatrix,
                     const Vector& parentColor, bool parentMirrored, const UIFadeParameters* fade);
    static void FlushBatches(TovrinRenderer& renderer);

    // --- quads (for the elements' Render) ------------------------------------------------
    // The four vertices (quad batch layout) of the unit square through
    // quadMatrix (scale(size) x world): corner colours clockwise from (0, 0),
    // texture coordinates corner x mappingScale + mappingOffset, the shader
    // parameter or, under a fading ancestor, the fade's vertex data; with
    // reverse the square is walked from its other side (same picture).
    //
    // The batches cull by the renderer's mirror state alone (the UI's camera,
    // y growing downwards, mirrors); a quad is walked reversed when its own
    // mirrored flag differs from that state, so that exactly the quads whose
    // flag equals it have their front faces culled, as the UI draws them.
    static void BuildQuadVertices(float out[4 * 13], const Matrix& quadMatrix, const Vector colors[4], bool reverse,
                                  const Vector& shaderParameter, const Vector& mappingScale,
                                  const Vector& mappingOffset, const UIFadeParameters* fade);
    // One such quad in a batch (mirrored: the element's own flag).
    static void AddQuad(TovrinRenderer& renderer, uint32_t batch, const Matrix& quadMatrix, const Vector colors[4],
                        bool mirrored, const Vector& shaderParameter, const Vector& mappingScale,
                        const Vector& mappingOffset, const UIFadeParameters* fade);
    // The same quad drawn at once (not gathered): the program with its
    // colour uniform set to color (the vertices white, but for the fade),
    // the texture on unit 0, the depth function (GL_ALWAYS or GL_LEQUAL).
    static void DrawQuadNow(TovrinRenderer& renderer, const LinkedShaderProgram* program, const GLTexture* texture,
                            uint32_t samplerFlags, int32_t blendMode, uint32_t depthFunction, const Matrix& quadMatrix,
                            const Vector& color, bool mirrored, const Vector& shaderParameter,
                            const Vector& mappingScale, const Vector& mappingOffset, const UIFadeParameters* fade);
    // A solid quad of the size in batch 0 with the default UI program.
    static void AddSolidQuad(TovrinRenderer& renderer, const Matrix& world, const Vector& size, const Vector& color,
                             int32_t blendMode, bool mirrored, const UIFadeParameters* fade);
    // The renderer's default UI program (untextured "iPhoneUI").
    static const LinkedShaderProgram* GetDefaultProgram();
    // The renderer's textured program for pictures without a shader of their own.
    static const LinkedShaderProgram* GetDefaultTexturedProgram();

    // The fade parameters of an element: from the inverse of its world
    // matrix, its height and its band width (extra parameter x).
    static UIFadeParameters MakeFade(const Matrix& world, const Vector& size, float bandWidth);
};
