// A seeded battle on the demo's towers, told by the battle event log and
// compared with the stored log: towers of three kinds and a spawned tower
// that rises to its site's height aim at a truck driving past, fire, hit it
// through the damage table and destroy it; a depot is demolished by a
// scripted hit and pays its reward and its drop. The same seed gives the
// same log twice. A change that alters the log says why in its commit;
// TESSARY_WRITE_EXPECTED=1 writes the new log in place of the stored one.

#include "BattleTestSupport.h"

#include "game/gameplay/BattleEventLog.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"

#include "Engine/loop/Game.h"
#include "core/math/RandomGenerator.h"
#include "scene/EntityManager.h"

using namespace battletest;

namespace {

constexpr const char* kExpectedLog = TESSARY_SOURCE_DIR "/tests/game/gameplay/data/SeededBattle.log";
constexpr int kSteps = 240;

class BattleLogTest : public BattleFixture {
protected:
    // The battle from a fresh field; answers its log.
    std::string RunBattle()
    {
        log.clear();
        gGame.GetGameTimer().ResetTime(Time(0));
        gGame.GetGameplayTimer().ResetTime(Time(0));
        gRandomGenerator.SetState(7u);
        gBattleEventLog.OpenMemory(&log);
        gGameSession->ResetForLevel();
        gGameSession->SetGameActive(true);

        PlaceTower(TOWER_C, Vector(0, 0, 20, 1), "C.1");
        PlaceTower(TOWER_LASER_BOSS, Vector(25, 0, 0, 1), "Pod.1");
        PlaceTower(TOWER_SCORCHER, Vector(-10, 0, 25, 1), "Scorcher.1");
        Tower* depot = PlaceTower(TOWER_RES, Vector(10, 0, 12, 1), "Depot.1");
        depot->SetDropInfo(false, true, false, ABILITY_REPAIR);
        EndlessTowerRecord site;
        site.worldMatrix.LoadTranslation(-20.0f, 2.0f, 30.0f);
        gUnitFactory->CreateSpawnedEndlessTower(TOWER_C, 1.0f, site)->SetName("C.2");
        LocalDecoy* truck = PlaceDecoy("Truck", Vector(-40, 0, 40, 1), 250.0f, 10.0f);

        for (int step = 0; step < kSteps; ++step) {
            if (Entity* entity = truck->GetEntity())
                entity->SetGlobalPosition(Vector(-40.0f + 0.4f * float(step), 0, 40, 1));
            if (step == 150)
                if (Tower* target = gUnitFactory->FindTower("Depot.1"))
                    target->ChangeHP(-10000.0f, 1.0f, 0.0f, false, true, nullptr, false, false);
            Step();
        }
        gBattleEventLog.Close();
        gUnitFactory->Reset(false);
        gEntityManager.ClearScene();
        return log;
    }
};

int CountEvents(const std::string& text, const std::string& event)
{
    int count = 0;
    for (const std::string& line : Lines(text))
        if (line.find(" " + event + " ") != std::string::npos)
            ++count;
    return count;
}

}  // namespace

TEST_F(BattleLogTest, ASeededBattleRepeatsAndMatchesTheStoredLog)
{
    const std::string first = RunBattle();
    const std::string second = RunBattle();
    ASSERT_EQ(first, second) << "the same seed and input gave two different battles";

    // The battle happened: every kind of event is there.
    for (const char* event : {"created", "target", "fired", "hit", "destroyed", "reward", "drop"})
        EXPECT_GT(CountEvents(first, event), 0) << event << " missing from\n" << first;
    EXPECT_NE(first.find("created C.2 TOWER_C hp=300.0 at=-20.0,-38.0,30.0"), std::string::npos)
        << "the spawned tower starts 40 below its site";
    EXPECT_NE(first.find("destroyed Truck by=-"), std::string::npos);
    EXPECT_NE(first.find("reward Depot.1 resources=250"), std::string::npos);

    CompareWithStoredLog(first, kExpectedLog);
}
