#pragma once
// Plain reflected records held by the settings: control bindings, key
// binds and the console's command history. No virtual operations; each has
// a static descriptor.

#include "core/containers/DynArray.h"
#include "core/reflection/OwnedText.h"
#include "core/reflection/ReflectedClass.h"

#include <cstdint>

class ClassDescriptor;

// One column of a control row: the primary and secondary binding.
struct ControlEntry {
    uint32_t primary = 0;
    uint32_t secondary = 0;

    TOVRIN_REFLECTED_RECORD(ControlEntry)
};

// A console command bound to a key.
struct KeyBindDef {
    uint32_t keyCode = 0;
    OwnedText command;  // null when empty

    TOVRIN_REFLECTED_RECORD(KeyBindDef)
};

// The console's recent commands, oldest first, at most maximumSize kept by
// the console that fills it.
struct StringHistoryContainer {
    DynArray<OwnedText> history;
    uint32_t maximumSize;

    explicit StringHistoryContainer(uint32_t maximum = 32) : maximumSize(maximum) {}

    TOVRIN_REFLECTED_RECORD(StringHistoryContainer)
};
