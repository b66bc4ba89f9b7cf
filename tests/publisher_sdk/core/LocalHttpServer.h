#pragma once
// A local HTTP server on 127.0.0.1 for the SDK's tests (cpp-httplib): it
// answers with a handler the test gives and records every request it got.
// The server runs on its own thread; Requests() may be read from any thread.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedRequest {
    std::string method;
    std::string path;                                 // with the query
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;
    int remotePort = 0;  // the client's end: one value for the requests of one connection

    std::string Header(const std::string& name) const
    {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// The server's answer to one request (200 with an empty body unless changed).
struct ServerAnswer {
    int status = 200;
    std::string body;
    std::string location;                 // a "Location" header when not empty
    std::vector<std::string> setCookies;  // a "Set-Cookie" header each
};

class LocalHttpServer {
public:
    using Handler = std::function<void(const RecordedRequest& request, ServerAnswer& answer)>;

    explicit LocalHttpServer(Handler handler);
    // On a given port (a server that comes back where an earlier one was);
    // Port() is -1 when the port cannot be had.
    LocalHttpServer(Handler handler, int port);
    // Keeps an idle connection open for keepAlive (the default is 5 s); the
    // server's end waits for its open connections, so a long time makes a
    // client that keeps one for good hold the end up.
    LocalHttpServer(Handler handler, int port, std::chrono::seconds keepAlive);
    ~LocalHttpServer();

    // "http://127.0.0.1:<port>".
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Port() const { return port_; }
    std::vector<RecordedRequest> Requests() const;

private:
    void Answer(const httplib::Request& request, httplib::Response& response);

    Handler handler_;
    httplib::Server server_;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    int port_ = 0;
    mutable std::mutex lock_;
    std::vector<RecordedRequest> requests_;
};
