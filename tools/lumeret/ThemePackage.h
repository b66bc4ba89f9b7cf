#pragma once
// Writes a theme package: a zip archive whose first entry is the root
// directory "<root>/", followed by every file of a source folder under it
// (sorted by path, fixed time stamps, so the same folder gives the same
// package). The SDK's theming reads it (publisher_sdk/core/LMTheming.h).

#include <string>

// False (with the reason in error) when the root is not a single folder
// name (IsSafeRootName), the package path names something other than a
// regular file (a folder, a device, a FIFO: never replaced), the folder
// cannot be read or the package cannot be written. The package is written
// to a temporary file of its own and renamed into place when complete.
bool WriteThemePackage(const std::string& sourceFolder, const std::string& rootName, const std::string& packagePath,
                       std::string& error);

// A root that keeps every entry inside it: one non-empty folder name, not
// "." or "..", without "/" or "\\".
bool IsSafeRootName(const std::string& rootName);
