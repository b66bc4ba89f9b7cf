#include "game/sequences/GameFlowActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(SequenceActionWaitSchema, "SequenceActionWait", SequenceAction)
{
}
