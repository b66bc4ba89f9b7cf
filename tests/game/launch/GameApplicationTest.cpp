/*
 * Drives a GameApplication directly, with no game loop, and reads the results back from where the
 * game would. The device class becomes MeshEntity's default preset, fast-forward requests become
 * gGame's time multiplier, and a sound mix state becomes channel volumes. The preset and the
 * multiplier live outside the application object, so they outlast it. The fast-forward and sound
 * tables run on one application, so the order of their rows matters.
 */
#include "game/GameApplication.h"

#include "Engine/loop/Game.h"
#include "scene/mesh/MeshEntity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GameApplicationTest, DeviceClassChoosesTheMeshesDefaultShaderPreset)
{
    const struct {
        int deviceClass;
        const char* preset;
    } cases[] = {{0, "Default"}, {2, "Default"}, {3, "iPad2"}, {4, "Default"}, {5, "iPad2"}};
    for (const auto& c : cases) {
        GameApplication application;
        application.SetDeviceClass(c.deviceClass);
        application.OnPreInit();
        EXPECT_EQ(std::string(MeshEntity::GetDefaultPresetName().c_str()), c.preset) << "class " << c.deviceClass;
    }
    // The preset is static state of MeshEntity; without this, class 5's "iPad2" would stay for
    // later tests.
    MeshEntity::SetDefaultPresetName("Default");
}

TEST(GameApplicationTest, FastForwardLastsWhileAnyRequesterHoldsIt)
{
    GameApplication application;
    // The mask after each row is 1, 3, 2, 3, 2, 0, 4, 0, and the multiplier is 3 while it is not
    // zero. The pause row ignores its on and bits.
    const struct Step {
        const char* what;
        int on;
        uint32_t bits;
        bool pause;
        float multiplier;
    } steps[] = {
        {"the hold button", 1, 1u, false, 3.0f},
        {"the toggle too", 1, 2u, false, 3.0f},
        {"the hold released", 0, 1u, false, 3.0f},
        {"the hold again", 1, 1u, false, 3.0f},
        {"a pause releases the hold only", 0, 0u, true, 3.0f},
        {"the toggle released", 0, 2u, false, 1.0f},
        {"any other value clears", 1, 4u, false, 3.0f},
        {"", 2, 4u, false, 1.0f},
    };
    for (const Step& step : steps) {
        if (step.pause)
            application.OnPauseTick();
        else
            application.SetFastForward(step.on, step.bits);
        EXPECT_EQ(gGame.GetTimeMultiplier(), step.multiplier) << step.what;
    }
    // Shows that the value 2 cleared bit 4 itself, not just the multiplier.
    EXPECT_EQ(application.GetSpeedUpMask(), 0u);
}

// The three channels of a level's step, state after state: the battle
// channels only in the battle view with no modal pane, lowered while a
// voice line plays and silenced by a pause; the scripted channel also by the
// gameplay clock's pause, channel 2 by the game clock's. Outside a level
// nothing changes.
TEST(GameApplicationTest, SoundChannelsFollowTheViewTheVoicesAndTheClocks)
{
    using State = GameApplication::SoundMixState;
    const auto level = [](bool battleView, int voices) {
        State state;
        state.level = true;
        state.battleView = battleView;
        state.voicesPlaying = voices;
        return state;
    };
    State paused = level(true, 0);
    paused.paused = true;
    paused.gameplayClockPaused = true;
    paused.gameClockPaused = true;
    State modal = level(true, 0);
    modal.modalPaused = true;
    // One voice is playing, so channel 0 stays at 0.3 while channel 3 falls to 0; that tells the
    // clock's effect from the voice's.
    State gameplayStopped = level(true, 1);
    gameplayStopped.gameplayClockPaused = true;
    // Every pause flag stays set, so volumes left unchanged can only come from level being false.
    State outside = paused;
    outside.level = false;
    const struct Step {
        const char* what;
        State state;
        float channel0, channel3, channel2;
    } steps[] = {
        {"battle view", level(true, 0), 0.95f, 0.95f, 1.0f},
        {"outside a level", outside, 0.95f, 0.95f, 1.0f},
        {"a voice line plays", level(true, 1), 0.3f, 0.3f, 1.0f},
        {"two voice lines", level(true, 2), 0.3f, 0.3f, 1.0f},
        {"the voices ended", level(true, 0), 0.95f, 0.95f, 1.0f},
        {"tactical map", level(false, 1), 0.0f, 0.0f, 1.0f},
        {"modal pane", modal, 0.0f, 0.0f, 1.0f},
        {"gameplay clock stopped", gameplayStopped, 0.3f, 0.0f, 1.0f},
        {"pause step", paused, 0.0f, 0.0f, 0.0f},
    };
    GameApplication application;
    // The "outside a level" row expects the volumes of the row before it, so the application must
    // not be rebuilt per row.
    for (const Step& step : steps) {
        application.MixSoundChannels(step.state);
        EXPECT_EQ(application.GetChannelVolume(0), step.channel0) << step.what;
        EXPECT_EQ(application.GetChannelVolume(3), step.channel3) << step.what;
        EXPECT_EQ(application.GetChannelVolume(2), step.channel2) << step.what;
    }
}

}  // namespace
