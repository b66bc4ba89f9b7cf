/*
 * Lays out the HUD's three text widgets and fills them with plain or localised text. Each
 * constructor builds a fixed tree of child elements for the given layout size, and the setters
 * then only adjust those children. Showing and hiding goes through the vote count of the base
 * class, which ends in ApplyVisibility. In the speech box the two are tied together: SetSpeech
 * stores the mode that ApplyVisibility reads to start the arrow's pulse, so the speech has to be
 * set before the box is shown.
 */
#include "game/hud/HUDTextBoxes.h"

#include "ui/UIPicture.h"
#include "ui/UIText.h"
#include "ui/UITextBox.h"

#include <cstdio>

namespace {

constexpr const char* kRoundEdge = "iPhone/UI/Round_Edge_01$cxy.dds";
const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);

bool HasText(const char* text)
{
    return text && text[0];
}

UIRoundedRect* Frame(float width, float height, float radius, const Vector& color)
{
    UIRoundedRect* frame = new UIRoundedRect(true, "");
    frame->SetCornerTexture(kRoundEdge);
    frame->SetCornerRadius(radius);
    frame->SetSize(width, height);
    frame->SetLinearColor(color);
    return frame;
}

// Actions are removed first so that a fade cut short by the opposite request does not run on
// beside the new one. Immediate uses the same calls with a time of 0.
void FadeVisibility(UIElement& element, bool visible, bool immediate, float time, uint32_t inFlags, uint32_t outFlags)
{
    element.RemoveAllActions();
    const float t = immediate ? 0.0f : time;
    if (visible)
        element.ShowAndBlendIn(t, inFlags);
    else
        element.BlendOutAndHide(t, outFlags);
}

}  // namespace

// --- HintBox ---------------------------------------------------------------------------------------------------

HintBox::HintBox(float layoutWidth, float layoutHeight)
{
    SetName("HintBox");
    InitFlags(UIFLAG_TRANSPARENT);
    SetSize(layoutWidth, layoutHeight);
    // The match is exact: a width of 960 gives a 670 wide frame, any other width 720. The frame is
    // centred, so at 960 it runs from 145 to 815.
    const float b = layoutWidth == 960.0f ? 670.0f : 720.0f;
    UIRoundedRect* shadow = Frame(b, 90.0f, 20.0f, Vector(0.0f, 0.0f, 0.0f, 0.85f));
    shadow->SetAnchor(b * 0.5f, 45.0f);
    shadow->SetPosition(layoutWidth * 0.5f, 130.0f);
    AddChild(shadow);
    UIRoundedRect* frame = Frame(b, 90.0f, 20.0f, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    frame->SetAnchor(b * 0.5f, 45.0f);
    frame->SetPosition(layoutWidth * 0.5f, 125.0f);
    AddChild(frame);
    text_ = new UITextBox("", "CALIBRIB.ttf", 30);
    text_->RaiseFlag(UIFLAG_PIXELPERFECTFONT);
    text_->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
    // A centred text box draws its lines around its own origin, not inside
    // its size: placed without an anchor at the frame's middle (the frame
    // passes its anchor on to its children), the line sits in the frame.
    text_->SetSize(0.95f * b, 76.5f);
    text_->SetPosition(b * 0.5f, 50.0f);
    text_->SetLinearColor(kWhite);
    frame->AddChild(text_);
}

// The key comes first here, while ScreenTextBox::SetText takes the plain text first; the compiler
// cannot catch a swap, as both are const char*. With neither given, the old text stays.
void HintBox::SetText(const char* key, const char* plainText)
{
    if (HasText(plainText))
        text_->SetText(plainText);
    else if (HasText(key))
        text_->SetLocalizedText(key);
}

// --- SpeechBox -------------------------------------------------------------------------------------------------

SpeechBox::SpeechBox(float layoutWidth, float layoutHeight)
{
    SetName("SpeechBox");
    InitFlags(UIFLAG_TRANSPARENT);
    SetWindowAlignment(UIWINDOWALIGNMENT_BOTTOM);
    SetSize(layoutWidth, layoutHeight);
    SetAnchor(layoutWidth * 0.5f, layoutHeight * 0.5f);
    SetPosition(layoutWidth * 0.5f, layoutHeight * 0.5f);
    constexpr float kFrameWidth = 800.0f;
    constexpr float kFrameHeight = 115.0f;
    tapArea_ = new UIElement();
    tapArea_->SetName("SpeechTapArea");
    tapArea_->RaiseFlag(UIFLAG_TRANSPARENT);
    // The tap area is the 800 by 115 frame plus 40 on every side, which is why the children's
    // positions are built on 40. At a layout height of 640 its middle is at 570, and the frame
    // covers 512.5 to 627.5.
    tapArea_->SetSize(880.0f, 195.0f);
    tapArea_->SetAnchor(440.0f, 97.5f);
    tapArea_->SetPosition(layoutWidth * 0.5f, layoutHeight * 0.5f + 250.0f);
    AddChild(tapArea_);
    frame_ = Frame(kFrameWidth, kFrameHeight, 20.0f, Vector(0.4f, 0.4f, 0.4f, 0.85f));
    frame_->SetPosition(40.0f, 40.0f);
    tapArea_->AddChild(frame_);
    text_ = new UITextBox("", "CALIBRI.ttf", 30);
    text_->RaiseFlag(UIFLAG_PIXELPERFECTFONT);
    text_->SetAlignment(TEXTALIGNMENT_LEFT, TEXTALIGNMENT_CENTER);
    text_->SetPosition(56.0f, 46.0f);
    text_->SetLinearColor(kWhite);
    tapArea_->AddChild(text_);
    arrow_ = new UIPicture();
    arrow_->SetTexture("iPhone/UI/Menu/Menu_Icons_02_$cxy.dds");
    arrow_->SetShader("iPhoneUI", "");
    arrow_->SetTextureTile(3.0f, 2.0f, 8.0f, 8.0f);
    arrow_->SetSize(60.0f, 60.0f);
    // The 60 wide arrow ends 12 short of the frame's right edge and 7 above its bottom.
    arrow_->SetPosition(40.0f + 728.0f, 40.0f + 48.0f);
    tapArea_->AddChild(arrow_);
    actor_ = new UIText("", "aerial.ttf", 25);
    actor_->SetAlignment(TEXTALIGNMENT_LEFT, TEXTALIGNMENT_LEFT);
    actor_->SetLinearColor(Vector(1.0f, 0.7647f, 0.0f, 1.0f));
    actor_->SetShadowColor(Vector(0.0f, 0.0f, 0.0f, 1.0f));
    actor_->SetShadowPosition(Vector(3.0f, 3.0f, 0.0f, 0.0f));
    actor_->SetPosition(40.0f + 9.0f, 40.0f - 32.0f);
    tapArea_->AddChild(actor_);
}

void SpeechBox::SetSpeech(const char* plainText, const char* key, const char* actor, int mode)
{
    mode_ = mode;
    // The text starts 16 inside the frame. In mode 1 it is 704 wide and ends at 720, clear of the
    // arrow at 728; otherwise it is 768 wide and ends at 784.
    const float width = (mode == 1 ? 0.88f : 0.96f) * 800.0f;
    text_->SetSize(width, 0.9f * 115.0f);
    if (mode == 1) {
        tapArea_->RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
        arrow_->Show();
    } else {
        tapArea_->ClearFlag(UIFLAG_FOCUSABLEWITHMOUSE);
        arrow_->Hide();
    }
    frame_->SetLinearColor(Vector(0.4f, 0.4f, 0.4f, 0.85f));
    text_->SetLinearColor(kWhite);
    if (HasText(plainText))
        text_->SetText(plainText);
    else if (HasText(key))
        text_->SetLocalizedText(key);
    if (HasText(actor)) {
        char id[128];
        // The buffer leaves room for 113 characters of actor after the 14 of the prefix; snprintf
        // cuts a longer name instead of writing past the end.
        std::snprintf(id, sizeof(id), "System/Actors/%s", actor);
        actor_->SetLocalizedText(id);
        actor_->Show();
    } else {
        actor_->Hide();
    }
}

bool SpeechBox::IsContinueTap(uint32_t elementId) const
{
    return mode_ == 1 && elementId != 0 && elementId == tapArea_->GetId();
}

void SpeechBox::ApplyVisibility(bool visible, bool immediate)
{
    FadeVisibility(*this, visible, immediate, 0.15f, UIACTIONFLAG_INVHALFSINE, UIACTIONFLAG_HALFSINE);
    // The pulse repeats until it is removed, so it is taken off on every transition, before a hide
    // as well as before a new start.
    arrow_->RemoveAllActions();
    // The arrow pulses only on a line that waits for the player's tap; a timed line hides it.
    if (!visible || mode_ != 1)
        return;
    constexpr uint32_t kPulse = UIACTIONFLAG_REPEAT | UIACTIONFLAG_SINE;
    arrow_->ChangeLinearColor(0.3f, Vector(1.2f, 1.2f, 1.2f, 0.0f), kPulse);
    arrow_->ChangeLinearColor(0.3f, Vector(1.2f, 1.2f, 1.2f, 1.0f), kPulse);
}

// --- ScreenTextBox ---------------------------------------------------------------------------------------------

ScreenTextBox::ScreenTextBox(float layoutWidth, float layoutHeight)
{
    SetName("ScreenTextBox");
    InitFlags(UIFLAG_TRANSPARENT);
    SetPosition(layoutWidth * 0.5f, layoutHeight * 0.5f, 20.0f);
    const bool wide = layoutWidth == 960.0f;
    const float w = wide ? 600.0f : 500.0f;
    const float h = wide ? 250.0f : 150.0f;
    text_ = new UITextBox("", "aerial.ttf", 48);
    text_->RaiseFlag(UIFLAG_PIXELPERFECTFONT);
    text_->SetAlignment(TEXTALIGNMENT_CENTER, TEXTALIGNMENT_CENTER);
    // Centred lines are drawn around the box's origin, here the screen's middle.
    text_->SetSize(w, h);
    AddChild(text_);
    // The box's own rectangle starts at that origin; the tap goes to an area
    // of the same size centred on it, where the lines are.
    tapArea_ = new UIElement();
    tapArea_->SetName("ScreenTextTapArea");
    tapArea_->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_FOCUSABLEWITHMOUSE);
    tapArea_->SetSize(w, h);
    // With a layout width of 960 the area reaches from -300 to 300 across and from -125 to 125
    // down around the origin.
    tapArea_->SetAnchor(w * 0.5f, h * 0.5f);
    AddChild(tapArea_);
}

void ScreenTextBox::SetText(const char* plainText, const char* key)
{
    if (HasText(plainText))
        text_->SetText(plainText);
    else if (HasText(key))
        text_->SetLocalizedText(key);
}

bool ScreenTextBox::IsTapped(uint32_t elementId) const
{
    return elementId != 0 && elementId == tapArea_->GetId();
}

// The curves are the other way round from the speech box: half sine in, inverse half sine out.
void ScreenTextBox::ApplyVisibility(bool visible, bool immediate)
{
    FadeVisibility(*this, visible, immediate, 0.3f, UIACTIONFLAG_HALFSINE, UIACTIONFLAG_INVHALFSINE);
}
