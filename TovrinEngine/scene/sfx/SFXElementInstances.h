#pragma once
// Element instances: the playback state of one element of one playing
// effect - the cursors of the element's envelopes, its current matrix and
// box, the local colour set by script, and per kind a particle emitter, a
// dynamic light or a sound voice.
//
// Instances are created and reset on the application thread (while the
// render object attaches its definition), handed to the render thread by an
// object command, then updated, drawn and deleted there.

#include "core/math/BoundingBox4.h"
#include "core/math/Envelope.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "render/lights/RenderLight.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class ManualAnimationClock;
class MeshAnimationController;
class MeshTemplate;
class ParticleEmitter;
class ParticleSpawner;
class SFXElementDefinition;
class SFXLightElementDefinitionSchema;
class SFXParticleElementDefinition;
class SFXQuadElementDefinition;
class SFXSoundElementDefinition;

class SFXElementInstance {
public:
    static constexpr uint32_t kMaxCursors = 6;

    SFXElementInstance() = default;
    virtual ~SFXElementInstance() = default;
    SFXElementInstance(const SFXElementInstance&) = delete;
    SFXElementInstance& operator=(const SFXElementInstance&) = delete;
    // Every kind's storage comes from SFXBlockPool: an effect ended on the
    // render thread leaves its instances' blocks to the next effect started.
    static void* operator new(size_t bytes);
    static void operator delete(void* block, size_t bytes);

    // --- application thread, before the render thread owns the instance ---------------------
    // Right after creation: the element matrix from the envelopes at their
    // start (without the pivot). parent: the owner matrix the element uses.
    virtual void Reset(const SFXElementDefinition& definition, const Matrix& parent, uint32_t renderFlags);
    // State copy across a rebuild (after the cursors were copied).
    virtual void CopyStateFrom(SFXElementInstance& /*old*/) {}

    // --- render thread --------------------------------------------------------------------------
    virtual void SetSpeedMultiplier(float /*value*/) {}
    virtual void SetLifetimeMultiplier(float /*value*/) {}
    virtual void SetSpawnMultiplier(float /*value*/) {}
    virtual void SetCustomSpawner(ParticleSpawner* /*spawner*/) {}
    virtual void SuppressNextSoundStart() {}
    virtual void StopSound(float /*fadeSeconds*/) {}
    virtual void SetSoundBlocked(bool /*blocked*/) {}
    virtual void OnStop() {}
    // One frame: every bound cursor moves on by dt, the element matrix follows.
    virtual void Update(const SFXElementDefinition& definition, float dt, const Matrix& parent);
    // Moves every bound cursor on by seconds (the matrix is left as it is).
    virtual void AdvanceTime(const SFXElementDefinition& definition, float seconds);

    // --- state ----------------------------------------------------------------------------------------
    EnvelopeCursor& GetCursor(uint32_t slot) { return cursors_[slot]; }
    const EnvelopeCursor& GetCursor(uint32_t slot) const { return cursors_[slot]; }
    const Matrix& GetElementMatrix() const { return elementMatrix_; }
    const BoundingBox4& GetLocalBox() const { return localBox_; }
    const Vector& GetLocalColor() const { return localColor_; }
    void SetLocalColor(const Vector& color) { localColor_ = color; }
    // At least one envelope has not yet passed its last key (or loops).
    bool IsRunning() const { return running_; }

    // The element's colour at its cursor as a vector, negatives raised to 0.
    static Vector EvaluateColor(const SFXElementDefinition& definition, const SFXElementInstance& instance);

protected:
    // Advances every binding of the definition; running follows.
    void AdvanceCursors(const SFXElementDefinition& definition, float dt);
    // Element matrix from the base envelopes (with the pivot when withPivot).
    void ComputeElementMatrix(const SFXElementDefinition& definition, bool withPivot);
    // element matrix, then parent.
    Matrix WorldOf(const Matrix& parent) const { return Matrix::Product(elementMatrix_, parent); }

    BoundingBox4 localBox_ = BoundingBox4::INVALID;
    Matrix elementMatrix_ = Matrix::ONE;
    Vector localColor_ = Vector(1, 1, 1, 1);
    EnvelopeCursor cursors_[kMaxCursors];
    bool running_ = false;
};

class SFXQuadElementInstance final : public SFXElementInstance {
public:
    void Reset(const SFXElementDefinition& definition, const Matrix& parent, uint32_t renderFlags) override;
    void Update(const SFXElementDefinition& definition, float dt, const Matrix& parent) override;

    uint32_t GetCurrentFrame() const { return currentFrame_; }
    uint32_t GetNextFrame() const { return nextFrame_; }
    float GetFrameBlend() const { return frameBlend_; }

private:
    uint32_t currentFrame_ = 0;
    uint32_t nextFrame_ = 0;
    float frameBlend_ = 0.0f;
    float frameTimer_ = 0.0f;
};

class SFXParticleElementInstance final : public SFXElementInstance {
public:
    // Destroys the emitter (render thread).
    ~SFXParticleElementInstance() override;
    void Reset(const SFXElementDefinition& definition, const Matrix& parent, uint32_t renderFlags) override;
    void SetSpeedMultiplier(float value) override;
    void SetLifetimeMultiplier(float value) override;
    void SetSpawnMultiplier(float value) override;
    void SetCustomSpawner(ParticleSpawner* spawner) override;
    void Update(const SFXElementDefinition& definition, float dt, const Matrix& parent) override;
    void AdvanceTime(const SFXElementDefinition& definition, float seconds) override;

    ParticleEmitter* GetEmitter() const { return emitter_; }
    bool IsSpawning() const { return spawning_; }

private:
    ParticleEmitter* emitter_ = nullptr;
    bool spawning_ = false;
    bool placed_ = false;
    float spawnMultiplier_ = 1.0f;
};

// A mesh element whose definition names an "Animation" of its template
// plays it on the bone "root" with its own controller, its progress held at
// the element's "AnimationProgress" envelope; the pose goes to the draws.
class SFXMeshElementInstance final : public SFXElementInstance {
public:
    SFXMeshElementInstance();
    ~SFXMeshElementInstance() override;
    void Reset(const SFXElementDefinition& definition, const Matrix& parent, uint32_t renderFlags) override;
    void Update(const SFXElementDefinition& definition, float dt, const Matrix& parent) override;

    // The pose of the last update (null, 0 without an animation).
    const Matrix3x4* GetBones() const;
    uint32_t GetBoneCount() const;
    MeshAnimationController* GetController() const { return controller_.get(); }

private:
    std::unique_ptr<MeshAnimationController> controller_;
    std::unique_ptr<ManualAnimationClock> clock_;
    const MeshTemplate* meshTemplate_ = nullptr;
    uint32_t frame_ = 0;
};

class SFXLightElementInstance final : public SFXElementInstance {
public:
    explicit SFXLightElementInstance(bool spot) : light_(spot ? RENDERLIGHT_SPOT : RENDERLIGHT_POINT), spot_(spot) {}
    void Update(const SFXElementDefinition& definition, float dt, const Matrix& parent) override;

    // Pass 2: the light with its colour times alpha joins the frame's lights.
    void Submit(const SFXLightElementDefinitionSchema& definition, float alpha, const struct SFXDrawContext& context);
    RenderLight& GetLight() { return light_; }
    float GetInnerRange() const { return values_.startFalloff; }
    float GetOuterRange() const { return values_.endFalloff; }

private:
    RenderLight light_;
    RenderLightPointValues values_;
    bool spot_;
};

// The sound side an effect plays through; the sound layer installs it
// (SetSFXSoundPlayer). Calls come from the render thread.
class SFXSoundPlayer {
public:
    virtual ~SFXSoundPlayer() = default;
    // An emitter placed at matrix, which voices follow.
    virtual void* CreateEmitter(const Matrix& matrix) = 0;
    virtual void MoveEmitter(void* emitter, const Matrix& matrix) = 0;
    // Lets go of the emitter (its voices fade out).
    virtual void ReleaseEmitter(void* emitter) = 0;
    // Starts the entry on the emitter: the voice id, 0 when nothing plays
    // (a missing entry is logged by the player). entryVolume receives the
    // entry's own volume when it was found.
    virtual uint32_t PlayEntry(const char* entry, void* emitter, uint32_t channel, float volume,
                               float* entryVolume) = 0;
    virtual void SetVolume(uint32_t voice, float volume, float seconds) = 0;
    virtual void ExitLoop(uint32_t voice) = 0;
    // Loads every file of the entry without playing it.
    virtual void PreloadEntry(const char* entry) = 0;
};

void SetSFXSoundPlayer(SFXSoundPlayer* player);
SFXSoundPlayer* GetSFXSoundPlayer();

class SFXSoundElementInstance final : public SFXElementInstance {
public:
    // Where the element's sound stands. A start that found no entry is
    // FAILED: it holds no voice and is not tried again until the sound is
    // stopped (the start envelope drops to 0 or the effect stops).
    enum VoiceState : uint8_t {
        VOICE_NONE = 0,
        VOICE_PLAYING = 1,
        VOICE_FAILED = 2,
        VOICE_SUPPRESSED = 3,  // counts as started, never played (state copy)
    };

    SFXSoundElementInstance();
    // Silences the voice and releases the emitter.
    ~SFXSoundElementInstance() override;
    void Reset(const SFXElementDefinition& definition, const Matrix& parent, uint32_t renderFlags) override;
    void CopyStateFrom(SFXElementInstance& old) override;
    void SuppressNextSoundStart() override { suppressNextStart_ = true; }
    void StopSound(float fadeSeconds) override;
    void SetSoundBlocked(bool blocked) override { blocked_ = blocked; }
    void OnStop() override { StopSound(0.0f); }
    void Update(const SFXElementDefinition& definition, float dt, const Matrix& parent) override;

    VoiceState GetVoiceState() const { return state_; }
    // The playing voice's id; meaningful only in VOICE_PLAYING.
    uint32_t GetVoice() const { return voice_; }

private:
    void SendMatrix(const Matrix& world);

    Matrix lastEmitterMatrix_ = Matrix::ONE;
    void* emitter_ = nullptr;
    uint32_t voice_ = 0;
    VoiceState state_ = VOICE_NONE;
    float volumeFactor_ = 1.0f;
    float entryVolume_ = 1.0f;
    bool suppressNextStart_ = false;
    bool blocked_ = false;
};

// The effects' random generator: one 32-bit linear congruential state that
// the application thread (quad resets) and the render thread (quad
// updates) both step. Every draw is one atomic step, so the two threads
// never race on it.
namespace SFXRandom {
// The state before the step; the state steps once (x 214013 + 2531011).
uint32_t Next();
void Seed(uint32_t state);
}  // namespace SFXRandom
