#pragma once
// UIRadioButtonContainer: a row of buttons (its direct children) of which
// one is selected: the selected button shows its mark icon ("MarkIcon"),
// the others hide theirs. Clicking a button selects it (with the selection
// preset animated on it, when one is set) and tells the outer listener the
// button's id; clicking the selected one again does nothing. While the
// container's input is disabled a click only clears the old mark.
//
// Button ids run from the first id given to AddButtons, one per button in
// child order; an id outside them selects nothing.
//
// Threads: application thread.

#include "ui/UIClickHandler.h"
#include "ui/UIElement.h"

#include "core/containers/SafePointer.h"
#include "core/text/NameString.h"

#include <cstdint>
#include <vector>

class UIButton;

class UIRadioButtonContainer : public UIElement, public UIClickListener {
public:
    static constexpr int32_t kNoSelection = -1;

    bool IsUIRadioButtonContainer() const override { return true; }

    // Every direct child that is a button, in order, clicks this container
    // with ids firstId, firstId + 1, ... (its old handlers replaced) and
    // hides its mark. Answers the number of buttons.
    virtual int32_t AddButtons(int32_t firstId);
    // Marks the button of that id as selected (the old mark hidden first).
    // Answers the selected index, or kNoSelection when the input is
    // disabled or the id is not a button's.
    virtual int32_t SetSelected(int32_t id);
    // As SetSelected, with the old button's recipe values back over 0.05 s
    // and the named preset on the new one over 0.3 s (the button and its
    // children).
    void SelectWithPreset(int32_t id, const char* presetName);
    // A button's click: nothing for the selected one; else the selection
    // (with the selection preset when set) and the outer listener's call.
    void OnButtonClicked(int32_t id);
    void OnUIClick(int32_t id) override { OnButtonClicked(id); }

    void SetListener(UIClickListener* listener) { listener_ = listener; }
    void SetSelectionPreset(const char* presetName) { selectionPreset_.Set(presetName); }
    int32_t GetFirstId() const { return firstId_; }
    int32_t GetSelectedIndex() const { return selected_; }
    int32_t GetButtonCount() const { return int32_t(buttons_.size()); }
    // The button of that index, or null (also when it was released).
    UIButton* GetButton(int32_t index) const;

protected:
    // The button's click handler with this container as listener; its mark hidden.
    void TakeButton(UIButton& button, int32_t id);
    // The index of an id, or kNoSelection when no button has it.
    int32_t IndexOf(int32_t id) const;
    void HideSelectedMark();

    std::vector<SafePointer<UIElement>> buttons_;
    int32_t firstId_ = 0;
    int32_t selected_ = kNoSelection;

private:
    UIClickListener* listener_ = nullptr;
    NameString selectionPreset_;
};
