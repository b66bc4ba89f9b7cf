/*
 * Builds the HUD's icon buttons and drives their visibility, colour and pressed state. The two
 * groups create their buttons in the constructor, hand them to the element tree with AddChild and
 * keep plain pointers for later calls. Touches arrive as element ids, which FindButton turns into
 * a button, or null for an id of 0. Sizes are read from gHUDMetrics during construction, so the
 * metrics must be set before a group is created.
 */
#include "game/hud/HUDButtons.h"

#include "game/hud/AbilityButtons.h"

#include "ui/UIPicture.h"

namespace {

constexpr const char* kIconAtlas = "iPhone/UI/In_Game_Icons_01$cxy.dds";
const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);

}  // namespace

// --- HUDIconButton ---------------------------------------------------------------------------------------------

HUDIconButton::HUDIconButton(const Vector& color, float widthFactor, float heightFactor, float marginFactor,
                             bool centred)
    : color_(color)
{
    SetName("HUDIconButton");
    InitFlags(UIFLAG_TRANSPARENT);
    RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    const float w = gHUDMetrics.buttonSize * widthFactor;
    const float h = gHUDMetrics.buttonSize * heightFactor;
    // The margin is added on both sides: with a button size of 103, a factor of 0.54 and a margin
    // of 1.1 the picture is 55.62 wide, mx is 5.562 and the element is 66.744 wide. A margin of 1
    // adds nothing.
    const float mx = (marginFactor - 1.0f) * w;
    const float my = (marginFactor - 1.0f) * h;
    picture_ = new UIPicture();
    picture_->SetTexture(kIconAtlas);
    picture_->SetShader("iPhoneUI", "");
    picture_->SetSize(w, h);
    picture_->SetPosition(mx, my);
    picture_->SetLinearColor(color);
    AddChild(picture_);
    SetSize(w + 2.0f * mx, h + 2.0f * my);
    if (centred) {
        RaiseFlag(UIFLAG_HIERARCHICALANCHOR);
        SetAnchor(0.5f * w + mx, 0.5f * h + my);
    } else {
        SetAnchor(mx, my);
    }
}

void HUDIconButton::SetTile(float column, float row, float grid)
{
    picture_->SetTextureTile(column, row, grid, grid);
}

bool HUDIconButton::Matches(uint32_t elementId) const
{
    return elementId != 0 && (elementId == GetId() || elementId == picture_->GetId());
}

void HUDIconButton::PressLook()
{
    pressed_ = true;
    picture_->RemoveAllActions();
    picture_->ChangeLinearColor(0.1f, kWhite, UIACTIONFLAG_SINE);
}

// Sets the pressed flag just as PressLook does, so a caller that wants the button released has to
// clear the flag afterwards, as FlashAll does.
void HUDIconButton::FadeBack()
{
    pressed_ = true;
    picture_->RemoveAllActions();
    picture_->ChangeLinearColor(0.1f, color_, UIACTIONFLAG_SINE);
}

// --- SideButtonColumn ----------------------------------------------------------------------------------------

SideButtonColumn::SideButtonColumn(float layoutWidth)
{
    SetName("SideButtonColumn");
    InitFlags(UIFLAG_TRANSPARENT | UIFLAG_HIERARCHICALANCHOR);
    SetSize(gHUDMetrics.buttonSize, gHUDMetrics.buttonSize);
    SetAnchor(gHUDMetrics.buttonSize, 0.0f);
    SetPosition(layoutWidth + 200.0f, 0.0f, -200.0f);
    SetRotation(0.0f, 90.0f, 0.0f);
    static const float kTiles[2][2] = {{1, 2}, {0, 2}};
    for (int i = 0; i < 2; ++i) {
        HUDIconButton* button = new HUDIconButton(kWhite, 1.0f, 1.0f, 1.0f, true);
        button->SetRole(i);
        button->SetTile(kTiles[i][0], kTiles[i][1], 4.0f);
        button->SetPosition(gHUDMetrics.buttonSize - 290.0f,
                            gHUDMetrics.columnTop + float(i) * gHUDMetrics.buttonSpacing);
        AddChild(button);
        buttons_[i] = button;
    }
}

HUDIconButton* SideButtonColumn::FindButton(uint32_t elementId) const
{
    for (HUDIconButton* button : buttons_)
        if (button->Matches(elementId))
            return button;
    return nullptr;
}

// Old actions are dropped first, then each colour step takes half of time. For a time of 0.4 a
// blink lasts 0.6 s, while a stop leaves out the clear step and lasts 0.4 s. Either way the button
// ends on its own colour.
void SideButtonColumn::Blink(int role, float time, bool stop)
{
    const float h = time * 0.5f;
    constexpr uint32_t kFlags = UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_SINE;
    for (HUDIconButton* button : buttons_) {
        if (button->GetRole() != role)
            continue;
        UIPicture* picture = button->GetPicture();
        picture->RemoveAllActions();
        picture->ChangeLinearColor(h, kWhite, kFlags);
        if (!stop)
            picture->ChangeLinearColor(h, Vector(0.0f, 0.0f, 1.0f, 0.0f), kFlags);
        picture->ChangeLinearColor(h, button->GetOwnColor(), kFlags);
    }
}

void SideButtonColumn::FlashAll()
{
    for (HUDIconButton* button : buttons_) {
        button->FadeBack();
        button->Show();
        button->SetShownFlag(true);
        button->SetPressed(false);
    }
}

void SideButtonColumn::SetButtonEnabled(int index, bool enabled)
{
    HUDIconButton* button = GetButton(index);
    if (!button)
        return;
    button->SetShownFlag(enabled);
    if (enabled)
        button->Show();
    else
        button->Hide();
    button->SetPressed(false);
}

void SideButtonColumn::ApplyVisibility(bool visible, bool immediate)
{
    ApplyColumnVisibility(*this, visible, immediate, 45.0f);
}

// --- SpeedUpButton -------------------------------------------------------------------------------------------

SpeedUpButton::SpeedUpButton(float layoutWidth, float layoutHeight)
{
    SetName("SpeedUpGroup");
    InitFlags(UIFLAG_TRANSPARENT);
    const float size = 0.6f * gHUDMetrics.buttonSize;
    SetSize(size, layoutHeight);
    SetPosition(layoutWidth - size + 4.0f, 0.0f);
    const Vector color(1.0f, 1.0f, 1.0f, 0.5f);
    struct Spec {
        int role;
        float column, row;
        float x, y;
        int32_t alignment;
        bool shown;
    };
    const float bottom = layoutHeight - size - 10.0f;
    // Fast-forward and skip share one place, and Update wants at most one of them at a time. The
    // objective's x cancels the group's own offset: layoutWidth - size + 4 plus size + 10 -
    // layoutWidth leaves 14 from the left, before anchor and window alignment. The shown values
    // match the initial flags that Update compares against.
    const Spec specs[4] = {
        {kMenu, 6, 2, -10.0f, 10.0f, UIWINDOWALIGNMENT_RIGHTTOP, true},
        {kFastForward, 4, 4, -10.0f, bottom, UIWINDOWALIGNMENT_RIGHTBOTTOM, false},
        {kSkip, 7, 4, -10.0f, bottom, UIWINDOWALIGNMENT_RIGHTBOTTOM, false},
        {kObjective, 6, 4, size + 10.0f - layoutWidth, 10.0f, UIWINDOWALIGNMENT_LEFTTOP, false},
    };
    // Must stay in the order of specs, since one index picks both the description and the member
    // it fills.
    HUDIconButton** slots[4] = {&menu_, &fastForward_, &skip_, &objective_};
    for (int i = 0; i < 4; ++i) {
        HUDIconButton* button = new HUDIconButton(color, 0.54f, 0.54f, 1.1f, false);
        button->SetRole(specs[i].role);
        button->SetTile(specs[i].column, specs[i].row, 8.0f);
        button->SetPosition(specs[i].x, specs[i].y);
        button->SetWindowAlignment(specs[i].alignment);
        button->SetShownFlag(specs[i].shown);
        if (!specs[i].shown)
            button->Hide();
        AddChild(button);
        *slots[i] = button;
    }
}

HUDIconButton* SpeedUpButton::FindButton(uint32_t elementId) const
{
    for (HUDIconButton* button : {menu_, fastForward_, objective_, skip_})
        if (button->Matches(elementId))
            return button;
    return nullptr;
}

namespace {

void ShowAtOnce(HUDIconButton& button, bool shown)
{
    button.SetShownFlag(shown);
    if (shown)
        button.Show();
    else
        button.Hide();
}

}  // namespace

// Skip wins over fast-forward: with both true, fast becomes false. A button is touched only when
// its wanted state differs from the remembered one, so the objective's fade is not restarted on
// every call.
void SpeedUpButton::Update(bool skippable, bool fastForward, bool objective)
{
    const bool fast = fastForward && !skippable;
    if (skippable != skipShown_) {
        skipShown_ = skippable;
        ShowAtOnce(*skip_, skippable);
    }
    if (fast != fastForwardShown_) {
        fastForwardShown_ = fast;
        ShowAtOnce(*fastForward_, fast);
    }
    if (objective != objectiveShown_) {
        objectiveShown_ = objective;
        objective_->SetShownFlag(objective);
        objective_->RemoveAllActions();
        if (objective)
            objective_->ShowAndBlendIn(0.1f);
        else
            objective_->BlendOutAndHide(0.1f);
    }
}

void SpeedUpButton::SetMenuButtonVisible(bool visible)
{
    ShowAtOnce(*menu_, visible);
}

// Leaves fastForwardShown_ alone, so a button hidden here can be brought back by a later call with
// true. A request to show is dropped while Update has the button off.
void SpeedUpButton::SetFastForwardVisible(bool visible)
{
    if (visible && !fastForwardShown_)
        return;
    if (visible)
        fastForward_->Show();
    else
        fastForward_->Hide();
}

// Clearing the remembered flags makes the next Update see a change and show again whatever it is
// still asked for. The skip button is not touched.
void SpeedUpButton::HideLevelButtons()
{
    fastForwardShown_ = false;
    objectiveShown_ = false;
    ShowAtOnce(*fastForward_, false);
    ShowAtOnce(*objective_, false);
}

void SpeedUpButton::ApplyVisibility(bool visible, bool immediate)
{
    RemoveAllActions();
    const float t = immediate ? 0.0f : 0.1f;
    if (visible)
        ShowAndBlendIn(t, UIACTIONFLAG_LINEAR);
    else
        BlendOutAndHide(t, UIACTIONFLAG_LINEAR);
}
