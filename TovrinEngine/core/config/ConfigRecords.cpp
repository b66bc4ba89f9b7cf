/*
 * Binds text names to the fields of three settings records, so that reflection code can reach each
 * field through the record's descriptor.
 */
#include "core/config/ConfigRecords.h"

#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(ControlEntry, "ControlEntry", ReflectionRoot)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Primary", &ControlEntry::primary));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Secondary", &ControlEntry::secondary));
}

TOVRIN_CLASS_DESCRIPTOR(KeyBindDef, "KeyBindDef", ReflectionRoot)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Key code", &KeyBindDef::keyCode));
    descriptor->AddProperty(MakeProperty<PROPERTY_STRING>("Command string", &KeyBindDef::command));
}

// The history is an array property and the maximum a plain number beside it; nothing here ties the
// length of one to the other.
TOVRIN_CLASS_DESCRIPTOR(StringHistoryContainer, "StringHistoryContainer", ReflectionRoot)
{
    descriptor->AddProperty(MakeArrayProperty<PROPERTY_STRING>("History", &StringHistoryContainer::history));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Maximum size", &StringHistoryContainer::maximumSize));
}
