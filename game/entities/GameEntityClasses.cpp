/*
 * Describes the game's template and entity classes to the reflection system and turns templates
 * into entities. A template type has three parts that must agree: a descriptor body that enters
 * its type id in the hierarchy, a constructor that stamps the same id on the instance, and
 * CreateEntityInstance, which makes the matching entity. Values common to all placements stay on
 * the template, and entity getters reach them through GetTemplate() and a checked cast, falling
 * back to null or a default when the cast fails. Loading and preloading hooks pull in the
 * templates that a marker, damage surface or area trigger names.
 */
#include "game/entities/GameEntityClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/TemplateRegistry.h"

#include <cstring>

namespace {

// "Started" is kept by saved scene states.
constexpr uint32_t kStartedPropertyFlags = 2;

// Shared by the tower and pickup marker entities, which have no common base holding these flags.
// The flags are private, so the caller forms the member pointers inside its own descriptor body
// and passes them in; Class is deduced from them.
template <class Class>
void AddVisibility(ClassDescriptor* d, bool Class::*casual, bool Class::*advanced, bool Class::*hardcore)
{
    // The group goes in ahead of the three flags, so the heading precedes them in the property
    // order.
    d->AddProperty(MakeGroup("Difficulty level"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("VisibleInCasual", casual));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("VisibleInAdvanced", advanced));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("VisibleInHardcore", hardcore));
}

// The entity an instance of a template class makes, with its defaults.
template <class EntityClass>
Entity* MakeEntity()
{
    // The caller owns the new entity. Neither a template pointer nor any template value is passed,
    // so the entity starts with its member initialisers, and getters that rely on GetTemplate()
    // must cope with a null result.
    return new EntityClass;
}

}  // namespace

// Makes no copy: the result points into the text held by name, so it must not be used after that
// text is changed or destroyed.
const char* ReferencedTemplateName(const OwnedText& name, bool shortName)
{
    const char* text = name.Get();
    if (!text || !shortName)
        return text;
    // Both separators are handled, one after the other, so mixed paths work. For
    // "props/city\crate" this step leaves "city\crate" and the next leaves "crate". For
    // "props\city/crate" this step already leaves "crate" and the next finds nothing.
    if (const char* slash = std::strrchr(text, '/'))
        text = slash + 1;
    if (const char* backslash = std::strrchr(text, '\\'))
        text = backslash + 1;
    // A name that ends in a separator gives an empty string here, not null, so a null check alone
    // does not catch it.
    return text;
}

// The base load runs first and its failure ends the call, so a marker that did not load never
// pulls in the template it names.
bool VKTReferencingMarkerTemplate::LoadBinaryTemplate()
{
    if (!CompoundTemplate::LoadBinaryTemplate())
        return false;
    // The named template loads with the marker.
    if (const char* name = referenced_.Get()) {
        // The acquire hands over a reference that the marker does not keep, hence the release
        // straight away; without it each marker load would leave one reference behind. The marker
        // holds only the name, so later users must acquire the template themselves.
        if (EntityTemplate* referenced = TemplateRegistry::AcquireTemplateByName(name, 1))
            referenced->ReleaseReference();
    }
    // A missing or unloadable named template does not fail the marker: the result is true whenever
    // the compound load succeeded.
    return true;
}

// --- hero marker (262) --------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(VKTHeroMarkerTemplate, "VKTHeroMarkerTemplate", CompoundTemplate)
{
    ClassDescriptor* d = descriptor;
    // The id, its parent and the class name go into the hierarchy here. The id has to be the one
    // the constructor passes to SetType, otherwise instances would carry a type that this entry
    // does not describe.
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_HEROMARKER, ENTITY_COMPOUND, "VKTHeroMarkerTemplate");
    // The field lives in VKTReferencingMarkerTemplate, but this descriptor names CompoundTemplate
    // as its base, so each marker template lists the field itself, under its own property name.
    // The pointer is formed through the derived class because C++ does not allow a protected
    // member's address to be taken through the base.
    d->AddProperty(MakeProperty<PROPERTY_STRING>("HeroTemplateName", &VKTHeroMarkerTemplate::referenced_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("TeamIndex", &VKTHeroMarkerTemplate::teamIndex_));
}

VKTHeroMarkerTemplate::VKTHeroMarkerTemplate()
{
    SetType(ENTITY_VKT_HEROMARKER);
}
Entity* VKTHeroMarkerTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTHeroMarkerEntity>();
}

// The player index and start flag belong to the entity, so two placements of one marker template
// can differ in them, while the team index and hero name on the template are common to both.
TOVRIN_CLASS_DESCRIPTOR(VKTHeroMarkerEntity, "VKTHeroMarkerEntity", CompoundEntity)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("PlayerIndex", &VKTHeroMarkerEntity::playerIndex_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ActivateAtStart", &VKTHeroMarkerEntity::activateAtStart_));
}

// --- tower marker (256) ----------------------------------------------------------------------------

const char* const VKTTowerMarkerEntity::kEmergenceEffectNames[] = {"Default", "Sand", "Concrete", "Water", nullptr};

TOVRIN_CLASS_DESCRIPTOR(VKTTowerMarkerTemplate, "VKTTowerMarkerTemplate", CompoundTemplate)
{
    ClassDescriptor* d = descriptor;
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_TOWERMARKER, ENTITY_COMPOUND, "VKTTowerMarkerTemplate");
    d->AddProperty(MakeProperty<PROPERTY_STRING>("TowerTemplateName", &VKTTowerMarkerTemplate::referenced_));
}

VKTTowerMarkerTemplate::VKTTowerMarkerTemplate()
{
    // Set in the constructor, so the id is already right before any property has been loaded.
    SetType(ENTITY_VKT_TOWERMARKER);
}
Entity* VKTTowerMarkerTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTTowerMarkerEntity>();
}

TOVRIN_CLASS_DESCRIPTOR(VKTTowerMarkerEntity, "VKTTowerMarkerEntity", CompoundEntity)
{
    using C = VKTTowerMarkerEntity;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Active", &C::active_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("InitialSpawnDelay", &C::initialSpawnDelay_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("RespawnTimeOverride", &C::respawnTimeOverride_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("NeededForVictory", &C::neededForVictory_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("HeroTargeted", &C::heroTargeted_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Respawnable", &C::respawnable_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Preset", &C::preset_));
    // The value is kept as a plain uint32_t that starts at 0, and the name list is closed by a
    // null entry that must stay last.
    d->AddProperty(
        MakeEnumProperty<PROPERTY_UNSIGNED>("EmergenceEffectType", &C::emergenceEffectType_, kEmergenceEffectNames));
    AddVisibility(d, &C::visibleInCasual_, &C::visibleInAdvanced_, &C::visibleInHardcore_);
}

// Casting a null template pointer gives null as well, so an entity without a template and one made
// from another kind of template both end in the null result.
const char* VKTTowerMarkerEntity::GetTowerTemplateName() const
{
    const auto* owner = dynamic_cast<const VKTTowerMarkerTemplate*>(GetTemplate());
    return owner ? owner->GetTowerTemplateName() : nullptr;
}

// --- pickup marker (257) --------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(VKTPickupMarkerTemplate, "VKTPickupMarkerTemplate", CompoundTemplate)
{
    ClassDescriptor* d = descriptor;
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_PICKUPMARKER, ENTITY_COMPOUND, "VKTPickupMarkerTemplate");
    // Unlike the hero, tower and obstacle markers, this template derives straight from
    // CompoundTemplate. The ability name is only stored, and loading the marker does not load
    // anything by that name.
    d->AddProperty(MakeProperty<PROPERTY_STRING>("AbilityName", &VKTPickupMarkerTemplate::abilityName_));
}

VKTPickupMarkerTemplate::VKTPickupMarkerTemplate()
{
    SetType(ENTITY_VKT_PICKUPMARKER);
}
Entity* VKTPickupMarkerTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTPickupMarkerEntity>();
}

TOVRIN_CLASS_DESCRIPTOR(VKTPickupMarkerEntity, "VKTPickupMarkerEntity", CompoundEntity)
{
    using C = VKTPickupMarkerEntity;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Active", &C::active_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("InitialSpawnDelay", &C::initialSpawnDelay_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("RespawnTime", &C::respawnTime_));
    AddVisibility(d, &C::visibleInCasual_, &C::visibleInAdvanced_, &C::visibleInHardcore_);
}

const char* VKTPickupMarkerEntity::GetAbilityName() const
{
    const auto* owner = dynamic_cast<const VKTPickupMarkerTemplate*>(GetTemplate());
    return owner ? owner->GetAbilityName() : nullptr;
}

// --- triggers (266, 258, 271) --------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(VKTTriggerTemplate, "VKTTriggerTemplate", TriggerTemplate)
{
    ClassDescriptor* d = descriptor;
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_TRIGGER, ENTITY_TRIGGER, "VKTTriggerTemplate");
    using C = VKTTriggerTemplate;
    // The six Default flags are listed in the order of TriggerReactions. Classes whose descriptor
    // names this one as base do not list them again.
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DefaultReactToHero", &C::defaultReactToHero_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DefaultReactToUnits", &C::defaultReactToUnits_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DefaultFirstUnit", &C::defaultFirstUnit_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DefaultLastUnit", &C::defaultLastUnit_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DefaultAnyUnit", &C::defaultAnyUnit_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DefaultMultipleActivation", &C::defaultMultipleActivation_));
}

VKTTriggerTemplate::VKTTriggerTemplate()
{
    SetType(ENTITY_VKT_TRIGGER);
}

// The flags are copied once, at creation. Changing the template's defaults afterwards affects
// entities made later, not those that already exist.
Entity* VKTTriggerTemplate::CreateEntityInstance()
{
    auto* entity = new VKTTriggerEntity;
    // Replaces all six initial values, including firstUnit_, which starts true. A template with
    // only defaultAnyUnit_ set therefore gives an entity that has anyUnit_ true and firstUnit_
    // false.
    entity->SetReactions(GetDefaults());
    return entity;
}

// These are the entity's own flags, separate from the template's Default ones and named without
// that prefix. GetReactions reads only these.
TOVRIN_CLASS_DESCRIPTOR(VKTTriggerEntity, "VKTTriggerEntity", TriggerEntity)
{
    using C = VKTTriggerEntity;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ReactToHero", &C::reactToHero_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ReactToUnits", &C::reactToUnits_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("FirstUnit", &C::firstUnit_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("LastUnit", &C::lastUnit_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("AnyUnit", &C::anyUnit_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("MultipleActivation", &C::multipleActivation_));
}

TOVRIN_CLASS_DESCRIPTOR(VKTScriptTriggerTemplate, "VKTScriptTriggerTemplate", VKTTriggerTemplate)
{
    // The parent is the game trigger type and not the engine's, which matches the C++ base, so the
    // type sits two levels below ENTITY_TRIGGER.
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_SCRIPTTRIGGER, ENTITY_VKT_TRIGGER, "VKTScriptTriggerTemplate");
}

VKTScriptTriggerTemplate::VKTScriptTriggerTemplate()
{
    // The base constructor has already run and set ENTITY_VKT_TRIGGER; this call replaces 266 with
    // 258. Leaving it out would make instances pass for plain game triggers.
    SetType(ENTITY_VKT_SCRIPTTRIGGER);
}
// Its own defaults, whatever the template's flags say.
Entity* VKTScriptTriggerTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTScriptTriggerEntity>();
}

TOVRIN_CLASS_DESCRIPTOR(VKTScriptTriggerEntity, "VKTScriptTriggerEntity", VKTTriggerEntity)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_STRING>("ScriptName", &VKTScriptTriggerEntity::scriptName_));
    d->AddProperty(
        MakeProperty<PROPERTY_BOOL>("ScriptActiveDuringPause", &VKTScriptTriggerEntity::scriptActiveDuringPause_));
}

TOVRIN_CLASS_DESCRIPTOR(VKTProgressAreaTriggerTemplate, "VKTProgressAreaTriggerTemplate", VKTTriggerTemplate)
{
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_PROGRESSAREATRIGGER, ENTITY_VKT_TRIGGER, "VKTProgressAreaTriggerTemplate");
}

VKTProgressAreaTriggerTemplate::VKTProgressAreaTriggerTemplate()
{
    SetType(ENTITY_VKT_PROGRESSAREATRIGGER);
}
Entity* VKTProgressAreaTriggerTemplate::CreateEntityInstance()
{
    // Does not go through SetReactions. Copying the template's flags here would overwrite the
    // reactToUnits_ value that the entity's constructor sets, because the template's default for
    // it is false.
    return MakeEntity<VKTProgressAreaTriggerEntity>();
}

// The flag is inherited, so it cannot go in a member initialiser list and is assigned after the
// base has been built. A new progress area trigger thus starts with reactToUnits_ and firstUnit_
// true and the other four flags false.
VKTProgressAreaTriggerEntity::VKTProgressAreaTriggerEntity()
{
    reactToUnits_ = true;
}

TOVRIN_CLASS_DESCRIPTOR(VKTProgressAreaTriggerEntity, "VKTProgressAreaTriggerEntity", VKTTriggerEntity)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("AreaIndex", &VKTProgressAreaTriggerEntity::areaIndex_));
}

// --- squad triggers (276, 275) --------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(VKTSquadScriptTriggerTemplate, "VKTSquadScriptTriggerTemplate", TriggerTemplate)
{
    // Hangs directly under the engine's trigger type. Squad triggers are not VKTTriggerTemplates,
    // so they have no Default flags.
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_SQUAD_SCRIPT_TRIGGER, ENTITY_TRIGGER, "VKTSquadScriptTriggerTemplate");
}

VKTSquadScriptTriggerTemplate::VKTSquadScriptTriggerTemplate()
{
    SetType(ENTITY_VKT_SQUAD_SCRIPT_TRIGGER);
}
Entity* VKTSquadScriptTriggerTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTSquadScriptTriggerEntity>();
}

// Since the base is TriggerEntity, the reaction flags of VKTTriggerEntity are absent here, and
// MultipleActivation is a separate field of this class. The same holds for the ZDir trigger below.
// Code that casts to VKTTriggerEntity will not match either of them.
TOVRIN_CLASS_DESCRIPTOR(VKTSquadScriptTriggerEntity, "VKTSquadScriptTriggerEntity", TriggerEntity)
{
    using C = VKTSquadScriptTriggerEntity;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_STRING>("OnEnterScript", &C::onEnterScript_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("OnExitScript", &C::onExitScript_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("MultipleActivation", &C::multipleActivation_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ScriptActiveDuringPause", &C::scriptActiveDuringPause_));
}

TOVRIN_CLASS_DESCRIPTOR(VKTSquadZDirTriggerTemplate, "VKTSquadZDirTriggerTemplate", TriggerTemplate)
{
    // The id is the shorter ENTITY_VKT_SQUAD_TRIGGER (275); the one with SCRIPT in its name (276)
    // belongs to the class above. Swapping them would exchange the two types.
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_SQUAD_TRIGGER, ENTITY_TRIGGER, "VKTSquadZDirTriggerTemplate");
}

VKTSquadZDirTriggerTemplate::VKTSquadZDirTriggerTemplate()
{
    SetType(ENTITY_VKT_SQUAD_TRIGGER);
}
Entity* VKTSquadZDirTriggerTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTSquadZDirTriggerEntity>();
}

TOVRIN_CLASS_DESCRIPTOR(VKTSquadZDirTriggerEntity, "VKTSquadZDirTriggerEntity", TriggerEntity)
{
    using C = VKTSquadZDirTriggerEntity;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_STRING>("ZDirPositive", &C::zDirPositive_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("ZDirNegative", &C::zDirNegative_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("MultipleActivation", &C::multipleActivation_));
}

// --- effect group (259) --------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(VKTEffectTemplate, "VKTEffectTemplate", CompoundTemplate)
{
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_EFFECT, ENTITY_COMPOUND, "VKTEffectTemplate");
}

VKTEffectTemplate::VKTEffectTemplate()
{
    SetType(ENTITY_VKT_EFFECT);
}
Entity* VKTEffectTemplate::CreateEntityInstance()
{
    // Goes through the class registry instead of new because two classes can stand behind the name
    // "VKTEffectEntity". With RegisterEntityClasses the behaviour class takes the name first and
    // is the one made; with the schema list alone it is VKTEffectEntitySchema. Callers must not
    // assume that the result can be started or stopped.
    return CreateRegisteredEntity(GetEntityClassName());
}

// Registered under "VKTEffectEntity" and not under its C++ name, so that it can stand in for the
// behaviour class of that name.
TOVRIN_CLASS_DESCRIPTOR(VKTEffectEntitySchema, "VKTEffectEntity", CompoundEntity)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Started", &VKTEffectEntitySchema::started_, kStartedPropertyFlags));
}

// --- damage surface (260) --------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(VKTDamageSurfaceTemplate, "VKTDamageSurfaceTemplate", TriggerTemplate)
{
    ClassDescriptor* d = descriptor;
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_DAMAGESURFACE, ENTITY_TRIGGER, "VKTDamageSurfaceTemplate");
    using C = VKTDamageSurfaceTemplate;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DamagePerSec", &C::damagePerSec_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("DamageType", &C::damageType_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("EffectTemplate", &C::effectTemplate_));
}

// "Normal" is the last step of the damage type lookup: an entity without a type of its own reports
// this text unless the template's property has replaced it.
VKTDamageSurfaceTemplate::VKTDamageSurfaceTemplate() : damageType_("Normal")
{
    SetType(ENTITY_VKT_DAMAGESURFACE);
}
Entity* VKTDamageSurfaceTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTDamageSurfaceEntity>();
}

void VKTDamageSurfaceTemplate::PreloadResources() const
{
    // Both an unset name (null) and an empty one mean that there is no effect, and the null test
    // has to come before the first character is read.
    if (const char* effect = effectTemplate_.Get(); effect && effect[0])
        TemplateRegistry::PreloadTemplateByName(effect);
}

TOVRIN_CLASS_DESCRIPTOR(VKTDamageSurfaceEntity, "VKTDamageSurfaceEntity", TriggerEntity)
{
    using C = VKTDamageSurfaceEntity;
    ClassDescriptor* d = descriptor;
    // These two share their names with template properties but act as overrides. Left at their
    // initial values, -1 and no text, they let the template's values through.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DamagePerSec", &C::damagePerSec_));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("DamageType", &C::damageType_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("StartAtInit", &C::startAtInit_));
}

const VKTDamageSurfaceTemplate* VKTDamageSurfaceEntity::GetSurfaceTemplate() const
{
    return dynamic_cast<const VKTDamageSurfaceTemplate*>(GetTemplate());
}

float VKTDamageSurfaceEntity::GetDamagePerSec() const
{
    // Zero counts as a real setting, so a surface can be made harmless although its template does
    // damage. With the template at its initial 5, an entity value of -1 gives 5, 0 gives 0 and 12
    // gives 12.
    if (damagePerSec_ >= 0.0f)
        return damagePerSec_;
    const VKTDamageSurfaceTemplate* owner = GetSurfaceTemplate();
    // Without a damage surface template the surface does no damage, so a negative marker value
    // never reaches the caller.
    return owner ? owner->GetDamagePerSec() : 0.0f;
}

const char* VKTDamageSurfaceEntity::GetDamageType() const
{
    // The test is for null and not for length, so only an unset text falls through to the
    // template. The returned pointer belongs to the entity or to its template, and the caller must
    // not free it.
    if (damageType_.Get())
        return damageType_.Get();
    const VKTDamageSurfaceTemplate* owner = GetSurfaceTemplate();
    return owner ? owner->GetDamageType() : nullptr;
}

// --- usable (263), tower (272), obstacle marker (264) ---------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(VKTUsableTemplate, "VKTUsableTemplate", CompoundTemplate)
{
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_USABLE, ENTITY_COMPOUND, "VKTUsableTemplate");
}

VKTUsableTemplate::VKTUsableTemplate()
{
    SetType(ENTITY_VKT_USABLE);
}
Entity* VKTUsableTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTUsableEntity>();
}

TOVRIN_CLASS_DESCRIPTOR(VKTUsableEntity, "VKTUsableEntity", CompoundEntity)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ActiveAtStart", &VKTUsableEntity::activeAtStart_));
    // The sequence name may be unset, in which case GetOnUseSeqName returns null.
    d->AddProperty(MakeProperty<PROPERTY_STRING>("OnUseSeqName", &VKTUsableEntity::onUseSeqName_));
}

// Adds no properties, but the descriptor is still needed because VKTTowerEntity names this class
// as its reflected base.
TOVRIN_CLASS_DESCRIPTOR(VKTGameEntity, "VKTGameEntity", CompoundEntity)
{
}

TOVRIN_CLASS_DESCRIPTOR(VKTTowerTemplate, "VKTTowerTemplate", CompoundTemplate)
{
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_TOWER, ENTITY_COMPOUND, "VKTTowerTemplate");
}

VKTTowerTemplate::VKTTowerTemplate()
{
    SetType(ENTITY_VKT_TOWER);
}
Entity* VKTTowerTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTTowerEntity>();
}

TOVRIN_CLASS_DESCRIPTOR(VKTTowerEntity, "VKTTowerEntity", VKTGameEntity)
{
}

TOVRIN_CLASS_DESCRIPTOR(VKTObstacleMarkerTemplate, "VKTObstacleMarkerTemplate", CompoundTemplate)
{
    ClassDescriptor* d = descriptor;
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_OBSTACLEMARKER, ENTITY_COMPOUND, "VKTObstacleMarkerTemplate");
    // The same inherited field as in the hero and tower markers, under a third property name. The
    // text given here is what LoadBinaryTemplate acquires.
    d->AddProperty(MakeProperty<PROPERTY_STRING>("ObstacleTemplateName", &VKTObstacleMarkerTemplate::referenced_));
}

VKTObstacleMarkerTemplate::VKTObstacleMarkerTemplate()
{
    SetType(ENTITY_VKT_OBSTACLEMARKER);
}
Entity* VKTObstacleMarkerTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTObstacleMarkerEntity>();
}

TOVRIN_CLASS_DESCRIPTOR(VKTObstacleMarkerEntity, "VKTObstacleMarkerEntity", CompoundEntity)
{
    ClassDescriptor* d = descriptor;
    // Hit points belong to the placed marker, so obstacles that share a template can differ; an
    // entity that sets none keeps 10.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ObstacleHP", &VKTObstacleMarkerEntity::obstacleHP_));
}

// --- helicopter path flag (265), ambient sound (267), checkpoint (270) ----------------------------------

TOVRIN_CLASS_DESCRIPTOR(VKTHelicopterPathFlagTemplate, "VKTHelicopterPathFlagTemplate", FlagTemplate)
{
    // Flag types have their own parent: class, descriptor and hierarchy entry all build on the
    // flag kind here, not on the compound or trigger kind.
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_HELIPATHFLAG, ENTITY_FLAG, "VKTHelicopterPathFlagTemplate");
}

VKTHelicopterPathFlagTemplate::VKTHelicopterPathFlagTemplate()
{
    SetType(ENTITY_VKT_HELIPATHFLAG);
}
Entity* VKTHelicopterPathFlagTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTHelicopterPathFlagEntity>();
}

TOVRIN_CLASS_DESCRIPTOR(VKTHelicopterPathFlagEntity, "VKTHelicopterPathFlagEntity", FlagEntity)
{
    using C = VKTHelicopterPathFlagEntity;
    ClassDescriptor* d = descriptor;
    // A flag that sets nothing keeps speed 40, no waiting time, pitch 0 and follows the path
    // orientation.
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Speed", &C::speed_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("WaitTime", &C::waitTime_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Pitch", &C::pitch_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("IgnorePathOrientation", &C::ignorePathOrientation_));
}

TOVRIN_CLASS_DESCRIPTOR(VKTAmbientSoundTemplate, "VKTAmbientSoundTemplate", CompoundTemplate)
{
    ClassDescriptor* d = descriptor;
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_AMBIENTSOUND, ENTITY_COMPOUND, "VKTAmbientSoundTemplate");
    using C = VKTAmbientSoundTemplate;
    // Which sound plays, and whether it goes on during a gameplay pause, is decided per template.
    // The entity adds only whether that placement is active at the start.
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("SoundEntryName", &C::soundEntryName_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ActiveDuringGameplayPause", &C::activeDuringGameplayPause_));
}

VKTAmbientSoundTemplate::VKTAmbientSoundTemplate()
{
    SetType(ENTITY_VKT_AMBIENTSOUND);
}
Entity* VKTAmbientSoundTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTAmbientSoundEntity>();
}

TOVRIN_CLASS_DESCRIPTOR(VKTAmbientSoundEntity, "VKTAmbientSoundEntity", CompoundEntity)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ActiveAtStart", &VKTAmbientSoundEntity::activeAtStart_));
}

// The null entry closes the list and must stay last. The field it describes is a plain uint32_t
// starting at 0, and GetTowerAwarenessType returns it without limiting it to the three names.
const char* const VKTCheckpointEntity::kTowerAwarenessNames[] = {"Standard", "IgnoreHackers", "IgnoreTowers", nullptr};

TOVRIN_CLASS_DESCRIPTOR(VKTCheckpointTemplate, "VKTCheckpointTemplate", TriggerTemplate)
{
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_CHECKPOINT, ENTITY_TRIGGER, "VKTCheckpointTemplate");
}

VKTCheckpointTemplate::VKTCheckpointTemplate()
{
    SetType(ENTITY_VKT_CHECKPOINT);
}
Entity* VKTCheckpointTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTCheckpointEntity>();
}

TOVRIN_CLASS_DESCRIPTOR(VKTCheckpointEntity, "VKTCheckpointEntity", TriggerEntity)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("TowerAwarenessType", &VKTCheckpointEntity::towerAwarenessType_,
                                                       kTowerAwarenessNames));
}

// --- level parameters (268) --------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(VKTLevelParamsTemplate, "VKTLevelParamsTemplate", EntityTemplate)
{
    // The parent is ENTITY_NULL because the class derives straight from EntityTemplate and belongs
    // to none of the compound, trigger or flag kinds.
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_LEVELPARAMS, ENTITY_NULL, "VKTLevelParamsTemplate");
}

VKTLevelParamsTemplate::VKTLevelParamsTemplate()
{
    SetType(ENTITY_VKT_LEVELPARAMS);
}
Entity* VKTLevelParamsTemplate::CreateEntityInstance()
{
    return MakeEntity<VKTLevelParamsEntity>();
}

// The property texts are the names scene data is matched by, so their uneven spelling
// ("Count_EMP", "UnitsQue", "Sound track") is part of the format. Renaming a C++ field is
// harmless, but changing a text would leave the field at its initial value for existing scenes.
TOVRIN_CLASS_DESCRIPTOR(VKTLevelParamsEntity, "VKTLevelParamsEntity", Entity)
{
    using C = VKTLevelParamsEntity;
    ClassDescriptor* d = descriptor;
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
    // A scene that lacks these last three properties leaves the fields at their initial false.
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("isAvailable_Supply", &C::availableSupply));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("isAvailable_Flamer", &C::availableFlamer));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ETAMarkersVisible", &C::etaMarkersVisible));
}

// --- game triggers (269) ----------------------------------------------------------------------------

const char* const VKTiPhoneTriggerEntity::kModeNames[] = {"Anything", "First unit", nullptr};

TOVRIN_CLASS_DESCRIPTOR(VKTiPhoneTriggerTemplate, "VKTiPhoneTriggerTemplate", TriggerTemplate)
{
    ClassDescriptor* d = descriptor;
    // The hierarchy parent is the game trigger, as in C++, although the descriptor's base is the
    // engine's TriggerTemplate. A type query therefore finds this class among game triggers, while
    // its property list does not include theirs.
    EntityTypeHierarchy::SetEntry(ENTITY_VKT_IPHONETRIGGER, ENTITY_VKT_TRIGGER, "VKTiPhoneTriggerTemplate");
    using C = VKTiPhoneTriggerTemplate;
    // Registered on the engine's trigger template: its Default flags are not part of its form.
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("TriggerType", &C::triggerType_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("ActivationMask", &C::activationMask_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Param", &C::param_));
}

VKTiPhoneTriggerTemplate::VKTiPhoneTriggerTemplate()
{
    SetType(ENTITY_VKT_IPHONETRIGGER);
}

// The kind is read at the moment of the call, so it has to be set before an entity is made.
// Reaction flags are not copied from the template: the entity starts with its own initial ones,
// firstUnit_ alone being true.
Entity* VKTiPhoneTriggerTemplate::CreateEntityInstance()
{
    switch (triggerType_) {
    case GAMETRIGGER_DROP:
    case GAMETRIGGER_PLAIN:
    case GAMETRIGGER_END_LEVEL:
    // Four kinds share one entity class, as do the three dialog kinds below. Code that must tell
    // them apart asks the entity for GetTriggerKind().
    case GAMETRIGGER_CHECKPOINT: return MakeEntity<VKTiPhoneTriggerEntity>();
    case GAMETRIGGER_TEXT: return MakeEntity<VKTiPhoneChatBoxTriggerEntity>();
    case GAMETRIGGER_DIALOG:
    case GAMETRIGGER_SEQUENCE:
    case GAMETRIGGER_PLAIN_DIALOG: return MakeEntity<VKTiPhoneDialogTriggerEntity>();
    case GAMETRIGGER_DAMAGE_AREA: return MakeEntity<VKTiPhoneDamageAreaEntity>();
    case GAMETRIGGER_BURN_AREA: return MakeEntity<VKTiPhoneBurnAreaEntity>();
    // Kind 1 also ends here, as it has no case of its own. Callers have to check for null before
    // using the result.
    default: return nullptr;
    }
}

void VKTiPhoneTriggerTemplate::PreloadResources() const
{
    // Only for the two area kinds is "Param" treated as a template name. For other kinds it may
    // hold different text, so it must not be passed to the registry.
    if ((triggerType_ == GAMETRIGGER_DAMAGE_AREA || triggerType_ == GAMETRIGGER_BURN_AREA) && !param_.IsEmpty())
        TemplateRegistry::PreloadTemplateByName(param_.c_str());
}

VKTiPhoneTriggerEntity::VKTiPhoneTriggerEntity() = default;

// The reflected base is VKTTriggerEntity, so the six reaction flags can be set on the entity even
// though the template's form leaves out their Default versions.
TOVRIN_CLASS_DESCRIPTOR(VKTiPhoneTriggerEntity, "VKTiPhoneTriggerEntity", VKTTriggerEntity)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("iPhoneMode", &VKTiPhoneTriggerEntity::mode_, kModeNames));
}

// The kind is not stored in the entity but read from the template on each call, so a later
// SetTriggerType shows up here while the entity's class stays what it was at creation.
uint32_t VKTiPhoneTriggerEntity::GetTriggerKind() const
{
    const auto* owner = dynamic_cast<const VKTiPhoneTriggerTemplate*>(GetTemplate());
    return owner ? owner->GetTriggerType() : uint32_t(GAMETRIGGER_PLAIN);
}

TOVRIN_CLASS_DESCRIPTOR(VKTiPhoneChatBoxTriggerEntity, "VKTiPhoneChatBoxTriggerEntity", VKTiPhoneTriggerEntity)
{
    using C = VKTiPhoneChatBoxTriggerEntity;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DisplayText", &C::displayText_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ShouldStopGamePlay", &C::shouldStopGamePlay_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("EndOnTouch", &C::endOnTouch_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("DisplayTime", &C::displayTime_));
}

TOVRIN_CLASS_DESCRIPTOR(VKTiPhoneDialogTriggerEntity, "VKTiPhoneDialogTriggerEntity", VKTiPhoneTriggerEntity)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Lang_Path", &VKTiPhoneDialogTriggerEntity::langPath_));
}

TOVRIN_CLASS_DESCRIPTOR(VKTiPhoneDamageAreaEntity, "VKTiPhoneDamageAreaEntity", VKTiPhoneTriggerEntity)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Damage Per Second", &VKTiPhoneDamageAreaEntity::damagePerSecond_));
}

// Builds on the damage area, so a burn area carries "Damage Per Second" (initially 50) as well as
// the two burn values. Those start at 0, which means that an unconfigured burn area has damage
// inside it but no burn time or burn damage set.
TOVRIN_CLASS_DESCRIPTOR(VKTiPhoneBurnAreaEntity, "VKTiPhoneBurnAreaEntity", VKTiPhoneDamageAreaEntity)
{
    using C = VKTiPhoneBurnAreaEntity;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Burn time after leave", &C::burnTimeAfterLeave_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Burn damage per second", &C::burnDamagePerSecond_));
}

// --- registration, in the type table's order -------------------------------------------------------
