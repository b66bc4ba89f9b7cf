#pragma once
// SceneParametersTemplate: the values of one scene parameter set (sun,
// clouds, fog, glow, tone mapping, colour grading, post-processing; the
// fields and defaults are SceneParameterValues) as the template of scene
// parameter boxes (SceneParametersEntity, entity type 9).
//
// Model. The template bakes its values into a render-side parameter object
// (SceneParametersRenderObject) after every load and every change; activating
// the set hands that object to the renderer's scene environment, which
// blends from the current set to it over the blend time. The two cloud
// textures are held as resources while the template lives.
//
// Application thread (a template loaded on the resource thread rebuilds
// without waiting for its textures).

#include "render/scene/SceneParameterReceiver.h"
#include "render/scene/SceneParameterValues.h"
#include "scene/EntityTemplate.h"

#include <cstdint>

class SceneParametersRenderObject;

// The template's data: the parameter values and their descriptor, without
// the render object or the textures. The content tools register it under
// "SceneParametersTemplate" (its entities are made by their registered class).
class SceneParametersTemplateSchema : public EntityTemplate, public SceneParameterValues {
public:
    // Type 9, "Wireframe color" orange.
    SceneParametersTemplateSchema();
    TOVRIN_REFLECTED_CLASS(SceneParametersTemplateSchema)
    const char* GetClassName() const override { return "SceneParametersTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "SceneParametersEntity"; }

    const SceneParameterValues& GetValues() const { return *this; }
    SceneParameterValues& GetValues() { return *this; }
};

class SceneParametersTemplate : public SceneParametersTemplateSchema {
public:
    // No render object until the first rebuild.
    SceneParametersTemplate() = default;
    // Releases the render object and both textures.
    ~SceneParametersTemplate() override;

    // Rebuild (waiting), the template's own hook, then - for the project's
    // "UI scene param template" - apply at once and tell the project listeners.
    void OnPropertyChanged(const char* propertyName) override;
    // Rebuild, waiting for the textures unless the load had flag 4.
    void OnAfterDeserialize(uint32_t flags) override;
    Entity* CreateEntityInstance() override;

    // Hands the render object to the scene environment to blend to (a
    // negative blend time means "Attack time"). Nothing without a render object.
    void Activate(uint32_t flags, float blendSeconds);
    // The render object becomes the current set at once (the UI's set at start-up).
    void ApplyRenderParameters();
    // Textures requested again (loaded, waiting when asked), a new render
    // object baked from the values; the old one is released.
    void RebuildRenderParameters(bool wait);

    SceneParametersRenderObject* GetRenderObject() const { return renderObject_; }

private:
    void ReleaseTextures();
    void ReleaseRenderObject();

    SceneParametersRenderObject* renderObject_ = nullptr;
};
