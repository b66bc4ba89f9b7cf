/*
 * Starts SDK sessions in a scripted environment and checks what they send, sign, store and report.
 * A test first creates an SdkEnvironment, then fills the data store or DeviceInfo, and only then
 * obtains the session, because the session and its data store are shared singletons that read this
 * state as they start. ReleaseSdk ends a session in the middle of a test so that a second one can
 * be made over the same stored data. Expected signatures are fixed digests, so a change to the
 * signed text or its order shows up as a mismatch.
 */
#include "SdkTestSupport.h"

#include "publisher_sdk/core/LMDataStore.h"
#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMHttpClient.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMUniqueId.h"
#include "publisher_sdk/core/LumeretCorvelSession.h"

#include "platform/services/DeviceInfo.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NetworkReachability.h"
#include "platform/services/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

constexpr const char* kUserId = "0F8FAD5B-D9CB-469F-A165-70867728950E";
constexpr const char* kAppId = "Tessary-Velmo";
constexpr const char* kSecretKey = "abcdefghij0123456789klmnopqrst";
constexpr const char* kTheme = "tessary_test_theme";

// The signatures below are MD5 digests (lower-case hexadecimal) of the
// lower-cased texts "<values>" + "tessary-velmo" + kSecretKey +
// "lumeretsalt" + "corvel", each worked out apart from this code.
constexpr const char* kSessionSecret = "52605f9ff566b915a70bb4495fce571e";        // values: kUserId
constexpr const char* kAchievementObtained = "533733984d40f8d76b7dd4b030e6d589";  // "1"
constexpr const char* kAchievementLost = "a986cf185e8cc31dec209165afa63b51";      // "0"
constexpr const char* kScore12_5 = "9385413b7c9232db540218940b6f5961";            // "12.500000"
constexpr const char* kChallenge3_25 = "58b4e25c460006a9562fdf653cf36e47";        // "3.250000"
constexpr const char* kABConfiguration = "58ec29e2f6b3ed227c1940952e1f55dc";      // ""
constexpr const char* kSpoofedSecret = "74c97674cd9ed797fbfbe95896eb91cc";        // "spoofed-user"

// A started session whose user id is kUserId.
class StartedSession {
public:
    explicit StartedSession(SdkEnvironment& sdk, double version = 1.0)
    {
        sdk.WriteDefaultTheme(kTheme);
        LMDataStore::SharedInstance().Dictionary()["userid"] = LMValue::Object(std::make_shared<LMUniqueId>(kUserId));
        started = LumeretCorvelSession::InitWithAppID(kAppId, nullptr, version, kTheme, kSecretKey);
        session = LMPrivateSession::SharedInstanceIfExists();
    }
    // Result of InitWithAppID. The constructor does not assert, so a test that depends on the
    // start can check this itself.
    bool started = false;
    // Borrowed from the singleton and not deleted here. It would be null if no session object had
    // been created.
    LMPrivateSession* session = nullptr;
};

// Lists the names in the order the request holds them, so comparing the result checks order, count
// and spelling in one step.
std::vector<std::string> HeaderNames(const LMHttpRequest& request)
{
    std::vector<std::string> names;
    for (const auto& header : request.headers)
        names.push_back(header.first);
    return names;
}

}  // namespace

TEST(LMPrivateSessionTest, ARequestCarriesExactlyTheIdentifyingHeaders)
{
    SdkEnvironment sdk;
    // Set before the session exists, and expected back unchanged in the uname header.
    DeviceInfo::Current().machine = "iPhone5,2";
    StartedSession start(sdk);
    ASSERT_TRUE(start.started);
    LMHttpRequest request;
    start.session->AddHeadersToURLRequest(request);
    EXPECT_EQ(HeaderNames(request),
              (std::vector<std::string>{"x-lumeret-appid", "x-lumeret-userid", "x-lumeret-uname", "x-lumeret-secret",
                                        "x-lumeret-appversion", "x-lumeret-sdkname", "x-lumeret-lumeretversion",
                                        "x-lumeret-connection"}));
    EXPECT_EQ(request.Header("x-lumeret-appid"), kAppId);
    EXPECT_EQ(request.Header("x-lumeret-userid"), kUserId);
    EXPECT_EQ(request.Header("x-lumeret-uname"), "iPhone5,2");
    EXPECT_EQ(request.Header("x-lumeret-secret"), kSessionSecret);
    EXPECT_EQ(request.Header("x-lumeret-appversion"), "1.0000");
    EXPECT_EQ(request.Header("x-lumeret-sdkname"), "lumeret-corvel");
    EXPECT_EQ(request.Header("x-lumeret-lumeretversion"), "0.4 build 95");
    EXPECT_EQ(request.Header("x-lumeret-connection"), "wifi");

    // The same request is reused for the three states, so each pass has to replace the connection
    // value left by the one before.
    const std::pair<int, const char*> connections[] = {{0, "none"}, {1, "cell"}, {2, "wifi"}};
    for (const auto& [status, text] : connections) {
        NetworkReachability::SetScriptedStatus(status);
        start.session->AddHeadersToURLRequest(request);
        EXPECT_EQ(request.Header("x-lumeret-connection"), text);
    }
    EXPECT_EQ(request.headers.size(), 8u);  // set again, not added twice
}

TEST(LMPrivateSessionTest, VersionsAreSentWithFourDecimals)
{
    const std::pair<double, const char*> versions[] = {{2.5, "2.5000"}, {12.25, "12.2500"}};
    for (const auto& [version, text] : versions) {
        // A new environment per pass gives each version a start of its own. The 2.5 row must come
        // out padded as "2.5000", and 12.25 as "12.2500".
        SdkEnvironment sdk;
        StartedSession start(sdk, version);
        LMHttpRequest request;
        start.session->AddHeadersToURLRequest(request);
        EXPECT_EQ(request.Header("x-lumeret-appversion"), text);
    }
}

TEST(LMPrivateSessionTest, SignedReportsCarryTheSignatureOfTheirValues)
{
    SdkEnvironment sdk;
    StartedSession start(sdk);
    LMPrivateSession& session = *start.session;
    const std::string root = "https://social.lumeret.test/lite/";
    // The signature covers the value text, "1" or "0", and not the achievement id, which is why it
    // can be compared with a digest of the value alone.
    EXPECT_EQ(session.AchievementReportUrl("ach_first_blood", true),
              root + "achievement_obtained?achievementID=ach_first_blood&value=1&sig=" + kAchievementObtained);
    EXPECT_EQ(session.AchievementReportUrl("ach_first_blood", false),
              root + "achievement_obtained?achievementID=ach_first_blood&value=0&sig=" + kAchievementLost);
    // The score goes into the address and into the signed text in the same six-decimal form. For
    // 12.5 both are "12.500000"; signing "12.5" would give another digest.
    EXPECT_EQ(session.LeaderboardReportUrl("lb_endless", 12.5),
              root + "leaderboard_score_obtained?leaderboardID=lb_endless&value=12.500000&sig=" + kScore12_5);
    EXPECT_EQ(session.ChallengeResultUrl("c42", 3.25),
              root + "challenge_result?challengeID=c42&result=3.250000&sig=" + kChallenge3_25);
    EXPECT_EQ(session.ABConfigurationRequestUrl(), root + "abconfigurations/request?sig=" + kABConfiguration);
    // This helper returns upper-case hexadecimal, unlike the signatures, which are lower-case.
    EXPECT_EQ(LMPrivateSession::HexHashForString("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // The seven-byte input has a zero byte after "abc" and gives the same digest as "abc", so
    // hashing ends at the first zero byte.
    EXPECT_EQ(LMPrivateSession::HexHashForString(std::string("abc\0def", 7)), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(LMPrivateSessionTest, CaseDoesNotChangeASignature)
{
    SdkEnvironment sdk;
    sdk.WriteDefaultTheme(kTheme);
    LMDataStore::SharedInstance().Dictionary()["userid"] = LMValue::Object(std::make_shared<LMUniqueId>(kUserId));
    // Both the application id and the secret key are upper-case here, yet the expected digest was
    // worked out from lower-case text. It matches because the text is lower-cased before it is
    // hashed.
    ASSERT_TRUE(
        LumeretCorvelSession::InitWithAppID("TESSARY-VELMO", nullptr, 1.0, kTheme, "ABCDEFGHIJ0123456789KLMNOPQRST"));
    EXPECT_EQ(LMPrivateSession::SharedInstance()->SignatureForValues("12.500000"), kScore12_5);
}

TEST(LMPrivateSessionTest, TheUserIdIsMadeOnceAndKeptInTheDataStore)
{
    std::string first;
    SdkEnvironment sdk;
    sdk.WriteDefaultTheme(kTheme);
    ASSERT_TRUE(LumeretCorvelSession::InitWithAppID(kAppId, nullptr, 1.0, kTheme, kSecretKey));
    // value_or turns a missing id into an empty string, so the length check below reports it
    // instead of the test reading an empty optional.
    first = LMPrivateSession::SharedInstance()->UserID().value_or("");
    // 36 characters are 32 hexadecimal digits and four hyphens, the first of them at index 8. The
    // size must be asserted before that index is read.
    ASSERT_EQ(first.size(), 36u);
    EXPECT_EQ(first[8], '-');
    // Hexadecimal letters in a generated id are upper-case, so none of the lower-case ones may
    // occur.
    EXPECT_EQ(first.find_first_of("abcdef"), std::string::npos);
    // Ends the first session, so the second start has to take the id from what was stored and not
    // from a live object.
    SdkEnvironment::ReleaseSdk();
    ASSERT_TRUE(LumeretCorvelSession::InitWithAppID(kAppId, nullptr, 1.0, kTheme, kSecretKey));
    EXPECT_EQ(LMPrivateSession::SharedInstance()->UserID(), first);
}

TEST(LMPrivateSessionTest, ASpoofedUserIdReplacesTheIdAndItsSecret)
{
    SdkEnvironment sdk;
    StartedSession start(sdk);
    LMPrivateSession& session = *start.session;
    // Reading the secret first puts it in the cache. The check after the spoof then proves that
    // setting a new id also discards the old secret.
    EXPECT_EQ(session.SessionSecret(), kSessionSecret);
    session.ActivateLumeretSetting(LMPrivateSession::SETTING_SPOOF_USER_ID, LMValue::String("spoofed-user"));
    LMHttpRequest request;
    session.AddHeadersToURLRequest(request);
    EXPECT_EQ(request.Header("x-lumeret-userid"), "spoofed-user");
    EXPECT_EQ(request.Header("x-lumeret-secret"), kSpoofedSecret);
    // A second session start alone keeps the cached secret.
    ASSERT_TRUE(LumeretCorvelSession::InitWithAppID(kAppId, nullptr, 1.0, kTheme, kSecretKey));
    EXPECT_EQ(session.SessionSecret(), kSpoofedSecret);
    // A nil value lifts the spoof. The stored id was left untouched by it, so both the id and its
    // secret return to their first values.
    session.ActivateLumeretSetting(LMPrivateSession::SETTING_SPOOF_USER_ID, LMValue());
    EXPECT_EQ(session.UserID(), kUserId);
    EXPECT_EQ(session.SessionSecret(), kSessionSecret);
}

TEST(LMPrivateSessionTest, SettingsAreStoredAndApplied)
{
    SdkEnvironment sdk;
    // Created before the start so that the session's own log lines are captured too.
    ConsoleCapture console;
    StartedSession start(sdk);
    LMPrivateSession& session = *start.session;
    EXPECT_TRUE(session.ValueForWorkaroundSetting(2).IsNil());
    EXPECT_TRUE(session.ValueForWorkaroundSetting(9).IsString("YES"));  // set at every start

    // Public setting 1 is private setting 8: "YES" silences the debug lines.
    LumeretCorvelSession::ActivateLumeretSetting(1, LMValue::String("YES"));
    EXPECT_EQ(LMIsDebugLoggingEnabled(), 0);
    LumeretCorvelSession::LockToOrientation(3);
    EXPECT_FALSE(console.Contains("--> lockToOrientation"));
    // The comparison is exact: "yes" in lower case does not count as "YES", so debug logging comes
    // back on.
    LumeretCorvelSession::ActivateLumeretSetting(1, LMValue::String("yes"));
    EXPECT_EQ(LMIsDebugLoggingEnabled(), 1);
    LumeretCorvelSession::LockToOrientation(3);
    EXPECT_TRUE(console.Contains("--> lockToOrientation: [3]"));
    // Nil removes the stored setting, and logging stays on as the previous step left it.
    session.ActivateLumeretSetting(8, LMValue());
    EXPECT_EQ(LMIsDebugLoggingEnabled(), 1);
    EXPECT_TRUE(session.ValueForWorkaroundSetting(8).IsNil());
    LumeretCorvelSession::ActivateLumeretSetting(2, LMValue::String("YES"));  // no such public setting
    EXPECT_TRUE(session.ValueForWorkaroundSetting(2).IsNil());

    // Private setting 2 can be set directly by its own number, although the public call just above
    // does not reach it. It starts as "YES" so that the "NO" below can only come from
    // DisableAvoidBackgroundActivity.
    session.ActivateLumeretSetting(2, LMValue::String("YES"));
    session.DisableAvoidBackgroundActivity();
    EXPECT_TRUE(session.ValueForWorkaroundSetting(2).IsString("NO"));

    // This setting also acts on the data store, so the effect is read there and not from the
    // session. Both directions are tried, since a value that was already in force would prove
    // nothing.
    session.ActivateLumeretSetting(LMPrivateSession::SETTING_UUID_ENABLED, LMValue::String("NO"));
    EXPECT_FALSE(LMDataStore::SharedInstance().UUIDEnabled());
    session.ActivateLumeretSetting(LMPrivateSession::SETTING_UUID_ENABLED, LMValue::String("YES"));
    EXPECT_TRUE(LMDataStore::SharedInstance().UUIDEnabled());
}

TEST(LMPrivateSessionTest, AStartWithoutApplicationIdOrThemeFailsAndWritesNothing)
{
    SdkEnvironment sdk;
    ConsoleCapture console;
    sdk.WriteDefaultTheme(kTheme);
    // The default theme exists at this point, so the start fails because of the theme name and
    // nothing else.
    EXPECT_FALSE(LumeretCorvelSession::InitWithAppID(kAppId, nullptr, 1.0, "missing_theme", kSecretKey));
    EXPECT_TRUE(console.Contains("Unable to open the zip for theme 'missing_theme' - Unable to find theme file"));
    EXPECT_TRUE(console.Contains("Session activation failed - The theme is not setup"));

    // The reverse case: the theme is valid and the application id is empty.
    EXPECT_FALSE(LumeretCorvelSession::InitWithAppID("", nullptr, 1.0, kTheme, kSecretKey));
    EXPECT_TRUE(console.Contains("Lumeret Error:  Session activation failed - The application ID is unset"));
    // Checked after both failures. If a failed start wrote these entries, the first successful one
    // would no longer be recorded as the first run.
    EXPECT_TRUE(LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), "firstrun").IsNil());
    EXPECT_TRUE(LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), "appinstalldate").IsNil());

    // Runs in the same environment as the two failures, which shows that a failed start does not
    // prevent a later one.
    EXPECT_TRUE(LumeretCorvelSession::InitWithAppID(kAppId, nullptr, 1.0, kTheme, kSecretKey));
    EXPECT_TRUE(console.Contains("*** appId Tessary-Velmo version 1.000000 theme tessary_test_theme lumeret-corvel "
                                 "0.4 build 95 ***"));
    EXPECT_TRUE(LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), "firstrun").IsString("YES"));
    EXPECT_TRUE(LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), "appinstalldate").IsDate());
    // Looks through the captured lines of the failed and the successful starts, because the start
    // line prints its other arguments and the secret key must not appear among them.
    for (const std::string& line : console.Lines())
        EXPECT_EQ(line.find(kSecretKey), std::string::npos) << line;
}

TEST(LMPrivateSessionTest, NoSessionWithoutASocialHost)
{
    // The constructor argument replaces the social host with an address from which no reachability
    // object can be made.
    SdkEnvironment sdk("ftp://not.an.address");
    ConsoleCapture console;
    // SharedInstance can return null, so code that may run without a usable host has to check it
    // before use.
    EXPECT_EQ(LMPrivateSession::SharedInstance(), nullptr);
    EXPECT_TRUE(console.Contains("Failed to create reachability object"));
    EXPECT_FALSE(LumeretCorvelSession::InitWithAppID(kAppId, nullptr, 1.0, kTheme, kSecretKey));
}

TEST(LMPrivateSessionTest, PostInitialisationReadsTheLastViewedTimeOnTheMainQueue)
{
    SdkEnvironment sdk;
    // Stored before the session is created, because the post-initialisation step reads it from
    // there.
    LMDataStore::SharedInstance().Dictionary()["lastviewedtime"] = LMValue::Double(1234.5);
    LMPrivateSession* session = LMPrivateSession::SharedInstance();
    // The read is queued and not done during creation, so the timestamp stays 0 until the main
    // queue has run.
    EXPECT_EQ(session->LastViewedLumeretTimestamp(), 0.0);
    MainQueue::Shared().RunPending();
    EXPECT_EQ(session->LastViewedLumeretTimestamp(), 1234.5);

    // A fresh session is needed for the second half, because the queued read belongs to the
    // creation of a session.
    SdkEnvironment::ReleaseSdk();
    LMDataStore::SharedInstance().Dictionary()["lastviewedtime"] = LMValue::String("wrong kind");
    session = LMPrivateSession::SharedInstance();
    MainQueue::Shared().RunPending();
    EXPECT_TRUE(LMDictionaryGet(LMDataStore::SharedInstance().Dictionary(), "lastviewedtime").IsNumber());
    // With an unusable stored value the session writes a number in its place and uses it. The
    // bound of 1e9 tells a real clock time in seconds since 1970 from 0 or a small leftover.
    EXPECT_GT(session->LastViewedLumeretTimestamp(), 1e9);
}

TEST(LMPrivateSessionTest, FormsGetTheCommonFieldsWithoutALocation)
{
    SdkEnvironment sdk;
    LMDictionary form;
    LMPrivateSession::SharedInstance()->AddCommonFieldsToFormModel(form);
    EXPECT_TRUE(LMDictionaryGet(form, "lumeret-latitude").IsString("unavailable"));
    EXPECT_TRUE(LMDictionaryGet(form, "lumeret-longitude").IsString("unavailable"));
    // This field is the text "true", not a boolean value, so IsString is the right check.
    EXPECT_TRUE(LMDictionaryGet(form, "_spring_security_remember_me").IsString("true"));
}

namespace {

// Writes both callbacks into one list, so a test can check their order as well as their arguments.
// The rotation duration is ignored.
class RecordingShell : public LMInterfaceController {
public:
    void WillRotateToInterfaceOrientation(int orientation, double) override
    {
        calls.push_back("will " + std::to_string(orientation));
    }
    void DidRotateFromInterfaceOrientation(int orientation) override
    {
        calls.push_back("did " + std::to_string(orientation));
    }
    std::vector<std::string> calls;
};

}  // namespace

TEST(LMPrivateSessionTest, RotationsOutsideTheLockListAreIgnored)
{
    SdkEnvironment sdk;
    DeviceInfo::Current().statusBarOrientation = 1;
    LMPrivateSession& session = *LMPrivateSession::SharedInstance();
    RecordingShell shell;
    session.SetRootViewController(&shell);
    std::vector<std::string> posted;
    // The address of posted identifies the observer, and the same address is used to remove it.
    // The callback holds a reference to posted, so removal must come before the vector goes out of
    // scope.
    NotificationCenter::Default().AddObserver(&posted, "", &session,
                                              [&posted](const Notification& n) { posted.push_back(n.name); });
    EXPECT_EQ(session.CurrentInterfaceOrientation(), 1);  // not asked yet
    // Portrait, 1, is not in the new list, so the session moves to 3, the first entry.
    session.LockToOrientationList({3, 4});
    EXPECT_EQ(session.CurrentDeviceOrientation(), 3);  // the status bar's portrait is not allowed

    // A refused "will" also disarms the "did" that follows it, so this pair must produce neither a
    // notification nor a call to the shell.
    session.WillRotateToInterfaceOrientation(1, 0.3);  // not in the list
    session.DidRotateFromInterfaceOrientation(3);
    session.WillRotateToInterfaceOrientation(3, 0.3);  // already there
    EXPECT_TRUE(posted.empty());

    // The "will" call names the new orientation, 4, and the "did" call names the one just left, 3.
    // That is why the shell records "will 4" and then "did 3".
    session.WillRotateToInterfaceOrientation(4, 0.3);
    session.DidRotateFromInterfaceOrientation(3);
    session.DidRotateFromInterfaceOrientation(3);  // only the first end counts
    EXPECT_EQ(posted,
              (std::vector<std::string>{"LMOrientationWillChangeNotification", "LMOrientationDidChangeNotification"}));
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"will 4", "did 3"}));
    EXPECT_EQ(session.CurrentInterfaceOrientation(), 4);
    const LMAffineTransform transform = session.WorkaroundTransformForCurrentDeviceOrientation();
    EXPECT_NEAR(transform.b, -1.0f, 1e-6f);  // a quarter turn back for landscape left
    NotificationCenter::Default().RemoveObserver(&posted);
    // The shell lives on this test's stack, so the session must let go of it before the test
    // returns.
    session.SetRootViewController(nullptr);
}

TEST(LMPrivateSessionTest, DeviceQueriesAnswerFromTheDevice)
{
    SdkEnvironment sdk;
    LMPrivateSession& session = *LMPrivateSession::SharedInstance();
    // Columns give the expected answers for major versions 2, 3 and 4. "10.0" is there because a
    // check on the first character or a plain text comparison would take it for an old version.
    const struct {
        const char* version;
        bool two, three, four;
    } versions[] = {{"2.2.1", true, false, false},
                    {"4.3", false, false, true},
                    {"10.0", false, false, false},
                    {"6.1", false, false, false}};
    for (const auto& test : versions) {
        // The session is the same for the four rows, so the version has to be read afresh on every
        // query, unlike the iPad answer further down.
        DeviceInfo::Current().systemVersion = test.version;
        EXPECT_EQ(session.Is2dotXOSVersion(), test.two) << test.version;
        EXPECT_EQ(session.Is3dotXOSVersion(), test.three) << test.version;
        EXPECT_EQ(session.Is4dotXOSVersion(), test.four) << test.version;
        EXPECT_EQ(session.IsOnPreiOS5(), test.two || test.three || test.four) << test.version;
    }
    DeviceInfo::Current().screenHeightPoints = 568.0f;
    EXPECT_TRUE(session.IsRunningOnRetina4Device());
    DeviceInfo::Current().idiom = DeviceInfo::IDIOM_PAD;
    EXPECT_FALSE(session.IsRunningOniPad());  // answered once, then cached
    // A new session is needed to see the changed idiom. Nothing here resets the height of 568
    // points, so the Retina 4 answer turns false because the device is now a pad.
    SdkEnvironment::ReleaseSdk();
    LMPrivateSession& pad = *LMPrivateSession::SharedInstance();
    EXPECT_TRUE(pad.IsRunningOniPad());
    EXPECT_FALSE(pad.IsRunningOnRetina4Device());
    EXPECT_FALSE(pad.IsSMSMessagingSupported());
}

// A settings value with a line break would start a request header of its own.
TEST(LMPrivateSessionTest, AnApplicationIdWithALineBreakIsRefusedAndInjectsNoHeader)
{
    SdkEnvironment sdk;
    sdk.WriteDefaultTheme(kTheme);
    ConsoleCapture console;
    EXPECT_FALSE(LumeretCorvelSession::InitWithAppID("Tessary\r\nX-Injected: 1", nullptr, 1.0, kTheme, kSecretKey));
    EXPECT_TRUE(console.Contains("the application id holds control characters; it is refused"));
    EXPECT_TRUE(console.Contains("Session activation failed - The application ID is unset"));
    LMHttpRequest request;
    // The session object exists although the start failed, so headers can still be built from it,
    // and the refused id must not show up in them.
    LMPrivateSession::SharedInstanceIfExists()->AddHeadersToURLRequest(request);
    for (const auto& [name, value] : request.headers) {
        EXPECT_EQ(value.find('\n'), std::string::npos) << name;
        EXPECT_NE(name, "X-Injected");
    }
    // The request itself also refuses such values. A lone carriage return is enough, and the
    // header is then absent instead of being stored in a cut or cleaned form.
    request.SetHeader("x-other", "a\rb");
    EXPECT_FALSE(request.Header("x-other"));
}
