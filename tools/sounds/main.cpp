// build_sounds: makes the demo's sound files from their readable recipes
// (data/sounds/Sounds.json). Each sound is synthesised by sox; the tool then
// stores it the way the engine reads it:
//   "store": "adpcm"  x.wav -> x.wav.adpcm, MS-ADPCM blocks of "block" bytes
//                     (by default the largest whose decoded bytes divide the
//                     engine's 16384-byte decode reads: 134 mono, 140 stereo)
//   "store": "pcm"    x.wav, 16-bit PCM with the data chunk right after "fmt "
//   x.ogg             Ogg Vorbis as sox encodes it
// and checks every file with the engine's own readers before it counts.
// A recipe's sox effects are checked first (SoxRecipe.h): known effects
// with checked arguments, at most kMaxRecipeSeconds of sound; sox then runs
// with limits on its output's size and its processor time.
//
// With --table it writes the sound entry table from its cook source, sorted
// and with unique names (SoundTableCooking.h).
//
// usage: build_sounds SOX SOURCE.json OUTPUT_FOLDER STAMP
//        build_sounds --table SOURCE.json OUTPUT

#include "SoundCooking.h"
#include "SoundTableCooking.h"
#include "SoxRecipe.h"
#include "ToolFiles.h"
#include "core/CoreClasses.h"
#include "sound/SoundClasses.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Json = nlohmann::json;

bool Fail(const std::string& message)
{
    std::fprintf(stderr, "build_sounds: %s\n", message.c_str());
    return false;
}

// The processor time one sox run may take.
constexpr rlim_t kSoxCpuSeconds = 120;

// Runs sox with the arguments (no shell involved); what it writes is limited
// to maxBytes per file.
bool RunSox(const std::string& sox, const std::vector<std::string>& arguments, uint64_t maxBytes)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(sox.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const rlimit size{rlim_t(maxBytes), rlim_t(maxBytes)};
        const rlimit cpu{kSoxCpuSeconds, kSoxCpuSeconds};
        if (setrlimit(RLIMIT_FSIZE, &size) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0)
            _exit(126);
        execv(sox.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The folders of a sound below the output folder (its own layout).
bool MakeFolders(const std::string& path)
{
    std::string error;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || ToolFiles::MakeOutputFolder(path.substr(0, slash), error))
        return true;
    std::fprintf(stderr, "build_sounds: %s\n", error.c_str());
    return false;
}

// The largest recipe list or table source read.
constexpr size_t kMaxSourceBytes = size_t(16) << 20;

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A recipe's number, with its range named in the refusal.
bool RecipeNumber(const Json& recipe, const std::string& file, const char* key, int fallback, int low, int high,
                  int& out)
{
    out = fallback;
    if (!recipe.contains(key))
        return true;
    const Json& value = recipe[key];
    if (!value.is_number_integer() || value.get<int64_t>() < low || value.get<int64_t>() > high)
        return Fail(file + ": \"" + key + "\" must be a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high) + " (got " + value.dump() + ")");
    out = value.get<int>();
    return true;
}

bool BuildSound(const std::string& sox, const Json& recipe, const std::string& outputFolder)
{
    if (!recipe.is_object())
        return Fail("each sound is an object with \"file\" and \"sox\" (got " + recipe.dump() + ")");
    const std::string file =
        recipe.contains("file") && recipe["file"].is_string() ? recipe["file"].get<std::string>() : std::string();
    if (file.empty() || file.find("..") != std::string::npos || file[0] == '/' ||
        file.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./") !=
            std::string::npos)
        return Fail("a sound needs a relative \"file\" name of letters, digits, \"_-./\" (got \"" + file + "\")");
    const bool ogg = EndsWith(file, ".ogg");
    if (!ogg && !EndsWith(file, ".wav"))
        return Fail(file + ": a sound is a \".wav\" or an \".ogg\" file");
    for (auto it = recipe.begin(); it != recipe.end(); ++it) {
        static const char* const kKeys[] = {"file", "rate", "channels", "store", "block", "sox", "comment"};
        bool known = false;
        for (const char* key : kKeys)
            known = known || it.key() == key;
        if (!known)
            return Fail(file + ": unknown key \"" + it.key() +
                        "\" (a sound has \"file\", \"rate\", \"channels\", \"store\", \"block\", \"sox\")");
    }
    int rate = 0;
    int channels = 0;
    if (!RecipeNumber(recipe, file, "rate", 22050, 8000, 48000, rate) ||
        !RecipeNumber(recipe, file, "channels", 1, 1, 2, channels))
        return false;
    const std::string store = recipe.contains("store") && recipe["store"].is_string()
                                  ? recipe["store"].get<std::string>()
                                  : (recipe.contains("store") ? std::string("?") : std::string(ogg ? "ogg" : "adpcm"));
    if (ogg ? store != "ogg" : (store != "adpcm" && store != "pcm"))
        return Fail(file + ": \"store\" is \"adpcm\" or \"pcm\" for WAV sounds and \"ogg\" (or left out) for Ogg");
    int block = ChooseAdpcmBlockAlign(uint16_t(channels));
    if (!RecipeNumber(recipe, file, "block", block, 7 * channels, 256, block))
        return false;
    if (store == "adpcm" && !AdpcmBlockFitsDecodeReads(uint16_t(channels), uint16_t(block)))
        return Fail(file + ": \"block\" " + std::to_string(block) + " decodes to " +
                    std::to_string(AdpcmDecodedBlockBytes(uint16_t(channels), uint16_t(block))) +
                    " bytes, which do not divide the engine's 16384-byte decode reads (" +
                    std::to_string(ChooseAdpcmBlockAlign(uint16_t(channels))) + " does)");

    // The effects: strings or numbers, each checked before sox sees them.
    if (!recipe.contains("sox") || !recipe["sox"].is_array())
        return Fail(file + ": \"sox\" must be the list of the synth command and its effects");
    std::vector<std::string> effects;
    for (const Json& argument : recipe["sox"]) {
        if (!argument.is_string() && !argument.is_number())
            return Fail(file + ": sox arguments are texts or numbers (got " + argument.dump() + ")");
        effects.push_back(argument.is_string() ? argument.get<std::string>() : argument.dump());
    }
    double seconds = 0;
    std::string refusal;
    if (!CheckSoxRecipe(effects, seconds, refusal))
        return Fail(file + ": " + refusal);

    std::vector<std::string> arguments = {"-R", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels)};
    const std::string target = outputFolder + "/" + file;
    if (!MakeFolders(target))
        return false;
    const std::string written = ogg ? target : target + ".sox.wav";
    if (ogg)
        arguments.insert(arguments.end(), {"-C", "3", written});
    else
        arguments.insert(arguments.end(), {"-b", "16", "-e", "signed-integer", written});
    arguments.insert(arguments.end(), effects.begin(), effects.end());
    // Room for the longest sound the recipe can make, as 16-bit PCM.
    const uint64_t maxBytes = uint64_t((seconds + 1.0) * rate * channels * 2) + 65536;
    if (!RunSox(sox, arguments, maxBytes)) {
        std::remove(written.c_str());
        return Fail(file + ": sox failed");
    }

    std::string stored = target;
    std::vector<uint8_t> bytes;
    if (!ogg) {
        std::vector<uint8_t> soxBytes;
        PcmSound pcm;
        std::string error;
        if (!ReadWholeFile(written, soxBytes) || !ReadPcmWave(soxBytes, pcm, error))
            return Fail(file + ": " + (error.empty() ? "sox wrote nothing" : error));
        std::remove(written.c_str());
        if (store == "adpcm") {
            const std::vector<uint8_t> blocks = EncodeMsAdpcm(pcm, uint16_t(block));
            const WaveFormat format = MakeAdpcmFormat(uint16_t(channels), uint32_t(rate), uint16_t(block));
            bytes.resize(WriteWaveFile(format, nullptr, uint32_t(blocks.size()), nullptr));
            WriteWaveFile(format, blocks.data(), uint32_t(blocks.size()), bytes.data());
            stored = target + ".adpcm";
        } else if (store == "pcm") {
            const WaveFormat format = MakePcmWaveFormat(uint16_t(channels), uint32_t(rate));
            const auto* data = reinterpret_cast<const uint8_t*>(pcm.samples.data());
            const uint32_t size = uint32_t(pcm.samples.size() * 2);
            bytes.resize(WriteWaveFile(format, nullptr, size, nullptr));
            WriteWaveFile(format, data, size, bytes.data());
        }
        if (!WriteWholeFile(stored, bytes))
            return Fail("cannot write " + stored);
    } else if (!ReadWholeFile(stored, bytes)) {
        return Fail(file + ": sox wrote nothing");
    }
    std::string error;
    if (!CheckPlayableSoundFile(stored, bytes, error))
        return Fail(stored + ": " + error);
    return true;
}

int CookTable(const char* sourcePath, const char* outputPath)
{
    std::string text;
    std::string error;
    if (!ToolFiles::CheckOutput(outputPath, {sourcePath}, error))
        return Fail(error), ToolFiles::kUsageStatus;
    if (!ToolFiles::ReadInput(sourcePath, kMaxSourceBytes, text, error))
        return Fail(error), 1;
    std::vector<uint8_t> bytes;
    if (!CookSoundTable(sourcePath, text, bytes, error))
        return Fail(error), 1;
    if (!ToolFiles::WriteOutput(outputPath, bytes.data(), bytes.size(), {sourcePath}, error))
        return Fail(error), 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    RegisterCoreClasses();
    RegisterSoundClasses();
    if (argc == 4 && std::strcmp(argv[1], "--table") == 0)
        return CookTable(argv[2], argv[3]);
    if (argc != 5) {
        std::fprintf(stderr, "usage: build_sounds SOX SOURCE.json OUTPUT_FOLDER STAMP\n"
                             "       build_sounds --table SOURCE.json OUTPUT\n");
        return 2;
    }
    std::string text;
    std::string error;
    if (!ToolFiles::CheckOutput(argv[4], {argv[2]}, error))
        return Fail(error), ToolFiles::kUsageStatus;
    if (!ToolFiles::ReadInput(argv[2], kMaxSourceBytes, text, error))
        return Fail(error), 1;
    Json source = Json::parse(text, nullptr, false);
    if (source.is_discarded() || !source.contains("sounds") || !source["sounds"].is_array())
        return Fail(std::string(argv[2]) + ": expected an object with a \"sounds\" list"), 1;
    for (const Json& recipe : source["sounds"])
        if (!BuildSound(argv[1], recipe, argv[3]))
            return 1;
    if (!ToolFiles::WriteOutput(argv[4], std::to_string(source["sounds"].size()) + " sounds\n", {argv[2]}, error))
        return Fail(error), 1;
    return 0;
}
