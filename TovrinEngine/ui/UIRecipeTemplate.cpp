#include "ui/UIRecipeTemplate.h"

#include "ui/UIElement.h"
#include "ui/UIInGameEntity.h"
#include "ui/UIRecipe.h"

#include "scene/EntityTypeHierarchy.h"
#include "scene/EntityTypes.h"
#include "scene/TemplateRegistry.h"

#include "core/base/GameConsole.h"
#include "core/files/FileReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/SolidSerialization.h"

#include <cstring>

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

void UIRecipeTemplate::InstantiateAndRelease()
{
    if (!root_)
        return;
    if (UIElement* element = UIElement::CreateFromRecipeObject(root_, this, nullptr, true))
        element->Release();
}

// --- UIRecipeEntity ------------------------------------------------------------------------------

TOVRIN_CLASS_DESCRIPTOR(UIRecipeEntity, "UIRecipeEntity", Entity)
{
}

// --- building elements from recipes (UIElement's statics) ----------------------------------------

UIElement* UIElement::CreateFromRecipe(const char* recipeName, const char* subrecipeName)
{
    EntityTemplate* found =
        recipeName ? TemplateRegistry::FindTemplateByName(recipeName, TEMPLATELOAD_CREATE) : nullptr;
    UIRecipeTemplate* recipeTemplate = nullptr;
    if (found && EntityTypeHierarchy::IsKindOf(found->GetType(), ENTITY_UIRECIPE))
        recipeTemplate = dynamic_cast<UIRecipeTemplate*>(found);
    UIElement* element = nullptr;
    if (recipeTemplate)
        element = CreateFromRecipeObject(recipeTemplate->GetRootRecipe(), recipeTemplate, subrecipeName, true);
    if (!element)
        gConsole.PrintErrorf(CHANNEL_DATA, "Recipe [%s] or subrecipe [%s] not found!", recipeName ? recipeName : "",
                             subrecipeName ? subrecipeName : "");
    return element;
}

UIElement* UIElement::CreateFromRecipeObject(const UIElementRecipe* recipe, EntityTemplate* recipeTemplate,
                                             const char* subrecipeName, bool withChildren)
{
    if (!recipe)
        return nullptr;
    if (subrecipeName) {
        const UIElementRecipe* found = recipe->FindRecipeByName(NameString(subrecipeName));
        return found ? found->CreateElementTree(recipeTemplate, 0, withChildren) : nullptr;
    }
    UIElement* container = new UIElement();
    container->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_DRAWPENDINGUIELEMENTS);
    if (container->AcceptsRecipeChildren(withChildren))
        recipe->CreateChildren(*container, recipeTemplate, 0, withChildren);
    container->OnRecipeInstantiated(withChildren);
    return container;
}

void UIElement::ApplyRecipePreset(const char* presetName, bool recursive, float time, uint32_t actionFlags,
                                  int32_t channel)
{
    if (recipe_)
        recipe_->ApplyPreset(presetName, *this, time, actionFlags, channel);
    if (!recursive)
        return;
    for (UIElement* child = firstChild_; child; child = child->nextSibling_)
        child->ApplyRecipePreset(presetName, true, time, actionFlags, channel);
}

const char* UIElement::GetRecipePrefab() const
{
    return recipe_ ? recipe_->GetPrefab().Get() : nullptr;
}

namespace {

// The binary form of the named property of the preset (or the recipe) when
// it has that type and size; false otherwise.
bool ReadRecipeProperty(const UIElementRecipe* recipe, const char* propertyName, const char* presetName, uint32_t type,
                        uint8_t* out, uint32_t size)
{
    if (!recipe || !propertyName)
        return false;
    const RTTIPropertiesBase* holder = nullptr;
    const ClassDescriptor* descriptor = recipe->FindPreset(presetName, holder);
    const PropertyDescriptor* property = descriptor ? descriptor->FindProperty(propertyName) : nullptr;
    if (!property || property->GetType() != type)
        return false;
    const void* object = holder;
    if (property->WriteBinary(nullptr, object, 0) != size)
        return false;
    property->WriteBinary(out, object, 0);
    return true;
}

}  // namespace

bool UIElement::GetRecipeBoolProperty(const char* propertyName, const char* presetName) const
{
    uint8_t value = 0;
    return ReadRecipeProperty(recipe_, propertyName, presetName, PROPERTY_BOOL, &value, 1) && value != 0;
}

void UIElement::LoadRecipeVectorProperty(Vector& out, const char* propertyName, const char* presetName) const
{
    uint8_t bytes[16];
    if (ReadRecipeProperty(recipe_, propertyName, presetName, PROPERTY_VECTOR, bytes, 16))
        std::memcpy(&out, bytes, 16);
}

void UIElement::LoadRecipeLinearColorProperty(Vector& out, const char* propertyName, const char* presetName) const
{
    uint8_t bytes[8];
    if (!ReadRecipeProperty(recipe_, propertyName, presetName, PROPERTY_COLOR, bytes, 8))
        return;
    float intensity = 0.0f;
    std::memcpy(&intensity, bytes + 4, 4);
    out = HDRColor(bytes[0], bytes[1], bytes[2], bytes[3], intensity).ToVector();
}
