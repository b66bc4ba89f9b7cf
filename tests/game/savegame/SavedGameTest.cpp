// The saved game's container: the header reader refuses every cut and every
// length beyond the bytes; a save stored and loaded again is the same; a
// file cut or damaged on disk is refused with a line; the choice between the
// local save and the cloud's copy by their stamps (local newer, cloud newer,
// equal, damaged, missing); later saves count on from the newest stamp.

#include "../../engine/core/files/TestSupport.h"

#include "game/savegame/SavedGame.h"

#include "core/base/Memory.h"
#include "core/cloud/CloudStorage.h"
#include "core/cloud/MemoryKeyValueStore.h"
#include "core/config/GameConfig.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using namespace testsupport;

namespace {

// The version that both the built saves and the reader use by default; the refusal cases change it
// on one side only.
constexpr uint32_t kVersion = 0x13572468u;

void Word(std::string& bytes, uint32_t value)
{
    // Appends the four bytes as they lie in memory, so the length fields have the machine's own
    // byte order.
    bytes.append(reinterpret_cast<const char*>(&value), 4);
}

// A save of the given mode: scene, a session of sessionBytes, blocks.
std::string MakeSave(uint32_t mode, const std::string& scene = "DemoMission", uint32_t sessionBytes = 6,
                     const std::string& blocks = std::string(40, '\x02'), uint32_t version = kVersion)
{
    std::string bytes;
    Word(bytes, version);
    Word(bytes, mode);
    // A save of this mode ends after version and mode, eight bytes in all; the other arguments are
    // ignored.
    if (mode == SAVEDGAME_NONE)
        return bytes;
    Word(bytes, uint32_t(scene.size()));
    bytes += scene;
    // This word counts only the session bytes after it, whereas the parsed header's sessionBytes
    // includes the word itself: 6 here reads back as 10.
    Word(bytes, sessionBytes);
    bytes += std::string(sessionBytes, '\x01');
    // Only a checkpoint carries blocks; for other modes the argument is dropped and the save ends
    // with the session.
    return mode == SAVEDGAME_CHECKPOINT ? bytes + blocks : bytes;
}

// Parses with the tests' own version; reason may be left null when a test only needs the verdict.
bool Parse(const std::string& bytes, SavedGameHeader& header, const char** reason = nullptr)
{
    return ParseSavedGameHeader(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), kVersion,
                                header, reason);
}

std::string BufferOf(const SavedGame& saved)
{
    // Copies by count rather than up to a terminator, because saves contain zero bytes.
    const DynArray<uint8_t>& buffer = saved.GetBuffer();
    return std::string(reinterpret_cast<const char*>(buffer.Data()), size_t(buffer.Count()));
}

TEST(SavedGameHeaderTest, ReadsEachModeAndRefusesEveryCutAndOverlongLength)
{
    SavedGameHeader header;
    ASSERT_TRUE(Parse(MakeSave(SAVEDGAME_NONE), header));
    EXPECT_EQ(header.mode, uint32_t(SAVEDGAME_NONE));

    const std::string start = MakeSave(SAVEDGAME_LEVEL_START);
    ASSERT_TRUE(Parse(start, header));
    EXPECT_STREQ(header.scene.c_str(), "DemoMission");
    // Version and mode take 8 bytes, the scene length 4 and "DemoMission" 11, so the session
    // starts at 23, on its length word.
    EXPECT_EQ(header.sessionOffset, 8u + 4u + 11u);
    EXPECT_EQ(header.sessionBytes, 4u + 6u);
    // Without blocks the offset equals the size: 23 + 10 = 33.
    EXPECT_EQ(header.blocksOffset, uint32_t(start.size()));

    const std::string checkpoint = MakeSave(SAVEDGAME_CHECKPOINT);
    ASSERT_TRUE(Parse(checkpoint, header));
    // The same 33 bytes come before the 40 bytes of blocks, so a cut at exactly 33 leaves a
    // checkpoint whose blocks are empty.
    EXPECT_EQ(header.blocksOffset, uint32_t(checkpoint.size() - 40));
    // Every cut through the header, the scene or the session, and a
    // checkpoint with no blocks at all, is refused.
    for (size_t cut = 0; cut <= header.blocksOffset; ++cut)
        EXPECT_FALSE(Parse(checkpoint.substr(0, cut), header)) << "cut at " << cut;

    struct Case {
        const char* what;
        std::string bytes;
    };
    // One byte over the longest scene name accepted; the last check of this test takes 1023, which
    // pins the limit from both sides.
    std::string longScene = MakeSave(SAVEDGAME_LEVEL_START, std::string(1024, 'a'));
    std::string sessionBeyond = MakeSave(SAVEDGAME_LEVEL_START);
    // Index 23 is the low byte of the session length on a little-endian machine, so the claim
    // overruns the save by a single byte.
    sessionBeyond[8 + 4 + 11] = '\x07';  // claims 7 bytes, holds 6
    std::string huge = MakeSave(SAVEDGAME_LEVEL_START);
    // Index 8 is the scene length. Added to the offset 12 in 32 bits, 0xFFFFFFFF would wrap round
    // to 11, so a bounds check by plain addition would let it through.
    std::memset(&huge[8], 0xFF, 4);  // a scene length of 4 GB
    const Case refused[] = {
        {"another version", MakeSave(SAVEDGAME_LEVEL_START, "DemoMission", 6, "", kVersion + 1)},
        {"unknown mode", MakeSave(3)},
        {"scene of 1024 bytes", longScene},
        {"scene length beyond the bytes", huge},
        {"session beyond the bytes", sessionBeyond},
    };
    for (const Case& c : refused) {
        // Reset for each case, so a reason left by an earlier refusal can't satisfy the check
        // below.
        const char* reason = nullptr;
        EXPECT_FALSE(Parse(c.bytes, header, &reason)) << c.what;
        EXPECT_NE(reason, nullptr) << c.what;
    }
    EXPECT_TRUE(Parse(MakeSave(SAVEDGAME_LEVEL_START, std::string(1023, 'a')), header));
}

TEST(SavedGameLevelTest, ALevelStartSaveNamesALevelOfTheChainOrNothing)
{
    // Stands for no unlocked trial. Taken as an ordinary upper limit it would let every trial
    // level pass, yet the table expects 0 for it.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    const struct Case {
        const char* what;
        // levels is the length of the chain, and an expected 0 means that no level is named. The
        // unlocked trial caps chain 1 only downwards: level 4 with 2 unlocked gives 2, while level
        // 1 stays 1.
        uint32_t chain, level, levels, unlockedTrials, expected;
    } cases[] = {
        {"campaign level", 0, 2, 12, kNone, 2},
        {"past the chain's end", 0, 13, 12, kNone, 0},
        {"level 0", 0, 0, 12, kNone, 0},
        {"chain 5 counts as 0", 5, 3, 12, kNone, 3},
        {"trial lowered to the unlocked one", 1, 4, 6, 2, 2},
        {"trial below the unlocked one", 1, 1, 6, 2, 1},
        {"trial with nothing unlocked", 1, 1, 6, kNone, 0},
        {"trial with level 0 unlocked", 1, 1, 6, 0, 0},
        {"an empty chain", 2, 1, 0, kNone, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelNumberToSave(c.chain, c.level, c.levels, c.unlockedTrials), c.expected) << c.what;
}

// Readability is decided before the stamps: a damaged copy with stamp 9 loses to a readable one
// with stamp 4. On equal stamps the cloud's copy is taken.
TEST(SavedGameChoiceTest, TheReadableCopyWithTheLargerStampWins)
{
    struct Case {
        const char* what;
        // The initialisers below give, in order, whether the copy exists, whether it is readable,
        // and its stamp.
        SavedGameCopy local;
        SavedGameCopy cloud;
        SavedGameSource expected;
    };
    const Case cases[] = {
        {"local newer", {true, true, 5}, {true, true, 4}, SAVEDGAME_FROM_LOCAL},
        {"cloud newer", {true, true, 4}, {true, true, 5}, SAVEDGAME_FROM_CLOUD},
        {"equal", {true, true, 4}, {true, true, 4}, SAVEDGAME_FROM_CLOUD},
        {"cloud damaged and newer", {true, true, 4}, {true, false, 9}, SAVEDGAME_FROM_LOCAL},
        {"local damaged and newer", {true, false, 9}, {true, true, 4}, SAVEDGAME_FROM_CLOUD},
        {"no cloud copy", {true, true, 1}, {false, false, 0}, SAVEDGAME_FROM_LOCAL},
        {"no local save", {false, false, 0}, {true, true, 1}, SAVEDGAME_FROM_CLOUD},
        {"both damaged", {true, false, 1}, {true, false, 2}, SAVEDGAME_FROM_NOTHING},
        {"nothing", {}, {}, SAVEDGAME_FROM_NOTHING},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseSavedGameCopy(c.local, c.cloud), c.expected) << c.what;
}

// Runs each test against a scratch folder mounted as "project" and an in-memory cloud store, so
// the file and the cloud copy can be changed or removed independently.
class SavedGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileSystem::MountDirectory("project", scratch_.Path().c_str()));
        SetCloudKeyValueStore(&store_);
        SetCloudSettings(&settings_);
    }
    void TearDown() override
    {
        // The cloud code holds pointers to this fixture's members, so they are withdrawn before
        // the members are destroyed.
        SetCloudSettings(nullptr);
        SetCloudKeyValueStore(nullptr);
        FileSystem::UnmountAll();
    }
    // Stores a save from another game on this documents folder or device.
    void StoreLocalOnly(const std::string& bytes)
    {
        // With the cloud off, the store below reaches only the file and leaves the cloud copy and
        // its stamp alone.
        settings_.SetCloudEnabled(false);
        SavedGame other(kVersion);
        // Loading first picks up the stamp already in the file, so repeated calls count 1, 2, 3
        // instead of starting again at 1.
        other.Load();
        EXPECT_TRUE(other.Store(bytes.data(), uint32_t(bytes.size())));
        settings_.SetCloudEnabled(true);
    }
    // Another device's copy in the cloud with its stamp.
    void PutInCloud(const std::string& bytes, uint64_t stamp)
    {
        // The save and its stamp lie under separate keys, so a test can pair damaged bytes with
        // any stamp.
        ASSERT_TRUE(SetDataForKey(SavedGame::kCloudKey, bytes.data(), uint32_t(bytes.size()), true));
        ASSERT_TRUE(SetDataForKey(SavedGame::kCloudStampKey, &stamp, sizeof(stamp), false));
    }

    ScratchFolder scratch_;
    MemoryKeyValueStore store_;
    GameConfig settings_;
    ConsoleCapture console_;
};

TEST_F(SavedGameTest, AStoredSaveLoadsBackFromTheFileAndTheCloud)
{
    const std::string save = MakeSave(SAVEDGAME_CHECKPOINT);
    SavedGame saved(kVersion);
    ASSERT_TRUE(saved.Store(save.data(), uint32_t(save.size())));
    // With nothing stored before, counting starts at 1.
    EXPECT_EQ(saved.GetStamp(), 1u);
    EXPECT_TRUE(HostPathExists(scratch_ / "SavedGame.bin"));

    SavedGame again(kVersion);
    // The one store wrote both copies with the same stamp, and a tie goes to the cloud.
    EXPECT_EQ(again.Load(), SAVEDGAME_FROM_CLOUD);
    EXPECT_EQ(BufferOf(again), save);
    // Emptying the store leaves the file as the only copy, which proves that it was written too.
    store_.values.clear();
    EXPECT_EQ(again.Load(), SAVEDGAME_FROM_LOCAL);
    EXPECT_EQ(BufferOf(again), save);
    SavedGameHeader header;
    ASSERT_TRUE(again.ReadHeader(header));
    EXPECT_EQ(header.mode, uint32_t(SAVEDGAME_CHECKPOINT));

    // Erasing writes the eight-byte header of mode 0: nothing to continue, but a save.
    const std::string erased = MakeSave(SAVEDGAME_NONE);
    ASSERT_TRUE(again.Store(erased.data(), uint32_t(erased.size())));
    SavedGame third(kVersion);
    third.Load();
    ASSERT_TRUE(third.ReadHeader(header));
    EXPECT_EQ(header.mode, uint32_t(SAVEDGAME_NONE));
    // Two words, version and mode, are the entire save.
    EXPECT_EQ(third.GetBuffer().Count(), 8);
}

TEST_F(SavedGameTest, ACutOrDamagedFileIsRefusedWithALine)
{
    // Otherwise an intact cloud copy would be loaded in place of the damaged file and hide the
    // refusal.
    settings_.SetCloudEnabled(false);
    const std::string save = MakeSave(SAVEDGAME_CHECKPOINT);
    SavedGame saved(kVersion);
    ASSERT_TRUE(saved.Store(save.data(), uint32_t(save.size())));
    const std::string file = ReadHostFile(scratch_ / "SavedGame.bin");
    // The file holds more than the save's own bytes, so the cuts below also run through what the
    // container adds.
    ASSERT_GT(file.size(), save.size());
    // Cut 0 leaves an empty file, which must still be reported as damaged, not passed over as if
    // no save existed.
    for (size_t cut = 0; cut < file.size(); ++cut) {
        WriteHostFile(scratch_ / "SavedGame.bin", file.substr(0, cut));
        // Cleared for each cut, so the line found below was written by this load.
        console_.Clear();
        SavedGame loaded(kVersion);
        EXPECT_EQ(loaded.Load(), SAVEDGAME_FROM_NOTHING) << "cut at " << cut;
        EXPECT_EQ(loaded.GetBuffer().Count(), 0) << "cut at " << cut;
        EXPECT_TRUE(console_.Contains("SavedGame: the local save is damaged")) << "cut at " << cut;
    }
    std::string flipped = file;
    // Flips one bit near the end and keeps the length, so a size check alone can't notice the
    // damage.
    flipped[flipped.size() - 3] ^= 0x40;
    WriteHostFile(scratch_ / "SavedGame.bin", flipped);
    SavedGame loaded(kVersion);
    EXPECT_EQ(loaded.Load(), SAVEDGAME_FROM_NOTHING);
    // A save of an older build reads as nothing saved, and is named so.
    WriteHostFile(scratch_ / "SavedGame.bin", file);
    console_.Clear();
    // The file is whole again and only the reader's version differs, so the refusal must come from
    // the version.
    SavedGame newer(kVersion + 1);
    EXPECT_EQ(newer.Load(), SAVEDGAME_FROM_NOTHING);
    EXPECT_TRUE(console_.Contains("written by another version"));
}

TEST_F(SavedGameTest, TheNewerCopyWinsAndAStaleOrDamagedCloudCopyNeverReplacesTheLocalSave)
{
    const std::string local = MakeSave(SAVEDGAME_CHECKPOINT, "LocalScene");
    const std::string cloud = MakeSave(SAVEDGAME_CHECKPOINT, "CloudScene");
    struct Case {
        const char* what;
        // Each local store raises the stamp by one, so this count is also the stamp the local save
        // ends up with.
        uint64_t localStamps;  // saves stored on this device
        std::string cloudBytes;
        uint64_t cloudStamp;
        SavedGameSource expected;
        const char* scene;
    };
    // The cut at 17 bytes falls inside the scene name: 12 bytes come before it, and 5 of its 10
    // letters remain. Both unusable copies carry stamp 9 against the local 3, so choosing by stamp
    // alone would pick them.
    const Case cases[] = {
        {"local newer", 3, cloud, 2, SAVEDGAME_FROM_LOCAL, "LocalScene"},
        {"cloud newer", 3, cloud, 4, SAVEDGAME_FROM_CLOUD, "CloudScene"},
        {"equal", 3, cloud, 3, SAVEDGAME_FROM_CLOUD, "CloudScene"},
        {"cloud damaged", 3, cloud.substr(0, 17), 9, SAVEDGAME_FROM_LOCAL, "LocalScene"},
        {"cloud of another version", 3, MakeSave(1, "x", 6, "", kVersion ^ 1), 9, SAVEDGAME_FROM_LOCAL, "LocalScene"},
    };
    for (const Case& c : cases) {
        // Every case starts with its own empty folder and an emptied cloud; a file left by the
        // case before would raise the local stamps above the count in the table.
        FileSystem::UnmountAll();
        ScratchFolder folder;
        ASSERT_TRUE(FileSystem::MountDirectory("project", folder.Path().c_str()));
        store_.values.clear();
        for (uint64_t i = 0; i < c.localStamps; ++i)
            StoreLocalOnly(local);
        PutInCloud(c.cloudBytes, c.cloudStamp);
        SavedGame saved(kVersion);
        EXPECT_EQ(saved.Load(), c.expected) << c.what;
        SavedGameHeader header;
        ASSERT_TRUE(saved.ReadHeader(header)) << c.what;
        EXPECT_STREQ(header.scene.c_str(), c.scene) << c.what;
        // The next save counts on from the newest stamp seen anywhere.
        const uint64_t newest = c.localStamps > c.cloudStamp ? c.localStamps : c.cloudStamp;
        ASSERT_TRUE(saved.Store(local.data(), uint32_t(local.size())));
        // The stamp of a refused copy counts as well: local 3 beside a damaged cloud copy with 9
        // gives 10. Going on from 3 would give 4, which is still below the stamp seen in the
        // cloud.
        EXPECT_EQ(saved.GetStamp(), newest + 1) << c.what;
        SavedGame after(kVersion);
        after.Load();
        // Whichever copy won before, the save just stored is now the newest and is what a fresh
        // load returns.
        EXPECT_EQ(BufferOf(after), local) << c.what;
    }
}

}  // namespace
