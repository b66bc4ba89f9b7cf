// Page descriptions and images: the page's reads with every index checked
// against the page, its edits, cache and UI control words, activation links,
// the prefetches it queues, and image decoding.

#include "RecordsTestSupport.h"

#include "publisher_sdk/core/records/LMFetchManager.h"
#include "publisher_sdk/core/records/LMImageData.h"
#include "publisher_sdk/core/records/LMUIDescription.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

using nlohmann::json;

namespace {

// Gives the page its data directly, with no request, so the tests that use it can read a page
// without a server.
std::shared_ptr<LMUIDescription> PageWith(const json& data)
{
    auto page = std::make_shared<LMUIDescription>("https://social.lumeret.test/lite/p.luid", 100, 0);
    page->SetMainDataDictionary(data);
    return page;
}

// Group 0 has two items and group 1 has one, so an index can be right for one group and wrong for
// the other. The only redirect sits on the second item of the first group.
json TwoGroups()
{
    return json::parse(R"({
        "title": "Friends", "uitype": "groupedtable",
        "groups": [
            {"title": "First", "items": [{"type": "text", "text": "a"}, {"type": "banner", "redirect": 1, "text": "b"}]},
            {"title": "Second", "items": [{"type": "lite_banner", "text": "c"}]}
        ],
        "tabs": [{"id": "t0"}], "uidata": {"type": "single"}, "event": {"name": "e"}})");
}

// A 2x1 PNG: one red and one blue pixel.
std::string TinyPng()
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    // libpng's simplified interface needs the structure zeroed and the version set before any
    // call, or it refuses the image.
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    const unsigned char pixels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    png_alloc_size_t size = 0;
    // The first call gets no buffer and just works out the size. The second writes into a buffer
    // of that size and stores the length really used, to which the string is then cut.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr);
    bytes.resize(size);
    return bytes;
}

}  // namespace

// Reads a well-formed page, then tries indexes outside it, edits it and puts it back, and ends
// with pages whose parts have the wrong kind or are missing.
TEST(LMUIDescriptionTest, ReadsThePageAndChecksEveryIndexAgainstIt)
{
    const auto page = PageWith(TwoGroups());
    EXPECT_EQ(page->ViewTitle(), std::optional<std::string>("Friends"));
    EXPECT_EQ(page->UiType(), 1);
    EXPECT_EQ(page->UiTypeAsTableViewStyle(), 1);
    EXPECT_EQ(page->NumberOfGroups(), 2);
    EXPECT_EQ(page->TitleForGroup(1), std::optional<std::string>("Second"));
    EXPECT_EQ(page->ItemsInGroup(0), 2);
    // The item index comes first and the group second: 1, 0 is the banner in the first group.
    // Swapped, it would name the lite_banner in the second.
    EXPECT_EQ(page->ElementTypeForItemInGroup(1, 0), std::optional<std::string>("banner"));
    EXPECT_EQ((*page->ElementForTab(0))["id"], "t0");
    EXPECT_EQ((*page->FlatUIElement())["type"], "single");
    EXPECT_TRUE(page->HasEventDictionary());
    EXPECT_EQ((*page->UiElementForRedirect())["text"], "b");

    // Indexes from outside the page's arrays answer nothing and edit nothing.
    for (const auto& [item, group] : std::vector<std::pair<int, int>>{{-1, 0}, {2, 0}, {0, 2}, {0, -1}, {1, 1}}) {
        // Group 0 holds items 0 and 1, so 2, 0 is one past its end. The pair 1, 1 has an item
        // index that suits group 0 but not group 1, so it catches a check made against the wrong
        // group. Removal is tried with the same pairs and must report false.
        EXPECT_EQ(page->ElementForItemInGroup(item, group), nullptr) << item << "," << group;
        EXPECT_FALSE(page->RemoveElementForItemInGroup(item, group)) << item << "," << group;
    }
    EXPECT_EQ(page->TitleForGroup(7), std::nullopt);
    EXPECT_EQ(page->ItemsInGroup(-3), 0);
    EXPECT_EQ(page->ElementForTab(1), nullptr);
    // With two items in the group, index 3 lies beyond even the place after the last one, so
    // nothing is inserted.
    EXPECT_FALSE(page->InsertElementAtIndexInGroup({{"type", "x"}}, 3, 0));
    EXPECT_FALSE(page->InsertElementAtIndexInGroup({{"type", "x"}}, 0, 5));

    // Edits in place.
    EXPECT_TRUE(page->InsertElementAtIndexInGroup({{"type", "back_bar"}}, 0, 0));
    // The insert goes in front and moves the others up by one. The removal below brings the text
    // item back to index 0, which shows that neighbours keep their order.
    EXPECT_EQ(page->ItemsInGroup(0), 3);
    EXPECT_EQ(page->ElementTypeForItemInGroup(0, 0), std::optional<std::string>("back_bar"));
    EXPECT_TRUE(page->RemoveElementForItemInGroup(0, 0));
    EXPECT_EQ(page->ElementTypeForItemInGroup(0, 0), std::optional<std::string>("text"));

    // Parts of the wrong kind count as missing; so does a page without data.
    const auto odd = PageWith(json::parse(R"({"groups": [7, {"items": "x"}], "tabs": {"a": 1}, "title": 5})"));
    // The number 7 still counts as a group, so the groups after it keep their indexes, but it has
    // no title and no items. Tabs given as an object count as none, since an array is expected.
    EXPECT_EQ(odd->NumberOfGroups(), 2);
    EXPECT_EQ(odd->ItemsInGroup(0), 0);
    EXPECT_EQ(odd->ItemsInGroup(1), 0);
    EXPECT_EQ(odd->TitleForGroup(0), std::nullopt);
    EXPECT_EQ(odd->NumberOfTabs(), 0);
    EXPECT_EQ(odd->ViewTitle(), std::nullopt);
    const auto empty = std::make_shared<LMUIDescription>();
    EXPECT_EQ(empty->NumberOfGroups(), 0);
    EXPECT_FALSE(empty->InsertElementAtIndexInGroup({{"type", "x"}}, 0, 0));
    // An empty optional says there was no page data to search, which differs from a list that is
    // empty because nothing needed fetching.
    EXPECT_FALSE(empty->QueuePrefetchImageUrls().has_value());
    EXPECT_FALSE(empty->IsCacheControlMutable());
}

TEST(LMUIDescriptionTest, CacheAndControlWordsLayoutsAndActivationLinks)
{
    // The cache entry may hold several words separated by a space, and each one is found on its
    // own. A page without the entry answers false to the queries made on it below.
    const auto both = PageWith({{"cache", "basedata no_cache"}, {"uicontrol", "closed"}});
    EXPECT_TRUE(both->IsCacheControlInitial());
    EXPECT_TRUE(both->IsCacheControlNoCache());
    EXPECT_TRUE(both->IsCacheControlMutable());
    EXPECT_FALSE(both->IsCacheControlUpdatePlayerData());
    EXPECT_TRUE(both->IsUIControlClosed());
    EXPECT_FALSE(both->IsUIControlOpen());
    const auto none = PageWith({{"title", "x"}});
    EXPECT_FALSE(none->IsCacheControlInitial() || none->IsCacheControlMutable() || none->IsCacheControlNoCache());

    // Layout words match exactly, including their case, so "GroupedTable" falls back to 0 just as
    // empty text does. The table view style is 1 for the grouped layout and 0 for all the others
    // listed.
    const std::pair<const char*, int> layouts[] = {
        {"groupedtable", 1}, {"plaintable", 2}, {"toplevel", 3}, {"GroupedTable", 0}, {"", 0}};
    for (const auto& [text, layout] : layouts) {
        EXPECT_EQ(PageWith({{"uitype", text}})->UiType(), layout) << text;
        EXPECT_EQ(PageWith({{"uitype", text}})->UiTypeAsTableViewStyle(), layout == 1 ? 1 : 0) << text;
    }

    // A link counts when its address is one of the activation links and it has a text other than
    // "Cancel". The fourth lacks a text, and the fifth has one letter too many, so a match on the
    // beginning of the address is not enough.
    const std::pair<json, bool> links[] = {
        {{{"href", "lumeret://activateui"}, {"text", "Sign in"}}, true},
        {{{"href", "x-lumeret-activateuiasguest://go"}, {"text", "Guest"}}, true},
        {{{"href", "lumeret://activateui"}, {"text", "Cancel"}}, false},
        {{{"href", "lumeret://activateui"}}, false},
        {{{"href", "lumeret://activateuix"}, {"text", "x"}}, false},
    };
    for (const auto& [element, contains] : links) {
        // Each link is the single item of a single group, so the answer depends on that element
        // alone.
        const auto page = PageWith({{"groups", {{{"items", {element}}}}}});
        EXPECT_EQ(page->ContainsActivateUi(), contains) << element.dump();
    }
    // Tabs and the single element are not searched.
    EXPECT_FALSE(PageWith({{"tabs", {{{"href", "lumeret://activateui"}, {"text", "x"}}}}})->ContainsActivateUi());
}

// Runs against the local server in two halves, first banner images and then linked pages. The
// second half relies on old.img having been fetched in the first.
TEST_F(RecordsTest, PagesQueueTheirBannerImagesAndLinkedPages)
{
    LMFetchManager& manager = LMFetchManager::SharedInstance();
    const std::string root = server_.SocialRoot();
    // Any path without an answer of its own now returns this picture, so both image fetches
    // succeed without further scripting.
    server_.SetDefault(200, TinyPng());
    // An image fetched this run is not queued again.
    auto fetched = std::make_shared<LMImageData>(root + "old.img");
    manager.QueueServerDataForFetch(fetched, 400, 0);
    ASSERT_TRUE(RunMainQueueUntil([&] { return manager.FetchQueue().empty(); }));
    ASSERT_TRUE(manager.ServerDataForURL(root + "old.img")->FreshThisSession());

    // One item for each outcome: "blank" is a placeholder and not an address, new.img is wanted,
    // old.img is already fresh, and text.img belongs to a type whose image is not prefetched.
    json data = json::object();
    data["groups"] =
        json::array({json{{"items", json::array({json{{"type", "banner"}, {"image", "blank"}},
                                                 json{{"type", "banner"}, {"image", root + "new.img"}},
                                                 json{{"type", "lite_banner"}, {"image", root + "old.img"}},
                                                 json{{"type", "text"}, {"image", root + "text.img"}}})}}});
    const auto page = PageWith(data);
    // Stopping first leaves the new entry in the queue long enough to be counted and its priority
    // read. It is still fetched once the main queue runs below.
    manager.StopFetching();
    const std::optional<std::vector<std::string>> queued = page->QueuePrefetchImageUrls();
    ASSERT_TRUE(queued.has_value());
    EXPECT_EQ(*queued, std::vector<std::string>{root + "new.img"});
    ASSERT_EQ(manager.FetchQueue().size(), 1u);
    EXPECT_EQ(manager.FetchQueue()[0]->FetchPriority(), 400);
    ASSERT_TRUE(RunMainQueueUntil([&] { return manager.FetchQueue().empty(); }));
    // The manager hands back records by their base type, so the cast also proves that the address
    // was queued as an image and not as a page.
    const auto image = std::dynamic_pointer_cast<LMImageData>(manager.ServerDataForURL(root + "new.img"));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->ImageDataAsUIImage(), nullptr);
    EXPECT_EQ(image->Image()->width, 2);
    // Pixels take four bytes each, so the second starts at byte 4: no red, no green, full blue,
    // full alpha.
    EXPECT_EQ(image->Image()->rgba.substr(4, 4), std::string("\x00\x00\xff\xff", 4));

    // Linked pages: one fetched this run stays; one from an earlier run (or
    // none) is queued with the base priority plus the element's prefetch value.
    server_.SetDefault(200, R"({"meta": {"type": "uidesc"}, "data": {"title": "Linked"}})");
    auto earlier = std::make_shared<LMUIDescription>(root + "earlier.luid", 100, 0);
    earlier->SetMainDataDictionary({{"title", "cached"}});
    // Placed straight into the permanent cache, the record has data but was not fetched in this
    // run, just like one loaded from an earlier start.
    manager.PermanentDataCache().push_back(earlier);
    const auto links = PageWith({{"groups",
                                  {{{"items",
                                     {{{"href", root + "earlier.luid"}, {"prefetch", 3}},
                                      {{"href", root + "new.luid"}, {"prefetch", "2"}},
                                      {{"href", root + "old.img"}, {"prefetch", 1}},
                                      {{"href", root + "noprefetch.luid"}}}}}}}});
    // With base 200, a prefetch value of 3 gives 203, and the text "2" is read as a number and
    // gives 202. old.img is skipped because it is fresh, and noprefetch.luid because it asks for
    // no prefetch.
    links->QueuePrefetchItemsWithBasePriority(200);
    std::vector<std::pair<std::string, int>> priorities;
    // The queue is read before the main queue runs, while both entries are still waiting. They are
    // sorted because this test fixes their priorities and not their places in the queue.
    for (const LMServerDataRef& record : manager.FetchQueue())
        priorities.emplace_back(record->Url().substr(root.size()), record->FetchPriority());
    std::sort(priorities.begin(), priorities.end());
    EXPECT_EQ(priorities, (std::vector<std::pair<std::string, int>>{{"earlier.luid", 203}, {"new.luid", 202}}));
    ASSERT_TRUE(RunMainQueueUntil([&] { return manager.FetchQueue().empty(); }));
}

TEST(LMImageDataTest, AnAnswerThatIsNoPictureGivesNoImageAndCanBeAskedAgain)
{
    auto image = std::make_shared<LMImageData>("https://social.lumeret.test/lite/advert_global.img");
    // The bytes are accepted as they come, and it is the decoding that fails. New bytes must lead
    // to a new attempt: if the first failure were remembered, the valid picture below would never
    // show.
    image->SetReceivedData(std::string("<html>not found</html>"));
    EXPECT_EQ(image->ImageDataAsUIImage(), nullptr);
    image->SetReceivedData(TinyPng());
    ASSERT_NE(image->ImageDataAsUIImage(), nullptr);
    EXPECT_EQ(image->Image()->height, 1);
    // Pictures that claim a huge size or break off are refused.
    std::string huge = TinyPng();
    // The width follows the 8-byte signature and the chunk's 4-byte length and 4-byte name, hence
    // offset 16. With 7f on top, a width of 2 becomes 2130706434, which must be refused before
    // memory is set aside for it.
    huge[16] = char(0x7f);  // the IHDR width's top byte
    EXPECT_EQ(LMDecodeImage(huge), nullptr);
    // The signature and header chunk take 33 bytes, so a cut at 40 leaves a valid size but breaks
    // off inside the next chunk.
    EXPECT_EQ(LMDecodeImage(TinyPng().substr(0, 40)), nullptr);
    // A WebP start with no picture after it. The length is spelled out because the literal
    // contains zero bytes.
    EXPECT_EQ(LMDecodeImage(std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16)), nullptr);

    // The decoded image is archived with its bytes and read back decoded.
    const auto records = LMAbstractServerData::UnarchiveRecords(LMAbstractServerData::ArchivedRecords({image}));
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    // The image is read without asking for a decode first, so the picture must already be there
    // when the archive has been read.
    ASSERT_NE((*records)[0]->Image(), nullptr);
    EXPECT_EQ((*records)[0]->Image()->width, 2);
}
