#pragma once
// HQSupplyButton: one of the five supply abilities a SUPPLY unit may carry
// (BOOST, REPAIR, SMOKE, DECOY, AIRSTRIKE at positions 0-4), shown in a row
// over the selected SUPPLY unit's slot of the HQ panel. It shows the
// ability's icon and, as pips on a strip, how many charges the unit
// collects for it at its level.
//
// A button is selected while the unit carries its ability (brightened and
// enlarged), locked while two or more SUPPLY units of the squad carry it
// (greyed), free otherwise. Tapping a free button switches the unit to
// that ability at no cost; tapping a locked one explains why once, in the
// main screen's hint box.
//
// Application thread only.

#include "ui/UIElement.h"

#include <cstdint>

class HQSquad;
class MainScreen;
class UIPicture;
struct HQUnitView;

class HQSupplyButton : public UIElement {
public:
    static constexpr int kPositions = 5;
    static constexpr int kMaxCharges = 8;
    // The hint a tap on a locked button shows.
    static constexpr const char* kLockedHint = "iPhone/RideDezad/SupplyHintLong";

    // The ability kind of a position (BOOST 0, REPAIR 1, SMOKE 2, DECOY 6,
    // AIRSTRIKE 7); 11 (none) outside 0-4.
    static int AbilityKindAt(int position);

    explicit HQSupplyButton(int position);

    // Selected, locked or free for the unit; carriers: how many SUPPLY units
    // of the squad carry this ability; charges: the unit's charge count for
    // it at its level (at most eight pips show).
    void Refresh(const HQUnitView& unit, int carriers, uint32_t charges);
    // A free button: its hint goes; when not yet selected and the unit is a
    // SUPPLY unit, the squad switches the unit (index) to this ability, the
    // button is selected and "MainScreenButtonPressed" plays. Answers true.
    // A locked button shows its hint once and answers false.
    bool OnTap(MainScreen& screen, HQSquad* squad, int unitIndex, const HQUnitView& unit);
    // Fades in at (x, y) or out over 0.2 s (at once when immediate); hiding
    // takes its hint away.
    void SetShown(bool shown, float x, float y, bool immediate, MainScreen* screen);
    // The icon's tint (the unit's current supply mode is marked red).
    void TintIcon(const Vector& color);
    bool Matches(uint32_t elementId) const;

    int GetIndex() const { return position_; }
    int GetAbilityKind() const { return AbilityKindAt(position_); }
    bool IsShownFlag() const { return shown_; }
    bool IsSelected() const { return selected_; }
    bool IsLocked() const { return locked_; }
    bool IsHintShown() const { return hintShown_; }
    int GetChargesShown() const { return chargesShown_; }
    UIPicture* GetIcon() const { return icon_; }

private:
    void HideHint(MainScreen* screen);

    int position_;
    bool shown_ = true;
    bool selected_ = false;
    bool locked_ = false;
    bool hintShown_ = false;
    int chargesShown_ = 0;
    UIPicture* icon_ = nullptr;
    UIElement* pipStrip_ = nullptr;
    UIPicture* pips_[kMaxCharges] = {};
};
