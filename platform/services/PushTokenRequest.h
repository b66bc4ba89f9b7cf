#pragma once
// The request that tells the game maker's push server a device token: a
// plain GET of
//   <server>/zorb/DeviceHandlerServlet?token1=<scrambled>&token2=<check>&x=1&gtag=<tag>
// where <scrambled> is the token's hexadecimal text, each digit XORed with
// the scramble key's digit at the same place (the key used cyclically; a
// character that is no hexadecimal digit counts as 0), written as lower-case
// digits, and <check> is the MD5 of the token text followed by the add
// marker (or, for a removal, the remove marker), as 32 upper-case digits.
// The server's answer is not read.
//
// The server, the game's tag, the markers and the key are settings (the
// launch settings' "Push ..." values), never part of the program; an https
// server is used as such. The token is never logged: log lines name it by a
// short hash (ShortHash).
//
// Send: any thread; the request goes out on the queue's background thread, so
// no caller waits for the network. Sync: tests.

#include "platform/services/DispatchQueue.h"
#include "platform/services/HttpClient.h"

#include <atomic>
#include <string>

struct PushServerSettings {
    std::string server;        // "https://host[:port]" (or http://)
    std::string gameTag;       // four lower-case letters
    std::string addMarker;     // 9 characters
    std::string removeMarker;  // 12 characters
    std::string scrambleKey;   // 16 hexadecimal digits

    // False with the reason when a value is missing or malformed.
    bool Check(std::string& reason) const;
};

class PushTokenRequest {
public:
    static constexpr size_t kMaxTokenDigits = 512;

    PushTokenRequest();

    static std::string CheckValue(const std::string& token, bool remove, const PushServerSettings& settings);
    static std::string ScrambleToken(const std::string& token, const std::string& key);
    static std::string BuildUrl(const std::string& token, bool remove, const PushServerSettings& settings);
    // The first 8 digits of the token's MD5: names a token in logs.
    static std::string ShortHash(const std::string& token);

    // Builds and queues the request; false (logged) when the settings or the
    // token are not usable, and nothing is sent.
    bool Send(const std::string& token, bool remove, const PushServerSettings& settings);
    void Sync() { queue_.Sync(); }
    // How the last sent request ended (tests).
    HttpResult GetLastResult() const { return lastResult_.load(); }
    int GetSentCount() const { return sent_.load(); }

private:
    DispatchQueue queue_;
    std::atomic<HttpResult> lastResult_{HttpResult::Refused};
    std::atomic<int> sent_{0};
};
