#include "ui/UIRoundList.h"

#include "ui/UIRecipe.h"

#include "core/base/GameConsole.h"

void UIRoundList::SetRange(int32_t from, int32_t to)
{
    rangeFrom_ = from;
    rangeTo_ = to;
}

void UIRoundList::OnRecipeInstantiated(bool success)
{
    if (success)
        BuildNumbers();
}

void UIRoundList::BuildNumbers()
{
    const UIElementRecipe* recipe = GetRecipe();
    const UIElementRecipe* entryRecipe = recipe ? recipe->FindRecipeByName(NameString(kEntryName)) : nullptr;
    const int64_t count = int64_t(rangeTo_) - int64_t(rangeFrom_) + 1;
    if (count > kMaxEntries) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "UIRoundList: the range %d to %d is longer than %lld entries", rangeFrom_,
                             rangeTo_, static_cast<long long>(kMaxEntries));
        return;
    }
    if (!GetContent()) {
        auto* content = new UIElement();
        content->RaiseFlag(UIFLAG_TRANSPARENT);
        SetContent(content);
    }
    for (int64_t value = rangeFrom_; entryRecipe && value <= rangeTo_; ++value) {
        UIElement* entry = entryRecipe->CreateElementTree(GetRecipeTemplate(), 0, true);
        if (!entry)
            continue;
        entry->RaiseFlag(UIFLAG_INTERNAL_FRUSTUMCULL);
        AddEntry(entry, entryRecipe->GetSize().y);
        entry->SetChildTextInt(kValueName, int(value));
        entries_.push_back(entry);
        entryHeight_ = entryRecipe->GetSize().y;
    }
    if (entries_.empty())
        return;
    // Top to bottom: the lowest number at 0 ... the highest; then the
    // highest ones go above the lowest, one entry height each.
    first_ = entries_.front();
    last_ = entries_.back();
    topOffset_ = 0.0f;
    bottomOffset_ = GetApplicationContentHeight() - 3.0f * entryHeight_;
    size_t lastIndex = entries_.size() - 1;
    for (int i = 0; i < kWrappedEntries; ++i) {
        UIElement* moved = entries_[lastIndex];
        moved->SetPosition(0.0f, topOffset_ - entryHeight_);
        topOffset_ -= entryHeight_;
        bottomOffset_ -= entryHeight_;
        lastIndex = lastIndex > 0 ? lastIndex - 1 : entries_.size() - 1;
        last_ = entries_[lastIndex];
        first_ = moved;
        gConsole.Printf(SEVERITY_DEBUG, CHANNEL_ENGINE, "ThrowLastElementUp");
    }
}
