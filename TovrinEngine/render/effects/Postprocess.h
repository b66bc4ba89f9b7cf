#pragma once
// Postprocess (gPostprocess): the renderer's full-screen effects at the end of
// the scene.
//
// The chain. With a scene colour texture (the renderer's scene colour
// target, made where the device allows it), the scene is drawn into it; at
// the end of the scene (RENDERTASK_APPLY_FULL_SCREEN_EFFECTS with bit 0) the
// bright parts above the scene's "Glow threshold" go into a quarter-size
// glow texture blurred with a separable Gaussian ("GlowSource",
// "GaussBlur"), and "Postprocess" ENABLED composes scene and glow onto the
// screen with the scene's colour grading (brightness, glow colour,
// saturation, square contrast, top and bottom screen colours) and,
// optionally, the zoom blur and the RGB shift. Without a scene colour texture
// the scene is on the screen already and only the outlines are composed.
//
// The modal blur. SetParameter (command 0) asks for one blurred frame (two
// blur iterations), SetEnabled (command 1) for a blurred frame every frame
// (one iteration): the scene of that frame goes to the effect target (with
// a scene colour texture, composed there) or to the quarter scene target
// (without), and is blurred into the quarter-size blur texture, which the
// renderer hands to the UI as its blurred screen (TovrinRenderer::
// GetBlurredScreenTexture; the UI's blur pane draws it behind modal panes).
// The unblurred frame is still shown on the screen that frame.
//
// Outlines. The scene pass marks, per outlined object, the cells of a 40 x 24
// screen grid its projected bounding box covers (each cell holds the OR of
// the objects' outline kinds), then draws the objects' silhouettes into the
// outline target (one colour channel per outline group). ComposeOutlines
// draws only the marked cells with the "OutlineComposition" program: where a
// silhouette's edge lies, the group's colour of the world outline parameters
// is added to the screen. RENDERTASK_CLEAR_OUTLINE_CELLS empties the grid.
//
// Threads: Initialize, Close, SetParameter and SetEnabled on the application
// thread (the last three post object commands); everything else on the
// render thread.

#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "render/GLStateCache.h"
#include "render/shaders/SimpleShaderProgram.h"

#include <cstdint>
#include <vector>

class CommandQueue;
class GLTexture;
class GLVertexBuffer;
class GLVertexLayout;
class LinkedShaderProgram;
class SceneParametersRenderObject;
class TovrinRenderer;

// The separable Gaussian of the blur passes: seven bilinear taps reading
// thirteen texels. weights = (W3, W2, W1, W0), offsets = (o1, o2, o3) in
// texels.
struct GaussTaps {
    float weights[4];
    float offsets[3];
};
GaussTaps ComputeGaussTaps(float sigma);

class Postprocess {
public:
    static constexpr int kGridColumns = 40;
    static constexpr int kGridRows = 24;
    static constexpr uint32_t kGridVertices = (kGridColumns + 1) * (kGridRows + 1);

    // Program slots: 0-7 "Postprocess" (bit 0 ENABLED, bit 1 ZOOM_BLUR,
    // bit 2 RGB_SHIFT; the options only with ENABLED), 8 "GlowSource",
    // 9 "GaussBlur", 10 "Postprocess" ENABLED UNGRADED (the plain
    // composition of a scene whose grading changes no colour), 12
    // "ZoomBlur"; 11 stays empty.
    static constexpr int kSlotCount = 13;
    static constexpr int kGlowSourceSlot = 8;
    static constexpr int kGaussBlurSlot = 9;
    static constexpr int kUngradedSlot = 10;
    static constexpr int kZoomBlurSlot = 12;
    enum Command : uint32_t {
        COMMAND_SET_PARAMETER = 0,
        COMMAND_SET_ENABLED = 1,
        COMMAND_CLOSE = 2,
    };

    Postprocess() { ClearOutlineCells(); }
    Postprocess(const Postprocess&) = delete;
    Postprocess& operator=(const Postprocess&) = delete;

    // --- application thread ----------------------------------------------------------------
    // Engine start-up, after the shader definitions: loads every slot's
    // sources (the render thread links them once they are compiled).
    void Initialize();
    // Engine shut-down: the render thread releases every slot (the engine
    // flushes and waits afterwards).
    void Close();
    // One blurred frame with the blur strength value (two iterations).
    void SetParameter(float value);
    // A blurred frame every frame while on (one iteration).
    void SetEnabled(bool on);
    // The options of a "Postprocess" slot ("ENABLED ZOOM_BLUR " ...).
    static const char* GetSlotOptions(int slot);
    // The slot of the composition: 1 + 2 x zoom blur + 4 x RGB shift.
    static int CompositeSlot(bool zoomBlur, bool rgbShift) { return 1 + (zoomBlur ? 2 : 0) + (rgbShift ? 4 : 0); }
    // Whether the composition's grading leaves every colour exactly as it
    // is: saturation 1 (the colour, not its luminance), square contrast 0 and
    // both screen colours of amount 0 (their alpha as the composition gets
    // it). Such a frame is composed by the UNGRADED slot when it has no zoom
    // blur and no RGB shift.
    static bool GradingKeepsColours(float saturation, float squareContrast, float topAmount, float bottomAmount)
    {
        return saturation == 1.0f && squareContrast == 0.0f && topAmount == 0.0f && bottomAmount == 0.0f;
    }

    // --- render thread ------------------------------------------------------------------------
    // Links the loaded slots whose sources are compiled; true when the
    // composition and blur programs are there.
    bool LinkPrograms();
    const LinkedShaderProgram* GetProgram(int slot) const;
    // Whether the scene goes to the scene colour texture: the chain that
    // composes the screen from it is linked.
    bool IsChainReady() const;
    // Whether this frame's scene goes off screen for the modal blur.
    bool IsCaptureActive() const { return captureRequested_ || enabled_; }
    bool IsEnabled() const { return enabled_; }
    float GetBlurParameter() const { return blurParameter_; }
    // The program slot the last composition used (-1: none yet).
    int GetLastCompositeSlot() const { return lastCompositeSlot_; }
    // The blur iterations of the last modal blur (0: none yet).
    int GetLastBlurIterations() const { return lastBlurIterations_; }
    static void HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);

    // --- device data (resume, pause, shut-down) ----------------------------------------
    // The grid's vertex buffer (41 x 25 points in clip space) and its layout.
    void CreateDeviceData(TovrinRenderer& renderer);
    void ReleaseDeviceData();

    // --- the outline grid ----------------------------------------------------------------
    void ClearOutlineCells();
    // The cells the box under world covers on screen (the renderer's camera)
    // get the kinds; a box reaching behind the camera marks every cell.
    void MarkOutlineCells(const TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& world, uint32_t kinds);
    // The triangles of the marked cells (six indices a cell).
    void BuildOutlineIndices();
    // The part of a width x height outline target the composition reads: the
    // marked cells in pixels (x, y, width, height, lower left first), row runs
    // of cells joined with equal runs of the rows above, each widened by
    // kOutlineReadMargin pixels (the composition's taps reach one texel past
    // the pixel they draw; one more for rounding). The rest of the target
    // may hold anything. Empty without marked cells.
    static constexpr int kOutlineReadMargin = 2;
    void GetOutlineReadRectangles(int width, int height, std::vector<PixelRectangle>& out) const;
    bool HasOutlineCells() const { return anyCell_ != 0; }
    uint8_t GetAnyCell() const { return anyCell_; }
    uint8_t GetCell(int column, int row) const { return cells_[row * kGridColumns + column]; }
    uint32_t GetMarkedCellCount() const { return markedCells_; }
    uint32_t GetIndexCount() const { return indexCount_; }

    // --- drawing -----------------------------------------------------------------------------
    // RENDERTASK_APPLY_FULL_SCREEN_EFFECTS: with bit 0 the composition (or,
    // without a scene colour texture, the outlines) onto the screen; the
    // modal blur when asked for.
    void Render(TovrinRenderer& renderer, uint32_t flags);
    // The quarter-size blur of source into target set A (B in between):
    // the GlowSource pass with the threshold, then n horizontal and
    // vertical Gaussian passes.
    // False (nothing drawn) without the targets or the programs.
    bool Glow(TovrinRenderer& renderer, GLTexture* source, float threshold, float sigma, int targetSet, int iterations);
    // The bound target from the scene and glow textures with the scene's
    // grading (glowing: the glow texture holds this frame's glow); every
    // pixel of the bound viewport, opaque. False (nothing drawn) without the
    // program.
    bool Composite(TovrinRenderer& renderer, GLTexture* sceneTexture, const SceneParametersRenderObject& scene,
                   bool glowing);
    // The marked cells with the outline target's edges, additively.
    void ComposeOutlines(TovrinRenderer& renderer);

private:
    void Post(uint32_t command, const void* arguments, uint32_t bytes);
    // The texture (width x height pixels) on the bound target at its full
    // size, unchanged; false (nothing drawn) without the texture or the
    // program.
    bool CopyToBoundTarget(TovrinRenderer& renderer, GLTexture* texture, int width, int height);

    SimpleShaderProgram slots_[kSlotCount];
    bool loaded_ = false;
    uint8_t captureRequested_ = 0;
    uint8_t enabled_ = 0;
    float blurParameter_ = 1.0f;
    Matrix camera_;
    Vector eyePosition_;
    int lastCompositeSlot_ = -1;
    int lastBlurIterations_ = 0;
    uint8_t anyCell_ = 0;
    uint8_t cells_[kGridColumns * kGridRows] = {};
    uint32_t markedCells_ = 0;
    uint32_t indexCount_ = 0;
    uint16_t indices_[kGridColumns * kGridRows * 6] = {};
    GLVertexBuffer* gridVertices_ = nullptr;
    GLVertexLayout* gridLayout_ = nullptr;
};

extern Postprocess gPostprocess;
