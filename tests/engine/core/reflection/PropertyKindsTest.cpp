/*
 * Checks how the property kinds of KindsRecord are written, read, printed, parsed and edited.
 * Small helpers look up one property by name and run it alone, or write the whole record through
 * its descriptor. Writing takes two passes, a null buffer to measure and a real one to fill, and
 * reading goes through a BinaryReader that knows how many bytes are left. Elements stored with
 * their class name are created by the class factory, so tests that expect to read them back
 * register the test classes first.
 */
#include "ReflectionTestClasses.h"
#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::ConsoleCapture;

const ClassDescriptor* Kinds()
{
    return KindsRecord::GetStaticClassDescriptor();
}

// EXPECT is used because the fatal ASSERT macros work only in functions returning void. An unknown
// name is reported with its text, and null goes back to the caller.
const PropertyDescriptor* Property(const char* name)
{
    const PropertyDescriptor* property = Kinds()->FindProperty(name);
    EXPECT_NE(property, nullptr) << name;
    return property;
}

uint32_t SizeOf(const KindsRecord& record, const char* name)
{
    return Property(name)->WriteBinary(nullptr, &record, 0);
}

std::vector<uint8_t> Payload(const KindsRecord& record, uint32_t flags = 0)
{
    // The first call sizes the vector and the second fills it. Both need the same flags, since a
    // flag such as SERIALIZEFLAG_SKIP_IDENTITY changes the size.
    std::vector<uint8_t> bytes(Kinds()->WriteProperties(nullptr, &record, flags));
    Kinds()->WriteProperties(bytes.data(), &record, flags);
    return bytes;
}

std::string Text(const KindsRecord& record, const char* name)
{
    char buffer[512];
    Property(name)->ToString(&record, buffer, sizeof(buffer));
    return buffer;
}

}  // namespace

// Empty (default) and small forms of every kind.
TEST(PropertyKindsTest, BinarySizesOfEmptyAndSmallValues)
{
    // Sizes are in bytes. The empty size is taken from a new record, then fill changes that record
    // and it is measured again.
    struct Row {
        const char* property;
        uint32_t emptySize;
        std::function<void(KindsRecord&)> fill;
        uint32_t smallSize;
    };
    // Fixed-size kinds show the same number twice; Bits takes 12 bytes whichever bits are set. An
    // empty Text is only its terminator and abc makes 3 + 1. Wide units have two bytes, so ab
    // makes 2 * 2 + 2 = 6. Lists writes nothing at all.
    const std::vector<Row> rows = {
        {"Float", 4, [](KindsRecord& r) { r.f = 1.5f; }, 4},
        {"Int", 4, [](KindsRecord& r) { r.i = -3; }, 4},
        {"Unsigned", 4, [](KindsRecord& r) { r.u = 7; }, 4},
        {"Short", 2, [](KindsRecord& r) { r.u16 = 7; }, 2},
        {"Text", 1, [](KindsRecord& r) { r.text.Set("abc"); }, 4},  // chars + 0
        {"Wide", 2, [](KindsRecord& r) { r.wide.Set(u"ab"); }, 6},  // units + 0 unit
        {"Vector", 16, [](KindsRecord& r) { r.vector.x = 1; }, 16},
        {"Vector3", 12, [](KindsRecord& r) { r.vector3.x = 1; }, 12},
        {"Box", 32, [](KindsRecord&) {}, 32},
        {"Quaternion", 16, [](KindsRecord&) {}, 16},
        {"Matrix", 64, [](KindsRecord&) {}, 64},
        {"Flag", 1, [](KindsRecord& r) { r.flag = true; }, 1},
        {"GUID", 16, [](KindsRecord& r) { GUID::Generate(r.guid); }, 16},
        {"Name", 1, [](KindsRecord& r) { r.name.Set("abc"); }, 5},  // 1, chars, 0
        {"Color", 8, [](KindsRecord& r) { r.color = HDRColor(1, 2, 3, 4, 1.0f); }, 8},
        {"Char", 1, [](KindsRecord& r) { r.character = 'x'; }, 1},
        {"Byte", 1, [](KindsRecord& r) { r.byte = 200; }, 1},
        {"Bits", 12, [](KindsRecord& r) { r.bits.Set(70, true); }, 12},
        {"Block", 10, [](KindsRecord& r) { r.block.bytes[9] = 1; }, 10},
        {"Lists", 0, [](KindsRecord&) {}, 0},
        {"Numbers", 4,
         [](KindsRecord& r) {
             r.numbers.Add(1);
             r.numbers.Add(2);
             r.numbers.Add(3);
         },
         16},
        {"Texts", 4,
         [](KindsRecord& r) {
             r.texts.Add(OwnedText("a"));
             r.texts.AddDefault();
         },
         7},  // 4 + "a\0" + "\0"
        {"Pair", 8, [](KindsRecord&) {}, 8},
        {"Pairs", 4,
         [](KindsRecord& r) {
             // Two records of 8 bytes, as in the Pair row, after the count: 4 + 2 * 8 = 20.
             // Embedded elements have no marker byte.
             r.pairs.AddDefault();
             r.pairs.AddDefault();
         },
         20},
        // count, null marker, marker + payload (u32 value + empty label)
        {"Nodes", 4,
         [](KindsRecord& r) {
             // A null element still takes its marker byte, so the positions of the others are
             // kept.
             r.nodes.Add(nullptr);
             // The element class of this list is fixed, so no name is stored; the Anything row
             // below spends 9 more bytes on the name and its zero.
             r.nodes.Add(new TestNode);
         },
         4 + 1 + 1 + 5},
        // count, marker, "TestNode\0", payload
        {"Anything", 4, [](KindsRecord& r) { r.anything.Add(new TestNode); }, 4 + 1 + 9 + 5},
    };
    for (const Row& row : rows) {
        KindsRecord record;
        EXPECT_EQ(SizeOf(record, row.property), row.emptySize) << row.property;
        row.fill(record);
        EXPECT_EQ(SizeOf(record, row.property), row.smallSize) << row.property;
    }
}

TEST(PropertyKindsTest, EveryKindRoundTripsThroughItsBinaryForm)
{
    // Elements of Anything are created by class name when read back, so the factory has to know
    // the classes first.
    RegisterReflectionTestClasses();
    KindsRecord source;
    source.f = -2.25f;
    source.i = -123456;
    source.u = 0xFFFFFFFEu;
    source.u16 = 0xBEEF;
    source.text.Set("hello");
    source.wide.Set(u"\u00e9t\u00e9");
    source.vector = Vector(1, 2, 3, 4);
    source.vector3 = Vector3(5, 6, 7);
    source.quaternion.x = 0.5f;
    source.matrix(3, 1) = 9;
    source.flag = true;
    GUID::Generate(source.guid);
    source.name.Set("Unit_Tank");
    source.color = HDRColor(10, 20, 30, 40, 2.5f);
    source.character = 'q';
    source.byte = 250;
    source.bits.Set(95, true);
    source.block.bytes[4] = 0x5A;
    source.numbers.Add(11);
    source.texts.Add(OwnedText("x"));
    source.pair.second = 3;
    source.pairs.AddDefault().first = 8;
    source.nodes.Add(nullptr);
    source.nodes.Add(new TestNode);
    source.nodes[1]->label.Set("node");
    // A derived object in a list of base pointers: its class has to come back from the stored
    // name, and weight from the leaf's own properties.
    auto* leaf = new TestLeaf;
    leaf->weight = 0.5f;
    source.anything.Add(leaf);
    source.anything.Add(nullptr);

    const std::vector<uint8_t> bytes = Payload(source);
    KindsRecord copy;
    BinaryReader reader(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(Kinds()->ReadProperties(reader, &copy, 0));
    // Bytes left over would mean that writer and reader disagree on some length.
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_TRUE(Kinds()->ArePropertiesEqual(&source, &copy));
    EXPECT_EQ(Payload(copy), bytes);
    ASSERT_NE(copy.anything[0], nullptr);
    EXPECT_EQ(copy.anything[0]->GetClassDescriptor(), TestLeaf::GetStaticClassDescriptor());
    EXPECT_EQ(copy.anything[1], nullptr);
    EXPECT_EQ(copy.nodes[1]->afterCalls, 1);

    copy.anything[0]->GetClassDescriptor();
    // The cast relies on the class check above. One changed member in one element must make the
    // records unequal, so the comparison has to go into the elements.
    static_cast<TestLeaf*>(copy.anything[0])->weight = 0.75f;
    EXPECT_FALSE(Kinds()->ArePropertiesEqual(&source, &copy));
}

TEST(PropertyKindsTest, ByteSwappingTouchesNumbersAndCountsOnly)
{
    KindsRecord record;
    record.u = 0x01020304;
    record.vector = Vector(1, 0, 0, 0);
    record.numbers.Add(0x0A0B0C0D);
    uint8_t u[4] = {};
    // Unswapped, the little-endian form would start with 0x04; with the flag the bytes come out as
    // 01 02 03 04.
    Property("Unsigned")->WriteBinary(u, &record, SERIALIZEFLAG_SWAP_BYTES);
    EXPECT_EQ(u[0], 0x01);
    EXPECT_EQ(u[3], 0x04);
    uint8_t v[16] = {};
    Property("Vector")->WriteBinary(v, &record, SERIALIZEFLAG_SWAP_BYTES);
    // A vector is written as it lies in memory even with the flag set, so a reader must not swap
    // it either.
    EXPECT_EQ(std::memcmp(v, &record.vector, 16), 0);
    uint8_t list[8] = {};
    Property("Numbers")->WriteBinary(list, &record, SERIALIZEFLAG_SWAP_BYTES);
    const uint8_t expected[8] = {0, 0, 0, 1, 0x0A, 0x0B, 0x0C, 0x0D};
    EXPECT_EQ(std::memcmp(list, expected, 8), 0);
}

TEST(PropertyKindsTest, TextFormsRoundTrip)
{
    struct Row {
        const char* property;
        const char* text;
        const char* printed;
    };
    // What is printed is the stored value, not the input. 65537 is 0x10001, of which a Short keeps
    // 1, and 300 - 256 leaves 44 in a Byte. With four colour numbers the largest becomes the
    // intensity: for 2 1 0.5 that is 2, then 1 / 2 * 255 = 127.5 is cut to 127 and 0.5 / 2 * 255 =
    // 63.75 to 63. Bits prints 24 hex digits, and those missing from the input are zero.
    const std::vector<Row> rows = {
        {"Unsigned", "4294967295", "4294967295"},  // the whole unsigned range
        {"Unsigned", "-1", "4294967295"},
        {"Int", "-17", "-17"},
        {"Float", "0.25", "0.250000"},
        {"Short", "65537", "1"},  // low 16 bits
        {"Flag", "2", "1"},
        {"Flag", "0", "0"},
        {"Char", "65", "65"},
        {"Byte", "300", "44"},
        {"Vector", "1 2.5 -3 4", "1.000000 2.500000 -3.000000 4.000000"},
        {"Vector3", "1 2", "1.000000 2.000000 0.000000"},
        {"Color", "255 128 0 255 1.5", "255 128 0 255 1.500000"},
        {"Color", "2 1 0.5 1", "255 127 63 255 2.000000"},  // four floats: the colour-vector path
        {"Bits", "F1000000", "F10000000000000000000000"},
        {"Name", "Some_Name", "Some_Name"},
        {"Text", "free text", "free text"},
        {"GUID", "12345678-9ABC-DEF0-1234-56789ABCDEF0", "12345678-9ABC-DEF0-1234-56789ABCDEF0"},
    };
    for (const Row& row : rows) {
        KindsRecord record;
        Property(row.property)->FromString(&record, row.text);
        EXPECT_EQ(Text(record, row.property), row.printed) << row.property << " " << row.text;
    }
}

TEST(PropertyKindsTest, BadTextLeavesGuidAndColourUnchanged)
{
    KindsRecord record;
    GUID::Generate(record.guid);
    const GUID before = record.guid;
    // The text stops after four of the five groups. A half-read GUID must not be stored, so the
    // old value stays.
    Property("GUID")->FromString(&record, "12345678-9ABC-DEF0-1234");
    EXPECT_EQ(record.guid, before);
    record.color = HDRColor(1, 2, 3, 4, 5.0f);
    Property("Color")->FromString(&record, "red");
    EXPECT_EQ(record.color.b, 3);
    EXPECT_EQ(record.color.intensity, 5.0f);
    EXPECT_FALSE(Property("Numbers")->HasTextForm());
    EXPECT_TRUE(Property("Block")->HasTextForm());
}

TEST(PropertyKindsTest, EmptyTextsReadBackEmpty)
{
    // A single zero byte means empty for both kinds: for Text it is the terminator, for Name the
    // leading marker that says no characters follow.
    const uint8_t bytes[] = {0};
    KindsRecord record;
    record.text.Set("old");
    BinaryReader reader(bytes, 1);
    ASSERT_TRUE(Property("Text")->ReadBinary(reader, &record, 0));
    // An empty text is held as a null pointer, so the result of Get has to be checked before it is
    // used as a string.
    EXPECT_EQ(record.text.Get(), nullptr);
    BinaryReader nameReader(bytes, 1);
    record.name.Set("old");
    ASSERT_TRUE(Property("Name")->ReadBinary(nameReader, &record, 0));
    EXPECT_TRUE(record.name.IsEmpty());
}

TEST(PropertyKindsTest, ReadersFailInsteadOfReadingPastTheEnd)
{
    struct Row {
        const char* property;
        std::vector<uint8_t> bytes;
    };
    // Each row stops before its value is complete. The count 0xFFFFFFFF has to fail on the missing
    // bytes like the small counts do.
    const std::vector<Row> rows = {
        {"Unsigned", {1, 2, 3}},
        {"Text", {'a', 'b'}},     // no terminator
        {"Wide", {'a', 0, 'b'}},  // no zero unit
        {"Name", {1, 'a'}},
        {"Name", {}},
        {"Numbers", {2, 0, 0, 0, 1, 0, 0, 0}},  // two claimed, one present
        {"Numbers", {0xFF, 0xFF, 0xFF, 0xFF}},  // huge count, nothing behind it
        {"Texts", {3, 0, 0, 0, 'a', 0}},
        {"Pairs", {1, 0, 0, 0, 1, 2, 3, 4}},      // element cut in half
        {"Nodes", {2, 0, 0, 0, 0}},               // second marker missing
        {"Nodes", {1, 0, 0, 0, 1, 5, 0, 0, 0}},   // element payload without its label
        {"Anything", {1, 0, 0, 0, 1, 'T', 'e'}},  // class name cut
    };
    ConsoleCapture console;
    for (const Row& row : rows) {
        KindsRecord record;
        BinaryReader reader(row.bytes.data(), uint32_t(row.bytes.size()));
        EXPECT_FALSE(Property(row.property)->ReadBinary(reader, &record, 0)) << row.property;
    }
    // A whole payload cut anywhere fails too.
    KindsRecord source;
    source.text.Set("text");
    source.nodes.Add(new TestNode);
    source.anything.Add(new TestLeaf);
    const std::vector<uint8_t> bytes = Payload(source);
    // Tries all shorter lengths, from nothing up to one byte short of the whole. Even that last
    // cut must fail, so no property may take missing bytes for a default value.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        KindsRecord record;
        BinaryReader reader(bytes.data(), uint32_t(cut));
        EXPECT_FALSE(Kinds()->ReadProperties(reader, &record, 0)) << cut;
    }
}

TEST(PropertyKindsTest, ElementOfAnUnknownClassFailsTheWholeList)
{
    // count 2; element 1 of class "Unknown" with a 4-byte payload; element 2
    // a TestNode. The unknown element's length is not recorded, so the read
    // stops rather than misparse what follows.
    const std::vector<uint8_t> bytes = {2, 0, 0,   0,   1,   'U', 'n', 'k', 'n', 'o', 'w', 'n', 0, 9, 9, 9,
                                        9, 1, 'T', 'e', 's', 't', 'N', 'o', 'd', 'e', 0,   1,   0, 0, 0, 0};
    ConsoleCapture console;
    KindsRecord record;
    BinaryReader reader(bytes.data(), uint32_t(bytes.size()));
    EXPECT_FALSE(Property("Anything")->ReadBinary(reader, &record, 0));
    // The log line has to carry the class name, since the false result alone does not say which
    // element stopped the read.
    EXPECT_TRUE(console.Contains(
        "Class factory cannot create an object of class Unknown. Some objects cannot be deserialized properly."));
}

TEST(PropertyKindsTest, PolymorphicListStoresNamesWithoutTheSkippedPrefix)
{
    RegisterReflectionTestClasses();
    // The list holds plain pointers, so the holder deletes them itself, both those added by the
    // test and those created by the read.
    struct Holder {
        DynArray<RTTIPropertiesBase*> items;
        ~Holder()
        {
            for (RTTIPropertiesBase* item : items)
                delete item;
        }
    };
    // Stored names drop "Test"; reading puts the prefix back.
    PolyPointerArrayProperty<Holder, RTTIPropertiesBase> property("Items", 0, &Holder::items, "Test", 4);
    Holder source;
    source.items.Add(new TestLeaf);
    std::vector<uint8_t> bytes(property.WriteBinary(nullptr, &source, 0));
    property.WriteBinary(bytes.data(), &source, 0);
    // Offset 5 skips the 4-byte count and the marker byte. The string ends at the zero behind the
    // name, before the payload.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 5)), "Leaf");
    Holder copy;
    BinaryReader reader(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(property.ReadBinary(reader, &copy, 0));
    ASSERT_EQ(copy.items.Count(), 1);
    EXPECT_EQ(copy.items[0]->GetClassDescriptor(), TestLeaf::GetStaticClassDescriptor());
}

TEST(PropertyKindsTest, EmptyArrayReadsBackWithoutStorage)
{
    const uint8_t bytes[4] = {};
    KindsRecord record;
    // Gives the array some storage to lose: after the read the capacity must be 0 as well as the
    // count.
    record.numbers.Add(1);
    BinaryReader reader(bytes, 4);
    ASSERT_TRUE(Property("Numbers")->ReadBinary(reader, &record, 0));
    EXPECT_EQ(record.numbers.Count(), 0);
    EXPECT_EQ(record.numbers.Capacity(), 0);
}

TEST(PropertyKindsTest, ToolAccessReachesNestedObjectsAndElements)
{
    RegisterReflectionTestClasses();
    KindsRecord record;
    const PropertyDescriptor* pair = Property("Pair");
    // The answer is the address inside the record, not a copy, so edits made through it change the
    // record itself.
    EXPECT_EQ(pair->GetEmbeddedObject(&record), &record.pair);
    EXPECT_EQ(pair->GetEmbeddedClassDescriptor(&record), PairRecord::GetStaticClassDescriptor());
    const PropertyDescriptor* anything = Property("Anything");
    // CreateElement fills a slot that already exists, so the list is resized first. New slots
    // start out null, and slot 0 stays null after the failed creation below.
    anything->ResizeElements(&record, 2);
    EXPECT_TRUE(anything->CreateElement(&record, 1, "TestLeaf"));
    EXPECT_FALSE(anything->CreateElement(&record, 0, "NoSuchClass"));
    EXPECT_EQ(anything->GetElementObject(&record, 0), nullptr);
    EXPECT_EQ(anything->GetElementClassDescriptor(&record, 1), TestLeaf::GetStaticClassDescriptor());
    const PropertyDescriptor* nodes = Property("Nodes");
    nodes->ResizeElements(&record, 1);
    // No class name is needed here because the element class of this list is fixed; Anything has
    // to be told which class to make.
    EXPECT_TRUE(nodes->CreateElement(&record, 0, nullptr));
    EXPECT_EQ(nodes->GetElementCount(&record), 1u);
    EXPECT_EQ(Property("Numbers")->GetElementType(), PROPERTY_UNSIGNED);
}
