#pragma once
// LMUIDescription: the record of one page of the SDK's social screens
// (data type 2, "uidesc"), fetched from the social host's "/lite/" root
// ("profile.luid", ...). The page is the envelope's "data":
//
//   "title"     text               the page title
//   "uitype"    text               "groupedtable" 1, "plaintable" 2, "toplevel" 3, else 0
//   "groups"    [ { "title": text, "items": [element, ...] }, ... ]
//   "tabs"      [ element, ... ]
//   "uidata"    element            the one element of a single-element page
//   "cache"     text               cache-control words, tested as substrings
//   "uicontrol" text               "closed", "open"
//   "event"     object             an event for the private session
//
// Elements read here: "type" ("banner" and "lite_banner" mark banners),
// "image" (an image URL, or "blank"), "href" (where it leads), "prefetch"
// (a sub-priority to fetch the href ahead), "redirect", "text".
//
// The page comes from the server: every group, item and tab index is
// checked against the page's arrays (an index outside them answers
// nothing and edits nothing), and parts of the wrong kind count as missing.
// Every query answers 0, false or nothing for a page without data.
//
// Main thread.

#include "LMAbstractServerData.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class LMUIDescription : public LMAbstractServerData {
public:
    // Pages built from an envelope: no URL, priority 10000, view type 1.
    LMUIDescription() : LMUIDescription(std::string(), 10000, 0) {}
    // initWithURL:andPriority:andSubPriority:fromUIView: (view type 1: a
    // page of the main navigation; 2: one a tab shell asked for).
    LMUIDescription(std::string url, int priority, int subPriority, int viewType = 1);

    // --- groups, items and tabs -----------------------------------------------------------------
    int NumberOfGroups() const;
    std::optional<std::string> TitleForGroup(int group) const;
    int ItemsInGroup(int group) const;
    // Null outside the page's arrays.
    const nlohmann::json* ElementForItemInGroup(int item, int group) const;
    std::optional<std::string> ElementTypeForItemInGroup(int item, int group) const;
    int NumberOfTabs() const;
    const nlohmann::json* ElementForTab(int tab) const;
    // Edits in place; false (nothing changed) outside the page's arrays.
    bool RemoveElementForItemInGroup(int item, int group);
    bool InsertElementAtIndexInGroup(const nlohmann::json& element, unsigned index, int group);

    // --- the page -----------------------------------------------------------------------------------
    const nlohmann::json* FlatUIElement() const;
    std::optional<std::string> ViewTitle() const;
    int UiType() const;
    // 1 grouped for layout 1, else 0 plain.
    int UiTypeAsTableViewStyle() const { return UiType() == 1 ? 1 : 0; }

    // --- cache and UI control ----------------------------------------------------------------------
    bool IsCacheControlInitial() const { return CacheHas("basedata"); }
    bool IsCacheControlMutable() const { return CacheHas("mutable") || CacheHas("no_cache"); }
    bool IsCacheControlUpdateGlobalNav() const { return CacheHas("update_global_nav"); }
    bool IsCacheControlUpdatePlayerData() const { return CacheHas("update_user_data"); }
    bool IsCacheControlSwitchedUser() const { return CacheHas("switched_user"); }
    bool IsCacheControlNoCache() const { return CacheHas("no_cache"); }
    bool IsCacheControlViewStackUseRedirect() const { return CacheHas("stack_use_redirect"); }
    bool IsCacheControlRetainPostData() const { return CacheHas("retainpostdata"); }
    bool IsUIControlClosed() const { return TextHas("uicontrol", "closed"); }
    bool IsUIControlOpen() const { return TextHas("uicontrol", "open"); }

    // --- events, redirects and activation links ---------------------------------------------------------
    bool HasEventDictionary() const { return EventDictionary() != nullptr; }
    const nlohmann::json* EventDictionary() const;
    // The first element of the groups' items (in order) with a "redirect".
    const nlohmann::json* UiElementForRedirect() const;
    // Some group item leads to "lumeret://activateui(asguest)" (or holds
    // "lumeret-activateui(asguest)://") and has a text other than "Cancel".
    bool ContainsActivateUi() const;

    // --- prefetching through the fetch queue ---------------------------------------------------------------
    // Every group item with "prefetch" and "href": its page queued with the
    // base priority and the prefetch value as sub-priority (one fetched this
    // run is left alone).
    void QueuePrefetchItemsWithBasePriority(int basePriority);
    // The banner images queued (priority 400, sub-priorities 0, 1, ... for
    // those queued); nothing without data.
    std::optional<std::vector<std::string>> QueuePrefetchImageUrls();
    void QueuePrefetchImageUrlByRowIndex(int row);
    // False for no text, "blank" or an image fetched this run; else queued.
    bool PrefetchImageUrlPriorityIndex(const std::string& url, int index);

protected:
    void OnAnsweredFromOtherUrl(const std::string& finalUrl) override;

private:
    const nlohmann::json* Groups() const;
    const nlohmann::json* Group(int group) const;
    const nlohmann::json* Items(int group) const;
    nlohmann::json* MutableItems(int group);
    const nlohmann::json* Field(const char* key) const;
    // The first group item (groups and items in order) that matches; null when none.
    const nlohmann::json* FindGroupItem(const std::function<bool(const nlohmann::json&)>& matches) const;
    bool TextHas(const char* key, const char* word) const;
    bool CacheHas(const char* word) const { return TextHas("cache", word); }
};
