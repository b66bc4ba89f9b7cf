// strings: compiles the readable string table into the game's string
// collection "L01n.bin".
//
//   strings <table.json> <out L01n.bin>
//
// The table is a JSON array of strings:
//   [ { "Id": "Menu/Play", "Speaker": "none", "English": "Play", "Polish": "Graj",
//       "Notes": "optional" }, ... ]
// "Id" is required; every language name of the game ("Polish" ... "Korean")
// is optional; texts are UTF-8 and are stored as UTF-16.

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/localisation/GameString.h"
#include "core/reflection/SolidSerialization.h"
#include "core/text/TextUtils.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

const char* const kLanguageKeys[kGameStringLanguages] = {
    "Polish",   "English", "German",  "French",     "Italian", "Spanish",
    "Japanese", "Chinese", "Russian", "Portuguese", "Korean",
};

int Fail(const std::string& message)
{
    std::fprintf(stderr, "strings: %s\n", message.c_str());
    return 1;
}

uint32_t SpeakerIndex(const std::string& name)
{
    for (uint32_t i = 0; i < uint32_t(kGameStringSpeakers); ++i)
        if (name == kGameStringSpeakerNames[i])
            return i;
    return uint32_t(kGameStringSpeakers);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) == "--help") {
        std::fprintf(argc == 2 ? stdout : stderr, "Usage: strings <table.json> <out L01n.bin>\n");
        return argc == 2 ? 0 : 2;
    }
    const std::string inputPath = argv[1];
    std::ifstream input(inputPath);
    if (!input)
        return Fail("cannot open " + inputPath);
    nlohmann::json table = nlohmann::json::parse(input, nullptr, false);
    if (table.is_discarded() || !table.is_array())
        return Fail(inputPath + ": expected a JSON array of strings");

    DynArray<GameString> strings;
    for (size_t index = 0; index < table.size(); ++index) {
        const nlohmann::json& entry = table[index];
        const std::string where = inputPath + " entry " + std::to_string(index);
        if (!entry.is_object() || !entry.contains("Id") || !entry["Id"].is_string())
            return Fail(where + ": every string needs a text \"Id\"");
        GameString& string = strings.AddDefault();
        string.id_ = entry["Id"].get<std::string>().c_str();
        for (const auto& [key, value] : entry.items()) {
            if (key == "Id")
                continue;
            if (!value.is_string())
                return Fail(where + ": property \"" + key + "\" must be a text");
            const std::string text = value.get<std::string>();
            if (key == "Speaker") {
                string.speaker_ = SpeakerIndex(text);
                if (string.speaker_ >= uint32_t(kGameStringSpeakers))
                    return Fail(where + ": unknown speaker \"" + text + "\"");
                continue;
            }
            if (key == "Situation description") {
                string.situationDescription_.Set(text.c_str());
                continue;
            }
            if (key == "Notes for actors") {
                string.notesForActors_.Set(text.c_str());
                continue;
            }
            if (key == "Notes") {
                string.notes_.Set(text.c_str());
                continue;
            }
            int language = -1;
            for (int i = 0; i < kGameStringLanguages; ++i)
                if (key == kLanguageKeys[i])
                    language = i;
            if (language < 0)
                return Fail(where + ": unknown property \"" + key + "\"");
            std::u16string wide;
            if (!Utf8ToUtf16(text.data(), text.size(), wide))
                return Fail(where + ": \"" + key + "\" is not valid UTF-8");
            string.SetText(uint32_t(language), wide.c_str());
        }
    }

    CompiledGameStringCollection collection;
    if (!collection.Build(strings))
        return Fail(inputPath + ": string ids must be unique");
    auto* out = new MemoryOutputStream();
    FileWriter writer(out);
    if (!SolidSerializeToFileWriter(collection, writer, 0))
        return Fail("cannot serialise the string collection");
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output.write(reinterpret_cast<const char*>(out->GetData()), std::streamsize(out->GetLength()));
    if (!output.good())
        return Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
