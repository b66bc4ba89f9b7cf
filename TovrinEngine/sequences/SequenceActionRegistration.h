#pragma once
// How a module registers its action classes: one table, one line per class,
// in the module's fixed order, run by the module's registration function:
//
//   const SequenceActionClass kGameActionClasses[] = {
//       {CreatableClass<SequenceActionWait>(), SEQUENCEACTION_LISTED},
//       {CreatableClass<SequenceActionEnterChallengeEditor>(), SEQUENCEACTION_UNLISTED},
//       ...
//   };
//   void RegisterGameSequenceActions() { RegisterSequenceActions(kGameActionClasses); }
//
// RegisterSequenceActions first makes sure the engine's own actions are
// registered, then registers every class of the table with the class factory
// in table order (each descriptor builds its base first), then enters the
// listed ones in SequenceActionFactory, again in table order. An unlisted
// class is still created by name from scene data; scripts do not see it.
// A table runs once; later calls with it do nothing.
//
// Main thread, before the threads start.

#include "core/reflection/ClassDescriptor.h"

#include <cstddef>
#include <cstdint>

enum SequenceActionListing : uint8_t {
    SEQUENCEACTION_LISTED = 0,    // also in SequenceActionFactory
    SEQUENCEACTION_UNLISTED = 1,  // in the class factory only
};

struct SequenceActionClass {
    ReflectedClassEntry entry;
    SequenceActionListing listing;
};

void RegisterSequenceActions(const SequenceActionClass* classes, size_t count);

template <size_t Count>
void RegisterSequenceActions(const SequenceActionClass (&classes)[Count])
{
    RegisterSequenceActions(classes, Count);
}

// The engine's fourteen classes in the class factory and twelve of them in
// SequenceActionFactory. Runs once; later calls do nothing.
void RegisterEngineSequenceActions();
