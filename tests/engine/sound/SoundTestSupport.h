#pragma once
// Helpers of the sound tests: test tones, sox as the independent reference,
// and a sound engine on a loopback device whose clock the test moves.

#include "SoundCooking.h"
#include "engine/core/files/TestSupport.h"
#include "sound/AudioDevice.h"
#include "sound/SoundEngine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

// A tone of frequency hz (channel c an octave up per channel), amplitude 0..1.
PcmSound MakeTone(uint16_t channels, uint32_t sampleRate, double seconds, double hz, double amplitude);
// A whole file in memory as the engine would read it: PCM WAV, MS-ADPCM WAV.
std::vector<uint8_t> PcmWaveBytes(const PcmSound& sound);
std::vector<uint8_t> AdpcmWaveBytes(const PcmSound& sound, uint16_t blockAlign);
std::string AsString(const std::vector<uint8_t>& bytes);

// sox: found on the PATH, or the test skips.
bool HaveSox();
// Runs sox with the arguments; true when it exited 0.
bool RunSox(const std::string& arguments);
// sox's decoding of a file into 16-bit samples.
std::vector<int16_t> SoxDecode(const std::string& path);

// Root mean square of interleaved stereo frames [first, first + count), 0..1.
double Rms(const std::vector<int16_t>& stereo, size_t firstFrame, size_t frameCount);

// The clock of the engine under test: seconds since its start, moved by the test.
void SetTestClock(double seconds);
Time TestClock();

// A SoundEngine rendering into memory, with the ResourceManager loading
// sounds from a scratch "sounds" mount. With steppedClock the engine's time
// moves only by StepClock.
class SoundEngineFixture {
public:
    explicit SoundEngineFixture(bool steppedClock = false);
    ~SoundEngineFixture();

    // Writes a file into the "sounds" mount.
    void AddSoundFile(const std::string& name, const std::vector<uint8_t>& bytes);
    // Moves the clock to seconds, runs an update cycle and waits for it.
    void RunUntil(double seconds);
    // Steps of 30 ms up to seconds.
    void StepUntil(double seconds);
    double Now() const { return now_; }
    // The captured frames from seconds a to b.
    double RmsBetween(double a, double b) const;

    SoundEngine engine;
    MemoryAudioSink sink;
    testsupport::ScratchFolder scratch;

private:
    double now_ = 0.0;
};

}  // namespace soundtest
