#pragma once
// The program is ending (a termination signal). From then on no thread waits
// on another for long: a CommandThread producer whose queue stays full, or
// whose sync goes unanswered, gives up (with a line) once it has waited
// kProgramEndingWaitSeconds since it saw the ending, so a consumer that cannot
// go on never holds the program's end. Frame saves stop too.

// Any thread, also a signal handler (lock-free): never undone.
void RequestProgramEnding();
// Any thread.
bool IsProgramEnding();

constexpr float kProgramEndingWaitSeconds = 1.0f;
