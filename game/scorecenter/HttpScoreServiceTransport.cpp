/*
 * Performs one HTTP GET per call and turns the outcome into a status with a body, or an error
 * text. The constructor parses the address once, and Get refuses to run if that failed. While a
 * call runs, current_ points to the client on Get's stack, through which Cancel or the deadline
 * thread can stop it; lock_ guards that pointer.
 */
#include "game/scorecenter/HttpScoreServiceTransport.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>
#include <utility>

HttpScoreServiceTransport::HttpScoreServiceTransport(const std::string& baseAddress, std::string gameId,
                                                     std::string gameSecret)
    : gameId_(std::move(gameId)), gameSecret_(std::move(gameSecret))
{
    const std::string scheme = "http://";
    if (baseAddress.compare(0, scheme.size(), scheme) != 0)
        return;
    std::string rest = baseAddress.substr(scheme.size());
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    if (rest.empty() || rest.find('/') != std::string::npos)
        return;
    const size_t colon = rest.rfind(':');
    if (colon != std::string::npos) {
        const std::string digits = rest.substr(colon + 1);
        char* end = nullptr;
        const long port = std::strtol(digits.c_str(), &end, 10);
        // The end check refuses "80x". Empty digits need their own test, since the end pointer
        // then sits on the terminator as well.
        if (digits.empty() || *end != '\0' || port <= 0 || port > 65535)
            return;
        port_ = int(port);
        rest.resize(colon);
    }
    if (rest.empty())
        return;
    host_ = rest;
    usable_ = true;
}

HttpScoreServiceTransport::~HttpScoreServiceTransport() = default;

void HttpScoreServiceTransport::StopCurrent()
{
    if (current_)
        current_->stop();
}

void HttpScoreServiceTransport::Cancel()
{
    std::lock_guard<std::mutex> hold(lock_);
    // Set under the lock Get holds while publishing its client, so either Get sees the flag or
    // Cancel sees the client.
    cancelled_ = true;
    StopCurrent();
}

ScoreServiceReply HttpScoreServiceTransport::Get(const std::string& target)
{
    ScoreServiceReply reply;
    if (!usable_) {
        reply.error = "no usable score service address";
        return reply;
    }
    httplib::Client client(host_, port_);
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (cancelled_) {
            reply.error = "cancelled";
            return reply;
        }
        current_ = &client;
    }
    // The deadline of the whole call: a host that answers a byte at a time
    // never lets a single read time out.
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool finished = false;
    bool expired = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(watchLock);
        if (!watchWake.wait_for(hold, deadline_, [&] { return finished; })) {
            expired = true;
            hold.unlock();
            std::lock_guard<std::mutex> stop(lock_);
            StopCurrent();
        }
    });
    // Joins the watchdog before its captured locals go out of scope. lock_ is taken only after the
    // join, because the watchdog may need it to stop the client.
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> hold(watchLock);
            finished = true;
        }
        watchWake.notify_all();
        watchdog.join();
        std::lock_guard<std::mutex> hold(lock_);
        current_ = nullptr;
    };
    client.set_connection_timeout(kTimeoutSeconds, 0);
    client.set_read_timeout(kTimeoutSeconds, 0);
    // A redirect comes back as a plain reply with ok false, and the headers aren't sent on to
    // another host.
    client.set_follow_location(false);
    const httplib::Headers headers = {{"X-Game-Id", gameId_}, {"X-Game-Secret", gameSecret_}};
    std::string body;
    bool tooLarge = false;
    auto result = client.Get(target, headers, [&](const char* data, size_t length) {
        // Tested before appending, so the body never grows past the limit; returning false ends
        // the transfer.
        if (body.size() + length > kMaxBodyBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    finish();
    // A stopped transfer also fails in the library, so the specific causes are tested before its
    // general error.
    if (cancelled_) {
        reply.error = "cancelled";
        return reply;
    }
    if (expired) {
        reply.error = "no whole answer within " + std::to_string(deadline_.count()) + " ms";
        return reply;
    }
    if (tooLarge) {
        reply.error = "the answer is longer than 64 KiB";
        return reply;
    }
    if (!result) {
        reply.error = httplib::to_string(result.error());
        return reply;
    }
    reply.status = result->status;
    reply.ok = result->status == 200;
    reply.body = std::move(body);
    return reply;
}
