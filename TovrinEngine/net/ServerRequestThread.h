#pragma once
// ServerRequestThread: the engine's command thread for requests to the game's
// server. It exists for the whole program and runs only when the game
// delegate asks for it (GameDelegate::UsesServerRequests; the Game starts it
// at its initialisation and stops it at its close, which returns at once for
// a thread that never started). Its name is "ServerRequestThread", its queue
// 8192 bytes for one producer, and it waits for messages without a time-out.
//
// Requests (message 6, PostRequest): a GET of an address, sent through the
// transport the platform provides (ServerTransport, installed before Start).
// Every answer is checked before anyone sees it: at most kMaxAnswerBytes,
// within the time limit, a 2xx status, and a body that ParseServerAnswer
// takes (a JSON object with a text "status"). A request that fails gets an
// answer too, with the reason; nothing outside ends the thread. Answers wait
// in the answer list until the application thread takes them (TakeAnswers).
//
// Stop cancels a request in flight (the transport looks at the cancel flag
// while it waits) before the thread ends.
//
// Threads: PostRequest, TakeAnswers, Start, Stop: the application thread (the
// one producer). Requests are served on the thread itself.

#include "core/threads/CommandThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

enum class ServerAnswerStatus {
    Ok,
    Refused,  // no connection, or the server answered an error status
    TimedOut,
    TooLarge,
    Malformed,  // the body is not an answer
    Cancelled,
    NoTransport,
};

const char* ServerAnswerStatusName(ServerAnswerStatus status);

// What a request's answer says, once checked.
struct ServerAnswerRecord {
    std::string status;   // the answer's "status"
    std::string message;  // its "message", when given
};

// Takes a body: a JSON object (nested at most 16 deep) of at most
// kMaxAnswerBytes with a text "status" of at most 64 characters and,
// optionally, a text "message" of at most 1024. False for anything else.
bool ParseServerAnswer(const std::string& body, ServerAnswerRecord& out);

struct ServerAnswer {
    uint32_t requestId = 0;
    ServerAnswerStatus status = ServerAnswerStatus::NoTransport;
    long httpStatus = 0;
    ServerAnswerRecord record;  // when Ok
};

// The platform's way to the server (the game installs one over libcurl).
class ServerTransport {
public:
    enum class Result { Ok, Refused, TimedOut, TooLarge, Cancelled };
    virtual ~ServerTransport() = default;
    // Called on the request thread. body holds at most maxBytes.
    virtual Result Get(const std::string& url, uint32_t maxBytes, double timeoutSeconds,
                       const std::atomic<bool>& cancel, long& httpStatus, std::string& body) = 0;
};

class ServerRequestThread : public CommandThread {
public:
    static constexpr uint32_t kMaxAnswerBytes = 64 * 1024;
    static constexpr uint32_t kMaxUrlBytes = 2048;
    static constexpr uint32_t kMaxWaitingAnswers = 256;
    enum : uint32_t { MESSAGE_REQUEST = MESSAGE_FIRST_CUSTOM };

    ServerRequestThread();
    ~ServerRequestThread() override;

    // Before Start. Null: requests are answered NoTransport.
    void SetTransport(ServerTransport* transport) { transport_ = transport; }
    void SetTimeoutSeconds(double seconds) { timeoutSeconds_ = seconds; }

    bool Start() override;
    void Stop() override;

    // False (nothing queued, logged) when the thread is not running or the
    // address is empty or longer than kMaxUrlBytes.
    bool PostRequest(uint32_t requestId, const std::string& url);
    // The answers that arrived, in order; the list is then empty. At most
    // kMaxWaitingAnswers wait: beyond that the oldest is dropped (logged).
    std::vector<ServerAnswer> TakeAnswers();

protected:
    void OnStart() override;
    void OnStop() override;
    bool HandleMessage(uint32_t id, CommandQueue& reader) override;

private:
    ServerAnswer Serve(uint32_t requestId, const std::string& url);

    ServerTransport* transport_ = nullptr;
    double timeoutSeconds_ = 10.0;
    std::atomic<bool> cancel_{false};
    std::mutex answersLock_;
    std::deque<ServerAnswer> answers_;
};

// The engine's one instance.
extern ServerRequestThread gServerRequestThread;
