// The project settings "Project.ConfigBin": a ProjectConfig in the plain
// solid form (no signature, no CRC), read through the engine's entry point
// LoadProjectConfig from a host folder. Accepted settings are then used the
// way the engine uses them: font replacements are looked up, the language
// customisation is applied to user settings.
//
// Oracles: accepted settings survive their own round trip; rejected
// settings keep the values they had.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "core/config/GameConfig.h"
#include "core/config/ProjectConfig.h"
#include "core/config/UserSettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = fuzzsupport::ScratchFolder();
    FUZZ_CHECK(fuzzsupport::WriteHostFile(folder + "/" + kProjectConfigName, data, size));

    ProjectConfig project;
    const std::string defaults = fuzzsupport::Payload(project, 0);
    if (!LoadProjectConfig(project, folder.c_str())) {
        FUZZ_CHECK(fuzzsupport::Payload(project, 0) == defaults);
        return 0;
    }
    fuzzsupport::CheckRoundTrip(project, 0);

    GameConfig settings;
    project.ApplyLanguageCustomization(settings);
    for (uint32_t language = 0; language <= 12; ++language) {
        FontChoice found;
        (void)project.FindFontReplacement(language, NameString("dejavusans"), found);
    }
    project.ReleaseData();
    return 0;
}
