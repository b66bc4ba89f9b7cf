#pragma once
// Game flow actions: pauses and the flow of a mission. So far the plain wait.
// Application thread only.

#include "sequences/SequenceAction.h"

// Does nothing and lasts its Time.
class SequenceActionWait : public SequenceAction {
public:
    static ClassDescriptor* GetStaticClassDescriptor(const char* className = nullptr);
    const ClassDescriptor* GetClassDescriptor() const override { return GetStaticClassDescriptor(); }
};
