#pragma once
// SceneLightmaps (gSceneLightmaps): the lighting environment of the current
// scene on the render thread - the parameter set every pass draws with, the
// timed blend from one set to the next, the override set of UI screens, the
// scene's cloud map with its projections, the scrolling of the cloud layers
// and the values derived once per frame for the shaders (fog factors, the
// battle desaturation, two screen colour factors).
//
// The application thread changes it only through object commands; the scene
// entity and the scene parameter entities reach it as the installed
// SceneParameterReceiver (Start installs it, Stop puts the default back).
//
//   command  application side            render side
//   0        QueueUpdate(set, s, flags)  Update: direct set, or a blend to set
//   1        Start                       the five sets and the cloud texture
//   2        Stop                        releases them
//   3        LoadCloudMap(stream)        SetCloudMap: texels and projections
//   5, 4     LoadLightmaps(scene)        pages read and dropped (none drawn)
//   6, 7, 8  override set, on, off
//
// The current set (GetCurrentParameters) is the override set while the
// override is on, else the direct set when one is in force, else the blend.
// Before Start (or without a renderer) it is the built-in default set.
//
// A transition's start clock is the selected frame clock when the update
// runs on the render thread (flags bits 2-3: 4 the gameplay clock, 8 the
// engine clock, otherwise the game clock).

#include "render/scene/SceneParameterReceiver.h"

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class CommandQueue;
class FileReader;
class FileWriter;
class GLTexture;
class SceneParametersRenderObject;
class TovrinRenderer;
struct FrameClocks;

class SceneLightmaps final : public SceneParameterReceiver {
public:
    static constexpr uint32_t kLightmapSlots = 10;
    static constexpr uint32_t kMaxCloudMapSize = 4096;

    enum Command : uint32_t {
        COMMAND_UPDATE = 0,
        COMMAND_START = 1,
        COMMAND_STOP = 2,
        COMMAND_CLOUD_MAP = 3,
        COMMAND_LIGHTMAP_PAGE = 4,
        COMMAND_RELEASE_LIGHTMAPS = 5,
        COMMAND_SET_OVERRIDE = 6,
        COMMAND_ENABLE_OVERRIDE = 7,
        COMMAND_DISABLE_OVERRIDE = 8,
    };

    // Update flags (the activation flags of SceneParameterReceiver.h).
    enum UpdateFlag : uint32_t {
        UPDATE_DIRECT = 1,        // the set is in force at once (no set: none is)
        UPDATE_END_DIRECT = 2,    // the direct set ends
        UPDATE_CLOCK_MASK = 0xC,  // 4 gameplay, 8 engine, otherwise game clock
        UPDATE_EASING_MASK = 0x30,
        // Ours, never in the activation flags: the whole set is taken,
        // whatever its switches say (SetSceneParameters).
        UPDATE_WHOLE_SET = 0x10000,
    };

    SceneLightmaps() = default;
    ~SceneLightmaps() override = default;
    SceneLightmaps(const SceneLightmaps&) = delete;
    SceneLightmaps& operator=(const SceneLightmaps&) = delete;

    // --- application thread ----------------------------------------------------------
    // Posted once; installs this object as the scene parameter receiver.
    void Start();
    // Posted when started; the caller then flushes and waits (Flush(1)).
    void Stop();
    bool IsStarted() const { return started_; }
    // SceneParameterReceiver: a null set with bit 0 ends the direct set; a
    // duration of 0 blends at once.
    void QueueUpdate(SceneParametersRenderObject* parameters, float blendSeconds, uint32_t flags) override;
    // The whole set is in force at once (a blend of duration 0 that takes
    // every group, whatever the set's "Affects ..." switches say).
    void SetSceneParameters(SceneParametersRenderObject* parameters) override;
    // The cloud map block of a binary scene: u32 size N, u32 byte count, four
    // floats (x min, z min, x max, z max), the luminance texels of every mip
    // level. False (logged, stream position unknown) when the block is cut
    // or inconsistent: N a power of two up to kMaxCloudMapSize and the byte
    // count exactly N² + (N/2)² + ... + 1.
    bool LoadCloudMap(FileReader& stream);
    // The scene has no cloud map: the one of the scene before goes (its
    // texture is released on the render thread and nothing shades the ground).
    void ClearCloudMap();
    // Writes the block LoadCloudMap reads: size, byte count, rectangle, then
    // the texels of every mip level (N² + (N/2)² + ... + 1 bytes).
    static bool WriteCloudMap(FileWriter& stream, uint32_t size, const float rectangle[4], const uint8_t* texels);
    // The bytes of a cloud map's mip chain; 0 when the size is not a power
    // of two up to kMaxCloudMapSize.
    static uint64_t CloudMapBytes(uint32_t size);
    // Releases the lightmap slots, then reads "<scene>.ltm0", ".ltm1", ...
    // of the mount "scenes" up to the first missing page. Pages read.
    uint32_t LoadLightmaps(const char* sceneName);
    void SetOverrideParameters(SceneParametersRenderObject* parameters);
    void EnableOverride();
    void DisableOverride();

    // --- render thread ----------------------------------------------------------------
    const SceneParametersRenderObject& GetCurrentParameters() const;
    // Once per frame (RENDERTASK_BEGIN_FRAME): the transition, the cloud scroll and the
    // derived values.
    void Tick(const TovrinRenderer& renderer, const FrameClocks& clocks);
    const Matrix& GetCloudScrollMatrix() const { return cloudScrollMatrix_; }
    const Vector& GetCloudScroll(int layer) const { return cloudScroll_[layer & 1]; }
    // (A, B, 0, 0): fog = A x (height below the eye) - B + 1 (see LinkedShaderProgram::SetFogParams).
    const Vector& GetFogFactors() const { return fogFactors_; }
    float GetBattleDesaturation() const { return battleDesaturation_; }
    const Vector& GetScreenColorFactor(int which) const { return screenColorFactors_[which & 1]; }
    GLTexture* GetCloudTexture() const { return cloudTexture_; }
    uint32_t GetCloudMapSize() const { return cloudMapSize_; }
    const Matrix& GetCloudProjection() const { return cloudProjection_; }
    const Matrix& GetCloudTextureProjection() const { return cloudTextureProjection_; }
    bool IsTransitionActive() const { return transitionActive_; }
    bool IsDirectValid() const { return directValid_; }
    bool IsOverrideEnabled() const { return overrideEnabled_; }
    // Set whenever the sets change; the reader clears it.
    bool TakeChanged()
    {
        const bool changed = changed_;
        changed_ = false;
        return changed;
    }
    uint32_t GetLightmapPagesSeen() const { return lightmapPagesSeen_; }

    // The easing of a transition at u in [0, 1] (flags bits 4-5).
    static float Ease(float u, uint32_t flags);
    // The two projections of a cloud map rectangle (x min, z min, x max, z max).
    static void ComputeCloudProjections(const float rectangle[4], Matrix& projection, Matrix& textureProjection);

private:
    static void HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);
    // renderer null: run on the calling thread, without a render thread.
    static void Dispatch(TovrinRenderer* renderer, uint32_t command, CommandQueue& reader);
    void Post(uint32_t command, const void* arguments, uint32_t bytes);
    void StartOnRenderThread();
    void StopOnRenderThread();
    void Update(const TovrinRenderer* renderer, const SceneParametersRenderObject* parameters, uint32_t flags,
                float duration);
    void SetCloudMap(TovrinRenderer* renderer, uint32_t size, const float rectangle[4], const uint8_t* texels);
    uint64_t SelectClock(const FrameClocks& clocks) const;

    // application side
    bool started_ = false;

    // render side
    uint64_t transitionStart_ = 0;
    float transitionDuration_ = 0.0f;
    bool transitionActive_ = false;
    uint32_t transitionFlags_ = 0;
    Matrix cloudScrollMatrix_ = Matrix::ONE;
    SceneParametersRenderObject* current_ = nullptr;
    SceneParametersRenderObject* from_ = nullptr;
    SceneParametersRenderObject* to_ = nullptr;
    SceneParametersRenderObject* override_ = nullptr;
    SceneParametersRenderObject* direct_ = nullptr;
    bool directValid_ = false;
    bool overrideEnabled_ = false;
    Vector cloudScroll_[2] = {Vector(0, 0, 0, 0), Vector(0, 0, 0, 0)};
    Vector fogFactors_ = Vector(0, 1, 0, 0);
    float battleDesaturation_ = 0.0f;
    bool changed_ = false;
    GLTexture* cloudTexture_ = nullptr;
    uint32_t cloudMapSize_ = 0;
    Matrix cloudProjection_ = Matrix::ONE;
    Matrix cloudTextureProjection_ = Matrix::ONE;
    uint32_t lightmapPagesSeen_ = 0;
    Vector screenColorFactors_[2] = {Vector(1, 1, 1, 1), Vector(1, 1, 1, 1)};
};

extern SceneLightmaps gSceneLightmaps;
