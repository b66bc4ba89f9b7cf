/*
 * Checks the container files written by ContainerBuilder and the sets of names it refuses. Input
 * files go into a scratch folder, are added singly or as a whole folder, and are packed by Build,
 * which explains a refusal in its error text. The last test builds twice to the same path, first
 * split into parts and then whole, and reads the index back both as raw bytes and through
 * ContainerIndex.
 */
#include "ContainerBuilder.h"

#include "core/files/ContainerFile.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

using namespace testsupport;

namespace {

// Two different names with the same hash under seed 0, by a birthday search
// (about 2^16 names on average for a 32-bit hash).
std::pair<std::string, std::string> FindCollidingNames()
{
    // Maps each hash to the number of the first name that produced it. emplace does not overwrite,
    // so on a collision the entry still holds the earlier number while name is the later one.
    std::unordered_map<uint32_t, int> seen;
    for (int i = 0;; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        const uint32_t hash = ContainerIndex::HashName(name.c_str(), 0, kContainerHashMultiplier);
        const auto [it, inserted] = seen.emplace(hash, i);
        if (!inserted)
            return {"f" + std::to_string(it->second) + ".bin", name};
    }
}

}  // namespace

TEST(PackerTest, RefusesHashCollisionNamingBothFiles)
{
    ScratchFolder scratch;
    const auto [first, second] = FindCollidingNames();
    WriteHostFile(scratch / "a", "first");
    WriteHostFile(scratch / "b", "second");
    ContainerBuilder builder({});
    // This entry takes no part in the collision, so the builder has to pick the right two names
    // out of three.
    builder.AddFile("dir/ok.bin", scratch / "a");
    builder.AddFile(first, scratch / "a");
    builder.AddFile(second, scratch / "b");
    std::string error;
    EXPECT_FALSE(builder.Build(scratch / "out.dat", error));
    EXPECT_NE(error.find("hash collision"), std::string::npos) << error;
    EXPECT_NE(error.find("\"" + first + "\""), std::string::npos) << error;
    EXPECT_NE(error.find("\"" + second + "\""), std::string::npos) << error;
    // A refused build must leave neither the data file nor the index behind.
    EXPECT_FALSE(HostPathExists(scratch / "out.dat"));
    EXPECT_FALSE(HostPathExists(scratch / "out.idx"));
}

TEST(PackerTest, RefusesNamesThatDifferOnlyInLetterCase)
{
    ScratchFolder scratch;
    WriteHostFile(scratch / "in/Common/a.txt", "1");
    // Needs a file system that tells letter case apart. Elsewhere this write would replace the
    // first file and leave a single name.
    WriteHostFile(scratch / "in/Common/A.TXT", "2");
    ContainerBuilder builder({});
    ASSERT_TRUE(builder.AddFolder(scratch / "in"));
    std::string error;
    EXPECT_FALSE(builder.Build(scratch / "out.dat", error));
    EXPECT_NE(error.find("differ only in letter case"), std::string::npos) << error;
}

TEST(PackerTest, WritesTheIndexLayoutAndRemovesStaleParts)
{
    ScratchFolder scratch;
    WriteHostFile(scratch / "in/b.bin", "bbbb");
    WriteHostFile(scratch / "in/a.bin", "aa");
    ContainerBuilder::Options split;
    // "aa" puts 2 bytes into the first part, and adding "bbbb" would make 6, so a second part
    // begins. Those 4 bytes exceed the limit by themselves and are stored whole, since a file is
    // not cut.
    split.maxPartBytes = 3;
    ContainerBuilder first(split);
    ASSERT_TRUE(first.AddFolder(scratch / "in"));
    std::string error;
    ASSERT_TRUE(first.Build(scratch / "c.dat", error)) << error;
    EXPECT_EQ(first.GetPartCount(), 2);
    EXPECT_EQ(ReadHostFile(scratch / "c.dat"), "aa");
    EXPECT_EQ(ReadHostFile(scratch / "c_001.dat"), "bbbb");

    ContainerBuilder::Options whole;
    // Four different bytes make the stored byte order visible.
    whole.seed = 0x01020304;
    ContainerBuilder second(whole);
    ASSERT_TRUE(second.AddFolder(scratch / "in"));
    ASSERT_TRUE(second.Build(scratch / "c.dat", error)) << error;
    EXPECT_EQ(second.GetPartCount(), 1);
    EXPECT_FALSE(HostPathExists(scratch / "c_001.dat"));
    EXPECT_FALSE(HostPathExists(scratch / "c_001.idx"));
    // Data in name order; index: version 0, format 0, compression 0, count 2,
    // the seed, then two 17-byte entries sorted by hash.
    EXPECT_EQ(ReadHostFile(scratch / "c.dat"), "aabbbb");
    const std::string index = ReadHostFile(scratch / "c.idx");
    ASSERT_EQ(index.size(), 11u + 2 * 17);
    // Three single bytes, then the count and the seed with the lowest byte first: 3 + 4 + 4 = 11.
    // The explicit length is needed because the text starts with a zero byte.
    EXPECT_EQ(index.substr(0, 11), std::string("\0\0\0\2\0\0\0\4\3\2\1", 11));
    ContainerIndex parsed;
    ASSERT_TRUE(parsed.Load((scratch / "c.idx").c_str()));
    ContainerIndexEntry entry;
    // Lookup ignores the leading separator and the case. The offset is 2 because the two bytes of
    // a.bin come first.
    ASSERT_TRUE(parsed.Find("/B.BIN", entry));
    EXPECT_EQ(entry.offset, 2u);
    EXPECT_EQ(entry.size, 4u);
    EXPECT_EQ(entry.storedLength, 4u);
    EXPECT_EQ(entry.compressed, 0);
}
