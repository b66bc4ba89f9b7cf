/*
 * Saves and loads files in a scratch folder through FileWriter, FileReader and ReplacingFile, then
 * compares the bytes on disk. The first tests build records by hand, to match what a writer stored
 * or to feed damaged ones to a reader. The fixture tests start from a committed save, interrupt a
 * second one by a kill, a file-size limit or a discard, and read the old content back. Where the
 * interruption would hit the test process itself, it happens in a forked child and the parent
 * judges the child's exit status. The last tests cover targets that cannot be opened or must not
 * be replaced.
 */
#include "core/files/FileStreams.h"
#include "core/files/CrcFileStreams.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Neither number is checked against the payload, so a test can build a record whose header lies.
// The header takes 12 bytes: four letters, the length and the crc.
std::string Fwsf(uint32_t length, uint32_t crc, const std::string& payload)
{
    std::string bytes = "FWSF";
    // Lowest byte first: a length of 9 becomes the bytes 9, 0, 0, 0.
    for (uint32_t value : {length, crc})
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char(value >> shift);
    return bytes + payload;
}

bool OpensAsFwsf(const std::string& path)
{
    FileReader reader(path.c_str(), nullptr, nullptr, FILEFLAG_CRC);
    return reader.IsOpen();
}

}  // namespace

TEST(FwsfFileTest, RoundTripsAndCarriesTheEngineCrc)
{
    ScratchFolder scratch;
    const std::string path = scratch / "SavedGame.bin";
    {
        FileWriter writer(path.c_str(), nullptr, nullptr, FILEFLAG_CRC);
        ASSERT_TRUE(writer.IsOpen());
        ASSERT_TRUE(writer.Write("123456789", 9));
        EXPECT_TRUE(writer.Close());
    }
    // The CRC-32 of the nine digits is the engine's check value 0x89A1897F.
    EXPECT_EQ(ReadHostFile(path), Fwsf(9, 0x89A1897Fu, "123456789"));
    FileReader reader(path.c_str(), nullptr, nullptr, FILEFLAG_CRC);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.GetSize(), 9u);
    char payload[9];
    ASSERT_TRUE(reader.Read(payload, 9));
    EXPECT_EQ(std::string(payload, 9), "123456789");
    // The nine bytes are used up, so even one more is refused.
    EXPECT_FALSE(reader.Read(payload, 1));
}

TEST(FwsfFileTest, RejectsDamagedFiles)
{
    ScratchFolder scratch;
    ConsoleCapture console;
    const std::string good = Fwsf(9, 0x89A1897Fu, "123456789");
    std::string flipped = good;
    // The payload starts at offset 12, so this turns its fifth digit '5' (0x35) into '4' (0x34)
    // while the header stays intact.
    flipped[12 + 4] ^= 0x01;
    std::string foreign = good;
    foreign[0] = 'G';
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
    };
    const Case cases[] = {
        {"good", good, true},
        {"flipped payload byte", flipped, false},
        {"foreign magic", foreign, false},
        {"header only, length 0", Fwsf(0, 0, ""), false},
        // A length beyond the bytes present is refused before allocating it.
        {"length beyond file", Fwsf(0xFFFFFFF0u, 0, "1234"), false},
        {"truncated payload", good.substr(0, good.size() - 1), false},
        {"shorter than a header", "FWSF", false},
    };
    for (const Case& c : cases) {
        WriteHostFile(scratch / "f.bin", c.bytes);
        EXPECT_EQ(OpensAsFwsf(scratch / "f.bin"), c.opens) << c.name;
    }
    // The cases share one path, so this counts over the whole table. Six cases are refused but one
    // message is expected: the flipped byte has a good header and a full-length payload, and fails
    // on the checksum alone.
    EXPECT_EQ(console.Count("Crc check failed for " + (scratch / "f.bin")), 1);
}

TEST(FwsfFileTest, WriterWithoutWritesStoresAnEmptyRecord)
{
    ScratchFolder scratch;
    const std::string path = scratch / "empty.bin";
    {
        FileWriter writer(path.c_str(), nullptr, nullptr, FILEFLAG_CRC);
        ASSERT_TRUE(writer.IsOpen());
    }
    // The writer above went out of scope without Write or Close, and still a bare 12-byte header
    // with length 0 and crc 0 is expected.
    EXPECT_EQ(ReadHostFile(path), Fwsf(0, 0, ""));
    EXPECT_FALSE(OpensAsFwsf(path));  // length 0 reads as "not found"
}

// The previous file must survive every way a save can stop short.
class InterruptedSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = scratch_ / "SavedGame.bin";
        WriteSave(path_, "old checkpoint");
        // Reading the save back here gives the later comparisons their meaning: the old file was
        // there and readable before the interruption.
        ASSERT_EQ(ReadSave(), "old checkpoint");
    }

    // Leaves the commit to the writer's destructor and ignores the result of Write, so callers
    // read the file back to learn whether it worked.
    static void WriteSave(const std::string& path, const std::string& payload)
    {
        FileWriter writer(path.c_str(), nullptr, nullptr, FILEFLAG_CRC);
        writer.Write(payload.data(), uint32_t(payload.size()));
    }

    std::string ReadSave()
    {
        FileReader reader(path_.c_str(), nullptr, nullptr, FILEFLAG_CRC);
        // GetSize gives 0 for a reader that did not open, so the buffer can be sized before IsOpen
        // is asked.
        std::string bytes(reader.GetSize(), '\0');
        if (!reader.IsOpen() || !reader.Read(bytes.data(), uint32_t(bytes.size())))
            return "<unreadable>";
        return bytes;
    }

    // Only the old file and nothing else is left in the folder.
    void ExpectNoTemporaries()
    {
        int entries = 0;
        // The iterator leaves out "." and "..", so the save alone gives a count of 1.
        for (const auto& entry : std::filesystem::directory_iterator(scratch_.Path())) {
            (void)entry;
            ++entries;
        }
        EXPECT_EQ(entries, 1);
    }

    ScratchFolder scratch_;
    std::string path_;
};

TEST_F(InterruptedSaveTest, ProcessKilledBeforeCommitLeavesOldFile)
{
    // SIGKILL cannot be caught and runs no destructors, so it needs a process of its own. The
    // child's copy of the fixture does not delete the scratch folder either, and the parent can
    // still read it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileWriter writer(path_.c_str(), nullptr, nullptr, FILEFLAG_CRC);
        const std::string big(1 << 20, 'x');
        writer.Write(big.data(), uint32_t(big.size()));
        kill(getpid(), SIGKILL);  // dies with the writer open
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadSave(), "old checkpoint");
}

TEST_F(InterruptedSaveTest, FailedWriteKeepsOldFile)
{
    // A file-size limit makes the disk refuse the bytes, as a full disk would.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Crossing RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the system's write fails with an error that the writer can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        FileWriter writer(path_.c_str(), nullptr, nullptr, 0);
        const std::string big(1 << 16, 'x');
        writer.Write(big.data(), uint32_t(big.size()));
        const bool committed = writer.Close();
        // Exit code 0 means that the commit failed as wanted. _exit skips destructors, so the
        // shared scratch folder stays and a temporary file must be gone by the time Close returns.
        _exit(committed ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save reported success";
    EXPECT_EQ(ReadSave(), "old checkpoint");
    ExpectNoTemporaries();
}

TEST_F(InterruptedSaveTest, FailedFwsfCommitKeepsOldFile)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        FileWriter writer(path_.c_str(), nullptr, nullptr, FILEFLAG_CRC);
        const std::string big(1 << 16, 'y');
        // With FILEFLAG_CRC this Write has to succeed although 65536 bytes exceed the 4096-byte
        // limit. The failure must come from Close, and the exit code checks both halves.
        const bool collected = writer.Write(big.data(), uint32_t(big.size()));
        const bool committed = writer.Close();
        _exit(collected && !committed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadSave(), "old checkpoint");
    ExpectNoTemporaries();
}

TEST_F(InterruptedSaveTest, DiscardedWriterKeepsOldFile)
{
    FileWriter writer(path_.c_str(), nullptr, nullptr, FILEFLAG_CRC);
    writer.Write("half", 4);
    // The writer stays in scope during the checks below, so the cleanup has to happen in Discard
    // and not in the destructor.
    writer.Discard();
    EXPECT_EQ(ReadSave(), "old checkpoint");
    ExpectNoTemporaries();
    WriteSave(path_, "new checkpoint");
    EXPECT_EQ(ReadSave(), "new checkpoint");
    ExpectNoTemporaries();
}

TEST(FileOutputStreamTest, UnwritableFolderGivesNoStream)
{
    FileWriter writer("/nonexistent/tessary/out.bin", nullptr, nullptr);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.Write("x", 1));
    EXPECT_FALSE(writer.Close());
}

// What is not a regular file is never swapped for one; a link is written through.
TEST(ReplacingFileTest, RefusesFoldersDevicesAndFifosAndWritesThroughLinks)
{
    ScratchFolder scratch;
    const std::string fifo = scratch / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/null"), scratch.Path()}) {
        ReplacingFile file;
        EXPECT_FALSE(file.Open(path.c_str())) << path;
    }
    struct stat info {};
    // The refused Open must leave the FIFO itself in place.
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    const std::string target = scratch / "target.bin";
    const std::string link = scratch / "link.bin";
    // The target does not exist yet, so the link dangles until the commit creates the file behind
    // it.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(link.c_str()));
        ASSERT_TRUE(file.Write("new", 3));
        ASSERT_TRUE(file.Commit());
    }
    // lstat looks at the link itself, where stat would follow it and report a regular file even if
    // the link were intact.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadHostFile(target), "new");
}
