#pragma once
// SequenceService: the sequence system as the engine object and the Game
// drive it (one update per engine step, the scene root it plays in, clearing
// at scene switches and shut-down) and as a binary scene hands it its
// sequence block (SceneSequenceReader of scene/BinaryScene.h). The engine
// implements it on the sequence system (Engine/composition/EngineSequences.h, installed
// by the composition root); programs without it run with the inert stand-in
// of Engine/composition/EngineSubsystems.h. Application thread only.

#include "scene/BinaryScene.h"

class Entity;

class SequenceService : public SceneSequenceReader {
public:
    ~SequenceService() override = default;

    // --- per engine step ----------------------------------------------------------------
    virtual void Update() = 0;

    // --- scenes ---------------------------------------------------------------------------
    virtual void SetRoot(Entity* root) = 0;
    virtual void StopAllSequences() = 0;
    // A binary scene's sequence block (the sequence system's properties,
    // serialisation flags 0). False when it cannot be read; the stand-in
    // reads nothing.
    bool ReadSceneSequences(const uint8_t* /*data*/, uint32_t /*size*/) override { return false; }

    // --- shut-down ------------------------------------------------------------------------
    virtual void Clear() = 0;
    virtual void ClearFactories() = 0;
};
