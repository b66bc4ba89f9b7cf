/*
 * Drives the squad's single point along the road, lays the units out behind it, and keeps the
 * roster, the air drops and the checkpoint. Move cuts each step where a straight or a turn ends; a
 * stretch that begins is pushed as a PathRecord to the front of pathHistory_, and PlaceUnits finds
 * the units' places by measuring back from the point through those records. dirLength_, the road
 * left on the current stretch, has to match pathHistory_[0], since the difference of the two is
 * the part already driven. A restore calls ReadState first and OnRestored after it.
 */
#include "game/regiment/Regiment.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/SafePointerArrayProperty.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"
#include "game/path/VKTPathV2.h"
#include "game/regiment/UnitArrival.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/SolidSerialization.h"

#include <algorithm>

namespace {

// Within this of a point the squad decides how it goes on past it.
constexpr float kApproachTest = 11.001f;
// A stretch is finished below this; smaller movements are not handled.
constexpr float kFinished = 0.001f;
// A frame's distance is handled in at most this many pieces (a road of
// points on top of each other cannot hold the step up).
constexpr int kMaxPiecesPerMove = 256;

float SquadSpeedSetting()
{
    // A speed read without a units config is 0: Move then covers no distance, but still places the
    // units.
    return gUnitsConfig ? gUnitsConfig->GetRegimentParams().squadSpeed : 0.0f;
}

// A point's direction code; a point without one keeps the given direction.
uint32_t DirectionOf(const PathElement* point, uint32_t fallback)
{
    return point && IsPathDirection(point->direction) ? uint32_t(point->direction) : fallback;
}

}  // namespace

Regiment::Regiment(VKTPathV2& path) : path_(path), speed_(SquadSpeedSetting())
{
}

Regiment::~Regiment()
{
    // An arrival that was begun but not committed is not yet in arrivals_, so ClearArrivals would
    // miss it.
    delete openArrival_;
    openArrival_ = nullptr;
    ClearArrivals();
    ClearHistory();
    // Units read from a checkpoint and never made belong to no entity.
    for (SafePointer<Unit>& slot : units_)
        if (Unit* unit = slot.Get(); unit && !unit->GetEntity())
            delete unit;
    units_.Release();
}

TOVRIN_CLASS_DESCRIPTOR(Regiment, "Regiment", ReflectionRoot)
{
    using C = Regiment;
    // The three path points of the squad and the ray slow are not among these properties:
    // WriteState writes the points as element references after this block, and OnRestored ends the
    // slow.
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("Position", &C::position_));
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("RoadTurnPosition", &C::roadTurnPosition_));
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("SideVector", &C::sideVector_));
    descriptor->AddProperty(MakeProperty<PROPERTY_VECTOR>("DirVector", &C::dirVector_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("DirLength", &C::dirLength_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("ArcLength", &C::arcLength_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Rotation", &C::rotation_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("Speed", &C::speed_));
    descriptor->AddProperty(MakeProperty<PROPERTY_FLOAT>("TotalHistoryLength", &C::totalHistoryLength_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("DriveState", &C::driveState_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("CurrentDirection", &C::currentDirection_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("NextDirection", &C::nextDirection_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("SquadState", &C::squadState_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("FirstPass", &C::firstPass_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("iSVipDead", &C::isVipDead_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("UnitsDieBlocked", &C::unitsDieBlocked_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("UnitDied", &C::unitDied_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("CanMove", &C::canMove_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("SupplyPowerValue", &C::supplyPowerValue_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("NoDamageModeFlag", &C::noDamageModeFlag_));
    descriptor->AddProperty(MakeEmbeddedPointerArrayProperty("PathHistory", &C::pathHistory_));
    descriptor->AddProperty(MakeSafePointerArrayProperty("Units", &C::units_));
}

float Regiment::Spacing() const
{
    return gUnitsConfig ? gUnitsConfig->GetRegimentParams().distanceBetweenUnits : 0.0f;
}

// --- level life ------------------------------------------------------------------------------------------

void Regiment::ClearRoute()
{
    // With no next point Move stops driving, and with no history GetUnitPlacement chains each unit
    // behind the one in front. The squad itself and its position stay as they are.
    current_ = next_ = afterNext_ = nullptr;
    ClearHistory();
    units_.Reserve(8);
}

void Regiment::Reset()
{
    unitsDieBlocked_ = false;
    unitDied_ = false;
    isVipDead_ = false;
    canMove_ = true;
    ResetDriving();
    ClearHistory();
    ClearArrivals();
    ClearSquad();
    supplyPowerValue_ = 0;
}

void Regiment::ResetDriving()
{
    // Leaves the squad off the road until PutOnPath finds it new points. Also used by ReadState to
    // leave a defined state after a failed read.
    position_ = Vector(0, 0, 0, 1);
    roadTurnPosition_ = Vector(0, 0, 0, 1);
    current_ = next_ = afterNext_ = nullptr;
    driveState_ = DRIVE_STRAIGHT;
    dirLength_ = 0.0f;
    rotation_ = 0.0f;
    speed_ = SquadSpeedSetting();
    currentDirection_ = 0;
    nextDirection_ = 0;
}

void Regiment::ClearSquad()
{
    for (SafePointer<Unit>& slot : units_) {
        // The entity goes first and the slot is emptied after it, because DestroyUnitEntity needs
        // the unit to reach its entity.
        if (Unit* unit = slot.Get())
            DestroyUnitEntity(unit);
        slot.Set(nullptr);
    }
    units_.Release();
}

void Regiment::ClearHistory()
{
    for (PathRecord* record : pathHistory_)
        delete record;
    pathHistory_.Release();
    // The total has to fall with the records, since GetUnitPlacement compares distances with it
    // before it looks at any record.
    totalHistoryLength_ = 0.0f;
}

void Regiment::ClearArrivals()
{
    for (UnitArrival* arrival : arrivals_)
        delete arrival;
    arrivals_.Release();
}

void Regiment::StartOnPath(const Vector& position)
{
    // Keeps the older records, so the new stretch is put in front of them; the path's displayed
    // route is not touched here.
    PutOnPath(position, false);
}

void Regiment::PlaceOnPath(const Vector& position)
{
    if (!PutOnPath(position, true))
        return;
    // Read after PutOnPath, which moves the squad onto the nearest path point: the route starts
    // there and not at the position passed in.
    const Vector start = GetRouteStartPosition();
    path_.SetRoute(&start, GetRouteStartFlag(), GetRouteTargetFlag(), GetRouteDirection(), PATHVIEW_TACTICAL);
}

bool Regiment::PutOnPath(const Vector& position, bool dropHistory)
{
    // The order below matters: the directions come first because HeadForNextPoint falls back on
    // currentDirection_, and the record comes last because PushRecord copies the points,
    // directions and length just set. When no next point exists, false is returned with current_
    // already changed and position_ left alone.
    PathElement* nearest = path_.FindNearestPathPoint(&position);
    if (!nearest)
        return false;
    current_ = nearest;
    if (dropHistory)
        ClearHistory();
    next_ = VKTPathV2::GetNextElement(current_);
    afterNext_ = VKTPathV2::GetNextElement(next_);
    // A route of two points is driven to its end (where the squad stops).
    if (!next_)
        return false;
    position_ = current_->position;
    position_.w = 1.0f;
    currentDirection_ = DirectionOf(current_, 0);
    nextDirection_ = DirectionOf(next_, currentDirection_);
    rotation_ = float(currentDirection_) * 90.0f;
    driveState_ = DRIVE_STRAIGHT;
    HeadForNextPoint();
    PushStraightRecord();
    return true;
}

// --- every playing step ----------------------------------------------------------------------------------

void Regiment::ClearUnitAreaMarks()
{
    for (const SafePointer<Unit>& slot : units_)
        if (Unit* unit = slot.Get())
            unit->ClearAbilityStates();
}

void Regiment::ClearUnitHealMarks()
{
    for (const SafePointer<Unit>& slot : units_)
        if (Unit* unit = slot.Get())
            unit->SetBeingRepaired(false);
}

void Regiment::Update()
{
    // Only the driving, the arrivals and the placing of units depend on canMove_; the units' own
    // steps below go on while the squad is held.
    if (canMove_)
        Move();
    if (!gGameSession || !(gGameSession->IsBattleEnabled() || gGameSession->IsLevelFinished()))
        return;
    // A unit's step may destroy it (a burn), which takes it out of the squad.
    DynArray<SafePointer<Unit>> stepping(units_);
    // The loop runs over a copy of the list, so a unit that leaves units_ during its step does not
    // shift the places still to be visited.
    for (const SafePointer<Unit>& slot : stepping)
        if (Unit* unit = slot.Get(); unit && !unit->IsDestroyed())
            unit->Update();
}

void Regiment::Move()
{
    for (UnitArrival* arrival : arrivals_)
        arrival->Update();
    // The slow still counts at the exact tick of its deadline and ends on the first step after it.
    if (raySlowActive_ && BattleClock::GameplayNow() > raySlowDeadline_)
        raySlowActive_ = false;

    if (current_ && next_ && !units_.IsEmpty()) {
        float speed = speed_;
        // The change is a share of the configured speed, not of speed_: with a setting of 10 and a
        // speedPercentage of -0.5, 5 comes off speed_ whatever its value.
        if (raySlowActive_ && gTowersConfig)
            speed += gTowersConfig->GetRayConfig().speedPercentage * SquadSpeedSetting();
        float distance = BattleClock::GameplayStep() * speed;
        // One step may cross several stretches. With 30 left and 25 to drive, the first piece is
        // 19 and leaves 11; ApproachNextPoint then starts the next stretch, and the remaining 6
        // are driven on that one.
        for (int piece = 0; distance > kFinished && next_ && piece < kMaxPiecesPerMove; ++piece) {
            // A stretch is always split 11 before its end, where the squad
            // decides how it goes on.
            const float step = std::min(distance, dirLength_ > kTurnRadius ? dirLength_ - kTurnRadius : dirLength_);
            dirLength_ -= step;
            distance -= step;
            if (driveState_ == DRIVE_TURNING) {
                // The arc is evaluated from its centre by the share already driven rather than by
                // adding small moves, so no error builds up over the turn.
                EvaluateTurnPoint(roadTurnPosition_, dirVector_, sideVector_, currentDirection_, nextDirection_,
                                  (arcLength_ - dirLength_) / arcLength_, position_, rotation_);
            } else {
                position_ += dirVector_ * step;
                position_.w = 1.0f;
                rotation_ = float(currentDirection_) * 90.0f;
                // The split leaves 11 give or take float rounding, which is why the test allows
                // 0.001 more. Without that margin a remainder just above 11 would put the decision
                // off to a later piece.
                if (dirLength_ <= kApproachTest)
                    ApproachNextPoint();
            }
            // Tested after ApproachNextPoint, which may have given dirLength_ the length of a new
            // stretch.
            if (dirLength_ < kFinished)
                FinishStretch();
        }
    }
    // Runs even when nothing was driven, so that a unit just added or changed in index gets its
    // place.
    PlaceUnits();
}

// Decides, 11 before the next point, whether the squad turns there or goes straight on. On the
// last stretch it returns without a change, and is simply called again for each later piece until
// FinishStretch ends the route.
void Regiment::ApproachNextPoint()
{
    nextDirection_ = DirectionOf(next_, currentDirection_);
    afterNext_ = VKTPathV2::GetNextElement(next_);
    // The route ends at the next point: the squad drives there and stops.
    if (!afterNext_)
        return;
    if (nextDirection_ != currentDirection_) {
        // The history can be empty while driving, because StepBack may use up all its records.
        if (!pathHistory_.IsEmpty()) {
            // The squad leaves this stretch 11 before its end, so a record of 40 now counts 29.
            // The mark lets StepBack give the 11 back, and PushRecord brings the total up to date.
            pathHistory_[0]->segLength -= kTurnRadius;
            pathHistory_[0]->wasSub = true;
        }
        dirVector_ = PathDirectionVector(int(currentDirection_));
        sideVector_ = PathDirectionVector(int(nextDirection_));
        // The centre lies 11 back along the old direction and 11 along the new one. For a point at
        // (100, 0, 0) reached along +x and left along +z it is (89, 0, 11), so the arc begins
        // where the squad is now, at (89, 0, 0).
        roadTurnPosition_ = next_->position - dirVector_ * kTurnRadius + sideVector_ * kTurnRadius;
        roadTurnPosition_.w = 1.0f;
        driveState_ = DRIVE_TURNING;
        dirLength_ = arcLength_ = kArcLength;
        // Pushed before the points move on: a turn's record holds the point being turned at as its
        // to, which is what StepBack needs to resume the turn.
        PushRecord(true, roadTurnPosition_, kArcLength);
        return;
    }
    // Straight on past the next point.
    if (!pathHistory_.IsEmpty()) {
        pathHistory_[0]->segLength -= kTurnRadius;
        pathHistory_[0]->wasSub = true;
    }
    AdvancePoints();
    currentDirection_ = DirectionOf(current_, currentDirection_);
    nextDirection_ = DirectionOf(next_, currentDirection_);
    // Measured from the squad's position, still 11 before the point just passed: if the following
    // point is 40 further on in the same line, the new stretch is 51 long.
    HeadForNextPoint();
    PushStraightRecord();
}

// Ends a turn or the last straight. After a turn the squad stands 11 past the corner, so with 40
// between the points the new straight is 29 long.
void Regiment::FinishStretch()
{
    // Kept aside because the direction the turn led into becomes the current one, whatever code
    // the point itself carries.
    const uint32_t oldNextDirection = nextDirection_;
    if (!afterNext_) {
        // The end of the route: the squad stands at its last point.
        current_ = next_;
        // A null next_ is what keeps Move from driving on; the history stays, so the units behind
        // hold their places on the road.
        next_ = nullptr;
        driveState_ = DRIVE_STRAIGHT;
        dirLength_ = 0.0f;
        return;
    }
    AdvancePoints();
    driveState_ = DRIVE_STRAIGHT;
    currentDirection_ = oldNextDirection;
    nextDirection_ = DirectionOf(next_, currentDirection_);
    HeadForNextPoint();
    PushStraightRecord();
}

void Regiment::AdvancePoints()
{
    current_ = next_;
    next_ = afterNext_;
    afterNext_ = VKTPathV2::GetNextElement(next_);
}

void Regiment::HeadForNextPoint()
{
    // Needs next_ to be set. The direction is the true line to the point, not the one of the
    // direction code, which serves only when the squad already stands on the point and a division
    // by the length would fail.
    Vector toNext = next_->position - position_;
    toNext.w = 0.0f;
    dirLength_ = toNext.Length();
    dirVector_ = dirLength_ > 0.0f ? toNext * (1.0f / dirLength_) : PathDirectionVector(int(currentDirection_));
}

void Regiment::PlaceUnits()
{
    // Front to back on purpose: when the history is too short, GetUnitPlacement reads the matrix
    // of the unit in front, which this loop has just set.
    for (int i = 0; i < units_.Count(); ++i) {
        Unit* unit = units_[i].Get();
        Entity* entity = unit ? unit->GetEntity() : nullptr;
        if (!entity)
            continue;
        Vector position;
        float heading = 0.0f;
        GetUnitPlacement(i, position, heading);
        Matrix location;
        location.LoadYRotation(heading);
        location.v[3] = Vector(position.x, position.y, position.z, 1.0f);
        entity->SetGlobalLocationMatrix(location);
    }
}

void Regiment::PushRecord(bool isTurn, const Vector& start, float length)
{
    // The record copies the driving state as it is now, so the callers set points, directions and
    // length first. pathHistory_ owns the record.
    auto* record = new PathRecord;
    record->from = current_;
    record->to = next_;
    record->after = afterNext_;
    record->start = start;
    record->dir = dirVector_;
    record->side = sideVector_;
    record->curDirection = currentDirection_;
    record->nextDirection = nextDirection_;
    record->segLength = length;
    record->isTurn = isTurn;
    pathHistory_.Insert(0, record);
    // Beyond kMaxHistory the oldest record goes, at the end of the list, because new ones enter at
    // 0.
    if (pathHistory_.Count() > kMaxHistory) {
        delete pathHistory_[pathHistory_.Count() - 1];
        pathHistory_.Resize(pathHistory_.Count() - 1);
    }
    RecomputeHistoryLength();
}

void Regiment::PushStraightRecord()
{
    PushRecord(false, position_, dirLength_);
}

void Regiment::RecomputeHistoryLength()
{
    // Needed after each change of a record's length or of the list. For the newest record the full
    // length counts; its undriven part is taken off by the reader through dirLength_.
    float total = 0.0f;
    for (const PathRecord* record : pathHistory_)
        total += record->segLength;
    totalHistoryLength_ = total;
}

void Regiment::GetUnitPlacement(int index, Vector& position, float& heading) const
{
    if (index <= 0) {
        position = position_;
        heading = rotation_;
        return;
    }
    // Measures back from the squad's point by index x spacing, the unit's own gap offset added.
    // With spacing 8, a newest record of 30 with 20 left and an older one of 40, unit 2 is at 30 -
    // 20 - 16 = -6, so it stands on the older record at -6 + 40 = 34.
    const float spacing = Spacing();
    const Unit* unit = GetSquadUnit(index);
    const float offset = unit ? unit->GetGapOffset() : 0.0f;
    if (pathHistory_.IsEmpty() || totalHistoryLength_ - dirLength_ - float(index) * spacing + offset <= 0.0f) {
        // The history does not reach back this far: behind the unit in front.
        const Unit* front = GetSquadUnit(index - 1);
        const Entity* entity = front ? front->GetEntity() : nullptr;
        if (!entity) {
            position = position_;
            heading = rotation_;
            return;
        }
        const Matrix& location = entity->GetGlobalLocationMatrix();
        // The matrix row v[2] is the forward axis of the unit in front, so this is one spacing
        // straight behind it, whatever the road does there.
        position = location.v[3] - location.v[2] * spacing;
        position.w = 1.0f;
        Vector translation, angles, scale;
        location.Decompose(translation, angles, scale);
        heading = angles.y;
        const float pitch = angles.x - 180.0f;
        const float roll = angles.z - 180.0f;
        // A rotation about Y can also decompose into a half turn about both X and Z. Angles of
        // (180, 30, 180) give 0 here, so the heading becomes 210; with (0, 30, 0) the sum is 64800
        // and the heading stays 30.
        if (pitch * pitch + roll * roll <= 10000.0f)
            heading += 180.0f;
        return;
    }
    const float distance = pathHistory_[0]->segLength - dirLength_ - float(index) * spacing + offset;
    if (distance >= 0.0f) {
        pathHistory_[0]->Evaluate(distance, position, heading);
        return;
    }
    float covered = 0.0f;
    for (int k = 1; k < pathHistory_.Count(); ++k) {
        covered += pathHistory_[k]->segLength;
        if (distance + covered >= 0.0f) {
            // A negative distance counts from the start of the newest record; adding the lengths
            // up to record k turns it into a distance from that record's start.
            pathHistory_[k]->Evaluate(distance + covered, position, heading);
            return;
        }
    }
    // As long as the total matches the records, the test further up has caught distances older
    // than the history, so this only covers what float rounding lets through.
    position = Vector(0, 0, 0, 1);
    heading = 0.0f;
}

// --- the roster ------------------------------------------------------------------------------------------

Unit* Regiment::MakeUnit(int unitType)
{
    auto* unit = new Unit;
    // A fresh unit is made with false; OnRestored passes true for units read from a checkpoint.
    if (!unit->Init(unitType, false)) {
        delete unit;
        return nullptr;
    }
    unit->UpdateShadow();
    return unit;
}

bool Regiment::BuyUnit(int unitType)
{
    bool bought = false;
    // Settles both pointers and the range of the kind at once: the branches after the first use
    // gGameSession and the cost without testing again.
    const bool offered = unitType >= 0 && unitType < UNIT_KIND_COUNT && gGameSession && gUnitFactory &&
                         gGameSession->IsUnitKindAvailable(unitType);
    const uint32_t cost = offered ? gUnitFactory->GetUnitCost(unitType) : 0;
    if (!offered) {
        gBattleEventLog.Record("buy refused kind=%d: not offered", unitType);
    } else if (units_.Count() >= kMaxUnits) {
        gBattleEventLog.Record("buy refused kind=%d: squad full", unitType);
    } else if (cost > gGameSession->GetResources()) {
        gBattleEventLog.Record("buy refused kind=%d: cost=%u resources=%u", unitType, cost,
                               gGameSession->GetResources());
    } else if (Unit* unit = MakeUnit(unitType)) {
        // Paid once the unit exists: a kind that cannot be made costs nothing.
        gGameSession->SpendResources(cost);
        // The unit takes its place in the squad at once but stays hidden in the dropping state,
        // and until it leaves that state RefreshShields gives it no shield of its own to spread.
        unit->SetState(UNITSTATE_DROPPING, UNITSUB_NOT_DROPPED);
        if (Entity* entity = unit->GetEntity())
            entity->Hide(true);
        units_.Add(SafePointer<Unit>(unit));
        if (openArrival_)
            openArrival_->AddUnit(unit);
        if (unitType != UNIT_DECOY && unitType != UNIT_VIP)
            gGameSession->AddUnitsBought(1);
        if (BattleHost* host = GetBattleHost())
            host->OnAchievementEvent(ACHIEVEMENT_EVENT_UNIT_BOUGHT, unitType, 0);
        gBattleEventLog.Record("bought %s cost=%u resources=%u", unit->GetLogName(), cost,
                               gGameSession->GetResources());
        bought = true;
    }
    // Move ends in PlaceUnits, which puts the new unit in the column without waiting for the next
    // Update. This runs after a refusal too.
    Move();
    RefreshShields();
    return bought;
}

Unit* Regiment::AddUnit(int unitType, uint32_t upgradeLevel)
{
    if (unitType < 0 || unitType >= UNIT_KIND_COUNT)
        return nullptr;
    Unit* unit = MakeUnit(unitType);
    if (unit) {
        // Takes no resources, sets no dropping state and applies no squad limit, unlike BuyUnit.
        // The level is given to the unit in one call, not reached step by step.
        if (upgradeLevel != 0)
            unit->UpgradeUnit(upgradeLevel, Unit::kNoSupplyChoice);
        units_.Add(SafePointer<Unit>(unit));
    }
    RefreshShields();
    Move();
    return unit;
}

bool Regiment::SellUnit(int index)
{
    Unit* unit = GetSquadUnit(index);
    if (!unit) {
        RefreshShields();
        return false;
    }
    if (!unit->CanBeSold()) {
        gBattleEventLog.Record("sell refused %s", unit->GetLogName());
        return false;
    }
    // The value, the name for the log and the type are all read before DestroyUnitEntity, after
    // which the unit is not used again.
    const uint32_t value = gUnitFactory ? gUnitFactory->GetUnitValue(unit) : 0;
    const uint32_t total = gGameSession ? gGameSession->AddResources(value, false) : value;
    gBattleEventLog.Record("sold %s value=%u resources=%u", unit->GetLogName(), value, total);
    if (BattleHost* host = GetBattleHost())
        host->OnAchievementEvent(ACHIEVEMENT_EVENT_UNIT_SOLD, unit->GetType(), 0);
    if (unit->GetType() == UNIT_TANK_A_BIG && gUnitFactory)
        gUnitFactory->RemoveDropOfEntity(unit);
    if (openArrival_)
        openArrival_->RemoveUnit(unit);
    DestroyUnitEntity(unit);
    units_[index].Set(nullptr);
    CompactUnits();
    // The units behind keep their places; a sold lead is replaced at the
    // squad's point at once.
    if (index != 0 && index < units_.Count())
        StartCatchUp(index);
    RefreshShields();
    return true;
}

bool Regiment::UpgradeUnit(Unit* unit, uint32_t supplyChoice)
{
    if (!unit)
        return false;
    const uint32_t level = unit->GetUpgradeLevel();
    if (unit->GetType() == UNIT_SUPPLY && supplyChoice < Unit::kNoSupplyChoice &&
        unit->GetSupplyChoice() != supplyChoice) {
        // A supply unit that only changes its choice keeps its level and pays nothing; the call
        // ends here, so level and choice do not change together.
        unit->UpgradeUnit(level, supplyChoice);
        return true;
    }
    if (level >= kMaxUpgradeLevel || !gUnitFactory || !gGameSession)
        return false;
    const uint32_t cost = gUnitFactory->GetUnitLevelCost(int(unit->GetType()), level + 1);
    if (cost > gGameSession->GetResources()) {
        gBattleEventLog.Record("upgrade refused %s: cost=%u resources=%u", unit->GetLogName(), cost,
                               gGameSession->GetResources());
        return false;
    }
    // A level the kind does not define is refused by the unit (logged there).
    if (!unit->UpgradeUnit(level + 1, supplyChoice))
        return false;
    // Paid after the unit has accepted the level, so a refused upgrade costs nothing.
    gGameSession->SpendResources(cost);
    RefreshShields();
    return true;
}

bool Regiment::SwapUnits(int a, int b)
{
    Unit* first = GetSquadUnit(a);
    Unit* second = GetSquadUnit(b);
    if (!first || !second)
        return false;
    // Only the slots change: the units move to their new places at the next PlaceUnits, each with
    // its own gap offset. Shields depend on the neighbours and are worked out anew.
    units_[a].Set(second);
    units_[b].Set(first);
    RefreshShields();
    return true;
}

void Regiment::RemoveUnit(Unit* unit)
{
    // The index is taken while the unit is still listed. Once the gap is closed it names the unit
    // that stood behind, where the catching up begins; if the last unit was removed, nobody has
    // to.
    const int index = IndexOf(unit);
    if (index < 0)
        return;
    if (unit->GetType() == UNIT_VIP)
        isVipDead_ = true;
    // Emptied before the entity is deleted, so that a search through IndexOf during the deletion
    // no longer finds the unit.
    for (SafePointer<Unit>& slot : units_)
        if (slot.Get() == unit)
            slot.Set(nullptr);
    DestroyUnitEntity(unit);
    CompactUnits();
    if (index == 0)
        StepBack();
    else if (index < units_.Count())
        StartCatchUp(index);
    RefreshShields();
}

void Regiment::RemoveUnit(GameEntity* unit)
{
    auto* member = dynamic_cast<Unit*>(unit);
    // An entity that is not a Unit casts to null, for which IndexOf gives -1, so foreign entities
    // and units already removed end here.
    if (IndexOf(member) < 0)
        return;
    // Tells a death from other removals by the hit points, which have to be read before the unit
    // is destroyed.
    if (member->GetHP() <= 0.0f)
        unitDied_ = true;
    RemoveUnit(member);
}

void Regiment::DestroyUnitEntity(Unit* unit)
{
    if (Entity* entity = unit->GetEntity())
        entity->DeleteMe();
    else
        delete unit;  // a unit read from a checkpoint and never made
}

void Regiment::CompactUnits()
{
    CompactSafeList(units_);
}

void Regiment::StartCatchUp(int index)
{
    const float spacing = Spacing();
    for (int i = index; i < units_.Count(); ++i) {
        if (Unit* unit = units_[i].Get()) {
            // Cancels the jump of one place: with spacing 8, a unit going from index 3 to 2 is now
            // measured at 16 + 8 = 24 back, just where it stood.
            unit->SetGapOffset(-spacing);
            unit->StartGapEasing();
        }
    }
}

void Regiment::StepBack()
{
    if (units_.IsEmpty() || pathHistory_.IsEmpty())
        return;
    const float spacing = Spacing();
    const Unit* lead = GetSquadUnit(0);
    const float offset = lead ? lead->GetGapOffset() : 0.0f;
    const float covered = pathHistory_[0]->segLength - dirLength_;
    // The step back stays on the current stretch. With a record of 30, 10 left and spacing 8, 20
    // are covered; dirLength_ becomes 18 and the point goes to 12.
    if (covered >= spacing) {
        dirLength_ += spacing;
        pathHistory_[0]->Evaluate(covered - spacing + offset, position_, rotation_);
        position_.w = 1.0f;
        return;
    }
    // Back into the older records. A record's length counts only the road it
    // covered: the 11 a stretch gave up to the turn or stretch after it are
    // the same road as the start of that one, and come back only to the
    // record the new lead stands on.
    float rest = spacing - covered;
    delete pathHistory_[0];
    pathHistory_.RemoveAt(0);
    PathRecord* record = nullptr;
    float restored = 0.0f;
    while (!pathHistory_.IsEmpty()) {
        PathRecord* older = pathHistory_[0];
        // With 3 covered and spacing 8, rest is 5. An older record of 2 is used up and leaves 3;
        // one of 29 holds the point, and if it was shortened it grows back to 40.
        if (rest <= older->segLength) {
            record = older;
            if (older->wasSub) {
                older->segLength += kTurnRadius;
                older->wasSub = false;
                restored = kTurnRadius;
            }
            break;
        }
        rest -= older->segLength;
        delete older;
        pathHistory_.RemoveAt(0);
    }
    RecomputeHistoryLength();
    // The history was shorter than one spacing: the squad's point stays where it is, and the units
    // behind are placed by the fallback of GetUnitPlacement.
    if (!record)
        return;
    if (record->isTurn) {
        driveState_ = DRIVE_TURNING;
        dirLength_ = rest;
        // The arc is measured from its end: rest is what is still to drive, so the share driven is
        // the length less rest.
        record->EvaluateTurn((record->segLength - rest) / record->segLength, position_, rotation_);
    } else {
        // rest before the end of what the record covered: the distance to
        // its point grows by the 11 given back.
        driveState_ = DRIVE_STRAIGHT;
        // For the record grown back to 40 with rest 5 this is 16, and 40 - 16 = 24 is the same
        // place as 5 before the shortened end at 29.
        dirLength_ = rest + restored;
        record->Evaluate(record->segLength - dirLength_ + offset, position_, rotation_);
    }
    position_.w = 1.0f;
    // The whole driving state goes back to that of the record, points included, so that
    // ApproachNextPoint comes to the same decision again when the squad drives up once more.
    dirVector_ = record->dir;
    sideVector_ = record->side;
    roadTurnPosition_ = record->start;
    currentDirection_ = record->curDirection;
    nextDirection_ = record->nextDirection;
    current_ = record->from;
    next_ = record->to;
    afterNext_ = record->after;
}

void Regiment::RefreshShields()
{
    // A support unit shields itself and its two neighbours. With A, S, B, C and S the support: A
    // is stopped, then S starts A, S and B, and C is stopped.
    const int count = units_.Count();
    int i = 0;
    while (i < count) {
        Unit* unit = units_[i].Get();
        if (unit && unit->GetType() == UNIT_SUPPORT && unit->GetState() != UNITSTATE_DROPPING) {
            // At either end of the squad the support unit stands in for the missing neighbour, so
            // no end case is needed below.
            Unit* front = i > 0 ? units_[i - 1].Get() : unit;
            Unit* back = i + 1 < count ? units_[i + 1].Get() : unit;
            for (Unit* shielded : {front, unit, back})
                if (shielded)
                    shielded->StartShield(unit->GetHpRegenTime(), unit->GetHpRegenValue(), unit->GetShielderMaxValue());
            // Steps over the unit behind, which would otherwise lose at once the shield it was
            // just given. If that one is a support unit too, it spreads none of its own.
            i += 2;
            continue;
        }
        if (unit)
            unit->StopShield();
        ++i;
    }
}

// --- the air drop ------------------------------------------------------------------------------------------

void Regiment::BeginArrival()
{
    // A second call before CommitArrival keeps the open arrival, so purchases go on gathering in
    // the same one.
    if (!openArrival_)
        openArrival_ = new UnitArrival(*this);
}

void Regiment::CommitArrival()
{
    UnitArrival* arrival = openArrival_;
    // Closed before anything else, so units bought from now on do not join this arrival.
    openArrival_ = nullptr;
    if (!arrival)
        return;
    if (arrival->IsEmpty()) {
        delete arrival;
        return;
    }
    // From here on arrivals_ owns it: Move updates it and ClearArrivals deletes it.
    arrivals_.Add(arrival);
    arrival->Start();
}

void Regiment::ScheduleUnitDrops()
{
    // Units present from the start never drop; a bought unit waits for its
    // squad index.
    for (int i = 0; i < units_.Count(); ++i)
        if (Unit* unit = units_[i].Get(); unit && unit->GetState() == UNITSTATE_DROPPING)
            unit->StartDrop(uint32_t(i));
}

// --- orders ------------------------------------------------------------------------------------------------

bool Regiment::ApplyRaySlow()
{
    const float seconds = gTowersConfig ? gTowersConfig->GetRayConfig().shotBoostTime : 0.0f;
    // A further hit sets the deadline anew and does not add to the slow. Without a towers config
    // the time is 0 and the slow ends as soon as the clock moves on.
    raySlowDeadline_ = BattleClock::GameplayNow() + BattleClock::Ticks(seconds);
    raySlowActive_ = true;
    return true;
}

void Regiment::DamageUnit(int index, float amount)
{
    // The amount is given as a positive number and taken off; an index without a unit is ignored.
    if (Unit* unit = GetSquadUnit(index))
        unit->ChangeHP(-amount, 1.0f, 1.0f, false, true, nullptr, false, true);
}

void Regiment::EnableMovement()
{
    canMove_ = true;
    for (const SafePointer<Unit>& slot : units_)
        if (Unit* unit = slot.Get())
            unit->ResumeAfterPause();
}

void Regiment::DisableMovement()
{
    canMove_ = false;
    for (const SafePointer<Unit>& slot : units_)
        if (Unit* unit = slot.Get())
            unit->PauseRootAnimation();
}

void Regiment::ResetUnitAim()
{
    for (const SafePointer<Unit>& slot : units_)
        if (Unit* unit = slot.Get())
            unit->ResetTargeting();
}

// --- queries -----------------------------------------------------------------------------------------------

Unit* Regiment::GetSquadUnit(int index) const
{
    return index >= 0 && index < units_.Count() ? units_[index].Get() : nullptr;
}

GameEntity* Regiment::GetUnit(int index) const
{
    return GetSquadUnit(index);
}

int Regiment::IndexOf(const Unit* unit) const
{
    if (!unit)
        return -1;
    for (int i = 0; i < units_.Count(); ++i)
        if (units_[i].Get() == unit)
            return i;
    return -1;
}

int Regiment::CountUnitsOfType(int unitType) const
{
    int count = 0;
    for (const SafePointer<Unit>& slot : units_)
        if (const Unit* unit = slot.Get(); unit && int(unit->GetType()) == unitType)
            ++count;
    return count;
}

bool Regiment::IsSquadAboveHealth(float fraction) const
{
    // A unit exactly on the limit passes: with fraction 0.5 and a maximum of 200, 100 is enough
    // and 99 is not. A squad without units counts as above.
    for (const SafePointer<Unit>& slot : units_)
        if (const Unit* unit = slot.Get(); unit && unit->GetHP() < fraction * unit->GetMaxHP())
            return false;
    return true;
}

float Regiment::GetSquadValue() const
{
    return float(GetRemainingWorth());
}

uint32_t Regiment::GetInvestedResources() const
{
    // Adds up what the units themselves report, while GetRemainingWorth uses the factory's value,
    // the same one SellUnit pays out.
    uint32_t total = 0;
    for (const SafePointer<Unit>& slot : units_)
        if (const Unit* unit = slot.Get())
            total += unit->GetResourceValue();
    return total;
}

uint32_t Regiment::GetRemainingWorth() const
{
    uint32_t total = 0;
    if (gUnitFactory)
        for (const SafePointer<Unit>& slot : units_)
            if (const Unit* unit = slot.Get())
                total += gUnitFactory->GetUnitValue(unit);
    return total;
}

Vector Regiment::GetLeadUnitForward() const
{
    const Unit* lead = GetSquadUnit(0);
    const Entity* entity = lead ? lead->GetEntity() : nullptr;
    // Without a lead entity the result is the zero vector, so it cannot be normalised unchecked.
    return entity ? entity->GetGlobalLocationMatrix().v[2] : Vector(0, 0, 0, 0);
}

Vector Regiment::GetRouteStartPosition() const
{
    // In a turn the route is taken from the corner onwards. This and the three queries below
    // switch on the same state, so that position, start, target and direction describe one
    // stretch.
    if (driveState_ == DRIVE_TURNING && next_)
        return next_->position;
    return position_;
}

PathElement* Regiment::GetRouteStartFlag() const
{
    return driveState_ == DRIVE_TURNING ? next_ : current_;
}

PathElement* Regiment::GetRouteTargetFlag() const
{
    return driveState_ == DRIVE_TURNING ? afterNext_ : next_;
}

int Regiment::GetRouteDirection() const
{
    return int(driveState_ == DRIVE_TURNING ? nextDirection_ : currentDirection_);
}

// --- checkpoint ----------------------------------------------------------------------------------------------

bool Regiment::WriteState(FileWriter& out) const
{
    // The order is the format: the properties, the state of each unit, three references per
    // record, then the squad's three points. ReadState has to read in just this order, and after a
    // failure nothing more is written.
    bool ok = SolidSerializeToFileWriter(*this, out, 0);
    for (const SafePointer<Unit>& slot : units_)
        if (const Unit* unit = slot.Get())
            ok = ok && unit->SaveState(out);
    for (const PathRecord* record : pathHistory_)
        ok = ok && path_.WriteElementRef(out, record->from) && path_.WriteElementRef(out, record->to) &&
             path_.WriteElementRef(out, record->after);
    return ok && path_.WriteElementRef(out, current_) && path_.WriteElementRef(out, next_) &&
           path_.WriteElementRef(out, afterNext_);
}

bool Regiment::ReadState(FileReader& in)
{
    ClearSquad();
    ClearHistory();
    current_ = next_ = afterNext_ = nullptr;
    bool ok = SolidDeserializeFromFileReader(*this, in, 0);
    // The solid form keeps empty places; the squad and the history hold none,
    // and the history no more records than the squad keeps.
    if (ok) {
        // Has to come before the unit states are read, since WriteState wrote none for empty
        // slots.
        CompactUnits();
        int kept = 0;
        for (int k = 0; k < pathHistory_.Count(); ++k) {
            PathRecord* record = pathHistory_[k];
            // Moves the records forward in the same array; kept never passes k, so none is
            // overwritten before it is looked at.
            if (record && kept < kMaxHistory)
                pathHistory_[kept++] = record;
            else
                delete record;
        }
        pathHistory_.Resize(kept);
    }
    for (int i = 0; ok && i < units_.Count(); ++i)
        ok = units_[i].Get()->RestoreState(in);
    for (PathRecord* record : pathHistory_) {
        if (!ok)
            break;
        record->from = path_.ReadElementRef(in);
        record->to = path_.ReadElementRef(in);
        record->after = path_.ReadElementRef(in);
    }
    if (ok) {
        current_ = path_.ReadElementRef(in);
        next_ = path_.ReadElementRef(in);
        afterNext_ = path_.ReadElementRef(in);
        // The lengths are summed again because records may have been dropped above, which the
        // total that was read does not know.
        RecomputeHistoryLength();
    }
    // A read that fails part way leaves no half-filled squad: units, records and points all go.
    // The units have no entities yet, so ClearSquad deletes them directly.
    if (!ok) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "Regiment: the squad's checkpoint section is damaged");
        ClearSquad();
        ClearHistory();
        ResetDriving();
    }
    return ok;
}

void Regiment::OnRestored()
{
    for (SafePointer<Unit>& slot : units_) {
        Unit* unit = slot.Get();
        // Only units without an entity still have to be made.
        if (!unit || unit->GetEntity())
            continue;
        // The type comes from the checkpoint, so its range is tested before Init sees it. A unit
        // that cannot be made is taken out of its slot before it is deleted, and CompactUnits
        // closes the gap.
        if (unit->GetType() >= UNIT_KIND_COUNT || !unit->Init(int(unit->GetType()), true)) {
            slot.Set(nullptr);
            delete unit;
            continue;
        }
        unit->UpdateShadow();
    }
    CompactUnits();
    raySlowActive_ = false;
    raySlowDeadline_ = 0;
    isVipDead_ = false;
    // Comes last, when the list has no gaps and the neighbours of a support unit are final.
    RefreshShields();
}
