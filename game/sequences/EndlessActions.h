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

#include "sequences/SequenceAction.h"

class EndlessWaveManager;

// The running level's endless wave manager, or null.
EndlessWaveManager* GetEndlessWaveManager();

class SequenceActionDrawNextGenerator : public SequenceAction {
public:
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionSpawnNextWave : public SequenceAction {
public:
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionSpawnPendingGenerators : public SequenceAction {
public:
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }
    void OnBegin(Sequence* sequence, bool skipping) override;
};

// Over the action's Time (at once while skipping).
class SequenceActionCameraGoToNextGenerator : public SequenceAction {
public:
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }
    void OnBegin(Sequence* sequence, bool skipping) override;
};

class SequenceActionActivateAllEndlessDropTriggers : public SequenceAction {
public:
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }
    void OnBegin(Sequence* sequence, bool skipping) override;
    bool IsActivating() const { return activate_; }

private:
    bool activate_ = true;
};
