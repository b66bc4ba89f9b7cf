#pragma once
// GameMenuHost: the menus' MenuHost over the game application and the
// engine: scene switches, the camera over the menu scene's map (the view
// follows the scene's "CameraTarget", which the menus move), the saved
// game, the logged-in profile, the scene's mission areas and flags, the
// scene parameter boxes and the user settings ("iPhoneConfig" in the
// documents). Outside pages go through the platform's URL opener (on Linux
// the request is logged).
//
// Application thread only.

#include "game/menus/EngineMenuSettings.h"
#include "game/menus/MenuHost.h"

class GameApplication;
class MainScreen;

class GameMenuHost : public MenuHost {
public:
    // The menu scene's name.
    static constexpr const char* kMenuScene = "MainMenu";

    explicit GameMenuHost(GameApplication& game);
    void SetScreen(MainScreen* screen) { screen_ = screen; }

    void SwitchScene(const char* scene) override;
    const char* GetMainMenuScene() const override { return kMenuScene; }
    void SetCameraMode(int mode) override;
    void OpenURL(const char* url) override;
    bool CanShowScoreCentre() const override { return true; }
    void ShowScoreCentre() override;
    void LogAnalyticsEvent(const char* event) override;
    bool RestoreSavedGame() override;
    const char* GetSavedScene() const override;
    bool SaveGame(int mode) override;
    void RestartLevel(bool fromCheckpoint) override;
    bool PlaysArena() const override;
    iPhoneGamerProfile* GetProfile() const override;
    bool FindMissionPlace(const char* area, const char* flag, Vector& flagPosition) override;
    void TrackFlag(UIElement* marker, const char* flag) override;
    void ShowMissionArea(const char* area, bool shown, const Vector& colour) override;
    void MoveCameraTo(const Vector& position, bool jump) override;
    void ActivateSceneParameters(const char* name, float blendSeconds) override;
    // Told to the event log ("menu announce chain=0 level=2").
    void OnUnlockAnnounced(uint32_t chain, uint32_t levelNumber) override;
    MenuSettings& GetSettings() override { return settings_; }
    EngineMenuSettings& GetSettingsObject() { return settings_; }

private:
    GameApplication& game_;
    MainScreen* screen_ = nullptr;
    EngineMenuSettings settings_;
};
