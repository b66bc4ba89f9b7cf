#pragma once
// What a screen calls on the element under a finger: press, release, click,
// drag and leave. Elements that react to touches (buttons, lists, text
// inputs) override them; the defaults take nothing, so a press bubbles on to
// the element's parent. Application thread.

#include "core/math/Vector.h"

#include <cstdint>

class UIClickHandler;

class UIInputListener {
public:
    virtual ~UIInputListener() = default;

    // Each answers whether it handled the touch.
    virtual bool OnMouseDown() { return false; }
    virtual bool OnMouseUp() { return false; }
    virtual bool OnMouseClick() { return false; }
    // A moving press over an element that wants drags; by default a press.
    virtual bool OnMouseDrag(const Vector& /*position*/)
    {
        OnMouseDown();
        return false;
    }
    // The press slid off the element.
    virtual bool OnMouseLeave(const Vector& /*position*/) { return false; }
    // Whether a moving press over the element becomes a drag of it.
    virtual bool WantsDrag() { return false; }

    // Click handlers: the element takes ownership. Elements without clicks
    // (everything but buttons) have no use for one and delete it at once.
    virtual void SetClickHandler(UIClickHandler* handler);
    virtual void AddClickHandler(UIClickHandler* handler);

    // An element whose input is disabled takes no touch (the screen reads it).
    bool IsInputEnabled() const { return inputEnabled_ != 0; }
    void SetInputEnabled(bool enabled) { inputEnabled_ = enabled ? 1 : 0; }

private:
    uint8_t inputEnabled_ = 1;
};
