/*
 * Checks that an in-game store survives being turned into bytes and loaded again, that lookups and
 * the image list work on the loaded items, and that a damaged or shortened image is refused. The
 * first two tests fill a FilledStore, pass it through FileImage and load the bytes into a separate
 * InGameStore, so the checks see what went through the bytes. Another test loads the demo's cooked
 * file, and the last looks at a default backpack entry.
 */
#include "net/InGameStore.h"
#include "net/NetClasses.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

InGameStoreItem* MakeItem(const char* id, float realMoneyPrice, const char* image)
{
    auto* item = new InGameStoreItem();
    item->id = NameString(id);
    item->realMoneyPrice = realMoneyPrice;
    item->image.file = NameString(image);
    return item;
}

// The store's file image: the payload size, then the payload.
std::vector<uint8_t> FileImage(const RTTIPropertiesBase& object)
{
    // With a null buffer the call gives just the size. The vector is allocated from it, so the
    // object must not change before the second call writes the payload behind the 4 size bytes.
    const uint32_t size = object.SerializeToBuffer(nullptr, 0);
    std::vector<uint8_t> bytes(4 + size);
    std::memcpy(bytes.data(), &size, 4);
    object.SerializeToBuffer(bytes.data() + 4, 0);
    return bytes;
}

// A store whose items are set directly (the game's stores only load).
class FilledStore : public InGameStore {
public:
    // The cast lifts the const from the list that GetItems hands out, which is allowed because the
    // stores filled here are not const objects.
    void Add(InGameStoreItem* item) { const_cast<DynArray<InGameStoreItem*>&>(GetItems()).Add(item); }
};

}  // namespace

// Items are stored as "Item" and come back as InGameStoreItem; lookups take
// the first item of an identifier.
TEST(InGameStoreTest, FileRoundTripAndLookups)
{
    RegisterNetClasses();
    FilledStore written;
    written.Add(MakeItem("supply", 0.99f, "UI/Supply"));
    written.Add(MakeItem("squad", 2.99f, "UI/Squad"));
    written.Add(MakeItem("supply", 5.0f, "UI/Other"));
    const std::vector<uint8_t> bytes = FileImage(written);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Item"), std::string::npos);
    // The full name contains "Item" too, so the check above would pass with either name; this one
    // tells them apart.
    EXPECT_EQ(text.find("InGameStoreItem"), std::string::npos);

    InGameStore read;
    ASSERT_TRUE(read.LoadFromBytes(bytes.data(), uint32_t(bytes.size())));
    ASSERT_EQ(read.GetItems().Count(), 3);
    const InGameStoreItem* supply = read.FindItem(NameString("supply"));
    ASSERT_NE(supply, nullptr);
    EXPECT_FLOAT_EQ(supply->realMoneyPrice, 0.99f);  // the earlier of the two
    EXPECT_EQ(read.FindItem(NameString("none")), nullptr);
    float price = 0.0f;
    EXPECT_TRUE(read.FindProductPrice(NameString("squad"), price));
    EXPECT_FLOAT_EQ(price, 2.99f);
    DynArray<NameString> files;
    read.CollectImageFiles(files);
    ASSERT_EQ(files.Count(), 3);
    EXPECT_STREQ(files[1].c_str(), "UI/Squad");
    // MakeItem sets no colour, so this is the value an item starts with.
    EXPECT_FLOAT_EQ(read.GetItems()[0]->image.color.w, 1.0f);
}

TEST(InGameStoreTest, RefusedBytesLeaveTheStoreEmpty)
{
    ConsoleCapture console;
    FilledStore written;
    written.Add(MakeItem("supply", 0.99f, "UI/Supply"));
    std::vector<uint8_t> bytes = FileImage(written);
    // The element's class name "Item" becomes "Itex": no such class.
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find("Item");
    ASSERT_NE(at, std::string::npos);
    // One letter changed in place keeps the length, so the size in front still fits and the class
    // lookup is what fails.
    bytes[at + 3] = 'x';
    InGameStore read;
    EXPECT_FALSE(read.LoadFromBytes(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(read.GetItems().Count(), 0);
    // The message shows the stored name behind the prefix InGameStore: "Itex" gives
    // InGameStoreItex.
    EXPECT_TRUE(console.Contains("Class factory cannot create an object of class InGameStoreItex"));
    const std::vector<uint8_t> good = FileImage(written);
    // One byte less than the size in front promises.
    EXPECT_FALSE(read.LoadFromBytes(good.data(), uint32_t(good.size() - 1)));
    EXPECT_EQ(read.GetItems().Count(), 0);
}

// The demo's cooked store: two items sold for real money.
TEST(InGameStoreTest, DemoStoreHasItsTwoItems)
{
    RegisterNetClasses();
    const std::string bytes = ReadHostFile(std::string(TESSARY_DATA_DIR) + "/Common/InGameStore.bin");
    ASSERT_FALSE(bytes.empty());
    InGameStore store;
    ASSERT_TRUE(store.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())));
    ASSERT_EQ(store.GetItems().Count(), 2);
    EXPECT_STREQ(store.GetItems()[0]->id.c_str(), "com.dravensol.tessary.supplydrop");
    EXPECT_STREQ(store.GetItems()[1]->id.c_str(), "com.dravensol.tessary.veteransquad");
    EXPECT_FLOAT_EQ(store.GetItems()[1]->realMoneyPrice, 2.99f);
    EXPECT_FLOAT_EQ(store.GetItems()[1]->image.color.y, 0.85f);
    EXPECT_TRUE(store.GetItems()[0]->countable);
    EXPECT_EQ(store.GetItems()[1]->exclusivityGroup, 1);
}

TEST(InGameStoreTest, NewBackpackItemIsEnabled)
{
    InGameBackpack backpack;
    EXPECT_TRUE(backpack.items.AddDefault().enabled);
}
