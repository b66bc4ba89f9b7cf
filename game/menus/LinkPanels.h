#pragma once
// The two panels that send the player to outside pages through the
// platform's URL opener: LicenseMenu (the licence agreement, the terms of
// service and the privacy policy in the player's text language; back to the
// options) and MoreGamesPanel (cross-promotion entries of the UI recipe
// "iPhone/GRAFIKA/UI/More_Games"; back to the start menu).
//
// Application thread only.

#include "game/menus/SubmenuPanel.h"

#include <string>

class LicenseMenu : public SubmenuPanel {
public:
    enum ButtonId : int { BACK = 0, EULA = 1, PRIVACY = 2, TERMS = 3 };
    // The legal documents' server (scheme and host).
    static constexpr const char* kLegalServer = "https://legal.tessary.example.com";

    LicenseMenu(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "LicenseMenu"; }
    void Open(bool instant) override;
    void Close(bool instant) override;
    void Update() override;
    bool OnTouchBegin(uint32_t elementId, int touchId) override;
    void OnTouchEnd(int64_t elementId, int touchId, bool tap) override;
    void OnShellNotice() override;
    // The page address of a button (1-3) for a text language index.
    static std::string DocumentAddress(int button, uint32_t language);

private:
    void Leave();
    bool paused_ = false;
};

class MoreGamesPanel : public SubmenuPanel {
public:
    struct Link {
        UIElement* element = nullptr;
        int touch = 0;
        std::string address;
    };
    MoreGamesPanel(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "MoreGamesPanel"; }
    void Open(bool instant) override;
    void Close(bool instant) override;
    void Update() override;
    bool OnTouchBegin(uint32_t elementId, int touchId) override;
    void OnTouchEnd(int64_t elementId, int touchId, bool tap) override;

private:
    void Leave();
    std::vector<Link> links_;
};
