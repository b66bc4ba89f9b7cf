#pragma once
// The two panels that open the front end: LogoPanel (the title screen with
// the logo and its Go button, which brings the start menu) and StartMenu
// (resume the saved game, the campaign, the commander trials, more games,
// options, leaderboards, help and the maker's pages).
//
// Application thread only.

#include "game/menus/SubmenuPanel.h"

class UIPicture;

// The outside addresses of the start and logo menus.
namespace menulinks {
inline constexpr const char* kMakerSite = "https://tessary.example.com/";
inline constexpr const char* kMakerFacebook = "https://tessary.example.com/social/facebook";
inline constexpr const char* kMakerTwitter = "https://tessary.example.com/social/twitter";
inline constexpr const char* kBannerStore = "https://tessary.example.com/store";
}  // namespace menulinks

class LogoPanel : public SubmenuPanel {
public:
    enum ButtonId : int { GO = 0, WEB = 1 };
    LogoPanel(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "LogoPanel"; }
    void Open(bool instant) override;
    void Close(bool) override { Hide(); }
    void Update() override;
    bool OnTouchBegin(uint32_t elementId, int touchId) override;
    void OnTouchEnd(int64_t elementId, int touchId, bool tap) override;
    MenuIconButton* GetGoButton() const { return go_; }

private:
    MenuIconButton* go_ = nullptr;
    MenuIconButton* web_ = nullptr;
    UIPicture* logo_ = nullptr;
};

class StartMenu : public SubmenuPanel {
public:
    enum ButtonId : int {
        RESUME = 0,
        CAMPAIGN = 1,
        TRIALS = 4,
        OPTIONS = 6,
        LEADERBOARDS = 7,
        HELP = 9,
        WEB = 10,
        MORE_GAMES = 11,
        BANNER = 12,
        FACEBOOK = 13,
        TWITTER = 14,
    };
    StartMenu(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "StartMenu"; }
    void Open(bool instant) override;
    void Close(bool) override { Hide(); }
    void Update() override;
    // The score centre's button follows whether the game can show it.
    void OnActivated() override;
    void Refresh() override { RefreshResume(); }
    bool OnTouchBegin(uint32_t elementId, int touchId) override;
    void OnTouchEnd(int64_t elementId, int touchId, bool tap) override;

    // The Resume button from the saved game: disabled without one, else
    // marked with the level's number.
    void RefreshResume();
    MenuPictureButton* GetResumeButton() const { return resume_; }
    MenuPictureButton* GetTrialsButton() const { return trials_; }
    // The corner button that opens the score centre on its achievements list.
    MenuIconButton* GetScoreCentreButton() const { return leaderboards_; }
    bool AreTrialsEnabled() const { return trialsEnabled_; }

private:
    std::vector<MenuButton*> CornerIcons() const;

    MenuPictureButton* resume_ = nullptr;
    MenuPictureButton* trials_ = nullptr;
    MenuIconButton* leaderboards_ = nullptr;
    bool trialsEnabled_ = true;
};
