#include "render/profiler/ProfilerOverlay.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/ScreenOverlay.h"
#include "render/TovrinRenderer.h"
#include "render/VertexLayoutCache.h"
#include "render/fonts/BinFont.h"
#include "render/shaders/ShaderManager.h"

#include "core/base/GameConsole.h"
#include "core/math/Matrix.h"
#include "core/resources/ResourceManager.h"
#include "core/threads/CommandQueue.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using OverlayVertex = ColorVertex;

constexpr float kPanelWidth = float(Profiler::kPanelWidth);
constexpr float kPanelHeight = float(Profiler::kPanelHeight);
constexpr float kTitleHeight = float(Profiler::kTitleHeight);

// Lines run through pixel centres, so that each covers whole pixels.
constexpr float kPixelCentre = 0.5f;

void AddVertex(std::vector<OverlayVertex>& vertices, float x, float y, const float (&color)[4])
{
    vertices.push_back({x, y, 0.0f, color[0], color[1], color[2], color[3]});
}

void AddLine(std::vector<OverlayVertex>& vertices, float x0, float y0, float x1, float y1, const float (&color)[4])
{
    AddVertex(vertices, x0 + kPixelCentre, y0 + kPixelCentre, color);
    AddVertex(vertices, x1 + kPixelCentre, y1 + kPixelCentre, color);
}

// The render side's vertices of one pass; reused frame after frame.
std::vector<OverlayVertex>& PassVertices()
{
    static std::vector<OverlayVertex> vertices;
    return vertices;
}

}  // namespace

ProfilerOverlay::ProfilerOverlay(Profiler& profiler, TovrinRenderer& renderer)
    : profiler_(profiler), renderer_(renderer)
{
}

ProfilerOverlay::~ProfilerOverlay()
{
    if (font_)
        font_->Release();
}

// --- application thread ------------------------------------------------------------------------------

bool ProfilerOverlay::Init()
{
    if (!font_) {
        font_ = gResourceManager.GetResource(RESOURCE_FONT, kFontName, 0, true);
        if (font_)
            font_->Load(RESOURCELOAD_WAIT);
    }
    profiler_.SetRenderChannel(this);
    if (!font_ || !font_->IsLoaded()) {
        gConsole.PrintWarningf(CHANNEL_ENGINE,
                               "Profiler: the overlay font %s is not available; the overlay draws nothing", kFontName);
        return false;
    }
    return true;
}

void ProfilerOverlay::ReleaseFont()
{
    profiler_.SetRenderChannel(nullptr);
    if (renderer_.BeginObjectCommand(&ProfilerOverlay::HandleCommand, COMMAND_RELEASE_DEVICE_DATA, this, 0))
        renderer_.Flush(1);
    if (font_)
        font_->Release();
    font_ = nullptr;
}

void ProfilerOverlay::PostShownSetChange(const uint32_t words[kProfilerSetWords], ProfilerSetOperation operation)
{
    if (!renderer_.BeginObjectCommand(&ProfilerOverlay::HandleCommand, COMMAND_CHANGE_SHOWN_SET, this,
                                      kProfilerSetWords * 4 + 4))
        return;
    for (int w = 0; w < kProfilerSetWords; ++w)
        renderer_.WriteTaskValue(words[w]);
    renderer_.WriteTaskValue(uint32_t(operation));
}

void ProfilerOverlay::PostSamples(const uint32_t* indices, const float* values, uint32_t count)
{
    if (count > uint32_t(kProfilerCounterCount))
        count = kProfilerCounterCount;
    if (!renderer_.BeginObjectCommand(&ProfilerOverlay::HandleCommand, COMMAND_SAMPLES, this, 4 + count * 8))
        return;
    renderer_.WriteTaskValue(count);
    for (uint32_t i = 0; i < count; ++i) {
        renderer_.WriteTaskValue(indices[i]);
        renderer_.WriteTaskValue(values[i]);
    }
}

void ProfilerOverlay::PostClearHistories()
{
    renderer_.BeginObjectCommand(&ProfilerOverlay::HandleCommand, COMMAND_CLEAR_HISTORIES, this, 0);
}

void ProfilerOverlay::PostDraw(uint32_t width, uint32_t height)
{
    // The overlay covers the whole screen, whatever viewport the frame's
    // camera left behind.
    SetScreenPixelCamera(renderer_, width, height);
    if (!renderer_.BeginObjectCommand(&ProfilerOverlay::HandleCommand, COMMAND_DRAW, this, 8))
        return;
    renderer_.WriteTaskValue(width);
    renderer_.WriteTaskValue(height);
}

// --- render thread ------------------------------------------------------------------------------------

void ProfilerOverlay::HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader)
{
    ProfilerOverlay* overlay = nullptr;
    if (!reader.ReadValue(overlay) || !overlay)
        return;
    Profiler& profiler = overlay->profiler_;
    switch (command) {
    case COMMAND_CHANGE_SHOWN_SET: {
        uint32_t words[kProfilerSetWords] = {};
        uint32_t operation = 0;
        bool complete = true;
        for (uint32_t& word : words)
            complete = reader.ReadValue(word) && complete;
        if (complete && reader.ReadValue(operation) && operation <= PROFILERSET_XOR)
            profiler.ApplyShownSetChange(words, ProfilerSetOperation(operation));
        break;
    }
    case COMMAND_DRAW: {
        uint32_t width = 0;
        uint32_t height = 0;
        if (reader.ReadValue(width) && reader.ReadValue(height))
            overlay->Draw(renderer, width, height);
        break;
    }
    case COMMAND_SAMPLES: {
        uint32_t count = 0;
        if (!reader.ReadValue(count) || count > uint32_t(kProfilerCounterCount))
            break;
        uint32_t indices[kProfilerCounterCount];
        float values[kProfilerCounterCount];
        uint32_t read = 0;
        while (read < count && reader.ReadValue(indices[read]) && reader.ReadValue(values[read]))
            ++read;
        profiler.TakeSamples(indices, values, read);
        break;
    }
    case COMMAND_CLEAR_HISTORIES: profiler.ClearHistories(); break;
    case COMMAND_RELEASE_DEVICE_DATA:
        TovrinRenderer::ReleaseBuffer(overlay->layout_);
        PassVertices().clear();
        PassVertices().shrink_to_fit();
        break;
    default: break;
    }
}

void ProfilerOverlay::Draw(TovrinRenderer& renderer, uint32_t width, uint32_t height)
{
    // The render thread's statistics and the counters of the render and the
    // sharing threads become this frame's samples, drawn or not.
    renderer.ReportStatistics();
    profiler_.SampleRenderSideCounters();
    panelsDrawn_ = 0;

    BinFont* font = font_ && font_->IsLoaded() ? static_cast<BinFont*>(font_) : nullptr;
    if (!font)
        return;
    ProfilerPanelPlacement panels[kProfilerCounterCount];
    const int count = profiler_.LayoutPanels(int(width), int(height), panels, kProfilerCounterCount);
    if (count == 0)
        return;
    if (!BeginColorOverlay(renderer, layout_))
        return;
    DrawPanels(renderer, panels, count);
    DrawTexts(renderer, *font, panels, count);
    panelsDrawn_ = count;
}

void ProfilerOverlay::DrawPanels(TovrinRenderer& renderer, const ProfilerPanelPlacement* panels, int count)
{
    static constexpr float kBackground[4] = {0.0f, 0.0f, 0.0f, 0.25f};
    static constexpr float kOutline[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    static constexpr float kGraph[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    std::vector<OverlayVertex>& vertices = PassVertices();

    // Pass one: the panels' areas, blended over the frame.
    vertices.clear();
    for (int p = 0; p < count; ++p) {
        const float x = float(panels[p].x);
        const float y = float(panels[p].y);
        const float corners[6][2] = {
            {0, 0},           {kPanelWidth, 0}, {kPanelWidth, kPanelHeight}, {0, 0}, {kPanelWidth, kPanelHeight},
            {0, kPanelHeight}};
        for (const auto& corner : corners)
            AddVertex(vertices, x + corner[0], y + corner[1], kBackground);
    }
    renderer.SetBlendMode(BLENDMODE_ALPHA);
    renderer.SetCullMode(CULLMODE_NONE);
    renderer.SetDepthState(DEPTHFUNC_LESS_EQUAL, false, 0.0f, 0.0f);
    layout_->BindClientArray(vertices.data(), sizeof(OverlayVertex));
    renderer.DrawPrimitives(GL_TRIANGLES, 0, uint32_t(count) * 2);

    // Pass two: the outlines and the line under the title band, as the strip
    // (0, 18) (160, 18) (160, 50) (0, 50) (0, 0) (160, 0) (160, 18).
    vertices.clear();
    static constexpr float kStrip[7][2] = {
        {0, kTitleHeight}, {kPanelWidth, kTitleHeight}, {kPanelWidth, kPanelHeight}, {0, kPanelHeight}, {0, 0},
        {kPanelWidth, 0},  {kPanelWidth, kTitleHeight}};
    for (int p = 0; p < count; ++p) {
        const float x = float(panels[p].x);
        const float y = float(panels[p].y);
        for (int s = 0; s < 6; ++s)
            AddLine(vertices, x + kStrip[s][0], y + kStrip[s][1], x + kStrip[s + 1][0], y + kStrip[s + 1][1], kOutline);
    }
    renderer.SetBlendMode(BLENDMODE_NONE);
    layout_->BindClientArray(vertices.data(), sizeof(OverlayVertex));
    renderer.DrawPrimitives(GL_LINES, 0, uint32_t(vertices.size() / 2));

    // Pass three: each history as vertical lines, ring position i at x = i + 1.
    vertices.clear();
    for (int p = 0; p < count; ++p) {
        const float x = float(panels[p].x);
        const float y = float(panels[p].y);
        for (int i = 0; i < kProfilerHistoryLength; ++i) {
            const float height = profiler_.GetGraphHeight(panels[p].counter, i);
            AddLine(vertices, x + float(i + 1), y + 49.0f, x + float(i + 1), y + 48.0f - 29.0f * height, kGraph);
        }
    }
    layout_->BindClientArray(vertices.data(), sizeof(OverlayVertex));
    renderer.DrawPrimitives(GL_LINES, 0, uint32_t(vertices.size() / 2));
    layout_->Unbind();
}

void ProfilerOverlay::DrawTexts(TovrinRenderer& renderer, BinFont& font, const ProfilerPanelPlacement* panels,
                                int count)
{
    const Vector white(1.0f, 1.0f, 1.0f, 1.0f);
    const Vector noOutline(0.0f, 0.0f, 0.0f, 1.0f);
    // Text is drawn y up from its baseline; the overlay's y grows downwards.
    const float baseline = 1.0f + float(font.GetRequestedSize() ? font.GetRequestedSize() : 12);
    for (int p = 0; p < count; ++p) {
        const int index = panels[p].counter;
        const char* name = kProfilerCounters[index].name;
        Matrix place = Matrix::ONE;
        place.v[1] = Vector(0.0f, -1.0f, 0.0f, 0.0f);
        place.v[3] = Vector(float(panels[p].x) + 2.0f, float(panels[p].y) + baseline, 0.0f, 1.0f);
        font.DrawText(renderer, name, uint32_t(std::strlen(name)), place, white, white, noOutline, 0.0f,
                      BLENDMODE_ALPHA, true, DEPTHFUNC_LESS_EQUAL);
        const std::string values = profiler_.GetPanelText(index);
        if (values.empty())
            continue;
        const float nameWidth = font.MeasureText(name, 0.0f, -1, true).x;
        place.v[3].x += nameWidth + 4.0f;
        font.DrawText(renderer, values.c_str(), uint32_t(values.size()), place, white, white, noOutline, 0.0f,
                      BLENDMODE_ALPHA, true, DEPTHFUNC_LESS_EQUAL);
    }
}
