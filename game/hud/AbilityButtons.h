#pragma once
// The battle HUD's left columns: the ability buttons (one per player
// ability, its icon darkened by the cooldown and its count of uses left) and
// the tactical map's item buttons, each column turning in from the left
// edge when shown.
//
// Ability button states: 0 normal, 1 selected (pulsing, larger), 2 blinking
// (a mission points at it), 3 disabled, 4 tactical view (dark). A kind the
// session blocks shows the grey look and the blocked icon row whatever its
// state. The button's shown flag (EnableAbilityButton / DisableAbilityButton
// of the main screen) is separate from the state.
//
// Application thread only.

#include "game/hud/HUDElement.h"

#include <cstdint>

class FileWriter;
class UIPicture;
class UIText;

class AbilityButton : public UIElement {
public:
    static constexpr int kNoKind = 11;

    AbilityButton();
    // The kind (0-10, 11 none) and the icon of its normal row.
    void SetKind(int kind);
    int GetKind() const { return kind_; }
    // Nothing when the state is unchanged and force is clear; otherwise the
    // look of the state is applied (over 0.2 s, or at once).
    void SetState(int state, bool immediate, bool force = false);
    int GetState() const { return state_; }
    // Once per main screen update: blocked row, cooldown progress, count.
    void Update();
    // The icon tile of the kind in the given row (1: blocked).
    void SetIcon(int row);
    bool IsShownFlag() const { return shown_; }
    void SetShownFlag(bool shown);
    UIPicture* GetPicture() const { return picture_; }
    UIElement* GetCountContainer() const { return countContainer_; }
    float GetProgressShown() const { return progressShown_; }
    int GetCountShown() const { return countShown_; }

    // The atlas column of an ability kind's icon.
    static int IconColumn(int kind);

private:
    int kind_ = kNoKind;
    int state_ = 0;
    bool shown_ = true;
    int blockedShown_ = 0;
    int countShown_ = -1;
    float progressShown_ = -1.0f;
    UIPicture* picture_ = nullptr;
    UIElement* countContainer_ = nullptr;
    UIText* countText_ = nullptr;
    UIText* secondText_ = nullptr;
};

class AbilityButtonColumn : public HUDElement {
public:
    static constexpr int kButtonCount = 8;

    AbilityButtonColumn();
    AbilityButton* GetButton(int index) const { return index >= 0 && index < kButtonCount ? buttons_[index] : nullptr; }
    // The button with that element id (its own or its picture's), or null.
    AbilityButton* FindButton(uint32_t elementId) const;
    // Every button not in state 3 gets the state.
    void SetAllStates(int state, bool immediate = false);
    void UpdateAll();
    // Per button its shown byte and its state (4 bytes).
    bool SaveState(FileWriter& out) const;

protected:
    void ApplyVisibility(bool visible, bool immediate) override;

private:
    AbilityButton* buttons_[kButtonCount] = {};
};

class TacticalItemButton : public UIElement {
public:
    static constexpr int kNoKind = 4;
    static constexpr int kTacticalKinds = 4;

    explicit TacticalItemButton(int kind);
    int GetKind() const { return kind_; }
    // The item code of the kind (0 -> 0, 1 -> 2, 2 -> 1, 3 -> 3; 15 none).
    int GetCode() const;
    void SetState(int state);
    int GetState() const { return state_; }
    UIPicture* GetPicture() const { return picture_; }

private:
    int kind_;
    int state_ = 0;
    UIPicture* picture_ = nullptr;
    UIElement* container_ = nullptr;
};

class TacticalItemColumn : public HUDElement {
public:
    static constexpr int kButtonCount = 4;
    static constexpr int kNoCode = 15;

    TacticalItemColumn();
    TacticalItemButton* GetButton(int index) const
    {
        return index >= 0 && index < kButtonCount ? buttons_[index] : nullptr;
    }
    // The code of the button with that element id; 15 when none matches.
    int GetItemCode(uint32_t elementId) const;
    // The buttons of the code go to state 1, the others to 0; the placement
    // sound plays once when a button matched.
    void SelectItem(int code);

protected:
    void ApplyVisibility(bool visible, bool immediate) override;

private:
    TacticalItemButton* buttons_[kButtonCount] = {};
};

// The turn-in of the side columns: fade and rotate about the vertical axis
// to the given angle when shown, to twice it when hidden.
void ApplyColumnVisibility(UIElement& column, bool visible, bool immediate, float shownAngle);
