// The in-game store's definition file ("common/<Store definition file>.bin"):
// the solid form of InGameStore, its items a polymorphic list created by
// class name through the class factory ("Item" read as "InGameStoreItem").
// What is accepted is used as the game and the launch use it: every item's
// price looked up by its identifier, the image files collected.
//
// Oracles: an accepted store survives its own round trip; a refused one is
// left empty; a lookup of an item's own identifier finds an item.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "net/InGameStore.h"
#include "net/NetClasses.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterNetClasses();
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InGameStore store;
    if (!store.LoadFromBytes(data, uint32_t(size))) {
        FUZZ_CHECK(store.GetItems().Count() == 0);
        return 0;
    }
    fuzzsupport::CheckRoundTrip(store, 0);
    for (const InGameStoreItem* item : store.GetItems()) {
        if (!item)
            continue;
        float price = 0.0f;
        FUZZ_CHECK(store.FindProductPrice(item->id, price));
        FUZZ_CHECK(store.FindItem(item->id) != nullptr);
    }
    DynArray<NameString> files;
    store.CollectImageFiles(files);
    return 0;
}
