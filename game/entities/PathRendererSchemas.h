#pragma once
// The path renderer's schemas (PathRendererEntity.h): the template's look
// of the two views with its descriptor, and the entity's descriptor, under
// the registered names "VKTPathRendererTemplate" and "VKTPathRendererEntity",
// without the template's resources, the route or the drawing. The content
// tools cook with these (RegisterEntityClassSchemas, EntityClasses.h); the
// game derives the template and the entity from them. Application thread.

#include "core/math/HDRColor.h"
#include "core/text/NameString.h"
#include "scene/Entity.h"
#include "scene/EntityTemplate.h"

#include <cstdint>

class VKTPathRendererTemplateSchema : public EntityTemplate {
public:
    // The look of one view.
    struct Look {
        NameString texture;
        uint32_t blendMode = 1;  // 0 "None" .. 8 "Min"; 1 "Alpha"
        float width = 4.0f;
        float level = 0.5f;
        float depthOffset = 0.0f;
        HDRColor color = HDRColor(255, 255, 255, 255, 1.0f);
        HDRColor signalColor = HDRColor(255, 255, 255, 255, 4.0f);
        float signalTimeout = 4.0f;
        float signalVelocity = 200.0f;
    };

    VKTPathRendererTemplateSchema();
    TOVRIN_REFLECTED_CLASS(VKTPathRendererTemplateSchema)
    const char* GetClassName() const override { return "VKTPathRendererTemplate"; }
    // The class registered as "VKTPathRendererEntity" (the game's entity).
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "VKTPathRendererEntity"; }

    float GetSmoothness() const { return smoothness_; }
    void SetSmoothness(float smoothness) { smoothness_ = smoothness; }
    float GetMappingScale() const { return mappingScale_; }
    // The tactical view's look, or the battlefield's.
    Look GetLook(bool battlefield) const;

protected:
    float smoothness_ = 3.2f;
    // "Tactical mode"
    NameString texture_;
    uint32_t blendMode_ = 1;
    float width_ = 4.0f;
    float level_ = 0.5f;
    float depthOffset_ = 0.0f;
    HDRColor color_ = HDRColor(255, 255, 255, 255, 1.0f);
    HDRColor signalColor_ = HDRColor(255, 255, 255, 255, 4.0f);
    float signalTimeout_ = 4.0f;
    float signalVelocity_ = 200.0f;
    float mappingScale_ = 1.0f;
    // "Battlefield mode"
    NameString bfTexture_;
    uint32_t bfBlendMode_ = 1;
    float bfWidth_ = 4.0f;
    float bfLevel_ = 0.5f;
    float bfDepthOffset_ = 0.0f;
    HDRColor bfColor_ = HDRColor(255, 255, 255, 255, 1.0f);
    HDRColor bfSignalColor_ = HDRColor(255, 255, 255, 255, 4.0f);
    float bfSignalTimeout_ = 4.0f;
    float bfSignalVelocity_ = 200.0f;
};

class VKTPathRendererEntitySchema : public Entity {
public:
    // Drawn without the entity's own culling box (the route may span the scene).
    static constexpr uint32_t kEnforcedRendering = 32;

    // Raises kEnforcedRendering in "Enforced rendering flags".
    VKTPathRendererEntitySchema();
    TOVRIN_REFLECTED_CLASS(VKTPathRendererEntitySchema)
};
