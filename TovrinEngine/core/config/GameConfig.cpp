#include "core/config/GameConfig.h"

#include "core/reflection/PropertyTemplates.h"

ClassDescriptor* GameConfig::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* descriptor = nullptr;
    if (descriptor)
        return descriptor;
    descriptor = DeclareClass(className ? className : "GameConfig", EngineConfig::GetStaticClassDescriptor(),
                              &CreateReflectedObject<GameConfig>);
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Window width", &GameConfig::windowWidth_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Window height", &GameConfig::windowHeight_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Use container files", &GameConfig::useContainerFiles_));
    return descriptor;
}

static const ClassRegistration registerGameConfig(&GameConfig::GetStaticClassDescriptor);
