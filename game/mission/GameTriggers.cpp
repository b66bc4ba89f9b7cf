/*
 * Gives the level's trigger areas their effects: placing drops, showing texts, playing voices,
 * starting sequences, marking the end zone, saving checkpoints and hurting units.
 * CreateGameTrigger picks the component for a trigger entity and copies the level's settings into
 * it; afterwards OnEnter and OnExit receive the entities that cross the area. They share one
 * filter on family and squad position, and a used mark that limits most of them to one firing.
 * Fields registered in the class descriptors can be stored and restored, so a component must work
 * both fresh and with restored values.
 */
#include "game/mission/GameTriggers.h"

#include "game/entities/GameEntityClasses.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Unit.h"
#include "game/gameplay/UnitFactory.h"
#include "game/mission/MissionSquad.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/services/SoundParams.h"
#include "sound/SoundEngine.h"

namespace {

// Pickup markers a level may number.
constexpr int32_t kMaxMarkerIndex = 4095;

GameEntity* GameObjectOf(const Entity* entity)
{
    return entity ? dynamic_cast<GameEntity*>(entity->GetDelegate()) : nullptr;
}

// The squad's unit at the index (negative: from the end); null without one.
const GameEntity* SquadUnit(int index)
{
    const BattleSquad* squad = GetBattleSquad();
    const int count = squad ? squad->GetUnitCount() : 0;
    if (count == 0)
        return nullptr;
    // With four units, index -1 becomes 3, the last one. The empty squad has been ruled out above.
    return squad->GetUnit(index < 0 ? count + index : index);
}

Unit* UnitOf(const Entity* entity)
{
    GameEntity* object = GameObjectOf(entity);
    // IsUnit is asked first, so the cast is tried on units alone; other objects and entities
    // without a game object give null.
    return object && object->IsUnit() ? dynamic_cast<Unit*>(object) : nullptr;
}

}  // namespace

// --- the shared part -----------------------------------------------------------------------------------

TriggerParentClass::TriggerParentClass(Entity* owner, uint32_t activationMask, uint32_t mode)
    : activationMask_(activationMask), mode_(mode), owner_(owner)
{
}

TOVRIN_CLASS_DESCRIPTOR(TriggerParentClass, "TriggerParentClass", EntityDelegate)
{
    using C = TriggerParentClass;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ReactToLast", &C::reactToLast_));
    // Active and Used are registered along with the settings, so a restored trigger knows whether
    // it has already fired. The owner isn't registered and has to come from the constructor.
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Active", &C::active_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Used", &C::used_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("MultipleActivation", &C::multipleActivation_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("ActivationMask", &C::activationMask_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Mode", &C::mode_));
}

bool TriggerParentClass::PassesActivationFilter(Entity* entity) const
{
    // Parts of a compound are turned away, so an object built from several entities doesn't fire
    // the trigger once for each part.
    if (!entity || (entity->GetFlags() & ENTITYFLAG_PARTOFCOMPOUND))
        return false;
    const GameEntity* object = GameObjectOf(entity);
    // One shared bit is enough: with a mask of 4, family flags 6 pass (6 & 4 = 4) and flags 3
    // don't (3 & 4 = 0).
    if (!object || (object->GetFamilyFlags() & activationMask_) == 0)
        return false;
    // This mode restricts units alone: of those only the squad's first passes, while other objects
    // that match the mask still do. Without a squad SquadUnit gives null, so no unit passes.
    if (mode_ == ACTIVATIONMODE_FIRST_UNIT && object->IsUnit())
        return SquadUnit(0) == object;
    return true;
}

bool TriggerParentClass::MayFire(Entity* entity) const
{
    // A used trigger fires again only with multiple activation. DropTrigger, the end zone and the
    // damage areas apply their own conditions instead of this one.
    return PassesActivationFilter(entity) && active_ && (!used_ || multipleActivation_);
}

void TriggerParentClass::LogFired(const char* what, Entity* entity) const
{
    const GameEntity* object = GameObjectOf(entity);
    gBattleEventLog.Record("trigger %s %s by=%s", name_.IsEmpty() ? "-" : name_.c_str(), what,
                           object ? object->GetLogName() : "-");
}

void TriggerParentClass::SetActive(bool active, bool refire)
{
    if (active == active_)
        return;
    // Stored before the callbacks and the replay below, because the OnEnter handlers test active_
    // and would otherwise refuse every entity.
    active_ = active;
    if (!active) {
        OnDeactivate();
        return;
    }
    OnActivate();
    Entity* top = owner_.Get();
    // Without refire, entities already standing in the area are not noticed until they cross its
    // border again.
    if (!refire || !top)
        return;
    // Triggers can be nested, and the list of entities inside is read from the outermost one, so
    // the climb stops at the last parent that is still a trigger.
    while (top->GetParent() && EntityTypeHierarchy::IsKindOf(top->GetParent()->GetType(), ENTITY_TRIGGER))
        top = top->GetParent();
    auto* trigger = dynamic_cast<TriggerEntity*>(top);
    if (!trigger)
        return;
    // A copy: the calls may change what the trigger records.
    DynArray<SafePointer<Entity>> inside;
    // Safe pointers, because a handler may delete an entity that is still waiting in the copy; it
    // then reads as null, which the activation filter rejects.
    for (const TriggerEntity::InsideEntry& entry : trigger->GetInsideList())
        inside.Add(SafePointer<Entity>(entry.entity));
    // Exits come before entries. In the end zone an exit clears the session's flag and an entry
    // sets it, so the reverse order would leave it cleared with the squad still inside.
    for (SafePointer<Entity>& entity : inside)
        OnExit(entity.Get());
    for (SafePointer<Entity>& entity : inside)
        OnEnter(entity.Get());
}

// --- drops -------------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(TriggerDropDef, "TriggerDropDef", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("pos", &TriggerDropDef::pos));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("type", &TriggerDropDef::type));
    // Stored unsigned although -1 stands for no marker; OnEnter converts it back.
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("MarkerIndex", &TriggerDropDef::markerIndex));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("used", &TriggerDropDef::used));
}

TOVRIN_CLASS_DESCRIPTOR(DropTrigger, "DropTrigger", TriggerParentClass)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeEmbeddedArrayProperty("Drops", &DropTrigger::drops_));
}

void DropTrigger::AddDrop(const Vector& position, uint32_t type, int markerIndex)
{
    TriggerDropDef drop;
    drop.pos = position;
    drop.type = type;
    // A marker index of -1 is kept as 4294967295 and becomes -1 again when the drop is placed.
    drop.markerIndex = uint32_t(markerIndex);
    drops_.Add(drop);
}

void DropTrigger::OnEnter(Entity* entity)
{
    // Tests used_ directly instead of calling MayFire, so drops are placed once even if multiple
    // activation is set.
    if (!PassesActivationFilter(entity) || !active_ || used_)
        return;
    used_ = true;
    LogFired("drops", entity);
    // The drops are placed as a chain, each time the nearest one to the place before, starting
    // from the entity that entered. With the entity at x = 0 and drops at 3, -4 and 8, the order
    // is 3, 8, -4: from 3, the drop at 8 is 5 away and the one at -4 is 7 away.
    Vector current = entity->GetGlobalPosition();
    for (int i = 0; i < drops_.Count(); ++i) {
        int pick = -1;
        // Compared with squared distances on the ground plane, so the limit amounts to 10000
        // units; height plays no part.
        float best = 1e8f;
        for (int j = 0; j < drops_.Count(); ++j) {
            if (drops_[j].used)
                continue;
            const float dx = drops_[j].pos.x - current.x;
            const float dz = drops_[j].pos.z - current.z;
            const float distance = dx * dx + dz * dz;
            if (distance < best) {
                best = distance;
                pick = j;
            }
        }
        // None within reach: the first drop not yet placed (a placed one is never placed twice).
        for (int j = 0; pick < 0 && j < drops_.Count(); ++j)
            if (!drops_[j].used)
                pick = j;
        // Happens when every drop is already marked, for instance after restoring a trigger whose
        // drops were placed.
        if (pick < 0)
            break;
        TriggerDropDef& drop = drops_[pick];
        // Marked even without a unit factory; otherwise the next round would pick the same drop
        // again.
        drop.used = true;
        // A marker index beyond any scene's markers (a damaged checkpoint) counts as none.
        const int32_t marker = int32_t(drop.markerIndex);
        // The round number goes along with the drop: 0 for the first placed, 1 for the second and
        // so on. A marker of -1 is below the limit and passes through unchanged.
        if (gUnitFactory)
            gUnitFactory->CreateDrop(int(drop.type), drop.pos, float(i), marker <= kMaxMarkerIndex ? marker : -1);
        // The next search starts from here, which is what makes the order a path.
        current = drop.pos;
    }
    // Comes after the loop, so the wave manager's triggers are switched off once the drops have
    // been placed.
    if (BattleWaveManager* waves = gGameSession ? gGameSession->GetWaveManager() : nullptr)
        waves->SetTriggersActive(false);
}

void DropTrigger::Reset()
{
    TriggerParentClass::Reset();
    // The drops carry marks of their own. If they stayed set, the next firing would find nothing
    // to pick and place nothing.
    for (TriggerDropDef& drop : drops_)
        drop.used = false;
}

// --- texts, voices, sequences ------------------------------------------------------------------------

TextTrigger::TextTrigger(Entity* owner, uint32_t activationMask, uint32_t mode, MissionHost* host)
    : TriggerParentClass(owner, activationMask, mode), host_(host)
{
}

TOVRIN_CLASS_DESCRIPTOR(TextTrigger, "TextTrigger", TriggerParentClass)
{
    using C = TextTrigger;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DisplayText", &C::displayText_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ShouldStopGamePlay", &C::shouldStopGamePlay_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DisplayTime", &C::displayTime_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("EndOnTouch", &C::endOnTouch_));
}

void TextTrigger::OnEnter(Entity* entity)
{
    if (!MayFire(entity))
        return;
    LogFired("text", entity);
    // A text box already open drops this one; the trigger counts as used all the same.
    if (!host_ || !host_->ShowTriggerText(displayText_.c_str(), shouldStopGamePlay_, displayTime_, endOnTouch_))
        gConsole.Printf(SEVERITY_INFO, CHANNEL_LEVEL, "TextTrigger %s: the text %s was not shown", name_.c_str(),
                        displayText_.c_str());
    used_ = true;
}

TOVRIN_CLASS_DESCRIPTOR(DialogTrigger, "DialogTrigger", TriggerParentClass)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Lang_path", &DialogTrigger::langPath_));
}

void DialogTrigger::OnEnter(Entity* entity)
{
    if (!MayFire(entity))
        return;
    LogFired("voice", entity);
    SoundParams params;
    // The defaults are loaded first, since loading them later would overwrite the channel.
    params.LoadDefaults();
    params.Channel = 2;
    if (!langPath_.IsEmpty())
        gSoundEngine.PlayLocalizedVoice(langPath_.c_str(), &params);
    // Set even when the path is empty and nothing was played.
    used_ = true;
}

TOVRIN_CLASS_DESCRIPTOR(SequenceTrigger, "SequenceTrigger", TriggerParentClass)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("SequenceName", &SequenceTrigger::sequenceName_));
}

void SequenceTrigger::OnEnter(Entity* entity)
{
    if (!MayFire(entity))
        return;
    LogFired("sequence", entity);
    // Without a battle host no sequence starts, yet the trigger still counts as used.
    if (BattleHost* host = GetBattleHost())
        host->StartBattleSequence(sequenceName_.c_str());
    used_ = true;
}

// --- the end zone -----------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(EndLevelTrigger, "EndLevelTrigger", TriggerParentClass)
{
}

void EndLevelTrigger::OnEnter(Entity* entity)
{
    // There is no test of used_: the squad may walk in and out of the zone as often as it likes,
    // and each entry sets the flag again.
    if (!PassesActivationFilter(entity) || !active_)
        return;
    LogFired("end-zone-entered", entity);
    if (gGameSession)
        gGameSession->SetSquadInEndZone(true);
}

void EndLevelTrigger::OnExit(Entity* entity)
{
    if (!PassesActivationFilter(entity) || !active_)
        return;
    // With this setting only the unit at the end of the squad's order clears the flag, whichever
    // unit leaves last in time. In a squad of three, units 0 and 1 may step out and the flag
    // stays; it falls when unit 2 leaves. Without the setting any entity that passes the filter
    // clears it.
    if (reactToLast_) {
        const GameEntity* last = SquadUnit(-1);
        if (!last || last != GameObjectOf(entity))
            return;
    }
    LogFired("end-zone-left", entity);
    if (gGameSession)
        gGameSession->SetSquadInEndZone(false);
}

void EndLevelTrigger::Reset()
{
    TriggerParentClass::Reset();
    // The session outlives a reset of this trigger, so a flag left over from the previous attempt
    // has to be cleared here.
    if (gGameSession)
        gGameSession->SetSquadInEndZone(false);
}

// --- checkpoints ----------------------------------------------------------------------------------------

CheckpointTrigger::CheckpointTrigger(Entity* owner, uint32_t activationMask, uint32_t mode, MissionHost* host)
    : TriggerParentClass(owner, activationMask, mode), host_(host)
{
    // Without an owner there is no place for the marker, so none is made.
    if (!owner)
        return;
    // Only the position is taken over; the marker keeps the world's axes however the trigger is
    // turned.
    Matrix location = Matrix::ONE;
    location.v[3] = owner->GetGlobalPosition();
    marker_.Set(BattleEffects::CreateEffect(kMarkerTemplate, nullptr, location));
}

CheckpointTrigger::~CheckpointTrigger()
{
    BattleEffects::BreakAndRelease(marker_);
}

TOVRIN_CLASS_DESCRIPTOR(CheckpointTrigger, "CheckpointTrigger", TriggerParentClass)
{
}

void CheckpointTrigger::RemoveMarker()
{
    // Fetched before the release, which works on marker_ itself; the local pointer is still needed
    // to delete the entity.
    SFXEntity* marker = marker_.Get();
    BattleEffects::BreakAndRelease(marker_);
    if (marker)
        marker->DeleteMe();
}

void CheckpointTrigger::OnEnter(Entity* entity)
{
    if (!MayFire(entity))
        return;
    LogFired("checkpoint", entity);
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_RESOURCES, "Saving Checkpoint");
    // Must be set before the save. The checkpoint then stores this trigger as used, and loading it
    // doesn't bring back the marker or let the same spot save again.
    used_ = true;
    if (!host_ || !host_->SaveCheckpoint(2))
        gConsole.PrintWarningf(CHANNEL_RESOURCES, "CheckpointTrigger %s: no checkpoint was saved", name_.c_str());
    // The marker goes even if the save failed, because the trigger is used up either way.
    RemoveMarker();
}

void CheckpointTrigger::OnAfterDeserialize(uint32_t flags)
{
    TriggerParentClass::OnAfterDeserialize(flags);
    // The constructor has already made a marker, before the stored values were known; a trigger
    // restored as used has to take it away again.
    if (used_)
        RemoveMarker();
}

// --- damage areas -------------------------------------------------------------------------------------

DamageAreaTrigger::~DamageAreaTrigger()
{
    EndEffect();
}

TOVRIN_CLASS_DESCRIPTOR(DamageAreaTrigger, "DamageAreaTrigger", TriggerParentClass)
{
    using C = DamageAreaTrigger;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Damage", &C::damage_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Sfx", &C::sfx_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("BurnDamage", &C::burnDamage_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("BurnTimeAfterLeave", &C::burnTimeAfterLeave_));
}

void DamageAreaTrigger::Compact()
{
    // Runs from the end, because a removal shifts the later entries down and a forward loop would
    // skip one.
    for (int i = units_.Count() - 1; i >= 0; --i)
        if (!units_[i].Get())
            units_.RemoveAt(i);
}

void DamageAreaTrigger::EndEffect()
{
    BattleEffects::BreakAndRelease(effect_);
}

void DamageAreaTrigger::OnEnter(Entity* entity)
{
    // Units that no longer exist are dropped first. One stale entry would make the count 2 for the
    // first living unit, and the effect below wouldn't start.
    Compact();
    Unit* unit = UnitOf(entity);
    if (!PassesActivationFilter(entity) || !unit || !active_)
        return;
    LogFired("damage-area-entered", entity);
    // This call and the list entry belong together: OnExit, Reset and OnDeactivate tell just the
    // listed units to leave.
    unit->EnterDamageArea(damage_, burnDamage_, burnTimeAfterLeave_);
    units_.Add(SafePointer<Unit>(unit));
    // The effect belongs to the area, not to the unit: it starts with the first unit inside, later
    // ones share it, and an empty effect name means none is shown.
    if (units_.Count() == 1 && !effect_.Get() && !sfx_.IsEmpty()) {
        Matrix location = Matrix::ONE;
        if (Entity* owner = owner_.Get())
            location.v[3] = owner->GetGlobalPosition();
        effect_.Set(BattleEffects::CreateEffect(sfx_, nullptr, location));
    }
}

void DamageAreaTrigger::OnExit(Entity* entity)
{
    Compact();
    Unit* unit = UnitOf(entity);
    if (!PassesActivationFilter(entity) || !unit)
        return;
    for (int i = 0; i < units_.Count(); ++i) {
        if (units_[i].Get() != unit)
            continue;
        LogFired("damage-area-left", entity);
        // Called for a listed unit only, so one that entered while the area was inactive isn't
        // told to leave something it never entered.
        unit->LeaveDamageArea();
        units_.RemoveAt(i);
        break;
    }
    // The effect runs until the last listed unit has gone.
    if (units_.Count() == 0)
        EndEffect();
}

void DamageAreaTrigger::Reset()
{
    TriggerParentClass::Reset();
    // A unit no longer listed would otherwise burn on without end.
    for (SafePointer<Unit>& unit : units_)
        if (Unit* inside = unit.Get())
            inside->LeaveDamageArea();
    units_.Release();
    EndEffect();
}

void DamageAreaTrigger::OnDeactivate()
{
    // Units still inside would go on taking damage from an inactive area. As the list is emptied
    // as well, their later exit doesn't reach LeaveDamageArea a second time, and SetActive with
    // refire can enter them afresh.
    for (SafePointer<Unit>& unit : units_)
        if (Unit* inside = unit.Get())
            inside->LeaveDamageArea();
    units_.Release();
    EndEffect();
}

// --- making them --------------------------------------------------------------------------------------------

TriggerParentClass* CreateGameTrigger(VKTiPhoneTriggerEntity* entity, MissionHost* host)
{
    // The caller receives a new component, or null for a missing entity or a kind not handled
    // below.
    if (!entity)
        return nullptr;
    const auto* triggerTemplate = dynamic_cast<const VKTiPhoneTriggerTemplate*>(entity->GetTemplate());
    // An entity whose template is of another class gets the mask 4.
    const uint32_t mask = triggerTemplate ? triggerTemplate->GetActivationMask() : 4u;
    const uint32_t mode = entity->GetMode();
    const TriggerReactions reactions = entity->GetReactions();
    TriggerParentClass* component = nullptr;
    switch (entity->GetTriggerKind()) {
    case GAMETRIGGER_DROP: component = new DropTrigger(entity, mask, mode); break;
    case GAMETRIGGER_TEXT: {
        auto* text = new TextTrigger(entity, mask, mode, host);
        // When the entity isn't of the expected class, the text settings keep the component's own
        // defaults. The other casts in this switch work the same way.
        if (const auto* chatBox = dynamic_cast<const VKTiPhoneChatBoxTriggerEntity*>(entity)) {
            text->displayText_ = chatBox->GetDisplayText();
            text->shouldStopGamePlay_ = chatBox->ShouldStopGamePlay();
            text->displayTime_ = chatBox->GetDisplayTime();
            text->endOnTouch_ = chatBox->EndsOnTouch();
        }
        component = text;
        break;
    }
    case GAMETRIGGER_END_LEVEL: component = new EndLevelTrigger(entity, mask, mode); break;
    case GAMETRIGGER_DIALOG:
    case GAMETRIGGER_SEQUENCE: {
        // Voices and sequences are read from the same entity class. Its one path field is the
        // voice to play for the first kind and the name of the sequence for the second.
        const auto* dialog = dynamic_cast<const VKTiPhoneDialogTriggerEntity*>(entity);
        const NameString langPath = dialog ? dialog->GetLangPath() : NameString();
        if (entity->GetTriggerKind() == GAMETRIGGER_DIALOG) {
            auto* voice = new DialogTrigger(entity, mask, mode);
            voice->langPath_ = langPath;
            component = voice;
        } else {
            auto* sequence = new SequenceTrigger(entity, mask, mode);
            sequence->sequenceName_ = langPath;
            component = sequence;
        }
        break;
    }
    case GAMETRIGGER_CHECKPOINT: component = new CheckpointTrigger(entity, mask, mode, host); break;
    case GAMETRIGGER_DAMAGE_AREA:
    case GAMETRIGGER_BURN_AREA: {
        auto* area = new DamageAreaTrigger(entity, mask, mode);
        if (const auto* damage = dynamic_cast<const VKTiPhoneDamageAreaEntity*>(entity))
            area->damage_ = damage->GetDamagePerSecond();
        // For damage areas the template's parameter names the effect shown while units are inside.
        if (triggerTemplate)
            area->sfx_ = triggerTemplate->GetParam();
        // Both conditions are needed: burn values are copied only when the entity has them and its
        // kind asks for burning, so a plain damage area keeps the defaults.
        if (const auto* burn = dynamic_cast<const VKTiPhoneBurnAreaEntity*>(entity);
            burn && entity->GetTriggerKind() == GAMETRIGGER_BURN_AREA) {
            area->burnDamage_ = burn->GetBurnDamagePerSecond();
            area->burnTimeAfterLeave_ = burn->GetBurnTimeAfterLeave();
        }
        component = area;
        break;
    }
    default: return nullptr;
    }
    component->SetName(entity->GetName());
    component->SetReactToLast(reactions.lastUnit);
    // Left out for the two kinds whose handlers never ask for it: drops are placed once by their
    // used mark, and the end zone reacts to every crossing.
    if (entity->GetTriggerKind() != GAMETRIGGER_DROP && entity->GetTriggerKind() != GAMETRIGGER_END_LEVEL)
        component->SetMultipleActivation(reactions.multipleActivation);
    return component;
}
