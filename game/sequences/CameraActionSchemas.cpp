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

TOVRIN_CLASS_DESCRIPTOR(SequenceActionEnterTacticalSchema, "SequenceActionEnterTactical", SequenceAction)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Instant", &SequenceActionEnterTacticalSchema::instant_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionEnterBattleSchema, "SequenceActionEnterBattle", SequenceAction)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Instant", &SequenceActionEnterBattleSchema::instant_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionEnterChallengeEditorSchema, "SequenceActionEnterChallengeEditor", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionCameraGoToSquadPositionSchema, "SequenceActionCameraGoToSquadPosition",
                        SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionCameraGoToTransporterPositionSchema,
                        "SequenceActionCameraGoToTransporterPosition", SequenceAction)
{
}
