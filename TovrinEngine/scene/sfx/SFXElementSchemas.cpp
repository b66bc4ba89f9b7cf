// The element kinds' data apart from their playing: the descriptors, the
// envelopes' bindings, the view mask and each kind's own rules. A program
// that only reads and writes effect definitions (the content tools) links
// no texture, shader, template lookup, instance or drawing through them.

#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXElementDefinitions.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kFaceCameraModeNames[] = {"None",         "Screen-full",  "Camera-full",   "Fix-X", "Fix-Y",
                                            "Screen fix-X", "Screen fix-Y", "Camera offset", nullptr};
const char* const kExtendedViewNames[] = {"Same as VR", "True", "False", nullptr};
const char* const kBlendingModeNames[] = {"None",     "Alpha",    "Add",          "Add+Alpha", "Inv alpha",
                                          "Subtract", "Modulate", "Modulate inv", "Min",       nullptr};
const char* const kAlphaTestNames[] = {"None", "Greater", "Less", nullptr};
const char* const kRefractionLevelNames[] = {"Ultra low", "Low", "Medium", "High", "Very high", nullptr};
// Resource name properties carry their resource group.
const char* const kTextureGroup = "Textures";

constexpr uint32_t kPropertyVector = PROPERTYFLAG_LAYOUT;

}  // namespace

// --- SFXElementDefinition -----------------------------------------------------------------------------

SFXElementDefinition::SFXElementDefinition() = default;

TOVRIN_CLASS_DESCRIPTOR(SFXElementDefinition, "SFXElementDefinition", ReflectionRoot)
{
    using C = SFXElementDefinition;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeEmbeddedProperty("Position", &C::position));
    d->AddProperty(MakeEmbeddedProperty("Rotation", &C::rotation));
    d->AddProperty(MakeEmbeddedProperty("Scale", &C::scale));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("Pivot", &C::pivot, kPropertyVector));
    d->AddProperty(MakeEmbeddedProperty("Color", &C::color));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Face camera mode", &C::faceCameraMode, kFaceCameraModeNames));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Face camera offset", &C::faceCameraOffset));
    d->AddProperty(MakeProperty<PROPERTY_STRING>("Description", &C::description));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Scale with parent", &C::scaleWithParent));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Visible in combat view", &C::visibleInCombat));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Visible in tactical view", &C::visibleInTactical));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED_CHAR>("Visible in tactical extended", &C::visibleInExtended,
                                                            kExtendedViewNames));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Enabled", &C::enabled));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Expands bounding box", &C::expandsBoundingBox));
}

void SFXElementDefinition::OnPropertyChanged(const char* propertyName)
{
    RTTIPropertiesBase::OnPropertyChanged(propertyName);
    if (!owner_)
        return;
    SFXDefinition::FlushRenderer();
    Prepare(1);
    owner_->RebuildInstances(false);
}

void SFXElementDefinition::AddBinding(const TEnvelopeVector& envelope, uint32_t cursor)
{
    Binding binding;
    binding.vector = &envelope;
    binding.cursor = cursor;
    bindings_.Add(binding);
}

void SFXElementDefinition::Prepare(uint32_t)
{
    bindings_.Clear();
    AddBinding(position, CURSOR_POSITION);
    AddBinding(rotation, CURSOR_ROTATION);
    AddBinding(scale, CURSOR_SCALE);
    Binding colorBinding;
    colorBinding.color = &color;
    colorBinding.cursor = CURSOR_COLOR;
    bindings_.Add(colorBinding);
    viewMask_ = 0;
    if (visibleInCombat)
        viewMask_ |= SFXVIEW_COMBAT;
    if (visibleInTactical)
        viewMask_ |= SFXVIEW_TACTICAL;
    if (visibleInExtended == 1 || (visibleInExtended == 0 && visibleInTactical))
        viewMask_ |= SFXVIEW_TACTICAL_EXTENDED;
}

// --- quad -------------------------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(SFXQuadElementDefinitionSchema, "SFXQuadElementDefinition", SFXElementDefinition)
{
    using C = SFXQuadElementDefinitionSchema;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Texture file name", &C::textureFileName, PROPERTYFLAG_RESOURCE,
                                                     kTextureGroup));
    d->AddProperty(MakeAccessorProperty<PROPERTY_UNSIGNED>("Texture frames X", &C::GetFramesX, &C::SetFramesX));
    d->AddProperty(MakeAccessorProperty<PROPERTY_UNSIGNED>("Texture frames Y", &C::GetFramesY, &C::SetFramesY));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Random frame timeout", &C::randomFrameTimeout));
    d->AddProperty(MakeEmbeddedProperty("Frame animation curve", &C::frameCurve));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Blending mode", &C::blendingMode, kBlendingModeNames));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Alpha test mode", &C::alphaTestMode, kAlphaTestNames));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Alpha reference value", &C::alphaReference));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Refraction power", &C::refractionPower));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Refraction granularity", &C::refractionGranularity));
    d->AddProperty(MakeEnumProperty<PROPERTY_UNSIGNED>("Refraction level", &C::refractionLevel, kRefractionLevelNames));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("UV center", &C::uvCenter));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Softness", &C::softness));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("2-sided", &C::twoSided));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Depth read", &C::depthRead));
    d->AddProperty(MakeGroup("Lens flare"));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Render as lens flare", &C::renderAsLensFlare));
    d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Flare distance", &C::flareDistance));
}

void SFXQuadElementDefinitionSchema::SetFramesX(uint32_t frames)
{
    framesX_ = frames;
    const float x = frames ? 1.0f / float(frames) : 0.0f;
    frameSize_.x = frameSize_.z = x;
    frameCount_ = framesX_ * framesY_ != 0 ? framesX_ * framesY_ : 1;
}

void SFXQuadElementDefinitionSchema::SetFramesY(uint32_t frames)
{
    framesY_ = frames;
    const float y = frames ? 1.0f / float(frames) : 0.0f;
    frameSize_.y = frameSize_.w = y;
    frameCount_ = framesX_ * framesY_ != 0 ? framesX_ * framesY_ : 1;
}

const char* SFXQuadElementDefinitionSchema::GetShaderOptions() const
{
    if (alphaTestMode == 1 || alphaTestMode == 2)
        return frameCount_ >= 2 ? "TEXTURE TEXTURE_ANIMATION ALPHA_TEST " : "TEXTURE ALPHA_TEST ";
    return frameCount_ >= 2 ? "TEXTURE TEXTURE_ANIMATION " : "TEXTURE ";
}

float SFXQuadElementDefinitionSchema::GetAlphaTestValue() const
{
    // The reference travels as a byte (value x 255, truncated); the sign
    // tells the comparison, so a reference of 0 is kept just above it.
    const float reference = float(uint8_t(std::clamp(alphaReference, 0.0f, 1.0f) * 255.0f)) / 255.0f;
    if (alphaTestMode == 1)
        return std::max(reference, 1.0f / 512.0f);
    if (alphaTestMode == 2)
        return -std::max(reference, 1.0f / 512.0f);
    return 0.0f;
}

void SFXQuadElementDefinitionSchema::Prepare(uint32_t mode)
{
    SFXElementDefinition::Prepare(mode);
    AddBinding(frameCurve, CURSOR_FRAME);
    // A refracting quad needs a blended draw; without one it cannot be shown.
    if (refractionPower > 0.0f && blendingMode == 0)
        enabled = false;
}

void SFXQuadElementDefinitionSchema::ComputeFlare(const Vector& p, float d, Vector& position, float& fade)
{
    const float e = std::max(std::fabs(p.x), std::fabs(p.y));
    if (d > -0.99f && d <= 1.0f) {
        position = Vector(-p.x * d, -p.y * d, 0.0f, 1.0f);
        if (e > 0.6f)
            fade = (1.0f - e) / 0.4f;
        else if (e < 0.4f)
            fade = e + 0.6f;
        else
            fade = 1.0f;
    } else {
        position = Vector(p.x, p.y, 0.0f, 1.0f);
        fade = e > 0.9f ? (1.0f - e) / 0.1f : 1.0f;
    }
    fade = std::clamp(fade, 0.0f, 1.0f);
}

// --- particle ------------------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(SFXParticleElementDefinitionSchema, "SFXParticleElementDefinition", SFXElementDefinition)
{
    using C = SFXParticleElementDefinitionSchema;
    descriptor->AddProperty(
        MakeProperty<PROPERTY_GUID>("Particle template", &C::particleTemplate, PROPERTYFLAG_TEMPLATE_REFERENCE));
    descriptor->AddProperty(MakeEmbeddedProperty("Spawn rate multiplier", &C::spawnRate));
}

void SFXParticleElementDefinitionSchema::Prepare(uint32_t mode)
{
    SFXElementDefinition::Prepare(mode);
    AddBinding(spawnRate, CURSOR_SPAWN);
}

// --- mesh ----------------------------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(SFXMeshElementDefinitionSchema, "SFXMeshElementDefinition", SFXElementDefinition)
{
    using C = SFXMeshElementDefinitionSchema;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_GUID>("Mesh template", &C::meshTemplate, PROPERTYFLAG_TEMPLATE_REFERENCE));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Shader preset", &C::shaderPreset));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Animation", &C::animation));
    d->AddProperty(MakeEmbeddedProperty("AnimationProgress", &C::animationProgress));
}

void SFXMeshElementDefinitionSchema::Prepare(uint32_t mode)
{
    SFXElementDefinition::Prepare(mode);
    AddBinding(animationProgress, CURSOR_ANIMATION);
}

// --- lights ----------------------------------------------------------------------------------------------------

SFXLightElementDefinitionSchema::SFXLightElementDefinitionSchema()
{
    passMask_ = SFXPASS_LIGHTS;
}

void SFXLightElementDefinitionSchema::DeclareLightProperties(ClassDescriptor* d, bool spot)
{
    using C = SFXLightElementDefinitionSchema;
    using S = SFXSpotLightElementDefinitionSchema;
    d->AddProperty(MakeEmbeddedProperty("Range", &C::range));
    if (spot) {
        d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Spot width", &S::spotWidth));
        d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Spot softness", &S::spotSoftness));
    }
    d->AddProperty(
        MakeProperty<PROPERTY_NAMESTRING>("Mask texture", &C::maskTexture, PROPERTYFLAG_RESOURCE, kTextureGroup));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Draw light wireframe", &C::drawLightWireframe));
}

void SFXLightElementDefinitionSchema::Prepare(uint32_t mode)
{
    SFXElementDefinition::Prepare(mode);
    AddBinding(range, CURSOR_RANGE);
}

TOVRIN_CLASS_DESCRIPTOR(SFXPointLightElementDefinitionSchema, "SFXPointLightElementDefinition", SFXElementDefinition)
{
    DeclareLightProperties(descriptor, false);
}

TOVRIN_CLASS_DESCRIPTOR(SFXSpotLightElementDefinitionSchema, "SFXSpotLightElementDefinition", SFXElementDefinition)
{
    DeclareLightProperties(descriptor, true);
}

// --- sound ------------------------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(SFXSoundElementDefinitionSchema, "SFXSoundElementDefinition", SFXElementDefinition)
{
    using C = SFXSoundElementDefinitionSchema;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Sound entry name", &C::soundEntryName));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Sound channel", &C::soundChannel));
    d->AddProperty(MakeEmbeddedProperty("Sound start envelope", &C::soundStart));
    d->AddProperty(MakeEmbeddedProperty("Volume", &C::volume));
}

void SFXSoundElementDefinitionSchema::Prepare(uint32_t mode)
{
    SFXElementDefinition::Prepare(mode);
    AddBinding(soundStart, CURSOR_START);
    AddBinding(volume, CURSOR_VOLUME);
}
