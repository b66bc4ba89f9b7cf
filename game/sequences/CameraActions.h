#pragma once
// Camera actions: mission camera moves. Until gameplay's tactical controller
// exists they drive the Game's camera through the camera service's mission
// moves (Engine/composition/CameraServices.h): a move shows a point from the
// strategy view's angle and distance, and following hands the camera back
// to the view that follows the scene's "CameraTarget" (the squad's stand-in).
// Camera moves use the curve GCCF_SINE. The view switches go through the
// tactical controller (MissionActionHost.h) and change nothing without one.
// Each tells the battle event log ("sequence ..."). Application thread only.

#include "core/math/Vector.h"
#include "game/sequences/CameraActionSchemas.h"

// Moves the camera to the entity named "FlagName" (found ignoring case) over
// the action's Time; jumps there while skipping or with a Time of 0. An
// unknown flag leaves the camera alone; the action still lasts its Time.
class SequenceActionCameraGoToPosition : public SequenceActionCameraGoToPositionSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    void OnEnd(Sequence* sequence, bool skipping) override;

    bool WasFound() const { return found_; }
    const Vector& GetTarget() const { return target_; }

private:
    Vector target_ = Vector(0, 0, 0, 1);
    bool found_ = false;
};

// The camera chases the squad again.
class SequenceActionStartFollowSquad : public SequenceActionStartFollowSquadSchema {
public:
    // The chase back to the followed view, in seconds.
    static constexpr float kChaseSeconds = 1.5f;

    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Opens the tactical map (camera mode 2), unless it is open already; plays
// "TacticalEntrance" first unless "Instant" (even while skipping, when the
// switch is instant).
class SequenceActionEnterTactical : public SequenceActionEnterTacticalSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Back to the battle view (camera mode 1), blended unless "Instant".
class SequenceActionEnterBattle : public SequenceActionEnterBattleSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// The challenge editor's tactical map (camera mode 3), at once.
class SequenceActionEnterChallengeEditor : public SequenceActionEnterChallengeEditorSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// The camera goes to the squad's position on the ground (y 0) over the
// action's Time. Nothing without a squad.
class SequenceActionCameraGoToSquadPosition : public SequenceActionCameraGoToSquadPositionSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// The camera goes to the campaign mission's transporter on the ground (y 0)
// over the action's Time. Nothing without a transporter.
class SequenceActionCameraGoToTransporterPosition : public SequenceActionCameraGoToTransporterPositionSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};
