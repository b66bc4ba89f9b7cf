#pragma once
// How the score service client reaches the service: one GET of a target
// ("/v1/achievements", "/v1/scores?board=...") answered with a status and a
// body of text lines. The HTTP transport (HttpScoreServiceTransport.h)
// speaks to a host; tests give the client one of their own.
//
// Get: the client's worker thread only. Cancel: any thread.

#include <string>

struct ScoreServiceReply {
    bool ok = false;  // the service answered with status 200
    int status = 0;   // the status it answered, 0 when there was no answer
    std::string body;
    std::string error;  // why there was no answer
};

class ScoreServiceTransport {
public:
    virtual ~ScoreServiceTransport() = default;
    virtual ScoreServiceReply Get(const std::string& target) = 0;
    // Ends the call in progress, and every later one, at once with an error
    // (the client's shutdown).
    virtual void Cancel() {}
};
