#pragma once
// MenuHost: what the front-end menus ask of the game. The game application
// implements it over the engine (scene switches, the tactical camera, the
// saved game, the profile, the scene's mission places and lighting, the user
// settings); tests implement it with a recording fake, so the menus run
// without a scene or a renderer.
//
// Application thread only.

#include "core/math/Vector.h"

#include <cstdint>

class iPhoneGamerProfile;
class UIElement;

// The user settings the options menu edits ("iPhoneConfig").
class MenuSettings {
public:
    virtual ~MenuSettings() = default;
    virtual float GetMusicVolume() const = 0;
    virtual float GetSoundVolume() const = 0;
    virtual bool GetSubtitles() const = 0;
    virtual uint32_t GetTextLanguage() const = 0;
    // Each takes effect at once (the sound classes' volumes, every live text).
    virtual void SetMusicVolume(float volume) = 0;
    // The effects' and the voices' volume together.
    virtual void SetSoundVolume(float volume) = 0;
    // Subtitle mode 1 on, 2 off.
    virtual void SetSubtitles(bool on) = 0;
    virtual void SetTextLanguage(uint32_t language) = 0;
    // The number of text languages offered (the options cycle through them).
    virtual uint32_t GetLanguageCount() const = 0;
    // The settings file written; false (logged by the host) when it was not.
    virtual bool Save() = 0;
};

class MenuHost {
public:
    virtual ~MenuHost() = default;

    // --- flow -----------------------------------------------------------------------------
    // A scene switch requested (a repeated request for the same scene changes nothing).
    virtual void SwitchScene(const char* scene) = 0;
    // The main-menu scene's name.
    virtual const char* GetMainMenuScene() const = 0;
    // The tactical camera's menu modes: 4 campaign selector, 5 and 6 the
    // arenas, 7 trials, 8 start menu, 9 help, 10 logo, 11 credits; the host
    // moves the camera and shows the mode's panel (MenuRoot::ShowPanelForMode).
    virtual void SetCameraMode(int mode) = 0;
    // An outside page through the platform's URL opener.
    virtual void OpenURL(const char* url) = 0;
    // The score centre over the menus, on its achievements list; false when
    // the game has none to show.
    virtual bool CanShowScoreCentre() const = 0;
    virtual void ShowScoreCentre() = 0;
    virtual void LogAnalyticsEvent(const char* event) = 0;

    // --- the saved game --------------------------------------------------------------------
    // The saved game's header read into the session; false when there is none.
    virtual bool RestoreSavedGame() = 0;
    // The scene the restored saved game names.
    virtual const char* GetSavedScene() const = 0;
    virtual bool SaveGame(int mode) = 0;
    // The running level again from its start (the scene loaded afresh), or,
    // after RestoreSavedGame, the saved level from its checkpoint.
    virtual void RestartLevel(bool fromCheckpoint) = 0;
    // The game's session plays an endless arena.
    virtual bool PlaysArena() const = 0;

    // --- the profile ------------------------------------------------------------------------
    virtual iPhoneGamerProfile* GetProfile() const = 0;

    // --- the scene --------------------------------------------------------------------------
    // A mission's place on the menu scene's map: true when its area mesh and
    // flag exist (the flag's world position out); false, logged, otherwise.
    virtual bool FindMissionPlace(const char* area, const char* flag, Vector& flagPosition) = 0;
    // The marker element kept over the flag entity on the screen.
    virtual void TrackFlag(UIElement* marker, const char* flag) = 0;
    // The area mesh shown (with its local colour) or hidden.
    virtual void ShowMissionArea(const char* area, bool shown, const Vector& colour) = 0;
    // The camera over a world point, at once or moved there.
    virtual void MoveCameraTo(const Vector& position, bool jump) = 0;
    // The scene parameter entity of that name ("WHITE", "BLACK") activated.
    virtual void ActivateSceneParameters(const char* name, float blendSeconds) = 0;
    // The map announces a level newly opened (its chain and level number).
    virtual void OnUnlockAnnounced(uint32_t /*chain*/, uint32_t /*levelNumber*/) {}

    virtual MenuSettings& GetSettings() = 0;
};
