#pragma once
// A multiplayer session on its own, for the command line: host on a port, or
// join a host, over UDP. The client sends a number of reliable calls, the
// host answers each with one of its own, then the client leaves gracefully
// and the host ends once its client has gone. Peers connecting and leaving
// and every call show on the console (channel 7). The calling thread plays
// the application thread: it runs a send pass every 50 ms and empties the
// callback queue. Answers the process exit code: 0 when the exchange and the
// leave completed, 1 otherwise (time-out, refused address or port). A stop
// request (the shell's termination signals) ends the session at once: the
// peers are told, the engine stops and the run answers 0 (ended as asked).

#include <atomic>
#include <cstdint>
#include <string>

struct NetSessionRunOptions {
    bool host = false;
    std::string address;  // the host to join
    uint16_t port = 0;
    uint32_t calls = 10;    // reliable calls each way
    double seconds = 30.0;  // gives up after this long
    // Set (by a signal handler) to end the session; null: never.
    const std::atomic<bool>* stop = nullptr;
};

// "HOST:PORT" or "PORT" (the port part 1-65535). False on anything else.
bool ParseNetAddress(const std::string& text, bool hostRequired, std::string& host, uint16_t& port);

int RunNetSession(const NetSessionRunOptions& options);
