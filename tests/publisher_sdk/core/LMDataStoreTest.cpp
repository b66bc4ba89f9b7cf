/*
 * Exercises a persistent key-value store through its shared instance: defaults, session counting,
 * file round trips, timestamped usage and impression records, and the hand-over of a usage batch.
 * Each test builds its own SdkEnvironment before it touches the store. A restart is played by
 * SdkEnvironment::ReleaseSdk() followed by a new SharedInstance() call, so what is read afterwards
 * has come through the file. Tests that depend on time install TestNow as the clock source and
 * move gNow by hand.
 */
#include "SdkTestSupport.h"

#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMUniqueId.h"

#include "platform/services/MainQueue.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Shared by the tests and not reset between them, so a test that installs TestNow sets its own
// starting time before logging anything.
double gNow = 1370000000.0;
double TestNow()
{
    return gNow;
}

}  // namespace

TEST(LMDataStoreTest, AFreshInstallationAnswersTheDefaults)
{
    SdkEnvironment sdk;
    LMDataStore& store = LMDataStore::SharedInstance();
    EXPECT_TRUE(store.Dictionary().empty());
    EXPECT_TRUE(store.UDIDEnabled());
    EXPECT_TRUE(store.UUIDEnabled());
    EXPECT_FALSE(store.UserOptOut());
    EXPECT_FALSE(store.AppInstalled());
    EXPECT_EQ(store.AppSessionCountSinceInstall(), 0);
    EXPECT_EQ(store.AnalyticTimeOffset(), 0.0);
    EXPECT_EQ(store.MinsSinceAppInstallDate(), 0);
    // Checked last: none of the reads above may create the save file.
    EXPECT_FALSE(HostPathExists(LMDataStore::SaveFilePath()));
}

TEST(LMDataStoreTest, InstallDateIsKeptOnceAndSessionsAreCounted)
{
    SdkEnvironment sdk;
    LMClock::SetSourceForTests(&TestNow);
    gNow = 1370000000.0;
    LMDataStore& store = LMDataStore::SharedInstance();
    store.SetAppInstallDate();
    // 239 seconds, one short of four minutes: the expected 3 shows that minutes are cut off, not
    // rounded.
    gNow += 3 * 60 + 59;
    // The second call must not replace the date; if it did, the age below would be 0 minutes.
    store.SetAppInstallDate();
    EXPECT_EQ(store.MinsSinceAppInstallDate(), 3);
    store.SetAppSessionCount();
    store.SetAppSessionCount();
    EXPECT_EQ(store.AppSessionCountSinceInstall(), 2);

    // No WriteToFile() call comes before this, so the date and the count have to be saved without
    // one.
    SdkEnvironment::ReleaseSdk();
    LMDataStore& reread = LMDataStore::SharedInstance();
    // The time of the first SetAppInstallDate() call, not 1370000239 from the second.
    EXPECT_EQ(LMDictionaryGet(reread.Dictionary(), "appinstalldate").AsDate(), 1370000000.0);
    EXPECT_EQ(reread.AppSessionCountSinceInstall(), 2);
}

TEST(LMDataStoreTest, EveryKindOfValueSurvivesARestart)
{
    SdkEnvironment sdk;
    {
        // The inner scope keeps this reference from being used after the release, when the store
        // is fetched again.
        LMDataStore& store = LMDataStore::SharedInstance();
        store.SetUserOptOut(true);
        store.SetLastUserLevel(LMValue::String("veteran"));
        store.SetAnalyticTimeOffset(-12.5);
        // The text comes first and the token second; the text is read back by the token.
        store.SetTextForToken("Hello", "greeting");
        auto list = std::make_shared<LMArray>();
        list->push_back(LMValue::String("banner"));
        store.SetImageActivationList(LMValue::Array(list));
        store.SetUUIDEnabled(false);
        store.Dictionary()["userid"] = LMValue::Object(std::make_shared<LMUniqueId>("ABC"));
        // Bytes that are not printable text, so the file format has to carry raw data unchanged.
        store.Dictionary()["bytes"] = LMValue::Data("\x01\x02");
        // Stops the test here if the write fails, since the rest only reads back what it saved.
        ASSERT_TRUE(store.WriteToFile());
    }
    SdkEnvironment::ReleaseSdk();
    LMDataStore& store = LMDataStore::SharedInstance();
    EXPECT_TRUE(store.UserOptOut());
    EXPECT_TRUE(store.LastUserLevel().IsString("veteran"));
    EXPECT_EQ(store.AnalyticTimeOffset(), -12.5);
    EXPECT_TRUE(store.TextForToken("greeting").IsString("Hello"));
    // The saved list is searched for the token: "banner" is in it, "other" is not.
    EXPECT_TRUE(store.IsImageActivationSetForToken("banner"));
    EXPECT_FALSE(store.IsImageActivationSetForToken("other"));
    EXPECT_FALSE(store.UUIDEnabled());
    EXPECT_EQ(UniqueIdText(LMDictionaryGet(store.Dictionary(), "userid")), "ABC");
    EXPECT_EQ(LMDictionaryGet(store.Dictionary(), "bytes").AsString(), "\x01\x02");
}

TEST(LMDataStoreTest, OnlyTheExactTextNoSwitchesAnIdentifierOff)
{
    SdkEnvironment sdk;
    LMDataStore& store = LMDataStore::SharedInstance();
    // Neither a capitalised "No" nor the number 0 counts as off; the identifier stays enabled
    // until the value is exactly "no".
    store.Dictionary()["udidenabled"] = LMValue::String("No");
    store.Dictionary()["uuidenabled"] = LMValue::Int(0);
    EXPECT_TRUE(store.UDIDEnabled());
    EXPECT_TRUE(store.UUIDEnabled());
    store.Dictionary()["udidenabled"] = LMValue::String("no");
    EXPECT_FALSE(store.UDIDEnabled());
}

TEST(LMDataStoreTest, AnUnreadableFileIsAnEmptyStoreKeptAsideAndAnInterruptedWriteLosesNothing)
{
    SdkEnvironment sdk;
    ConsoleCapture console;
    // Has to be on disk before the first SharedInstance() call, which is when the file is read.
    WriteHostFile(LMDataStore::SaveFilePath(), "garbage, not an archive");
    {
        LMDataStore& store = LMDataStore::SharedInstance();
        EXPECT_TRUE(store.Dictionary().empty());
        // Said, and the damaged file kept where the next write does not replace it.
        EXPECT_TRUE(
            console.Contains("does not read; it starts empty and the damaged file is kept as DataStore.damaged"))
            << console.Matching("DataStore");
        EXPECT_EQ(ReadHostFile(LMDataStore::SaveFilePath() + ".damaged"), "garbage, not an archive");
        store.Dictionary()["userid"] = LMValue::Object(std::make_shared<LMUniqueId>("KEEP-ME"));
        // Writes a good store over the damaged file's place; the copy set aside must still hold
        // the garbage afterwards.
        ASSERT_TRUE(store.WriteToFile());
    }
    SdkEnvironment::ReleaseSdk();
    EXPECT_EQ(ReadHostFile(LMDataStore::SaveFilePath() + ".damaged"), "garbage, not an archive");
    // A crash in the middle of the next write leaves its temporary file
    // beside the store: the store itself is whole.
    WriteHostFile(LMDataStore::SaveFilePath() + ".Xq3Zr1", "half a stor");
    LMDataStore& store = LMDataStore::SharedInstance();
    EXPECT_EQ(UniqueIdText(LMDictionaryGet(store.Dictionary(), "userid")), "KEEP-ME");
}

TEST(LMDataStoreTest, UsageRecordsAreStampedAndWrittenOnTheMainQueueUnlessImmediate)
{
    SdkEnvironment sdk;
    LMClock::SetSourceForTests(&TestNow);
    gNow = 1000.0;
    LMDataStore& store = LMDataStore::SharedInstance();
    // The offset is added to the clock when a record is stamped: 1000 + 5 gives the 1005 expected
    // in slot 0.
    store.SetAnalyticTimeOffset(5.0);
    store.LogUsageDataForUiActivatedWithType(LMValue::String("LUMERETCORVEL_PULLTAB"));
    const LMArray& usage = *store.CurrentUsageData().ArrayRef();
    ASSERT_EQ(usage.size(), 1u);
    const LMArray& record = *usage[0].ArrayRef();
    ASSERT_EQ(record.size(), 7u);
    EXPECT_EQ(record[0].AsDouble(), 1005.0);
    EXPECT_TRUE(record[1].IsString("UI_START"));
    EXPECT_TRUE(record[6].IsString("LUMERETCORVEL_PULLTAB"));
    EXPECT_TRUE(record[3].IsNull());
    // Logging has only queued the write. Running the queue before the release is what puts the
    // record in the file for the reread.
    EXPECT_EQ(MainQueue::Shared().PendingCount(), 1u);
    MainQueue::Shared().RunPending();
    SdkEnvironment::ReleaseSdk();
    EXPECT_EQ(LMDataStore::SharedInstance().CurrentUsageData().ArrayRef()->size(), 1u);
}

TEST(LMDataStoreTest, ARepeatedBannerImpressionCountsOncePerRotation)
{
    SdkEnvironment sdk;
    LMClock::SetSourceForTests(&TestNow);
    LMDataStore& store = LMDataStore::SharedInstance();
    // Builds a record with only slot 1 filled, the id by which repeats are recognised; the other
    // slots keep their null defaults.
    auto impression = [](const char* id) {
        auto array = LMDataStore::NullUsageArray();
        (*array)[1] = LMValue::String(id);
        return array;
    };
    gNow = 100.0;
    for (const char* id : {"a", "b", "c"})
        store.LogImpressionData(impression(id), "lite_banner", true);
    // Three banners: a repeat counts after 5 s x 3 - 0.1 s = 14.9 s.
    const struct {
        // Seconds since the first impressions at 100, and the number of timestamps then expected
        // in slot 5 of the record for "a".
        double after;
        size_t stamps;
    } cases[] = {{14.8, 1}, {14.9, 2}};
    for (const auto& step : cases) {
        // The wait runs from the last counted impression. The repeat at 114.8 is not counted and
        // does not restart it, so the one at 114.9 is still measured from 100 and adds the second
        // stamp.
        gNow = 100.0 + step.after;
        store.LogImpressionData(impression("a"), "lite_banner", true);
        const LMArray& record =
            *(*LMDictionaryGet(store.Dictionary(), "currentimpressiondata").ArrayRef())[0].ArrayRef();
        EXPECT_EQ(record[5].ArrayRef()->size(), step.stamps) << step.after;
    }
    // Other types always count; an impression without an id is ignored.
    store.LogImpressionData(impression("a"), "banner", true);
    const LMArray& record = *(*LMDictionaryGet(store.Dictionary(), "currentimpressiondata").ArrayRef())[0].ArrayRef();
    // The clock still stands at 114.9, so this third stamp was added with no wait at all.
    EXPECT_EQ(record[5].ArrayRef()->size(), 3u);
    store.LogImpressionData(LMDataStore::NullUsageArray(), "banner", true);
    // Still one record each for "a", "b" and "c": repeats add stamps to an existing record, and
    // the one without an id adds nothing.
    EXPECT_EQ(LMDictionaryGet(store.Dictionary(), "currentimpressiondata").ArrayRef()->size(), 3u);
}

TEST(LMDataStoreTest, AHandOverWaitsWhileTheReadyBatchIsUnposted)
{
    SdkEnvironment sdk;
    LMDataStore& store = LMDataStore::SharedInstance();
    // With no usage logged there is nothing to hand over, and the answer is false.
    EXPECT_FALSE(store.MoveUsageDataToReadyToGo());
    store.LogUsageDataForTabActivated(LMValue::String("news"));
    EXPECT_TRUE(store.MoveLumeretUsageDataToReadyToGo());
    EXPECT_TRUE(store.CurrentUsageData().IsNil());
    store.LogUsageDataForTabActivated(LMValue::String("profile"));
    // True does not mean that records moved: the first batch still occupies the ready slot, so
    // "profile" stays in the current data and both lists hold one record.
    EXPECT_TRUE(store.MoveLumeretUsageDataToReadyToGo());
    EXPECT_EQ(store.ReadyToGoLumeretUsageData().ArrayRef()->size(), 1u);
    EXPECT_EQ(store.CurrentUsageData().ArrayRef()->size(), 1u);
    // Clearing stands for a finished post and empties the ready slot to nil.
    store.ClearReadyToGoLumeretUsageData();
    EXPECT_TRUE(store.ReadyToGoLumeretUsageData().IsNil());
}
