#pragma once
// The device folder: where every file-backed stand-in keeps what a phone
// would keep for the application outside its documents (key-value store,
// ubiquity container, keychain, preferences). Chosen once at start-up,
// before any stand-in is made; tests pass a temporary folder.
//
//   <device>/KeyValueStore/   the iCloud key-value store (UbiquitousKeyValueStore.h)
//   <device>/Ubiquity/        the iCloud document container
//   <device>/Keychain/        keychain items, owner-only (Keychain.h)
//   <device>/Preferences/     user defaults, one file per domain (UserDefaults.h)
//   <device>/Location/        the device's position (LocationService.h)

#include <string>

namespace DeviceFolder {

// Null or empty: the default folder.
void Set(const char* path);
// The folder in use (no trailing slash).
const std::string& Get();
// $XDG_DATA_HOME/TessaryDevice, or $HOME/.local/share/TessaryDevice.
std::string GetDefault();
// <device>/<name>.
std::string SubFolder(const char* name);

}  // namespace DeviceFolder
