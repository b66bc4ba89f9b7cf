#pragma once
// SFX entities place a visual effect (explosion, smoke, muzzle flash,
// markers) in the scene. The effect is described by an SFX definition that
// the template owns and that the effects system reads and writes right after
// the template's properties; it runs on the render thread inside the entity's
// SFX render object, which the entity drives only through that object's
// commands (SFXEffectObject).
//
// Lifecycle: an SFX entity starts by itself when it is initialised (at once,
// or "Activation at start delay" seconds later) unless "StartAtGameInit" is
// off; with "DeleteAtStop" it polls every one to two seconds whether the
// effect has finished and deletes itself the definition's "Delete timeout"
// seconds after that. The polling and the delays are the entity's scheduled
// callbacks on the game clock: 1 delayed start, 2 finish check, 3 delete,
// 4 bounds update (on the system clock). The bounds update asks every
// engine step until the render object gives bounds, and stops when the
// render object says it never will (no element expands the box).
//
// The effects system installs itself with SetSFXEffectSystem: it makes the
// definitions and the render objects. Without it templates carry no
// definition and entities have no render object (every script method then
// does nothing), which is what tools and tests without effects see.
//
// Application thread.

#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "scene/Entity.h"
#include "scene/EntityTemplate.h"

#include <cstddef>
#include <cstdint>

class BinaryReader;
class EntityRenderingContext;
class ParticleSpawner;
class SFXDefinition;
class SFXEntity;

// The SFX render object's commands as the entity sends them.
class SFXEffectObject {
public:
    virtual ~SFXEffectObject() = default;
    // The render object as the entity's rendering context (may be null while
    // no render side exists).
    virtual EntityRenderingContext* GetRenderingContext() = 0;
    virtual void Start(bool flag, bool reset) = 0;
    virtual void Stop() = 0;
    virtual void SetSpeedMultiplier(float value) = 0;
    virtual void SetSpawnRateMultiplier(float value) = 0;
    virtual void SetElementLocalColor(const char* element, const Vector& colour) = 0;
    virtual void SetElementSpeedMultiplier(const char* element, float value) = 0;
    // Null: every loop of every element.
    virtual void BreakLoop(const char* loop) = 0;
    virtual void ActivateLoop(const char* loop) = 0;
    virtual void SetFlagAndValue(uint8_t flag, float value) = 0;
    virtual void AdvanceTime(float seconds) = 0;
    virtual void SetElementValue(const char* element, float value) = 0;
    // The spawner the particle elements spawn through (a weak reference).
    virtual void SetCustomSpawner(ParticleSpawner* spawner) = 0;
    // Set on the render thread once every element has ended.
    virtual bool HasFinished() const = 0;
    // The animated bounds, once the render thread has computed them.
    virtual bool GetCurrentBounds(BoundingBox4& out) const = 0;
    // False when the object can never give bounds: none of its elements
    // expands the box. The entity then stops asking until the object is
    // rebuilt (SFXEntity::OnEffectRebuilt).
    virtual bool MayPublishBounds() const { return true; }
};

// Render-object construction flags of SFX objects.
enum SFXConstructionFlag : uint32_t {
    SFXCONSTRUCTION_ACTIVE_IN_PAUSE = 8,
    SFXCONSTRUCTION_NO_OFFSCREEN_PROCESSING = 16,
};

// What the effects system provides for SFX templates and entities.
class SFXEffectSystem {
public:
    virtual ~SFXEffectSystem() = default;
    // --- definitions (owned by their template) -------------------------------------------
    virtual SFXDefinition* CreateDefinition() = 0;
    // Releases the definition's render resources (waited) and deletes it.
    virtual void DestroyDefinition(SFXDefinition* definition) = 0;
    // The definition's own form after the template's properties; null buffer measures.
    virtual uint32_t WriteDefinition(const SFXDefinition* definition, uint8_t* buffer, uint32_t flags) = 0;
    virtual bool ReadDefinition(SFXDefinition* definition, BinaryReader& reader, uint32_t flags) = 0;
    // "Delete timeout" (seconds) and the definition's flags.
    virtual float GetDeleteTimeout(const SFXDefinition* definition) = 0;
    virtual uint32_t GetDefinitionFlags(const SFXDefinition* definition) = 0;
    // --- render objects -------------------------------------------------------------------
    // A render object for the entity with the definition attached at matrix.
    virtual SFXEffectObject* CreateEffect(uint32_t id, SFXEntity* entity, uint32_t constructionFlags,
                                          SFXDefinition* definition, const Matrix& matrix) = 0;
};

void SetSFXEffectSystem(SFXEffectSystem* system);
SFXEffectSystem* GetSFXEffectSystem();

class SFXTemplate final : public EntityTemplate {
public:
    // Magenta wireframe; a definition when an effects system is installed.
    SFXTemplate();
    ~SFXTemplate() override;
    TOVRIN_REFLECTED_CLASS(SFXTemplate)
    // The properties, then the definition's own form.
    uint32_t SerializeToBuffer(uint8_t* buffer, uint32_t flags) const override;
    bool DeserializeFromBuffer(BinaryReader& reader, uint32_t flags) override;

    const char* GetClassName() const override { return "SFXTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "SFXEntity"; }

    SFXDefinition* GetDefinition() const { return definition_; }
    // 0 without a definition.
    float GetDeleteTimeout() const;
    uint32_t GetDefinitionFlags() const;
    bool IsActiveInPauseMode() const { return activeInPauseMode_; }
    bool IsOffscreenProcessingEnabled() const { return offscreenProcessing_; }
    float GetActivationDelay() const { return activationDelay_; }
    bool IsConstantBoundsUpdateEnabled() const { return constantBoundsUpdate_; }
    bool UsesFSEColorMultiplier() const { return useFseColorMultiplier_; }

private:
    bool activeInPauseMode_ = false;
    bool offscreenProcessing_ = true;
    float activationDelay_ = 0.0f;
    bool constantBoundsUpdate_ = false;
    bool useFseColorMultiplier_ = true;
    SFXDefinition* definition_ = nullptr;
    SFXEffectSystem* definitionOwner_ = nullptr;
};

// The entity's data: its stored box, start, stop and pause settings with the
// descriptor, without the render object or its scheduling. The content tools
// register it under "SFXEntity".
class SFXEntitySchema : public Entity {
public:
    enum PauseMode : uint32_t {
        PAUSEMODE_TEMPLATE_DEFAULT = 0,
        PAUSEMODE_TRUE = 1,
        PAUSEMODE_FALSE = 2,
    };

    TOVRIN_REFLECTED_CLASS(SFXEntitySchema)

    bool GetDeleteAtStop() const { return deleteAtStop_; }
    bool GetStartAtGameInit() const { return startAtGameInit_; }
    void SetStartAtGameInit(bool value) { startAtGameInit_ = value; }
    const BoundingBox4& GetStoredLocalBoundingBox() const { return Entity::GetLocalBoundingBox(); }
    void SetStoredLocalBoundingBox(const BoundingBox4& box) { SetLocalBoundingBox(box); }

protected:
    bool displayRealBox_ = false;
    bool startAtGameInit_ = true;
    bool deleteAtStop_ = true;
    uint32_t activeInPauseMode_ = PAUSEMODE_TEMPLATE_DEFAULT;
};

class SFXEntity final : public SFXEntitySchema {
public:
    enum Callback : uint32_t {
        CALLBACK_DELAYED_START = 1,
        CALLBACK_FINISH_CHECK = 2,
        CALLBACK_DELETE = 3,
        CALLBACK_BOUNDS_UPDATE = 4,
    };

    SFXEntity() = default;
    // Hands the custom spawner to the render thread to be released.
    ~SFXEntity() override;
    // The storage comes from SFXEntityPool: an ended effect's block is
    // reused by the next effect made (scene/kinds/SFXEntityPool.h).
    static void* operator new(size_t bytes);
    static void operator delete(void* block, size_t bytes);
    // The entity's own, then the render object's animated bounds.
    void OnAfterDeserialize(uint32_t flags) override;

    // --- entity operations ------------------------------------------------------------------
    // The unit box, whatever "Local bounding box" holds.
    const BoundingBox4& GetLocalBoundingBox() const override { return BoundingBox4::UNITCUBE3D; }
    void OnInitialized() override;
    void OnScheduledCallback(uint32_t callbackId) override;
    void DrawSetMarkers(uint32_t flags) override;
    // Placed by the editor: fully drawn and started.
    void OnAfterPlacedInLayer() override;
    void DrawBox(const BoundingBox4&, const Vector&) override {}
    EntityRenderingContext* CreateRenderingContext() override;
    // An effect never stops a ray (its ray test is the base's, which misses).
    bool MayIntersectRay(uint32_t, uint32_t) const override { return false; }
    bool NeverIntersectsRay() const override { return true; }

    // --- script methods (nothing without a render object) --------------------------------------
    void SetSpeedMultiplier(float value);
    void SetSpawnRateMultiplier(float value);
    void AdvanceTime(float seconds);
    void SetElementLocalColor(const char* element, const Vector& colour);
    void SetElementSpeedMultiplier(const char* element, float value);
    // Null: every loop, and a pending delayed start is cancelled.
    void BreakLoop(const char* loop);
    void ActivateLoop(const char* loop);
    void SetElementValue(const char* element, float value);
    void SetFlagAndValue(uint8_t flag, float value);
    // Mutes (true) or unmutes the effect's sound elements: the voices that
    // play fade out over fadeSeconds (0: at once); while muted no sound
    // element starts again. Unmuting lets them start again (a voice still
    // playing is left alone when they were not muted). A new render object
    // (Restart) starts unmuted.
    void SetSoundsMuted(bool mute, float fadeSeconds);
    bool AreSoundsMuted() const { return soundsMuted_ && GetEffect(); }
    // A new render object, started; the finish check and the bounds update anew.
    void Restart(bool reset, bool checkBounds);
    // True starts the finish check, false cancels it.
    void SetDeleteAtStop(bool value);
    // The effect's render object was rebuilt from a changed definition: a
    // bounds update stopped because it could give no bounds asks again.
    void OnEffectRebuilt(SFXEffectObject* effect);
    // Taken over by the entity (released with it on the render thread) and
    // fed to every new render object's particle elements.
    void SetCustomSpawner(ParticleSpawner* spawner);

    // --- queries ------------------------------------------------------------------------------
    SFXEffectObject* GetEffect() const;

private:
    const SFXTemplate* GetSFXTemplate() const;
    void ApplyRenderingFlags();
    void ScheduleFinishCheck();
    void ScheduleBoundsUpdate(float delay);

    bool soundsMuted_ = false;  // of the present render object
    // The bounds update stopped: the render object can give no bounds.
    bool boundsUpdateStopped_ = false;
    SFXEffectObject* effect_ = nullptr;
    EntityRenderingContext* effectContext_ = nullptr;
    ParticleSpawner* spawner_ = nullptr;
};
