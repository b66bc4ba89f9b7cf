#pragma once
// SFXRenderObject: the render thread's side of one playing effect - the
// render object of an SFX entity, or a stand-alone player of a definition.
// It owns one element instance per enabled element of its definition,
// advances them once a frame on the clock its flags choose, draws them in
// the scene's passes, publishes the effect's box back to the application
// thread and reports when every element has finished.
//
// The application thread changes it only by object commands
// (RENDERTASK_OBJECT_COMMAND):
//   0 start (mute byte)            1 stop
//   2 attach instances             4 speed multiplier
//   5 spawn-rate multiplier        6 element colour by "Description"
//   7 element speed by name        8 break loop (name or every loop)
//   9 activate loop                10 stop sounds (fade, block)
//   11 advance time                13 element lifetime multiplier by name
//   14 custom particle spawner
// Attaching a definition (SetDefinition) builds the instances on the
// application thread, after the render thread was drained when it replaces
// instances it already plays.
//
// Flags (construction): 8 advance on clock A (the engine clock), 4 on clock
// C, neither on clock B; 16 may be parked: an effect not drawn for more than
// 3 frames leaves the active list until it is drawn again.
//
// Every active object is advanced by AdvanceAll (RENDERTASK_BEGIN_FRAME).
// While no renderer runs (tests, tools) commands apply at once.

#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "scene/EntityRenderingContext.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXElementDefinitions.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class CommandQueue;
class ParticleSpawner;
class SceneRenderPass;
class SFXDefinition;
class SFXElementInstance;
class TovrinRenderer;
struct FrameClocks;

enum SFXObjectFlag : uint32_t {
    SFXOBJECT_NO_SECTOR_GRID = 1,
    SFXOBJECT_AUXILIARY = 2,
    SFXOBJECT_CLOCK_C = 4,
    SFXOBJECT_CLOCK_A = 8,
    SFXOBJECT_MAY_PARK = 16,
};

class SFXRenderObject final : public EntityRenderingContext, public SFXEffectObject, public SFXDefinitionPlayer {
public:
    enum Command : uint32_t {
        COMMAND_START = 0,
        COMMAND_STOP = 1,
        COMMAND_ATTACH = 2,
        COMMAND_SPEED = 4,
        COMMAND_SPAWN_RATE = 5,
        COMMAND_ELEMENT_COLOR = 6,
        COMMAND_ELEMENT_SPEED = 7,
        COMMAND_BREAK_LOOP = 8,
        COMMAND_ACTIVATE_LOOP = 9,
        COMMAND_STOP_SOUNDS = 10,
        COMMAND_ADVANCE_TIME = 11,
        COMMAND_ELEMENT_LIFETIME = 13,
        COMMAND_CUSTOM_SPAWNER = 14,
    };
    static constexpr uint32_t kParkAfterFrames = 3;

    // --- application thread ---------------------------------------------------------------------
    // entity may be null (stand-alone players); flags as above.
    SFXRenderObject(uint32_t id, Entity* entity, uint32_t flags, bool useSFXColorMultiplier);
    // Builds instances of definition at the owner matrix; copyState continues
    // the cursors and sound voices of the instances played so far.
    void SetDefinition(SFXDefinition* definition, const Matrix& owner, bool copyState);
    // The definition changed: SetDefinition at the identity matrix.
    void RebuildFrom(SFXDefinition* definition, bool copyState) override;
    // Leaves the definition's list, then the base release (deleted on the render thread).
    void Release() override;

    // SFXEffectObject (the entity's commands).
    EntityRenderingContext* GetRenderingContext() override { return this; }
    void Start(bool mute, bool reset) override;
    void Stop() override;
    void SetSpeedMultiplier(float value) override;
    void SetSpawnRateMultiplier(float value) override;
    void SetElementLocalColor(const char* element, const Vector& colour) override;
    void SetElementSpeedMultiplier(const char* element, float value) override;
    void BreakLoop(const char* loop) override;
    void ActivateLoop(const char* loop) override;
    // Stops the sounds: value the fade, flag != 0 blocks further starts.
    void SetFlagAndValue(uint8_t flag, float value) override;
    void AdvanceTime(float seconds) override;
    // The lifetime multiplier of the named elements' particles.
    void SetElementValue(const char* element, float value) override;
    // The particle elements spawn through it (command 14).
    void SetCustomSpawner(ParticleSpawner* spawner) override;
    // Every element has ended. The render thread marks the frame it saw it
    // in; the application thread answers true only once that frame lies two
    // frames back, which the render thread has surely finished: so the
    // answer does not depend on how far the render thread has come, and
    // seeded runs repeat (without a running renderer: at once).
    bool HasFinished() const override;
    // The box published since the last call (application thread).
    bool GetCurrentBounds(BoundingBox4& out) const override;
    // Some instance of the present definition expands the box.
    bool MayPublishBounds() const override { return mayPublishBounds_; }
    // The entity told when a definition's change rebuilds the instances.
    void SetOwnerEntity(SFXEntity* entity) { owner_ = entity; }
    bool GetUpdatedBoundingBox(BoundingBox4& out);
    SFXDefinition* GetDefinition() const { return definition_; }

    // The storage of objects and of their instance arrays comes from
    // SFXBlockPool: the render thread's delete parks it for the next effect.
    static void* operator new(size_t bytes);
    static void operator delete(void* block, size_t bytes);

    // --- render thread ---------------------------------------------------------------------------------
    ~SFXRenderObject() override;
    // Task 41: every object of the active list, on its clock.
    static void AdvanceAll(const FrameClocks& clocks);
    void Advance(const FrameClocks& clocks);
    void Draw(const Matrix& matrix, const void* passData, uint32_t flags, uint32_t passArgumentA,
              uint32_t passArgumentB) override;
    uint32_t GetOutlineFlags(uint32_t passFlags) const override;
    uint32_t DrawOutline(const Matrix& matrix, uint32_t flags) override;
    void DrawSecondPass(const Matrix& matrix, uint32_t flags) override;
    // The scene's light gathering: the light elements join the frame's lights.
    void SubmitFrameLights(SceneRenderPass& pass, uint32_t flags) override;
    // Draws one pass of the elements with a colour (the pass, the object and
    // the scene multiplier already applied).
    void DrawElements(const SFXDrawContext& context, const Vector& color);
    // Command 8 at once, for callers on the render thread.
    void BreakLoopNow(const char* loop);

    // --- render-thread state (tests) -----------------------------------------------------------------
    bool IsPlaying() const { return playing_; }
    bool IsInActiveList() const { return inActiveList_; }
    uint32_t GetInstanceCount() const { return instanceCount_; }
    SFXElementInstance* GetInstance(uint32_t index) const
    {
        return index < instanceCount_ ? instances_[index] : nullptr;
    }
    float GetSpeedMultiplier() const { return speed_; }
    static SFXRenderObject* GetFirstActive();
    SFXRenderObject* GetNextActive() const { return next_; }
    // Frames counted by AdvanceAll; the parking clock.
    static uint32_t GetFrameNumber();

    static void HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);

private:
    void Post(uint32_t command, const void* head, uint32_t headBytes, const char* name);
    void Apply(uint32_t command, const uint8_t* head, const char* name, uint32_t nameBytes);
    void Enlist();
    void Unlist();
    void DeleteInstances();
    // Calls f(instance, element) for each instance (null entries skipped).
    template <class F>
    void ForEachInstance(F&& f);
    float StepOf(const FrameClocks& clocks) const;
    void MarkFinished(bool finished);

    uint32_t flags_;
    bool useSFXColorMultiplier_;
    bool mayPublishBounds_ = false;  // application thread
    SFXEntity* owner_ = nullptr;
    SFXDefinition* definition_ = nullptr;
    SFXElementInstance** instances_ = nullptr;
    uint32_t instanceCount_ = 0;
    bool playing_ = false;
    float speed_ = 1.0f;
    float spawnRate_ = 1.0f;
    std::atomic<uint32_t> finishedFrame_{0};  // the frame ordinal it finished in, 0: running
    std::atomic<uint32_t> lastDrawn_{0};      // frame number; the attach stamps it too

    BoundingBox4 publishedBox_ = BoundingBox4::INVALID;
    std::atomic<uint32_t> publishedCount_{0};
    std::atomic<uint32_t> takenCount_{0};

    SFXRenderObject* previous_ = nullptr;
    SFXRenderObject* next_ = nullptr;
    bool inActiveList_ = false;
};
