#pragma once
// The server request thread's transport (net/ServerRequestThread.h) over the
// platform's HTTP client (platform/services/HttpClient.h). Called on the
// request thread.

#include "net/ServerRequestThread.h"

class HttpServerTransport : public ServerTransport {
public:
    Result Get(const std::string& url, uint32_t maxBytes, double timeoutSeconds, const std::atomic<bool>& cancel,
               long& httpStatus, std::string& body) override;
};
