#include "game/hud/HQSupplyButton.h"

#include "game/hud/HQPanel.h"
#include "game/hud/MainScreen.h"

#include "ui/UIPicture.h"

#include <algorithm>

namespace {

constexpr const char* kAbilityAtlas = "iPhone/UI/In_Game_Icons_ABILITIES_$cxy.dds";
constexpr const char* kStripTexture = "iPhone/UI/Health_Bar_01$cxy.dds";
constexpr const char* kPipTexture = "iPhone/UI/Health_Bar_C_CENTER_01_QUAD$xy.dds";
constexpr int kSupplyKind = 6;
constexpr int kAbilityKinds[HQSupplyButton::kPositions] = {0, 1, 2, 6, 7};
// Columns of the ability icons' row 0: BOOST 5, REPAIR 0, SMOKE 1, DECOY 2.
constexpr float kIconColumns[HQSupplyButton::kPositions] = {5, 0, 1, 2, 3};
constexpr float kSize = 100.0f;
constexpr float kPipSize = 6.75f;
constexpr float kPipStep = 10.75f;
constexpr float kStripWidth = 4.0f + kPipStep * float(HQSupplyButton::kMaxCharges - 1) + kPipSize + 4.0f;
constexpr float kStripHeight = 14.0f;
const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Vector kSelected(1.2f, 1.2f, 1.2f, 1.0f);
const Vector kLocked(0.5f, 0.5f, 0.5f, 1.0f);

}  // namespace

int HQSupplyButton::AbilityKindAt(int position)
{
    return position >= 0 && position < kPositions ? kAbilityKinds[position] : 11;
}

HQSupplyButton::HQSupplyButton(int position) : position_(std::clamp(position, 0, kPositions - 1))
{
    SetName("HQSupplyButton");
    InitFlags(UIFLAG_TRANSPARENT);
    RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    SetSize(kSize, kSize);
    SetAnchor(kSize * 0.5f, kSize * 0.5f);
    icon_ = new UIPicture();
    icon_->SetTexture(kAbilityAtlas);
    icon_->SetShader("iPhoneUI", "");
    icon_->SetSize(kSize - 10.0f, kSize - 10.0f);
    icon_->SetAnchor((kSize - 10.0f) * 0.5f, (kSize - 10.0f) * 0.5f);
    icon_->SetTextureTile(kIconColumns[position_], 0.0f, 8.0f, 2.0f);
    AddChild(icon_);
    // The charge strip under the icon; its pips are spread over its width.
    auto* strip = new UIPicture();
    strip->SetTexture(kStripTexture);
    strip->SetShader("iPhoneUI", "HEALTHBAR_MODE");
    strip->SetSize(kStripWidth, kStripHeight);
    strip->SetAnchor(kStripWidth * 0.5f, 0.0f);
    strip->SetPosition(0.0f, kSize * 0.5f - 4.0f);
    strip->SetLinearColor(Vector(0.1f, 0.1f, 0.1f, 0.8f));
    AddChild(strip);
    pipStrip_ = new UIElement();
    pipStrip_->RaiseFlag(UIFLAG_TRANSPARENT);
    pipStrip_->SetPosition(-kStripWidth * 0.5f, kSize * 0.5f - 4.0f + (kStripHeight - kPipSize) * 0.5f);
    AddChild(pipStrip_);
    for (int i = 0; i < kMaxCharges; ++i) {
        pips_[i] = new UIPicture();
        pips_[i]->SetTexture(kPipTexture);
        pips_[i]->SetShader("iPhoneUI", "ALPHA_ONLY_TEXTURE");
        pips_[i]->SetSize(kPipSize, kPipSize);
        pips_[i]->SetPosition(4.0f + kPipStep * float(i), 0.0f);
        pips_[i]->SetLinearColor(Vector(1.0f, 1.0f, 0.0f, 1.0f));
        pips_[i]->Hide();
        pipStrip_->AddChild(pips_[i]);
    }
    SetShown(false, 0.0f, 0.0f, true, nullptr);
}

bool HQSupplyButton::Matches(uint32_t elementId) const
{
    return elementId != 0 && (elementId == GetId() || elementId == icon_->GetId());
}

void HQSupplyButton::Refresh(const HQUnitView& unit, int carriers, uint32_t charges)
{
    selected_ = unit.kind == kSupplyKind && unit.abilityKind == GetAbilityKind();
    chargesShown_ = int(std::min<uint32_t>(charges, kMaxCharges));
    for (int i = 0; i < kMaxCharges; ++i) {
        if (i < chargesShown_)
            pips_[i]->Show();
        else
            pips_[i]->Hide();
    }
    // Fewer charges spread wider: the strip is always filled.
    pipStrip_->SetScale(chargesShown_ > 0 ? float(kMaxCharges) / float(chargesShown_) : 1.0f, 1.0f, 1.0f);
    RemoveAllActions(1);
    if (selected_) {
        locked_ = false;
        SetLinearColor(kSelected);
        Scale(0.2f, 1.15f, UIACTIONFLAG_HALFSINE, 1);
        return;
    }
    locked_ = carriers >= 2;
    SetLinearColor(locked_ ? kLocked : kWhite);
    if (!locked_)
        Scale(0.2f, 1.0f, UIACTIONFLAG_HALFSINE, 1);
}

bool HQSupplyButton::OnTap(MainScreen& screen, HQSquad* squad, int unitIndex, const HQUnitView& unit)
{
    if (locked_) {
        if (!hintShown_) {
            hintShown_ = true;
            screen.SetHintText(kLockedHint, nullptr, false);
            screen.ShowHint(true, true, false);
        }
        return false;
    }
    HideHint(&screen);
    if (!selected_ && unit.kind == kSupplyKind && squad && squad->SwitchSupply(unitIndex, position_)) {
        selected_ = true;
        PlayHUDSound("MainScreenButtonPressed");
    }
    return true;
}

void HQSupplyButton::HideHint(MainScreen* screen)
{
    if (!hintShown_)
        return;
    hintShown_ = false;
    if (screen)
        screen->ShowHint(false, true, false);
}

void HQSupplyButton::SetShown(bool shown, float x, float y, bool immediate, MainScreen* screen)
{
    if (!shown)
        HideHint(screen);
    shown_ = shown;
    RemoveAllActions(0);
    if (!shown) {
        if (immediate)
            Hide();
        else
            BlendOutAndHide(0.2f);
        return;
    }
    SetPosition(x, y);
    if (immediate) {
        SetLinearColor(kWhite);
        Show();
    } else {
        ShowAndBlendIn(0.2f);
    }
}

void HQSupplyButton::TintIcon(const Vector& color)
{
    icon_->RemoveAllActions();
    icon_->SetLinearColor(color);
}
