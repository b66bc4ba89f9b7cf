/*
 * Gives scripts one object through which they read and change the user settings. A typical setter
 * finds the config through Settings(), gives up quietly if there is none, stores the value there,
 * and then passes it to the renderer, sound engine or live texts if they are running. The stored
 * value is therefore what counts, and a setter called before the renderer starts still has an
 * effect on the config. Changes stay in memory until SaveConfig writes them out. Control bindings
 * follow the same path, and QueryControl later reads them back and polls the Game's input state.
 */
#include "Engine/scripting/LUAConfigHelper.h"

#include "Engine/composition/TovrinEngine.h"
#include "Engine/loop/Game.h"
#include "Engine/loop/GameDelegate.h"
#include "core/base/GameConsole.h"
#include "core/config/GameConfig.h"
#include "core/config/Languages.h"
#include "core/config/ProjectConfig.h"
#include "core/config/UserSettings.h"
#include "core/files/FileSystem.h"
#include "core/localisation/StringManager.h"
#include "render/TovrinRenderer.h"
#include "render/particles/ParticleSystem.h"
#include "sound/SoundEngine.h"
#include "ui/UITextBase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

LUAConfigHelper gConfigHelper;

namespace {

// Ascending order matters: ScaleStep clamps a large index to the last entry, so that entry has to
// be the full scale, and GetScreenMode relies on the order to settle ties.
constexpr float kScaleSteps[LUAConfigHelper::kScaleStepCount] = {0.5f, 0.6f, 0.75f, 0.9f, 1.0f};
// Mouse buttons share one number space with keys. Keys end at 236 and buttons start here, so one
// stored code tells which kind it is: 65538 is button 2, the middle one.
constexpr uint32_t kFirstMouseCode = 65536;
constexpr uint32_t kMouseCodeCount = 6;
// Inclusive, so loops over keys must use <=.
constexpr uint32_t kLastKeyCode = 236;
constexpr const char* kMouseButtonTexts[kMouseCodeCount] = {
    "System/MouseButtons/Left",
    "System/MouseButtons/Right",
    "System/MouseButtons/Middle",
    "System/MouseButtons/LeftDoubleClick",
    "System/MouseButtons/RightDoubleClick",
    "System/MouseButtons/MiddleDoubleClick",
};
// DEVICE_DIPAD has to stay the highest value, because the control methods reject a bad device by
// comparing against it. The numbers are the ones scripts pass in.
enum ControlDevice : uint32_t { DEVICE_GAMEPAD = 0, DEVICE_MOUSE = 1, DEVICE_KEYBOARD = 2, DEVICE_DIPAD = 3 };

// The renderer's screen modes. A phone's screen has one: the size the
// renderer draws at (none before the renderer runs).
struct ScreenMode {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The count is taken afresh from the renderer at each call, so it can go from 0 to 1 once the
// renderer has a size.
int ScreenModeCount()
{
    const TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    return renderer && renderer->GetScreenWidth() > 0 && renderer->GetScreenHeight() > 0 ? 1 : 0;
}

// An index without a mode gives a 0x0 mode, and callers test width == 0 to notice it. The index <
// 0 test also catches huge unsigned script indices, which turn negative when cast to int.
ScreenMode ScreenModeAt(int index)
{
    const TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer || index < 0 || index >= ScreenModeCount())
        return {};
    return {uint32_t(renderer->GetScreenWidth()), uint32_t(renderer->GetScreenHeight())};
}

// The last mode, walking from the first, that still fits in the size (0
// when the first does not).
int FindScreenMode(uint32_t width, uint32_t height)
{
    int found = 0;
    for (int i = 0; i < ScreenModeCount(); ++i) {
        const ScreenMode mode = ScreenModeAt(i);
        // Stopping at the first mode that is too large assumes modes listed from small to large.
        // Both sides must fit: a 960x640 mode is refused for a size of 960x600.
        if (mode.width > width || mode.height > height)
            break;
        found = i;
    }
    return found;
}

float ScaleStep(uint32_t index)
{
    // Clamped as unsigned, so index 9 reads entry 4 and gives 1.0 instead of reading past the
    // table.
    return kScaleSteps[std::min<uint32_t>(index, LUAConfigHelper::kScaleStepCount - 1)];
}

}  // namespace

// Looked up on each use and not cached, so a later SetSettings takes effect at once. The result
// can be null, which is why callers test it before use.
EngineConfig* LUAConfigHelper::Settings() const
{
    if (settings_)
        return settings_;
    return gTovrinEngine.GetSettings();
}

// --- settings file --------------------------------------------------------------------

void LUAConfigHelper::SaveConfig()
{
    // The delegate goes first so that settings it changes in this hook still reach the file. It is
    // told even when there are no settings to write.
    if (GameDelegate* delegate = gGame.GetDelegate())
        delegate->OnConfigSaving();
    if (Settings())
        SaveUserSettings(*Settings());
}

bool LUAConfigHelper::CheckIfFileExists(const char* name, const char* extension, const char* folder) const
{
    // The names come from scripts: mounted files only, never a host path.
    char path[kMaxVirtualPath];
    // The order of the tests matters: BuildPath has to succeed before path[0] holds anything to
    // read. The leading slash is looked for in the built path, so it is found whichever argument
    // brought it.
    if (!name || !FileSystem::BuildPath(path, name, extension, folder) || path[0] == '/' || path[0] == '\\')
        return false;
    return FileSystem::FileExists(path, nullptr, nullptr);
}

// --- graphics --------------------------------------------------------------------------

void LUAConfigHelper::ToggleShadows()
{
    if (!Settings())
        return;
    RendererConfigContainer& renderer = Settings()->GetRendererConfig();
    renderer.SetShadowMapEnabled(!renderer.IsShadowMapEnabled());
    // Shadows need the screen resources rebuilt, so the renderer gets a resolution change to the
    // size it already has. ToggleVSync makes do with a settings refresh.
    if (TovrinRenderer* device = TovrinRenderer::GetRunningInstance())
        device->ChangeScreenResolution(0, uint32_t(device->GetScreenWidth()), uint32_t(device->GetScreenHeight()), true,
                                       1);
}

void LUAConfigHelper::ToggleVSync()
{
    if (!Settings())
        return;
    RendererConfigContainer& renderer = Settings()->GetRendererConfig();
    renderer.SetVSyncEnabled(!renderer.IsVSyncEnabled());
    if (TovrinRenderer* device = TovrinRenderer::GetRunningInstance())
        device->RequestSettingsRefresh();
}

int LUAConfigHelper::GetScreenModeCount() const
{
    return usesScreenModes_ ? ScreenModeCount() : kScaleStepCount;
}

const char* LUAConfigHelper::GetScreenModeDesc(uint32_t index)
{
    if (usesScreenModes_) {
        const ScreenMode mode = ScreenModeAt(int(index));
        // No such mode gives an empty text, not a null pointer, so a script can show the result as
        // it is.
        if (mode.width == 0)
            modeText_[0] = 0;
        else
            std::snprintf(modeText_, sizeof(modeText_), "%ux%u", mode.width, mode.height);
    } else {
        // The cast cuts off the fraction, so the small addend protects a product that lands just
        // under a whole number: 89.99999 would print as 89%, but 90.00009 prints as 90%.
        std::snprintf(modeText_, sizeof(modeText_), "%u%%", uint32_t(ScaleStep(index) * 100.0f + 0.0001f));
    }
    return modeText_;
}

// Works backwards from the stored scale to an index, since the index itself is not stored. With
// renderer modes the scale is first turned into pixels: a 1000x500 Game at 0.5 looks for the mode
// that fits 500x250.
int LUAConfigHelper::GetScreenMode() const
{
    const float scale = GetScreenResolutionScale();
    if (usesScreenModes_)
        return FindScreenMode(uint32_t(float(gGame.GetScreenWidth()) * scale),
                              uint32_t(float(gGame.GetScreenHeight()) * scale));
    // Comparisons with NaN are false, so the search below would stay at step 0, the coarsest. This
    // picks full scale instead.
    if (std::isnan(scale))
        return kScaleStepCount - 1;
    // The nearest step; a tie keeps the lower one.
    int nearest = 0;
    // For a scale of 0.8 the distances are 0.3, 0.2, 0.05, 0.1 and 0.2, so the answer is index 2,
    // the 0.75 step. Without settings the scale reads 0, which gives index 0.
    for (int i = 1; i < kScaleStepCount; ++i)
        if (std::fabs(scale - kScaleSteps[i]) < std::fabs(scale - kScaleSteps[nearest]))
            nearest = i;
    return nearest;
}

// What is stored is a scale in either case; a renderer mode is converted to one first. An index
// with no mode leaves the settings as they were.
void LUAConfigHelper::SetScreenMode(uint32_t index)
{
    if (!Settings())
        return;
    float scale = ScaleStep(index);
    if (usesScreenModes_) {
        const ScreenMode mode = ScreenModeAt(int(index));
        const uint32_t width = gGame.GetScreenWidth();
        // A zero Game width would be a division by zero below.
        if (mode.width == 0 || width == 0)
            return;
        // Only the width decides the scale: a 960 wide mode on a 1280 wide Game gives 0.75. A mode
        // wider than the Game is capped at 1.
        scale = std::min(float(mode.width) / float(width), 1.0f);
    }
    Settings()->GetRendererConfig().SetSemiResolutionScreenScale(scale);
    if (TovrinRenderer* device = TovrinRenderer::GetRunningInstance())
        device->RequestSettingsRefresh();
}

float LUAConfigHelper::GetScreenResolutionScale() const
{
    return Settings() ? Settings()->GetRendererConfig().GetSemiResolutionScreenScale() : 0.0f;
}

void LUAConfigHelper::SetScreenResolutionScale(float scale)
{
    if (!Settings())
        return;
    Settings()->GetRendererConfig().SetSemiResolutionScreenScale(std::clamp(scale, 0.1f, 1.0f));
    if (TovrinRenderer* device = TovrinRenderer::GetRunningInstance())
        device->RequestSettingsRefresh();
}

uint32_t LUAConfigHelper::GetGFXQualityLevel() const
{
    return Settings() ? Settings()->GetRendererConfig().GetQualityLevel() : 0;
}

// Stores the level without telling the renderer. ApplySeriousGFXSettings is the call that
// refreshes the renderer and reloads the particle systems that depend on the level.
void LUAConfigHelper::SetGFXQualityLevel(uint32_t level)
{
    if (Settings())
        Settings()->GetRendererConfig().SetQualityLevel(std::min<uint32_t>(level, 4));
}

float LUAConfigHelper::GetBrightness() const
{
    return Settings() ? Settings()->GetRendererConfig().GetBrightness() : 0.0f;
}

void LUAConfigHelper::SetBrightness(float brightness)
{
    // Logs the value as requested, before the clamp and even without settings: 1.5 is logged as
    // 1.5 but stored as 1.
    gConsole.Printf(SEVERITY_DEBUG, CHANNEL_DATA, "Brightness set to %f", double(brightness));
    if (!Settings())
        return;
    // The config and the renderer receive the same clamped value, so a getter reports what is on
    // screen.
    const float stored = std::clamp(brightness, 0.0f, 1.0f);
    Settings()->GetRendererConfig().SetBrightness(stored);
    if (TovrinRenderer* device = TovrinRenderer::GetRunningInstance())
        device->SetBrightness(stored);
}

// Sets both axes, while GetZoom reads X alone. After SetScreenScaleY on its own, the zoom
// therefore still reports the X scale.
void LUAConfigHelper::SetZoom(float zoom)
{
    SetScreenScaleX(zoom);
    SetScreenScaleY(zoom);
}

float LUAConfigHelper::GetScreenScaleX() const
{
    return Settings() ? Settings()->GetRendererConfig().GetScreenScaleX() : 0.0f;
}

float LUAConfigHelper::GetScreenScaleY() const
{
    return Settings() ? Settings()->GetRendererConfig().GetScreenScaleY() : 0.0f;
}

void LUAConfigHelper::SetScreenScaleX(float scale)
{
    if (!Settings())
        return;
    const float stored = std::clamp(scale, 0.0f, 1.0f);
    Settings()->GetRendererConfig().SetScreenScaleX(stored);
    if (TovrinRenderer* device = TovrinRenderer::GetRunningInstance())
        device->SetScreenScaleX(stored);
}

void LUAConfigHelper::SetScreenScaleY(float scale)
{
    if (!Settings())
        return;
    const float stored = std::clamp(scale, 0.0f, 1.0f);
    Settings()->GetRendererConfig().SetScreenScaleY(stored);
    if (TovrinRenderer* device = TovrinRenderer::GetRunningInstance())
        device->SetScreenScaleY(stored);
}

// The heavy step after a script has changed several graphics settings. Without a running renderer
// it does nothing, and the stored values simply remain.
void LUAConfigHelper::ApplySeriousGFXSettings()
{
    TovrinRenderer* device = TovrinRenderer::GetRunningInstance();
    if (!device)
        return;
    // Read once, so the renderer and the Game are given the same size.
    const uint32_t width = uint32_t(device->GetScreenWidth());
    const uint32_t height = uint32_t(device->GetScreenHeight());
    device->ChangeScreenResolution(0, width, height, true, 1);
    device->RequestSettingsRefresh();
    // The flush comes after the rebuild and refresh requests and before the Game lays its screens
    // out again and the particles reload.
    device->Flush(1);
    // This platform has no window modes to switch: the Game is told the
    // screen size again, which re-lays its screens out.
    gGame.SetScreenSize(width, height, false);
    // The particle systems' shader variants follow the quality level.
    ParticleSystem::ReloadAllResources();
}

void LUAConfigHelper::EnableConsole(bool enable)
{
    if (Settings())
        Settings()->SetConnectToExternalConsole(enable);
}

// --- sound -------------------------------------------------------------------------------

float LUAConfigHelper::GetMusicVolume() const
{
    return Settings() ? Settings()->GetMusicVolume() : 0.0f;
}

float LUAConfigHelper::GetSFXVolume() const
{
    return Settings() ? Settings()->GetSFXVolume() : 0.0f;
}

float LUAConfigHelper::GetVoiceVolume() const
{
    return Settings() ? Settings()->GetVoiceVolume() : 0.0f;
}

void LUAConfigHelper::SetMusicVolume(float volume)
{
    if (Settings())
        SetVolumes(volume, Settings()->GetSFXVolume(), Settings()->GetVoiceVolume());
}

void LUAConfigHelper::SetSFXVolume(float volume)
{
    if (Settings())
        SetVolumes(Settings()->GetMusicVolume(), volume, Settings()->GetVoiceVolume());
}

void LUAConfigHelper::SetVoiceVolume(float volume)
{
    if (Settings())
        SetVolumes(Settings()->GetMusicVolume(), Settings()->GetSFXVolume(), volume);
}

void LUAConfigHelper::SetVolumes(float music, float sfx, float voice)
{
    if (!Settings())
        return;
    Settings()->SetMusicVolume(music);
    Settings()->SetSFXVolume(sfx);
    Settings()->SetVoiceVolume(voice);
    // ApplyVolumeSettings takes no values, so the three must be stored before it. If the sound
    // engine is not running, they just stay in the settings.
    if (gSoundEngine.IsRunning())
        gSoundEngine.ApplyVolumeSettings();
}

// --- language and subtitles -----------------------------------------------------------------

uint32_t LUAConfigHelper::GetLanguage() const
{
    // The fallback is LANGUAGE_DEFAULT and not 0, because 0 is a language of its own.
    return Settings() ? Settings()->GetTextLanguage() : LANGUAGE_DEFAULT;
}

void LUAConfigHelper::SetLanguage(uint32_t language)
{
    if (!Settings())
        return;
    Settings()->SetTextLanguage(language);
    if (gStringManager)
        gStringManager->SetUserTextLanguage(language);
    // Has to come last: texts that reload before the string manager has switched would fetch their
    // strings in the old language.
    UITextBase::RefreshAllTexts();
}

uint32_t LUAConfigHelper::GetSubtitles() const
{
    return Settings() ? Settings()->GetSubtitleMode() : kSubtitlesDefault;
}

void LUAConfigHelper::SetSubtitles(uint32_t mode)
{
    if (Settings())
        Settings()->SetSubtitleMode(uint8_t(mode));
}

bool LUAConfigHelper::ShouldDisplaySubtitles() const
{
    const uint8_t mode = uint8_t(GetSubtitles());
    if (mode == kSubtitlesOff)
        return false;
    // A mode that is neither default nor off counts as on, so values other than kSubtitlesOn show
    // subtitles too.
    if (mode != kSubtitlesDefault)
        return true;
    // By default subtitles show for every language but English.
    uint32_t language = GetLanguage();
    // A stored value above the last language, such as LANGUAGE_DEFAULT, means none was chosen, so
    // the string manager's default decides. Without a string manager English is assumed, and
    // subtitles stay off.
    if (language > LANGUAGE_KOREAN)
        language = gStringManager ? gStringManager->GetDefaultLanguage() : LANGUAGE_ENGLISH;
    return language != LANGUAGE_ENGLISH;
}

const char* LUAConfigHelper::GetLanguageNameIfAvailable(uint32_t language)
{
    if (language == LANGUAGE_DEFAULT)
        return GetLanguageName(LANGUAGE_DEFAULT);
    // The range test must come before the shift, which is undefined for counts of 32 and more.
    // With a mask of 5 (binary 101), languages 0 and 2 are on offer and language 1 gives null.
    if (language <= LANGUAGE_KOREAN && (gProjectConfig.GetLanguageMask() & (1u << language)))
        return GetLanguageName(language);
    return nullptr;
}

void LUAConfigHelper::AppendKeyName(UITextBase* text, uint32_t code, bool upperCase) const
{
    if (!text)
        return;
    // Mouse names are localised keys, looked up by distance from the first code: 65537 takes entry
    // 1, the right button. upperCase has no effect on them.
    if (code >= kFirstMouseCode && code < kFirstMouseCode + kMouseCodeCount) {
        text->AppendLocalizedText(kMouseButtonTexts[code - kFirstMouseCode]);
        return;
    }
    // This platform's keys have no names of their own: a key is named by
    // its code.
    char name[256];
    std::snprintf(name, sizeof(name), "Key %u", code);
    // Turns "Key 13" into "KEY 13". The cast to unsigned char is needed because toupper is
    // undefined for negative char values.
    if (upperCase)
        for (char* c = name; *c; ++c)
            *c = char(std::toupper(static_cast<unsigned char>(*c)));
    text->AppendText(name);
}

// --- network and input ------------------------------------------------------------------------

uint32_t LUAConfigHelper::GetNetworkPort() const
{
    return Settings() ? Settings()->GetPort() : 0;
}

void LUAConfigHelper::SetNetworkPort(uint32_t port)
{
    if (Settings())
        Settings()->SetPort(port);
}

uint32_t LUAConfigHelper::GetInputMode() const
{
    return Settings() ? Settings()->GetInputMode() : 0;
}

void LUAConfigHelper::SetInputMode(uint32_t mode)
{
    if (Settings())
        Settings()->SetInputMode(std::min<uint32_t>(mode, 4));
}

// Meant for binding a control: the code returned has the form that SetPrimaryControl stores and
// QueryControl reads. Keys are polled before buttons and low codes before high ones, so key 30
// wins over button 1 pressed with it, and button 1 alone gives 65537.
uint32_t LUAConfigHelper::GetFirstPressedKey() const
{
    for (uint32_t key = 0; key <= kLastKeyCode; ++key)
        if (gGame.IsKeyPressedForTheFirstTime(key))
            return key;
    for (uint32_t button = 0; button < kMouseCodeCount; ++button)
        if (gGame.IsMouseButtonPressedForTheFirstTime(button))
            return kFirstMouseCode + button;
    return 0;
}

void LUAConfigHelper::RemoveAllControls(uint32_t device)
{
    if (Settings() && device <= DEVICE_DIPAD)
        Settings()->ClearControls(int(device));
}

bool LUAConfigHelper::GetControlDefinitionEstablished() const
{
    return Settings() && Settings()->IsControlEstablished();
}

void LUAConfigHelper::SetControlDefinitionEstablished(bool established)
{
    if (Settings())
        Settings()->SetControlEstablished(established);
}

// An action has two slots per device, primary and secondary. Setting one leaves the choice of the
// other to SetSecondaryControl.
void LUAConfigHelper::SetPrimaryControl(uint32_t device, uint32_t action, uint32_t key)
{
    if (Settings() && device <= DEVICE_DIPAD)
        Settings()->SetControlPrimary(int(device), int(action), key);
}

void LUAConfigHelper::SetSecondaryControl(uint32_t device, uint32_t action, uint32_t key)
{
    if (Settings() && device <= DEVICE_DIPAD)
        Settings()->SetControlSecondary(int(device), int(action), key);
}

// An unknown device and missing settings both answer 0, like the other getters.
uint32_t LUAConfigHelper::GetControl(uint32_t device, uint32_t action, bool secondary) const
{
    if (!Settings() || device > DEVICE_DIPAD)
        return 0;
    const ControlEntry entry = Settings()->GetControl(int(device), int(action));
    return secondary ? entry.secondary : entry.primary;
}

// Shared by the three IsKeyOrButton methods below, which differ just in the query they pass. The
// device selects which bindings to read, and either bound key is enough for a yes.
bool LUAConfigHelper::QueryControl(uint32_t device, uint32_t action, uint32_t controller, KeyQuery query) const
{
    if (!Settings() || device > DEVICE_DIPAD)
        return false;
    // Pads have no release query. Without this early exit the game pad branch would take a release
    // query for PressedFirstTime, since it tells just two cases apart.
    if (query == KeyQuery::ReleasedFirstTime && (device == DEVICE_GAMEPAD || device == DEVICE_DIPAD))
        return false;
    const ControlEntry entry = Settings()->GetControl(int(device), int(action));
    for (const uint32_t key : {entry.primary, entry.secondary}) {
        bool down = false;
        switch (device) {
        case DEVICE_GAMEPAD:
            down = query == KeyQuery::Pressed ? gGame.IsXControllerKeyPressed(key, controller)
                                              : gGame.IsXControllerKeyPressedForTheFirstTime(key, controller);
            break;
        case DEVICE_DIPAD:
            // The DirectInput pads have no buttons on this platform.
            break;
        // Mouse and keyboard share this branch because the code, not the device, says what to
        // poll. An action bound under the keyboard device may hold a mouse button: with 30 and
        // 65537 bound, key 30 is polled first and then button 1.
        default:
            if (key >= kFirstMouseCode) {
                const uint32_t button = key - kFirstMouseCode;
                down = query == KeyQuery::Pressed            ? gGame.IsMouseButtonPressed(button)
                       : query == KeyQuery::PressedFirstTime ? gGame.IsMouseButtonPressedForTheFirstTime(button)
                                                             : gGame.IsMouseButtonReleasedForTheFirstTime(button);
            } else if (query != KeyQuery::ReleasedFirstTime) {
                // Release queries do not come this far, so two cases remain. For a plain key such
                // a query leaves down false.
                down = query == KeyQuery::Pressed ? gGame.IsKeyPressed(key) : gGame.IsKeyPressedForTheFirstTime(key);
            }
            break;
        }
        if (down)
            return true;
    }
    return false;
}

bool LUAConfigHelper::IsKeyOrButtonPressed(uint32_t device, uint32_t action, uint32_t controller) const
{
    return QueryControl(device, action, controller, KeyQuery::Pressed);
}

bool LUAConfigHelper::IsKeyOrButtonPressedForTheFirstTime(uint32_t device, uint32_t action, uint32_t controller) const
{
    return QueryControl(device, action, controller, KeyQuery::PressedFirstTime);
}

// Given the rules in QueryControl, this can be true just for the mouse and keyboard devices, and
// there just for a bound mouse button code.
bool LUAConfigHelper::IsKeyOrButtonReleasedForTheFirstTime(uint32_t device, uint32_t action, uint32_t controller) const
{
    return QueryControl(device, action, controller, KeyQuery::ReleasedFirstTime);
}
