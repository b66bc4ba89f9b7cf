#include "ContainerBuilder.h"

#include "core/files/ContainerFile.h"
#include "core/files/ContainerInputStream.h"
#include "core/files/DataMounts.h"
#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/files/PhysicalFileReader.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace testsupport;

namespace {

// Reads a whole file through the file system in pieces of the given size.
std::string ReadInPieces(const std::string& path, uint32_t piece)
{
    FileReader reader(path.c_str(), nullptr, nullptr);
    if (!reader.IsOpen())
        return "<missing>";
    std::string bytes(reader.GetSize(), '\0');
    uint32_t at = 0;
    while (at < bytes.size()) {
        const uint32_t n = std::min<uint32_t>(piece, uint32_t(bytes.size()) - at);
        if (!reader.Read(bytes.data() + at, n))
            return "<short at " + std::to_string(at) + ">";
        at += n;
    }
    return bytes;
}

// Cooked data with the sizes around the 32 KB read blocks and mixed-case names.
std::map<std::string, std::string> MakeCookedFiles()
{
    std::map<std::string, std::string> files;
    const size_t sizes[] = {1, 1000, 32767, 32768, 32769, 65536, 98304, 98305, 300001};
    uint32_t seed = 1;
    for (size_t size : sizes)
        files["Blocks/File" + std::to_string(size) + ".bin"] = MakeBytes(size, seed++);
    files["Shaders/Shaders.DefBin"] = "shader definitions";
    files["Project.ConfigBin"] = MakeBytes(777, 99);
    files["Empty.txt"] = "";
    // Compressible data: the gzip path of the reader.
    files["Text/Repeated.txt"] = std::string(200000, 'a') + MakeBytes(5000, 7) + std::string(100000, 'b');
    return files;
}

class ContainerFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FileSystem::UnmountAll();
        ASSERT_TRUE(gPhysicalFileReader.Start());
        files_ = MakeCookedFiles();
        for (const auto& [name, bytes] : files_)
            WriteHostFile(scratch_ / ("cooked/Common/" + name), bytes);
    }
    void TearDown() override
    {
        FileSystem::UnmountAll();
        gPhysicalFileReader.Stop();
    }

    bool Pack(const std::string& folder, const std::string& container, ContainerBuilder::Options options = {})
    {
        ContainerBuilder builder(options);
        if (!builder.AddFolder(folder))
            return false;
        std::string error;
        const bool built = builder.Build(container, error);
        EXPECT_TRUE(built) << error;
        return built;
    }

    void PackAndMount(const ContainerBuilder::Options& options)
    {
        ASSERT_TRUE(Pack(scratch_ / "cooked/Common", scratch_ / "pack/common.dat", options));
        ASSERT_TRUE(FileSystem::MountContainer("common", (scratch_ / "pack/common.dat").c_str(), 1,
                                               kContainerHashMultiplier, 1));
        ASSERT_TRUE(FileSystem::MountDirectory("dircommon", (scratch_ / "cooked/common").c_str()));
    }

    // Every file reads the same from the directory and from the container,
    // whole, in odd pieces, and under another letter case.
    void ExpectBothMountsAgree()
    {
        for (const auto& [name, bytes] : files_) {
            const std::string lower = [&original = name] {
                std::string l = original;
                for (char& c : l)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                return l;
            }();
            EXPECT_EQ(ReadInPieces("dircommon/" + name, 1u << 30), bytes) << name;
            EXPECT_EQ(ReadInPieces("common/" + name, 1u << 30), bytes) << name;
            EXPECT_EQ(ReadInPieces("COMMON/" + lower, 1000), bytes) << name;
            EXPECT_EQ(ReadInPieces("dircommon/" + lower, 7919), bytes) << name;
            EXPECT_TRUE(FileSystem::FileExists(lower.c_str(), nullptr, "Common")) << name;
        }
    }

    ScratchFolder scratch_;
    std::map<std::string, std::string> files_;
};

}  // namespace

TEST(ContainerHashTest, MurmurHash2MatchesReferenceValues)
{
    // Values of an independent implementation of MurmurHash2 with m = 0x5BD1E995.
    EXPECT_EQ(ContainerIndex::MurmurHash2("", 0, 0, kContainerHashMultiplier), 0u);
    EXPECT_EQ(ContainerIndex::MurmurHash2("", 0, 1, kContainerHashMultiplier), 0x5BD15E36u);
    EXPECT_EQ(ContainerIndex::MurmurHash2("a", 1, 0, kContainerHashMultiplier), 0x92685F5Eu);
    EXPECT_EQ(ContainerIndex::MurmurHash2("abcd", 4, 0, kContainerHashMultiplier), 0x26873021u);
    EXPECT_EQ(ContainerIndex::MurmurHash2("Hello, world!", 13, 0x9747B28Cu, kContainerHashMultiplier), 0xBEBA9B12u);
    // Paths skip the slash after the mount name and ignore letter case.
    EXPECT_EQ(ContainerIndex::HashPath("/Shaders/Shaders.DefBin", 5, kContainerHashMultiplier),
              ContainerIndex::HashName("shaders/shaders.defbin", 5, kContainerHashMultiplier));
}

TEST_F(ContainerFileTest, StoredContainerReadsLikeTheDirectory)
{
    PackAndMount({});
    ExpectBothMountsAgree();
}

TEST_F(ContainerFileTest, CompressedContainerReadsLikeTheDirectory)
{
    ContainerBuilder::Options options;
    options.compress = true;
    PackAndMount(options);
    ExpectBothMountsAgree();
    // Skipping through a compressed entry lands on the right bytes.
    FileReader reader("common/Text/Repeated.txt", nullptr, nullptr);
    ASSERT_TRUE(reader.IsOpen());
    ASSERT_TRUE(reader.Read(nullptr, 199990));
    char tail[20];
    ASSERT_TRUE(reader.Read(tail, sizeof(tail)));
    EXPECT_EQ(std::string(tail, sizeof(tail)), files_["Text/Repeated.txt"].substr(199990, 20));
}

TEST_F(ContainerFileTest, DataSplitAcrossPartsReadsLikeTheDirectory)
{
    ContainerBuilder::Options options;
    options.maxPartBytes = 600000;  // the 1 MB of files above need two parts
    ASSERT_TRUE(Pack(scratch_ / "cooked/Common", scratch_ / "pack/common.dat", options));
    ASSERT_TRUE(HostPathExists(scratch_ / "pack/common_001.dat"));
    ASSERT_TRUE(HostPathExists(scratch_ / "pack/common_001.idx"));
    ASSERT_TRUE(
        FileSystem::MountContainer("common", (scratch_ / "pack/common.dat").c_str(), 1, kContainerHashMultiplier, 1));
    ASSERT_TRUE(FileSystem::MountDirectory("dircommon", (scratch_ / "cooked/common").c_str()));
    auto* mount = static_cast<ContainerMount*>(FileSystem::FindMount("common"));
    EXPECT_EQ(mount->GetPairCount(), 2);
    ExpectBothMountsAgree();
}

TEST_F(ContainerFileTest, LaterPartOverridesEarlierOne)
{
    WriteHostFile(scratch_ / "base/a.txt", "base a");
    WriteHostFile(scratch_ / "base/b.txt", "base b");
    WriteHostFile(scratch_ / "patch/A.TXT", "patched a");
    ASSERT_TRUE(Pack(scratch_ / "base", scratch_ / "pack/common.dat"));
    ASSERT_TRUE(Pack(scratch_ / "patch", scratch_ / "patch.dat"));
    std::filesystem::rename(scratch_ / "patch.dat", scratch_ / "pack/common_001.dat");
    std::filesystem::rename(scratch_ / "patch.idx", scratch_ / "pack/common_001.idx");
    ASSERT_TRUE(
        FileSystem::MountContainer("common", (scratch_ / "pack/common.dat").c_str(), 1, kContainerHashMultiplier, 1));
    EXPECT_EQ(ReadInPieces("common/a.txt", 100), "patched a");
    EXPECT_EQ(ReadInPieces("common/b.txt", 100), "base b");
}

TEST_F(ContainerFileTest, ReadsAreQueuedInBlocksWithAtMostThreeInFlight)
{
    PackAndMount({});
    struct Case {
        size_t size;
        uint32_t requests;
    };
    // 32768, 65536 and 98304 bytes take exactly one, two and three 32 KB
    // requests, never an empty one; 300001 bytes take ceil(300001 / 32768) = 10.
    const Case cases[] = {{32768, 1}, {65536, 2}, {98304, 3}, {98305, 4}, {300001, 10}};
    for (const Case& c : cases) {
        const std::string name = "common/Blocks/File" + std::to_string(c.size) + ".bin";
        InputStream* stream = FileSystem::OpenInputStream(name.c_str(), nullptr, nullptr, 0);
        ASSERT_NE(stream, nullptr) << name;
        auto* container = static_cast<ContainerInputStream*>(stream);
        std::string bytes(c.size, '\0');
        for (size_t at = 0; at < c.size; at += 5000) {
            EXPECT_LE(container->GetReader().GetReadsInFlight(), 3u);
            ASSERT_TRUE(stream->Read(bytes.data() + at, uint32_t(std::min<size_t>(5000, c.size - at))));
        }
        EXPECT_EQ(container->GetReader().GetReadsIssued(), c.requests) << name;
        EXPECT_FALSE(stream->Read(bytes.data(), 1));  // past the end
        EXPECT_FALSE(stream->Read(bytes.data(), 0));  // nothing asked
        delete stream;
    }
}

// A read that reaches 32 KB or more past the blocks already requested has
// that part read straight into the caller's buffer by the caller's own
// thread, never handed to the reader thread; the blocks before it are copied
// as usual and those after it are requested behind it, never more than
// three in flight.
TEST_F(ContainerFileTest, LargeReadsGoStraightIntoTheBufferOnTheCallersThread)
{
    PackAndMount({});
    struct Case {
        size_t size;
        std::vector<uint32_t> pieces;  // read sizes in order; the last piece takes the rest
        uint32_t directReads;
    };
    const Case cases[] = {
        {300001, {300001}, 1},              // the three blocks of the open, then one read of the rest
        {300001, {1000, 200000, 5000}, 1},  // one large read in the middle, then blocks again
        {98305, {98305}, 0},                // one byte past the three blocks: not worth a read of its own
        {32769, {32769}, 0},                // all of it requested at the open
        {300001, {5000}, 0},                // small pieces only
    };
    for (const Case& c : cases) {
        const std::string name = "Blocks/File" + std::to_string(c.size) + ".bin";
        const uint32_t servedBefore = gPhysicalFileReader.GetCompletedReads();
        std::unique_ptr<InputStream> stream(
            FileSystem::OpenInputStream(("common/" + name).c_str(), nullptr, nullptr, 0));
        ASSERT_NE(stream, nullptr) << name;
        const auto& reader = static_cast<ContainerInputStream*>(stream.get())->GetReader();
        std::string bytes(c.size, '\0');
        size_t at = 0;
        for (size_t i = 0; at < c.size; ++i) {
            const size_t piece = i < c.pieces.size() ? c.pieces[i] : c.pieces.back();
            const uint32_t n = uint32_t(std::min(piece, c.size - at));
            ASSERT_TRUE(stream->Read(bytes.data() + at, n)) << name << " at " << at;
            EXPECT_LE(reader.GetReadsInFlight(), 3u);
            at += n;
        }
        EXPECT_TRUE(bytes == files_[name]) << name;
        EXPECT_EQ(reader.GetDirectReads(), c.directReads) << name << ", first piece " << c.pieces[0];
        EXPECT_FALSE(stream->Read(bytes.data(), 1));
        // The reader thread served the blocks and nothing else (those a
        // read to the end left to it, it passes in its own time).
        gPhysicalFileReader.Sync();
        EXPECT_EQ(gPhysicalFileReader.GetCompletedReads() - servedBefore, reader.GetReadsIssued())
            << name << ", first piece " << c.pieces[0];
    }
}

// A read to the end of an entry never waits for the reader thread: when the
// thread has not got to the blocks queued at the open (a busy machine's), the
// caller reads their bytes too and leaves the blocks to the thread, which
// frees them once it has passed them (AddressSanitizer holds it to that).
TEST_F(ContainerFileTest, AReadToTheEndDoesNotWaitForAReaderThreadThatIsHeldUp)
{
    ConsoleCapture console;
    PackAndMount({});
    // The thread is held opening a pipe until the test opens its other end.
    const std::string pipe = scratch_ / "held";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    char held[4] = {};
    int32_t heldStatus = 0;
    const uint32_t heldTicket = gPhysicalFileReader.RequestRead(PhysicalFileReader::kNoSlot, 0, pipe.c_str(), 0, held,
                                                                sizeof(held), &heldStatus);
    ASSERT_NE(heldTicket, 0u);

    const std::string name = "Blocks/File300001.bin";
    auto read = std::async(std::launch::async, [&name] {
        FileReader reader(("common/" + name).c_str(), nullptr, nullptr);
        std::string bytes(reader.GetSize(), '\0');
        const bool whole = reader.IsOpen() && reader.Read(bytes.data(), uint32_t(bytes.size()));
        return whole ? bytes : std::string("<failed>");
    });
    // A generous bound, not a pace: on failure the read waits for the thread
    // until the pipe lets it go.
    const bool returned = read.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const int writer = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    close(writer);
    gPhysicalFileReader.WaitForRead(heldTicket);
    EXPECT_TRUE(returned) << "the read waited for the reader thread";
    EXPECT_TRUE(read.get() == files_[name]);
    gPhysicalFileReader.Sync();
    EXPECT_FALSE(console.Contains("Incorrect usage")) << console.Matching("Incorrect");

    // With the thread free, a whole read still finds its blocks filled or reads them itself.
    EXPECT_EQ(ReadInPieces("common/" + name, 1u << 30), files_[name]);
}

// An index may give an entry any stored length: one just under 4 GB once
// overflowed the count of the stream's read blocks, which left its first
// reads without buffers. Its reads now fail as a short data file's do.
TEST_F(ContainerFileTest, AnEntryOfNearlyFourGigabytesFailsItsReadsCleanly)
{
    ConsoleCapture console;
    const std::string dataFile = scratch_ / "tiny.dat";
    WriteHostFile(dataFile, MakeBytes(1000, 5));
    const int descriptor = open(dataFile.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ContainerIndexEntry entry;
    entry.storedLength = 0xFFFFFFF0u;
    entry.size = 0xFFFFFFF0u;
    {
        ContainerInputStream stream("Huge.bin", entry, CONTAINERCOMPRESSION_NONE, dataFile.c_str(), descriptor,
                                    PhysicalFileReader::kNoSlot, 0);
        ASSERT_TRUE(stream.IsValid());
        EXPECT_EQ(stream.GetReader().GetReadsIssued(), 3u);
        std::string bytes(200000, '\0');
        EXPECT_FALSE(stream.Read(bytes.data(), 100));
        EXPECT_FALSE(stream.Read(bytes.data(), uint32_t(bytes.size())));
    }
    close(descriptor);
    EXPECT_TRUE(console.Contains("Huge.bin needs 32768 bytes at offset 0")) << console.Matching("needs");
}

TEST_F(ContainerFileTest, StreamsConsumedOutOfOrderGetTheirOwnBytes)
{
    PackAndMount({});
    // All requests of all streams are queued before any is read; reading the
    // streams in reverse order still gives each one its own data.
    std::vector<std::pair<std::string, InputStream*>> streams;
    for (const auto& [name, bytes] : files_)
        if (!bytes.empty())
            streams.emplace_back(name, FileSystem::OpenInputStream(("common/" + name).c_str(), nullptr, nullptr, 0));
    for (auto it = streams.rbegin(); it != streams.rend(); ++it) {
        ASSERT_NE(it->second, nullptr);
        std::string bytes(it->second->GetSize(), '\0');
        ASSERT_TRUE(it->second->Read(bytes.data(), uint32_t(bytes.size())));
        EXPECT_EQ(bytes, files_[it->first]) << it->first;
        delete it->second;
    }
}

TEST_F(ContainerFileTest, ContainerStreamPreheatsTheNextFileOnceItsReadsAreQueued)
{
    ConsoleCapture console;
    PackAndMount({});
    FileSystem::RequestPreheat("Blocks/File1000.bin", nullptr, "common", 0);
    FileReader current("common/Blocks/File300001.bin", nullptr, nullptr);
    ASSERT_TRUE(current.IsOpen());
    std::string bytes(current.GetSize(), '\0');
    ASSERT_TRUE(current.Read(bytes.data(), 1000));
    EXPECT_FALSE(FileSystem::HasPreheatedStream());  // its last read is not queued yet
    ASSERT_TRUE(current.Read(bytes.data() + 1000, uint32_t(bytes.size()) - 1000));
    EXPECT_TRUE(FileSystem::HasPreheatedStream());
    EXPECT_EQ(ReadInPieces("common/blocks/file1000.bin", 100), files_["Blocks/File1000.bin"]);
    EXPECT_FALSE(FileSystem::HasPreheatedStream());
    EXPECT_FALSE(console.Contains("Preheated stream conflict"));
}

TEST_F(ContainerFileTest, IndexTruncatedByOneEntryIsRejected)
{
    ConsoleCapture console;
    ASSERT_TRUE(Pack(scratch_ / "cooked/Common", scratch_ / "pack/common.dat"));
    const std::string index = ReadHostFile(scratch_ / "pack/common.idx");
    const uint32_t count = uint32_t(files_.size());
    ASSERT_EQ(index.size(), 11 + 17 * count);
    WriteHostFile(scratch_ / "pack/common.idx", index.substr(0, index.size() - 17));
    EXPECT_FALSE(
        FileSystem::MountContainer("common", (scratch_ / "pack/common.dat").c_str(), 1, kContainerHashMultiplier, 1));
    EXPECT_TRUE(console.Contains("is truncated at entry " + std::to_string(count - 1)));
    EXPECT_TRUE(console.Contains("Unable to mount container: " + (scratch_ / "pack/common.dat")));
    EXPECT_EQ(FileSystem::FindMount("common"), nullptr);
}

TEST_F(ContainerFileTest, InconsistentIndexesAreRejected)
{
    ConsoleCapture console;
    auto header = [](uint8_t version, uint8_t compression, uint32_t count) {
        std::string bytes{char(version), 0, char(compression)};
        for (uint32_t value : {count, 0u})
            for (int shift = 0; shift < 32; shift += 8)
                bytes += char(value >> shift);
        return bytes;
    };
    auto entry = [](uint32_t hash, uint32_t stored, uint32_t size, uint32_t offset, uint8_t compressed) {
        std::string bytes;
        for (uint32_t value : {hash, stored, size, offset})
            for (int shift = 0; shift < 32; shift += 8)
                bytes += char(value >> shift);
        return bytes + char(compressed);
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
        const char* message;
    };
    const Case cases[] = {
        {"empty index", header(0, 0, 0), true, ""},
        {"two sorted entries", header(0, 1, 2) + entry(1, 5, 9, 0, 1) + entry(2, 3, 3, 5, 0), true, ""},
        {"version 1", header(1, 0, 0), false, "wrong index file version"},
        {"compression kind 2", header(0, 2, 0), false, "unknown compression kind 2"},
        {"count beyond bytes", header(0, 0, 0x10000000u), false, "is truncated at entry 0"},
        {"unsorted", header(0, 0, 2) + entry(2, 1, 1, 0, 0) + entry(1, 1, 1, 1, 0), false, "not sorted"},
        {"stored sizes differ", header(0, 0, 1) + entry(1, 4, 5, 0, 0), false, "has size 5 but stores 4"},
        {"range past 4 GB", header(0, 0, 1) + entry(1, 16, 16, 0xFFFFFFF8u, 0), false, "ends beyond 4 GB"},
        {"header cut", header(0, 0, 0).substr(0, 10), false, "shorter than its header"},
    };
    for (const Case& c : cases) {
        console.Clear();
        ContainerIndex index;
        EXPECT_EQ(index.Parse(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), "test.idx"), c.loads)
            << c.name;
        if (*c.message) {
            EXPECT_TRUE(console.Contains(c.message)) << c.name;
        }
    }
}

TEST_F(ContainerFileTest, MissingOrShortDataFailsTheReadInsteadOfDeliveringStaleBytes)
{
    ConsoleCapture console;
    ASSERT_TRUE(Pack(scratch_ / "cooked/Common", scratch_ / "pack/common.dat"));
    // Cut the data file inside its last entry (entries are stored by name,
    // and "Text/Repeated.txt" sorts last).
    const std::string data = ReadHostFile(scratch_ / "pack/common.dat");
    WriteHostFile(scratch_ / "pack/common.dat", data.substr(0, data.size() - 10));
    ASSERT_TRUE(
        FileSystem::MountContainer("common", (scratch_ / "pack/common.dat").c_str(), 1, kContainerHashMultiplier, 1));
    EXPECT_EQ(ReadInPieces("common/Project.ConfigBin", 100), files_["Project.ConfigBin"]);
    EXPECT_EQ(ReadInPieces("common/Text/Repeated.txt", 1u << 30).substr(0, 9), "<short at");
    EXPECT_TRUE(console.Contains("which is missing or shorter"));

    // A large read straight into the buffer fails the same way when the data
    // ends inside it (here 150000 bytes into a stored entry of 300001).
    const size_t entryOffset = data.find(files_["Blocks/File300001.bin"]);
    ASSERT_NE(entryOffset, std::string::npos);
    WriteHostFile(scratch_ / "pack/common.dat", data.substr(0, entryOffset + 150000));
    FileSystem::UnmountAll();
    gPhysicalFileReader.Stop();  // closes the handles
    ASSERT_TRUE(gPhysicalFileReader.Start());
    ASSERT_TRUE(
        FileSystem::MountContainer("common", (scratch_ / "pack/common.dat").c_str(), 1, kContainerHashMultiplier, 1));
    FileReader cut("common/Blocks/File300001.bin", nullptr, nullptr);
    ASSERT_TRUE(cut.IsOpen());
    std::string whole(cut.GetSize(), '\0');
    EXPECT_FALSE(cut.Read(whole.data(), uint32_t(whole.size())));
    EXPECT_TRUE(console.Contains("File300001.bin needs 201697 bytes"))
        << console.Matching("needs");  // 300001 - 3 x 32768

    // Without its data file the index still answers, but reads fail.
    FileSystem::UnmountAll();
    gPhysicalFileReader.Stop();  // closes the handles
    ASSERT_TRUE(gPhysicalFileReader.Start());
    std::filesystem::remove(scratch_ / "pack/common.dat");
    ASSERT_TRUE(
        FileSystem::MountContainer("common", (scratch_ / "pack/common.dat").c_str(), 1, kContainerHashMultiplier, 1));
    EXPECT_TRUE(FileSystem::FileExists("common/Project.ConfigBin", nullptr, nullptr));
    FileReader reader("common/Project.ConfigBin", nullptr, nullptr);
    ASSERT_TRUE(reader.IsOpen());
    std::string bytes(reader.GetSize(), 'z');
    EXPECT_FALSE(reader.Read(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(bytes, std::string(reader.GetSize(), 'z'));
}

TEST_F(ContainerFileTest, PairLimitsAreEnforced)
{
    ConsoleCapture console;
    ASSERT_TRUE(Pack(scratch_ / "cooked/Common", scratch_ / "a.dat"));
    ASSERT_TRUE(Pack(scratch_ / "cooked/Common", scratch_ / "a_001.dat"));
    ASSERT_TRUE(Pack(scratch_ / "cooked/Common", scratch_ / "b.dat"));
    ASSERT_TRUE(FileSystem::MountContainer("common", (scratch_ / "a.dat").c_str(), 1, kContainerHashMultiplier, 1));
    auto* mount = static_cast<ContainerMount*>(FileSystem::FindMount("common"));
    ASSERT_EQ(mount->GetPairCount(), 2);
    // Three more on two: only as many as fit are tried (and "b_003" is missing).
    EXPECT_TRUE(FileSystem::MountContainer("common", (scratch_ / "b.dat").c_str(), 2, kContainerHashMultiplier, 3));
    EXPECT_TRUE(console.Contains("More than MAX_CONTAINER_FILE_NUM container files required"));
    EXPECT_EQ(mount->GetPairCount(), 3);
    EXPECT_STREQ(mount->GetDataFileName(2), (scratch_ / "b.dat").c_str());
    ASSERT_TRUE(Pack(scratch_ / "cooked/Common", scratch_ / "c.dat"));
    EXPECT_TRUE(FileSystem::MountContainer("common", (scratch_ / "c.dat").c_str(), 3, kContainerHashMultiplier, 0));
    EXPECT_EQ(mount->GetPairCount(), 4);
    EXPECT_FALSE(FileSystem::MountContainer("common", (scratch_ / "c.dat").c_str(), 3, kContainerHashMultiplier, 0));
    EXPECT_TRUE(console.Contains("AddExtraFiles failed - too many containers already added"));
    // A directory mount cannot take container files.
    ASSERT_TRUE(FileSystem::MountDirectory("scenes", scratch_.Path().c_str()));
    EXPECT_FALSE(FileSystem::MountContainer("scenes", (scratch_ / "c.dat").c_str(), 2, kContainerHashMultiplier, 0));
    EXPECT_TRUE(console.Contains("Mount point scenes already mounted"));
}

TEST_F(ContainerFileTest, PartNamesFollowTheEngineRule)
{
    char data[256];
    char index[256];
    MakeContainerPartNames("root\\textures-pvr.dat", 0, data, sizeof(data), index, sizeof(index));
    EXPECT_STREQ(data, "root/textures-pvr.dat");
    EXPECT_STREQ(index, "root/textures-pvr.idx");
    MakeContainerPartNames("root/textures-pvr.dat", 1, data, sizeof(data), index, sizeof(index));
    EXPECT_STREQ(data, "root/textures-pvr_001.dat");
    EXPECT_STREQ(index, "root/textures-pvr_001.idx");
}

TEST_F(ContainerFileTest, DataFoldersMountAsContainersOrDirectories)
{
    ConsoleCapture console;
    WriteHostFile(scratch_ / "cooked/Textures-PVR/ui/button.texture", "pvr texture");
    ASSERT_TRUE(Pack(scratch_ / "cooked/Textures-PVR", scratch_ / "pack/textures-pvr.dat"));
    for (int mount = 0; mount < DATAMOUNT_TEXTURES; ++mount) {
        WriteHostFile(scratch_ / ("empty/" + std::string(kDataMountNames[mount]) + "/x"), "x");
        ASSERT_TRUE(Pack(scratch_ / ("empty/" + std::string(kDataMountNames[mount])),
                         scratch_ / ("pack/" + std::string(kDataMountNames[mount]) + ".dat")));
    }
    EXPECT_TRUE(MountDataFolders((scratch_ / "pack").c_str(), kDataMountMaskAll & ~kDataMountMaskTextures, true));
    EXPECT_TRUE(MountDataFolders((scratch_ / "pack").c_str(), kDataMountMaskTextures, true));
    EXPECT_EQ(FileSystem::GetMountCount(), 8);  // no texture-format mounts
    EXPECT_EQ(ReadInPieces("textures/UI/Button.texture", 100), "pvr texture");
    auto* textures = static_cast<ContainerMount*>(FileSystem::FindMount("textures"));
    EXPECT_EQ(textures->GetSlot(0), int(DATAMOUNT_TEXTURES_PVR));
    FileSystem::UnmountAll();
    EXPECT_TRUE(MountDataFolders((scratch_ / "cooked").c_str(), kDataMountMaskAll, false));
    EXPECT_EQ(FileSystem::GetMountCount(), DATAMOUNT_COUNT);
    EXPECT_EQ(ReadInPieces("textures-pvr/ui/button.texture", 100), "pvr texture");
}

TEST(ContainerIndexRobustnessTest, MutatedIndexesNeverPassInconsistent)
{
    // A valid three-entry index, then many random byte changes and cuts: any
    // index that is accepted must still be sorted and inside 32-bit ranges.
    std::string valid{0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t fields[3][4] = {{10, 5, 5, 0}, {20, 7, 30, 5}, {30, 1, 1, 12}};
    for (const auto& f : fields) {
        for (uint32_t value : f)
            for (int shift = 0; shift < 32; shift += 8)
                valid += char(value >> shift);
        valid += char(f[0] == 20 ? 1 : 0);
    }
    ContainerIndex index;
    ASSERT_TRUE(index.Parse(reinterpret_cast<const uint8_t*>(valid.data()), valid.size(), "valid"));
    uint32_t state = 99;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = valid;
        const int changes = 1 + int(next() % 4);
        for (int c = 0; c < changes; ++c)
            bytes[next() % bytes.size()] = char(next());
        if (next() % 5 == 0)
            bytes.resize(next() % bytes.size());
        ContainerIndex mutated;
        if (!mutated.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "mutated"))
            continue;
        EXPECT_LE(11u + 17u * uint32_t(mutated.GetEntryCount()), bytes.size());
        for (int i = 0; i < mutated.GetEntryCount(); ++i) {
            const ContainerIndexEntry& entry = mutated.GetEntry(i);
            EXPECT_LE(uint64_t(entry.offset) + entry.storedLength, uint64_t(UINT32_MAX));
            if (i > 0) {
                EXPECT_LE(mutated.GetEntry(i - 1).hash, entry.hash);
            }
        }
    }
}
