#pragma once
// The score service over HTTP: GETs to the service's base address
// ("http://host:port") with the game's id and secret in the headers
// "X-Game-Id" and "X-Game-Secret" (the secret comes from the launch
// settings and is never logged). Each read waits at most 5 s and the whole
// call at most kDeadlineSeconds, however slowly the host trickles its
// answer; a body longer than 64 KiB is refused. Cancel ends the call in
// progress at once and refuses every later one.
//
// Get: the client's worker thread. Cancel: any thread.

#include "game/scorecenter/ScoreServiceTransport.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Client;
}

class HttpScoreServiceTransport : public ScoreServiceTransport {
public:
    static constexpr size_t kMaxBodyBytes = 64 * 1024;
    static constexpr int kTimeoutSeconds = 5;
    static constexpr int kDeadlineSeconds = 10;

    // False from IsUsable when the address is not "http://host[:port]".
    HttpScoreServiceTransport(const std::string& baseAddress, std::string gameId, std::string gameSecret);
    ~HttpScoreServiceTransport() override;
    bool IsUsable() const { return usable_; }
    // The whole call's limit (kDeadlineSeconds unless set). Before the first Get.
    void SetDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }
    ScoreServiceReply Get(const std::string& target) override;
    void Cancel() override;

private:
    // Stops the call in progress (under lock_).
    void StopCurrent();

    std::string host_;
    int port_ = 80;
    std::string gameId_;
    std::string gameSecret_;
    bool usable_ = false;
    std::chrono::milliseconds deadline_{kDeadlineSeconds * 1000};
    std::atomic<bool> cancelled_{false};
    std::mutex lock_;
    httplib::Client* current_ = nullptr;  // the call in progress, under lock_
};
