/*
 * Checks a key-value store that keeps its values as files, mostly by writing through one instance
 * and reading through another opened on the same folder. Changes from other devices arrive as
 * files in an Incoming subfolder; Synchronize applies them, deletes the value files it has stored
 * and passes the changed keys to the handler. A change that cannot be stored stays in Incoming and
 * is tried again at the next Synchronize. The last test puts the engine's cloud functions on top
 * of the store, which they reach through a registered pointer.
 */
#include "platform/services/PlatformCallLog.h"
#include "platform/services/ServiceFiles.h"
#include "platform/services/UbiquitousKeyValueStore.h"

#include "core/base/Memory.h"
#include "core/cloud/CloudStorage.h"
#include "core/config/GameConfig.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

using namespace testsupport;

namespace {

class KeyValueStoreTest : public ::testing::Test {
protected:
    std::string Folder() const { return scratch_ / "KeyValueStore"; }

    ScratchFolder scratch_;
    ConsoleCapture console_;
};

// Turns a lookup into a string that can be compared: a null result becomes "(none)", so a missing
// key stays distinct from a value of zero bytes.
std::string Get(UbiquitousKeyValueStore& store, const char* key)
{
    uint32_t size = 0;
    void* bytes = store.CopyData(key, &size);
    if (!bytes)
        return "(none)";
    std::string value(static_cast<const char*>(bytes), size);
    // The copy belongs to the caller and goes back through the engine's allocator, after the
    // string has taken its bytes.
    MemoryFree(bytes);
    return value;
}

}  // namespace

TEST_F(KeyValueStoreTest, ValuesPersistInOwnerOnlyFilesAcrossInstances)
{
    {
        UbiquitousKeyValueStore store(Folder());
        ASSERT_TRUE(store.Open());
        ASSERT_TRUE(store.SetData("SavedGame", "state", 5));
        // The slash would split a path if the key were the file name as it stands; value files are
        // named by the hex form of the key.
        ASSERT_TRUE(store.SetData("odd/key name", "x", 1));
        // Null data with size 0 is a value in its own right: the key must exist afterwards and
        // read back with no bytes.
        ASSERT_TRUE(store.SetData("empty", nullptr, 0));
        EXPECT_EQ(ServiceFiles::GetMode(Folder()), 0700);
        EXPECT_EQ(ServiceFiles::GetMode(Folder() + "/" + ServiceFiles::ToHex("SavedGame") + ".value"), 0600);
    }
    UbiquitousKeyValueStore again(Folder());
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(Get(again, "SavedGame"), "state");
    EXPECT_EQ(Get(again, "odd/key name"), "x");
    EXPECT_EQ(Get(again, "empty"), "");
    EXPECT_EQ(Get(again, "missing"), "(none)");
    again.RemoveObject("SavedGame");
    // Opened while the second instance is still alive, so the removal must have reached the disk
    // in RemoveObject itself, not in a destructor.
    UbiquitousKeyValueStore third(Folder());
    third.Open();
    EXPECT_EQ(Get(third, "SavedGame"), "(none)");
}

TEST_F(KeyValueStoreTest, ValuesAboveThePerKeyLimitAreRefused)
{
    UbiquitousKeyValueStore store(Folder());
    ASSERT_TRUE(store.Open());
    // One byte over the limit is the smallest size that must be refused.
    const std::string big(UbiquitousKeyValueStore::kMaxValueBytes + 1, 'b');
    EXPECT_FALSE(store.SetData("big", big.data(), uint32_t(big.size())));
    EXPECT_EQ(Get(store, "big"), "(none)");
    EXPECT_TRUE(console_.Contains("exceed the"));
}

TEST_F(KeyValueStoreTest, SynchronizeTakesInOtherDevicesChangesAndTellsTheHandler)
{
    UbiquitousKeyValueStore store(Folder());
    ASSERT_TRUE(store.Open());
    store.SetData("progress", "old", 3);
    store.SetData("stats", "old", 3);
    // One inner list per handler call, so a single call with two keys can be told from two calls
    // with one key.
    std::vector<std::vector<std::string>> notifications;
    store.SetExternalChangeHandler([&](const std::vector<std::string>& keys) { notifications.push_back(keys); });

    // Nothing incoming: no notification.
    EXPECT_TRUE(store.Synchronize());
    EXPECT_TRUE(notifications.empty());

    WriteHostFile(Folder() + "/Incoming/" + ServiceFiles::ToHex("progress") + ".value", "new");
    // The suffix selects the change: ".value" brings new contents for the key, ".removed" deletes
    // it.
    WriteHostFile(Folder() + "/Incoming/" + ServiceFiles::ToHex("stats") + ".removed", "");
    WriteHostFile(Folder() + "/Incoming/README", "left alone");
    EXPECT_TRUE(store.Synchronize());
    ASSERT_EQ(notifications.size(), 1u);
    // Both changes arrive in one call; their order is left open, so the count is compared and not
    // the list.
    EXPECT_EQ(notifications[0].size(), 2u);
    EXPECT_EQ(Get(store, "progress"), "new");
    EXPECT_EQ(Get(store, "stats"), "(none)");
    EXPECT_FALSE(HostPathExists(Folder() + "/Incoming/" + ServiceFiles::ToHex("progress") + ".value"));
    EXPECT_TRUE(HostPathExists(Folder() + "/Incoming/README"));
    // The earlier call that found nothing incoming counts as well.
    EXPECT_EQ(store.GetSynchronizeCount(), 2);

    store.ApplyExternalChange("results", "remote");
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_EQ(notifications[1], std::vector<std::string>{"results"});
    EXPECT_EQ(Get(store, "results"), "remote");
}

TEST_F(KeyValueStoreTest, AnIncomingChangeThatCannotBeStoredStaysUntilItIs)
{
    UbiquitousKeyValueStore store(Folder());
    ASSERT_TRUE(store.Open());
    std::vector<std::string> heard;
    store.SetExternalChangeHandler(
        [&](const std::vector<std::string>& keys) { heard.insert(heard.end(), keys.begin(), keys.end()); });
    const std::string incoming = Folder() + "/Incoming/" + ServiceFiles::ToHex("progress") + ".value";
    const std::string local = Folder() + "/" + ServiceFiles::ToHex("progress") + ".value";
    WriteHostFile(incoming, "from the other device");
    // A folder where the value's file belongs: the value cannot be written here.
    ASSERT_TRUE(ServiceFiles::MakeFolder(local, 0700));

    // The call still reports success; the failure shows in the console text and in the incoming
    // file, whose survival makes the retry possible.
    EXPECT_TRUE(store.Synchronize());
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(Get(store, "progress"), "(none)");
    EXPECT_TRUE(HostPathExists(incoming));
    EXPECT_TRUE(console_.Contains("kept for later"));

    // Once it can be written, the next synchronisation stores it.
    ASSERT_EQ(rmdir(local.c_str()), 0);
    EXPECT_TRUE(store.Synchronize());
    EXPECT_EQ(heard, std::vector<std::string>{"progress"});
    EXPECT_EQ(Get(store, "progress"), "from the other device");
    EXPECT_FALSE(HostPathExists(incoming));
    UbiquitousKeyValueStore reopened(Folder());
    ASSERT_TRUE(reopened.Open());
    EXPECT_EQ(Get(reopened, "progress"), "from the other device");
}

TEST_F(KeyValueStoreTest, EngineBlobsRoundTripThroughTheStore)
{
    UbiquitousKeyValueStore store(Folder());
    ASSERT_TRUE(store.Open());
    GameConfig settings;
    // The cloud functions keep pointers to these locals, so both are reset to null before the test
    // body ends.
    SetCloudKeyValueStore(&store);
    SetCloudSettings(&settings);
    EXPECT_TRUE(IsCloudEnabled());
    const std::string record = MakeBytes(3000, 1);
    ASSERT_TRUE(SetDataForKey("SavedGame", record.data(), uint32_t(record.size()), true));
    UbiquitousKeyValueStore reopened(Folder());
    reopened.Open();
    // Swapping in the second store makes the read below come from the files, not from the memory
    // of the store that wrote them.
    SetCloudKeyValueStore(&reopened);
    void* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(GetDataForKey("SavedGame", &data, &size, true));
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), record);
    MemoryFree(data);
    SetCloudKeyValueStore(nullptr);
    SetCloudSettings(nullptr);
}
