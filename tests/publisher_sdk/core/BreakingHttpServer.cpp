/*
 * Serves HTTP on a loopback port with one accepting thread and one thread for each connection. A
 * connection thread gathers bytes until a whole request is there, records it under the lock and
 * then picks the answer from the end of its path. Waits are cut into 20 ms polls so that every
 * loop notices the stop flag soon. The destructor relies on that to join all threads before it
 * closes the listener.
 */
#include "BreakingHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

bool EndsWith(const std::string& text, const std::string& suffix)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool Names(const std::string& path, const std::string& name)
{
    // With no question mark, find gives npos and the whole text is kept. "GET /a/drop?x=1" becomes
    // "GET /a/drop", which ends with "/drop".
    const std::string bare = path.substr(0, path.find('?'));
    return EndsWith(bare, name);
}

bool SendAll(int connection, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error instead of a SIGPIPE that would end the test process.
        const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Waits up to the milliseconds for the socket to be readable; false on time-out.
bool Readable(int socket, int milliseconds)
{
    pollfd entry{socket, POLLIN, 0};
    return poll(&entry, 1, milliseconds) > 0;
}

}  // namespace

BreakingHttpServer::BreakingHttpServer()
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the zeroed struct, so the system picks a free one and getsockname
    // reads it back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    // Started last, when the socket already listens and the port is known. Any failure above
    // leaves no thread and port -1.
    acceptor_ = std::thread([this] { Accept(); });
}

BreakingHttpServer::~BreakingHttpServer()
{
    stopping_ = true;
    if (acceptor_.joinable())
        acceptor_.join();
    // The accepting thread is joined by now, so no connection can be added. The threads are moved
    // out and joined without the lock, since Serve takes it to record a request and would
    // otherwise deadlock.
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> guard(lock_);
        connections.swap(connections_);
    }
    for (std::thread& connection : connections)
        connection.join();
    if (listener_ >= 0)
        close(listener_);
}

size_t BreakingHttpServer::Count(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(lock_);
    size_t count = 0;
    for (const std::string& line : paths_)
        count += path.empty() || EndsWith(line, " " + path) ? 1 : 0;
    return count;
}

void BreakingHttpServer::Accept()
{
    while (!stopping_) {
        if (!Readable(listener_, 20))
            continue;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::lock_guard<std::mutex> guard(lock_);
        // A finished thread stays in the list until the destructor joins it.
        connections_.emplace_back([this, connection] { Serve(connection); });
    }
}

void BreakingHttpServer::Serve(int connection)
{
    // Keeps bytes that arrive beyond the current request, as they belong to the next one on this
    // connection.
    std::string pending;
    char buffer[4096];
    while (!stopping_) {
        const size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (!Readable(connection, 20))
                continue;
            const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            pending.append(buffer, size_t(n));
            continue;
        }
        // The request line and its body (the SDK's posts carry a Content-Length).
        const std::string head = pending.substr(0, end);
        size_t bodyBytes = 0;
        const size_t lengthAt = head.find("Content-Length: ");
        if (lengthAt != std::string::npos)
            bodyBytes = std::strtoul(head.c_str() + lengthAt + 16, nullptr, 10);
        // The 4 is the blank line after the head: a head of 80 bytes and a body of 12 need 96. If
        // the peer closes early, the break leaves this loop alone and the request is still
        // recorded.
        while (pending.size() < end + 4 + bodyBytes && !stopping_) {
            if (!Readable(connection, 20))
                continue;
            const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            pending.append(buffer, size_t(n));
        }
        const std::string line = head.substr(0, head.find("\r\n"));
        pending.erase(0, std::min(pending.size(), end + 4 + bodyBytes));
        // Cuts the HTTP version off, turning "GET /x HTTP/1.1" into "GET /x".
        const std::string path = line.substr(0, line.rfind(' '));
        {
            // Recorded before any answer goes out, so a client that has its answer already finds
            // the request counted.
            std::lock_guard<std::mutex> guard(lock_);
            paths_.push_back(path);
        }
        if (Names(path, "/drop"))
            break;
        if (Names(path, "/cut404")) {
            SendAll(connection, "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\nabc");
            break;
        }
        if (Names(path, "/away")) {
            SendAll(connection, "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.2:" + std::to_string(port_) +
                                    "/elsewhere\r\nContent-Length: 0\r\n\r\n");
            continue;
        }
        if (!SendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(Body().size()) + "\r\n\r\n" + Body()))
            break;
    }
    close(connection);
}
