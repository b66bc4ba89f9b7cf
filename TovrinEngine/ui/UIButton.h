#pragma once
// UIButton: a picture that shrinks to its pressed scale while a finger is
// on it, scales back when the finger lifts or slides off, and calls its
// click handlers (UIClickHandler.h) when the finger lifts over it. The
// screen delivers the touches (UIScreen.h: press, release, click, leave).
// Buttons are made by the button recipe (UIRecipe.h), which sets the
// pressed scale, the press time and whether the button is active.
//
// Threads: application thread (the scaling runs as actions on the render
// thread, on action channel 3 with the system clock).

#include "ui/UIPicture.h"

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"

#include <cstdint>

class UIClickHandler;

class UIButton : public UIPicture {
public:
    static constexpr int32_t kPressChannel = 3;
    // The child shown as the button's mark ("MarkIcon").
    static constexpr const char* kMarkIconName = "MarkIcon";

    UIButton();
    bool IsUIButton() const override { return true; }

    // --- set-up (application thread) --------------------------------------------------
    void SetPressedScale(float scale) { pressedScale_ = scale; }
    float GetPressedScale() const { return pressedScale_; }
    void SetPressDuration(float seconds) { pressDuration_ = seconds; }
    float GetPressDuration() const { return pressDuration_; }
    // Replaces every handler by this one (the old ones are deleted).
    void SetClickHandler(UIClickHandler* handler) override;
    // Appends a handler; Click calls them in the order they were added.
    void AddClickHandler(UIClickHandler* handler) override;
    int GetClickHandlerCount() const { return handlers_.Count(); }

    // --- touches (application thread) ---------------------------------------------------
    // Each answers false while the button's input is disabled (the screen
    // then passes the touch on).
    // Shrinks to the pressed scale (other actions removed).
    virtual bool Press();
    // Scales back to 1.
    virtual bool Unpress();
    // Invokes every handler in order; true when there is at least one.
    virtual bool Click();
    // The finger slid off: scales back once; a second leave before the
    // next press does nothing.
    virtual bool Leave();
    bool OnMouseDown() override { return Press(); }
    bool OnMouseUp() override { return Unpress(); }
    bool OnMouseClick() override { return Click(); }
    bool OnMouseLeave(const Vector& /*position*/) override { return Leave(); }

    // The child "MarkIcon" shown or hidden; false when there is none.
    virtual bool ShowMarkIcon();
    virtual bool HideMarkIcon();
    // Every action of every channel removed, then shown.
    void Show() override;

protected:
    // Deletes the handlers.
    void OnRelease() override;

private:
    void DeleteHandlers();

    DynArray<UIClickHandler*> handlers_;
    SafePointer<UIElement> markIcon_;
    float pressedScale_ = 1.0f;
    float pressDuration_ = 0.2f;
    bool touchLeft_ = false;
};
