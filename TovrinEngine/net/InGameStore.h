#pragma once
// The in-game store as the store definition file describes it: store items,
// each with an identifier (for items sold for real money also the platform
// store's product identifier), texts, a type, a price in the game's currency,
// a real-money price, an exclusivity group, a countable flag and an image cut
// from a tile sheet. The Game loads it once from the project setting "Store
// definition file" (mount "common", extension "bin"; cooked from
// data/store/) and keeps it for its life; it serves the purchase results'
// analytics (the price of a product) and the preloading of the items' images
// (InGameStoreCatalogue, net/OnlineServices.h). The player's backpack is
// declared for the same file's readers; this game makes none.
//
// File form: the engine's solid form of InGameStore: "Items" is a
// polymorphic list whose elements are stored under their class name without
// "InGameStore" ("Item"), the prefix put back on reading.
//
// Application thread.

#include "core/containers/DynArray.h"
#include "core/math/Vector.h"
#include "core/reflection/RTTIPropertiesBase.h"
#include "core/reflection/ReflectedClass.h"
#include "core/text/NameString.h"
#include "net/OnlineServices.h"

#include <cstdint>

struct InGameStoreItemImage {
    NameString file;
    uint32_t tilesX = 1;
    uint32_t tilesY = 1;
    uint32_t x = 0;
    uint32_t y = 0;
    Vector color{1.0f, 1.0f, 1.0f, 1.0f};

    TOVRIN_REFLECTED_RECORD(InGameStoreItemImage)
};

class InGameStoreItem : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(InGameStoreItem)
    virtual const char* GetClassName() const { return "InGameStoreItem"; }

    NameString id;
    NameString name;
    NameString description;
    NameString type;
    uint32_t price = 0;
    float realMoneyPrice = 0.0f;
    uint16_t exclusivityGroup = 0;
    bool countable = false;
    InGameStoreItemImage image;
};

class InGameStore : public RTTIPropertiesBase, public InGameStoreCatalogue {
public:
    // Empty without a file name, outside the game's runtime, or when the file
    // is missing or refused (the loader logs why).
    explicit InGameStore(const char* fileName = nullptr);
    ~InGameStore() override;
    InGameStore(const InGameStore&) = delete;
    InGameStore& operator=(const InGameStore&) = delete;

    TOVRIN_REFLECTED_CLASS(InGameStore)

    // The first item, in list order, with that identifier; null when none.
    const InGameStoreItem* FindItem(const NameString& id) const;
    // Appends every item's image file, in item order.
    void CollectImageFiles(DynArray<NameString>& fileNames) const;
    const DynArray<InGameStoreItem*>& GetItems() const { return items_; }
    // Replaces the items with those of a solid-form file image (fuzzing,
    // tests); false, the store empty, when it is refused.
    bool LoadFromBytes(const uint8_t* data, uint32_t size);

    // --- InGameStoreCatalogue -------------------------------------------------------------
    bool FindProductPrice(const NameString& productId, float& price) const override;
    void AppendItemImageFiles(DynArray<NameString>& fileNames) const override { CollectImageFiles(fileNames); }

private:
    void Clear();

    DynArray<InGameStoreItem*> items_;
};

struct InGameBackpackItem {
    NameString id;
    uint32_t count = 0;
    uint32_t consumed = 0;
    uint16_t exclusivityGroup = 0;
    bool enabled = true;

    TOVRIN_REFLECTED_RECORD(InGameBackpackItem)
};

class InGameBackpack : public RTTIPropertiesBase {
public:
    TOVRIN_REFLECTED_CLASS(InGameBackpack)

    DynArray<InGameBackpackItem> items;
};
