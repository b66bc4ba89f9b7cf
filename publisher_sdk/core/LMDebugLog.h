#pragma once
// The SDK's log lines and its one debug switch. Debug lines ("--> ..." of the
// public session, "[LMPrivateSession] ..." of the private one) are written
// only while the debug logging flag is on (initially on); error lines are
// always written and begin with "Lumeret Error: ". Both go to the engine's
// console (channel 0): debug and plain lines as information (not shown at
// the default log level), errors as errors.
//
// Any thread.

// The flag: non-zero while debug lines are written (LMIsDebugLoggingEnabled,
// LMSetDebugLoggingEnabled).
int LMIsDebugLoggingEnabled();
void LMSetDebugLoggingEnabled(int enabled);

constexpr const char* kLumeretErrorPrefix = "Lumeret Error: ";

// A debug line, only while the flag is on.
void LMDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line written whatever the flag (the session's start line and the like).
void LMLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An error line: the format's first %s is the "Lumeret Error: " prefix, as
// the SDK's error lines have it ("%s Session activation failed - %s").
void LMErrorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
