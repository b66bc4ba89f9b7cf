#include "platform/services/PushTokenRequest.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <string>
#include <thread>

using namespace testsupport;

namespace {

PushServerSettings Settings(const std::string& server)
{
    PushServerSettings settings;
    settings.server = server;
    settings.gameTag = "tsvl";
    settings.addMarker = "tessaryon";
    settings.removeMarker = "tessary-drop";
    settings.scrambleKey = "3A9F0C7E5B2D8146";
    return settings;
}

const std::string kToken = "0123456789ABCDEFfedcba9876543210";

}  // namespace

// The query worked out by hand: token1 XORs each token digit with the key's
// digit at its place (0^3=3, 1^A=b, 2^9=b, 3^F=c, ...; from the 17th digit
// the key starts again: f^3=c, e^A=4, ...), token2 is MD5 of
// "<token>tessaryon" (or "<token>tessary-drop" for a removal) in upper-case hex.
TEST(PushTokenRequestTest, UrlAndCheckValueAsWorkedByHand)
{
    const PushServerSettings settings = Settings("https://push.example.invalid/");
    EXPECT_EQ(PushTokenRequest::ScrambleToken(kToken, settings.scrambleKey), "3bbc4919d2864ca9c443b6e62d79b356");
    EXPECT_EQ(PushTokenRequest::CheckValue(kToken, false, settings), "E8DCE6ECE1C898F0510ACD269AD2F8C7");
    EXPECT_EQ(PushTokenRequest::CheckValue(kToken, true, settings), "642A7E0919BB32D9448C52668AB69B15");
    // An https server stays https; the trailing slash is not doubled.
    EXPECT_EQ(PushTokenRequest::BuildUrl(kToken, false, settings),
              "https://push.example.invalid/zorb/DeviceHandlerServlet?token1=3bbc4919d2864ca9c443b6e62d79b356"
              "&token2=E8DCE6ECE1C898F0510ACD269AD2F8C7&x=1&gtag=tsvl");
    // A character that is no hexadecimal digit counts as 0: "z" ^ 3 = 3.
    EXPECT_EQ(PushTokenRequest::ScrambleToken("z0", "3A"), "3a");
    // 64 digits use the 16-digit key four times over.
    const std::string longToken(64, '0');
    EXPECT_EQ(PushTokenRequest::ScrambleToken(longToken, settings.scrambleKey), "3a9f0c7e5b2d8146"
                                                                                "3a9f0c7e5b2d8146"
                                                                                "3a9f0c7e5b2d8146"
                                                                                "3a9f0c7e5b2d8146");
}

// The request reaches a server on this machine exactly as built; the token is
// logged only by its short hash.
TEST(PushTokenRequestTest, SendsTheGetToTheServerOfTheSettings)
{
    ConsoleCapture console;
    httplib::Server server;
    std::promise<std::string> received;
    server.Get("/zorb/DeviceHandlerServlet", [&](const httplib::Request& request, httplib::Response& response) {
        std::string query;
        for (const char* name : {"token1", "token2", "x", "gtag"})
            query += std::string(name) + "=" + request.get_param_value(name) + ";";
        received.set_value(query);
        response.set_content("ok", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&]() { server.listen_after_bind(); });

    PushTokenRequest request;
    ASSERT_TRUE(request.Send(kToken, true, Settings("http://127.0.0.1:" + std::to_string(port))));
    request.Sync();
    EXPECT_EQ(received.get_future().get(),
              "token1=3bbc4919d2864ca9c443b6e62d79b356;token2=642A7E0919BB32D9448C52668AB69B15;x=1;gtag=tsvl;");
    EXPECT_EQ(request.GetLastResult(), HttpResult::Ok);
    // The request was served: the accept loop runs, and stop ends it.
    server.stop();
    serving.join();
    EXPECT_FALSE(console.Contains(kToken));
    EXPECT_TRUE(console.Contains(PushTokenRequest::ShortHash(kToken)));
}

TEST(PushTokenRequestTest, UnusableSettingsOrTokenSendNothing)
{
    ConsoleCapture console;
    PushTokenRequest request;
    PushServerSettings noServer = Settings("");
    PushServerSettings ftp = Settings("ftp://127.0.0.1");
    PushServerSettings badTag = Settings("https://push.example.invalid");
    badTag.gameTag = "TSVL";
    PushServerSettings badKey = Settings("https://push.example.invalid");
    badKey.scrambleKey = "not hexadecimal!";
    PushServerSettings shortMarker = Settings("https://push.example.invalid");
    shortMarker.addMarker = "on";
    for (const PushServerSettings* settings : {&noServer, &ftp, &badTag, &badKey, &shortMarker})
        EXPECT_FALSE(request.Send(kToken, false, *settings)) << settings->server;
    EXPECT_FALSE(request.Send("", false, Settings("https://push.example.invalid")));
    EXPECT_FALSE(request.Send(std::string(PushTokenRequest::kMaxTokenDigits + 1, 'A'), false,
                              Settings("https://push.example.invalid")));
    request.Sync();
    EXPECT_EQ(request.GetSentCount(), 0);
}
