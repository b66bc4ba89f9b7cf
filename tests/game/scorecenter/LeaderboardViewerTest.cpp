// The leaderboard viewer's window of five blocks: how asking for ranks
// slides it and names the block to fetch, what a backend's loaded block
// shows (and "---" wherever no loaded entry covers a rank), the player's
// entry and the statistics by name.

#include "Engine/loop/LeaderboardViewer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What a backend does with the block to fetch: count entries from its first
// rank, named "P<rank>", scored 10000 - rank, for the viewer's scope.
void Load(LeaderboardViewer& viewer, LeaderboardBlock& block, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        LeaderboardEntry& entry = block.entries[i];
        entry.rank = block.firstRank + i;
        std::snprintf(entry.name, sizeof entry.name, "P%d", entry.rank);
        entry.score = 10000 - entry.rank;
    }
    block.validEntries = count;
    block.loaded = true;
    block.scope = viewer.GetScope();
}

std::vector<int32_t> FirstRanks(const LeaderboardViewer& viewer)
{
    std::vector<int32_t> ranks;
    for (int32_t i = 0; i < LeaderboardViewer::kBlocks; ++i)
        ranks.push_back(viewer.GetBlock(i)->firstRank);
    return ranks;
}

TEST(LeaderboardViewer, OpenPlacesTheBlocksAroundRankOneByScope)
{
    LeaderboardViewer viewer;
    viewer.OpenLeaderboard(0, 0, "Friends", 300);
    EXPECT_EQ(viewer.GetScope(), LeaderboardViewer::SCOPE_FRIENDS);
    EXPECT_EQ(FirstRanks(viewer), (std::vector<int32_t>{-201, -100, 1, 102, 203}));
    EXPECT_EQ(viewer.GetEntryCount(), 300u);

    viewer.OpenLeaderboard(0, 0, "Overall", 500);
    EXPECT_EQ(FirstRanks(viewer), (std::vector<int32_t>{-199, -99, 1, 101, 201}));
    viewer.OpenLeaderboard(0, 0, "Nobody", 500);
    EXPECT_EQ(viewer.GetScope(), LeaderboardViewer::SCOPE_OVERALL) << "an unknown name keeps the scope";
    for (int32_t i = 0; i < LeaderboardViewer::kBlocks; ++i) {
        EXPECT_FALSE(viewer.GetBlock(i)->loaded);
        EXPECT_EQ(viewer.GetBlock(i)->scope, LeaderboardViewer::SCOPE_EMPTY);
    }
}

TEST(LeaderboardViewer, WindowSlidesToTheRanksAskedFor)
{
    LeaderboardViewer viewer;
    viewer.OpenLeaderboard(0, 0, "Overall", 2000);
    viewer.SetFetchState(LeaderboardViewer::kFetchWaiting);
    // Steps in order: the ranks asked for, whether the backend loads the
    // block to fetch afterwards, the answer, and the window's first ranks.
    const struct {
        int32_t first;
        int32_t last;
        bool loadAfter;
        bool answer;
        std::vector<int32_t> window;
    } steps[] = {
        {150, 160, true, false, {-99, 1, 101, 201, 301}},            // up once; the middle block is fetched
        {150, 160, false, true, {-99, 1, 101, 201, 301}},            // loaded now
        {120, 250, true, false, {1, 101, 201, 301, 401}},            // the last rank lies one block up
        {120, 250, false, true, {1, 101, 201, 301, 401}},            // both blocks loaded
        {50, 60, false, false, {-199, -99, 1, 101, 201}},            // down twice: rank 1's block is not loaded
        {1350, 1360, false, false, {1101, 1201, 1301, 1401, 1501}},  // far up: every block placed anew
        {150, 160, false, false, {-99, 1, 101, 201, 301}},           // and back: what was loaded went on the way
    };
    for (const auto& step : steps) {
        EXPECT_EQ(viewer.RequestInterval(step.first, step.last), step.answer) << step.first;
        EXPECT_EQ(FirstRanks(viewer), step.window) << step.first;
        LeaderboardBlock* middle = viewer.GetBlock(LeaderboardViewer::kMiddle);
        if (!step.answer) {
            EXPECT_EQ(viewer.GetBlockToFetch(), middle) << step.first;
        }
        if (step.loadAfter)
            Load(viewer, *middle, 100);
    }
    EXPECT_EQ(viewer.GetFirstRequestedRank(), 150);
    EXPECT_EQ(viewer.GetLastRequestedRank(), 160);
}

TEST(LeaderboardViewer, BlocksOfAnotherScopeAreNotLoadedForThisOne)
{
    LeaderboardViewer viewer;
    viewer.OpenLeaderboard(0, 0, "Overall", 100);
    Load(viewer, *viewer.GetBlock(LeaderboardViewer::kMiddle), 100);
    EXPECT_TRUE(viewer.RequestInterval(1, 100));
    viewer.GetBlock(LeaderboardViewer::kMiddle)->scope = LeaderboardViewer::SCOPE_FRIENDS;
    EXPECT_FALSE(viewer.RequestInterval(1, 100));
    EXPECT_EQ(viewer.GetBlockToFetch(), nullptr) << "the backend does not wait for one";
    EXPECT_EQ(viewer.GetEntryTexts(5).name, LeaderboardViewer::kNoData);
}

TEST(LeaderboardViewer, DataOfLoadedRanksAndDashesEverywhereElse)
{
    LeaderboardViewer viewer;
    viewer.OpenLeaderboard(0, 0, "Overall", 150);
    Load(viewer, *viewer.GetBlock(LeaderboardViewer::kMiddle), 100);
    Load(viewer, *viewer.GetBlock(3), 60);  // ranks 101 to 160 exist
    const struct {
        int32_t rank;
        const char* name;  // null: "---" for all three texts
    } rows[] = {
        {1, "P1"},
        {100, "P100"},
        {101, "P101"},
        {150, "P150"},
        {160, nullptr},  // beyond the requested 150 entries
        {170, nullptr},  // beyond the block's valid entries
        {250, nullptr},  // a block that is not loaded
        {0, nullptr},
        {-150, nullptr},
        {5000, nullptr},  // no block covers it
        {-2147483647, nullptr},
    };
    for (const auto& row : rows) {
        const LeaderboardViewer::EntryTexts texts = viewer.GetEntryTexts(row.rank);
        if (row.name) {
            EXPECT_EQ(texts.name, row.name);
            EXPECT_EQ(texts.rank, std::to_string(row.rank));
            EXPECT_EQ(texts.score, std::to_string(10000 - row.rank));
        } else {
            EXPECT_EQ(texts.rank, LeaderboardViewer::kNoData) << row.rank;
            EXPECT_EQ(texts.name, LeaderboardViewer::kNoData) << row.rank;
            EXPECT_EQ(texts.score, LeaderboardViewer::kNoData) << row.rank;
        }
    }
}

TEST(LeaderboardViewer, UserScopeWaitsForThePlayersEntry)
{
    LeaderboardViewer viewer;
    viewer.OpenLeaderboard(0, 0, "UserScore", 100);
    viewer.SetFetchState(LeaderboardViewer::kFetchWaiting);
    EXPECT_EQ(viewer.GetPlayerPosition(), -1);
    EXPECT_EQ(viewer.GetPlayerScore(), 0);
    EXPECT_FALSE(viewer.RequestInterval(450, 460));
    EXPECT_EQ(FirstRanks(viewer)[LeaderboardViewer::kMiddle], 1) << "rank 1's block first";
    EXPECT_EQ(viewer.GetBlockToFetch(), viewer.GetBlock(LeaderboardViewer::kMiddle));

    viewer.SetPlayerEntry(455, 81234);
    EXPECT_EQ(viewer.GetPlayerPosition(), 455);
    EXPECT_EQ(viewer.GetPlayerScore(), 81234);
    EXPECT_FALSE(viewer.RequestInterval(450, 460));
    EXPECT_EQ(FirstRanks(viewer)[LeaderboardViewer::kMiddle], 401) << "then the ranks asked for";
}

TEST(LeaderboardViewer, StatisticsByNameLetterCaseAside)
{
    LeaderboardViewer viewer;
    viewer.AddStatName("TowersDestroyed", 3);
    viewer.AddStatName("Broken", -1);
    viewer.AddStatName("towersdestroyed", 4);
    viewer.GetStatistic(3)->position = 12;
    viewer.GetStatistic(3)->entryCount = 400;
    viewer.RaiseStat(3, 70);
    viewer.RaiseStat(3, 50);
    EXPECT_EQ(viewer.GetPlayerScore("TOWERSDESTROYED"), 70u) << "the first match; a smaller value leaves it";
    EXPECT_EQ(viewer.GetPlayerPosition("towersDestroyed"), 12);
    EXPECT_EQ(viewer.GetLeaderboardEntryCount("TowersDestroyed"), 400);
    EXPECT_EQ(viewer.GetPlayerScore("Broken"), 0u);
    EXPECT_EQ(viewer.GetPlayerScore("Unknown"), 0u);
    viewer.RaiseStat(99, 5);  // no such record: nothing
}

}  // namespace
