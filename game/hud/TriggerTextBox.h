#pragma once
// TriggerTextBox: the text a text trigger shows on the battle screen, a dark
// rounded panel with the text that goes away after its display time, or
// stays until the player touches the panel, and that may stop the gameplay
// while it is shown (the gameplay clocks, timers 2 and 4 of the Game, are
// paused once at construction and resumed once when it closes). Its own
// display time runs on the game clock (timer 1), so it passes while the
// gameplay stands.
//
// The main screen makes at most one, hands it Update and the taps, and
// releases it once it reports that it closed.
//
// Application thread only.

#include "ui/UIElement.h"

#include "core/base/Time.h"

class UIRoundedRect;
class UITextBox;

class TriggerTextBox : public UIElement {
public:
    // text: the trigger's display text (kept by the trigger, not copied).
    TriggerTextBox(const char* text, bool endOnTouch, bool stopGameplay, float displayTime);
    // True when it closed in this call (never for a box that ends on touch).
    bool Update();
    // True when the touched element is the panel (it closes).
    bool OnTouch(uint32_t elementId);
    bool IsClosed() const { return closed_; }
    UIRoundedRect* GetPanel() const { return panel_; }
    UITextBox* GetLabel() const { return label_; }

protected:
    // A box released while shown gives the gameplay clocks back.
    void OnRelease() override;

private:
    void Close();

    const char* text_;
    bool endOnTouch_;
    bool stopGameplay_;
    bool closed_ = false;
    Time closeTime_;
    UIElement* container_ = nullptr;
    UIRoundedRect* panel_ = nullptr;
    UITextBox* label_ = nullptr;
};
