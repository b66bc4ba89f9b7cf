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
    gConsole.PrintErrorf(CHANNEL_DATA, "SaveUserSettings: cannot write %s/%s.%s", folder ? folder : "",
                         kUserSettingsName, kUserSettingsExtension);
    return false;
}

bool LoadProjectConfig(ProjectConfig& target, const char* folder)
{
    // Read into a copy so refused settings leave the caller's values as they were.
    ProjectConfig project = target;
    if (!project.LoadFromFile(kProjectConfigName, nullptr, folder, 0)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "LoadProjectConfig: cannot read %s/%s", folder ? folder : "",
                             kProjectConfigName);
        return false;
    }
    // The world's sector grid needs a range and a cell above zero, a world
    // whose positions a float still tells apart, and a grid that fits in memory.
    const double range = project.GetWorldRange();
    const double cell = project.GetWorldCell();
    if (!(range > 0.0) || !(cell > 0.0) || !std::isfinite(range) || !std::isfinite(cell) || range > kMaxWorldRange ||
        2.0 * range / cell > double(kMaxWorldCellsPerSide)) {
        gConsole.PrintErrorf(CHANNEL_DATA,
                             "LoadProjectConfig: %s/%s makes no world (\"World range\" %g, \"World cell\" %g; "
                             "both must be above 0, the range at most %g and the world at most %u cells a side)",
                             folder ? folder : "", kProjectConfigName, range, cell, kMaxWorldRange,
                             kMaxWorldCellsPerSide);
        return false;
    }
    // The UI is laid out on this screen: without a size it draws nothing.
    const double uiWidth = project.GetUIScreenWidth();
    const double uiHeight = project.GetUIScreenHeight();
    if (!(uiWidth > 0.0) || !(uiHeight > 0.0) || !std::isfinite(uiWidth) || !std::isfinite(uiHeight)) {
        gConsole.PrintErrorf(CHANNEL_DATA,
                             "LoadProjectConfig: %s/%s gives the UI no screen (\"UI screen width\" %g, "
                             "\"UI screen height\" %g; both must be above 0)",
                             folder ? folder : "", kProjectConfigName, uiWidth, uiHeight);
        return false;
    }
    target = project;
    return true;
}
