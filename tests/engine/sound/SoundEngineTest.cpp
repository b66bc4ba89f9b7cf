// The sound thread end to end: messages are posted, the test moves the
// engine's clock and runs update cycles, and what OpenAL mixed is read back
// from a loopback device.

#include "SoundTestSupport.h"
#include "core/resources/ResourceManager.h"
#include "scene/services/EntitySoundProxy.h"
#include "sound/SoundInstance.h"
#include "sound/SoundResource.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace soundtest;
using testsupport::ConsoleCapture;

namespace {

class SoundEngineTest : public ::testing::Test {
protected:
    // A loaded, playing sound needs the resource thread and a few cycles.
    void Settle(double seconds) { fixture_.StepUntil(fixture_.Now() + seconds); }
    SoundEngine& Engine() { return fixture_.engine; }
    int Count() { return Engine().GetInstanceCount(); }

    ConsoleCapture console_;
    SoundEngineFixture fixture_;
};

SoundParams Looping()
{
    SoundParams params;
    params.LoopCount = 0;
    return params;
}

Matrix At(float x, float y, float z)
{
    Matrix m = Matrix::ONE;
    m.v[3] = Vector(x, y, z, 1.0f);
    return m;
}

}  // namespace

TEST(SoundFadeTest, CurvesAndEnds)
{
    struct Case {
        int curve;
        float halfway;
    };
    const Case cases[] = {{0, 0.5f}, {1, 0.70710677f}, {2, 0.29289323f}, {3, 0.5f}, {7, 0.5f}};
    for (const Case& c : cases) {
        SoundFade fade;
        fade.Start(0.0f, 2.0f, c.curve, Time::FromSeconds(10.0));  // from 1.0 to 0.0
        EXPECT_NEAR(fade.Advance(Time::FromSeconds(11.0)), 1.0f - c.halfway, 1e-5f) << "curve " << c.curve;
        EXPECT_TRUE(fade.active);
        EXPECT_EQ(fade.Advance(Time::FromSeconds(12.5)), 0.0f) << "curve " << c.curve;
        EXPECT_FALSE(fade.active);
    }
    SoundFade fade;
    fade.Start(0.25f, -1.0f, 0, Time());
    EXPECT_FALSE(fade.active);
    EXPECT_EQ(fade.current, 0.25f);
}

TEST_F(SoundEngineTest, ChannelVolumesAndFades)
{
    Engine().SetChannelVolume(-1, 0.5f, 0.0f, 0);
    Engine().Sync();
    for (int channel = 0; channel < kSoundChannelCount; ++channel)
        EXPECT_EQ(Engine().GetChannel(channel).outputVolume, 0.5f) << "channel " << channel;

    Engine().SetChannelVolume(16, 0.1f, 0.0f, 0);
    Engine().SetChannelFrequencyRatio(-2, 0.1f, 0.0f, 0);
    Engine().Sync();
    EXPECT_TRUE(console_.Contains("SetChannelVolume - channel 16 out of range"));
    EXPECT_TRUE(console_.Contains("SetChannelFrequencyRatio - channel -2 out of range"));
    EXPECT_EQ(Engine().GetChannel(15).outputVolume, 0.5f);

    // A 2 s fade with curve 3 is half way after 1 s, exact and over after 2.
    fixture_.RunUntil(1.0);
    Engine().SetChannelVolume(3, 1.0f, 2.0f, 3);
    fixture_.RunUntil(2.0);
    EXPECT_NEAR(Engine().GetChannel(3).outputVolume, 0.75f, 1e-4f);
    fixture_.RunUntil(3.1);
    EXPECT_EQ(Engine().GetChannel(3).outputVolume, 1.0f);
    EXPECT_FALSE(Engine().GetChannel(3).volume.active);
}

TEST_F(SoundEngineTest, IdsCountUpAndANullNamePlaysNothing)
{
    const uint32_t first = Engine().PlaySystemSound("nothing.wav");
    EXPECT_EQ(Engine().PlaySystemSound("nothing.wav"), first + 1);
    EXPECT_EQ(Engine().PlaySystemSound(nullptr), 0u);
    EXPECT_EQ(Engine().PlayLocalizedVoice(nullptr), 0u);
    // Entity sounds take their ids from the same counter.
    EXPECT_EQ(Engine().IssueSoundId(), first + 2);
}

TEST_F(SoundEngineTest, AdpcmSoundPlaysStopsAndMasterVolumeSilencesAtOnce)
{
    fixture_.AddSoundFile("hum.wav.adpcm", AdpcmWaveBytes(MakeTone(1, 22050, 0.5, 220.0, 0.8), 256));
    const SoundParams loop = Looping();
    Engine().PlaySystemSound("hum.wav", &loop);
    Settle(0.6);
    ASSERT_EQ(Count(), 1);
    EXPECT_FALSE(console_.Contains("Playing WAV sound file"));  // the companion was read
    const double start = fixture_.Now();
    Settle(1.0);  // longer than the file: it repeats
    EXPECT_GT(fixture_.RmsBetween(start, fixture_.Now()), 0.05);

    // Master volume 0 at once silences every sound in the same step; a fade
    // with a negative time takes effect at the next cycle.
    Engine().FadeMasterVolume(0.0f, 0.0f, 0);
    Engine().Sync();
    EXPECT_EQ(Engine().GetFirstInstance()->GetLastGain(), 0.0f);
    Engine().FadeMasterVolume(1.0f, -1.0f, 0);
    Engine().Sync();
    EXPECT_EQ(Engine().GetFirstInstance()->GetLastGain(), 0.0f);
    Settle(0.1);
    EXPECT_GT(Engine().GetFirstInstance()->GetLastGain(), 0.0f);

    // A sound's volume is clamped to 1; a channel's is not, and the gain goes to OpenAL as it is.
    Engine().SetVolume(kAllSounds, 2.0f, 0.0f, 0);
    Engine().SetChannelVolume(0, 2.0f, 0.0f, 0);
    Settle(0.05);
    EXPECT_EQ(Engine().GetFirstInstance()->GetVolumeFade().current, 1.0f);
    EXPECT_EQ(Engine().GetFirstInstance()->GetLastGain(), 2.0f);

    Engine().StopSound(kAllSounds, 0.0f);
    Engine().Sync();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Engine().GetLiveSourceCount(), 0);
    const double stopped = fixture_.Now();
    Settle(0.3);
    EXPECT_LT(fixture_.RmsBetween(stopped + 0.05, fixture_.Now()), 1e-4);
}

TEST_F(SoundEngineTest, StopWithAFadeEndsTheSoundWhenTheFadeEnds)
{
    fixture_.AddSoundFile("hum.wav.adpcm", AdpcmWaveBytes(MakeTone(1, 22050, 0.5, 220.0, 0.8), 256));
    const SoundParams loop = Looping();
    const uint32_t id = Engine().PlaySystemSound("hum.wav", &loop);
    Settle(0.3);
    Engine().StopSound(id, 0.8f);
    Settle(0.5);
    EXPECT_EQ(Count(), 1);
    Settle(0.4);
    EXPECT_EQ(Count(), 0);
}

// A PCM one-shot queues its only buffer at once: pausing it must not end it.
TEST_F(SoundEngineTest, PausingAOneShotWhoseLastBufferIsQueuedResumesLater)
{
    fixture_.AddSoundFile("click.wav", PcmWaveBytes(MakeTone(1, 22050, 0.6, 440.0, 0.8)));
    const uint32_t id = Engine().PlaySystemSound("click.wav");
    Settle(0.2);
    EXPECT_TRUE(console_.Contains("Playing WAV sound file. This is a real waste of precious RAM!"));
    ASSERT_EQ(Count(), 1);
    Engine().PauseSound(id, nullptr, 5);  // another channel: not this one
    Engine().PauseSound(id);
    const double paused = fixture_.Now();
    Settle(1.0);
    EXPECT_EQ(Count(), 1) << "the paused sound ended";
    EXPECT_LT(fixture_.RmsBetween(paused + 0.05, fixture_.Now()), 1e-4);
    Engine().ResumeSound(id);
    const double resumed = fixture_.Now();
    Settle(0.2);
    EXPECT_GT(fixture_.RmsBetween(resumed + 0.02, fixture_.Now()), 0.05);
    Settle(0.5);
    EXPECT_EQ(Count(), 0);
}

TEST_F(SoundEngineTest, SuspendAndResumeSilenceAndRestoreTheOutput)
{
    fixture_.AddSoundFile("hum.wav.adpcm", AdpcmWaveBytes(MakeTone(1, 22050, 0.5, 220.0, 0.8), 256));
    const SoundParams loop = Looping();
    Engine().PlaySystemSound("hum.wav", &loop);
    Settle(0.5);
    Engine().Suspend();
    Engine().Suspend();  // already suspended: nothing
    EXPECT_TRUE(Engine().IsSuspended());
    const double suspended = fixture_.Now();
    Settle(0.5);
    EXPECT_LT(fixture_.RmsBetween(suspended, fixture_.Now()), 1e-6);
    Engine().Resume();
    EXPECT_FALSE(Engine().IsSuspended());
    const double resumed = fixture_.Now();
    Settle(0.5);
    EXPECT_GT(fixture_.RmsBetween(resumed + 0.05, fixture_.Now()), 0.05);
}

// A suspend keeps the context usable: a one-shot playing at the suspend
// (PCM and MS-ADPCM) waits, plays its rest after the resume and ends with its
// source; one stopped while suspended is silent for good. Update cycles
// while suspended mistake nothing for a glitch.
TEST_F(SoundEngineTest, SuspendAndResumeLoseAndLeakNothingOfAOneShot)
{
    fixture_.AddSoundFile("click.wav", PcmWaveBytes(MakeTone(1, 22050, 0.6, 440.0, 0.8)));
    fixture_.AddSoundFile("boom.wav.adpcm", AdpcmWaveBytes(MakeTone(1, 22050, 0.6, 330.0, 0.8), 134));
    for (const char* name : {"click.wav", "boom.wav"}) {
        SCOPED_TRACE(name);
        Engine().PlaySystemSound(name);
        Settle(0.2);
        ASSERT_EQ(Count(), 1);
        ASSERT_EQ(Engine().GetLiveSourceCount(), 1);
        Engine().Suspend();
        const double suspended = fixture_.Now();
        Settle(1.0);
        EXPECT_EQ(Count(), 1) << "the one-shot ended while suspended";
        EXPECT_LT(fixture_.RmsBetween(suspended, fixture_.Now()), 1e-6);
        EXPECT_FALSE(console_.Contains("Glitch on sound source"));
        Engine().Resume();
        const double resumed = fixture_.Now();
        Settle(0.2);
        EXPECT_GT(fixture_.RmsBetween(resumed + 0.02, resumed + 0.2), 0.05) << "its rest did not play";
        Settle(0.6);
        EXPECT_EQ(Count(), 0);
        EXPECT_EQ(Engine().GetLiveSourceCount(), 0);

        // Stopped while suspended: gone, and nothing plays after the resume.
        Engine().PlaySystemSound(name);
        Settle(0.2);
        Engine().Suspend();
        Settle(0.1);
        Engine().StopSound(kAllSounds, 0.0f);
        Settle(0.1);
        EXPECT_EQ(Count(), 0);
        EXPECT_EQ(Engine().GetLiveSourceCount(), 0);
        Engine().Resume();
        const double after = fixture_.Now();
        Settle(0.6);
        // (openal-soft ends a stopped voice with a ramp of a few samples.)
        EXPECT_LT(fixture_.RmsBetween(after + 0.01, fixture_.Now()), 1e-4) << "a stopped sound played on";
    }
}

TEST_F(SoundEngineTest, PlayRequestsThatCreateNothingOrEndEarly)
{
    // Flag 16 replaces earlier flag-16 sounds and creates none.
    SoundParams system = Looping();
    system.Flags = SOUNDSTARTFLAG_IPHONEMP3;
    Engine().PlaySystemSound("a.wav", &system);
    Engine().Sync();
    EXPECT_EQ(Count(), 0);

    // Just loading: the file is loaded, nothing plays.
    fixture_.AddSoundFile("load.wav.adpcm", AdpcmWaveBytes(MakeTone(1, 22050, 0.2, 220.0, 0.5), 256));
    SoundParams justLoad;
    justLoad.Flags = SOUNDSTARTFLAG_JUSTLOAD;
    Engine().PlaySystemSound("load.wav", &justLoad);
    Settle(0.2);
    EXPECT_EQ(Count(), 0);
    Resource* loaded = gResourceManager.FindResource(RESOURCE_SOUND, "load.wav");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsLoaded());

    // Files of different formats cannot alternate.
    fixture_.AddSoundFile("b.ogg", std::vector<uint8_t>(64, 'x'));
    Engine().PlaySystemSound("load.wav;b.ogg");
    Settle(0.2);
    EXPECT_TRUE(console_.Contains("Cannot loop files of different format (load.wav vs b.ogg)"));
    EXPECT_EQ(Count(), 0);

    // A class outside 0..2 plays as SFX, with a line.
    SoundParams badClass;
    badClass.Class = 7;
    Engine().PlaySystemSound("load.wav", &badClass);
    Engine().Sync();
    EXPECT_TRUE(console_.Contains("Sound class out of range - 7 (load.wav)"));
    EXPECT_EQ(Engine().GetFirstInstance()->GetParams().Class, uint32_t(SOUNDCLASS_SFX));
    Engine().StopSound(kAllSounds, 0.0f);
    Engine().Sync();
}

TEST_F(SoundEngineTest, StreamsAreLimitedAndVoicesFollowTheVoiceLanguage)
{
    SoundParams music = Looping();
    music.Flags = SOUNDSTARTFLAG_STREAMED | SOUNDSTARTFLAG_MUSIC;
    for (int i = 0; i < 5; ++i)
        Engine().PlaySystemSound("music/missing.ogg", &music);
    Engine().Sync();
    EXPECT_EQ(console_.Count("Too many streamed sound sources [music/missing.ogg]"), 1);
    Settle(0.2);  // the four that opened find no file
    EXPECT_EQ(console_.Count("Unable to open sound file for streaming: music/missing.ogg"), 4);
    EXPECT_EQ(Count(), 0);

    // The caller's record is read, not changed.
    SoundParams params;
    Engine().PlayLocalizedVoice("Hello", &params);
    EXPECT_EQ(params.Flags, 0u);
    EXPECT_EQ(params.Class, 0u);
    Settle(0.2);
    EXPECT_TRUE(console_.Contains("Unable to open sound file for streaming: Voices/English/Hello.ogg"));
}

TEST_F(SoundEngineTest, DistantSoundsAreDroppedOrBecomeZombies)
{
    fixture_.AddSoundFile("hum.wav.adpcm", AdpcmWaveBytes(MakeTone(1, 22050, 0.5, 220.0, 0.8), 256));
    // Range R = 2 x full range = 20.
    SoundParams oneShot;
    oneShot.FullVolumeRange = 10.0f;
    auto* nearby = new EntitySoundProxy(At(34.0f, 0, 0));  // 1.7 R
    auto* far = new EntitySoundProxy(At(38.0f, 0, 0));     // 1.9 R
    auto* farImportant = new EntitySoundProxy(At(38.0f, 0, 0));
    PlaySoundOnProxy(nearby, "hum.wav", &oneShot);
    PlaySoundOnProxy(far, "hum.wav", &oneShot);
    SoundParams important = oneShot;
    important.Flags = SOUNDSTARTFLAG_IMPORTANT;
    PlaySoundOnProxy(farImportant, "hum.wav", &important);
    Settle(0.1);
    EXPECT_EQ(Count(), 2);

    // A looping sound whose listener walks away becomes a zombie, and is
    // rebuilt once the listener is back within 1.1 R.
    Engine().StopSound(kAllSounds, 0.0f);
    auto* looping = new EntitySoundProxy(At(20.0f, 0, 0));
    SoundParams loop = Looping();
    loop.FullVolumeRange = 10.0f;
    PlaySoundOnProxy(looping, "hum.wav", &loop);
    Settle(0.2);
    ASSERT_EQ(Count(), 1);
    EXPECT_FALSE(Engine().GetFirstInstance()->IsZombie());
    Engine().SetListener(At(-6.0f, 0, 0));  // 1.3 R
    Settle(0.1);
    ASSERT_EQ(Count(), 1);
    EXPECT_TRUE(Engine().GetFirstInstance()->IsZombie());
    Engine().SetListener(At(-3.0f, 0, 0));  // 1.15 R
    Settle(0.1);
    EXPECT_TRUE(Engine().GetFirstInstance()->IsZombie());
    Engine().LogActiveSoundInstances();
    Engine().SetListener(At(-1.0f, 0, 0));  // 1.05 R
    Settle(0.2);
    ASSERT_EQ(Count(), 1);
    EXPECT_FALSE(Engine().GetFirstInstance()->IsZombie());
    EXPECT_TRUE(console_.Contains("l:1 Zombie"));

    // Releasing the emitter fades its sounds out.
    for (EntitySoundProxy* proxy : {nearby, far, farImportant, looping})
        Engine().PostProxyCommand(SOUNDPROXY_RELEASE, &proxy, sizeof(proxy));
    Engine().Sync();
    EXPECT_TRUE(Engine().GetFirstInstance()->IsStopping());
    Settle(0.4);
    EXPECT_EQ(Count(), 0);
}

// A file shorter than one decode block, played three times: each play counts,
// and the three follow each other without a gap.
TEST_F(SoundEngineTest, LoopCountPlaysAShortFileExactlyThatOften)
{
    PcmSound tone = MakeTone(1, 22050, 2000.0 / 22050, 330.0, 0.8);  // 4 blocks of 500 samples
    fixture_.AddSoundFile("blip.wav.adpcm", AdpcmWaveBytes(tone, 256));
    SoundParams threeTimes;
    threeTimes.LoopCount = 3;
    Engine().PlaySystemSound("blip.wav", &threeTimes);
    Settle(1.0);
    EXPECT_EQ(Count(), 0);
    const std::vector<int16_t>& samples = fixture_.sink.samples;
    size_t first = 0;
    while (first < samples.size() && std::abs(samples[first]) < 1000)
        ++first;
    ASSERT_LT(first, samples.size());
    const double start = double(first / 2) / kLoopbackSampleRate;
    const double plays = 3 * 2000.0 / 22050;  // 0.272 s
    for (double t = start + 0.01; t + 0.02 < start + plays; t += 0.02)
        EXPECT_GT(fixture_.RmsBetween(t, t + 0.02), 0.05) << "a gap at " << (t - start) << " s";
    EXPECT_LT(fixture_.RmsBetween(start + plays + 0.01, start + plays + 0.2), 1e-4);
}

// On a stepped clock the capture is as long as the steps, whatever the wall
// clock did, and two runs of the same steps capture the same samples: loads
// finish within the step that needs them, and file choices do not depend on
// other threads.
TEST(SoundEngineSteppedClockTest, CaptureFollowsTheStepsAndRepeats)
{
    ConsoleCapture console;
    auto run = [](std::vector<int16_t>& samples) {
        SoundEngineFixture fixture(true);
        fixture.AddSoundFile("a.wav.adpcm", AdpcmWaveBytes(MakeTone(1, 22050, 0.3, 220.0, 0.5), 134));
        fixture.AddSoundFile("b.wav.adpcm", AdpcmWaveBytes(MakeTone(1, 22050, 0.2, 550.0, 0.5), 134));
        fixture.AddSoundFile("click.wav", PcmWaveBytes(MakeTone(1, 22050, 0.1, 880.0, 0.5)));
        SoundParams loop = Looping();
        fixture.engine.PlaySystemSound("a.wav;b.wav", &loop);
        // Without a step nothing moves, however long the wall clock runs.
        fixture.engine.PostUpdateNow();
        fixture.engine.Sync();
        EXPECT_TRUE(fixture.sink.samples.empty());
        for (int frame = 0; frame < 45; ++frame) {
            if (frame % 10 == 3)
                fixture.engine.PlaySystemSound("click.wav");
            fixture.engine.StepClock(1.0f / 15.0f);
        }
        fixture.engine.Stop();
        samples = fixture.sink.samples;
    };
    std::vector<int16_t> first;
    std::vector<int16_t> second;
    run(first);
    run(second);
    const double frames = 45 * Time::FromSeconds(1.0f / 15.0f).ToSecondsPrecise() * kLoopbackSampleRate;
    EXPECT_NEAR(double(first.size() / 2), frames, 1.0);
    EXPECT_GT(Rms(first, 0, first.size() / 2), 0.05);
    EXPECT_TRUE(first == second) << "two runs of the same steps captured different sound";
}

// A step longer than the two decode halves of a stream lasts (0.2 s against
// 2 x 93 ms of 44.1 kHz stereo) still refills it in time: no gap, no glitch.
TEST(SoundEngineSteppedClockTest, LongStepsKeepStreamsFed)
{
    ConsoleCapture console;
    SoundEngineFixture fixture(true);
    fixture.AddSoundFile("wide.wav.adpcm", AdpcmWaveBytes(MakeTone(2, 44100, 1.0, 220.0, 0.5), 140));
    const SoundParams loop = Looping();
    fixture.engine.PlaySystemSound("wide.wav", &loop);
    for (int frame = 0; frame < 15; ++frame)
        fixture.engine.StepClock(0.2f);
    fixture.engine.Stop();
    EXPECT_FALSE(console.Contains("Glitch on sound source"));
    const std::vector<int16_t>& samples = fixture.sink.samples;
    for (double t = 0.3; t + 0.05 < 3.0; t += 0.05)
        EXPECT_GT(Rms(samples, size_t(t * kLoopbackSampleRate), size_t(0.05 * kLoopbackSampleRate)), 0.05)
            << "a gap at " << t << " s";
}
