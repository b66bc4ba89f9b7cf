#pragma once
// The console's sink thread: writes the log lines posted by GameConsole to a
// stream, a file and/or a capture callback, in posting order.

#include "core/base/GameConsole.h"
#include "core/threads/CommandThread.h"

class ConsoleSink : public CommandThread {
public:
    // Write failures are counted in owner's ConsoleOutputFailures.
    ConsoleSink(const ConsoleOutput& output, GameConsole& owner);
    ~ConsoleSink() override;

    // The frame counters of the last "Only when changed" line (producer side,
    // under the console's lock).
    int lastTickCounter_ = -1;
    int lastFrameCounter_ = -1;

protected:
    bool HandleMessage(uint32_t id, CommandQueue& reader) override;

private:
    // True when the line reached the output (it is flushed at once).
    static bool WriteLine(FILE* out, const char* head, const char* prefix, const char* text);

    ConsoleOutput output_;
    GameConsole& owner_;
    FILE* file_ = nullptr;
    bool streamFailed_ = false;
    bool fileFailed_ = false;
};
