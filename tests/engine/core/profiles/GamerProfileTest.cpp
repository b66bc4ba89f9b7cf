/*
 * Checks how a profile section is stored as two copies, a primary file and an ".alt" file, each
 * with a magic, a layout, a stamp, the payload and a CRC. A store is queued to the resource
 * thread, replaces the copy with the lower stamp and takes the stamp after the higher one; a load
 * picks the newest valid copy. Because stores run later, tests call WaitForStores before they look
 * at files, at the log or at what a merge saw. The fixture mounts a scratch folder as the project
 * and starts the resource thread first.
 */
#include "core/profiles/GamerProfile.h"
#include "core/base/Memory.h"
#include "core/files/FileSystem.h"
#include "core/ids/Crc32.h"
#include "core/resources/ResourceManager.h"
#include "core/threads/Semaphore.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

// Store and Load must agree on these two numbers; a file that differs in either counts as damaged.
constexpr uint32_t kMagic = 0xFD1492A8u;
constexpr uint32_t kLayout = 0x1234ABCDu;

// A section as the game makes them: its stamp counter and what Setup and
// Retrieve saw.
class TestSection : public GamerProfile {
public:
    // A queued store can still call MergeStoredPayload, which writes to a member of this class.
    // Waiting in the base class destructor would be too late, as this part of the object would
    // already be gone.
    ~TestSection() override { WaitForStores(); }

    bool Store(const std::string& payload, const char* fileName = "progress")
    {
        // Nothing here frees the block whatever QueueStore returns, so its ownership passes with
        // the call and it has to come from MemoryAllocate. An empty payload still gets one byte,
        // so that a real block goes along with length 0.
        void* block = MemoryAllocate(payload.size() ? payload.size() : 1);
        std::memcpy(block, payload.data(), payload.size());
        return QueueStore(fileName, kMagic, kLayout, block, uint32_t(payload.size()), &stamp);
    }
    // The payload of the newer copy, or "(none)".
    std::string Load(const char* fileName = "progress", uint32_t magic = kMagic)
    {
        void* data = nullptr;
        uint32_t length = 0;
        if (!LoadNewest(fileName, magic, kLayout, &data, &length, &stamp)) {
            EXPECT_EQ(data, nullptr);
            return "(none)";
        }
        // The payload has an explicit length and need not end in a zero byte. The block belongs to
        // the caller after a successful load and must be released with MemoryFree.
        std::string payload(static_cast<const char*>(data), length);
        MemoryFree(data);
        return payload;
    }

    // Passed by pointer to both calls: a successful load sets it to the stamp of the copy taken,
    // and a store moves it on to the stamp it writes.
    uint32_t stamp = 0;
    std::vector<std::string> calls;
    // What the last merge saw (written on the resource thread, read after WaitForStores).
    std::string merged;

protected:
    void Setup() override { calls.push_back("Setup:" + std::string(GetName())); }
    void Retrieve() override { calls.push_back("Retrieve"); }
    // Another process's payload, "+", then this one's.
    void* MergeStoredPayload(const char*, const void* stored, uint32_t storedLength, const void* data, uint32_t length,
                             uint32_t* mergedLength) override
    {
        merged = std::string(static_cast<const char*>(stored), storedLength) + "+" +
                 std::string(static_cast<const char*>(data), length);
        // The merged block is a new allocation of its own; stored and data are only read. Its size
        // goes back through mergedLength, as the result may be longer than either input.
        void* block = MemoryAllocate(merged.size());
        std::memcpy(block, merged.data(), merged.size());
        *mergedLength = uint32_t(merged.size());
        return block;
    }
};

// The bytes of a section file.
std::string SectionFile(uint32_t magic, uint32_t layout, uint32_t stamp, const std::string& payload)
{
    // The header takes 12 bytes, with magic at 0, layout at 4 and stamp at 8; the payload starts
    // at 12. There is no length field, so the length follows from the file size. The CRC covers
    // the payload alone, which lets tests change the stamp freely.
    std::string bytes(12, '\0');
    std::memcpy(&bytes[0], &magic, 4);
    std::memcpy(&bytes[4], &layout, 4);
    std::memcpy(&bytes[8], &stamp, 4);
    bytes += payload;
    const uint32_t crc = EngineCrc32(payload.data(), payload.size());
    bytes.append(reinterpret_cast<const char*>(&crc), 4);
    return bytes;
}

uint32_t StampOf(const std::string& file)
{
    // A file too short for a header reads as stamp 0, which the tables below use for a copy that
    // has not been written.
    uint32_t stamp = 0;
    if (file.size() >= 12)
        std::memcpy(&stamp, &file[8], 4);
    return stamp;
}

// Starts at 0, so the job blocks the resource thread until a test signals. A test that posts it
// must signal before TearDown, which would otherwise wait for stores stuck behind it.
Semaphore gGate{0};
void WaitAtGate(uint32_t, CommandQueue&)
{
    gGate.Wait();
}

class GamerProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FileSystem::UnmountAll();
        ASSERT_TRUE(FileSystem::MountDirectory("project", scratch_.Path().c_str()));
        ASSERT_TRUE(gResourceManager.Start(true));
        ASSERT_TRUE(profile_.Initialize("Player"));
    }
    void TearDown() override
    {
        // The order matters: stores still queued need both the resource thread and the mounted
        // folder, so they are finished before either goes away.
        GamerProfile::WaitForStores();
        gResourceManager.Stop();
        FileSystem::UnmountAll();
    }

    std::string Primary(const char* file = "progress")
    {
        return ReadHostFile(scratch_ / ("Player/" + std::string(file)));
    }
    std::string Alternate(const char* file = "progress")
    {
        return ReadHostFile(scratch_ / ("Player/" + std::string(file) + ".alt"));
    }
    void WriteCopies(const std::string& primary, const std::string& alternate)
    {
        // An empty string means "no such copy" and writes nothing. It does not remove a file
        // already there, which is why the looping tests delete the folder first.
        if (!primary.empty())
            WriteHostFile(scratch_ / "Player/progress", primary);
        if (!alternate.empty())
            WriteHostFile(scratch_ / "Player/progress.alt", alternate);
    }

    ScratchFolder scratch_;
    ConsoleCapture console_;
    TestSection profile_;
};

}  // namespace

TEST_F(GamerProfileTest, InitializeSetsUpThenRetrievesOnce)
{
    EXPECT_EQ(profile_.calls, (std::vector<std::string>{"Setup:Player", "Retrieve"}));
    EXPECT_TRUE(console_.Contains("Calling Retrieve"));
    // A second Initialize is refused even with another name; the first name stays and neither hook
    // runs again.
    EXPECT_FALSE(profile_.Initialize("Other"));
    EXPECT_STREQ(profile_.GetName(), "Player");
    EXPECT_EQ(profile_.calls.size(), 2u);
}

TEST_F(GamerProfileTest, StoresAlternateBetweenTheCopiesStartingWithThePrimary)
{
    // No files: both stamps count 0, so the primary takes stamp 1; then the
    // alternate (1 > 0) takes 2; then the primary (1 <= 2) takes 3.
    const struct {
        const char* payload;
        uint32_t primaryStamp;
        uint32_t alternateStamp;
    } steps[] = {{"first", 1, 0}, {"second", 1, 2}, {"third", 3, 2}};
    for (const auto& step : steps) {
        ASSERT_TRUE(profile_.Store(step.payload));
        GamerProfile::WaitForStores();
        EXPECT_EQ(StampOf(Primary()), step.primaryStamp) << step.payload;
        EXPECT_EQ(StampOf(Alternate()), step.alternateStamp) << step.payload;
    }
    EXPECT_EQ(profile_.stamp, 3u);
    EXPECT_EQ(Primary(), SectionFile(kMagic, kLayout, 3, "third"));
    EXPECT_EQ(Alternate(), SectionFile(kMagic, kLayout, 2, "second"));
    // The numbers in brackets are the stamps found in the primary and the alternate; the new stamp
    // is the higher one plus 1.
    EXPECT_TRUE(console_.Contains("Storing data to progress (1 vs 2) - new stamp: 3"));
    EXPECT_TRUE(console_.Contains("Writing progress.alt"));
    EXPECT_EQ(profile_.Load(), "third");
}

TEST_F(GamerProfileTest, SectionFileLayoutEndsWithTheEngineCrcOfThePayload)
{
    ASSERT_TRUE(profile_.Store("123456789"));
    GamerProfile::WaitForStores();
    const std::string file = Primary();
    ASSERT_EQ(file.size(), 12u + 9u + 4u);
    uint32_t crc = 0;
    // The CRC sits right after the payload, at 12 + 9 = 21.
    std::memcpy(&crc, &file[21], 4);
    EXPECT_EQ(crc, 0x89A1897Fu);  // the engine CRC's check value
    EXPECT_EQ(file.substr(12, 9), "123456789");
}

TEST_F(GamerProfileTest, LoadTakesTheNewerValidCopyAndEqualStampsTheAlternate)
{
    // Equal stamps go to the alternate. In the last row a signed comparison would take 0x80000001
    // for a negative number and wrongly prefer stamp 7.
    const struct {
        uint32_t primaryStamp;  // 0: no primary file
        uint32_t alternateStamp;
        const char* expected;
        uint32_t expectedStamp;
    } cases[] = {
        {5, 5, "alternate", 5},
        {6, 5, "primary", 6},
        {2, 3, "alternate", 3},
        {0, 4, "alternate", 4},
        {3, 0, "primary", 3},
        {0, 0, "(none)", 0},
        // Unsigned comparison: a stamp that wrapped past 2^31 is still newer.
        {0x80000001u, 7, "primary", 0x80000001u},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(scratch_ / "Player");
        WriteCopies(c.primaryStamp ? SectionFile(kMagic, kLayout, c.primaryStamp, "primary") : "",
                    c.alternateStamp ? SectionFile(kMagic, kLayout, c.alternateStamp, "alternate") : "");
        // A value no file has, so a stamp left untouched by the load cannot pass for the right
        // one.
        profile_.stamp = 99;
        EXPECT_EQ(profile_.Load(), c.expected) << c.primaryStamp << " vs " << c.alternateStamp;
        if (c.expectedStamp) {
            EXPECT_EQ(profile_.stamp, c.expectedStamp);
        }
    }
}

TEST_F(GamerProfileTest, DamagedNewerCopyLoadsTheOlderAndTheNextStoreOverwritesIt)
{
    const std::string good = SectionFile(kMagic, kLayout, 3, "newer");
    std::string badCrc = good;
    // Byte 14 is the third payload byte: the "w" of "newer" turns into "W" while the stored CRC
    // stays the same.
    badCrc[14] ^= 0x20;
    // The rows with a complete header carry stamp 3 and would win over the older copy's 2 if they
    // were accepted. Without its CRC the file still has 12 + 5 = 17 bytes, enough for a header and
    // a CRC, so its last four payload bytes are taken for the CRC and do not match.
    const struct {
        const char* damage;
        std::string primary;
    } damages[] = {
        {"payload byte flipped", badCrc},
        {"wrong magic", SectionFile(kMagic + 1, kLayout, 3, "newer")},
        {"wrong layout", SectionFile(kMagic, kLayout + 1, 3, "newer")},
        {"empty payload (16 bytes)", SectionFile(kMagic, kLayout, 3, "")},
        {"cut short", good.substr(0, 10)},
        {"CRC missing", good.substr(0, good.size() - 4)},
    };
    for (const auto& d : damages) {
        std::filesystem::remove_all(scratch_ / "Player");
        WriteCopies(d.primary, SectionFile(kMagic, kLayout, 2, "older"));
        EXPECT_EQ(profile_.Load(), "older") << d.damage;
        EXPECT_EQ(profile_.stamp, 2u) << d.damage;
        // Said, and kept aside where no store replaces it.
        EXPECT_TRUE(console_.Contains("GamerProfile: Player/progress is damaged")) << d.damage;
        EXPECT_TRUE(console_.Contains("it is kept as Player/progress.damaged")) << d.damage;
        EXPECT_EQ(ReadHostFile(scratch_ / "Player/progress.damaged"), d.primary) << d.damage;
        // Without this, messages from one kind of damage would satisfy the checks for the next.
        console_.Clear();

        // The damaged copy counts with stamp 0, so it is the one replaced.
        ASSERT_TRUE(profile_.Store("repaired"));
        GamerProfile::WaitForStores();
        // The new stamp is 3 again, one after the higher of 0 and 2, and the good alternate is
        // left alone.
        EXPECT_EQ(Primary(), SectionFile(kMagic, kLayout, 3, "repaired")) << d.damage;
        EXPECT_EQ(Alternate(), SectionFile(kMagic, kLayout, 2, "older")) << d.damage;
        EXPECT_EQ(profile_.Load(), "repaired") << d.damage;
    }
}

TEST_F(GamerProfileTest, BothCopiesDamagedLoadNothingAndBothAreKeptAside)
{
    // The first text has 13 bytes, too few for a header and a CRC; the second is long enough but
    // does not start with the magic.
    WriteCopies("not a section", std::string(40, '\x7f'));
    EXPECT_EQ(profile_.Load(), "(none)");
    EXPECT_EQ(console_.Count("is damaged"), 2) << console_.Matching("damaged");
    EXPECT_EQ(ReadHostFile(scratch_ / "Player/progress.damaged"), "not a section");
    EXPECT_EQ(ReadHostFile(scratch_ / "Player/progress.alt.damaged"), std::string(40, '\x7f'));
    // The next stores make a new pair; the damaged files stay as they were.
    ASSERT_TRUE(profile_.Store("fresh"));
    ASSERT_TRUE(profile_.Store("fresher"));
    GamerProfile::WaitForStores();
    EXPECT_EQ(profile_.Load(), "fresher");
    EXPECT_EQ(ReadHostFile(scratch_ / "Player/progress.damaged"), "not a section");
    EXPECT_EQ(ReadHostFile(scratch_ / "Player/progress.alt.damaged"), std::string(40, '\x7f'));
}

// Another process (a second game on the same documents) stored the section
// after this one read it: its copy is as new as this store's stamp or newer.
TEST_F(GamerProfileTest, AStoreFoldsInWhatAnotherProcessStoredAndTakesTheStampAfterIt)
{
    ASSERT_TRUE(profile_.Store("mine"));
    GamerProfile::WaitForStores();
    EXPECT_EQ(profile_.stamp, 1u);
    EXPECT_TRUE(profile_.merged.empty()) << "nobody else stored: nothing to merge";

    // Planted after this profile's own store, which left its counter at 1. The next store would
    // take 2, and finding 5 on disk tells it that somebody else has written since.
    WriteHostFile(scratch_ / "Player/progress.alt", SectionFile(kMagic, kLayout, 5, "theirs"));
    ASSERT_TRUE(profile_.Store("mine again"));
    GamerProfile::WaitForStores();
    EXPECT_EQ(profile_.merged, "theirs+mine again");
    // The older copy (the primary, stamp 1) is replaced, with the stamp after theirs.
    EXPECT_EQ(Primary(), SectionFile(kMagic, kLayout, 6, "theirs+mine again"));
    EXPECT_EQ(Alternate(), SectionFile(kMagic, kLayout, 5, "theirs"));
    EXPECT_TRUE(console_.Contains("progress was stored elsewhere since (stamp 5): merged"));
    EXPECT_EQ(profile_.Load(), "theirs+mine again");
    EXPECT_EQ(profile_.stamp, 6u);
    // Equal stamps count too: the other process took the same next stamp.
    WriteHostFile(scratch_ / "Player/progress.alt", SectionFile(kMagic, kLayout, 7, "same stamp"));
    // The load above left the counter at 6, so this store would take 7 itself. It merges instead
    // and takes 8, replacing the primary, whose 6 is the lower stamp.
    ASSERT_TRUE(profile_.Store("ours"));
    GamerProfile::WaitForStores();
    EXPECT_EQ(profile_.merged, "same stamp+ours");
    EXPECT_EQ(Primary(), SectionFile(kMagic, kLayout, 8, "same stamp+ours"));
    EXPECT_TRUE(HostPathExists(scratch_ / "Player/progress.lock"));
}

TEST_F(GamerProfileTest, DeleteRemovesBothCopiesAndLoadThenFindsNothing)
{
    ASSERT_TRUE(profile_.Store("one"));
    ASSERT_TRUE(profile_.Store("two"));
    // Delete waits for both stores before it removes anything.
    EXPECT_TRUE(profile_.DeleteStoredFile("progress"));
    EXPECT_FALSE(HostPathExists(scratch_ / "Player/progress"));
    EXPECT_FALSE(HostPathExists(scratch_ / "Player/progress.alt"));
    EXPECT_EQ(profile_.Load(), "(none)");
    // Nothing left to delete is not a success.
    EXPECT_FALSE(profile_.DeleteStoredFile("progress"));

    // Only the alternate left over (a crash between two removals): deleted too.
    WriteCopies("", SectionFile(kMagic, kLayout, 4, "stray"));
    EXPECT_TRUE(profile_.DeleteStoredFile("progress"));
    EXPECT_EQ(profile_.Load(), "(none)");
}

TEST_F(GamerProfileTest, ProfileNamesThatLeaveTheProfileRootAreRefused)
{
    // Both kinds of slash are refused, as are "." and ".." as whole names. Dots within a longer
    // name are fine, as "..dots.." shows further down. The refusal comes before Setup, so no hook
    // has run.
    for (const char* name : {"..", ".", "../outside", "a/b", "/abs", "a\\b", "..\\up"}) {
        TestSection section;
        EXPECT_FALSE(section.Initialize(name)) << name;
        EXPECT_FALSE(section.IsInitialized()) << name;
        EXPECT_TRUE(section.calls.empty()) << name;
    }
    EXPECT_TRUE(console_.Contains("GamerProfile: profile name ../outside refused"));
    for (const char* name : {"Player 2", "..dots..", "iPhoneDefUser"}) {
        TestSection section;
        EXPECT_TRUE(section.Initialize(name)) << name;
    }
    // File names are held to the same rule.
    EXPECT_FALSE(profile_.Store("x", "../escape"));
    EXPECT_EQ(profile_.stamp, 0u);
}

TEST_F(GamerProfileTest, EmptyStoreQueuesNothingAndKeepsTheStamp)
{
    // The counter is shared by all profiles and keeps counting across tests, so it is compared
    // with its earlier value instead of 0.
    const uint32_t queued = GamerProfile::GetStoresQueued();
    EXPECT_FALSE(profile_.Store(""));
    EXPECT_EQ(profile_.stamp, 0u);
    EXPECT_EQ(GamerProfile::GetStoresQueued(), queued);
    EXPECT_FALSE(HostPathExists(scratch_ / "Player/progress"));
}

TEST_F(GamerProfileTest, LoadWaitsForStoresStillQueuedOnTheResourceThread)
{
    // Hold the resource thread so the store stays queued.
    gResourceManager.PostJob(&WaitAtGate, 0);
    ASSERT_TRUE(profile_.Store("pending"));
    // Reliable only because the gate job was posted first and holds the thread; otherwise the
    // store could already be done here.
    EXPECT_TRUE(profile_.IsStoring());
    std::string loaded;
    // Load blocks until the store is finished, and the store waits for the gate. Calling Load on
    // this thread before the signal would hang, so it runs on a second one. The result is the same
    // whether Load starts before or after the signal.
    std::thread loader([&] { loaded = profile_.Load(); });
    gGate.Signal();
    loader.join();
    EXPECT_EQ(loaded, "pending");
    EXPECT_FALSE(profile_.IsStoring());
    EXPECT_EQ(GamerProfile::GetStoresQueued(), GamerProfile::GetStoresDone());
}

TEST_F(GamerProfileTest, UnopenableTargetIsLoggedAndTheStampStillAdvances)
{
    // A file where the profile's folder should be: nothing can be opened in it.
    WriteHostFile(scratch_ / "Player", "not a folder");
    // The store is accepted, as the file is opened only later on the resource thread. The failure
    // therefore shows in the log and not in the return value.
    ASSERT_TRUE(profile_.Store("lost"));
    GamerProfile::WaitForStores();
    EXPECT_TRUE(console_.Contains("Unable to open progress for writing"));
    EXPECT_EQ(profile_.stamp, 1u);
}

// Uses no fixture, so no resource thread is started and the job has nowhere to go. The failed
// store must not count as pending, or the section's destructor would wait for it without end.
TEST(GamerProfileWithoutResourceThread, StoreThatCannotBePostedFreesItsDataAndKeepsTheStamp)
{
    ConsoleCapture console;
    TestSection section;
    EXPECT_FALSE(section.Store("nowhere"));
    EXPECT_EQ(section.stamp, 0u);
    EXPECT_FALSE(section.IsStoring());
    EXPECT_TRUE(console.Contains("cannot queue the store of progress"));
}
