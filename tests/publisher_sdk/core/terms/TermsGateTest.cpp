/*
 * Runs the terms gate from stored state to delegate callback, with a settable clock and no terms
 * server. A test writes a TermsSharedData to the store, starts Terms on it and pumps the main
 * queue, since the decision arrives there and not inside the constructor. The age screen tests add
 * a view layer and carry acceptance and lock-out across a simulated restart. The last test covers
 * the HTML made for the terms text.
 */
#include "publisher_sdk/core/SdkTestSupport.h"

#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/terms/AgeVerificationViewController.h"
#include "publisher_sdk/core/terms/DataStore.h"
#include "publisher_sdk/core/terms/HtmlMarkup.h"
#include "publisher_sdk/core/terms/Terms.h"
#include "publisher_sdk/core/terms/TermsSharedData.h"

#include "platform/services/MainQueue.h"
#include "platform/views/Slider.h"
#include "platform/views/ViewLayer.h"
#include "platform/views/WebView.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The time the SDK sees while a fixture is set up. The lock-out test moves it forward and nothing
// sets it back, so expected times are written relative to it.
double gNow = 1400000000.0;
double TestNow()
{
    return gNow;
}

// Keeps the callbacks in order of arrival, so that comparing the whole list also catches a
// missing, extra or repeated one.
class RecordingDelegate : public TermsDelegate {
public:
    void AgeVerificationCriteriaMet() override { calls.push_back("met"); }
    void AgeVerificationCriteriaNotMet() override { calls.push_back("not met"); }
    void AgeVerificationPendingDialogDisplay() override { calls.push_back("dialog"); }
    std::vector<std::string> calls;
};

// A gate on a scratch SDK with no terms server; the stored state is set up
// before the gate starts.
class TermsGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LMClock::SetSourceForTests(&TestNow);
        // The stored state is archived as objects, so their classes are registered before a store
        // is read or written.
        TermsSharedData::RegisterArchiveClasses();
    }
    void TearDown() override
    {
        // Drops callbacks still queued, so that none of them runs in a later test.
        MainQueue::Shared().Clear();
        LMClock::SetSourceForTests(nullptr);
    }
    // The state a former launch left, written to the store.
    void Store(const TermsSharedData& state)
    {
        DataStore store(Terms::kStoreId);
        // Saving goes through a copy because the state comes in as const.
        TermsSharedData copy = state;
        copy.SaveStoredConfig(store);
        // The gate opens its own store from the file, so the state has to be on disk before this
        // returns.
        store.Flush();
    }
    // Starts a gate and answers its queued callbacks.
    std::vector<std::string> Launch(bool preCOPPA, int level)
    {
        // Declared before the gate, which holds a pointer to it, so that it is destroyed after the
        // gate.
        RecordingDelegate delegate;
        Terms terms(&delegate, preCOPPA, level, TermsUIConfig());
        EXPECT_TRUE(delegate.calls.empty());  // never inside the call that decided
        MainQueue::Shared().RunPending();
        // The second pass runs what the callbacks of the first one queued.
        MainQueue::Shared().RunPending();
        return delegate.calls;
    }

    SdkEnvironment sdk;
};

// A record as a new one starts out, with only the age set; nullopt means that it asks no age.
TermsServerData Record(std::optional<double> ageRequired)
{
    TermsServerData record;
    record.ageRequired = ageRequired;
    return record;
}

TEST_F(TermsGateTest, TheDecisionTable)
{
    // Whether a record is stored depends on withRecord. Without it, recordAge is not read.
    struct Case {
        const char* what;
        bool preCOPPA;
        int level;
        bool accepted;
        std::optional<double> age;
        std::optional<double> recordAge;  // nullopt: no record
        bool withRecord;
        const char* answer;
    };
    // Without a record the limit is 13 and counts as reached: at level 1, age 10 gives "not met"
    // and 13 gives "met". Level 0 lets an accepted 5 pass. A record asking 18 replaces the 13, so
    // 16 fails; level 2 then shows the dialog where level 1 answers "not met".
    const Case cases[] = {
        {"first launch, level 1", false, 1, false, std::nullopt, std::nullopt, false, "dialog"},
        {"first launch, level 0", false, 0, false, std::nullopt, std::nullopt, false, "dialog"},
        {"level 1, accepted at 10", false, 1, true, 10.0, std::nullopt, false, "not met"},
        {"level 1, accepted at 13", false, 1, true, 13.0, std::nullopt, false, "met"},
        {"level 0, accepted at 5", false, 0, true, 5.0, std::nullopt, false, "met"},
        {"level 2, accepted at 10, no record", false, 2, true, 10.0, std::nullopt, false, "not met"},
        {"level 2, accepted at 20, no record", false, 2, true, 20.0, std::nullopt, false, "met"},
        {"level 2, record asks 18, accepted at 16", false, 2, true, 16.0, 18.0, true, "dialog"},
        {"level 1, record asks 18, accepted at 16", false, 1, true, 16.0, 18.0, true, "not met"},
        {"level 1, record asks no age and no terms", false, 1, false, std::nullopt, 0.0, true, "dialog"},
    };
    for (const Case& c : cases) {
        // A new environment for each row, so that no row starts from the state another one left.
        SdkEnvironment fresh;
        TermsSharedData state;
        // Matches the level launched below; a differing one could count as a level change, which
        // has rules of its own.
        state.previousTermsComplianceLevel = double(c.level);
        state.hasAcceptedOnFirstRun = c.accepted;
        state.ageOfUserOnAccept = c.age;
        if (c.withRecord) {
            state.lastTermsConfig = std::make_shared<TermsServerData>(Record(c.recordAge));
            // The record counts as checked at this very moment of the test clock.
            state.dateLastCheckedDate = gNow;
        }
        Store(state);
        EXPECT_EQ(Launch(c.preCOPPA, c.level), std::vector<std::string>{c.answer}) << c.what;
    }
}

TEST_F(TermsGateTest, APreCoppaHostWithoutARecordIsAnsweredWhenNoRecordCanCome)
{
    // No terms server: the download fails at once and the stored state answers.
    EXPECT_EQ(Launch(true, 1), std::vector<std::string>{"not met"});
    // Nobody has accepted in either launch; the level alone turns "not met" into "met". Both run
    // in the same environment, so this one starts from what the first has stored.
    EXPECT_EQ(Launch(true, 2), std::vector<std::string>{"met"});
}

// Age 40 would pass at level 1, so the dialog comes from the change of level and not from the age.
TEST_F(TermsGateTest, ALevelChangeFromZeroAsksAgainAndForgetsTheAge)
{
    TermsSharedData state;
    state.previousTermsComplianceLevel = 0.0;
    state.hasAcceptedOnFirstRun = true;
    state.ageOfUserOnAccept = 40.0;
    Store(state);
    EXPECT_EQ(Launch(false, 1), std::vector<std::string>{"dialog"});
    DataStore store(Terms::kStoreId);
    TermsSharedData reread;
    reread.LoadStoredConfig(store);
    EXPECT_TRUE(reread.reacceptIsPending);
    // The forgotten age is stored as a present 0, not as a missing value.
    EXPECT_EQ(reread.ageOfUserOnAccept, std::optional<double>(0.0));
    // The new level is stored at once, before the user has answered the dialog.
    EXPECT_EQ(reread.previousTermsComplianceLevel, std::optional<double>(1.0));
}

// The age screen on a layer of 480 x 320 points.
class AgeScreenTest : public TermsGateTest {
protected:
    ViewLayer layer{480, 320, 1.0f};
};

TEST_F(AgeScreenTest, AnAcceptedAgeIsStoredAndTheNextLaunchDecidesAtOnce)
{
    RecordingDelegate delegate;
    // On the heap so that the gate can be ended before the next launch opens the same store.
    auto terms = std::make_unique<Terms>(&delegate, false, 1, TermsUIConfig());
    MainQueue::Shared().RunPending();
    ASSERT_EQ(delegate.calls, std::vector<std::string>{"dialog"});
    terms->ShowUIUsingViewController(layer.RootViewController());
    auto screen = terms->ViewControllerRef();
    ASSERT_TRUE(screen);
    terms->UserAcceptedTermsForVersion(std::nullopt, 10);  // what Accept sends at age 10
    MainQueue::Shared().RunPending();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"dialog", "not met"}));
    // Accepting also takes the screen down; the test does not dismiss it itself.
    EXPECT_EQ(layer.RootViewController().PresentedViewController(), nullptr);
    terms.reset();
    // No dialog this time: the stored age of 10 is under 13 and decides alone.
    EXPECT_EQ(Launch(false, 1), std::vector<std::string>{"not met"});
}

TEST_F(AgeScreenTest, AnUnderAgeLockOutOutlivesARestartAndEndsInTheForegroundAfterItsTime)
{
    TermsSharedData state;
    state.previousTermsComplianceLevel = 2.0;
    Store(state);
    auto store = std::make_shared<DataStore>(Terms::kStoreId);
    auto data = std::make_shared<TermsSharedData>();
    data->LoadStoredConfig(*store);
    // The lock-out needs both settings: an age gate that applies, and no way past it for a user
    // under age.
    data->ageGateRequired = true;
    data->canPassUnderAge = false;
    {
        // The screen gets a plain pointer to the store, which is declared outside this block and
        // so outlives it.
        auto screen = std::make_shared<AgeVerificationViewController>("none", TermsBundle(sdk.Bundle()), store.get());
        screen->SetSharedData(data);
        layer.RootViewController().PresentViewController(screen, false, nullptr);
        screen->Accept();  // age 0 < 13: locked out (no slider in this layout: the age stays 0)
        EXPECT_TRUE(screen->AreWeUnderLockdown());
        EXPECT_TRUE(screen->ErrorDialog());
        screen->DismissViewController(false, nullptr);
    }
    // Puts the expiry time on disk before a second store reads it.
    store->Flush();
    // A new launch: a new screen from the stored state, still locked out.
    DataStore reread(Terms::kStoreId);
    auto restored = std::make_shared<TermsSharedData>();
    restored->LoadStoredConfig(reread);
    // Asserted because the next line reads through the optional.
    ASSERT_TRUE(restored->lockdownExpiryTime);
    // The lock-out lasts 600 seconds from the moment of Accept, and the clock has not moved since.
    EXPECT_DOUBLE_EQ(*restored->lockdownExpiryTime, gNow + 600.0);
    auto screen = std::make_shared<AgeVerificationViewController>("none", TermsBundle(sdk.Bundle()), &reread);
    screen->SetSharedData(restored);
    layer.RootViewController().PresentViewController(screen, false, nullptr);
    MainQueue::Shared().RunPending();
    EXPECT_TRUE(screen->ErrorDialog());
    // 599 of the 600 seconds: one short, so coming to the foreground must leave the dialog up.
    gNow += 599.0;
    screen->OnEnterForeground();
    EXPECT_TRUE(screen->ErrorDialog());
    // Exactly 600 now; reaching the expiry time already ends the lock-out.
    gNow += 1.0;
    screen->OnEnterForeground();
    EXPECT_FALSE(screen->ErrorDialog());
    // The expiry is cleared from the shared data too, not just the dialog from the screen.
    EXPECT_FALSE(restored->lockdownExpiryTime);
}

TEST(TermsMarkupTest, AScriptInTheDeclarationIsTextAndOnlyHttpsBecomesALink)
{
    const std::string hostile = "<script>alert(1)</script> Terms \" onclick=\"x";
    // Escaping comes first. Done after the mark-up, it would turn the added anchors into text as
    // well.
    std::string html = HtmlMarkup::Escape(hostile);
    // The "&" of the link is escaped inside the attribute, and the colour parts are scaled by 255:
    // 0.6 gives 153.
    html = HtmlMarkup::MarkUpAnchorText(html, "Terms", "https://legal.example/t?a=1&b=2", Color::Rgba(0, 1, 0.6f));
    // The word "alert" does occur in the text, so it is the address, not being https, that keeps
    // the link out.
    html = HtmlMarkup::MarkUpAnchorText(html, "alert", "javascript:alert(2)", std::nullopt);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"https://legal.example/t?a=1&amp;b=2\" style=\"color:rgb(0,255,153)\">Terms</a>"),
              std::string::npos);
    EXPECT_EQ(html.find("javascript"), std::string::npos);
    // The web view shows it all as text.
    WebView web(Rect{0, 0, 400, 100});
    ASSERT_TRUE(web.LoadHTMLString(html));
    // Escaping is undone on display: the text is the same as the input, quotes included.
    EXPECT_EQ(web.Text(), "<script>alert(1)</script> Terms \" onclick=\"x");
    EXPECT_EQ(web.Links().size(), 1u);
    // 0.5 x 255 is 127.5, and the fraction is cut off, not rounded up.
    EXPECT_EQ(HtmlMarkup::CssRGBString(Color::White(0.5f)), std::optional<std::string>("rgb(127,127,127)"));
}

}  // namespace
