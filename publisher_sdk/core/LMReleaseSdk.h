#pragma once
// The end of the SDK in a process (the game's exit, the front end, tests).
//
// Main thread.

// Forgets every SDK singleton, each after those that use it: the public
// session's, the private session (its post queue writes a last time), the
// fetch manager (a last save), the login handler, the theming and the data
// store (written). Answers of the HTTP client that arrive later find no
// record to report to.
void LMReleaseSdkSingletons();
