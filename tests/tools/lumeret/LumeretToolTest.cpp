// The lumeret front end against a local server: a session start, an
// achievement post with its exact headers and signature, a restart that
// keeps the user id, and a failed post that says so.

#include "publisher_sdk/core/LocalHttpServer.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

using namespace testsupport;

namespace {

constexpr const char* kSecretKey = "abcdefghij0123456789klmnopqrst";
// MD5 of "1" + "tessary-velmo" + kSecretKey + "lumeretsalt" + "corvel", lower case.
constexpr const char* kAchievementObtained = "533733984d40f8d76b7dd4b030e6d589";

struct ToolRun {
    int status = -1;
    std::string output;

    // The value of "<label>: " on its first line.
    std::string Line(const std::string& label) const
    {
        const size_t at = output.find(label + ": ");
        if (at == std::string::npos)
            return std::string();
        const size_t start = at + label.size() + 2;
        return output.substr(start, output.find('\n', start) - start);
    }
    bool Has(const std::string& text) const { return output.find(text) != std::string::npos; }
};

class LumeretToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteHostFile(scratch_ / "settings/Launch.json",
                      std::string(R"({"Publisher application id": "Tessary-Velmo", "Publisher version": "1.0",)") +
                          R"("Publisher theme": "cli_theme", "Publisher secret key": ")" + kSecretKey + R"("})");
        WriteHostFile(scratch_ / "theme/master.ltd", R"({"tablebackgroundcolor": "white"})");
        ASSERT_EQ(Run("pack-theme " + (scratch_ / "theme") + " cli_theme " + (scratch_ / "settings/cli_theme.lumerettheme"))
                      .status,
                  0);
    }

    ToolRun Run(const std::string& arguments, const std::string& baseUrl = std::string())
    {
        std::string command = std::string(LUMERET_TOOL) + " --quiet --settings " + (scratch_ / "settings/Launch.json") +
                              " --documents " + (scratch_ / "Documents") + " --caches " + (scratch_ / "Caches") +
                              " --device " + (scratch_ / "Device");
        if (!baseUrl.empty())
            command += " --base-url " + baseUrl;
        command += " " + arguments + " 2>&1";
        ToolRun run;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return run;
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            run.output.append(buffer, read);
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    ScratchFolder scratch_;
};

} // namespace

TEST_F(LumeretToolTest, StartsASessionPostsASignedAchievementAndKeepsTheUserIdAcrossRuns)
{
    LocalHttpServer server([](const RecordedRequest&, ServerAnswer& answer) { answer.body = "{}"; });
    const ToolRun start = Run("start", server.BaseUrl());
    ASSERT_EQ(start.status, 0) << start.output;
    const std::string userId = start.Line("userid");
    ASSERT_EQ(userId.size(), 36u) << start.output;

    const ToolRun post = Run("post-achievement ach_first_blood 1", server.BaseUrl());
    ASSERT_EQ(post.status, 0) << post.output;
    EXPECT_EQ(post.Line("signature"), kAchievementObtained);
    EXPECT_EQ(post.Line("response"), "200");
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, std::string("/lite/achievement_obtained?achievementID=ach_first_blood&value=1&sig=") +
                                kAchievementObtained);
    EXPECT_EQ(request.Header("x-lumeret-appid"), "Tessary-Velmo");
    EXPECT_EQ(request.Header("x-lumeret-userid"), userId);
    EXPECT_EQ(request.Header("x-lumeret-appversion"), "1.0000");
    EXPECT_EQ(request.Header("x-lumeret-sdkname"), "lumeret-corvel");
    EXPECT_EQ(request.Header("x-lumeret-lumeretversion"), "0.4 build 95");
    EXPECT_EQ(request.Header("x-lumeret-connection"), "wifi");
    EXPECT_EQ(request.Header("x-lumeret-secret").size(), 32u);
    EXPECT_EQ(request.Header("x-lumeret-secret"), post.Line("header: x-lumeret-secret"));
    EXPECT_EQ(request.Header("content-type"), "application/json");
    EXPECT_NE(request.body.find(R"("type":"nullpost")"), std::string::npos);
    EXPECT_FALSE(post.Has(kSecretKey));

    // A restart keeps the user id (and so the session secret).
    const ToolRun again = Run("start", server.BaseUrl());
    EXPECT_EQ(again.Line("userid"), userId);
    EXPECT_EQ(again.Line("header: x-lumeret-secret"), request.Header("x-lumeret-secret"));
    const ToolRun store = Run("dump-store");
    EXPECT_TRUE(store.Has(userId)) << store.output;
    EXPECT_TRUE(store.Has(R"("firstrun": "YES")")) << store.output;
}

TEST_F(LumeretToolTest, ScoresAndChallengeResultsAreSignedAndFailuresAreReported)
{
    LocalHttpServer server([](const RecordedRequest& request, ServerAnswer& answer) {
        answer.status = request.path.find("challenge_result") != std::string::npos ? 500 : 200;
    });
    const ToolRun score = Run("post-score lb_endless 12.5", server.BaseUrl());
    EXPECT_EQ(score.status, 0) << score.output;
    // MD5 of "12.500000tessary-velmo<key>lumeretsaltcorvel".
    EXPECT_EQ(score.Line("signature"), "9385413b7c9232db540218940b6f5961");
    const ToolRun challenge = Run("post-challenge-result c42 3.25", server.BaseUrl());
    EXPECT_EQ(challenge.status, 1) << challenge.output;
    EXPECT_EQ(challenge.Line("response"), "500");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].path,
              "/lite/challenge_result?challengeID=c42&result=3.250000&sig=58b4e25c460006a9562fdf653cf36e47");

    // No server, no success; a social host that is neither https nor local is refused.
    const ToolRun unreachable = Run("post-achievement a 1", "http://127.0.0.1:1");
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_TRUE(unreachable.Has("response: none")) << unreachable.output;
    EXPECT_EQ(Run("start", "http://social.example.com").status, 2);
}
