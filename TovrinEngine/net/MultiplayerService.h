#pragma once
// MultiplayerService: the multiplayer engine as the Game drives it (created
// and deleted with the Game, its step inside the frame step, received
// messages, the network frame clock the Game's logic steps are counted on,
// server requests). The net module implements it; single-player play runs
// with the engine's stand-in (Engine/composition/EngineSubsystems.h), which keeps the
// frame clock running and never creates an engine. Application thread only.

#include <cstdint>

class MultiplayerService {
public:
    virtual ~MultiplayerService() = default;

    // --- the multiplayer engine ------------------------------------------------------------
    virtual void CreateEngine() = 0;
    virtual void DeleteEngine() = 0;
    virtual bool HasEngine() const = 0;
    virtual bool IsMultiplayerGame() const = 0;
    virtual bool HasAuthority() const = 0;

    // --- per frame --------------------------------------------------------------------------
    virtual void StepUpdate(float remainder) = 0;
    virtual void ProcessReceivedMessages() = 0;
    // The network frame clock, in microseconds.
    virtual void ResetFrameClock() = 0;
    virtual void AdvanceFrameClock() = 0;
    virtual uint64_t GetFrameClock() const = 0;

    // --- server requests ----------------------------------------------------------------------
    virtual void StartServerRequests() = 0;
    virtual void StopServerRequests() = 0;
};
