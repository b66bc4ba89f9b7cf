/*
 * Turns printf-style calls into console lines: the public functions collect their arguments and
 * pass them to one shared formatter, and only the debug variant asks an atomic flag first.
 */
#include "LMDebugLog.h"

#include "core/base/GameConsole.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<int> gDebugLogging{1};

__attribute__((format(printf, 2, 0))) void Write(int severity, const char* format, va_list arguments)
{
    // vsnprintf cuts a longer text to this size, terminator included.
    char line[GameConsole::kMaxLineCharacters];
    std::vsnprintf(line, sizeof(line), format, arguments);
    // Printf gets the finished text through "%s", so a percent sign in it is not read as a format
    // a second time.
    if (severity == SEVERITY_ERROR)
        gConsole.PrintErrorText(CHANNEL_ENGINE, line);
    else
        gConsole.Printf(severity, CHANNEL_ENGINE, "%s", line);
}

}  // namespace

int LMIsDebugLoggingEnabled()
{
    return gDebugLogging.load();
}

void LMSetDebugLoggingEnabled(int enabled)
{
    gDebugLogging.store(enabled);
}

void LMDebugLog(const char* format, ...)
{
    if (!LMIsDebugLoggingEnabled())
        return;
    va_list arguments;
    va_start(arguments, format);
    Write(SEVERITY_INFO, format, arguments);
    va_end(arguments);
}

void LMLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Write(SEVERITY_INFO, format, arguments);
    va_end(arguments);
}

void LMErrorLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Write(SEVERITY_ERROR, format, arguments);
    va_end(arguments);
}
