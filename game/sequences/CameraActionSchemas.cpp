#include "game/sequences/CameraActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(SequenceActionCameraGoToPositionSchema, "SequenceActionCameraGoToPosition", SequenceAction)
{
    descriptor->AddProperty(
        MakeProperty<PROPERTY_NAMESTRING>("FlagName", &SequenceActionCameraGoToPositionSchema::flagName_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionStartFollowSquadSchema, "SequenceActionStartFollowSquad", SequenceAction)
{
}
