#pragma once
// The help side of the front end: HelpMenu (four topics and the credits),
// the four information panels on HelpInfoPanel (units, towers, abilities,
// general help: a row of entry buttons and the selected entry's detail),
// CreditsPanel (the credits text of "iPhone/System/Credits", read through
// UICreditsHelper and scrolled upwards at 50 units a second) and GiftMenu.
//
// Each panel leaves by its back button or a tap outside every element:
// the closing transition runs and the target panel opens once the pending
// action's deadline is due.
//
// Application thread only.

#include "game/menus/SubmenuPanel.h"

#include <string>

class UIText;
class UITextBox;

class HelpMenu : public SubmenuPanel {
public:
    enum ButtonId : int { GENERAL = 0, UNITS = 1, TOWERS = 2, ABILITIES = 3, CREDITS = 4, BACK = 5 };
    HelpMenu(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "HelpMenu"; }
    void Open(bool instant) override;
    void Close(bool instant) override;
    void Update() override;
    bool OnTouchBegin(uint32_t elementId, int touchId) override;
    void OnTouchEnd(int64_t elementId, int touchId, bool tap) override;

private:
    void Leave(int action);
};

class HelpInfoPanel : public SubmenuPanel {
public:
    static constexpr int kBack = 6;
    // kind 0 units, 1 towers, 2 abilities, 3 general; entries: the keys of its buttons.
    HelpInfoPanel(MenuRoot& root, MenuHost& host, MainScreen* screen, int kind, const char* title,
                  const std::vector<std::string>& entries);
    const char* GetPanelName() const override { return "HelpInfoPanel"; }
    void Open(bool instant) override;
    void Close(bool instant) override;
    void Update() override;
    bool OnTouchBegin(uint32_t elementId, int touchId) override;
    void OnTouchEnd(int64_t elementId, int touchId, bool tap) override;
    int GetSelected() const { return selected_; }
    const std::string& GetDetailName() const { return detailName_; }

private:
    void ShowEntry(int index);
    void Leave();

    int kind_ = 0;
    std::vector<std::string> entries_;
    int selected_ = -1;
    UIText* name_ = nullptr;
    UITextBox* description_ = nullptr;
    std::string detailName_;
};

class HelpUnitInfoPanel : public HelpInfoPanel {
public:
    HelpUnitInfoPanel(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "HelpUnitInfoPanel"; }
};
class HelpTowerInfoPanel : public HelpInfoPanel {
public:
    HelpTowerInfoPanel(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "HelpTowerInfoPanel"; }
};
class HelpAbilityInfoPanel : public HelpInfoPanel {
public:
    HelpAbilityInfoPanel(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "HelpAbilityInfoPanel"; }
};
class HelpGenInfoPanel : public HelpInfoPanel {
public:
    HelpGenInfoPanel(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "HelpGenInfoPanel"; }
};

class CreditsPanel : public SubmenuPanel {
public:
    static constexpr float kFrameWidth = 920.0f;
    static constexpr float kFrameHeight = 330.0f;
    static constexpr float kScrollSpeed = 50.0f;

    CreditsPanel(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "CreditsPanel"; }
    void Open(bool instant) override;
    void Close(bool instant) override;
    void Update() override;
    bool OnTouchBegin(uint32_t elementId, int touchId) override;
    void OnTouchEnd(int64_t elementId, int touchId, bool tap) override;
    // The main screen's credits mode: the panel returns to the start menu.
    void SetReturnToStartMenu(bool back) { returnToStart_ = back; }
    // The text to show in place of "iPhone/System/Credits" (tests; null: the localised one).
    void SetText(const char16_t* text)
    {
        text_ = text ? text : u"";
        useText_ = text != nullptr;
    }
    int GetLineCount() const;
    float GetScrollSeconds() const { return scrollSeconds_; }

private:
    void Leave();

    UIElement* scroll_ = nullptr;
    Time endTime_;
    float scrollSeconds_ = 0.0f;
    bool returnToStart_ = false;
    std::u16string text_;
    bool useText_ = false;
};

class GiftMenu : public SubmenuPanel {
public:
    GiftMenu(MenuRoot& root, MenuHost& host, MainScreen* screen);
    const char* GetPanelName() const override { return "GiftMenu"; }
    void Open(bool instant) override;
    void Close(bool instant) override;
    void Update() override;
    bool OnTouchBegin(uint32_t elementId, int touchId) override;
    void OnTouchEnd(int64_t elementId, int touchId, bool tap) override;
    void OnShellNotice() override;

private:
    void Leave();
    bool paused_ = false;
};
