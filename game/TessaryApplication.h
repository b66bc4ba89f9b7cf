#pragma once
// The game's application object: the engine's one GameDelegate. The game
// runs smooth sub-steps (not fixed 1/15-s steps).
//
// Sequences: every scene that loads starts its "Start" sequence the way a
// mission starts (everything stopped, the global semaphores cleared, "Start"
// skippable now), and the game starts on the sequence system whatever a
// sequence action asks it to start. The HUD's fade rectangle (ScreenFade) is
// drawn over the world every frame it is shown.

#include "DemoSoundscape.h"
#include "Engine/GameDelegate.h"
#include "game/hud/ScreenFade.h"

class TessaryApplication : public GameDelegate {
public:
    // The sequence every scene starts with.
    static constexpr const char* kStartSequence = "Start";

    // The gameplay data goes with the object.
    ~TessaryApplication() override;

    bool UsesFixedTimeStep(float /*averageScaledFrameTime*/) override { return false; }
    // Before the game starts: the faster device classes (3 and 5) draw their
    // meshes with the "iPad2" shader presets, the others with "Default".
    void OnPreInit() override;
    // The data file names, the engine delegate's own start (store), then the
    // sound table and the gameplay singletons with their configurations
    // (InitGameData); the fade rectangle becomes the active one.
    void OnInit() override;
    // The fade rectangle goes, sounds off, the engine delegate's own close,
    // the data file names, then the gameplay singletons (ReleaseGameData).
    void OnClose() override;
    // The scene's sounds; its "Start" sequence starts.
    void OnSceneLoaded() override;
    void OnTick() override;
    // The fade rectangle's animation; logs the end of "Start".
    void OnAfterTick() override;
    void OnPostWorldDraw() override;
    void OnInputEvent(uint32_t kind, uint32_t tapId) override;
    // Missions ("Win" and "Lost" ending one) come with the gameplay; until
    // then every name is started on the sequence system.
    Sequence* StartSequence(const char* sequenceName, bool gameplayClock) override;

    ScreenFade& GetScreenFade() { return fade_; }

private:
    DemoSoundscape sounds_;
    ScreenFade fade_;
    bool startSequenceRunning_ = false;
};
