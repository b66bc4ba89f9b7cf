#pragma once
// Entry points through which engine start-up reads and writes the settings
// files. Application thread.
//
// | file                 | object         | where (default)                    | form                             |
// |----------------------|----------------|------------------------------------|----------------------------------|
// | "iPhoneConfig.bin"   | GameConfig     | "project" (the documents folder)   | solid, signature + CRC (0x10)    |
// | "Project.ConfigBin"  | ProjectConfig  | "common" (a data mount)            | solid, no signature, no CRC (0)  |
//
// The user settings are optional: a missing or rejected file leaves the
// built-in defaults (a rejection is logged by the solid-form reader). The
// project settings are required.

#include <cstdint>

class EngineConfig;
class ProjectConfig;

inline constexpr const char* kUserSettingsName = "iPhoneConfig";
inline constexpr const char* kUserSettingsExtension = "bin";
inline constexpr const char* kUserSettingsFolder = "project";
inline constexpr uint32_t kUserSettingsFlags = 0x10;
inline constexpr const char* kProjectConfigName = "Project.ConfigBin";
inline constexpr const char* kProjectConfigFolder = "common";

// Reads "iPhoneConfig.bin" from folder into settings (defaults stand when it
// is missing or rejected), then calls the settings' OnSettingsLoaded and hands
// "Log frame info" to the console. Answers whether the file was read.
bool LoadUserSettings(EngineConfig& settings, const char* folder = kUserSettingsFolder);
// Writes settings to "iPhoneConfig.bin" in folder; the old file stays when the
// write fails. Answers whether it was written.
bool SaveUserSettings(const EngineConfig& settings, const char* folder = kUserSettingsFolder);
// The largest "World range" (positions beyond it lose a float's precision)
// and the most sector cells a side of the world (2 x range / "World cell").
constexpr double kMaxWorldRange = 1.0e6;
constexpr uint32_t kMaxWorldCellsPerSide = 1024;

// Reads "Project.ConfigBin" from folder into project. False, with a console
// line, when the file is missing or malformed, or makes no world (range and
// cell above 0 within the limits above) or no UI screen (width and height
// above 0); the project keeps its values.
bool LoadProjectConfig(ProjectConfig& project, const char* folder = kProjectConfigFolder);
