#pragma once
// What the score centre's tabs ask of the score service client: whether the
// service can be reached at all (the availability check) and whether it is
// ready to take requests (the readiness check), and to start on a request
// whose work the tab cannot start itself (the achievements' states). The
// client (ScoreServiceClient.h) implements it; without one every tab counts
// the service as unreachable.
//
// Application thread.

class ScoreServiceRequest;

class ScoreServiceConnection {
public:
    virtual ~ScoreServiceConnection() = default;
    virtual bool IsReachable() const = 0;
    virtual bool IsReady() const = 0;
    // Queues what the request needs from the service (its done flag cleared).
    virtual void Begin(ScoreServiceRequest& request) = 0;
    // The score centre's requests, watched from their creation to their end.
    virtual void Attach(ScoreServiceRequest& request) = 0;
    virtual void Detach(ScoreServiceRequest& request) = 0;
    // Once per frame, before the tabs tick: answers go into their requests
    // and the requests' new work goes out.
    virtual void Poll() = 0;
};
