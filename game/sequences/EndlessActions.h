#pragma once
// Endless actions: an arena's sequences drive its waves through the level's
// endless wave manager (game/endless). Each acts once as it begins and then
// lasts its Time; without a wave manager (a campaign level, a plain scene)
// it does nothing. Application thread only.
//
//   SequenceActionDrawNextGenerator          the chain moves on to its next area
//   SequenceActionSpawnNextWave              the next wave's towers rise on that area
//   SequenceActionSpawnPendingGenerators     the area's generators rise; the camera shakes
//   SequenceActionCameraGoToNextGenerator    the camera goes to the area's core (on the ground)
//   SequenceActionActivateAllEndlessDropTriggers  "Activate": the arena's game
//                                            triggers on (and reset) or off
//   SequenceActionPresentGeneratorWalls      "Visible": the drawn area's generator walls
//                                            rise 40 units from below growing from 0.4 to
//                                            full size over the Time, or sink and shrink
//                                            the same way and hide (the ground shakes)

#include "game/sequences/EndlessActionSchemas.h"

#include "core/containers/SafePointer.h"
#include "core/math/Vector.h"

class Entity;

class EndlessWaveManager;

// The running level's endless wave manager, or null.
EndlessWaveManager* GetEndlessWaveManager();

class SequenceActionDrawNextGenerator : public SequenceActionDrawNextGeneratorSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionSpawnNextWave : public SequenceActionSpawnNextWaveSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionSpawnPendingGenerators : public SequenceActionSpawnPendingGeneratorsSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Over the action's Time (at once while skipping).
class SequenceActionCameraGoToNextGenerator : public SequenceActionCameraGoToNextGeneratorSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionActivateAllEndlessDropTriggers : public SequenceActionActivateAllEndlessDropTriggersSchema {
public:
    void OnBegin(Sequence* sequence, bool skipping) override;
    bool IsActivating() const { return activate_; }
};

// Needs a Time above 0 (progress is 1 at once otherwise: the walls jump).
// Not skippable, and no checkpoint is saved while it runs. Without a wave
// manager or walls it finishes at its first tick.
class SequenceActionPresentGeneratorWalls : public SequenceActionPresentGeneratorWallsSchema {
public:
    static constexpr float kTravel = 40.0f;     // how far the walls rise or sink
    static constexpr float kSmallScale = 0.4f;  // their size below the ground
    static constexpr const char* kSinkEffect = "iPHONE/EFEKTY/Emergence_Tower";

    void OnBegin(Sequence* sequence, bool skipping) override;
    int OnTick(Sequence* sequence, float elapsed, float progress, bool skipping) override;
    bool CanSaveGame() const override { return false; }
    bool IsSkippable() const override { return false; }
    bool IsShowing() const { return visible_; }

private:
    void Place(float progress) const;

    // The run's state, set again at every begin.
    SafePointer<Entity> walls_;
    float direction_ = 1.0f;
    Vector startPosition_ = Vector(0, 0, 0, 1);
    float startScale_ = 1.0f;
};
