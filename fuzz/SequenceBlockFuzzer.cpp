// Scene sequence blocks (the SequenceSystem's properties, as the scene reader
// hands them over) and the sequence part of a checkpoint, read into the
// sequence system as the game reads them, with every engine and game action
// class registered. Input: u32 block length, the block, then the checkpoint
// bytes.
//
// An accepted block is run: every sequence is started, updated while the
// clock moves, skipped, queried and dumped; then the checkpoint bytes are
// restored, and every checkpoint the system writes restores again and
// writes the same bytes.
//
// Oracles: an accepted block survives its own round trip; a refused one
// leaves no sequences; a refused checkpoint leaves nothing running; a
// written checkpoint reads back to the same bytes.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "core/base/GameConsole.h"
#include "game/sequences/GameSequenceActions.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceClasses.h"
#include "sequences/SequenceSystem.h"

#include <string>

namespace {

class FuzzClock : public SequenceHost {
public:
    Time GetClockTime(bool gameplayClock) override { return gameplayClock ? gameplay : game; }
    void PauseGameplayClocks(bool) override {}
    Sequence* AskGameToStartSequence(const char*, bool) override { return nullptr; }

    Time game;
    Time gameplay;
};

FuzzClock gClock;

bool Restore(const uint8_t* data, size_t size)
{
    MemoryInputStream stream(data ? data : reinterpret_cast<const uint8_t*>(""), uint32_t(size));
    return gSequenceSystem.LoadState(stream);
}

// False when the state holds a name too long for a checkpoint (the save is
// then refused, as the game's would be).
bool Checkpoint(std::string& state)
{
    MemoryOutputStream stream;
    const bool saved = gSequenceSystem.SaveState(stream);
    state.assign(reinterpret_cast<const char*>(stream.GetData()), stream.GetLength());
    return saved;
}

void CheckRestoresToItself(const std::string& state)
{
    FUZZ_CHECK(Restore(reinterpret_cast<const uint8_t*>(state.data()), state.size()));
    std::string again;
    FUZZ_CHECK(Checkpoint(again));
    FUZZ_CHECK(again == state);
}

void RunSequences(const uint8_t* checkpoint, size_t checkpointSize)
{
    SequenceSystem& system = gSequenceSystem;
    for (int s = 0; s < system.GetSequenceCount(); ++s)
        system.StartSequence(system.GetSequenceName(s), (s & 1) != 0, true);
    for (int step = 0; step < 12; ++step) {
        gClock.game += Time::FromSeconds(0.25 * step);
        gClock.gameplay += Time::FromSeconds(0.125 * step);
        if (step == 5)
            system.Skip();
        system.Update();
        system.IsSkippable();
        system.CanSaveGame(step == 3);
    }
    for (int s = -1; s <= system.GetSequenceCount(); ++s) {
        for (int t = -1; t <= system.GetTracksCount(s) && t < 8; ++t) {
            system.GetTrackName(s, t);
            for (int a = -1; a <= system.GetActionsCount(s, t) && a < 8; ++a) {
                system.GetActionName(s, t, a);
                for (int p = -1; p <= system.GetParamCount(s, t, a); ++p) {
                    system.GetParamName(s, t, a, p);
                    system.GetParamType(s, t, a, p);
                    system.GetBoolParamValue(s, t, a, p);
                    system.GetIntParamValue(s, t, a, p);
                    system.GetFloatParamValue(s, t, a, p);
                    system.GetStringParamValue(s, t, a, p);
                }
            }
        }
    }
    system.Log(SEVERITY_INFO, CHANNEL_DATA);

    std::string written;
    const bool saved = Checkpoint(written);
    if (!Restore(checkpoint, checkpointSize))
        FUZZ_CHECK(system.GetRunningCount() == 0);
    // Whatever runs now (the restored state, or nothing) writes a checkpoint
    // that restores to the same bytes; so does the one written above.
    std::string now;
    if (Checkpoint(now))
        CheckRestoresToItself(now);
    if (saved)
        CheckRestoresToItself(written);
    system.Update();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterSequenceClasses();
    RegisterGameSequenceActions();
    fuzzsupport::StartQuietEngine();
    gSequenceSystem.SetHost(&gClock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InputCursor input(data, size);
    size_t blockSize = 0;
    const uint8_t* block = input.TakeBytes(input.TakeU32(), blockSize);
    size_t checkpointSize = 0;
    const uint8_t* checkpoint = input.Rest(checkpointSize);

    gClock.game = Time::FromSeconds(10.0);
    gClock.gameplay = Time::FromSeconds(5.0);
    if (gSequenceSystem.ReadSceneSequences(block ? block : reinterpret_cast<const uint8_t*>(""), uint32_t(blockSize))) {
        fuzzsupport::CheckRoundTrip(gSequenceSystem, 0);
        RunSequences(checkpoint, checkpointSize);
    } else {
        FUZZ_CHECK(gSequenceSystem.GetSequenceCount() == 0);
    }
    gSequenceSystem.Clear();
    return 0;
}
