/*
 * Hands the registry one static table of the UI recipes, templates and schemas; creatable entries
 * can also be made by the class factory, described ones only get a descriptor.
 */
#include "ui/UIClasses.h"

#include "core/reflection/ClassDescriptor.h"
#include "ui/UIElement.h"
#include "ui/UIInGameEntity.h"
#include "ui/UIRecipe.h"
#include "ui/UIRecipeTemplate.h"

// RegisterUIClasses calls this second, once InGameUIEntity is registered; the other order would
// let InGameUIEntitySchema take its name first.
void RegisterUIClassSchemas()
{
    static const ReflectedClassEntry kClasses[] = {
        CreatableClass<UIElementPreset>(),
        CreatableClass<UIElementRecipe>(),
        CreatableClass<UIPictureRecipe>(),
        CreatableClass<UIButtonRecipe>(),
        CreatableClass<UITextRecipe>(),
        CreatableClass<UIUniTextInputRecipe>(),
        CreatableClass<UIRoundedRectRecipe>(),
        CreatableClass<UITemplateViewRecipe>(),
        CreatableClass<UIScreenRecipe>(),
        CreatableClass<UIListRecipe>(),
        CreatableClass<UIRoundListRecipe>(),
        CreatableClass<UIRadioButtonContainerRecipe>(),
        CreatableClass<UITabbedContainerRecipe>(),
        CreatableClass<UIClipboardRecipe>(),
        DescribedClass<UIElement>(),
        CreatableClass<InGameUITemplate>(),
        CreatableClass<InGameUIEntitySchema>(),
        CreatableClass<UIRecipeTemplate>(),
        DescribedClass<UIRecipeEntity>(),
    };
    RegisterClasses(kClasses);
}
