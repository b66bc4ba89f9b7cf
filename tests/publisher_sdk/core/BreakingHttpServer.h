#pragma once
// A local HTTP/1.1 server on 127.0.0.1 that breaks its answers on purpose,
// on plain POSIX sockets (cpp-httplib always answers whole). It keeps its
// connections open between requests and answers by the request's path
// (its query aside):
//
//   ".../cut404"   a 404 whose body is cut short (the header promises 100
//                  bytes, 3 arrive, then the connection closes)
//   ".../drop"     nothing: the connection closes as soon as the request is read
//   ".../away"     a 302 to another host ("http://127.0.0.2:<port>/elsewhere")
//   anything else  200 with the body Body()
//
// It records every request it read (one line each: "METHOD PATH"). Any thread.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BreakingHttpServer {
public:
    BreakingHttpServer();
    ~BreakingHttpServer();
    BreakingHttpServer(const BreakingHttpServer&) = delete;
    BreakingHttpServer& operator=(const BreakingHttpServer&) = delete;

    // "http://127.0.0.1:<port>"; Port() is -1 when no port could be had.
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Port() const { return port_; }
    static std::string Body() { return "{\"meta\": {\"type\": \"uidesc\"}, \"data\": {\"title\": \"Kept\"}}"; }

    // The requests for one path (with its query), or all for an empty one.
    size_t Count(const std::string& path) const;

private:
    void Accept();
    void Serve(int connection);

    int listener_ = -1;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex lock_;
    std::vector<std::thread> connections_;
    std::vector<std::string> paths_;
};
