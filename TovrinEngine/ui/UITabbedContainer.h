#pragma once
// UITabbedContainer: a radio button container that switches pages. Each of
// its direct children is a tab: its descendant "Tab" is the page and its
// descendant button "TabButton" (when there is one) selects it. One page is
// shown at a time; its button carries the preset "Touched", the others
// their recipe values. AddTabs lays the tab buttons out side by side over
// the first page's width.
//
// Threads: application thread.

#include "ui/UIRadioButtonContainer.h"

class UITabbedContainer : public UIRadioButtonContainer {
public:
    static constexpr const char* kPageName = "Tab";
    static constexpr const char* kButtonName = "TabButton";
    static constexpr const char* kSelectedPreset = "Touched";

    bool IsUITabbedContainer() const override { return true; }

    // The pages (hidden) and their buttons (ids from firstId, shown, marks
    // hidden); a tab without a page is skipped, a page without a button
    // still counts. With several pages each takes the first page's recipe
    // size and position. With any page the buttons are laid out and the
    // first tab is selected. Answers the number of buttons.
    int32_t AddTabs(int32_t firstId);
    int32_t AddButtons(int32_t firstId) override { return AddTabs(firstId); }
    // Shows the page of that id (the old page hidden, its button back to its
    // recipe values over 0.1 s, the new button "Touched" over 0.1 s).
    // Nothing for the selected id or an id no button has. Answers the
    // selected index.
    int32_t SelectTab(int32_t id);
    int32_t SetSelected(int32_t id) override { return SelectTab(id); }

    int32_t GetPageCount() const { return int32_t(pages_.size()); }
    UIElement* GetPage(int32_t index) const;

private:
    // Button i: the first page's width shared out, the first button's
    // height, centred in its share from the first button's x.
    void LayOutButtons();

    std::vector<SafePointer<UIElement>> pages_;
};
