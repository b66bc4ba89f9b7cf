#include "game/sequences/GameFlowActions.h"

#include "core/reflection/ClassDescriptor.h"

ClassDescriptor* SequenceActionWait::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (!descriptor)
        descriptor = DeclareClass(className ? className : "SequenceActionWait", SequenceAction::GetStaticClassDescriptor(),
                                  &CreateReflectedObject<SequenceActionWait>);
    return descriptor;
}
