#pragma once
// Regiment: the player's squad - at most six units driving as a column along
// the road path (game/path/VKTPathV2.h). One instance, made by the game
// application object with the road path it owns, kept for the program's life.
//
// The column. The squad keeps one point on the road (Position: where the lead
// unit stands) and drives it each step by "Speed" x the gameplay clock's
// step along the route that the junctions select. A stretch between two
// route points is driven straight; 11 units before a point where the route
// changes direction a quarter-circle turn of radius 11 begins (length
// 17.2788), so the squad leaves 11 past the point in the new direction. A
// turn is decided when the squad comes within 11 of the point: switching a
// junction earlier changes the turn, later not. The covered road is kept as
// path records (PathRecord.h), newest first, at most 15; unit i stands
// i x "DistanceBetweenUnits" behind the lead along them (plus its own gap
// offset: a unit that moved up after a loss closes the gap at a quarter of
// the spacing per second). At the end of the route the squad stops at the
// last point.
//
// The roster. BuyUnit (the HQ panel: costs resources, the unit hidden until
// its air drop lands, UnitArrival.h), AddUnit (free, present at once: the
// mission's start squad), SellUnit, UpgradeUnit, SwapUnits, RemoveUnit (a
// unit died). Refusals change nothing and answer false. A SUPPORT unit
// shields the units beside it (RefreshShields).
//
// The squad is the battle's BattleSquad (game/gameplay/BattleServices.h).
//
// Reflected as "Regiment"; its properties in their stored order:
//   "Position", "RoadTurnPosition", "SideVector", "DirVector" vector,
//   "DirLength", "ArcLength", "Rotation", "Speed", "TotalHistoryLength" f32,
//   "DriveState", "CurrentDirection", "NextDirection", "SquadState" u32,
//   "FirstPass", "iSVipDead", "UnitsDieBlocked", "UnitDied", "CanMove" bool,
//   "SupplyPowerValue" u32, "NoDamageModeFlag" bool,
//   "PathHistory" (PathRecord), "Units" (Unit): lists of embedded objects.
//
// Checkpoint section (WriteState / ReadState), in this order:
//   u32 size + the properties above (the solid form without signature)
//   per unit in squad order: Unit::SaveState (TANK_A_BIG and SUPPLY only)
//   per path record, newest first: 3 element references (from, to, after)
//   3 element references: current, next, after-next point
// An element reference is the road path's (VKTPathV2::WriteElementRef).
//
// Application thread only.

#include "game/gameplay/BattleServices.h"
#include "game/regiment/PathRecord.h"

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"

#include <cstdint>

class FileReader;
class FileWriter;
class Unit;
class UnitArrival;
class VKTPathV2;
struct PathElement;

class Regiment : public RTTIPropertiesBase, public BattleSquad {
public:
    static constexpr int kMaxUnits = 6;
    static constexpr int kMaxHistory = 15;
    static constexpr uint32_t kMaxUpgradeLevel = 3;
    static constexpr float kTurnRadius = PathRecord::kTurnRadius;
    static constexpr float kArcLength = PathRecord::kArcLength;

    enum DriveState : uint32_t {
        DRIVE_STRAIGHT = 0,
        DRIVE_TURNING = 1,
    };

    // The squad of the road path: empty, standing, "Speed" the units
    // configuration's "SquadSpeed" (0 without game data).
    explicit Regiment(VKTPathV2& path);
    // Deletes the arrival groups and the path records; the units stay with
    // their entities (units read from a checkpoint and never made go).
    ~Regiment() override;
    Regiment(const Regiment&) = delete;
    Regiment& operator=(const Regiment&) = delete;

    TOVRIN_REFLECTED_CLASS(Regiment)

    // --- level life --------------------------------------------------------------------------------
    // A scene starts: no route points, no path records (units kept).
    void ClearRoute();
    // A mission or endless wave sets up its squad, or a checkpoint is about
    // to be restored: every unit's entity deleted, the squad emptied, the
    // route, records and arrival groups gone, the flags back to their start.
    void Reset();
    // Puts the squad's point on the route point nearest to the position,
    // heading for the route's next point. Nothing when the road path has no
    // point or the route has no next point.
    void StartOnPath(const Vector& position);
    // As StartOnPath, with the path history dropped first and the drawn
    // route rebuilt from the new place.
    void PlaceOnPath(const Vector& position);

    // --- every playing step, in this order -------------------------------------------------------
    // The units' ability marks (smoke, cloak, boost) and repair marks off;
    // the abilities set them again while they cover the units.
    void ClearUnitAreaMarks();
    void ClearUnitHealMarks();
    // Move while "CanMove"; then every unit's step while the battle is
    // enabled or the level is finished.
    void Update();
    // The arrival groups, then the squad's point along the route, then
    // every unit placed on the column.
    void Move();

    // --- the roster (the HQ panel, the mission, sequence actions) -----------------------------------
    // Refused (false, nothing changed) for a kind outside 0-7 or not offered
    // in the level, with six units, or when the kind's cost exceeds the
    // resources. Otherwise the cost is paid and the unit joins the column's
    // end hidden, waiting for its drop (in the open arrival group). A
    // movement step and the shields follow either way.
    bool BuyUnit(int unitType);
    // A free unit of the kind at the upgrade level, present at once (no
    // six-unit limit). Null for a kind above 7 or when its entity cannot be
    // made.
    Unit* AddUnit(int unitType, uint32_t upgradeLevel);
    // The unit's resale value goes to the resources and the unit leaves; the
    // units behind it keep their places and close up. Selling the lead puts
    // the next unit at the squad's point at once. False for an empty place
    // or a unit that may not be sold (Unit::CanBeSold).
    bool SellUnit(int index);
    // One level up for the factory's upgrade cost; a SUPPLY unit given
    // another supply choice switches to it for free instead. False for no
    // unit, level 3, or too few resources.
    bool UpgradeUnit(Unit* unit, uint32_t supplyChoice);
    // Exchanges two places; false when either holds no unit.
    bool SwapUnits(int a, int b);
    // A unit leaves the squad (it died, or a sequence removes it): its entity
    // is destroyed; when it led, the squad's point steps back to the new
    // lead. The VIP sets "iSVipDead". Nothing for a unit not in the squad.
    void RemoveUnit(Unit* unit);
    // Walking from the front: a landed SUPPORT unit shields the unit in
    // front, itself and the unit behind (and the walk skips the one behind);
    // every other unit loses its shield.
    void RefreshShields();

    // --- the air drop (UnitArrival.h) ------------------------------------------------------------------
    // The HQ panel opened: a new open group (nothing when one is open).
    void BeginArrival();
    // The HQ panel closed: a group with units starts, an empty one goes.
    void CommitArrival();
    // Every unit of the squad still waiting gets its drop by its squad index.
    void ScheduleUnitDrops();
    UnitArrival* GetOpenArrival() const { return openArrival_; }
    int GetArrivalCount() const { return arrivals_.Count(); }
    UnitArrival* GetArrival(int index) const { return arrivals_[index]; }

    // --- orders of the battle and of sequence actions ------------------------------------------------
    // A ray tower's hit: the squad drives "SpeedPercentage" x "SquadSpeed"
    // faster until "ShotBoostTime" seconds from now (gameplay clock).
    bool ApplyRaySlow();
    bool IsRaySlowActive() const { return raySlowActive_; }
    // Damage of amount (> 0) to the unit at the index; nothing outside the squad.
    void DamageUnit(int index, float amount);
    // Movement on and off; the units' drive animations follow.
    void EnableMovement();
    void DisableMovement();
    // The mission's end: every gun to rest.
    void ResetUnitAim();
    void SetUnitsDieBlocked(bool blocked) { unitsDieBlocked_ = blocked; }
    void SetNoDamageMode(bool on) { noDamageModeFlag_ = on; }

    // --- queries ------------------------------------------------------------------------------------------
    Unit* GetSquadUnit(int index) const;
    int IndexOf(const Unit* unit) const;
    int CountUnitsOfType(int unitType) const;
    // Every unit's hit points at least fraction x its maximum (true when empty).
    bool IsSquadAboveHealth(float fraction) const;
    // The sum of the units' resale values.
    float GetSquadValue() const;
    // Where unit index stands on the column and its heading in degrees
    // (index 0: the squad's point).
    void GetUnitPlacement(int index, Vector& position, float& heading) const;
    // The lead unit's forward axis; zero without units.
    Vector GetLeadUnitForward() const;
    // Where the drawn route starts: turning, the next point (its position,
    // it, the point after it, the new direction); straight, the squad's
    // point, the current and next points and the present direction.
    Vector GetRouteStartPosition() const;
    PathElement* GetRouteStartFlag() const;
    PathElement* GetRouteTargetFlag() const;
    int GetRouteDirection() const;
    PathElement* GetCurrentPoint() const { return current_; }
    PathElement* GetNextPoint() const { return next_; }
    PathElement* GetPointAfterNext() const { return afterNext_; }
    // The squad stands on a point from which the route leads nowhere (it
    // drove to the route's end, or was put where the route ends).
    bool IsAtRouteEnd() const { return current_ && !next_; }
    const Vector& GetSquadPosition() const { return position_; }
    float GetRotation() const { return rotation_; }
    float GetSpeed() const { return speed_; }
    uint32_t GetDriveState() const { return driveState_; }
    uint32_t GetCurrentDirection() const { return currentDirection_; }
    uint32_t GetNextDirection() const { return nextDirection_; }
    float GetDirLength() const { return dirLength_; }
    int GetHistoryCount() const { return pathHistory_.Count(); }
    const PathRecord* GetHistoryRecord(int index) const { return pathHistory_[index]; }
    float GetTotalHistoryLength() const { return totalHistoryLength_; }
    bool CanMove() const { return canMove_; }
    bool IsVipDead() const { return isVipDead_; }
    bool AreUnitsDieBlocked() const { return unitsDieBlocked_; }
    bool HasUnitDied() const { return unitDied_; }
    bool IsNoDamageMode() const { return noDamageModeFlag_; }
    uint32_t GetSupplyPowerValue() const { return supplyPowerValue_; }

    // --- checkpoint -----------------------------------------------------------------------------------------
    // See the header comment. False when a write failed.
    bool WriteState(FileWriter& out) const;
    // Reads what WriteState wrote into a squad after Reset; the units come
    // back without entities until OnRestored. False, with an error line,
    // when the section is cut or damaged: the squad is then left empty.
    // References to points outside the road path read as no point.
    bool ReadState(FileReader& in);
    // After ReadState: every unit made again for its kind (a unit whose
    // entity cannot be made leaves the squad), the ray slow and "iSVipDead"
    // cleared, the shields refreshed.
    void OnRestored();

    // --- BattleSquad -----------------------------------------------------------------------------------------
    int GetUnitCount() const override { return units_.Count(); }
    GameEntity* GetUnit(int index) const override;
    Vector GetPosition() const override { return position_; }
    bool IsDamageProtected() const override { return noDamageModeFlag_; }
    void CountDestroyedTower() override { ++supplyPowerValue_; }
    // A destroyed unit (hit points gone) also raises "UnitDied".
    void RemoveUnit(GameEntity* unit) override;
    uint32_t GetInvestedResources() const override;
    uint32_t GetRemainingWorth() const override;
    uint32_t GetSupplyCounter() const override { return supplyPowerValue_; }
    void ApplyRayShot() override { ApplyRaySlow(); }
    void OnUnitLanded(GameEntity*) override { RefreshShields(); }

private:
    float Spacing() const;
    void ClearSquad();
    void ClearHistory();
    void ClearArrivals();
    void ResetDriving();
    bool PutOnPath(const Vector& position, bool dropHistory);
    // The Move step's parts.
    void ApproachNextPoint();
    void FinishStretch();
    void AdvancePoints();
    void HeadForNextPoint();
    void PlaceUnits();
    // Pushes a record at the front (the 16th goes).
    void PushRecord(bool isTurn, const Vector& start, float length);
    void PushStraightRecord();
    void RecomputeHistoryLength();
    // The squad's point back by the spacing, onto the new lead.
    void StepBack();
    // The units from index on moved up one place: they keep where they stood.
    void StartCatchUp(int index);
    // Empty places removed, order kept.
    void CompactUnits();
    void DestroyUnitEntity(Unit* unit);
    Unit* MakeUnit(int unitType);

    VKTPathV2& path_;
    DynArray<SafePointer<Unit>> units_;
    DynArray<UnitArrival*> arrivals_;
    UnitArrival* openArrival_ = nullptr;
    DynArray<PathRecord*> pathHistory_;
    PathElement* current_ = nullptr;
    PathElement* next_ = nullptr;
    PathElement* afterNext_ = nullptr;

    // --- reflected -------------------------------------------------------------------------------------------
    Vector position_ = Vector(0, 0, 0, 1);
    Vector roadTurnPosition_ = Vector(0, 0, 0, 1);
    Vector sideVector_ = Vector(0, 0, 0, 0);
    Vector dirVector_ = Vector(0, 0, 0, 0);
    float dirLength_ = 0.0f;
    float arcLength_ = kArcLength;
    float rotation_ = 0.0f;
    float speed_ = 0.0f;
    float totalHistoryLength_ = 0.0f;
    uint32_t driveState_ = DRIVE_STRAIGHT;
    uint32_t currentDirection_ = 0;
    uint32_t nextDirection_ = 0;
    uint32_t squadState_ = 0;
    bool firstPass_ = false;
    bool isVipDead_ = false;
    bool unitsDieBlocked_ = false;
    bool unitDied_ = false;
    bool canMove_ = true;
    uint32_t supplyPowerValue_ = 0;
    bool noDamageModeFlag_ = false;

    // --- ray slow (gameplay clock) ---------------------------------------------------------------------------
    int64_t raySlowDeadline_ = 0;
    bool raySlowActive_ = false;
};
