/*
 * Stacks entries vertically and scrolls them by touch, with the work split between two threads.
 * The application side builds entries from subrecipes, tracks their total height and count, and
 * posts them as commands, which ExecuteCommand stores in the render-side copies. Touches travel
 * the same way and drive a state machine (idle, dragging, gliding, bouncing, stopping) that Render
 * steps. Drags, glides and bounces all end in ApplyScroll, which moves the content, the
 * more-entries button and the marker. Fields of one side are not to be read from the other.
 */
#include "ui/UIList.h"

#include "ui/UIAction.h"
#include "ui/UIButton.h"
#include "ui/UIClickHandler.h"
#include "ui/UICommand.h"
#include "ui/UIDrawing.h"
#include "ui/UIScreen.h"

#include "render/RenderTask.h"

#include "ui/UIRecipe.h"

#include "core/base/GameConsole.h"
#include "core/base/Time.h"

#include <cmath>

UIList::UIList()
{
    // TouchMoved multiplies finger movement by this, so a move of 0.1 scrolls by a tenth of the
    // layout height.
    touchScale_ = UIScreen::GetLayoutHeight();
}

// --- application side ----------------------------------------------------------------------------

void UIList::PostFloat(uint32_t code, float value)
{
    // The byte count covers only the value written here; the list pointer goes in through the
    // constructor and is read first.
    UICommand<&UIList::ExecuteCommand> command(code, this, 4);
    command.Write(value);
}

void UIList::PostUnsigned(uint32_t code, uint32_t value)
{
    UICommand<&UIList::ExecuteCommand> command(code, this, 4);
    command.Write(value);
}

void UIList::PostElement(uint32_t code, UIElement* element)
{
    UICommand<&UIList::ExecuteCommand> command(code, this, kPointerBytes);
    command.Write(element);
}

void UIList::SetContent(UIElement* content)
{
    content_ = content;
    contentHeight_ = 0.0f;
    itemCount_ = 0;
    highlightSet_ = false;
    if (content)
        AddChild(content);
    PostElement(UICOMMAND_LIST_SET_CONTENT, content);
    PostFloat(UICOMMAND_LIST_SET_CONTENT_HEIGHT, 0.0f);
    PostFloat(UICOMMAND_LIST_SET_SCROLL_POSITION, 0.0f);
    PostUnsigned(UICOMMAND_LIST_SET_ITEM_COUNT, 0);
}

void UIList::AddEntry(UIElement* entry, float height, bool highlight)
{
    if (!content_ || !entry)
        return;
    // The height so far is the new entry's y: heights 30 and 20 give y 0 and 30 and a content
    // height of 50.
    entry->SetPosition(0.0f, contentHeight_);
    content_->AddChild(entry);
    if (highlight && !highlightSet_) {
        highlightSet_ = true;
        PostUnsigned(UICOMMAND_LIST_SET_HIGHLIGHTED, uint32_t(itemCount_));
    }
    contentHeight_ += height;
    ++itemCount_;
    PostFloat(UICOMMAND_LIST_SET_CONTENT_HEIGHT, contentHeight_);
    PostUnsigned(UICOMMAND_LIST_SET_ITEM_COUNT, uint32_t(itemCount_));
}

void UIList::SetMarker(UIElement* marker, uint32_t visibleCount)
{
    if (marker) {
        AddChild(marker);
        marker->Hide();
    }
    // Goes ahead of the marker, because handling the marker command runs UpdateMarker at once, and
    // that reads the count.
    PostUnsigned(UICOMMAND_LIST_SET_VISIBLE_COUNT, visibleCount);
    PostElement(UICOMMAND_LIST_SET_MARKER, marker);
}

void UIList::SetMoreEntries(UIElement* element, float x)
{
    if (element)
        AddChild(element);
    UICommand<&UIList::ExecuteCommand> command(UICOMMAND_LIST_SET_MORE_ENTRIES, this, kPointerBytes + 4);
    command.Write(element);
    command.Write(x);
}

// --- entries from the list's recipe -------------------------------------------------------------

namespace {

// Entries, buttons and icons of a list carry the list flag 128.
constexpr uint32_t kListEntryFlag = UIFLAG_INTERNAL_FRUSTUMCULL;
constexpr float kLoadingTurnTime = 1.0f;
constexpr uint32_t kLoadingTurnFlags = UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_REPEAT;

}  // namespace

// Gives null when the list has no recipe or the name is null or unknown; height and x are written
// only on success.
UIElement* UIList::BuildSubrecipe(const char* name, float* height, float* x) const
{
    const UIElementRecipe* recipe = GetRecipe();
    const UIElementRecipe* sub = recipe && name ? recipe->FindRecipeByName(NameString(name)) : nullptr;
    if (!sub || sub == recipe)
        return nullptr;
    if (height)
        *height = sub->GetSize().y;
    if (x)
        *x = sub->GetPosition().x;
    return sub->CreateElementTree(GetRecipeTemplate(), 0, true);
}

// Replaces the content with an empty element and forgets the entries, the highlight and the fixed
// entry. keepScroll leaves the scroll position alone on both sides, so a refilled list stays where
// the user had it.
void UIList::Reset(bool keepScroll)
{
    if (content_) {
        UIElement* old = content_;
        content_ = nullptr;
        old->Release();
    }
    auto* content = new UIElement();
    content->RaiseFlag(UIFLAG_TRANSPARENT);
    content->SetDefaultActionFlags(0, true);
    entries_.clear();
    content_ = content;
    contentHeight_ = 0.0f;
    itemCount_ = 0;
    highlightSet_ = false;
    AddChild(content);
    PostElement(UICOMMAND_LIST_SET_CONTENT, content);
    PostFloat(UICOMMAND_LIST_SET_CONTENT_HEIGHT, 0.0f);
    PostUnsigned(UICOMMAND_LIST_SET_ITEM_COUNT, 0);
    if (!keepScroll) {
        scrollOffset_ = 0.0f;
        PostFloat(UICOMMAND_LIST_SET_SCROLL_POSITION, 0.0f);
    }
    // fixedEntry_ holds the marker, not the entry it stands for. Clearing it lets the next fixed
    // entry build a new one.
    if (UIElement* fixed = fixedEntry_.Get())
        fixed->Release();
    fixedEntry_ = nullptr;
    fixedEntryIndex_ = -1;
}

UIElement* UIList::AddEntry(const char* subrecipeName, bool fixed)
{
    float height = 0.0f;
    UIElement* entry = BuildSubrecipe(subrecipeName, &height);
    if (!entry)
        return nullptr;
    if (!content_)
        Reset(true);
    entry->RaiseFlag(kListEntryFlag);
    const int32_t index = itemCount_;
    AddEntry(entry, height, false);
    entries_.emplace_back(entry);
    // Only the first fixed entry gets a marker. Without a marker subrecipe the entry remains an
    // ordinary one.
    if (fixed && !fixedEntry_.Get()) {
        float ignored = 0.0f;
        if (UIElement* marker = BuildSubrecipe(kFixedEntryName, &ignored)) {
            fixedEntryIndex_ = index;
            marker->RaiseFlag(UIFLAG_DRAWPENDINGUIELEMENTSBEFORE);
            fixedEntry_ = marker;
            // itemCount_ already includes this entry, so this is the average height: three entries
            // totalling 90 give 30, and a list 200 high then shows 6, the fraction being dropped.
            const float entryHeight = itemCount_ > 0 ? contentHeight_ / float(itemCount_) : 0.0f;
            const UIElementRecipe* own = GetRecipe();
            visibleEntryCount_ = entryHeight > 0.0f && own ? int32_t(own->GetSize().y / entryHeight) : 0;
            PostUnsigned(UICOMMAND_LIST_SET_HIGHLIGHTED, uint32_t(fixedEntryIndex_));
            SetMarker(marker, uint32_t(visibleEntryCount_));
        }
    }
    return entry;
}

UIElement* UIList::GetEntry(int32_t index) const
{
    return index >= 0 && index < GetEntryCount() ? entries_[size_t(index)].Get() : nullptr;
}

void UIList::ShowLoadingIcon()
{
    if (!loadingIcon_.Get()) {
        UIElement* icon = BuildSubrecipe(kLoadingIconName);
        if (icon) {
            AddChild(icon);
            loadingIcon_ = icon;
        }
    }
    if (UIElement* icon = loadingIcon_.Get()) {
        // Earlier turns are removed first, or repeated calls would pile up. The two actions then
        // form a loop: a full 360 turn in kLoadingTurnTime and a zero-length one with angle 0 to
        // start over.
        icon->RemoveAllActions(3);
        icon->Rotate(kLoadingTurnTime, 360.0f, kLoadingTurnFlags, 3);
        icon->Rotate(0.0f, 0.0f, kLoadingTurnFlags, 3);
        icon->Show();
    }
    if (UIElement* empty = emptyText_.Get())
        empty->Hide();
}

void UIList::HideLoadingIcon()
{
    if (UIElement* icon = loadingIcon_.Get())
        icon->Hide();
}

void UIList::PlaceMoreEntriesButton()
{
    // The button's position is its centre, hence half its height: content 300 high and a button of
    // 40 give y 320. ApplyScroll does the same sum with the scroll position added.
    if (UIElement* button = moreEntriesButton_.Get())
        button->SetPosition(appMoreEntriesX_, contentHeight_ + moreEntriesHeight_ * 0.5f);
}

void UIList::CreateMoreEntriesButton()
{
    if (moreEntriesButton_.Get())
        return;
    UIElement* button = BuildSubrecipe(kMoreEntriesName, &moreEntriesHeight_, &appMoreEntriesX_);
    if (!button)
        return;
    button->RaiseFlag(kListEntryFlag);
    moreEntriesButton_ = button;
    PlaceMoreEntriesButton();
    SetMoreEntries(button, appMoreEntriesX_);
}

void UIList::SetMoreEntriesHandler(UIClickHandler* handler)
{
    UIElement* button = moreEntriesButton_.Get();
    // The button becomes the handler's owner. Without a button, or with an element that is not a
    // UIButton, the handler is deleted here, so call CreateMoreEntriesButton first and do not rely
    // on the pointer afterwards.
    if (button && button->IsUIButton())
        static_cast<UIButton*>(button)->SetClickHandler(handler);
    else
        delete handler;
}

void UIList::ShowMoreEntriesButton()
{
    if (UIElement* button = moreEntriesButton_.Get()) {
        PlaceMoreEntriesButton();
        button->Show();
    }
}

void UIList::HideMoreEntriesButton()
{
    if (UIElement* button = moreEntriesButton_.Get())
        button->Hide();
}

void UIList::HideMoreEntriesAndShowLoading()
{
    HideMoreEntriesButton();
    ShowLoadingIcon();
}

void UIList::ShowEmptyText()
{
    if (!emptyText_.Get()) {
        UIElement* text = BuildSubrecipe(kEmptyTextName);
        if (!text)
            return;
        AddChild(text);
        emptyText_ = text;
    }
    emptyText_.Get()->Show();
}

bool UIList::OnMouseDown()
{
    UICommand<&UIList::ExecuteCommand> command(UICOMMAND_LIST_TOUCH_BEGAN, this, 0);
    return true;
}

bool UIList::OnMouseUp()
{
    UICommand<&UIList::ExecuteCommand> command(UICOMMAND_LIST_TOUCH_ENDED, this, 0);
    return true;
}

bool UIList::OnMouseDrag(const Vector& position)
{
    UICommand<&UIList::ExecuteCommand> command(UICOMMAND_LIST_TOUCH_MOVED, this, kVectorBytes);
    command.Write(position);
    return true;
}

// --- render side ---------------------------------------------------------------------------------

float UIList::UISeconds()
{
    return float(double(UIRenderState::Frame().uiTime) / Time::TicksPerSecond());
}

// Guards the render-side pointers before they are used. Only addresses are compared, so an element
// that has left the list is not read through a pointer kept from an earlier command.
bool UIList::HasRenderChild(const UIElement* element) const
{
    if (!element)
        return false;
    for (const UIElement* child = GetFirstRenderChild(); child; child = child->GetNextRenderSibling())
        if (child == element)
            return true;
    return false;
}

void UIList::Render(TovrinRenderer& /*renderer*/, const Matrix& /*world*/, const Vector& /*color*/, bool /*mirrored*/,
                    const UIFadeParameters* /*fade*/)
{
    Step(UISeconds());
}

void UIList::Step(float now)
{
    switch (state_) {
    case STATE_STOPPING:
        velocity_ = 0.0f;
        lastStep_ = 0.0f;
        sign_ = 0.0f;
        state_ = STATE_IDLE;
        return;
    case STATE_BOUNCING:
        BounceBackStep();
        if (settled_)
            state_ = STATE_STOPPING;
        return;
    case STATE_GLIDING: {
        const float dt = now - lastTime_;
        lastTime_ = now;
        const float before = velocity_;
        // Speed falls at a constant rate of initialSpeed_ per second, so a glide lasts at most
        // about one second whatever its start: 800 is 400 after half a second.
        velocity_ -= sign_ * dt * initialSpeed_;
        // A change of sign means the braking has passed zero. A release without speed also ends
        // here, at the first step.
        if ((before > 0.0f) != (velocity_ > 0.0f) || velocity_ == 0.0f) {
            state_ = STATE_BOUNCING;
            settled_ = false;
            return;
        }
        const float delta = velocity_ * dt;
        const bool scrolled = delta > 0.0f ? ScrollUp(delta) : ScrollDown(delta);
        if (!scrolled) {
            state_ = STATE_BOUNCING;
            settled_ = false;
        }
        return;
    }
    default: return;
    }
}

void UIList::TouchBegan(float now)
{
    lastTime_ = now;
    // A touch catches a running glide. TouchMoved can start a drag from the stopping state too,
    // whether or not a step has run in between.
    if (state_ == STATE_GLIDING)
        state_ = STATE_STOPPING;
}

void UIList::TouchMoved(const Vector& position)
{
    // The first move only records where the drag starts; scrolling begins with the second. Without
    // this the first delta would be taken from an old position.
    if (state_ == STATE_IDLE || state_ == STATE_BOUNCING || state_ == STATE_STOPPING) {
        state_ = STATE_DRAGGING;
        lastPosition_ = position;
        velocity_ = 0.0f;
        lastStep_ = 0.0f;
        sign_ = 0.0f;
        return;
    }
    if (state_ != STATE_DRAGGING)
        return;
    const float delta = touchScale_ * (position.y - lastPosition_.y);
    if (delta > 0.0f)
        ScrollUp(delta);
    else
        ScrollDown(delta);
    lastPosition_ = position;
}

void UIList::TouchEnded(float now)
{
    const float dt = now - lastTime_;
    lastTime_ = now;
    // dt runs from the start of the touch, since moves leave lastTime_ alone: a last step of 6
    // after 0.2 seconds gives 300. The threshold avoids dividing by a near-zero time.
    velocity_ = dt > 0.0001f ? lastStep_ * 10.0f / dt : 0.0f;
    sign_ = velocity_ >= 0.0f ? 1.0f : -1.0f;
    if (std::fabs(velocity_) > kMaximumSpeed)
        velocity_ = sign_ * kMaximumSpeed;
    initialSpeed_ = std::fabs(velocity_);
    state_ = STATE_GLIDING;
    // A release that leaves the content out of place springs back.
    settled_ = false;
}

void UIList::ApplyScroll(float delta)
{
    scrollPosition_ += delta;
    if (HasRenderChild(renderContent_))
        renderContent_->SetRenderPosition(Vector(0.0f, scrollPosition_, 0.0f, 1.0f));
    if (HasRenderChild(moreEntries_)) {
        const float height = moreEntries_->GetRenderSize().y;
        moreEntries_->SetRenderPosition(
            Vector(moreEntriesX_, height / 2.0f + renderContentHeight_ + scrollPosition_, 0.0f, 1.0f));
    }
    UpdateMarker();
    // TouchEnded turns the last step into the release speed.
    lastStep_ = delta;
}

bool UIList::ScrollUp(float delta)
{
    if (scrollPosition_ > kScrollMargin) {
        settled_ = false;
        return false;
    }
    ApplyScroll(delta);
    return true;
}

bool UIList::ScrollDown(float delta)
{
    float extra = 0.0f;
    if (HasRenderChild(moreEntries_))
        extra = moreEntries_->GetRenderSize().y;
    // The sum is the content's bottom edge, button and margin included, measured from the list's
    // bottom edge. Below 0 the content has already been pulled up past the margin.
    if (kScrollMargin + scrollPosition_ + renderContentHeight_ - GetRenderSize().y + extra < 0.0f) {
        settled_ = false;
        return false;
    }
    ApplyScroll(delta);
    return true;
}

void UIList::BounceBackStep()
{
    if (settled_ || renderContentHeight_ <= 0.0f)
        return;
    if (scrollPosition_ > 0.0f) {
        // Takes back a twentieth per step: 40 becomes 38, then 36.1. The steps keep shrinking, so
        // anything under 1 counts as settled.
        ApplyScroll(-0.05f * scrollPosition_);
        if (scrollPosition_ < 1.0f)
            settled_ = true;
        return;
    }
    float extra = 0.0f;
    if (HasRenderChild(moreEntries_) && !(moreEntries_->GetRenderFlags() & UIFLAG_HIDDEN))
        extra = moreEntries_->GetRenderSize().y;
    // Below 0 there is a gap under the content: 300 high at -150 in a list of 200 gives -50, and
    // the step moves it by 2.5.
    const float overshoot = renderContentHeight_ + scrollPosition_ - GetRenderSize().y + extra;
    if (overshoot < 0.0f) {
        ApplyScroll(-0.05f * overshoot);
        if (std::fabs(renderContentHeight_ + scrollPosition_ - GetRenderSize().y + extra) < 1.0f)
            settled_ = true;
        return;
    }
    settled_ = true;
}

void UIList::UpdateMarker()
{
    if (!HasRenderChild(marker_) || renderItemCount_ <= 0 || renderContentHeight_ <= 0.0f)
        return;
    // The average, rounded down: 100 over 3 entries gives 33. A height under 1 becomes 0 and is
    // turned away before it is divided by.
    const float itemHeight = std::floor(renderContentHeight_ / float(renderItemCount_));
    if (itemHeight <= 0.0f)
        return;
    // Scrolling down the list takes the position below 0, so the magnitude counts: -70 with
    // entries of 30 gives first 2.
    const uint32_t first = uint32_t(std::floor(std::fabs(scrollPosition_ / itemHeight)));
    const uint32_t h = highlighted_;
    const bool hidden = (marker_->GetRenderFlags() & UIFLAG_HIDDEN) != 0;
    const uint32_t fadeFlags = UIACTIONFLAG_SYSTEMTIME | UIACTIONFLAG_REMOVEOTHERACTIONS;
    if (hidden) {
        // With first 2 and 6 visible, index 1 lies above the view and puts the marker at the top
        // edge; index 9 lies below and puts it at the bottom.
        const bool before = h < first;
        const bool after = h > first + visibleCount_ - 1;
        if (!before && !after)
            return;
        const float y = before ? 0.0f : GetRenderSize().y - marker_->GetRenderSize().y;
        marker_->DestroyActions(-1);
        marker_->SetRenderPosition(Vector(0.0f, y, 0.0f, 1.0f));
        marker_->SetRenderColor(Vector(1.0f, 1.0f, 1.0f, 1.0f));
        marker_->ClearRenderFlags(UIFLAG_HIDDEN, false);
        UIAction::Add(*marker_, new UIFadeAction(0.1f, true, GetDefaultActionFlags() | fadeFlags, 3));
    } else if (first <= h && h <= first + visibleCount_) {
        marker_->DestroyActions(-1);
        UIAction::Add(*marker_, new UIFadeAction(0.1f, false, GetDefaultActionFlags() | fadeFlags, 3));
    }
}

void UIList::ExecuteCommand(TovrinRenderer* /*renderer*/, uint32_t code, CommandQueue& queue)
{
    UICommandReader in(queue);
    UIList* list = in.Get<UIList*>();
    if (!list)
        return;
    switch (code) {
    case UICOMMAND_LIST_SET_CONTENT: list->renderContent_ = in.Get<UIElement*>(); return;
    case UICOMMAND_LIST_SET_MARKER:
        list->marker_ = in.Get<UIElement*>();
        list->UpdateMarker();
        return;
    case UICOMMAND_LIST_SET_CONTENT_HEIGHT: list->renderContentHeight_ = in.Get<float>(); return;
    case UICOMMAND_LIST_SET_ITEM_COUNT: list->renderItemCount_ = in.Get<int32_t>(); return;
    case UICOMMAND_LIST_SET_HIGHLIGHTED: list->highlighted_ = in.Get<uint32_t>(); return;
    case UICOMMAND_LIST_SET_VISIBLE_COUNT: list->visibleCount_ = in.Get<uint32_t>(); return;
    case UICOMMAND_LIST_SET_SCROLL_POSITION: {
        const float position = in.Get<float>();
        if (in.Ok())
            list->scrollPosition_ = position;
        return;
    }
    // The time is taken when the command runs, on the same clock as Step, so touch and glide times
    // can be subtracted from each other.
    case UICOMMAND_LIST_TOUCH_BEGAN: list->TouchBegan(UISeconds()); return;
    case UICOMMAND_LIST_SET_MORE_ENTRIES: {
        UIElement* element = in.Get<UIElement*>();
        const float x = in.Get<float>();
        if (in.Ok()) {
            list->moreEntries_ = element;
            list->moreEntriesX_ = x;
        }
        return;
    }
    case UICOMMAND_LIST_TOUCH_MOVED: {
        const Vector position = in.Get<Vector>();
        if (in.Ok())
            list->TouchMoved(position);
        return;
    }
    case UICOMMAND_LIST_TOUCH_ENDED: list->TouchEnded(UISeconds()); return;
    default: gConsole.PrintErrorf(CHANNEL_ENGINE, "UIList: unknown command %u", code); return;
    }
}
