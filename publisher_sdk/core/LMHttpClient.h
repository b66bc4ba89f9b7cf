#pragma once
// The SDK's HTTP exchanges, through libcurl. A request (method, absolute URL,
// headers in order, body) gives a response (HTTP status, the final URL, the
// body) or a failure text. Only "https" is spoken, and plain "http" only to a
// loopback host (local test servers); server certificates are checked as
// the system's trust store says. A redirect is followed only within the same
// scheme, host and port: the SDK's identifying headers never go to another
// host. Answers are capped at kMaxResponseBytes.
//
// Start runs an exchange on one of the client's worker threads (up to
// kMaxConcurrentExchanges at once, so a slow answer holds no other exchange
// back) and hands the response to the main queue
// (platform/services/MainQueue.h); Perform runs it on the calling thread,
// which must not be the main thread. The shared client's workers stop at
// Shutdown (exchanges in progress are cut short).
//
// Connections are kept: an exchange borrows one of the client's transfer
// handles and gives it back when it ends, and the handle keeps its open
// connections (keep-alive) for the next exchange to the same scheme, host
// and port, so a stream of requests to the SDK's server pays for one
// connect (and one TLS handshake), not one each. Every exchange sets all of
// its limits and checks afresh on the borrowed handle. A connection is kept
// only for a burst: once its handle has been idle for kKeepIdle it is
// closed, so a server that stops (a local test server waits for its
// open connections to end) is not held up by one this client no longer
// uses. Shutdown and the client's end close the kept connections at once.
//
// The client's sockets send at once (TCP_NODELAY) and acknowledge what
// arrives at once: a host that writes its answer in two pieces without
// TCP_NODELAY holds the second until the first is acknowledged, and on a
// kept connection the kernel would delay that acknowledgement by up to 40 ms.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct LMHttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // False: a redirect answer is handed back as it is (its address in the
    // response's location), whatever host it names.
    bool followRedirects = true;

    // Sets a header, replacing any earlier value of that name (names compare
    // without regard to case). A value with a CR, LF or NUL is refused (logged).
    void SetHeader(const std::string& name, const std::string& value);
    // The value, or nothing.
    std::optional<std::string> Header(const std::string& name) const;
};

struct LMHttpResponse {
    bool completed = false;  // an answer arrived (whatever its status)
    int status = 0;          // the HTTP status; 0 without one (kept when the answer broke off)
    std::string finalUrl;    // after same-host redirects
    std::string location;    // the address a redirect answer named (a refused or unfollowed one)
    std::string body;
    std::string error;  // why no answer arrived, or why a redirect was refused
    // The answer can never be taken, so trying again cannot help: a redirect
    // to another host, or an answer over kMaxResponseBytes.
    bool final = false;
    // The "Set-Cookie" header values of every answer on the way (redirects
    // stay on one host), in order.
    std::vector<std::string> setCookies;
};

// The parts of an absolute URL the SDK checks.
struct LMUrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case
    int port = 0;        // 0: the scheme's default
};

namespace LMUrl {

// False for text that is not an absolute http or https URL.
bool Parse(const std::string& url, LMUrlParts& parts);
bool IsLoopbackHost(const std::string& host);
// https, or http to a loopback host.
bool IsAllowedTransport(const LMUrlParts& parts);
// The same scheme, host and port (a missing port as the scheme's default).
bool SameOrigin(const LMUrlParts& a, const LMUrlParts& b);
// An absolute http or https URL's root: "scheme://host" with ":port" when
// the URL gives one. False for other text.
bool Root(const std::string& url, std::string& root);
// An absolute http or https URL's path ("/" at least) and query (without
// "?"; empty when none), as they stand in the text. False for other text.
bool SplitPathAndQuery(const std::string& url, std::string& path, std::string& query);

}  // namespace LMUrl

class LMHttpClient {
public:
    static constexpr size_t kMaxResponseBytes = 8 * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;
    // The fetch queue's pass budget; the post queue runs two at a time.
    static constexpr int kMaxConcurrentExchanges = 6;
    // How long an idle handle keeps its connections open.
    static constexpr std::chrono::milliseconds kKeepIdle{100};

    using Completion = std::function<void(const LMHttpResponse&)>;

    // The SDK's client.
    static LMHttpClient& Shared();

    LMHttpClient();
    ~LMHttpClient();

    // Any thread: queues the exchange; the completion runs on the main queue.
    // Answers an id for Cancel.
    uint64_t Start(LMHttpRequest request, Completion completion);
    // Main thread: the completion of a started exchange will not run.
    void Cancel(uint64_t id);
    // Any thread but the main one: runs the exchange now.
    LMHttpResponse Perform(const LMHttpRequest& request);
    // Stops the workers and closes the kept connections; later Starts fail
    // at once (their completion still runs), later Performs are cut short.
    void Shutdown();

private:
    struct Job {
        uint64_t id;
        LMHttpRequest request;
        Completion completion;
    };

    // The ids of cancelled exchanges; shared with the completions queued to
    // the main queue, which may run after the client is gone.
    struct CancelledIds {
        std::mutex lock;
        std::vector<uint64_t> ids;
        bool Take(uint64_t id);
    };

    void Run();
    // Any thread: runs the exchange on a borrowed transfer handle.
    LMHttpResponse Exchange(const LMHttpRequest& request);
    // An idle transfer handle (libcurl's, opaque here), or a new one; null
    // when none can be made.
    void* BorrowHandle();
    // Keeps the handle and its connections for the next exchange (closes
    // them once the client has stopped).
    void ReturnHandle(void* handle);
    // The closer thread: closes the handles idle for kKeepIdle, until Shutdown.
    void CloseIdleHandles();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::shared_ptr<CancelledIds> cancelled_ = std::make_shared<CancelledIds>();
    std::atomic<bool> abort_{false};
    uint64_t nextId_ = 1;
    bool stopping_ = false;
    std::vector<std::thread> workers_;

    // libcurl easy handles between exchanges, the longest idle first.
    struct IdleHandle {
        void* handle;
        std::chrono::steady_clock::time_point since;
    };
    std::mutex handlesLock_;
    std::condition_variable handlesChanged_;
    std::deque<IdleHandle> idleHandles_;
    bool handlesClosed_ = false;
    std::thread closer_;  // started with the first kept handle
};
