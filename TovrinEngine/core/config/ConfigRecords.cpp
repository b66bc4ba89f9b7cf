#include "core/config/ConfigRecords.h"

#include "core/reflection/PropertyTemplates.h"

ClassDescriptor* ControlEntry::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "ControlEntry", nullptr, nullptr);
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Primary", &ControlEntry::primary));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Secondary", &ControlEntry::secondary));
    return descriptor;
}

ClassDescriptor* KeyBindDef::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "KeyBindDef", nullptr, nullptr);
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Key code", &KeyBindDef::keyCode));
    descriptor->AddProperty(MakeProperty<PROPERTY_STRING>("Command string", &KeyBindDef::command));
    return descriptor;
}

ClassDescriptor* StringHistoryContainer::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "StringHistoryContainer", nullptr, nullptr);
    descriptor->AddProperty(MakeArrayProperty<PROPERTY_STRING>("History", &StringHistoryContainer::history));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Maximum size", &StringHistoryContainer::maximumSize));
    return descriptor;
}

static const ClassRegistration registerControlEntry(&ControlEntry::GetStaticClassDescriptor);
static const ClassRegistration registerKeyBindDef(&KeyBindDef::GetStaticClassDescriptor);
static const ClassRegistration registerStringHistoryContainer(&StringHistoryContainer::GetStaticClassDescriptor);
