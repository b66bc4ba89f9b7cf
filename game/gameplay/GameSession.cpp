#include "game/gameplay/GameSession.h"

#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/GameData.h"

#include "core/base/GameConsole.h"
#include "core/reflection/PropertyTemplates.h"

GameSession::GameSession() = default;

ClassDescriptor* GameSession::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    using C = GameSession;
    descriptor = DeclareClass(className ? className : "GameSession", nullptr, &CreateReflectedObject<GameSession>);
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Score", &C::score_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Difficulty level", &C::difficulty_));
    d->AddProperty(MakeProperty<PROPERTY_INT>("UnitsLost", &C::unitsLost_));
    d->AddProperty(MakeProperty<PROPERTY_INT>("UnitsBought", &C::unitsBought_));
    d->AddProperty(MakeProperty<PROPERTY_INT>("UnitsUpgraded", &C::unitsUpgraded_));
    d->AddProperty(MakeProperty<PROPERTY_INT>("AbilitiesUsed", &C::abilitiesUsed_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("CurrentLevelNumber", &C::currentLevelNumber_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("CurrentEndlessNumber", &C::currentEndlessNumber_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("TrialMode", &C::trialMode_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("CurrentLevelChain", &C::currentLevelChain_));
    d->AddProperty(MakeProperty<PROPERTY_PUREMEMORYBLOCK>("AbilitiesAvailable", &C::abilitiesAvailable_));
    d->AddProperty(MakeProperty<PROPERTY_PUREMEMORYBLOCK>("StartAbilitiesAvailable", &C::startAbilitiesAvailable_));
    d->AddProperty(MakeProperty<PROPERTY_PUREMEMORYBLOCK>("AbilityBlocked", &C::abilityBlocked_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Resources", &C::resources_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("ResourcesLost", &C::resourcesLost_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("StartResources", &C::startResources_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("GameActive", &C::gameActive_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("isEndPointAvailable", &C::isEndPointAvailable_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("EnableBattle", &C::enableBattle_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("ETAMarkersVisible", &C::etaMarkersVisible_));
    d->AddProperty(MakeArrayProperty<PROPERTY_NAMESTRING>("ETAMarkersNodes", &C::etaMarkersNodes_));
    d->AddProperty(MakeProperty<PROPERTY_PUREMEMORYBLOCK>("StartUnitsAvailable", &C::startUnitsAvailable_,
                                                          PROPERTYFLAG_TOOL_ONLY));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("MissionObjective", &C::missionObjective_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("TimeLimit", &C::timeLimit_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("LevelTimeLeft", &C::levelTimeLeft_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("DropVisualsVisible", &C::dropVisualsVisible_));
    d->AddProperty(
        MakeProperty<PROPERTY_UNSIGNED>("SupplyActiveAbilitySwitchCount", &C::supplyActiveAbilitySwitchCount_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("CheckpointDescriptionsVisible", &C::checkpointDescriptionsVisible_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("WasAnyUnitOnFire", &C::wasAnyUnitOnFire_));
    d->AddProperty(
        MakeProperty<PROPERTY_NAMESTRING>("AbilityPlacingBlockMarkerName", &C::abilityPlacingBlockMarkerName_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("AbilityPlacingBlockFlag", &C::abilityPlacingBlockFlag_));
    return descriptor;
}

bool GameSession::LoadLevelData(const char* sceneName, bool endless)
{
    const char* scene = sceneName ? sceneName : "";
    if (const char* missing = GetMissingGameData()) {
        gConsole.PrintErrorf(0, "GameSession: level %s cannot start: %s could not be read", scene, missing);
        return false;
    }
    if (endless && !LoadEndlessConfig(scene)) {
        gConsole.PrintErrorf(0, "GameSession: endless level %s cannot start without its endless configuration",
                             scene);
        return false;
    }
    return true;
}

uint32_t GameSession::GetCurrentLevelNumber() const
{
    const uint32_t chain = currentLevelChain_ < 4 ? currentLevelChain_ : 0;
    const uint32_t number = (currentLevelNumber_ >> (8 * chain)) & 0xFFu;
    return number == 0 ? 1 : number;
}

void GameSession::SetCurrentLevelNumber(uint32_t n)
{
    const uint32_t chain = currentLevelChain_ < 4 ? currentLevelChain_ : 0;
    const uint32_t shift = 8 * chain;
    currentLevelNumber_ = (currentLevelNumber_ & ~(0xFFu << shift)) | ((n & 0xFFu) << shift);
}

float GameSession::GetScoreMultiplier() const
{
    return gDamageConfig ? gDamageConfig->GetScoreMultiplier(difficulty_) : 1.0f;
}

static const ClassRegistration registerGameSession(&GameSession::GetStaticClassDescriptor);
