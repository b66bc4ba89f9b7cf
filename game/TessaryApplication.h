#pragma once
// The game's application object: the engine's one GameDelegate. The game
// runs smooth sub-steps (not fixed 1/15-s steps).

#include "DemoSoundscape.h"
#include "Engine/GameDelegate.h"

class TessaryApplication : public GameDelegate {
public:
    // The gameplay data goes with the object.
    ~TessaryApplication() override;

    bool UsesFixedTimeStep(float /*averageScaledFrameTime*/) override { return false; }
    // Before the game starts: the faster device classes (3 and 5) draw their
    // meshes with the "iPad2" shader presets, the others with "Default".
    void OnPreInit() override;
    // The data file names, the engine delegate's own start (store), then the
    // sound table and the gameplay singletons with their configurations
    // (InitGameData).
    void OnInit() override;
    // Sounds off, the engine delegate's own close, the data file names, then
    // the gameplay singletons (ReleaseGameData).
    void OnClose() override;
    void OnSceneLoaded() override;
    void OnTick() override;
    void OnInputEvent(uint32_t kind, uint32_t tapId) override;

private:
    DemoSoundscape sounds_;
};
