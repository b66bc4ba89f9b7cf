/*
 * Describes the marker action schemas for reflection, giving each its registered name and the
 * properties that say which flag or entity it concerns. The show and hide schemas have no
 * properties because they act on all objective markers at once.
 */
#include "game/sequences/MarkerActionSchemas.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(SequenceActionPlaceTacticalMarkerSchema, "SequenceActionPlaceTacticalMarker", SequenceAction)
{
    using C = SequenceActionPlaceTacticalMarkerSchema;
    ClassDescriptor* d = descriptor;
    // The property names are the keys the data uses and are independent of the member names, so a
    // member can be renamed freely while changing a string breaks existing data.
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("FlagName", &C::flagName_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("LangPath", &C::langPath_));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("DebugText", &C::debugText_));
    // Defaults to true, so a placed marker sounds unless the data turns it off.
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Sound", &C::sound_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionRemoveTacticalMarkerSchema, "SequenceActionRemoveTacticalMarker", SequenceAction)
{
    using C = SequenceActionRemoveTacticalMarkerSchema;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("FlagName", &C::flagName_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionAddObjectiveMarkerSchema, "SequenceActionAddObjectiveMarker", SequenceAction)
{
    // The remove schema below uses the same property name, and both actions pass its value to the
    // unit factory to identify the marker.
    descriptor->AddProperty(
        MakeProperty<PROPERTY_NAMESTRING>("EntityName", &SequenceActionAddObjectiveMarkerSchema::entityName_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionRemoveObjectiveMarkerSchema, "SequenceActionRemoveObjectiveMarker",
                        SequenceAction)
{
    descriptor->AddProperty(
        MakeProperty<PROPERTY_NAMESTRING>("EntityName", &SequenceActionRemoveObjectiveMarkerSchema::entityName_));
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionShowObjectiveMarkersSchema, "SequenceActionShowObjectiveMarkers", SequenceAction)
{
}

TOVRIN_CLASS_DESCRIPTOR(SequenceActionHideObjectiveMarkersSchema, "SequenceActionHideObjectiveMarkers", SequenceAction)
{
}
