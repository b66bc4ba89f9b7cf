#include "core/config/UserSettings.h"

#include "core/base/GameConsole.h"
#include "core/config/EngineConfig.h"
#include "core/config/ProjectConfig.h"

#include <cmath>

bool LoadUserSettings(EngineConfig& settings, const char* folder)
{
    const bool loaded = settings.LoadFromFile(kUserSettingsName, kUserSettingsExtension, folder, kUserSettingsFlags);
    settings.OnSettingsLoaded();
    settings.ApplyConsoleSettings();
    return loaded;
}

bool SaveUserSettings(const EngineConfig& settings, const char* folder)
{
    if (settings.SaveToFile(kUserSettingsName, kUserSettingsExtension, folder, kUserSettingsFlags))
        return true;
    gConsole.PrintErrorf(2, "SaveUserSettings: cannot write %s/%s.%s", folder ? folder : "", kUserSettingsName,
                         kUserSettingsExtension);
    return false;
}

bool LoadProjectConfig(ProjectConfig& target, const char* folder)
{
    // Read into a copy so refused settings leave the caller's values as they were.
    ProjectConfig project = target;
    if (!project.LoadFromFile(kProjectConfigName, nullptr, folder, 0)) {
        gConsole.PrintErrorf(2, "LoadProjectConfig: cannot read %s/%s", folder ? folder : "", kProjectConfigName);
        return false;
    }
    // The world's sector grid needs a range and a cell above zero.
    const float range = project.GetWorldRange();
    const float cell = project.GetWorldCell();
    if (!(range > 0.0f) || !(cell > 0.0f) || !std::isfinite(range) || !std::isfinite(cell)) {
        gConsole.PrintErrorf(2, "LoadProjectConfig: %s/%s makes no world (\"World range\" %g, \"World cell\" %g; "
                                "both must be above 0)",
                             folder ? folder : "", kProjectConfigName, double(range), double(cell));
        return false;
    }
    target = project;
    return true;
}
