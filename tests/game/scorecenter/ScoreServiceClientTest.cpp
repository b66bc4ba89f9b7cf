// The score service client against the demo score service on a local server
// (a port the system picks, over a scratch game services database): each
// request's entries go out one at a time as the request takes them, and
// the answers land in the request's lists and flags. A refused call leaves
// its request waiting, is not sent again and makes the service unreachable.

#include "engine/core/files/TestSupport.h"

#include "DemoScoreService.h"

#include "game/scorecenter/HttpScoreServiceTransport.h"
#include "game/scorecenter/ScoreServiceAchievementsConfig.h"
#include "game/scorecenter/ScoreServiceClient.h"
#include "game/scorecenter/ScoreServiceLeaderboardsConfig.h"
#include "game/scorecenter/ScoreServicePlayerRequests.h"

#include "platform/services/GameServices.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kGameId = "test-game";
constexpr const char* kSecret = "test-secret";

std::u16string Units(const char16_t* text)
{
    return text ? std::u16string(text) : std::u16string();
}

class ScoreServiceClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The player's own records, as a played mission leaves them.
        GameServices services(GameServices::DefaultPath(folder_.Path()));
        ASSERT_TRUE(services.Open());
        int code = 0;
        std::string text;
        ASSERT_TRUE(services.Authenticate(code, text));
        ASSERT_TRUE(services.ReportAchievement("MilitaryNurse", 89.5, code, text));
        ASSERT_TRUE(services.ReportAchievement("Repairman", 100.0, code, text));
        ASSERT_TRUE(services.ReportScore("Campaign", 30000, code, text));

        DemoScoreService::DemoData data;
        data.rivals = {{"Kestrel", {{"Campaign", 48000}}},
                       {"Fen", {{"Campaign", 12000}}},
                       {"Tern", {{"Other", 5}}},
                       {"Pike & Shot", {{"Other", 7}}}};
        data.friends = {{"Kestrel", "k@example.org", 0, false}};
        data.challengers = {{"Fen", "", 12000, false}, {"Kestrel", "", 48000, true}};
        service_ =
            std::make_unique<DemoScoreService>(GameServices::DefaultPath(folder_.Path()), data, kGameId, kSecret);
        service_->Mount(server_, nullptr);
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    void TearDown() override
    {
        client_.reset();
        while (!server_.is_running())
            std::this_thread::yield();
        server_.stop();
        thread_.join();
    }

    ScoreServiceClient& Client(const char* secret = kSecret)
    {
        client_ = std::make_unique<ScoreServiceClient>(
            std::make_unique<HttpScoreServiceTransport>("http://127.0.0.1:" + std::to_string(port_), kGameId, secret));
        return *client_;
    }
    // The tab's side and the client's, a frame at a time, until the request
    // is done (at most frames).
    bool Drive(ScoreServiceRequest& request, int frames = 20)
    {
        for (int i = 0; i < frames && !request.IsDone(); ++i) {
            request.Update();
            client_->Poll();
            client_->Sync();
        }
        return request.IsDone();
    }

    testsupport::ScratchFolder folder_;
    std::unique_ptr<DemoScoreService> service_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::unique_ptr<ScoreServiceClient> client_;
};

TEST_F(ScoreServiceClientTest, AchievementsGetTheirSharesAndUnlockedFlags)
{
    ScoreServiceAchievementsConfig request{ScoreServiceAchievementsConfig::NoFile{}};
    for (const char* id : {"Repairman", "MilitaryNurse", "FirstBlood"}) {
        auto* data = new AchievementsData();
        data->achievementId = id;
        data->unlocked = true;  // stale: the answer decides
        request.GetParams().achievements.Add(data);
    }
    request.GetParams().achievements.Add(nullptr);
    ScoreServiceClient& client = Client();
    client.Attach(request);
    client.Begin(request);
    ASSERT_FALSE(request.IsDone());
    ASSERT_TRUE(Drive(request));
    EXPECT_EQ(client.GetCallsSent(), 1u);
    EXPECT_TRUE(request.FindAchievement("Repairman")->unlocked);
    EXPECT_EQ(request.FindAchievement("Repairman")->percent, 100u);
    EXPECT_FALSE(request.FindAchievement("MilitaryNurse")->unlocked);
    EXPECT_EQ(request.FindAchievement("MilitaryNurse")->percent, 89u);
    EXPECT_FALSE(request.FindAchievement("FirstBlood")->unlocked) << "not reported: locked";
    EXPECT_TRUE(client.IsReachable());
}

TEST_F(ScoreServiceClientTest, LeaderboardEntriesGoOutOneAtATimeAndFillTheResults)
{
    ScoreServiceLeaderboardsConfig request{ScoreServiceLeaderboardsConfig::NoFile{}};
    auto* board = new LeaderboardData();
    board->name = "Campaign";
    request.GetParams().leaderboards.Add(board);
    ScoreServiceClient& client = Client();
    client.Attach(request);

    request.QueueScoresRequest(0, 0, 2);
    ASSERT_TRUE(Drive(request));
    ASSERT_EQ(request.GetResults().size(), 2u);
    EXPECT_EQ(Units(request.GetResults()[0].playerName), u"Kestrel");
    EXPECT_EQ(request.GetResults()[0].rank, 1u);
    EXPECT_EQ(request.GetResults()[1].score, 30000u);
    EXPECT_EQ(request.GetResults()[1].deviceUser, 1);
    EXPECT_TRUE(request.IsMoreAvailable()) << "Fen is past the two loaded";

    // A submission goes before the load queued with it; the load sees it.
    request.QueueScoresRequest(0, 0, 50);
    request.SubmitScore(60000, 0);
    request.QueueValueRequest(1);
    ASSERT_TRUE(Drive(request));
    EXPECT_EQ(client.GetCallsSent(), 4u);
    ASSERT_EQ(request.GetResults().size(), 3u);
    EXPECT_EQ(request.GetResults()[0].score, 60000u);
    EXPECT_EQ(request.GetResults()[0].deviceUser, 1);
    EXPECT_FALSE(request.IsMoreAvailable());
    EXPECT_TRUE(request.GetValueAnswer());
}

std::vector<std::u16string> Names(const std::vector<ScoreServicePlayerRecord>& list)
{
    std::vector<std::u16string> names;
    for (const ScoreServicePlayerRecord& record : list)
        names.push_back(record.name);
    return names;
}

std::vector<int32_t> Values(const std::vector<ScoreServicePlayerRecord>& list)
{
    std::vector<int32_t> values;
    for (const ScoreServicePlayerRecord& record : list)
        values.push_back(record.value);
    return values;
}

TEST_F(ScoreServiceClientTest, ProfileUpdatesAnswerTheirStatusAndTheStoredTextsComeBack)
{
    ScoreServiceClient& client = Client();
    ScoreServiceProfileRequest profile;
    client.Attach(profile);
    client.Poll();  // the stored texts are asked for: none yet
    client.Sync();
    client.Poll();
    EXPECT_EQ(Units(profile.GetName()), u"");

    // Table: the profile's texts and the status the service gives them;
    // only the accepted one is stored.
    const struct {
        const char16_t* name;
        const char16_t* email;
        uint32_t status;
    } profiles[] = {{u"Ann \u00e9 & co", u"ann@example.org", 0},
                    {u"", u"x@y", 16},
                    {u"Ann", u"no-at-sign", 2},
                    {u"Kestrel", u"k@example.org", 4}};
    for (const auto& row : profiles) {
        profile.SetProfile(row.name, row.email);
        ASSERT_TRUE(Drive(profile));
        EXPECT_EQ(profile.GetStatus(), row.status) << std::string(row.email, row.email + 3);
    }

    // The next start of the score centre finds the accepted texts.
    ScoreServiceClient& next = Client();
    ScoreServiceProfileRequest reopened;
    next.Attach(reopened);
    next.Poll();
    next.Sync();
    next.Poll();
    EXPECT_EQ(Units(reopened.GetName()), u"Ann \u00e9 & co");
    EXPECT_EQ(Units(reopened.GetEmail()), u"ann@example.org");
    EXPECT_TRUE(reopened.IsDone());
    EXPECT_EQ(next.GetCallsSent(), 1u) << "loading the texts starts no update";
}

TEST_F(ScoreServiceClientTest, FriendsReloadSearchAddAndRemove)
{
    ScoreServiceClient& client = Client();
    ScoreServiceFriendsRequest friends;
    client.Attach(friends);

    friends.Reset();
    ASSERT_TRUE(Drive(friends));
    EXPECT_EQ(Names(friends.GetFriends()), std::vector<std::u16string>{u"Kestrel"});
    EXPECT_EQ(Units(friends.GetFriends()[0].email), u"k@example.org");

    // Table: the search text (sent as the player typed it, letter case
    // aside) and the players found; each is listed once.
    const struct {
        const char16_t* text;
        std::vector<std::u16string> found;
    } searches[] = {{u"FE", {u"Fen"}},
                    {u"example.org", {u"Kestrel"}},
                    {u"e", {u"Kestrel", u"Fen", u"Tern", u"Pike & Shot"}},
                    {u"& s", {u"Pike & Shot"}},
                    {u"nobody", {}}};
    for (const auto& row : searches) {
        friends.Search(row.text);
        ASSERT_TRUE(Drive(friends));
        EXPECT_EQ(Names(friends.GetSearchResults()), row.found) << std::string(row.text, row.text + 2);
        EXPECT_EQ(Names(friends.GetFriends()), std::vector<std::u16string>{u"Kestrel"}) << "a search keeps the friends";
    }

    friends.Search(u"e");
    ASSERT_TRUE(Drive(friends));
    EXPECT_TRUE(friends.IsAlreadyFriend(0));
    EXPECT_FALSE(friends.IsAlreadyFriend(1));
    friends.BeginAdd(1);  // Fen
    ASSERT_TRUE(Drive(friends));
    EXPECT_EQ(Names(friends.GetFriends()), (std::vector<std::u16string>{u"Kestrel", u"Fen"}));
    EXPECT_TRUE(friends.IsAlreadyFriend(1)) << "the added result now shows as a friend";

    friends.BeginRemove(0);  // Kestrel
    ASSERT_TRUE(Drive(friends));
    EXPECT_EQ(Names(friends.GetFriends()), std::vector<std::u16string>{u"Fen"});
    friends.Reset();
    ASSERT_TRUE(Drive(friends));
    EXPECT_EQ(Names(friends.GetFriends()), std::vector<std::u16string>{u"Fen"}) << "the service kept the change";

    // An index that names nobody asks the service nothing.
    const uint32_t sent = client.GetCallsSent();
    friends.BeginRemove(5);
    EXPECT_FALSE(friends.IsDone());
    ASSERT_TRUE(Drive(friends));
    EXPECT_EQ(client.GetCallsSent(), sent);
    EXPECT_EQ(Names(friends.GetFriends()), std::vector<std::u16string>{u"Fen"});
}

TEST_F(ScoreServiceClientTest, AnswerToReplacedWorkIsDroppedAndTheNewWorkGoesOut)
{
    ScoreServiceClient& client = Client();
    ScoreServiceFriendsRequest friends;
    client.Attach(friends);
    friends.Search(u"Kes");
    client.Poll();  // the first search is out
    friends.Search(u"Tern");
    ASSERT_TRUE(Drive(friends));
    EXPECT_EQ(Names(friends.GetSearchResults()), std::vector<std::u16string>{u"Tern"});
    EXPECT_EQ(client.GetCallsSent(), 2u);
}

TEST_F(ScoreServiceClientTest, ChallengesFillListAAndTheHistoryListB)
{
    ScoreServiceClient& client = Client();
    ScoreServiceChallengesRequest challenges;
    client.Attach(challenges);

    // Table: the list asked for, then what list A holds.
    const struct {
        void (ScoreServiceChallengesRequest::*list)();
        std::vector<std::u16string> names;
        std::vector<int32_t> points;
    } lists[] = {{&ScoreServiceChallengesRequest::ListOpenChallenges, {u"Fen"}, {12000}},
                 {&ScoreServiceChallengesRequest::ListDirectChallenges, {u"Kestrel"}, {48000}},
                 {&ScoreServiceChallengesRequest::ListOpponents,
                  {u"Kestrel", u"Fen", u"Tern", u"Pike & Shot"},
                  {48000, 12000, 5, 7}},
                 {&ScoreServiceChallengesRequest::ListHistory, {}, {}}};
    for (const auto& row : lists) {
        (challenges.*row.list)();
        ASSERT_TRUE(Drive(challenges));
        EXPECT_EQ(Names(challenges.GetListA()), row.names);
        EXPECT_EQ(Values(challenges.GetListA()), row.points);
        EXPECT_TRUE(challenges.GetListB().empty());
    }

    // The open challenge picked on the main page is confirmed by its name,
    // though Confirm sets the selections back to none.
    challenges.ListOpenChallenges();
    ASSERT_TRUE(Drive(challenges));
    challenges.SetSelectedOpenChallenge(0);
    challenges.Confirm();
    EXPECT_EQ(challenges.GetSelectedOpenChallenge(), ScoreServiceChallengesRequest::kNone);
    ASSERT_TRUE(Drive(challenges));
    challenges.ListHistory();
    ASSERT_TRUE(Drive(challenges));
    EXPECT_EQ(Names(challenges.GetListA()), std::vector<std::u16string>{u"You"});
    EXPECT_EQ(Names(challenges.GetListB()), std::vector<std::u16string>{u"Fen"});
    EXPECT_EQ(challenges.GetOwnPoints(), 0);
    EXPECT_EQ(challenges.GetOpponentPoints(), 12000);

    // A rematch challenges the history's first contestant again.
    challenges.Rematch();
    challenges.Confirm();
    ASSERT_TRUE(Drive(challenges));
    challenges.ListHistory();
    ASSERT_TRUE(Drive(challenges));
    EXPECT_EQ(Names(challenges.GetListB()), (std::vector<std::u16string>{u"Fen", u"Fen"}));
}

TEST_F(ScoreServiceClientTest, RefusedCallLeavesTheRequestWaitingAndIsNotSentAgain)
{
    ScoreServiceClient& client = Client("wrong secret");
    ScoreServiceLeaderboardsConfig request{ScoreServiceLeaderboardsConfig::NoFile{}};
    client.Attach(request);
    request.QueueScoresRequest(0, 0, 50);
    EXPECT_FALSE(Drive(request, 10));
    EXPECT_EQ(client.GetCallsSent(), 1u);
    EXPECT_EQ(client.GetCallsFailed(), 1u);
    EXPECT_FALSE(client.IsReachable());
    EXPECT_FALSE(request.IsReady()) << "the entry waits for an answer that never comes";

    ScoreServiceFriendsRequest friends;
    client.Attach(friends);
    friends.Reset();
    EXPECT_FALSE(Drive(friends, 10));
    EXPECT_EQ(client.GetCallsSent(), 2u) << "a request without a queue is not asked again either";
    friends.Search(u"Kes");
    EXPECT_FALSE(Drive(friends, 10));
    EXPECT_EQ(client.GetCallsSent(), 3u) << "new work goes out";
}

// A refused profile update and friend search are logged without the
// player's name or e-mail address.
TEST_F(ScoreServiceClientTest, FailedCallsLogNoPersonalData)
{
    testsupport::ConsoleCapture log;
    ScoreServiceClient& client = Client("wrong secret");
    ScoreServiceProfileRequest profile;
    client.Attach(profile);
    profile.SetProfile(u"Ada Quill", u"ada.quill@example.org");
    EXPECT_FALSE(Drive(profile, 5));
    ScoreServiceFriendsRequest friends;
    client.Attach(friends);
    friends.Search(u"Kestrel");
    EXPECT_FALSE(Drive(friends, 5));
    EXPECT_GE(client.GetCallsFailed(), 2u);
    EXPECT_TRUE(log.Contains("ScoreServiceClient: /v1/profile/update failed (status 403)")) << log.Matching("");
    for (const char* personal : {"Ada", "Quill", "ada.", "example.org", "Kestrel"})
        EXPECT_FALSE(log.Contains(personal)) << personal << " in:\n" << log.Matching("");
}

TEST_F(ScoreServiceClientTest, AnswerForADetachedRequestIsDropped)
{
    ScoreServiceClient& client = Client();
    auto friends = std::make_unique<ScoreServiceFriendsRequest>();
    client.Attach(*friends);
    friends->Reset();
    client.Poll();  // sent
    client.Detach(*friends);
    friends.reset();
    client.Sync();
    client.Poll();  // the answer finds no request
    EXPECT_EQ(client.GetCallsSent(), 1u);
    EXPECT_EQ(client.GetCallsFailed(), 0u);
}

TEST(ScoreServiceTransportTest, OnlyPlainHttpAddressesAreUsable)
{
    const struct {
        const char* address;
        bool usable;
    } table[] = {{"http://127.0.0.1:8080", true}, {"http://localhost", true},
                 {"http://host:0", false},        {"http://host:99999", false},
                 {"https://host", false},         {"http://", false},
                 {"http://host/path", false},     {"", false},
                 {"http://host:12x", false}};
    for (const auto& row : table)
        EXPECT_EQ(HttpScoreServiceTransport(row.address, "id", "secret").IsUsable(), row.usable) << row.address;
}

// A service that answers every list with far more records than asked for.
class OverflowingTransport : public ScoreServiceTransport {
public:
    ScoreServiceReply Get(const std::string& target) override
    {
        ScoreServiceReply reply;
        reply.ok = true;
        reply.status = 200;
        if (target.rfind("/v1/scores", 0) == 0)
            reply.body = "more\t0\n";
        for (int i = 1; i <= 2000; ++i)
            reply.body += target.rfind("/v1/scores", 0) == 0
                              ? std::to_string(i) + "\t" + std::to_string(5000 - i) + "\t0\tP\n"
                              : "P" + std::to_string(i) + "\tp@q\n";
        return reply;
    }
};

// A list takes what it asked for, not the service's whole answer: the
// scores the count asked for (and more are said to be there), other lists
// their bound at most.
TEST(ScoreServiceListsTest, AListTakesAPageNotTheServicesWholeAnswer)
{
    ScoreServiceClient client(std::make_unique<OverflowingTransport>());
    ScoreServiceLeaderboardsConfig scores{ScoreServiceLeaderboardsConfig::NoFile{}};
    client.Attach(scores);
    scores.QueueScoresRequest(0, 0, 25);
    for (int i = 0; i < 6; ++i) {
        scores.Update();
        client.Poll();
        client.Sync();
    }
    EXPECT_EQ(client.GetCallsSent(), 1u);
    EXPECT_EQ(scores.GetResults().size(), 25u);
    EXPECT_TRUE(scores.IsMoreAvailable());

    ScoreServiceFriendsRequest friends;
    client.Attach(friends);
    friends.Reset();
    for (int i = 0; i < 10 && !friends.IsDone(); ++i) {
        friends.Update();
        client.Poll();
        client.Sync();
    }
    ASSERT_TRUE(friends.IsDone());
    EXPECT_EQ(friends.GetFriends().size(), size_t(ScoreServiceClient::kMaxListRecords));
}

// A host that takes a request and answers it a byte at a time, each byte
// within the client's read time-out, an answer that would take minutes.
class TricklingHost {
public:
    explicit TricklingHost(int millisecondsPerByte) : interval_(millisecondsPerByte)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TricklingHost()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Waits until a request has arrived.
    void AwaitRequest()
    {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return requested_; });
    }
    // Waits until the answer ended; whether the client went away before it was whole.
    bool ClientLeft()
    {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return ended_; });
        return clientLeft_;
    }

private:
    void Serve()
    {
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0)
            return;
        std::string request;
        char buffer[512];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            requested_ = true;
        }
        wake_.notify_all();
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'x');
        for (char byte : answer) {
            if (send(connection, &byte, 1, MSG_NOSIGNAL) != 1)
                break;
            // The pause between bytes, cut short when the client hangs up.
            pollfd watch{connection, POLLIN, 0};
            if (poll(&watch, 1, interval_) > 0 && recv(connection, buffer, sizeof(buffer), 0) <= 0)
                break;
            std::lock_guard<std::mutex> hold(lock_);
            if (stop_)
                break;
        }
        close(connection);
        {
            std::lock_guard<std::mutex> hold(lock_);
            clientLeft_ = !stop_;
            ended_ = true;
        }
        wake_.notify_all();
    }

    int interval_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool clientLeft_ = false;
    bool ended_ = false;
    bool stop_ = false;
};

// A trickled answer ends at the call's deadline, though no read ever waits
// long enough to time out.
TEST(ScoreServiceTransportTest, ATrickledAnswerEndsAtTheCallsDeadline)
{
    TricklingHost host(50);
    HttpScoreServiceTransport transport(host.Address(), "id", "secret");
    transport.SetDeadline(std::chrono::milliseconds(600));
    const ScoreServiceReply reply = transport.Get("/v1/achievements");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "no whole answer within 600 ms");
    EXPECT_TRUE(host.ClientLeft());
}

// The client's end (the game's exit) cancels a call in progress at once,
// however long its host would take: the test's time-out is the bound.
TEST(ScoreServiceTransportTest, TheClientsEndCancelsACallInProgress)
{
    TricklingHost host(3000);
    auto client = std::make_unique<ScoreServiceClient>(
        std::make_unique<HttpScoreServiceTransport>(host.Address(), "id", "secret"));
    ScoreServiceFriendsRequest friends;
    client->Attach(friends);
    friends.Reset();
    client->Poll();  // sent
    host.AwaitRequest();
    client->Detach(friends);
    client.reset();
    EXPECT_TRUE(host.ClientLeft());
}

}  // namespace
