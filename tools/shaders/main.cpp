// shaderdefs: builds "Common/Shaders/Shaders.DefBin" from the readable family
// definitions (one JSON file per family, data/shaders/<family>.json), through
// the engine's own ShaderFamily class, and copies each family's GLSL sources
// into the bundle folder, where the engine reads them ("locals/<family>.vsh").
//
//   shaderdefs --out <Shaders.DefBin> [--bundle <folder>] <family.json>...
//
// Families and options are sorted by name (case-insensitively), as the
// engine's binary searches need; the stamp is a digest of the written
// families, so it changes exactly when the definitions do.

#include "JsonCooker.h"
#include "ToolFiles.h"

#include "render/shaders/ShaderDefinitionFile.h"
#include "render/shaders/ShaderDefinitions.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/text/TextUtils.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The caller picks the stream: --help prints to stdout and ends with 0, while a wrong command line
// prints to stderr and ends with 2.
void PrintUsage(FILE* out)
{
    std::fprintf(out, "usage: shaderdefs --out <Shaders.DefBin> [--bundle <folder>] <family.json>...\n"
                      "\n"
                      "Builds the shader definition file from one JSON definition per family\n"
                      "(properties of ShaderFamily by name) and, with --bundle, copies each\n"
                      "family's <family>.vsh and <family>.fsh (lower-case names, next to its\n"
                      "JSON file) into the bundle folder. The output's folder and the bundle folder\n"
                      "must exist; the inputs are regular files.\n");
}

// Forms the file names of a family's GLSL sources. The cast to unsigned char is needed because
// tolower is undefined for negative values, which a plain char can hold.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Forms the keys of the duplicate checks in main, so names that differ only in case collide there.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Every name of an option list must be an option of the family.
bool CheckNameList(const ShaderFamily& family, const ShaderOption& option, const char* list, const char* what,
                   const std::string& source)
{
    // Cleared at a bad name without stopping the walk, so one run reports all the unknown names of
    // the list.
    bool ok = true;
    ForEachShaderOptionToken(list, [&](const char* token, size_t length) {
        // A token comes as pointer and length; the copy gives FindOption and the message a
        // terminated string.
        const std::string name(token, length);
        if (family.FindOption(name.c_str()) < 0) {
            std::fprintf(stderr, "shaderdefs: %s: option %s lists %s \"%s\", which the family does not have\n",
                         source.c_str(), option.GetName(), what, name.c_str());
            ok = false;
        }
    });
    return ok;
}

// The largest family or shader source read.
constexpr size_t kMaxSourceBytes = size_t(16) << 20;

// The write is tried only after the read succeeded, so error holds the message of the step that
// failed. The source is held in memory whole between the two.
bool CopyFile(const fs::path& from, const fs::path& to)
{
    std::string bytes;
    std::string error;
    if (!ToolFiles::ReadInput(from.string(), kMaxSourceBytes, bytes, error) ||
        !ToolFiles::WriteOutput(to.string(), bytes, {from.string()}, error)) {
        std::fprintf(stderr, "shaderdefs: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Works in stages: command line, loading each family, checks across options, copying the GLSL
// sources, and the definition file last. A failure in a stage skips the later ones, so a missing
// source leaves the definition file unwritten, though sources copied before it stay in the bundle.
// Returns 2 for a refused command line or path, 1 for a later failure.
int main(int argc, char** argv)
{
    std::string outPath;
    std::string bundle;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        // The value is taken whatever it looks like, and a repeated option keeps its last value.
        // Without a following argument the test fails and the option ends in the refusal below.
        if ((arg == "--out" || arg == "--bundle") && i + 1 < argc) {
            (arg == "--out" ? outPath : bundle) = argv[++i];
            continue;
        }
        if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "shaderdefs: unknown option %s\n", arg.c_str());
            PrintUsage(stderr);
            return 2;
        }
        sources.push_back(arg);
    }
    if (outPath.empty() || sources.empty()) {
        PrintUsage(stderr);
        return 2;
    }
    // Both destinations are checked before an input is read, so a bad path is refused before there
    // is anything to undo.
    std::string refusal;
    if (!ToolFiles::CheckOutput(outPath, sources, refusal) ||
        (!bundle.empty() && !ToolFiles::CheckInputFolder(bundle, refusal))) {
        std::fprintf(stderr, "shaderdefs: %s\n", refusal.c_str());
        return 2;
    }

    // Owns its families through raw pointers: from here on each way out must delete them, by
    // fail() on errors or by the loop at the end.
    DynArray<ShaderFamily*> families;
    auto fail = [&]() {
        for (ShaderFamily* family : families)
            delete family;
        return 1;
    };
    // Upper-case names seen so far. "Water" and "WATER" must not both pass: their sources would
    // also share the lower-case name water.vsh in the bundle.
    std::set<std::string> familyNames;
    std::vector<std::pair<fs::path, std::string>> sourceDirs;  // folder and lower-case family
    for (const std::string& source : sources) {
        std::string text;
        if (!ToolFiles::ReadInput(source, kMaxSourceBytes, text, refusal)) {
            std::fprintf(stderr, "shaderdefs: %s\n", refusal.c_str());
            return fail();
        }
        Json json;
        try {
            json = Json::parse(text);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "shaderdefs: %s: %s\n", source.c_str(), error.what());
            return fail();
        }
        // Added to the list before it is filled, so that fail() also frees a family whose
        // definition turns out bad.
        ShaderFamily* family = new ShaderFamily();
        families.Add(family);
        JsonCooker cooker(source);
        if (!cooker.Fill(family, ShaderFamily::GetStaticClassDescriptor(), json, "ShaderFamily")) {
            std::fprintf(stderr, "shaderdefs: %s\n", cooker.Error().c_str());
            return fail();
        }
        if (!*family->GetName()) {
            std::fprintf(stderr, "shaderdefs: %s: the family has no \"Name\"\n", source.c_str());
            return fail();
        }
        if (!familyNames.insert(Upper(family->GetName())).second) {
            std::fprintf(stderr, "shaderdefs: %s: a family named %s exists already\n", source.c_str(),
                         family->GetName());
            return fail();
        }
        // Options are bits of a mask, so a family may have exactly kMaxOptions of them but not one
        // more.
        if (family->GetOptionCount() > ShaderFamily::kMaxOptions) {
            std::fprintf(stderr, "shaderdefs: %s: %d options; a mask holds %d\n", source.c_str(),
                         family->GetOptionCount(), ShaderFamily::kMaxOptions);
            return fail();
        }
        // The family's name, not the JSON file's, names the sources: data/shaders/x.json with the
        // name "Water" leads to data/shaders/water.vsh. A path without a folder gives an empty
        // one, hence the current folder.
        sourceDirs.emplace_back(fs::path(source).parent_path(), Lower(family->GetName()));
    }

    // Sorting comes before the checks, which look options up by name, and before the stamp, so
    // that both see the order that is written.
    SortShaderDefinitions(families);
    for (int f = 0; f < families.Count(); ++f) {
        const ShaderFamily& family = *families[f];
        std::set<std::string> optionNames;
        // Collects the result over all options of this family, so its faults are reported
        // together; the run then stops before the next family.
        bool ok = true;
        for (int i = 0; i < family.GetOptionCount(); ++i) {
            const ShaderOption& option = family.GetOption(i);
            if (!*option.GetName() || !optionNames.insert(Upper(option.GetName())).second) {
                std::fprintf(stderr, "shaderdefs: family %s: option \"%s\" is empty or named twice\n", family.GetName(),
                             option.GetName());
                ok = false;
            }
            // The call stands left of && so that it runs, and prints its messages, even when ok is
            // already false.
            ok = CheckNameList(family, option, option.GetDisabledOptionNames(), "to disable", family.GetName()) && ok;
            ok = CheckNameList(family, option, option.GetEnforcedOptionNames(), "to enforce", family.GetName()) && ok;
        }
        if (!ok)
            return fail();
    }

    if (!bundle.empty()) {
        for (const auto& [folder, family] : sourceDirs) {
            // Both sources are required; there is no family with only one of them.
            for (const char* extension : {".vsh", ".fsh"}) {
                const fs::path from = folder / (family + extension);
                if (!fs::exists(from)) {
                    std::fprintf(stderr, "shaderdefs: the source %s is missing\n", from.c_str());
                    return fail();
                }
                if (!CopyFile(from, fs::path(bundle) / (family + extension)))
                    return fail();
            }
        }
    }

    // The definitions are built in memory first, so a failure while writing them out leaves an
    // existing output file as it was.
    auto* bytes = new MemoryOutputStream();
    FileWriter writer(bytes);
    if (!WriteShaderDefinitions(writer, ComputeShaderDefinitionStamp(families), families)) {
        std::fprintf(stderr, "shaderdefs: cannot write %s\n", outPath.c_str());
        return fail();
    }
    if (!ToolFiles::WriteOutput(outPath, bytes->GetData(), size_t(bytes->GetLength()), sources, refusal)) {
        std::fprintf(stderr, "shaderdefs: %s\n", refusal.c_str());
        return fail();
    }
    std::printf("shaderdefs: %s: %d families\n", outPath.c_str(), families.Count());
    for (ShaderFamily* family : families)
        delete family;
    return 0;
}
