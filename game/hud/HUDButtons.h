#pragma once
// The HUD's icon buttons: HUDIconButton (an icon of the HUD's icon atlas
// with a larger touch area), the side-button column at the right edge (the
// tactical view and HQ buttons) and the speed-up group (menu, fast-forward,
// skip and objective buttons in the screen's corners).
//
// Application thread only.

#include "game/hud/HUDElement.h"

#include "core/math/Vector.h"

#include <cstdint>

class UIPicture;

class HUDIconButton : public UIElement {
public:
    // The picture is button size x factor wide and high; the element is
    // larger by (margin - 1) x picture size on every side, anchored at that
    // margin, or at its middle when centred.
    HUDIconButton(const Vector& color, float widthFactor, float heightFactor, float marginFactor, bool centred);
    void SetTile(float column, float row, float grid);
    // The button's role number (the side column's 0 tactical, 1 HQ; the
    // speed-up group's 2 fast-forward, 3 skip, 4 menu, 5 objective).
    int GetRole() const { return role_; }
    void SetRole(int role) { role_ = role; }
    bool IsShownFlag() const { return shown_; }
    void SetShownFlag(bool shown) { shown_ = shown; }
    bool IsPressed() const { return pressed_; }
    void SetPressed(bool pressed) { pressed_ = pressed; }
    const Vector& GetOwnColor() const { return color_; }
    UIPicture* GetPicture() const { return picture_; }
    // True for the button's own id and its picture's.
    bool Matches(uint32_t elementId) const;
    // Pressed: fades to white over 0.1 s; FadeBack: to its own colour.
    void PressLook();
    void FadeBack();

private:
    UIPicture* picture_ = nullptr;
    Vector color_;
    int role_ = 0;
    bool shown_ = true;
    bool pressed_ = false;
};

class SideButtonColumn : public HUDElement {
public:
    static constexpr int kTactical = 0;
    static constexpr int kHQ = 1;

    explicit SideButtonColumn(float layoutWidth);
    HUDIconButton* GetButton(int index) const { return index == 0 || index == 1 ? buttons_[index] : nullptr; }
    // The button hit by the element id, or null.
    HUDIconButton* FindButton(uint32_t elementId) const;
    // The buttons of that role: blink (white, clear, own colour over half
    // the time each) or, stopping, white and back.
    void Blink(int role, float time, bool stop);
    // Both buttons pressed, faded to their own colour, shown, released.
    void FlashAll();
    void SetButtonEnabled(int index, bool enabled);

protected:
    void ApplyVisibility(bool visible, bool immediate) override;

private:
    HUDIconButton* buttons_[2] = {};
};

class SpeedUpButton : public HUDElement {
public:
    enum Role { kFastForward = 2, kSkip = 3, kMenu = 4, kObjective = 5 };

    SpeedUpButton(float layoutWidth, float layoutHeight);
    HUDIconButton* GetMenuButton() const { return menu_; }
    HUDIconButton* GetFastForwardButton() const { return fastForward_; }
    HUDIconButton* GetSkipButton() const { return skip_; }
    HUDIconButton* GetObjectiveButton() const { return objective_; }
    // The button hit by the element id (menu, fast-forward, objective, skip
    // in that order), or null.
    HUDIconButton* FindButton(uint32_t elementId) const;
    // Once per main screen update: the skip button follows skippable, the
    // fast-forward button fastForward, the objective button objective (fading).
    void Update(bool skippable, bool fastForward, bool objective);
    void SetMenuButtonVisible(bool visible);
    // The fast-forward button shown or hidden at once (the HQ panel).
    void SetFastForwardVisible(bool visible);
    // The fast-forward and objective buttons hidden at once, their flags cleared.
    void HideLevelButtons();
    bool IsFastForwardShown() const { return fastForwardShown_; }
    bool IsSkipShown() const { return skipShown_; }
    bool IsObjectiveShown() const { return objectiveShown_; }

protected:
    void ApplyVisibility(bool visible, bool immediate) override;

private:
    HUDIconButton* menu_ = nullptr;
    HUDIconButton* fastForward_ = nullptr;
    HUDIconButton* skip_ = nullptr;
    HUDIconButton* objective_ = nullptr;
    bool fastForwardShown_ = false;
    bool skipShown_ = false;
    bool objectiveShown_ = false;
};
