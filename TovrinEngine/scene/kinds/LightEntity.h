#pragma once
// Light entities place a dynamic light in the scene: a point, spot or tube
// light or a directional ambient light, chosen by the template's "Light type".
//
// The entity owns the render side's copy of its light (RenderLight), keeps it
// up to date with its values (UpdateLight, after every property change, after
// loading, after placement and when it is made from its template) and with its
// placement (every global location change), and gives itself a local box that
// encloses the light's reach, so that the sector grid finds it whenever that
// volume is in view. A light has no rendering context: when the render pass
// reaches it, it adds its light to the frame instead of drawing anything.
//
// A spot width of 90 degrees or more would give the cone an infinite box; it
// is clamped to 89 degrees (logged) when the value is loaded or set.
//
// Application thread.

#include "core/math/HDRColor.h"
#include "core/math/Vector.h"
#include "core/text/NameString.h"
#include "scene/Entity.h"
#include "scene/EntityTemplate.h"

#include <cstdint>

class RenderLight;
class Resource;

enum LightType : uint32_t {
    LIGHTTYPE_POINT = 0,
    LIGHTTYPE_SPOT = 1,
    LIGHTTYPE_TUBE = 2,
    LIGHTTYPE_DIRECTIONAL_AMBIENT = 3,
};

// The template's data: its light type and descriptor, without the preview
// drawing. The content tools register it under "LightTemplate" (its entities
// are made by their registered class).
class LightTemplateSchema : public EntityTemplate {
public:
    // Green wireframe, a point light.
    LightTemplateSchema();
    TOVRIN_REFLECTED_CLASS(LightTemplateSchema)
    const char* GetClassName() const override { return "LightTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "LightEntity"; }

    uint32_t GetLightType() const { return lightType_; }

protected:
    uint32_t lightType_ = LIGHTTYPE_POINT;
};

class LightTemplate final : public LightTemplateSchema {
public:
    Entity* CreateEntityInstance() override;
    // The light's debug shape with fixed sizes (near 0.3, far 1, width 30, half length 1).
    int DrawWireframe(const Matrix& matrix, const Vector& colour, uint32_t flags, uint32_t extra) override;
    int DrawWireframeInOwnColor(const Matrix& matrix, uint32_t flags) override;
};

// The entity's data: its light values and descriptor, without the render
// side's light. The content tools register it under "LightEntity".
class LightEntitySchema : public Entity {
public:
    TOVRIN_REFLECTED_CLASS(LightEntitySchema)

protected:
    HDRColor color_ = HDRColor(255, 255, 255, 255, 1.0f);
    float specular_ = 1.0f;
    float startFalloff_ = 0.5f;
    float endFalloff_ = 1.0f;
    float spotWidth_ = 30.0f;
    float spotSoftness_ = 0.5f;
    float tubeLength_ = 2.0f;
    uint32_t twoSidedMode_ = 0;
    float wrapAround_ = 0.0f;
    HDRColor secondaryColor_ = HDRColor(63, 63, 63, 63, 1.0f);
    HDRColor sideColor_ = HDRColor(0, 0, 0, 0, 1.0f);
    NameString maskTextureName_;
    Vector maskRotation_ = Vector(0, 0, 0, 0);
    Vector maskScale_ = Vector(1, 1, 1, 1);
};

class LightEntity final : public LightEntitySchema {
public:
    static constexpr float kMaxSpotWidth = 89.0f;

    // Creates the render side's light at once.
    LightEntity();
    // Releases the light on the render thread and the mask texture.
    ~LightEntity() override;

    void OnPropertyChanged(const char* propertyName) override;
    // UpdateLight, waiting for the mask texture unless the load opened no scope.
    void OnAfterDeserialize(uint32_t flags) override;

    // --- entity operations ----------------------------------------------------------------
    void InitFromTemplate(EntityTemplate* entityTemplate, uint32_t creationFlags) override;
    void OnAfterPlacedInLayer() override;
    void OnGlobalLocationChanged() override;
    // Adds the light to the frame (RENDERTASK_SUBMIT_LIGHT).
    bool RenderWithoutContext(uint32_t flags) override;
    void DrawSetMarkers(uint32_t flags) override;
    // A light draws no box.
    void DrawBox(const BoundingBox4&, const Vector&) override {}

    // Gives the light its values by the template's type and sets the local
    // box from the light's reach; wait: wait for the mask texture's load.
    void UpdateLight(bool wait);

    // --- properties -------------------------------------------------------------------------
    uint32_t GetLightType() const;
    const HDRColor& GetColor() const { return color_; }
    // A new "Color", given to the light at once (as a property change would,
    // without its notifications).
    void SetColorValue(const HDRColor& colour);
    float GetStartFalloff() const { return startFalloff_; }
    float GetEndFalloff() const { return endFalloff_; }
    float GetSpotWidth() const { return spotWidth_; }
    float GetTubeLength() const { return tubeLength_; }
    RenderLight* GetRenderLight() const { return light_; }
    Resource* GetMaskTextureResource() const { return maskTexture_; }

private:
    void ClampSpotWidth();
    void ReleaseMaskTexture();

    RenderLight* light_ = nullptr;
    Resource* maskTexture_ = nullptr;
};
