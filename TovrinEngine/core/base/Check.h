#pragma once
// TOVRIN_CHECK: the check for programmer errors, a contract of the code itself
// that a caller broke (a thread that stops itself, a second instance of a
// one-instance object, a table larger than its fixed size). Outside input and
// data errors are never checked this way: they are results and console lines.
//
//     if (!TOVRIN_CHECK(!IsCurrentThread(), CHANNEL_ENGINE, "CommandThread: %s cannot stop itself", GetName()))
//         return;
//
// The condition is evaluated once; when it holds the macro is true and the
// message's arguments are not evaluated. When it fails the message is logged
// as an error on the channel with the condition and the source place
// appended, and then:
// - checks are fatal (builds without NDEBUG, or TOVRIN_CHECKS_FATAL defined
//   as 1): the line is also written to stderr and the process aborts, so the
//   fault is found where it happens;
// - otherwise (release builds, the tests): the macro is false and the caller
//   goes on by the recovery it wrote, which must leave the program sound.
// Any thread.

#include "core/base/GameConsole.h"

#ifndef TOVRIN_CHECKS_FATAL
#ifdef NDEBUG
#define TOVRIN_CHECKS_FATAL 0
#else
#define TOVRIN_CHECKS_FATAL 1
#endif
#endif

// Logs a failed check and aborts when fatal; answers false otherwise.
bool TovrinCheckFailed(bool fatal, int channel, const char* condition, const char* file, int line, const char* format,
                       ...) __attribute__((format(printf, 6, 7)));

#define TOVRIN_CHECK(condition, channel, ...)                                                                          \
    (static_cast<bool>(condition) ||                                                                                   \
     TovrinCheckFailed(TOVRIN_CHECKS_FATAL != 0, (channel), #condition, __FILE__, __LINE__, __VA_ARGS__))
