/*
 * Supplies the shared parts of the menus: deadlines, text and frame builders, and the button,
 * slider and toggle controls. Children draw a control, and the element given to SetHitElement
 * takes its touches. In the text, picture and icon buttons SetState goes through
 * ApplyStateVisibility, which stores the state, shows or hides the button and says whether to
 * recolour it. The constructors of the concrete controls finish by setting a state or value or by
 * redrawing, because that touches children which must exist by then.
 */
#include "game/menus/MenuButtons.h"

#include "game/hud/MainScreen.h"

#include "ui/UIPicture.h"
#include "ui/UIText.h"

#include <algorithm>

using namespace menucolour;

namespace {

constexpr const char* kRoundEdge = "iPhone/UI/Round_Edge_01$cxy.dds";

// Anchored in the middle, so SetPosition on the result places its centre.
UIRoundedRect* Rounded(float width, float height, float radius, const Vector& colour)
{
    UIRoundedRect* rect = new UIRoundedRect(true, "");
    rect->SetCornerTexture(kRoundEdge);
    rect->SetCornerRadius(radius);
    rect->SetSize(width, height);
    rect->SetAnchor(width * 0.5f, height * 0.5f);
    rect->SetLinearColor(colour);
    return rect;
}

}  // namespace

// Deadlines are made and tested against this one clock, so MenuDeadline and MenuDue agree on what
// now is.
Time MenuNow()
{
    return MainScreen::EngineNow();
}

Time MenuDeadline(float seconds)
{
    return MenuNow() + Time::FromSeconds(seconds);
}

// The comparison is strict: a deadline equal to the current time is not due yet.
bool MenuDue(const Time& deadline)
{
    return deadline < MenuNow();
}

// A null or empty id leaves the text blank for the caller to fill in.
UIText* MakeMenuText(const char* textId, int size, float x, float y)
{
    UIText* text = new UIText("", "aerial.ttf", size);
    text->RaiseFlag(UIFLAG_PIXELPERFECTFONT);
    if (textId && *textId)
        text->SetLocalizedText(textId);
    text->SetPosition(x, y);
    text->SetLinearColor(kWhite);
    return text;
}

// Sets no anchor, unlike Rounded; callers that place the frame by its centre have to set half its
// size themselves.
UIRoundedRect* MakeMenuFrame(float width, float height, const Vector& colour, float radius)
{
    UIRoundedRect* frame = new UIRoundedRect(true, "");
    frame->SetCornerTexture(kRoundEdge);
    frame->SetCornerRadius(radius);
    frame->SetSize(width, height);
    frame->SetLinearColor(colour);
    return frame;
}

// --- base ------------------------------------------------------------------------------------------------------------

MenuButton::MenuButton(int id) : id_(id)
{
    RaiseFlag(UIFLAG_TRANSPARENT);
    SetLinearColor(Vector(1.5f, 1.5f, 1.5f, 1.5f));
}

bool MenuButton::IsClickable() const
{
    return MenuDue(readyTime_) && state_ != DISABLED;
}

// Replaces an earlier block instead of adding to it. A call for 0.5 s at time 10.0 blocks until
// 10.5, and another for 0.1 s at 10.2 brings the end forward to 10.3. Input returns by itself once
// the time has passed.
void MenuButton::BlockInput(float seconds)
{
    readyTime_ = MenuDeadline(seconds);
}

// Returns true when the caller should apply colours. hasColours tells whether it has any for this
// state; if not, the state is stored but visibility and colours stay as they were. visible_ avoids
// repeated Show and Hide calls.
bool MenuButton::ApplyStateVisibility(int state, bool hasColours)
{
    if (state == HIDDEN) {
        state_ = state;
        if (visible_) {
            visible_ = false;
            Hide();
        }
        return false;
    }
    state_ = state;
    if (!hasColours)
        return false;
    if (!visible_) {
        visible_ = true;
        Show();
    }
    return true;
}

// Earlier actions are dropped first, so the scaling of a press and of a quick release do not run
// against each other. This ends any other action on the same element too, such as a fade.
void MenuButton::PressScale(UIElement* element, float scale)
{
    element->RemoveAllActions();
    element->Scale(0.1f, scale, UIACTIONFLAG_HALFSINE | UIACTIONFLAG_SYSTEMTIME, 0);
}

// --- text button -----------------------------------------------------------------------------------------------------

MenuTextButton::MenuTextButton(int id, const char* textId, float width, float height) : MenuButton(id)
{
    SetName("MenuTextButton");
    RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    SetSize(width, height);
    background_ = new UIElement();
    background_->SetSize(width, height);
    background_->RaiseFlag(UIFLAG_DRAWPENDINGUIELEMENTS);
    AddChild(background_);
    text_ = new UIText("", "aerial.ttf", 25);
    text_->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
    text_->SetPosition(width * 0.5f, height * 0.5f - 4.0f);
    text_->SetLocalizedText(textId);
    AddChild(text_);
    // The button itself takes the touches, which is why it carries the focus flag.
    SetHitElement(this);
    SetState(NORMAL);
}

void MenuTextButton::SetState(int state)
{
    if (state == state_)
        return;
    // HIDDEN and states without colours stop here, so below this the state is NORMAL or DISABLED.
    if (!ApplyStateVisibility(state, state == NORMAL || state == DISABLED))
        return;
    background_->SetLinearColor(state == NORMAL ? kAmber : kGrey);
    text_->SetLinearColor(state == NORMAL ? kWhite : kHalfWhite);
}

// --- picture button --------------------------------------------------------------------------------------------------

MenuPictureButton::MenuPictureButton(int id, const char* captionId, const char* texture, float column, float row,
                                     float columns, float rows, float width, float height)
    : MenuButton(id)
{
    SetName("MenuPictureButton");
    SetSize(width, height);
    // The anchor places the picture and the caption too: the button's
    // position is its centre.
    RaiseFlag(UIFLAG_HIERARCHICALANCHOR);
    SetAnchor(width * 0.5f, height * 0.5f);
    picture_ = new UIPicture();
    picture_->SetTexture(texture);
    picture_->SetTextureTile(column, row, columns, rows);
    picture_->SetSize(width, height);
    picture_->SetAnchor(width * 0.5f, height * 0.5f);
    picture_->SetPosition(width * 0.5f, height * 0.5f);
    picture_->RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    AddChild(picture_);
    caption_ = new UIText("", "aerial.ttf", 25);
    caption_->RaiseFlag(UIFLAG_PIXELPERFECTFONT);
    caption_->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
    // Raises the caption a little above the middle: for a height of 92 by about 4.2 units, to
    // 41.8.
    caption_->SetPosition(width * 0.5f, height * 0.5f - 0.046f * height);
    AddChild(caption_);
    SetCaption(captionId, nullptr);
    SetHitElement(picture_);
    SetState(NORMAL);
}

// With a suffix, captionText_ ends up as the id and the suffix joined, so it can no longer serve
// as a text id. An empty id shows the suffix as plain text; with neither, the text on screen stays
// as it was.
void MenuPictureButton::SetCaption(const char* captionId, const char* suffix)
{
    captionText_ = captionId ? captionId : "";
    if (captionText_.empty()) {
        if (suffix && *suffix)
            caption_->SetText(suffix);
        return;
    }
    // The translated caption, then the suffix after it ("Resume 03").
    caption_->SetLocalizedText(captionText_.c_str());
    if (suffix && *suffix) {
        caption_->AppendText(suffix);
        captionText_ += suffix;
    }
}

void MenuPictureButton::SetState(int state)
{
    if (state == state_)
        return;
    if (!ApplyStateVisibility(state, state >= NORMAL && state <= MARKED))
        return;
    // Indexed by state, so NORMAL to MARKED have to be 1 to 4; entry 0 is null and must not be
    // reached. A new coloured state needs an entry at its own index, and the range test above has
    // to include it.
    static const Vector* const kPicture[] = {nullptr, &kBright, &kGrey, &kWhite, &kYellow};
    picture_->SetLinearColor(*kPicture[state]);
    caption_->SetLinearColor(state == DISABLED ? kDark : kBlack);
}

// The scale goes on the button itself, where MenuIconButton puts it on the icon alone. A disabled
// button does not react.
void MenuPictureButton::OnPressed()
{
    if (state_ != DISABLED)
        PressScale(this, 1.1f);
}

void MenuPictureButton::OnReleased()
{
    if (state_ != DISABLED)
        PressScale(this, 1.0f);
}

// --- icon button -----------------------------------------------------------------------------------------------------

MenuIconButton::MenuIconButton(int id, const char* captionId, const char* texture, float column, float row,
                               float columns, float rows, float width, float height, bool flipped, float margin)
    : MenuButton(id)
{
    SetName("MenuIconButton");
    SetSize(width, height);
    // Differs from NORMAL, so the SetState call at the end does not return early and does set the
    // colours.
    state_ = HIDDEN;
    icon_ = new UIPicture();
    icon_->SetTexture(texture);
    icon_->SetShader("iPhoneUI", "");
    icon_->SetTextureTile(column, row, columns, rows);
    icon_->SetSize(width, height);
    icon_->SetAnchor(width * 0.5f, height * 0.5f);
    icon_->SetLinearColor(kWhite);
    AddChild(icon_);
    if (captionId && *captionId) {
        caption_ = new UIText("", "aerial.ttf", 25);
        caption_->RaiseFlag(UIFLAG_PIXELPERFECTFONT);
        caption_->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
        caption_->SetShadowColor(Vector(0.0f, 0.0f, 0.0f, 0.9f));
        caption_->SetShadowPosition(Vector(3.0f, 3.0f, 0.0f, 0.0f));
        caption_->SetLocalizedText(captionId);
        // A flipped button is one its owner turns by 180 degrees. Placing the caption at -64 and
        // turning it as well makes it come out below the icon and upright.
        caption_->SetPosition(0.0f, flipped ? -64.0f : 64.0f);
        if (flipped)
            caption_->SetRotation(180.0f);
        AddChild(caption_);
    }
    hitArea_ = new UIElement();
    hitArea_->SetName("MenuIconHitArea");
    // A margin of -1 makes an icon that takes no touches; for its size any negative margin counts
    // as 0.
    hitArea_->RaiseFlag(UIFLAG_TRANSPARENT | (margin != -1.0f ? uint32_t(UIFLAG_FOCUSABLEWITHMOUSE) : 0u));
    const float m = std::max(margin, 0.0f);
    // An icon of 92 by 92 with a margin of 20 gets an area of 132 by 132, anchored at (66, 66), so
    // it stays centred on the icon.
    hitArea_->SetSize(width + 2.0f * m, height + 2.0f * m);
    hitArea_->SetAnchor((width + 2.0f * m) * 0.5f, (height + 2.0f * m) * 0.5f);
    AddChild(hitArea_);
    SetHitElement(hitArea_);
    SetState(NORMAL);
}

void MenuIconButton::SetState(int state)
{
    if (state == state_)
        return;
    if (!ApplyStateVisibility(state, state == NORMAL || state == DISABLED))
        return;
    icon_->SetLinearColor(state == NORMAL ? kWhite : kGrey);
    // caption_ is null for an icon made without a caption id.
    if (caption_)
        caption_->SetLinearColor(state == NORMAL ? kWhite : kHalfWhite);
}

void MenuIconButton::OnPressed()
{
    // Scaling icon_ alone leaves the caption and the touch area at their size while the button is
    // held.
    if (state_ != DISABLED)
        PressScale(icon_, 1.1f);
}

void MenuIconButton::OnReleased()
{
    if (state_ != DISABLED)
        PressScale(icon_, 1.0f);
}

// --- slider ----------------------------------------------------------------------------------------------------------

MenuSlider::MenuSlider(int id, float a, float b) : MenuButton(id), width_(a)
{
    SetName("MenuSlider");
    state_ = NORMAL;
    const float d = b * 0.5f;
    const float e = 0.05f * b;
    // For a = 400 and b = 40 the track is 400 - 2 - 20 = 378 long and starts at 10. SetValue and
    // FractionAt both depend on these two numbers.
    trackLength_ = a - e - 0.05f * a;
    trackStart_ = 0.025f * a;
    SetSize(a, b);
    AddChild(Rounded(a, b, 3.0f, kSliderGrey));
    UIElement* container = new UIElement();
    container->RaiseFlag(UIFLAG_TRANSPARENT);
    container->SetSize(a, b);
    // The background is centred on the origin; this shift lets the parts inside be measured from
    // its top left corner.
    container->SetPosition(-a * 0.5f, -b * 0.5f);
    AddChild(container);
    UIRoundedRect* track = Rounded(trackLength_, 0.1f * b, 0.0f, kBlack);
    // The position is the middle of the track. In the example above it is 400 - 189 - 10 - 2 =
    // 199, which puts the left end at 10, equal to trackStart_.
    track->SetPosition(a - trackLength_ * 0.5f - trackStart_ - e, d);
    container->AddChild(track);
    knob_ = Rounded(0.45f * b, 0.9f * b, 0.0f, kAmber);
    knob_->SetAnchor(0.225f * b, 0.45f * b);
    container->AddChild(knob_);
    UIElement* hit = new UIElement();
    hit->SetName("MenuSliderHitArea");
    hit->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_FOCUSABLEWITHMOUSE | UIFLAG_PERSISTENTTAP);
    // The area is larger than the track, so a finger slightly off it still takes hold: it begins
    // 10 units before the track and ends 20 past it.
    hit->SetSize(trackLength_ + 30.0f, b + 30.0f);
    hit->SetAnchor(10.0f, d);
    hit->SetPosition(trackStart_, d - 10.0f);
    container->AddChild(hit);
    SetHitElement(hit);
    SetValue(1.0f);
}

// Values outside 0 to 1 are clamped, so the knob's centre stays on the track. With the track from
// 10 to 388, 0.5 puts it at 10 + 189 = 199.
void MenuSlider::SetValue(float v)
{
    value_ = std::clamp(v, 0.0f, 1.0f);
    knob_->SetPosition(trackStart_ + value_ * trackLength_, GetRenderSize().y * 0.5f);
}

// The inverse of SetValue, without its clamp: on that same track 104.5 gives 94.5 / 378 = 0.25,
// and a point left of the track gives a negative result. A track without length gives 0 instead of
// a division by zero.
float MenuSlider::FractionAt(float layoutX) const
{
    return trackLength_ > 0.0f ? (layoutX - trackStart_) / trackLength_ : 0.0f;
}

// Does nothing unless a finger holds the knob, marked by dragTouch_ at 0 or above. When the touch
// has ended, the drag is dropped and the last value stays, whatever fraction is passed.
void MenuSlider::UpdateDrag(bool touchActive, float trackFraction)
{
    if (dragTouch_ < 0)
        return;
    if (!touchActive) {
        dragTouch_ = -1;
        return;
    }
    SetValue(trackFraction);
}

// --- toggle ----------------------------------------------------------------------------------------------------------

MenuToggle::MenuToggle(int id, float a, float b, bool on, float x, float y) : MenuButton(id), on_(on)
{
    SetName("MenuToggle");
    // x and y enlarge the touch area alone; the drawn parts keep to a by b.
    SetSize(a + x, b + y);
    SetAnchor((a + x) * 0.5f, (b + y) * 0.5f);
    RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    AddChild(Rounded(a, b, 0.0f, kSliderGrey));
    UIElement* container = new UIElement();
    container->RaiseFlag(UIFLAG_TRANSPARENT);
    container->SetPosition(-a * 0.5f, -b * 0.5f);
    AddChild(container);
    // The two halves share the width with three gaps of 0.025 a. For a = 200, m is 92.5: the on
    // half spans 5 to 97.5 and the off half 102.5 to 195.
    const float m = (a - 0.075f * a) * 0.5f;
    onHalf_ = Rounded(m, b - 0.05f * a, 0.0f, kDark);
    onHalf_->SetPosition(m * 0.5f + 0.025f * a, b * 0.5f);
    container->AddChild(onHalf_);
    offHalf_ = Rounded(m, b - 0.05f * a, 0.0f, kDark);
    offHalf_->SetPosition(0.05f * a + 1.5f * m, b * 0.5f);
    container->AddChild(offHalf_);
    onText_ = new UIText("", "aerial.ttf", 25);
    onText_->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
    onText_->SetLocalizedText("iPhone/Menu/Options/On");
    onText_->SetPosition(m * 0.5f + 0.025f * a + 3.0f, b * 0.5f - 4.0f);
    container->AddChild(onText_);
    offText_ = new UIText("", "aerial.ttf", 25);
    offText_->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
    offText_->SetLocalizedText("iPhone/Menu/Options/Off");
    offText_->SetPosition(0.05f * a + 1.5f * m + 2.0f, b * 0.5f - 4.0f);
    container->AddChild(offText_);
    SetHitElement(this);
    state_ = NORMAL;
    Redraw();
}

// Unlike the buttons above, this neither hides nor shows the toggle. Redraw looks at on_ and
// active_, so a new state leaves the colours as they are; DISABLED still makes IsClickable false.
void MenuToggle::SetState(int state)
{
    state_ = state;
    Redraw();
}

void MenuToggle::Toggle()
{
    on_ = !on_;
    Redraw();
}

// Redraws at once, so the half now in force takes the new colour without waiting for a toggle.
void MenuToggle::SetActiveColour(const Vector& colour)
{
    active_ = colour;
    Redraw();
}

// Sets all four colours each time, so exactly one half is lit with active_ and a white label, and
// the other goes dark with a grey one.
void MenuToggle::Redraw()
{
    onText_->SetLinearColor(on_ ? kWhite : kGrey);
    offText_->SetLinearColor(on_ ? kGrey : kWhite);
    onHalf_->SetLinearColor(on_ ? active_ : kDark);
    offHalf_->SetLinearColor(on_ ? kDark : active_);
}
