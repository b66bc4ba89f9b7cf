#pragma once
// Names shared by every part of the sound subsystem: sound classes, start
// flags, the sound engine's message ids, and the fade that drives every
// volume and pitch change (master, channels, single sounds).
//
// Sound thread only, except the constants.

#include "core/base/GameConsole.h"
#include "core/base/Time.h"

#include <cstdint>

// The class of a sound picks one of the three class volumes (user settings
// "SFX volume", "Music volume", "Voice volume").
enum SoundClass : int32_t {
    SOUNDCLASS_SFX = 0,
    SOUNDCLASS_MUSIC = 1,
    SOUNDCLASS_VOICE = 2,
    SOUNDCLASS_MAX = 3,
};

// SoundParams::Flags.
enum SoundStartFlag : uint32_t {
    SOUNDSTARTFLAG_STREAMED = 1,          // streamed from disk instead of loaded resources
    SOUNDSTARTFLAG_ABSOULUTEPATH = 2,     // a streamed file opens by its path as given, not in "sounds"
    SOUNDSTARTFLAG_MUSIC = 4,             // counts against the music-stream limit
    SOUNDSTARTFLAG_JUSTLOAD = 8,          // load the files, play nothing
    SOUNDSTARTFLAG_IPHONEMP3 = 16,        // replaces earlier sounds with this flag, creates nothing
    SOUNDSTARTFLAG_NOATTENUATION = 32,    // never positional
    SOUNDSTARTFLAG_IMPORTANT = 64,        // never culled by distance
    SOUNDSTARTFLAG_KEEPONRELEASE = 128,   // keeps playing when its emitter is released
    SOUNDSTARTFLAG_FIRSTFILEFIRST = 256,  // file 0 first, repeats pick among the others
};

constexpr int kSoundChannelCount = 16;
// Sound id of "every sound" in stop, pause, volume and loop messages.
constexpr uint32_t kAllSounds = 0xFFFFFFFFu;

// Message ids of the "SoundEngine" thread (payloads: SoundEngine.h).
enum SoundEngineMessage : uint32_t {
    SOUNDMSG_INITIALIZE = 8,
    SOUNDMSG_SHUTDOWN = 9,
    SOUNDMSG_SET_LISTENER = 10,
    SOUNDMSG_APPLY_VOLUMES = 11,
    SOUNDMSG_CHANNEL_VOLUME = 12,
    SOUNDMSG_MASTER_VOLUME = 13,
    SOUNDMSG_CHANNEL_FREQUENCY = 14,
    SOUNDMSG_PLAY = 15,
    SOUNDMSG_STOP = 16,
    SOUNDMSG_EXIT_LOOP = 17,
    SOUNDMSG_PAUSE = 18,
    SOUNDMSG_RESUME = 19,
    SOUNDMSG_SET_VOLUME = 20,
    SOUNDMSG_SET_FREQUENCY = 21,
    SOUNDMSG_SET_LOOP_FILE = 22,
    SOUNDMSG_LOG_INSTANCES = 23,
    SOUNDMSG_SUSPEND = 24,
    SOUNDMSG_RESUME_CONTEXT = 25,
};

// The console channel of the sound subsystem's lines.
constexpr int kSoundLogChannel = CHANNEL_GAME;

// A value moving from `from` to `to` over a duration along a curve:
//   0 (and any other) linear, 1 sin(t*pi/2), 2 1 + sin(-(1 - t)*pi/2),
//   3 (sin((t - 0.5)*pi) + 1) / 2.
// Inactive, it holds `current`.
struct SoundFade {
    bool active = false;
    float current = 1.0f;
    float from = 1.0f;
    float to = 1.0f;
    Time start;
    float duration = 0.0f;
    int32_t curve = 0;

    // The value at now (stored as current); a fade past its end stops at `to`.
    float Advance(Time now);
    // Seconds <= 0: inactive at the target at once. Otherwise from the value
    // at now to the target.
    void Start(float target, float seconds, int32_t curveKind, Time now);

    // The curve's weight at t (0..1).
    static float Weight(int32_t curveKind, float t);
};

// One of the sixteen mixing groups: every sound belongs to one, and the
// channel's outputs multiply its gain and pitch.
struct SoundChannel {
    SoundFade volume;
    SoundFade frequencyRatio;
    float outputVolume = 1.0f;
    float outputFrequencyRatio = 1.0f;
};
