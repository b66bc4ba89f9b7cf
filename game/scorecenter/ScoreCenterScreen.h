#pragma once
// ScoreCenterScreen: the score centre, one screen with five tabs
// ("Achievements", "PlayerProfile", "Challenges", "Leaderboards",
// "Friends") in the tabbed container "ScoreCenterTabs", a close button
// ("CloseButton") and the notifier. It makes the five request objects and
// the tabs' controllers (each controller owns its request), forwards tab
// switches (the old tab gets -199, then the new one -200), ticks the current
// tab every frame (the Achievements tab always, the Leaderboards tab also
// while a score submission runs), routes typed characters to the profile
// and friends tabs, and opens and closes with a scale animation that first
// squeezes the tabs to a thin line.
//
// Built from the subrecipe "ScoreCenterScreen" of the recipe it is given
// (and the notifier from the notifier recipe); without "ScoreCenterTabs" it
// stays empty and SelectTab, ShowScoreCenter and Close do nothing. Created
// hidden with tab 0 current.
//
// Application thread.

#include "ui/UIClickHandler.h"
#include "ui/UIScreen.h"

#include <cstdint>
#include <memory>

class ScoreCenterNotifier;
class ScoreCenterTab;
class ScoreServiceRequest;
class UITabbedContainer;

class ScoreCenterScreen : public UIScreen, public UIClickListener {
public:
    enum Slot : int32_t { SLOT_ACHIEVEMENTS, SLOT_PROFILE, SLOT_CHALLENGES, SLOT_LEADERBOARDS, SLOT_FRIENDS, kSlots };
    static constexpr const char* kSlotNames[kSlots] = {"Achievements", "PlayerProfile", "Challenges", "Leaderboards",
                                                       "Friends"};
    static constexpr const char* kSubrecipeName = "ScoreCenterScreen";
    static constexpr const char* kTabsName = "ScoreCenterTabs";
    static constexpr int32_t kCloseId = -1;
    static constexpr float kSqueezeTime = 0.18f;

    ScoreCenterScreen(const char* recipeName, const char* notifierRecipeName);
    // From the element built from the subrecipe (released here; may be null)
    // and the notifier (kept only when the screen has tabs).
    ScoreCenterScreen(UIElement* built, ScoreCenterNotifier* notifier);

    // A tab button's click (id = the tab's index), or the close button (-1).
    virtual void SelectTab(int32_t id);
    void OnUIClick(int32_t id) override { SelectTab(id); }
    void Close();
    // Opens the screen on the current tab.
    void Show() override;
    // The tabs' ticks, then the notifier's step.
    void Update() override;
    // The screen, then its notifier over it (the notifier is no screen of
    // the Game's: the score centre draws and steps it).
    void Draw(uint32_t backbufferWidth, uint32_t backbufferHeight, uint64_t uiTime, uint64_t gameplayTime,
              const float pointer[4]) override;
    // True when a tab took the character (Enter, taken by the screen, answers false).
    bool OnKeyChar(int8_t character) override;
    // The screen keeps its place while a text input is edited: the tabs'
    // inputs sit in the upper half, above the keyboard, and a slide would
    // push them off the top.
    bool AllowsKeyboardSlide() const override { return false; }

    UITabbedContainer* GetTabs() const { return tabs_; }
    ScoreCenterNotifier* GetNotifier() const { return notifier_; }
    ScoreCenterTab* GetController(Slot slot) const { return slots_[slot].controller.get(); }
    UIElement* GetPage(Slot slot) const { return slots_[slot].page; }
    int32_t GetTabIndex(Slot slot) const { return slots_[slot].tabIndex; }
    int32_t GetCurrentTabIndex() const { return current_; }

protected:
    void OnRelease() override;

private:
    struct TabSlot {
        UIElement* page = nullptr;
        std::unique_ptr<ScoreCenterTab> controller;
        int32_t tabIndex = -1;
    };
    // The slot whose tab index is index, else slot 0.
    TabSlot& SlotOf(int32_t index);
    UIElement* TabOf(const TabSlot& slot) const;
    bool IsTabShown(Slot slot) const;

    TabSlot slots_[kSlots];
    ScoreCenterNotifier* notifier_ = nullptr;
    UITabbedContainer* tabs_ = nullptr;
    int32_t current_ = 0;
    bool busy_ = false;
};
