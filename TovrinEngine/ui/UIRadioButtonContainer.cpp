#include "ui/UIRadioButtonContainer.h"

#include "ui/UIButton.h"

namespace {

constexpr float kDeselectTime = 0.05f;
constexpr float kSelectTime = 0.3f;

}  // namespace

UIButton* UIRadioButtonContainer::GetButton(int32_t index) const
{
    if (index < 0 || index >= GetButtonCount())
        return nullptr;
    return static_cast<UIButton*>(buttons_[size_t(index)].Get());
}

void UIRadioButtonContainer::TakeButton(UIButton& button, int32_t id)
{
    button.SetClickHandler(new UIClickHandler(this, id));
    button.HideMarkIcon();
    buttons_.emplace_back(&button);
}

int32_t UIRadioButtonContainer::IndexOf(int32_t id) const
{
    const int64_t index = int64_t(id) - int64_t(firstId_);
    return index >= 0 && index < GetButtonCount() ? int32_t(index) : kNoSelection;
}

void UIRadioButtonContainer::HideSelectedMark()
{
    if (UIButton* old = GetButton(selected_))
        old->HideMarkIcon();
}

int32_t UIRadioButtonContainer::AddButtons(int32_t firstId)
{
    firstId_ = firstId;
    buttons_.clear();
    selected_ = kNoSelection;
    for (UIElement* child = GetFirstChild(); child; child = child->GetNextSibling())
        if (child->IsUIButton())
            TakeButton(static_cast<UIButton&>(*child), firstId + GetButtonCount());
    return GetButtonCount();
}

int32_t UIRadioButtonContainer::SetSelected(int32_t id)
{
    HideSelectedMark();
    const int32_t index = IndexOf(id);
    if (!IsInputEnabled() || index == kNoSelection)
        return kNoSelection;
    if (UIButton* button = GetButton(index))
        button->ShowMarkIcon();
    selected_ = index;
    return selected_;
}

void UIRadioButtonContainer::SelectWithPreset(int32_t id, const char* presetName)
{
    UIButton* old = GetButton(selected_);
    if (old)
        old->HideMarkIcon();
    const int32_t index = IndexOf(id);
    if (!IsInputEnabled() || index == kNoSelection)
        return;
    if (old)
        old->ApplyRecipePreset(nullptr, true, kDeselectTime, UIACTIONFLAG_SYSTEMTIME, 0);
    if (UIButton* button = GetButton(index)) {
        button->ShowMarkIcon();
        button->ApplyRecipePreset(presetName, true, kSelectTime, UIACTIONFLAG_SYSTEMTIME, 0);
    }
    selected_ = index;
}

void UIRadioButtonContainer::OnButtonClicked(int32_t id)
{
    const int32_t index = IndexOf(id);
    if (index != kNoSelection && index == selected_)
        return;
    if (!IsInputEnabled()) {
        HideSelectedMark();
        return;
    }
    if (!selectionPreset_.IsEmpty())
        SelectWithPreset(id, selectionPreset_.c_str());
    else
        SetSelected(id);
    if (listener_)
        listener_->OnUIClick(id);
}
