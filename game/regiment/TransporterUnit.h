#pragma once
// TransporterUnit: the carrier a transporter mission escorts. A game entity
// of its own (not a squad unit) that, once activated, flies along the road
// leg from its start flag to the flag at the other end of that flag's first
// leg at its own speed, takes the towers' fire like any game entity, and
// marks with a target marker every tower that still threatens the rest of
// its way. The mission makes it on the scene's "GRAPH_START" flag, steps it
// every logic step and wins when it has arrived; sequence actions start and
// stop it.
//
// Hazards: the towers (every type but the scorcher, the resource depot, the
// vacuum, the damper and the two barricades) whose range, widened by 10% in
// area, reaches the point of the way nearest to them; each stays a hazard
// until the transporter is 40 past that point. The list is checked once a
// second on the game clock, and whenever the transporter starts or stops.
//
// Escort objects: named places of the level the squad must see it past
// (the mission attaches the scene's "ESCORT" entities). Each holds the
// progress of the way (0 to 1) at which the transporter is past it, the
// progress of the way's point nearest to the object; it stays active until
// the transporter's progress has reached that threshold, and the event log
// tells when it is passed. They are not saved: a restore attaches them
// again, and the saved distance tells which are still active.
//
// Reflected as "TransporterUnit" on "GameEntity" ("Type" 8, family flags 8
// and 16): its own properties, in order: "Active", "Visible" bool,
// "HazzardCount" u32, "Start_Flag", "End_Flag" entity references,
// "DistanceComplete", "FullPathDistance", "Speed" f32, "UpgradeLevel" u32.
//
// Application thread only.

#include "game/gameplay/GameEntity.h"

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/text/NameString.h"

#include <cstdint>

class FlagEntity;
class Tower;

class TransporterUnit : public GameEntity {
public:
    static constexpr float kClearDistance = 40.0f;
    static constexpr float kTargetValue = 100.0f;
    static constexpr const char* kIdleSound = "TransporterIdle";

    // Hit points, speed and explosion of the units configuration's
    // "TransporterParams"; standing, visible, without a way.
    TransporterUnit();
    ~TransporterUnit() override;

    TOVRIN_REFLECTED_CLASS(TransporterUnit)

    // --- creation (the mission) ------------------------------------------------------------
    // A transporter on a new entity of "TransporterTemplate" (a mesh entity,
    // which plays "TransporterIdle"), with its health bar and effects.
    // Null, with an error line, when the template gives no mesh entity.
    static TransporterUnit* Create();
    // After its properties were read from a checkpoint into a new object:
    // made on a new entity as Create does (hit points and way as read).
    // False, with an error line, when the entity cannot be made.
    bool BindNewEntity();

    // --- its way ------------------------------------------------------------------------------
    // The way from the flag along its first leg. Refused, with a log line,
    // for an entity that is not a flag or a flag without a leg (nothing
    // changes).
    bool SetPath(Entity* flag);
    // Back at the start of its way, full hit points, standing.
    void ResetOnPath();
    // Starts or stops it; the hazards are collected and checked again.
    void SetActive(bool active);
    void SetVisible(bool visible);

    // --- every logic step (the mission) --------------------------------------------------------
    // Its flight animation starts the first time; while active it flies on
    // (never past the end of its way) and checks its hazards once a second.
    void Update() override;
    void UpdateShadow() override;

    // --- hazards ------------------------------------------------------------------------------------
    void CollectHazards();
    void UpdateHazards();
    int GetHazardCount() const { return hazards_.Count(); }
    Tower* GetHazard(int index) const { return hazards_[index].tower.Get(); }
    float GetHazardClearDistance(int index) const { return hazards_[index].clearDistance; }

    // --- escort objects ------------------------------------------------------------------------------
    // Attached at the threshold of the way's point nearest to the entity.
    // Refused (false, with an error line) without an entity or a way.
    bool AttachEscortObject(const Entity* object);
    // Attached at the given threshold, clamped into 0-1.
    void AttachEscortObject(const char* name, float threshold);
    void ClearEscortObjects() { escorts_.Clear(); }
    int GetEscortObjectCount() const { return escorts_.Count(); }
    // The escort objects whose threshold its progress has not reached yet.
    int CountActiveEscortObjects() const;

    // --- queries ---------------------------------------------------------------------------------------
    // It has covered its whole way (a way of length 0 at once); never
    // without a way.
    bool HasArrived() const;
    // Covered / whole way: 0 to 1 (1 for an arrived way of length 0).
    float GetProgress() const;
    bool IsActive() const { return active_; }
    bool IsVisible() const { return visible_; }
    uint32_t GetHazzardCount() const { return hazzardCount_; }
    float GetDistanceComplete() const { return distanceComplete_; }
    float GetFullPathDistance() const { return fullPathDistance_; }
    float GetSpeed() const { return speed_; }
    FlagEntity* GetStartFlag() const { return startFlag_.Get(); }
    FlagEntity* GetEndFlag() const { return endFlag_.Get(); }
    float GetTargetPriority() const override { return kTargetValue; }
    const char* GetLogName() const override { return "transporter"; }

    // --- checkpoint ----------------------------------------------------------------------------------
    // After its properties were read: shown or hidden as "Visible" says.
    void OnAfterDeserialize(uint32_t flags) override;

private:
    struct Hazard {
        SafePointer<Tower> tower;
        float clearDistance = 0.0f;
    };
    struct EscortObject {
        NameString name;
        float threshold = 0.0f;
    };

    // The entity at the covered distance, facing along the way.
    void PlaceOnWay();
    void ApplyVisible();
    Entity* GetStartFlagEntity() const;
    void SetStartFlagEntity(Entity* flag);
    Entity* GetEndFlagEntity() const;
    void SetEndFlagEntity(Entity* flag);

    // --- reflected ---------------------------------------------------------------------------------------
    bool active_ = false;
    bool visible_ = true;
    uint32_t hazzardCount_ = 0;
    SafePointer<FlagEntity> startFlag_;
    SafePointer<FlagEntity> endFlag_;
    float distanceComplete_ = 0.0f;
    float fullPathDistance_ = 0.0f;
    float speed_ = 0.0f;
    uint32_t upgradeLevel_ = 0;

    // --- state ---------------------------------------------------------------------------------------------
    DynArray<Hazard> hazards_;
    DynArray<EscortObject> escorts_;
    int64_t nextHazardCheck_ = 0;  // game clock
    bool flying_ = false;
};
