// The publisher SDK's pages and images as the social host sends them: a page
// description's envelope read into an LMUIDescription and every read and
// edit the SDK's screens make of it, with group, item and tab indexes taken
// from the input; and the same bytes decoded as an image (PNG or WebP).
//
// Input: four index bytes (group, item, tab, insert position), then the
// envelope text (the image decoder gets the whole input).
//
// Oracles: an index outside the page answers nothing and changes nothing;
// an insert at a valid position adds exactly one item and a removal takes
// one; a decoded image has the pixels its size needs.

#include "common/FuzzSupport.h"

#include "publisher_sdk/core/records/LMUIDescription.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const std::shared_ptr<LMImage> image = LMDecodeImage(std::string(reinterpret_cast<const char*>(data), size)))
        FUZZ_CHECK(image->width > 0 && image->height > 0 &&
                   image->rgba.size() == size_t(image->width) * size_t(image->height) * 4);

    fuzzsupport::InputCursor cursor(data, size);
    const int group = int(int8_t(cursor.TakeByte()));
    const int item = int(int8_t(cursor.TakeByte()));
    const int tab = int(int8_t(cursor.TakeByte()));
    const unsigned position = cursor.TakeByte();
    size_t length = 0;
    const uint8_t* rest = cursor.Rest(length);
    const std::string text(reinterpret_cast<const char*>(rest), length);

    // The text as a page envelope, or else as the "data" of one (any JSON
    // value a malformed answer may hold).
    auto page = std::dynamic_pointer_cast<LMUIDescription>(LMAbstractServerData::ServerDataFromJSONData(text));
    if (!page)
        page = std::dynamic_pointer_cast<LMUIDescription>(
            LMAbstractServerData::ServerDataFromJSONData(R"({"meta": {"type": "uidesc"}, "data": )" + text + "}"));
    if (!page)
        return 0;

    (void)page->ViewTitle();
    (void)page->UiType();
    (void)page->UiTypeAsTableViewStyle();
    (void)page->FlatUIElement();
    (void)page->EventDictionary();
    (void)page->UiElementForRedirect();
    (void)page->ContainsActivateUi();
    (void)page->IsCacheControlInitial();
    (void)page->IsCacheControlMutable();
    (void)page->IsUIControlClosed();
    (void)page->ElementForTab(tab);
    const int groups = page->NumberOfGroups();
    for (int g = 0; g < groups && g < 64; ++g) {
        (void)page->TitleForGroup(g);
        for (int i = 0; i < page->ItemsInGroup(g) && i < 64; ++i)
            (void)page->ElementTypeForItemInGroup(i, g);
    }

    const int items = page->ItemsInGroup(group);
    const bool inside = group >= 0 && group < groups && item >= 0 && item < items;
    FUZZ_CHECK((page->ElementForItemInGroup(item, group) != nullptr) == inside);
    const nlohmann::json before = page->MainDataDictionary();
    if (page->InsertElementAtIndexInGroup({{"type", "back_bar"}}, position, group)) {
        FUZZ_CHECK(page->ItemsInGroup(group) == items + 1);
        FUZZ_CHECK(page->RemoveElementForItemInGroup(int(position), group));
        FUZZ_CHECK(page->MainDataDictionary() == before);
    } else {
        FUZZ_CHECK(page->MainDataDictionary() == before);
    }
    if (page->RemoveElementForItemInGroup(item, group))
        FUZZ_CHECK(page->ItemsInGroup(group) == items - 1);
    else
        FUZZ_CHECK(!inside && page->MainDataDictionary() == before);
    return 0;
}
