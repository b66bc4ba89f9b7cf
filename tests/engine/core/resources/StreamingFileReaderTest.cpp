/*
 * Streams a 10000-byte file through a 4096-byte ring and compares what comes out with what was
 * written, also after a rewind and for a file that does not exist. The reader needs a running
 * resource manager: a test creates one, calls Sync so that the resource thread has opened the
 * file, and reads. It then calls Close and Sync again, so the reader is finished before TearDown
 * stops the manager.
 */
#include "core/resources/StreamingFileReader.h"
#include "core/files/FileSystem.h"
#include "core/resources/ResourceManager.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

class StreamingFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FileSystem::UnmountAll();
        ASSERT_TRUE(FileSystem::MountDirectory("sounds", scratch_.Path().c_str()));
        ASSERT_TRUE(gResourceManager.Start(true));
        bytes_ = MakeBytes(10000, 42);
        WriteHostFile(scratch_ / "music.ogg", bytes_);
    }
    void TearDown() override
    {
        gResourceManager.Stop();
        FileSystem::UnmountAll();
    }

    // Reads everything one pass gives, in pieces smaller than the ring.
    std::string ReadPass(StreamingFileReader& reader)
    {
        std::string out;
        // A read gives at most 700 bytes, so the whole file takes fifteen reads or more and the
        // ring is refilled on the way.
        char piece[700];
        for (;;) {
            const uint32_t got = reader.Read(piece, sizeof(piece));
            if (got == 0)
                return out;
            out.append(piece, got);
        }
    }

    ScratchFolder scratch_;
    std::string bytes_;
};

}  // namespace

TEST_F(StreamingFileReaderTest, DeliversTheFileThroughASmallRing)
{
    // Created with new but ended by Close; the tests do not delete it or use the pointer
    // afterwards.
    auto* reader = new StreamingFileReader(4096, "music.ogg", nullptr, "sounds", false);
    gResourceManager.Sync();
    ASSERT_TRUE(reader->IsReady());
    ASSERT_TRUE(reader->IsOpen());
    EXPECT_EQ(reader->GetFileSize(), 10000u);
    EXPECT_EQ(StreamingFileReader::GetOpenReaderCount(), 1);
    EXPECT_EQ(ReadPass(*reader), bytes_);
    EXPECT_EQ(reader->Read(nullptr, 10), 0u);  // the pass is exhausted
    reader->Close();
    gResourceManager.Sync();
    EXPECT_EQ(StreamingFileReader::GetOpenReaderCount(), 0);
}

TEST_F(StreamingFileReaderTest, LoopingReaderStartsAgainAfterRewind)
{
    auto* reader = new StreamingFileReader(4096, "music.ogg", nullptr, "sounds", true);
    gResourceManager.Sync();
    ASSERT_TRUE(reader->IsOpen());
    EXPECT_EQ(ReadPass(*reader), bytes_);
    // A looping reader also reports the end of a pass with a zero read, and Rewind begins the next
    // one.
    reader->Rewind();
    // Dropped bytes count like read ones.
    EXPECT_EQ(reader->Read(nullptr, 5000), 5000u);
    EXPECT_EQ(ReadPass(*reader), bytes_.substr(5000));
    reader->Close();
    gResourceManager.Sync();
}

TEST_F(StreamingFileReaderTest, MissingFileFailsEveryRead)
{
    ConsoleCapture console;
    auto* reader = new StreamingFileReader(4096, "missing.ogg", nullptr, "sounds", false);
    gResourceManager.Sync();
    // Ready means that the attempt to open is over, even if it failed; IsOpen tells the result.
    EXPECT_TRUE(reader->IsReady());
    EXPECT_FALSE(reader->IsOpen());
    char buffer[16];
    EXPECT_EQ(reader->Read(buffer, sizeof(buffer)), 0u);
    EXPECT_TRUE(console.Contains("Incorrect use of StreamingFileReader - trying to read from a closed file"));
    reader->Close();
    gResourceManager.Sync();
    EXPECT_EQ(StreamingFileReader::GetOpenReaderCount(), 0);
}
