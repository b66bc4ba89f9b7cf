/*
 * Creates, steps, looks up and removes the battle's towers, generators, shots, pickup drops, local
 * decoys, objective markers, scripted effects and boss, and answers cost and strength questions
 * about units. Update is the heart: it steps the boss, then towers and generators, then shots,
 * then drops, and closes up the emptied list slots afterwards. The lists hold safe pointers, so an
 * object may vanish in the middle of a step and leave a null slot that each loop has to test.
 * Scene entities changed during play are recorded first, so that Reset can put them back before it
 * destroys what the battle made. Area queries go through the entity manager's sector grid, not
 * through these lists.
 */
#include "game/gameplay/UnitFactory.h"

#include "game/gameplay/Abilities.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/Drop.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/SafePointerArrayProperty.h"
#include "game/gameplay/SceneEffectSwitch.h"
#include "game/gameplay/SpeechPlayer.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/TowersConfig.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/base/GameConsole.h"
#include "core/containers/ScratchArray.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/TemplateRegistry.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/ProceduralTargetingAnimation.h"
#include "sound/SoundEntriesContainer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <strings.h>

namespace {

// Kept squared because it is compared with Distance2XZ, which answers a squared distance: 10 units
// become 100.
constexpr float kDropClearRadius2 = 10.0f * 10.0f;
constexpr uint32_t kGunAnimationFlags = ANIMFLAG_GAMEPLAYTIME;
// The gun's rotation events: started and stopped at these squared speeds.
constexpr float kRotationStartSpeed = 1.0f;
// Lower than the start value on purpose. The squares stand for speeds of 1.0 and 0.8, so a gun
// wavering between the two neither starts nor stops its rotation sound again and again.
constexpr float kRotationStopSpeed = 0.64f;

// Without a loaded config the default entry answers, so the statistics methods below need no null
// test of their own.
const UnitsConfigEntryParams& EntryOf(int unitType)
{
    return gUnitsConfig ? *gUnitsConfig->GetEntryParams(unitType) : UnitsConfig::GetDefaultEntryParams();
}

// Limits a level to the number of upgrades the kind has. With three upgrades, level 2 stays 2 and
// level 7 becomes 3, so loops over the upgrades below the result and an access to upgrades[level -
// 1] for a result above 0 stay inside the list.
uint32_t CutLevel(const UnitsConfigEntryParams& entry, uint32_t upgradeLevel)
{
    const uint32_t count = uint32_t(entry.upgrades.Count());
    return upgradeLevel < count ? upgradeLevel : count;
}

// Destroys an entity and whatever it carries (a tower, its gameplay delegate).
void DestroyWithEntity(GameEntity* object)
{
    // The entity owns its gameplay delegate, so deleting the entity takes the object with it;
    // deleting the object as well would free it twice. Only an object that has no entity, such as
    // a tower still waiting to emerge, is deleted directly.
    if (Entity* entity = object->GetEntity())
        entity->DeleteMe();
    else
        delete object;
}

// Starts the aiming animation on one gun mount and answers null when the mesh cannot give one. It
// does not choose the axes or store the result; BindSceneEntity does both for the main and the
// second gun.
ProceduralTargetingAnimation* StartGunAnimation(GameEntity* gameEntity, MeshEntity* entity, const char* node, int gun,
                                                int rotor)
{
    ProceduralTargetingAnimation* animation = entity->StartProceduralTargetingAnimation(node, kGunAnimationFlags);
    if (!animation)
        return nullptr;
    animation->SetRotationSpeed(gameEntity->GetGunRotSpeed(), gameEntity->GetGunRotSpeed());
    // The height of the gun above its rotor, taken from the translation rows of the two nodes. A
    // gun at y 1.5 on a rotor at y 1.1 gives an offset of 0.4.
    animation->SetPitchOffset(entity->GetLocalHierarchyPosition(gun).v[3].y -
                              entity->GetLocalHierarchyPosition(rotor).v[3].y);
    // Only towers get rotation events, with the mesh entity as the listener; units turn their guns
    // without them.
    if (gameEntity->IsTower()) {
        animation->SetRotationCallbackListener(entity);
        animation->SetRotationCallbackSpeed(kRotationStartSpeed, kRotationStopSpeed);
    }
    return animation;
}

// The towers' state lies all over the heap and a large battle's does not
// stay in the caches from one step to the next, so the loop asks for the
// next towers' state a few towers ahead, one pointer further each tower
// nearer: the tower's line of its mesh pointer, the mesh's line of its
// controller pointer and matrix, the controller, the controller's lists.
// Only loads: what the steps do stays the same.
void PrefetchTowerState(const DynArray<SafePointer<Tower>>& list, int i)
{
    const int count = list.Count();
    // Each tower passes through four stages before its own step. Tower 14 has its entity slot
    // fetched while tower 10 is stepped, its animation slot at 11, its controller at 12 and its
    // lists at 13. Later stages follow pointers that the earlier ones asked for, so the distances
    // have to stay in this descending order.
    if (i + 4 < count)
        if (const Tower* tower = list[i + 4].Get())
            tower->PrefetchEntitySlot();
    if (i + 3 < count)
        if (const Tower* tower = list[i + 3].Get())
            if (const MeshEntity* entity = tower->GetMeshEntity())
                entity->PrefetchAnimationSlot();
    if (i + 2 < count)
        if (const Tower* tower = list[i + 2].Get())
            if (const MeshEntity* entity = tower->GetMeshEntity())
                entity->PrefetchAnimationController();
    if (i + 1 < count)
        if (const Tower* tower = list[i + 1].Get())
            if (const MeshEntity* entity = tower->GetMeshEntity())
                entity->PrefetchAnimationLists();
}

}  // namespace

// --- binding ------------------------------------------------------------------------------------------------------

void BindSceneEntity(GameEntity* gameEntity, MeshEntity* entity)
{
    // Everything from an earlier binding is cleared before the null test, so a call with a null
    // entity is a plain unbind: node indices go back to -1 and no gun animation stays referenced.
    gameEntity->entity_.Set(entity);
    gameEntity->mainGun_.Set(nullptr);
    gameEntity->secondGun_.Set(nullptr);
    gameEntity->hasSecondGun_ = false;
    gameEntity->gunNode_ = -1;
    gameEntity->hitNode_ = -1;
    gameEntity->shadowNode_ = -1;
    if (!entity)
        return;
    // Aiming animations left on the mesh from an earlier binding are stopped first; otherwise a
    // second bind would start new ones beside them.
    entity->StopAllAnimations("Roto", 0.0f);
    entity->StopAllAnimations("Roto2", 0.0f);
    const int gun = entity->GetHierarchySubobjectIndex("LUFA");
    const int secondGun = entity->GetHierarchySubobjectIndex("LUFA_2");
    const int rotor = entity->GetHierarchySubobjectIndex("ROTO");
    const int secondRotor = entity->GetHierarchySubobjectIndex("ROTO_2");
    // Stored even when no aiming animation starts below, so an object that does not turn its gun
    // still knows its gun node.
    gameEntity->gunNode_ = gun;
    // The main gun needs both nodes and an object that turns its gun. A mesh lacking either node
    // keeps mainGun_ null.
    if (gun >= 0 && rotor >= 0 && gameEntity->TurnsGun()) {
        if (ProceduralTargetingAnimation* animation = StartGunAnimation(gameEntity, entity, "Roto", gun, rotor)) {
            animation->EnableAxis(gameEntity->gunPitchAxis_, gameEntity->gunYawAxis_);
            gameEntity->mainGun_.Set(animation);
        }
    }
    // The second mount is judged by its nodes alone, and hasSecondGun_ becomes true only once its
    // animation has really started, so the flag implies a set secondGun_ at that moment.
    if (secondGun >= 0 && secondRotor >= 0) {
        if (ProceduralTargetingAnimation* animation =
                StartGunAnimation(gameEntity, entity, "Roto2", secondGun, secondRotor)) {
            animation->EnableAxis(gameEntity->gunPitchAxis_, gameEntity->gunYawAxis_);
            gameEntity->secondGun_.Set(animation);
            gameEntity->hasSecondGun_ = true;
        }
    }
    gameEntity->hitNode_ = entity->GetHierarchySubobjectIndex("CEL");
    gameEntity->shadowNode_ = entity->GetHierarchySubobjectIndex("SHADOW");
}

// --- construction and reflection ---------------------------------------------------------------------------------

UnitFactory::UnitFactory()
{
    // Room taken up front so that ordinary battles seldom make the list grow while it is being
    // stepped. It is no limit: the list can still grow past 128.
    towers_.Reserve(128);
    drops_.Reserve(4);
}

UnitFactory::~UnitFactory()
{
    Reset(false);
}

// Towers, generators, drops, local decoys and the marker visibility are reflected. Shots, the
// boss, markers, scripted effects, switches and the records of tracked entities are not. Meshes
// are not covered either: RefreshAfterLoad builds them again from the restored types.
TOVRIN_CLASS_DESCRIPTOR(UnitFactory, "UnitFactory", ReflectionRoot)
{
    using C = UnitFactory;
    descriptor->AddProperty(MakeSafePointerArrayProperty("Towers", &C::towers_));
    descriptor->AddProperty(MakeSafePointerArrayProperty("Generators", &C::generators_));
    descriptor->AddProperty(MakeSafePointerArrayProperty("Drops", &C::drops_));
    descriptor->AddProperty(MakeSafePointerArrayProperty("LocalDecoy", &C::localDecoys_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("PresentMarker", &C::presentMarker_));
}

// --- the step
// ---------------------------------------------------------------------------------------------------------

void UnitFactory::StepShots(BattleShotList list)
{
    // A shot answers 1 from its step when it is done and is then deleted here. Its slot only
    // becomes null; Update closes up the projectile list at the end of the step.
    for (SafePointer<BattleShot>& slot : shots_[list]) {
        if (BattleShot* shot = slot.Get()) {
            if (shot->Update() == 1) {
                slot.Set(nullptr);
                delete shot;
            }
        }
    }
}

void UnitFactory::Update()
{
    gBattleEventLog.BeginStep();
    // Tells RemoveTower that the tower lists are being walked by index, so it must leave them
    // uncompacted until the flag drops again.
    stepping_ = true;
    CompactSafeList(scriptedEffects_);
    // The boss goes before the towers, so towers stepped afterwards see what it did in this same
    // step.
    if (boss_)
        boss_->Update();
    for (DynArray<SafePointer<Tower>>* list : {&towers_, &generators_}) {
        // A step may add towers: the bound is read again after each.
        for (int i = 0; i < list->Count(); ++i) {
            PrefetchTowerState(*list, i);
            // Fetched anew for every index, never kept from an earlier pass: another tower's step
            // may have destroyed this one or made the list move its storage.
            Tower* tower = (*list)[i].Get();
            if (!tower)
                continue;
            tower->Update();
            // A tower that burned to death is gone; one that could not
            // emerge is deleted here.
            if (Tower* still = (*list)[i].Get(); still && still->IsDiscarded())
                DestroyWithEntity(still);
        }
    }
    // Shots come after the towers, so one that a tower adds in this step also gets its first
    // update in this step.
    for (int list = 0; list < SHOTLIST_COUNT; ++list)
        StepShots(BattleShotList(list));
    for (SafePointer<Drop>& slot : drops_) {
        if (Drop* drop = slot.Get()) {
            if (drop->Update() == 1) {
                // The slot is emptied before the delete, so nothing run by the drop's destructor
                // can find the dying drop through this list.
                slot.Set(nullptr);
                delete drop;
            }
        }
    }
    // Lowered before the lists are closed up, since no index into them is in use any more. From
    // here on RemoveTower compacts at once again.
    stepping_ = false;
    CompactSafeList(towers_);
    CompactSafeList(shots_[SHOTLIST_PROJECTILES]);
    CompactSafeList(drops_);
}

// --- reset
// ---------------------------------------------------------------------------------------------------------------

void UnitFactory::ResetTrackedEntities()
{
    // Puts every recorded scene entity back to its state at the first TrackSceneEntity call:
    // location, visibility and ghost mode. Entities destroyed since then read as null and are
    // passed over.
    for (TrackedSceneEntity& record : tracked_) {
        Entity* entity = record.entity.Get();
        if (!entity)
            continue;
        entity->SetGlobalLocationMatrix(record.location);
        if (record.visible)
            entity->Show(true);
        else
            entity->Hide(true);
        if (record.ghost)
            entity->RaiseFlag(ENTITYFLAG_GHOSTMODE, true);
        else
            entity->ClearFlag(ENTITYFLAG_GHOSTMODE, true);
        // Only meshes can carry the "root" animation that PlaySceneEntityAnimation starts. It is
        // stopped so that it does not go on moving the entity away from the location just
        // restored.
        if (EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_MESH))
            static_cast<MeshEntity*>(entity)->StopAllAnimations("root", 0.0f);
    }
    tracked_.Resize(0);
}

// Only destroys the objects; the caller empties the list. Reset does so with Resize(0) for both
// tower lists.
void UnitFactory::DestroyTowers(DynArray<SafePointer<Tower>>& list)
{
    for (SafePointer<Tower>& slot : list)
        if (Tower* tower = slot.Get())
            DestroyWithEntity(tower);
}

// Deletes the shots of every list, finished or not, and gives the storage back. Deleting the null
// of an emptied slot does nothing.
void UnitFactory::DeleteShots()
{
    for (DynArray<SafePointer<BattleShot>>& list : shots_) {
        for (SafePointer<BattleShot>& slot : list)
            delete slot.Get();
        list.Release();
    }
}

void UnitFactory::DeleteDrops()
{
    for (SafePointer<Drop>& slot : drops_)
        delete slot.Get();
    drops_.Release();
}

void UnitFactory::DeleteLocalDecoys()
{
    for (SafePointer<LocalDecoy>& slot : localDecoys_)
        delete slot.Get();
    localDecoys_.Release();
}

// The switches are plain pointers owned by this class, so each is deleted here exactly once.
// Callers that want their effects in a definite state must set it before, as Reset does.
void UnitFactory::DeleteSceneEffectSwitches()
{
    for (SceneEffectSwitch* record : switches_)
        delete record;
    switches_.Release();
}

// Brings the battle back to empty; the destructor runs it too, so it has to cope with lists that
// are already empty. Local decoys go before the tracked entities are restored, because both can
// concern entities of the scene that outlive the battle. With keepSwitchesOff the scene effects
// end switched off, otherwise switched on.
void UnitFactory::Reset(bool keepSwitchesOff)
{
    gAbilities.Clear();
    for (SafePointer<Entity>& slot : scriptedEffects_)
        if (Entity* effect = slot.Get())
            effect->DeleteMe();
    scriptedEffects_.Release();
    DeleteLocalDecoys();
    ResetTrackedEntities();
    // The switches act on scene effects that remain after the reset, so the final state must be
    // applied while the records still exist. The next call deletes them.
    for (SceneEffectSwitch* record : switches_)
        record->SetState(!keepSwitchesOff, true);
    DeleteSceneEffectSwitches();
    presentMarker_ = true;
    DestroyTowers(towers_);
    DeleteDrops();
    DeleteShots();
    DestroyTowers(generators_);
    for (SafePointer<Entity>& slot : objectiveMarkers_)
        if (Entity* marker = slot.Get())
            marker->DeleteMe();
    towers_.Resize(0);
    objectiveMarkers_.Resize(0);
    generators_.Resize(0);
    if (gSpeechPlayer)
        gSpeechPlayer->Reset();
    // The active abilities of the level go with the game application's own reset.
    delete boss_;
    // Cleared because Update, SetBoss and the decoy and load calls all test this pointer, and a
    // later Reset would otherwise delete the boss a second time.
    boss_ = nullptr;
    gBattleEventLog.ResetSteps();
}

// --- creation
// -------------------------------------------------------------------------------------------------------------

Tower* UnitFactory::CreateTower(int towerType, const NameString* shaderPreset)
{
    auto* tower = new Tower();
    // A tower enters the list only after its set-up succeeded, so a failed template leaves nothing
    // behind and the caller gets null.
    if (!tower->InitForType(towerType, false, shaderPreset)) {
        delete tower;
        return nullptr;
    }
    tower->UpdateShadow();
    towers_.Add(SafePointer<Tower>(tower));
    return tower;
}

// Adds a tower without calling InitForType: it has a delay and a spawn record but no mesh yet, and
// its own steps bring it up later. Code walking towers_ must therefore expect towers whose
// GetEntity is null.
Tower* UnitFactory::CreateSpawnedTower(int towerType, float delaySeconds, const TowerSpawnRecord& record)
{
    auto* tower = new Tower();
    tower->ClearSpawnState();
    tower->SetEmergenceDelay(delaySeconds);
    // The record is copied because the type asked for replaces the one in the record, and the
    // caller's record is const and may serve for further towers.
    TowerSpawnRecord copy = record;
    copy.towerType = towerType;
    tower->SetMissionSpawnRecord(copy);
    if (!record.name.IsEmpty())
        tower->SetName(record.name);
    towers_.Add(SafePointer<Tower>(tower));
    return tower;
}

// The endless counterpart of CreateSpawnedTower: the same waiting state, but with an endless
// record and without a name being set.
Tower* UnitFactory::CreateSpawnedEndlessTower(int towerType, float delaySeconds, const EndlessTowerRecord& record)
{
    auto* tower = new Tower();
    tower->ClearSpawnState();
    tower->SetEmergenceDelay(delaySeconds);
    EndlessTowerRecord copy = record;
    copy.towerType = towerType;
    tower->SetEndlessSpawnRecord(copy);
    towers_.Add(SafePointer<Tower>(tower));
    return tower;
}

// Same set-up as an endless tower with no delay, but kept in generators_. Generators are stepped
// and reset like towers, yet FindTower, CountTowersOfType, StopTowers and HealTowersInRadius do
// not see them.
Tower* UnitFactory::CreateGenerator(int towerType, const EndlessTowerRecord& record)
{
    auto* tower = new Tower();
    tower->ClearSpawnState();
    tower->SetEmergenceDelay(0.0f);
    EndlessTowerRecord copy = record;
    copy.towerType = towerType;
    tower->SetEndlessSpawnRecord(copy);
    generators_.Add(SafePointer<Tower>(tower));
    return tower;
}

void UnitFactory::AddShot(BattleShotList list, BattleShot* shot)
{
    // A null shot or a list outside the enum is ignored. An accepted shot belongs to the factory
    // from then on and is deleted by StepShots or DeleteShots.
    if (shot && list >= 0 && list < SHOTLIST_COUNT)
        shots_[list].Add(SafePointer<BattleShot>(shot));
}

// Drops of an unknown pickup type are silently refused. A negative markerIndex means a drop bound
// to no marker, of which there can be several at once.
void UnitFactory::CreateDrop(int pickupType, const Vector& position, float delaySeconds, int markerIndex)
{
    if (pickupType < 0 || pickupType >= Drop::kPickupTypeCount)
        return;
    if (markerIndex >= 0) {
        // Grows the table with empty slots until the index fits: with 2 slots and marker 5, four
        // are added and slot 5 is the last.
        while (dropsByMarker_.Count() <= markerIndex)
            dropsByMarker_.Add(SafePointer<Drop>());
        // One living drop per marker. Once that drop has been deleted its slot reads null and the
        // marker can be used again.
        if (dropsByMarker_[markerIndex].Get())
            return;
    }
    auto* drop = new Drop(pickupType, position, delaySeconds, markerIndex, nullptr);
    drops_.Add(SafePointer<Drop>(drop));
    if (markerIndex >= 0)
        dropsByMarker_[markerIndex].Set(drop);
    gBattleEventLog.Record("drop type=%d at=%s", pickupType, BattleEventLog::FormatPosition(position).c_str());
}

// Makes a drop that belongs to a unit and hands it back, so the unit can follow it. It is bound to
// no marker, and its state is set to delivering at once. The factory still owns it: it is stepped
// and deleted through drops_ like the others.
Drop* UnitFactory::CreateUnitDrop(int pickupType, const Vector& position, GameEntity* sourceUnit)
{
    // A SUPPLY unit's drop counts for an achievement of the player's
    // profile, which the battle does not reach yet.
    auto* drop = new Drop(pickupType, position, -0.1f, -1, sourceUnit);
    drop->SetState(DROPSTATE_DELIVERING);
    drops_.Add(SafePointer<Drop>(drop));
    return drop;
}

LocalDecoy* UnitFactory::GetLocalDecoy(const NameString& name, bool create, bool withHealthBar)
{
    // A decoy already known by this name is returned as it is, whatever create and withHealthBar
    // say, so asking twice neither makes a second object nor adds a second bar.
    for (const SafePointer<LocalDecoy>& slot : localDecoys_)
        if (LocalDecoy* decoy = slot.Get(); decoy && decoy->GetName() == name)
            return decoy;
    if (!create)
        return nullptr;
    Entity* entity = gEntityManager.FindEntityByName(name.c_str());
    // Only a mesh of the scene can become a decoy, because the binding below looks up gun and hit
    // nodes in its hierarchy.
    if (!entity || !EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_MESH))
        return nullptr;
    entity->Show(false);
    auto* decoy = new LocalDecoy();
    decoy->SetName(name);
    // Bound in both directions: the decoy learns its mesh here and the entity learns its delegate
    // in the next line. The area queries find game entities through the delegate, so a decoy
    // without it would not be found.
    BindSceneEntity(decoy, static_cast<MeshEntity*>(entity));
    entity->SetDelegate(decoy);
    if (withHealthBar)
        if (BattleHost* host = GetBattleHost())
            host->AddHealthBar(decoy, 8.0f, 1.0f, 1);
    localDecoys_.Add(SafePointer<LocalDecoy>(decoy));
    gBattleEventLog.Record("created %s LOCAL_DECOY hp=%.1f at=%s", decoy->GetLogName(), double(decoy->GetHP()),
                           BattleEventLog::FormatPosition(entity->GetGlobalPosition()).c_str());
    return decoy;
}

// Answers the marker's index, or -1 when the entity or the template is missing. The marker takes
// the name of the entity it marks, which is how a repeated request finds the existing one and how
// RemoveObjectiveMarker finds it later.
int UnitFactory::AddObjectiveMarker(const char* entityName)
{
    for (int i = 0; i < objectiveMarkers_.Count(); ++i) {
        const Entity* marker = objectiveMarkers_[i].Get();
        if (marker && entityName && marker->GetName() && std::strcmp(marker->GetName(), entityName) == 0) {
            gConsole.PrintWarningf(CHANNEL_SCRIPT, "Objective marker for entity %s is already added.", entityName);
            return i;
        }
    }
    Entity* entity = gEntityManager.FindEntityByName(entityName);
    if (!entity) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT, "Entity not found: %s", entityName ? entityName : "");
        return -1;
    }
    if (!BattleEffects::TemplateExists(kObjectiveMarkerTemplate))
        return -1;
    Entity* marker = gEntityManager.CreateEntityInGame(kObjectiveMarkerTemplate, nullptr);
    if (!marker)
        return -1;
    marker->SetName(entityName);
    marker->SetGlobalPosition(entity->GetGlobalPosition());
    objectiveMarkers_.Add(SafePointer<Entity>(marker));
    return objectiveMarkers_.Count() - 1;
}

void UnitFactory::CreateTowerObjectiveMarkers()
{
    // Without a mission there are no objectives to mark, and testing the template once spares a
    // failing creation for each tower.
    if (!gGameSession || !gGameSession->HasMission() || !BattleEffects::TemplateExists(kObjectiveMarkerTemplate))
        return;
    int number = 0;
    for (const SafePointer<Tower>& slot : towers_) {
        Tower* tower = slot.Get();
        Entity* entity = tower ? tower->GetEntity() : nullptr;
        // Towers still waiting to emerge have no entity and so no position to place a marker at;
        // they are passed over.
        if (!tower || !tower->IsObjective() || !entity)
            continue;
        Entity* marker = gEntityManager.CreateEntityInGame(kObjectiveMarkerTemplate, nullptr);
        if (!marker)
            continue;
        marker->SetGlobalPosition(entity->GetGlobalPosition());
        objectiveMarkers_.Add(SafePointer<Entity>(marker));
        tower->SetObjectiveMarkerIndex(number++);
    }
}

void UnitFactory::AddScriptedEffect(Entity* effect)
{
    if (effect)
        scriptedEffects_.Add(SafePointer<Entity>(effect));
}

void UnitFactory::AddSceneEffectSwitch(SFXEntity* effect)
{
    if (effect)
        switches_.Add(new SceneEffectSwitch(effect));
}

// Takes ownership of the boss and deletes the one before it. Passing the current boss again must
// not delete it, hence the comparison; passing null removes the boss.
void UnitFactory::SetBoss(BattleBoss* boss)
{
    if (boss_ != boss)
        delete boss_;
    boss_ = boss;
}

// Binary search in the records, which are sorted by entity address. Answers the index of the
// entity when found, else the index at which inserting it keeps the order.
int UnitFactory::FindTrackedIndex(const Entity* entity, bool& found) const
{
    int low = 0;
    int high = tracked_.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        // std::less gives a total order for unrelated pointers, which the plain < operator does
        // not promise. TrackSceneEntity inserts by this same order.
        if (std::less<const Entity*>()(tracked_[middle].entity.Get(), entity))
            low = middle + 1;
        else
            high = middle;
    }
    found = low < tracked_.Count() && tracked_[low].entity.Get() == entity;
    return low;
}

// Records an entity's state before the battle changes it and answers its index. A second call
// keeps the first record, so Reset goes back to the original state and not to a later one. The
// index holds only until the next call, which may remove or insert records.
int UnitFactory::TrackSceneEntity(Entity* entity)
{
    if (!entity)
        return -1;
    // Records of entities gone since hold null and would break the order.
    for (int i = tracked_.Count() - 1; i >= 0; --i)
        if (!tracked_[i].entity.Get())
            tracked_.RemoveAt(i);
    bool found = false;
    const int index = FindTrackedIndex(entity, found);
    if (found)
        return index;
    TrackedSceneEntity record;
    record.location = entity->GetGlobalLocationMatrix();
    record.guid = entity->GetGUID();
    record.entity.Set(entity);
    record.visible = !entity->IsHidden();
    record.ghost = entity->IsGhostMode();
    record.stamp = BattleClock::GameNow();
    tracked_.Insert(index, record);
    return index;
}

void UnitFactory::PlaySceneEntityAnimation(Entity* entity, const NameString& animation)
{
    if (!entity)
        return;
    // Tracking comes before the animation starts, so the recorded location is the one from before
    // any movement. The entity is not null here, so the index is valid.
    const int index = TrackSceneEntity(entity);
    tracked_[index].animation = animation;
    tracked_[index].stamp = BattleClock::GameNow();
    if (EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_MESH))
        static_cast<MeshEntity*>(entity)->StartAnimation("root", animation.c_str(), nullptr);
}

// --- lookup
// ------------------------------------------------------------------------------------------------------------------

Drop* UnitFactory::GetDrop(int index) const
{
    return index >= 0 && index < drops_.Count() ? drops_[index].Get() : nullptr;
}

// The counterpart of GetDrop, and -1 for null or a drop not in the list. The index counts null
// slots as well, so it holds only until the list is next closed up.
int UnitFactory::FindDropIndex(const Drop* drop) const
{
    if (!drop)
        return -1;
    for (int i = 0; i < drops_.Count(); ++i)
        if (drops_[i].Get() == drop)
            return i;
    return -1;
}

Tower* UnitFactory::GetTower(int index) const
{
    return index >= 0 && index < towers_.Count() ? towers_[index].Get() : nullptr;
}

Tower* UnitFactory::GetGenerator(int index) const
{
    return index >= 0 && index < generators_.Count() ? generators_[index].Get() : nullptr;
}

Entity* UnitFactory::GetObjectiveMarker(int index) const
{
    return index >= 0 && index < objectiveMarkers_.Count() ? objectiveMarkers_[index].Get() : nullptr;
}

Tower* UnitFactory::FindTower(const NameString& name) const
{
    for (const SafePointer<Tower>& slot : towers_)
        if (Tower* tower = slot.Get(); tower && tower->GetName() == name)
            return tower;
    return nullptr;
}

// Counts towers of the list that are still waiting to emerge too, since no entity is asked for.
int UnitFactory::CountTowersOfType(int towerType) const
{
    int count = 0;
    for (const SafePointer<Tower>& slot : towers_)
        if (const Tower* tower = slot.Get(); tower && int(tower->GetType()) == towerType)
            ++count;
    return count;
}

SceneEffectSwitch* UnitFactory::FindSceneEffectSwitch(const NameString& name) const
{
    for (SceneEffectSwitch* record : switches_)
        if (record->GetName() == name)
            return record;
    return nullptr;
}

int UnitFactory::CountActiveLocalDecoys() const
{
    int count = 0;
    for (const SafePointer<LocalDecoy>& slot : localDecoys_)
        if (const LocalDecoy* decoy = slot.Get(); decoy && decoy->IsActive())
            ++count;
    return count;
}

// --- removal and state changes
// ---------------------------------------------------------------------------------------------------

void UnitFactory::RemoveTower(Entity* towerEntity)
{
    if (towerEntity)
        gEntityManager.DestroyEntity(towerEntity);
    // While the towers step, a tower burnt to death in its own step leaves
    // its slot empty: closing up there would skip the next tower's step.
    // The update closes the list up at its end.
    if (stepping_)
        return;
    CompactSafeList(towers_);
    CompactSafeList(generators_);
}

// Ends the first drop that this object brought and removes its pickup at once. The drop itself
// stays in the list until its own step reports it done, so pointers to it do not dangle here.
void UnitFactory::RemoveDropOfEntity(const GameEntity* source)
{
    if (!source)
        return;
    for (const SafePointer<Drop>& slot : drops_) {
        if (Drop* drop = slot.Get(); drop && drop->GetSource() == source) {
            drop->SetState(DROPSTATE_FINISHED);
            drop->DestroyPickup();
            return;
        }
    }
}

// Finishes every drop within 10 units on the ground plane; height plays no part. Deletion is left
// to Update.
void UnitFactory::RemoveDropsNear(const Vector& position)
{
    for (const SafePointer<Drop>& slot : drops_)
        if (Drop* drop = slot.Get(); drop && drop->GetPosition().Distance2XZ(position) <= kDropClearRadius2)
            drop->SetState(DROPSTATE_FINISHED);
}

bool UnitFactory::CollectDropNear(const Vector& position, float radius)
{
    Drop* nearest = nullptr;
    // Starting at the squared radius makes one comparison do two jobs: it rejects drops out of
    // reach and then keeps the nearest. With radius 5, squared distances of 30, 16 and 9 are
    // rejected, taken and taken, so the last one wins.
    float best = radius * radius;
    for (const SafePointer<Drop>& slot : drops_) {
        Drop* drop = slot.Get();
        // Drops still falling or already being collected do not count, so the same drop cannot be
        // collected twice.
        if (!drop || drop->GetState() != DROPSTATE_LANDED)
            continue;
        const float distance = drop->GetPosition().Distance2XZ(position);
        if (distance < best) {
            best = distance;
            nearest = drop;
        }
    }
    if (!nearest)
        return false;
    // A drop carried by a switched-off tank cannot be taken.
    const GameEntity* source = nearest->GetSource();
    if (source && source->IsUnit() && source->GetType() == UNIT_TANK_A_BIG && !source->IsReadyAsTarget())
        return false;
    // The "LittleCollector" statistic belongs to the player's profile, which
    // the battle does not reach yet.
    nearest->SetState(DROPSTATE_COLLECTING);
    return true;
}

// Removes one decoy by name. The scene entity is only hidden, not destroyed, so it can be bound
// again by a later GetLocalDecoy.
void UnitFactory::RemoveLocalDecoy(const NameString& name)
{
    for (int i = 0; i < localDecoys_.Count(); ++i) {
        LocalDecoy* decoy = localDecoys_[i].Get();
        if (!decoy || decoy->GetName() != name)
            continue;
        decoy->SetActive(false);
        if (Entity* entity = decoy->GetEntity())
            entity->Hide(true);
        delete decoy;
        // The delete has turned the slot null, and closing up shifts the list; returning right
        // after keeps the loop from going on with a stale index.
        CompactSafeList(localDecoys_);
        return;
    }
}

void UnitFactory::ClearLocalDecoyEffects()
{
    for (const SafePointer<LocalDecoy>& slot : localDecoys_) {
        if (LocalDecoy* decoy = slot.Get()) {
            decoy->SetInSmoke(false);
            decoy->SetCloaked(false);
            decoy->SetBoosted(false);
        }
    }
}

// Offers the decoy to each tower except the vacuum and damper types, and to the boss. Whether it
// becomes a target is up to the receiver.
void UnitFactory::OfferDecoyToTowers(GameEntity* decoy)
{
    for (int i = 0; i < towers_.Count(); ++i) {
        Tower* tower = towers_[i].Get();
        if (tower && tower->GetType() != TOWER_VACUUM && tower->GetType() != TOWER_DAMPER)
            tower->OfferDecoy(decoy);
    }
    if (boss_)
        boss_->OfferDecoy(decoy);
}

void UnitFactory::HealTowersInRadius(const Vector& centre, float radius, const Tower* except)
{
    // A share of each tower's maximum, not of its current hit points; without a config nothing is
    // healed.
    const float heal = gTowersConfig ? gTowersConfig->GetVacuumConfig().towersHealHPPerc : 0.0f;
    for (const SafePointer<Tower>& slot : towers_) {
        Tower* tower = slot.Get();
        const Entity* entity = tower ? tower->GetEntity() : nullptr;
        if (!tower || tower == except || !entity)
            continue;
        // Capped at the maximum. With a share of 0.1 and 500 maximum hit points, a tower at 400
        // goes to 450 and one at 470 stops at 500. The radius is squared to match Distance2XZ.
        if (entity->GetGlobalPosition().Distance2XZ(centre) < radius * radius)
            tower->SetHP(std::min(tower->GetMaxHP(), tower->GetHP() + heal * tower->GetMaxHP()));
    }
}

void UnitFactory::StopTowers()
{
    for (int i = 0; i < towers_.Count(); ++i)
        if (Tower* tower = towers_[i].Get())
            tower->ResetTargeting();
}

void UnitFactory::EmergeWaitingTowers()
{
    for (int i = 0; i < towers_.Count(); ++i)
        if (Tower* tower = towers_[i].Get())
            tower->EmergeIfWaiting();
}

// Completes a restored battle: the saved properties bring back the objects, and this gives them
// their meshes and visuals.
void UnitFactory::RefreshAfterLoad()
{
    for (DynArray<SafePointer<Tower>>* list : {&towers_, &generators_}) {
        for (int i = 0; i < list->Count(); ++i) {
            Tower* tower = (*list)[i].Get();
            // Towers that already have an entity are left alone, so calling this again does not
            // build a second mesh.
            if (!tower || tower->GetEntity())
                continue;
            // The second argument marks a restore, and no shader preset is passed. The shadow is
            // updated only when a mesh was really made.
            if (tower->InitForType(int(tower->GetType()), true, nullptr))
                tower->UpdateShadow();
        }
    }
    for (const SafePointer<Drop>& slot : drops_)
        if (Drop* drop = slot.Get())
            drop->RefreshVisuals();
    if (boss_)
        boss_->RefreshAfterLoad();
}

// Removes the first marker of that name, ignoring case, and takes its slot out of the list.
void UnitFactory::RemoveObjectiveMarker(const char* entityName)
{
    if (!entityName)
        return;
    for (int i = 0; i < objectiveMarkers_.Count(); ++i) {
        Entity* marker = objectiveMarkers_[i].Get();
        if (marker && marker->GetName() && strcasecmp(marker->GetName(), entityName) == 0) {
            marker->DeleteMe();
            objectiveMarkers_.RemoveAt(i);
            return;
        }
    }
}

void UnitFactory::RemoveObjectiveMarkerAt(int index)
{
    if (index < 0 || index >= objectiveMarkers_.Count())
        return;
    if (Entity* marker = objectiveMarkers_[index].Get())
        marker->DeleteMe();
    // The slot is kept and only emptied, so the indices of the markers behind it, which towers and
    // callers may hold, stay as they are.
    objectiveMarkers_[index].Set(nullptr);
}

void UnitFactory::SetObjectiveMarkersVisible(bool visible)
{
    // Nothing to do when the flag already has this value, so markers are touched only on a real
    // change.
    if (visible == presentMarker_)
        return;
    presentMarker_ = visible;
    for (const SafePointer<Entity>& slot : objectiveMarkers_) {
        if (Entity* marker = slot.Get()) {
            if (visible)
                marker->Show(true);
            else
                marker->Hide(true);
        }
    }
}

void UnitFactory::PlayLaserBossTowerAnimation(const char* name, const AnimationParams* params)
{
    for (const SafePointer<Tower>& slot : towers_)
        if (Tower* tower = slot.Get(); tower && tower->GetType() == TOWER_LASER_BOSS)
            if (MeshEntity* entity = tower->GetMeshEntity())
                entity->StartAnimation("root", name, params);
}

// Starts "CLOSED" with no attack time and an offset of 1, whereas OpenLaserBossTowers plays
// "OPENING" with the default parameters.
void UnitFactory::CloseLaserBossTowers()
{
    AnimationParams params;
    params.attackTime = 0.0f;
    params.startTimeOffset = 1.0f;
    PlayLaserBossTowerAnimation("CLOSED", &params);
}

void UnitFactory::OpenLaserBossTowers()
{
    AnimationParams params;
    PlayLaserBossTowerAnimation("OPENING", &params);
}

void UnitFactory::OnLaserBossTowerDestroyed(Tower* tower)
{
    if (boss_)
        boss_->OnLaserBossTowerDestroyed(tower);
}

// --- unit statistics
// -------------------------------------------------------------------------------------------------------

uint32_t UnitFactory::GetUnitCost(int unitType) const
{
    return EntryOf(unitType).resourcesCost;
}

// The price of one step, not the sum: level 0 is the purchase itself and level n is upgrade n - 1.
// Levels beyond the list give the price of the last upgrade.
uint32_t UnitFactory::GetUnitLevelCost(int unitType, uint32_t upgradeLevel) const
{
    const UnitsConfigEntryParams& entry = EntryOf(unitType);
    const uint32_t level = CutLevel(entry, upgradeLevel);
    return level == 0 ? entry.resourcesCost : entry.upgrades[int(level - 1)].resourcesCost;
}

// What the unit is worth now: the purchase and every upgrade up to its level, scaled by its
// remaining health and rounded down. A cost of 100 with upgrades of 50 and 80 at level 2 makes
// 230; at half health the answer is 115.
uint32_t UnitFactory::GetUnitValue(const Unit* unit) const
{
    // Written as a negated comparison so that a maximum of zero, a negative one and NaN all answer
    // 0 before the division further down.
    if (!unit || !(unit->GetMaxHP() > 0.0f))
        return 0;
    const int kind = int(unit->GetType());
    const uint32_t level = CutLevel(EntryOf(kind), unit->GetUpgradeLevel());
    uint64_t invested = 0;
    for (uint32_t l = 0; l <= level; ++l)
        invested += GetUnitLevelCost(kind, l);
    const float fraction = std::clamp(unit->GetHP() / unit->GetMaxHP(), 0.0f, 1.0f);
    return uint32_t(float(invested) * fraction);
}

const char* UnitFactory::GetUnitName(int unitType) const
{
    return EntryOf(unitType).name.c_str();
}

// Damage per second at a level. Each bonus is a share of the base damage, so bonuses add and do
// not compound: base 100 with 0.1 and 0.2 gives 130, and at an interval of 0.5 seconds 260.
float UnitFactory::GetUnitFirePower(int unitType, uint32_t upgradeLevel) const
{
    const UnitsConfigEntryParams& entry = EntryOf(unitType);
    // A kind with no shot interval does not fire in this sense; the test also keeps the division
    // below from dividing by zero.
    if (entry.shotInterval <= 0.0f)
        return 0.0f;
    float damage = entry.damage;
    const uint32_t level = CutLevel(entry, upgradeLevel);
    for (uint32_t i = 0; i < level; ++i)
        damage += entry.upgrades[int(i)].damagePercentage * entry.damage;
    return damage / entry.shotInterval;
}

// Adds bonuses in the same way as GetUnitFirePower, each a share of the base: 200 with two
// upgrades of 0.25 gives 300, not 312.5.
float UnitFactory::GetUnitHP(int unitType, uint32_t upgradeLevel) const
{
    const UnitsConfigEntryParams& entry = EntryOf(unitType);
    float hp = entry.hp;
    const uint32_t level = CutLevel(entry, upgradeLevel);
    for (uint32_t i = 0; i < level; ++i)
        hp += entry.upgrades[int(i)].hpPercentage * entry.hp;
    return hp;
}

// Shield bonuses are absolute points, unlike the shares used for damage and hit points. The base
// comes from the shared shielder parameters whatever the kind, so the answer means something only
// for a kind that gives a shield.
float UnitFactory::GetUnitShield(int unitType, uint32_t upgradeLevel) const
{
    const UnitsConfigEntryParams& entry = EntryOf(unitType);
    float shield = gUnitsConfig ? gUnitsConfig->GetShielderParams().supportHP : 0.0f;
    const uint32_t level = CutLevel(entry, upgradeLevel);
    for (uint32_t i = 0; i < level; ++i)
        shield += entry.upgrades[int(i)].shieldBonus;
    return shield;
}

uint32_t UnitFactory::GetUnitUpgradeCount(int unitType) const
{
    return uint32_t(EntryOf(unitType).upgrades.Count());
}

// Translates a hero's name to its ability kind without regard to case. Null and unknown names both
// give ABILITY_NONE.
int UnitFactory::GetHeroAbilityKind(const char* name)
{
    static const struct {
        const char* name;
        int kind;
    } kHeroes[] = {
        {"HEAL_HERO", ABILITY_REPAIR}, {"SMOKE_HERO", ABILITY_SMOKE},       {"CLOAK_HERO", ABILITY_CLOAK},
        {"BOOST_HERO", ABILITY_BOOST}, {"DECOY_HERO", ABILITY_DECOY},       {"AIRSTRIKE_HERO", ABILITY_AIRSTRIKE},
        {"EMP_HERO", ABILITY_EMP},     {"SLOWDOWN_HERO", ABILITY_SLOWDOWN},
    };
    if (!name)
        return ABILITY_NONE;
    for (const auto& hero : kHeroes)
        if (strcasecmp(hero.name, name) == 0)
            return hero.kind;
    return ABILITY_NONE;
}

// --- area queries
// ---------------------------------------------------------------------------------------------------------------

bool UnitFactory::CellRange(const BoundingBox4& box, int32_t range[4]) const
{
    const SectorGrid& grid = gEntityManager.GetSectorGrid();
    const float cell = grid.GetCellSize();
    if (cell <= 0.0f || grid.GetCellsX() == 0 || grid.GetCellsZ() == 0)
        return false;
    auto clamp = [](float value, uint32_t count) {
        // The negated test also sends NaN to 0, and the limit is compared as a float before the
        // conversion, because converting NaN or an oversized float to an integer is undefined.
        if (!(value > 0.0f))
            return int32_t(0);
        return value >= float(count) ? int32_t(count) : int32_t(value);
    };
    const Vector& low = grid.GetMin();
    range[0] = clamp(std::floor((box.Min.x - low.x) / cell), grid.GetCellsX());
    range[1] = clamp(std::floor((box.Min.z - low.z) / cell), grid.GetCellsZ());
    range[2] = clamp(std::floor((box.Max.x - low.x) / cell) + 1.0f, grid.GetCellsX());
    range[3] = clamp(std::floor((box.Max.z - low.z) / cell) + 1.0f, grid.GetCellsZ());
    return true;
}

namespace {

// Visited entities by reusable id; an id beyond the bitmap is compared
// with what the query has already taken instead.
class VisitedEntities {
public:
    // An entity can lie in several cells, so it must be reported once only. The low five bits of
    // the id choose the bit and the rest the word: id 70 is bit 6 of word 2.
    bool FirstVisit(const SectorCellEntry& entry, const DynArray<const Entity*>& taken)
    {
        if (entry.reusableId < UnitFactory::kVisitedIds) {
            uint32_t& word = bits_[entry.reusableId >> 5];
            const uint32_t bit = 1u << (entry.reusableId & 31);
            if (word & bit)
                return false;
            word |= bit;
            return true;
        }
        // Slower, but it needs no larger bitmap. It works only because VisitCells adds each new
        // entity to the list straight after this call.
        for (const Entity* entity : taken)
            if (entity == entry.entity)
                return false;
        return true;
    }

private:
    uint32_t bits_[UnitFactory::kVisitedIds / 32] = {};
};

// Answers the game entity behind a scene entity when its family is asked for, else null. A mask of
// 0 matches nothing.
GameEntity* Matching(const Entity* entity, uint32_t kindMask)
{
    GameEntity* gameEntity = GetGameEntityOf(entity);
    if (!gameEntity)
        return nullptr;
    const uint32_t flags = gameEntity->GetFamilyFlags();
    return (flags & GAMEENTITY_ANY) && (flags & kindMask) ? gameEntity : nullptr;
}

}  // namespace

namespace {

// Calls visit(gameEntity, entity) once for every matching game entity of
// the cells in range, until it answers false.
// Sorts [first, last) keeping equal elements in their order, in place: each
// element goes after the sorted ones that are not greater than it.
template <class Less>
void StableSortInPlace(GameEntity** first, GameEntity** last, Less less)
{
    for (GameEntity** next = first; next != last; ++next) {
        // The search finds the first sorted element greater than this one, so equals stay in front
        // of it. The rotation then moves it there and shifts the others up by one. For 3a, 1, 3b
        // the steps give 1, 3a, 3b.
        GameEntity** at = std::upper_bound(first, next, *next, less);
        std::rotate(at, next, next + 1);
    }
}

template <class Visit>
void VisitCells(const int32_t range[4], uint32_t kindMask, Visit visit)
{
    const SectorGrid& grid = gEntityManager.GetSectorGrid();
    VisitedEntities visited;
    ScratchArray<const Entity*> takenScratch;
    DynArray<const Entity*>& taken = *takenScratch;
    for (int32_t x = range[0]; x < range[2]; ++x) {
        for (int32_t z = range[1]; z < range[3]; ++z) {
            const SectorCell* cell = grid.GetCell(uint32_t(x), uint32_t(z));
            if (!cell)
                continue;
            for (const SectorCellEntry& entry : cell->lists[SECTORLIST_PRESENCE]) {
                // An entity without a delegate is no game entity: not even read.
                if (!entry.delegated)
                    continue;
                if (!visited.FirstVisit(entry, taken))
                    continue;
                // Added before the kind is tested, so an entity of the wrong kind is also looked
                // at just once.
                taken.Add(entry.entity);
                if (GameEntity* gameEntity = Matching(entry.entity, kindMask))
                    if (!visit(gameEntity, entry.entity))
                        return;
            }
        }
    }
}

}  // namespace

// Appends to out and answers how many were added; what the list held before keeps its place. The
// test is by cell, not by box: an entity in a touched cell is returned even when it lies outside
// the box, so callers needing exact limits must check the distance themselves.
int UnitFactory::QueryEntitiesInBox(const BoundingBox4& box, DynArray<GameEntity*>& out, uint32_t kindMask) const
{
    int32_t range[4];
    if (!CellRange(box, range))
        return 0;
    // Marks where this query's results begin, so the sort leaves earlier entries alone and the
    // count covers only the new ones.
    const int first = out.Count();
    VisitCells(range, kindMask, [&](GameEntity* gameEntity, const Entity*) {
        out.Add(gameEntity);
        return true;
    });
    // The cells' lists are in the order entities entered them, which follows
    // when their drawn bounds arrived: callers get the entities by position
    // (then name) so that the battle never depends on the render thread.
    // A stable insertion sort: the lists are short, and it needs no buffer.
    StableSortInPlace(out.begin() + first, out.end(), [](const GameEntity* a, const GameEntity* b) {
        const Entity* ea = a->GetEntity();
        const Entity* eb = b->GetEntity();
        const Vector pa = ea ? ea->GetGlobalPosition() : Vector();
        const Vector pb = eb ? eb->GetGlobalPosition() : Vector();
        if (pa.x != pb.x)
            return pa.x < pb.x;
        if (pa.z != pb.z)
            return pa.z < pb.z;
        if (pa.y != pb.y)
            return pa.y < pb.y;
        return std::strcmp(a->GetLogName(), b->GetLogName()) < 0;
    });
    return out.Count() - first;
}

// Unlike QueryEntitiesInBox this tests each entity's position against the box itself. It writes at
// most maxCount entries to out, from the start, and answers how many it wrote.
int UnitFactory::QueryEntitiesInOrientedBox(const BoundingBox4& localBox, const Matrix& boxToWorld, GameEntity** out,
                                            int maxCount, uint32_t kindMask) const
{
    if (!out || maxCount <= 0)
        return 0;
    // The upright box around the turned one chooses the cells. It can be larger than the turned
    // box, which is why each position is tested again below.
    BoundingBox4 world = BoundingBox4::INVALID;
    world.Expand3D(localBox, boxToWorld);
    int32_t range[4];
    if (!CellRange(world, range))
        return 0;
    Matrix worldToBox;
    worldToBox.Inverse(boxToWorld);
    int count = 0;
    VisitCells(range, kindMask, [&](GameEntity* gameEntity, const Entity* entity) {
        // Brought into the box's own space, where the turned box is an ordinary upright one. Only
        // the position counts, not the extent of the mesh.
        Vector point = entity->GetGlobalPosition();
        point.TransformPoint(worldToBox);
        if (localBox.Inside3D(point))
            out[count++] = gameEntity;
        // Stops the walk as soon as the array is full. With a maxCount of 2 the second hit makes
        // the count 2 and ends it, so there is no write past the end.
        return count < maxCount;
    });
    return count;
}

// --- resources
// -----------------------------------------------------------------------------------------------------------

namespace {

// Names without a template, empty fields of a config entry for example, are skipped.
void PreloadTemplate(const NameString& name)
{
    if (BattleEffects::TemplateExists(name.c_str()))
        TemplateRegistry::PreloadTemplateByName(name.c_str());
}

void PreloadSound(const NameString& name)
{
    // An entry the table does not hold loads nothing.
    if (!name.IsEmpty())
        gSoundEntriesContainer.PlayAllSoundsOfEntry(name.c_str());
}

}  // namespace

// Loads ahead the templates and sounds named by the configs plus the fixed lists below, so that
// they need not be loaded on first use in battle. Each config is optional; without it only its own
// part is left out. An effect or sound that code names directly has to be added to the fixed lists
// by hand.
void UnitFactory::PreloadResources()
{
    for (int type = 0; type < TOWER_TYPE_COUNT && gTowersConfig; ++type) {
        const TowersConfigEntryParams& entry = *gTowersConfig->GetEntryParams(type);
        for (const NameString* name : {&entry.templeteName, &entry.explEffectTemplName, &entry.shotEffectTemplName,
                                       &entry.shotHitEffectTemplName, &entry.shotGunEffectTemplName})
            PreloadTemplate(*name);
        for (const NameString* name :
             {&entry.explSoundEntryName, &entry.shotSoundEntryName, &entry.shotStartSoundEntryName,
              &entry.shotStopSoundEntryName, &entry.rotationStartSoundEntryName, &entry.rotationLoopSoundEntryName,
              &entry.rotationStopSoundEntryName})
            PreloadSound(*name);
    }
    if (gTowersConfig) {
        const VacuumParams& vacuum = gTowersConfig->GetVacuumConfig();
        for (const NameString* name : {&vacuum.waveTemplate, &vacuum.blobMeshPath, &vacuum.rangeMeshPath})
            PreloadTemplate(*name);
        PreloadTemplate(gTowersConfig->GetDamperConfig().missleName);
    }
    if (gUnitsConfig) {
        for (int kind = 0; kind < UNIT_KIND_COUNT; ++kind) {
            const UnitsConfigEntryParams& entry = *gUnitsConfig->GetEntryParams(kind);
            for (const NameString* name : {&entry.templeteName, &entry.explEffectTemplName, &entry.shotEffectTemplName,
                                           &entry.boostShotEffectTemplName, &entry.shotHitEffectTemplName,
                                           &entry.missileTemplName, &entry.missileFlyEffectTemplName,
                                           &entry.boostMissileFlyEffectTemplName, &entry.missileExplEffectTemplName})
                PreloadTemplate(*name);
            for (const NameString* name :
                 {&entry.explSoundEntryName, &entry.shotSoundEntryName, &entry.boostShotSoundEntryName,
                  &entry.shotSoundLoopEndSoundEntryName, &entry.gunRotSoundEntryNames,
                  &entry.gunRotLoopEndSoundEntryNames, &entry.missileExplSoundEntryName})
                PreloadSound(*name);
        }
        for (int kind = 0; kind < ABILITY_KIND_COUNT; ++kind) {
            const SkillParams& ability = *gUnitsConfig->GetAbilityEntryParams(kind);
            PreloadTemplate(ability.sfxTemplateName);
            PreloadSound(ability.startSound);
        }
        const AbilityParams& abilities = gUnitsConfig->GetAbilityParams();
        PreloadTemplate(abilities.eplosionSfx);
        PreloadSound(abilities.pickUpDropSoundName);
        PreloadSound(abilities.dropSoundName);
        const ShielderParams& shielder = gUnitsConfig->GetShielderParams();
        for (const NameString* name :
             {&shielder.supportShieldSfx, &shielder.supportHitSfx, &shielder.supportGeneratorSfx})
            PreloadTemplate(*name);
        const TransporterParams& transporter = gUnitsConfig->GetTransporterParams();
        PreloadTemplate(transporter.transporterTemplate);
        PreloadTemplate(transporter.explosionTemplate);
    }
    static const char* const kTemplates[] = {
        "iPhone/EFEKTY/Abilities/Picup_Drop_01",
        "iPhone/EFEKTY/Abilities/Collecting_Picup_01",
        "iPHONE/GAMEPLAY/PathSystemNull",
        "iPHONE/EFEKTY/Units_Alter_Glow",
        "iPHONE/GAMEPLAY/VISUAL_MARKERS/TargetMarker_02_Game_Quiet",
        "iPHONE/EFEKTY/Emergence_Tower",
        "iPHONE/EFEKTY/Endless/Generator_Energy_Point_Endless_01",
        "iPhone/GAMEPLAY/INFO/SavePoint_Flag_SFX",
        "iPHONE/EFEKTY/Abilities/Unit_Drop_02",
        "iPHONE/EFEKTY/Abilities/Unit_Drop_01",
        "iPHONE/EFEKTY/Units/FLAMER/Podpalenie_Destruction_Fire_01",
    };
    for (const char* name : kTemplates)
        PreloadTemplate(name);
    for (const char* name : Drop::kPickupTemplates)
        PreloadTemplate(name);
    static const char* const kSounds[] = {
        "BrannocLoop",
        "tower_expl",
        "DropAircraft",
        "HackerExplosion",
        "HackerShot",
        "Checkpoint",
        "TacticalConnectorSwitch",
        "TacticalMarker",
        "MissionGoal",
        "MainScreenButtonPressed",
        "MenuIn",
        "MenuOut",
        "UIMedals",
        "UIUnlockMode",
        "UIUnlockUnit",
        "ScoreLoop",
        "ScoreStop",
        "ActivateAbilityPlacement",
        "HackerClickOk",
        "HackerMissClick",
        "HackerFieldOff",
        "HQPanelBuySellUpgrade",
        "TacticalEntrance",
        "TacticalExit",
        "Boss_shot_shockwave",
        "Boss_shot",
        "FlamerStart",
        "FlamerStart_boosted",
        "FlamerStop",
        "FlamerStop_boosted",
        "FlamerLoop",
        "FlamerLoop_boosted",
        "tank-button-show",
        "tank-charged_full",
        "tank-charged_loop",
        "tank-fire",
        "tank-fire_special",
        "tank-load_supply",
    };
    for (const char* name : kSounds)
        PreloadSound(name);
}
