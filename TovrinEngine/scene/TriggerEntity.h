#pragma once
// Triggers: invisible volumes of a scene that report entities entering and
// leaving them (TriggerTracking.h decides when to ask them).
//
// A TriggerEntity is made from a TriggerTemplate, whose "Trigger shape" is
// the template's "Static bounding box" ("Box") or the unit sphere ("Sphere")
// in the trigger's local space, and whose "Trigger mode" says what counts as
// inside. A trigger whose parent is a trigger is a part of it: events are
// reported by the top-most trigger of the chain, which counts through how
// many parts each entity is inside and reports one enter for the first and
// one exit for the last.
//
// Events go to the trigger's delegate when it is a TriggerEventDelegate,
// otherwise to the installed script call ("OnEnter" / "OnExit" with the
// entity), otherwise nowhere. An inactive trigger, or a part of one, never
// reports and is not entered. A replica (Entity::IsReplica) never reports:
// its host runs the trigger's logic.
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "scene/Entity.h"
#include "scene/EntityTemplate.h"

#include <cstdint>

class TriggerEntity;

enum TriggerShape : uint32_t {
    TRIGGERSHAPE_BOX = 0,
    TRIGGERSHAPE_SPHERE = 1,
};

enum TriggerMode : uint32_t {
    TRIGGERMODE_POSITION_INSIDE = 0,
    TRIGGERMODE_WHOLE_ENTITY_INSIDE = 1,
    TRIGGERMODE_JUST_TOUCH = 2,
    TRIGGERMODE_POSITION_WITH_RADIUS = 3,
};

// The game's trigger logic: set as the trigger's delegate (Entity::SetDelegate).
class TriggerEventDelegate : public EntityDelegate {
public:
    virtual void OnTriggerEnter(TriggerEntity* trigger, Entity* entity) = 0;
    virtual void OnTriggerExit(TriggerEntity* trigger, Entity* entity) = 0;
};

class TriggerTemplate : public EntityTemplate {
public:
    // "Wireframe color" opaque green.
    TriggerTemplate();

    TOVRIN_REFLECTED_CLASS(TriggerTemplate)
    const char* GetClassName() const override { return "TriggerTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "TriggerEntity"; }
    // The shape under the matrix, in white when flags contain 2, else in the
    // "Wireframe color" (whatever colour is passed).
    int DrawWireframe(const Matrix& matrix, const Vector& colour, uint32_t flags, uint32_t extra) override;
    int DrawWireframeInOwnColor(const Matrix& matrix, uint32_t flags) override;

    uint32_t GetShape() const { return shape_; }
    void SetShape(uint32_t shape) { shape_ = shape; }
    uint32_t GetMode() const { return mode_; }
    void SetMode(uint32_t mode) { mode_ = mode; }

private:
    uint32_t shape_ = TRIGGERSHAPE_BOX;
    uint32_t mode_ = TRIGGERMODE_POSITION_INSIDE;
};

class TriggerEntity : public Entity {
public:
    // Active, nothing inside; ENTITYFLAG_POSTFSE raised.
    TriggerEntity();
    ~TriggerEntity() override;

    TOVRIN_REFLECTED_CLASS(TriggerEntity)
    // The entity's hook, then ENTITYFLAG_POSTFSE again.
    void OnAfterDeserialize(uint32_t flags) override;
    // Every entity inside exits first.
    void Destroy() override;
    // The entity's markers, then the shape.
    void DrawSetMarkers(uint32_t flags) override;
    // The entity's own handling; then, while active, every entity inside and
    // every tracked entity in the cells of the trigger's world box is queued.
    void OnGlobalLocationChanged() override;

    // Script Activate: becoming active re-examines the entities around it
    // (and around its parts); becoming inactive makes every entity inside exit.
    void Activate(bool active);
    bool IsActive() const { return active_; }
    // A distance the trigger keeps for its scripts (0 at creation); the
    // trigger itself does not read it.
    void SetPositionMaxRange(float range) { positionMaxRange_ = range; }
    float GetPositionMaxRange() const { return positionMaxRange_; }
    // Active, and so is every trigger above it.
    bool IsEffectivelyActive() const;
    // Script IsInside: the containment test of the shape and mode,
    // independent of what is recorded inside.
    bool IsInside(Entity* entity) const;
    // The trigger that reports for this one (itself when its parent is no trigger).
    TriggerEntity* GetTopMostTrigger();

    // The event counting (TriggerTracking calls them).
    static void Enter(TriggerEntity* trigger, Entity* entity);
    static void Exit(TriggerEntity* trigger, Entity* entity);
    // Every entity inside this trigger and its parts leaves it: the entries
    // are cleared whatever their counts, and the top-most trigger reports one
    // exit per entity that is no longer inside any of its parts.
    void ExitAll();

    struct InsideEntry {
        Entity* entity;
        uint32_t count;
    };
    // Sorted by entity address. In a top-most trigger the count says through
    // how many parts the entity is inside; in a part it is 1.
    const DynArray<InsideEntry>& GetInsideList() const { return inside_; }
    uint32_t GetInsideCount(const Entity* entity) const;
    const TriggerTemplate* GetTriggerTemplate() const;

    // Where events go without a TriggerEventDelegate: the script layer's
    // method call with the entity as the only argument (null: nowhere).
    using ScriptEventCall = void (*)(TriggerEntity* trigger, const char* method, Entity* entity);
    static void SetScriptEventCall(ScriptEventCall call);

private:
    int FindInsertPlace(const Entity* entity) const;
    int FindEntry(const Entity* entity) const;
    void Report(const char* method, Entity* entity);
    // Queues every entity inside and every tracked entity in the cells of
    // the world box (this trigger only).
    void QueueEntitiesAround();
    void QueueEntitiesAroundParts();
    void ClearEntriesOfParts();

    bool active_ = true;
    float positionMaxRange_ = 0.0f;
    DynArray<InsideEntry> inside_;
};
