// The container index (".idx"): header, entry count and 17-byte entries,
// parsed as ContainerIndex::Load parses a file, then searched by names and
// by the hash of every entry, as a container mount does when files open.
//
// Oracles: an accepted index holds what its reader promises - entries sorted
// by hash, ranges inside 32 bits, stored entries whose size is their stored
// length - and every entry is found by its own hash.

#include "common/FuzzSupport.h"

#include "core/files/ContainerFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ContainerIndex index;
    if (!index.Parse(data, size, "fuzz.idx")) {
        FUZZ_CHECK(index.GetEntryCount() == 0);
        return 0;
    }
    for (int i = 0; i < index.GetEntryCount(); ++i) {
        const ContainerIndexEntry& entry = index.GetEntry(i);
        if (i > 0)
            FUZZ_CHECK(index.GetEntry(i - 1).hash <= entry.hash);
        FUZZ_CHECK(uint64_t(entry.offset) + entry.storedLength <= UINT32_MAX);
        if (!entry.compressed || index.GetCompression() == CONTAINERCOMPRESSION_NONE)
            FUZZ_CHECK(entry.size == entry.storedLength);
        ContainerIndexEntry found;
        FUZZ_CHECK(index.FindHash(entry.hash, found));
        FUZZ_CHECK(found.hash == entry.hash);
    }
    static const char* const kNames[] = {"/Project.ConfigBin",          "/L01n.bin", "/Shaders/Shaders.DefBin",
                                         "/Templates/TemplateInfo.Bin", "/",         ""};
    ContainerIndexEntry entry;
    for (const char* name : kNames)
        (void)index.Find(name, entry);
    return 0;
}
