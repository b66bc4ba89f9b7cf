#pragma once
// The Game's record of touches ("taps"), pointer buttons, keys and device
// motion. Touch messages reach it on the application thread; each touch is
// offered to the UI screens first, and only touches the UI does not take
// become taps that scripts and the game query. The delegate sees the queued
// input events once per logic step. Application thread only.

#include "core/base/Time.h"
#include "core/containers/DynArray.h"
#include "core/math/Vector.h"

#include <cstdint>

class UITextBase;

// Where the input state offers touches before they become taps (the Game's
// UI screens). Each call answers whether a screen took the touch.
class TouchOfferTarget {
public:
    virtual ~TouchOfferTarget() = default;
    // Whether any screen would be offered a touch now (began: the overlay
    // screen must also be enabled).
    virtual bool HasTouchScreen(bool began) const = 0;
    virtual bool OfferTouchBegan(float x, float y, uint32_t touch) = 0;
    virtual bool OfferTouchEnded(float x, float y, uint32_t touch) = 0;
    virtual bool OfferTouchMoved(float x, float y, uint32_t touch) = 0;
};

enum InputEventKind : uint32_t {
    INPUTEVENT_KEY = 1,
    INPUTEVENT_TAP_BEGAN = 2,
    INPUTEVENT_TAP_ENDED = 3,
    INPUTEVENT_TAP_MOVED = 4,
};

enum TapState : int {
    TAPSTATE_NEW = 0,
    TAPSTATE_NEW_RETRIEVED = 1,
    TAPSTATE_ENDED = 2,
    TAPSTATE_ENDED_RETRIEVED = 3,
    TAPSTATE_RELEASED_REPORTED = 4,
};

struct Tap {
    float start[4] = {};
    float current[4] = {};
    uint32_t tapId = 0;
    int32_t touchId = -1;
    int state = TAPSTATE_NEW;
    float largestSquaredDistance = 0.0f;
    Time startTime;
    Time endTime;

    bool HasEnded() const { return state >= TAPSTATE_ENDED; }
};

struct InputEvent {
    uint32_t kind;
    uint32_t value;
};

class GameInputState {
public:
    static constexpr int kPointerButtons = 6;
    static constexpr float kMoveReportThreshold = 0.04f;

    GameInputState();
    void SetOfferTarget(TouchOfferTarget* target) { offerTarget_ = target; }
    // Empties taps and events; cursor to the centre.
    void Initialize();

    // --- message handlers ----------------------------------------------------
    void OnTouchBegan(float x, float y, uint32_t touch);
    void OnTouchEnded(float x, float y, uint32_t touch);
    void OnTouchMoved(float x, float y, uint32_t touch);
    void SetDeviceMotion(const float motion[4]);
    void QueueEvent(uint32_t kind, uint32_t value);

    // --- per step and per frame ----------------------------------------------
    void RollButtons();
    // Removes ended and reported taps (tap order is not kept).
    void EndFrame();
    // Ends every running tap at (0, 0) and tells the UI.
    void CancelAllTaps();
    const DynArray<InputEvent>& Events() const { return events_; }
    void ClearEvents() { events_.Clear(); }
    // Whether pointer button i changed since the previous step, and its state.
    bool ButtonChanged(int i) const { return buttons_[i] != previousButtons_[i]; }
    bool ButtonDown(int i) const { return buttons_[i]; }

    // --- queries (scripts and the game) ---------------------------------------
    // The first new or ended tap not yet retrieved; marks it retrieved. Answers
    // its tap id (0 when none) and its touch id.
    uint32_t GetNewTap(int32_t* touchOut);
    // As GetNewTap, limited to taps for which accept(tap) is true.
    template <class Accept>
    uint32_t GetNewTapWhere(Accept accept, int32_t* touchOut);
    // The first ended tap not yet reported; marks it reported. Its id, or 0.
    uint32_t GetNextReleasedTap();
    bool IsTapStillActive(uint32_t tapId) const;
    // Current position, and optionally start position, distance and duration.
    // A missing tap gives zeros.
    void GetTapPosition(uint32_t tapId, float position[4], float* start, float* distance, float* duration) const;
    void CancelTapAsClick(uint32_t tapId);
    void MarkTapRetrieved(uint32_t tapId);
    const Tap* FindTap(uint32_t tapId) const;
    int TapCount() const { return taps_.Count(); }
    const Tap& TapAt(int i) const { return taps_[i]; }

    const float* GetCursorPosition() const { return cursor_; }
    void SetCursorPosition(const float position[4]);
    const float* GetDeviceMotion() const { return motion_; }
    bool IsCursorOnGameWindow() const { return true; }

    // Keys, mouse and controllers do not exist on this platform: every
    // question is answered false, zero or a zero vector, and nothing is done.
    bool IsKeyPressed(uint32_t) const { return false; }
    bool IsKeyPressedForTheFirstTime(uint32_t) const { return false; }
    int GetMouseWheel() const { return 0; }
    float GetMouseDoubleClickTime() const { return 0.0f; }
    bool IsMouseButtonPressed(uint32_t) const { return false; }
    bool IsMouseButtonPressedForTheFirstTime(uint32_t) const { return false; }
    bool IsMouseButtonReleasedForTheFirstTime(uint32_t) const { return false; }
    bool IsXControllerPresent(uint32_t) const { return false; }
    Vector GetXControllerAnalogInput(uint32_t) const { return Vector(0, 0, 0, 0); }
    float GetXControllerLeftTriggerInput(uint32_t) const { return 0.0f; }
    float GetXControllerRightTriggerInput(uint32_t) const { return 0.0f; }
    bool IsXControllerKeyPressed(uint32_t, uint32_t) const { return false; }
    bool IsXControllerKeyPressedForTheFirstTime(uint32_t, uint32_t) const { return false; }
    void EnableControllerInput(bool, uint32_t) {}
    bool IsDIControllerPresent(uint32_t) const { return false; }
    void AppendDIDeviceName(UITextBase*, uint32_t, bool) const {}
    void AppendDIKeyName(UITextBase*, uint32_t, uint32_t, bool) const {}
    Vector GetDIControllerAnalogInput(uint32_t) const { return Vector(0, 0, 0, 0); }

private:
    Tap* FindTapMutable(uint32_t tapId);
    void MarkNewTapsRetrieved();
    static void UpdateDistance(Tap& tap);

    TouchOfferTarget* offerTarget_ = nullptr;
    DynArray<Tap> taps_;
    uint32_t nextTapId_ = 1;
    DynArray<InputEvent> events_;
    bool buttons_[kPointerButtons] = {};
    bool previousButtons_[kPointerButtons] = {};
    bool rawButtons_[kPointerButtons] = {};
    float cursor_[4] = {0.5f, 0.5f, 0.0f, 0.0f};
    float motion_[4] = {};
    // Move reporting of the current gesture.
    float lastReported_[2] = {};
    bool moveReported_ = false;
};

template <class Accept>
uint32_t GameInputState::GetNewTapWhere(Accept accept, int32_t* touchOut)
{
    for (Tap& tap : taps_) {
        if (tap.state != TAPSTATE_NEW && tap.state != TAPSTATE_ENDED)
            continue;
        if (!accept(static_cast<const Tap&>(tap)))
            continue;
        tap.state = tap.state == TAPSTATE_NEW ? TAPSTATE_NEW_RETRIEVED : TAPSTATE_ENDED_RETRIEVED;
        if (touchOut)
            *touchOut = tap.touchId;
        return tap.tapId;
    }
    return 0;
}
