#pragma once
// LUAConfigHelper: the settings object behind the script options screens
// (script global "gConfigHelper"). It reads and changes the user settings
// (the engine's EngineConfig and its "Renderer config") and applies each
// change at once: to the renderer, the sound engine or the live texts.
//
// Values out of their range are clamped where an operation says so; every
// other value is stored as given. Nothing here reports an error.
//
// One object in static storage; no script state of its own. Application
// thread only (scripts run there); changes reach the render and sound
// threads through their commands.

#include <cstdint>

class EngineConfig;
class UITextBase;

class LUAConfigHelper {
public:
    // The screen-mode operations use the renderer's list of modes (true) or
    // the five resolution-scale steps 0.5, 0.6, 0.75, 0.9 and 1.0 (false).
    static constexpr bool kUsesScreenModes = true;
    static constexpr int kScaleStepCount = 5;
    static constexpr uint32_t kAnyController = 256;
    // The settings' subtitle modes.
    static constexpr uint8_t kSubtitlesDefault = 0;
    static constexpr uint8_t kSubtitlesOn = 1;
    static constexpr uint8_t kSubtitlesOff = 2;

    // The settings the helper works on: the engine's user settings unless
    // others are set (tests). Without any, queries answer zeros and changes
    // do nothing.
    void SetSettings(EngineConfig* settings) { settings_ = settings; }
    // Whether the screen modes come from the renderer (tests switch to the
    // scale steps).
    void SetUsesScreenModes(bool uses) { usesScreenModes_ = uses; }

    // --- settings file ----------------------------------------------------------------
    // The delegate's OnConfigSaving, then the user settings written to
    // "iPhoneConfig.bin" in the project folder.
    void SaveConfig();
    const char* GetProgramMagic() const { return nullptr; }
    // Whether the mounted file exists; host paths ("/etc/passwd") answer false.
    bool CheckIfFileExists(const char* name, const char* extension, const char* folder) const;
    const char* GetPlatformString() const { return "IPHONE"; }
    bool IsHDMode() const { return true; }
    void DumpTraceFile() {}

    // --- graphics ----------------------------------------------------------------------
    void ToggleShadows();
    void ToggleVSync();
    int GetScreenModeCount() const;
    // "WxH" of a renderer mode, or "N%" of a scale step (an index above 4 is
    // 4). The text stays valid until the next call.
    const char* GetScreenModeDesc(uint32_t index);
    int GetScreenMode() const;
    void SetScreenMode(uint32_t index);
    float GetScreenResolutionScale() const;
    // Clamped to 0.1 .. 1.
    void SetScreenResolutionScale(float scale);
    uint32_t GetGFXQualityLevel() const;
    // Above 4 is 4.
    void SetGFXQualityLevel(uint32_t level);
    float GetBrightness() const;
    // Clamped to 0 .. 1, then sent to the renderer.
    void SetBrightness(float brightness);
    float GetZoom() const { return GetScreenScaleX(); }
    // Clamped to 0 .. 1, both screen scales.
    void SetZoom(float zoom);
    float GetScreenScaleX() const;
    float GetScreenScaleY() const;
    void SetScreenScaleX(float scale);
    void SetScreenScaleY(float scale);
    // Screen resources rebuilt at the current size, settings refreshed, the
    // renderer flushed, the Game told the screen size again, the particle
    // systems' shader variants chosen again.
    void ApplySeriousGFXSettings();
    // Stores the flag only: this engine never opens an external console.
    void EnableConsole(bool enable = true);

    // --- sound -------------------------------------------------------------------------
    float GetMusicVolume() const;
    float GetSFXVolume() const;
    float GetVoiceVolume() const;
    // Stored as given, then applied by the sound engine.
    void SetMusicVolume(float volume);
    void SetSFXVolume(float volume);
    void SetVoiceVolume(float volume);
    void SetVolumes(float music, float sfx, float voice);

    // --- language and subtitles ----------------------------------------------------------
    uint32_t GetLanguage() const;
    // Stores "Text language", then every live text reloads.
    void SetLanguage(uint32_t language);
    uint32_t GetSubtitles() const;
    void SetSubtitles(uint32_t mode);
    bool ShouldDisplaySubtitles() const;
    // 12: "Default"; 0 to 10 when the project's language mask holds it: the
    // language's name; otherwise null.
    static const char* GetLanguageNameIfAvailable(uint32_t language);
    // A key's or mouse button's name appended to the text.
    void AppendKeyName(UITextBase* text, uint32_t code, bool upperCase) const;

    // --- network and input ---------------------------------------------------------------
    uint32_t GetNetworkPort() const;
    void SetNetworkPort(uint32_t port);
    uint32_t GetInputMode() const;
    // Above 4 is 4.
    void SetInputMode(uint32_t mode);
    uint32_t GetFirstPressedKey() const;
    uint32_t GetFirstPressedXControllerButton(uint32_t = kAnyController) const { return 0; }
    uint32_t GetFirstPressedDIControllerButton(uint32_t = kAnyController) const { return 0; }
    // Devices: 0 game pad, 1 mouse, 2 keyboard, 3 DirectInput pad.
    void RemoveAllControls(uint32_t device);
    bool GetControlDefinitionEstablished() const;
    void SetControlDefinitionEstablished(bool established);
    void SetPrimaryControl(uint32_t device, uint32_t action, uint32_t key);
    void SetSecondaryControl(uint32_t device, uint32_t action, uint32_t key);
    uint32_t GetControl(uint32_t device, uint32_t action, bool secondary) const;
    bool IsKeyOrButtonPressed(uint32_t device, uint32_t action, uint32_t controller = kAnyController) const;
    bool IsKeyOrButtonPressedForTheFirstTime(uint32_t device, uint32_t action,
                                             uint32_t controller = kAnyController) const;
    bool IsKeyOrButtonReleasedForTheFirstTime(uint32_t device, uint32_t action,
                                              uint32_t controller = kAnyController) const;
    bool XBoxIsPlayerLoggedIn(uint32_t) const { return false; }
    void XBoxDisplaySigninUI(uint32_t = 1) {}

private:
    enum class KeyQuery { Pressed, PressedFirstTime, ReleasedFirstTime };
    EngineConfig* Settings() const;
    bool QueryControl(uint32_t device, uint32_t action, uint32_t controller, KeyQuery query) const;

    EngineConfig* settings_ = nullptr;
    bool usesScreenModes_ = kUsesScreenModes;
    char modeText_[64] = {};
};

extern LUAConfigHelper gConfigHelper;
