#pragma once
// UI actions: the animations of an element (wait, move, rotate, scale,
// resize, recolour, fade out and hide, show and fade in, delete; the text
// change and reveal of texts, UIText.h; the turn of a template view).
//
// Model. Each element has four action channels. Actions of one channel run
// one after the other, the channels side by side. An action is created on
// the application thread and handed over by object command 22; from then on
// it belongs to the element's render half: the render thread starts,
// advances, ends and destroys it during the drawing walk (RunActions). The
// application side never learns that an action ended.
//
// An action's progress t runs from 0 to 1 over its duration on one of three
// clocks of the UI frame (UIRenderState): the UI clock, the gameplay clock
// (UIACTIONFLAG_GAMEPLAYTIME alone) or the system clock
// (UIACTIONFLAG_SYSTEMTIME alone); a curve of the low three flag bits maps
// it. A done action is destroyed and the next one starts in the same frame;
// UIACTIONFLAG_REPEAT restarts it at the end of its channel instead;
// UIACTIONFLAG_DONOTWAIT lets the next one run beside it.
//
// Deferred deletion: the Delete action hides the element, keeps it out of
// the walk and pushes it on a pending stack; once per frame the render
// thread hands one element (by id) back through a mailbox, and the
// application thread releases it when it begins its next frame. The id is
// looked up among the elements whose Delete is still outstanding, so an
// element the application released directly in the meantime is never
// touched again (UIElement.cpp).
//
// Threads: constructed on the application thread; everything else on the
// render thread.

#include "ui/UITypes.h"

#include "core/math/Vector.h"

#include <cstdint>

class UIElement;

class UIAction {
public:
    enum State : int32_t {
        STATE_QUEUED = 0,
        STATE_RUNNING = 1,
        STATE_DONE = 2,
    };

    // A wait of the duration (seconds; 0 or less ends at the first update).
    UIAction(float duration, uint32_t flags, int32_t channel);
    // Unlinks the action from its owner's channel first: destroying a linked
    // action is always safe.
    virtual ~UIAction();
    UIAction(const UIAction&) = delete;
    UIAction& operator=(const UIAction&) = delete;

    // --- the kind's operations (render thread) -------------------------------------
    // Whether the element takes the action. The base refuses an element whose
    // render copy is hidden ("Attempt to add UI action to an invisible
    // element. Ignoring...").
    virtual bool OnAdd(UIElement& element);
    virtual void OnStart() {}
    // progress: the curve's value of t.
    virtual void Apply(float /*progress*/) {}

    UIElement* GetOwner() const { return owner_; }
    int32_t GetChannel() const { return channel_; }
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    float GetDuration() const { return duration_; }
    State GetState() const { return state_; }
    void SetState(State state) { state_ = state; }
    UIAction* GetNext() const { return next_; }

    // --- running (render thread) --------------------------------------------------------
    // Command 22: removes the channel's others (UIACTIONFLAG_REMOVEOTHERACTIONS),
    // asks OnAdd, and links the action as the last of its channel; a refused
    // action or a channel outside 0-3 ("Action channel out of range [%d/%d]")
    // is destroyed.
    static void Add(UIElement& element, UIAction* action);
    // The element's step of the drawing walk: channels 3 down to 0.
    static void RunActions(UIElement& element);
    // The curve of the low three flag bits at t (values 5 to 7: linear).
    static float MapProgress(float t, uint32_t flags);

protected:
    // The owner, for the kinds' Apply (linked while it runs).
    UIElement& Owner() const { return *owner_; }

private:
    friend class UIElement;
    // Starts (state 0) and advances the action; answers its state after.
    State Update();

    UIElement* owner_ = nullptr;
    int32_t channel_;
    UIAction* previous_ = nullptr;
    UIAction* next_ = nullptr;
    float duration_;
    State state_ = STATE_QUEUED;
    uint32_t flags_;
    int64_t startTime_ = 0;
};

// A start value taken when the action starts and a target: position, size,
// rotation, scale or colour.
class UIBlendAction : public UIAction {
public:
    enum Property : uint8_t {
        PROPERTY_POSITION,
        PROPERTY_SIZE,
        PROPERTY_ROTATION,
        PROPERTY_SCALE,
        PROPERTY_COLOR,
    };
    UIBlendAction(Property property, float duration, const Vector& target, uint32_t flags, int32_t channel);
    void OnStart() override;
    void Apply(float progress) override;

private:
    Property property_;
    Vector start_;
    Vector target_;
};

// BlendOutAndHide (show false) and ShowAndBlendIn (show true): alpha from the
// current colour to 0 or 1; the fade-out hides the render copy when done, or
// when destroyed before it was done. Accepts a hidden element (un-hides it
// at alpha 0).
class UIFadeAction : public UIAction {
public:
    UIFadeAction(float duration, bool show, uint32_t flags, int32_t channel);
    ~UIFadeAction() override;
    bool OnAdd(UIElement& element) override;
    void OnStart() override;
    void Apply(float progress) override;

protected:
    bool IsShowing() const { return show_; }
    void SetShowing(bool show) { show_ = show; }
    // Hides the owner's render copy when a fade-out ends or is cut short.
    void HideOwnerIfFadingOut();

    Vector start_;
    float targetAlpha_;

private:
    bool show_;
};

// Delete: deferred deletion of the element when it starts.
class UIDeleteAction final : public UIAction {
public:
    UIDeleteAction(uint32_t flags, int32_t channel) : UIAction(0.0f, flags, channel) {}
    void OnStart() override;
};
