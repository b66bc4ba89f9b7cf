// The game's achievement reports reaching the publisher SDK's session: an
// earned achievement carries its description from the game's table and
// shows in the session's popup once; shares on the way there go to the host
// as not obtained without using that popup up; an id outside the table has
// no words and shows nothing.

#include "game/launch/LumeretPublisherSdk.h"
#include "game/online/AchievementDescriptions.h"

#include "publisher_sdk/core/LMAchievementBuffer.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMReleaseSdk.h"
#include "publisher_sdk/core/LMSocialHost.h"

#include "platform/services/ApplicationFolders.h"
#include "platform/services/DeviceFolder.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NetworkReachability.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace {

class GameAchievementPopupTest : public ::testing::Test {
protected:
    GameAchievementPopupTest()
    {
        LMReleaseSdkSingletons();
        DeviceFolder::Set(device_.c_str());
        std::filesystem::create_directories(documents_);
        std::filesystem::create_directories(caches_);
        ApplicationFolders::SetDocuments(documents_);
        ApplicationFolders::SetCaches(caches_);
        // No host answers: the session's reports stay queued, which is all this needs.
        NetworkReachability::SetScriptedStatus(NetworkReachability::REACHABLE_VIA_WIFI);
        LMSocialHost::Set("https://social.lumeret.test");
        // The table's rows as the cooked score centre table has them, and their English words.
        AchievementDescriptions::Shared() =
            AchievementDescriptions({{"Repairman", "ScoreService/Achievements/RepairmanDesc"},
                                     {"TheSuitWorksFine", "ScoreService/Achievements/TheSuitWorksFineDesc"},
                                     {"CovertOp", "ScoreService/Achievements/NoWords"}},
                                    [](const std::string& key) -> std::string {
                                        if (key == "ScoreService/Achievements/RepairmanDesc")
                                            return "Repair your squad five times.";
                                        if (key == "ScoreService/Achievements/TheSuitWorksFineDesc")
                                            return "Use 25 abilities.";
                                        return "";
                                    });
        session_ = LMPrivateSession::SharedInstance();
        if (session_)
            session_->SetupBuffers();
    }
    ~GameAchievementPopupTest() override
    {
        AchievementDescriptions::Shared() = AchievementDescriptions();
        MainQueue::Shared().Clear();
        LMReleaseSdkSingletons();
        LMSocialHost::Clear();
        NetworkReachability::SetScriptedStatus(-1);
        ApplicationFolders::SetDocuments(std::string());
        ApplicationFolders::SetCaches(std::string());
        DeviceFolder::Set(nullptr);
    }

    testsupport::ScratchFolder scratch_;
    std::string documents_ = scratch_ / "Documents";
    std::string caches_ = scratch_ / "Caches";
    std::string device_ = scratch_ / "Device";
    LMPrivateSession* session_ = nullptr;
};

}  // namespace

TEST_F(GameAchievementPopupTest, AnEarnedAchievementShowsItsDescriptionOnceAndSharesBeforeItDoNotUseThePopupUp)
{
    struct Report {
        const char* id;
        double percent;
        int popups;  // the session's popups so far
    };
    const Report reports[] = {
        // Shares on the way: no popup, and none used up.
        {"TheSuitWorksFine", 20.0, 0},
        {"TheSuitWorksFine", 60.0, 0},
        // Earned: its words in the popup, once.
        {"TheSuitWorksFine", 100.0, 1},
        {"TheSuitWorksFine", 100.0, 1},
        {"Repairman", 100.0, 2},
        // Without words (an id outside the table, a description the language lacks): no popup.
        {"tessaryvelmo_convoy", 100.0, 2},
        {"CovertOp", 100.0, 2},
    };
    ASSERT_NE(session_, nullptr);
    for (const Report& report : reports) {
        SCOPED_TRACE(std::string(report.id) + " " + std::to_string(int(report.percent)));
        // The words are looked up where the game reports (the application
        // thread), the report then made on the main thread: here, both on this one.
        LumeretPublisherSdk::MirrorAchievement(report.id, report.percent,
                                               LumeretPublisherSdk::DescribeAchievement(report.id, report.percent));
        EXPECT_EQ(session_->PopupCount(), report.popups);
    }
    EXPECT_EQ(session_->LastPopup(),
              (std::pair<std::string, std::string>{"Achievement", "Repair your squad five times."}));
    LMAchievementBuffer* buffer = session_->AchievementBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(LMDictionaryGet(*buffer->Popups(), "TheSuitWorksFine").AsBool());
}
