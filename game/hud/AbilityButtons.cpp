/*
 * Draws the HUD's ability and tactical item buttons and turns their state numbers into colours,
 * pulses and sizes. Each column creates its buttons once, keeps plain pointers to them and maps a
 * tapped element id back to a button or an item code. An ability button is then polled through
 * UpdateAll: it compares block, cooldown and count with the values it last showed and touches its
 * elements only on a change. A state change first drops the running actions, because the pulses
 * repeat without end. Both columns share one function for turning in and out.
 */
#include "game/hud/AbilityButtons.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/GameplayTypes.h"

#include "core/files/FileReader.h"
#include "ui/UIPicture.h"
#include "ui/UIText.h"

#include <cstdio>

namespace {

constexpr const char* kAbilityAtlas = "iPhone/UI/In_Game_Icons_ABILITIES_$cxy.dds";
constexpr const char* kMenuIconAtlas = "iPhone/UI/Menu/Menu_Icons_02_$cxy.dds";
// Components above 1 brighten the icon beyond its texture, which leaves kWhite (1.0) as the dimmer
// step in the flashes below.
const Vector kBright(1.25f, 1.25f, 1.25f, 1.25f);
const Vector kAmber(1.0f, 0.7647f, 0.0f, 1.0f);
const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Vector kDark(0.0f, 0.0f, 0.0f, 1.0f);
const Vector kClear(0.0f, 0.0f, 1.0f, 0.0f);
const Vector kTacticalBase(0.2729f, 0.7765f, 1.2f, 1.0f);
// Two colour changes queued with these flags form an endless loop between both colours, so only
// RemoveAllActions ends a pulse.
constexpr uint32_t kPulse = UIACTIONFLAG_REPEAT | UIACTIONFLAG_SINE;

// The PROGRESS_MODE variant of the shader matters: AbilityButton::Update passes it the cooldown
// share as a pixel shader parameter.
UIPicture* ButtonPicture(const char* atlas, const Vector& color)
{
    UIPicture* picture = new UIPicture();
    picture->SetTexture(atlas);
    picture->SetShader("iPhoneUI", "PROGRESS_MODE");
    picture->SetSize(gHUDMetrics.buttonSize, gHUDMetrics.buttonSize);
    picture->SetLinearColor(color);
    return picture;
}

UIText* CountText(float y)
{
    UIText* text = new UIText("", "aerial.ttf", 48);
    text->RaiseFlag(UIFLAG_PIXELPERFECTFONT);
    text->SetScale(gHUDMetrics.labelScale);
    text->SetPosition(108.0f, y);
    text->SetColorMode(UICOLOR_MULTIPLYBYPARENTCOLOR);
    text->SetShadowColor(Vector(0.0f, 0.0f, 0.0f, 1.0f));
    text->SetShadowPosition(Vector(2.0f, 2.0f, 0.0f, 0.0f));
    return text;
}

// The column's row of an ability kind (kinds 2-5 share row 2).
int AbilityRow(int kind)
{
    // The eight kinds of the column fill five rows: 0 and 1 keep their own, 2 to 5 overlap in row
    // 2, 6 goes to row 3 and 7 to row 4. Buttons sharing row 2 lie exactly on top of each other,
    // so their shown flags decide which one is seen.
    if (kind <= 1)
        return kind;
    if (kind <= 5)
        return 2;
    return kind == 6 ? 3 : 4;
}

}  // namespace

// --- AbilityButton -------------------------------------------------------------------------------------------

AbilityButton::AbilityButton()
{
    SetName("AbilityButton");
    InitFlags(UIFLAG_TRANSPARENT | UIFLAG_HIERARCHICALANCHOR);
    RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    SetSize(gHUDMetrics.buttonSize, gHUDMetrics.buttonSize);
    // Anchored at the middle of the left edge, so the 1.25 scale of the selected state grows to
    // the right and evenly up and down.
    SetAnchor(0.0f, gHUDMetrics.buttonSize * 0.5f);
    picture_ = ButtonPicture(kAbilityAtlas, kBright);
    AddChild(picture_);
    countContainer_ = new UIElement();
    countContainer_->RaiseFlag(UIFLAG_TRANSPARENT);
    countContainer_->SetLinearColor(kBright);
    AddChild(countContainer_);
    // The offset grows with the label scale to keep larger digits on the same spot: a labelScale
    // of 1 gives y 35, one of 0.5 gives y 69.
    countText_ = CountText(103.0f - gHUDMetrics.labelScale * 68.0f);
    countContainer_->AddChild(countText_);
    secondText_ = CountText(103.0f - gHUDMetrics.labelScale * 60.0f);
    countContainer_->AddChild(secondText_);
}

// Kinds without a case here, kNoKind among them, fall back to column 3.
int AbilityButton::IconColumn(int kind)
{
    switch (kind) {
    case ABILITY_BOOST: return 5;
    case ABILITY_REPAIR: return 0;
    case ABILITY_SMOKE: return 1;
    case ABILITY_EMP: return 4;
    case ABILITY_DECOY: return 2;
    default: return 3;
    }
}

void AbilityButton::SetKind(int kind)
{
    // Stored before SetIcon, which derives the tile column from kind_.
    kind_ = kind;
    SetIcon(0);
}

void AbilityButton::SetIcon(int row)
{
    // The atlas is a grid of 8 columns by 2 rows: row 0 holds the normal icons, row 1 the blocked
    // ones.
    picture_->SetTextureTile(float(IconColumn(kind_)), float(row), 8.0f, 2.0f);
}

void AbilityButton::SetShownFlag(bool shown)
{
    shown_ = shown;
    if (shown)
        Show();
    else
        Hide();
}

void AbilityButton::SetState(int state, bool immediate, bool force)
{
    if (state == state_ && !force)
        return;
    // The state is recorded even while the kind is blocked and the grey look wins. Update can
    // therefore bring the right look back by applying state_ again once the block ends.
    state_ = state;
    RemoveAllActions();
    picture_->RemoveAllActions();
    countContainer_->RemoveAllActions();
    const float t = immediate ? 0.0f : 0.2f;
    float scale = 1.0f;
    // The range test comes first because kNoKind (11) must not reach the session as an ability
    // kind.
    const bool blocked =
        kind_ >= 0 && kind_ < ABILITY_KIND_COUNT && gGameSession && gGameSession->IsAbilityBlocked(kind_);
    if (blocked) {
        const Vector grey(0.6f, 0.6f, 0.6f, 1.0f);
        picture_->ChangeLinearColor(t, grey);
        // The grey multiplied by the amber of the count: (0.6, 0.459, 0), so a blocked count stays
        // amber but darker.
        countContainer_->ChangeLinearColor(t, Vector(grey.x * kAmber.x, grey.y * kAmber.y, grey.z * kAmber.z, 1.0f));
    } else {
        switch (state) {
        case 0:
            picture_->ChangeLinearColor(t, kBright, UIACTIONFLAG_HALFSINE);
            countContainer_->ChangeLinearColor(t, kAmber, UIACTIONFLAG_HALFSINE);
            break;
        case 1:
            picture_->ChangeLinearColor(t, Vector(1.5f, 1.5f, 0.0f, 1.5f), kPulse);
            picture_->ChangeLinearColor(t, kBright, kPulse);
            countContainer_->ChangeLinearColor(t, kAmber);
            scale = 1.25f;
            break;
        case 2:
            // The blink keeps 0.2 s even when immediate is set, since here the time is the rhythm
            // of the loop and not a transition.
            picture_->ChangeLinearColor(0.2f, kWhite, kPulse);
            picture_->ChangeLinearColor(0.2f, kClear, kPulse);
            countContainer_->ChangeLinearColor(0.2f, kAmber, kPulse);
            countContainer_->ChangeLinearColor(0.2f, Vector(kAmber.x, kAmber.y, kAmber.z, 0.0f), kPulse);
            break;
        // Both states look alike. They differ in AbilityButtonColumn::SetAllStates, which passes
        // over a button in state 3 but not one in state 4.
        case 3:
        case 4:
            picture_->ChangeLinearColor(t, kDark);
            countContainer_->ChangeLinearColor(t, kDark);
            break;
        // An unknown state is still recorded and has stopped the old actions, but colours and
        // scale stay as they were.
        default: return;
        }
    }
    // A button out of the column (a kind the level lacks) is hidden: it
    // takes its size at once, since a hidden element runs no actions.
    if (IsVisible())
        Scale(t, scale, UIACTIONFLAG_HALFSINE);
    else
        SetScale(scale);
}

// Works by comparison with blockedShown_, progressShown_ and countShown_. The last two start at
// -1, a value neither can take, so the first call fills in everything.
void AbilityButton::Update()
{
    if (!gGameSession || kind_ < 0 || kind_ >= ABILITY_KIND_COUNT)
        return;
    const int blocked = gGameSession->IsAbilityBlocked(kind_) ? 1 : 0;
    if (blocked != blockedShown_) {
        blockedShown_ = blocked;
        SetIcon(blocked);
        // Force is needed because the state itself has not changed, only the block that overrides
        // its look.
        SetState(state_, false, true);
    }
    const int n = int(gGameSession->GetAbilityCount(kind_));
    float p = 0.0f;
    if (n == 0) {
        p = 1.0f;
    } else if ((state_ == 0 || state_ == 1) && kind_ <= ABILITY_AIRSTRIKE) {
        // p is the darkened share. A progress of 0.6 gives d = 0.475 and p = 0.525, so the shader
        // gets 0.2625; a progress of 0.1 gives exactly 1. With no uses left p is 1 whatever the
        // cooldown, and with uses left the states 2 to 4 show no cooldown.
        const float d = (gAbilities.GetCooldownProgress(kind_) - 0.1f) * 0.95f;
        p = d > 1.0f ? 0.0f : 1.0f - d;
    }
    if (p != progressShown_) {
        progressShown_ = p;
        picture_->SetPixelShaderParam(p * 0.5f, 0.0f, 0.0f, 0.0f);
        countText_->SetLinearColor(n > 0 ? kWhite : Vector(0.0f, 0.0f, 0.0f, 0.2f));
    }
    if (kind_ <= ABILITY_AIRSTRIKE && n != countShown_) {
        // Flashes only when a use is gained. The first fill (from -1) is no gain, and outside
        // state 0 the flash would mix with a pulse or a dark look.
        if (n > countShown_ && countShown_ >= 0 && state_ == 0) {
            picture_->ChangeLinearColor(0.2f, kWhite, UIACTIONFLAG_INVHALFSINE);
            picture_->ChangeLinearColor(0.2f, kBright, UIACTIONFLAG_HALFSINE);
        }
        countShown_ = n;
        char text[16];
        std::snprintf(text, sizeof(text), "%d", n);
        countText_->SetText(text);
    }
}

// --- AbilityButtonColumn ------------------------------------------------------------------------------------

AbilityButtonColumn::AbilityButtonColumn()
{
    SetName("AbilityColumn");
    InitFlags(UIFLAG_TRANSPARENT);
    SetSize(150.0f, 500.0f);
    SetPosition(-200.0f, 0.0f, -200.0f);
    // Starts turned to -90 degrees, the same angle ApplyVisibility leaves a hidden column at, so
    // the first show turns in from there.
    SetRotation(0.0f, -90.0f, 0.0f);
    for (int kind = 0; kind < kButtonCount; ++kind) {
        AbilityButton* button = new AbilityButton();
        button->SetKind(kind);
        button->SetPosition(290.0f, gHUDMetrics.columnTop + float(AbilityRow(kind)) * gHUDMetrics.buttonSpacing);
        AddChild(button);
        buttons_[kind] = button;
    }
}

// A tap can land on the button or on its picture, so both ids count. An id of 0 stands for no
// element.
AbilityButton* AbilityButtonColumn::FindButton(uint32_t elementId) const
{
    if (elementId == 0)
        return nullptr;
    for (AbilityButton* button : buttons_)
        if (button->GetId() == elementId || button->GetPicture()->GetId() == elementId)
            return button;
    return nullptr;
}

// State 3 is sticky here: a disabled button leaves it only through a SetState call on the button
// itself.
void AbilityButtonColumn::SetAllStates(int state, bool immediate)
{
    for (AbilityButton* button : buttons_)
        if (button->GetState() != 3)
            button->SetState(state, immediate);
}

void AbilityButtonColumn::UpdateAll()
{
    for (AbilityButton* button : buttons_)
        button->Update();
}

bool AbilityButtonColumn::SaveState(FileWriter& out) const
{
    bool ok = true;
    // Each button takes 5 bytes, 40 for the column. After the first failed write the && skips the
    // remaining ones and the result stays false.
    for (const AbilityButton* button : buttons_)
        ok =
            ok && out.WriteValue(uint8_t(button->IsShownFlag() ? 1 : 0)) && out.WriteValue(int32_t(button->GetState()));
    return ok;
}

void ApplyColumnVisibility(UIElement& column, bool visible, bool immediate, float shownAngle)
{
    column.RemoveAllActions();
    const float fade = immediate ? 0.0f : 0.1f;
    const float turn = immediate ? 0.0f : 0.3f;
    if (visible) {
        // The fade and the turn run in different action groups (the turn in group 1), so they
        // overlap instead of waiting for each other.
        column.ShowAndBlendIn(fade, UIACTIONFLAG_LINEAR);
        column.Rotate3(turn, 0.0f, shownAngle, 0.0f, UIACTIONFLAG_HALFSINESLOW, 1);
    } else {
        // Doubling the angle puts the column edge-on: the callers pass -45, so it hides at -90.
        column.Rotate3(turn, 0.0f, 2.0f * shownAngle, 0.0f, UIACTIONFLAG_INVHALFSINE, 1);
        column.BlendOutAndHide(fade, UIACTIONFLAG_LINEAR);
    }
}

void AbilityButtonColumn::ApplyVisibility(bool visible, bool immediate)
{
    ApplyColumnVisibility(*this, visible, immediate, -45.0f);
}

// --- tactical items ------------------------------------------------------------------------------------------

TacticalItemButton::TacticalItemButton(int kind) : kind_(kind)
{
    SetName("TacticalItemButton");
    InitFlags(UIFLAG_TRANSPARENT | UIFLAG_HIERARCHICALANCHOR | UIFLAG_HIDDEN);
    RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    SetSize(gHUDMetrics.buttonSize, gHUDMetrics.buttonSize);
    SetAnchor(0.0f, gHUDMetrics.buttonSize * 0.5f);
    picture_ = ButtonPicture(kMenuIconAtlas, kTacticalBase);
    static const float kTiles[kTacticalKinds][2] = {{0, 3}, {3, 3}, {1, 3}, {2, 3}};
    // Another kind gets no tile of its own, so the table is not read out of range.
    if (kind >= 0 && kind < kTacticalKinds)
        picture_->SetTextureTile(kTiles[kind][0], kTiles[kind][1], 4.0f, 4.0f);
    AddChild(picture_);
    container_ = new UIElement();
    container_->RaiseFlag(UIFLAG_TRANSPARENT);
    container_->SetLinearColor(kTacticalBase);
    AddChild(container_);
}

int TacticalItemButton::GetCode() const
{
    // Kinds 1 and 2 trade codes, so a kind must not be used where an item code is expected.
    static const int kCodes[kTacticalKinds] = {0, 2, 1, 3};
    return kind_ >= 0 && kind_ < kTacticalKinds ? kCodes[kind_] : TacticalItemColumn::kNoCode;
}

void TacticalItemButton::SetState(int state)
{
    // There is no force here: a new button is already in state 0, and the constructor gives its
    // parts the colours of that state.
    if (state == state_)
        return;
    state_ = state;
    RemoveAllActions();
    picture_->RemoveAllActions();
    container_->RemoveAllActions();
    const float t = 0.2f;
    float scale = 1.0f;
    switch (state) {
    case 0:
        picture_->ChangeLinearColor(t, kTacticalBase);
        container_->ChangeLinearColor(t, kTacticalBase);
        break;
    case 1:
        picture_->ChangeLinearColor(t, kWhite, kPulse);
        picture_->ChangeLinearColor(t, kTacticalBase, kPulse);
        container_->ChangeLinearColor(t, kTacticalBase);
        scale = 1.25f;
        break;
    case 2:
        // The cast gives both list entries the same pointer type, which the braced list needs.
        for (UIElement* part : {static_cast<UIElement*>(picture_), container_}) {
            part->ChangeLinearColor(t, kWhite, kPulse);
            part->ChangeLinearColor(t, Vector(1.0f, 1.0f, 1.0f, 0.0f), kPulse);
        }
        break;
    case 3:
        picture_->ChangeLinearColor(t, kDark);
        container_->ChangeLinearColor(t, kDark);
        break;
    default: return;
    }
    Scale(t, scale);
}

TacticalItemColumn::TacticalItemColumn()
{
    SetName("TacticalItemColumn");
    InitFlags(UIFLAG_TRANSPARENT);
    SetSize(150.0f, 500.0f);
    SetPosition(-200.0f, 0.0f, -200.0f);
    SetRotation(0.0f, -90.0f, 0.0f);
    for (int kind = 0; kind < kButtonCount; ++kind) {
        TacticalItemButton* button = new TacticalItemButton(kind);
        button->SetPosition(290.0f, gHUDMetrics.columnTop + float(kind) * gHUDMetrics.buttonSpacing);
        AddChild(button);
        buttons_[kind] = button;
    }
}

int TacticalItemColumn::GetItemCode(uint32_t elementId) const
{
    if (elementId == 0)
        return kNoCode;
    for (const TacticalItemButton* button : buttons_)
        if (button->GetId() == elementId || button->GetPicture()->GetId() == elementId)
            return button->GetCode();
    return kNoCode;
}

// Selecting kNoCode clears the selection without a sound, as the column's buttons have only the
// codes 0 to 3. Selecting the current item again plays the sound but leaves its pulse running.
void TacticalItemColumn::SelectItem(int code)
{
    bool matched = false;
    for (TacticalItemButton* button : buttons_) {
        const bool match = button->GetCode() == code;
        matched = matched || match;
        button->SetState(match ? 1 : 0);
    }
    if (matched)
        PlayHUDSound("ActivateAbilityPlacement");
}

void TacticalItemColumn::ApplyVisibility(bool visible, bool immediate)
{
    ApplyColumnVisibility(*this, visible, immediate, -45.0f);
}
