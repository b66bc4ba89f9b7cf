/*
 * Keeps on-screen labels and icons pinned over world entities. An ETA marker gets its anchor
 * entity from AddMarker, and Clear removes anchors and labels together. Hacker markers are polled
 * instead: Sync retires those whose ability or anchor is gone, then walks the DAMPER abilities and
 * finds or adds a marker for each living anchor, with the anchor as the key. Taps travel the other
 * way, from the layer to the marker to the ability, which judges the order. Abilities and anchors
 * are held through SafePointer and may turn null between calls.
 */
#include "game/hud/InWorldMarkers.h"

#include "game/gameplay/Abilities.h"
#include "game/gameplay/Ability.h"
#include "game/gameplay/BattleEffects.h"
#include "game/gameplay/GameplayTypes.h"

#include "core/math/Matrix.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "ui/UIPicture.h"
#include "ui/UIScreen.h"
#include "ui/UITextBox.h"

#include <cstdio>

// --- ETA markers -----------------------------------------------------------------------------------------------

void EtaMarker::Format(float seconds, char* out, uint32_t size)
{
    // Zero and negative times give "00:00", and the fraction is cut, not rounded: 75.9 becomes 75,
    // shown as "01:15". Minutes do not roll over into hours, so 3600 gives "60:00".
    const int whole = seconds > 0.0f ? int(seconds) : 0;
    // Two digits at least for the minutes: "01:15", "10:05".
    std::snprintf(out, size, "%02d:%02d", whole / 60, whole % 60);
}

EtaMarker::EtaMarker(float seconds)
{
    SetName("EtaMarker");
    InitFlags(UIFLAG_TRANSPARENT);
    char text[32];
    Format(seconds, text, sizeof(text));
    text_ = new UITextBox(text, "aerial.ttf", 16);
    text_->SetSize(80.0f, 24.0f);
    text_->SetShadowColor(Vector(0.0f, 0.0f, 0.0f, 1.0f));
    text_->SetShadowPosition(Vector(2.0f, 2.0f, 0.0f, 0.0f));
    text_->SetLinearColor(Vector(1.0f, 1.0f, 1.0f, 1.0f));
    AddChild(text_);
}

EtaMarkerLayer::EtaMarkerLayer(UIScreen& screen) : screen_(screen)
{
    SetName("EtaMarkerLayer");
    InitFlags(UIFLAG_TRANSPARENT);
    container_ = new UIElement();
    container_->RaiseFlag(UIFLAG_TRANSPARENT);
    AddChild(container_);
}

EtaMarker* EtaMarkerLayer::AddMarker(const Vector& position, float seconds)
{
    EtaMarker* marker = new EtaMarker(seconds);
    container_->AddChild(marker);
    Entity* anchor = nullptr;
    if (BattleEffects::TemplateExists(kAnchorTemplate)) {
        Matrix location = Matrix::ONE;
        // Row 3 of the matrix is the translation; the rest stays identity, so the anchor is
        // neither turned nor scaled.
        location.v[3] = Vector(position.x + 8.0f, position.y - 6.0f, position.z, 1.0f);
        anchor = gEntityManager.CreateEntityInGame(kAnchorTemplate, nullptr, location);
    }
    // A null anchor is stored too, so index i in the list stays the i-th marker added since the
    // last Clear.
    anchors_.emplace_back(anchor);
    // Without an anchor nothing would move the label to its world point, so it stays hidden but is
    // still returned.
    if (anchor)
        screen_.EnableEntityTracking(marker, anchor, UIENTITYTRACKING_HIDEWITHENTITY, Vector(), 0);
    else
        marker->Hide();
    return marker;
}

void EtaMarkerLayer::Clear()
{
    // An anchor that has already gone reads as null here and is skipped. The deletes must come
    // before the list is cleared, since the list is how the layer reaches its anchors.
    for (SafePointer<Entity>& anchor : anchors_)
        if (Entity* entity = anchor.Get())
            entity->DeleteMe();
    anchors_.clear();
    container_->DeleteChildren();
}

void EtaMarkerLayer::SetVisible(bool visible)
{
    if (visible)
        container_->Show();
    else
        container_->Hide();
}

void EtaMarkerLayer::OnRelease()
{
    // This drops the references alone; deleting the anchor entities is the work of Clear.
    anchors_.clear();
    HUDElement::OnRelease();
}

// --- hacker target markers ---------------------------------------------------------------------------------------

namespace {

const Vector kMarkerYellow(1.0f, 1.0f, 0.0f, 1.0f);

}  // namespace

HackerTargetMarker::HackerTargetMarker(uint32_t orderIndex, Ability* target, Entity* anchor) : orderIndex_(orderIndex)
{
    SetName("HackerTargetMarker");
    InitFlags(UIFLAG_TRANSPARENT);
    target_.Set(target);
    anchor_.Set(anchor);
    // The hit area is 150 wide against the icon's 100, both centred on the same point, so a tap
    // may land up to 25 outside the icon. OnTap compares against this element's id.
    hitArea_ = new UIElement();
    hitArea_->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_FOCUSABLEWITHMOUSE);
    hitArea_->SetSize(150.0f, 150.0f);
    hitArea_->SetAnchor(75.0f, 75.0f);
    AddChild(hitArea_);
    icon_ = new UIPicture();
    icon_->SetTexture("iPhone/UI/In_Game_Icons_01$cxy.dds");
    icon_->SetShader("iPhoneUI", "");
    static const float kTiles[4][2] = {{1, 3}, {2, 3}, {3, 3}, {3, 2}};
    // Indices 0 to 3 have their own tile; a larger one, say 6, falls back to entry 3, tile (3, 2).
    const uint32_t tile = orderIndex < 4 ? orderIndex : 3;
    icon_->SetTextureTile(kTiles[tile][0], kTiles[tile][1], 4.0f, 4.0f);
    icon_->SetSize(100.0f, 100.0f);
    icon_->SetAnchor(50.0f, 50.0f);
    icon_->SetLinearColor(kMarkerYellow);
    AddChild(icon_);
}

void HackerTargetMarker::SetActive(bool active)
{
    // Sync may ask for the same state repeatedly; without this return the running fade would start
    // again.
    if (active == active_)
        return;
    active_ = active;
    RemoveAllActions();
    if (active) {
        ShowAndBlendIn(0.3f, UIACTIONFLAG_GAMEPLAYTIME | UIACTIONFLAG_HALFSINE);
        return;
    }
    // The target goes before the fade starts, so OnTap refuses a marker that is still visible but
    // on its way out.
    target_.Set(nullptr);
    Wait(0.2f, UIACTIONFLAG_GAMEPLAYTIME);
    BlendOutAndHide(0.2f, UIACTIONFLAG_GAMEPLAYTIME | UIACTIONFLAG_INVHALFSINE);
}

void HackerTargetMarker::SetHighlighted(bool highlighted)
{
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    // A colour change or pop still running would compete with the new one.
    icon_->RemoveAllActions();
    if (highlighted) {
        icon_->ChangeLinearColor(0.1f, Vector(1.0f, 1.0f, 1.0f, 1.0f), UIACTIONFLAG_SINE, 0);
        icon_->Scale(0.2f, 1.2f, UIACTIONFLAG_HALFSINE, 1);
        icon_->Scale(0.2f, 1.0f, UIACTIONFLAG_INVHALFSINE, 1);
    } else {
        icon_->ChangeLinearColor(0.1f, kMarkerYellow, UIACTIONFLAG_SINE, 0);
    }
}

bool HackerTargetMarker::OnTap(uint32_t elementId)
{
    Ability* target = target_.Get();
    if (!target || elementId == 0 || elementId != hitArea_->GetId())
        return false;
    const bool correct = target->TapDamperMarker(orderIndex_);
    // A correct tap lights up at once instead of waiting for Sync. After a wrong tap, Sync brings
    // the highlights back in line with the ability's state.
    if (correct)
        SetHighlighted(true);
    return correct;
}

HackerMarkerLayer::HackerMarkerLayer()
{
    SetName("HackerMarkerLayer");
    InitFlags(UIFLAG_TRANSPARENT | UIFLAG_DRAWPENDINGUIELEMENTS);
}

HackerTargetMarker* HackerMarkerLayer::AddMarker(uint32_t orderIndex, Ability* target, Entity* anchor, UIScreen& screen)
{
    HackerTargetMarker* marker = new HackerTargetMarker(orderIndex, target, anchor);
    AddChild(marker);
    // The marker has to outlive its anchor, or the fade-out that Sync starts when the anchor goes
    // could not play.
    if (anchor)
        screen.EnableEntityTracking(marker, anchor,
                                    UIENTITYTRACKING_HEALTHBARMODE | UIENTITYTRACKING_SURVIVEENTITYDEATH, Vector(), 0);
    // Hidden and at zero alpha first, so the fade-in of SetActive starts from nothing.
    marker->Hide();
    marker->SetLinearColor(Vector(1.0f, 1.0f, 1.0f, 0.0f));
    marker->SetActive(true);
    return marker;
}

bool HackerMarkerLayer::OnTap(uint32_t elementId)
{
    // The cast relies on the children all being HackerTargetMarkers; do not add other elements to
    // this layer.
    for (UIElement* child = GetFirstChild(); child; child = child->GetNextSibling())
        if (static_cast<HackerTargetMarker*>(child)->OnTap(elementId))
            return true;
    return false;
}

HackerTargetMarker* HackerMarkerLayer::FindMarker(const Entity* anchor) const
{
    for (UIElement* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        HackerTargetMarker* marker = static_cast<HackerTargetMarker*>(child);
        // The null check matters: markers whose anchor has died also return null and would
        // otherwise match a null argument.
        if (anchor && marker->GetAnchor() == anchor)
            return marker;
    }
    return nullptr;
}

void HackerMarkerLayer::Sync(UIScreen& screen)
{
    // Markers whose field ended (anchor gone or the ability gone) fade out.
    for (UIElement* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        HackerTargetMarker* marker = static_cast<HackerTargetMarker*>(child);
        if (marker->IsActive() && (!marker->GetTarget() || !marker->GetAnchor()))
            marker->SetActive(false);
    }
    for (int a = 0; a < gAbilities.GetCount(); ++a) {
        Ability* ability = gAbilities.Get(a);
        if (!ability || ability->GetKind() != ABILITY_DAMPER)
            continue;
        for (int i = 0; i < ability->GetDamperMarkerCount(); ++i) {
            Entity* anchor = ability->GetDamperMarkerAnchor(i);
            if (!anchor)
                continue;
            HackerTargetMarker* marker = FindMarker(anchor);
            if (!marker)
                marker = AddMarker(ability->GetDamperMarkerNumber(i), ability, anchor, screen);
            // A marker already fading out is still found by its anchor, so no second one is added,
            // but its highlight is left alone.
            if (marker->IsActive())
                marker->SetHighlighted(ability->IsDamperMarkerHighlighted(i));
        }
    }
}

Entity* EtaMarkerLayer::GetAnchor(int i) const
{
    return anchors_[size_t(i)].Get();
}

Ability* HackerTargetMarker::GetTarget() const
{
    return target_.Get();
}

Entity* HackerTargetMarker::GetAnchor() const
{
    return anchor_.Get();
}
