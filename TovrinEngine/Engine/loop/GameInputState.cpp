/*
 * Turns touch messages into tap records that can be polled, plus a queue of input events. Each
 * touch handler updates the tap first, then offers the touch to the offer target, and queues an
 * event only if the target does not take it. Queries change a tap's state as they hand it out, so
 * it is not handed out twice by the same query. EndFrame drops ended taps, so a query for releases
 * has to run before it.
 */
#include "Engine/loop/GameInputState.h"

#include <cfloat>
#include <cmath>

GameInputState::GameInputState()
{
    taps_.Reserve(16);
}

void GameInputState::Initialize()
{
    taps_.Clear();
    events_.Clear();
    nextTapId_ = 1;
    cursor_[0] = cursor_[1] = 0.5f;
    cursor_[2] = cursor_[3] = 0.0f;
    moveReported_ = false;
}

// Keeps the squared distance of the farthest point reached, so a finger that returns to its start
// still counts as moved. From (0.5, 0.5) to (0.8, 0.9) gives 0.09 + 0.16 = 0.25, and
// GetTapPosition reports its root, 0.5. FLT_MAX marks a cancelled click and is left alone.
void GameInputState::UpdateDistance(Tap& tap)
{
    if (tap.largestSquaredDistance == FLT_MAX)
        return;
    const float dx = tap.current[0] - tap.start[0];
    const float dy = tap.current[1] - tap.start[1];
    const float squared = dx * dx + dy * dy;
    if (squared > tap.largestSquaredDistance)
        tap.largestSquaredDistance = squared;
}

void GameInputState::MarkNewTapsRetrieved()
{
    for (Tap& tap : taps_) {
        if (tap.state == TAPSTATE_NEW)
            tap.state = TAPSTATE_NEW_RETRIEVED;
        else if (tap.state == TAPSTATE_ENDED)
            tap.state = TAPSTATE_ENDED_RETRIEVED;
    }
}

void GameInputState::OnTouchBegan(float x, float y, uint32_t touch)
{
    Tap tap;
    tap.start[0] = tap.current[0] = x;
    tap.start[1] = tap.current[1] = y;
    tap.state = TAPSTATE_NEW;
    tap.startTime = Time::Now();
    tap.tapId = nextTapId_++;
    tap.touchId = int32_t(touch);
    taps_.Add(tap);
    const uint32_t tapId = tap.tapId;

    lastReported_[0] = x;
    lastReported_[1] = y;
    moveReported_ = false;
    if (offerTarget_ && offerTarget_->HasTouchScreen(true)) {
        // Marks the tap just added as well, so GetNewTap skips it during and after the offer; if
        // the target refuses the touch, the queued event still carries its id.
        MarkNewTapsRetrieved();
        if (offerTarget_->OfferTouchBegan(x, y, touch)) {
            // The tap is looked up by id instead of assuming it is still the last one after the
            // offer call.
            for (int i = taps_.Count() - 1; i >= 0; --i)
                if (taps_[i].tapId == tapId)
                    taps_.RemoveAt(i);
            return;
        }
    }
    QueueEvent(INPUTEVENT_TAP_BEGAN, tapId);
}

void GameInputState::OnTouchEnded(float x, float y, uint32_t touch)
{
    uint32_t foundTapId = 0;
    for (Tap& tap : taps_) {
        if (tap.touchId != int32_t(touch) || tap.HasEnded())
            continue;
        tap.current[0] = x;
        tap.current[1] = y;
        // A tap that ends before it was retrieved stays unretrieved, so GetNewTap can still hand
        // it out once, with touch id -1.
        tap.state = tap.state == TAPSTATE_NEW_RETRIEVED ? TAPSTATE_ENDED_RETRIEVED : TAPSTATE_ENDED;
        UpdateDistance(tap);
        tap.endTime = Time::Now();
        tap.touchId = -1;
        foundTapId = tap.tapId;
    }
    if (offerTarget_ && offerTarget_->HasTouchScreen(false)) {
        MarkNewTapsRetrieved();
        if (offerTarget_->OfferTouchEnded(x, y, touch))
            return;
    }
    if (foundTapId)
        QueueEvent(INPUTEVENT_TAP_ENDED, foundTapId);
}

void GameInputState::OnTouchMoved(float x, float y, uint32_t touch)
{
    uint32_t foundTapId = 0;
    for (Tap& tap : taps_) {
        if (tap.touchId != int32_t(touch) || tap.HasEnded())
            continue;
        tap.current[0] = x;
        tap.current[1] = y;
        UpdateDistance(tap);
        foundTapId = tap.tapId;
    }
    if (offerTarget_ && offerTarget_->HasTouchScreen(false)) {
        // The finger must leave a 0.04 box around the last reported point: from (0.5, 0.5), a move
        // to (0.53, 0.53) is held back and (0.55, 0.53) is offered. After that even small moves
        // pass, until another touch begins. Held-back moves still update the tap and queue an
        // event.
        const bool farEnough = std::fabs(x - lastReported_[0]) > kMoveReportThreshold ||
                               std::fabs(y - lastReported_[1]) > kMoveReportThreshold;
        if (farEnough || moveReported_) {
            moveReported_ = true;
            lastReported_[0] = x;
            lastReported_[1] = y;
            if (offerTarget_->OfferTouchMoved(x, y, touch))
                return;
        }
    }
    if (foundTapId)
        QueueEvent(INPUTEVENT_TAP_MOVED, foundTapId);
}

void GameInputState::SetDeviceMotion(const float motion[4])
{
    for (int i = 0; i < 4; ++i)
        motion_[i] = motion[i];
}

void GameInputState::QueueEvent(uint32_t kind, uint32_t value)
{
    events_.Add(InputEvent{kind, value});
}

void GameInputState::RollButtons()
{
    for (int i = 0; i < kPointerButtons; ++i) {
        // The previous state is copied first; the other order would make ButtonChanged false for
        // each button.
        previousButtons_[i] = buttons_[i];
        buttons_[i] = rawButtons_[i];
    }
}

void GameInputState::EndFrame()
{
    // Goes backwards, since RemoveAtSwap fills the gap with the last tap, which has been checked
    // already.
    for (int i = taps_.Count() - 1; i >= 0; --i)
        if (taps_[i].HasEnded())
            taps_.RemoveAtSwap(i);
}

void GameInputState::CancelAllTaps()
{
    for (Tap& tap : taps_) {
        if (tap.HasEnded())
            continue;
        // Saved before touchId is overwritten, since the target is told the real touch number.
        const uint32_t touch = uint32_t(tap.touchId);
        tap.current[0] = tap.current[1] = 0.0f;
        tap.state = tap.state == TAPSTATE_NEW_RETRIEVED ? TAPSTATE_ENDED_RETRIEVED : TAPSTATE_ENDED;
        tap.endTime = Time::Now();
        tap.touchId = -1;
        if (offerTarget_)
            offerTarget_->OfferTouchEnded(0.0f, 0.0f, touch);
    }
}

Tap* GameInputState::FindTapMutable(uint32_t tapId)
{
    for (Tap& tap : taps_)
        if (tap.tapId == tapId)
            return &tap;
    return nullptr;
}

const Tap* GameInputState::FindTap(uint32_t tapId) const
{
    for (const Tap& tap : taps_)
        if (tap.tapId == tapId)
            return &tap;
    return nullptr;
}

uint32_t GameInputState::GetNewTap(int32_t* touchOut)
{
    return GetNewTapWhere([](const Tap&) { return true; }, touchOut);
}

uint32_t GameInputState::GetNextReleasedTap()
{
    for (Tap& tap : taps_) {
        if (tap.state != TAPSTATE_ENDED && tap.state != TAPSTATE_ENDED_RETRIEVED)
            continue;
        // Still counts as ended, so EndFrame removes it, but no later call reports it again.
        tap.state = TAPSTATE_RELEASED_REPORTED;
        return tap.tapId;
    }
    return 0;
}

bool GameInputState::IsTapStillActive(uint32_t tapId) const
{
    const Tap* tap = FindTap(tapId);
    // Answers false for a tap that is still new: it has to be retrieved first.
    return tap && tap->state == TAPSTATE_NEW_RETRIEVED;
}

void GameInputState::GetTapPosition(uint32_t tapId, float position[4], float* start, float* distance,
                                    float* duration) const
{
    const Tap* tap = FindTap(tapId);
    for (int i = 0; i < 4; ++i) {
        position[i] = tap ? tap->current[i] : 0.0f;
        if (start)
            start[i] = tap ? tap->start[i] : 0.0f;
    }
    // A cancelled click reports FLT_MAX itself, not its root.
    if (distance)
        *distance = tap && tap->largestSquaredDistance != FLT_MAX ? std::sqrt(tap->largestSquaredDistance)
                    : tap                                         ? FLT_MAX
                                                                  : 0.0f;
    if (duration) {
        if (!tap) {
            *duration = 0.0f;
        } else {
            const Time end = tap->HasEnded() ? tap->endTime : Time::Now();
            *duration = (end - tap->startTime).ToSeconds();
        }
    }
}

void GameInputState::CancelTapAsClick(uint32_t tapId)
{
    if (Tap* tap = FindTapMutable(tapId))
        tap->largestSquaredDistance = FLT_MAX;
}

void GameInputState::MarkTapRetrieved(uint32_t tapId)
{
    Tap* tap = FindTapMutable(tapId);
    if (!tap)
        return;
    if (tap->state == TAPSTATE_NEW)
        tap->state = TAPSTATE_NEW_RETRIEVED;
    else if (tap->state == TAPSTATE_ENDED)
        tap->state = TAPSTATE_ENDED_RETRIEVED;
}

void GameInputState::SetCursorPosition(const float position[4])
{
    for (int i = 0; i < 4; ++i)
        cursor_[i] = position[i] < 0.0f ? 0.0f : (position[i] > 1.0f ? 1.0f : position[i]);
}
