#pragma once
// The game triggers' components: a level's scripted areas are game trigger
// entities (VKTiPhoneTriggerEntity and its kinds, game/entities), and at
// set-up each gets, as its gameplay delegate, a small reflected object that
// does its one job when an entity that counts enters or leaves the volume:
//
//   kind  component          job
//   0     DropTrigger        lands its pickups one after another, nearest first
//   2     TextTrigger        shows a text in the HUD's trigger text box
//   4     EndLevelTrigger    marks the squad in the level's end zone
//   5     DialogTrigger      plays a voice line
//   6     SequenceTrigger    starts a sequence ("Win" / "Lost" end the level)
//   7     CheckpointTrigger  saves a checkpoint; shows a marker until passed
//   9/10  DamageAreaTrigger  damages (and with 10 sets fire to) the units inside
//
// Kinds 1, 3 and 8 get none. The components' properties are exactly what a
// checkpoint keeps of them (the mission writes them in the solid form).
//
// Whether an entity counts (PassesActivationFilter): it is no compound part,
// it carries a game object whose family flags (1 any, 2 tower, 4 unit, 8
// decoy-like, 16 transporter) meet "ActivationMask", and with "Mode" 1
// ("First unit") a unit counts only when it is the squad's first. "Active"
// and "Used" are each kind's own business.
//
// TriggerParentClass is reflected on "EntityGameplayDelegate", its
// properties in the order "ReactToLast", "Active", "Used",
// "MultipleActivation", "Name", "ActivationMask", "Mode".
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"
#include "core/reflection/ReflectedClass.h"
#include "core/text/NameString.h"
#include "scene/TriggerEntity.h"

#include <cstdint>

class MissionHost;
class SFXEntity;
class Unit;
class VKTiPhoneTriggerEntity;

enum TriggerActivationMode : uint32_t {
    ACTIVATIONMODE_ANYTHING = 0,
    ACTIVATIONMODE_FIRST_UNIT = 1,
};

class TriggerParentClass : public TriggerEventDelegate {
public:
    TriggerParentClass(Entity* owner, uint32_t activationMask, uint32_t mode);
    ~TriggerParentClass() override = default;
    TOVRIN_REFLECTED_CLASS(TriggerParentClass)

    // The owning trigger's events.
    void OnTriggerEnter(TriggerEntity*, Entity* entity) override { OnEnter(entity); }
    void OnTriggerExit(TriggerEntity*, Entity* entity) override { OnExit(entity); }
    virtual void OnEnter(Entity* entity) = 0;
    virtual void OnExit(Entity*) {}
    // Fires again: "Used" cleared (and each kind's extras).
    virtual void Reset() { used_ = false; }
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}

    bool PassesActivationFilter(Entity* entity) const;
    // Nothing when the state is already that. Becoming active with refire,
    // every entity inside the top-most trigger above the owner exits and
    // enters again (in the inside list's order).
    void SetActive(bool active, bool refire);

    Entity* GetOwner() const { return owner_.Get(); }
    const NameString& GetName() const { return name_; }
    void SetName(const char* name) { name_.Set(name); }
    bool IsActive() const { return active_; }
    bool IsUsed() const { return used_; }
    bool IsMultipleActivation() const { return multipleActivation_; }
    void SetMultipleActivation(bool value) { multipleActivation_ = value; }
    bool ReactsToLast() const { return reactToLast_; }
    void SetReactToLast(bool value) { reactToLast_ = value; }
    uint32_t GetActivationMask() const { return activationMask_; }
    uint32_t GetMode() const { return mode_; }

protected:
    // The common firing rule: counts, active, and not used or allowed again.
    bool MayFire(Entity* entity) const;
    // The battle event log's line of a firing ("trigger <name> <what> by=<object>").
    void LogFired(const char* what, Entity* entity) const;

    bool reactToLast_ = false;
    bool active_ = true;
    bool used_ = false;
    bool multipleActivation_ = false;
    NameString name_;
    uint32_t activationMask_ = 4;
    uint32_t mode_ = ACTIVATIONMODE_ANYTHING;
    SafePointer<Entity> owner_;
};

// One planned pickup of a drop trigger. "MarkerIndex" is read as a signed
// number (negative: no marker).
struct TriggerDropDef {
    Vector pos = Vector(0, 0, 0, 1);
    uint32_t type = 0;
    uint32_t markerIndex = 0xFFFFFFFFu;
    bool used = false;
    TOVRIN_REFLECTED_RECORD(TriggerDropDef)
};

class DropTrigger : public TriggerParentClass {
public:
    DropTrigger(Entity* owner, uint32_t activationMask, uint32_t mode) : TriggerParentClass(owner, activationMask, mode)
    {
    }
    TOVRIN_REFLECTED_CLASS(DropTrigger)
    // Once (until Reset): the drops land as a chain from the entering
    // entity, each the nearest unused one on the ground to the last (the
    // first of equals; the array's first when none is nearer than 1e8),
    // the i-th after i seconds. An endless level's triggers then switch off.
    void OnEnter(Entity* entity) override;
    void Reset() override;
    void AddDrop(const Vector& position, uint32_t type, int markerIndex);
    const DynArray<TriggerDropDef>& GetDrops() const { return drops_; }

private:
    DynArray<TriggerDropDef> drops_;
};

class TextTrigger : public TriggerParentClass {
public:
    TextTrigger(Entity* owner, uint32_t activationMask, uint32_t mode, MissionHost* host);
    TOVRIN_REFLECTED_CLASS(TextTrigger)
    void OnEnter(Entity* entity) override;
    const NameString& GetDisplayText() const { return displayText_; }

private:
    friend TriggerParentClass* CreateGameTrigger(VKTiPhoneTriggerEntity*, MissionHost*);
    MissionHost* host_;
    NameString displayText_;
    bool shouldStopGamePlay_ = false;
    float displayTime_ = 1.0f;
    bool endOnTouch_ = false;
};

class EndLevelTrigger : public TriggerParentClass {
public:
    EndLevelTrigger(Entity* owner, uint32_t activationMask, uint32_t mode)
        : TriggerParentClass(owner, activationMask, mode)
    {
    }
    TOVRIN_REFLECTED_CLASS(EndLevelTrigger)
    // Every entry while active sets the session's end-zone flag.
    void OnEnter(Entity* entity) override;
    // Clears it; with "ReactToLast" only when the squad's last unit leaves.
    void OnExit(Entity* entity) override;
    void Reset() override;
};

class DialogTrigger : public TriggerParentClass {
public:
    DialogTrigger(Entity* owner, uint32_t activationMask, uint32_t mode)
        : TriggerParentClass(owner, activationMask, mode)
    {
    }
    TOVRIN_REFLECTED_CLASS(DialogTrigger)
    // The voice line on channel 2.
    void OnEnter(Entity* entity) override;
    const NameString& GetLangPath() const { return langPath_; }

private:
    friend TriggerParentClass* CreateGameTrigger(VKTiPhoneTriggerEntity*, MissionHost*);
    NameString langPath_;
};

class SequenceTrigger : public TriggerParentClass {
public:
    SequenceTrigger(Entity* owner, uint32_t activationMask, uint32_t mode)
        : TriggerParentClass(owner, activationMask, mode)
    {
    }
    TOVRIN_REFLECTED_CLASS(SequenceTrigger)
    // The game starts the sequence ("Win" and "Lost" end the level).
    void OnEnter(Entity* entity) override;
    const NameString& GetSequenceName() const { return sequenceName_; }

private:
    friend TriggerParentClass* CreateGameTrigger(VKTiPhoneTriggerEntity*, MissionHost*);
    NameString sequenceName_;
};

class CheckpointTrigger : public TriggerParentClass {
public:
    static constexpr const char* kMarkerTemplate = "iPHONE/EFEKTY/StaticCheckpointSfx";
    // The marker effect at the trigger's position (none without its template).
    CheckpointTrigger(Entity* owner, uint32_t activationMask, uint32_t mode, MissionHost* host);
    ~CheckpointTrigger() override;
    TOVRIN_REFLECTED_CLASS(CheckpointTrigger)
    // "Saving Checkpoint": the game saves (mode 2) and the marker goes.
    void OnEnter(Entity* entity) override;
    // A passed checkpoint read back shows no marker.
    void OnAfterDeserialize(uint32_t flags) override;
    SFXEntity* GetMarker() const { return marker_.Get(); }

private:
    void RemoveMarker();
    MissionHost* host_;
    SafePointer<SFXEntity> marker_;
};

class DamageAreaTrigger : public TriggerParentClass {
public:
    DamageAreaTrigger(Entity* owner, uint32_t activationMask, uint32_t mode)
        : TriggerParentClass(owner, activationMask, mode)
    {
    }
    ~DamageAreaTrigger() override;
    TOVRIN_REFLECTED_CLASS(DamageAreaTrigger)
    // A unit that counts enters the damage (whatever the mask, only units);
    // the first one inside starts the "Sfx" effect.
    void OnEnter(Entity* entity) override;
    // A listed unit leaves it (burning on for "BurnTimeAfterLeave" when
    // burn damage and time are both above 0); the last one out ends the effect.
    void OnExit(Entity* entity) override;
    // The list empties (the units keep their state), the effect ends.
    void Reset() override;
    // Every listed unit leaves, the effect ends.
    void OnDeactivate() override;
    int GetUnitCount() const { return units_.Count(); }
    SFXEntity* GetEffect() const { return effect_.Get(); }

private:
    friend TriggerParentClass* CreateGameTrigger(VKTiPhoneTriggerEntity*, MissionHost*);
    void Compact();
    void EndEffect();
    float damage_ = 0.0f;
    NameString sfx_;
    float burnDamage_ = 0.0f;
    float burnTimeAfterLeave_ = 0.0f;
    DynArray<SafePointer<Unit>> units_;
    SafePointer<SFXEntity> effect_;
};

// The component of a game trigger entity by its template's kind, with its
// values from the entity (its name, mode, "LastUnit", "MultipleActivation",
// the template's "ActivationMask" and each kind's own); null for the kinds
// without one. The host shows texts and saves checkpoints (may be null).
// The caller attaches it (Entity::SetDelegate); drop triggers start empty.
TriggerParentClass* CreateGameTrigger(VKTiPhoneTriggerEntity* entity, MissionHost* host);
