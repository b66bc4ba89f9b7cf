#include "game/entities/GameEntityClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/TemplateRegistry.h"
#include "scene/kinds/ParticleEntity.h"
#include "scene/kinds/SFXEntity.h"

#include <cstring>

namespace {

// "Started" is kept by saved scene states.
constexpr uint32_t kStartedPropertyFlags = 2;
// Ghost mode: a stopped effect group's plain parts.
constexpr uint32_t kStoppedPartFlag = ENTITYFLAG_GHOSTMODE;

// Declares a template class and its place in the type hierarchy.
template <class T>
ClassDescriptor* DeclareTemplate(const char* className, const char* defaultName, const ClassDescriptor* base,
                                 uint32_t type, uint32_t parent)
{
    ClassDescriptor* d = DeclareClass(className ? className : defaultName, base, &CreateReflectedObject<T>);
    EntityTypeHierarchy::SetEntry(type, parent, defaultName);
    return d;
}

// Entities come from their templates: no creator.
ClassDescriptor* DeclareEntity(const char* className, const char* defaultName, const ClassDescriptor* base)
{
    return DeclareClass(className ? className : defaultName, base, nullptr);
}

template <class Class>
void AddVisibility(ClassDescriptor* d, bool Class::*casual, bool Class::*advanced, bool Class::*hardcore)
{
    d->AddProperty(MakeGroup("Difficulty level"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("VisibleInCasual", casual));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("VisibleInAdvanced", advanced));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("VisibleInHardcore", hardcore));
}

// The entity an instance of a template class makes, with its defaults.
template <class EntityClass>
Entity* MakeEntity()
{
    return new EntityClass;
}

} // namespace

const char* ReferencedTemplateName(const OwnedText& name, bool shortName)
{
    const char* text = name.Get();
    if (!text || !shortName)
        return text;
    if (const char* slash = std::strrchr(text, '/'))
        text = slash + 1;
    if (const char* backslash = std::strrchr(text, '\\'))
        text = backslash + 1;
    return text;
}

bool VKTReferencingMarkerTemplate::LoadBinaryTemplate()
{
    if (!CompoundTemplate::LoadBinaryTemplate())
        return false;
    // The named template loads with the marker.
    if (const char* name = referenced_.Get()) {
        if (EntityTemplate* referenced = TemplateRegistry::AcquireTemplateByName(name, 1))
            referenced->ReleaseReference();
    }
    return true;
}

// --- hero marker (262) --------------------------------------------------------------------------

ClassDescriptor* VKTHeroMarkerTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTHeroMarkerTemplate>(className, "VKTHeroMarkerTemplate",
                                               CompoundTemplate::GetStaticClassDescriptor(), ENTITY_VKT_HEROMARKER,
                                               ENTITY_COMPOUND);
    d->AddProperty(MakeProperty<PROPERTY_STRING>("HeroTemplateName", &VKTHeroMarkerTemplate::referenced_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("TeamIndex", &VKTHeroMarkerTemplate::teamIndex_));
    return d;
}

VKTHeroMarkerTemplate::VKTHeroMarkerTemplate() { SetType(ENTITY_VKT_HEROMARKER); }
Entity* VKTHeroMarkerTemplate::CreateEntityInstance() { return MakeEntity<VKTHeroMarkerEntity>(); }

ClassDescriptor* VKTHeroMarkerEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareEntity(className, "VKTHeroMarkerEntity", CompoundEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("PlayerIndex", &VKTHeroMarkerEntity::playerIndex_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ActivateAtStart", &VKTHeroMarkerEntity::activateAtStart_));
    return d;
}

// --- tower marker (256) ----------------------------------------------------------------------------

const char* const VKTTowerMarkerEntity::kEmergenceEffectNames[] = {"Default", "Sand", "Concrete", "Water", nullptr};

ClassDescriptor* VKTTowerMarkerTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTTowerMarkerTemplate>(className, "VKTTowerMarkerTemplate",
                                                CompoundTemplate::GetStaticClassDescriptor(), ENTITY_VKT_TOWERMARKER,
                                                ENTITY_COMPOUND);
    d->AddProperty(MakeProperty<PROPERTY_STRING>("TowerTemplateName", &VKTTowerMarkerTemplate::referenced_));
    return d;
}

VKTTowerMarkerTemplate::VKTTowerMarkerTemplate() { SetType(ENTITY_VKT_TOWERMARKER); }
Entity* VKTTowerMarkerTemplate::CreateEntityInstance() { return MakeEntity<VKTTowerMarkerEntity>(); }

ClassDescriptor* VKTTowerMarkerEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = VKTTowerMarkerEntity;
    d = DeclareEntity(className, "VKTTowerMarkerEntity", CompoundEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Active", &C::active_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("InitialSpawnDelay", &C::initialSpawnDelay_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("RespawnTimeOverride", &C::respawnTimeOverride_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("NeededForVictory", &C::neededForVictory_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("HeroTargeted", &C::heroTargeted_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Respawnable", &C::respawnable_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Preset", &C::preset_));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("EmergenceEffectType", &C::emergenceEffectType_,
                                                       kEmergenceEffectNames));
    AddVisibility(d, &C::visibleInCasual_, &C::visibleInAdvanced_, &C::visibleInHardcore_);
    return d;
}

const char* VKTTowerMarkerEntity::GetTowerTemplateName() const
{
    const auto* owner = dynamic_cast<const VKTTowerMarkerTemplate*>(GetTemplate());
    return owner ? owner->GetTowerTemplateName() : nullptr;
}

// --- pickup marker (257) --------------------------------------------------------------------------

ClassDescriptor* VKTPickupMarkerTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTPickupMarkerTemplate>(className, "VKTPickupMarkerTemplate",
                                                 CompoundTemplate::GetStaticClassDescriptor(), ENTITY_VKT_PICKUPMARKER,
                                                 ENTITY_COMPOUND);
    d->AddProperty(MakeProperty<PROPERTY_STRING>("AbilityName", &VKTPickupMarkerTemplate::abilityName_));
    return d;
}

VKTPickupMarkerTemplate::VKTPickupMarkerTemplate() { SetType(ENTITY_VKT_PICKUPMARKER); }
Entity* VKTPickupMarkerTemplate::CreateEntityInstance() { return MakeEntity<VKTPickupMarkerEntity>(); }

ClassDescriptor* VKTPickupMarkerEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = VKTPickupMarkerEntity;
    d = DeclareEntity(className, "VKTPickupMarkerEntity", CompoundEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Active", &C::active_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("InitialSpawnDelay", &C::initialSpawnDelay_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("RespawnTime", &C::respawnTime_));
    AddVisibility(d, &C::visibleInCasual_, &C::visibleInAdvanced_, &C::visibleInHardcore_);
    return d;
}

const char* VKTPickupMarkerEntity::GetAbilityName() const
{
    const auto* owner = dynamic_cast<const VKTPickupMarkerTemplate*>(GetTemplate());
    return owner ? owner->GetAbilityName() : nullptr;
}

// --- triggers (266, 258, 271) --------------------------------------------------------------------


ClassDescriptor* VKTTriggerTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTTriggerTemplate>(className, "VKTTriggerTemplate", TriggerTemplate::GetStaticClassDescriptor(),
                                            ENTITY_VKT_TRIGGER, ENTITY_TRIGGER);
    using C = VKTTriggerTemplate;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DefaultReactToHero", &C::defaultReactToHero_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DefaultReactToUnits", &C::defaultReactToUnits_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DefaultFirstUnit", &C::defaultFirstUnit_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DefaultLastUnit", &C::defaultLastUnit_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DefaultAnyUnit", &C::defaultAnyUnit_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DefaultMultipleActivation", &C::defaultMultipleActivation_));
    return d;
}

VKTTriggerTemplate::VKTTriggerTemplate() { SetType(ENTITY_VKT_TRIGGER); }

Entity* VKTTriggerTemplate::CreateEntityInstance()
{
    auto* entity = new VKTTriggerEntity;
    entity->SetReactions(GetDefaults());
    return entity;
}

ClassDescriptor* VKTTriggerEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = VKTTriggerEntity;
    d = DeclareEntity(className, "VKTTriggerEntity", TriggerEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ReactToHero", &C::reactToHero_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ReactToUnits", &C::reactToUnits_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("FirstUnit", &C::firstUnit_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("LastUnit", &C::lastUnit_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("AnyUnit", &C::anyUnit_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("MultipleActivation", &C::multipleActivation_));
    return d;
}

ClassDescriptor* VKTScriptTriggerTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTScriptTriggerTemplate>(className, "VKTScriptTriggerTemplate",
                                                  VKTTriggerTemplate::GetStaticClassDescriptor(),
                                                  ENTITY_VKT_SCRIPTTRIGGER, ENTITY_VKT_TRIGGER);
    return d;
}

VKTScriptTriggerTemplate::VKTScriptTriggerTemplate() { SetType(ENTITY_VKT_SCRIPTTRIGGER); }
// Its own defaults, whatever the template's flags say.
Entity* VKTScriptTriggerTemplate::CreateEntityInstance() { return MakeEntity<VKTScriptTriggerEntity>(); }

ClassDescriptor* VKTScriptTriggerEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareEntity(className, "VKTScriptTriggerEntity", VKTTriggerEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_STRING>("ScriptName", &VKTScriptTriggerEntity::scriptName_));
    d->AddProperty(
        MakeProperty<PROPERTY_BOOL>("ScriptActiveDuringPause", &VKTScriptTriggerEntity::scriptActiveDuringPause_));
    return d;
}

ClassDescriptor* VKTProgressAreaTriggerTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTProgressAreaTriggerTemplate>(className, "VKTProgressAreaTriggerTemplate",
                                                        VKTTriggerTemplate::GetStaticClassDescriptor(),
                                                        ENTITY_VKT_PROGRESSAREATRIGGER, ENTITY_VKT_TRIGGER);
    return d;
}

VKTProgressAreaTriggerTemplate::VKTProgressAreaTriggerTemplate() { SetType(ENTITY_VKT_PROGRESSAREATRIGGER); }
Entity* VKTProgressAreaTriggerTemplate::CreateEntityInstance() { return MakeEntity<VKTProgressAreaTriggerEntity>(); }

VKTProgressAreaTriggerEntity::VKTProgressAreaTriggerEntity() { reactToUnits_ = true; }

ClassDescriptor* VKTProgressAreaTriggerEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareEntity(className, "VKTProgressAreaTriggerEntity", VKTTriggerEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("AreaIndex", &VKTProgressAreaTriggerEntity::areaIndex_));
    return d;
}

// --- squad triggers (276, 275) --------------------------------------------------------------------

ClassDescriptor* VKTSquadScriptTriggerTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTSquadScriptTriggerTemplate>(className, "VKTSquadScriptTriggerTemplate",
                                                       TriggerTemplate::GetStaticClassDescriptor(),
                                                       ENTITY_VKT_SQUAD_SCRIPT_TRIGGER, ENTITY_TRIGGER);
    return d;
}

VKTSquadScriptTriggerTemplate::VKTSquadScriptTriggerTemplate() { SetType(ENTITY_VKT_SQUAD_SCRIPT_TRIGGER); }
Entity* VKTSquadScriptTriggerTemplate::CreateEntityInstance() { return MakeEntity<VKTSquadScriptTriggerEntity>(); }

ClassDescriptor* VKTSquadScriptTriggerEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = VKTSquadScriptTriggerEntity;
    d = DeclareEntity(className, "VKTSquadScriptTriggerEntity", TriggerEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_STRING>("OnEnterScript", &C::onEnterScript_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("OnExitScript", &C::onExitScript_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("MultipleActivation", &C::multipleActivation_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ScriptActiveDuringPause", &C::scriptActiveDuringPause_));
    return d;
}

ClassDescriptor* VKTSquadZDirTriggerTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTSquadZDirTriggerTemplate>(className, "VKTSquadZDirTriggerTemplate",
                                                     TriggerTemplate::GetStaticClassDescriptor(),
                                                     ENTITY_VKT_SQUAD_TRIGGER, ENTITY_TRIGGER);
    return d;
}

VKTSquadZDirTriggerTemplate::VKTSquadZDirTriggerTemplate() { SetType(ENTITY_VKT_SQUAD_TRIGGER); }
Entity* VKTSquadZDirTriggerTemplate::CreateEntityInstance() { return MakeEntity<VKTSquadZDirTriggerEntity>(); }

ClassDescriptor* VKTSquadZDirTriggerEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = VKTSquadZDirTriggerEntity;
    d = DeclareEntity(className, "VKTSquadZDirTriggerEntity", TriggerEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_STRING>("ZDirPositive", &C::zDirPositive_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("ZDirNegative", &C::zDirNegative_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("MultipleActivation", &C::multipleActivation_));
    return d;
}

// --- effect group (259) --------------------------------------------------------------------------

ClassDescriptor* VKTEffectTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTEffectTemplate>(className, "VKTEffectTemplate", CompoundTemplate::GetStaticClassDescriptor(),
                                           ENTITY_VKT_EFFECT, ENTITY_COMPOUND);
    return d;
}

VKTEffectTemplate::VKTEffectTemplate() { SetType(ENTITY_VKT_EFFECT); }
Entity* VKTEffectTemplate::CreateEntityInstance() { return MakeEntity<VKTEffectEntity>(); }

ClassDescriptor* VKTEffectEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareEntity(className, "VKTEffectEntity", CompoundEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Started", &VKTEffectEntity::started_, kStartedPropertyFlags));
    return d;
}

template <class Visit>
void VKTEffectEntity::ForEachOwnPart(Entity* parent, Visit visit)
{
    for (int i = 0; i < parent->GetChildrenCount(); ++i) {
        Entity* child = parent->GetChild(i);
        if (!child || !(child->GetFlags() & ENTITYFLAG_PARTOFCOMPOUND))
            continue;
        visit(child);
        ForEachOwnPart(child, visit);
    }
}

void VKTEffectEntity::InitFromTemplate(EntityTemplate* entityTemplate, uint32_t creationFlags)
{
    CompoundEntity::InitFromTemplate(entityTemplate, creationFlags);
    ForEachOwnPart(this, [](Entity* part) {
        if (auto* sfx = dynamic_cast<SFXEntity*>(part)) {
            sfx->SetStartAtGameInit(false);
            sfx->SetDeleteAtStop(false);
        } else if (auto* particles = dynamic_cast<ParticleEntity*>(part)) {
            particles->SetSpawnInGame(false);
        }
    });
}

void VKTEffectEntity::OnInitialized()
{
    CompoundEntity::OnInitialized();
    started_ = true;
    Stop(false);
}

bool VKTEffectEntity::Start(bool restart)
{
    if (started_)
        return false;
    started_ = true;
    ForEachOwnPart(this, [restart](Entity* part) {
        if (auto* sfx = dynamic_cast<SFXEntity*>(part)) {
            sfx->Restart(restart, true);
            sfx->ActivateLoop(nullptr);
        } else if (auto* particles = dynamic_cast<ParticleEntity*>(part)) {
            particles->StartSpawning();
        } else {
            part->ClearFlag(kStoppedPartFlag, false);
            part->Show(false);
        }
    });
    return true;
}

bool VKTEffectEntity::Stop(bool immediately)
{
    if (!started_)
        return false;
    started_ = false;
    ForEachOwnPart(this, [immediately](Entity* part) {
        if (auto* sfx = dynamic_cast<SFXEntity*>(part)) {
            if (immediately)
                sfx->DeleteRenderingContext();
            else
                sfx->BreakLoop(nullptr);
        } else if (auto* particles = dynamic_cast<ParticleEntity*>(part)) {
            particles->StopSpawning();
            if (immediately)
                particles->DeleteRenderingContext();
        } else {
            part->RaiseFlag(kStoppedPartFlag, false);
            part->Hide(false);
        }
    });
    return true;
}

void VKTEffectEntity::AdvanceTime(float seconds)
{
    ForEachOwnPart(this, [seconds](Entity* part) {
        if (auto* sfx = dynamic_cast<SFXEntity*>(part))
            sfx->AdvanceTime(seconds);
    });
}

// --- damage surface (260) --------------------------------------------------------------------------

ClassDescriptor* VKTDamageSurfaceTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = VKTDamageSurfaceTemplate;
    d = DeclareTemplate<C>(className, "VKTDamageSurfaceTemplate", TriggerTemplate::GetStaticClassDescriptor(),
                           ENTITY_VKT_DAMAGESURFACE, ENTITY_TRIGGER);
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DamagePerSec", &C::damagePerSec_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("DamageType", &C::damageType_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("EffectTemplate", &C::effectTemplate_));
    return d;
}

VKTDamageSurfaceTemplate::VKTDamageSurfaceTemplate() : damageType_("Normal") { SetType(ENTITY_VKT_DAMAGESURFACE); }
Entity* VKTDamageSurfaceTemplate::CreateEntityInstance() { return MakeEntity<VKTDamageSurfaceEntity>(); }

void VKTDamageSurfaceTemplate::PreloadResources() const
{
    if (const char* effect = effectTemplate_.Get(); effect && effect[0])
        TemplateRegistry::PreloadTemplateByName(effect);
}

ClassDescriptor* VKTDamageSurfaceEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = VKTDamageSurfaceEntity;
    d = DeclareEntity(className, "VKTDamageSurfaceEntity", TriggerEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DamagePerSec", &C::damagePerSec_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("DamageType", &C::damageType_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("StartAtInit", &C::startAtInit_));
    return d;
}

const VKTDamageSurfaceTemplate* VKTDamageSurfaceEntity::GetSurfaceTemplate() const
{
    return dynamic_cast<const VKTDamageSurfaceTemplate*>(GetTemplate());
}

float VKTDamageSurfaceEntity::GetDamagePerSec() const
{
    if (damagePerSec_ >= 0.0f)
        return damagePerSec_;
    const VKTDamageSurfaceTemplate* owner = GetSurfaceTemplate();
    return owner ? owner->GetDamagePerSec() : 0.0f;
}

const char* VKTDamageSurfaceEntity::GetDamageType() const
{
    if (damageType_.Get())
        return damageType_.Get();
    const VKTDamageSurfaceTemplate* owner = GetSurfaceTemplate();
    return owner ? owner->GetDamageType() : nullptr;
}

// --- usable (263), tower (272), obstacle marker (264) ---------------------------------------------

ClassDescriptor* VKTUsableTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTUsableTemplate>(className, "VKTUsableTemplate", CompoundTemplate::GetStaticClassDescriptor(),
                                           ENTITY_VKT_USABLE, ENTITY_COMPOUND);
    return d;
}

VKTUsableTemplate::VKTUsableTemplate() { SetType(ENTITY_VKT_USABLE); }
Entity* VKTUsableTemplate::CreateEntityInstance() { return MakeEntity<VKTUsableEntity>(); }

ClassDescriptor* VKTUsableEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareEntity(className, "VKTUsableEntity", CompoundEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ActiveAtStart", &VKTUsableEntity::activeAtStart_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("OnUseSeqName", &VKTUsableEntity::onUseSeqName_));
    return d;
}

ClassDescriptor* VKTGameEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareEntity(className, "VKTGameEntity", CompoundEntity::GetStaticClassDescriptor());
    return d;
}

ClassDescriptor* VKTTowerTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTTowerTemplate>(className, "VKTTowerTemplate", CompoundTemplate::GetStaticClassDescriptor(),
                                          ENTITY_VKT_TOWER, ENTITY_COMPOUND);
    return d;
}

VKTTowerTemplate::VKTTowerTemplate() { SetType(ENTITY_VKT_TOWER); }
Entity* VKTTowerTemplate::CreateEntityInstance() { return MakeEntity<VKTTowerEntity>(); }

ClassDescriptor* VKTTowerEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareEntity(className, "VKTTowerEntity", VKTGameEntity::GetStaticClassDescriptor());
    return d;
}

ClassDescriptor* VKTObstacleMarkerTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTObstacleMarkerTemplate>(className, "VKTObstacleMarkerTemplate",
                                                   CompoundTemplate::GetStaticClassDescriptor(),
                                                   ENTITY_VKT_OBSTACLEMARKER, ENTITY_COMPOUND);
    d->AddProperty(MakeProperty<PROPERTY_STRING>("ObstacleTemplateName", &VKTObstacleMarkerTemplate::referenced_));
    return d;
}

VKTObstacleMarkerTemplate::VKTObstacleMarkerTemplate() { SetType(ENTITY_VKT_OBSTACLEMARKER); }
Entity* VKTObstacleMarkerTemplate::CreateEntityInstance() { return MakeEntity<VKTObstacleMarkerEntity>(); }

ClassDescriptor* VKTObstacleMarkerEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareEntity(className, "VKTObstacleMarkerEntity", CompoundEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ObstacleHP", &VKTObstacleMarkerEntity::obstacleHP_));
    return d;
}

// --- helicopter path flag (265), ambient sound (267), checkpoint (270) ----------------------------------

ClassDescriptor* VKTHelicopterPathFlagTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTHelicopterPathFlagTemplate>(className, "VKTHelicopterPathFlagTemplate",
                                                       FlagTemplate::GetStaticClassDescriptor(),
                                                       ENTITY_VKT_HELIPATHFLAG, ENTITY_FLAG);
    return d;
}

VKTHelicopterPathFlagTemplate::VKTHelicopterPathFlagTemplate() { SetType(ENTITY_VKT_HELIPATHFLAG); }
Entity* VKTHelicopterPathFlagTemplate::CreateEntityInstance() { return MakeEntity<VKTHelicopterPathFlagEntity>(); }

ClassDescriptor* VKTHelicopterPathFlagEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = VKTHelicopterPathFlagEntity;
    d = DeclareEntity(className, "VKTHelicopterPathFlagEntity", FlagEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Speed", &C::speed_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("WaitTime", &C::waitTime_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Pitch", &C::pitch_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("IgnorePathOrientation", &C::ignorePathOrientation_));
    return d;
}

ClassDescriptor* VKTAmbientSoundTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = VKTAmbientSoundTemplate;
    d = DeclareTemplate<C>(className, "VKTAmbientSoundTemplate", CompoundTemplate::GetStaticClassDescriptor(),
                           ENTITY_VKT_AMBIENTSOUND, ENTITY_COMPOUND);
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("SoundEntryName", &C::soundEntryName_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ActiveDuringGameplayPause", &C::activeDuringGameplayPause_));
    return d;
}

VKTAmbientSoundTemplate::VKTAmbientSoundTemplate() { SetType(ENTITY_VKT_AMBIENTSOUND); }
Entity* VKTAmbientSoundTemplate::CreateEntityInstance() { return MakeEntity<VKTAmbientSoundEntity>(); }

ClassDescriptor* VKTAmbientSoundEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareEntity(className, "VKTAmbientSoundEntity", CompoundEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ActiveAtStart", &VKTAmbientSoundEntity::activeAtStart_));
    return d;
}

const char* const VKTCheckpointEntity::kTowerAwarenessNames[] = {"Standard", "IgnoreHackers", "IgnoreTowers",
                                                                 nullptr};

ClassDescriptor* VKTCheckpointTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTCheckpointTemplate>(className, "VKTCheckpointTemplate",
                                               TriggerTemplate::GetStaticClassDescriptor(), ENTITY_VKT_CHECKPOINT,
                                               ENTITY_TRIGGER);
    return d;
}

VKTCheckpointTemplate::VKTCheckpointTemplate() { SetType(ENTITY_VKT_CHECKPOINT); }
Entity* VKTCheckpointTemplate::CreateEntityInstance() { return MakeEntity<VKTCheckpointEntity>(); }

ClassDescriptor* VKTCheckpointEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareEntity(className, "VKTCheckpointEntity", TriggerEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("TowerAwarenessType", &VKTCheckpointEntity::towerAwarenessType_,
                                                       kTowerAwarenessNames));
    return d;
}

// --- level parameters (268) --------------------------------------------------------------------------

ClassDescriptor* VKTLevelParamsTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareTemplate<VKTLevelParamsTemplate>(className, "VKTLevelParamsTemplate",
                                                EntityTemplate::GetStaticClassDescriptor(), ENTITY_VKT_LEVELPARAMS,
                                                ENTITY_NULL);
    return d;
}

VKTLevelParamsTemplate::VKTLevelParamsTemplate() { SetType(ENTITY_VKT_LEVELPARAMS); }
Entity* VKTLevelParamsTemplate::CreateEntityInstance() { return MakeEntity<VKTLevelParamsEntity>(); }

ClassDescriptor* VKTLevelParamsEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = VKTLevelParamsEntity;
    d = DeclareEntity(className, "VKTLevelParamsEntity", Entity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count_Resources", &C::countResources));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count_Repair", &C::countRepair));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count_Decoy", &C::countDecoy));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count_Smoke", &C::countSmoke));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count_Cloak", &C::countCloak));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count_Boost", &C::countBoost));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count_Airstrike", &C::countAirstrike));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count_EMP", &C::countEMP));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Count_Slowdown", &C::countSlowdown));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("isAvailable_APC", &C::availableAPC));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("isAvailable_Tank", &C::availableTank));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("isAvailable_Crawler", &C::availableCrawler));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("isAvailable_Shielder", &C::availableShielder));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("TimeLimit", &C::timeLimit));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("isEndless", &C::isEndless));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("isUnitsSetBeforeStart", &C::isUnitsSetBeforeStart));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("UnitsQue", &C::unitsQue));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("BlockSell", &C::blockSell));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DebugUnitsAttack", &C::debugUnitsAttack));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DebugTowersAttack", &C::debugTowersAttack));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Sound track", &C::soundTrack));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("isAvailable_Supply", &C::availableSupply));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("isAvailable_Flamer", &C::availableFlamer));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ETAMarkersVisible", &C::etaMarkersVisible));
    return d;
}

// --- game triggers (269) ----------------------------------------------------------------------------

const char* const VKTiPhoneTriggerEntity::kModeNames[] = {"Anything", "First unit", nullptr};

ClassDescriptor* VKTiPhoneTriggerTemplate::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = VKTiPhoneTriggerTemplate;
    // Registered on the engine's trigger template: its Default flags are not part of its form.
    d = DeclareTemplate<C>(className, "VKTiPhoneTriggerTemplate", TriggerTemplate::GetStaticClassDescriptor(),
                           ENTITY_VKT_IPHONETRIGGER, ENTITY_VKT_TRIGGER);
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("TriggerType", &C::triggerType_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("ActivationMask", &C::activationMask_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Param", &C::param_));
    return d;
}

VKTiPhoneTriggerTemplate::VKTiPhoneTriggerTemplate() { SetType(ENTITY_VKT_IPHONETRIGGER); }

Entity* VKTiPhoneTriggerTemplate::CreateEntityInstance()
{
    switch (triggerType_) {
    case GAMETRIGGER_DROP:
    case GAMETRIGGER_PLAIN:
    case GAMETRIGGER_END_LEVEL:
    case GAMETRIGGER_CHECKPOINT:
        return MakeEntity<VKTiPhoneTriggerEntity>();
    case GAMETRIGGER_TEXT:
        return MakeEntity<VKTiPhoneChatBoxTriggerEntity>();
    case GAMETRIGGER_DIALOG:
    case GAMETRIGGER_SEQUENCE:
    case GAMETRIGGER_PLAIN_DIALOG:
        return MakeEntity<VKTiPhoneDialogTriggerEntity>();
    case GAMETRIGGER_DAMAGE_AREA:
        return MakeEntity<VKTiPhoneDamageAreaEntity>();
    case GAMETRIGGER_BURN_AREA:
        return MakeEntity<VKTiPhoneBurnAreaEntity>();
    default:
        return nullptr;
    }
}

void VKTiPhoneTriggerTemplate::PreloadResources() const
{
    if ((triggerType_ == GAMETRIGGER_DAMAGE_AREA || triggerType_ == GAMETRIGGER_BURN_AREA) && !param_.IsEmpty())
        TemplateRegistry::PreloadTemplateByName(param_.c_str());
}

VKTiPhoneTriggerEntity::VKTiPhoneTriggerEntity() = default;

ClassDescriptor* VKTiPhoneTriggerEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareEntity(className, "VKTiPhoneTriggerEntity", VKTTriggerEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("iPhoneMode", &VKTiPhoneTriggerEntity::mode_, kModeNames));
    return d;
}

uint32_t VKTiPhoneTriggerEntity::GetTriggerKind() const
{
    const auto* owner = dynamic_cast<const VKTiPhoneTriggerTemplate*>(GetTemplate());
    return owner ? owner->GetTriggerType() : uint32_t(GAMETRIGGER_PLAIN);
}

ClassDescriptor* VKTiPhoneChatBoxTriggerEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = VKTiPhoneChatBoxTriggerEntity;
    d = DeclareEntity(className, "VKTiPhoneChatBoxTriggerEntity", VKTiPhoneTriggerEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DisplayText", &C::displayText_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ShouldStopGamePlay", &C::shouldStopGamePlay_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("EndOnTouch", &C::endOnTouch_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DisplayTime", &C::displayTime_));
    return d;
}

ClassDescriptor* VKTiPhoneDialogTriggerEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareEntity(className, "VKTiPhoneDialogTriggerEntity", VKTiPhoneTriggerEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Lang_Path", &VKTiPhoneDialogTriggerEntity::langPath_));
    return d;
}

ClassDescriptor* VKTiPhoneDamageAreaEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    d = DeclareEntity(className, "VKTiPhoneDamageAreaEntity", VKTiPhoneTriggerEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Damage Per Second", &VKTiPhoneDamageAreaEntity::damagePerSecond_));
    return d;
}

ClassDescriptor* VKTiPhoneBurnAreaEntity::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = VKTiPhoneBurnAreaEntity;
    d = DeclareEntity(className, "VKTiPhoneBurnAreaEntity", VKTiPhoneDamageAreaEntity::GetStaticClassDescriptor());
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Burn time after leave", &C::burnTimeAfterLeave_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Burn damage per second", &C::burnDamagePerSecond_));
    return d;
}

// --- registration, in the type table's order -------------------------------------------------------

static const ClassRegistration kRegistrations[] = {
    ClassRegistration(&VKTHeroMarkerTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTHeroMarkerEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTTowerMarkerTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTTowerMarkerEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTPickupMarkerTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTPickupMarkerEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTTriggerTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTTriggerEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTScriptTriggerTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTScriptTriggerEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTSquadScriptTriggerTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTSquadScriptTriggerEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTSquadZDirTriggerTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTSquadZDirTriggerEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTEffectTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTEffectEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTDamageSurfaceTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTDamageSurfaceEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTUsableTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTUsableEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTGameEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTTowerTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTTowerEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTObstacleMarkerTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTObstacleMarkerEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTHelicopterPathFlagTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTHelicopterPathFlagEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTAmbientSoundTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTAmbientSoundEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTCheckpointTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTCheckpointEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTProgressAreaTriggerTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTProgressAreaTriggerEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTLevelParamsTemplate::GetStaticClassDescriptor),
    ClassRegistration(&VKTLevelParamsEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTiPhoneDialogTriggerEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTiPhoneTriggerEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTiPhoneChatBoxTriggerEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTiPhoneDamageAreaEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTiPhoneBurnAreaEntity::GetStaticClassDescriptor),
    ClassRegistration(&VKTiPhoneTriggerTemplate::GetStaticClassDescriptor),
};
