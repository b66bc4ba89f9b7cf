/*
 * Formats printf-style lines into a fixed buffer and prints them to the engine console, as
 * information or as warnings.
 */
#include "publisher_sdk/offers/bubble/BubbleLog.h"

#include "core/base/GameConsole.h"

#include <cstdarg>
#include <cstdio>

namespace {

__attribute__((format(printf, 2, 0))) void Write(int severity, const char* format, va_list arguments)
{
    char line[GameConsole::kMaxLineCharacters];
    // A line too long for the buffer is cut and still null-terminated.
    std::vsnprintf(line, sizeof(line), format, arguments);
    // Passed through %s so percent signs in the text are not formatted again.
    gConsole.Printf(severity, CHANNEL_ENGINE, "%s", line);
}

}  // namespace

void BubbleLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Write(SEVERITY_INFO, format, arguments);
    va_end(arguments);
}

void BubbleWarning(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Write(SEVERITY_WARNING, format, arguments);
    va_end(arguments);
}
