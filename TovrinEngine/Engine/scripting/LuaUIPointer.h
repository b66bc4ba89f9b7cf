#pragma once
// LuaUIPointer: the way a script keeps a UI element beyond the current call.
// A safe pointer made by the script (Instance, owned and collected with its
// script value): when the element is released it empties itself, so Get
// answers nil and IsNull true, never a released element.
//
// Application thread only.

#include "core/containers/SafePointer.h"
#include "ui/UIElement.h"

class LuaUIPointer : public SafePointer<UIElement> {
public:
    LuaUIPointer() = default;
    explicit LuaUIPointer(UIElement* target) { SafePointer<UIElement>::Set(target); }
    ~LuaUIPointer() override = default;

    // Script constructors: an empty pointer, or one to the element.
    static LuaUIPointer* Instance() { return new LuaUIPointer(); }
    static LuaUIPointer* Instance(UIElement* target) { return new LuaUIPointer(target); }
    // The element, or null once it is released.
    UIElement* Get() const { return SafePointer<UIElement>::Get(); }
    // Points at the element (null empties the pointer); nothing when it points
    // there already.
    void Set(UIElement* target) { SafePointer<UIElement>::Set(target); }
    bool IsNull() const { return Get() == nullptr; }
    void SetNull() { SafePointer<UIElement>::Set(nullptr); }
};
