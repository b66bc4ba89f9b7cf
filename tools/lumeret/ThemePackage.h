#pragma once
// Writes a theme package: a zip archive whose first entry is the root
// directory "<root>/", followed by every file of a source folder under it
// (sorted by path, fixed time stamps, so the same folder gives the same
// package). The SDK's theming reads it (publisher_sdk/core/LMTheming.h).

#include <string>

// False (with the reason in error) when the folder cannot be read or the
// package cannot be written.
bool WriteThemePackage(const std::string& sourceFolder, const std::string& rootName, const std::string& packagePath,
                       std::string& error);
