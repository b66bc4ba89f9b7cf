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

#include "ToolFiles.h"
#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/localisation/GameString.h"
#include "core/reflection/SolidSerialization.h"
#include "core/text/TextUtils.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {

// The position of a name here is the language index that main hands to SetText, so the order has
// to follow the game's own language numbering. Every slot needs a name: a slot left without one
// would hold a null pointer, which main would then compare with a std::string.
const char* const kLanguageKeys[kGameStringLanguages] = {
    "Polish",   "English", "German",  "French",     "Italian", "Spanish",
    "Japanese", "Chinese", "Russian", "Portuguese", "Korean",
};

// 64 << 20 is 67,108,864 bytes, the 64 MiB that the usage text promises; change both together.
constexpr size_t kMaxTableBytes = size_t(64) << 20;

int Fail(const std::string& message)
{
    std::fprintf(stderr, "strings: %s\n", message.c_str());
    return 1;
}

// Matches the name exactly, case included. An unknown name gives kGameStringSpeakers, one past the
// last valid index, which the caller has to test for before it uses the value.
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
    // Help counts only as the sole argument; it goes to stdout with status 0, while a wrong
    // argument count prints the same text to stderr with the usage status.
    const bool help = argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h");
    if (argc != 3 || help) {
        std::fprintf(help ? stdout : stderr,
                     "Usage: strings <table.json> <out L01n.bin>\n"
                     "The table is a regular file of at most 64 MiB; the output is never the table, a FIFO\n"
                     "or a device, and its folder must exist.\n");
        return help ? 0 : ToolFiles::kUsageStatus;
    }
    const std::string inputPath = argv[1];
    const std::string outputPath = argv[2];
    std::string error;
    // The output path is checked before the table is read, so a bad path ends the run before any
    // work is done.
    if (!ToolFiles::CheckOutput(outputPath, {inputPath}, error)) {
        std::fprintf(stderr, "strings: %s\n", error.c_str());
        return ToolFiles::kUsageStatus;
    }
    std::string source;
    if (!ToolFiles::ReadInput(inputPath, kMaxTableBytes, source, error))
        return Fail(error);
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // test catches.
    nlohmann::json table = nlohmann::json::parse(source, nullptr, false);
    if (table.is_discarded() || !table.is_array())
        return Fail(inputPath + ": expected a JSON array of strings");

    DynArray<GameString> strings;
    for (size_t index = 0; index < table.size(); ++index) {
        const nlohmann::json& entry = table[index];
        const std::string where = inputPath + " entry " + std::to_string(index);
        // The contains test has to come before the lookup, because operator[] on a const JSON
        // object must not be given a missing key.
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
                // Catches the one-past-the-end index that SpeakerIndex returns for an unknown
                // name.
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
            // The other known properties have already continued the loop, so a key that gets here
            // is a language name or a mistake, and -1 marks the mistake. For "German" the search
            // ends with language 2.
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
    // The pointer is kept beside the writer so that the finished bytes can be read back from
    // memory below.
    auto* out = new MemoryOutputStream();
    FileWriter writer(out);
    if (!SolidSerializeToFileWriter(collection, writer, 0))
        return Fail("cannot serialise the string collection");
    // The file is written only once the whole collection has been serialised, so a refused table
    // leaves an earlier output as it was.
    if (!ToolFiles::WriteOutput(outputPath, out->GetData(), size_t(out->GetLength()), {inputPath}, error))
        return Fail(error);
    return 0;
}
