/*
 * Runs one single-player level from set-up to win or loss, and saves and restores its progress.
 * StartMission calls SetUp, which walks the scene's entities and turns tower markers into entries,
 * triggers into components and flags into the start position and the transporter. The win
 * condition is a set of bits in missionObjective_: set-up code adds them, play clears them, and
 * Update tests what is left on each step. Towers, triggers and checkpoints refer to an entry by
 * its index in entries_, so the order of that array must hold for the whole level. A restore needs
 * SetUp(true) to have rebuilt the triggers, entries and transporter before ReadState fills in
 * their saved state.
 */
#include "game/mission/SinglePlayerMission.h"

#include "game/gameplay/LevelsList.h"

#include "game/entities/GameEntityClasses.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"
#include "game/mission/GameTriggers.h"
#include "game/mission/MissionSquad.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "core/math/RandomGenerator.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/SolidSerialization.h"
#include "scene/Entity.h"
#include "scene/EntitySet.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshTemplate.h"
#include "scene/roads/FlagEntity.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceSystem.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

// The flag and set names here are compared without regard to case in SetUp and InSetNamed.
constexpr const char* kStartFlag = "START_NODE";
constexpr const char* kTransporterFlag = "GRAPH_START";
constexpr const char* kObjectiveSet = "OBJECTIVE";
constexpr const char* kEscortSet = "ESCORT";
constexpr const char* kStartSequence = "Start";
constexpr const char* kDiversityAchievement = "DiversityIsFun";
constexpr const char* kEnvironmentAnimation = "enviro";
constexpr const char* kRootNode = "root";

// The starting squad's names and their unit kinds.
struct SquadName {
    const char* name;
    int kind;
};
// Each row maps a name used in the level's starting unit list to a unit kind. AddInitialSquad
// compares the whole name, so TANK_A and TANK_BIG cannot be mistaken for each other.
constexpr SquadName kSquadNames[] = {
    {"TANK_A", UNIT_TANK_A}, {"SOLDIERS", UNIT_SOLDIERS}, {"SUPPORT", UNIT_SUPPORT}, {"TANK_BIG", UNIT_TANK_A_BIG},
    {"VIP", UNIT_VIP},       {"SUPPLY", UNIT_SUPPLY},     {"FLAMER", UNIT_FLAMER},
};

// The tower types whose destruction counts for the distinctions.
bool CountsForDistinctions(int towerType)
{
    // The result is stored as entry.counted, which CountAliveObjectives and GetRuthlessness filter
    // on. The types excluded here still get entries and still spawn.
    return towerType != TOWER_GEN && towerType != TOWER_RES && towerType != TOWER_BARYKADA_1 &&
           towerType != TOWER_BARYKADA_2 && towerType != TOWER_LASER_BOSS && towerType != TOWER_FLAMER_BOSS;
}

// The tower type a marker's "TowerTemplateName" names: its last path part
// is a tower type's name; -1 when it names none.
int TowerTypeOfTemplate(const char* templateName)
{
    if (!templateName)
        return -1;
    // With a slash in the path, the search starts just after the last one. Without a slash the
    // whole string is taken as the type's name.
    const char* name = std::strrchr(templateName, '/');
    name = name ? name + 1 : templateName;
    return FindTypeName(kTowerTypeNames, TOWER_TYPE_COUNT, name);
}

// Compares set names without regard to case. An entity with no set list is in no set, and null
// sets or sets without a name are passed over.
bool InSetNamed(const Entity* entity, const char* setName)
{
    const DynArray<EntitySet*>* sets = entity->GetSetList();
    if (!sets)
        return false;
    for (const EntitySet* set : *sets)
        if (set && set->GetName() && strcasecmp(set->GetName(), setName) == 0)
            return true;
    return false;
}

bool InAnySet(const Entity* entity)
{
    const DynArray<EntitySet*>* sets = entity->GetSetList();
    return sets && sets->Count() > 0;
}

// Height is left out, so markers at different levels of the ground still match. From (0, 0, 0) to
// (3, 10, 4) the result is 9 + 16 = 25. Callers compare it with a squared distance, which saves
// the square root.
float GroundDistanceSquared(const Vector& a, const Vector& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

}  // namespace

// Returns false without touching the entity when it is null, is no mesh, has no template, or its
// template lacks the environment animation. SetUp can therefore call it for every mesh it meets.
bool StartEnvironmentAnimation(Entity* entity)
{
    auto* mesh = entity && entity->GetType() == ENTITY_MESH ? dynamic_cast<MeshEntity*>(entity) : nullptr;
    const MeshTemplate* meshTemplate = mesh ? mesh->GetMeshTemplate() : nullptr;
    if (!meshTemplate || meshTemplate->FindAnimation(kEnvironmentAnimation) < 0)
        return false;
    // What was running on the root node is stopped first, so the loop started below does not share
    // the node with an earlier animation.
    mesh->StopAllAnimations(kRootNode, 0.0f);
    AnimationParams params;
    params.flags = ANIMFLAG_LOOP | ANIMFLAG_IGNORESAME | ANIMFLAG_GAMEPLAYTIME;
    params.id = 0xFFFFFFFFu;
    params.animationIndex = -1;
    params.attackTime = 0.2f;
    params.autoFinishTime = 0.2f;
    params.speedMultiplier = 1.0f;
    params.overrideProgress = -1.0f;
    params.startTimeOffset = 0.0f;
    return mesh->StartAnimation(kRootNode, kEnvironmentAnimation, &params);
}

// Describes the records that AddTacticalMarker fills in, so that the mission's own descriptor can
// hold an array of them.
TOVRIN_CLASS_DESCRIPTOR(TacticalMarkerDef, "TacticalMarkerDef", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("FlagName", &TacticalMarkerDef::FlagName));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("LangText", &TacticalMarkerDef::LangText));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DebugString", &TacticalMarkerDef::DebugString));
}

// Registers the plain values of the mission. The entries, the trigger components and the
// transporter are not listed here; WriteState and ReadState carry those by hand, so a new field
// needs a place in one of the two if it must survive a checkpoint.
TOVRIN_CLASS_DESCRIPTOR(SinglePlayerMission, "SinglePlayerMission", ReflectionRoot)
{
    using C = SinglePlayerMission;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("StartLevelPosition", &C::startLevelPosition_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("MissionObjective", &C::missionObjective_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("StartMissionObjective", &C::startMissionObjective_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("ObjectiveTowersCount", &C::objectiveTowersCount_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("StartObjectiveTowersCount", &C::startObjectiveTowersCount_));
    d->AddProperty(MakeProperty<PROPERTY_PUREMEMORYBLOCK>("AbilitiesUsed", &C::abilitiesUsed_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("InitialSquadSetFlag", &C::initialSquadSetFlag_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DiversityAchievementFlag", &C::diversityAchievementFlag_));
    d->AddProperty(MakeEmbeddedArrayProperty("TacticalMarkerDefs", &C::tacticalMarkerDefs_));
}

SinglePlayerMission::SinglePlayerMission(MissionHost* host) : host_(host)
{
}

SinglePlayerMission::~SinglePlayerMission()
{
    // The transporter's entity is deleted by an explicit call while the object that knows it still
    // exists.
    if (transporter_)
        transporter_->DeleteEntity();
    // The trigger components go with the level's rules.
    for (SafePointer<Entity>& trigger : triggers_)
        if (Entity* entity = trigger.Get(); entity && dynamic_cast<TriggerParentClass*>(entity->GetDelegate()))
            entity->SetDelegate(nullptr);
}

// Chain 0 leaves out the chain part: number 3 gives M03, while chain 2 with number 11 gives
// C02_M11. Numbers are padded to two digits and grow beyond that when needed. A buffer that is too
// small gets a shortened, still terminated string.
void SinglePlayerMission::FormatLevelId(uint32_t chain, uint32_t number, char* out, uint32_t size)
{
    if (!out || size == 0)
        return;
    if (chain == 0)
        std::snprintf(out, size, "M%02u", number);
    else
        std::snprintf(out, size, "C%02u_M%02u", chain, number);
}

// Number 7 ends in Mission7 for chain 0 and in Trial7 for any other chain. The chain number itself
// is not part of the result, and the level number is not padded.
void SinglePlayerMission::FormatLeaderboardId(uint32_t chain, uint32_t number, char* out, uint32_t size)
{
    if (out && size > 0)
        std::snprintf(out, size, "TessaryVelmo_%s%u", chain == 0 ? "Mission" : "Trial", number);
}

const char* SinglePlayerMission::GetTotalLeaderboardId(uint32_t chain)
{
    return chain == 0 ? "TessaryVelmo_Campaign" : "TessaryVelmo_ArtOfWar";
}

// Takes the number before the chain, the reverse of FormatLevelId, so the two are swapped in the
// call.
void SinglePlayerMission::GetLevelId(uint32_t number, uint32_t chain, char* out, uint32_t size) const
{
    FormatLevelId(chain, number, out, size);
}

// --- set-up -------------------------------------------------------------------------------------------

namespace {

// The unit kinds the level offers (two kinds no level offers stay off).
void OfferUnitKinds(const VKTLevelParamsEntity& params, GameSession& session)
{
    // The position in this table is the unit kind, so the order must follow the kind constants.
    const bool offered[UNIT_KIND_COUNT] = {
        params.availableAPC,    params.availableCrawler, params.availableShielder, params.availableTank, false, false,
        params.availableSupply, params.availableFlamer};
    for (int kind = 0; kind < UNIT_KIND_COUNT; ++kind)
        session.SetUnitKindAvailable(kind, offered[kind]);
}

}  // namespace

// Takes the level's rules from its parameter entity. It does nothing if the entity is of another
// class or if there is no session.
void SinglePlayerMission::ReadLevelParams(Entity* entity, bool restoring)
{
    const auto* params = dynamic_cast<const VKTLevelParamsEntity*>(entity);
    if (!params || !gGameSession)
        return;
    GameSession& session = *gGameSession;
    // A restore keeps the saved session's values and takes only the
    // level's rules that the session does not save.
    if (restoring) {
        OfferUnitKinds(*params, session);
        session.SetLevelSwitches(!params->blockSell, params->debugUnitsAttack, params->debugTowersAttack);
        return;
    }
    session.SetStartResources(params->countResources);
    // The position in this list is the ability kind passed to SetStartAbilityCount, so entries
    // cannot be reordered freely.
    const uint32_t counts[] = {params->countBoost,    params->countRepair, params->countSmoke, params->countEMP,
                               params->countSlowdown, params->countCloak,  params->countDecoy, params->countAirstrike};
    for (int kind = 0; kind < int(sizeof(counts) / sizeof(counts[0])); ++kind)
        session.SetStartAbilityCount(kind, counts[kind]);
    OfferUnitKinds(*params, session);
    // Also sets or clears the time limit bit in missionObjective_. SetUp must have zeroed the bits
    // before this point, or the new bit would be lost.
    SetTimeLimit(params->timeLimit);
    // Without this flag initialSquad_ stays empty, as SetUp left it, and AddInitialSquad adds
    // nobody.
    if (params->isUnitsSetBeforeStart)
        initialSquad_ = params->unitsQue;
    // The start resources and ability counts are in place before this reset, and the switches are
    // set after it. Keep that order when adding values here.
    session.ResetForLevel();
    session.SetLevelSwitches(!params->blockSell, params->debugUnitsAttack, params->debugTowersAttack);
}

// Turns one tower marker into an entry. Markers that name no known tower, or that are not visible
// at the current difficulty, add nothing and take no index, so the size and order of entries_
// depend on the difficulty.
void SinglePlayerMission::AddTowerMarker(Entity* entity, DynArray<PickupMarker>& pickups)
{
    auto* marker = dynamic_cast<VKTTowerMarkerEntity*>(entity);
    if (!marker)
        return;
    const int type = TowerTypeOfTemplate(marker->GetTowerTemplateName());
    if (type < 0) {
        gConsole.PrintWarningf(CHANNEL_LEVEL, "SinglePlayerMission: tower marker %s names no tower (%s)",
                               marker->GetName(),
                               marker->GetTowerTemplateName() ? marker->GetTowerTemplateName() : "none");
        return;
    }
    // Hidden before the difficulty test, so a marker that is skipped below does not stay in view
    // either.
    marker->Hide(true);
    const bool objective = InSetNamed(marker, kObjectiveSet);
    // Without a session the marker is judged at normal difficulty.
    if (!marker->IsVisibleAt(gGameSession ? gGameSession->GetDifficulty() : DIFFICULTY_NORMAL))
        return;

    ObjectiveEntry entry;
    TowerSpawnRecord& record = entry.record;
    record.name.Set(marker->GetName());
    record.shaderPreset = marker->GetPreset();
    record.position = marker->GetGlobalPosition();
    const Matrix& location = marker->GetGlobalLocationMatrix();
    // The heading comes from the third row of the location matrix, and the factor turns radians
    // into degrees. A row of (0, 0, 1) gives 0, and (1, 0, 0) gives atan2(1, 0), about 1.5708,
    // times 57.29578, which is 90.
    record.heading = std::atan2(location(2, 0), location(2, 2)) * 57.29578f;
    record.colour = marker->GetLocalColor();
    record.towerType = type;
    // The count before the entry is added is the position it will get, so record.index leads back
    // to this entry. Spawned towers carry the number as their spawn index.
    record.index = entries_.Count();
    record.isSinglePlayerTower = true;
    record.isObjective = objective;
    entry.marker = entity;
    // A marker in some set other than the objective set waits until SpawnDeferredObjectives names
    // one of its sets. Membership in the objective set wins: such a tower is there from the start,
    // whatever other sets it is in.
    entry.deferred = !objective && InAnySet(entity);
    entry.counted = CountsForDistinctions(type);
    // Links the first free pickup within the distance, not the nearest one. Marking it as used
    // keeps it from going to a second tower or to a drop trigger.
    for (PickupMarker& pickup : pickups) {
        if (pickup.used ||
            GroundDistanceSquared(pickup.position, record.position) > kPickupLinkDistance * kPickupLinkDistance)
            continue;
        record.dropType = pickup.dropType;
        record.spawnDropAfterDeath = true;
        pickup.used = true;
        break;
    }
    entries_.Add(entry);
    if (objective)
        ++objectiveTowersCount_;
}

// Rebuilds what the mission derives from the scene. With restoring set, the start position, the
// objective bits and the session's start values are left alone, and triggers are collected without
// components because ReadState makes those.
void SinglePlayerMission::SetUp(bool restoring)
{
    transporterRibbon_.Clear();
    if (transporter_) {
        transporter_->DeleteEntity();
        transporter_.reset();
    }
    if (!restoring) {
        // These are cleared before the walk because the entities met below add to them: level
        // parameters, transporter and towers each contribute their part.
        initialSquad_ = NameString();
        objectiveTowersCount_ = 0;
        missionObjective_ = 0;
        if (gGameSession) {
            gGameSession->SetEndPointAvailable(false);
            gGameSession->SetSquadInEndZone(false);
        }
    }
    entries_.Release();
    triggers_.Release();

    // Markers and escorts are gathered first and handled after the walk, since the entity list may
    // hold a tower marker before the pickup or the transporter flag it depends on.
    DynArray<Entity*> towerMarkers;
    DynArray<Entity*> escorts;
    DynArray<PickupMarker> pickups;
    for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity()) {
        const uint32_t type = entity->GetType();
        if (InSetNamed(entity, kEscortSet))
            escorts.Add(entity);
        if (type == ENTITY_VKT_TOWERMARKER) {
            towerMarkers.Add(entity);
        } else if (type == ENTITY_FLAG && entity->GetName()) {
            if (strcasecmp(entity->GetName(), kStartFlag) == 0 && !restoring) {
                startLevelPosition_ = entity->GetGlobalPosition();
            } else if (strcasecmp(entity->GetName(), kTransporterFlag) == 0 && host_) {
                // A restore makes it again for its saved block (the objective bits come saved).
                transporter_.reset(host_->CreateTransporter(entity));
                if (transporter_) {
                    if (!restoring)
                        missionObjective_ |= OBJECTIVE_TRANSPORTER;
                    transporterRibbon_.Build(dynamic_cast<FlagEntity*>(entity));
                }
            }
        } else if (type == ENTITY_VKT_PICKUPMARKER) {
            const auto* pickup = dynamic_cast<VKTPickupMarkerEntity*>(entity);
            // An ability name that is not known gives -1. Such a marker is still hidden but drops
            // nothing.
            const int drop =
                pickup ? FindTypeName(kAbilityKindNames, ABILITY_KIND_COUNT, pickup->GetAbilityName()) : -1;
            entity->Hide(true);
            if (drop >= 0 && drop <= 7)
                pickups.Add(
                    PickupMarker{entity->GetGlobalPosition(), uint32_t(drop), false, SafePointer<Entity>(entity)});
        } else if (type == ENTITY_VKT_LEVELPARAMS) {
            ReadLevelParams(entity, restoring);
        } else if (type == ENTITY_MESH) {
            StartEnvironmentAnimation(entity);
        } else if (EntityTypeHierarchy::IsKindOf(type, ENTITY_VKT_IPHONETRIGGER)) {
            // Its earlier component goes (a restore reads the saved one in its place).
            if (dynamic_cast<TriggerParentClass*>(entity->GetDelegate()))
                entity->SetDelegate(nullptr);
            triggers_.Add(SafePointer<Entity>(entity));
        }
    }
    // Towers claim their pickups before the triggers are attached below, so a pickup close to a
    // tower goes to that tower even if it shares a set with a drop trigger.
    for (Entity* marker : towerMarkers)
        AddTowerMarker(marker, pickups);
    if (transporter_)
        for (const Entity* escort : escorts)
            transporter_->AttachEscortObject(escort);
    if (restoring)
        return;
    // Must come before startMissionObjective_ is stored, because an end-level trigger adds its
    // objective bit here.
    for (SafePointer<Entity>& trigger : triggers_)
        AttachTriggerComponent(trigger.Get(), &pickups);
    if (objectiveTowersCount_ > 0) {
        missionObjective_ |= OBJECTIVE_TOWERS;
        startObjectiveTowersCount_ = objectiveTowersCount_;
    }
    startMissionObjective_ = missionObjective_;
}

// Makes the component for one trigger entity and attaches it. Passing null for pickups skips both
// the drops and the end zone objective. It returns null, with the entity unchanged, when no
// component is made.
TriggerParentClass* SinglePlayerMission::AttachTriggerComponent(Entity* entity, DynArray<PickupMarker>* pickups)
{
    auto* trigger = dynamic_cast<VKTiPhoneTriggerEntity*>(entity);
    TriggerParentClass* component = CreateGameTrigger(trigger, host_);
    if (!component)
        return nullptr;
    if (auto* drops = dynamic_cast<DropTrigger*>(component); drops && pickups) {
        // Its drops: the unused pickup markers that share one of its sets.
        if (trigger->GetSetsCount() == 0)
            gConsole.PrintErrorf(CHANNEL_LEVEL, "Missing Group Name for Drop Trigger %s!", trigger->GetName());
        for (int i = 0; i < pickups->Count(); ++i) {
            PickupMarker& pickup = (*pickups)[i];
            const Entity* marker = pickup.marker.Get();
            if (pickup.used || !marker)
                continue;
            for (int set = 0; set < trigger->GetSetsCount(); ++set) {
                if (InSetNamed(marker, trigger->GetSetName(set))) {
                    // The pickup is not marked as used, so several drop triggers may share it.
                    // Leaving the inner loop after the first match keeps one trigger from adding
                    // the same pickup twice when they have two sets in common.
                    drops->AddDrop(pickup.position, pickup.dropType, i);
                    break;
                }
            }
        }
    }
    if (trigger->GetTriggerKind() == GAMETRIGGER_END_LEVEL && pickups) {
        missionObjective_ |= OBJECTIVE_END_ZONE;
        if (gGameSession)
            gGameSession->SetEndPointAvailable(true);
    }
    trigger->SetDelegate(component);
    return component;
}

// Walks a comma-separated list of names. For TANK_A,VIP the first part has length 6 and matches
// the first row, then the walk goes on after the comma with VIP. Case is ignored but spaces are
// not trimmed, and parts that match no name are passed over silently.
void SinglePlayerMission::AddInitialSquad()
{
    MissionSquad* squad = host_ ? host_->GetMissionSquad() : nullptr;
    const char* list = initialSquad_.c_str();
    while (list && *list) {
        const char* comma = std::strchr(list, ',');
        const size_t length = comma ? size_t(comma - list) : std::strlen(list);
        for (const SquadName& name : kSquadNames) {
            if (std::strlen(name.name) != length || strncasecmp(name.name, list, length) != 0)
                continue;
            // The objective is added from the list itself, whether or not the unit could join the
            // squad.
            if (name.kind == UNIT_VIP)
                missionObjective_ |= OBJECTIVE_VIP;
            if (squad && !squad->AddUnit(name.kind, 0))
                gConsole.PrintWarningf(CHANNEL_LEVEL,
                                       "SinglePlayerMission: the starting unit %s could not join the squad", name.name);
            break;
        }
        list = comma ? comma + 1 : nullptr;
    }
}

// Creates towers for entries that are due and not yet standing. Deferred entries are left out
// until their set has been started. An entry is marked alive only if the factory returned a tower,
// so a failed one can be tried again by another call.
void SinglePlayerMission::SpawnObjectiveTowers()
{
    if (!gUnitFactory)
        return;
    for (ObjectiveEntry& entry : entries_) {
        if ((entry.deferred && !entry.deferredSpawned) || entry.alive)
            continue;
        if (Tower* tower = gUnitFactory->CreateSpawnedTower(entry.record.towerType, 0.0f, entry.record)) {
            tower->SetSpawnIndex(entry.record.index);
            entry.alive = true;
        }
    }
}

// Starts the level from its beginning, also when it is played again. The order matters: the scene
// is read first, then the route is made, then the squad is placed and filled, and the checkpoint
// is saved last so that it holds the finished start.
void SinglePlayerMission::StartMission()
{
    tacticalMarkerDefs_.Release();
    abilitiesUsed_ = {};
    initialSquadSetFlag_ = false;
    diversityAchievementFlag_ = false;
    noUnitLost_ = false;
    result_ = MISSION_RUNNING;
    SetUp(false);
    // Cleared before SpawnObjectiveTowers, which passes over entries already marked alive.
    for (ObjectiveEntry& entry : entries_) {
        entry.alive = false;
        entry.deferredSpawned = false;
    }
    if (transporter_) {
        transporter_->ResetOnPath();
        transporterRibbon_.Unplace();
    }
    // The road graph and the route from the level's start, before the squad goes on it.
    if (host_)
        host_->RefreshRoute();
    MissionSquad* squad = host_ ? host_->GetMissionSquad() : nullptr;
    if (squad) {
        squad->Reset();
        squad->StartOnPath(startLevelPosition_);
    }
    objectiveTowersCount_ = startObjectiveTowersCount_;
    missionObjective_ = startMissionObjective_;
    AddInitialSquad();
    // Stored a second time because the starting squad may have added the VIP objective after SetUp
    // stored it.
    startMissionObjective_ = missionObjective_;
    SpawnObjectiveTowers();
    if (gUnitFactory)
        gUnitFactory->PreloadResources();
    if (Sequence* start = gSequenceSystem.StartSequence(kStartSequence, false, false))
        start->SetSkippableNow(true);
    if (gGameSession)
        gGameSession->SetGameActive(true);
    // A level of the help chain failed often enough brings its help.
    const char* help = nullptr;
    if (gGameSession && gLevelsList && gGameSession->GetCurrentLevelChain() == LevelsList::kHelpChain)
        help = gLevelsList->GetHelpSequence(gGameSession->GetCurrentLevelNumber());
    // The next failure of this play counts again.
    LevelsList::ClearLevelFailureFlag();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_FILES,
                    "SinglePlayerMission: started with objectives %u, %u objective towers, %d towers, %d units",
                    missionObjective_, objectiveTowersCount_, entries_.Count(), squad ? squad->GetUnitCount() : 0);
    // The level can be continued from its start.
    if (host_) {
        host_->SaveCheckpoint(1);
        host_->OnMissionStarted(help);
    }
}

void SinglePlayerMission::Start(int)
{
    StartMission();
}

// Returns -1 without a transporter, 1 while it has at least one active escort object, and 0 when
// none is left.
int SinglePlayerMission::GetTransporterEscortState() const
{
    if (!transporter_)
        return -1;
    return transporter_->CountActiveEscortObjects() > 0 ? 1 : 0;
}

// --- the step --------------------------------------------------------------------------------------------

bool SinglePlayerMission::AreObjectivesComplete()
{
    // This test also changes state: the end zone bit is cleared once the squad is in the zone, and
    // it is not set again here if the squad leaves.
    if (gGameSession && gGameSession->IsSquadInEndZone())
        missionObjective_ &= ~uint32_t(OBJECTIVE_END_ZONE);
    // A time limit or a living VIP is a condition to keep, not a task to finish, so either bit on
    // its own does not hold back the win.
    return missionObjective_ == 0 || missionObjective_ == OBJECTIVE_TIME_LIMIT || missionObjective_ == OBJECTIVE_VIP;
}

// Call once per step. The transporter and its ribbon are moved first, so they go on moving after
// the level is over, while the tests below stop.
void SinglePlayerMission::Update()
{
    if (transporter_) {
        transporter_->Update();
        Vector position;
        if (transporter_->GetPosition(position))
            transporterRibbon_.Follow(position);
    }
    if (!gGameSession || gGameSession->IsLevelFinished() || result_ != MISSION_RUNNING)
        return;
    if (transporter_ && transporter_->HasArrived())
        missionObjective_ &= ~uint32_t(OBJECTIVE_TRANSPORTER);
    // Runs before the win test, so that the squad has been judged even if the level ends in this
    // same step.
    CheckSquadDiversity();
    // The win is tested before the loss. If the last objective falls in the step in which the
    // clock runs out, the level is won.
    if (AreObjectivesComplete()) {
        EndLevel(true);
        return;
    }
    const MissionSquad* squad = host_ ? host_->GetMissionSquad() : nullptr;
    bool lost = false;
    if (squad) {
        lost = squad->IsVipDead() || squad->GetUnitCount() == 0 || squad->IsUnitDeathFatal();
        // A fatal death ends the level through it alone; otherwise the clock may.
        if (!lost && (missionObjective_ & OBJECTIVE_TIME_LIMIT))
            lost = gGameSession->GetLevelTimeLeft() <= 0.0f;
    }
    if (lost)
        EndLevel(false);
}

// Ends the level one way or the other. CompleteMission and FailMission check result_ before
// calling this, so a second outcome cannot replace the first.
void SinglePlayerMission::EndLevel(bool won)
{
    // Set before the host is told, so a CompleteMission or FailMission call made from within its
    // handlers does nothing.
    result_ = won ? MISSION_WON : MISSION_LOST;
    // The level is over before anyone hears of it: its score is settled now,
    // and what the host stores and tells is that one score.
    if (gGameSession)
        gGameSession->SetLevelFinished(true, won ? 1 : 0);
    if (host_) {
        if (won)
            host_->OnMissionWon();
        else
            host_->OnMissionLost();
    }
    if (gUnitFactory)
        gUnitFactory->StopTowers();
    if (MissionSquad* squad = host_ ? host_->GetMissionSquad() : nullptr)
        squad->ResetUnitAim();
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_FILES, "SinglePlayerMission: the level is %s (objectives left %u)",
                    won ? "won" : "lost", missionObjective_);
}

void SinglePlayerMission::CompleteMission()
{
    if (result_ == MISSION_RUNNING)
        EndLevel(true);
}

void SinglePlayerMission::FailMission()
{
    if (result_ == MISSION_RUNNING)
        EndLevel(false);
}

// --- objectives --------------------------------------------------------------------------------------------

void SinglePlayerMission::ClearObjectiveStanding(int spawnIndex)
{
    // Changes the alive flag alone. The number of objective towers left is kept separately,
    // through CountObjectiveTower.
    SetObjectiveAlive(spawnIndex, false);
}

// Takes a signed change and keeps the tower objective bit in step with the count. The count stops
// at zero instead of wrapping: with 2 towers left, a change of -3 gives 0 and clears the bit.
void SinglePlayerMission::CountObjectiveTower(int change)
{
    if (change > 0) {
        objectiveTowersCount_ += uint32_t(change);
        missionObjective_ |= OBJECTIVE_TOWERS;
        return;
    }
    const uint32_t down = uint32_t(-change);
    objectiveTowersCount_ = objectiveTowersCount_ > down ? objectiveTowersCount_ - down : 0;
    if (objectiveTowersCount_ == 0)
        missionObjective_ &= ~uint32_t(OBJECTIVE_TOWERS);
}

void SinglePlayerMission::SetObjectiveAlive(int index, bool alive)
{
    if (index >= 0 && index < entries_.Count())
        entries_[index].alive = alive;
}

// An index out of range and a deferred tower that has not been started both count as not
// destroyed.
bool SinglePlayerMission::IsObjectiveDestroyed(int index) const
{
    if (index < 0 || index >= entries_.Count())
        return false;
    const ObjectiveEntry& entry = entries_[index];
    if (entry.deferred && !entry.deferredSpawned)
        return false;
    return !entry.alive;
}

int SinglePlayerMission::CountAliveObjectives() const
{
    int alive = 0;
    for (const ObjectiveEntry& entry : entries_)
        if ((!entry.deferred || entry.deferredSpawned) && entry.counted && entry.alive)
            ++alive;
    return alive;
}

// The share of counted towers that are down, from 0 to 1. With 4 counted and 1 alive it is 1 - 1/4
// = 0.75. Both numbers use the same filter, so a deferred group that has just been started raises
// both and lowers the share.
float SinglePlayerMission::GetRuthlessness() const
{
    int counted = 0;
    for (const ObjectiveEntry& entry : entries_)
        if ((!entry.deferred || entry.deferredSpawned) && entry.counted)
            ++counted;
    // A level without counted towers destroyed none of them.
    if (counted == 0)
        return 0.0f;
    return 1.0f - float(CountAliveObjectives()) / float(counted);
}

// Starts the deferred entries whose marker is in the named set and returns how many entries were
// started. Entries already alive are passed over, so a repeated call brings back only those that
// have fallen.
int SinglePlayerMission::SpawnDeferredObjectives(const char* setName, float delay)
{
    int started = 0;
    for (ObjectiveEntry& entry : entries_) {
        const Entity* marker = entry.marker.Get();
        if (!entry.deferred || entry.alive || !marker || !setName || !InSetNamed(marker, setName))
            continue;
        entry.deferredSpawned = true;
        entry.alive = true;
        // Each tower draws its own part of the delay, so a group need not appear all at once. A
        // negative product is raised to zero below.
        const float seconds = delay * gRandomGenerator.DrawFloat();
        if (gUnitFactory) {
            if (Tower* tower = gUnitFactory->CreateSpawnedTower(entry.record.towerType, seconds > 0.0f ? seconds : 0.0f,
                                                                entry.record))
                tower->SetSpawnIndex(entry.record.index);
        }
        ++started;
    }
    return started;
}

void SinglePlayerMission::SetPlacementSpawned(int index, bool spawned)
{
    if (index < 0 || index >= entries_.Count())
        return;
    ObjectiveEntry& entry = entries_[index];
    entry.deferredSpawned = spawned;
    // An entry that has not been started must not stay alive, or SpawnDeferredObjectives would
    // pass it over.
    if (!spawned)
        entry.alive = false;
}

// Tells whether at least n entries are in the wanted state, standing or fallen, and in one of the
// sets. Null setNames accepts entries from anywhere. Deferred entries that have not been started
// count in neither state.
bool SinglePlayerMission::CountObjectivesInSets(const char* const* setNames, int setCount, bool alive, int n,
                                                bool countedOnly) const
{
    int found = 0;
    for (const ObjectiveEntry& entry : entries_) {
        if ((entry.deferred && !entry.deferredSpawned) || entry.alive != alive || (countedOnly && !entry.counted))
            continue;
        const Entity* marker = entry.marker.Get();
        bool inSets = !setNames;
        // Stops at the first set that matches, so an entry in two of the named sets is counted
        // once. An entry whose marker is gone is in no set.
        for (int i = 0; setNames && marker && !inSets && i < setCount; ++i)
            inSets = setNames[i] && InSetNamed(marker, setNames[i]);
        if (inSets && ++found >= n)
            return true;
    }
    return found >= n;
}

// Hands the limit to the session and keeps the objective bit in step with it. Zero or a negative
// value means no limit, and Update then does not look at the clock.
void SinglePlayerMission::SetTimeLimit(float seconds)
{
    if (gGameSession)
        gGameSession->SetTimeLimit(seconds);
    if (seconds > 0.0f)
        missionObjective_ |= OBJECTIVE_TIME_LIMIT;
    else
        missionObjective_ &= ~uint32_t(OBJECTIVE_TIME_LIMIT);
}

void SinglePlayerMission::AddTacticalMarker(const char* flagName, const char* textKey, const char* debugString)
{
    TacticalMarkerDef def;
    def.FlagName.Set(flagName);
    def.LangText.Set(textKey);
    def.DebugString.Set(debugString);
    tacticalMarkerDefs_.Add(def);
}

void SinglePlayerMission::RemoveTacticalMarker(const char* flagName)
{
    // Goes backwards so that a removal does not shift entries still to be looked at. Every marker
    // with this flag name is removed, not just the first.
    for (int i = tacticalMarkerDefs_.Count() - 1; i >= 0; --i)
        if (strcasecmp(tacticalMarkerDefs_[i].FlagName.c_str(), flagName ? flagName : "") == 0)
            tacticalMarkerDefs_.RemoveAt(i);
}

// Judges the squad once, at the first step where it has units. initialSquadSetFlag_ blocks later
// calls, and since it is a registered property, the judgement can be kept with the mission's saved
// values.
void SinglePlayerMission::CheckSquadDiversity()
{
    const MissionSquad* squad = host_ ? host_->GetMissionSquad() : nullptr;
    if (initialSquadSetFlag_ || !squad || squad->GetUnitCount() == 0)
        return;
    initialSquadSetFlag_ = true;
    bool seen[UNIT_KIND_COUNT] = {};
    uint32_t kinds = 0;
    for (int i = 0; i < squad->GetUnitCount(); ++i) {
        const int kind = squad->GetUnitKind(i);
        if (kind >= 0 && kind < UNIT_KIND_COUNT && !seen[kind]) {
            seen[kind] = true;
            ++kinds;
        }
    }
    const uint32_t threshold = gUnitsConfig ? gUnitsConfig->GetAchievementParams().Get(kDiversityAchievement) : 0;
    // Kinds 0, 0, 1 and 2 make three different kinds, which is enough for a threshold of 3. A
    // threshold of zero, as when there is no configuration, never sets the flag.
    diversityAchievementFlag_ = threshold > 0 && kinds >= threshold;
}

// Acts on the first trigger whose component has this name, ignoring case, and returns. Triggers
// without a component are passed over, and a name not found is logged.
bool SinglePlayerMission::SetTriggerActive(const char* name, bool active, bool refire)
{
    for (const SafePointer<Entity>& held : triggers_) {
        Entity* entity = held.Get();
        auto* component = entity ? dynamic_cast<TriggerParentClass*>(entity->GetDelegate()) : nullptr;
        if (component && name && strcasecmp(component->GetName().c_str(), name) == 0) {
            component->SetActive(active, refire);
            return true;
        }
    }
    gConsole.PrintErrorf(CHANNEL_LEVEL, "Unable to find trigger %s!", name ? name : "");
    return false;
}

// Appends the records of free places near a position to out, without clearing it first. A place is
// free when its entry is due and its tower is not standing. Two tower types are left out, and a
// place exactly on the radius is too.
void SinglePlayerMission::CollectTowerSpawnsInRadius(DynArray<TowerSpawnRecord>& out, const Vector& position,
                                                     float radius) const
{
    for (const ObjectiveEntry& entry : entries_) {
        if ((entry.deferred && !entry.deferredSpawned) || entry.alive)
            continue;
        const int type = entry.record.towerType;
        if (type == TOWER_RES || type == TOWER_LASER_BOSS)
            continue;
        if (GroundDistanceSquared(entry.record.position, position) < radius * radius)
            out.Add(entry.record);
    }
}

bool SinglePlayerMission::CanSpawnTower(int recordIndex) const
{
    return recordIndex >= 0 && recordIndex < entries_.Count() && !entries_[recordIndex].alive;
}

// Marks the entry alive as soon as its place is taken, so CanSpawnTower refuses the same place
// until it is freed.
void SinglePlayerMission::MarkTowerSpawnUsed(int recordIndex, bool used)
{
    SetObjectiveAlive(recordIndex, used);
}

// --- checkpoint ------------------------------------------------------------------------------------------

bool SinglePlayerMission::WriteState(FileWriter& out) const
{
    // ReadState reads these parts in the same order: trigger count and blocks, transporter byte
    // and state, entry count, then two bytes per entry. A change here needs the same change there.
    // After the first failed write, nothing more is written.
    bool ok = out.WriteValue(uint32_t(triggers_.Count()));
    // A trigger without a component keeps its place with an empty block.
    for (const SafePointer<Entity>& trigger : triggers_) {
        const Entity* entity = trigger.Get();
        const auto* component = entity ? dynamic_cast<const TriggerParentClass*>(entity->GetDelegate()) : nullptr;
        ok = ok && (component ? SolidSerializeToFileWriter(*component, out, 0) : out.WriteValue(uint32_t(0)));
    }
    const uint8_t present = transporter_ ? 1 : 0;
    ok = ok && out.WriteValue(present);
    if (transporter_)
        ok = ok && transporter_->WriteState(out);
    ok = ok && out.WriteValue(uint32_t(entries_.Count()));
    for (const ObjectiveEntry& entry : entries_) {
        const uint8_t bytes[2] = {uint8_t(entry.alive ? 1 : 0), uint8_t(entry.deferredSpawned ? 1 : 0)};
        ok = ok && out.Write(bytes, 2);
    }
    return ok;
}

// Reads what WriteState wrote into the scene that SetUp(true) has rebuilt. The counts must match
// that scene, because blocks and bytes are matched to triggers and entries by position alone. It
// returns false at the first mismatch or failed read.
bool SinglePlayerMission::ReadState(FileReader& in)
{
    uint32_t triggerCount = 0;
    if (!in.ReadValue(triggerCount) || triggerCount != uint32_t(triggers_.Count())) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "SinglePlayerMission: the checkpoint holds %u triggers, the scene %d",
                             triggerCount, triggers_.Count());
        return false;
    }
    // Each trigger's component is read into a new one, attached once the whole block has been read.
    std::vector<std::unique_ptr<TriggerParentClass>> components(triggerCount);
    for (uint32_t i = 0; i < triggerCount; ++i) {
        Entity* entity = triggers_[int(i)].Get();
        components[i].reset(CreateGameTrigger(dynamic_cast<VKTiPhoneTriggerEntity*>(entity), host_));
        if (components[i]) {
            if (!SolidDeserializeFromFileReader(*components[i], in, 0))
                return false;
            continue;
        }
        // A block this build has no component for is skipped whole.
        uint32_t size = 0;
        // The block begins with its size. A size larger than what is left in the file is refused
        // before any of it is read.
        if (!in.ReadValue(size) || size > in.GetRemaining())
            return false;
        // Reads the unwanted bytes in pieces of up to 256 into a small buffer: a block of 600
        // bytes takes 256, 256 and 88.
        for (uint32_t left = size; left > 0;) {
            uint8_t chunk[256];
            const uint32_t n = left < sizeof(chunk) ? left : uint32_t(sizeof(chunk));
            if (!in.Read(chunk, n))
                return false;
            left -= n;
        }
    }
    uint8_t present = 0;
    if (!in.ReadValue(present))
        return false;
    if (present) {
        if (!transporter_ || !transporter_->ReadState(in))
            return false;
    }
    uint32_t entryCount = 0;
    // Since SetUp leaves out markers not visible at the current difficulty, the count can differ
    // if the difficulty is not the one the checkpoint was saved with.
    if (!in.ReadValue(entryCount) || entryCount != uint32_t(entries_.Count()))
        return false;
    // The entries change only once all of them have been read.
    DynArray<uint8_t> states;
    states.Resize(int(entryCount * 2));
    if (entryCount > 0 && !in.Read(states.Data(), entryCount * 2))
        return false;
    // Two bytes per entry, alive first: entry 3 uses bytes 6 and 7.
    for (int i = 0; i < entries_.Count(); ++i) {
        entries_[i].alive = states[2 * i] != 0;
        entries_[i].deferredSpawned = states[2 * i + 1] != 0;
    }
    // Nothing below can fail, so the components are handed over here. Until now they belonged to
    // the local array, which deletes them on an early return; release passes each one to its
    // entity.
    for (uint32_t i = 0; i < triggerCount; ++i)
        if (Entity* entity = triggers_[int(i)].Get(); entity && components[i])
            entity->SetDelegate(components[i].release());
    return true;
}

// Any loss ends the chance of the diversity distinction. When noUnitLost_ is set, the loss of a
// single unit also fails a level that is still running.
void SinglePlayerMission::OnUnitLost()
{
    ClearDiversity();
    if (noUnitLost_ && result_ == MISSION_RUNNING)
        FailMission();
}
