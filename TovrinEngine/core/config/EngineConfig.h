#pragma once
// The engine's user settings on top of CoreConfig: input, renderer, sound,
// network, language, debug switches, control bindings, key binds, console
// history and profiler lists. The game's GameConfig derives from it and is
// the object stored in "iPhoneConfig.bin" (UserSettings.h).
//
// A volume below 0 means "not set": after the project settings are read the
// engine replaces it by the project's default (ProjectConfig::ApplyDefaultVolumes).
// The control table has five rows; rows 0-3 are stored ("GamePad Control",
// "Mouse Control", "Keyboard Control", "DIPad Control"), row 4 never is.
// Application thread only.

#include "core/config/ConfigRecords.h"
#include "core/config/CoreConfig.h"
#include "core/config/RendererConfigContainer.h"
#include "core/reflection/PropertyKinds.h"

#include <cstdint>

enum ControlRow : int {
    CONTROLROW_GAMEPAD = 0,
    CONTROLROW_MOUSE = 1,
    CONTROLROW_KEYBOARD = 2,
    CONTROLROW_DIPAD = 3,
    CONTROLROW_EXTRA = 4,  // kept in memory only
    CONTROLROW_COUNT = 5,
};

class EngineConfig : public CoreConfig {
public:
    TOVRIN_REFLECTED_CLASS(EngineConfig)

    // --- what kind of settings these are ------------------------------------------
    // Whether the data mounts come from container files.
    virtual bool UsesContainerFiles() const { return false; }
    // Whether the compiled data files are used ("Project.ConfigBin",
    // "Templates/TemplateInfo.Bin", compiled shaders).
    virtual bool IsGameMode() const { return false; }
    // The platform query of the settings; true here.
    virtual bool IsPlatformConfig() const { return true; }
    // Called after the settings file was read (or found missing).
    virtual void OnSettingsLoaded() {}

    // --- controls -------------------------------------------------------------------
    // (0, 0) when the row holds fewer entries.
    ControlEntry GetControl(int row, int column) const;
    // The row grows to exactly column + 1 entries (new ones zero) when shorter.
    void SetControlPrimary(int row, int column, uint32_t value);
    void SetControlSecondary(int row, int column, uint32_t value);
    // Empties the row and frees its storage.
    void ClearControls(int row);
    const DynArray<ControlEntry>& GetControlRow(int row) const;

    // --- key binds (sorted by key code) ----------------------------------------------
    // A non-null, non-empty command binds or rebinds the key; a null or empty
    // command removes its bind.
    void SetKeyBind(uint32_t keyCode, const char* command);
    void RemoveAllKeyBinds();
    const DynArray<KeyBindDef>& GetKeyBinds() const { return keyBinds_; }

    // --- values ----------------------------------------------------------------------
    const char* GetRepositoryPath() const { return repositoryPath_.Get(); }
    float GetMouseSensitivity() const { return mouseSensitivity_; }
    bool IsMouseInverted() const { return invertMouse_; }
    uint32_t GetInputMode() const { return inputMode_; }
    void SetInputMode(uint32_t mode) { inputMode_ = mode; }
    bool IsFullScreenMode() const { return fullScreenMode_; }
    RendererConfigContainer& GetRendererConfig() { return rendererConfig_; }
    const RendererConfigContainer& GetRendererConfig() const { return rendererConfig_; }
    float GetMusicVolume() const { return musicVolume_; }
    float GetSFXVolume() const { return sfxVolume_; }
    float GetVoiceVolume() const { return voiceVolume_; }
    void SetMusicVolume(float volume) { musicVolume_ = volume; }
    void SetSFXVolume(float volume) { sfxVolume_ = volume; }
    void SetVoiceVolume(float volume) { voiceVolume_ = volume; }
    uint32_t GetPort() const { return port_; }
    void SetPort(uint32_t port) { port_ = port; }
    bool IsCloudEnabled() const { return enableCloud_; }
    void SetCloudEnabled(bool enabled) { enableCloud_ = enabled; }
    uint32_t GetTextLanguage() const { return textLanguage_; }
    uint32_t GetVoiceLanguage() const { return voiceLanguage_; }
    uint8_t GetSubtitleMode() const { return subtitleMode_; }
    void SetTextLanguage(uint32_t language) { textLanguage_ = language; }
    void SetVoiceLanguage(uint32_t language) { voiceLanguage_ = language; }
    void SetSubtitleMode(uint8_t mode) { subtitleMode_ = mode; }
    bool RendersTriggers() const { return renderTriggers_; }
    bool RendersPathfinderDebug() const { return renderPathfinderDebug_; }
    bool IsControlEstablished() const { return controlEstablished_; }
    void SetControlEstablished(bool established) { controlEstablished_ = established; }
    bool ShowsConsoleCommands() const { return consoleShowCommands_; }
    StringHistoryContainer& GetConsoleHistory() { return consoleHistory_; }
    const StaticBitVector<3>& GetInGameProfilers() const { return inGameProfilers_; }
    const StaticBitVector<3>& GetEditorProfilers() const { return editorProfilers_; }
    uint32_t GetPushNotifications() const { return pushNotifications_; }
    void SetPushNotifications(uint32_t value) { pushNotifications_ = value; }

private:
    DynArray<ControlEntry>& Row(int row);

    OwnedText repositoryPath_;
    float mouseSensitivity_ = 1.0f;
    bool invertMouse_ = false;
    uint32_t inputMode_ = 4;
    bool fullScreenMode_ = true;
    RendererConfigContainer rendererConfig_;
    float musicVolume_ = -1.0f;
    float sfxVolume_ = -1.0f;
    float voiceVolume_ = -1.0f;
    uint32_t port_ = 9876;
    bool enableCloud_ = true;
    uint32_t textLanguage_ = 12;
    uint32_t voiceLanguage_ = 1;
    uint8_t subtitleMode_ = 0;
    bool renderTriggers_ = false;
    bool renderPathfinderDebug_ = false;
    DynArray<ControlEntry> gamePadControl_;
    DynArray<ControlEntry> mouseControl_;
    DynArray<ControlEntry> keyboardControl_;
    DynArray<ControlEntry> diPadControl_;
    DynArray<ControlEntry> extraControl_;
    bool controlEstablished_ = false;
    bool consoleShowCommands_ = false;
    DynArray<KeyBindDef> keyBinds_;
    StringHistoryContainer consoleHistory_{32};
    StaticBitVector<3> inGameProfilers_;
    StaticBitVector<3> editorProfilers_;
    uint32_t pushNotifications_ = 0;
};
