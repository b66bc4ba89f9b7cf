/*
 * Runs queued animations on a UI element: Add links an action into a channel, and RunActions steps
 * the channels through Update. Update starts the action if needed, turns elapsed clock ticks into
 * progress and passes that to the kind's Apply. Blends and fades read their start from the
 * element's render values and write their results back there. Add takes over the pointer at once
 * and may destroy the action, so a caller must not use it afterwards.
 */
#include "ui/UIAction.h"

#include "ui/UIDrawing.h"
#include "ui/UIElement.h"

#include "core/base/GameConsole.h"
#include "core/base/Time.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The sine of the curves: its argument formed in double precision, the sine
// taken in single precision.
float CurveSine(double argument)
{
    return std::sin(float(argument));
}

}  // namespace

UIAction::UIAction(float duration, uint32_t flags, int32_t channel)
    : channel_(channel), duration_(duration), flags_(flags)
{
}

// Runs after a derived destructor, which can therefore still reach the owner. An action refused by
// Add was never linked and has no owner.
UIAction::~UIAction()
{
    if (owner_)
        owner_->UnlinkAction(this);
}

bool UIAction::OnAdd(UIElement& element)
{
    if (element.GetRenderFlags() & UIFLAG_HIDDEN) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "Attempt to add UI action to an invisible element. Ignoring...");
        return false;
    }
    return true;
}

// At t = 0.5 the half sine gives 0.707, the inverse half sine 0.293, the sine 0.5 and the slow
// half sine 0.841. All of them run from 0 to 1.
float UIAction::MapProgress(float t, uint32_t flags)
{
    switch (flags & kUIActionCurveMask) {
    case UIACTIONFLAG_HALFSINE: return CurveSine(double(t) * kPi / 2.0);
    case UIACTIONFLAG_INVHALFSINE: return 1.0f + CurveSine(-(1.0 - double(t)) * kPi / 2.0);
    case UIACTIONFLAG_SINE: return (CurveSine((double(t) - 0.5) * kPi) + 1.0f) * 0.5f;
    case UIACTIONFLAG_HALFSINESLOW: return std::sqrt(CurveSine(double(t) * kPi / 2.0));
    default: return t;
    }
}

UIAction::State UIAction::Update()
{
    // Taken before OnStart: an action done on entry returns without another Apply, while one that
    // starts and ends in this call still gets its final one.
    const State before = state_;
    const int64_t clock = UIRenderState::ClockFor(flags_);
    if (state_ == STATE_QUEUED) {
        startTime_ = clock;
        state_ = STATE_RUNNING;
        OnStart();
    }
    if (before == STATE_DONE)
        return state_;
    // Ticks become seconds: half a second into a duration of 2 gives t = 0.25. The starting update
    // has elapsed 0.
    const double elapsed = double(clock - startTime_) / Time::TicksPerSecond();
    float t = 1.0f;
    if (duration_ > 0.0f && elapsed / double(duration_) < 1.0) {
        // A clock set back (a restarted game clock) does not run an action backwards.
        t = elapsed > 0.0 ? float(elapsed / double(duration_)) : 0.0f;
    } else {
        // Set before Apply, because UIFadeAction::Apply reads the state to decide whether to hide
        // the element. t stays exactly 1 here, so the last Apply lands on the target.
        state_ = STATE_DONE;
    }
    Apply(MapProgress(t, flags_));
    return state_;
}

void UIAction::Add(UIElement& element, UIAction* action)
{
    if (!action)
        return;
    const int32_t channel = action->channel_;
    // Must come before OnAdd: destroying an unfinished fade-out hides the element, and a new
    // fade's OnAdd then sees that and shows it again. A channel of -1 is passed on too, though the
    // range test below then destroys the action itself.
    if (action->flags_ & UIACTIONFLAG_REMOVEOTHERACTIONS) {
        if (channel == -1 || (channel >= 0 && channel < kUIActionChannelCount))
            element.DestroyActions(channel);
    }
    if (!action->OnAdd(element)) {
        delete action;
        return;
    }
    if (channel < 0 || channel >= kUIActionChannelCount) {
        gConsole.PrintErrorf(CHANNEL_ENGINE, "Action channel out of range [%d/%d]", channel, kUIActionChannelCount);
        delete action;
        return;
    }
    element.LinkAction(action, channel);
}

void UIAction::RunActions(UIElement& element)
{
    // When actions in two channels set the same property, the lower channel runs later and its
    // value stays.
    for (int channel = kUIActionChannelCount - 1; channel >= 0; --channel) {
        // The first action sent to the end of the channel to repeat: reaching
        // it again means every action of the channel ran this frame (two
        // repeating actions of no duration would otherwise take turns forever).
        const UIAction* firstRepeated = nullptr;
        UIAction* action = element.GetFirstAction(channel);
        while (action && action != firstRepeated) {
            // Read before Update, since the action may be deleted or moved to the end of the list
            // below. For a lone repeating action it is null, so that action runs once per frame.
            UIAction* next = action->next_;
            if (action->Update() == STATE_DONE) {
                if (action->flags_ & UIACTIONFLAG_REPEAT) {
                    element.UnlinkAction(action);
                    action->state_ = STATE_QUEUED;
                    element.LinkAction(action, channel);
                    if (!firstRepeated)
                        firstRepeated = action;
                } else {
                    delete action;
                }
                action = next;
                continue;
            }
            // A running action holds back the rest of its channel until a later frame, unless its
            // flag lets them run beside it.
            if (!(action->flags_ & UIACTIONFLAG_DONOTWAIT))
                break;
            action = next;
        }
    }
}

// --- blends --------------------------------------------------------------------------------------

UIBlendAction::UIBlendAction(Property property, float duration, const Vector& target, uint32_t flags, int32_t channel)
    : UIAction(duration, flags, channel), property_(property), target_(target)
{
}

// The start is read here, not at construction, so a blend queued behind another continues from
// where that one ended. A repeat reads it anew.
void UIBlendAction::OnStart()
{
    const UIElement& element = Owner();
    switch (property_) {
    case PROPERTY_POSITION: start_ = element.GetRenderPosition(); break;
    case PROPERTY_SIZE: start_ = element.GetRenderSize(); break;
    case PROPERTY_ROTATION: start_ = element.GetRenderRotation(); break;
    case PROPERTY_SCALE: start_ = element.GetRenderScale(); break;
    case PROPERTY_COLOR: start_ = element.GetRenderColor(); break;
    }
}

void UIBlendAction::Apply(float progress)
{
    const float keep = 1.0f - progress;
    // Linear in progress: from 10 to 30 at 0.25 gives 10 * 0.75 + 30 * 0.25 = 15.
    const Vector value(start_.x * keep + target_.x * progress, start_.y * keep + target_.y * progress,
                       start_.z * keep + target_.z * progress, start_.w * keep + target_.w * progress);
    UIElement& element = Owner();
    switch (property_) {
    case PROPERTY_POSITION: element.SetRenderPosition(value); break;
    case PROPERTY_SIZE: element.ApplySize(value); break;
    case PROPERTY_ROTATION: element.SetRenderRotation(value); break;
    case PROPERTY_SCALE: element.SetRenderScale(value); break;
    case PROPERTY_COLOR: element.SetRenderColor(value); break;
    }
}

// --- fades ---------------------------------------------------------------------------------------

UIFadeAction::UIFadeAction(float duration, bool show, uint32_t flags, int32_t channel)
    : UIAction(duration, flags, channel), targetAlpha_(show ? 1.0f : 0.0f), show_(show)
{
}

UIFadeAction::~UIFadeAction()
{
    // A finished fade has already done this in its last Apply; only one cut short still has to
    // hide its owner.
    if (GetState() != STATE_DONE)
        HideOwnerIfFadingOut();
}

void UIFadeAction::HideOwnerIfFadingOut()
{
    if (!show_ && GetOwner())
        GetOwner()->RaiseRenderFlags(UIFLAG_HIDDEN, false);
}

// Replaces the base's refusal of hidden elements. Alpha goes to 0 with the un-hiding, so the
// element does not flash at its old alpha before the fade starts.
bool UIFadeAction::OnAdd(UIElement& element)
{
    if (element.GetRenderFlags() & UIFLAG_HIDDEN) {
        element.ClearRenderFlags(UIFLAG_HIDDEN, false);
        Vector color = element.GetRenderColor();
        color.w = 0.0f;
        element.SetRenderColor(color);
    }
    return true;
}

void UIFadeAction::OnStart()
{
    start_ = Owner().GetRenderColor();
}

void UIFadeAction::Apply(float progress)
{
    UIElement& element = Owner();
    // Read afresh at each step so that only alpha is overwritten; red, green and blue set by an
    // action in another channel survive.
    Vector color = element.GetRenderColor();
    color.w = start_.w * (1.0f - progress) + targetAlpha_ * progress;
    element.SetRenderColor(color);
    if (GetState() == STATE_DONE)
        HideOwnerIfFadingOut();
}

// With a duration of 0 the action is done in the same update that starts it. Placed last in a
// channel, it takes effect once the waiting actions before it have ended.
void UIDeleteAction::OnStart()
{
    Owner().BeginDeferredDeletion();
}
