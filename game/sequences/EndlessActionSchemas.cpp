#include "game/sequences/EndlessActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(SequenceActionDrawNextGeneratorSchema, "SequenceActionDrawNextGenerator", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionSpawnNextWaveSchema, "SequenceActionSpawnNextWave", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionSpawnPendingGeneratorsSchema, "SequenceActionSpawnPendingGenerators",
                        SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionCameraGoToNextGeneratorSchema, "SequenceActionCameraGoToNextGenerator",
                        SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionActivateAllEndlessDropTriggersSchema,
                        "SequenceActionActivateAllEndlessDropTriggers", SequenceAction)
{
    using C = SequenceActionActivateAllEndlessDropTriggersSchema;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Activate", &C::activate_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionPresentGeneratorWallsSchema, "SequenceActionPresentGeneratorWalls",
                        SequenceAction)
{
    using C = SequenceActionPresentGeneratorWallsSchema;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Visible", &C::visible_));
}
