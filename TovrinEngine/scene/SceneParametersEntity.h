#pragma once
// SceneParametersEntity: a scene parameter box placed in a scene (entity
// type 9). Its template holds the values; the box is what the scene root's
// "Active scene param box" names and what game code and scripts activate.
//
// Application thread only.

#include "scene/Entity.h"

#include <cstdint>

class SceneParametersTemplate;

// The entity's schema: its descriptor without the activation. The content
// tools register it under "SceneParametersEntity".
class SceneParametersEntitySchema : public Entity {
public:
    TOVRIN_REFLECTED_CLASS(SceneParametersEntitySchema)
};

class SceneParametersEntity : public SceneParametersEntitySchema {
public:
    // The entity's own update; the active box then applies its values at once.
    void UpdateBlockRenderingMask() override;
    bool RenderWithoutContext(uint32_t) override { return true; }

    // Script Activate: unless override mode, the root's "Active scene param
    // box" becomes this box; then the template's set is activated.
    void Activate(uint32_t flags, float blendSeconds);
    // Script ActivateDefaultSceneParams: the root's active box again.
    static void ActivateDefaultSceneParams(uint32_t flags, float blendSeconds);
    // Script DeactivateOverrideParams: ends an override set (the scene's own
    // set is in force again).
    static void DeactivateOverrideParams();

    SceneParametersTemplate* GetSceneParametersTemplate() const;
};
