/*
 * Runs one download to its end and translates the client's answer into the request thread's result
 * codes.
 */
#include "game/online/HttpServerTransport.h"

#include "platform/services/HttpClient.h"

ServerTransport::Result HttpServerTransport::Get(const std::string& url, uint32_t maxBytes, double timeoutSeconds,
                                                 const std::atomic<bool>& cancel, long& httpStatus, std::string& body)
{
    HttpLimits limits;
    limits.maxBodyBytes = maxBytes;
    limits.timeoutSeconds = timeoutSeconds;
    limits.connectTimeoutSeconds = timeoutSeconds;
    HttpAnswer answer = HttpClient::Get(url, limits, &cancel);
    // Status and body are handed over whatever the result, so a 404 page comes back as Ok with
    // httpStatus 404.
    httpStatus = answer.status;
    body = std::move(answer.body);
    switch (answer.result) {
    case HttpResult::Ok:
    case HttpResult::HttpError: return Result::Ok;  // the thread judges the status
    case HttpResult::Refused: return Result::Refused;
    case HttpResult::TimedOut: return Result::TimedOut;
    case HttpResult::TooLarge: return Result::TooLarge;
    case HttpResult::Cancelled: return Result::Cancelled;
    }
    // Reached for a value outside the cases above, which counts as refused.
    return Result::Refused;
}
