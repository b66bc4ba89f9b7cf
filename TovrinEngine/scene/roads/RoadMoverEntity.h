#pragma once
// RoadMoverEntity: an entity that drives along the legs of a road graph at its
// template's "Speed", from its "Start flag" on, facing the way it drives. Its
// children ride with it (the demo's turret and the camera target).
//
// Model. The mover is always on one leg (from a flag to a neighbour) at a road
// distance along it; its pose is the leg's pose there (FlagEntity::
// GetGlobalPositionOnPath, with the flag it came from shaping the curve).
// At the end of a leg it takes the next one: never the way back while
// another leg leads on, and at a fork each arrival takes the next of the
// onward legs in turn, so that in time every branch is driven. A flag with
// only the way back sends it back; a dead end (no leg at all) starts it
// again at its start flag.
//
// In the running game the mover drives once per logic step from a repeating
// scheduled call on the game clock, set up when its initialisation is
// complete; Drive moves it by hand (tests, tools).
//
// Application thread only.

#include "core/base/Time.h"
#include "core/containers/SafePointer.h"
#include "scene/Entity.h"

#include <cstdint>

class FlagEntity;

class RoadMoverEntity : public Entity {
public:
    // The scheduled call that drives the mover.
    static constexpr uint32_t kDriveCallback = 0x524F4144;  // 'ROAD'
    // A step longer than this (a stall, a scene switch) is cut to it.
    static constexpr float kMaxStepSeconds = 0.25f;

    RoadMoverEntity();

    TOVRIN_REFLECTED_CLASS(RoadMoverEntity)

    // --- entity operations ------------------------------------------------------------
    // Places the mover at its start flag and schedules its drive.
    void OnInitialized() override;
    // The drive callback moves the mover by the game time since the last one.
    void OnScheduledCallback(uint32_t callbackId) override;

    // --- driving ------------------------------------------------------------------------
    void SetStartFlag(FlagEntity* flag);
    FlagEntity* GetStartFlag() const;
    // Back to the first leg of the start flag, at distance 0; false (nothing
    // moved) when there is no start flag or it has no leg.
    bool Restart();
    // Drives seconds x "Speed" along the road and takes the new pose.
    void Drive(float seconds);

    FlagEntity* GetLegStart() const;
    FlagEntity* GetLegEnd() const;
    float GetDistanceOnLeg() const { return distance_; }

private:
    float GetSpeed() const;
    // The leg to take at flag when arriving from cameFrom; null when none.
    FlagEntity* ChooseNext(FlagEntity* flag, const FlagEntity* cameFrom);
    void TakePose();

    SafePointer<FlagEntity> startFlag_;
    SafePointer<FlagEntity> legStart_;
    SafePointer<FlagEntity> legEnd_;
    SafePointer<FlagEntity> previous_;
    float distance_ = 0.0f;
    uint32_t forkTurns_ = 0;
    Time lastDrive_;
    bool driving_ = false;
};
