/*
 * Converts a JSON source into the binary sound table, refusing what the engine's name search could
 * not handle. The text is parsed, cooked into a SoundEntriesContainer, checked, sorted and
 * serialized, in that order. Any failure returns before out is assigned, so the caller's bytes
 * change only on success.
 */
#include "SoundTableCooking.h"

#include "JsonCooker.h"
#include "sound/SoundEntriesContainer.h"

#include <algorithm>
#include <memory>

bool CookSoundTable(const std::string& sourceName, const std::string& sourceText, std::vector<uint8_t>& out,
                    std::string& error)
{
    // Parsing with exceptions turned off gives a discarded value for bad text, which the next test
    // turns into an error message.
    const Json source = Json::parse(sourceText, nullptr, false);
    if (source.is_discarded()) {
        error = sourceName + ": not valid JSON";
        return false;
    }
    if (!source.is_object() || source.value("class", "") != "SoundEntriesContainer") {
        error = sourceName + ": expected a cook source of class \"SoundEntriesContainer\"";
        return false;
    }
    JsonCooker cooker(sourceName);
    CookForm form = CookForm::Solid;
    uint32_t flags = 0;
    std::unique_ptr<RTTIPropertiesBase> object(cooker.Cook(source, form, flags));
    if (!object) {
        error = cooker.Error();
        return false;
    }
    if (form != CookForm::Solid || flags != 0) {
        error = sourceName + ": the sound table is written in the solid form without flags";
        return false;
    }
    // The cast is unchecked and relies on the class name tested above.
    auto& table = static_cast<SoundEntriesContainer&>(*object);
    // Must run before sorting: the comparison reads every entry's name through its pointer, and
    // the index in the message still matches the source order.
    for (int i = 0; i < table.entries.Count(); ++i) {
        const SoundEntry* entry = table.entries[i];
        if (!entry || entry->name.IsEmpty()) {
            error = sourceName + ": sound entry " + std::to_string(i) + " has no name (every entry needs one)";
            return false;
        }
    }
    std::stable_sort(table.entries.begin(), table.entries.end(), [](const SoundEntry* a, const SoundEntry* b) {
        return SoundEntriesContainer::CompareEntryNames(a->name.c_str(), b->name.c_str()) < 0;
    });
    // After sorting, equal names are neighbours, so one pass finds every repeat. "Door" and "door"
    // compare equal and are refused, named in source order because the sort is stable.
    for (int i = 1; i < table.entries.Count(); ++i) {
        const char* before = table.entries[i - 1]->name.c_str();
        const char* name = table.entries[i]->name.c_str();
        if (SoundEntriesContainer::CompareEntryNames(before, name) == 0) {
            error = sourceName + ": two sound entries are named \"" + before + "\" and \"" + name +
                    "\" (names are unique whatever their letter case)";
            return false;
        }
    }
    out = JsonCooker::Serialize(table, CookForm::Solid, 0);
    return true;
}
