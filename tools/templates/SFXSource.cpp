#include "TemplateCooker.h"

#include "JsonCooker.h"

#include "scene/kinds/SFXEntity.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXDefinitionStore.h"

namespace {

// "sfx": the definition's properties (its element list, delete timeout and
// scale), written right after the template's own properties.
bool FillDefinition(EntityTemplate& made, const Json& value, const std::string& sourceName, std::string& error)
{
    auto* sfxTemplate = dynamic_cast<SFXTemplate*>(&made);
    SFXDefinition* definition = sfxTemplate ? sfxTemplate->GetDefinition() : nullptr;
    if (!definition) {
        error = "\"sfx\" belongs to SFX templates";
        return false;
    }
    if (!value.is_object()) {
        error = "\"sfx\" must be an object of the definition's properties";
        return false;
    }
    JsonCooker cooker(sourceName);
    if (!cooker.Fill(static_cast<RTTIPropertiesBase*>(definition), definition->GetClassDescriptor(), value, "sfx")) {
        error = cooker.Error();
        return false;
    }
    return true;
}

}  // namespace

void RegisterSFXSource()
{
    // The definitions alone; a program that plays effects has installed its
    // own effects system already.
    if (!GetSFXEffectSystem())
        SFXDefinitionStore::Install();
    TemplateCooker::SetClassDataSource("SFXTemplate", "sfx", &FillDefinition);
}
