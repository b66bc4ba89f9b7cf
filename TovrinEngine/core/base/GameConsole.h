#pragma once
// The engine's console (script global gConsole). Log calls carry a severity
// (0 and 1 informational, 2 print, 3 warning, 4 error) and a channel (0-10,
// named by ConsoleChannel; 4 is the script console). Each call becomes one
// line posted to the sink thread "Console", which writes it out; without a
// sink a log call returns at once, before formatting.
//
// Lines of channels 4 and 7 can carry the frame counters ("Log frame info"):
// appended to every line, or sent as a line of their own before the first
// such line of a new frame. Every line of channel 4 also goes to the error
// hook, on the calling thread.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "core/threads/SimpleCriticalSection.h"

class ConsoleSink;

enum ConsoleSeverity : int {
    SEVERITY_DEBUG = 0,
    SEVERITY_INFO = 1,
    SEVERITY_PRINT = 2,
    SEVERITY_WARNING = 3,
    SEVERITY_ERROR = 4,
};

// The console's channels. A line carries the channel's number (the console's
// output and its hooks show numbers); log calls name the channel.
enum ConsoleChannel : int {
    CHANNEL_ENGINE = 0,     // engine and game start-up, platform, mounts, general notes
    CHANNEL_RESOURCES = 1,  // resource manager, shaders and fonts, scene-switch and shut-down timings
    CHANNEL_DATA = 2,       // data files: serialisation, localisation, templates, file system
    CHANNEL_ASSETS = 3,     // an asset that cannot be opened or found: textures, strings, recipes
    CHANNEL_SCRIPT = 4,     // the script console; every line also goes to the error hook
    CHANNEL_SPARE5 = 5,     // not used
    CHANNEL_GAME = 6,       // the game's run and the sound engine
    CHANNEL_NET = 7,        // multiplayer and the network clock
    CHANNEL_SPARE8 = 8,     // not used
    CHANNEL_LEVEL = 9,      // level content: optimised templates, missions, sequence actions, level scripts
    CHANNEL_FILES = 10,     // container indexes and the mission outcome
};

enum LogFrameInfoMode : int {
    LOGFRAMEINFO_DISABLED = 0,
    LOGFRAMEINFO_APPEND = 1,
    LOGFRAMEINFO_WHEN_CHANGED = 2,
};

// Where the sink writes its lines. The default writes lines of at least
// minimumSeverity to stderr; a test can capture lines with a callback.
struct ConsoleOutput {
    int minimumSeverity = SEVERITY_PRINT;
    FILE* stream = stderr;           // null: no stream output
    const char* filePath = nullptr;  // also append every line to this file
    void (*capture)(void* context, int severity, int channel, const char* text) = nullptr;
    void* captureContext = nullptr;
};

// Lines the sink could not write (a full disk, a file size limit, a pipe
// whose reader is gone) and the first failure's errno, per output. After its
// first failure an output gets no more lines: they count as lost.
struct ConsoleOutputFailures {
    uint32_t streamLines = 0;
    int streamError = 0;
    uint32_t fileLines = 0;
    int fileError = 0;
};

class GameConsole {
public:
    using ErrorHook = void (*)(int severity, int channel, const char* text);
    // Sees every line posted to the sink, on the posting thread (any thread).
    using LineHook = void (*)(int severity, int channel, const char* text);
    // Fills the game's tick and frame counters for the frame suffix.
    using FrameCounterSource = void (*)(int& tickCounter, int& frameCounter);

    static constexpr int kMaxLineCharacters = 1024;
    static constexpr uint32_t kLineMessage = 6;

    // Creates the sink thread. Any thread before logging starts.
    void Start(const ConsoleOutput& output = ConsoleOutput());
    // Waits for the sink to write everything, stops and deletes it.
    void Close();
    bool HasSink() const { return sink_ != nullptr; }
    // Returns when the sink has written every line posted so far.
    void Flush();
    // Any thread: the lines lost since Start (Close keeps them; Start clears
    // them). Flush first to count every line posted.
    ConsoleOutputFailures GetOutputFailures() const;

    void SetErrorHook(ErrorHook hook) { errorHook_ = hook; }
    // The hook must not log (its lines would be dropped) and returns quickly.
    void SetLineHook(LineHook hook);
    void SetLogFrameInfo(int mode) { logFrameInfo_ = mode; }
    void SetFrameCounterSource(FrameCounterSource source) { frameCounters_ = source; }

    // --- logging (any thread) -------------------------------------------------
    void Printf(int severity, int channel, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // Severity 4; then waits until the sink has written it.
    void PrintErrorf(int channel, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void PrintWarningf(int channel, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void PrintErrorText(int channel, const char* text);

    // Script console calls (channel 4).
    void Print(const char* text);
    void PrintWarning(const char* text);
    void PrintError(const char* text);
    void Toggle() {}
    void Show() {}
    void Hide() {}
    void Cls() {}
    // A typed command line waiting to be run; this console has no input.
    bool GetInputLine(char* buffer, int size);

private:
    void VPost(int severity, int channel, int bufferSize, const char* format, va_list arguments);
    void PostLine(int severity, int channel, const char* text);
    void PostRaw(int severity, int channel, const char* text, const char* suffix);
    void CallHook(int severity, int channel, const char* text);

    friend class ConsoleSink;

    ConsoleSink* sink_ = nullptr;
    // Written by the sink thread.
    std::atomic<uint32_t> streamLinesLost_{0};
    std::atomic<int> streamError_{0};
    std::atomic<uint32_t> fileLinesLost_{0};
    std::atomic<int> fileError_{0};
    ErrorHook errorHook_ = nullptr;
    LineHook lineHook_ = nullptr;
    int logFrameInfo_ = LOGFRAMEINFO_DISABLED;
    FrameCounterSource frameCounters_ = nullptr;
    SimpleCriticalSection lock_;
};

extern GameConsole gConsole;
