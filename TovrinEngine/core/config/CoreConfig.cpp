/*
 * Describes the base settings to the reflection system and passes the log frame mode on to the
 * console. Changing the field alone does not reach the console: ApplyConsoleSettings must run,
 * directly or through OnPropertyChanged.
 */
#include "core/config/CoreConfig.h"

#include "core/base/GameConsole.h"
#include "core/reflection/PropertyTemplates.h"

#include <cstring>

namespace {

// Indexed by the stored value, so the order must not change; null ends the list.
const char* const kLogFrameInfoNames[] = {"Disabled", "Append to every line", "Only when changed", nullptr};

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(CoreConfig, "CoreConfig", ReflectionRoot)
{
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Connect to external console", &CoreConfig::connectToExternalConsole_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Break on assert", &CoreConfig::breakOnAssert_));
    d->AddProperty(
        MakeEnumProperty<PROPERTY_UNSIGNED_CHAR>("Log frame info", &CoreConfig::logFrameInfo_, kLogFrameInfoNames));
}

void CoreConfig::ApplyConsoleSettings() const
{
    gConsole.SetLogFrameInfo(logFrameInfo_);
}

void CoreConfig::OnPropertyChanged(const char* propertyName)
{
    // The null test comes first because strcmp needs a real string.
    if (!propertyName || std::strcmp(propertyName, "Log frame info") == 0)
        ApplyConsoleSettings();
}
