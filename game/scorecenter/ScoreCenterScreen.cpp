/*
 * Takes the tab container out of a built recipe element, pairs each of the five pages with a
 * controller and drives them from the screen's own events. Everything hangs on tabs_: without a
 * container it stays null and no slot is filled. Clicks arrive through the listener and end in
 * SelectTab, which moves current_, the tab index Show later reopens. Update polls the connection,
 * ticks the controllers and then steps the notifier. On release the requests leave the connection
 * before the controllers that own them are destroyed.
 */
#include "game/scorecenter/ScoreCenterScreen.h"

#include "game/scorecenter/AchievementsTab.h"
#include "game/scorecenter/ChallengesTab.h"
#include "game/scorecenter/FriendsTab.h"
#include "game/scorecenter/LeaderboardsTab.h"
#include "game/scorecenter/PlayerProfileTab.h"
#include "game/scorecenter/ScoreCenterNotifier.h"
#include "game/scorecenter/ScoreCenterTab.h"
#include "game/scorecenter/ScoreServiceAchievementsConfig.h"
#include "game/scorecenter/ScoreServiceConnection.h"
#include "game/scorecenter/ScoreServiceLeaderboardsConfig.h"
#include "game/scorecenter/ScoreServicePlayerRequests.h"

#include "ui/UIButton.h"
#include "ui/UIRecipe.h"
#include "ui/UITabbedContainer.h"

namespace {

constexpr uint32_t kScaleFlags = UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_INVHALFSINE;
constexpr float kFadeTime = 0.5f;
// The Leaderboards tab's states while a score submission runs.
constexpr int32_t kSubmittingStates[] = {3, 4};

}  // namespace

ScoreCenterScreen::ScoreCenterScreen(const char* recipeName, const char* notifierRecipeName)
    : ScoreCenterScreen(UIElement::CreateFromRecipe(recipeName, kSubrecipeName),
                        new ScoreCenterNotifier(notifierRecipeName))
{
}

ScoreCenterScreen::ScoreCenterScreen(UIElement* built, ScoreCenterNotifier* notifier)
{
    RaiseFlag(UIFLAG_TRANSPARENT);
    if (built) {
        // The recipe is taken over before the Release below, after which built may be gone.
        SetRecipe(built->GetRecipe(), built->GetRecipeTemplate());
        UIElement* tabs = built->FindElementByName(kTabsName);
        if (tabs && tabs->IsUITabbedContainer() && tabs->GetParent()) {
            // Taken out of its parent first, so that the container does not go down with the rest
            // of the built tree when that is released.
            tabs->GetParent()->RemoveChild(tabs);
            tabs_ = static_cast<UITabbedContainer*>(tabs);
        }
        built->Release();
    }
    if (tabs_) {
        AddChild(tabs_);
        tabs_->AddTabs(0);
        tabs_->SelectTab(current_);
        tabs_->SetListener(this);
        // The middle of the layout (of a 960 x 640 one, the place the first
        // layouts had it at).
        tabs_->SetPosition(UIScreen::GetLayoutWidth() * 0.5f, UIScreen::GetLayoutHeight() * 0.5f);

        // From here the screen owns the notifier. The parameter is cleared so that the Release
        // near the end only meets a notifier that was not kept.
        notifier_ = notifier;
        notifier = nullptr;
        if (notifier_)
            notifier_->RaiseFlag(UIFLAG_HIDDEN);

        auto* profile = new ScoreServiceProfileRequest();
        auto* leaderboards = new ScoreServiceLeaderboardsConfig();
        auto* challenges = new ScoreServiceChallengesRequest();
        auto* friends = new ScoreServiceFriendsRequest();
        auto* achievements = new ScoreServiceAchievementsConfig();
        ScoreServiceRequest* requests[kSlots] = {achievements, profile, challenges, leaderboards, friends};
        // The connection is read once, so it has to be set before the screen is built. It is
        // handed the same objects the controllers below come to own.
        if (ScoreServiceConnection* connection = ScoreCenterTab::GetConnection())
            for (ScoreServiceRequest* request : requests)
                connection->Attach(*request);
        for (int s = 0; s < kSlots; ++s) {
            TabSlot& slot = slots_[s];
            // The look-up needs the container to be a child already. A missing page leaves null,
            // but the slot still gets a controller, which SelectTab uses without a check.
            slot.page = FindElementByName(kSlotNames[s]);
            switch (s) {
            case SLOT_ACHIEVEMENTS: slot.controller = std::make_unique<AchievementsTab>(achievements); break;
            case SLOT_PROFILE: slot.controller = std::make_unique<PlayerProfileTab>(profile); break;
            case SLOT_CHALLENGES: slot.controller = std::make_unique<ChallengesTab>(challenges); break;
            case SLOT_LEADERBOARDS: slot.controller = std::make_unique<LeaderboardsTab>(leaderboards); break;
            default: slot.controller = std::make_unique<FriendsTab>(friends); break;
            }
            slot.controller->SetRoot(slot.page);
        }

        // The reference page: the slot whose page is the container's first
        // child and has a "Tab"; its recipe's size and place go to all five.
        TabSlot* reference = &slots_[0];
        // If no slot matches, slot 0 stays the reference; when that has no page or recipe, the
        // pages keep their own sizes and places.
        for (TabSlot& slot : slots_)
            if (slot.page && slot.page == tabs_->GetFirstChild() && slot.controller->HasTab()) {
                reference = &slot;
                break;
            }
        if (const UIElementRecipe* recipe = reference->page ? reference->page->GetRecipe() : nullptr)
            for (TabSlot& slot : slots_)
                if (slot.page) {
                    slot.page->SetSize(recipe->GetSize());
                    slot.page->SetPosition(recipe->GetPosition());
                }

        for (TabSlot& slot : slots_) {
            // The container's pages are compared with the "Tab" element inside the named page, not
            // with the named page. If the Friends "Tab" is page 4, tabIndex is 4; without a match
            // it stays -1.
            UIElement* tab = TabOf(slot);
            slot.tabIndex = -1;
            for (int32_t i = 0; tab && i < tabs_->GetPageCount(); ++i)
                if (tabs_->GetPage(i) == tab)
                    slot.tabIndex = i;
            slot.controller->SetNotifier(notifier_);
            if (tab) {
                // Init comes after SetRoot and SetNotifier, since it looks for its elements under
                // the root.
                slot.controller->Init();
                slot.page->Show();
                tab->Hide();
            }
        }
        tabs_->SelectTab(current_);
        if (current_ >= 0 && current_ < kSlots)
            if (UIElement* tab = TabOf(slots_[current_]))
                tab->Show();
        if (UIElement* close = FindElementByName("CloseButton"); close && close->IsUIButton())
            static_cast<UIButton*>(close)->SetClickHandler(new UIClickHandler(this, kCloseId));
    }
    if (notifier)
        notifier->Release();
    RaiseFlag(UIFLAG_HIDDEN);
}

UIElement* ScoreCenterScreen::TabOf(const TabSlot& slot) const
{
    return slot.page ? slot.page->FindElementByName(ScoreCenterTab::kTabName) : nullptr;
}

ScoreCenterScreen::TabSlot& ScoreCenterScreen::SlotOf(int32_t index)
{
    // Slot numbers and tab indices need not agree, as the container decides the order of its
    // pages, so an id from a click has to pass through here.
    for (TabSlot& slot : slots_)
        if (slot.tabIndex == index)
            return slot;
    return slots_[0];
}

bool ScoreCenterScreen::IsTabShown(Slot slot) const
{
    const UIElement* tab = TabOf(slots_[slot]);
    return tab && tab->IsVisible();
}

void ScoreCenterScreen::SelectTab(int32_t id)
{
    // busy_ drops a call that comes back in while one is running, so an event handler cannot
    // change current_ halfway through a switch.
    if (!tabs_ || busy_)
        return;
    busy_ = true;
    if (id == kCloseId) {
        Close();
    } else if (id >= 0) {
        tabs_->SelectTab(id);
        // Both slots are found before current_ changes, because the old one is looked up through
        // it. Picking the current tab again gives the same slot twice, which then gets -199 and
        // -200 in turn.
        TabSlot& next = SlotOf(id);
        TabSlot& old = SlotOf(current_);
        old.controller->OnEvent(ScoreCenterTab::kEventDeactivated);
        next.controller->OnEvent(ScoreCenterTab::kEventActivated);
        current_ = id;
    }
    busy_ = false;
}

void ScoreCenterScreen::Close()
{
    if (!tabs_)
        return;
    RemoveAllActions(-1);
    tabs_->RemoveAllActions(-1);
    // The zero-time step sets full size as the start; two squeezes of 0.18 s each then take the
    // height and the width away, 0.36 s in all.
    tabs_->Scale3(0.0f, 1.0f, 1.0f, 1.0f, kScaleFlags, 3);
    tabs_->Scale3(kSqueezeTime, 1.0f, 0.005f, 1.0f, kScaleFlags, 3);
    tabs_->Scale3(kSqueezeTime, 0.0f, 0.005f, 1.0f, kScaleFlags, 3);
    Wait(kFadeTime, 0, 0);
    BlendOutAndHide(kFadeTime, UIACTIONFLAG_SYSTEMTIME, 3);
    // A sticky message would otherwise hold its panel down after the screen has closed.
    if (notifier_)
        notifier_->SetSticky(false);
}

void ScoreCenterScreen::Show()
{
    if (!tabs_)
        return;
    // Drops the fade of a Close still in progress, which would hide the screen again after it has
    // opened.
    RemoveAllActions(-1);
    tabs_->RemoveAllActions(-1);
    // Only the current tab may stay visible, because Update picks the controllers to tick by
    // visibility.
    for (const TabSlot& slot : slots_)
        if (UIElement* tab = TabOf(slot))
            tab->Hide();
    tabs_->Show();
    tabs_->SelectTab(current_);
    TabSlot& current = SlotOf(current_);
    if (UIElement* tab = TabOf(current))
        tab->Show();
    // Close sends no -199, so a tab reopened here can get -200 twice in a row.
    current.controller->OnEvent(ScoreCenterTab::kEventActivated);
    ClearFlag(UIFLAG_HIDDEN);
    SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    tabs_->Scale3(0.0f, 0.0f, 0.0f, 1.0f, kScaleFlags, 3);
    tabs_->Scale3(kSqueezeTime, 1.0f, 0.005f, 1.0f, kScaleFlags, 3);
    tabs_->Scale3(kSqueezeTime, 1.0f, 1.0f, 1.0f, kScaleFlags, 3);
}

void ScoreCenterScreen::Update()
{
    // Polled before the ticks, so that a controller can see what came in during the same frame.
    if (ScoreServiceConnection* connection = ScoreCenterTab::GetConnection(); connection && tabs_)
        connection->Poll();
    for (int s = 0; s < kSlots; ++s)
        if (slots_[s].page && IsTabShown(Slot(s)))
            slots_[s].controller->Tick();
    // A submission has to go on after the player leaves the tab, so the state is asked here
    // instead of the visibility.
    if (ScoreCenterTab* leaderboards = slots_[SLOT_LEADERBOARDS].controller.get();
        leaderboards && slots_[SLOT_LEADERBOARDS].page)
        for (int32_t state : kSubmittingStates)
            if (leaderboards->GetState() == state)
                leaderboards->Tick();
    if (ScoreCenterTab* achievements = slots_[SLOT_ACHIEVEMENTS].controller.get())
        achievements->Tick();
    if (notifier_)
        notifier_->Update();
}

void ScoreCenterScreen::Draw(uint32_t backbufferWidth, uint32_t backbufferHeight, uint64_t uiTime,
                             uint64_t gameplayTime, const float pointer[4])
{
    UIScreen::Draw(backbufferWidth, backbufferHeight, uiTime, gameplayTime, pointer);
    if (notifier_ && !notifier_->IsHidden())
        notifier_->Draw(backbufferWidth, backbufferHeight, uiTime, gameplayTime, pointer);
}

bool ScoreCenterScreen::OnKeyChar(int8_t character)
{
    // When the screen does not take Enter, 13 goes on to the tab below like any other character.
    if (character == 13 && UIScreen::OnKeyChar(character))
        return false;
    UIElement* focused = GetFocusedTextInput();
    if (slots_[SLOT_PROFILE].page && IsTabShown(SLOT_PROFILE))
        return slots_[SLOT_PROFILE].controller->OnCharacter(character, focused);
    if (slots_[SLOT_FRIENDS].page && IsTabShown(SLOT_FRIENDS))
        return slots_[SLOT_FRIENDS].controller->OnCharacter(character, focused);
    return false;
}

void ScoreCenterScreen::OnRelease()
{
    UIScreen::OnRelease();
    ScoreServiceConnection* connection = ScoreCenterTab::GetConnection();
    for (TabSlot& slot : slots_) {
        // Detached while the request still exists; the reset below destroys it together with its
        // controller.
        if (connection && slot.controller && slot.controller->GetRequest())
            connection->Detach(*slot.controller->GetRequest());
        slot.controller.reset();
        slot.page = nullptr;
    }
    if (notifier_) {
        ScoreCenterNotifier* notifier = notifier_;
        notifier_ = nullptr;
        notifier->Release();
    }
    // Only the pointer is dropped here. With it null, later calls of Show, Close and SelectTab
    // return at once.
    tabs_ = nullptr;
}
