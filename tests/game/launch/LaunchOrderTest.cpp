/*
 * Runs the shell's launch against recording services and checks what it did and in which order.
 * The fixture's Launch builds the services, the application thread and the delegate, starts the
 * thread, lets the delegate finish launching and waits for the thread to catch up. Tests then read
 * the shared call log, the captured console and the services' stored state. Work happens on two
 * threads, so results that come from the application thread may be read only after a Sync.
 */
#include "game/launch/LaunchOnlineServices.h"
#include "game/launch/SettingsPublisherSdk.h"
#include "game/launch/TessaryAppDelegate.h"
#include "game/launch/TessaryApplicationThread.h"

#include "Engine/shell/CallLogServices.h"
#include "core/base/Platform.h"
#include "core/cloud/CloudStorage.h"
#include "core/config/GameConfig.h"
#include "platform/services/Keychain.h"
#include "platform/services/LaunchSettings.h"
#include "platform/services/PlatformCallLog.h"
#include "platform/services/RatingPrompt.h"
#include "platform/services/ServiceFiles.h"
#include "platform/services/UbiquitousKeyValueStore.h"
#include "platform/services/UserDefaults.h"
#include "render/TovrinRenderer.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

// The secrecy checks search the console and the call log for this exact text, so it must not occur
// there for another reason.
constexpr const char* kSecret = "8dytabk6fwjc1zkg4n78gcqpap1i7s";

// The launch on a device folder of its own, with every platform stand-in
// writing to one call log. The engine side is the application thread on
// recording services; the engine's launch (view, message 8) is what Launch
// does before the game's part.
class LaunchOrderTest : public ::testing::Test {
protected:
    // The two store ids differ on purpose: the rating prompt is configured with 552035781 and then
    // given 710431297, so a test can tell which one it ended up with. Tests may change launch_
    // after this, as long as they do so before calling Launch.
    void SetUp() override
    {
        InitializePlatform(bundle_.Path().c_str());
        launch_.appStoreId = "710431297";
        launch_.ratingClassAppStoreId = "552035781";
        launch_.facebookApplicationId = "318420615571248";
        launch_.publisherApplicationId = "tessary-velmo";
        launch_.publisherSecretKey = kSecret;
    }
    // The delegate and the thread go before the platform they run on, the reverse of how they were
    // set up.
    void TearDown() override
    {
        Shutdown();
        ShutdownPlatform();
    }
    // The delegate was built with a reference to the thread, so it goes first; the thread is
    // stopped before it is destroyed. Both may be null, as on the first Launch of a test, and
    // calling this twice does no harm.
    void Shutdown()
    {
        delegate_.reset();
        if (thread_)
            thread_->Stop();
        thread_.reset();
    }

    // Builds the shell for a gate answer and runs the launch as the shell does.
    void Launch(const char* gateAnswer, const char* dialogAnswer = "criteria met")
    {
        // The old delegate and thread hold plain pointers to the services replaced below, so they
        // must be gone first. Clearing the log after that keeps the previous launch's lines out of
        // this one's.
        Shutdown();
        log_.Clear();
        // Both answers must be in launch_ before the publisher is built from them further down.
        launch_.termsGateAnswer = gateAnswer;
        launch_.termsDialogAnswer = dialogAnswer;
        // The preferences, keychain and key-value store lie under device_, which lasts for the
        // whole test, so a second Launch in one test finds the files the first one left.
        defaults_ = std::make_unique<UserDefaults>("Tessary", device_ / "Preferences");
        rating_ = std::make_unique<RatingPrompt>(*defaults_);
        rating_->SetCallLog(&log_);
        keychain_ = std::make_unique<Keychain>(device_ / "Keychain");
        store_ = std::make_unique<UbiquitousKeyValueStore>(device_ / "KeyValueStore");
        // Opened before the log is attached, so the log starts with what the launch itself asks of
        // the store.
        store_->Open();
        store_->SetCallLog(&log_);
        publisher_ = std::make_unique<SettingsPublisherSdk>(launch_.termsGateAnswer, launch_.termsDialogAnswer, &log_);
        online_ = std::make_unique<RecordingOnlineServices>(&log_);
        thread_ = std::make_unique<TessaryApplicationThread>("Tessary", engine_.Services(), online_.get());
        thread_->SetStartupDelay(0.0f);

        // The delegate gets plain pointers; the fixture keeps ownership, and the services have to
        // outlive the delegate.
        TessaryLaunchServices services;
        services.rating = rating_.get();
        services.keychain = keychain_.get();
        services.defaults = defaults_.get();
        services.cloudStore = store_.get();
        services.settings = &settings_;
        services.publisher = publisher_.get();
        services.online = online_.get();
        services.log = &log_;
        delegate_ = std::make_unique<TessaryAppDelegate>(*thread_, renderer_, launch_, services);
        // A new delegate holds the images back until the terms gate has been answered; the check
        // after DidFinishLaunching relies on this starting value.
        EXPECT_TRUE(delegate_->AreImagesDelayed());

        // The engine's launch: the application thread starts with message 8.
        thread_->BeginInitialization(1280, 720, "16.4", 0);
        delegate_->DidFinishLaunching();
        // Image mode follows only once the launch has released the images. If the gate still held
        // them, the game would not be started here.
        if (!delegate_->AreImagesDelayed())
            delegate_->ContinueToImageMode();
        // Waits for the application thread to work through its messages; without it a test could
        // read the log before the push line is written.
        thread_->Sync();
    }

    // The launch's part of the call log (the stand-ins' own lines). Push
    // registration runs on the application thread (message 9) while Game
    // Center authenticates on the main thread, so the two last lines come in
    // either order: they are put in a fixed order here.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls = log_.Calls();
        auto gameCenter = std::find(calls.begin(), calls.end(), "GameCenter.Authenticate");
        if (gameCenter != calls.end()) {
            // Copied before the erase, which makes the iterator invalid.
            const std::string line = *gameCenter;
            calls.erase(gameCenter);
            // Finds the first line that begins with "Push."; Game Center's line goes in before it,
            // or at the end if there is none. So "Push.Register, GameCenter.Authenticate" comes
            // out the other way round, and the right order stays as it is.
            auto push =
                std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Push.", 0) == 0; });
            calls.insert(push, line);
        }
        return calls;
    }

    // Members are destroyed in reverse order, so the delegate and the thread come last here, after
    // the services and folders they use.
    ScratchFolder bundle_;
    ScratchFolder device_;
    ConsoleCapture console_;
    LaunchSettings launch_;
    GameConfig settings_;
    PlatformCallLog log_;
    CallLogServices engine_;
    TovrinRenderer renderer_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<RatingPrompt> rating_;
    std::unique_ptr<Keychain> keychain_;
    std::unique_ptr<UbiquitousKeyValueStore> store_;
    std::unique_ptr<SettingsPublisherSdk> publisher_;
    std::unique_ptr<RecordingOnlineServices> online_;
    std::unique_ptr<TessaryApplicationThread> thread_;
    std::unique_ptr<TessaryAppDelegate> delegate_;
};

// The lines a full launch logs when the gate answers at once. Just the gate's answer and the push
// line vary; Game Center stands before push because Calls() puts it there.
std::vector<std::string> LaunchCalls(const char* answer, const char* push)
{
    return {
        "Rating.Configure(Tessary Velmo,552035781,0,0,1)",
        "KeyValueStore.Synchronize",
        "Rating.SetApplicationName(Tessary Velmo)",
        "Rating.SetAppStoreId(710431297)",
        "Social.Init(318420615571248)",
        "Publisher.StartSession(tessary-velmo,1.0,tessary_velmo_01)",
        "Publisher.LockToOrientationList(3,4)",
        "Publisher.ActivateSetting(1,YES)",
        "Terms.Init(0,1)",
        "Terms.Evaluate",
        answer,
        "Shell.ContinueToImageMode",
        "Shell.StartGameActiveMode",
        "GameCenter.Authenticate",
        push,
    };
}

}  // namespace

TEST_F(LaunchOrderTest, CriteriaMetStartsTheGameAndRegistersForPush)
{
    Launch("criteria met");
    EXPECT_EQ(Calls(), LaunchCalls("Terms.ageVerificationCriteriaMet", "Push.Register"));
    // This flag is static and outlives the delegate, so a value from an earlier test can still be
    // there when a launch begins.
    EXPECT_TRUE(TessaryAppDelegate::IsAgeGatePassed());
    EXPECT_TRUE(delegate_->IsPublisherSessionStarted());
    EXPECT_EQ(delegate_->GetMode(), AppShell::MODE_GAME_ACTIVE);
    EXPECT_TRUE(thread_->IsGameStartRequested());
    EXPECT_TRUE(thread_->IsInitialized());
    EXPECT_TRUE(console_.Contains("LumeretTerms ageVerificationCriteriaMet"));
    // The rating prompt holds the product's id after the class's first one.
    EXPECT_EQ(rating_->GetSettings().appStoreId, "710431297");
    EXPECT_EQ(rating_->GetSettings().messageTitle, "If you like Tessary Velmo, please rate it. Thanks!");
}

// The sequence matches the passing launch except for the answer and the push line: failing the
// gate does not keep the player out of the game.
TEST_F(LaunchOrderTest, CriteriaNotMetStillStartsTheGameButWithdrawsPush)
{
    Launch("not met");
    EXPECT_EQ(Calls(), LaunchCalls("Terms.ageVerificationCriteriaNotMet", "Push.Unregister"));
    EXPECT_FALSE(TessaryAppDelegate::IsAgeGatePassed());
    EXPECT_EQ(delegate_->GetMode(), AppShell::MODE_GAME_ACTIVE);
    EXPECT_TRUE(thread_->IsInitialized());
}

// Uses both answers: the gate first reports a pending dialog, and the dialog shown after it then
// reports the criteria as met.
TEST_F(LaunchOrderTest, PendingDialogShowsTheGateScreensBeforeTheGameStarts)
{
    Launch("pending dialog", "criteria met");
    const std::vector<std::string> calls = Calls();
    const std::vector<std::string> expected = {"Terms.Evaluate",
                                               "Terms.ageVerificationPendingDialogDisplay",
                                               "Terms.ShowUI",
                                               "Terms.ageVerificationCriteriaMet",
                                               "Shell.ContinueToImageMode",
                                               "Shell.StartGameActiveMode"};
    const auto first = std::find(calls.begin(), calls.end(), expected[0]);
    ASSERT_NE(first, calls.end());
    // Compares six consecutive lines from Terms.Evaluate on, so an extra call between the gate and
    // the game's start fails the test too.
    EXPECT_EQ(std::vector<std::string>(first, first + long(expected.size())), expected);
    EXPECT_TRUE(TessaryAppDelegate::IsAgeGatePassed());
}

// The key here is present but malformed, which must count as having none.
TEST_F(LaunchOrderTest, MissingSecretKeyStartsNoSessionAndIsNeverLogged)
{
    launch_.publisherSecretKey = "NOT-A-KEY-of-the-right-form-00";
    Launch("criteria met");
    EXPECT_FALSE(delegate_->IsPublisherSessionStarted());
    EXPECT_TRUE(console_.Contains("no valid publisher secret key"));
    // The game starts regardless.
    EXPECT_EQ(delegate_->GetMode(), AppShell::MODE_GAME_ACTIVE);
    // The message that reports the bad key must not quote it either.
    for (const std::string& line : console_.Lines())
        EXPECT_EQ(line.find("NOT-A-KEY"), std::string::npos) << line;

    // The second launch takes a well-formed key, so the session starts and the key is really in
    // use while the logs are searched for it.
    launch_.publisherSecretKey = kSecret;
    Launch("criteria met");
    EXPECT_TRUE(delegate_->IsPublisherSessionStarted());
    for (const std::string& line : console_.Lines())
        EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    for (const std::string& call : Calls())
        EXPECT_EQ(call.find(kSecret), std::string::npos) << call;
}

// The change arrives on this thread and reaches the game through the application thread, hence the
// Sync before counting. The count of 0 beforehand shows that the launch's own synchronize does not
// pass for a change from outside.
TEST_F(LaunchOrderTest, OtherDevicesChangesReachTheGameAsMessage24)
{
    Launch("criteria met");
    EXPECT_EQ(engine_.CountCalls("Game.OnCloudDataChanged"), 0);
    store_->ApplyExternalChange("progress", "from the other device");
    thread_->Sync();
    EXPECT_EQ(engine_.CountCalls("Game.OnCloudDataChanged"), 1);
    // The engine reads the store the launch installed.
    EXPECT_TRUE(IsCloudEnabled());
    // The store is still installed, so the setting alone is enough to turn the cloud off.
    settings_.SetCloudEnabled(false);
    EXPECT_FALSE(IsCloudEnabled());
}

// A post made while logged out starts a login and waits in a single slot, so the number of sent
// posts goes from 0 to 1 at the login and to 2 with the third post.
TEST_F(LaunchOrderTest, FeedPostBeforeLoginIsSentOnceAfterTheLoginAndTheTokenGoesToTheKeychain)
{
    Launch("criteria met");
    SocialClient& client = *delegate_->GetFacebook();
    EXPECT_FALSE(client.IsSessionValid());  // no stored credentials: logged out

    delegate_->PostToFacebook({{"name", "first"}});
    delegate_->PostToFacebook({{"name", "second"}});  // replaces the first
    EXPECT_TRUE(client.IsLoginInProgress());
    EXPECT_TRUE(client.GetPosts().empty());
    // An hour ahead, so the session still counts as valid for the later post and the restore.
    const double expires = double(std::time(nullptr)) + 3600.0;
    client.CompleteLogin("token-123", expires);
    ASSERT_EQ(client.GetPosts().size(), 1u);
    EXPECT_EQ(client.GetPosts()[0].parameters.at("name"), "second");

    // The session is kept in the keychain, owner-only, not in the preferences.
    std::string token;
    EXPECT_TRUE(keychain_->GetItem(TessaryAppDelegate::kSocialKeychainService, "FBAccessTokenKey", token));
    EXPECT_EQ(token, "token-123");
    EXPECT_EQ(
        ServiceFiles::GetMode(keychain_->ItemPath(TessaryAppDelegate::kSocialKeychainService, "FBAccessTokenKey")),
        0600);
    // Looks for the key and then for the token's text in the raw file, so a token saved under
    // another name would be found as well.
    EXPECT_FALSE(defaults_->Has("FBAccessTokenKey"));
    EXPECT_EQ(ReadHostFile(defaults_->GetPath()).find("token-123"), std::string::npos);

    // With a valid session a post goes at once; the next launch restores it.
    delegate_->PostToFacebook({{"name", "third"}});
    EXPECT_EQ(client.GetPosts().size(), 2u);
    // No login follows this call, so the valid session has to come from what the earlier one left.
    // The client is fetched from the delegate again instead of through the reference taken before.
    delegate_->InitFacebook(launch_.facebookApplicationId);
    EXPECT_TRUE(delegate_->GetFacebook()->IsSessionValid());
    EXPECT_EQ(delegate_->GetFacebook()->GetAccessToken(), "token-123");
}

// The event is logged from a second thread, as the game does it. The join makes sure the call has
// returned before the counts are read.
TEST_F(LaunchOrderTest, RatingEventsFromTheGameReachThePrompt)
{
    Launch("criteria met");
    std::thread game([this] { delegate_->LogRatingEvent(); });
    game.join();
    EXPECT_EQ(rating_->GetEventCount(), 1);
    EXPECT_EQ(rating_->GetPromptCount(), 1);  // one event is enough
}
