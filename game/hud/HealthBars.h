#pragma once
// Health bars over the battlefield: every tower, squad unit and local decoy
// carries a small bar that follows it on screen through the screen's entity
// tracking (health-bar mode: above the entity's box). A squad unit's bar
// also shows its shield (a second bar), its power pips (big tanks and supply
// units) and a UnitLevelMarker with up to three upgrade pips; a tower's bar
// shows a status icon while an EMP or a slowdown holds it.
//
// HealthBarLayer keeps the entries {gameplay object (weak), bar, level
// marker}; its Update follows the objects' values and drops the bar of an
// object that is gone, keeping the order of the others.
//
// Application thread only.

#include "ui/UIElement.h"

#include "core/containers/SafePointer.h"

#include <cstdint>
#include <vector>

class GameEntity;
class UIPicture;
class UIScreen;

class HealthBar : public UIElement {
public:
    static constexpr int kPipCount = 9;
    // v: the second and pip bars' vertical offset factor (negative: above).
    HealthBar(float width, float height, float offsetFactor, bool tower);

    // HP ratio r, second ratio s (< 0: no second bar), n pips of m (m = 0:
    // no pip bar). Each part changes only when its values change.
    void SetValues(float hp, float second, int pips, int pipsMax);
    // The tower's status icon: 0 hidden, 1 EMP, 2 slowdown.
    void SetStatus(int status);

    UIPicture* GetHPBar() const { return hpBar_; }
    UIPicture* GetSecondBar() const { return secondBar_; }
    UIElement* GetPipBar() const { return pipBar_; }
    UIElement* GetPipContainer() const { return pipContainer_; }
    UIPicture* GetPip(int i) const { return i >= 0 && i < kPipCount ? pips_[i] : nullptr; }
    UIPicture* GetStatusIcon() const { return statusIcon_; }
    int GetStatus() const { return status_; }
    // The values last applied.
    float GetHPShown() const { return hpShown_; }
    float GetSecondShown() const { return secondShown_; }
    float GetWidth() const { return width_; }
    float GetHeight() const { return height_; }

    // The shader fill parameter of a ratio: (r - 0.5) x 0.92 + 0.5.
    static float FillParameter(float ratio) { return (ratio - 0.5f) * 0.92f + 0.5f; }

private:
    float width_;
    float height_;
    float offsetFactor_;
    float hpShown_;
    float secondShown_;
    int pipsShown_ = -1;
    int pipsMaxShown_ = -1;
    int status_ = 0;
    UIPicture* hpBar_ = nullptr;
    UIPicture* secondBar_ = nullptr;
    UIElement* pipBar_ = nullptr;
    UIElement* pipContainer_ = nullptr;
    UIPicture* pips_[kPipCount] = {};
    UIPicture* statusIcon_ = nullptr;
};

class UnitLevelMarker : public UIElement {
public:
    UnitLevelMarker();
    // min(level, 3) pips shown, the rest hidden; nothing when unchanged.
    void SetLevel(int level);
    int GetLevelShown() const { return levelShown_; }
    UIPicture* GetPip(int i) const { return i >= 0 && i < 3 ? pips_[i] : nullptr; }

private:
    int levelShown_ = 0;
    UIPicture* pips_[3] = {};
};

class HealthBarLayer : public UIElement {
public:
    HealthBarLayer();
    // Device classes 2-4 draw smaller bars (50 x 12 instead of 60 x 14).
    void SetSmallBars(bool small) { smallBars_ = small; }
    // A bar for the object (tracked on the screen), offset a above it and
    // scaled by k; a squad unit's bar gets a level marker. Without an
    // object only a bar is made. Answers the bar.
    HealthBar* AddHealthBar(GameEntity* entity, float height, UIScreen& screen, float scale);
    // Follows every object; the bar of an object gone goes.
    void Update();

    int GetEntryCount() const { return int(entries_.size()); }
    HealthBar* GetBar(int i) const { return entries_[size_t(i)].bar.Get(); }
    UnitLevelMarker* GetMarker(int i) const { return entries_[size_t(i)].marker; }
    GameEntity* GetEntity(int i) const;

protected:
    void OnRelease() override;

private:
    struct Entry {
        SafePointer<GameEntity> entity;
        bool hadEntity = false;
        // Null once the screen's tracking released it (its entity went).
        SafePointer<HealthBar> bar;
        UnitLevelMarker* marker = nullptr;
    };
    std::vector<Entry> entries_;
    bool smallBars_ = false;
};
