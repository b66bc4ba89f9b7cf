// The compiled string collection "L01n.bin": a CompiledGameStringCollection
// in the plain solid form, loaded by the string manager, then looked up the
// way the game asks for texts: every id the collection lists, in every
// language, with and without fallback, plus ids it does not hold.
//
// Oracle: every listed id of an accepted collection is found.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "core/localisation/StringManager.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StringManager manager;
    fuzzsupport::MemoryFileReader reader(data, size);
    if (!manager.LoadCompiled(reader)) {
        FUZZ_CHECK(manager.GetCompiled() == nullptr);
        return 0;
    }
    const CompiledGameStringCollection* compiled = manager.GetCompiled();
    FUZZ_CHECK(compiled != nullptr);
    for (int i = 0; i < compiled->entries_.Count() && i < 256; ++i) {
        const std::string id = compiled->paths_.Data() + compiled->entries_[i].pathStartOffset_;
        FUZZ_CHECK(manager.Find(id.c_str()) != nullptr);
        for (uint32_t language = 0; language <= LANGUAGE_DEFAULT; ++language) {
            const char* speaker = nullptr;
            const char16_t* text = manager.GetString(id.c_str(), language, &speaker, true);
            if (text)
                (void)std::char_traits<char16_t>::length(text);
            if (speaker)
                (void)std::strlen(speaker);
            (void)manager.GetString(id.c_str(), language, nullptr, false);
        }
        (void)manager.Find((id + "/missing").c_str());
    }
    (void)manager.Find("");
    (void)manager.Find("\xff");
    return 0;
}
