// GameApplication's saved game: the level-start and checkpoint saves, the
// continue and the checkpoint restore (GameApplication.h, SavedGame.h).

#include "game/GameApplication.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/CheckpointIO.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LevelsList.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"
#include "game/mission/SinglePlayerMission.h"
#include "game/profile/AchievementEvents.h"

#include "core/base/GameConsole.h"
#include "core/base/Memory.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/SolidSerialization.h"
#include "scene/EntityManager.h"
#include "sequences/SequenceSystem.h"

#include <cstdio>
#include <string>

namespace {

// Signature of the session's layout, handed to savedGame_ before each store, load or header read
// here and written at the head of the saved data; 0 while there is no session.
uint32_t SessionVersion()
{
    return gGameSession ? gGameSession->GetClassDescriptor()->GetLayoutSignature(gGameSession) : 0;
}

// The chain's level entry a level-start save names; null when the chain has none.
const LevelInfo* LevelToSave(const iPhoneGamerProfile* profile)
{
    if (!gLevelsList || !gGameSession)
        return nullptr;
    uint32_t chain = gGameSession->GetCurrentLevelChain();
    if (chain > 3)
        chain = 0;
    const uint32_t unlocked = profile ? profile->GetLastUnlockedLevel(1) : iPhoneGamerProfile::kNoLevel;
    const uint32_t number =
        LevelNumberToSave(chain, gGameSession->GetCurrentLevelNumber(), gLevelsList->GetLevelCount(chain), unlocked);
    return number == 0 ? nullptr : gLevelsList->GetLevelAt(chain, number);
}

// Generators (TOWER_GEN) stay out, as CheckMissionAchievement counts them apart. TOWER_A is in
// this set although its fall advances no component in OnTowerDestroyedInBattle.
bool IsCombatTower(int type)
{
    return type == TOWER_C || type == TOWER_SCORCHER || type == TOWER_RAY || type == TOWER_A || type == TOWER_VACUUM ||
           type == TOWER_DAMPER || type == TOWER_FLAMER;
}

}  // namespace

// One line of text for the event log, built the same way at saving and at restoring, so the two
// records can be compared. Two units and three standing towers give "resources=300 score=1200
// units=2 hp=80,45 towers=3"; a missing squad gives units=0 and no hp part, and a null unit shows
// as 0.
std::string GameApplication::DescribeLevelState() const
{
    std::string text;
    char part[96];
    std::snprintf(part, sizeof(part), "resources=%u score=%.0f units=%d",
                  gGameSession ? gGameSession->GetResources() : 0,
                  gGameSession ? double(gGameSession->GetScore()) : 0.0, regiment_ ? regiment_->GetUnitCount() : 0);
    text = part;
    for (int i = 0; regiment_ && i < regiment_->GetUnitCount(); ++i) {
        const GameEntity* unit = regiment_->GetUnit(i);
        std::snprintf(part, sizeof(part), "%s%.0f", i == 0 ? " hp=" : ",", unit ? double(unit->GetHP()) : 0.0);
        text += part;
    }
    int standing = 0;
    for (int i = 0; gUnitFactory && i < gUnitFactory->GetTowerCount(); ++i) {
        const Tower* tower = gUnitFactory->GetTower(i);
        standing += tower && !tower->IsDestroyed() ? 1 : 0;
    }
    std::snprintf(part, sizeof(part), " towers=%d", standing);
    return text + part;
}

// Checks first, then builds the whole save in memory with WriteGameState and hands it to
// savedGame_ only when that succeeded, so a failed write never reaches Store. SAVEDGAME_NONE
// passes without the sequence, mission and level checks and stores just the version and mode,
// which both restore methods treat as nothing to continue. Otherwise the result is that of Store.
bool GameApplication::SaveGame(int mode)
{
    if (mode < 0 || mode > int(SAVEDGAME_CHECKPOINT) || !gGameSession)
        return false;
    savedGame_.SetVersion(SessionVersion());
    if (mode != SAVEDGAME_NONE) {
        // Asked before anything is written: the sequence system's state is part of a checkpoint,
        // and it can refuse while certain actions run.
        if (mode == SAVEDGAME_CHECKPOINT && !gSequenceSystem.CanSaveGame(true)) {
            gConsole.PrintErrorf(CHANNEL_SCRIPT, "Nie mozna zapisac stanu gry! Niedozwolone akcje sa aktywne!");
            return false;
        }
        if (!gGameSession->HasMission() || !GetMission())
            return false;
        if (mode == SAVEDGAME_LEVEL_START && !LevelToSave(profile_)) {
            gConsole.PrintWarningf(CHANNEL_SCRIPT,
                                   "GameApplication: no level of chain %u to save at level %u; nothing is saved",
                                   gGameSession->GetCurrentLevelChain(), gGameSession->GetCurrentLevelNumber());
            return false;
        }
    }
    MemoryOutputStream* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    if (!WriteGameState(mode, writer) || stream->GetLength() == 0) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT, "GameApplication: the game (mode %d) could not be saved", mode);
        return false;
    }
    const bool stored = savedGame_.Store(stream->GetData(), stream->GetLength());
    if (mode == SAVEDGAME_CHECKPOINT) {
        // Only a checkpoint whose file was written is one the player can go back to.
        if (stored)
            gBattleEventLog.Record("checkpoint saved scene=%s %s", gEntityManager.GetSceneFileName(),
                                   DescribeLevelState().c_str());
        else
            gBattleEventLog.Record("checkpoint not saved scene=%s", gEntityManager.GetSceneFileName());
        if (MainScreen* hud = mainScreen_.Get())
            hud->ShowFloatingText("iPhone/MissionCommon/checkpoint");
    }
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_SCRIPT, "GameApplication: saved the game (mode %d, %u bytes, stamp %llu)",
                    mode, stream->GetLength(), static_cast<unsigned long long>(savedGame_.GetStamp()));
    return stored;
}

// Writes the version and mode, then the blocks of that mode. The blocks follow one another in one
// stream and RestoreCheckpoint reads them in the same order, so a block added, moved or dropped
// here needs the same change there.
bool GameApplication::WriteGameState(int mode, FileWriter& out)
{
    bool ok = out.WriteValue(SessionVersion()) && out.WriteValue(uint32_t(mode));
    if (mode == SAVEDGAME_NONE || !ok)
        return ok;
    if (mode == SAVEDGAME_LEVEL_START) {
        const LevelInfo* level = LevelToSave(profile_);
        return level && WriteCheckpointString(out, level->scene.c_str()) &&
               SolidSerializeToFileWriter(*gGameSession, out, 0);
    }
    SinglePlayerMission* mission = GetMission();
    MainScreen* hud = mainScreen_.Get();
    if (!path_ || !gUnitFactory || !regiment_ || !hud) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT,
                             "GameApplication: a checkpoint needs the road path, the factory, the squad and the HUD");
        return false;
    }
    ok = WriteCheckpointString(out, gEntityManager.GetSceneFileName()) &&
         SolidSerializeToFileWriter(*gGameSession, out, 0) && path_->SaveState(out);
    // Runs before the factory is serialized, so the block holds the towers as this call leaves
    // them; the running level is changed by it too.
    gUnitFactory->EmergeWaitingTowers();
    ok = ok && SolidSerializeToFileWriter(*gUnitFactory, out, 0) && gUnitFactory->SaveState(out);
    ok = ok && blinks_.Write(out);
    ok = ok && regiment_->WriteState(out);
    if (mission)
        ok = ok && SolidSerializeToFileWriter(*mission, out, 0) && mission->WriteState(out);
    ok = ok && hud->SaveState(out) && gAbilities.SaveState(out);
    // The sequences go last and straight to the underlying stream, not through the writer; the
    // restore does likewise.
    return ok && out.GetStream() && gSequenceSystem.SaveState(*out.GetStream());
}

void GameApplication::LoadSavedGameBuffer()
{
    savedGame_.SetVersion(SessionVersion());
    savedGame_.Load();
}

// Reads only the session block into the live session and notes the saved scene's name, leaving the
// other blocks to RestoreCheckpoint. Returns the saved mode, or 0 when there is nothing to
// continue; savedSceneName_ changes only on success.
uint32_t GameApplication::RestoreSavedGameStart()
{
    savedGame_.SetVersion(SessionVersion());
    SavedGameHeader header;
    if (!gGameSession || !savedGame_.ReadHeader(header) || header.mode == SAVEDGAME_NONE)
        return 0;
    const DynArray<uint8_t>& buffer = savedGame_.GetBuffer();
    FileReader reader(new MemoryInputStream(buffer.Data() + header.sessionOffset, header.sessionBytes));
    if (!SolidDeserializeFromFileReader(*gGameSession, reader, 0)) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT,
                             "GameApplication: the saved game's session does not read; nothing to continue");
        return 0;
    }
    savedSceneName_ = header.scene;
    return header.mode;
}

// The factory and the squad are tested, since RestoreCheckpoint also comes here when one of them
// is the very thing that is missing.
void GameApplication::ClearLevelObjects()
{
    if (gUnitFactory)
        gUnitFactory->Reset(false);
    gAbilities.Clear();
    if (regiment_)
        regiment_->Reset();
}

// Rebuilds the level from the saved blocks on top of the loaded scene. Returns 1 only when each
// block of a checkpoint was read; 0 covers no usable save, a level-start save and a failed
// restore. restoredCheckpoint_ is true exactly when the result is 1.
int GameApplication::RestoreCheckpoint()
{
    restoredCheckpoint_ = false;
    savedSceneName_ = NameString();
    savedGame_.SetVersion(SessionVersion());
    SavedGameHeader header;
    if (!gGameSession || !savedGame_.ReadHeader(header))
        return 0;
    if (header.mode != SAVEDGAME_LEVEL_START && header.mode != SAVEDGAME_CHECKPOINT)
        return 0;
    const DynArray<uint8_t>& buffer = savedGame_.GetBuffer();
    // The session as it is now: put back when the save's blocks do not read.
    MemoryOutputStream* before = new MemoryOutputStream();
    FileWriter beforeWriter(before);
    SolidSerializeToFileWriter(*gGameSession, beforeWriter, 0);

    // Runs from the session to the end of the buffer, as the other blocks follow it: with 5000
    // bytes and the session at 40, the reader gets 4960.
    FileReader in(
        new MemoryInputStream(buffer.Data() + header.sessionOffset, uint32_t(buffer.Count()) - header.sessionOffset));
    // Names the first block that did not read. The later reading steps test it, since the reader's
    // position means nothing after a failure and the next block would take the wrong bytes.
    const char* failed = nullptr;
    if (!SolidDeserializeFromFileReader(*gGameSession, in, 0))
        failed = "the session";
    savedSceneName_ = header.scene;
    // A level-start save holds no block after the session, so there is nothing more to read and
    // the result is 0. When the session itself failed, this is passed over and the shared failure
    // branch below puts the old one back.
    if (!failed && header.mode == SAVEDGAME_LEVEL_START) {
        gGameSession->ResetForLevel();
        gBattleEventLog.Record("continue level-start scene=%s", header.scene.c_str());
        return 0;
    }
    SinglePlayerMission* mission = GetMission();
    MainScreen* hud = mainScreen_.Get();
    if (!failed && (!path_ || !gUnitFactory || !regiment_ || !hud))
        failed = "the level's objects";
    // Set up first, so that the mission state read further down lands on a mission that is ready
    // and is not overwritten by the setup.
    if (!failed && mission)
        mission->SetUp(true);
    // The road graph of this scene, before its saved state.
    if (!failed)
        path_->BuildFromScene(false);
    if (!failed && !path_->LoadState(in))
        failed = "the road path";
    if (!failed && (!SolidDeserializeFromFileReader(*gUnitFactory, in, 0) || !gUnitFactory->RestoreState(in)))
        failed = "the unit factory";
    if (!failed)
        gUnitFactory->RefreshAfterLoad();
    if (!failed && !blinks_.Read(in))
        failed = "the blinking entities";
    // The squad is emptied before its state is read; OnRestored follows only a full read, so it
    // does not act on half a state.
    if (!failed) {
        regiment_->Reset();
        if (!regiment_->ReadState(in))
            failed = "the squad";
        else
            regiment_->OnRestored();
    }
    if (!failed && mission && (!SolidDeserializeFromFileReader(*mission, in, 0) || !mission->ReadState(in)))
        failed = "the mission";
    if (!failed && !hud->LoadState(in))
        failed = "the HUD";
    if (!failed) {
        gAbilities.Clear();
        if (!gAbilities.RestoreState(in))
            failed = "the placed abilities";
    }
    if (!failed && (!in.GetStream() || !gSequenceSystem.LoadState(*in.GetStream())))
        failed = "the sequences";
    // The blocks before the failing one are already in the live objects. The factory, abilities
    // and squad are emptied, then the session goes back to the copy taken above.
    if (failed) {
        gConsole.PrintErrorf(CHANNEL_SCRIPT,
                             "GameApplication: the checkpoint of %s does not read (%s); the level starts afresh",
                             header.scene.c_str(), failed);
        ClearLevelObjects();
        FileReader back(new MemoryInputStream(before->GetData(), before->GetLength()));
        SolidDeserializeFromFileReader(*gGameSession, back, 0);
        gBattleEventLog.Record("continue refused scene=%s damaged=%s", header.scene.c_str(), failed);
        return 0;
    }
    if (tactical_)
        tactical_->MoveCameraTo(regiment_->GetSquadPosition(), 0.0f, 3);
    const Vector start = regiment_->GetRouteStartPosition();
    path_->SetRoute(&start, regiment_->GetRouteStartFlag(), regiment_->GetRouteTargetFlag(),
                    regiment_->GetRouteDirection(), PATHVIEW_TACTICAL);
    regiment_->RefreshShields();
    if (gGameSession->GetCurrentLevelChain() == 1 && gLevelsList)
        if (const char* help = gLevelsList->GetHelpSequence(gGameSession->GetCurrentLevelNumber()))
            gSequenceSystem.StartSequence(help, false, true);
    LevelsList::ClearLevelFailureFlag();
    restoredCheckpoint_ = true;
    gBattleEventLog.Record("continue checkpoint scene=%s %s", header.scene.c_str(), DescribeLevelState().c_str());
    return 1;
}

void GameApplication::OnTowerDestroyedInBattle(int towerType)
{
    // The tower types that count, with the component of "all in the family" each advances.
    static const struct {
        int type;
        uint32_t familyComponent;
    } kCounted[] = {{TOWER_C, 10},      {TOWER_SCORCHER, 14}, {TOWER_RAY, 15},
                    {TOWER_VACUUM, 12}, {TOWER_DAMPER, 13},   {TOWER_FLAMER, 11}};
    if (!profile_)
        return;
    // Three levels' own achievements are judged on every tower that falls.
    const uint32_t level = gGameSession ? gGameSession->GetCurrentLevelNumber() : 0;
    // Without a session the level is 0 and none of the three cases holds. The chain is not tested
    // here; CheckMissionAchievement turns away any chain but 0.
    if ((level == 3 && towerType == TOWER_SCORCHER) || (level == 11 && IsCombatTower(towerType)) ||
        (level == 12 && towerType == TOWER_GEN))
        CheckMissionAchievement();
    for (const auto& counted : kCounted) {
        if (counted.type != towerType)
            continue;
        TessaryAchievementsManager& achievements = profile_->GetAchievements();
        achievements.IncrementComponent(3, 7);
        achievements.IncrementComponent(4, 8);
        achievements.IncrementComponent(5, 9);
        // The other four calls are the same for each counted type; only this one differs. A
        // TOWER_RAY advances component 15, a TOWER_C component 10.
        achievements.IncrementComponent(6, counted.familyComponent);
        achievements.IncrementComponent(8, 17);
    }
}

void GameApplication::OnAchievementEvent(int event, int kind, int value)
{
    if (profile_)
        ApplyAchievementEvent(profile_->GetAchievements(), event, kind, value, GetMission() != nullptr);
}

// Can run in the middle of a battle, where facts.won is false, so the achievements manager gets a
// picture of the level so far and judges it by level number.
void GameApplication::CheckMissionAchievement()
{
    const SinglePlayerMission* mission = GetMission();
    if (!profile_ || !gGameSession || !mission || gGameSession->GetCurrentLevelChain() != 0)
        return;
    MissionAchievementFacts facts;
    facts.won = gGameSession->IsLevelFinished() && mission->GetResult() == MISSION_WON;
    facts.boostsAvailable = gGameSession->GetAbilityCount(ABILITY_BOOST);
    facts.unitsBought = uint32_t(gGameSession->GetUnitsBought());
    facts.anyUnitOnFire = gGameSession->WasAnyUnitOnFire();
    // With TOWER_C, TOWER_A and TOWER_GEN standing and a TOWER_RAY destroyed, this adds 2 to the
    // combat towers and 1 to the generators.
    for (int i = 0; gUnitFactory && i < gUnitFactory->GetTowerCount(); ++i) {
        const Tower* tower = gUnitFactory->GetTower(i);
        if (!tower || tower->IsDestroyed())
            continue;
        facts.combatTowersStanding += IsCombatTower(int(tower->GetType())) ? 1 : 0;
        facts.generatorsStanding += tower->GetType() == TOWER_GEN ? 1 : 0;
    }
    if (profile_->GetAchievements().CheckMissionAchievement(gGameSession->GetCurrentLevelNumber(), facts))
        gBattleEventLog.Record("achievement level=%u completed", gGameSession->GetCurrentLevelNumber());
}
