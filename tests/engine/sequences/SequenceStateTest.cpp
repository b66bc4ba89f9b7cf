// The bytes the sequence system reads: a scene's sequence block and the
// sequence part of a checkpoint.

#include "engine/sequences/SequenceTestSupport.h"

#include "engine/core/files/TestSupport.h"

#include "core/files/MemoryStreams.h"

#include <cstring>

using namespace sequencetest;

namespace {

using Bytes = std::vector<uint8_t>;
using Expected = std::vector<std::string>;

class SequenceStateTest : public SequenceTest {};

// --- scene blocks -------------------------------------------------------------------------------

void AppendU32(Bytes& bytes, uint32_t value)
{
    const auto* at = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), at, at + 4);
}

// A sequence block written by hand: the "Sequences" list with its entries
// in the given order (null for a null entry), as a scene file holds it.
Bytes Block(std::initializer_list<Sequence*> sequences)
{
    Bytes bytes;
    AppendU32(bytes, uint32_t(sequences.size()));
    for (Sequence* sequence : sequences) {
        bytes.push_back(sequence ? 1 : 0);
        if (!sequence)
            continue;
        const uint32_t size = sequence->SerializeToBuffer(nullptr, 0);
        const size_t at = bytes.size();
        bytes.resize(at + size);
        sequence->SerializeToBuffer(bytes.data() + at, 0);
        delete sequence;
    }
    return bytes;
}

// Replaces the nth occurrence (0 first) of a text in the bytes by another of the same length.
void ReplaceText(Bytes& bytes, const std::string& from, const std::string& to, int nth)
{
    ASSERT_EQ(from.size(), to.size());
    for (size_t at = 0; at + from.size() <= bytes.size(); ++at) {
        if (std::memcmp(bytes.data() + at, from.data(), from.size()) == 0 && nth-- == 0) {
            std::memcpy(bytes.data() + at, to.data(), to.size());
            return;
        }
    }
    FAIL() << "no occurrence of " << from;
}

TEST_F(SequenceStateTest, SceneBlockIsSortedByNameAndLosesItsNullEntries)
{
    const Bytes block =
        Block({MakeSequence("Zulu", {MakeTrack({Probe("z")})}), nullptr,
               MakeSequence("middle", {MakeTrack({Probe("m")})}), MakeSequence("alpha", {MakeTrack({Probe("a")})})});
    testsupport::ConsoleCapture console;
    ASSERT_TRUE(gSequenceSystem.ReadSceneSequences(block.data(), uint32_t(block.size())));
    ASSERT_EQ(gSequenceSystem.GetSequenceCount(), 3);
    EXPECT_STREQ(gSequenceSystem.GetSequenceName(0), "alpha");
    EXPECT_STREQ(gSequenceSystem.GetSequenceName(1), "middle");
    EXPECT_STREQ(gSequenceSystem.GetSequenceName(2), "Zulu");
    EXPECT_NE(gSequenceSystem.FindSequence("ZULU"), nullptr) << "a binary search needs the sorted order";
    EXPECT_TRUE(console.Contains("1 empty entries of the scene's sequences were dropped"));
}

TEST_F(SequenceStateTest, NullActionEntriesAreDroppedAtLoad)
{
    // A track whose second action entry is null (marker 0).
    Bytes block = Block({MakeSequence("S", {MakeTrack({Probe("a"), Probe("b")})})});
    const std::string name = "SequenceActionTestProbe";
    size_t second = 0;
    for (size_t at = 0, seen = 0; at + name.size() <= block.size(); ++at)
        if (std::memcmp(block.data() + at, name.data(), name.size()) == 0 && seen++ == 1)
            second = at;
    ASSERT_NE(second, 0u);
    // The second entry becomes a null marker: its marker byte sits just
    // before its class name, and after its data come the sequence's last
    // four properties (a bool, an empty name, a bool, an empty name).
    const size_t marker = second - 1;
    Bytes nulled(block.begin(), block.begin() + long(marker));
    nulled.push_back(0);
    nulled.insert(nulled.end(), block.end() - 4, block.end());
    ASSERT_TRUE(gSequenceSystem.ReadSceneSequences(nulled.data(), uint32_t(nulled.size())));
    EXPECT_EQ(gSequenceSystem.GetActionsCount(0, 0), 1);
    gSequenceSystem.StartSequence("S", false, true);
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(), (Expected{"begin a", "tick a 0.00 1.00", "end a"}));
}

TEST_F(SequenceStateTest, UnknownActionClassBetweenTwoKnownOnesRefusesTheWholeBlock)
{
    // The unknown entry's data has no length: reading on from its name would
    // take its properties for the next entry. The block is refused instead.
    Add(MakeSequence("Old", {MakeTrack({Probe("old")})}));
    Bytes block = Block({MakeSequence("S", {MakeTrack({Probe("first"), Probe("second"), Probe("third")})})});
    ReplaceText(block, "SequenceActionTestProbe", "SequenceActionTestPrxbe", 1);
    testsupport::ConsoleCapture console;
    EXPECT_FALSE(gSequenceSystem.ReadSceneSequences(block.data(), uint32_t(block.size())));
    EXPECT_TRUE(console.Contains("Class factory cannot create an object of class SequenceActionTestPrxbe."));
    EXPECT_TRUE(console.Contains("the scene's sequence block (" + std::to_string(block.size()) + " bytes) is refused"));
    EXPECT_EQ(gSequenceSystem.GetSequenceCount(), 0) << "nothing half-read stays";
    EXPECT_EQ(gSequenceSystem.StartSequence("S", false, false), nullptr);
}

TEST_F(SequenceStateTest, CutBlocksAndTrailingBytesAreRefused)
{
    const Bytes block = Block({MakeSequence("S", {MakeTrack({Probe("a", 1.0f), Probe("b")})}, true)});
    for (size_t length = 0; length < block.size(); ++length) {
        const Bytes cut(block.begin(), block.begin() + long(length));
        EXPECT_FALSE(gSequenceSystem.ReadSceneSequences(cut.data(), uint32_t(cut.size()))) << length;
        EXPECT_EQ(gSequenceSystem.GetSequenceCount(), 0) << length;
    }
    Bytes longer = block;
    longer.push_back(7);
    EXPECT_FALSE(gSequenceSystem.ReadSceneSequences(longer.data(), uint32_t(longer.size())));
    ASSERT_TRUE(gSequenceSystem.ReadSceneSequences(block.data(), uint32_t(block.size())));
    EXPECT_EQ(gSequenceSystem.GetActionsCount(0, 0), 2);
    EXPECT_TRUE(gSequenceSystem.FindSequence("S")->IsSkippable());
}

TEST_F(SequenceStateTest, ReadingABlockEmptiesTheRunningListAndTheGlobals)
{
    Add(MakeSequence("Old", {MakeTrack({Probe("old", 5.0f)})}));
    gSequenceSystem.StartSequence("Old", false, true);
    gSequenceSystem.Update();
    gSequenceSystem.RaiseGlobalSemaphore("G");
    gSequenceSystem.IncreaseGlobalCountingSemaphore("C", 2);
    const Bytes block = Block({MakeSequence("New", {MakeTrack({Probe("new")})})});
    Calls().clear();
    ASSERT_TRUE(gSequenceSystem.ReadSceneSequences(block.data(), uint32_t(block.size())));
    EXPECT_TRUE(Calls().empty()) << "no action is called";
    EXPECT_EQ(gSequenceSystem.GetRunningCount(), 0);
    EXPECT_FALSE(gSequenceSystem.IsGlobalSemaphoreRaised("G"));
    EXPECT_EQ(gSequenceSystem.GetGlobalCountingSemaphore("C"), 0);
    EXPECT_EQ(gSequenceSystem.FindSequence("Old"), nullptr);
}

// --- checkpoints --------------------------------------------------------------------------------

Bytes Save()
{
    MemoryOutputStream stream;
    EXPECT_TRUE(gSequenceSystem.SaveState(stream));
    return Bytes(stream.GetData(), stream.GetData() + stream.GetLength());
}

bool Load(const Bytes& bytes)
{
    MemoryInputStream stream(bytes.data(), uint32_t(bytes.size()));
    return gSequenceSystem.LoadState(stream);
}

class SequenceCheckpointTest : public SequenceStateTest {
protected:
    // Two running sequences (one on the gameplay clock), local and global
    // semaphores, a counting semaphore at 3, actions part-way through.
    void SetUpRunningState()
    {
        Add(MakeSequence("Alpha", {MakeTrack({Probe("a1", 1.0f), Probe("a2", 4.0f)}), MakeTrack({})}));
        Add(MakeSequence("Beta", {MakeTrack({Probe("b1", 10.0f)}), MakeTrack({Probe("b2", 0.5f), Probe("b3")})}));
        Add(MakeSequence("Idle", {MakeTrack({Probe("i", 5.0f)})}));
        gSequenceSystem.StartSequence("Beta", true, true);
        gSequenceSystem.StartSequence("Alpha", false, true);
        gSequenceSystem.Update();
        host_.Advance(2.5);
        gSequenceSystem.Update();  // a1 ends, a2 begins
        host_.Advance(1.5);
        gSequenceSystem.Update();  // a2 is 1.5 s in, b1 4 s
        gSequenceSystem.FindSequence("Beta")->RaiseSemaphore("Local");
        gSequenceSystem.RaiseGlobalSemaphore("Global");
        for (int i = 0; i < 3; ++i)
            gSequenceSystem.IncreaseGlobalCountingSemaphore("Count", 1);
    }
};

TEST_F(SequenceCheckpointTest, SaveRestoreSaveGivesTheSameBytesAndTheRunGoesOnWhereItWas)
{
    SetUpRunningState();
    const Bytes saved = Save();

    gSequenceSystem.StopAllSequences(true, false, nullptr);
    gSequenceSystem.StartSequence("Idle", false, true);
    gSequenceSystem.Update();
    Calls().clear();
    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(Calls(), (Expected{"abort i"})) << "restoring stops what runs and begins nothing";
    EXPECT_EQ(Save(), saved);

    ASSERT_EQ(gSequenceSystem.GetRunningCount(), 2);
    EXPECT_STREQ(gSequenceSystem.GetRunning(0)->GetName().Get(), "Beta");
    EXPECT_TRUE(gSequenceSystem.GetRunning(0)->UsesGameplayClock());
    EXPECT_TRUE(gSequenceSystem.GetRunning(0)->IsSemaphoreRaised("Local"));
    EXPECT_TRUE(gSequenceSystem.IsGlobalSemaphoreRaised("Global"));
    EXPECT_EQ(gSequenceSystem.GetGlobalCountingSemaphore("Count"), 3);

    // a2 had 2.5 of its 4 s left: it ends 2.5 s later, not before.
    Calls().clear();
    host_.Advance(2.1);
    gSequenceSystem.Update();
    host_.Advance(0.4);
    gSequenceSystem.Update();
    EXPECT_EQ(Calls(),
              (Expected{"tick b1 6.10 0.61", "tick a2 3.60 0.90", "tick b1 6.50 0.65", "tick a2 4.00 1.00", "end a2"}));
}

TEST_F(SequenceCheckpointTest, CheckpointThatDoesNotFitIsRefusedWhole)
{
    Add(MakeSequence("S", {MakeTrack({Probe("s", 5.0f)})}));
    gSequenceSystem.StartSequence("S", false, true);
    gSequenceSystem.Update();
    const Bytes valid = Save();
    // u32 count, u32 index, i32 running, u8 clock, u32 local count, i32 track
    // position, f32 seconds, u32 global count, u32 counter count.
    ASSERT_EQ(valid.size(), 33u);
    auto patched = [&](size_t offset, uint32_t value) {
        Bytes bytes = valid;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    auto withLocalName = [&](uint32_t length) {
        Bytes bytes(valid.begin(), valid.begin() + 13);
        AppendU32(bytes, 1);
        AppendU32(bytes, length);
        bytes.insert(bytes.end(), length, 'x');
        bytes.insert(bytes.end(), valid.begin() + 17, valid.end());
        return bytes;
    };
    Bytes twice = valid;
    twice.insert(twice.begin() + 25, valid.begin() + 4, valid.begin() + 25);  // the entry again
    std::memcpy(twice.data(), "\x02\0\0\0", 4);
    Bytes infiniteTime = valid;
    const float notANumber = __builtin_nanf("");
    std::memcpy(infiniteTime.data() + 21, &notANumber, 4);

    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"index past the list", patched(4, 1), "sequence index 1 is not below the 1 loaded sequences"},
        {"listed twice", twice, "sequence S is listed twice"},
        {"not running", patched(8, 0), "is listed as running with the flag 0"},
        {"track past its end", patched(17, 2), "track 0 of S is at 2 of 1 actions"},
        {"track before its start", patched(17, uint32_t(-2)), "track 0 of S is at -2 of 1 actions"},
        {"name too long", withLocalName(2048), "a name of 2048 bytes is longer than 2047"},
        {"stream shifted by a local semaphore", patched(13, 1), "the counting semaphore count is cut"},
        {"count beyond the stream", patched(0, 1000), "the running sequence count 1000 is more than"},
        {"action time not a number", infiniteTime, "the state of action 0 of track 0 of S does not read"},
    };
    for (const Case& c : cases) {
        testsupport::ConsoleCapture console;
        gSequenceSystem.RaiseGlobalSemaphore("Before");
        EXPECT_FALSE(Load(c.bytes)) << c.what;
        EXPECT_TRUE(console.Contains(c.message)) << c.what << ": " << console.Matching("refused");
        EXPECT_EQ(gSequenceSystem.GetRunningCount(), 0) << c.what;
        EXPECT_FALSE(gSequenceSystem.IsGlobalSemaphoreRaised("Before")) << c.what;
    }
    // The longest name that fits is read.
    ASSERT_TRUE(Load(withLocalName(2047)));
    EXPECT_EQ(gSequenceSystem.GetRunning(0)->GetRaisedSemaphores()[0].Length(), 2047u);
    // Every cut of a valid checkpoint is refused.
    for (size_t length = 0; length < valid.size(); ++length)
        EXPECT_FALSE(Load(Bytes(valid.begin(), valid.begin() + long(length)))) << length;
    EXPECT_TRUE(Load(valid));
}

}  // namespace
