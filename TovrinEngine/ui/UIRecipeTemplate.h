#pragma once
// UIRecipeTemplate: the entity template (type ENTITY_UIRECIPE, 10) that
// holds one recipe tree (UIRecipe.h), so recipes are registered, loaded and
// found by name like every other template. Its entity, UIRecipeEntity,
// does nothing by itself.
//
// Class data after the template's properties: one byte, 1 when a root
// recipe follows and 0 when not, then the root recipe's own properties (a
// solid block; the root is always a UIScreenRecipe, its children and
// presets carry their class names).
//
// Application thread (templates may also load on the resource thread).

#include "scene/Entity.h"
#include "scene/EntityTemplate.h"

#include <cstdint>

class UIElementRecipe;

class UIRecipeTemplate : public EntityTemplate {
public:
    TOVRIN_REFLECTED_CLASS(UIRecipeTemplate)

    UIRecipeTemplate();
    // Destroys the root recipe with the whole tree.
    ~UIRecipeTemplate() override;
    const char* GetClassName() const override { return "UIRecipeTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "UIRecipeEntity"; }
    bool LoadClassData(FileReader& reader, uint32_t version) override;
    bool SaveClassData(FileWriter& writer) const override;
    void ClearReferrers() override;

    // The root recipe; an empty UIScreenRecipe is made when there is none.
    UIElementRecipe* GetRootRecipe();
    bool HasRootRecipe() const { return root_ != nullptr; }
    // Builds the whole tree once and releases it at once, so that every
    // element class of the recipe is constructed; nothing without a root.
    void InstantiateAndRelease();

private:
    UIElementRecipe* root_ = nullptr;
    Vector hierarchyViewLocation_;
    Vector layoutViewLocation_;
    int32_t layoutElementSnap_ = 0;
    int32_t layoutMarginSnap_ = 0;
};

class UIRecipeEntity : public Entity {
public:
    TOVRIN_REFLECTED_CLASS(UIRecipeEntity)
};
