#pragma once
// Plain reflected records held by the settings: control bindings, key
// binds and the console's command history. No virtual operations; each has
// a static descriptor.

#include "core/containers/DynArray.h"
#include "core/reflection/OwnedText.h"

#include <cstdint>

class ClassDescriptor;

// One column of a control row: the primary and secondary binding.
struct ControlEntry {
    uint32_t primary = 0;
    uint32_t secondary = 0;

    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
};

// A console command bound to a key.
struct KeyBindDef {
    uint32_t keyCode = 0;
    OwnedText command;  // null when empty

    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
};

// The console's recent commands, oldest first, at most maximumSize kept by
// the console that fills it.
struct StringHistoryContainer {
    DynArray<OwnedText> history;
    uint32_t maximumSize;

    explicit StringHistoryContainer(uint32_t maximum = 32) : maximumSize(maximum) {}

    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
};
