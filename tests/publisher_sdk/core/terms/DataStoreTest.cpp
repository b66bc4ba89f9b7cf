/*
 * Checks that DataStore files survive background writing and damage. Writes are queued in order,
 * and Flush, a waiting write or the end of the store holds the caller until they are on disk.
 * Opening a second DataStore with the same id shows what the file holds at that moment.
 */
#include "publisher_sdk/core/SdkTestSupport.h"

#include "publisher_sdk/core/terms/DataStore.h"

#include "platform/services/ServiceFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

namespace {

// Gives an empty list when the folder cannot be opened. The order is whatever readdir yields, so a
// caller expecting several names would have to sort them.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

class DataStoreTest : public ::testing::Test {
protected:
    SdkEnvironment sdk;
};

TEST_F(DataStoreTest, BackgroundWritesLandInOrderAndTheNewestStateIsTheFilesAtTheEnd)
{
    {
        DataStore store("Store_A");
        for (int i = 0; i < 200; ++i) {
            store.Set("n", LMValue::Int(i));
            if (i == 120) {
                ASSERT_TRUE(store.WriteToFileAndWait(true));  // a waiting write among the others
                // Reads the file while the first store is still alive. The value 120 shows that
                // the waiting write came after the 120 queued before it.
                EXPECT_EQ(DataStore("Store_A").Get("n").AsInt(), 120);
            } else {
                EXPECT_TRUE(store.WriteToFileAndWait(false));
            }
        }
        store.Flush();
        EXPECT_EQ(DataStore("Store_A").Get("n").AsInt(), 199);
        store.Set("n", LMValue::Int(200));
        // No Flush on purpose: the end of the scope alone must bring 200 to disk.
        store.WriteToFileAndWait(false);
    }  // the store waits for its writer when it goes
    EXPECT_EQ(DataStore("Store_A").Get("n").AsInt(), 200);
    // Only the store's file is left: every write went through a temporary file renamed over it.
    EXPECT_EQ(FilesIn(sdk.Documents()), std::vector<std::string>{"Store_A"});
}

TEST_F(DataStoreTest, AnUnreadableFileStartsAnEmptyStoreAndIsKeptBesideTheNextOne)
{
    // Must exist before the store is made, because the message is printed while the store loads.
    testsupport::ConsoleCapture console;
    ASSERT_TRUE(ServiceFiles::MakeFolder(sdk.Documents(), 0700));
    // JSON cut off after a key, as a file that ends too early would be.
    ASSERT_TRUE(
        ServiceFiles::WriteFileAtomically(DataStore::SaveFilePathForID("Terms_DataStore"), "{\"archive\":", 0600));
    DataStore store("Terms_DataStore");
    EXPECT_TRUE(store.Dictionary().empty());
    EXPECT_TRUE(console.Contains("The data store " + DataStore::SaveFilePathForID("Terms_DataStore") +
                                 " does not read; it starts empty and the damaged file is kept beside it"))
        << console.Matching("data store");
    store.SetCountryCode("GB");
    ASSERT_TRUE(store.WriteToFileAndWait(true));
    EXPECT_EQ(DataStore("Terms_DataStore").CountryCode(), "GB");
    std::string damaged;
    ASSERT_TRUE(
        ServiceFiles::ReadWholeFile(DataStore::SaveFilePathForID("Terms_DataStore") + ".damaged", damaged, 100));
    // The damaged text is still whole after the new store has written its own file.
    EXPECT_EQ(damaged, "{\"archive\":");
    // A store without an id has no file and answers every write.
    DataStore memoryOnly("");
    EXPECT_TRUE(memoryOnly.SaveFilePath().empty());
    EXPECT_TRUE(memoryOnly.WriteToFileAndWait(true));
}

}  // namespace
