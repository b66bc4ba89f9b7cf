#pragma once
// Where the application's own folders lie, as the phone's sandbox has them:
// the bundle (read-only files shipped with the program), Documents (the
// player's files, backed up) and Caches (files that may be rebuilt). Set by
// the launch or a tool before anything asks; tests pass temporary folders.
//
// Defaults: the bundle of InitializePlatform, <device>/Documents and
// <device>/Caches. Main thread at start-up; afterwards read-only.

#include <string>

namespace ApplicationFolders {

// Empty: the default.
void SetBundle(const std::string& path);
void SetDocuments(const std::string& path);
void SetCaches(const std::string& path);

// No trailing slash.
std::string Bundle();
std::string Documents();
std::string Caches();

}  // namespace ApplicationFolders
