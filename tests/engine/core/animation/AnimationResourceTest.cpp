/*
 * Checks the binary form of an animation by writing one built in memory and reading it back whole,
 * cut short and with single fields altered. MakeAnimation supplies the data, Bytes turns it into
 * file bytes and ReadBytes parses such bytes again, so writer and reader are held against each
 * other. The sizes and patch offsets in the tests follow from the channel names and key counts
 * chosen there, so a change to that animation means working them out again. The remaining tests
 * cover the 16-bit key encoding and loading by name through a mounted folder.
 */
#include "core/animation/AnimationResource.h"

#include "core/files/FileReader.h"
#include "core/files/FileSystem.h"
#include "core/files/MemoryStreams.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two channels: "Root" with 1 rotation, 2 translation, 1 scale keys and
// "Arm" with 2, 1, 1: 8 keys.
AnimationData MakeAnimation()
{
    AnimationData data;
    data.headerValues[0] = 11;
    data.headerValues[1] = 22;
    AnimationChannel& root = data.channels.AddDefault();
    root.name = "Root";
    root.keyCounts[0] = 1;
    root.keyCounts[1] = 2;
    root.keyCounts[2] = 1;
    AnimationChannel& arm = data.channels.AddDefault();
    arm.name = "Arm";
    arm.keyCounts[0] = 2;
    arm.keyCounts[1] = 1;
    arm.keyCounts[2] = 1;
    // The eight keys must match the sum of the channels' counts, (1+2+1) + (2+1+1), because a file
    // where the two differ is refused on reading.
    for (int i = 0; i < 8; ++i)
        data.keys.Add(AnimationKey{int16_t(i * 100), int16_t(-i * 50), int16_t(i), int16_t(i * 1000 - 4000)});
    data.ranges[0] = {Vector(-1, -1, -1, 0), Vector(1, 1, 1, 1)};
    data.ranges[1] = {Vector(-5, 0, -5, 0), Vector(5, 10, 5, 1)};
    data.ranges[2] = {Vector(1, 1, 1, 0), Vector(2, 2, 2, 1)};
    data.trailingValue = 0xABCD;
    return data;
}

std::vector<uint8_t> Bytes(const AnimationData& data)
{
    // The result is copied out of the stream while the writer is still in scope, so the copy does
    // not depend on what happens to the stream afterwards.
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    EXPECT_TRUE(data.Write(writer));
    return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetLength());
}

bool ReadBytes(const std::vector<uint8_t>& bytes, AnimationData& out)
{
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    return out.Read(reader, "test");
}

TEST(AnimationResourceTest, FileFormRoundTrips)
{
    const AnimationData written = MakeAnimation();
    const std::vector<uint8_t> bytes = Bytes(written);
    // magic, version, two values, count, two channels (4+4+6, 4+3+6), count, keys, ranges, trailing
    EXPECT_EQ(bytes.size(), 4u + 4 + 8 + 4 + 14 + 13 + 4 + 64 + 96 + 4);
    AnimationData read;
    ASSERT_TRUE(ReadBytes(bytes, read));
    EXPECT_EQ(read.headerValues[1], 22u);
    ASSERT_EQ(read.channels.Count(), 2);
    EXPECT_STREQ(read.channels[1].name.c_str(), "Arm");
    EXPECT_EQ(read.channels[1].keyCounts[0], 2);
    ASSERT_EQ(read.keys.Count(), 8);
    // The last key's time is 7 * 1000 - 4000 = 3000; a reader that slipped by a few bytes earlier
    // on would not arrive at it.
    EXPECT_EQ(read.keys[7].time, 3000);
    EXPECT_EQ(read.ranges[1].max, Vector(5, 10, 5, 1));
    EXPECT_EQ(read.trailingValue, 0xABCDu);
}

TEST(AnimationResourceTest, EveryTruncationIsRefused)
{
    testsupport::ConsoleCapture console;
    const std::vector<uint8_t> bytes = Bytes(MakeAnimation());
    // Runs from the empty file to one byte short of the full 215, so a cut falls inside every
    // field as well as between fields.
    for (size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
        AnimationData read;
        EXPECT_FALSE(ReadBytes(cut, read)) << "accepted a file cut to " << length << " bytes";
        // A refused read must also leave no half-filled channels or keys behind.
        EXPECT_EQ(read.channels.Count(), 0) << length;
        EXPECT_EQ(read.keys.Count(), 0) << length;
    }
}

TEST(AnimationResourceTest, InconsistentFilesAreRefused)
{
    testsupport::ConsoleCapture console;
    struct Case {
        const char* what;
        size_t offset;
        // Values are stored low byte first: {0xFF, 0xFF, 0, 0} is read as 65535 channels.
        std::vector<uint8_t> patch;
    };
    // Offsets: magic 0, version 4, channel count 16, first channel's counts at 28..33,
    // key count at 47.
    const std::vector<Case> cases = {
        {"another magic", 0, {0, 0, 0, 0}},
        {"version 2", 4, {2, 0, 0, 0}},
        {"a channel count beyond the file", 16, {0xFF, 0xFF, 0, 0}},
        {"a channel without rotation keys", 28, {0, 0}},
        {"a key count that differs from the channels'", 47, {7, 0, 0, 0}},
        {"a key count beyond the file", 47, {0xFF, 0xFF, 0xFF, 0x0F}},
    };
    const std::vector<uint8_t> good = Bytes(MakeAnimation());
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so exactly one field is wrong at a time and the file
        // keeps its full length.
        std::vector<uint8_t> bytes = good;
        std::copy(c.patch.begin(), c.patch.end(), bytes.begin() + long(c.offset));
        AnimationData read;
        EXPECT_FALSE(ReadBytes(bytes, read)) << c.what;
    }
}

TEST(AnimationResourceTest, KeysDecodeAcrossTheirRange)
{
    const AnimationRange range{Vector(-2, 0, 10, 0), Vector(2, 4, 20, 1)};
    EXPECT_EQ(AnimationData::DecodeKey(AnimationKey{32767, 32767, 32767, 32767}, range), Vector(2, 4, 20, 1));
    EXPECT_EQ(AnimationData::DecodeKey(AnimationKey{-32768, -32768, -32768, -32768}, range), Vector(-2, 0, 10, 0));
    // Zero lies in the middle of each component's range: y between 0 and 4 gives 2, z between 10
    // and 20 gives 15, and the time between 0 and 1 gives 0.5.
    EXPECT_EQ(AnimationData::DecodeKey(AnimationKey{0, 0, 0, 0}, range), Vector(0, 2, 15, 0.5f));
    for (float value : {-2.0f, -0.7f, 0.0f, 1.3f, 2.0f}) {
        const int16_t encoded = AnimationData::EncodeValue(value, -2.0f, 2.0f);
        const float decoded = AnimationData::DecodeKey(AnimationKey{encoded, 0, 0, 0}, range).x;
        // A span of 4 over about 65535 steps makes one step roughly 0.00006, so the tolerance
        // allows for the rounding of a single step.
        EXPECT_NEAR(decoded, value, 1e-4f);
    }
}

TEST(AnimationResourceTest, LoadsThroughTheAnimationsFolder)
{
    testsupport::ConsoleCapture console;
    testsupport::ScratchFolder folder;
    const std::vector<uint8_t> bytes = Bytes(MakeAnimation());
    testsupport::WriteHostFile(folder / "Turret/Aim.bin", std::string(bytes.begin(), bytes.end()));
    // Forty bytes end inside the second channel's name, after the "Ar" of "Arm".
    testsupport::WriteHostFile(folder / "Cut.bin", std::string(bytes.begin(), bytes.begin() + 40));
    ASSERT_TRUE(FileSystem::MountDirectory("animations", folder.Path().c_str()));

    // The resource name carries neither the mount's name nor the ".bin" ending; a subfolder is
    // part of it.
    AnimationResource good("Turret/Aim");
    EXPECT_EQ(good.GetType(), int(RESOURCE_ANIMATION));
    EXPECT_TRUE(good.LoadData());
    EXPECT_EQ(good.GetData().channels.Count(), 2);

    AnimationResource cut("Cut");
    EXPECT_FALSE(cut.LoadData());
    EXPECT_TRUE(console.Contains("AnimationResource: Cut is truncated"));

    AnimationResource missing("Nowhere");
    EXPECT_FALSE(missing.LoadData());
    // The mount belongs to the static file system rather than to this test, so it has to be undone
    // here.
    FileSystem::UnmountAll();
}

}  // namespace
