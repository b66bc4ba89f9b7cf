#pragma once
// The game's own template and entity classes: what level designers place in
// a mission scene besides the engine's kinds. Most are data records whose
// properties the mission set-up (game/mission), the unit factory and the
// endless wave manager read; the classes add their construction defaults
// and a few template and entity operations. Every class registers itself at
// start-up (reflection, the class factory for templates, and one entry in the
// entity type hierarchy), so the content tools cook them and the game loads
// them. Application thread (templates load wherever the registry loads them).
//
//   type  template (base)                          entity (base)
//   262   VKTHeroMarkerTemplate (compound)          VKTHeroMarkerEntity
//   256   VKTTowerMarkerTemplate (compound)         VKTTowerMarkerEntity
//   257   VKTPickupMarkerTemplate (compound)        VKTPickupMarkerEntity
//   266   VKTTriggerTemplate (trigger)              VKTTriggerEntity
//   258   VKTScriptTriggerTemplate (266)            VKTScriptTriggerEntity
//   276   VKTSquadScriptTriggerTemplate (trigger)   VKTSquadScriptTriggerEntity
//   275   VKTSquadZDirTriggerTemplate (trigger)     VKTSquadZDirTriggerEntity
//   259   VKTEffectTemplate (compound)              VKTEffectEntity (an effect group)
//   260   VKTDamageSurfaceTemplate (trigger)        VKTDamageSurfaceEntity
//   263   VKTUsableTemplate (compound)              VKTUsableEntity
//   272   VKTTowerTemplate (compound)               VKTTowerEntity (on VKTGameEntity)
//   264   VKTObstacleMarkerTemplate (compound)      VKTObstacleMarkerEntity
//   265   VKTHelicopterPathFlagTemplate (flag)      VKTHelicopterPathFlagEntity
//   267   VKTAmbientSoundTemplate (compound)        VKTAmbientSoundEntity
//   270   VKTCheckpointTemplate (trigger)           VKTCheckpointEntity
//   271   VKTProgressAreaTriggerTemplate (266)      VKTProgressAreaTriggerEntity
//   268   VKTLevelParamsTemplate (template)         VKTLevelParamsEntity (the level's parameters)
//   269   VKTiPhoneTriggerTemplate (266)            by "TriggerType" (see below)
//
// The game trigger template (269) makes, by "TriggerType": 0, 3, 4, 7
// VKTiPhoneTriggerEntity; 2 VKTiPhoneChatBoxTriggerEntity; 5, 6, 8
// VKTiPhoneDialogTriggerEntity; 9 VKTiPhoneDamageAreaEntity; 10
// VKTiPhoneBurnAreaEntity; 1 and anything above 10 make no entity. Its
// reflected form names only "TriggerType", "ActivationMask" and "Param"
// (registered on the engine's trigger template), so files cannot set the
// six Default reaction flags it carries from VKTTriggerTemplate.

#include "core/reflection/OwnedText.h"
#include "core/text/NameString.h"
#include "scene/EntityTemplate.h"
#include "scene/TriggerEntity.h"
#include "scene/kinds/CompoundEntity.h"
#include "scene/kinds/CompoundTemplate.h"
#include "scene/roads/FlagEntity.h"
#include "scene/roads/FlagTemplate.h"

#include <cstdint>

// The game's entity type ids.
enum GameEntityType : uint32_t {
    ENTITY_VKT_TOWERMARKER = 256,
    ENTITY_VKT_PICKUPMARKER = 257,
    ENTITY_VKT_SCRIPTTRIGGER = 258,
    ENTITY_VKT_EFFECT = 259,
    ENTITY_VKT_DAMAGESURFACE = 260,
    ENTITY_VKT_PATHRENDERER = 261,
    ENTITY_VKT_HEROMARKER = 262,
    ENTITY_VKT_USABLE = 263,
    ENTITY_VKT_OBSTACLEMARKER = 264,
    ENTITY_VKT_HELIPATHFLAG = 265,
    ENTITY_VKT_TRIGGER = 266,
    ENTITY_VKT_AMBIENTSOUND = 267,
    ENTITY_VKT_LEVELPARAMS = 268,
    ENTITY_VKT_IPHONETRIGGER = 269,
    ENTITY_VKT_CHECKPOINT = 270,
    ENTITY_VKT_PROGRESSAREATRIGGER = 271,
    ENTITY_VKT_TOWER = 272,
    ENTITY_VKT_ABILITYTIMEOUTMULTIPLIER = 273,
    ENTITY_VKT_REMOTECONNECTORARRAY = 274,
    ENTITY_VKT_SQUAD_TRIGGER = 275,
    ENTITY_VKT_SQUAD_SCRIPT_TRIGGER = 276,
};

// The kinds of game trigger ("TriggerType" of type 269).
enum GameTriggerKind : uint32_t {
    GAMETRIGGER_DROP = 0,
    GAMETRIGGER_NONE_1 = 1,
    GAMETRIGGER_TEXT = 2,
    GAMETRIGGER_PLAIN = 3,
    GAMETRIGGER_END_LEVEL = 4,
    GAMETRIGGER_DIALOG = 5,
    GAMETRIGGER_SEQUENCE = 6,
    GAMETRIGGER_CHECKPOINT = 7,
    GAMETRIGGER_PLAIN_DIALOG = 8,
    GAMETRIGGER_DAMAGE_AREA = 9,
    GAMETRIGGER_BURN_AREA = 10,
};

// A template name as a referenced-template name: with shortName the bare
// file name (after the last '/', then after the last '\\'), else the whole
// text; null when none is set.
const char* ReferencedTemplateName(const OwnedText& name, bool shortName);

// --- markers ---------------------------------------------------------------------------------------

// A compound template that names another template ("HeroTemplateName" and
// the like): loading the marker loads that one too.
class VKTReferencingMarkerTemplate : public CompoundTemplate {
public:
    // The compound load; then the named template is acquired (loading it)
    // and released at once.
    bool LoadBinaryTemplate() override;
    bool IsLoadedClientSide() override { return false; }
    const char* GetReferencedTemplateName(bool shortName) const
    {
        return ReferencedTemplateName(referenced_, shortName);
    }

protected:
    OwnedText referenced_;
};

class VKTHeroMarkerTemplate : public VKTReferencingMarkerTemplate {
public:
    VKTHeroMarkerTemplate();
    TOVRIN_REFLECTED_CLASS(VKTHeroMarkerTemplate)
    const char* GetClassName() const override { return "VKTHeroMarkerTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTHeroMarkerEntity"; }
    uint32_t GetTeamIndex() const { return teamIndex_; }

private:
    uint32_t teamIndex_ = 1;
};

class VKTHeroMarkerEntity : public CompoundEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTHeroMarkerEntity)
    uint32_t GetPlayerIndex() const { return playerIndex_; }
    bool IsActiveAtStart() const { return activateAtStart_; }

private:
    uint32_t playerIndex_ = 1;
    bool activateAtStart_ = true;
};

class VKTTowerMarkerTemplate : public VKTReferencingMarkerTemplate {
public:
    VKTTowerMarkerTemplate();
    TOVRIN_REFLECTED_CLASS(VKTTowerMarkerTemplate)
    const char* GetClassName() const override { return "VKTTowerMarkerTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTTowerMarkerEntity"; }
    // "TowerTemplateName" as written (null when not set).
    const char* GetTowerTemplateName() const { return referenced_.Get(); }
    void SetTowerTemplateName(const char* name) { referenced_.Set(name); }
};

// Whether a marker shows at a difficulty (0 casual, 1 advanced, 2 hardcore;
// any other value counts as hardcore).
inline bool IsVisibleAtDifficulty(uint32_t difficulty, bool casual, bool advanced, bool hardcore)
{
    return difficulty == 0 ? casual : (difficulty == 1 ? advanced : hardcore);
}

class VKTTowerMarkerEntity : public CompoundEntity {
public:
    static const char* const kEmergenceEffectNames[];

    TOVRIN_REFLECTED_CLASS(VKTTowerMarkerEntity)
    bool IsActive() const { return active_; }
    float GetInitialSpawnDelay() const { return initialSpawnDelay_; }
    float GetRespawnTimeOverride() const { return respawnTimeOverride_; }
    bool IsNeededForVictory() const { return neededForVictory_; }
    bool IsHeroTargeted() const { return heroTargeted_; }
    bool IsRespawnable() const { return respawnable_; }
    const NameString& GetPreset() const { return preset_; }
    void SetPreset(const char* preset) { preset_.Set(preset); }
    uint32_t GetEmergenceEffectType() const { return emergenceEffectType_; }
    bool IsVisibleAt(uint32_t difficulty) const
    {
        return IsVisibleAtDifficulty(difficulty, visibleInCasual_, visibleInAdvanced_, visibleInHardcore_);
    }
    bool IsVisibleInCasual() const { return visibleInCasual_; }
    bool IsVisibleInAdvanced() const { return visibleInAdvanced_; }
    bool IsVisibleInHardcore() const { return visibleInHardcore_; }
    void SetVisibility(bool casual, bool advanced, bool hardcore)
    {
        visibleInCasual_ = casual;
        visibleInAdvanced_ = advanced;
        visibleInHardcore_ = hardcore;
    }
    // The template's "TowerTemplateName" (null without one).
    const char* GetTowerTemplateName() const;

private:
    bool active_ = true;
    float initialSpawnDelay_ = 0.0f;
    float respawnTimeOverride_ = 0.0f;
    bool neededForVictory_ = false;
    bool heroTargeted_ = true;
    bool respawnable_ = true;
    NameString preset_;
    uint32_t emergenceEffectType_ = 0;
    bool visibleInCasual_ = true;
    bool visibleInAdvanced_ = true;
    bool visibleInHardcore_ = true;
};

class VKTPickupMarkerTemplate : public CompoundTemplate {
public:
    VKTPickupMarkerTemplate();
    TOVRIN_REFLECTED_CLASS(VKTPickupMarkerTemplate)
    const char* GetClassName() const override { return "VKTPickupMarkerTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTPickupMarkerEntity"; }
    bool IsLoadedClientSide() override { return false; }
    const char* GetAbilityName() const { return abilityName_.Get(); }
    void SetAbilityName(const char* name) { abilityName_.Set(name); }

private:
    OwnedText abilityName_;
};

class VKTPickupMarkerEntity : public CompoundEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTPickupMarkerEntity)
    bool IsActive() const { return active_; }
    float GetInitialSpawnDelay() const { return initialSpawnDelay_; }
    float GetRespawnTime() const { return respawnTime_; }
    bool IsVisibleAt(uint32_t difficulty) const
    {
        return IsVisibleAtDifficulty(difficulty, visibleInCasual_, visibleInAdvanced_, visibleInHardcore_);
    }
    bool IsVisibleInCasual() const { return visibleInCasual_; }
    bool IsVisibleInAdvanced() const { return visibleInAdvanced_; }
    bool IsVisibleInHardcore() const { return visibleInHardcore_; }
    // The template's "AbilityName" (null without one).
    const char* GetAbilityName() const;

private:
    bool active_ = true;
    float initialSpawnDelay_ = 0.0f;
    float respawnTime_ = 0.0f;
    bool visibleInCasual_ = true;
    bool visibleInAdvanced_ = true;
    bool visibleInHardcore_ = true;
};

class VKTObstacleMarkerTemplate : public VKTReferencingMarkerTemplate {
public:
    VKTObstacleMarkerTemplate();
    TOVRIN_REFLECTED_CLASS(VKTObstacleMarkerTemplate)
    const char* GetClassName() const override { return "VKTObstacleMarkerTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTObstacleMarkerEntity"; }
};

class VKTObstacleMarkerEntity : public CompoundEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTObstacleMarkerEntity)
    float GetObstacleHP() const { return obstacleHP_; }

private:
    float obstacleHP_ = 10.0f;
};

// --- triggers --------------------------------------------------------------------------------------

// The six reaction flags of the game's triggers, in their reflected order.
struct TriggerReactions {
    bool reactToHero = false;
    bool reactToUnits = false;
    bool firstUnit = true;
    bool lastUnit = false;
    bool anyUnit = false;
    bool multipleActivation = false;
};

class VKTTriggerTemplate : public TriggerTemplate {
public:
    VKTTriggerTemplate();
    TOVRIN_REFLECTED_CLASS(VKTTriggerTemplate)
    const char* GetClassName() const override { return "VKTTriggerTemplate"; }
    // A VKTTriggerEntity starting with the template's Default flags.
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTTriggerEntity"; }
    TriggerReactions GetDefaults() const
    {
        return {defaultReactToHero_, defaultReactToUnits_, defaultFirstUnit_,
                defaultLastUnit_,    defaultAnyUnit_,      defaultMultipleActivation_};
    }
    void SetDefaults(const TriggerReactions& r)
    {
        defaultReactToHero_ = r.reactToHero;
        defaultReactToUnits_ = r.reactToUnits;
        defaultFirstUnit_ = r.firstUnit;
        defaultLastUnit_ = r.lastUnit;
        defaultAnyUnit_ = r.anyUnit;
        defaultMultipleActivation_ = r.multipleActivation;
    }

protected:
    bool defaultReactToHero_ = false;
    bool defaultReactToUnits_ = false;
    bool defaultFirstUnit_ = true;
    bool defaultLastUnit_ = false;
    bool defaultAnyUnit_ = false;
    bool defaultMultipleActivation_ = false;
};

class VKTTriggerEntity : public TriggerEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTTriggerEntity)
    TriggerReactions GetReactions() const
    {
        return {reactToHero_, reactToUnits_, firstUnit_, lastUnit_, anyUnit_, multipleActivation_};
    }
    bool ReactsToHero() const { return reactToHero_; }
    bool ReactsToUnits() const { return reactToUnits_; }
    bool IsFirstUnitReaction() const { return firstUnit_; }
    bool IsLastUnitReaction() const { return lastUnit_; }
    bool IsAnyUnitReaction() const { return anyUnit_; }
    void SetReactions(const TriggerReactions& r)
    {
        reactToHero_ = r.reactToHero;
        reactToUnits_ = r.reactToUnits;
        firstUnit_ = r.firstUnit;
        lastUnit_ = r.lastUnit;
        anyUnit_ = r.anyUnit;
        multipleActivation_ = r.multipleActivation;
    }

protected:
    bool reactToHero_ = false;
    bool reactToUnits_ = false;
    bool firstUnit_ = true;
    bool lastUnit_ = false;
    bool anyUnit_ = false;
    bool multipleActivation_ = false;
};

class VKTScriptTriggerTemplate : public VKTTriggerTemplate {
public:
    VKTScriptTriggerTemplate();
    TOVRIN_REFLECTED_CLASS(VKTScriptTriggerTemplate)
    const char* GetClassName() const override { return "VKTScriptTriggerTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTScriptTriggerEntity"; }
};

class VKTScriptTriggerEntity : public VKTTriggerEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTScriptTriggerEntity)
    const char* GetScriptName() const { return scriptName_.Get(); }
    bool IsScriptActiveDuringPause() const { return scriptActiveDuringPause_; }

private:
    OwnedText scriptName_;
    bool scriptActiveDuringPause_ = false;
};

class VKTProgressAreaTriggerTemplate : public VKTTriggerTemplate {
public:
    VKTProgressAreaTriggerTemplate();
    TOVRIN_REFLECTED_CLASS(VKTProgressAreaTriggerTemplate)
    const char* GetClassName() const override { return "VKTProgressAreaTriggerTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTProgressAreaTriggerEntity"; }
};

class VKTProgressAreaTriggerEntity : public VKTTriggerEntity {
public:
    VKTProgressAreaTriggerEntity();
    TOVRIN_REFLECTED_CLASS(VKTProgressAreaTriggerEntity)
    uint32_t GetAreaIndex() const { return areaIndex_; }

private:
    uint32_t areaIndex_ = 0;
};

class VKTSquadScriptTriggerTemplate : public TriggerTemplate {
public:
    VKTSquadScriptTriggerTemplate();
    TOVRIN_REFLECTED_CLASS(VKTSquadScriptTriggerTemplate)
    const char* GetClassName() const override { return "VKTSquadScriptTriggerTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTSquadScriptTriggerEntity"; }
};

class VKTSquadScriptTriggerEntity : public TriggerEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTSquadScriptTriggerEntity)
    const char* GetOnEnterScript() const { return onEnterScript_.Get(); }
    const char* GetOnExitScript() const { return onExitScript_.Get(); }
    bool IsMultipleActivation() const { return multipleActivation_; }
    bool IsScriptActiveDuringPause() const { return scriptActiveDuringPause_; }

private:
    OwnedText onEnterScript_;
    OwnedText onExitScript_;
    bool multipleActivation_ = false;
    bool scriptActiveDuringPause_ = false;
};

class VKTSquadZDirTriggerTemplate : public TriggerTemplate {
public:
    VKTSquadZDirTriggerTemplate();
    TOVRIN_REFLECTED_CLASS(VKTSquadZDirTriggerTemplate)
    const char* GetClassName() const override { return "VKTSquadZDirTriggerTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTSquadZDirTriggerEntity"; }
};

class VKTSquadZDirTriggerEntity : public TriggerEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTSquadZDirTriggerEntity)
    const char* GetZDirPositive() const { return zDirPositive_.Get(); }
    const char* GetZDirNegative() const { return zDirNegative_.Get(); }
    bool IsMultipleActivation() const { return multipleActivation_; }

private:
    OwnedText zDirPositive_;
    OwnedText zDirNegative_;
    bool multipleActivation_ = false;
};

class VKTDamageSurfaceTemplate : public TriggerTemplate {
public:
    VKTDamageSurfaceTemplate();
    TOVRIN_REFLECTED_CLASS(VKTDamageSurfaceTemplate)
    const char* GetClassName() const override { return "VKTDamageSurfaceTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTDamageSurfaceEntity"; }
    bool IsLoadedClientSide() override { return false; }
    // Starts the load of the "EffectTemplate" when one is named.
    void PreloadResources() const;
    float GetDamagePerSec() const { return damagePerSec_; }
    const char* GetDamageType() const { return damageType_.Get(); }
    const char* GetEffectTemplate() const { return effectTemplate_.Get(); }

private:
    float damagePerSec_ = 5.0f;
    OwnedText damageType_;
    OwnedText effectTemplate_;
};

class VKTDamageSurfaceEntity : public TriggerEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTDamageSurfaceEntity)
    // The entity's own when 0 or more, else the template's.
    float GetDamagePerSec() const;
    void SetDamagePerSec(float value) { damagePerSec_ = value; }
    // The entity's own when set, else the template's.
    const char* GetDamageType() const;
    // A copy of the text (none for null).
    void SetDamageType(const char* type) { damageType_.Set(type); }
    bool GetStartAtInit() const { return startAtInit_; }

private:
    const VKTDamageSurfaceTemplate* GetSurfaceTemplate() const;

    float damagePerSec_ = -1.0f;
    OwnedText damageType_;
    bool startAtInit_ = false;
};

class VKTCheckpointTemplate : public TriggerTemplate {
public:
    VKTCheckpointTemplate();
    TOVRIN_REFLECTED_CLASS(VKTCheckpointTemplate)
    const char* GetClassName() const override { return "VKTCheckpointTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTCheckpointEntity"; }
};

class VKTCheckpointEntity : public TriggerEntity {
public:
    static const char* const kTowerAwarenessNames[];
    TOVRIN_REFLECTED_CLASS(VKTCheckpointEntity)
    uint32_t GetTowerAwarenessType() const { return towerAwarenessType_; }

private:
    uint32_t towerAwarenessType_ = 0;
};

// The game trigger: its kind picks the entity class (see the header comment).
class VKTiPhoneTriggerTemplate : public VKTTriggerTemplate {
public:
    VKTiPhoneTriggerTemplate();
    TOVRIN_REFLECTED_CLASS(VKTiPhoneTriggerTemplate)
    const char* GetClassName() const override { return "VKTiPhoneTriggerTemplate"; }
    // Null for kind 1 and kinds above 10.
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTTriggerEntity"; }
    // Kinds 9 and 10 start the load of the "Param" template.
    void PreloadResources() const;
    uint32_t GetTriggerType() const { return triggerType_; }
    void SetTriggerType(uint32_t type) { triggerType_ = type; }
    uint32_t GetActivationMask() const { return activationMask_; }
    const NameString& GetParam() const { return param_; }

private:
    uint32_t triggerType_ = 0;
    uint32_t activationMask_ = 4;
    NameString param_;
};

class VKTiPhoneTriggerEntity : public VKTTriggerEntity {
public:
    static const char* const kModeNames[];
    VKTiPhoneTriggerEntity();
    TOVRIN_REFLECTED_CLASS(VKTiPhoneTriggerEntity)
    uint32_t GetMode() const { return mode_; }
    void SetMode(uint32_t mode) { mode_ = mode; }
    // The kind of its template (GAMETRIGGER_PLAIN without a game trigger template).
    uint32_t GetTriggerKind() const;

private:
    uint32_t mode_ = 0;
};

class VKTiPhoneChatBoxTriggerEntity : public VKTiPhoneTriggerEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTiPhoneChatBoxTriggerEntity)
    const NameString& GetDisplayText() const { return displayText_; }
    bool ShouldStopGamePlay() const { return shouldStopGamePlay_; }
    bool EndsOnTouch() const { return endOnTouch_; }
    float GetDisplayTime() const { return displayTime_; }

private:
    NameString displayText_;
    bool shouldStopGamePlay_ = false;
    bool endOnTouch_ = false;
    float displayTime_ = 1.0f;
};

class VKTiPhoneDialogTriggerEntity : public VKTiPhoneTriggerEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTiPhoneDialogTriggerEntity)
    // The voice line, or the sequence name of a sequence trigger.
    const NameString& GetLangPath() const { return langPath_; }
    void SetLangPath(const char* path) { langPath_.Set(path); }

private:
    NameString langPath_;
};

class VKTiPhoneDamageAreaEntity : public VKTiPhoneTriggerEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTiPhoneDamageAreaEntity)
    float GetDamagePerSecond() const { return damagePerSecond_; }
    void SetDamagePerSecond(float damage) { damagePerSecond_ = damage; }

private:
    float damagePerSecond_ = 50.0f;
};

class VKTiPhoneBurnAreaEntity : public VKTiPhoneDamageAreaEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTiPhoneBurnAreaEntity)
    float GetBurnTimeAfterLeave() const { return burnTimeAfterLeave_; }
    float GetBurnDamagePerSecond() const { return burnDamagePerSecond_; }
    void SetBurn(float damagePerSecond, float timeAfterLeave)
    {
        burnDamagePerSecond_ = damagePerSecond;
        burnTimeAfterLeave_ = timeAfterLeave;
    }

private:
    float burnTimeAfterLeave_ = 0.0f;
    float burnDamagePerSecond_ = 0.0f;
};

// --- effect groups, usables, towers, flags, sounds ------------------------------------------------

class VKTEffectTemplate : public CompoundTemplate {
public:
    VKTEffectTemplate();
    TOVRIN_REFLECTED_CLASS(VKTEffectTemplate)
    const char* GetClassName() const override { return "VKTEffectTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTEffectEntity"; }
};

// The effect group's data: "Started" and the descriptor, without starting
// or stopping its parts. The content tools register it under
// "VKTEffectEntity" (the template makes the class registered under that name).
class VKTEffectEntitySchema : public CompoundEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTEffectEntitySchema)
    bool IsStarted() const { return started_; }

protected:
    bool started_ = false;
};

// An effect group: a compound whose parts start and stop together. Its SFX
// and particle parts never start by themselves and SFX parts are kept when
// they stop; a group starts stopped (EffectEntity.cpp).
class VKTEffectEntity final : public VKTEffectEntitySchema {
public:
    // The compound's parts; then no SFX part starts at game start or is
    // deleted when it stops.
    void InitFromTemplate(EntityTemplate* entityTemplate, uint32_t creationFlags) override;
    // The compound's initialisation; then marked started and stopped at once.
    void OnInitialized() override;

    // False when already started; otherwise SFX parts restart (looping),
    // particle parts start spawning, other parts are shown and leave ghost mode.
    bool Start(bool restart);
    // False when not started; otherwise SFX parts break their loops (or,
    // immediately, lose their rendering context), particle parts stop
    // spawning (and, immediately, lose their rendering context), other parts
    // are hidden and go into ghost mode.
    bool Stop(bool immediately);
    // Every SFX part advances by the seconds.
    void AdvanceTime(float seconds);

private:
    template <class Visit>
    void ForEachOwnPart(Entity* parent, Visit visit);
};

class VKTUsableTemplate : public CompoundTemplate {
public:
    VKTUsableTemplate();
    TOVRIN_REFLECTED_CLASS(VKTUsableTemplate)
    const char* GetClassName() const override { return "VKTUsableTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTUsableEntity"; }
    bool IsLoadedClientSide() override { return false; }
};

class VKTUsableEntity : public CompoundEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTUsableEntity)
    bool IsActiveAtStart() const { return activeAtStart_; }
    const char* GetOnUseSeqName() const { return onUseSeqName_.Get(); }

private:
    bool activeAtStart_ = true;
    OwnedText onUseSeqName_;
};

class VKTTowerTemplate : public CompoundTemplate {
public:
    VKTTowerTemplate();
    TOVRIN_REFLECTED_CLASS(VKTTowerTemplate)
    const char* GetClassName() const override { return "VKTTowerTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTTowerEntity"; }
    bool IsLoadedClientSide() override { return false; }
};

// The compound entity a game object lives on.
class VKTGameEntity : public CompoundEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTGameEntity)
};

class VKTTowerEntity : public VKTGameEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTTowerEntity)
};

class VKTHelicopterPathFlagTemplate : public FlagTemplate {
public:
    VKTHelicopterPathFlagTemplate();
    TOVRIN_REFLECTED_CLASS(VKTHelicopterPathFlagTemplate)
    const char* GetClassName() const override { return "VKTHelicopterPathFlagTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTHelicopterPathFlagEntity"; }
};

class VKTHelicopterPathFlagEntity : public FlagEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTHelicopterPathFlagEntity)
    float GetSpeed() const { return speed_; }
    float GetWaitTime() const { return waitTime_; }
    float GetPitch() const { return pitch_; }
    bool IsPathOrientationIgnored() const { return ignorePathOrientation_; }

private:
    float speed_ = 40.0f;
    float waitTime_ = 0.0f;
    float pitch_ = 0.0f;
    bool ignorePathOrientation_ = false;
};

class VKTAmbientSoundTemplate : public CompoundTemplate {
public:
    VKTAmbientSoundTemplate();
    TOVRIN_REFLECTED_CLASS(VKTAmbientSoundTemplate)
    const char* GetClassName() const override { return "VKTAmbientSoundTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTAmbientSoundEntity"; }
    const NameString& GetSoundEntryName() const { return soundEntryName_; }
    bool IsActiveDuringGameplayPause() const { return activeDuringGameplayPause_; }

private:
    NameString soundEntryName_;
    bool activeDuringGameplayPause_ = false;
};

class VKTAmbientSoundEntity : public CompoundEntity {
public:
    TOVRIN_REFLECTED_CLASS(VKTAmbientSoundEntity)
    bool IsActiveAtStart() const { return activeAtStart_; }

private:
    bool activeAtStart_ = true;
};

// --- the level's parameters ------------------------------------------------------------------------

class VKTLevelParamsTemplate : public EntityTemplate {
public:
    VKTLevelParamsTemplate();
    TOVRIN_REFLECTED_CLASS(VKTLevelParamsTemplate)
    const char* GetClassName() const override { return "VKTLevelParamsTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "Entity"; }
};

// The level's parameter record (one per mission scene): start money and
// ability uses, the unit kinds offered, the time limit, the starting squad,
// selling, the debug traces, the music and the ETA markers.
class VKTLevelParamsEntity : public Entity {
public:
    TOVRIN_REFLECTED_CLASS(VKTLevelParamsEntity)

    uint32_t countResources = 250;
    uint32_t countRepair = 1;
    uint32_t countDecoy = 1;
    uint32_t countSmoke = 1;
    uint32_t countCloak = 0;
    uint32_t countBoost = 0;
    uint32_t countAirstrike = 1;
    uint32_t countEMP = 0;
    uint32_t countSlowdown = 0;
    bool availableAPC = false;
    bool availableTank = false;
    bool availableCrawler = false;
    bool availableShielder = false;
    float timeLimit = -1.0f;
    bool isEndless = false;
    bool isUnitsSetBeforeStart = false;
    NameString unitsQue;
    bool blockSell = false;
    bool debugUnitsAttack = false;
    bool debugTowersAttack = false;
    NameString soundTrack;
    // Not given by older scenes: off unless the scene offers them.
    bool availableSupply = false;
    bool availableFlamer = false;
    bool etaMarkersVisible = false;
};
