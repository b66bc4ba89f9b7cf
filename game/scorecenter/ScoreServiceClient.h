#pragma once
// ScoreServiceClient: executes the score centre's requests against the
// score service through a transport, on a worker thread of its own, and
// writes the answers where the requests keep them.
//
// Poll (application thread, once per frame) looks at every attached
// request: an entry a queue request has taken (achievements, leaderboards)
// or the new work of a request without a queue (profile, friends,
// challenges: each operation that starts work) goes to the worker as one
// GET; an answer that came back is written into its request (achievements'
// shares, scores with the more-entries flag, the value answer, the
// profile's status and stored texts, friends through AddFriend, search
// results, the challenges' entries into list A and the history's
// contestants through AddContestant), then MarkReady (queue requests) or
// MarkDone. A failed call leaves its request waiting (the tab's time-out
// reports it) and makes the service unreachable until an answer comes
// again; its work is not sent again. An answer for a request that was
// detached meanwhile, or for work the request has replaced since, is
// dropped. The profile's stored texts are asked for once when the request
// is attached.
//
// Service texts (one record per line, fields separated by tabs):
//   /v1/achievements                 id, percent (0-100)
//   /v1/scores?board=B&mode=M&count=N  first line "more", 0 or 1; then
//                                    rank, score, device user (0/1), name
//   /v1/submit?board=B&score=S       nothing
//   /v1/value?value=V                "1" or "0"
//   /v1/profile                      name, e-mail (the stored texts)
//   /v1/profile/update?name=N&email=E  the status number
//   /v1/friends                      name, e-mail
//   /v1/friends/search?text=T        name, e-mail (the players found)
//   /v1/friends/add?name=N&email=E   the friends list, as /v1/friends
//   /v1/friends/remove?name=N&email=E  the same
//   /v1/challenges?list=L            L open, direct or opponents: name,
//                                    points; L history: contender, points,
//                                    contestant, points
//   /v1/challenges/confirm?kind=K&name=N  nothing (K: opponent, random,
//                                    direct, open, history or rematch)
//
// Threads: the public operations on the application thread; the transport
// is called on the worker thread, which talks to it only through the two
// queues.

#include "game/scorecenter/ScoreServiceConnection.h"
#include "game/scorecenter/ScoreServiceTransport.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScoreServiceClient : public ScoreServiceConnection {
public:
    explicit ScoreServiceClient(std::unique_ptr<ScoreServiceTransport> transport);
    ~ScoreServiceClient() override;
    ScoreServiceClient(const ScoreServiceClient&) = delete;
    ScoreServiceClient& operator=(const ScoreServiceClient&) = delete;

    // --- ScoreServiceConnection ---------------------------------------------------------------
    bool IsReachable() const override { return reachable_; }
    bool IsReady() const override { return reachable_; }
    void Begin(ScoreServiceRequest& request) override;
    void Attach(ScoreServiceRequest& request) override;
    void Detach(ScoreServiceRequest& request) override;
    void Poll() override;

    // Waits until the worker has answered every call sent so far (tests and
    // the shutdown; the answers are written by the next Poll).
    void Sync();
    uint32_t GetCallsSent() const { return callsSent_; }
    uint32_t GetCallsFailed() const { return callsFailed_; }

    // Percent-encodes a query value (UTF-8).
    static std::string Encode(const std::string& text);
    static std::string Utf8(const char16_t* text);

    using Records = std::vector<std::vector<std::string>>;
    // The most records of one answer a list takes, whatever the service
    // sends; a list of scores takes the count it asked for.
    static constexpr uint32_t kMaxListRecords = 1000;

private:
    struct Watched {
        ScoreServiceRequest* request = nullptr;
        uint32_t serial = 0;       // tells the request's answers apart from an earlier one's
        uint32_t entriesSent = 0;  // entries (queue requests) or pieces of work sent so far
        bool inFlight = false;
        bool profileLoaded = false;  // the profile's stored texts were asked for
    };
    // The entry kind of the profile's load (the work of the requests
    // without a queue is told by its number, 1 and up).
    static constexpr int32_t kProfileLoad = -1;
    struct Call {
        uint32_t serial = 0;
        std::string target;
        int32_t entryKind = 0;
        uint32_t limit = kMaxListRecords;  // records of the answer taken at most
        ScoreServiceReply reply;
    };

    Watched* Find(ScoreServiceRequest& request);
    void Send(Watched& watched, std::string target, int32_t entryKind = 0, uint32_t limit = kMaxListRecords);
    void Apply(Watched& watched, const Call& call);
    void SendPlayerWork(Watched& watched);
    void ApplyPlayerWork(Watched& watched, const Call& call, const Records& records);
    void Run();

    std::unique_ptr<ScoreServiceTransport> transport_;
    std::vector<Watched> watched_;
    uint32_t nextSerial_ = 1;
    uint32_t callsSent_ = 0;
    uint32_t callsFailed_ = 0;
    bool reachable_ = true;

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Call> calls_;
    std::deque<Call> answers_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;
};
