#include "render/scene/SceneLightmaps.h"

#include "render/GLApi.h"
#include "render/GLResource.h"
#include "render/RendererFeature.h"
#include "render/TovrinRenderer.h"
#include "render/scene/SceneParametersRenderObject.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/base/Time.h"
#include "core/files/FileReader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

SceneLightmaps gSceneLightmaps;

namespace {

constexpr float kPi = 3.14159265358979f;

const SceneParametersRenderObject& BuiltInParameters()
{
    // Made on first use; never handed to the renderer, so it owns no texture.
    static SceneParametersRenderObject* defaults = [] {
        auto* made = new SceneParametersRenderObject();
        made->SetDefaults();
        return made;
    }();
    return *defaults;
}

void CopyParameters(SceneParametersRenderObject& to, const SceneParametersRenderObject& from)
{
    // A blend at 1 reproduces its second set (and takes its textures).
    to.Blend(from, from, 1.0f);
}

float FractionalPart(float value)
{
    const float reduced = std::fmod(value, 1.0f);
    return reduced < 0.0f ? reduced + 1.0f : reduced;
}

struct UpdateArguments {
    SceneParametersRenderObject* parameters;
    uint32_t flags;
    float duration;
};

struct CloudMapArguments {
    uint32_t size;
    float rectangle[4];
    uint8_t* texels;
};

struct LightmapPageArguments {
    uint32_t index;
    uint32_t width;
    uint32_t height;
    uint8_t* pixels;
};

}  // namespace

// --- application thread --------------------------------------------------------------------

void SceneLightmaps::Post(uint32_t command, const void* arguments, uint32_t bytes)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer || !renderer->BeginObjectCommand(&SceneLightmaps::HandleCommand, command, this, bytes)) {
        // Without a render thread the render side runs here (tools, tests).
        CommandQueue local(bytes + 64 + CommandQueue::kSpareBytes + 2 * CommandQueue::kHeaderBytes);
        if (!local.BeginWrite(1, uint32_t(sizeof(SceneLightmaps*)) + bytes))
            return;
        SceneLightmaps* self = this;
        local.WriteValue(self);
        local.Write(arguments, bytes);
        local.EndWrite();
        if (local.BeginRead()) {
            Dispatch(nullptr, command, local);
            local.EndRead();
        }
        return;
    }
    renderer->WriteTaskBytes(arguments, bytes);
}

void SceneLightmaps::Start()
{
    if (started_)
        return;
    started_ = true;
    Post(COMMAND_START, nullptr, 0);
    SetSceneParameterReceiver(this);
}

void SceneLightmaps::Stop()
{
    if (!started_)
        return;
    SetSceneParameterReceiver(nullptr);
    started_ = false;
    Post(COMMAND_STOP, nullptr, 0);
}

void SceneLightmaps::QueueUpdate(SceneParametersRenderObject* parameters, float blendSeconds, uint32_t flags)
{
    const UpdateArguments arguments{parameters, flags, blendSeconds};
    Post(COMMAND_UPDATE, &arguments, uint32_t(sizeof(arguments)));
}

void SceneLightmaps::SetSceneParameters(SceneParametersRenderObject* parameters)
{
    QueueUpdate(parameters, 0.0f, UPDATE_WHOLE_SET);
}

bool SceneLightmaps::LoadCloudMap(FileReader& stream)
{
    if (!stream.IsOpen())
        return false;
    uint32_t size = 0;
    uint32_t byteCount = 0;
    float rectangle[4] = {};
    if (!stream.ReadValue(size) || !stream.ReadValue(byteCount) || !stream.Read(rectangle, sizeof(rectangle))) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "SceneLightmaps: the cloud map block is cut short");
        return false;
    }
    const uint64_t expected = CloudMapBytes(size);
    if (expected == 0 || expected != byteCount) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "SceneLightmaps: a cloud map of size %u with %u bytes of texels is refused (the size "
                             "must be a power of two up to %u and the bytes its %llu mip texels)",
                             size, byteCount, kMaxCloudMapSize, static_cast<unsigned long long>(expected));
        return false;
    }
    auto* texels = static_cast<uint8_t*>(MemoryAllocate(byteCount));
    if (!texels || !stream.Read(texels, byteCount)) {
        MemoryFree(texels);
        gConsole.PrintErrorf(CHANNEL_ENGINE, "SceneLightmaps: the cloud map's texels are cut short");
        return false;
    }
    CloudMapArguments arguments{size, {rectangle[0], rectangle[1], rectangle[2], rectangle[3]}, texels};
    Post(COMMAND_CLOUD_MAP, &arguments, uint32_t(sizeof(arguments)));
    return true;
}

void SceneLightmaps::ClearCloudMap()
{
    CloudMapArguments arguments{0, {0.0f, 0.0f, 0.0f, 0.0f}, nullptr};
    Post(COMMAND_CLOUD_MAP, &arguments, uint32_t(sizeof(arguments)));
}

uint32_t SceneLightmaps::LoadLightmaps(const char* sceneName)
{
    Post(COMMAND_RELEASE_LIGHTMAPS, nullptr, 0);
    uint32_t pages = 0;
    for (uint32_t index = 0; index < kLightmapSlots && sceneName; ++index) {
        char extension[16];
        std::snprintf(extension, sizeof(extension), "ltm%u", index);
        FileReader page(sceneName, extension, "scenes");
        if (!page.IsOpen())
            break;
        uint32_t width = 0;
        uint32_t height = 0;
        uint64_t bytes = 0;
        if (!page.ReadValue(width) || !page.ReadValue(height) ||
            (bytes = uint64_t(width) * height * 4) > page.GetRemaining()) {
            gConsole.PrintErrorf(CHANNEL_ENGINE, "SceneLightmaps: lightmap page %u of %s is cut short", index,
                                 sceneName);
            break;
        }
        auto* pixels = static_cast<uint8_t*>(MemoryAllocate(size_t(bytes ? bytes : 1)));
        if (!pixels || !page.Read(pixels, uint32_t(bytes))) {
            MemoryFree(pixels);
            break;
        }
        LightmapPageArguments arguments{index, width, height, pixels};
        Post(COMMAND_LIGHTMAP_PAGE, &arguments, uint32_t(sizeof(arguments)));
        ++pages;
    }
    return pages;
}

void SceneLightmaps::SetOverrideParameters(SceneParametersRenderObject* parameters)
{
    Post(COMMAND_SET_OVERRIDE, &parameters, uint32_t(sizeof(parameters)));
}

void SceneLightmaps::EnableOverride()
{
    Post(COMMAND_ENABLE_OVERRIDE, nullptr, 0);
}

void SceneLightmaps::DisableOverride()
{
    Post(COMMAND_DISABLE_OVERRIDE, nullptr, 0);
}

// --- render thread: commands ----------------------------------------------------------------

void SceneLightmaps::HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader)
{
    Dispatch(&renderer, command, reader);
}

void SceneLightmaps::Dispatch(TovrinRenderer* renderer, uint32_t command, CommandQueue& reader)
{
    SceneLightmaps* self = nullptr;
    if (!reader.ReadValue(self))
        return;
    // Every command's arguments are read before anything can stop it.
    switch (command) {
    case COMMAND_UPDATE: {
        UpdateArguments arguments{};
        if (reader.ReadValue(arguments) && self)
            self->Update(renderer, arguments.parameters, arguments.flags, arguments.duration);
        break;
    }
    case COMMAND_START:
        if (self)
            self->StartOnRenderThread();
        break;
    case COMMAND_STOP:
        if (self)
            self->StopOnRenderThread();
        break;
    case COMMAND_CLOUD_MAP: {
        CloudMapArguments arguments{};
        if (!reader.ReadValue(arguments))
            break;
        if (self)
            self->SetCloudMap(renderer, arguments.size, arguments.rectangle, arguments.texels);
        MemoryFree(arguments.texels);
        break;
    }
    case COMMAND_LIGHTMAP_PAGE: {
        LightmapPageArguments arguments{};
        if (!reader.ReadValue(arguments))
            break;
        // The pages are not drawn in this renderer: seen and dropped.
        if (self)
            ++self->lightmapPagesSeen_;
        MemoryFree(arguments.pixels);
        break;
    }
    case COMMAND_RELEASE_LIGHTMAPS:
        if (self)
            self->lightmapPagesSeen_ = 0;
        break;
    case COMMAND_SET_OVERRIDE: {
        SceneParametersRenderObject* parameters = nullptr;
        if (reader.ReadValue(parameters) && self && self->override_ && parameters) {
            CopyParameters(*self->override_, *parameters);
            self->changed_ = true;
        }
        break;
    }
    case COMMAND_ENABLE_OVERRIDE:
    case COMMAND_DISABLE_OVERRIDE:
        if (self) {
            self->overrideEnabled_ = command == COMMAND_ENABLE_OVERRIDE;
            self->changed_ = true;
        }
        break;
    default: break;
    }
}

void SceneLightmaps::StartOnRenderThread()
{
    if (current_)
        return;
    SceneParametersRenderObject** sets[5] = {&current_, &from_, &to_, &override_, &direct_};
    for (SceneParametersRenderObject** set : sets) {
        *set = new SceneParametersRenderObject();
        (*set)->SetDefaults();
        (*set)->MarkCreated();
    }
    directValid_ = false;
    overrideEnabled_ = false;
    transitionActive_ = false;
    cloudScrollMatrix_ = Matrix::ONE;
    cloudScroll_[0] = cloudScroll_[1] = Vector(0, 0, 0, 0);
    changed_ = true;
}

void SceneLightmaps::StopOnRenderThread()
{
    SceneParametersRenderObject** sets[5] = {&current_, &from_, &to_, &override_, &direct_};
    for (SceneParametersRenderObject** set : sets) {
        delete *set;
        *set = nullptr;
    }
    TovrinRenderer::ReleaseBuffer(cloudTexture_);
    cloudMapSize_ = 0;
    directValid_ = false;
    overrideEnabled_ = false;
    transitionActive_ = false;
    lightmapPagesSeen_ = 0;
}

void SceneLightmaps::Update(const TovrinRenderer* renderer, const SceneParametersRenderObject* parameters,
                            uint32_t flags, float duration)
{
    if (!current_)
        return;
    if (flags & UPDATE_DIRECT) {
        if (parameters) {
            CopyParameters(*direct_, *parameters);
            directValid_ = true;
        } else {
            directValid_ = false;
        }
        changed_ = true;
        return;
    }
    if (flags & UPDATE_END_DIRECT)
        directValid_ = false;
    CopyParameters(*from_, *current_);
    // A set changes only the groups its "Affects ..." switches mark; the
    // others stay as they are in force now.
    CopyParameters(*to_, *from_);
    if (parameters && (flags & UPDATE_WHOLE_SET))
        CopyParameters(*to_, *parameters);
    else if (parameters)
        to_->TakeMarkedGroups(*parameters);
    if (duration != 0.0f) {
        transitionActive_ = true;
        transitionFlags_ = flags;
        transitionDuration_ = duration;
        transitionStart_ = renderer ? SelectClock(renderer->GetFrameClocks()) : 0;
    } else {
        transitionActive_ = false;
        current_->Blend(*from_, *to_, 1.0f);
    }
    changed_ = true;
}

uint64_t SceneLightmaps::SelectClock(const FrameClocks& clocks) const
{
    switch (transitionFlags_ & UPDATE_CLOCK_MASK) {
    case 4: return clocks.clockC;
    case 8: return clocks.clockA;
    default: return clocks.clockB;
    }
}

void SceneLightmaps::ComputeCloudProjections(const float rectangle[4], Matrix& projection, Matrix& textureProjection)
{
    const float xMin = rectangle[0];
    const float zMin = rectangle[1];
    const float xMax = rectangle[2];
    const float zMax = rectangle[3];
    Matrix view;
    view.LoadLookAtLH(Vector(0, 1, 0, 1), Vector(0, 0, 0, 1), Vector(0, 0, 1, 0));
    Matrix orthographic;
    orthographic.LoadOrthoOffCenterLH(xMin, xMax, zMin, zMax, 0.0f, 1.0f);
    Matrix half;
    half.LoadScale(0.5f);
    Matrix centre;
    centre.LoadTranslation(0.5f, 0.5f, 0.0f);
    projection = Matrix::Product(Matrix::Product(Matrix::Product(view, orthographic), half), centre);

    const Matrix exchange(Vector(1, 0, 0, 0), Vector(0, 0, 1, 0), Vector(0, 1, 0, 0), Vector(0, 0, 0, 1));
    Matrix scale;
    scale.LoadScale3(Vector(xMax - xMin, 1.0f, zMax - zMin, 1.0f));
    Matrix move;
    move.LoadTranslation(xMin, 0.0f, zMin);
    textureProjection = Matrix::Product(Matrix::Product(exchange, scale), move);
}

void SceneLightmaps::SetCloudMap(TovrinRenderer* renderer, uint32_t size, const float rectangle[4],
                                 const uint8_t* texels)
{
    if (size == 0 && !texels) {
        TovrinRenderer::ReleaseBuffer(cloudTexture_);
        cloudMapSize_ = 0;
        return;
    }
    if (CloudMapBytes(size) == 0 || !texels)
        return;
    cloudMapSize_ = size;
    ComputeCloudProjections(rectangle, cloudProjection_, cloudTextureProjection_);
    if (!renderer || !renderer->IsGLReady())
        return;
    if (!cloudTexture_)
        cloudTexture_ = new GLTexture(false, true);
    // Bilinear magnification, nearest-mipmap minification, clamped.
    renderer->SetTexture(0, cloudTexture_, SAMPLER_CLAMP_U | SAMPLER_CLAMP_V);
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t* level = texels;
    GLint index = 0;
    for (uint32_t side = size; side >= 1; side /= 2, ++index) {
        gGL.TexImage2D(GL_TEXTURE_2D, index, GL_LUMINANCE, GLsizei(side), GLsizei(side), 0, GL_LUMINANCE,
                       GL_UNSIGNED_BYTE, level);
        level += size_t(side) * side;
    }
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    renderer->SetTexture(0, nullptr, 0);
}

// --- render thread: per frame ----------------------------------------------------------------

const SceneParametersRenderObject& SceneLightmaps::GetCurrentParameters() const
{
    if (!current_)
        return BuiltInParameters();
    if (overrideEnabled_)
        return *override_;
    if (directValid_)
        return *direct_;
    return *current_;
}

float SceneLightmaps::Ease(float u, uint32_t flags)
{
    switch (flags & UPDATE_EASING_MASK) {
    case 0x00: return (std::sin((u - 0.5f) * kPi) + 1.0f) * 0.5f;
    case 0x10: return std::sin(u * kPi * 0.5f);
    case 0x20: return 1.0f + std::sin((1.0f - u) * -kPi * 0.5f);
    default: return u;
    }
}

void SceneLightmaps::Tick(const TovrinRenderer& renderer, const FrameClocks& clocks)
{
    if (!current_)
        return;
    // 1. The transition.
    if (transitionActive_) {
        const uint64_t now = SelectClock(clocks);
        const double elapsed =
            now > transitionStart_ ? double(now - transitionStart_) / double(Time::TicksPerSecond()) : 0.0;
        float u = transitionDuration_ > 0.001f ? float(elapsed / double(transitionDuration_)) : 1.0f;
        if (u >= 1.0f) {
            u = 1.0f;
            transitionActive_ = false;
        }
        current_->Blend(*from_, *to_, Ease(u, transitionFlags_));
        changed_ = true;
    }
    const SceneParametersRenderObject& e = GetCurrentParameters();
    const float step = clocks.stepA;
    // 2, 3. The cloud layers drift.
    for (int layer = 0; layer < 2; ++layer) {
        const Vector& drift = layer == 0 ? e.cloudDrift : e.layerDrift;
        Vector& scroll = cloudScroll_[layer];
        scroll = Vector(FractionalPart(scroll.x + drift.x * step), FractionalPart(scroll.y + drift.y * step),
                        FractionalPart(scroll.z + drift.z * step), FractionalPart(scroll.w + drift.w * step));
    }
    Matrix translation;
    translation.LoadTranslation(cloudScroll_[0].x, cloudScroll_[0].y, cloudScroll_[0].z);
    cloudScrollMatrix_ = Matrix::Product(e.cloudMatrix, translation);
    // 4. Fog factors.
    const float range = e.fogEnd - e.fogStart;
    if (std::fabs(range) > 0.001f)
        fogFactors_ = Vector(-1.0f / range, e.fogEnd / range, 0.0f, 0.0f);
    else
        fogFactors_ = Vector(0.0f, 1.0f, 0.0f, 0.0f);
    // 5. Battle desaturation, on devices that show it.
    battleDesaturation_ = renderer.GetScreenDescription().qualityLevel != 0 ? e.battleModeDesaturation : 0.0f;
    // 6. Screen colour factors.
    const Vector* colors[2] = {&e.topColor, &e.bottomColor};
    for (int i = 0; i < 2; ++i) {
        const float a = colors[i]->w;
        screenColorFactors_[i] = *colors[i] * a + Vector(1, 1, 1, 1) * (1.0f - a);
        screenColorFactors_[i].w = 1.0f;
    }
}
