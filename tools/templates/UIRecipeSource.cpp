#include "TemplateCooker.h"

#include "JsonCooker.h"

#include "ui/UIClasses.h"
#include "ui/UIRecipe.h"
#include "ui/UIRecipeTemplate.h"

namespace {

bool FillRecipe(EntityTemplate& made, const Json& value, const std::string& sourceName, std::string& error)
{
    auto* recipeTemplate = dynamic_cast<UIRecipeTemplate*>(&made);
    if (!recipeTemplate) {
        error = "\"recipe\" belongs to recipe templates";
        return false;
    }
    if (!value.is_object()) {
        error = "\"recipe\" must be an object of the root recipe's properties";
        return false;
    }
    UIElementRecipe* root = recipeTemplate->GetRootRecipe();
    JsonCooker cooker(sourceName);
    if (!cooker.Fill(static_cast<RTTIPropertiesBase*>(root), root->GetClassDescriptor(), value, "recipe")) {
        error = cooker.Error();
        return false;
    }
    return true;
}

}  // namespace

void RegisterUIRecipeSource()
{
    RegisterUIClassSchemas();
    TemplateCooker::SetClassDataSource("UIRecipeTemplate", "recipe", &FillRecipe);
}
