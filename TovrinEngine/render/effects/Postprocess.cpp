#include "render/effects/Postprocess.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/TovrinRenderer.h"
#include "render/VertexLayoutCache.h"
#include "render/scene/SceneLightmaps.h"
#include "render/scene/SceneParametersRenderObject.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"

#include "core/resources/ResourceManager.h"

#include "core/base/GameConsole.h"
#include "core/threads/CommandQueue.h"

#include "core/config/OutlineParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Postprocess gPostprocess;

namespace {

const VertexElement kGridElements[2] = {
    {0, 0, VERTEXTYPE_FLOAT2, 0, VERTEXUSAGE_POSITION, 0},
    {kVertexElementEndStream, 0, VERTEXTYPE_UNUSED, 0, 0, 0},
};

constexpr float kSqrtTwoPi = 2.5066283f;
constexpr uint32_t kClampSampler = SAMPLER_CLAMP_U | SAMPLER_CLAMP_V;

Vector ClampedAt(const Vector& v, float limit)
{
    return Vector(std::min(v.x, limit), std::min(v.y, limit), std::min(v.z, limit), std::min(v.w, limit));
}

// Binds the target (the view's framebuffer when invalid) with a viewport of
// the given size.
void BindWithViewport(TovrinRenderer& renderer, const RenderTarget* target, int width, int height)
{
    if (target)
        renderer.BindRenderTarget(*target);
    else
        renderer.BindDefaultFramebuffer();
    RenderViewport viewport;
    viewport.width = uint32_t(std::max(width, 0));
    viewport.height = uint32_t(std::max(height, 0));
    renderer.ApplyViewport(viewport);
}

void ClearBound(TovrinRenderer& renderer, GLbitfield mask)
{
    renderer.SetColorMask(0xF);
    renderer.SetStencilWriteMask(0xFF);
    const float transparent[4] = {0, 0, 0, 0};
    renderer.StateCache().ClearTarget(mask, transparent, 1.0f, 0);
}

// The sampler of a screen quad's texture of the given size: point sampling
// when every pixel reads its own texel's centre (a texture of the viewport's
// size read without offsets), where a bilinear tap weighs that one texel
// alone and gives the same value for a quarter of the rasteriser's work.
uint32_t TexelForPixelSampler(const TovrinRenderer& renderer, int width, int height, bool offsetTaps)
{
    const RenderViewport& viewport = renderer.GetViewport();
    const bool texelForPixel = !offsetTaps && width > 0 && height > 0 && uint32_t(width) == viewport.width &&
                               uint32_t(height) == viewport.height;
    return texelForPixel ? kClampSampler | SAMPLER_POINT : kClampSampler;
}

// An outline colour as the composition adds it: RGB / 255 x multiplier,
// A / 255, all of it times its own alpha.
Vector PremultipliedColor(const HDRColor& color)
{
    const Vector v = color.ToVector();
    return v * v.w;
}

}  // namespace

namespace {

// A Gaussian no wider than this is no blur at all.
constexpr float kNoBlurSigma = 1e-4f;

}  // namespace

GaussTaps ComputeGaussTaps(float sigma)
{
    GaussTaps taps{};
    // A blur of no width reads the centre texel only.
    if (!(sigma > kNoBlurSigma)) {
        taps.weights[3] = 1.0f;
        taps.offsets[0] = 1.0f;
        taps.offsets[1] = 3.0f;
        taps.offsets[2] = 5.0f;
        return taps;
    }
    float g[7];
    for (int k = 0; k < 7; ++k)
        g[k] = std::exp(-float(k * k) / (2.0f * sigma * sigma)) / (sigma * kSqrtTwoPi);
    const float sum = g[0] + 2.0f * (g[1] + g[2] + g[3] + g[4] + g[5] + g[6]);
    // Two neighbouring texels with one bilinear sample: the pair's weight at
    // the point between them that splits it.
    auto pair = [&](int first, float& weight, float& offset) {
        const float both = g[first] + g[first + 1];
        weight = both / sum;
        offset = float(first) + (both > 0.0f ? g[first + 1] / both : 0.0f);
    };
    taps.weights[3] = g[0] / sum;
    pair(1, taps.weights[2], taps.offsets[0]);
    pair(3, taps.weights[1], taps.offsets[1]);
    pair(5, taps.weights[0], taps.offsets[2]);
    return taps;
}

// --- start-up and shut-down -------------------------------------------------------------------

const char* Postprocess::GetSlotOptions(int slot)
{
    static const char* const kOptions[8] = {"", "ENABLED ",           "", "ENABLED ZOOM_BLUR ",
                                            "", "ENABLED RGB_SHIFT ", "", "ENABLED ZOOM_BLUR RGB_SHIFT "};
    if (slot == kUngradedSlot)
        return "ENABLED UNGRADED ";
    return slot >= 0 && slot < 8 ? kOptions[slot] : "";
}

void Postprocess::Initialize()
{
    if (loaded_)
        return;
    loaded_ = true;
    // The sources are read on the resource thread and compiled on the
    // render thread, which links them once both are done (at the end of
    // each Render until then). One slot at a time: a burst of compilations
    // would fill the renderer's resource creation queue.
    auto load = [](SimpleShaderProgram& slot, const char* family, const char* options) {
        slot.Load(family, options, 0);
        if (!gResourceManager.IsStarted())
            return;
        for (ShaderSource* source : {slot.GetVertexSource(), slot.GetFragmentSource()})
            if (source)
                source->WaitUntilLoaded(RESOURCELOAD_WAIT);
    };
    for (int slot = 0; slot < 8; ++slot)
        load(slots_[slot], "Postprocess", GetSlotOptions(slot));
    load(slots_[kUngradedSlot], "Postprocess", GetSlotOptions(kUngradedSlot));
    load(slots_[kGlowSourceSlot], "GlowSource", nullptr);
    load(slots_[kGaussBlurSlot], "GaussBlur", nullptr);
    load(slots_[kZoomBlurSlot], "ZoomBlur", nullptr);
}

void Postprocess::Close()
{
    if (!loaded_)
        return;
    loaded_ = false;
    Post(COMMAND_CLOSE, nullptr, 0);
}

void Postprocess::SetParameter(float value)
{
    Post(COMMAND_SET_PARAMETER, &value, sizeof(value));
}

void Postprocess::SetEnabled(bool on)
{
    const uint8_t value = on ? 1 : 0;
    Post(COMMAND_SET_ENABLED, &value, sizeof(value));
}

void Postprocess::Post(uint32_t command, const void* arguments, uint32_t bytes)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (renderer && renderer->BeginObjectCommand(&Postprocess::HandleCommand, command, this, bytes)) {
        renderer->WriteTaskBytes(arguments, bytes);
        return;
    }
    // Without a render thread the render side is this thread (tools, tests).
    CommandQueue local(bytes + 64 + CommandQueue::kSpareBytes + 2 * CommandQueue::kHeaderBytes);
    if (!local.BeginWrite(1, uint32_t(sizeof(Postprocess*)) + bytes))
        return;
    Postprocess* self = this;
    local.WriteValue(self);
    local.Write(arguments, bytes);
    local.EndWrite();
    if (local.BeginRead()) {
        Postprocess* target = nullptr;
        if (local.ReadValue(target) && target == this) {
            if (command == COMMAND_SET_PARAMETER) {
                local.ReadValue(blurParameter_);
                captureRequested_ = 1;
            } else if (command == COMMAND_SET_ENABLED) {
                local.ReadValue(enabled_);
            } else if (command == COMMAND_CLOSE) {
                for (SimpleShaderProgram& slot : slots_)
                    slot.Release();
            }
        }
        local.EndRead();
    }
}

void Postprocess::HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader)
{
    Postprocess* self = nullptr;
    if (!reader.ReadValue(self))
        return;
    // Every command's arguments are read before anything can stop it.
    switch (command) {
    case COMMAND_SET_PARAMETER: {
        float value = 1.0f;
        if (reader.ReadValue(value) && self) {
            self->blurParameter_ = value;
            self->captureRequested_ = 1;
        }
        break;
    }
    case COMMAND_SET_ENABLED: {
        uint8_t on = 0;
        if (reader.ReadValue(on) && self)
            self->enabled_ = on ? 1 : 0;
        break;
    }
    case COMMAND_CLOSE:
        if (self) {
            for (SimpleShaderProgram& slot : self->slots_)
                slot.Release();
            if (renderer.GetBlurProgram() == self->slots_[0].GetProgram())
                renderer.SetBlurredScreen(nullptr, nullptr);
        }
        break;
    default: gConsole.PrintErrorf(CHANNEL_ENGINE, "Postprocess: unknown command %u", command); break;
    }
}

// --- programs -------------------------------------------------------------------------------------

bool Postprocess::LinkPrograms()
{
    for (SimpleShaderProgram& slot : slots_)
        if (slot.GetVertexSource() && !slot.GetProgram())
            slot.LinkOnRenderThread();
    return IsChainReady();
}

const LinkedShaderProgram* Postprocess::GetProgram(int slot) const
{
    if (slot < 0 || slot >= kSlotCount)
        return nullptr;
    const LinkedShaderProgram* program = slots_[slot].GetProgram();
    return program && program->GetProgramName() != 0 ? program : nullptr;
}

bool Postprocess::IsChainReady() const
{
    return GetProgram(0) && GetProgram(1) && GetProgram(kGlowSourceSlot) && GetProgram(kGaussBlurSlot);
}

// --- device data ------------------------------------------------------------------------------------

void Postprocess::CreateDeviceData(TovrinRenderer& renderer)
{
    ReleaseDeviceData();
    LinkPrograms();
    float points[kGridVertices * 2];
    float* out = points;
    for (int row = 0; row <= kGridRows; ++row) {
        for (int column = 0; column <= kGridColumns; ++column) {
            *out++ = float(column) / float(kGridColumns) * 2.0f - 1.0f;
            *out++ = float(row) / float(kGridRows) * 2.0f - 1.0f;
        }
    }
    gridVertices_ = renderer.CreateVertexBuffer(uint32_t(sizeof(points)), 0, points);
    gridLayout_ = renderer.GetVertexLayout(kGridElements, 2);
}

void Postprocess::ReleaseDeviceData()
{
    TovrinRenderer::ReleaseBuffer(gridVertices_);
    TovrinRenderer::ReleaseBuffer(gridLayout_);
}

// --- the outline grid ------------------------------------------------------------------------------

void Postprocess::ClearOutlineCells()
{
    anyCell_ = 0;
    std::memset(cells_, 0, sizeof(cells_));
    markedCells_ = 0;
    indexCount_ = 0;
}

void Postprocess::MarkOutlineCells(const TovrinRenderer& renderer, const BoundingBox4& box, const Matrix& world,
                                   uint32_t kinds)
{
    if (kinds == 0)
        return;
    const Matrix viewProjection = Matrix::Product(renderer.GetViewMatrix(), renderer.GetProjectionMatrix());
    const Matrix toClip = Matrix::Product(world, viewProjection);
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    bool behind = false;
    for (int corner = 0; corner < 8; ++corner) {
        Vector p((corner & 1) ? box.Max.x : box.Min.x, (corner & 2) ? box.Max.y : box.Min.y,
                 (corner & 4) ? box.Max.z : box.Min.z, 1.0f);
        p.Transform(toClip);
        if (!(p.w > 1e-6f)) {
            behind = true;
            break;
        }
        const float x = p.x / p.w;
        const float y = p.y / p.w;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    int firstColumn = 0, lastColumn = kGridColumns, firstRow = 0, lastRow = kGridRows;
    if (!behind) {
        // [-1, 1] onto the grid: the minimum floored, the maximum ceiled.
        auto cell = [](float v, int count, bool up) {
            const float at = (v * 0.5f + 0.5f) * float(count);
            const float rounded = up ? std::ceil(at) : std::floor(at);
            return int(std::clamp(rounded, 0.0f, float(count)));
        };
        firstColumn = cell(minX, kGridColumns, false);
        lastColumn = cell(maxX, kGridColumns, true);
        firstRow = cell(minY, kGridRows, false);
        lastRow = cell(maxY, kGridRows, true);
    }
    const uint8_t bits = uint8_t(kinds);
    for (int row = firstRow; row < lastRow; ++row)
        for (int column = firstColumn; column < lastColumn; ++column)
            cells_[row * kGridColumns + column] |= bits;
    if (firstRow < lastRow && firstColumn < lastColumn)
        anyCell_ |= bits;
}

void Postprocess::BuildOutlineIndices()
{
    markedCells_ = 0;
    indexCount_ = 0;
    if (!anyCell_)
        return;
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
            if (!cells_[row * kGridColumns + column])
                continue;
            const uint16_t c = uint16_t(row * (kGridColumns + 1) + column);
            const uint16_t stride = kGridColumns + 1;
            const uint16_t cell[6] = {c,
                                      uint16_t(c + 1),
                                      uint16_t(c + stride),
                                      uint16_t(c + 1),
                                      uint16_t(c + stride + 1),
                                      uint16_t(c + stride)};
            std::memcpy(indices_ + indexCount_, cell, sizeof(cell));
            indexCount_ += 6;
            ++markedCells_;
        }
    }
}

void Postprocess::GetOutlineReadRectangles(int width, int height, std::vector<PixelRectangle>& out) const
{
    out.clear();
    if (!anyCell_ || width <= 0 || height <= 0)
        return;
    // A run of marked cells [first, end) in a row; a run equal to one in the
    // row below (open) extends it instead of starting a rectangle.
    struct Run {
        int first, end, firstRow;
    };
    std::vector<Run> open;
    std::vector<Run> next;
    auto emit = [&](const Run& run, int endRow) {
        // Cells to pixels: the first edge floored, the last one ceiled.
        const int x0 = std::max(run.first * width / kGridColumns - kOutlineReadMargin, 0);
        const int x1 = std::min((run.end * width + kGridColumns - 1) / kGridColumns + kOutlineReadMargin, width);
        const int y0 = std::max(run.firstRow * height / kGridRows - kOutlineReadMargin, 0);
        const int y1 = std::min((endRow * height + kGridRows - 1) / kGridRows + kOutlineReadMargin, height);
        if (x1 > x0 && y1 > y0)
            out.push_back({x0, y0, x1 - x0, y1 - y0});
    };
    for (int row = 0; row <= kGridRows; ++row) {
        next.clear();
        for (int column = 0; row < kGridRows && column < kGridColumns;) {
            if (!cells_[row * kGridColumns + column]) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < kGridColumns && cells_[row * kGridColumns + column])
                ++column;
            Run run{first, column, row};
            for (const Run& below : open)
                if (below.first == first && below.end == column)
                    run.firstRow = below.firstRow;
            next.push_back(run);
        }
        // The runs of the row below that this row does not continue end here.
        for (const Run& below : open) {
            const bool continued = std::any_of(next.begin(), next.end(), [&](const Run& run) {
                return run.first == below.first && run.end == below.end;
            });
            if (!continued)
                emit(below, row);
        }
        open.swap(next);
    }
}

// --- drawing ------------------------------------------------------------------------------------------

bool Postprocess::CopyToBoundTarget(TovrinRenderer& renderer, GLTexture* texture, int width, int height)
{
    const LinkedShaderProgram* program = GetProgram(0);
    if (!program || !texture)
        return false;
    renderer.SetBlendMode(BLENDMODE_NONE);
    renderer.SetDepthState(DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f);
    renderer.SetCullMode(CULLMODE_NONE);
    renderer.UseProgram(program);
    program->SetTransform(Matrix::ONE, 0);
    program->SetColor(Vector(1, 1, 1, 1));
    renderer.SetTexture(0, texture, TexelForPixelSampler(renderer, width, height, false));
    renderer.DrawSharedScreenQuad();
    renderer.SetTexture(0, nullptr, 0);
    return true;
}

void Postprocess::Render(TovrinRenderer& renderer, uint32_t flags)
{
    // The programs whose sources compiled since the last frame take part in
    // this one already: a blurred frame asked for in the chain's first frame
    // (a pane shown with the first scene) is made, not lost.
    LinkPrograms();
    // 1. The camera of this frame.
    camera_ = Matrix::Product(renderer.GetViewMatrix(), renderer.GetProjectionMatrix());
    Matrix inverseView;
    inverseView.Inverse(renderer.GetViewMatrix());
    eyePosition_ = inverseView.v[3];

    // 2. The target: the effect target while a blurred frame is wanted.
    const bool capture = captureRequested_ != 0;
    captureRequested_ = 0;
    const bool active = capture || enabled_;
    const RenderTarget& effect = active ? renderer.UseOutlineTarget() : renderer.GetOutlineTarget();
    const RenderTarget* chosen = active && effect.IsValid() ? &effect : nullptr;
    // The scene colour texture, when this frame's scene went into it.
    GLTexture* scene = renderer.TakeSceneColorPending() ? renderer.GetSceneColorTarget().color : nullptr;
    const int width = renderer.GetRenderWidth();
    const int height = renderer.GetRenderHeight();
    const SceneParametersRenderObject& parameters = gSceneLightmaps.GetCurrentParameters();

    // 3. The composition.
    bool composed = false;
    if (flags & 1) {
        if (scene) {
            const Vector& glow = parameters.glowColor;
            const bool glowing = glow.x > 0.0f || glow.y > 0.0f || glow.z > 0.0f;
            if (glowing)
                Glow(renderer, scene, parameters.glowThreshold, parameters.glowSoftness, 1, 1);
            BindWithViewport(renderer, chosen, width, height);
            // The composition writes every pixel, opaque: the colour is
            // cleared only where it could not be drawn, and the screen's
            // deferred clear of it is not needed.
            renderer.CoverViewFramebuffer(GL_COLOR_BUFFER_BIT);
            ClearBound(renderer, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            if (!Composite(renderer, scene, parameters, glowing))
                ClearBound(renderer, GL_COLOR_BUFFER_BIT);
            composed = true;
        } else if (active) {
            BindWithViewport(renderer, chosen, width, height);
        }
        if (!active)
            ComposeOutlines(renderer);
    }
    if (!active) {
        // Without the effects the scene texture reaches the screen as it is.
        if (scene && !(flags & 1)) {
            BindWithViewport(renderer, nullptr, width, height);
            if (GetProgram(0))
                renderer.CoverViewFramebuffer(GL_COLOR_BUFFER_BIT);
            CopyToBoundTarget(renderer, scene, width, height);
        }
        LinkPrograms();
        return;
    }

    // 5. The modal blur: from the composed frame, else from the scene as the
    // scene pass left it (the scene colour texture, or the quarter scene
    // target it went to without one).
    GLTexture* source = nullptr;
    int sourceWidth = width, sourceHeight = height;
    if (composed && chosen) {
        source = effect.color;
        sourceWidth = effect.width;
        sourceHeight = effect.height;
    } else if (scene) {
        source = scene;
    } else if (renderer.GetQuarterSceneTarget().IsValid()) {
        source = renderer.GetQuarterSceneTarget().color;
        sourceWidth = renderer.GetQuarterSceneTarget().width;
        sourceHeight = renderer.GetQuarterSceneTarget().height;
    }
    const int iterations = enabled_ ? 1 : 2;
    const bool blurred = source && Glow(renderer, source, 0.0f, blurParameter_, 0, iterations);
    BindWithViewport(renderer, nullptr, width, height);
    // The frame itself stays on the screen under the pane fading in; the
    // copy (or, without its source, the clear) writes every pixel, opaque.
    renderer.CoverViewFramebuffer(GL_COLOR_BUFFER_BIT);
    ClearBound(renderer, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!CopyToBoundTarget(renderer, source, sourceWidth, sourceHeight))
        ClearBound(renderer, GL_COLOR_BUFFER_BIT);
    if (blurred) {
        renderer.SetBlurredScreen(GetProgram(0), renderer.GetEffectTarget(0, 0).color);
        lastBlurIterations_ = iterations;
    }
    LinkPrograms();
}

bool Postprocess::Glow(TovrinRenderer& renderer, GLTexture* source, float threshold, float sigma, int targetSet,
                       int iterations)
{
    const LinkedShaderProgram* extract = GetProgram(kGlowSourceSlot);
    const LinkedShaderProgram* blur = GetProgram(kGaussBlurSlot);
    if (!extract || !blur || !source)
        return false;
    const RenderTarget& a = renderer.UseEffectTarget(targetSet, 0);
    const RenderTarget& b = renderer.UseEffectTarget(targetSet, 1);
    if (!a.IsValid() || !b.IsValid())
        return false;
    const float fullWidth = float(std::max(renderer.GetRenderWidth(), 1));
    const float fullHeight = float(std::max(renderer.GetRenderHeight(), 1));
    const int w = renderer.GetRenderWidth() / 4;
    const int h = renderer.GetRenderHeight() / 4;
    renderer.SetBlendMode(BLENDMODE_NONE);
    renderer.SetDepthState(DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f);
    renderer.SetCullMode(CULLMODE_NONE);
    renderer.SetColorMask(0xF);

    // 1. The bright parts at a quarter of the size: four bilinear taps
    // averaging a 4 x 4 block. Every pass below covers its whole target,
    // opaque: no target is cleared first.
    if (source != a.color) {
        BindWithViewport(renderer, &a, w, h);
        renderer.UseProgram(extract);
        extract->SetTransform(Matrix::ONE, 0);
        renderer.SetTexture(0, source, kClampSampler);
        extract->SetUniform(SHADERUNIFORM_USER_PSH_PARAMS, Vector(threshold, threshold, threshold, 0.0f));
        const Vector taps[2] = {Vector(0.5f / fullWidth, 0.5f / fullHeight, 2.5f / fullWidth, 0.5f / fullHeight),
                                Vector(0.5f / fullWidth, 2.5f / fullHeight, 2.5f / fullWidth, 2.5f / fullHeight)};
        extract->SetUniform(SHADERUNIFORM_USER_VSH_PARAMS, taps, 2);
        renderer.DrawSharedScreenQuad();
    }

    // 2-3. The Gaussian, horizontally A -> B, then vertically B -> A.
    const GaussTaps gauss = ComputeGaussTaps(sigma);
    const Vector weights(gauss.weights[0], gauss.weights[1], gauss.weights[2], gauss.weights[3]);
    const float o1 = gauss.offsets[0], o2 = gauss.offsets[1], o3 = gauss.offsets[2];
    auto pass = [&](const RenderTarget& from, const RenderTarget& to, float dx, float dy) {
        BindWithViewport(renderer, &to, w, h);
        renderer.UseProgram(blur);
        blur->SetTransform(Matrix::ONE, 0);
        renderer.SetTexture(0, from.color, kClampSampler);
        blur->SetUniform(SHADERUNIFORM_USER_PSH_PARAMS, weights);
        const Vector offsets[3] = {Vector(-o3 * dx, -o3 * dy, -o2 * dx, -o2 * dy),
                                   Vector(-o1 * dx, -o1 * dy, o1 * dx, o1 * dy),
                                   Vector(o2 * dx, o2 * dy, o3 * dx, o3 * dy)};
        blur->SetUniform(SHADERUNIFORM_USER_VSH_PARAMS, offsets, 3);
        renderer.DrawSharedScreenQuad();
    };
    const float texelX = 1.0f / float(std::max(w, 1));
    const float texelY = 1.0f / float(std::max(h, 1));
    // A blur of no width would copy A to B and back unchanged: its passes are
    // skipped, A already holds the result.
    const bool blurs = sigma > kNoBlurSigma;
    for (int i = 0; blurs && i < iterations; ++i) {
        pass(a, b, texelX, 0.0f);
        pass(b, a, 0.0f, texelY);
    }
    // 4.
    renderer.SetTexture(0, nullptr, 0);
    return true;
}

bool Postprocess::Composite(TovrinRenderer& renderer, GLTexture* sceneTexture, const SceneParametersRenderObject& scene,
                            bool glowing)
{
    // 1. The variant.
    const bool zoomBlur =
        renderer.IsFastGPU() && renderer.GetScreenDescription().qualityLevel > 2 && scene.zoomBlurStrength > 0.0001f;
    const float shift = renderer.GetCameraFactor() > 0.0f ? renderer.GetCameraFactor() / 1080.0f : 0.0f;
    const Vector top = ClampedAt(scene.topColor, 2.0f);
    const Vector bottom = ClampedAt(scene.bottomColor, 2.0f);
    const float contrast = scene.iPad2SquareContrastFactor;
    // A grading that changes no colour is left out of the shader: the mixes
    // it would do are by 1 and by 0, and the colour comes out as it went in.
    int slot = CompositeSlot(zoomBlur, shift > 0.0f);
    if (slot == CompositeSlot(false, false) && GetProgram(kUngradedSlot) &&
        GradingKeepsColours(scene.imageSaturation, contrast, top.w, bottom.w))
        slot = kUngradedSlot;
    const LinkedShaderProgram* program = GetProgram(slot);
    if (!program)
        return false;
    lastCompositeSlot_ = slot;
    renderer.SetBlendMode(BLENDMODE_NONE);
    renderer.SetDepthState(DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f);
    renderer.SetCullMode(CULLMODE_NONE);
    renderer.UseProgram(program);
    // 2. The identity matrix: the screen quad is in clip space.
    program->SetTransform(Matrix::ONE, 0);
    renderer.SetTexture(0, sceneTexture,
                        TexelForPixelSampler(renderer, renderer.GetRenderWidth(), renderer.GetRenderHeight(),
                                             zoomBlur || shift > 0.0f));
    const RenderTarget& glow = renderer.GetEffectTarget(1, 0);
    renderer.SetTexture(1, glowing && glow.IsValid() ? glow.color : nullptr, kClampSampler);
    // 3.
    const float aspect =
        renderer.GetRenderWidth() > 0 ? float(renderer.GetRenderHeight()) / float(renderer.GetRenderWidth()) : 1.0f;
    const Vector vertexParams[4] = {top, bottom, Vector(scene.zoomBlurStrength * -0.005f, 0, 0, 0),
                                    Vector(shift * aspect, shift, 0, 0)};
    program->SetUniform(SHADERUNIFORM_USER_VSH_PARAMS, vertexParams, 4);
    // 4. Without a glow texture this frame the glow adds nothing.
    const float brightness = std::sqrt(std::max(scene.iPad2Brightness, 0.0f));
    const Vector glowColor = glowing ? scene.glowColor * brightness : Vector(0, 0, 0, 0);
    const Vector pixelParams[5] = {Vector(brightness, brightness, brightness, brightness), glowColor,
                                   Vector(scene.imageSaturation, 0, 0, 0), Vector(contrast, contrast, contrast, 0),
                                   Vector(scene.zoomBlurBlurredRatio, scene.zoomBlurSourceRatio, 0, 0)};
    program->SetUniform(SHADERUNIFORM_USER_PSH_PARAMS, pixelParams, 5);
    // 5.
    renderer.DrawSharedScreenQuad();
    renderer.SetTexture(0, nullptr, 0);
    renderer.SetTexture(1, nullptr, 0);
    return true;
}

void Postprocess::ComposeOutlines(TovrinRenderer& renderer)
{
    const RenderTarget& outlines = renderer.GetOutlineTarget();
    const LinkedShaderProgram* program = gShaderManager.GetBuiltInProgram(BUILTINPROGRAM_OUTLINE_COMPOSITION);
    if (!anyCell_ || indexCount_ == 0 || !outlines.IsValid() || !program || program->GetProgramName() == 0 ||
        !gridVertices_ || !gridLayout_)
        return;
    const float width = float(renderer.GetRenderWidth());
    const float height = float(renderer.GetRenderHeight());
    renderer.SetBlendMode(BLENDMODE_ADD);
    renderer.SetDepthState(DEPTHFUNC_ALWAYS, false, 0.0f, 0.0f);
    renderer.SetCullMode(CULLMODE_NONE);
    renderer.SetTexture(3, outlines.color, SAMPLER_CLAMP_U | SAMPLER_CLAMP_V);
    renderer.UseProgram(program);
    const Vector vertexParams[2] = {Vector(0.5f, 0.5f, 0.5f, 0.5f),
                                    Vector(0.5f / width, 0.5f / height, -0.5f / width, -0.5f / height)};
    program->SetUniform(SHADERUNIFORM_USER_VSH_PARAMS, vertexParams, 2);
    OutlineParams params;
    std::memcpy(&params, renderer.GetOutlineParams(), sizeof(params));
    const Vector pixelParams[3] = {PremultipliedColor(params.colorHostile), PremultipliedColor(params.colorFriendly),
                                   PremultipliedColor(params.colorNeutral)};
    program->SetUniform(SHADERUNIFORM_USER_PSH_PARAMS, pixelParams, 3);
    gridLayout_->BindBuffers(gridVertices_, 8, 0, nullptr, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    renderer.DrawIndexedPrimitivesClient(GL_TRIANGLES, indices_, indexCount_ / 3);
    gridLayout_->Unbind();
    renderer.SetTexture(3, nullptr, 0);
}
