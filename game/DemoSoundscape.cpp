/*
 * Drives the demo's audio from three hooks: a scene load starts the music and the entity sounds
 * and sets the timers, each logic step compares the game clock with two deadlines, and a tap plays
 * a click. The shot's deadline sets the explosion's, so an explosion follows only a shot that
 * found its turret.
 */
#include "DemoSoundscape.h"

#include "core/base/GameConsole.h"
#include "scene/EntityManager.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEntriesContainer.h"

namespace {

constexpr const char* kMusicFile = "music/demo_loop.ogg";
constexpr float kShotInterval = 2.0f;
constexpr float kExplosionDelay = 0.35f;
constexpr int kMusicChannel = 1;

}  // namespace

void DemoSoundscape::DisableSounds()
{
    gSoundEntriesContainer.EnableSoundsPlay(false);
}

void DemoSoundscape::OnSceneLoaded()
{
    SoundParams music;
    music.Flags = SOUNDSTARTFLAG_STREAMED | SOUNDSTARTFLAG_MUSIC;
    music.Class = SOUNDCLASS_MUSIC;
    music.Channel = kMusicChannel;
    music.LoopCount = 0;
    music.Volume = 0.5f;
    // The handle outlives a scene change, so a later load does not start a second copy of the
    // music.
    if (!music_)
        music_ = gSoundEngine.PlaySystemSound(kMusicFile, &music);
    if (Entity* convoy = gEntityManager.FindEntityByName("CameraTarget"))
        gSoundEntriesContainer.PlaySoundEntry("ConvoyEngine", convoy);
    gSoundEntriesContainer.PlaySoundEntry("SpawnTowers");
    nextShot_ = 1.0f;
    pendingExplosion_ = -1.0f;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_GAME, "DemoSoundscape: music, convoy engine and turret fire started");
}

void DemoSoundscape::OnTick(float gameSeconds)
{
    if (gameSeconds >= nextShot_) {
        // Counted from now, not from the missed deadline: a shot at 5.3 sets the next to 7.3,
        // without a burst after a long step.
        nextShot_ = gameSeconds + kShotInterval;
        if (Entity* turret = gEntityManager.FindEntityByName("Turret01")) {
            gSoundEntriesContainer.PlaySoundEntry("TurretShot", turret);
            pendingExplosion_ = gameSeconds + kExplosionDelay;
        }
    }
    if (pendingExplosion_ >= 0.0f && gameSeconds >= pendingExplosion_) {
        pendingExplosion_ = -1.0f;
        if (Entity* bunker = gEntityManager.FindEntityByName("Bunker01"))
            gSoundEntriesContainer.PlaySoundEntry("tower_expl", bunker);
    }
}

void DemoSoundscape::OnTap()
{
    gSoundEntriesContainer.PlaySoundEntry("MainScreenButtonPressed");
}
