#pragma once
// The bubble scene's console lines (the engine's console, channel of the
// engine and platform): plain lines as information, warnings and failures as
// warnings, so a stalled loop or a missing image shows at the default level.
// Any thread.

void BubbleLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void BubbleWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
