#pragma once
// Plain GET (and POST) requests over libcurl for the platform's services (the push
// registration, the game's server requests). An answer is bounded: a body
// longer than the limit ends the transfer and is refused, as is one that does
// not arrive within the time limit. Only http and https addresses are taken;
// redirects are not followed. A request can be cancelled from another thread
// (the flag is looked at while the transfer waits).
//
// Get: any thread; each call is its own transfer.

#include <atomic>
#include <cstddef>
#include <string>

enum class HttpResult {
    Ok,         // an answer with status 200-299
    HttpError,  // the server answered another status
    Refused,    // no connection (refused, unknown host, bad address)
    TimedOut,
    TooLarge,  // the body passed the limit
    Cancelled,
};

const char* HttpResultName(HttpResult result);

struct HttpLimits {
    size_t maxBodyBytes = 64 * 1024;
    double timeoutSeconds = 10.0;
    double connectTimeoutSeconds = 5.0;
};

struct HttpAnswer {
    HttpResult result = HttpResult::Refused;
    long status = 0;
    std::string body;
    std::string error;  // curl's reason when there was no answer
};

class HttpClient {
public:
    static HttpAnswer Get(const std::string& url, const HttpLimits& limits, const std::atomic<bool>* cancel = nullptr);
    // A POST of the body with that content type, bounded as a GET.
    static HttpAnswer Post(const std::string& url, const std::string& body, const std::string& contentType,
                           const HttpLimits& limits, const std::atomic<bool>* cancel = nullptr);
    // http:// or https:// followed by a host.
    static bool IsWebAddress(const std::string& url);

private:
    static HttpAnswer Perform(const std::string& url, const std::string* postBody, const std::string* contentType,
                              const HttpLimits& limits, const std::atomic<bool>* cancel);
};
