/*
 * Turns a light entity's property values into posts to its RenderLight and into a local bounding
 * box. Property changes, loading, creation from a template, placement and new colours all end in
 * UpdateLight, which sends the whole set of values for the light's type again; a move posts only
 * the matrix. Property changes and loads clamp the spot width first, because the box is computed
 * from its tangent. The entity holds one mask texture reference, which UpdateLight replaces and
 * the destructor gives back. Template previews and the markers of placed lights share one drawing
 * helper.
 */
#include "scene/kinds/LightEntity.h"

#include "core/base/GameConsole.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/resources/ResourceManager.h"
#include "render/TovrinRenderer.h"
#include "render/lights/RenderLight.h"
#include "render/textures/TextureResource.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/kinds/KindTemplateDefaults.h"

#include <cmath>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Depth of a spot light's box behind its apex.
constexpr float kSpotBackDepth = 0.1f;
// The sizes of the template's preview shape.
constexpr float kPreviewNear = 0.3f;
constexpr float kPreviewFar = 1.0f;
constexpr float kPreviewSpotWidth = 30.0f;
constexpr float kPreviewHalfLength = 1.0f;

// A type without a case of its own is drawn as a point light, matching the default branch of
// UpdateLight. Without a running renderer nothing is drawn.
void DrawLightShape(uint32_t type, const Matrix& matrix, const Vector& colour, float nearFalloff, float farFalloff,
                    float spotWidth, float halfLength)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer)
        return;
    switch (type) {
    case LIGHTTYPE_SPOT: renderer->DrawDebugSpotLight(matrix, colour, nearFalloff, farFalloff, spotWidth); break;
    case LIGHTTYPE_TUBE: renderer->DrawDebugTubeLight(matrix, colour, nearFalloff, farFalloff, halfLength); break;
    case LIGHTTYPE_DIRECTIONAL_AMBIENT: renderer->DrawDebugDirectionalLight(matrix, colour); break;
    default: renderer->DrawDebugPointLight(matrix, colour, nearFalloff, farFalloff); break;
    }
}

}  // namespace

// --- LightTemplate --------------------------------------------------------------------------------

Entity* LightTemplate::CreateEntityInstance()
{
    return new LightEntity;
}

int LightTemplate::DrawWireframe(const Matrix& matrix, const Vector& colour, uint32_t, uint32_t)
{
    DrawLightShape(lightType_, matrix, colour, kPreviewNear, kPreviewFar, kPreviewSpotWidth, kPreviewHalfLength);
    return 1;
}

int LightTemplate::DrawWireframeInOwnColor(const Matrix& matrix, uint32_t flags)
{
    return DrawWireframe(matrix, GetWireframeColor().ToVector(), flags, 0);
}

// --- LightEntity ---------------------------------------------------------------------------------------

LightEntity::LightEntity() : light_(new RenderLight(RENDERLIGHT_POINT))
{
}

LightEntity::~LightEntity()
{
    if (light_) {
        light_->Dispose();
        light_ = nullptr;
    }
    ReleaseMaskTexture();
}

// The cast gives null both for a missing template and for one of another class, so either case
// counts as a point light.
uint32_t LightEntity::GetLightType() const
{
    const auto* lightTemplate = dynamic_cast<const LightTemplate*>(GetTemplate());
    return lightTemplate ? lightTemplate->GetLightType() : LIGHTTYPE_POINT;
}

// Brings the width into range before it reaches the tangent in UpdateLight: -5 becomes 0 and 120
// becomes 89. NaN fails both comparisons of the test and the one below it, so it becomes 89 as
// well.
void LightEntity::ClampSpotWidth()
{
    if (spotWidth_ < kMaxSpotWidth && spotWidth_ >= 0.0f)
        return;
    const float clamped = spotWidth_ < 0.0f ? 0.0f : kMaxSpotWidth;
    // The name falls back to the template's name and then to an empty text, so that %s is never
    // given a null pointer.
    gConsole.PrintWarningf(CHANNEL_DATA, "LightEntity: spotlight width %f of %s is outside 0..%g degrees; %g is used",
                           double(spotWidth_),
                           GetName()           ? GetName()
                           : GetTemplateName() ? GetTemplateName()
                                               : "",
                           double(kMaxSpotWidth), double(clamped));
    spotWidth_ = clamped;
}

void LightEntity::OnPropertyChanged(const char* propertyName)
{
    Entity::OnPropertyChanged(propertyName);
    ClampSpotWidth();
    UpdateLight(false);
}

void LightEntity::OnAfterDeserialize(uint32_t flags)
{
    Entity::OnAfterDeserialize(flags);
    ClampSpotWidth();
    UpdateLight((flags & SERIALIZEFLAG_NO_LOAD_SCOPE) == 0);
}

void LightEntity::InitFromTemplate(EntityTemplate* entityTemplate, uint32_t creationFlags)
{
    Entity::InitFromTemplate(entityTemplate, creationFlags);
    // A light made in the running game is never loaded: it takes its values now.
    UpdateLight(false);
}

void LightEntity::OnAfterPlacedInLayer()
{
    Entity::OnAfterPlacedInLayer();
    UpdateLight(false);
}

void LightEntity::OnGlobalLocationChanged()
{
    Entity::OnGlobalLocationChanged();
    // The light's values and its local box do not depend on the placement, so a move needs no
    // UpdateLight.
    if (light_)
        light_->PostTransform(GetGlobalLocationMatrix());
}

bool LightEntity::RenderWithoutContext(uint32_t)
{
    if (light_)
        light_->Submit();
    return true;
}

void LightEntity::DrawSetMarkers(uint32_t flags)
{
    Entity::DrawSetMarkers(flags);
    const Vector colour =
        (flags & 2) || !GetTemplate() ? Vector(1, 1, 1, 1) : GetTemplate()->GetWireframeColor().ToVector();
    // Ordered as in UpdateLight, so the markers show the same reach as the posted light even when
    // start and end are swapped.
    const float nearFalloff = std::fmin(startFalloff_, endFalloff_);
    const float farFalloff = std::fmax(startFalloff_, endFalloff_);
    DrawLightShape(GetLightType(), GetGlobalLocationMatrix(), colour, nearFalloff, farFalloff, spotWidth_,
                   tubeLength_ * 0.5f);
}

void LightEntity::SetColorValue(const HDRColor& colour)
{
    // An unchanged colour stops here, which spares the texture lookup, the post and the refresh of
    // the cells.
    if (colour == color_)
        return;
    color_ = colour;
    UpdateLight(false);
}

// Clearing the pointer keeps the release to one per reference, as both UpdateLight and the
// destructor come through here.
void LightEntity::ReleaseMaskTexture()
{
    if (maskTexture_) {
        maskTexture_->Release();
        maskTexture_ = nullptr;
    }
}

void LightEntity::UpdateLight(bool wait)
{
    // 1. The mask texture (a handle only once it has loaded).
    ReleaseMaskTexture();
    GLTexture* mask = nullptr;
    // With an empty name or a resource manager that has not started, the light is posted with a
    // null mask.
    if (!maskTextureName_.IsEmpty() && gResourceManager.IsStarted()) {
        maskTexture_ = gResourceManager.GetResource(RESOURCE_TEXTURE, maskTextureName_.c_str());
        if (maskTexture_) {
            // Without the wait, a texture that is still loading is posted as null; each later
            // UpdateLight looks it up again.
            if (wait)
                maskTexture_->Load(RESOURCELOAD_WAIT);
            else
                maskTexture_->RequestLoad();
            if (maskTexture_->IsLoaded())
                mask = static_cast<TextureResource*>(maskTexture_)->GetTexture();
        }
    }

    // 2. The falloffs in order.
    const float nearFalloff = std::fmin(startFalloff_, endFalloff_);
    // A start of 4 and an end of 1 give near 1 and far 4, so the boxes below use the larger value.
    const float farFalloff = std::fmax(startFalloff_, endFalloff_);

    // 3. The light's values and the box of its reach.
    RenderLightPointValues values;
    values.color = color_.ToVector();
    values.specular = specular_;
    values.startFalloff = nearFalloff;
    values.endFalloff = farFalloff;
    values.maskTexture = mask;
    values.maskParameters = maskRotation_;
    values.maskScale = maskScale_;
    BoundingBox4 box;
    switch (GetLightType()) {
    case LIGHTTYPE_SPOT: {
        // The half width of the cone at its far end, with the spot width taken as the angle from
        // the axis. A far falloff of 10 and a width of 30 give 10 * tan(30) = 5.77, so the box
        // spans -5.77..5.77 in x and y and -0.1..10 in z. At the limit of 89 degrees the same
        // light gets about 573.
        const float s = farFalloff * std::tan(spotWidth_ * kDegreesToRadians);
        if (light_)
            light_->PostSpot(values, spotWidth_, spotSoftness_);
        box = BoundingBox4(Vector(-s, -s, -kSpotBackDepth, 1), Vector(s, s, farFalloff, 1));
        break;
    }
    case LIGHTTYPE_TUBE: {
        if (light_)
            light_->PostTube(values, tubeLength_);
        // The tube lies along local z, centred on the origin: a length of 2 spans -1..1.
        const float half = tubeLength_ * 0.5f;
        box = BoundingBox4(Vector(-farFalloff, -farFalloff, -half, 1), Vector(farFalloff, farFalloff, half, 1));
        break;
    }
    case LIGHTTYPE_DIRECTIONAL_AMBIENT: {
        // This type takes a value set of its own: no falloffs, but two more colours, the
        // sidedness, the wrap factor and the entity's block rendering mask as it is at this
        // update. Its box is fixed for the same reason, 1 by 1 by 5 local units.
        RenderLightAmbientValues ambient;
        ambient.color = values.color;
        ambient.secondaryColor = secondaryColor_.ToVector();
        ambient.sideColor = sideColor_.ToVector();
        ambient.specular = specular_;
        ambient.twoSidedMode = uint8_t(twoSidedMode_);
        ambient.wrapAround = wrapAround_;
        ambient.maskTexture = mask;
        ambient.maskParameters = maskRotation_;
        ambient.maskScale = maskScale_;
        ambient.blockRenderingMask = GetBlockRenderingMask();
        if (light_)
            light_->PostDirectionalAmbient(ambient);
        box = BoundingBox4(Vector(-0.5f, -0.5f, -4.0f, 1), Vector(0.5f, 0.5f, 1.0f, 1));
        break;
    }
    default:
        if (light_)
            light_->PostPoint(values);
        box = BoundingBox4(Vector(-farFalloff, -farFalloff, -farFalloff, 1),
                           Vector(farFalloff, farFalloff, farFalloff, 1));
        break;
    }
    SetLocalBoundingBox(box);

    // 4. The global box and the cells follow the new local box.
    RefreshRenderingTransformAndCells();
}
