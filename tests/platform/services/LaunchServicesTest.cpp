/*
 * Checks the launch services: the rating prompt, the social login client and the launch settings
 * file. Time comes from SetClock and user answers from scripted values, so no test waits for a
 * real clock or a real person. The rating prompt keeps its event and use counts and the user's
 * answer in UserDefaults, which lets a second prompt object play the restarted application. The
 * social client moves from login to valid session through an opened URL, and reports the outcome
 * to its delegate. The settings tests also search the console output for the secret key, which
 * must not appear there.
 */
#include "platform/services/LaunchSettings.h"
#include "platform/services/PlatformCallLog.h"
#include "platform/services/RatingPrompt.h"
#include "platform/services/SocialClient.h"
#include "platform/services/UserDefaults.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

constexpr double kDay = 86400.0;
// An arbitrary starting instant in seconds, the unit the clocks take; the tests look at
// differences from it.
constexpr double kStart = 1.7e9;

// With no days and no uses required, a single significant event is enough to prompt. The remind
// period of 2 days is 172800 seconds on the test clock.
RatingPromptSettings LaunchRatingSettings()
{
    RatingPromptSettings settings;
    settings.applicationName = "Tessary Velmo";
    settings.appStoreId = "100200300";
    settings.daysUntilPrompt = 0;
    settings.usesUntilPrompt = 0;
    settings.eventsUntilPrompt = 1;
    settings.remindPeriodDays = 2.0;
    settings.messageTitle = "If you like Tessary Velmo, please rate it. Thanks!";
    return settings;
}

}  // namespace

TEST(RatingPromptTest, FirstSignificantEventPromptsAndTheAnswerDecidesTheNext)
{
    ScratchFolder scratch;
    ConsoleCapture console;
    UserDefaults defaults("Tessary", scratch.Path());
    RatingPrompt prompt(defaults);
    prompt.Configure(LaunchRatingSettings());
    prompt.SetClock(kStart);

    // Uses alone do not prompt: one event is needed.
    prompt.AppLaunched();
    EXPECT_EQ(prompt.GetPromptCount(), 0);
    prompt.LogSignificantEvent();
    EXPECT_EQ(prompt.GetPromptCount(), 1);

    // "Remind me later": not again within the 2-day remind period.
    prompt.SetClock(kStart + 1.9 * kDay);
    // 1.9 days are 164160 seconds, just short of the 172800 of the remind period; 2.1 days, used
    // next, are 181440 and past it.
    prompt.LogSignificantEvent();
    EXPECT_EQ(prompt.GetPromptCount(), 1);
    prompt.SetClock(kStart + 2.1 * kDay);
    // The answer has to be in place before the event, because LogSignificantEvent itself brings up
    // the prompt that uses it.
    prompt.SetScriptedAnswer(RATINGANSWER_DECLINE);
    prompt.LogSignificantEvent();
    EXPECT_EQ(prompt.GetPromptCount(), 2);

    // Declined: never again, also after a restart (the answer persisted).
    RatingPrompt restarted(defaults);
    restarted.Configure(LaunchRatingSettings());
    restarted.SetClock(kStart + 30 * kDay);
    restarted.LogSignificantEvent();
    // Prompts are counted per object, so the new one starts at 0, while event and use counts carry
    // over through the shared defaults.
    EXPECT_EQ(restarted.GetPromptCount(), 0);
    // Three events went to the first prompt object and one to this one; events count even when
    // they show no prompt.
    EXPECT_EQ(restarted.GetEventCount(), 4);
    // AppLaunched was called on the first object alone, so one use is on record.
    EXPECT_EQ(restarted.GetUseCount(), 1);
}

namespace {

class RecordingDelegate : public SocialClientDelegate {
public:
    void OnLoginFinished() override { ++finished; }
    // Counts cancelled logins; a failure for another reason leaves the number unchanged.
    void OnLoginFailed(bool cancelled) override { failed += cancelled ? 1 : 0; }
    int finished = 0;
    int failed = 0;
};

}  // namespace

TEST(SocialClientTest, SessionLoginAndPosts)
{
    PlatformCallLog log;
    RecordingDelegate delegate;
    // The client gets pointers to the delegate and the log, which are declared before it and
    // therefore outlive it.
    SocialClient client("424242", &delegate, &log);
    client.SetClock(kStart);
    EXPECT_FALSE(client.IsSessionValid());
    client.SetAccessToken("token");
    client.SetExpirationDate(kStart - 1);
    EXPECT_FALSE(client.IsSessionValid());  // expired
    // A token alone does not make a session: the expiry must also lie after the client's clock,
    // here by one second.
    client.SetExpirationDate(kStart + 1);
    EXPECT_TRUE(client.IsSessionValid());

    // A login that waits for the device: finished by the URL the login page opens.
    client.SetAccessToken("");
    // No login is scripted yet, so the request stays open until a matching URL arrives.
    client.Authorize({});
    EXPECT_TRUE(client.IsLoginInProgress());
    // The scheme must be "fb" followed by this client's application id; a URL for 999 is refused
    // and leaves the login waiting.
    EXPECT_FALSE(client.HandleOpenURL("fb999://authorize#access_token=x"));
    EXPECT_TRUE(client.HandleOpenURL("fb424242://authorize#access_token=fresh&expires_in=600"));
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(client.GetAccessToken(), "fresh");
    // expires_in is relative to the client's clock: 600 seconds after kStart.
    EXPECT_EQ(client.GetExpirationDate(), kStart + 600);
    EXPECT_TRUE(client.IsSessionValid());

    client.SetScriptedLogin(SocialClient::LOGIN_CANCELLED, "", 0);
    // With a scripted result the login ends inside Authorize, so the delegate has been told by the
    // time it returns.
    client.Authorize({"publish_stream"});
    EXPECT_EQ(delegate.failed, 1);
    EXPECT_FALSE(client.IsLoginInProgress());

    client.Dialog("feed", {{"name", "Tessary"}, {"caption", "won"}});
    ASSERT_EQ(client.GetPosts().size(), 1u);
    EXPECT_EQ(client.GetPosts()[0].dialog, "feed");
    EXPECT_EQ(client.GetPosts()[0].parameters.at("caption"), "won");
    EXPECT_TRUE(log.Contains("Social.Init(424242)"));
    // Parameters are logged in key order, so caption comes before name although it was passed
    // second.
    EXPECT_TRUE(log.Contains("Social.Dialog(feed,caption=won,name=Tessary)"));
}

namespace {

constexpr const char* kSecret = "0a9p5q7a9s7j6v4y6d5h6j5h9b0l5j";

class LaunchSettingsTest : public ::testing::Test {
protected:
    // Loads a settings file of the given JSON text.
    bool Load(const std::string& json)
    {
        WriteHostFile(scratch_ / "Launch.json", json);
        // Starts from fresh settings, so a value left by an earlier Load cannot pass for one read
        // from this file.
        settings_ = LaunchSettings();
        return settings_.Load(scratch_ / "Launch.json");
    }
    // Looks at the lines captured so far, so it has to be called after the loading it is meant to
    // check.
    void ExpectSecretNeverLogged()
    {
        for (const std::string& line : console_.Lines())
            EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    }

    ScratchFolder scratch_;
    ConsoleCapture console_;
    LaunchSettings settings_;
};

}  // namespace

TEST_F(LaunchSettingsTest, ReadsEveryValueOfTheLaunch)
{
    ASSERT_TRUE(Load(std::string(R"({
        "Product title": "Tessary Velmo",
        "App Store id": "100200300",
        "Rating class App Store id": "900800700",
        "Facebook application id": "424242",
        "Publisher application id": "tessary-velmo",
        "Publisher version": "1.0",
        "Publisher theme": "tessary_velmo_01",
        "Publisher secret key": ")") +
                     kSecret + R"(",
        "Terms gate answer": "not met"
    })"));
    EXPECT_EQ(settings_.appStoreId, "100200300");
    EXPECT_EQ(settings_.ratingClassAppStoreId, "900800700");
    EXPECT_EQ(settings_.facebookApplicationId, "424242");
    EXPECT_EQ(settings_.publisherApplicationId, "tessary-velmo");
    EXPECT_EQ(settings_.publisherSecretKey, kSecret);
    EXPECT_TRUE(settings_.HasValidSecretKey());
    EXPECT_EQ(settings_.termsGateAnswer, "not met");
    // The file above has no entry for this answer, so the field keeps its initial value.
    EXPECT_EQ(settings_.termsDialogAnswer, "criteria met");  // the default
    ExpectSecretNeverLogged();
}

TEST_F(LaunchSettingsTest, BadFilesAndValuesAreReportedByNameOnly)
{
    EXPECT_FALSE(settings_.Load(scratch_ / "missing.json"));
    EXPECT_FALSE(Load("not json"));
    // A number where text is expected fails the load, and the message names the key concerned.
    EXPECT_FALSE(Load(R"({"Publisher version": 1})"));
    EXPECT_TRUE(console_.Contains("\"Publisher version\""));
    // An unknown gate answer falls back to the answer that withholds consent.
    EXPECT_FALSE(Load(R"({"Terms gate answer": "maybe"})"));
    EXPECT_EQ(settings_.termsGateAnswer, "not met");
    // A key of the wrong form is named, not shown.
    const std::string badKey = std::string(kSecret).substr(0, 29) + "X";
    // The key keeps its 30 characters and fails on the capital X alone. The load still succeeds,
    // unlike with a wrong type or an unknown answer; HasValidSecretKey reports the bad key
    // separately.
    EXPECT_TRUE(Load(R"({"Publisher secret key": ")" + badKey + R"("})"));
    EXPECT_FALSE(settings_.HasValidSecretKey());
    EXPECT_TRUE(console_.Contains("is not 30 lower-case letters and digits"));
    for (const std::string& line : console_.Lines())
        EXPECT_EQ(line.find(badKey), std::string::npos) << line;
}

TEST(LaunchSettingsKeyTest, SecretKeysAreThirtyLowerCaseLettersAndDigits)
{
    // Lengths 29 and 31 sit on both sides of the required 30; the two mixed entries have the right
    // length and one wrong character at the end.
    const struct {
        std::string key;
        bool valid;
    } cases[] = {
        {kSecret, true},
        {std::string(30, 'a'), true},
        {std::string(29, 'a'), false},
        {std::string(31, 'a'), false},
        {std::string(29, 'a') + "A", false},
        {std::string(29, 'a') + "-", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LaunchSettings::IsValidSecretKey(c.key), c.valid) << c.key;
}
