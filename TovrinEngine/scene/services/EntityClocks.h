#pragma once
// The clocks entity services read: the Game's four clocks and the engine
// clock. The scene library cannot see the Game, so the Game installs a
// source while it runs (GameUpdateLists); without one the game clocks read 0
// and the system clock reads the hardware time, which is what tests and tools
// that run without a Game see.
//
// Application thread only.

#include "core/base/Time.h"

#include <cstdint>

enum EntityClockKind : uint32_t {
    ENTITYCLOCK_GAME = 0,
    ENTITYCLOCK_GAMEPLAY = 1,
    ENTITYCLOCK_SMOOTHGAME = 2,
    ENTITYCLOCK_SMOOTHGAMEPLAY = 3,
    ENTITYCLOCK_SYSTEM = 4,
};

class EntityClockSource {
public:
    virtual ~EntityClockSource() = default;
    virtual Time GetClockTime(EntityClockKind kind) = 0;
};

// Null removes the source.
void SetEntityClockSource(EntityClockSource* source);
EntityClockSource* GetEntityClockSource();
// The clock's current time (see the top of this file without a source).
Time GetEntityClockTime(EntityClockKind kind);
