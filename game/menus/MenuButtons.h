#pragma once
// The menus' controls: three kinds of button (text, picture, icon) and two
// option controls (slider, toggle), all on the MenuButton base. A button
// knows its state (0 hidden, 1 normal, 2 disabled; the picture button also
// 3 highlighted and 4 marked), its action code within its panel (GetButtonId),
// the UI element the screen reports when it is touched (GetHitId), the touch
// that pressed it and a ready time before which it ignores clicks.
//
// Deadlines run on the HUD's engine clock (MainScreen::EngineNow); a
// deadline is due when it is strictly earlier than now, so the initial
// deadline 0 is always due once the clock runs.
//
// Application thread only.

#include "ui/UIElement.h"

#include "core/base/Time.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <string>

class UIPicture;
class UIRoundedRect;
class UIText;

namespace menucolour {
inline const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);
inline const Vector kGrey(0.4f, 0.4f, 0.4f, 0.4f);
inline const Vector kBright(1.2f, 1.2f, 1.2f, 1.0f);
inline const Vector kAmber(1.0f, 0.764706f, 0.0f, 1.0f);
inline const Vector kHalfWhite(1.0f, 1.0f, 1.0f, 0.5f);
inline const Vector kDark(0.0f, 0.0f, 0.0f, 0.7f);
inline const Vector kBlack(0.0f, 0.0f, 0.0f, 1.0f);
inline const Vector kYellow(1.0f, 1.0f, 0.0f, 1.0f);
inline const Vector kSliderGrey(0.5f, 0.5f, 0.5f, 0.5f);
inline const Vector kClear(1.0f, 1.0f, 1.0f, 0.0f);
}  // namespace menucolour

// The menus' clock: the HUD's engine clock.
Time MenuNow();
// A deadline seconds ahead of now, and whether one is due (strictly earlier than now).
Time MenuDeadline(float seconds);
bool MenuDue(const Time& deadline);
// A menu text: "aerial.ttf" of the size, the localised id (or empty), white.
UIText* MakeMenuText(const char* textId, int size, float x, float y);
// The menus' framed box (rounded corners of radius 15 unless given).
UIRoundedRect* MakeMenuFrame(float width, float height, const Vector& colour, float radius = 15.0f);

class MenuButton : public UIElement {
public:
    enum State : int { HIDDEN = 0, NORMAL = 1, DISABLED = 2, HIGHLIGHTED = 3, MARKED = 4 };

    explicit MenuButton(int id);
    virtual void SetState(int state) = 0;
    virtual void OnPressed() = 0;
    virtual void OnReleased() = 0;

    int GetState() const { return state_; }
    int GetButtonId() const { return id_; }
    uint32_t GetHitId() const { return hitId_; }
    int GetTouchId() const { return touchId_; }
    void SetTouchId(int touch) { touchId_ = touch; }
    // The ready time is due and the state is not disabled.
    bool IsClickable() const;
    // Clicks are ignored for that many seconds from now.
    void BlockInput(float seconds);
    bool IsShownFlag() const { return visible_; }

protected:
    // State 0 hides; a state with colours applies them (shows a hidden
    // button); false for a state without colours (only recorded).
    bool ApplyStateVisibility(int state, bool hasColours);
    void SetHitElement(UIElement* element) { hitId_ = element->GetId(); }
    // The 1.1 / 1.0 press scale of the element over 0.1 s.
    static void PressScale(UIElement* element, float scale);

    int state_ = 0;
    int id_ = 0;
    uint32_t hitId_ = 0;
    int touchId_ = -1;
    bool visible_ = true;
    Time readyTime_;
};

class MenuTextButton : public MenuButton {
public:
    MenuTextButton(int id, const char* textId, float width, float height);
    void SetState(int state) override;
    void OnPressed() override {}
    void OnReleased() override {}
    UIText* GetText() const { return text_; }

private:
    UIElement* background_ = nullptr;
    UIText* text_ = nullptr;
};

class MenuPictureButton : public MenuButton {
public:
    MenuPictureButton(int id, const char* captionId, const char* texture, float column, float row, float columns,
                      float rows, float width, float height);
    void SetState(int state) override;
    void OnPressed() override;
    void OnReleased() override;
    UIPicture* GetPicture() const { return picture_; }
    UIText* GetCaption() const { return caption_; }
    // The caption's localised id and a plain suffix (" 03").
    void SetCaption(const char* captionId, const char* suffix);
    const std::string& GetCaptionText() const { return captionText_; }

private:
    UIPicture* picture_ = nullptr;
    UIText* caption_ = nullptr;
    std::string captionText_;
};

class MenuIconButton : public MenuButton {
public:
    // margin -1: the hit area is not focusable.
    MenuIconButton(int id, const char* captionId, const char* texture, float column, float row, float columns,
                   float rows, float width, float height, bool flipped, float margin);
    void SetState(int state) override;
    void OnPressed() override;
    void OnReleased() override;
    UIPicture* GetIcon() const { return icon_; }

private:
    UIPicture* icon_ = nullptr;
    UIText* caption_ = nullptr;
    UIElement* hitArea_ = nullptr;
};

// A horizontal slider of 0 to 1; its panel feeds it the dragging touch.
class MenuSlider : public MenuButton {
public:
    MenuSlider(int id, float width, float height);
    void SetState(int) override {}
    void OnPressed() override {}
    void OnReleased() override {}
    // v is clamped to [0, 1]; the knob moves.
    void SetValue(float v);
    float GetValue() const { return value_; }
    void BeginDrag(int touch) { dragTouch_ = touch; }
    int GetDragTouch() const { return dragTouch_; }
    // The dragging touch's position across the track (0-1), or the drag
    // ends when the touch went up (still < 0 means released).
    void UpdateDrag(bool touchActive, float trackFraction);
    // The track's fraction under a layout x position (unclamped).
    float FractionAt(float layoutX) const;

private:
    UIElement* knob_ = nullptr;
    float value_ = 1.0f;
    int dragTouch_ = -1;
    float trackLength_ = 0.0f;
    float trackStart_ = 0.0f;
    float width_ = 0.0f;
};

// An On/Off switch.
class MenuToggle : public MenuButton {
public:
    MenuToggle(int id, float width, float height, bool on, float extraWidth, float extraHeight);
    void SetState(int state) override;
    void OnPressed() override {}
    void OnReleased() override {}
    void Toggle();
    bool IsOn() const { return on_; }
    void SetActiveColour(const Vector& colour);

private:
    void Redraw();
    UIText* onText_ = nullptr;
    UIText* offText_ = nullptr;
    UIRoundedRect* onHalf_ = nullptr;
    UIRoundedRect* offHalf_ = nullptr;
    bool on_ = true;
    Vector active_ = menucolour::kBright;
};
