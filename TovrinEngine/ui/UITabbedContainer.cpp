#include "ui/UITabbedContainer.h"

#include "ui/UIButton.h"
#include "ui/UIRecipe.h"

#include <cmath>

namespace {

constexpr float kSwitchTime = 0.1f;

}  // namespace

UIElement* UITabbedContainer::GetPage(int32_t index) const
{
    return index >= 0 && index < GetPageCount() ? pages_[size_t(index)].Get() : nullptr;
}

int32_t UITabbedContainer::AddTabs(int32_t firstId)
{
    firstId_ = firstId;
    buttons_.clear();
    pages_.clear();
    selected_ = kNoSelection;
    for (UIElement* tab = GetFirstChild(); tab; tab = tab->GetNextSibling()) {
        UIElement* page = tab->FindElementByName(kPageName);
        if (!page)
            continue;
        pages_.emplace_back(page);
        page->Hide();
        UIElement* button = tab->FindElementByName(kButtonName);
        if (button && button->IsUIButton()) {
            TakeButton(static_cast<UIButton&>(*button), firstId + GetButtonCount());
            button->Show();
        }
    }
    if (pages_.empty())
        return GetButtonCount();
    const UIElementRecipe* first = pages_.front()->GetRecipe();
    if (pages_.size() > 1 && first)
        for (const SafePointer<UIElement>& page : pages_) {
            page->SetSize(first->GetSize());
            page->SetPosition(first->GetPosition());
        }
    LayOutButtons();
    SelectTab(firstId_);
    return GetButtonCount();
}

void UITabbedContainer::LayOutButtons()
{
    const UIElementRecipe* page = pages_.empty() ? nullptr : pages_.front()->GetRecipe();
    const UIButton* firstButton = GetButton(0);
    const UIElementRecipe* button = firstButton ? firstButton->GetRecipe() : nullptr;
    if (!page || !button)
        return;
    const float w = page->GetSize().x / float(GetButtonCount());
    const float h = button->GetSize().y;
    const float c = std::fabs(std::trunc(w - button->GetSize().x)) * 0.5f;
    for (int32_t i = 0; i < GetButtonCount(); ++i) {
        UIButton* each = GetButton(i);
        if (!each)
            continue;
        each->SetSize(w, h);
        each->SetAnchor(w * 0.5f, h * 0.5f);
        each->SetPosition(c + button->GetPosition().x + w * float(i), 0.0f);
        for (UIElement* child = each->GetFirstChild(); child; child = child->GetNextSibling())
            if (child->IsUIPicture()) {
                child->SetSize(w, h);
                child->SetAnchor(w * 0.5f, h * 0.5f);
            }
    }
}

int32_t UITabbedContainer::SelectTab(int32_t id)
{
    const int32_t index = IndexOf(id);
    if (index == kNoSelection || index == selected_)
        return selected_;
    if (UIElement* old = GetPage(selected_))
        old->Hide();
    if (UIButton* old = GetButton(selected_))
        old->ApplyRecipePreset(nullptr, true, kSwitchTime, UIACTIONFLAG_SYSTEMTIME, 0);
    if (UIElement* page = GetPage(index))
        page->Show();
    if (UIButton* button = GetButton(index))
        button->ApplyRecipePreset(kSelectedPreset, true, kSwitchTime, UIACTIONFLAG_SYSTEMTIME, 0);
    selected_ = index;
    return selected_;
}
