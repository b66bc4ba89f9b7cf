#pragma once
// The demo's player at the ability buttons: the level grants two uses of
// every player ability, and a schedule on the gameplay clock places each
// kind through the game's placement operation (Abilities::Place, as the
// HUD's buttons will) over the convoy's escort or at the tower it fights:
// BOOST, SMOKE (then again at once: refused, cooling down), REPAIR, CLOAK,
// EMP, SLOWDOWN, DECOY, AIRSTRIKE; a scripted ARTILLERY strike falls on the
// escort as a mission's sequence would place it. A DAMPER field the damper
// tower's rocket lays on the escort is cleared by tapping its markers in
// order (Ability::TapDamperMarker, the marker's tap), and landed drops the
// escort passes are collected (UnitFactory::CollectDropNear, the battle
// view's tap). Everything shows in the battle event log.
//
// Application thread.

#include "core/math/Vector.h"

#include <cstdint>

class DemoAbilities {
public:
    // Uses granted per player ability kind at the level's start.
    static constexpr uint32_t kUsesPerKind = 2;
    // The player taps the next DAMPER marker this often.
    static constexpr float kTapSeconds = 0.8f;
    // The radius of the battle view's tap that collects a drop.
    static constexpr float kCollectRadius = 18.0f;

    // Before the level's reset: the start uses of every player kind.
    static void GrantStartUses();
    // At the level's start.
    void Start();
    // Each logic step with the escort's position.
    void OnTick(const Vector& squadPosition);

private:
    void TapDamperMarkers();

    int next_ = 0;
    float nextTap_ = 0.0f;
};
