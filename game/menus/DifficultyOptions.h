#pragma once
// DifficultySelection: Casual, Normal or Hardcore for the mission chosen in
// the mission selector; the choice and the mission go into the GameSession,
// the game is saved (not for an arena) and the mission's scene loads 0.8 s
// later. A commander trial skips it and starts at Normal.
//
// OptionsMenu: the music and sound volumes (two sliders), the subtitles
// (a toggle), the text language (a button that steps through the
// languages), and the legal panel. Each change takes effect at once; the
// user settings file is written when the panel is left.
//
// Application thread only.

#include "game/menus/SubmenuPanel.h"

#include <string>

class UIText;

class DifficultySelection : public SubmenuPanel {
public:
    enum ButtonId : int { BACK = 0, CASUAL = 1, NORMAL = 2, HARDCORE = 3 };

    DifficultySelection(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "DifficultySelection"; }
    bool AllowsMenuCamera() const override { return false; }
    void Open(bool instant) override;
    void Close(bool instant) override;
    void Update() override;
    bool OnTouchBegin(uint32_t elementId, int touchId) override;
    void OnTouchEnd(int64_t elementId, int touchId, bool tap) override;

    // The mission to start (the mission selector fills it before opening).
    void Prepare(const char* scene, uint32_t levelNumber, uint32_t endless, uint32_t trial);
    // 0 casual, 1 normal, 2 hardcore: the session written, the start 0.8 s ahead.
    void ChooseDifficulty(uint32_t level);
    bool IsStarting() const { return starting_; }
    const std::string& GetScene() const { return scene_; }

private:
    UIElement* content_ = nullptr;
    UIElement* backContainer_ = nullptr;
    std::string scene_;
    uint32_t levelNumber_ = 0;
    uint32_t endless_ = 0;
    uint32_t trial_ = 0;
    Time startDeadline_;
    bool starting_ = false;
    bool paused_ = false;
};

class OptionsMenu : public SubmenuPanel {
public:
    enum ButtonId : int { BACK = 0, MUSIC = 1, SOUND = 2, SUBTITLES = 4, LANGUAGE = 5, SHOW_INFO = 9 };

    OptionsMenu(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "OptionsMenu"; }
    void Open(bool instant) override;
    void Close(bool instant) override;
    void Update() override;
    bool OnTouchBegin(uint32_t elementId, int touchId) override;
    void OnTouchEnd(int64_t elementId, int touchId, bool tap) override;

    MenuSlider* GetMusicSlider() const { return music_; }
    MenuSlider* GetSoundSlider() const { return sound_; }
    MenuToggle* GetSubtitles() const { return subtitles_; }
    // Where the update reads a dragging touch: active and its x across the
    // layout (0-1). The game's taps by default; tests install their own.
    using TapReader = bool (*)(int touchId, float& x);
    static void SetTapReader(TapReader reader);

private:
    void Leave(int action, float seconds);
    void ShowLanguage();

    UIElement* content_ = nullptr;
    MenuSlider* music_ = nullptr;
    MenuSlider* sound_ = nullptr;
    MenuToggle* subtitles_ = nullptr;
    MenuTextButton* language_ = nullptr;
    bool lastSubtitles_ = true;
    bool contentShown_ = true;
    bool paused_ = false;
    // The sliders' left edge in layout units.
    float sliderLeft_ = 0.0f;
};
