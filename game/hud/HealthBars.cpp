/*
 * Shows bars for game entities and refreshes them from the entities' values. AddHealthBar creates
 * a bar, ties it to its entity through the screen's tracking and records both in an entry. Update
 * then walks the entries, pushes hit points, shield, pips, level and status into the widgets, and
 * drops entries whose entity or bar is gone. The widgets remember the values last shown, so an
 * update without changes leaves their pictures alone. Towers get a status icon; other bars get a
 * second bar and a row of pips instead.
 */
#include "game/hud/HealthBars.h"

#include "game/gameplay/GameEntity.h"
#include "game/gameplay/GameplayTypes.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/Unit.h"

#include "ui/UIPicture.h"
#include "ui/UIScreen.h"

#include <algorithm>
#include <cfloat>

namespace {

constexpr const char* kBarTexture = "iPhone/UI/Health_Bar_01$cxy.dds";
constexpr const char* kPipTexture = "iPhone/UI/Health_Bar_C_CENTER_01_QUAD$xy.dds";
constexpr const char* kIconAtlas = "iPhone/UI/In_Game_Icons_01$cxy.dds";
constexpr const char* kLevelAtlas = "iPhone/UI/Build_Menu_01$cxy.dds";
const Vector kHealthy(0.23f, 0.65f, 1.0f, 1.0f);
const Vector kCritical(1.0f, 0.0f, 0.0f, 1.0f);

UIPicture* Bar(float w, float h, const Vector& color)
{
    UIPicture* bar = new UIPicture();
    bar->SetTexture(kBarTexture);
    bar->SetShader("iPhoneUI", "HEALTHBAR_MODE");
    bar->SetSize(w, h);
    bar->SetAnchor(w * 0.5f, h * 0.5f);
    bar->SetLinearColor(color);
    return bar;
}

}  // namespace

// --- HealthBar -------------------------------------------------------------------------------------------------

HealthBar::HealthBar(float width, float height, float offsetFactor, bool tower)
    : width_(width), height_(height), offsetFactor_(offsetFactor), hpShown_(FLT_MAX), secondShown_(FLT_MAX)
{
    SetName("HealthBar");
    InitFlags(UIFLAG_TRANSPARENT);
    hpBar_ = Bar(width, height, kHealthy);
    hpBar_->SetPosition(0.0f, -12.0f);
    AddChild(hpBar_);
    if (tower) {
        statusIcon_ = new UIPicture();
        statusIcon_->SetTexture(kIconAtlas);
        statusIcon_->SetShader("iPhoneUI", "");
        statusIcon_->SetTextureTile(6.0f, 4.0f, 8.0f, 8.0f);
        statusIcon_->SetSize(32.0f, 32.0f);
        statusIcon_->SetPosition(width * 0.5f + 6.0f, -20.0f);
        statusIcon_->Hide();
        AddChild(statusIcon_);
        return;
    }
    secondBar_ = Bar(width, height, Vector(1.0f, 1.0f, 0.0f, 1.0f));
    secondBar_->SetPosition(0.0f, height * offsetFactor - 12.0f);
    AddChild(secondBar_);
    pipBar_ = new UIElement();
    pipBar_->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_HIERARCHICALANCHOR);
    pipBar_->SetSize(width, height);
    pipBar_->SetAnchor(width * 0.5f, height * 0.5f);
    pipBar_->SetLinearColor(Vector(0.0f, 0.0f, 1.0f, 1.0f));
    pipBar_->SetPosition(0.0f, 2.0f * height * offsetFactor - 12.0f);
    AddChild(pipBar_);
    pipContainer_ = new UIElement();
    pipContainer_->RaiseFlag(UIFLAG_TRANSPARENT);
    pipContainer_->SetPosition(0.05f * width, 0.0f);
    pipBar_->AddChild(pipContainer_);
    const float s = 0.45f * height;
    // Nine pips of s with eight gaps of 2 take 9s + 16, and u squeezes that into 90% of the width.
    // For a 60 by 14 bar s is 6.3, u is 54 / 72.7 = 0.743, and a ninth pip ends at 54.
    const float u = (width - 0.1f * width) / (9.0f * s + 16.0f);
    for (int i = 0; i < kPipCount; ++i) {
        UIPicture* pip = new UIPicture();
        pip->SetTexture(kPipTexture);
        pip->SetShader("iPhoneUI", "ALPHA_ONLY_TEXTURE");
        pip->SetSize(u * s, s);
        pip->SetPosition(u * float(i) * (s + 2.0f), 0.6f * s);
        pipContainer_->AddChild(pip);
        pips_[i] = pip;
    }
}

void HealthBar::SetValues(float hp, float second, int pips, int pipsMax)
{
    // The constructor's FLT_MAX differs from any real fraction, so the first call gets through.
    if (hp != hpShown_) {
        hpShown_ = hp;
        hpBar_->SetPixelShaderParam(FillParameter(hp), 0.0f, 0.0f, 0.0f);
        hpBar_->SetLinearColor(hp <= 0.3f ? kCritical : kHealthy);
    }
    // A negative value means there is nothing to show in the second bar, and the pip row moves
    // into its place. At height 14 and offset factor -1.1 the rows lie at -12, -27.4 and -42.8;
    // without the second bar the pips go to -27.4.
    if (secondBar_ && second != secondShown_) {
        secondShown_ = second;
        if (second >= 0.0f) {
            secondBar_->Show();
            pipBar_->SetPosition(0.0f, 2.0f * height_ * offsetFactor_ - 12.0f);
        } else {
            secondBar_->Hide();
            pipBar_->SetPosition(0.0f, height_ * offsetFactor_ - 12.0f);
        }
        secondBar_->SetPixelShaderParam(FillParameter(second), 0.0f, 0.0f, 0.0f);
    }
    if (!pipBar_ || (pips == pipsShown_ && pipsMax == pipsMaxShown_))
        return;
    pipsShown_ = pips;
    pipsMaxShown_ = pipsMax;
    // Leaving here also keeps a maximum of 0 out of the division below.
    if (pipsMax <= 0) {
        pipBar_->Hide();
        return;
    }
    pipBar_->Show();
    const int shown = std::min(pips, kPipCount);
    for (int i = 0; i < kPipCount; ++i) {
        if (i < shown)
            pips_[i]->Show();
        else
            pips_[i]->Hide();
    }
    // Stretches the row so that pipsMax pips take about the width of nine: a maximum of 3 gives a
    // scale of 3.
    pipContainer_->SetScale(9.0f / float(pipsMax), 1.0f, 1.0f);
}

// Bars built without the tower flag have no icon and ignore the call. Status 1 picks column 7, any
// other nonzero value column 6.
void HealthBar::SetStatus(int status)
{
    if (!statusIcon_ || status == status_)
        return;
    status_ = status;
    if (status == 0) {
        statusIcon_->Hide();
        return;
    }
    statusIcon_->SetTextureTile(status == 1 ? 7.0f : 6.0f, 5.0f, 8.0f, 8.0f);
    statusIcon_->Show();
}

// --- UnitLevelMarker -------------------------------------------------------------------------------------------

UnitLevelMarker::UnitLevelMarker()
{
    SetName("UnitLevelMarker");
    InitFlags(UIFLAG_TRANSPARENT);
    for (int i = 0; i < 3; ++i) {
        UIPicture* pip = new UIPicture();
        pip->SetTexture(kLevelAtlas);
        pip->SetShader("iPhoneUI", "");
        pip->SetTextureTile(4.0f, 4.0f, 8.0f, 8.0f);
        pip->SetSize(16.0f, 16.0f);
        pip->SetPosition(17.0f * float(i), 0.0f);
        pip->SetLinearColor(Vector(1.0f, 1.0f, 0.0f, 1.0f));
        pip->Hide();
        AddChild(pip);
        pips_[i] = pip;
    }
}

void UnitLevelMarker::SetLevel(int level)
{
    if (level == levelShown_)
        return;
    levelShown_ = level;
    // The level is clamped to the three pips: 5 shows three, -1 shows none.
    const int shown = std::min(std::max(level, 0), 3);
    for (int i = 0; i < 3; ++i) {
        if (i < shown)
            pips_[i]->Show();
        else
            pips_[i]->Hide();
    }
}

// --- HealthBarLayer --------------------------------------------------------------------------------------------

HealthBarLayer::HealthBarLayer()
{
    SetName("HealthBarLayer");
    InitFlags(UIFLAG_TRANSPARENT | UIFLAG_DRAWPENDINGUIELEMENTS);
}

// A null entity gives an untracked bar that Update keeps for as long as the bar itself exists.
// With an entity, Update removes and releases the bar once the entity is destroyed, so a caller
// must not count on the returned pointer beyond that.
HealthBar* HealthBarLayer::AddHealthBar(GameEntity* entity, float height, UIScreen& screen, float scale)
{
    const float w = (smallBars_ ? 50.0f : 60.0f) * scale;
    const float h = (smallBars_ ? 12.0f : 14.0f) * scale;
    const float offset = smallBars_ ? height - 1.5f : height;
    HealthBar* bar = new HealthBar(w, h, -1.1f, entity && entity->IsTower());
    AddChild(bar);
    Entry entry;
    entry.bar.Set(bar);
    if (entity) {
        entry.entity.Set(entity);
        entry.hadEntity = true;
        if (Entity* tracked = entity->GetEntity())
            screen.EnableEntityTracking(bar, tracked,
                                        UIENTITYTRACKING_HEALTHBARMODE | UIENTITYTRACKING_SURVIVEENTITYDEATH |
                                            UIENTITYTRACKING_HIDEWITHENTITY,
                                        Vector(0.0f, offset, 0.0f, 1.0f));
        if (entity->IsUnit() && !entity->IsLocalDecoy()) {
            entry.marker = new UnitLevelMarker();
            entry.marker->SetPosition(-32.0f, -5.0f);
            entry.marker->SetScale(1.2f);
            bar->AddChild(entry.marker);
        }
    }
    entries_.push_back(entry);
    return bar;
}

void HealthBarLayer::Update()
{
    for (size_t i = 0; i < entries_.size();) {
        Entry& entry = entries_[i];
        GameEntity* entity = entry.entity.Get();
        HealthBar* bar = entry.bar.Get();
        // hadEntity separates a bar made without an entity from one whose entity has since gone:
        // both give null here, but only the second is removed.
        if (!bar || (entry.hadEntity && (!entity || entity->IsDestroyed()))) {
            if (bar) {
                RemoveChild(bar);
                bar->Release();
            }
            // Erasing moves the next entry into slot i, so the index stays put and the entry
            // reference must not be used again.
            entries_.erase(entries_.begin() + ptrdiff_t(i));
            continue;
        }
        ++i;
        if (!entity)
            continue;
        const float maxHp = entity->GetMaxHP();
        const float hp = maxHp > 0.0f ? entity->GetHP() / maxHp : 0.0f;
        // A local decoy takes the general path below even if it reports itself as a unit, so the
        // cast to Unit is not made for it and it gets no pips or level.
        if (entity->IsUnit() && !entity->IsLocalDecoy()) {
            const Unit* unit = static_cast<const Unit*>(entity);
            const uint32_t kind = unit->GetType();
            int pips = 0;
            int pipsMax = 0;
            if (kind == UNIT_TANK_A_BIG || kind == UNIT_SUPPLY) {
                pipsMax = int(unit->GetMaxPowerValue());
                pips = std::min(int(unit->GetCurrentPowerValue()), pipsMax);
            }
            bar->SetValues(hp, unit->GetShieldFraction(), pips, pipsMax);
            if (entry.marker)
                entry.marker->SetLevel(int(unit->GetUpgradeLevel()));
            continue;
        }
        bar->SetValues(hp, entity->GetShieldFraction(), 0, 0);
        if (entity->IsTower()) {
            const Tower* tower = static_cast<const Tower*>(entity);
            // An active EMP wins over a slowdown when both hold.
            bar->SetStatus(tower->IsEmpActive() ? 1 : (tower->IsSlowedDown() ? 2 : 0));
        }
    }
}

void HealthBarLayer::OnRelease()
{
    entries_.clear();
    UIElement::OnRelease();
}

// The index is not checked and must be below the number of entries; removals in Update shift later
// entries down. The result is null for a bar made without an entity.
GameEntity* HealthBarLayer::GetEntity(int i) const
{
    return entries_[size_t(i)].entity.Get();
}
