// The achievements manager: counters reporting their share step by step up
// to completion, the mean share of several components, achievements that
// report only when completed, the timed counter's window, the per-mission
// achievements (their own level of the campaign only, never once failed,
// and no share reported for one without components), completed ones kept
// as placeholders through a save, and the merge of another copy.

#include "game/gameplay/BattleServices.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/profile/AchievementEvents.h"
#include "game/profile/ProfileClasses.h"
#include "game/profile/TessaryAchievements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Drives the achievements manager through a fixture that stands in for the game around it: a
// hand-moved clock, a level query answered from two fields, and callbacks that log reports and
// count stores. A test sets the clock or the level, feeds in increments, end-of-mission facts or
// battle events, then compares the logged shares and the manager's own answers with worked values.
// Achievements tied to a mission start out failed, so a test has to lift that mark before one of
// them can complete. The achievement of campaign level n has the number n + 22.
struct Reported {
    std::string id;
    // On a scale of 0 to 100, not a fraction of 1.
    float percent;
};

class AchievementsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A saved table is read back through its component classes, made by name.
        RegisterProfileClasses();
        // The clock belongs to the class, not to one manager, so every manager made in a test
        // shares it. It runs at 1000 ticks a second, which makes now_ a count of milliseconds.
        TessaryAchievementsManager::SetClock([this] { return now_; }, 1000);
        Configure(manager_);
        manager_.BuildTable();
    }
    // The clock's lambda holds a pointer to this fixture. Left installed, it would be called after
    // the fixture is gone.
    void TearDown() override { TessaryAchievementsManager::SetClock(nullptr, 0); }
    // Gives a manager this fixture's callbacks. Several managers in one test therefore log into
    // the same reports_, which the save test relies on.
    void Configure(TessaryAchievementsManager& manager)
    {
        manager.SetReporter([this](const char* id, float percent, bool) { reports_.push_back({id, percent}); });
        manager.SetStore([this] { ++stores_; });
        // The fields are read at each query, so a test moves to another mission just by assigning
        // chain_ or level_.
        manager.SetLevelQuery([this](uint32_t& chain, uint32_t& level) {
            chain = chain_;
            level = level_;
        });
    }
    // Keeps the order of reporting, so back() on the result is the latest share and size() tells
    // how often the id was reported.
    std::vector<float> ReportsOf(const std::string& id) const
    {
        std::vector<float> shares;
        for (const Reported& r : reports_)
            if (r.id == id)
                shares.push_back(r.percent);
        return shares;
    }

    TessaryAchievementsManager manager_;
    std::vector<Reported> reports_;
    int stores_ = 0;
    // 0 is the campaign and 1 the trials; a level number counts for a mission's achievement only
    // together with chain 0.
    uint32_t chain_ = 0;
    uint32_t level_ = 2;
    int64_t now_ = 0;
};

TEST_F(AchievementsTest, ACounterReportsEachStepAndCompletesOnce)
{
    // A hundred steps of one point each: the first report is 1, the second 2 and the last 100.
    for (int i = 0; i < 100; ++i)
        manager_.IncrementComponent(1, 1);
    const std::vector<float> shares = ReportsOf("tessaryvelmo_helpfulhand");
    ASSERT_EQ(shares.size(), 100u);
    EXPECT_FLOAT_EQ(shares[0], 1.0f);
    EXPECT_FLOAT_EQ(shares[1], 2.0f);
    EXPECT_FLOAT_EQ(shares[99], 100.0f);
    EXPECT_TRUE(manager_.IsCompleted(1));
    // A lower bound: storing more often than once per step is allowed.
    EXPECT_GE(stores_, 100);
    // Completed: a placeholder now, and it never reports again.
    ASSERT_NE(manager_.GetComponent(1), nullptr);
    // The component's slot stays in place with the placeholder id, so looking it up still gives a
    // non-null pointer after completion.
    EXPECT_EQ(manager_.GetComponent(1)->id, TessaryAchievementComponent::kPlaceholder);
    manager_.IncrementComponent(1, 1);
    EXPECT_EQ(ReportsOf("tessaryvelmo_helpfulhand").size(), 100u);

    // Several components: the mean of their shares.
    for (int i = 0; i < 3; ++i)
        manager_.IncrementComponent(2, 4);
    // Each step on this component is worth 4 points of the achievement's mean, so three steps give
    // 12.
    EXPECT_FLOAT_EQ(ReportsOf("tessaryvelmo_versatile").back(), 12.0f);
    // A counter given a negative amount stays at 0.
    manager_.SetComponentValue(15, 29, -50, false);
    EXPECT_FLOAT_EQ(manager_.GetPercentComplete(15), 0.0f);
    manager_.SetComponentValue(15, 29, 1250, false);
    // 1250 giving 50 puts the goal at 2500. The earlier -50 leaves no debt behind: 1200 of 2500
    // would give 48.
    EXPECT_FLOAT_EQ(ReportsOf("tessaryvelmo_pocketchange").back(), 50.0f);
}

TEST_F(AchievementsTest, WaitingAchievementsReportOnlyWhenCompleted)
{
    // Ten kills 1.5 s apart are too slow for blitzkrieg; ten 1 s apart are quick enough.
    for (int i = 0; i < 10; ++i) {
        // The first and tenth kill of this run lie 13.5 s apart (9 gaps of 1.5 s); in the second
        // run it is 9 s, so the allowed time falls between the two.
        now_ += 1500;
        manager_.IncrementComponent(8, 17);
    }
    EXPECT_FALSE(manager_.IsCompleted(8));
    EXPECT_TRUE(ReportsOf("tessaryvelmo_blitzkrieg").empty());
    manager_.OnMissionStart();
    for (int i = 0; i < 10; ++i) {
        now_ += 1000;
        manager_.IncrementComponent(8, 17);
    }
    EXPECT_TRUE(manager_.IsCompleted(8));
    // Comparing the whole list shows both that no partial share went out on the way and that
    // completion was reported once.
    EXPECT_EQ(ReportsOf("tessaryvelmo_blitzkrieg"), std::vector<float>{100.0f});
}

// The timed counter's threshold comes back from the player's file: a window
// of one event wraps in place, and a threshold beyond the longest window is
// left uncounted rather than allocated.
TEST_F(AchievementsTest, TimedCounterKeepsItsWindowInBoundsWhateverTheStoredThreshold)
{
    struct Case {
        uint32_t threshold;
        bool completes;
    };
    // Covers the smallest window, an ordinary one, the longest allowed, one more than that, and
    // two huge values.
    for (const Case& c :
         {Case{1, true}, Case{3, true}, Case{TessaryAchievementCounterWithTimeoutComponent::kMaxWindow, true},
          Case{TessaryAchievementCounterWithTimeoutComponent::kMaxWindow + 1, false}, Case{0x40000000u, false},
          Case{UINT32_MAX, false}}) {
        TessaryAchievementCounterWithTimeoutComponent timed;
        timed.threshold = c.threshold;
        // So long that time never keeps a case from completing: the longest loop moves the clock
        // by about 50 s.
        timed.timeout = 1e9f;
        // Two events more than needed, so the window is also used past completion: a threshold of
        // 3 gets 5 events. The cap comes before the addition, since UINT32_MAX + 2 would wrap to
        // 1; with it, huge thresholds get 5002 events.
        const uint32_t events = std::min<uint32_t>(c.threshold, 5000) + 2;
        for (uint32_t i = 0; i < events; ++i) {
            now_ += 10;
            timed.Increment();
        }
        EXPECT_EQ(timed.IsCompleted(), c.completes) << "threshold " << c.threshold;
        EXPECT_LE(uint32_t(timed.window.Count()), TessaryAchievementCounterWithTimeoutComponent::kMaxWindow);
        // The write position has to stay within the entries held, also for a threshold that was
        // refused.
        EXPECT_LE(timed.next, uint32_t(timed.window.Count())) << "threshold " << c.threshold;
    }
}

TEST_F(AchievementsTest, PerMissionAchievementsCountOnlyInTheirOwnLevelAndNeverOnceFailed)
{
    const uint32_t medalOfValor = 24;  // level 2 of the campaign, no components
    // Failed (as after every load): it neither completes nor reports a share (no NaN).
    manager_.IncrementComponent(medalOfValor, 0);
    EXPECT_FALSE(manager_.IsCompleted(medalOfValor));
    EXPECT_TRUE(ReportsOf("tessaryvelmo_medalofvalor").empty());
    // A negative result means there is no share to give; a mean over zero components would be 0
    // divided by 0.
    EXPECT_LT(manager_.GetPercentComplete(medalOfValor), 0.0f);

    struct Case {
        const char* what;
        uint32_t chain, level;
    } const elsewhere[] = {{"a trial", 1, 2}, {"another campaign level", 0, 3}};
    for (const Case& c : elsewhere) {
        chain_ = c.chain;
        level_ = c.level;
        // Passing false lifts the failed mark. Without that, the refusal below could come from the
        // mark and would prove nothing about the level.
        manager_.MarkAchievementAsFailed(medalOfValor, false);
        manager_.IncrementComponent(medalOfValor, 0);
        EXPECT_FALSE(manager_.IsCompleted(medalOfValor)) << c.what;
    }
    chain_ = 0;
    level_ = 2;
    // The same lifting by way of the current level: chain 0, level 2 leads to achievement 24.
    manager_.MarkCurrentMissionAchievementAsFailed(false);
    manager_.IncrementComponent(medalOfValor, 0);
    EXPECT_TRUE(manager_.IsCompleted(medalOfValor));
    EXPECT_EQ(ReportsOf("tessaryvelmo_medalofvalor"), std::vector<float>{100.0f});
    for (const Reported& r : reports_)
        EXPECT_FALSE(std::isnan(r.percent)) << r.id;
}

TEST_F(AchievementsTest, CompletedAchievementsStayCompletedThroughASaveAndCopiesMerge)
{
    manager_.IncrementComponent(7, 16);  // psycheout, instant
    for (int i = 0; i < 3; ++i)
        manager_.IncrementComponent(3, 7);
    ASSERT_TRUE(manager_.IsCompleted(7));

    // A null buffer only asks for the size; the second call does the writing.
    const uint32_t size = manager_.SerializeToBuffer(nullptr, 0);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> bytes(size);
    manager_.SerializeToBuffer(bytes.data(), 0);
    // No BuildTable here: the table comes from the saved bytes.
    TessaryAchievementsManager loaded;
    Configure(loaded);
    ASSERT_TRUE(loaded.DeserializeFromMemory(bytes.data(), size, 0));
    EXPECT_TRUE(loaded.IsCompleted(7));
    // Three of five kills; each is worth 20.
    EXPECT_FLOAT_EQ(loaded.GetPercentComplete(3), 60.0f);
    // Taken after the load, because both managers log into reports_ and the earlier completion is
    // already in it.
    const size_t before = reports_.size();
    loaded.IncrementComponent(7, 16);
    EXPECT_EQ(reports_.size(), before) << "a completed achievement reports nothing after a load";

    // Another copy with more threat kills: the larger count is kept; a merge completes nothing.
    TessaryAchievementsManager other;
    Configure(other);
    other.BuildTable();
    for (int i = 0; i < 4; ++i)
        other.IncrementComponent(3, 7);
    loaded.Merge(other);
    // The larger of 3 and 4 is 4 of 5, so 80. Adding the counts would give 7 and complete the
    // achievement.
    EXPECT_FLOAT_EQ(loaded.GetPercentComplete(3), 80.0f);
    EXPECT_FALSE(loaded.IsCompleted(3));
    // The other copy never completed this one; merging with it must not undo the completion.
    EXPECT_TRUE(loaded.IsCompleted(7));
}

TEST_F(AchievementsTest, EachLevelsOwnAchievementCompletesOnItsConditionAtTheEnd)
{
    MissionAchievementFacts won;
    won.won = true;
    struct Case {
        uint32_t level;
        MissionAchievementFacts facts;
        bool completes;
    };
    // Each variant copies the won mission and changes one fact, so its case turns on that fact
    // alone.
    MissionAchievementFacts boosts = won;
    boosts.boostsAvailable = 4;
    MissionAchievementFacts threeBoosts = won;
    threeBoosts.boostsAvailable = 3;
    MissionAchievementFacts towersLeft = won;
    towersLeft.combatTowersStanding = 1;
    MissionAchievementFacts oneBought = won;
    oneBought.unitsBought = 1;
    MissionAchievementFacts twoBought = won;
    twoBought.unitsBought = 2;
    // Left at its defaults, as a mission not won. Levels 11 and 12 still complete on it, so they
    // don't ask for a victory.
    MissionAchievementFacts lost;
    MissionAchievementFacts infected;
    infected.combatTowerInInfection = true;
    MissionAchievementFacts onFire;
    onFire.anyUnitOnFire = true;
    MissionAchievementFacts generator;
    generator.generatorsStanding = 1;
    // The pairs mark the limits: four boosts suffice on level 1 and three don't, one bought unit
    // passes on level 7 and two don't. Level 3 fails even when won, as its kills are missing.
    const Case cases[] = {
        {1, boosts, true},      {1, threeBoosts, false}, {2, won, true},       {2, lost, false},
        {6, won, true},         {6, towersLeft, false},  {7, oneBought, true}, {7, twoBought, false},
        {11, lost, true},       {11, infected, false},   {12, lost, true},     {12, onFire, false},
        {12, generator, false}, {3, won, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // A reset puts the failed mark back, so it has to be lifted again for each case.
        manager_.Reset(false);
        level_ = c.level;
        manager_.MarkCurrentMissionAchievementAsFailed(false);
        EXPECT_EQ(manager_.CheckMissionAchievement(c.level, c.facts), c.completes);
        EXPECT_EQ(manager_.IsCompleted(c.level + 22), c.completes);
    }
    // Level 3's needs five head-on kills in the mission.
    manager_.Reset(false);
    level_ = 3;
    manager_.MarkCurrentMissionAchievementAsFailed(false);
    for (int i = 0; i < 5; ++i)
        manager_.IncrementComponent(25, 37);
    EXPECT_TRUE(manager_.IsCompleted(25)) << "the counter completes it as it reaches five";

    // Failed, another chain, or a level outside the campaign's twelve: nothing.
    manager_.Reset(false);
    level_ = 2;
    EXPECT_FALSE(manager_.CheckMissionAchievement(2, won)) << "failed since it was made";
    manager_.MarkCurrentMissionAchievementAsFailed(false);
    chain_ = 1;
    EXPECT_FALSE(manager_.CheckMissionAchievement(2, won));
    chain_ = 0;
    // The running level is still 2, so the number passed in is what gets refused.
    EXPECT_FALSE(manager_.CheckMissionAchievement(13, won));
    // The mark lifted above has survived the refusals. True is returned by the call that completes
    // the achievement, so the repeat below gives false.
    EXPECT_TRUE(manager_.CheckMissionAchievement(2, won));
    EXPECT_FALSE(manager_.CheckMissionAchievement(2, won)) << "completed once";
}

TEST_F(AchievementsTest, BattleEventsAdvanceAndFailTheirAchievements)
{
    struct Case {
        int event, kind, value;
        uint32_t achievement;
        float percent;  // the share reported last; negative: none
    };
    // One event can advance several achievements: 250 earned is 10 percent of 2500 for number 15
    // and 2.5 percent of 10000 for number 16, hence the repeated rows.
    const Case cases[] = {
        {ACHIEVEMENT_EVENT_PICKUP_COLLECTED, ABILITY_BOOST, 0, 0, 10.0f},
        {ACHIEVEMENT_EVENT_PICKUP_COLLECTED, 3, 0, 0, -1.0f},
        {ACHIEVEMENT_EVENT_ABILITY_PLACED, 7, 0, 1, 1.0f},
        {ACHIEVEMENT_EVENT_ABILITY_PLACED, 7, 0, 2, 4.0f},
        {ACHIEVEMENT_EVENT_UNIT_UPGRADED, UNIT_TANK_A_BIG, 3, 10, 100.0f / 6.0f},
        {ACHIEVEMENT_EVENT_UNIT_UPGRADED, UNIT_DECOY, 1, 14, -1.0f},
        {ACHIEVEMENT_EVENT_UNIT_BOUGHT, UNIT_SOLDIERS, 0, 13, 10.0f},
        {ACHIEVEMENT_EVENT_SUPPLY_DROP, UNIT_SUPPLY, 0, 11, 10.0f},
        {ACHIEVEMENT_EVENT_SPECIAL_SHOT, UNIT_TANK_A_BIG, 0, 12, 10.0f},
        {ACHIEVEMENT_EVENT_RESOURCES_EARNED, 0, 250, 15, 10.0f},
        {ACHIEVEMENT_EVENT_RESOURCES_EARNED, 0, 250, 16, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.achievement);
        manager_.Reset(false);
        // Cleared after the reset, so that what remains comes from this one event.
        reports_.clear();
        ApplyAchievementEvent(manager_, c.event, c.kind, c.value, true);
        const std::vector<float> shares = ReportsOf(manager_.GetAchievement(c.achievement)->gameCenterId.c_str());
        if (c.percent < 0.0f) {
            EXPECT_TRUE(shares.empty());
            continue;
        }
        // Has to stop the test here, since back() on an empty list is undefined.
        ASSERT_FALSE(shares.empty()) << "nothing reported";
        EXPECT_NEAR(shares.back(), c.percent, 0.01f);
    }
    // Reaching level 1 is top gear at once; a convoy drop completes the convoy.
    manager_.Reset(false);
    ApplyAchievementEvent(manager_, ACHIEVEMENT_EVENT_UNIT_UPGRADED, UNIT_TANK_A, 1, true);
    ApplyAchievementEvent(manager_, ACHIEVEMENT_EVENT_CONVOY_DROP, 0, 6, true);
    EXPECT_TRUE(manager_.IsCompleted(14));
    EXPECT_TRUE(manager_.IsCompleted(9));

    // What fails the levels' own achievements, each in its own level.
    struct Failure {
        int event, kind;
        uint32_t level;
        bool fails;
    };
    // Rows with false show which unit or ability a level tolerates: losing a decoy on level 1, or
    // buying the big tank on level 4.
    const Failure failures[] = {
        {ACHIEVEMENT_EVENT_UNIT_DESTROYED, UNIT_TANK_A, 1, true},
        {ACHIEVEMENT_EVENT_UNIT_DESTROYED, UNIT_DECOY, 1, false},
        {ACHIEVEMENT_EVENT_UNIT_DESTROYED, UNIT_SOLDIERS, 2, true},
        {ACHIEVEMENT_EVENT_ABILITY_PLACED, ABILITY_BOOST, 2, true},
        {ACHIEVEMENT_EVENT_ABILITY_PLACED, 1, 2, false},
        {ACHIEVEMENT_EVENT_UNIT_UPGRADED, UNIT_TANK_A_BIG, 4, true},
        {ACHIEVEMENT_EVENT_UNIT_BOUGHT, UNIT_TANK_A, 4, true},
        {ACHIEVEMENT_EVENT_UNIT_BOUGHT, UNIT_TANK_A_BIG, 4, false},
        {ACHIEVEMENT_EVENT_UNIT_SOLD, UNIT_SUPPORT, 5, true},
        {ACHIEVEMENT_EVENT_UNIT_DESTROYED, UNIT_SUPPORT, 5, true},
        {ACHIEVEMENT_EVENT_UNIT_SOLD, UNIT_TANK_A, 5, false},
        {ACHIEVEMENT_EVENT_VACUUM_EXPLOSION, 0, 10, true},
        {ACHIEVEMENT_EVENT_TIME_LIMIT_CLEARED, 0, 8, true},
    };
    MissionAchievementFacts won;
    won.won = true;
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.level);
        manager_.Reset(false);
        level_ = f.level;
        manager_.MarkCurrentMissionAchievementAsFailed(false);
        // The same event is sent first as an arena's, then as a campaign battle's. The order
        // matters: once the mark is set, the arena check could not tell who set it.
        ApplyAchievementEvent(manager_, f.event, f.kind, 1, false);
        EXPECT_FALSE(manager_.GetAchievement(f.level + 22)->failed) << "an arena fails nothing";
        ApplyAchievementEvent(manager_, f.event, f.kind, 1, true);
        EXPECT_EQ(manager_.GetAchievement(f.level + 22)->failed, f.fails);
    }
}

}  // namespace
