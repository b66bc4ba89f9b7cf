// The login handler against a local social host: a login the server
// remembers, one it refuses, remembered logins that expire, the terms answer
// that only the user's own post gives, user switches and sign-outs, and no
// password or cookie value in any file or log line.

#include "RecordsTestSupport.h"

#include "publisher_sdk/core/LMClock.h"
#include "publisher_sdk/core/LMLoginHandler.h"
#include "publisher_sdk/core/LMPrivateSession.h"
#include "publisher_sdk/core/LMSocialHost.h"
#include "publisher_sdk/core/records/LMFetchManager.h"

#include "platform/services/CookieStorage.h"
#include "platform/services/ServiceFiles.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace testsupport;

namespace {

// The password has spaces in it on purpose of the checks below: it looks different in a form body,
// as correct%20horse, so both spellings have to be searched for.
constexpr const char* kPassword = "correct horse battery";
constexpr const char* kSessionValue = "5e55104c0ffee";
constexpr const char* kRememberValue = "4e4e4e4e";

// Every file's bytes under the folder but the keychain's owner-only items
// (whose modes are checked instead).
std::string AllFilesUnder(const std::string& folder, const std::string& keychain)
{
    std::string bytes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        // This is a test for a prefix. The caller passes the keychain folder with its closing
        // slash, so a neighbouring folder whose name merely starts the same is still read.
        if (entry.path().string().rfind(keychain, 0) == 0) {
            EXPECT_EQ(ServiceFiles::GetMode(entry.path().string()), 0600) << entry.path();
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        bytes += text.str();
    }
    return bytes;
}

class LoginHandlerTest : public RecordsTest {
protected:
    // Logs in and runs the main queue until the answer came.
    LMLoginHandler::LoginResult Login(const std::string& user, const std::string& password)
    {
        // The callback writes to these locals by reference, so the function must not return before
        // the answer came. The result starts as LOGIN_FAILED, which differs from both outcomes the
        // tests expect.
        bool done = false;
        LMLoginHandler::LoginResult result = LMLoginHandler::LOGIN_FAILED;
        LMLoginHandler::SharedInstance().LoginWithUsername(user, password, [&](LMLoginHandler::LoginResult outcome) {
            result = outcome;
            done = true;
        });
        EXPECT_TRUE(RunMainQueueUntil([&] { return done; }));
        return result;
    }

    // Without an expiry the field is left unset, which makes a session cookie, and the first
    // argument is ignored. The domain is the social host in force at the time of the call.
    HttpCookie RememberMe(double expires, bool withExpiry = true)
    {
        HttpCookie cookie;
        cookie.name = "SPRING_SECURITY_REMEMBER_ME_COOKIE";
        cookie.value = kRememberValue;
        cookie.domain = LMSocialHost::Name();
        if (withExpiry)
            cookie.expires = expires;
        return cookie;
    }
};

}  // namespace

TEST_F(LoginHandlerTest, ALoginTheServerRemembersKeepsItsCookiesOutOfEveryFileAndLine)
{
    ASSERT_TRUE(StartSession());
    // The capture starts before the first login, so that the lines logged by both attempts are
    // searched at the end.
    ConsoleCapture console;
    // The server's cookies come with its answer.
    LocalHttpServer host([&](const RecordedRequest& request, ServerAnswer& answer) {
        // The server looks for the password in its form-encoded spelling. A wrong one gets 401 and
        // no cookies, so the refused attempt leaves nothing that could pass for a login.
        const bool right = request.body.find("j_password=correct%20horse%20battery") != std::string::npos;
        answer.status = right ? 200 : 401;
        answer.body = "{}";
        if (right)
            answer.setCookies = {std::string("JSESSIONID=") + kSessionValue + "; Path=/; HttpOnly",
                                 std::string("SPRING_SECURITY_REMEMBER_ME_COOKIE=") + kRememberValue +
                                     "; Max-Age=1209600; Path=/"};
    });
    LMSocialHost::Set(host.BaseUrl());

    EXPECT_FALSE(LMLoginHandler::SharedInstance().IsUserLoggedIn());
    EXPECT_EQ(Login("ada", "wrong"), LMLoginHandler::LOGIN_REFUSED);
    EXPECT_FALSE(LMLoginHandler::SharedInstance().IsUserLoggedIn());
    EXPECT_EQ(Login("ada", kPassword), LMLoginHandler::LOGIN_SUCCEEDED);
    EXPECT_TRUE(LMLoginHandler::SharedInstance().IsUserLoggedIn());

    const std::vector<RecordedRequest> requests = host.Requests();
    // Index 0 is the refused attempt and index 1 the accepted one, which is looked at below.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/lite/j_spring_security_check");
    EXPECT_EQ(requests[1].Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_NE(requests[1].body.find("j_username=ada"), std::string::npos);
    EXPECT_NE(requests[1].body.find("_spring_security_remember_me=true"), std::string::npos);

    // The next request to the host carries the session; nothing at rest or
    // in the log shows the password or a cookie value.
    auto page = std::make_shared<LMAbstractServerData>();
    page->SetUrl(LMSocialHost::SocialRoot() + "me.luid");
    EXPECT_NE(page->MakeRequest(false).Header("Cookie").value_or("").find(kSessionValue), std::string::npos);
    LMPrivateSession::SharedInstanceIfExists()->TEST_lumeretPrintSessionCookies();
    EXPECT_TRUE(console.Contains(R"("Name":"JSESSIONID")")) << "the cookie is listed, its value is not";
    EXPECT_TRUE(LMPrivateSession::SharedInstanceIfExists()->IsUserSignedIn());
    // The fetch queue is written and the SDK released before the folder is searched, so the search
    // covers what a shutdown leaves on disk.
    LMFetchManager::SharedInstance().WriteToFile();
    SdkEnvironment::ReleaseSdk();
    const std::string atRest = AllFilesUnder(sdk_.Root(), sdk_.Device() + "/Keychain/");
    for (const char* secret : {kPassword, "correct%20horse", kSessionValue, kRememberValue})
        EXPECT_EQ(atRest.find(secret), std::string::npos) << secret;
    for (const std::string& line : console.Lines())
        for (const char* secret : {kPassword, "correct%20horse", kSessionValue, kRememberValue})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    // Yet the login is remembered across a restart (the keychain holds it).
    EXPECT_TRUE(LMLoginHandler::SharedInstance().IsUserLoggedIn());
}

TEST_F(LoginHandlerTest, OnlyARememberMeCookieThatHasNotExpiredIsALogin)
{
    const double now = LMClock::Now();
    struct Case {
        const char* what;
        HttpCookie cookie;
        bool loggedIn;
    };
    HttpCookie otherHost = RememberMe(now + 3600);
    otherHost.domain = "elsewhere.test";
    HttpCookie otherName = RememberMe(now + 3600);
    otherName.name = "REMEMBER_ME";
    const Case cases[] = {
        {"valid for an hour", RememberMe(now + 3600), true},
        {"expired a second ago", RememberMe(now - 1), false},
        {"a session cookie of the name (no expiry)", RememberMe(0, false), false},
        {"another host's", otherHost, false},
        {"another name", otherName, false},
    };
    for (const Case& c : cases) {
        // The storing time is given as ten seconds ago. The cookie that expired a second ago was
        // thus still valid when stored, and it is left to the login check to turn it down.
        CookieStorage::Shared().SetCookie(c.cookie, now - 10);
        EXPECT_EQ(LMLoginHandler::SharedInstance().HasValidLoginCookie(), c.loggedIn) << c.what;
        // Each case must start without the cookie of the one before, or a valid one left behind
        // would make a later case look logged in.
        CookieStorage::Shared().DeleteCookie(c.cookie);
    }
}

TEST_F(LoginHandlerTest, OnlyTheUsersPostedAnswerDecidesTheTerms)
{
    LMLoginHandler& handler = LMLoginHandler::SharedInstance();
    const std::string root = LMSocialHost::SocialRoot();
    // A null wasPost means that the key is left out of the notification, as for a page that was
    // fetched and not posted.
    struct Case {
        const char* what;
        std::string url;
        const char* wasPost;
        int status;
        bool accepted;
    };
    // The answer counts only as a query parameter of its own. In next=termsAccepted=true the
    // parameter is next, and the rest is its value. The rows before the last each break one
    // condition, and the last meets them all: the social host, a post, status 1 and a single
    // answer.
    const Case cases[] = {
        {"a fetched page", root + "terms.luid?termsAccepted=true", nullptr, 1, false},
        {"the text in the path", root + "termsAccepted=true/x.luid?y=1", "YES", 1, false},
        {"the text in another value", root + "terms.luid?next=termsAccepted=true", "YES", 1, false},
        {"the text in the fragment", root + "terms.luid#termsAccepted=true", "YES", 1, false},
        {"both answers at once", root + "terms.luid?termsAccepted=true&termsAccepted=false", "YES", 1, false},
        {"another host", "https://elsewhere.test/lite/terms.luid?termsAccepted=true", "YES", 1, false},
        {"not yet cached", root + "terms.luid?termsAccepted=true", "YES", 2, false},
        {"the user's answer", root + "terms.luid?termsAccepted=true", "YES", 1, true},
    };
    for (const Case& c : cases) {
        // The flag is cleared before each case, so an acceptance has to come from the notification
        // under test.
        handler.SetTosAcceptedProxy(false);
        nlohmann::json info = {{"url", c.url}, {"status", c.status}};
        if (c.wasPost)
            info["waspost"] = c.wasPost;
        handler.FetchUpdateNotification(Notification{c.url, nullptr, info});
        EXPECT_EQ(handler.IsUserTOSAccepted(), c.accepted) << c.what;
    }
    // The last case left the terms accepted, so this posted "false" shows that an answer can also
    // take the acceptance back.
    handler.FetchUpdateNotification(Notification{
        "", nullptr, {{"url", root + "terms.luid?termsAccepted=false"}, {"status", 1}, {"waspost", "YES"}}});
    EXPECT_FALSE(handler.IsUserTOSAccepted());
}

TEST_F(LoginHandlerTest, ASwitchOrSignOutAsksForTheTermsAgainAndSaysWhich)
{
    ASSERT_TRUE(StartSession());
    LMLoginHandler& handler = LMLoginHandler::SharedInstance();
    NotificationLog log;
    // The terms are accepted first, so that finding them unaccepted afterwards is the work of the
    // switch.
    handler.TosWereAccepted();
    handler.UserWasSwitched();
    EXPECT_FALSE(handler.IsUserTOSAccepted());
    EXPECT_FALSE(handler.IsFirstUiActivationToday());
    const Notification* change = log.Last(LMLoginHandler::kUserChange);
    ASSERT_TRUE(change);
    // The whole object is compared, so the announcement may carry the status and nothing besides.
    EXPECT_EQ(change->userInfo, (nlohmann::json{{"status", "switched"}}));

    // Accepted once more, because the switch has already cleared it and the sign-out must be seen
    // to clear it too.
    handler.TosWereAccepted();
    handler.UserWasSignedOut();
    EXPECT_FALSE(handler.IsUserTOSAccepted());
    EXPECT_EQ(log.Last(LMLoginHandler::kUserChange)->userInfo, (nlohmann::json{{"status", "signout"}}));
    EXPECT_TRUE(log.Last(LMPrivateSession::kUpdatePlayerInfo));
}
