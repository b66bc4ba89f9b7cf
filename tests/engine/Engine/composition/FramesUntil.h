#pragma once
// Frames of multiplayer services as the Game runs them, and running frames
// until a condition holds. The sessions' time-outs and resends follow the
// clock, not the frame count, so the bound is time: a loaded machine gets
// the frames it needs.

#include "Engine/composition/EngineMultiplayer.h"
#include "net/MultiplayerEngine.h"

#include <chrono>
#include <functional>
#include <initializer_list>

namespace testsupport {

// One frame on every side: the network clock, the send pass of a network
// step (synced with the engine thread), then the received messages.
inline void StepMultiplayerFrame(std::initializer_list<EngineMultiplayer*> services)
{
    for (EngineMultiplayer* service : services) {
        service->AdvanceFrameClock();
        service->StepUpdate(0.0f);
        service->GetEngine()->Sync();
    }
    for (EngineMultiplayer* service : services)
        service->ProcessReceivedMessages();
}

inline bool FramesUntil(const std::function<void()>& frame, const std::function<bool()>& done)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < give_up)
        frame();
    return done();
}

}  // namespace testsupport
