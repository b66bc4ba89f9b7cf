/*
 * Answers from the environment and the file system without opening a sound device: first a named
 * server, then a server socket in the runtime folder, last ALSA's device names. The first sign
 * found ends the search.
 */
#include "platform/services/AudioOutput.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// ALSA names its playback devices /dev/snd/pcmC<card>D<device>p.
bool HasAlsaPlaybackDevice()
{
    DIR* folder = opendir("/dev/snd");
    if (!folder)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        const size_t length = std::strlen(entry->d_name);
        // "pcmC0D0p" passes, while "pcmC0D0c", a capture device, fails on its last letter.
        if (std::strncmp(entry->d_name, "pcmC", 4) == 0 && length > 4 && entry->d_name[length - 1] == 'p') {
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}

}  // namespace

bool HasAudioOutputDevice()
{
    // A non-empty server name counts as an output without a connection being tried.
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtimeFolder = runtime && *runtime ? runtime : "/run/user/" + std::to_string(getuid());
    if (Exists(runtimeFolder + "/pulse/native") || Exists(runtimeFolder + "/pipewire-0"))
        return true;
    return HasAlsaPlaybackDevice();
}
