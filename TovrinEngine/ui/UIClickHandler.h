#pragma once
// UIClickHandler: what a button calls when it is clicked. The plain kind
// tells its listener the id it was made with; the switch kind first hides
// one element and shows another (a tab or a page switch), then tells the
// listener. The element that holds a handler owns it.
//
// Application thread.

#include "core/containers/SafePointer.h"

#include <cstdint>

class UIElement;

// The object a button reports its clicks to (the game's panels).
class UIClickListener {
public:
    virtual ~UIClickListener() = default;
    virtual void OnUIClick(int32_t id) = 0;
};

class UIClickHandler {
public:
    UIClickHandler(UIClickListener* listener, int32_t id);
    // The switch kind: Invoke hides `hide`, shows `show`, then tells the
    // listener. Either element may be null or released meanwhile.
    UIClickHandler(UIElement* show, UIElement* hide, UIClickListener* listener, int32_t id);
    virtual ~UIClickHandler() = default;
    UIClickHandler(const UIClickHandler&) = delete;
    UIClickHandler& operator=(const UIClickHandler&) = delete;

    virtual void Invoke();
    int32_t GetId() const { return id_; }

private:
    SafePointer<UIElement> show_;
    SafePointer<UIElement> hide_;
    UIClickListener* listener_ = nullptr;
    int32_t id_ = 0;
};
