#include "core/base/Check.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

bool TovrinCheckFailed(bool fatal, int channel, const char* condition, const char* file, int line, const char* format,
                       ...)
{
    char message[GameConsole::kMaxLineCharacters];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    // PrintErrorf waits until the sink has written the line, so it is out
    // before an abort.
    gConsole.PrintErrorf(channel, "%s (check failed: %s at %s:%d)", message, condition, file, line);
    if (!fatal)
        return false;
    std::fprintf(stderr, "%s (check failed: %s at %s:%d)\n", message, condition, file, line);
    std::fflush(stderr);
    std::abort();
}
