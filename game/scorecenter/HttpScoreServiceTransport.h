#pragma once
// The score service over HTTP: GETs to the service's base address
// ("http://host:port") with the game's id and secret in the headers
// "X-Game-Id" and "X-Game-Secret" (the secret comes from the launch
// settings and is never logged). An answer waits at most 5 s; a body
// longer than 64 KiB is refused.
//
// Get: the client's worker thread.

#include "game/scorecenter/ScoreServiceTransport.h"

#include <memory>
#include <string>

class HttpScoreServiceTransport : public ScoreServiceTransport {
public:
    static constexpr size_t kMaxBodyBytes = 64 * 1024;
    static constexpr int kTimeoutSeconds = 5;

    // False from IsUsable when the address is not "http://host[:port]".
    HttpScoreServiceTransport(const std::string& baseAddress, std::string gameId, std::string gameSecret);
    ~HttpScoreServiceTransport() override;
    bool IsUsable() const { return usable_; }
    ScoreServiceReply Get(const std::string& target) override;

private:
    std::string host_;
    int port_ = 80;
    std::string gameId_;
    std::string gameSecret_;
    bool usable_ = false;
};
