#pragma once
// Markers pinned to points of the 3-D world through the screen's entity
// tracking:
//  - ETA markers: countdown labels "0M:SS" over road-path nodes, telling when
//    the squad will reach each (anchored on empty anchor entities the layer
//    creates and destroys);
//  - hacker target markers: numbered icons over the DAMPER field's ring that
//    the player taps in order. The field's ability keeps the order and plays
//    the tap sounds (Ability::TapDamperMarker); the markers show it: the
//    layer follows every DAMPER ability's markers each update (Sync), adds a
//    marker for each new anchor, highlights the tapped ones and fades out
//    the markers of a field that ended.
//
// Application thread only.

#include "game/hud/HUDElement.h"

#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <vector>

class Ability;
class Entity;
class UIPicture;
class UIScreen;
class UITextBox;

class EtaMarker : public UIElement {
public:
    explicit EtaMarker(float seconds);
    UITextBox* GetText() const { return text_; }
    // "0%d:%02d" of whole minutes and remaining whole seconds.
    static void Format(float seconds, char* out, uint32_t size);

private:
    UITextBox* text_ = nullptr;
};

class EtaMarkerLayer : public HUDElement {
public:
    static constexpr const char* kAnchorTemplate = "iPHONE/GAMEPLAY/PathSystemNull";

    explicit EtaMarkerLayer(UIScreen& screen);
    // A marker for the seconds over the position (its anchor 8 along x and
    // 6 down from it); without an anchor the marker is not placed.
    EtaMarker* AddMarker(const Vector& position, float seconds);
    // Every anchor destroys itself; the labels go.
    void Clear();
    // The container shown or hidden (the layer's own visibility stays with
    // the main screen's requesters).
    void SetVisible(bool visible);
    UIElement* GetContainer() const { return container_; }
    int GetAnchorCount() const { return int(anchors_.size()); }
    Entity* GetAnchor(int i) const;

protected:
    void OnRelease() override;

private:
    UIScreen& screen_;
    UIElement* container_ = nullptr;
    std::vector<SafePointer<Entity>> anchors_;
};

class HackerTargetMarker : public UIElement {
public:
    HackerTargetMarker(uint32_t orderIndex, Ability* target, Entity* anchor);
    // Fades in (active) or forgets the target and fades out (inactive).
    void SetActive(bool active);
    void SetHighlighted(bool highlighted);
    // A tap on this marker's hit area with a target: the target counts it
    // when it is the next in order (true); otherwise it restarts the order.
    bool OnTap(uint32_t elementId);
    uint32_t GetOrderIndex() const { return orderIndex_; }
    Ability* GetTarget() const;
    Entity* GetAnchor() const;
    bool IsActive() const { return active_; }
    bool IsHighlighted() const { return highlighted_; }
    UIElement* GetHitArea() const { return hitArea_; }
    UIPicture* GetIcon() const { return icon_; }

private:
    uint32_t orderIndex_;
    SafePointer<Ability> target_;
    SafePointer<Entity> anchor_;
    bool highlighted_ = false;
    bool active_ = false;
    UIElement* hitArea_ = nullptr;
    UIPicture* icon_ = nullptr;
};

class HackerMarkerLayer : public UIElement {
public:
    HackerMarkerLayer();
    HackerTargetMarker* AddMarker(uint32_t orderIndex, Ability* target, Entity* anchor, UIScreen& screen);
    // The first marker in child order that takes the tap; false when none.
    bool OnTap(uint32_t elementId);
    // Follows the DAMPER abilities of the active list (see the header).
    void Sync(UIScreen& screen);
    HackerTargetMarker* FindMarker(const Entity* anchor) const;
};
