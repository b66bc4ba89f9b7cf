// The lumeret front end against a local server: a session start, signed
// reports with their exact headers and signatures through the post queue,
// posts that wait for the server (across a killed process) and are then
// delivered once, every record kind, a page fetch, the queues on disk,
// report values that are no number, and many runs queueing at once.

#include "publisher_sdk/core/LocalHttpServer.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Drives the command line tool as real child processes and compares what it prints, what an
// in-process HTTP server recorded, and what a later run finds on disk. The fixture writes the
// settings and packs a theme first. The runs of one test share its scratch folders, so the order
// of the runs matters: what one run queues, stores or remembers is what the next one starts from.
// Run waits for the tool to end and collects its output, BackgroundTool serves the case where the
// tool must be killed midway, and the concurrency test spawns its processes directly. The directly
// spawned children get this process's environment through environ.
extern char** environ;

using namespace testsupport;

namespace {

// SetUp writes this key into the settings, and the literal signatures in the tests are computed
// with it, so changing it means computing each of them again. Two tests also search the tool's
// output for it to prove that it is not printed.
constexpr const char* kSecretKey = "abcdefghij0123456789klmnopqrst";
// MD5 of "1" + "tessary-velmo" + kSecretKey + "lumeretsalt" + "corvel", lower case.
constexpr const char* kAchievementObtained = "533733984d40f8d76b7dd4b030e6d589";

// The result of one finished run. The status stays -1 when the command could not be started or did
// not exit normally; the output holds standard output and standard error mixed, since Run joins
// them.
struct ToolRun {
    int status = -1;
    std::string output;

    // The value of "<label>: " on its first line.
    std::string Line(const std::string& label) const
    {
        // The search takes the first match anywhere, not just at the start of a line, so "queue"
        // would also be found inside "post queue: ". A missing label gives an empty string, which
        // then fails the comparison in the caller.
        const size_t at = output.find(label + ": ");
        if (at == std::string::npos)
            return std::string();
        const size_t start = at + label.size() + 2;
        // For the label "queue" and the output "queue: 0 waiting\n", at is 0, start is 0 + 5 + 2 =
        // 7 and the line break is at 16, which leaves the 9 characters "0 waiting". When no line
        // break follows, npos - start is still larger than the rest, and substr cuts it at the
        // end.
        return output.substr(start, output.find('\n', start) - start);
    }
    bool Has(const std::string& text) const { return output.find(text) != std::string::npos; }
};

// The requests of one path (with its query) that a server got.
size_t CountRequests(const LocalHttpServer& server, const std::string& path)
{
    size_t count = 0;
    // The whole path with its query must match, so a request with another value or signature is
    // not counted. That lets a count of 1 prove both the content and the single delivery.
    for (const RecordedRequest& request : server.Requests())
        count += request.path == path ? 1 : 0;
    return count;
}

// GoogleTest makes a new fixture object for each test, so queues and identities carry over between
// the runs of one test through scratch_, not through members of the tool's process.
class LumeretToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The theme name here has to match the name packed below, cli_theme. The application id
        // has capitals on purpose: the header is expected to carry it unchanged, while the
        // signatures are made over its lower case form.
        WriteHostFile(scratch_ / "settings/Launch.json",
                      std::string(R"({"Publisher application id": "Tessary-Velmo", "Publisher version": "1.0",)") +
                          R"("Publisher theme": "cli_theme", "Publisher secret key": ")" + kSecretKey + R"("})");
        WriteHostFile(scratch_ / "theme/master.ltd", R"({"tablebackgroundcolor": "white"})");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // settings folder without its theme.
        ASSERT_EQ(
            Run("pack-theme " + (scratch_ / "theme") + " cli_theme " + (scratch_ / "settings/cli_theme.lumerettheme"))
                .status,
            0);
    }

    // Builds the part of the command line that the runs share, with the tool's path first. Callers
    // that spawn directly use the list as argv, while Run quotes it for the shell.
    std::vector<std::string> Arguments(const std::string& baseUrl) const
    {
        std::vector<std::string> arguments = {LUMERET_TOOL,  "--quiet",
                                              "--settings",  scratch_ / "settings/Launch.json",
                                              "--documents", scratch_ / "Documents",
                                              "--caches",    scratch_ / "Caches",
                                              "--device",    scratch_ / "Device"};
        // This erases by position: "--quiet" must stay right behind the tool's path, or another
        // argument would be dropped instead.
        if (!quiet_)
            arguments.erase(arguments.begin() + 1);
        if (!baseUrl.empty()) {
            arguments.push_back("--base-url");
            arguments.push_back(baseUrl);
        }
        return arguments;
    }

    // Runs the tool through the shell and returns after it has ended. The fixture's own arguments
    // are put in single quotes, but the caller's text is appended as it stands, so callers can
    // redirect the standard input with "<" and must quote paths and JSON themselves.
    ToolRun Run(const std::string& arguments, const std::string& baseUrl = std::string())
    {
        std::string command;
        for (const std::string& argument : Arguments(baseUrl))
            command += "'" + argument + "' ";
        command += arguments + " 2>&1";
        ToolRun run;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return run;
        char buffer[4096];
        size_t read = 0;
        // The pipe is read to its end before pclose waits; waiting first could hang, because a
        // tool with much output blocks once the pipe is full.
        while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            run.output.append(buffer, read);
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // Asks a fresh process for the count, so the answer comes from the files and not from the
    // memory of the run that queued the posts.
    std::string PostsOnDisk()
    {
        const ToolRun queues = Run("show-queues");
        return queues.Line("post queue");
    }

    ScratchFolder scratch_;
    bool quiet_ = true;  // false: the SDK's log lines are in the output too
};

// A tool run in the background whose output is read as it comes, and
// which can be killed.
class BackgroundTool {
public:
    // The arguments are taken by value because posix_spawn wants writable char pointers: argv
    // points into this copy, which lives until the spawn has returned. If the pipe cannot be made,
    // pid_ and fd_ keep -1, so WaitForOutput returns false and Kill does nothing.
    explicit BackgroundTool(std::vector<std::string> arguments)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number instead of setting errno, and pid_ may then hold no
        // usable value, so it is put back to -1 for Kill.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its copy of the write end. While it stayed open, read would
        // never report the end of the output, and WaitForOutput would hang after the tool had
        // ended without printing the text.
        close(fds[1]);
        fd_ = fds[0];
    }
    ~BackgroundTool()
    {
        Kill();
        if (fd_ >= 0)
            close(fd_);
    }

    // Reads the output until it holds the text; false at its end.
    bool WaitForOutput(const std::string& text)
    {
        char buffer[4096];
        // The search covers everything read so far, so a text split over two reads is still found,
        // and one that has already arrived returns at once. A read error counts as the end of the
        // output.
        while (output_.find(text) == std::string::npos) {
            const ssize_t n = read(fd_, buffer, sizeof(buffer));
            if (n <= 0)
                return false;
            output_.append(buffer, size_t(n));
        }
        return true;
    }
    void Kill()
    {
        // The guard matters because kill treats -1 and 0 as groups of processes, not as one
        // process. It also makes a second call harmless, as when a test kills the tool and the
        // destructor calls Kill again.
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        int status = 0;
        // Waiting removes the zombie and makes sure the process is really gone before the next run
        // opens the same folders.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    const std::string& Output() const { return output_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string output_;
};

}  // namespace

TEST_F(LumeretToolTest, StartsASessionPostsASignedAchievementAndKeepsTheUserIdAcrossRuns)
{
    LocalHttpServer server([](const RecordedRequest&, ServerAnswer& answer) { answer.body = "{}"; });
    const ToolRun start = Run("start", server.BaseUrl());
    ASSERT_EQ(start.status, 0) << start.output;
    const std::string userId = start.Line("userid");
    ASSERT_EQ(userId.size(), 36u) << start.output;

    const ToolRun post = Run("--ui-activated post-achievement ach_first_blood 1", server.BaseUrl());
    ASSERT_EQ(post.status, 0) << post.output;
    EXPECT_EQ(post.Line("signature"), kAchievementObtained);
    const std::string path =
        std::string("/lite/achievement_obtained?achievementID=ach_first_blood&value=1&sig=") + kAchievementObtained;
    EXPECT_TRUE(post.Has("result: " + server.BaseUrl() + path + " posted")) << post.output;
    EXPECT_EQ(post.Line("queue"), "0 waiting");
    const std::vector<RecordedRequest> requests = server.Requests();
    // Exactly one request after two runs shows that start alone sends nothing to the server; the
    // assertion also protects the access to requests[0].
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, path);
    EXPECT_EQ(request.Header("x-lumeret-appid"), "Tessary-Velmo");
    EXPECT_EQ(request.Header("x-lumeret-userid"), userId);
    EXPECT_EQ(request.Header("x-lumeret-appversion"), "1.0000");
    EXPECT_EQ(request.Header("x-lumeret-sdkname"), "lumeret-corvel");
    EXPECT_EQ(request.Header("x-lumeret-lumeretversion"), "0.4 build 95");
    EXPECT_EQ(request.Header("x-lumeret-connection"), "wifi");
    EXPECT_EQ(request.Header("x-lumeret-secret").size(), 32u);
    // The tool shows that the header is there, never its value.
    EXPECT_EQ(post.Line("header: x-lumeret-secret"), "<hidden>");
    EXPECT_FALSE(post.Has(request.Header("x-lumeret-secret"))) << post.output;
    EXPECT_EQ(request.Header("content-type"), "application/json");
    EXPECT_EQ(request.Header("user-agent"), "lumeret/1.0 gzip");
    EXPECT_NE(request.body.find(R"("type":"nullpost")"), std::string::npos);
    EXPECT_FALSE(post.Has(kSecretKey));

    // A restart keeps the user id (and so the session secret).
    const ToolRun again = Run("start", server.BaseUrl());
    EXPECT_EQ(again.Line("userid"), userId);
    EXPECT_EQ(again.Line("header: x-lumeret-secret"), "<hidden>");
    EXPECT_FALSE(again.Has(request.Header("x-lumeret-secret"))) << again.output;
    const ToolRun store = Run("dump-store");
    EXPECT_TRUE(store.Has(userId)) << store.output;
    EXPECT_TRUE(store.Has(R"("firstrun": "YES")")) << store.output;
    // The flag was given to the post run only, so finding it from dump-store shows that it was
    // written to disk.
    EXPECT_TRUE(store.Has(R"("loginHandlerUiActivated": true)")) << store.output;
}

TEST_F(LumeretToolTest, SignedReportsWaitForTheSocialInterfaceAndFailedOnesForTheServer)
{
    // Atomic because the server answers while the test waits in Run, so the handler reads it on
    // another thread. It is declared before the server, whose handler refers to it, and so
    // outlives it.
    std::atomic<int> challengeStatus{500};
    LocalHttpServer server([&challengeStatus](const RecordedRequest& request, ServerAnswer& answer) {
        answer.status = request.path.find("challenge_result") != std::string::npos ? challengeStatus.load() : 200;
    });
    // Before the SDK's interface was ever shown, a signed report is kept, not sent.
    const ToolRun held = Run("post-score lb_endless 12.5", server.BaseUrl());
    // The exit codes the tests rely on: 0 when the work was done, 1 when a report still waits or
    // the server's answer was no success, and 2 when the tool refuses its arguments.
    EXPECT_EQ(held.status, 1) << held.output;
    // MD5 of "12.500000tessary-velmo<key>lumeretsaltcorvel".
    EXPECT_EQ(held.Line("signature"), "9385413b7c9232db540218940b6f5961");
    EXPECT_TRUE(held.Has("held: signed reports wait")) << held.output;
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(PostsOnDisk(), "1 waiting");

    // Once it was shown, the kept report goes out with the next run; a challenge
    // result the server refuses is tried twice and stays queued.
    const ToolRun challenge = Run("--ui-activated post-challenge-result c42 3.25", server.BaseUrl());
    EXPECT_EQ(challenge.status, 1) << challenge.output;
    const std::string challengePath =
        "/lite/challenge_result?challengeID=c42&result=3.250000&sig=58b4e25c460006a9562fdf653cf36e47";
    // The count grows by the tries of each run: two while the server answers 500, a third from the
    // deliver run that gets 200, and still three after one more deliver, which shows that the post
    // has left the queue.
    EXPECT_EQ(CountRequests(server, challengePath), 2u);
    EXPECT_EQ(CountRequests(server, "/lite/leaderboard_score_obtained?leaderboardID=lb_endless&value=12.500000&sig="
                                    "9385413b7c9232db540218940b6f5961"),
              1u);
    EXPECT_TRUE(challenge.Has("result: " + server.BaseUrl() + challengePath + " waiting")) << challenge.output;
    EXPECT_EQ(PostsOnDisk(), "1 waiting");

    // The server takes it later: delivered once, and the queue is empty for good.
    challengeStatus = 200;
    const ToolRun deliver = Run("deliver", server.BaseUrl());
    EXPECT_EQ(deliver.status, 0) << deliver.output;
    EXPECT_TRUE(deliver.Has("result: " + server.BaseUrl() + challengePath + " posted")) << deliver.output;
    EXPECT_EQ(CountRequests(server, challengePath), 3u);
    EXPECT_EQ(Run("deliver", server.BaseUrl()).status, 0);
    EXPECT_EQ(CountRequests(server, challengePath), 3u);
    EXPECT_EQ(PostsOnDisk(), "0 waiting");

    // A social host that is neither https nor local is refused.
    EXPECT_EQ(Run("start", "http://social.example.com").status, 2);
}

TEST_F(LumeretToolTest, APostWaitingInAKilledProcessIsDeliveredOnceAfterTheRestart)
{
    // The server is down: the post fails twice and waits; the process is killed.
    int port = 0;
    {
        // The probe server exists just to find a free port. Its scope ends before the tool starts,
        // so the connection is refused during the first run, and the later server can take the
        // same port.
        LocalHttpServer probe([](const RecordedRequest&, ServerAnswer&) {});
        port = probe.Port();
    }
    const std::string baseUrl = "http://127.0.0.1:" + std::to_string(port);
    // The same signature constant fits another achievement because the signed text contains the
    // value 1 but not the achievement id.
    const std::string path =
        std::string("/lite/achievement_obtained?achievementID=ach_survivor&value=1&sig=") + kAchievementObtained;
    {
        std::vector<std::string> arguments = Arguments(baseUrl);
        for (const char* argument : {"--ui-activated", "--linger", "600", "post-achievement", "ach_survivor", "1"})
            arguments.push_back(argument);
        BackgroundTool tool(arguments);
        // The kill must come after this line has appeared; an earlier one could hit the process
        // before the post is reported as waiting, and the test would no longer be about a queued
        // post.
        ASSERT_TRUE(tool.WaitForOutput("result: " + baseUrl + path + " waiting")) << tool.Output();
        tool.Kill();
    }
    EXPECT_EQ(PostsOnDisk(), "1 waiting");

    // The server is back where it was: the next run delivers the post, once.
    LocalHttpServer server([](const RecordedRequest&, ServerAnswer& answer) { answer.body = "{}"; }, port);
    // The base URL with this port was given to the killed run, so a server on another port would
    // never see the waiting post.
    ASSERT_EQ(server.Port(), port);
    const ToolRun deliver = Run("deliver", baseUrl);
    EXPECT_EQ(deliver.status, 0) << deliver.output;
    EXPECT_TRUE(deliver.Has("result: " + baseUrl + path + " posted")) << deliver.output;
    EXPECT_EQ(Run("deliver", baseUrl).status, 0);
    EXPECT_EQ(CountRequests(server, path), 1u);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(PostsOnDisk(), "0 waiting");
}

TEST_F(LumeretToolTest, PostsEveryRecordKindAndFetchesAPage)
{
    LocalHttpServer server([](const RecordedRequest& request, ServerAnswer& answer) {
        if (request.path == "/lite/profile.luid")
            answer.body = R"({"meta": {"type": "uidesc", "timestamp": 1357000000},
                              "data": {"title": "Profile", "uitype": "groupedtable", "cache": "basedata",
                                       "groups": [{"title": "You", "items": [{"type": "text", "text": "Hello"}]}]}})";
    });
    const ToolRun token = Run("post-token 0abc00ff", server.BaseUrl());
    EXPECT_EQ(token.status, 0) << token.output;
    const ToolRun off = Run("post-token off", server.BaseUrl());
    EXPECT_EQ(off.status, 0) << off.output;
    const ToolRun analytics = Run("post-analytics analytics.luid", server.BaseUrl());
    EXPECT_EQ(analytics.status, 0) << analytics.output;
    const ToolRun player = Run(R"(post playerdata player.luid '{"goods": {"gem": 3}}')", server.BaseUrl());
    EXPECT_EQ(player.status, 0) << player.output;
    EXPECT_EQ(Run("post nosuchkind x.luid", server.BaseUrl()).status, 2);

    const std::vector<RecordedRequest> requests = server.Requests();
    // The runs follow one another, so the requests stand in the order of the commands. Four
    // requests for five commands also shows that the unknown kind was refused without contacting
    // the server.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, "/lumeret/apns_device_token.apns");
    EXPECT_EQ(requests[0].body, "0abc00ff");
    EXPECT_EQ(requests[1].path, "/lumeret/apns_off.apns");
    EXPECT_NE(requests[1].body.find(R"("type":"token")"), std::string::npos);
    EXPECT_EQ(requests[2].path, "/lite/analytics.luid");
    // With exceptions turned off, parse returns a discarded value for bad JSON, which is no
    // object, so the next line fails with the body as its message instead of throwing.
    const nlohmann::json body = nlohmann::json::parse(requests[2].body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << requests[2].body;
    EXPECT_EQ(body["meta"]["type"], "analytic");
    EXPECT_EQ(body["data"]["appid"], "Tessary-Velmo");
    EXPECT_EQ(body["data"]["analyticsversion"], 3);
    EXPECT_EQ(requests[3].path, "/lite/player.luid");
    EXPECT_EQ(nlohmann::json::parse(requests[3].body, nullptr, false)["data"]["goods"]["gem"], 3);

    const ToolRun fetch = Run("fetch profile.luid", server.BaseUrl());
    EXPECT_EQ(fetch.status, 0) << fetch.output;
    EXPECT_EQ(fetch.Line("fetch"), server.BaseUrl() + "/lite/profile.luid status 1");
    EXPECT_EQ(fetch.Line("title"), "Profile");
    EXPECT_EQ(fetch.Line("group 0"), "You (1 items)");
    // A "basedata" page is kept on disk for the next launch.
    const ToolRun queues = Run("show-queues");
    EXPECT_EQ(queues.Line("fetch cache"), "1 kept");
    EXPECT_EQ(queues.Line("cached"), "LMUIDescription " + server.BaseUrl() + "/lite/profile.luid");
    EXPECT_EQ(Run("fetch missing.luid", server.BaseUrl()).status, 1);
}

TEST_F(LumeretToolTest, AnalyticsPostsCarryTheSessionKeysAndTheirPostIndexMovesOnAcrossRuns)
{
    LocalHttpServer server([](const RecordedRequest&, ServerAnswer&) {});
    for (int run = 0; run < 2; ++run) {
        const ToolRun analytics = Run("post-analytics analytics.luid", server.BaseUrl());
        ASSERT_EQ(analytics.status, 0) << analytics.output;
    }
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const nlohmann::json body = nlohmann::json::parse(requests[size_t(run)].body, nullptr, false);
        ASSERT_TRUE(body.is_object());
        const nlohmann::json& data = body["data"];
        ASSERT_TRUE(data.contains("clientsessionid")) << data.dump();
        EXPECT_TRUE(data["clientsessionid"].is_string());
        ASSERT_TRUE(data.contains("lastsessionlength") && data.contains("minssincelast"));
        EXPECT_EQ(data["gamesession"], nlohmann::json({{"configuration", "none"}}));
        const nlohmann::json& extra = data["extrasessiondata"];
        // The first run must send 0 and the second 1. As these are separate processes, the second
        // can only know its number from what the first left on disk.
        EXPECT_EQ(extra["clientSessionPostIndex"], run);
        ASSERT_TRUE(extra.contains("clientSessionStartTimestamp"));
        EXPECT_LE(extra["clientSessionStartTimestamp"].get<double>(), extra["clientSessionTimestamp"].get<double>())
            << "no session starts in the future";
    }
    // Parsing may throw here, but the loop above has already left the test if either body was no
    // JSON object.
    const nlohmann::json first = nlohmann::json::parse(requests[0].body)["data"];
    EXPECT_EQ(first["clientsessionid"].get<std::string>().size(), 36u) << "the first run's own session";
    EXPECT_EQ(first["lastsessionlength"], -1) << "no earlier session";
    // The second run reports the first as an earlier session whose final
    // report was not made: its length is the minutes the first run clocked.
    const nlohmann::json second = nlohmann::json::parse(requests[1].body)["data"];
    EXPECT_EQ(second["extrasessiondata"]["clientSessionFinalPost"], true);
    EXPECT_EQ(second["extrasessiondata"]["currentSessionDuration"], 0) << "the first run clocked no whole minute";
}

TEST_F(LumeretToolTest, ReportValuesThatAreNoFiniteNumberAreRefusedBeforeAnythingIsQueued)
{
    LocalHttpServer server([](const RecordedRequest&, ServerAnswer& answer) { answer.body = "{}"; });
    // "1e999" is written like a number but overflows a double to infinity, "12x" has a rest behind
    // its number, and "-inf" begins with a dash yet must be reported as a bad value, not as an
    // unknown option.
    for (const char* value : {"nan", "NaN", "inf", "-inf", "infinity", "1e999", "12x"}) {
        for (const char* command : {"post-score lb_endless", "post-challenge-result c42"}) {
            // The interface counts as shown in these runs, so the missing requests cannot be
            // explained by reports that are merely held back.
            const ToolRun run = Run("--ui-activated " + std::string(command) + " " + value, server.BaseUrl());
            EXPECT_EQ(run.status, 2) << command << " " << value << "\n" << run.output;
            EXPECT_TRUE(run.Has("needs a finite number as its value, not \"" + std::string(value) + "\""))
                << run.output;
        }
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(PostsOnDisk(), "0 waiting");
}

// Many runs at once on one documents folder: each queue write holds the
// queue's lock and keeps the posts the other runs queued meanwhile.
TEST_F(LumeretToolTest, ConcurrentRunsOnOneDocumentsFolderKeepEveryQueuedPost)
{
    LocalHttpServer server([](const RecordedRequest&, ServerAnswer& answer) { answer.body = "{}"; });
    ASSERT_EQ(Run("start", server.BaseUrl()).status, 0);  // the user id exists before the runs race
    constexpr int kRuns = 50;
    std::vector<pid_t> runs;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    for (int i = 0; i < kRuns; ++i) {
        // Signed reports wait until the SDK's interface was shown: each stays queued.
        std::vector<std::string> arguments = Arguments(server.BaseUrl());
        // Each run posts its own value, 1 to 50, so a lost post can be named by its number and two
        // posts cannot be taken for one.
        arguments.insert(arguments.end(), {"post-score", "lb_race", std::to_string(i + 1)});
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ), 0);
        runs.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&quiet);
    // All runs must have ended before the queue is counted, or the count could be taken while some
    // are still writing.
    for (pid_t pid : runs) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "a held report answers 1";
    }
    const ToolRun queues = Run("show-queues");
    EXPECT_EQ(queues.Line("post queue"), std::to_string(kRuns) + " waiting") << queues.output;
    // The total alone would not reveal one post stored twice and another lost, so each value is
    // looked up. The "value=" before it and the decimals behind it keep 1 from matching 11:
    // "value=1.000000&" is not part of "value=11.000000&".
    for (int i = 1; i <= kRuns; ++i)
        EXPECT_TRUE(queues.Has("leaderboardID=lb_race&value=" + std::to_string(i) + ".000000&")) << i;
}

// The identity and login verbs against a local social host: a login refused
// and accepted (password from the standard input), remembered in a second
// application of the device, one identity shared by two applications and
// cleared, the A/B configuration fetched and then read from the keychain,
// hostile URLs and push payloads refused - and no secret in any output line.
TEST_F(LumeretToolTest, LogsInSharesTheIdentityAndFetchesTheConfigurationWithoutShowingSecrets)
{
    const std::string password = "pa55-w0rd-of-ada";
    const std::string sessionValue = "c0ffee5e55104";
    const std::string rememberValue = "7e7e7e7e7e";
    LocalHttpServer server([&](const RecordedRequest& request, ServerAnswer& answer) {
        answer.body = "{}";
        if (request.path == "/lite/j_spring_security_check") {
            // The password consists of letters, digits and hyphens, which form encoding leaves
            // unchanged, so it can be searched for in the body directly.
            const bool right = request.body.find("j_password=" + password) != std::string::npos;
            answer.status = right ? 200 : 401;
            if (right)
                answer.setCookies = {"JSESSIONID=" + sessionValue + "; Path=/",
                                     "SPRING_SECURITY_REMEMBER_ME_COOKIE=" + rememberValue + "; Max-Age=600; Path=/"};
        } else if (request.path.rfind("/lite/abconfigurations/request?sig=", 0) == 0) {
            // The configuration is a string that itself holds JSON, hence the escaped quotes; the
            // data line checked below shows it with one level of escaping removed.
            answer.body = R"({"meta": {"type": "configurationdata", "timestamp": 1}, "data": {"name": "variant_b",)"
                          R"( "type": "json", "configuration": "{\"startingGold\": 150}"}})";
        }
    });
    WriteHostFile(scratch_ / "wrong.txt", "guess\n");
    WriteHostFile(scratch_ / "password.txt", password + "\n");
    // Without "--quiet" the SDK's log lines reach allOutput as well, so the search for secrets
    // near the end covers them too.
    quiet_ = false;
    std::string allOutput;
    const auto run = [&](const std::string& arguments) {
        ToolRun result = Run(arguments, server.BaseUrl());
        allOutput += result.output;
        return result;
    };

    const ToolRun refused = run("login ada < '" + (scratch_ / "wrong.txt") + "'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.Line("login"), "refused");
    const ToolRun login = run("login ada < '" + (scratch_ / "password.txt") + "'");
    ASSERT_EQ(login.status, 0) << login.output;
    EXPECT_EQ(login.Line("login"), "succeeded");
    // The second application has its own documents folder but the same device folder, so the login
    // and the identity it sees did not come from its own documents.
    const std::string otherApp = "--documents '" + (scratch_ / "OtherApp") + "' ";
    EXPECT_EQ(run(otherApp + "logged-in").Line("logged-in"), "yes");

    const ToolRun first = run("--icloud identity share");
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string uuid = first.Line("identity");
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(first.Line("header uuid"), uuid);
    const ToolRun second = run(otherApp + "identity share");
    EXPECT_EQ(second.Line("identity"), uuid) << second.output;
    const ToolRun shown = run(otherApp + "identity show");
    EXPECT_TRUE(shown.Has("LMLocalDataSharingStore: uuid " + uuid + " token none")) << shown.output;
    EXPECT_TRUE(shown.Has("LMCloudDataSharingStore: uuid " + uuid + " token none")) << shown.output;
    EXPECT_TRUE(shown.Has("LMKeychainDataSharingStore: uuid " + uuid + " token <set>")) << shown.output;

    const ToolRun fetched = run("abconfig");
    ASSERT_EQ(fetched.status, 0) << fetched.output;
    EXPECT_EQ(fetched.Line("configuration"), "variant_b");
    EXPECT_EQ(fetched.Line("source"), "downloaded");
    EXPECT_EQ(fetched.Line("data"), R"({"startingGold": 150})");
    // The server would answer this request just as before, so the source line is what tells the
    // stored configuration from a new download.
    const ToolRun cached = run("abconfig");
    EXPECT_EQ(cached.Line("source"), "keychain cache");
    EXPECT_EQ(cached.Line("configuration"), "variant_b");

    // The escapes must survive: "1%26x%3D2" stands for "1&x=2", and decoding it on the way would
    // turn one parameter into two, challengeID=1 and x=2.
    EXPECT_EQ(run("open-url 'tessary://specific_challenge.luid?challengeID=1%26x%3D2'").Line("open-url"),
              server.BaseUrl() + "/lite/specific_challenge.luid?challengeID=1%26x%3D2 on challengestab");
    EXPECT_EQ(run("open-url 'https://evil.example/lite/specific_challenge.luid'").Line("open-url"), "refused");
    const ToolRun push = run("push-receive '{\"href\": \"javascript:alert(1)\", \"aps\": {\"alert\": \"x\"}}'");
    EXPECT_EQ(push.Line("title"), "Incoming Challenge") << push.output;

    const ToolRun cleared = run(otherApp + "identity clear");
    EXPECT_EQ(cleared.Line("identity"), "cleared");
    // The identity was cleared from the second application, and the first one is asked here, so
    // the login has ended for both.
    EXPECT_EQ(run("logged-in").Line("logged-in"), "no");

    // The runs' SDK log lines are in the output: no secret among them.
    for (const std::string& secret : {password, sessionValue, rememberValue, std::string(kSecretKey)})
        EXPECT_EQ(allOutput.find(secret), std::string::npos) << secret;
    const ToolRun start = run("start");
    EXPECT_EQ(start.Line("header: x-lumeret-secret"), "<hidden>");
}
