#pragma once
// The launch's timeline: each stage up to the first frame shown, logged at
// info level on the engine channel as
//   "Startup: 412.3 ms (+35.1 ms) engine ready"
// The first figure counts from the process's start as the kernel recorded it
// (to its clock tick, 10 ms here), so loading the shared libraries before
// main counts too; the second from the stage before. Finish logs the last
// stage and closes the timeline: marks after it log nothing, so a later
// scene switch does not pass for a start-up stage.
//
// Any thread: the shell's, the application thread and the render thread each
// mark their own stages.

namespace StartupTimeline {

void Mark(const char* stage);
// Logs a stage that ended earlier, at milliseconds from the process's start
// (as MillisecondsSinceProcessStart gave them then): a stage reached before
// the console could print, such as the libraries loaded before main.
void MarkAt(const char* stage, double milliseconds);
void Finish(const char* stage);
// Milliseconds from the process's start to now.
double MillisecondsSinceProcessStart();
// Opens the timeline again (tests).
void Reopen();

}  // namespace StartupTimeline
