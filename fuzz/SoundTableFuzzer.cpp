// The sound entry table ("sounds/iPhoneSoundTable.bin"): the container in
// the solid form without flags, as LoadTable reads it, then the lookups game
// code makes.
//
// Oracles: a table that loads holds no missing entries, is sorted by name
// without case and has unique names, survives its own round trip, and every
// lookup of its names finds the entry (index past the count: none).

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "core/reflection/SolidSerialization.h"
#include "sound/SoundClasses.h"
#include "sound/SoundEntriesContainer.h"

#include <strings.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterSoundClasses();
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SoundEntriesContainer table;
    fuzzsupport::MemoryFileReader reader(data, size);
    if (!SolidDeserializeFromFileReader(table, reader, 0))
        return 0;
    const int count = table.GetEntryCount();
    for (int i = 0; i < count; ++i) {
        const SoundEntry* entry = table.GetEntry(i);
        FUZZ_CHECK(entry != nullptr);
        if (i > 0)
            FUZZ_CHECK(strcasecmp(table.GetEntry(i - 1)->name.c_str(), entry->name.c_str()) < 0);
        FUZZ_CHECK(table.GetSoundEntrySoundsNumber(entry->name.c_str()) == entry->params.sounds.Count());
        char file[64];
        FUZZ_CHECK(!table.GetSoundEntrySound(entry->name.c_str(), entry->params.sounds.Count(), file, sizeof(file)));
    }
    FUZZ_CHECK(table.GetEntry(count) == nullptr);
    fuzzsupport::CheckRoundTrip(table, 0);
    return 0;
}
