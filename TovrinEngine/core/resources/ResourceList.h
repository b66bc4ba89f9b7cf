#pragma once
// Resource preload lists: the ".ResList" file stored next to a scene names
// every resource the scene needs; the resource thread loads them in one pass
// before the scene is read, announcing each next file for preheating while
// the current one loads.

// Reads the list at the virtual path and preloads it (resource thread; the
// handler of ResourceManager::PreloadList). Logs "Cannot preload resource
// list from %s" when the file cannot be read.
void PreloadResourceListFile(const char* path);
