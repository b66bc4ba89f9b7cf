// The user settings file "iPhoneConfig.bin": a GameConfig in the checked
// solid form (layout signature and CRC-32), read through the engine's entry
// point LoadUserSettings from a host folder, as engine start-up reads it from
// the player's documents.
//
// Each input is read twice: as the file itself, and as a payload that gets a
// correct header (signature and CRC), so the property reader is reached past
// the checksum that guards it.
//
// Oracles: accepted settings survive their own round trip and a save and
// load through the real file; rejected settings are exactly the defaults.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "core/config/GameConfig.h"
#include "core/config/UserSettings.h"

namespace {

void LoadSettingsFile(const std::string& file)
{
    const std::string& folder = fuzzsupport::ScratchFolder();
    const std::string path = folder + "/" + kUserSettingsName + "." + kUserSettingsExtension;
    FUZZ_CHECK(fuzzsupport::WriteHostFile(path, reinterpret_cast<const uint8_t*>(file.data()), file.size()));

    GameConfig settings;
    const std::string defaults = fuzzsupport::Payload(settings, 0);
    if (!LoadUserSettings(settings, folder.c_str())) {
        FUZZ_CHECK(fuzzsupport::Payload(settings, 0) == defaults);
        return;
    }
    fuzzsupport::CheckRoundTrip(settings, 0);
    // Written back and read again, the settings are the same.
    FUZZ_CHECK(SaveUserSettings(settings, folder.c_str()));
    GameConfig reloaded;
    FUZZ_CHECK(LoadUserSettings(reloaded, folder.c_str()));
    FUZZ_CHECK(fuzzsupport::Payload(reloaded, 0) == fuzzsupport::Payload(settings, 0));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadSettingsFile(std::string(reinterpret_cast<const char*>(data), size));
    LoadSettingsFile(fuzzsupport::MakeSolidForm(GameConfig(), data, size, true));
    return 0;
}
