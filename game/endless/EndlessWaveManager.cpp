/*
 * Runs the endless mode: it turns the towers placed in the arena into reusable placements, fills
 * an area with towers wave by wave, and decides when a wave or the battle is won or lost. Start
 * reads the scene once; then DrawNextArea chooses an area name, StartNextWave spawns there, and
 * Update watches the generators until the wave ends. The placement list is the shared state: a
 * placement is free while its tower pointer is empty. Areas, neighbour lists and spawn steps refer
 * to placements by index, so the list must not be reordered after set-up.
 */
#include "game/endless/EndlessWaveManager.h"

#include "game/entities/GameEntityClasses.h"
#include "game/mission/GameTriggers.h"
#include "game/mission/SinglePlayerMission.h"

#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/gameplay/SpeechConfig.h"
#include "game/gameplay/SpeechPlayer.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"
#include "game/profile/MissionResults.h"
#include "game/profile/iPhoneGamerProfile.h"

#include "Engine/loop/Game.h"
#include "core/base/GameConsole.h"
#include "core/math/RandomGenerator.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntitySet.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t kTowerMarkerEntityType = 256;
constexpr const char* kWinWaveSequence = "WinWave";
// Must lie outside the real kinds 0 to DROP_KIND_COUNT - 1, as SpawnOnPlacement uses it for a draw
// that hit no kind.
constexpr int kNoDrop = 8;

// A draw of the engine's generator: the state before the step, then a step.
uint32_t DrawState()
{
    const uint32_t state = gRandomGenerator.GetState();
    gRandomGenerator.Step();
    return state;
}

// The upper 16 bits of the state give a value from 0 to just under 1: a state of 0x80000000
// becomes 32768 / 65536 = 0.5.
float DrawUnit()
{
    return float(DrawState() >> 16) * (1.0f / 65536.0f);
}

// The placed towers of the arena: the game's tower markers, or tower meshes
// placed from the tower templates.
bool IsPlacedTower(const Entity* entity, int& type, int& category)
{
    const char* templateName = entity->GetTemplateName();
    // Generator slots are left out because the EndlessArea constructor collects and deletes them
    // itself.
    if (!templateName || EndlessNames::TemplateIs(templateName, EndlessArea::kGeneratorTemplate))
        return false;
    const bool known = EndlessNames::PlacementKind(templateName, type, category);
    // A marker with an unknown template is accepted too, with the TOWER_C type and NONE category
    // that PlacementKind leaves behind.
    return known || EntityTypeHierarchy::IsKindOf(entity->GetType(), kTowerMarkerEntityType);
}

}  // namespace

EndlessWaveManager::EndlessWaveManager(const Endless1Config* config) : config_(config)
{
}

// The fallback is looked up on each call, so a global config that is set after construction still
// takes effect. The result can be null, and callers have to check it.
const Endless1Config* EndlessWaveManager::Config() const
{
    return config_ ? config_ : gEndless1Config;
}

EndlessWaveManager::~EndlessWaveManager()
{
    // Without this the gameplay timer would stay paused if the manager goes away during the
    // "WinWave" sequence.
    EndWinWave();
}

// Counts slot by slot because a slot of the factory may be empty; without a factory the answer is
// 0.
int EndlessWaveManager::CountLiveGenerators()
{
    int count = 0;
    if (gUnitFactory)
        for (int i = 0; i < gUnitFactory->GetGeneratorCount(); ++i)
            count += gUnitFactory->GetGenerator(i) ? 1 : 0;
    return count;
}

// --- set-up ---------------------------------------------------------------------------------------------

void EndlessWaveManager::ReadLevelParams(const Entity* entity)
{
    const auto* params = dynamic_cast<const VKTLevelParamsEntity*>(entity);
    if (!params || !gGameSession)
        return;
    GameSession& session = *gGameSession;
    session.SetStartResources(params->countResources);
    const struct {
        int kind;
        uint32_t count;
    } counts[] = {{ABILITY_REPAIR, params->countRepair}, {ABILITY_DECOY, params->countDecoy},
                  {ABILITY_SMOKE, params->countSmoke},   {ABILITY_CLOAK, params->countCloak},
                  {ABILITY_BOOST, params->countBoost},   {ABILITY_AIRSTRIKE, params->countAirstrike},
                  {ABILITY_EMP, params->countEMP},       {ABILITY_SLOWDOWN, params->countSlowdown}};
    for (const auto& count : counts)
        session.SetStartAbilityCount(count.kind, count.count);
    // A limit of 0 or less leaves the session's present limit alone.
    if (params->timeLimit > 0.0f)
        session.SetTimeLimit(params->timeLimit);
    // The reset comes last, so that it runs with the start values and the limit just set.
    session.ResetForLevel();
}

void EndlessWaveManager::CreateTriggers(const std::vector<Entity*>& heroMarkers)
{
    // One entry per hero marker, kept across the whole trigger loop: a marker inside two
    // overlapping drop triggers goes to the one earlier in triggers_.
    std::vector<bool> claimed(heroMarkers.size(), false);
    for (SafePointer<Entity>& held : triggers_) {
        auto* trigger = dynamic_cast<VKTiPhoneTriggerEntity*>(held.Get());
        if (!trigger)
            continue;
        const uint32_t kind = trigger->GetTriggerKind();
        if (kind != GAMETRIGGER_SEQUENCE && kind != GAMETRIGGER_DIALOG && kind != GAMETRIGGER_DROP)
            continue;
        std::unique_ptr<TriggerParentClass> component(CreateGameTrigger(trigger, nullptr));
        if (auto* drops = dynamic_cast<DropTrigger*>(component.get())) {
            // Its drops: the hero markers inside it that no earlier drop trigger took.
            bool encloses = false;
            for (size_t i = 0; i < heroMarkers.size(); ++i) {
                if (!trigger->IsInside(heroMarkers[i]))
                    continue;
                // Noted before the tests below, so a trigger whose markers are already taken or of
                // unknown kind is still attached, just without drops from them. A drop trigger
                // with no marker inside is discarded.
                encloses = true;
                // The hero's kind by the marker template's file name ("HEAL_HERO").
                const char* templateName = heroMarkers[i]->GetTemplateName();
                const char* slash = templateName ? std::strrchr(templateName, '/') : nullptr;
                const int dropKind = UnitFactory::GetHeroAbilityKind(slash ? slash + 1 : templateName);
                if (claimed[i] || dropKind < 0 || dropKind > 7)
                    continue;
                claimed[i] = true;
                drops->AddDrop(heroMarkers[i]->GetGlobalPosition(), uint32_t(dropKind), -1);
            }
            if (!encloses)
                continue;
        }
        // release() hands the component over to the trigger entity; on the path that skips this
        // line the unique_ptr destroys it.
        trigger->SetDelegate(component.release());
    }
}

void EndlessWaveManager::SetTriggersActive(bool active)
{
    for (SafePointer<Entity>& held : triggers_) {
        Entity* entity = held.Get();
        auto* component = entity ? dynamic_cast<TriggerParentClass*>(entity->GetDelegate()) : nullptr;
        // Triggers that CreateTriggers left without a component have nothing to switch.
        if (!component)
            continue;
        component->SetActive(active, false);
        if (active)
            component->Reset();
    }
    gBattleEventLog.Record("endless triggers %s", active ? "on" : "off");
}

int EndlessWaveManager::GetTriggerCount() const
{
    return int(triggers_.size());
}

void EndlessWaveManager::OfferUnitKinds()
{
    if (!gGameSession)
        return;
    // Kinds up to UNIT_TANK_A_BIG are offered from the start; higher ones are switched off here
    // and have to come from the finished levels below.
    for (int kind = 0; kind < UNIT_KIND_COUNT; ++kind)
        gGameSession->SetUnitKindAvailable(kind, kind <= UNIT_TANK_A_BIG);
    // Every campaign level below the last one opened has unlocked its unit.
    const iPhoneGamerProfile* profile = GetCurrentProfile();
    if (profile && gLevelsList) {
        const uint32_t open = profile->GetLastUnlockedLevel(0);
        const DynArray<LevelInfo>& levels = gLevelsList->GetChain(0).levels;
        // With open = 5 and 10 levels this gives 4, so levels 0 to 3 count as finished. Testing
        // open first keeps 0 - 1 from wrapping to a huge unsigned number.
        const uint32_t finished = std::min(uint32_t(levels.Count()), open > 0 ? open - 1 : 0u);
        // A level whose unitToUnlock lies outside the known kinds unlocks nothing.
        for (uint32_t i = 0; i < finished; ++i)
            if (levels[int(i)].unitToUnlock < uint32_t(UNIT_KIND_COUNT))
                gGameSession->SetUnitKindAvailable(int(levels[int(i)].unitToUnlock), true);
    }
    // Three characters per kind, a comma and two digits, plus the terminator.
    char kinds[3 * UNIT_KIND_COUNT + 1] = "";
    for (int kind = 0; kind < UNIT_KIND_COUNT; ++kind)
        if (gGameSession->IsUnitKindAvailable(kind))
            std::snprintf(kinds + std::strlen(kinds), sizeof(kinds) - std::strlen(kinds), "%s%d", kinds[0] ? "," : "",
                          kind);
    gBattleEventLog.Record("endless-hq kinds=%s", kinds);
}

// Sorts the scene's entities into roles, then builds what depends on them. The order matters:
// triggers need the complete list of hero markers, and areas need the placements with their
// neighbour lists. It consumes the placed towers, so Start calls it a single time.
void EndlessWaveManager::InitFromScene()
{
    placements_.clear();
    cores_.clear();
    triggers_.clear();
    OfferUnitKinds();
    std::vector<Entity*> placed;
    std::vector<Entity*> heroMarkers;
    // An entity takes the first branch that fits. Nothing is destroyed during the walk, because
    // the next entity is reached through the current one.
    for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity()) {
        const char* name = entity->GetName();
        const uint32_t entityType = entity->GetType();
        int type = 0;
        int category = 0;
        if (entityType == ENTITY_VKT_PICKUPMARKER) {
            entity->Hide(true);
        } else if (entityType == ENTITY_VKT_HEROMARKER) {
            heroMarkers.push_back(entity);
        } else if (entityType == ENTITY_VKT_LEVELPARAMS) {
            ReadLevelParams(entity);
        } else if (EntityTypeHierarchy::IsKindOf(entityType, ENTITY_VKT_IPHONETRIGGER) &&
                   EntityTypeHierarchy::IsKindOf(entityType, ENTITY_TRIGGER)) {
            triggers_.emplace_back(entity);
        } else if (name && std::strstr(name, "CT_CORE")) {
            // This branch stands before the tower test, so an entity with "CT_CORE" in its name is
            // hidden and does not become a placement.
            cores_.emplace_back(entity);
            entity->Hide(true);
        } else if (IsPlacedTower(entity, type, category)) {
            TowerPlacement p;
            p.worldMatrix = entity->GetGlobalLocationMatrix();
            p.position = entity->GetGlobalPosition();
            // The box is in the entity's local space, so the collision tests pass it together with
            // worldMatrix.
            p.box = entity->GetLocalBoundingBox();
            p.name = name ? name : "";
            p.towerType = type;
            p.category = category;
            placements_.push_back(std::move(p));
            placed.push_back(entity);
        } else if (EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_FLAG) && name &&
                   std::strcmp(name, "START_NODE") == 0) {
            startPosition_ = entity->GetGlobalPosition();
        } else if (entityType == ENTITY_MESH) {
            StartEnvironmentAnimation(entity);
        }
    }
    CreateTriggers(heroMarkers);
    // Must come before the areas are built, as their constructor joins members into groups through
    // these lists.
    BuildNeighbourLists();
    areas_.clear();
    if (Config()) {
        const DynArray<SpawnQueMember>& chain = Config()->GetSpawnQue().que;
        for (int i = 0; i < chain.Count(); ++i) {
            for (int k = 0; k < chain[i].queMembers.Count(); ++k) {
                const char* areaName = chain[i].queMembers[k].c_str();
                // FindArea sees the areas built so far, so a name that occurs in several chain
                // entries gives one area. A name without an entity set gives none.
                if (!areaName || !areaName[0] || FindArea(areaName) || !gEntityManager.FindEntitySet(areaName))
                    continue;
                areas_.push_back(std::make_unique<EndlessArea>(areaName, *this));
            }
        }
    }
    // The placed towers were samples: their transform, box, name and kind now live in placements_,
    // and fresh towers are spawned from those records.
    for (Entity* entity : placed)
        gEntityManager.DestroyEntity(entity);
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME,
                    "EndlessWaveManager: %d tower placements, %d spawn areas, %d triggers", int(placements_.size()),
                    int(areas_.size()), int(triggers_.size()));
}

// Each placement measures with its own category's radius, so being a neighbour can be one-sided:
// with radii 50 and 75 and a distance of 60, the second placement lists the first but not the
// reverse. Within one category the relation is mutual. Overlaps ignore the category.
void EndlessWaveManager::BuildNeighbourLists()
{
    for (size_t a = 0; a < placements_.size(); ++a) {
        TowerPlacement& p = placements_[a];
        p.neighbours.clear();
        p.overlaps.clear();
        const float radius = EndlessNames::CategoryRadius(p.category);
        for (size_t b = 0; b < placements_.size(); ++b) {
            if (a == b)
                continue;
            const TowerPlacement& q = placements_[b];
            // Squares are compared: a distance of 60 against a radius of 75 is 3600 <= 5625. With
            // a radius of 0, placements at the very same horizontal spot still count.
            if (p.position.Distance2XZ(q.position) <= radius * radius)
                p.neighbours.push_back(int(b));
            if (p.box.CollidesWithOtherBox3D(p.worldMatrix, q.box, q.worldMatrix))
                p.overlaps.push_back(int(b));
        }
    }
}

// Null for a null or unknown name, which callers treat as having no area.
EndlessArea* EndlessWaveManager::FindArea(const char* name) const
{
    for (const auto& area : areas_)
        if (name && std::strcmp(area->GetName(), name) == 0)
            return area.get();
    return nullptr;
}

// Begins a run and may be called again to restart. The scene is read the first time alone, since
// InitFromScene destroys the placed towers and a second pass could not find them.
void EndlessWaveManager::Start()
{
    // A restart may arrive while the "WinWave" sequence still holds the gameplay timer.
    EndWinWave();
    if (!setUpDone_) {
        setUpDone_ = true;
        InitFromScene();
    }
    const uint32_t initial = Config() ? Config()->GetBasicInfo().initialWave : 0;
    // Set one below the first wave, because StartNextWave counts up before it spawns: an
    // initialWave of 5 is stored as 4 and plays as 5. Both 0 and 1 begin with wave 1.
    waveCounter_ = initial > 0 ? initial - 1 : 0;
    spawnedCount_ = 0;
    towersAtStart_ = 0;
    weightedSum_ = weightSum_ = unweightedSum_ = wavesCounted_ = 0.0f;
    // The chain entry from which DrawNextArea takes the first area.
    chainKey_ = "START";
    if (BattleHost* host = GetBattleHost())
        host->PlaceSquadAtStart(startPosition_);
    currentArea_ = nullptr;
    currentAreaName_ = NameString();
    gSequenceSystem.StopAllSequences(false, false, nullptr);
    const Sequence* start = gSequenceSystem.StartSequence("Start", true, false);
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME, "StartSequenceCall: %d", start ? 1 : 0);
    // AnnounceGeneratorCount compares with this number, so a count of 4 at the start of a run
    // stays silent.
    announcedGenerators_ = 4;
    for (const auto& area : areas_)
        area->HideCore();
}

// --- the chain and the waves --------------------------------------------------------------------------

void EndlessWaveManager::DrawNextArea()
{
    if (!Config())
        return;
    const DynArray<SpawnQueMember>& chain = Config()->GetSpawnQue().que;
    for (int i = 0; i < chain.Count(); ++i) {
        if (!(chain[i].name == chainKey_))
            continue;
        const DynArray<NameString>& next = chain[i].queMembers;
        // With no followers, or no entry for the key, the area name stays as it was, so the next
        // wave is played in the same area.
        if (next.IsEmpty())
            return;
        const uint32_t pick = DrawState() % uint32_t(next.Count());
        chainKey_ = next[int(pick)];
        currentAreaName_ = next[int(pick)];
        return;
    }
}

// Rebuilds the drop chances for the current wave. Needs a config, which StartNextWave checks, and
// the wave counter already raised.
void EndlessWaveManager::FillDropTable()
{
    // Tower types without an entry keep zero weights, which SpawnOnPlacement turns into no drop.
    std::memset(dropWeights_, 0, sizeof(dropWeights_));
    const DynArray<DropDefinition>& definitions = Config()->GetDropDefinitions();
    if (definitions.IsEmpty())
        return;
    // Takes the last definition that has begun, given definitions in ascending order of
    // initialWave. With starts at 1, 5 and 10, wave 7 stops at the third and steps back to the
    // second, while wave 12 runs through and keeps the third. A wave before the first start uses
    // the first.
    int chosen = definitions.Count() - 1;
    for (int i = 0; i < definitions.Count(); ++i) {
        if (definitions[i].initialWave > waveCounter_) {
            chosen = i > 0 ? i - 1 : 0;
            break;
        }
    }
    const DynArray<DropDefinitionEntry>& entries = definitions[chosen].dropDefinitionEntries;
    for (int i = 0; i < entries.Count(); ++i) {
        const int type = Tower::GetTowerTypeByName(entries[i].tower.c_str());
        if (type < 0 || type >= TOWER_TYPE_COUNT)
            continue;
        float weights[DROP_KIND_COUNT];
        entries[i].GetWeights(weights);
        float sum = 0.0f;
        for (float w : weights)
            sum += w;
        // The weights are chances. 0.2 and 0.3 stay as they are and leave 0.5 for no drop; 1, 1
        // and 2 exceed 1 in sum and are scaled to 0.25, 0.25 and 0.5.
        for (int k = 0; k < DROP_KIND_COUNT; ++k)
            dropWeights_[type][k] = sum > 1.0f ? weights[k] / sum : weights[k];
    }
}

Entity* EndlessWaveManager::GetCurrentGeneratorEntity() const
{
    // Goes by the drawn name and not by currentArea_, so it already answers between DrawNextArea
    // and StartNextWave, and still does after WinWave has cleared the area.
    const EndlessArea* area = currentAreaName_.IsEmpty() ? nullptr : FindArea(currentAreaName_.c_str());
    return area ? area->GetCoreEntity() : nullptr;
}

// Expects DrawNextArea to have chosen the area. If no area has that name, the wave counter stays
// and nothing is spawned, but standing towers are still counted and stamped below.
void EndlessWaveManager::StartNextWave()
{
    currentArea_ = nullptr;
    spawnedCount_ = 0;
    towersAtStart_ = 0;
    EndlessArea* area = FindArea(currentAreaName_.c_str());
    if (area && Config()) {
        currentArea_ = area;
        // Raised before the drop table is filled and towers are spawned, since both use the new
        // number.
        ++waveCounter_;
        FillDropTable();
        spawnedCount_ = SpawnTowers(area, waveCounter_);
        announcedGenerators_ = 4;
        if (gUnitFactory)
            gUnitFactory->CreateTowerObjectiveMarkers();
        gBattleEventLog.Record("wave %u area=%s towers=%d", waveCounter_, area->GetName(), spawnedCount_);
    }
    // Towers left over from earlier waves are included, unlike in spawnedCount_. Stamping them
    // with this wave lets CollectFreedPlacements offer their placements if they fall during it.
    for (TowerPlacement& p : placements_) {
        if (p.IsFree())
            continue;
        p.lastWave = int(waveCounter_);
        towersAtStart_ += Tower::IsCountedTowerType(p.towerType) ? 1 : 0;
    }
}

int EndlessWaveManager::CountStandingFighters() const
{
    int count = 0;
    // Must use the same test as the count in StartNextWave, because WinWave divides this result by
    // that one.
    for (const TowerPlacement& p : placements_)
        count += !p.IsFree() && Tower::IsCountedTowerType(p.towerType) ? 1 : 0;
    return count;
}

// Moves the run forward by at most one decision per call: wait for the win sequence, stop when the
// level is finished, check for defeat while generators live, and otherwise win the wave or the
// arena.
void EndlessWaveManager::Update()
{
    if (winWave_) {
        const Sequence* sequence = gSequenceSystem.FindSequence(kWinWaveSequence);
        // The call that ends the sequence also returns, so wave logic resumes with the next
        // update.
        if (!sequence || !sequence->IsRunning())
            EndWinWave();
        return;
    }
    if (!gGameSession || gGameSession->IsLevelFinished())
        return;
    BattleHost* host = GetBattleHost();
    // The generators decide the wave; towers that still stand do not hold up its end.
    if (CountLiveGenerators() > 0) {
        const BattleSquad* squad = GetBattleSquad();
        // A missing squad object does not count as defeat, only a squad without units.
        const bool squadGone = squad && squad->GetUnitCount() == 0;
        if (squadGone || gGameSession->GetLevelTimeLeft() <= 0.0f) {
            gGameSession->SetLevelFinished(true, 0);
            gBattleEventLog.Record("endless lost wave=%u", waveCounter_);
            gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME, "EndlessWaveManager: wave %u lost", waveCounter_);
            if (host)
                host->StartBattleSequence("Lost");
        }
        return;
    }
    if (currentArea_)
        currentArea_->StopGeneratorEffect();
    const uint32_t waves = Config() ? uint32_t(Config()->GetWaves().Count()) : 0;
    // Reached when no generator is left: with 20 waves described, finishing wave 20 wins the
    // arena, while wave 19 goes on to WinWave.
    if (waveCounter_ >= waves) {
        gGameSession->SetLevelFinished(true, 1);
        gBattleEventLog.Record("endless won waves=%u", waveCounter_);
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME, "EndlessWaveManager: the arena is won after %u waves",
                        waveCounter_);
        if (host)
            host->StartBattleSequence("Win");
        return;
    }
    // Until StartNextWave sets an area again, WinWave returns at once and these updates just
    // restart the level time, so it does not run out between waves.
    WinWave();
    gGameSession->ResetLevelTime();
}

void EndlessWaveManager::WinWave()
{
    // currentArea_ is cleared further down, so a wave enters the statistics once although Update
    // keeps calling.
    if (!currentArea_)
        return;
    const int now = CountStandingFighters();
    gBattleEventLog.Record("wave %u won towers=%d standing=%d", waveCounter_, towersAtStart_, now);
    // A wave that began without fighting towers has no ruthlessness to count.
    if (towersAtStart_ > 0) {
        // The share of the starting towers that is gone: 10 at the start and 3 standing give 1 -
        // 0.3 = 0.7.
        const float ruthlessness = 1.0f - float(now) / float(towersAtStart_);
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "Wave %u: towers at start %d, now %d, ruthlessness %f",
                        waveCounter_, towersAtStart_, now, double(ruthlessness));
        // Sums for two averages, one weighted by the towers a wave spawned and one counting waves
        // equally. A wave of 0.5 with 10 spawned and one of 1.0 with 30 give (5 + 30) / 40 = 0.875
        // weighted and 1.5 / 2 = 0.75 unweighted.
        weightedSum_ += ruthlessness * float(spawnedCount_);
        weightSum_ += float(spawnedCount_);
        unweightedSum_ += ruthlessness;
        wavesCounted_ += 1.0f;
    }
    const float weighted = weightSum_ > 0.0f ? weightedSum_ / weightSum_ : 0.0f;
    const float unweighted = wavesCounted_ > 0.0f ? unweightedSum_ / wavesCounted_ : 0.0f;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_ENGINE,
                    "Ruthlessness factor so far - weighted: %f, unweighted: %f, total: %f", double(weighted),
                    double(unweighted), double(GetRuthlessnessFactor()));
    currentArea_ = nullptr;
    gSequenceSystem.StopAllSequences(false, false, nullptr);
    // If the sequence does not start, nothing is paused and Update has nothing to wait for.
    if (gSequenceSystem.StartSequence(kWinWaveSequence, false, false)) {
        winWave_ = true;
        timersPaused_ = true;
        // The battle stands still; the game clock, which the sequence runs
        // on, goes on (pausing it too would hold a timed "WinWave" for ever).
        gGame.GetGameplayTimer().Pause(true);
    }
}

void EndlessWaveManager::EndWinWave()
{
    // Lifts the pause just when WinWave set it, so Start and the destructor can call this at any
    // time without undoing a pause made elsewhere.
    if (timersPaused_) {
        gGame.GetGameplayTimer().Pause(false);
        timersPaused_ = false;
    }
    winWave_ = false;
}

float EndlessWaveManager::GetRuthlessnessFactor() const
{
    const float w = Config() ? Config()->GetBasicInfo().towerCountWeightForRuthlessnessFactor : 0.5f;
    const float weighted = weightSum_ > 0.0f ? weightedSum_ / weightSum_ : 0.0f;
    const float unweighted = wavesCounted_ > 0.0f ? unweightedSum_ / wavesCounted_ : 0.0f;
    return weighted * w + unweighted * (1.0f - w);
}

void EndlessWaveManager::AnnounceGeneratorCount()
{
    const int count = CountLiveGenerators();
    // Speech is tied to a change of the count, so repeated calls with the same number stay silent.
    if (count == announcedGenerators_)
        return;
    int event = -1;
    switch (count) {
    case 4: event = SPEECH_CT_3_GENS_LEFT; break;
    case 3: event = SPEECH_CT_2_GENS_LEFT; break;
    case 2: event = SPEECH_CT_1_GENS_LEFT; break;
    case 1: event = SPEECH_CT_GEN_DESTROYED; break;
    default: break;
    }
    if (event >= 0 && gSpeechPlayer && gSpeechConfig)
        gSpeechPlayer->Queue(*gSpeechConfig, event, false);
    // Stored even when no line was queued, so a change without speech is not tried again.
    announcedGenerators_ = count;
}

void EndlessWaveManager::GetArenaLevelId(uint32_t number, char* out, uint32_t size) const
{
    // Pads to two digits: 3 gives "Arena03" and 12 gives "Arena12". Longer text is cut to the
    // buffer.
    if (out && size)
        std::snprintf(out, size, "Arena%02u", number);
}

// --- spawning ------------------------------------------------------------------------------------------

bool EndlessWaveManager::HasNeighbourOfCategory(const TowerPlacement& placement, int category) const
{
    // Looks from the given placement's side, within its own category's radius. Only placements
    // with a tower count, so the answer changes while a step is spawning.
    for (int n : placement.neighbours) {
        const TowerPlacement& q = placements_[size_t(n)];
        if (!q.IsFree() && q.category == category)
            return true;
    }
    return false;
}

// Says nothing about the placement itself, so callers test its IsFree as well.
bool EndlessWaveManager::OverlapsFree(const TowerPlacement& placement) const
{
    for (int o : placement.overlaps)
        if (!placements_[size_t(o)].IsFree())
            return false;
    return true;
}

bool EndlessWaveManager::PassesFarTest(const TowerPlacement& placement, const int far[2]) const
{
    // One tower of either category nearby is enough to fail; an entry of NONE demands nothing.
    for (int i = 0; i < 2; ++i)
        if (far[i] != ENDLESSCATEGORY_NONE && HasNeighbourOfCategory(placement, far[i]))
            return false;
    return true;
}

// Puts a tower on a free placement and links the two; the spawn steps and SpawnTowerAt both end
// here. On failure the placement stays unchanged, so the caller can go on to another one.
bool EndlessWaveManager::SpawnOnPlacement(int index)
{
    TowerPlacement& p = placements_[size_t(index)];
    if (!p.IsFree() || !gUnitFactory)
        return false;
    EndlessTowerRecord record;
    record.worldMatrix = p.worldMatrix;
    // Spreads the towers over delays from 0 to just under 2.
    const float delay = 2.0f * DrawUnit();
    Tower* tower = gUnitFactory->CreateSpawnedEndlessTower(p.towerType, delay, record);
    if (!tower)
        return false;
    int drop = kNoDrop;
    if (p.towerType >= 0 && p.towerType < TOWER_TYPE_COUNT) {
        // The factor keeps r below 0.999, so weights that add up to slightly under 1 through
        // rounding still yield a kind.
        const float r = DrawUnit() * 0.999f;
        float sum = 0.0f;
        // The weights are laid end to end: with 0.2 and 0.3, r = 0.1 gives kind 0, r = 0.35 gives
        // kind 1, and r = 0.7 lies past the sum and gives no drop.
        for (int k = 0; k < DROP_KIND_COUNT; ++k) {
            sum += dropWeights_[p.towerType][k];
            if (r < sum) {
                drop = k;
                break;
            }
        }
    }
    tower->SetDropInfo(false, drop != kNoDrop, false, drop != kNoDrop ? uint32_t(drop) : 0xFFFFFFFFu);
    char towerName[96];
    std::snprintf(towerName, sizeof(towerName), "%s.W%u.P%d", kTowerTypeNames[p.towerType], waveCounter_, index);
    tower->SetName(towerName);
    gBattleEventLog.Record("spawn %s placement=%d drop=%d delay=%.2f", towerName, index, drop, double(delay));
    // From here the placement counts as taken, until this pointer reads null again.
    p.tower.Set(tower);
    p.lastWave = int(waveCounter_);
    return true;
}

// Spawns up to n towers one by one on random placements of one category that carry the area bit.
// The two totals are the allowance left for the whole spawn area; they are lowered here so that
// later steps see the remainder. A candidate leaves the list before it is tried and new ones join
// only after a success, so the loop ends.
int EndlessWaveManager::SpawnSingle(EndlessArea& area, int n, int category, const int far[2], const int close[2],
                                    uint32_t areaBit, int typeTotals[], int categoryTotals[])
{
    std::vector<int> candidates;
    for (const EndlessArea::Member& m : area.GetMembers()) {
        const TowerPlacement& p = placements_[size_t(m.placement)];
        if ((m.bits & areaBit) && p.category == category && p.IsFree() && OverlapsFree(p))
            candidates.push_back(m.placement);
    }
    auto removeAt = [&candidates](size_t i) {
        // The last candidate fills the gap. This changes the order, which does not matter for
        // random picks.
        candidates[i] = candidates.back();
        candidates.pop_back();
    };
    if (close[0] != ENDLESSCATEGORY_NONE || close[1] != ENDLESSCATEGORY_NONE) {
        // The index stays put after a removal, because another candidate has moved into that slot.
        for (size_t i = 0; i < candidates.size();) {
            const TowerPlacement& p = placements_[size_t(candidates[i])];
            // When both close categories are set, both must have a standing tower nearby.
            const bool ok = (close[0] == ENDLESSCATEGORY_NONE || HasNeighbourOfCategory(p, close[0])) &&
                            (close[1] == ENDLESSCATEGORY_NONE || HasNeighbourOfCategory(p, close[1]));
            if (ok)
                ++i;
            else
                removeAt(i);
        }
    }
    int spawned = 0;
    while (spawned < n && !candidates.empty()) {
        const size_t pick = size_t(DrawState() % uint32_t(candidates.size()));
        const int index = candidates[pick];
        TowerPlacement& p = placements_[size_t(index)];
        removeAt(pick);
        // Freedom and overlap are tested again because towers placed since the list was made may
        // block this spot, and neighbours added below were not tested for overlap.
        // SpawnOnPlacement has to stand last: it acts, and the tests before it must be able to
        // prevent that.
        if (typeTotals[p.towerType] <= 0 || categoryTotals[p.category] <= 0 || !p.IsFree() || !OverlapsFree(p) ||
            !PassesFarTest(p, far) || !SpawnOnPlacement(index))
            continue;
        ++spawned;
        --typeTotals[p.towerType];
        --categoryTotals[p.category];
        if (p.category != close[0] && p.category != close[1])
            continue;
        // A tower the step wants others close to: its free neighbours become candidates.
        for (int nb : p.neighbours) {
            const TowerPlacement& q = placements_[size_t(nb)];
            const int member = area.GetMemberOf(nb);
            // Skips neighbours outside the area and those already listed, which would otherwise be
            // drawn with double chance.
            if (member < 0 || std::find(candidates.begin(), candidates.end(), nb) != candidates.end())
                continue;
            if (q.IsFree() && (area.GetMembers()[size_t(member)].bits & areaBit) && q.category == category &&
                PassesFarTest(q, far))
                candidates.push_back(nb);
        }
    }
    return spawned;
}

// Spawns in clusters: it draws a usable group, places up to maxSize towers in it, and repeats
// while at least the minimum is still wanted. That is tested between groups and not within one: n
// = 5 with sizes 2 to 3 can place 3, then 3 more if the totals allow. The totals work as in
// SpawnSingle.
int EndlessWaveManager::SpawnGroups(EndlessArea& area, int n, int category, int minSize, int maxSize, const int far[2],
                                    const int close[2], uint32_t areaBit, int typeTotals[], int categoryTotals[])
{
    // A group step always needs at least one tower per pick, so it ends.
    const int minimum = minSize > 0 ? minSize : 1;
    std::vector<std::vector<int>> usable;
    for (const EndlessArea::Group& group : area.GetGroups()) {
        if (group.category != category)
            continue;
        if (close[1] != ENDLESSCATEGORY_NONE && group.members.empty())
            continue;
        bool nearClose = false;
        for (int member : group.members) {
            const TowerPlacement& p = placements_[size_t(area.GetMembers()[size_t(member)].placement)];
            for (int i = 0; i < 2; ++i)
                nearClose = nearClose || (close[i] != ENDLESSCATEGORY_NONE && HasNeighbourOfCategory(p, close[i]));
        }
        if (nearClose)
            continue;
        // Groups are fixed when the area is built, so the placements usable right now are gathered
        // here. With a minimum of 3, a group of five with two usable ones is passed over.
        std::vector<int> free;
        for (int member : group.members) {
            const EndlessArea::Member& m = area.GetMembers()[size_t(member)];
            const TowerPlacement& p = placements_[size_t(m.placement)];
            if ((m.bits & areaBit) && PassesFarTest(p, far) && p.IsFree() && OverlapsFree(p))
                free.push_back(m.placement);
        }
        if (int(free.size()) >= minimum)
            usable.push_back(std::move(free));
    }
    int spawned = 0;
    while (n - spawned >= minimum && !usable.empty()) {
        const size_t g = size_t(DrawState() % uint32_t(usable.size()));
        std::vector<int>& group = usable[g];
        // maxSize must be at least 1, which SpawnTowers checks. With 0 the group would not shrink
        // and the loop would not end.
        const int picks = std::min(int(group.size()), maxSize);
        for (int k = 0; k < picks && !group.empty(); ++k) {
            const size_t pick = size_t(DrawState() % uint32_t(group.size()));
            const int index = group[pick];
            group[pick] = group.back();
            group.pop_back();
            TowerPlacement& p = placements_[size_t(index)];
            // A refused placement still uses up one of the picks, so a group can end up with fewer
            // towers than planned.
            if (typeTotals[p.towerType] <= 0 || categoryTotals[p.category] <= 0 || !p.IsFree() || !OverlapsFree(p) ||
                !SpawnOnPlacement(index))
                continue;
            ++spawned;
            --typeTotals[p.towerType];
            --categoryTotals[p.category];
        }
        // Too few placements are left for another round, so the last group takes this slot. The
        // reference group no longer names the same group afterwards.
        if (int(group.size()) < minimum) {
            usable[g] = std::move(usable.back());
            usable.pop_back();
        }
    }
    return spawned;
}

// Works through the spawn areas of the wave's description in order: adds up the quantities, clears
// old towers if asked, then runs the steps, which share the two totals. Returns how many towers
// were placed.
int EndlessWaveManager::SpawnTowers(EndlessArea* area, uint32_t wave)
{
    if (!area || !Config() || Config()->GetWaves().IsEmpty())
        return 0;
    // Waves past the last description repeat the last one.
    const DynArray<WaveDescription>& waves = Config()->GetWaves();
    // Waves count from 1 and descriptions from 0: wave 3 reads index 2, and wave 0 is held at
    // index 0.
    const int description = std::clamp(int(wave) - 1, 0, waves.Count() - 1);
    const WaveDescription& desc = waves[description];
    int spawned = 0;
    int runningTotal = 0;
    for (int s = 0; s < desc.spawnAreas.Count(); ++s) {
        const SpawnArea& spawnArea = desc.spawnAreas[s];
        int typeTotals[TOWER_TYPE_COUNT] = {};
        int categoryTotals[ENDLESSCATEGORY_COUNT] = {};
        for (int q = 0; q < spawnArea.towerQuantities.Count(); ++q) {
            const int type = Endless1Config::GetQuantityTowerType(spawnArea.towerQuantities[q].type.c_str());
            const int count = int(spawnArea.towerQuantities[q].spawn);
            typeTotals[type] += count;
            int category = ENDLESSCATEGORY_NONE;
            // Finds the category by trying each one's tower type; a type that belongs to none is
            // counted under NONE.
            for (int c = 1; c < ENDLESSCATEGORY_COUNT; ++c)
                if (Endless1Config::GetCategoryTowerType(c) == type)
                    category = c;
            categoryTotals[category] += count;
        }
        const uint32_t areaBit = Endless1Config::GetAreaBit(spawnArea.areaName.c_str());
        // Clearing goes before the steps, because they consider free placements alone.
        if (spawnArea.clear && gUnitFactory) {
            for (const EndlessArea::Member& m : area->GetMembers()) {
                if (!(m.bits & areaBit))
                    continue;
                Tower* tower = placements_[size_t(m.placement)].tower.Get();
                if (!tower)
                    continue;
                if (Entity* entity = tower->GetEntity())
                    gUnitFactory->RemoveTower(entity);
                else
                    delete tower;  // still underground: it never appeared
            }
        }
        for (int total : categoryTotals)
            runningTotal += total;
        if (runningTotal < 1)
            continue;
        for (int k = 0; k < spawnArea.spawnSteps.Count(); ++k) {
            const SpawnStepsDesc& step = spawnArea.spawnSteps[k];
            const int category = Endless1Config::GetCategory(step.category.c_str());
            // The share is taken from what is left when the step begins: of 10 towers, a step of
            // 0.5 asks for 5, and if they were placed a second step of 0.5 asks for int(2.5) = 2.
            // A percentage of 0 asks for the whole rest.
            int n = categoryTotals[category];
            if (step.percentage > 0.0f)
                n = int(step.percentage * float(n));
            const int far[2] = {Endless1Config::GetCategory(step.farFromTowers1.c_str()),
                                Endless1Config::GetCategory(step.farFromTowers2.c_str())};
            const int close[2] = {Endless1Config::GetCategory(step.closeToTowers1.c_str()),
                                  Endless1Config::GetCategory(step.closeToTowers2.c_str())};
            if (step.IsSingleMethod())
                spawned += SpawnSingle(*area, n, category, far, close, areaBit, typeTotals, categoryTotals);
            else if (step.groupMaxSize >= 1)
                spawned += SpawnGroups(*area, n, category, step.groupMinSize, step.groupMaxSize, far, close, areaBit,
                                       typeTotals, categoryTotals);
        }
    }
    if (spawned > 0)
        BattleEffects::PlaySound("SpawnTowers", nullptr, 0, 0.0f, 1.0f);
    return spawned;
}

// The same choice as CollectFreedPlacements, copied into another record type; results are added to
// what out already holds.
void EndlessWaveManager::CollectVacuumSpawns(DynArray<TowerSpawnRecord>& out, const Vector& position,
                                             float radius) const
{
    std::vector<FreedPlacement> freed;
    CollectFreedPlacements(freed, position, radius);
    for (const FreedPlacement& placement : freed) {
        TowerSpawnRecord record;
        record.position = placement.position;
        record.index = placement.index;
        out.Add(record);
    }
}

// Checks the range for indexes handed back by callers, such as those from CollectVacuumSpawns. It
// is also false when the placement has been taken in the meantime. The tower is not added to
// spawnedCount_.
bool EndlessWaveManager::SpawnTowerAt(int placement)
{
    return placement >= 0 && size_t(placement) < placements_.size() && SpawnOnPlacement(placement);
}

void EndlessWaveManager::CollectFreedPlacements(std::vector<FreedPlacement>& out, const Vector& position,
                                                float radius) const
{
    for (size_t i = 0; i < placements_.size(); ++i) {
        const TowerPlacement& p = placements_[i];
        // lastWave equals the current wave when the placement held a tower during it, so being
        // free now means that the tower has gone since. Resource placements are left out, and the
        // distance must be strictly below the radius.
        if (p.IsFree() && p.category != ENDLESSCATEGORY_RESOURCES && p.lastWave == int(waveCounter_) &&
            p.position.Distance2XZ(position) < radius * radius)
            out.push_back({p.position, int(i)});
    }
}
