/*
 * Reads one server-driven page out of the record's JSON and queues the pages and images it points
 * to. Lookups go through a few narrow helpers that check kind and range and answer null, so the
 * public queries can chain them without tests of their own. Walks over the group items share
 * FindGroupItem, as a search or, with a callback that never matches, as a loop. The pointers
 * handed out lead into the record's own data and hold only until that data is edited or replaced.
 */
#include "LMUIDescription.h"

#include "LMFetchManager.h"
#include "LMImageData.h"

using nlohmann::json;

namespace {

std::optional<std::string> TextOf(const json* node, const char* key)
{
    // A null node is accepted so that callers can pass a failed lookup straight in. The string
    // test matters as well: reading a number or an object as text would throw.
    if (!node || !node->is_object())
        return std::nullopt;
    const auto found = node->find(key);
    if (found == node->end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

bool HasKey(const json& element, const char* key)
{
    // Only presence counts: an element with "redirect": null has the key.
    return element.is_object() && element.contains(key);
}

}  // namespace

LMUIDescription::LMUIDescription(std::string url, int priority, int subPriority, int viewType)
{
    SetUrl(std::move(url));
    // The record keeps the sum as its priority: 400 with sub-priority 3 gives 403. The fetch queue
    // is handed the two numbers separately.
    SetFetchPriority(priority + subPriority);
    SetDataType(DATATYPE_UIDESC);
    SetUiViewType(viewType);
}

// --- the page's parts ---------------------------------------------------------------------------------

const json* LMUIDescription::Field(const char* key) const
{
    const json& data = MainDataDictionary();
    if (!data.is_object())
        return nullptr;
    const auto found = data.find(key);
    return found == data.end() ? nullptr : &*found;
}

bool LMUIDescription::TextHas(const char* key, const char* word) const
{
    const std::optional<std::string> text = TextOf(&MainDataDictionary(), key);
    // A plain substring search, so "no_cache" is found in "basedata,no_cache", but "open" would be
    // found in "reopen" too. New control words must not contain one another by accident.
    return text && text->find(word) != std::string::npos;
}

const json* LMUIDescription::Groups() const
{
    const json* groups = Field("groups");
    return groups && groups->is_array() ? groups : nullptr;
}

const json* LMUIDescription::Group(int group) const
{
    const json* groups = Groups();
    // The sign is tested before the cast, since -1 as a size would be huge. With two groups, 0 and
    // 1 pass and 2 gives null.
    if (!groups || group < 0 || size_t(group) >= groups->size())
        return nullptr;
    const json& entry = (*groups)[size_t(group)];
    return entry.is_object() ? &entry : nullptr;
}

const json* LMUIDescription::Items(int group) const
{
    const json* entry = Group(group);
    if (!entry)
        return nullptr;
    const auto items = entry->find("items");
    return items != entry->end() && items->is_array() ? &*items : nullptr;
}

json* LMUIDescription::MutableItems(int group)
{
    // Edits reuse the checks of Items. Dropping const is sound because this method is itself
    // non-const and the array belongs to this record.
    return const_cast<json*>(Items(group));
}

// --- groups, items and tabs -----------------------------------------------------------------------------

int LMUIDescription::NumberOfGroups() const
{
    const json* groups = Groups();
    return groups ? int(groups->size()) : 0;
}

std::optional<std::string> LMUIDescription::TitleForGroup(int group) const
{
    return TextOf(Group(group), "title");
}

int LMUIDescription::ItemsInGroup(int group) const
{
    const json* items = Items(group);
    return items ? int(items->size()) : 0;
}

const json* LMUIDescription::ElementForItemInGroup(int item, int group) const
{
    const json* items = Items(group);
    if (!items || item < 0 || size_t(item) >= items->size())
        return nullptr;
    return &(*items)[size_t(item)];
}

std::optional<std::string> LMUIDescription::ElementTypeForItemInGroup(int item, int group) const
{
    return TextOf(ElementForItemInGroup(item, group), "type");
}

int LMUIDescription::NumberOfTabs() const
{
    const json* tabs = Field("tabs");
    return tabs && tabs->is_array() ? int(tabs->size()) : 0;
}

const json* LMUIDescription::ElementForTab(int tab) const
{
    const json* tabs = Field("tabs");
    if (!tabs || !tabs->is_array() || tab < 0 || size_t(tab) >= tabs->size())
        return nullptr;
    return &(*tabs)[size_t(tab)];
}

bool LMUIDescription::RemoveElementForItemInGroup(int item, int group)
{
    json* items = MutableItems(group);
    if (!items || item < 0 || size_t(item) >= items->size())
        return false;
    // Later items move down by one, so several removals by index must run from the highest to the
    // lowest. Element pointers taken from this array earlier are no longer valid.
    items->erase(size_t(item));
    return true;
}

bool LMUIDescription::InsertElementAtIndexInGroup(const json& element, unsigned index, int group)
{
    json* items = MutableItems(group);
    // The index may equal the size, which appends: with three items, 3 is accepted and 4 refused.
    // A group without an "items" array is refused, not given one.
    if (!items || index > items->size())
        return false;
    items->insert(items->begin() + std::ptrdiff_t(index), element);
    return true;
}

// --- the page ---------------------------------------------------------------------------------------------

const json* LMUIDescription::FlatUIElement() const
{
    return Field("uidata");
}

std::optional<std::string> LMUIDescription::ViewTitle() const
{
    return TextOf(&MainDataDictionary(), "title");
}

int LMUIDescription::UiType() const
{
    const std::optional<std::string> type = TextOf(&MainDataDictionary(), "uitype");
    // A missing type and an unknown one both answer 0. The comparisons below are exact, so case
    // matters.
    if (!type)
        return 0;
    if (*type == "groupedtable")
        return 1;
    if (*type == "plaintable")
        return 2;
    if (*type == "toplevel")
        return 3;
    return 0;
}

const json* LMUIDescription::EventDictionary() const
{
    return Field("event");
}

const json* LMUIDescription::FindGroupItem(const std::function<bool(const json&)>& matches) const
{
    // A group without an items array is passed over, so one malformed group does not hide the
    // items of those after it.
    for (int group = 0; group < NumberOfGroups(); ++group) {
        const json* items = Items(group);
        if (!items)
            continue;
        for (const json& element : *items)
            if (matches(element))
                return &element;
    }
    return nullptr;
}

const json* LMUIDescription::UiElementForRedirect() const
{
    return FindGroupItem([](const json& element) { return HasKey(element, "redirect"); });
}

bool LMUIDescription::ContainsActivateUi() const
{
    return FindGroupItem([](const json& element) {
               const std::optional<std::string> href = TextOf(&element, "href");
               const std::optional<std::string> text = TextOf(&element, "text");
               // Both link and text must be present. The text is compared whole, so "Cancel" rules
               // the item out and "cancel" does not.
               if (!href || !text || *text == "Cancel")
                   return false;
               // The first two links must match in full, while the other two forms may stand
               // anywhere in the address.
               return *href == "lumeret://activateui" || *href == "lumeret://activateuiasguest" ||
                      href->find("lumeret-activateui://") != std::string::npos ||
                      href->find("lumeret-activateuiasguest://") != std::string::npos;
           }) != nullptr;
}

// --- prefetching --------------------------------------------------------------------------------------------

void LMUIDescription::QueuePrefetchItemsWithBasePriority(int basePriority)
{
    // Copies of the links first: queueing may answer at once and change this page.
    std::vector<std::pair<std::string, int>> links;
    FindGroupItem([&links](const json& element) {
        const std::optional<std::string> href = TextOf(&element, "href");
        if (href && HasKey(element, "prefetch"))
            links.emplace_back(*href, LMIntValue(element["prefetch"]));
        // Never matching makes FindGroupItem visit every item instead of stopping at the first.
        return false;
    });
    LMFetchManager& fetchManager = LMFetchManager::SharedInstance();
    for (const auto& [href, subPriority] : links) {
        // A known record that is not fresh is queued again as it is, and a new page is made only
        // when the URL has no record. This keeps one record per URL.
        LMServerDataRef record = fetchManager.ServerDataForURL(href);
        if (record && record->FreshThisSession())
            continue;
        if (!record)
            record = std::make_shared<LMUIDescription>(href, basePriority, subPriority);
        fetchManager.QueueServerDataForFetch(record, basePriority, subPriority);
    }
}

std::optional<std::vector<std::string>> LMUIDescription::QueuePrefetchImageUrls()
{
    // No data answers nothing, while a page that has data but no banners to queue answers an empty
    // list; callers can tell the two apart.
    if (MainDataDictionary().is_null())
        return std::nullopt;
    std::vector<std::string> banners;
    FindGroupItem([&banners](const json& element) {
        const std::optional<std::string> type = TextOf(&element, "type");
        // A banner without an image adds an empty text, which PrefetchImageUrlPriorityIndex turns
        // down later.
        if (type && (*type == "banner" || *type == "lite_banner"))
            banners.push_back(TextOf(&element, "image").value_or(std::string()));
        return false;
    });
    std::vector<std::string> images;
    for (const std::string& image : banners)
        if (PrefetchImageUrlPriorityIndex(image, int(images.size())))
            images.push_back(image);
    return images;
}

void LMUIDescription::QueuePrefetchImageUrlByRowIndex(int row)
{
    // Rows count within the first group only, and the element's type is not looked at.
    if (const std::optional<std::string> image = TextOf(ElementForItemInGroup(row, 0), "image"))
        PrefetchImageUrlPriorityIndex(*image, 0);
}

bool LMUIDescription::PrefetchImageUrlPriorityIndex(const std::string& url, int index)
{
    if (url.empty() || url == "blank")
        return false;
    LMFetchManager& fetchManager = LMFetchManager::SharedInstance();
    LMServerDataRef record = fetchManager.ServerDataForURL(url);
    // A fresh image answers false just like an unusable URL, so false means "not queued", not
    // "failed".
    if (record && record->FreshThisSession())
        return false;
    if (!record)
        record = std::make_shared<LMImageData>(url);
    fetchManager.QueueServerDataForFetch(record, 400, index);
    return true;
}

void LMUIDescription::OnAnsweredFromOtherUrl(const std::string& finalUrl)
{
    // Asks only for an existing manager, so a late answer does not create one. The final URL is
    // cleared from the cache before this record takes it as its own.
    if (LMFetchManager* fetchManager = LMFetchManager::SharedInstanceIfExists())
        fetchManager->ClearUrlFromCache(finalUrl);
    SetUrl(finalUrl);
}
