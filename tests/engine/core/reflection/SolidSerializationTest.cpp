/*
 * Checks the solid form of reflected objects, which is a 32-bit payload size followed by the
 * property values, with a layout signature and a CRC-32 between them when the checked flag is set.
 * Small helpers turn an object into bytes in memory and back, so a test can compare the bytes,
 * damage them or cut them short and then read them again. The failure tests share one rule: a
 * refused read returns false and leaves the reflected properties of the target as they were. The
 * last test takes the same path through real files in a scratch folder.
 */
#include "ReflectionTestClasses.h"
#include "engine/core/files/TestSupport.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/ids/Crc32.h"
#include "core/reflection/SolidSerialization.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::ConsoleCapture;

// TestNode with one declaration changed ("Value" carries the enumeration flag).
class TestNodeChanged : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(TestNodeChanged)
    uint32_t value = 0;
    OwnedText label;
};

TOVRIN_CLASS_DESCRIPTOR(TestNodeChanged, "TestNodeChanged", ReflectionRoot)
{
    // Property names, kinds and order match TestNode; what differs is this flag value and the
    // class name. That is enough to give the class another layout signature while its payload has
    // the same shape.
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Value", &TestNodeChanged::value, 0x80));
    descriptor->AddProperty(MakeProperty<PROPERTY_STRING>("Label", &TestNodeChanged::label));
}

// A class that declares nothing.
class NothingToStore : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(NothingToStore)
    void OnAfterDeserialize(uint32_t) override { ++afterCalls; }
    int afterCalls = 0;
};

TOVRIN_CLASS_DESCRIPTOR(NothingToStore, "NothingToStore", ReflectionRoot)
{
}

// Serializes into memory and returns a copy of the bytes. The copy is taken while the writer is
// still in scope, because the stream was handed to it and is reached here through a plain pointer.
// The check is an EXPECT, since ASSERT macros need a function that returns void.
std::vector<uint8_t> Solid(const RTTIPropertiesBase& object, uint32_t flags)
{
    auto* stream = new MemoryOutputStream;
    FileWriter writer(stream);
    EXPECT_TRUE(SolidSerializeToFileWriter(object, writer, flags));
    return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetLength());
}

// The stream reads from the caller's vector, which outlives the reader because both end with this
// call.
bool ReadSolid(RTTIPropertiesBase& object, const std::vector<uint8_t>& bytes, uint32_t flags)
{
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    return SolidDeserializeFromFileReader(object, reader, flags);
}

// The four bytes of the value all differ, so a swapped byte order would show: they are stored as
// 04 03 02 01. With "ok" and its terminator the payload is 4 + 3 = 7 bytes.
TestNode MakeNode()
{
    TestNode node;
    node.value = 0x01020304;
    node.label.Set("ok");
    return node;
}

// Compares through the descriptor, so just Value and Label count. The hook counters are not
// properties, and a node that was read can therefore equal one that never ran its hooks.
bool SameNode(const TestNode& a, const TestNode& b)
{
    return TestNode::GetStaticClassDescriptor()->ArePropertiesEqual(ToReflectedObject(&a), ToReflectedObject(&b));
}

using testsupport::ScratchFolder;

}  // namespace

// Golden bytes of one small object in the checked solid form.
TEST(SolidSerializationTest, CheckedFormOfASmallObjectMatchesItsGoldenBytes)
{
    // payload: u32 0x01020304, "ok\0"  -> 7 bytes
    // signature: TestNode's layout signature; CRC: engine CRC-32 of the payload.
    const std::vector<uint8_t> golden = {
        0x07, 0x00, 0x00, 0x00,                  // size
        0x73, 0x92, 0xDF, 0xA8,                  // layout signature 0xA8DF9273
        0xB0, 0x2B, 0x25, 0x85,                  // CRC-32 0x85252BB0
        0x04, 0x03, 0x02, 0x01, 'o', 'k', 0x00,  // payload
    };
    const TestNode node = MakeNode();
    EXPECT_EQ(Solid(node, SERIALIZEFLAG_CHECKED), golden);
    const uint8_t payload[7] = {0x04, 0x03, 0x02, 0x01, 'o', 'k', 0x00};
    // Bytes 8 to 11 follow the size and the signature and hold the CRC low byte first: B0 2B 25 85
    // gives 0x85252BB0.
    EXPECT_EQ(EngineCrc32(payload, 7), uint32_t(golden[8] | golden[9] << 8 | golden[10] << 16 | golden[11] << 24));

    TestNode copy;
    ASSERT_TRUE(ReadSolid(copy, golden, SERIALIZEFLAG_CHECKED));
    EXPECT_TRUE(SameNode(copy, node));
    EXPECT_EQ(copy.beforeCalls, 1);
    EXPECT_EQ(copy.afterCalls, 1);
}

TEST(SolidSerializationTest, ObjectWithoutPropertiesIsFourZeroBytesAndReadsBackUntouched)
{
    NothingToStore object;
    for (const uint32_t flags : {0u, uint32_t(SERIALIZEFLAG_CHECKED)}) {
        const std::vector<uint8_t> bytes = Solid(object, flags);
        // With no payload even the checked form stops after the size, so neither signature nor CRC
        // is written.
        EXPECT_EQ(bytes, std::vector<uint8_t>(4, 0));
        ASSERT_TRUE(ReadSolid(object, bytes, flags));
        EXPECT_EQ(object.afterCalls, 0);  // hooks do not run for an empty payload
    }
}

TEST(SolidSerializationTest, UncheckedFormIsSizeAndPayload)
{
    const std::vector<uint8_t> bytes = Solid(MakeNode(), 0);
    const std::vector<uint8_t> expected = {7, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 'o', 'k', 0};
    EXPECT_EQ(bytes, expected);
}

TEST(SolidSerializationTest, FlippedPayloadByteIsRejectedAndTheObjectKept)
{
    std::vector<uint8_t> bytes = Solid(MakeNode(), SERIALIZEFLAG_CHECKED);
    // The payload starts after three 4-byte header fields and the label after the 4-byte value, so
    // this is byte 16. 'o' (0x6F) becomes 'n' (0x6E), which still parses as text, so size and
    // signature hold and it is left to the CRC to catch it.
    bytes[12 + 4] ^= 0x01;  // first label character
    ConsoleCapture console;
    TestNode object;
    object.value = 77;
    const TestNode before = object;
    EXPECT_FALSE(ReadSolid(object, bytes, SERIALIZEFLAG_CHECKED));
    EXPECT_TRUE(console.Contains("SolidDeserializeFromFileReader - CRC check error!!!"));
    EXPECT_TRUE(SameNode(object, before));
    // The CRC is checked before the first hook runs, so a damaged file does not even reach
    // OnBeforeDeserialize.
    EXPECT_EQ(object.beforeCalls, 0);
}

TEST(SolidSerializationTest, FileOfAnotherDeclarationIsRejectedByItsSignature)
{
    TestNodeChanged writtenByOtherProgram;
    writtenByOtherProgram.value = 5;
    const std::vector<uint8_t> bytes = Solid(writtenByOtherProgram, SERIALIZEFLAG_CHECKED);
    ConsoleCapture console;
    TestNode object;
    const TestNode before = object;
    EXPECT_FALSE(ReadSolid(object, bytes, SERIALIZEFLAG_CHECKED));
    EXPECT_TRUE(console.Contains("SolidDeserializeFromFileReader - magic check error!!!"));
    // The signature is compared first and ends the read, so the CRC message must not appear as
    // well.
    EXPECT_FALSE(console.Contains("CRC check error"));
    EXPECT_TRUE(SameNode(object, before));
}

TEST(SolidSerializationTest, CutFileIsRejectedAtEveryLengthAndTheObjectKept)
{
    for (const uint32_t flags : {0u, uint32_t(SERIALIZEFLAG_CHECKED)}) {
        const std::vector<uint8_t> bytes = Solid(MakeNode(), flags);
        ConsoleCapture console;
        // Tries each shorter length, from an empty file to one byte missing: 0 to 10 for the
        // unchecked 11 bytes and 0 to 18 for the checked 19. The full length is left out because
        // it would load.
        for (size_t length = 0; length < bytes.size(); ++length) {
            TestNode object;
            object.value = 9;
            const TestNode before = object;
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
            EXPECT_FALSE(ReadSolid(object, cut, flags)) << length;
            EXPECT_TRUE(SameNode(object, before)) << length;
        }
    }
}

TEST(SolidSerializationTest, SizeLargerThanTheFileIsRefusedBeforeAllocating)
{
    // The size field reads 0xFFFFFFF0, almost 4 GB, while three bytes follow it.
    const std::vector<uint8_t> bytes = {0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    ConsoleCapture console;
    TestNode object;
    EXPECT_FALSE(ReadSolid(object, bytes, 0));
    EXPECT_TRUE(console.Contains("is cut at 3 bytes"));
}

TEST(SolidSerializationTest, PayloadThatDoesNotParseToItsSizeLeavesTheObjectAsItWas)
{
    // Unchecked files carry no CRC: a label without terminator, and a payload
    // with bytes the class does not read, are both refused after the read.
    const std::vector<std::vector<uint8_t>> files = {
        {6, 0, 0, 0, 1, 0, 0, 0, 'a', 'b'},
        {8, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 'x', 'y'},
    };
    // Both size fields agree with the bytes present, so the check for a cut file passes. The first
    // label runs to the end of its 6 bytes without a zero; the second read uses 6 of 8 bytes and
    // leaves 'x' and 'y'.
    ConsoleCapture console;
    for (const std::vector<uint8_t>& file : files) {
        // Starts from a filled node, so a leftover value of 1 or label "a" from the refused
        // payload would show in the comparison.
        TestNode object = MakeNode();
        const TestNode before = object;
        EXPECT_FALSE(ReadSolid(object, file, 0));
        EXPECT_TRUE(SameNode(object, before));
    }
}

TEST(SolidSerializationTest, SaveAndLoadThroughTheFileSystem)
{
    ScratchFolder folder;
    TestNode node = MakeNode();
    ASSERT_TRUE(node.SaveToFile("node", "bin", folder.Path().c_str(), SERIALIZEFLAG_CHECKED));
    TestNode loaded;
    ASSERT_TRUE(loaded.LoadFromFile("node", "bin", folder.Path().c_str(), SERIALIZEFLAG_CHECKED));
    EXPECT_TRUE(SameNode(loaded, node));

    // Capture starts after the good save and load, so the next check sees just the missing file,
    // which returns false without a console line.
    ConsoleCapture console;
    EXPECT_FALSE(loaded.LoadFromFile("missing", "bin", folder.Path().c_str(), SERIALIZEFLAG_CHECKED));
    EXPECT_TRUE(console.Lines().empty());

    // Bytes after the object: the file is not what was written.
    FILE* file = std::fopen((folder / "node.bin").c_str(), "ab");
    // Must stop the test here, as writing to a null file would crash.
    ASSERT_NE(file, nullptr);
    std::fputc(0, file);
    std::fclose(file);
    TestNode untouched;
    EXPECT_FALSE(untouched.LoadFromFile("node", "bin", folder.Path().c_str(), SERIALIZEFLAG_CHECKED));
    // The object itself is intact and would give 0x01020304; the value stays 0 because one extra
    // byte refuses the whole file.
    EXPECT_EQ(untouched.value, 0u);
    EXPECT_TRUE(console.Contains("after the object"));
}
