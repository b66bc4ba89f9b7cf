/*
 * Checks the load scope, the span of a read in which GUIDs can be replaced through a map.
 * ProbeHolder's array forces a nested read for its element, and the element's setter notes whether
 * a scope is open at that moment. The fixture installs an end handler that counts closings, which
 * tells one shared scope from two. A scope belongs to its thread, while the end handler serves all
 * threads. The last two tests cover the replacement map and the GUID tables by themselves.
 */
#include "ReflectionTestClasses.h"

#include "core/reflection/GUIDTables.h"
#include "core/reflection/LoadScope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

int gEndCalls = 0;
// Both flags start at the opposite of what the first test expects, so its checks pass only if the
// handler has run.
bool gScopeOpenAtEnd = true;
bool gMapPresentAtEnd = false;

// By the time this runs the scope no longer counts as open, yet its map is still handed over.
void CountEnds(const GUIDReplacementMap* map)
{
    ++gEndCalls;
    gScopeOpenAtEnd = IsLoadScopeOpen();
    gMapPresentAtEnd = map != nullptr;
}

// A record whose read looks at the scope from inside.
struct ScopeProbe {
    uint32_t value = 0;
    static bool openDuringRead;
    uint32_t GetValue() const { return value; }
    void SetValue(uint32_t v)
    {
        value = v;
        openDuringRead = IsLoadScopeOpen();
    }
    TOVRIN_REFLECTED_RECORD(ScopeProbe)
};
bool ScopeProbe::openDuringRead = false;

TOVRIN_CLASS_DESCRIPTOR(ScopeProbe, "ScopeProbe", ReflectionRoot)
{
    // An accessor property makes the read go through SetValue; a plain member property would fill
    // value without noting the scope.
    descriptor->AddProperty(
        MakeAccessorProperty<PROPERTY_UNSIGNED>("Value", &ScopeProbe::GetValue, &ScopeProbe::SetValue));
}

struct ProbeHolder {
    DynArray<ScopeProbe> probes;
    TOVRIN_REFLECTED_RECORD(ProbeHolder)
};

TOVRIN_CLASS_DESCRIPTOR(ProbeHolder, "ProbeHolder", ReflectionRoot)
{
    descriptor->AddProperty(MakeEmbeddedArrayProperty("Probes", &ProbeHolder::probes));
}

class LoadScopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gEndCalls = 0;
        // The handler is one global setting, so the previous one is kept here and put back in
        // TearDown.
        previous_ = SetLoadScopeEndHandler(&CountEnds);
    }
    void TearDown() override { SetLoadScopeEndHandler(previous_); }
    LoadScopeEndHandler previous_ = nullptr;
};

}  // namespace

TEST_F(LoadScopeTest, OutermostReadOpensTheScopeAndNestedReadsShareIt)
{
    // One element: the outer read opens the scope, the element's nested read
    // must not close it; the end handler runs once, after the scope closed.
    const uint8_t bytes[8] = {1, 0, 0, 0, 42, 0, 0, 0};
    ProbeHolder holder;
    BinaryReader reader(bytes, 8);
    // Flags 0 lets the read open a scope by itself. Had the element's read opened another, the
    // handler would have counted 2.
    ASSERT_TRUE(ProbeHolder::GetStaticClassDescriptor()->ReadProperties(reader, &holder, 0));
    EXPECT_TRUE(ScopeProbe::openDuringRead);
    EXPECT_EQ(gEndCalls, 1);
    EXPECT_FALSE(gScopeOpenAtEnd);
    EXPECT_TRUE(gMapPresentAtEnd);
    EXPECT_FALSE(IsLoadScopeOpen());
    EXPECT_EQ(GetLoadScopeReplacementMap(), nullptr);
}

TEST_F(LoadScopeTest, ReadWithoutScopeFlagOpensNone)
{
    const uint8_t bytes[8] = {1, 0, 0, 0, 42, 0, 0, 0};
    ProbeHolder holder;
    BinaryReader reader(bytes, 8);
    ASSERT_TRUE(ProbeHolder::GetStaticClassDescriptor()->ReadProperties(reader, &holder, SERIALIZEFLAG_NO_LOAD_SCOPE));
    EXPECT_FALSE(ScopeProbe::openDuringRead);
    EXPECT_EQ(gEndCalls, 0);
}

TEST_F(LoadScopeTest, SecondBeginIsRefusedAndFailedReadsStillCloseTheScope)
{
    ASSERT_TRUE(BeginLoadScope());
    // Begins do not nest: the refused call adds nothing, and the single EndLoadScope below closes
    // the scope.
    EXPECT_FALSE(BeginLoadScope());
    EndLoadScope();
    EXPECT_EQ(gEndCalls, 1);

    // The count of 1 is whole but the element has only two of its four bytes, so the read fails
    // after the scope was opened.
    const uint8_t cut[6] = {1, 0, 0, 0, 42, 0};
    ProbeHolder holder;
    BinaryReader reader(cut, 6);
    EXPECT_FALSE(ProbeHolder::GetStaticClassDescriptor()->ReadProperties(reader, &holder, 0));
    EXPECT_FALSE(IsLoadScopeOpen());
    EXPECT_EQ(gEndCalls, 2);
}

TEST_F(LoadScopeTest, GuidTextIsMappedThroughTheOpenScope)
{
    GUID original;
    GUID replacement;
    GUID::FromString(original, "00000000-0000-0000-0000-000000000001");
    GUID::FromString(replacement, "00000000-0000-0000-0000-0000000000FF");
    KindsRecord record;
    const PropertyDescriptor* property = KindsRecord::GetStaticClassDescriptor()->FindProperty("GUID");

    ASSERT_TRUE(BeginLoadScope());
    // The map exists only while a scope is open, so BeginLoadScope has to come first.
    GetLoadScopeReplacementMap()->Add(original, replacement);
    property->FromString(&record, "00000000-0000-0000-0000-000000000001");
    EndLoadScope();
    // The replacement took place while the text was parsed, so it outlasts the scope. The same
    // text parsed below without a scope gives the original.
    EXPECT_EQ(record.guid, replacement);

    property->FromString(&record, "00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(record.guid, original);
}

TEST_F(LoadScopeTest, ReadOnAnotherThreadKeepsToItsOwnScope)
{
    // The application thread's scope is open (a scene read, a profile's
    // record) when another thread reads a table of its own: that read must
    // neither join this scope (map its GUIDs through this map, leave its
    // records for this end) nor close it and free the map under this read.
    GUID original;
    GUID replacement;
    GUID::FromString(original, "00000000-0000-0000-0000-000000000001");
    GUID::FromString(replacement, "00000000-0000-0000-0000-0000000000FF");
    ASSERT_TRUE(BeginLoadScope());
    GUIDReplacementMap* ours = GetLoadScopeReplacementMap();
    ours->Add(original, replacement);

    // Each flag starts at the value the test does not expect, so the checks fail if the thread
    // leaves it unwritten.
    bool openBeforeRead = true;
    bool readOk = false;
    bool openDuringRead = false;
    bool openAfterRead = true;
    GUID mappedThere;
    // Capturing by reference works because join comes before the results are read and before the
    // locals go away.
    std::thread reader([&] {
        openBeforeRead = IsLoadScopeOpen();
        mappedThere = MapGUIDThroughLoadScope(original);
        const uint8_t bytes[8] = {1, 0, 0, 0, 42, 0, 0, 0};
        ProbeHolder holder;
        BinaryReader binary(bytes, 8);
        readOk = ProbeHolder::GetStaticClassDescriptor()->ReadProperties(binary, &holder, 0);
        openDuringRead = ScopeProbe::openDuringRead;
        openAfterRead = IsLoadScopeOpen();
    });
    reader.join();

    EXPECT_FALSE(openBeforeRead);
    EXPECT_EQ(mappedThere, original);
    EXPECT_TRUE(readOk);
    EXPECT_TRUE(openDuringRead);  // its own scope
    EXPECT_FALSE(openAfterRead);
    EXPECT_EQ(gEndCalls, 1);  // its own scope ended there

    EXPECT_TRUE(IsLoadScopeOpen());
    EXPECT_EQ(GetLoadScopeReplacementMap(), ours);
    EXPECT_EQ(MapGUIDThroughLoadScope(original), replacement);
    EndLoadScope();
    EXPECT_EQ(gEndCalls, 2);
    EXPECT_FALSE(IsLoadScopeOpen());
}

TEST(GUIDReplacementMapTest, KeepsEntriesSortedAndAnswersTheGuidItselfWhenAbsent)
{
    GUIDReplacementMap map;
    std::vector<GUID> keys(5);
    for (GUID& key : keys) {
        GUID::Generate(key);
        // The value is its key with the first byte inverted, for example 0x12 to 0xED, so the
        // lookups below can work out what to expect from the key alone.
        GUID value = key;
        value.bytes[0] ^= 0xFF;
        map.Add(key, value);
    }
    for (int i = 1; i < map.Count(); ++i)
        EXPECT_TRUE(map.GetEntries()[i - 1].original < map.GetEntries()[i].original);
    for (const GUID& key : keys) {
        const GUID found = GUIDReplacementMap::Find(&map, key);
        EXPECT_EQ(found.bytes[0], uint8_t(key.bytes[0] ^ 0xFF));
    }
    GUID other;
    GUID::Generate(other);
    EXPECT_EQ(GUIDReplacementMap::Find(&map, other), other);
    // A null map is allowed and answers the GUID itself, which fits the null that
    // GetLoadScopeReplacementMap gives when no scope is open.
    EXPECT_EQ(GUIDReplacementMap::Find(nullptr, other), other);
}

TEST(GUIDTablesTest, PayloadsAreCountThenRawGuids)
{
    GUIDReplacementTable table;
    GUIDReplacementEntry& entry = table.entries.AddDefault();
    // Marking the first byte of one GUID and the last of the other pins both ends of the entry:
    // offset 4 follows the count, and 4 + 16 + 15 = 35 is the last byte of the payload.
    entry.original.bytes[0] = 1;
    entry.replacement.bytes[15] = 2;
    const ClassDescriptor* descriptor = GUIDReplacementTable::GetStaticClassDescriptor();
    ASSERT_EQ(descriptor->WriteProperties(nullptr, &table, 0), 4u + 32u);
    uint8_t bytes[36] = {};
    descriptor->WriteProperties(bytes, &table, 0);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[4 + 16 + 15], 2);

    GUIDTable list;
    list.entries.AddDefault();
    EXPECT_EQ(GUIDTable::GetStaticClassDescriptor()->WriteProperties(nullptr, &list, 0), 20u);
}
