#include "ui/UIRecipeTemplate.h"

#include "ui/UIRecipe.h"

#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"

#include "core/files/FileReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/SolidSerialization.h"

// --- UIRecipeTemplate ----------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIRecipeTemplate, "UIRecipeTemplate", EntityTemplate)
{
    using T = UIRecipeTemplate;
    ClassDescriptor* d = descriptor;
    d->AddProperty(
        MakeProperty<PROPERTY_VECTOR>("HierarchyViewLoc", &T::hierarchyViewLocation_, PROPERTYFLAG_TOOL_ONLY));
    d->AddProperty(MakeProperty<PROPERTY_VECTOR>("LayoutViewLoc", &T::layoutViewLocation_, PROPERTYFLAG_TOOL_ONLY));
    d->AddProperty(
        MakeProperty<PROPERTY_INT>("LayoutElementSnapValue", &T::layoutElementSnap_, PROPERTYFLAG_TOOL_ONLY));
    d->AddProperty(MakeProperty<PROPERTY_INT>("LayoutMarginSnapValue", &T::layoutMarginSnap_, PROPERTYFLAG_TOOL_ONLY));
    EntityTypeHierarchy::SetEntry(ENTITY_UIRECIPE, ENTITY_NULL, "UIRecipeTemplate");
}

UIRecipeTemplate::UIRecipeTemplate()
{
    SetType(ENTITY_UIRECIPE);
}

UIRecipeTemplate::~UIRecipeTemplate()
{
    delete root_;
}

Entity* UIRecipeTemplate::CreateEntityInstance()
{
    return new UIRecipeEntity();
}

UIElementRecipe* UIRecipeTemplate::GetRootRecipe()
{
    if (!root_)
        root_ = new UIScreenRecipe();
    return root_;
}

bool UIRecipeTemplate::LoadClassData(FileReader& reader, uint32_t /*version*/)
{
    uint8_t hasRoot = 0;
    if (!reader.ReadValue(hasRoot))
        return false;
    if (hasRoot == 0)
        return true;
    if (hasRoot != 1)
        return false;
    if (!SolidDeserializeFromFileReader(*GetRootRecipe(), reader, SERIALIZEFLAG_NO_LOAD_SCOPE))
        return false;
    if (GetResourceFlags() & 4)
        root_->LoadResourcesRecursive();
    return true;
}

bool UIRecipeTemplate::SaveClassData(FileWriter& writer) const
{
    const uint8_t hasRoot = root_ ? 1 : 0;
    if (!writer.WriteValue(hasRoot))
        return false;
    return !root_ || SolidSerializeToFileWriter(*root_, writer, SERIALIZEFLAG_NO_LOAD_SCOPE);
}

void UIRecipeTemplate::ClearReferrers()
{
    EntityTemplate::ClearReferrers();
    if (root_)
        root_->ClearReferrers();
}

// --- UIRecipeEntity ------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIRecipeEntity, "UIRecipeEntity", Entity)
{
}
