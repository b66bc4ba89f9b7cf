#pragma once
// The profiler's overlay on the renderer: the render side of gProfiler is
// changed by object commands (RENDERTASK_OBJECT_COMMAND) in task order, and the shown
// counters are drawn at the end of each frame as 160 x 50 panels (graph of
// the last 159 samples, name and minimum/average/maximum) in the font
// "_system.ttf~012".
//
// Commands (RENDERTASK_OBJECT_COMMAND, the overlay as object):
//   0 shown-set change   3 x u32 words, u32 operation (0 OR, 1 AND-NOT, 2 replace, 3 XOR)
//   1 draw               u32 width, u32 height
//   2 samples            u32 count, count x {u32 index, f32 value}
//   3 clear histories
//
// Drawing, inside the overlay pass of the frame: every panel's area in
// (0, 0, 0, 0.25) with alpha blending, no culling and depth function 515;
// then, opaque, the outlines with the line under the title band in blue, the
// graphs in green (sample position i at x = i + 1, from y 49 up by 29 x its
// height) and the texts (name at (2, 1), the values after it). Nothing is
// drawn without the font.
//
// Threads: Init, ReleaseFont and the channel's posts on the application
// thread; the commands and drawing on the render thread.

#include "core/profiler/Profiler.h"

#include <cstdint>

class BinFont;
class CommandQueue;
class GLVertexLayout;
class Resource;
class TovrinRenderer;

class ProfilerOverlay : public ProfilerRenderChannel {
public:
    static constexpr const char* kFontName = "_system.ttf~012";

    enum Command : uint32_t {
        COMMAND_CHANGE_SHOWN_SET = 0,
        COMMAND_DRAW = 1,
        COMMAND_SAMPLES = 2,
        COMMAND_CLEAR_HISTORIES = 3,
        COMMAND_RELEASE_DEVICE_DATA = 4,
    };

    ProfilerOverlay(Profiler& profiler, TovrinRenderer& renderer);
    ~ProfilerOverlay() override;
    ProfilerOverlay(const ProfilerOverlay&) = delete;
    ProfilerOverlay& operator=(const ProfilerOverlay&) = delete;

    // --- application thread -----------------------------------------------------------------
    // Gets the overlay font (created when missing), loads it and waits, and
    // becomes the profiler's render channel. False when the font did not load
    // (the overlay then draws nothing).
    bool Init();
    // Stops being the channel, lets the render thread drop its data and
    // releases the font (shut-down; the renderer still runs).
    void ReleaseFont();
    bool HasFont() const { return font_ != nullptr; }

    // ProfilerRenderChannel
    void PostShownSetChange(const uint32_t words[kProfilerSetWords], ProfilerSetOperation operation) override;
    void PostSamples(const uint32_t* indices, const float* values, uint32_t count) override;
    void PostClearHistories() override;
    // Sets the overlay's projection (0 to width, 0 to height, y down) as the
    // camera and posts the draw.
    void PostDraw(uint32_t width, uint32_t height) override;

    // --- render thread ------------------------------------------------------------------------
    static void HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);
    void Draw(TovrinRenderer& renderer, uint32_t width, uint32_t height);
    // Panels drawn by the last Draw (tests).
    int GetPanelsDrawn() const { return panelsDrawn_; }

private:
    void DrawPanels(TovrinRenderer& renderer, const ProfilerPanelPlacement* panels, int count);
    void DrawTexts(TovrinRenderer& renderer, BinFont& font, const ProfilerPanelPlacement* panels, int count);

    Profiler& profiler_;
    TovrinRenderer& renderer_;
    Resource* font_ = nullptr;
    // render side
    GLVertexLayout* layout_ = nullptr;
    int panelsDrawn_ = 0;
};
