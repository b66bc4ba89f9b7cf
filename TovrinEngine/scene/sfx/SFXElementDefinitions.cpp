#include "scene/sfx/SFXElementDefinitions.h"

#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXElementInstances.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/resources/ResourceManager.h"
#include "render/mesh/MeshRenderData.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/TextureResource.h"
#include "scene/EntityTemplate.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"
#include "scene/TemplateRegistry.h"
#include "scene/kinds/ParticleEntity.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshTemplate.h"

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

// The pass mask and auxiliary flag a mesh's render-pass bytes give.
void ApplyMeshPassBytes(const MeshRenderData* data, bool withOutline, uint32_t& passMask, bool& auxiliary)
{
    passMask = SFXPASS_IMMEDIATE;
    if (!data)
        return;
    if (data->GetFlagByte(MESHFLAGBYTE_SHADOW_CASTER))
        passMask |= SFXPASS_LIGHTS | SFXPASS_SHADOW;
    if (data->GetFlagByte(MESHFLAGBYTE_DEFERRED))
        passMask |= SFXPASS_DEFERRED;
    if (data->GetFlagByte(MESHFLAGBYTE_FORWARD))
        passMask |= SFXPASS_FORWARD;
    if (withOutline && data->GetFlagByte(MESHFLAGBYTE_OUTLINE))
        passMask |= SFXPASS_SPECIAL;
    if (withOutline && data->GetFlagByte(MESHFLAGBYTE_AUXILIARY))
        auxiliary = true;
}

MeshRenderData* GeometryOf(EntityTemplate* held)
{
    auto* mesh = dynamic_cast<MeshTemplateSchema*>(held);
    return mesh ? mesh->GetGeometry() : nullptr;
}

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

EntityTemplate* SFXElementDefinition::AcquireKindTemplate(EntityTemplate* held, const GUID& guid, uint32_t type,
                                                          const char* kind)
{
    EntityTemplate* found = guid.IsZero() || !TemplateRegistry::IsLoaded()
                                ? nullptr
                                : TemplateRegistry::AcquireTemplateByGUID(guid, TEMPLATELOAD_CREATE);
    if (found && found == held) {
        found->ReleaseReference();
        return held;
    }
    if (held)
        held->ReleaseReference();
    if (found && !EntityTypeHierarchy::IsKindOf(found->GetType(), type)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "Template %s is not %s while used as such in SFX definition",
                             found->GetTemplateName(), kind);
        found->ReleaseReference();
        return nullptr;
    }
    return found;
}

TextureResource* SFXElementDefinition::AcquireTexture(const NameString& name, uint32_t mode)
{
    if (name.IsEmpty() || !gResourceManager.IsStarted())
        return nullptr;
    auto* texture =
        static_cast<TextureResource*>(gResourceManager.GetResource(RESOURCE_TEXTURE, name.c_str(), 0, true, 0));
    if (texture)
        texture->Load(mode ? RESOURCELOAD_WAIT : RESOURCELOAD_NOW);
    return texture;
}

void SFXElementDefinition::ReleaseTexture(TextureResource*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

// --- quad -------------------------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(SFXQuadElementDefinition, "SFXQuadElementDefinition", SFXElementDefinition)
{
    using C = SFXQuadElementDefinition;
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

SFXQuadElementDefinition::SFXQuadElementDefinition() = default;

SFXQuadElementDefinition::~SFXQuadElementDefinition()
{
    ReleaseResources(0);
}

void SFXQuadElementDefinition::SetFramesX(uint32_t frames)
{
    framesX_ = frames;
    const float x = frames ? 1.0f / float(frames) : 0.0f;
    frameSize_.x = frameSize_.z = x;
    frameCount_ = framesX_ * framesY_ != 0 ? framesX_ * framesY_ : 1;
}

void SFXQuadElementDefinition::SetFramesY(uint32_t frames)
{
    framesY_ = frames;
    const float y = frames ? 1.0f / float(frames) : 0.0f;
    frameSize_.y = frameSize_.w = y;
    frameCount_ = framesX_ * framesY_ != 0 ? framesX_ * framesY_ : 1;
}

const char* SFXQuadElementDefinition::GetShaderOptions() const
{
    if (alphaTestMode == 1 || alphaTestMode == 2)
        return frameCount_ >= 2 ? "TEXTURE TEXTURE_ANIMATION ALPHA_TEST " : "TEXTURE ALPHA_TEST ";
    return frameCount_ >= 2 ? "TEXTURE TEXTURE_ANIMATION " : "TEXTURE ";
}

float SFXQuadElementDefinition::GetAlphaTestValue() const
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

void SFXQuadElementDefinition::ReleaseProgram()
{
    if (program_)
        gShaderManager.ReleaseProgram(program_);
    program_ = nullptr;
    for (ShaderSource** source : {&vertexSource_, &pixelSource_}) {
        if (*source)
            (*source)->Release();
        *source = nullptr;
    }
}

void SFXQuadElementDefinition::ReleaseResources(uint32_t)
{
    ReleaseProgram();
    ReleaseTexture(texture_);
}

void SFXQuadElementDefinition::SetResourceFlags(uint32_t flags)
{
    if (texture_)
        gResourceManager.SetResourceFlags(texture_, flags);
    if (vertexSource_)
        gResourceManager.SetResourceFlags(vertexSource_, flags);
    if (pixelSource_)
        gResourceManager.SetResourceFlags(pixelSource_, flags);
}

SFXElementInstance* SFXQuadElementDefinition::CreateInstance() const
{
    return new SFXQuadElementInstance;
}

void SFXQuadElementDefinition::Prepare(uint32_t mode)
{
    SFXElementDefinition::Prepare(mode);
    AddBinding(frameCurve, CURSOR_FRAME);
    ReleaseTexture(texture_);
    texture_ = AcquireTexture(textureFileName, mode);
    ReleaseProgram();
    // A refracting quad needs a blended draw; without one it cannot be shown.
    if (refractionPower > 0.0f && blendingMode == 0)
        enabled = false;
    if (!gShaderManager.IsLoaded())
        return;
    const int loadMode = mode ? RESOURCELOAD_WAIT : RESOURCELOAD_NOW;
    if (!gShaderManager.LoadShader("FixedPipelineReplacement", GetShaderOptions(), vertexSource_, pixelSource_,
                                   loadMode, 1, 0)) {
        vertexSource_ = nullptr;
        pixelSource_ = nullptr;
        return;
    }
    program_ = gShaderManager.GetProgram(vertexSource_ ? vertexSource_->GetVertexShader() : nullptr,
                                         pixelSource_ ? pixelSource_->GetFragmentShader() : nullptr, false);
}

void SFXQuadElementDefinition::ComputeFlare(const Vector& p, float d, Vector& position, float& fade)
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

TOVRIN_CLASS_DESCRIPTOR(SFXParticleElementDefinition, "SFXParticleElementDefinition", SFXElementDefinition)
{
    using C = SFXParticleElementDefinition;
    descriptor->AddProperty(
        MakeProperty<PROPERTY_GUID>("Particle template", &C::particleTemplate, PROPERTYFLAG_TEMPLATE_REFERENCE));
    descriptor->AddProperty(MakeEmbeddedProperty("Spawn rate multiplier", &C::spawnRate));
}

SFXParticleElementDefinition::~SFXParticleElementDefinition()
{
    ReleaseResources(0);
}

void SFXParticleElementDefinition::ReleaseResources(uint32_t)
{
    if (template_)
        template_->ReleaseReference();
    template_ = nullptr;
}

void SFXParticleElementDefinition::SetResourceFlags(uint32_t flags)
{
    if (template_)
        template_->SetResourceFlags(flags);
}

SFXElementInstance* SFXParticleElementDefinition::CreateInstance() const
{
    return new SFXParticleElementInstance;
}

void SFXParticleElementDefinition::Prepare(uint32_t mode)
{
    SFXElementDefinition::Prepare(mode);
    template_ = AcquireKindTemplate(template_, particleTemplate, ENTITY_PARTICLE, "particle");
    passMask_ = SFXPASS_FORWARD | SFXPASS_IMMEDIATE;
    if (auto* particles = dynamic_cast<ParticleTemplateSchema*>(template_)) {
        const ParticleSystem& system = particles->GetDefinition();
        if (system.HasMeshTemplate()) {
            bool ignored = false;
            EntityTemplate* mesh = TemplateRegistry::IsLoaded()
                                       ? TemplateRegistry::FindTemplateByGUID(system.meshTemplate, TEMPLATELOAD_FIND)
                                       : nullptr;
            ApplyMeshPassBytes(GeometryOf(mesh), false, passMask_, ignored);
        }
    }
    AddBinding(spawnRate, CURSOR_SPAWN);
}

// --- mesh ----------------------------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(SFXMeshElementDefinition, "SFXMeshElementDefinition", SFXElementDefinition)
{
    using C = SFXMeshElementDefinition;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_GUID>("Mesh template", &C::meshTemplate, PROPERTYFLAG_TEMPLATE_REFERENCE));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Shader preset", &C::shaderPreset));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Animation", &C::animation));
    d->AddProperty(MakeEmbeddedProperty("AnimationProgress", &C::animationProgress));
}

SFXMeshElementDefinition::~SFXMeshElementDefinition()
{
    ReleaseResources(0);
}

void SFXMeshElementDefinition::ReleaseResources(uint32_t)
{
    if (template_)
        template_->ReleaseReference();
    template_ = nullptr;
}

void SFXMeshElementDefinition::HoldTemplateForTools(EntityTemplate* entityTemplate)
{
    if (entityTemplate)
        entityTemplate->AddReference();
    ReleaseResources(0);
    template_ = entityTemplate;
}

void SFXMeshElementDefinition::SetResourceFlags(uint32_t flags)
{
    if (template_)
        template_->SetResourceFlags(flags);
}

SFXElementInstance* SFXMeshElementDefinition::CreateInstance() const
{
    return new SFXMeshElementInstance;
}

void SFXMeshElementDefinition::Prepare(uint32_t mode)
{
    SFXElementDefinition::Prepare(mode);
    template_ = AcquireKindTemplate(template_, meshTemplate, ENTITY_MESH, "mesh");
    passMask_ = SFXPASS_IMMEDIATE;
    auxiliaryPass_ = false;
    localBox_ = BoundingBox4::INVALID;
    presetIndex_ = 0;
    if (auto* mesh = dynamic_cast<MeshTemplateSchema*>(template_)) {
        MeshRenderData* data = mesh->GetGeometry();
        ApplyMeshPassBytes(data, true, passMask_, auxiliaryPass_);
        if (data)
            localBox_ = data->GetLocalBox();
        int preset = mesh->FindShaderPresetById(shaderPreset);
        if (preset < 0)
            preset = mesh->FindShaderPresetById(MeshEntitySchema::GetDefaultPresetName());
        presetIndex_ = preset < 0 ? 0 : uint32_t(preset);
    }
    AddBinding(animationProgress, CURSOR_ANIMATION);
}

// --- lights ----------------------------------------------------------------------------------------------------

SFXLightElementDefinition::SFXLightElementDefinition()
{
    passMask_ = SFXPASS_LIGHTS;
}

SFXLightElementDefinition::~SFXLightElementDefinition()
{
    ReleaseTexture(mask_);
}

void SFXLightElementDefinition::DeclareLightProperties(ClassDescriptor* d, bool spot)
{
    using C = SFXLightElementDefinition;
    using S = SFXSpotLightElementDefinition;
    d->AddProperty(MakeEmbeddedProperty("Range", &C::range));
    if (spot) {
        d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Spot width", &S::spotWidth));
        d->AddProperty(MakeProperty<PROPERTY_FLOAT>("Spot softness", &S::spotSoftness));
    }
    d->AddProperty(
        MakeProperty<PROPERTY_NAMESTRING>("Mask texture", &C::maskTexture, PROPERTYFLAG_RESOURCE, kTextureGroup));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("Draw light wireframe", &C::drawLightWireframe));
}

void SFXLightElementDefinition::ReleaseResources(uint32_t)
{
    ReleaseTexture(mask_);
}

GLTexture* SFXLightElementDefinition::GetMaskTexture() const
{
    return mask_ && mask_->IsLoaded() ? mask_->GetTexture() : nullptr;
}

void SFXLightElementDefinition::Prepare(uint32_t mode)
{
    SFXElementDefinition::Prepare(mode);
    ReleaseTexture(mask_);
    mask_ = AcquireTexture(maskTexture, mode);
    AddBinding(range, CURSOR_RANGE);
}

TOVRIN_CLASS_DESCRIPTOR(SFXPointLightElementDefinition, "SFXPointLightElementDefinition", SFXElementDefinition)
{
    DeclareLightProperties(descriptor, false);
}

SFXElementInstance* SFXPointLightElementDefinition::CreateInstance() const
{
    return new SFXLightElementInstance(false);
}

TOVRIN_CLASS_DESCRIPTOR(SFXSpotLightElementDefinition, "SFXSpotLightElementDefinition", SFXElementDefinition)
{
    DeclareLightProperties(descriptor, true);
}

SFXElementInstance* SFXSpotLightElementDefinition::CreateInstance() const
{
    return new SFXLightElementInstance(true);
}

// --- sound ------------------------------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(SFXSoundElementDefinition, "SFXSoundElementDefinition", SFXElementDefinition)
{
    using C = SFXSoundElementDefinition;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Sound entry name", &C::soundEntryName));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Sound channel", &C::soundChannel));
    d->AddProperty(MakeEmbeddedProperty("Sound start envelope", &C::soundStart));
    d->AddProperty(MakeEmbeddedProperty("Volume", &C::volume));
}

void SFXSoundElementDefinition::PreloadResources()
{
    if (SFXSoundPlayer* player = GetSFXSoundPlayer(); player && !soundEntryName.IsEmpty())
        player->PreloadEntry(soundEntryName.c_str());
}

SFXElementInstance* SFXSoundElementDefinition::CreateInstance() const
{
    return new SFXSoundElementInstance;
}

void SFXSoundElementDefinition::Prepare(uint32_t mode)
{
    SFXElementDefinition::Prepare(mode);
    AddBinding(soundStart, CURSOR_START);
    AddBinding(volume, CURSOR_VOLUME);
}
