/*
 * Checks that records put into a cloud key-value store come back unchanged, and that damaged,
 * oversized or refused ones leave nothing half done. The first fixture plugs an in-memory store
 * and a settings object into the global cloud functions, so a test can write through SetDataForKey
 * and look at the raw bytes in the store, or plant raw bytes and read them through GetDataForKey.
 * The second fixture points the document helper at a scratch folder and follows documents from
 * save to load. Both install process-wide pointers or paths in SetUp and clear them in TearDown,
 * since what they refer to dies with the fixture.
 */
#include "core/cloud/CloudStorage.h"
#include "core/base/Memory.h"
#include "core/cloud/MemoryKeyValueStore.h"
#include "core/cloud/iCloudFileHelper.h"
#include "core/config/GameConfig.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <zlib.h>

using namespace testsupport;

namespace {

// Copies four bytes in host byte order; memcpy avoids an unaligned read. The caller must make sure
// that offset + 4 lies within bytes.
uint32_t U32At(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Builds the eight bytes that precede the zlib stream in a blob: magic at offset 0, inflated size
// at offset 4, in the same host order U32At reads.
std::string Header(uint32_t magic, uint32_t size)
{
    std::string bytes(8, '\0');
    std::memcpy(&bytes[0], &magic, 4);
    std::memcpy(&bytes[4], &size, 4);
    return bytes;
}

// Compresses with zlib into a buffer of the worst-case size, then trims it to the length compress2
// wrote back. The level matters: a zlib header carries a hint of it, and the empty-record test
// compares this output byte for byte with the stored stream.
std::string Deflate(const std::string& data)
{
    uLongf length = compressBound(uLong(data.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
              uLong(data.size()), 9);
    out.resize(length);
    return out;
}

class CloudStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCloudKeyValueStore(&store_);
        SetCloudSettings(&settings_);
    }
    void TearDown() override
    {
        // The globals point at members of this fixture, so they are cleared before those members
        // are destroyed.
        SetCloudKeyValueStore(nullptr);
        SetCloudSettings(nullptr);
    }

    // The value read back, or "(none)".
    std::string Get(const char* key, bool compressed)
    {
        void* data = nullptr;
        uint32_t size = 0;
        // A failed read must also reset both outputs, so every test that expects "(none)" checks
        // this too.
        if (!GetDataForKey(key, &data, &size, compressed)) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(size, 0u);
            return "(none)";
        }
        std::string value(static_cast<const char*>(data), size);
        // The buffer belongs to the caller after a successful read; the string above has already
        // copied it.
        MemoryFree(data);
        return value;
    }

    MemoryKeyValueStore store_;
    GameConfig settings_;
    ConsoleCapture console_;
};

}  // namespace

TEST_F(CloudStorageTest, CompressedRecordIsMagicSizeAndAZlibStreamAndReadsBack)
{
    // The second half is one long run of a single byte, which deflate shrinks well.
    const std::string record = MakeBytes(500, 7) + std::string(500, 'x');  // 1000 bytes
    ASSERT_TRUE(SetDataForKey("SavedGame", record.data(), uint32_t(record.size()), true));
    const std::string& stored = store_.values.at("SavedGame");
    ASSERT_GT(stored.size(), 8u);
    EXPECT_EQ(U32At(stored, 0), kCloudBlobMagic);
    EXPECT_EQ(U32At(stored, 4), 1000u);
    // zlib itself inflates the rest to the record.
    std::string inflated(1000, '\0');
    // Capacity on the way in, bytes written on the way out. A stream that inflates to more than
    // 1000 bytes would make uncompress return an error instead of Z_OK.
    uLongf length = 1000;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                         reinterpret_cast<const Bytef*>(stored.data() + 8), uLong(stored.size() - 8)),
              Z_OK);
    EXPECT_EQ(inflated, record);
    EXPECT_EQ(store_.removals, 0);  // the new value replaces the old one, never removes it first

    EXPECT_EQ(Get("SavedGame", true), record);
    // The logged compressed size is that of the whole blob, including its eight header bytes.
    EXPECT_TRUE(console_.Contains("SetDataForKey [SavedGame] - compressed 1000 into " + std::to_string(stored.size()) +
                                  " bytes"));
    EXPECT_TRUE(console_.Contains("iCloud: Saving " + std::to_string(stored.size()) + " to key [SavedGame]"));
    EXPECT_TRUE(console_.Contains("GetDataForKey [SavedGame] - uncompressed " + std::to_string(stored.size()) +
                                  " into 1000 bytes"));
}

TEST_F(CloudStorageTest, EmptyRecordIsAHeaderAndAnEmptyStream)
{
    // A null pointer is accepted together with size 0, and the empty record still counts as
    // stored.
    ASSERT_TRUE(SetDataForKey("empty", nullptr, 0, true));
    const std::string& stored = store_.values.at("empty");
    EXPECT_EQ(stored.substr(0, 8), Header(kCloudBlobMagic, 0));
    EXPECT_EQ(stored.substr(8), Deflate(""));
    void* data = nullptr;
    // Starts at a value other than 0, so the check below proves that the call wrote the size.
    uint32_t size = 7;
    EXPECT_TRUE(GetDataForKey("empty", &data, &size, true));
    EXPECT_EQ(size, 0u);
    MemoryFree(data);
}

TEST_F(CloudStorageTest, RawValuesRoundTripAndMissingKeysGiveNothing)
{
    ASSERT_TRUE(SetDataForKey("raw", "abc", 3, false));
    EXPECT_EQ(store_.values.at("raw"), "abc");
    EXPECT_EQ(Get("raw", false), "abc");
    EXPECT_EQ(Get("missing", false), "(none)");
    EXPECT_EQ(Get("missing", true), "(none)");
}

// Plants blobs that break one rule at a time. The stated size must match exactly: the stream holds
// 2000 bytes, and both 2001 and 1999 are refused. The 8 MiB claim (8u << 20) fails earlier,
// because deflate expands by roughly 1032 to 1 at best and the dozen bytes for "tiny" could never
// reach it. Values shorter than the eight-byte header are ignored without a log line; the
// seven-byte one passes its length explicitly because it contains zero bytes.
TEST_F(CloudStorageTest, DamagedBlobsAreRefusedBeforeAnythingIsAllocatedForThem)
{
    const std::string record = std::string(2000, 'r');
    const std::string stream = Deflate(record);
    const struct {
        const char* what;
        std::string value;
        const char* logged;  // null: ignored silently
    } cases[] = {
        {"raw bytes read as a blob", "plain text value", "GetDataKey [key] - invalid magic. Ignoring"},
        {"claims 1 GiB", Header(kCloudBlobMagic, 1u << 30) + stream, "cannot hold the stated 1073741824 bytes"},
        {"claims more than its stream can inflate to", Header(kCloudBlobMagic, 8u << 20) + Deflate("tiny"),
         "cannot hold the stated"},
        {"claims more than the stream holds", Header(kCloudBlobMagic, 2001) + stream,
         "does not inflate to the stated 2001 bytes"},
        {"claims less than the stream holds", Header(kCloudBlobMagic, 1999) + stream,
         "does not inflate to the stated 1999 bytes"},
        {"stream cut short", Header(kCloudBlobMagic, 2000) + stream.substr(0, stream.size() / 2),
         "does not inflate to the stated 2000 bytes"},
        {"stream damaged", Header(kCloudBlobMagic, 2000) + std::string(stream.size(), '\x55'),
         "does not inflate to the stated 2000 bytes"},
        {"seven bytes", std::string("\xBB\x1E\xE2\xF4\x01\x00\x00", 7), nullptr},
        {"one byte", "x", nullptr},
    };
    for (const auto& c : cases) {
        // Without this, a message from an earlier case could satisfy the check of a later one.
        console_.Clear();
        // Written straight into the store, since SetDataForKey would produce a matching header.
        store_.values["key"] = c.value;
        EXPECT_EQ(Get("key", true), "(none)") << c.what;
        if (c.logged)
            EXPECT_TRUE(console_.Contains(c.logged)) << c.what;
        else
            EXPECT_EQ(console_.Count("Ignoring"), 0) << c.what;
    }
    // The sound blob next to them still reads.
    store_.values["key"] = Header(kCloudBlobMagic, 2000) + stream;
    // Same stream, true size: this shows that the refusals above come from the altered parts and
    // not from how the test builds its blobs.
    EXPECT_EQ(Get("key", true), record);
}

TEST_F(CloudStorageTest, OversizedRecordsAreNotStored)
{
    // The size is refused before a byte of the data is read.
    const char few[4] = {};
    // The stated size is one past the limit, while the array holds only four bytes.
    EXPECT_FALSE(SetDataForKey("huge", few, kMaxCloudBlobBytes + 1, true));
    EXPECT_EQ(store_.values.count("huge"), 0u);
    EXPECT_TRUE(console_.Contains("exceed the blob limit"));
}

TEST_F(CloudStorageTest, AValueTheStoreRefusesLeavesThePreviousOne)
{
    for (const bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compressed" : "raw");
        // The first round leaves the store refusing, so the second must switch that off before it
        // can write its old value.
        store_.refuse = false;
        ASSERT_TRUE(SetDataForKey("SavedGame", "old save", 8, compress));
        store_.refuse = true;
        EXPECT_FALSE(SetDataForKey("SavedGame", "new save", 8, compress));
        // The old value survives only if a write does not remove the key before the store has
        // accepted the new value.
        EXPECT_EQ(Get("SavedGame", compress), "old save");
        EXPECT_TRUE(console_.Contains("the previous value stays"));
    }
}

TEST_F(CloudStorageTest, CloudIsEnabledOnlyWithAStoreAndTheSetting)
{
    // The first row alone has all three conditions met; the others drop the setting, the store,
    // the settings object, or everything.
    const struct {
        bool store;
        bool settings;
        bool enableCloud;
        bool expected;
    } cases[] = {
        {true, true, true, true},   {true, true, false, false},   {false, true, true, false},
        {true, false, true, false}, {false, false, false, false},
    };
    for (const auto& c : cases) {
        // Set even when the settings are not installed, so the fourth row shows that an enabled
        // setting has no effect while the global pointer is null.
        settings_.SetCloudEnabled(c.enableCloud);
        SetCloudKeyValueStore(c.store ? &store_ : nullptr);
        SetCloudSettings(c.settings ? &settings_ : nullptr);
        EXPECT_EQ(IsCloudEnabled(), c.expected) << c.store << c.settings << c.enableCloud;
    }
    // Without a store nothing is stored or found.
    SetCloudKeyValueStore(nullptr);
    EXPECT_FALSE(SetDataForKey("k", "v", 1, false));
    EXPECT_FALSE(SetDataForKey("k", "v", 1, true));
    EXPECT_EQ(Get("k", false), "(none)");
}

TEST_F(CloudStorageTest, SectionsCarryTheirLayoutSignatureAndRefuseOthers)
{
    ASSERT_TRUE(SetSectionForKey("progress", 0xABCD1234u, "payload", 7));
    void* payload = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(GetSectionForKey("progress", 0xABCD1234u, &payload, &size));
    EXPECT_EQ(std::string(static_cast<const char*>(payload), size), "payload");
    MemoryFree(payload);

    // One bit away from the stored signature is enough for a refusal. payload still holds the
    // freed pointer here, so the null check proves that a failed call overwrites it.
    EXPECT_FALSE(GetSectionForKey("progress", 0xABCD1235u, &payload, &size));
    EXPECT_EQ(payload, nullptr);
    // A record too short to hold a signature.
    ASSERT_TRUE(SetDataForKey("short", "ab", 2, true));
    // 0x6261 is what "ab" would give if its two bytes were padded with zeros and read as a
    // little-endian number, so a lookup that skipped the length check could match.
    EXPECT_FALSE(GetSectionForKey("short", 0x00006261u, &payload, &size));
    EXPECT_EQ(payload, nullptr);
}

// --- iCloudFileHelper ----------------------------------------------------------------------------

namespace {

// Global because the resolvers are destroyed by the code under test; SetUp sets it back to 0.
int gResolversDeleted = 0;
class CountingResolver : public CloudFileConflictResolver {
public:
    ~CountingResolver() override { ++gResolversDeleted; }
};

class ICloudFileHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gResolversDeleted = 0;
        SetUbiquityContainerPath(container_.Path().c_str());
    }
    void TearDown() override { SetUbiquityContainerPath(nullptr); }

    ScratchFolder container_;
    ConsoleCapture console_;
};

// Fails the test if the helper refuses, so an empty result means an empty document and not a
// refused read.
std::string DataOf(iCloudFileHelper& helper)
{
    std::vector<uint8_t> data;
    EXPECT_TRUE(helper.GetData(data));
    return std::string(data.begin(), data.end());
}

}  // namespace

TEST_F(ICloudFileHelperTest, NoContainerGivesNoHelperAndTheResolverIsDeleted)
{
    SetUbiquityContainerPath(nullptr);
    // Create takes ownership of the resolver even when it returns null, so a caller must not
    // delete it afterwards.
    EXPECT_EQ(iCloudFileHelper::Create("doc.bin", new CountingResolver), nullptr);
    EXPECT_EQ(gResolversDeleted, 1);
    SetUbiquityContainerPath(container_.Path().c_str());
    // The container is valid again, so it is the name, which leads out of the folder, that gets
    // refused.
    EXPECT_EQ(iCloudFileHelper::Create("../doc.bin", new CountingResolver), nullptr);
    EXPECT_EQ(gResolversDeleted, 2);
}

TEST_F(ICloudFileHelperTest, SaveThenLoadInANewHelperCountsVersions)
{
    iCloudFileHelper* writer = iCloudFileHelper::Create("doc.bin", new CountingResolver);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->GetDocumentURL(), container_ / "doc.bin");
    // Nothing in the container yet: a new, empty document.
    writer->SetBackgroundOperationInProgress(true);
    // The caller raises the in-progress flag before starting; Load lowers it when done, also when
    // there is no file to read.
    writer->Load();
    EXPECT_FALSE(writer->IsBackgroundOperationInProgress());
    EXPECT_EQ(writer->GetVersionNumber(), 0);
    EXPECT_EQ(DataOf(*writer), "");
    writer->SetBackgroundOperationInProgress(true);
    writer->SaveData("saved", 5);
    EXPECT_FALSE(writer->IsBackgroundOperationInProgress());
    EXPECT_EQ(ReadHostFile(container_ / "doc.bin"), "saved");
    // Deleting the helper deletes its resolver as well.
    delete writer;
    EXPECT_EQ(gResolversDeleted, 1);

    iCloudFileHelper* reader = iCloudFileHelper::Create("doc.bin", new CountingResolver);
    ASSERT_NE(reader, nullptr);
    reader->SetBackgroundOperationInProgress(true);
    reader->Load();
    // Reading an existing file counts as version 1, where the writer's new document had version 0.
    EXPECT_EQ(reader->GetVersionNumber(), 1);
    EXPECT_EQ(DataOf(*reader), "saved");
    // Loading again starts the count over; contents handed over from
    // elsewhere count on from there.
    reader->SetBackgroundOperationInProgress(true);
    reader->Load();
    EXPECT_EQ(reader->GetVersionNumber(), 1);
    // From 0, the two loads below count 1 and then 2, and the later contents replace the earlier
    // ones.
    reader->GetDocument()->SetVersionNumber(0);
    reader->GetDocument()->LoadFromContents("a", 1);
    reader->GetDocument()->LoadFromContents("ab", 2);
    EXPECT_EQ(reader->GetVersionNumber(), 2);
    EXPECT_EQ(DataOf(*reader), "ab");
    delete reader;
}

TEST_F(ICloudFileHelperTest, GettersRefuseDuringABackgroundOperation)
{
    iCloudFileHelper* helper = iCloudFileHelper::Create("doc.bin", nullptr);
    ASSERT_NE(helper, nullptr);
    // Load is not called, so the helper has no document yet and the flag stays raised until the
    // save.
    helper->SetBackgroundOperationInProgress(true);
    std::vector<uint8_t> data;
    EXPECT_FALSE(helper->GetData(data));
    // The version getter has no failure result; it answers 0 while the operation runs.
    EXPECT_EQ(helper->GetVersionNumber(), 0);
    EXPECT_TRUE(console_.Contains("during a background operation"));
    // A save without a document only completes.
    helper->SaveData("x", 1);
    EXPECT_FALSE(helper->IsBackgroundOperationInProgress());
    EXPECT_FALSE(HostPathExists(container_ / "doc.bin"));
    delete helper;
}
