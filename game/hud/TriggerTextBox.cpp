/*
 * Builds a panel with an optional text and closes it by time or by touch. The constructor pauses
 * the gameplay clocks if asked to; Close and OnRelease both go by closed_, so that pause is lifted
 * once, whichever comes first.
 */
#include "game/hud/TriggerTextBox.h"

#include "Engine/loop/Game.h"
#include "ui/UIPicture.h"
#include "ui/UITextBox.h"

namespace {

void PauseGameplayClocks(bool pause)
{
    gGame.GetGameplayTimer().Pause(pause);
    gGame.GetSmoothGameplayTimer().Pause(pause);
}

}  // namespace

TriggerTextBox::TriggerTextBox(const char* text, bool endOnTouch, bool stopGameplay, float displayTime)
    : text_(text), endOnTouch_(endOnTouch), stopGameplay_(stopGameplay)
{
    SetName("TriggerTextBox");
    container_ = new UIElement();
    container_->RaiseFlag(UIFLAG_TRANSPARENT);
    container_->SetPosition(0.0f, 0.0f, 0.0f);
    AddChild(container_);
    panel_ = new UIRoundedRect(true, "");
    panel_->SetSize(500.0f, 120.0f);
    panel_->SetCornerRadius(10.0f);
    panel_->SetCornerTexture("iPhone/UI/Round_Edge_01$cxy.dds");
    panel_->SetLinearColor(Vector(0.0f, 0.0f, 0.0f, 0.6f));
    panel_->SetPosition(0.0f, 0.0f, 10.0f);
    // Only a box that ends on touch takes the focus; otherwise the panel is marked transparent.
    panel_->RaiseFlag(endOnTouch ? UIFLAG_FOCUSABLEWITHMOUSE : UIFLAG_TRANSPARENT);
    container_->AddChild(panel_);
    // Without a text the panel is still shown, but label_ stays null.
    if (text_ && text_[0]) {
        label_ = new UITextBox(nullptr, "CALIBRI.ttf", 26);
        label_->RaiseFlag(UIFLAG_PIXELPERFECTFONT);
        label_->SetAlignment(TEXTALIGNMENT_LEFT, 0);
        label_->SetPosition(20.0f, 20.0f, 0.0f);
        label_->SetSize(460.0f, 100.0f);
        label_->SetScale(1.0f);
        label_->SetText(text_);
        container_->AddChild(label_);
    }
    // A box made at 10 s with a display time of 3 closes at the first Update after 13 s, not at 13
    // s exactly.
    closeTime_ = gGame.GetGameTimer().GetTime() + Time::FromSeconds(double(displayTime));
    if (stopGameplay_)
        PauseGameplayClocks(true);
    Show();
}

bool TriggerTextBox::Update()
{
    if (closed_ || endOnTouch_ || gGame.GetGameTimer().GetTime() <= closeTime_)
        return false;
    Close();
    return true;
}

bool TriggerTextBox::OnTouch(uint32_t elementId)
{
    // The test of closed_ must come first, because Close leaves panel_ null.
    if (closed_ || elementId == 0 || elementId != panel_->GetId())
        return false;
    Close();
    return true;
}

void TriggerTextBox::Close()
{
    closed_ = true;
    if (stopGameplay_)
        PauseGameplayClocks(false);
    // This deletes the container with the panel and label inside it, so all three pointers are
    // cleared.
    DeleteChildren();
    container_ = nullptr;
    panel_ = nullptr;
    label_ = nullptr;
}

void TriggerTextBox::OnRelease()
{
    if (!closed_ && stopGameplay_) {
        closed_ = true;
        PauseGameplayClocks(false);
    }
    UIElement::OnRelease();
}
