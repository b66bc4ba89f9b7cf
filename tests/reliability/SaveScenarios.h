#pragma once
// The saves whose crash safety the fault-injection tests prove, each with two
// contents (variants 1 and 2) that differ in every part of the file. The
// helper program reliability_save_child performs one save; the tests load
// what is on disk afterwards with the game's own loaders and compare.
//
// | kind         | file(s) below the folder             | written by                        |
// |--------------|--------------------------------------|-----------------------------------|
// | settings     | iPhoneConfig.bin                     | SaveUserSettings (checked solid)  |
// | saved game   | SavedGame.bin                        | FileWriter with FILEFLAG_CRC (FWSF)|
// | profile      | Player/progress, Player/progress.alt | GamerProfile store job            |
//
// The folder is mounted as "project" where the save goes through the mount.

#include <optional>
#include <string>

enum class SaveKind { SETTINGS, SAVED_GAME, PROFILE };

const char* SaveKindName(SaveKind kind);
std::optional<SaveKind> SaveKindFromName(const char* name);

// Performs the save of the variant into folder, as the game does (for the
// profile: loads the newest copy first, so the store carries the next
// stamp). Answers whether the save reported success. Sets up and tears down
// whatever engine services the save needs.
bool PerformSave(SaveKind kind, const std::string& folder, int variant);

// What the game would load from folder, in a canonical form to compare with
// ExpectedContent; nullopt when nothing loads.
std::optional<std::string> LoadSaved(SaveKind kind, const std::string& folder);
std::string ExpectedContent(SaveKind kind, int variant);
