#pragma once
// Helpers of the offers tests: encoded images, a main-queue pump that stops
// when a condition holds, a gate that holds a local server's answers until
// the test opens it, and a clean offers session per test.

#include "publisher_sdk/core/SdkTestSupport.h"

#include "publisher_sdk/offers/OfferListProviders.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A PNG and a lossless WebP file of a width x height image of one colour.
std::string MakePng(int width, int height);
std::string MakeWebP(int width, int height);

// Runs the main queue until done() holds (true), or about ten seconds pass (false).
bool PumpUntil(const std::function<bool()>& done);

// Holds server threads until opened; counts who is waiting.
class Gate {
public:
    // Server thread: waits until the gate is open.
    void Pass();
    // Test thread: waits until count threads wait at the gate.
    bool WaitForWaiting(size_t count);
    void Open();
    size_t Waiting();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    size_t waiting_ = 0;
    bool open_ = false;
};

// Opens the gate when it goes (declared after the server it holds, so a
// failed check does not leave the server's threads waiting).
struct OpenGateAtEnd {
    Gate& gate;
    ~OpenGateAtEnd() { gate.Open(); }
};

// A random source that answers scripted draws and records the bounds asked.
class ScriptedRandom : public OfferRandomSource {
public:
    explicit ScriptedRandom(std::vector<uint64_t> draws) : draws_(std::move(draws)) {}
    uint64_t Uniform(uint64_t bound) override;
    std::vector<uint64_t> bounds;

private:
    std::vector<uint64_t> draws_;
    size_t next_ = 0;
};

// SdkEnvironment plus no offers session before and after the test.
class OffersEnvironment : public SdkEnvironment {
public:
    OffersEnvironment();
    ~OffersEnvironment();
};
