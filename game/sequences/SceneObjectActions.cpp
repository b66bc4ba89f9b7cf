/*
 * Each OnBegin turns the names in its schema into live objects, changes them through the unit
 * factory, the entity manager or the mission's road path, and records the result. Nothing found is
 * kept in the action, so each run looks its objects up afresh. Most failed lookups print an error
 * and return before anything is changed. One order matters between actions:
 * SequenceActionRegisterSfxObject has to run before SequenceActionPresentSfxObject for the same
 * name, because the latter searches only the registered switches.
 */
#include "game/sequences/SceneObjectActions.h"

#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/SceneEffectSwitch.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"
#include "game/mission/GameTriggers.h"
#include "game/path/VKTPathV2.h"
#include "game/sequences/MissionActionHost.h"

#include "core/base/GameConsole.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntitySet.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"
#include "scene/TemplateRegistry.h"
#include "scene/kinds/SFXEntity.h"

#include <cstring>

namespace {

// An empty name gives null without a search, so callers handle an unset name and an unknown one in
// the same branch.
Entity* FindNamed(const NameString& name)
{
    return name.IsEmpty() ? nullptr : gEntityManager.FindEntityByName(name.c_str());
}

// Prints the error itself, so callers only return on null. A missing unit factory, an empty name
// and a failed lookup all end in the same message.
LocalDecoy* GetDecoy(const NameString& name, bool withHealthBar)
{
    LocalDecoy* decoy =
        gUnitFactory && !name.IsEmpty() ? gUnitFactory->GetLocalDecoy(name, true, withHealthBar) : nullptr;
    if (!decoy)
        gConsole.PrintErrorf(CHANNEL_LEVEL, "Couldn't find local decoy: %s", name.c_str());
    return decoy;
}

}  // namespace

// --- local decoys ------------------------------------------------------------------------------------------------

void SequenceActionSetUpLocalDecoy::OnBegin(Sequence*, bool)
{
    LocalDecoy* decoy = GetDecoy(name_, hpVisible_);
    if (!decoy)
        return;
    decoy->SetDestroScript(deathSequence_);
    // Maximum and current HP both come from life_, so the decoy starts full: 150 gives 150 of 150.
    // Running the action again on the same decoy fills it up again.
    decoy->SetMaxHP(life_);
    decoy->SetHP(life_);
    decoy->SetValueForTowers(valueForTowers_);
    // A decoy can be without an entity; the script, HP and tower value set above still apply, and
    // only showing or hiding is left out.
    if (Entity* entity = decoy->GetEntity()) {
        if (visible_)
            entity->Show(true);
        else
            entity->Hide(true);
    }
    gBattleEventLog.Record("sequence decoy %s life=%.1f value=%.1f %s", name_.c_str(), double(life_),
                           double(valueForTowers_), visible_ ? "shown" : "hidden");
}

void SequenceActionActivateLocalDecoy::OnBegin(Sequence*, bool)
{
    LocalDecoy* decoy = GetDecoy(name_, hpVisible_);
    if (!decoy)
        return;
    decoy->SetActive(active_);
    gBattleEventLog.Record("sequence decoy %s %s", name_.c_str(), active_ ? "active" : "inactive");
}

void SequenceActionDestroyLocalDecoy::OnBegin(Sequence*, bool)
{
    // Quiet on an empty name, unlike the other two decoy actions: it does not go through GetDecoy,
    // which could make the very decoy that is to be removed.
    if (!gUnitFactory || name_.IsEmpty())
        return;
    gUnitFactory->RemoveLocalDecoy(name_);
    gBattleEventLog.Record("sequence decoy %s destroyed", name_.c_str());
}

// --- scene effects -----------------------------------------------------------------------------------------------

void SequenceActionRegisterSfxObject::OnBegin(Sequence*, bool)
{
    Entity* entity = FindNamed(name_);
    if (!entity) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "Couldnt find entity:%s", name_.c_str());
        return;
    }
    // This test has to stay ahead of the static_cast below, which checks nothing at run time;
    // another kind of entity would be treated as an SFXEntity.
    if (!EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_SFX)) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "entity: \"%s\" is not SfxEntity", name_.c_str());
        return;
    }
    // Registering the same name twice keeps the first switch and writes no second record.
    if (gUnitFactory && !gUnitFactory->FindSceneEffectSwitch(name_)) {
        gUnitFactory->AddSceneEffectSwitch(static_cast<SFXEntity*>(entity));
        gBattleEventLog.Record("sequence sfx-object %s registered", name_.c_str());
    }
}

void SequenceActionPresentSfxObject::OnBegin(Sequence*, bool skipping)
{
    // Asks for a registered switch, not for an entity, so an effect that stands in the scene but
    // was never registered is reported as not found.
    SceneEffectSwitch* effect = gUnitFactory ? gUnitFactory->FindSceneEffectSwitch(name_) : nullptr;
    if (!effect) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "Couldnt find sfx:%s", name_.c_str());
        return;
    }
    // A skipped sequence must not leave an effect playing out behind it: instant_ false with
    // skipping true gives instant true.
    const bool instant = instant_ || skipping;
    effect->Present(visible_, true, instant, keepSound_, trueHide_);
    // The three options are logged only for an ending effect, although Present receives them in
    // both cases.
    if (visible_)
        gBattleEventLog.Record("sequence sfx-object %s shown", name_.c_str());
    else
        gBattleEventLog.Record("sequence sfx-object %s ended%s%s%s", name_.c_str(), instant ? " instant" : "",
                               keepSound_ ? " keep-sound" : "", trueHide_ ? " true-hide" : "");
}

void SequenceActionPlaySfx::Preload(int, DynArray<NameString>&)
{
    if (!sfx_.IsEmpty())
        TemplateRegistry::PreloadTemplateByName(sfx_.c_str());
}

void SequenceActionPlaySfx::OnBegin(Sequence*, bool)
{
    // The flag is resolved before anything is created, so a missing flag leaves no effect entity
    // to clean up.
    const Entity* flag = FindNamed(flag_);
    if (!flag) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "Couldn't find%s", flag_.c_str());
        return;
    }
    // An empty template name and a failed creation both give null and end the action without a
    // message.
    Entity* effect = sfx_.IsEmpty() ? nullptr : gEntityManager.CreateEntityInGame(sfx_.c_str(), nullptr);
    if (!effect)
        return;
    // The kind is known only once the entity exists, so a wrong one has to be deleted here. The
    // test comes before AddScriptedEffect, so the factory is never handed an entity that is about
    // to go.
    if (!EntityTypeHierarchy::IsKindOf(effect->GetType(), ENTITY_SFX)) {
        effect->DeleteMe();
        gConsole.PrintErrorf(CHANNEL_LEVEL, "entity: \"%s\" is not SfxEntity", sfx_.c_str());
        return;
    }
    if (gUnitFactory)
        gUnitFactory->AddScriptedEffect(effect);
    // Placed before it is shown, so that it does not appear first at the spot where it was
    // created.
    if (positionOnly_)
        effect->SetGlobalPosition(flag->GetGlobalPosition());
    else
        effect->SetGlobalLocationMatrix(flag->GetGlobalLocationMatrix());
    effect->Show(true);
    gBattleEventLog.Record("sequence sfx %s at %s", sfx_.c_str(), flag_.c_str());
}

// --- triggers ----------------------------------------------------------------------------------------------------

void SequenceActionActivateTrigger::OnBegin(Sequence*, bool)
{
    if (!CampaignMission())
        return;
    Entity* entity = FindNamed(name_);
    // Null covers three cases with one message: no such entity, an entity without a delegate, and
    // a delegate of another class. The dynamic_cast accepts a null delegate and returns null.
    auto* trigger = entity ? dynamic_cast<TriggerParentClass*>(entity->GetDelegate()) : nullptr;
    if (!trigger) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "Unable to find trigger %s!", name_.c_str());
        return;
    }
    // Read before SetActive, since afterwards the comparison could no longer tell a change. The
    // call itself is made even without a change, so that reenter_ reaches a trigger that is
    // already on: active_ and reenter_ both true on an active trigger makes the call but writes no
    // record.
    const bool changes = trigger->IsActive() != active_;
    trigger->SetActive(active_, reenter_);
    if (changes)
        gBattleEventLog.Record("sequence trigger %s %s%s", name_.c_str(), active_ ? "on" : "off",
                               active_ && reenter_ ? " reenter" : "");
}

// --- scene objects -----------------------------------------------------------------------------------------------

void SequenceActionPresentObject::OnBegin(Sequence*, bool)
{
    Entity* entity = FindNamed(name_);
    if (!entity) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "failed while looking for entity:%s", name_.c_str());
        return;
    }
    if (gUnitFactory)
        gUnitFactory->TrackSceneEntity(entity);
    // Shown only for visible_ true and destroy_ false. Either way the entity stays in existence;
    // this action deletes nothing.
    const bool shown = visible_ && !destroy_;
    if (shown)
        entity->Show(true);
    else
        entity->Hide(true);
    gBattleEventLog.Record("sequence object %s %s", name_.c_str(), shown ? "shown" : "hidden");
}

void SequenceActionPlayAnimation::OnBegin(Sequence*, bool)
{
    Entity* entity = FindNamed(name_);
    if (!entity) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "failed while looking for entity:%s", name_.c_str());
        return;
    }
    if (gUnitFactory)
        gUnitFactory->PlaySceneEntityAnimation(entity, animation_);
    gBattleEventLog.Record("sequence animation %s %s", name_.c_str(), animation_.c_str());
}

void SequenceActionSetObjectDestroySequence::OnBegin(Sequence*, bool)
{
    // Searches the factory's towers instead of the scene's entities, and a miss is silent.
    Tower* tower = gUnitFactory && !object_.IsEmpty() ? gUnitFactory->FindTower(object_) : nullptr;
    if (!tower)
        return;
    // Only hands the sequence name to the tower; nothing is started now.
    tower->SetDestroScript(sequenceName_);
    gBattleEventLog.Record("sequence destroy-sequence %s %s", tower->GetLogName(), sequenceName_.c_str());
}

void SequenceActionDestroyEntitySet::OnBegin(Sequence*, bool)
{
    if (set_.IsEmpty())
        return;
    EntitySetIterator members;
    members.Init(set_.c_str());
    // Two passes, because destroying an entity while the iterator walks the set could change the
    // set under it. The safe pointers cover members that disappear along with an earlier one: if
    // destroying the first of three also removes the second, Get returns null for it, the loop
    // passes over it and the count is 2.
    DynArray<SafePointer<Entity>> doomed;
    while (Entity* entity = members.GetNext())
        doomed.Add(SafePointer<Entity>(entity));
    int destroyed = 0;
    for (SafePointer<Entity>& entity : doomed) {
        if (Entity* live = entity.Get()) {
            gEntityManager.DestroyEntity(live);
            ++destroyed;
        }
    }
    gBattleEventLog.Record("sequence destroy-set %s entities=%d", set_.c_str(), destroyed);
}

// --- roads -------------------------------------------------------------------------------------------------------

void SequenceActionEnableConnection::OnBegin(Sequence*, bool)
{
    const Entity* from = FindNamed(from_);
    const Entity* to = FindNamed(to_);
    // One name is reported even when both flags are missing: from_ has precedence, and to_ is
    // named only if from_ was found.
    if (!from || !to) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "EnableConnection error. Unknown flag: %s",
                             from ? to_.c_str() : from_.c_str());
        return;
    }
    MissionActionHost* host = GetMissionActionHost();
    VKTPathV2* path = host ? host->GetRoadPath() : nullptr;
    if (!path)
        return;
    // The positions are copied into locals because the search takes an address. Each flag stands
    // for its nearest node, so it need not be exactly on the junction.
    const Vector a = from->GetGlobalPosition();
    const Vector b = to->GetGlobalPosition();
    if (!path->SetConnectionOpen(path->FindNearestNodeIndex(&a), path->FindNearestNodeIndex(&b), enable_)) {
        gConsole.PrintErrorf(CHANNEL_LEVEL,
                             "EnableConnection error. No valid connection between %s and %s could be found",
                             from_.c_str(), to_.c_str());
        return;
    }
    // Reached only after the connection was really set; the failure branch returns first, so a
    // refused change costs no rebuild.
    path->BuildMesh();
    gBattleEventLog.Record("sequence road %s-%s %s", from_.c_str(), to_.c_str(), enable_ ? "open" : "closed");
}

void SequenceActionEnableConnectorDirection::OnBegin(Sequence*, bool)
{
    // The position in this table is the exit number given to SetExitOpen: UP 0, RIGHT 1, DOWN 2,
    // LEFT 3. Reordering the names would switch other exits.
    static const char* const kDirections[] = {"UP", "RIGHT", "DOWN", "LEFT"};
    const Entity* connector = FindNamed(connector_);
    if (!connector) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "EnableConnectorDirection error. Unknown flag: %s", connector_.c_str());
        return;
    }
    // -1 stands for no match. "DOWN" gives 2, while "down" stays at -1 and is reported before the
    // road path is touched.
    int direction = -1;
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(direction_.c_str(), kDirections[i]) == 0)
            direction = i;
    if (direction < 0) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "EnableConnectorDirection error. Direction name unrecognized: %s",
                             direction_.c_str());
        return;
    }
    MissionActionHost* host = GetMissionActionHost();
    VKTPathV2* path = host ? host->GetRoadPath() : nullptr;
    if (!path)
        return;
    const Vector position = connector->GetGlobalPosition();
    if (!path->SetExitOpen(path->FindNearestNodeIndex(&position), direction, enable_)) {
        gConsole.PrintErrorf(CHANNEL_LEVEL, "EnableConnectorDirection error. Connector not found for flag: %s",
                             connector_.c_str());
        return;
    }
    // As with connections, the mesh is rebuilt only once the exit has been set.
    path->BuildMesh();
    gBattleEventLog.Record("sequence road-exit %s %s %s", connector_.c_str(), kDirections[direction],
                           enable_ ? "open" : "closed");
}
