#pragma once
// The descriptor every game action class starts with: the class under its
// name (or the name it is registered under) with SequenceAction as its base
// and its create function. Its properties follow in the caller.

#include "core/reflection/ClassDescriptor.h"
#include "sequences/SequenceAction.h"

template <class Action>
ClassDescriptor* DeclareAction(const char* className, const char* defaultName)
{
    return DeclareClass(className ? className : defaultName, SequenceAction::GetStaticClassDescriptor(),
                        &CreateReflectedObject<Action>);
}
