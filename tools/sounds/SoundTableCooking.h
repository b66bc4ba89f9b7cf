#pragma once
// The sound entry table ("sounds/iPhoneSoundTable.bin") from its readable
// source: a cook source (tools/cook/JsonCooker.h) of class
// "SoundEntriesContainer". The engine finds entries by binary search, so the
// table is written in its order (SoundEntriesContainer::CompareEntryNames)
// with unique names; a source with an empty, missing or repeated name (in
// any letter case) is refused.

#include <cstdint>
#include <string>
#include <vector>

// The table's solid binary form from the source's text. False with error
// (naming the source and the entry) otherwise.
bool CookSoundTable(const std::string& sourceName, const std::string& sourceText, std::vector<uint8_t>& out,
                    std::string& error);
