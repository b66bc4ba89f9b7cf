/*
 * Serves HTTP on the loopback address from a thread of its own. The shorter constructors delegate
 * to the longest one, which routes every GET and POST path to one function, binds the port and
 * only then starts the thread. For each request that function makes a record, lets the test's
 * handler fill in the answer, stores the record under the lock and writes the response.
 */
#include "LocalHttpServer.h"

#include <cctype>

LocalHttpServer::LocalHttpServer(Handler handler) : LocalHttpServer(std::move(handler), 0)
{
}

LocalHttpServer::LocalHttpServer(Handler handler, int port)
    : LocalHttpServer(std::move(handler), port, std::chrono::seconds(5))
{
}

LocalHttpServer::LocalHttpServer(Handler handler, int port, std::chrono::seconds keepAlive)
    : handler_(std::move(handler))
{
    server_.set_keep_alive_timeout(keepAlive.count());
    auto answer = [this](const httplib::Request& request, httplib::Response& response) { Answer(request, response); };
    server_.Get(".*", answer);
    server_.Post(".*", answer);
    // Port 0 asks for a free port. When binding fails port_ is not positive, no thread starts, and
    // the destructor has nothing to join.
    if (port == 0)
        port_ = server_.bind_to_any_port("127.0.0.1");
    else
        port_ = server_.bind_to_port("127.0.0.1", port) ? port : -1;
    if (port_ > 0)
        thread_ = std::thread([this] {
            server_.listen_after_bind();
            // Releases the destructor's wait when the accept loop has already returned, since
            // is_running() would then stay false for good.
            listenEnded_ = true;
        });
    // The socket listens from the bind on: requests wait in its backlog.
}

LocalHttpServer::~LocalHttpServer()
{
    // A stop before the accept loop runs would be lost: wait for the loop first.
    while (thread_.joinable() && !server_.is_running() && !listenEnded_)
        std::this_thread::yield();
    server_.stop();
    if (thread_.joinable())
        thread_.join();
}

std::vector<RecordedRequest> LocalHttpServer::Requests() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

// The handler runs before the lock is taken, so it may call Requests() itself without a deadlock;
// the request being answered is not in that list yet. The record is stored before the response
// goes out, so a client that has its answer finds its request recorded.
void LocalHttpServer::Answer(const httplib::Request& request, httplib::Response& response)
{
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.target;
    recorded.body = request.body;
    recorded.remotePort = request.remote_port;
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        // Header lookups can then use one spelling. The cast matters because tolower is undefined
        // for negative char values.
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        recorded.headers.emplace(lower, value);
    }
    ServerAnswer answer;
    if (handler_)
        handler_(recorded, answer);
    {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(recorded);
    }
    response.status = answer.status;
    if (!answer.location.empty())
        response.set_header("Location", answer.location);
    for (const std::string& cookie : answer.setCookies)
        response.set_header("Set-Cookie", cookie);
    response.set_content(answer.body, "application/json");
}
