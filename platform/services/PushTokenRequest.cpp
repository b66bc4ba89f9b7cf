/*
 * Turns a token and the server settings into one GET request and sends it in the background. Send
 * checks settings and token first, builds the address in the caller's thread, and posts a job that
 * needs only the finished text. The job leaves its result and a count in atomics for other threads
 * to read.
 */
#include "platform/services/PushTokenRequest.h"

#include "core/base/GameConsole.h"
#include "core/text/TextUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <openssl/evp.h>

namespace {

// Empty text is refused. The cast is needed because isxdigit takes only values of an unsigned
// char, and a plain char can be negative.
bool IsHexText(const std::string& text)
{
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return !text.empty();
}

std::string Md5Hex(const std::string& text, size_t digits)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
        length = 0;
    std::string out;
    // Two digits and the terminating zero; %02X keeps the leading zero, so byte 10 gives "0A".
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        const unsigned char byte = digest[i];
        std::snprintf(pair, sizeof(pair), "%02X", byte);
        out += pair;
    }
    // MD5 gives 16 bytes, thus 32 digits; asking for 8 keeps the digits of the first 4 bytes.
    out.resize(digits);
    return out;
}

}  // namespace

bool PushServerSettings::Check(std::string& reason) const
{
    // BuildUrl appends a path and a query to the server, so a "?" or "#" in it would swallow them.
    if (!HttpClient::IsWebAddress(server) || server.find_first_of("?#") != std::string::npos) {
        reason = "\"Push server\" is not an http or https address";
        return false;
    }
    bool tagOk = gameTag.size() == 4;
    // Once false, tagOk stays false. Plain letters also mean the tag can go into the address
    // without escaping.
    for (char c : gameTag)
        tagOk = tagOk && c >= 'a' && c <= 'z';
    if (!tagOk) {
        reason = "\"Push game tag\" is not four lower-case letters";
        return false;
    }
    if (addMarker.size() != 9 || removeMarker.size() != 12) {
        reason = "the push markers are not 9 and 12 characters long";
        return false;
    }
    if (scrambleKey.size() != 16 || !IsHexText(scrambleKey)) {
        reason = "\"Push scramble key\" is not 16 hexadecimal digits";
        return false;
    }
    return true;
}

PushTokenRequest::PushTokenRequest() : queue_("PushRequests")
{
}

std::string PushTokenRequest::CheckValue(const std::string& token, bool remove, const PushServerSettings& settings)
{
    // The marker is the only difference between adding and removing: both requests carry the same
    // scrambled token.
    return Md5Hex(token + (remove ? settings.removeMarker : settings.addMarker), 32);
}

std::string PushTokenRequest::ScrambleToken(const std::string& token, const std::string& key)
{
    std::string out;
    out.reserve(token.size());
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < token.size(); ++i) {
        // An empty key leaves the digits as they are, and max turns a negative digit value into 0.
        // Token "53" with a key starting "16" gives 5^1=4 and 3^6=5, so "45".
        const int keyDigit = key.empty() ? 0 : std::max(0, HexDigitValue(key[i % key.size()]));
        out += kDigits[(std::max(0, HexDigitValue(token[i])) ^ keyDigit) & 15];
    }
    return out;
}

std::string PushTokenRequest::BuildUrl(const std::string& token, bool remove, const PushServerSettings& settings)
{
    std::string base = settings.server;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/zorb/DeviceHandlerServlet?token1=" + ScrambleToken(token, settings.scrambleKey) +
           "&token2=" + CheckValue(token, remove, settings) + "&x=1&gtag=" + settings.gameTag;
}

std::string PushTokenRequest::ShortHash(const std::string& token)
{
    return Md5Hex(token, 8);
}

bool PushTokenRequest::Send(const std::string& token, bool remove, const PushServerSettings& settings)
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[Push] Token: %zu digits, hash %s", token.size(),
                    ShortHash(token).c_str());
    // Having no server is a normal setup, so it is logged as information and tested before Check,
    // whose failures are warnings.
    if (settings.server.empty()) {
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[Push] no push server in the settings: the token is not sent");
        return false;
    }
    std::string reason;
    if (!settings.Check(reason)) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "[Push] the token is not sent: %s", reason.c_str());
        return false;
    }
    // Only the length is tested; a character that is not a hexadecimal digit is still sent,
    // scrambled as 0.
    if (token.empty() || token.size() > kMaxTokenDigits) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "[Push] the token is not sent: it has %zu digits (1 to %zu taken)",
                               token.size(), kMaxTokenDigits);
        return false;
    }
    const std::string url = BuildUrl(token, remove, settings);
    // The address carries the token (scrambled, not hidden): only its start is logged.
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE,
                    "[Push] %s%s/zorb/DeviceHandlerServlet?token1=...&token2=...&x=1&gtag=%s",
                    remove ? "removing at " : "registering at ", settings.server.c_str(), settings.gameTag.c_str());
    // The address is copied into the job, so the caller's token and settings may go as soon as
    // Send returns.
    queue_.Post([this, url]() {
        HttpLimits limits;
        limits.maxBodyBytes = 4096;  // the answer is not read
        const HttpAnswer answer = HttpClient::Get(url, limits);
        // Stored before the count goes up: a reader that sees the new count finds this result or a
        // later one.
        lastResult_.store(answer.result);
        ++sent_;
        if (answer.result != HttpResult::Ok)
            gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "[Push] the push server's answer: %s (%ld)",
                            HttpResultName(answer.result), answer.status);
    });
    // True means queued, not delivered; a failed request shows only in the log and in
    // GetLastResult, and is not tried again here.
    return true;
}
