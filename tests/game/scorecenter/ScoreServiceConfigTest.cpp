// The score service's configuration files: lists with empty slots written
// and read back in the engine's solid form, damaged files refused, and the
// requests' read access over them.

#include "engine/core/files/TestSupport.h"

#include "game/scorecenter/ScoreServiceAchievementsConfig.h"
#include "game/scorecenter/ScoreServiceLeaderboardsConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a record on the heap whose two pictures share one 4 by 2 atlas and differ only in their
// row. The cell argument becomes the column x, so 0 to 3 stays inside the grid. The unlocked flag
// is left at its default.
AchievementsData* MakeAchievement(const char* id, uint32_t cell, bool invisible)
{
    auto* data = new AchievementsData();
    data->achievementId = id;
    data->title = "Title";
    data->description = "Description";
    data->image.file = "Atlas";
    data->image.tilesX = 4;
    data->image.tilesY = 2;
    data->image.x = cell;
    // Copied only once file, tile counts and column are set; a picture field assigned to image
    // after this line would not reach the gray one.
    data->grayImage = data->image;
    data->grayImage.y = 1;
    data->targetCount = 7;
    data->isInvisible = invisible;
    return data;
}

// The solid-form file image of a list.
template <class List>
std::vector<uint8_t> FileImage(const List& list, const testsupport::ScratchFolder& folder)
{
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one. After a failed save the read below still runs.
    EXPECT_TRUE(list.SaveToFile("List", "bin", folder.Path().c_str(), 0));
    const std::string bytes = testsupport::ReadHostFile(folder / "List.bin");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Gives each test a list of three slots with the middle one empty, together with its file bytes.
// gtest constructs a new fixture per test, so no test sees another's changes.
class ScoreServiceConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        written_.achievements.Add(MakeAchievement("Repairman", 0, false));
        written_.achievements.Add(nullptr);
        written_.achievements.Add(MakeAchievement("CovertOp", 3, true));
        // Taken after the last Add, since the image is a snapshot: slots added to written_ later
        // would not be in it.
        image_ = FileImage(written_, folder_);
    }

    testsupport::ScratchFolder folder_;
    AchievementsParams written_;
    std::vector<uint8_t> image_;
};

TEST_F(ScoreServiceConfigTest, EmptySlotReadsBackAsACountedNullElement)
{
    ScoreServiceAchievementsConfig request{ScoreServiceAchievementsConfig::NoFile{}};
    // ASSERT stops the test here on a refused load, so the element checks below do not run on a
    // list that was never filled.
    ASSERT_TRUE(request.GetParams().LoadFromBytes(image_.data(), uint32_t(image_.size())));
    ASSERT_EQ(request.GetAchievementCount(), 3);
    EXPECT_EQ(request.GetAchievement(1), nullptr) << "the empty slot keeps its index";
    ASSERT_NE(request.GetAchievement(2), nullptr);
    // Valid indices are 0 to 2, and both ends outside them answer null. An empty slot answers null
    // too, so a caller needs the count to tell the two apart.
    EXPECT_EQ(request.GetAchievement(3), nullptr);
    EXPECT_EQ(request.GetAchievement(-1), nullptr);

    // The invisible one carries both pictures unchanged.
    const AchievementsData& hidden = *request.GetAchievement(2);
    EXPECT_STREQ(hidden.achievementId.c_str(), "CovertOp");
    EXPECT_TRUE(hidden.isInvisible);
    EXPECT_STREQ(hidden.image.file.c_str(), "Atlas");
    EXPECT_EQ(hidden.image.x, 3u);
    // MakeAchievement does not set this row, so 0 is the default carried through the file, while
    // the gray picture's row 1 was set explicitly.
    EXPECT_EQ(hidden.image.y, 0u);
    EXPECT_EQ(hidden.grayImage.y, 1u);
    EXPECT_EQ(hidden.grayImage.tilesX, 4u);
    EXPECT_EQ(hidden.targetCount, 7);
    EXPECT_FALSE(hidden.unlocked) << "not stored";
    // Compares addresses: the lookup hands out the list's own element, not a copy. It also has to
    // cope with the null slot at index 1.
    EXPECT_EQ(request.FindAchievement("CovertOp"), &hidden);
    EXPECT_EQ(request.FindAchievement("Nobody"), nullptr);
}

TEST_F(ScoreServiceConfigTest, ReadingTwiceKeepsOnlyTheSecondContent)
{
    AchievementsParams other;
    other.achievements.Add(MakeAchievement("FirstBlood", 1, false));
    // FileImage writes List.bin each time, so a folder of its own keeps this file apart from the
    // fixture's.
    testsupport::ScratchFolder otherFolder;
    const std::vector<uint8_t> second = FileImage(other, otherFolder);

    AchievementsParams read;
    ASSERT_TRUE(read.LoadFromBytes(image_.data(), uint32_t(image_.size())));
    ASSERT_TRUE(read.LoadFromBytes(second.data(), uint32_t(second.size())));
    // Three slots were read first and one second, so appending would give 4; a count of 1 shows
    // that the second load replaced the first.
    ASSERT_EQ(read.achievements.Count(), 1);
    EXPECT_STREQ(read.achievements[0]->achievementId.c_str(), "FirstBlood");
}

// Every cut of the file, and a count that promises more than the file holds,
// is refused and leaves the list empty.
TEST_F(ScoreServiceConfigTest, DamagedFilesAreRefusedAndLeaveTheListEmpty)
{
    AchievementsParams read;
    // Runs from the empty input, length 0, to one byte short of the whole file. The same list
    // object is used for each cut, so a refused read must not leave slots behind for the next.
    for (size_t length = 0; length < image_.size(); ++length) {
        ASSERT_FALSE(read.LoadFromBytes(image_.data(), uint32_t(length))) << "cut at " << length;
        EXPECT_EQ(read.achievements.Count(), 0) << "cut at " << length;
    }
    // A trailing byte is no part of the list.
    std::vector<uint8_t> longer = image_;
    longer.push_back(0);
    EXPECT_FALSE(read.LoadFromBytes(longer.data(), uint32_t(longer.size())));
}

// An empty slot and an index past the end both answer an empty string rather than null, so a
// caller can use the name without a null check.
TEST(ScoreServiceLeaderboardsListTest, NamesByIndexWithEmptySlotsAndOutOfRange)
{
    LeaderboardsParams written;
    auto* campaign = new LeaderboardData();
    campaign->name = "Campaign";
    written.leaderboards.Add(nullptr);
    written.leaderboards.Add(campaign);
    testsupport::ScratchFolder folder;
    const std::vector<uint8_t> image = FileImage(written, folder);

    ScoreServiceLeaderboardsConfig request{ScoreServiceLeaderboardsConfig::NoFile{}};
    ASSERT_TRUE(request.GetParams().LoadFromBytes(image.data(), uint32_t(image.size())));
    EXPECT_EQ(request.GetLeaderboardCount(), 2);
    EXPECT_STREQ(request.GetLeaderboardName(0), "");
    EXPECT_STREQ(request.GetLeaderboardName(1), "Campaign");
    EXPECT_STREQ(request.GetLeaderboardName(2), "");
}

// Without the file in the game's file system the constructors leave the lists empty.
TEST(ScoreServiceLeaderboardsListTest, MissingFilesLeaveEmptyLists)
{
    ScoreServiceAchievementsConfig achievements;
    ScoreServiceLeaderboardsConfig leaderboards;
    EXPECT_EQ(achievements.GetAchievementCount(), 0);
    EXPECT_EQ(leaderboards.GetLeaderboardCount(), 0);
}

}  // namespace
