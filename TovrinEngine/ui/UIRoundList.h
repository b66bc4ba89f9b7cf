#pragma once
// UIRoundList: a list of the consecutive numbers of its range, one entry
// per number made from its recipe's subrecipe "RoundListEntry" (the number
// written into the entry's text "Value"), stacked downwards; the two
// highest numbers are moved above the lowest, so the list reads as a wheel
// (... 9, 10, 0, 1, ...). Made by the round list recipe, which sets the range;
// the entries are built once the recipe has made the list.
//
// Threads: application thread (the scrolling is the list's, UIList.h).

#include "ui/UIList.h"

#include <cstdint>
#include <vector>

class UIRoundList : public UIList {
public:
    static constexpr const char* kEntryName = "RoundListEntry";
    static constexpr const char* kValueName = "Value";
    // A range longer than this makes no entries (logged).
    static constexpr int64_t kMaxEntries = 10000;
    // How many of the highest numbers stand above the lowest.
    static constexpr int kWrappedEntries = 2;

    bool IsUIRoundList() const override { return true; }
    void SetRange(int32_t from, int32_t to);
    int32_t GetRangeFrom() const { return rangeFrom_; }
    int32_t GetRangeTo() const { return rangeTo_; }
    // After the recipe made the list: the entries are built.
    void OnRecipeInstantiated(bool success) override;

    // The entries in number order, the one on top and the one at the bottom.
    const std::vector<UIElement*>& GetEntries() const { return entries_; }
    UIElement* GetFirstEntry() const { return first_; }
    UIElement* GetLastEntry() const { return last_; }
    float GetEntryHeight() const { return entryHeight_; }
    float GetTopOffset() const { return topOffset_; }
    float GetBottomOffset() const { return bottomOffset_; }

private:
    void BuildNumbers();

    int32_t rangeFrom_ = 0;
    int32_t rangeTo_ = 10;
    std::vector<UIElement*> entries_;
    UIElement* first_ = nullptr;
    UIElement* last_ = nullptr;
    float entryHeight_ = 0.0f;
    float topOffset_ = 0.0f;
    float bottomOffset_ = 0.0f;
};
