/*
 * Describes the renderer settings to the reflection and turns a change of the quality level into a
 * call of one installed function. The setters of the class only store their value, so
 * SetQualityLevel takes effect through this path only once OnPropertyChanged is called. The
 * function is shared by every container and takes no argument, so it has to find the settings
 * itself.
 */
#include "core/config/RendererConfigContainer.h"

#include "core/reflection/PropertyTemplates.h"

#include <cstring>

namespace {

// The value is the position in the list, not the sample count: 1 is "2X" and 2 is "4X".
const char* const kMSAANames[] = {"None", "2X", "4X", nullptr};
// Counted from 0, so the default level 3 is "High".
const char* const kQualityNames[] = {"Ultra low", "Low", "Medium", "High", "Very high", nullptr};

void (*applyRendererSettings)() = nullptr;

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(RendererConfigContainer, "RendererConfigContainer", ReflectionRoot)
{
    using C = RendererConfigContainer;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("MSAA Mode", &C::msaaMode_, kMSAANames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("GFX quality level", &C::qualityLevel_, kQualityNames));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Semi resolution screen scale", &C::semiResolutionScreenScale_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Brightness", &C::brightness_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ScreenScaleX", &C::screenScaleX_));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("ScreenScaleY", &C::screenScaleY_));
    d->AddProperty(MakeGroup("Rendering options"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("GPU Sync", &C::gpuSync_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("VSync", &C::vSync_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Enable shadow map", &C::shadowMap_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Enable shadow map filtering", &C::shadowMapFiltering_));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Shadow map size", &C::shadowMapSize_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Enable full screen effects", &C::fullScreenEffects_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Enable refraction", &C::refraction_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Enable outlines", &C::outlines_));
    d->AddProperty(MakeGroup("Rendering debug options"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Display shadow debug info", &C::shadowDebugInfo_));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Display entity names", &C::entityNames_));
}

void RendererConfigContainer::SetApplyRendererSettings(void (*apply)())
{
    applyRendererSettings = apply;
}

void RendererConfigContainer::OnPropertyChanged(const char* propertyName)
{
    // A null name stands for every property and passes; "Brightness", for example, returns here.
    // The text must stay equal to the registered property name.
    if (propertyName && std::strcmp(propertyName, "GFX quality level") != 0)
        return;
    if (applyRendererSettings)
        applyRendererSettings();
}
