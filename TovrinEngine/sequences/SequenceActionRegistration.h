#pragma once
// How a module registers its action classes: one table, one line per class,
// in the module's fixed order, and one registration object that runs it
// during static initialisation:
//
//   const SequenceActionClass kGameActionClasses[] = {
//       {&SequenceActionWait::GetStaticClassDescriptor, SEQUENCEACTION_LISTED},
//       {&SequenceActionEnterChallengeEditor::GetStaticClassDescriptor, SEQUENCEACTION_UNLISTED},
//       ...
//   };
//   const SequenceActionRegistration registerGameActions(kGameActionClasses);
//
// The registration first makes sure the engine's own actions are registered,
// then declares every class of the table in the class factory in table order
// (each descriptor function registers its base first), then enters the
// listed ones in SequenceActionFactory, again in table order. An unlisted
// class is still created by name from scene data; scripts do not see it.
//
// Static initialisation (main thread) only.

#include <cstddef>
#include <cstdint>

class ClassDescriptor;

enum SequenceActionListing : uint8_t {
    SEQUENCEACTION_LISTED = 0,    // also in SequenceActionFactory
    SEQUENCEACTION_UNLISTED = 1,  // in the class factory only
};

struct SequenceActionClass {
    ClassDescriptor* (*descriptorFunction)(const char* className);
    SequenceActionListing listing;
};

class SequenceActionRegistration {
public:
    template <size_t Count>
    explicit SequenceActionRegistration(const SequenceActionClass (&classes)[Count])
        : SequenceActionRegistration(classes, Count)
    {
    }
    SequenceActionRegistration(const SequenceActionClass* classes, size_t count);
};

// The engine's fourteen classes in the class factory and twelve of them in
// SequenceActionFactory. Runs once; later calls do nothing.
void RegisterEngineSequenceActions();
