// The element kinds played: their resources (textures, the quad's program,
// particle and mesh templates, light masks, sound entries) and instances.
// The kinds' data is SFXElementSchemas.cpp, their drawing
// SFXElementDrawing.cpp.

#include "scene/sfx/SFXElementDefinitions.h"

#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXElementInstances.h"

#include "core/base/GameConsole.h"
#include "core/resources/ResourceManager.h"
#include "render/mesh/MeshGeometry.h"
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

// The pass mask and auxiliary flag a mesh's render-pass bytes give.
void ApplyMeshPassBytes(const MeshGeometry* data, bool withOutline, uint32_t& passMask, bool& auxiliary)
{
    // Assigns rather than adds, so bits from an earlier mesh are dropped, and without geometry
    // just the immediate bit is left. A mesh with the shadow caster and deferred bytes gets 16 | 2
    // | 4 | 8 = 30; one with only the forward byte gets 16 | 1 = 17.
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
    // The flag is set here but not cleared, so the caller must start it at false.
    if (withOutline && data->GetFlagByte(MESHFLAGBYTE_AUXILIARY))
        auxiliary = true;
}

const MeshGeometry* GeometryOf(EntityTemplate* held)
{
    // dynamic_cast passes null through, so a null template gives null just as one of another kind
    // does.
    auto* mesh = dynamic_cast<MeshTemplateSchema*>(held);
    return mesh ? mesh->GetGeometry() : nullptr;
}

}  // namespace

// --- SFXElementDefinition -----------------------------------------------------------------------------

EntityTemplate* SFXElementDefinition::AcquireKindTemplate(EntityTemplate* held, const GUID& guid, uint32_t type,
                                                          const char* kind)
{
    // A zero GUID or an unloaded registry counts as nothing found: the held template is then
    // released below and the result is null.
    EntityTemplate* found = guid.IsZero() || !TemplateRegistry::IsLoaded()
                                ? nullptr
                                : TemplateRegistry::AcquireTemplateByGUID(guid, TEMPLATELOAD_CREATE);
    // Two references to the same template are held at this point, so the new one is given back and
    // the count is as before. Taking the new reference before the old one goes means that
    // preparing again with an unchanged GUID does not drop the template in between.
    if (found && found == held) {
        found->ReleaseReference();
        return held;
    }
    // From here the caller's old pointer must not be used: the result has to be stored in its
    // place, as both Prepare methods do.
    if (held)
        held->ReleaseReference();
    if (found && !EntityTypeHierarchy::IsKindOf(found->GetType(), type)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "Template %s is not %s while used as such in SFX definition",
                             found->GetTemplateName(), kind);
        // The caller gets null, so the reference just acquired has to be given back here.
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
    // The result of the load is not looked at, so the returned texture may not be loaded; users
    // have to check IsLoaded, as GetMaskTexture does.
    if (texture)
        texture->Load(mode ? RESOURCELOAD_WAIT : RESOURCELOAD_NOW);
    return texture;
}

void SFXElementDefinition::ReleaseTexture(TextureResource*& texture)
{
    if (texture)
        texture->Release();
    // Nulling the caller's pointer makes a second release do nothing, for example when the
    // destructor runs after ReleaseResources.
    texture = nullptr;
}

// --- quad -------------------------------------------------------------------------------------------------------

SFXQuadElementDefinition::SFXQuadElementDefinition() = default;

SFXQuadElementDefinition::~SFXQuadElementDefinition()
{
    ReleaseResources(0);
}

void SFXQuadElementDefinition::ReleaseProgram()
{
    // The program goes before the two sources whose shaders it was requested with.
    if (program_)
        gShaderManager.ReleaseProgram(program_);
    program_ = nullptr;
    // Looping over the addresses of the members lets each one be nulled, so a repeated call finds
    // nothing to release.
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
    // Flags reach only what is held at the time of the call; Prepare does not apply them to what
    // it acquires later.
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
    SFXQuadElementDefinitionSchema::Prepare(mode);
    // Unlike a template, the old texture is released before the new one is looked up, even when
    // the name is unchanged.
    ReleaseTexture(texture_);
    texture_ = AcquireTexture(textureFileName, mode);
    // Done before the early return, so without a loaded shader manager the quad has no program
    // rather than one made for earlier options.
    ReleaseProgram();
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

// --- particle ------------------------------------------------------------------------------------------------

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
    SFXParticleElementDefinitionSchema::Prepare(mode);
    template_ = AcquireKindTemplate(template_, particleTemplate, ENTITY_PARTICLE, "particle");
    // Stands for particles without a mesh. With one, ApplyMeshPassBytes replaces the whole mask,
    // so the forward bit stays only if the mesh has the forward byte: a mesh with just the
    // deferred byte gives 16 | 8 = 24.
    passMask_ = SFXPASS_FORWARD | SFXPASS_IMMEDIATE;
    if (auto* particles = dynamic_cast<ParticleTemplateSchema*>(template_)) {
        const ParticleSystem& system = particles->GetDefinition();
        if (system.HasMeshTemplate()) {
            // Only fills the parameter: withOutline is false below, so the mesh's outline and
            // auxiliary bytes have no effect on a particle element.
            bool ignored = false;
            EntityTemplate* mesh = TemplateRegistry::IsLoaded()
                                       ? TemplateRegistry::FindTemplateByGUID(system.meshTemplate, TEMPLATELOAD_FIND)
                                       : nullptr;
            ApplyMeshPassBytes(GeometryOf(mesh), false, passMask_, ignored);
        }
    }
}

// --- mesh ----------------------------------------------------------------------------------------------------------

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
    // The new reference is taken before the old one is released, so passing the template already
    // held cannot drop its last reference.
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
    SFXMeshElementDefinitionSchema::Prepare(mode);
    template_ = AcquireKindTemplate(template_, meshTemplate, ENTITY_MESH, "mesh");
    // Everything derived from the mesh is reset first, so an element whose template no longer
    // resolves does not keep the passes, box or preset of the previous one.
    passMask_ = SFXPASS_IMMEDIATE;
    auxiliaryPass_ = false;
    localBox_ = BoundingBox4::INVALID;
    presetIndex_ = 0;
    if (auto* mesh = dynamic_cast<MeshTemplateSchema*>(template_)) {
        const MeshGeometry* data = mesh->GetGeometry();
        ApplyMeshPassBytes(data, true, passMask_, auxiliaryPass_);
        if (data)
            localBox_ = data->GetLocalBox();
        // A negative index means not found. The element's preset is tried first, then the default
        // name, then index 0: lookups of -1 and 2 give 2, and -1 twice gives 0.
        int preset = mesh->FindShaderPresetById(shaderPreset);
        if (preset < 0)
            preset = mesh->FindShaderPresetById(MeshEntitySchema::GetDefaultPresetName());
        presetIndex_ = preset < 0 ? 0 : uint32_t(preset);
    }
}

// --- lights ----------------------------------------------------------------------------------------------------

template <class Schema>
SFXLightElementDefinition<Schema>::~SFXLightElementDefinition()
{
    // The class is spelled out because the base depends on the template parameter, and names in
    // such a base are not found unqualified. Prepare writes this->maskTexture for the same reason.
    SFXElementDefinition::ReleaseTexture(mask_);
}

template <class Schema>
void SFXLightElementDefinition<Schema>::ReleaseResources(uint32_t)
{
    SFXElementDefinition::ReleaseTexture(mask_);
}

template <class Schema>
GLTexture* SFXLightElementDefinition<Schema>::GetMaskTexture() const
{
    // Null until the mask has loaded, so callers must handle null even when a mask is named.
    return mask_ && mask_->IsLoaded() ? mask_->GetTexture() : nullptr;
}

template <class Schema>
void SFXLightElementDefinition<Schema>::Prepare(uint32_t mode)
{
    Schema::Prepare(mode);
    SFXElementDefinition::ReleaseTexture(mask_);
    mask_ = SFXElementDefinition::AcquireTexture(this->maskTexture, mode);
}

template <class Schema>
void SFXLightElementDefinition<Schema>::Draw(const Matrix&, const Vector& tint, SFXElementInstance& instance,
                                             const SFXDrawContext& context) const
{
    // A light is submitted in the light gathering pass and ignores the others. The cast relies on
    // the instance coming from this kind's CreateInstance, which makes an SFXLightElementInstance
    // for both kinds. Of the tint, only w is passed on.
    if (context.pass == SFXPASS_LIGHTS)
        static_cast<SFXLightElementInstance&>(instance).Submit(*this, tint.w, context);
}

// The member bodies are in this source file, so each schema has to be instantiated here; a further
// light kind needs its own line to link.
template class SFXLightElementDefinition<SFXPointLightElementDefinitionSchema>;
template class SFXLightElementDefinition<SFXSpotLightElementDefinitionSchema>;

SFXElementInstance* SFXPointLightElementDefinition::CreateInstance() const
{
    // Both light kinds share one instance class; the argument is false for a point light and true
    // for a spot light.
    return new SFXLightElementInstance(false);
}

SFXElementInstance* SFXSpotLightElementDefinition::CreateInstance() const
{
    return new SFXLightElementInstance(true);
}

// --- sound ------------------------------------------------------------------------------------------------------

void SFXSoundElementDefinition::PreloadResources()
{
    // Without an installed sound player, or with an empty entry name, nothing is preloaded.
    if (SFXSoundPlayer* player = GetSFXSoundPlayer(); player && !soundEntryName.IsEmpty())
        player->PreloadEntry(soundEntryName.c_str());
}

SFXElementInstance* SFXSoundElementDefinition::CreateInstance() const
{
    return new SFXSoundElementInstance;
}
