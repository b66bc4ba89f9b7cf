/*
 * Registers the window size and the container switch as named properties in addition to those of
 * EngineConfig, each bound directly to its private field.
 */
#include "core/config/GameConfig.h"

#include "core/reflection/PropertyTemplates.h"

TOVRIN_CLASS_DESCRIPTOR(GameConfig, "GameConfig", EngineConfig)
{
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Window width", &GameConfig::windowWidth_));
    descriptor->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Window height", &GameConfig::windowHeight_));
    descriptor->AddProperty(MakeProperty<PROPERTY_BOOL>("Use container files", &GameConfig::useContainerFiles_));
}
