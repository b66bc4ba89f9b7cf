// build_sounds: makes the demo's sound files from their readable recipes
// (data/sounds/Sounds.json). Each sound is synthesised by sox; the tool then
// stores it the way the engine reads it:
//   "store": "adpcm"  x.wav -> x.wav.adpcm, MS-ADPCM blocks of "block" bytes
//   "store": "pcm"    x.wav, 16-bit PCM with the data chunk right after "fmt "
//   x.ogg             Ogg Vorbis as sox encodes it
// and checks every file with the engine's own readers before it counts.
//
// usage: build_sounds SOX SOURCE.json OUTPUT_FOLDER STAMP

#include "SoundCooking.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>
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

// Runs sox with the arguments (no shell involved).
bool RunSox(const std::string& sox, const std::vector<std::string>& arguments)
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
        execv(sox.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool BuildSound(const std::string& sox, const Json& recipe, const std::string& outputFolder)
{
    const std::string file = recipe.value("file", "");
    if (file.empty() || file.find("..") != std::string::npos || file[0] == '/')
        return Fail("a sound needs a relative \"file\" name (got \"" + file + "\")");
    const int rate = recipe.value("rate", 22050);
    const int channels = recipe.value("channels", 1);
    if (channels < 1 || channels > 2 || rate < 8000 || rate > 48000)
        return Fail(file + ": channels must be 1 or 2 and the rate 8000 to 48000");
    std::vector<std::string> arguments = {"-R", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels)};
    const std::string target = outputFolder + "/" + file;
    MakeFolders(target);
    const bool ogg = EndsWith(file, ".ogg");
    const std::string store = recipe.value("store", ogg ? "ogg" : "adpcm");
    const std::string written = ogg ? target : target + ".sox.wav";
    if (ogg)
        arguments.insert(arguments.end(), {"-C", "3", written});
    else
        arguments.insert(arguments.end(), {"-b", "16", "-e", "signed-integer", written});
    for (const Json& argument : recipe.value("sox", Json::array()))
        arguments.push_back(argument.is_string() ? argument.get<std::string>() : argument.dump());
    if (!RunSox(sox, arguments))
        return Fail(file + ": sox failed");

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
            const int block = recipe.value("block", 256);
            if (block < 7 * channels || block > 256)
                return Fail(file + ": \"block\" must be from 7 per channel to 256 bytes");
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
        } else {
            return Fail(file + ": \"store\" is \"adpcm\" or \"pcm\" for WAV sounds");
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: build_sounds SOX SOURCE.json OUTPUT_FOLDER STAMP\n");
        return 2;
    }
    std::ifstream in(argv[2]);
    Json source = Json::parse(in, nullptr, false);
    if (source.is_discarded() || !source.contains("sounds") || !source["sounds"].is_array())
        return Fail(std::string(argv[2]) + ": expected an object with a \"sounds\" list"), 1;
    for (const Json& recipe : source["sounds"])
        if (!BuildSound(argv[1], recipe, argv[3]))
            return 1;
    std::ofstream stamp(argv[4]);
    stamp << source["sounds"].size() << " sounds\n";
    return stamp ? 0 : 1;
}
