#pragma once
// The console's sink thread: writes the log lines posted by GameConsole to a
// stream, a file and/or a capture callback, in posting order.

#include "core/base/GameConsole.h"
#include "core/threads/CommandThread.h"

class ConsoleSink : public CommandThread {
public:
    explicit ConsoleSink(const ConsoleOutput& output);
    ~ConsoleSink() override;

    // The frame counters of the last "Only when changed" line (producer side,
    // under the console's lock).
    int lastTickCounter_ = -1;
    int lastFrameCounter_ = -1;

protected:
    bool HandleMessage(uint32_t id, CommandQueue& reader) override;

private:
    ConsoleOutput output_;
    FILE* file_ = nullptr;
};
