#pragma once
// Runs frames of two multiplayer engines until a condition holds. The
// sessions' time-outs and resends follow the clock, not the frame count, so
// the bound is time: a loaded machine gets the frames it needs.

#include <chrono>
#include <functional>

namespace testsupport {

inline bool FramesUntil(const std::function<void()>& frame, const std::function<bool()>& done)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < give_up)
        frame();
    return done();
}

}  // namespace testsupport
