/*
 * Holds the state of one battle: score, resources, ability uses, combo, time left and the end
 * results. SetupScene finds the scene's parameter entity, checks the configurations and has the
 * battle host make either a mission or a wave manager, which the session then owns and Update
 * steps. Game events arrive through the rule methods, which change the counters and pass word to
 * the host, the mission or the wave manager. ResetForLevel copies the start values into the
 * running ones, so those must be set before it. The final score and the medals are worked out from
 * the squad, resources and losses as they stand at the call.
 */
#include "game/gameplay/GameSession.h"

#include "game/gameplay/BattleClock.h"
#include "game/gameplay/BattleServices.h"
#include "game/gameplay/DamageConfig.h"
#include "game/gameplay/Endless1Config.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/LevelsList.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"
#include "game/gameplay/UnitsConfig.h"

#include "core/base/GameConsole.h"
#include "core/localisation/StringManager.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/PropertyTemplates.h"
#include "scene/EntityManager.h"
#include "scene/EntityTypeHierarchy.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// ResetForLevel dates the last use of every ability this far back, so any cooldown shorter than
// 100 s has already run out when a level begins. A longer cooldown would make the player wait at
// the start.
constexpr float kAbilitiesReadySeconds = 100.0f;
constexpr const char* kCheckpointStringId = "iPhone/System/Checkpoint";

// A property of an entity as text ("" when the entity's class has none).
void ReadEntityProperty(const Entity* entity, const char* name, char* out, uint32_t size)
{
    // Cleared first, so a missing property leaves an empty text; ReadEntityBool then answers false
    // and PlayLevelMusic plays nothing.
    out[0] = '\0';
    const PropertyDescriptor* property = entity->GetClassDescriptor()->FindProperty(name);
    if (property)
        property->ToString(ToReflectedObject(entity), out, size);
}

// Relies on the property printing as a number: "1" gives true, "0" and an empty text give false,
// and a word such as "true" would also give false because atoi finds no digits.
bool ReadEntityBool(const Entity* entity, const char* name)
{
    char text[16];
    ReadEntityProperty(entity, name, text, sizeof(text));
    return std::atoi(text) != 0;
}

// Combat towers count for the combo; generators, depots and barricades do not.
bool CountsForCombo(uint32_t type)
{
    // A type missing from this list also skips the mission's objective mark and the renewal of the
    // kill time, since OnTowerDestroyed returns early on false.
    switch (type) {
    case TOWER_C:
    case TOWER_SCORCHER:
    case TOWER_RAY:
    case TOWER_A:
    case TOWER_VACUUM:
    case TOWER_DAMPER:
    case TOWER_LASER_BOSS:
    case TOWER_FLAMER:
    case TOWER_FLAMER_BOSS: return true;
    default: return false;
    }
}

}  // namespace

GameSession::GameSession() = default;

GameSession::~GameSession()
{
    // The session owns the mission and the wave manager, so they go with it.
    DestroyModeObjects();
}

// DeserializeFromBuffer reads through this descriptor. State that is not registered here, such as
// the combo counters, the abilities' last use times and the final score, does not come back with
// it.
TOVRIN_CLASS_DESCRIPTOR(GameSession, "GameSession", ReflectionRoot)
{
    using C = GameSession;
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
}

bool GameSession::LoadLevelData(const char* sceneName, bool endless)
{
    // The name may be null; an empty text stands in for it in the messages and the endless lookup.
    const char* scene = sceneName ? sceneName : "";
    if (const char* missing = GetMissingGameData()) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "GameSession: level %s cannot start: %s could not be read", scene,
                             missing);
        return false;
    }
    // The endless configuration is loaded here as part of the test, only for endless levels and
    // only once the common data is known to be present.
    if (endless && !LoadEndlessConfig(scene)) {
        gConsole.PrintErrorf(CHANNEL_ENGINE,
                             "GameSession: endless level %s cannot start without its endless configuration", scene);
        return false;
    }
    return true;
}

uint32_t GameSession::GetCurrentLevelNumber() const
{
    // One 32-bit word holds four level numbers of 8 bits, chain 0 in the lowest byte. With chain 1
    // and a stored 0x0305 the shift by 8 and the mask give 3. A chain above 3 uses byte 0, which
    // also keeps the shift below the word's width. A byte of 0 means never set and reads as level
    // 1.
    const uint32_t chain = currentLevelChain_ < 4 ? currentLevelChain_ : 0;
    const uint32_t number = (currentLevelNumber_ >> (8 * chain)) & 0xFFu;
    return number == 0 ? 1 : number;
}

void GameSession::SetCurrentLevelNumber(uint32_t n)
{
    const uint32_t chain = currentLevelChain_ < 4 ? currentLevelChain_ : 0;
    const uint32_t shift = 8 * chain;
    // Clears only this chain's byte before writing, so the other chains keep their numbers: chain
    // 1, 0x0305 and n = 7 give 0x0705. Only the low 8 bits of n survive, so 256 is stored as 0 and
    // reads back as 1.
    currentLevelNumber_ = (currentLevelNumber_ & ~(0xFFu << shift)) | ((n & 0xFFu) << shift);
}

float GameSession::GetScoreMultiplier() const
{
    // Without the damage configuration the factor is neutral. AddScore applies it to points as
    // they are earned, ComputeFinalScore to the end bonuses.
    return gDamageConfig ? gDamageConfig->GetScoreMultiplier(difficulty_) : 1.0f;
}

bool GameSession::DeserializeFromBuffer(BinaryReader& reader, uint32_t flags)
{
    if (!GetClassDescriptor()->ReadProperties(reader, ToReflectedObject(this), flags))
        return false;
    // The value comes from stored data and selects the score multiplier, so it is brought into
    // range before anything uses it. It is unsigned, so the upper bound is enough.
    if (difficulty_ >= DIFFICULTY_COUNT) {
        gConsole.PrintWarningf(CHANNEL_SCRIPT,
                               "GameSession: saved difficulty %u is not 0-2; the game goes on at normal", difficulty_);
        difficulty_ = DIFFICULTY_NORMAL;
    }
    return true;
}

// --- the level ---------------------------------------------------------------------------------------

Entity* GameSession::FindLevelParams()
{
    // The first match in the entity list wins; types derived from the level parameter type match
    // too.
    for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity())
        if (EntityTypeHierarchy::IsKindOf(entity->GetType(), kLevelParamsEntityType))
            return entity;
    return nullptr;
}

void GameSession::PlayLevelMusic(Entity* levelParams) const
{
    BattleHost* host = GetBattleHost();
    if (!host || !levelParams)
        return;
    char track[256];
    ReadEntityProperty(levelParams, "Sound track", track, sizeof(track));
    if (track[0])
        host->PlayLevelMusic(track);
}

void GameSession::AdoptMission(BattleMission* mission)
{
    // Adopting the object already held must do nothing, or the delete below would destroy the very
    // object that is kept. Otherwise the session takes ownership, and a null argument simply drops
    // the current mission.
    if (mission == mission_)
        return;
    delete mission_;
    mission_ = mission;
}

void GameSession::AdoptWaveManager(BattleWaveManager* manager)
{
    // Same ownership rule as AdoptMission. Neither call removes the other kind of mode object, and
    // Update prefers the wave manager when both exist.
    if (manager == waveManager_)
        return;
    delete waveManager_;
    waveManager_ = manager;
}

void GameSession::DestroyModeObjects()
{
    delete waveManager_;
    // Nulled because the other methods test these pointers to learn which mode runs, and because
    // this method can be called again before a new object is made.
    waveManager_ = nullptr;
    delete mission_;
    mission_ = nullptr;
}

void GameSession::SetupScene()
{
    // Only an existing configuration is replaced, by a freshly constructed one. Pointers taken
    // from the old object are invalid afterwards.
    if (gEndless1Config) {
        delete gEndless1Config;
        gEndless1Config = new Endless1Config();
    }
    // The old mode object goes before the checks below, so a level that fails them ends up with no
    // mode at all and Update has nothing to step.
    DestroyModeObjects();
    etaMarkersVisible_ = false;
    etaMarkersNodes_.Release();

    BattleHost* host = GetBattleHost();
    Entity* levelParams = FindLevelParams();
    if (levelParams && host) {
        // A level starts only on every required configuration and, in an
        // arena, on its own endless configuration: otherwise no mission or
        // wave manager is made, and nothing can be won or stored.
        const bool endless = ReadEntityBool(levelParams, "isEndless");
        // The scene's file name selects the endless configuration.
        const bool ready = LoadLevelData(gEntityManager.GetSceneFileName(), endless);
        if (ready && !endless) {
            mission_ = host->CreateMission(levelParams);
            etaMarkersVisible_ = ReadEntityBool(levelParams, "ETAMarkersVisible");
        } else if (ready) {
            waveManager_ = host->CreateWaveManager(levelParams);
            etaMarkersVisible_ = true;
        }
        PlayLevelMusic(levelParams);
    }
    if (mission_) {
        // The restore is tried only when a resume was asked for and a host exists; if it fails,
        // the mission starts from the beginning instead.
        const bool restored = resumePending_ && host && host->RestoreSavedGame();
        if (!restored)
            mission_->Start(0);
    }
    // Cleared whether or not a mission was made, so one request serves one scene setup and cannot
    // leak into the next.
    resumePending_ = false;
    if (waveManager_) {
        // The factory is reset before the wave manager starts, the same order as in
        // StartEndlessLevel and StartLevel; the other way round, the reset would follow whatever
        // Start had set up.
        if (gUnitFactory)
            gUnitFactory->Reset(false);
        waveManager_->Start();
    }
}

bool GameSession::StartEndlessLevel(const char* sceneName)
{
    BattleHost* host = GetBattleHost();
    // These checks come before the old mode is destroyed, so a missing host or configuration
    // leaves the running mode untouched. Past this point a failed creation leaves the session
    // without a mode.
    if (!host || !LoadLevelData(sceneName, true))
        return false;
    DestroyModeObjects();
    // There is no parameter entity on this path, hence the null argument.
    waveManager_ = host->CreateWaveManager(nullptr);
    if (!waveManager_)
        return false;
    etaMarkersVisible_ = true;
    if (gUnitFactory)
        gUnitFactory->Reset(false);
    waveManager_->Start();
    return true;
}

void GameSession::ResetCombo()
{
    // comboLevel_ is the index of the next level to reach, not the current one, so 0 means that
    // none has been reached and the multiplier must be 1.
    comboKills_ = 0;
    comboLevel_ = 0;
    comboMultiplier_ = 1.0f;
    if (BattleHost* host = GetBattleHost())
        host->SetComboDisplay(0, 1.0f);
}

void GameSession::ResetForLevel()
{
    unitsLost_ = 0;
    unitsBought_ = 0;
    unitsUpgraded_ = 0;
    blockedAbilityKind_ = -1;
    abilityPlacingBlockMarkerName_ = NameString();
    abilityPlacingBlockFlag_ = false;
    wasAnyUnitOnFire_ = false;
    checkpointDescriptionsVisible_ = false;
    objectiveShown_ = false;
    objectiveText_ = NameString();
    objectiveHideTime_ = 0;
    dropVisualsVisible_ = true;
    score_ = 0.0f;
    gameActive_ = false;

    // With the gameplay clock at 5 s this gives -95 s. A 30 s cooldown then sees 100 s elapsed in
    // ConsumeAbility and lets the ability through.
    const int64_t ready = BattleClock::GameplayNow() - BattleClock::Ticks(kAbilitiesReadySeconds);
    for (int64_t& time : abilityLastUse_)
        time = ready;
    lastKillTime_ = ready;
    ResetCombo();

    levelFinished_ = false;
    squadInEndZone_ = false;
    // The start values are only read, here and for the abilities and the time limit below, so
    // resetting again gives the same beginning. Difficulty, trial mode and the level numbers are
    // left alone.
    resources_ = startResources_;
    resourcesLost_ = 0;
    levelStartTime_ = BattleClock::GameNow();

    abilitiesAvailable_ = startAbilitiesAvailable_;
    abilityBlocked_ = {};
    abilitiesUsed_ = 0;
    levelTimeLeft_ = timeLimit_;
    clearsObjectiveBit_ = false;
    enableBattle_ = true;
    missionObjective_ = NameString();
}

void GameSession::ResetForNewGame()
{
    ResetForLevel();
    // Writes the whole packed word: chain 0 gets level 1 and the other chains' bytes become 0,
    // which GetCurrentLevelNumber also reads as 1.
    currentLevelNumber_ = 1;
    currentEndlessNumber_ = 1;
}

void GameSession::StartLevel(int argument, bool restoring)
{
    // Starts the mode object that already exists and creates none; SetupScene or an adoption must
    // have supplied it. The factory is reset first and told whether a saved game follows.
    if (gUnitFactory)
        gUnitFactory->Reset(restoring);
    // The road path is rebuilt from the scene by its own owner.
    BattleHost* host = GetBattleHost();
    if (mission_) {
        const bool restored = restoring && host && host->RestoreSavedGame();
        if (!restored)
            mission_->Start(argument);
    }
    if (waveManager_)
        waveManager_->Start();
    PlayLevelMusic(FindLevelParams());
}

void GameSession::Update()
{
    const int64_t now = BattleClock::GameNow();
    // An objectiveHideTime_ of 0 means that no deadline is set, so an expired one is set back to 0
    // and not tested again.
    if (objectiveShown_ && objectiveHideTime_ != 0 && now > objectiveHideTime_)
        objectiveHideTime_ = 0;
    // Only one mode is stepped, and the wave manager comes first.
    if (waveManager_)
        waveManager_->Update();
    else if (mission_)
        mission_->Update();
    // Comes after the mode's update, which therefore still sees the time left from the step
    // before. The value keeps falling below zero; this method does not react to the limit running
    // out.
    levelTimeLeft_ -= BattleClock::GameplayStep();
    // The test for kills comes first so that an idle combo does not call ResetCombo, and with it
    // the host's display, on every step. Without the damage configuration a combo does not time
    // out.
    if (comboKills_ != 0 && gDamageConfig &&
        BattleClock::Seconds(BattleClock::GameplayNow() - lastKillTime_) > gDamageConfig->GetComboTimeout())
        ResetCombo();
}

bool GameSession::IsEndlessOrSpecialMission() const
{
    return waveManager_ || (mission_ && (mission_->GetFlags() & 4));
}

void GameSession::GetLevelId(char* out, uint32_t size) const
{
    if (!out || size == 0)
        return;
    // The caller gets an empty text when no mode is running.
    out[0] = '\0';
    if (mission_)
        mission_->GetLevelId(GetCurrentLevelNumber(), currentLevelChain_, out, size);
    else if (waveManager_)
        waveManager_->GetArenaLevelId(currentEndlessNumber_, out, size);
}

// --- rules ------------------------------------------------------------------------------------------------

void GameSession::AddScore(float points, bool count)
{
    // Points are scaled when they are earned, so a later change of the combo does not touch them:
    // 100 points at combo 1.5 and difficulty factor 2 add 300. Fractions are kept until
    // ComputeFinalScore, and after the level has finished nothing more is added.
    if (count && !levelFinished_)
        score_ += points * comboMultiplier_ * GetScoreMultiplier();
}

uint32_t GameSession::AddResources(uint32_t amount, bool count)
{
    // The count flag decides only whether the achievement event is sent; the resources are added
    // either way.
    if (count && amount > 0)
        if (BattleHost* host = GetBattleHost())
            host->OnAchievementEvent(ACHIEVEMENT_EVENT_RESOURCES_EARNED, 0, int(amount));
    resources_ += amount;
    return resources_;
}

bool GameSession::SpendResources(uint32_t amount)
{
    // Must be tested before subtracting because the balance is unsigned: 50 - 80 would wrap to
    // 4294967266. A refused purchase leaves the balance as it was.
    if (amount > resources_)
        return false;
    resources_ -= amount;
    return true;
}

void GameSession::OnTowerDestroyed(const Tower* tower)
{
    if (!tower)
        return;
    // The host hears of every tower type, so this stands before the combo filter.
    if (BattleHost* host = GetBattleHost())
        host->OnTowerDestroyedInBattle(int(tower->GetType()));
    if (!CountsForCombo(tower->GetType()))
        return;
    if (mission_)
        mission_->MarkObjectiveDestroyed(tower->GetSpawnIndex());
    // Each counted kill renews the time, so the combo timeout runs from the latest kill and not
    // from the first.
    lastKillTime_ = BattleClock::GameplayNow();
    ++comboKills_;
    if (!gDamageConfig)
        return;
    const DynArray<ComboLevelDef>& levels = gDamageConfig->GetComboLevels();
    // At most one level is gained per kill, and the table is expected in ascending order. With
    // levels at 3 and 5 kills, the third kill takes the multiplier of entry 0 and moves the index
    // to 1; the fourth changes nothing and the fifth takes entry 1. Past the last entry the
    // multiplier stays until the combo resets.
    if (comboLevel_ < levels.Count() && levels[comboLevel_].towersKilled <= uint32_t(comboKills_)) {
        comboMultiplier_ = levels[comboLevel_].scoreMultiplier;
        ++comboLevel_;
        if (BattleHost* host = GetBattleHost())
            host->SetComboDisplay(1, comboMultiplier_);
    }
}

void GameSession::CountUnitLost(uint32_t investedResources)
{
    ++unitsLost_;
    // This sum lowers the efficiency that EvaluateDistinctions computes.
    resourcesLost_ += investedResources;
    if (mission_)
        mission_->OnUnitLost();
}

void GameSession::AddAbilityUse(int kind)
{
    if (kind < 0 || kind >= ABILITY_KIND_COUNT)
        return;
    // Grants one more use; ConsumeAbility is the counterpart that takes one away.
    ++abilitiesAvailable_.count[kind];
    if (BattleHost* host = GetBattleHost())
        host->OnAchievementEvent(ACHIEVEMENT_EVENT_PICKUP_COLLECTED, kind, 0);
}

void GameSession::CountObjectiveTowerDestroyed()
{
    if (mission_)
        mission_->CountObjectiveTower(-1);
}

void GameSession::CountObjectiveTowerAppeared()
{
    // The argument is a signed step: +1 here, -1 in CountObjectiveTowerDestroyed.
    if (mission_)
        mission_->CountObjectiveTower(1);
}

void GameSession::OnGeneratorDestroyed()
{
    if (waveManager_)
        waveManager_->AnnounceGeneratorCount();
}

float GameSession::GetUnusedAbilitiesValue() const
{
    // Without the units configuration unused abilities are worth nothing in the final score. With
    // it, every kind below the count needs an entry, since the result is used directly. Two uses
    // worth 150 and one worth 400 give 700.
    if (!gUnitsConfig)
        return 0.0f;
    float value = 0.0f;
    for (int kind = 0; kind < ABILITY_KIND_COUNT; ++kind)
        value += float(abilitiesAvailable_.count[kind]) * gUnitsConfig->GetAbilityEntryParams(kind)->scoreValue;
    return value;
}

void GameSession::EvaluateDistinctions()
{
    // Cleared before any early return, so trial mode or a missing level record reports no medals
    // instead of those from an earlier evaluation.
    ruthlessnessMedal_ = 0;
    efficiencyMedal_ = 0;
    thirdResult_ = 0;
    efficiency_ = 0.0f;
    if (trialMode_ != 0)
        return;
    float ruthlessness = 0.0f;
    const LevelInfo* record = nullptr;
    if (mission_) {
        ruthlessness = mission_->GetRuthlessness();
        record = gLevelsList ? gLevelsList->GetLevelAt(currentLevelChain_, GetCurrentLevelNumber()) : nullptr;
        if (!record)
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "No distinction config found for level: %u", GetCurrentLevelNumber());
    } else if (waveManager_) {
        ruthlessness = waveManager_->GetRuthlessnessFactor();
        record = gLevelsList ? gLevelsList->GetEndlessLevel(currentEndlessNumber_) : nullptr;
        if (!record)
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "No distinction config found for endless level: %u",
                                 currentEndlessNumber_);
    }
    const BattleSquad* squad = GetBattleSquad();
    const uint32_t squadValue = squad ? squad->GetInvestedResources() : 0;
    // Each part becomes a float before the addition, so large unsigned values cannot wrap. A
    // missing squad counts as 0.
    const float kept = float(squadValue) + float(resources_);
    const float total = kept + float(resourcesLost_);
    // Nothing invested, nothing left and nothing lost: no efficiency to speak of.
    efficiency_ = total > 0.0f ? kept / total : 0.0f;
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE,
                    "Efficiency factor: %f, squad value: %d, resources: %d, lost resources: %d", double(efficiency_),
                    int(squadValue), int(resources_), int(resourcesLost_));
    // Checked only here, so the efficiency is computed and logged even for a level without a
    // record; only the medals need its thresholds.
    if (!record)
        return;
    ruthlessnessMedal_ = record->distinctions.GetMedalLevel(DistinctionConfig::kRuthlessness, ruthlessness);
    efficiencyMedal_ = record->distinctions.GetMedalLevel(DistinctionConfig::kEfficiency, efficiency_);
}

uint32_t GameSession::ComputeFinalScore() const
{
    const float resourceMultiplier = gDamageConfig ? gDamageConfig->GetResourceScoreMultiplier() : 1.0f;
    const float unitMultiplier = gDamageConfig ? gDamageConfig->GetUnitResourceScoreMultiplier() : 1.0f;
    const BattleSquad* squad = GetBattleSquad();
    const uint32_t r = uint32_t(float(resources_) * resourceMultiplier);
    const uint32_t a = uint32_t(GetUnusedAbilitiesValue());
    const uint32_t w = uint32_t(float(squad ? squad->GetRemainingWorth() : 0) * unitMultiplier);
    // The bonuses are cut to whole numbers one by one, then summed and scaled by difficulty. 333
    // resources at 0.5 give 166, abilities 700, and a squad worth 1000 at 0.25 gives 250; 1116 x
    // 1.5 adds 1674 to the score. score_ itself is not scaled again because AddScore already did
    // that.
    return uint32_t(score_) + uint32_t(GetScoreMultiplier() * float(w + a + r));
}

// --- setters ----------------------------------------------------------------------------------------------

void GameSession::SetLevelFinished(bool finished, uint8_t result)
{
    // Finishing also hides the HUD's speed-up button, which belongs to the HUD.
    if (finished && !levelFinished_)
        finalScore_ = ComputeFinalScore();
    // Assigned after the test above, which needs the old value: the final score is taken only on
    // the change from unfinished to finished. A repeated call can still change the result code but
    // not that score.
    levelFinished_ = finished;
    levelResult_ = result;
}

void GameSession::SetStartAbilityCount(int kind, uint32_t count)
{
    if (kind >= 0 && kind < ABILITY_KIND_COUNT)
        startAbilitiesAvailable_.count[kind] = count;
}

uint32_t GameSession::GetAbilityCount(int kind) const
{
    return kind >= 0 && kind < ABILITY_KIND_COUNT ? abilitiesAvailable_.count[kind] : 0;
}

bool GameSession::ConsumeAbility(int kind, float cooldownSeconds)
{
    if (kind < 0 || kind >= ABILITY_KIND_COUNT || abilitiesAvailable_.count[kind] == 0)
        return false;
    const int64_t now = BattleClock::GameplayNow();
    // The comparison is strict: with a 30 s cooldown and a use at 10 s, a try at exactly 40 s is
    // still refused. All refusals happen before the time and the count are touched, so a failed
    // try costs nothing.
    if (!(BattleClock::Seconds(now - abilityLastUse_[kind]) > cooldownSeconds))
        return false;
    abilityLastUse_[kind] = now;
    --abilitiesAvailable_.count[kind];
    if (BattleHost* host = GetBattleHost())
        host->OnAchievementEvent(ACHIEVEMENT_EVENT_ABILITY_PLACED, kind, 0);
    return true;
}

int64_t GameSession::GetAbilityLastUse(int kind) const
{
    return kind >= 0 && kind < ABILITY_KIND_COUNT ? abilityLastUse_[kind] : 0;
}

void GameSession::SetTimeLimit(float seconds)
{
    // Clearing a limit after more than 110 s of it fails the level's own achievement.
    if (seconds == 0.0f && timeLimit_ - levelTimeLeft_ > 110.0f)
        if (BattleHost* host = GetBattleHost())
            host->OnAchievementEvent(ACHIEVEMENT_EVENT_TIME_LIMIT_CLEARED, 0, 0);
    // The test above needs the old limit and the old time left, so both are overwritten last.
    // Clearing a 300 s limit with 180 s left means 120 s used and sends the event; with 200 s left
    // it does not.
    timeLimit_ = seconds;
    levelTimeLeft_ = seconds;
}

void GameSession::SetAbilityPlacingBlock(bool flag, int kind, const NameString& markerName, float radius)
{
    // A call that does not change the flag is ignored as a whole, so a new kind, marker or radius
    // takes effect only after the block has been switched off and on again.
    if (flag == abilityPlacingBlockFlag_)
        return;
    abilityPlacingBlockFlag_ = flag;
    abilityPlacingBlockMarkerName_ = markerName;
    blockedAbilityKind_ = kind;
    abilityBlockRadius_ = radius;
}

void GameSession::SetStaticTacticalHint(bool enable, const char* key)
{
    staticHintOn_ = enable;
    if (key && key[0] != '\0')
        staticHintKey_.Set(key);
    staticHintHideTime_ = 0.0;
    // Counts every call, even one that repeats the same state and key, so a reader comparing the
    // counter can tell that the hint was set again. A null or empty key keeps the earlier one.
    ++staticHintChanges_;
}

void GameSession::ShowMissionObjective(bool visible, const NameString& text)
{
    // An empty text keeps the previous one, so the objective can be hidden and shown again without
    // passing it anew.
    objectiveShown_ = visible;
    if (!text.IsEmpty())
        objectiveText_ = text;
    objectiveHideTime_ = 0;
    // The in-game HUD shows the text for six seconds once it exists.
}

void GameSession::SetCheckpointDescriptionsVisible(bool visible)
{
    // Stored before the string is looked up, so the reflected property keeps the request even when
    // the text is missing.
    checkpointDescriptionsVisible_ = visible;
    const bool hasString =
        gStringManager && gStringManager->GetString(kCheckpointStringId, 0, nullptr, false) != nullptr;
    if (!hasString) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT,
                             "Checkpoint descriptions won't be shown, because string \"%s\" does not exist!",
                             kCheckpointStringId);
        return;
    }
    // The labels go over the mission's checkpoint triggers, which the mission shows.
}

void GameSession::SetLevelSwitches(bool sellingAllowed, bool debugUnitsAttack, bool debugTowersAttack)
{
    // ResetForLevel does not touch these switches, so they hold until the next call.
    sellingAllowed_ = sellingAllowed;
    debugUnitsAttack_ = debugUnitsAttack;
    debugTowersAttack_ = debugTowersAttack;
}
