// The session's level life on the demo's damage configuration (combo levels
// 3: x1.5, 5: x2.0, 8: x3.0, broken after 4 s): combo timing, which towers
// count, the score it multiplies, the reset that readies every ability, the
// distinctions, the final score settled when the level finishes (and the
// player's abilities refused after it), and a saved difficulty out of range.

#include "BattleTestSupport.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/BattleClock.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/Tower.h"

#include "core/reflection/PropertyDescriptor.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace battletest;

namespace {

class SessionTest : public BattleFixture {
protected:
    // A destroyed tower of the type, as the combo sees it.
    void Kill(int type)
    {
        Tower tower;
        tower.SetType(uint32_t(type));
        gGameSession->OnTowerDestroyed(&tower);
    }
};

}  // namespace

TEST_F(SessionTest, QuickKillsRaiseTheComboAndATimeoutEndsIt)
{
    for (int i = 0; i < 3; ++i)
        Kill(TOWER_C);
    EXPECT_EQ(gGameSession->GetComboMultiplier(), 1.5f);
    EXPECT_EQ(host.comboDisplays.back(), (std::pair<int, float>(1, 1.5f)));
    Kill(TOWER_RAY);
    EXPECT_EQ(gGameSession->GetComboMultiplier(), 1.5f);
    Kill(TOWER_FLAMER_BOSS);
    EXPECT_EQ(gGameSession->GetComboMultiplier(), 2.0f);

    // Score counts with the combo (normal difficulty: x1.0).
    const float score = gGameSession->GetScore();
    gGameSession->AddScore(100.0f, true);
    gGameSession->AddScore(100.0f, false);
    EXPECT_FLOAT_EQ(gGameSession->GetScore() - score, 200.0f);

    // Four seconds without a kill keep it; a moment more ends it.
    AdvanceClocks(4.0f);
    gGameSession->Update();
    EXPECT_EQ(gGameSession->GetComboKills(), 5);
    AdvanceClocks(0.1f);
    gGameSession->Update();
    EXPECT_EQ(gGameSession->GetComboKills(), 0);
    EXPECT_EQ(gGameSession->GetComboMultiplier(), 1.0f);
    EXPECT_EQ(host.comboDisplays.back(), (std::pair<int, float>(0, 1.0f)));
    Kill(TOWER_C);
    EXPECT_EQ(gGameSession->GetComboKills(), 1);
}

TEST_F(SessionTest, GeneratorsDepotsAndBarricadesNeitherCountNorRenewTheCombo)
{
    Kill(TOWER_C);
    AdvanceClocks(3.0f);
    for (int type : {TOWER_GEN, TOWER_RES, TOWER_BARYKADA_1, TOWER_BARYKADA_2, TOWER_GENERATOR_1, TOWER_GENERATOR_2})
        Kill(type);
    EXPECT_EQ(gGameSession->GetComboKills(), 1);
    AdvanceClocks(1.1f);
    gGameSession->Update();
    EXPECT_EQ(gGameSession->GetComboKills(), 0);
}

TEST_F(SessionTest, ResetForLevelReadiesEveryAbilityAndRestoresTheStartValues)
{
    AdvanceClocks(500.0f);
    gGameSession->SetStartResources(250);
    gGameSession->SetStartAbilityCount(ABILITY_SMOKE, 2);
    gGameSession->AddResources(40, true);
    gGameSession->ResetForLevel();
    EXPECT_EQ(gGameSession->GetResources(), 250u);
    EXPECT_EQ(gGameSession->GetAbilityCount(ABILITY_SMOKE), 2u);
    for (int kind = 0; kind < ABILITY_KIND_COUNT; ++kind)
        EXPECT_EQ(BattleClock::GameplayNow() - gGameSession->GetAbilityLastUse(kind), BattleClock::Ticks(100.0));
    EXPECT_FALSE(gGameSession->IsGameActive());
    EXPECT_TRUE(gGameSession->IsBattleEnabled());
}

TEST_F(SessionTest, EfficiencyWithNothingInvestedLeftOrLostIsZeroAndEarnsNoMedal)
{
    gGameSession->EvaluateDistinctions();
    EXPECT_EQ(gGameSession->GetEfficiency(), 0.0f);
    EXPECT_FALSE(std::isnan(gGameSession->GetEfficiency()));
    EXPECT_EQ(gGameSession->GetEfficiencyMedal(), 0u);

    squad.invested = 300;
    gGameSession->SetStartResources(100);
    gGameSession->ResetForLevel();
    gGameSession->CountUnitLost(100);
    gGameSession->EvaluateDistinctions();
    EXPECT_FLOAT_EQ(gGameSession->GetEfficiency(), 0.8f);
}

TEST_F(SessionTest, TheFinalScoreTruncatesEachTerm)
{
    // Resources x0.5, the squad's worth x0.25, at normal difficulty.
    gGameSession->SetStartResources(101);
    gGameSession->ResetForLevel();
    squad.worth = 103;
    gGameSession->AddScore(10.75f, true);
    EXPECT_EQ(gGameSession->ComputeFinalScore(), 10u + (25u + 0u + 50u));
}

TEST_F(SessionTest, ASavedDifficultyOutOfRangeGoesBackToNormal)
{
    GameSession saved;
    saved.SetDifficulty(7);
    std::vector<uint8_t> payload(saved.SerializeToBuffer(nullptr, 0));
    saved.SerializeToBuffer(payload.data(), 0);
    GameSession restored;
    restored.SetDifficulty(DIFFICULTY_HARDCORE);
    ASSERT_TRUE(restored.DeserializeFromMemory(payload.data(), uint32_t(payload.size()), 0));
    EXPECT_EQ(restored.GetDifficulty(), uint32_t(DIFFICULTY_NORMAL));
    EXPECT_TRUE(console.Contains("saved difficulty 7 is not 0-2"));

    saved.SetDifficulty(DIFFICULTY_CASUAL);
    saved.SerializeToBuffer(payload.data(), 0);
    ASSERT_TRUE(restored.DeserializeFromMemory(payload.data(), uint32_t(payload.size()), 0));
    EXPECT_EQ(restored.GetDifficulty(), uint32_t(DIFFICULTY_CASUAL));
}

TEST_F(SessionTest, AFinishedLevelKeepsItsOneScoreAndRefusesThePlayersAbilities)
{
    gGameSession->SetStartResources(200);
    gGameSession->SetStartAbilityCount(ABILITY_SMOKE, 2);
    gGameSession->ResetForLevel();
    gGameSession->AddScore(100.0f, true);
    squad.worth = 400;
    gGameSession->SetLevelFinished(true, 1);
    const uint32_t settled = gGameSession->GetFinalScore();
    EXPECT_EQ(settled, gGameSession->ComputeFinalScore());

    // After the end the player's smoke is refused and keeps its use; a kill,
    // spent resources or a damaged squad change nothing of the score.
    EXPECT_EQ(gAbilities.Place(ABILITY_SMOKE, Vector(0, 0, 0, 1), true, nullptr), nullptr);
    EXPECT_EQ(gGameSession->GetAbilityCount(ABILITY_SMOKE), 2u);
    EXPECT_NE(log.find("ability refused SMOKE at=0.0,0.0,0.0 level over"), std::string::npos) << log;
    Kill(TOWER_A);
    gGameSession->AddScore(500.0f, true);
    EXPECT_TRUE(gGameSession->SpendResources(50));
    squad.worth = 100;
    EXPECT_EQ(gGameSession->GetScore(), 100.0f);
    EXPECT_EQ(gGameSession->GetFinalScore(), settled);
    gGameSession->SetLevelFinished(true, 1);  // a second finish settles nothing anew
    EXPECT_EQ(gGameSession->GetFinalScore(), settled);

    // The next level scores and places again.
    gGameSession->ResetForLevel();
    EXPECT_FALSE(gGameSession->IsLevelFinished());
    EXPECT_NE(gAbilities.Place(ABILITY_SMOKE, Vector(0, 0, 0, 1), true, nullptr), nullptr);
    gGameSession->AddScore(10.0f, true);
    EXPECT_EQ(gGameSession->GetScore(), 10.0f);
}
