#pragma once
// The cook side of entity templates: readable template sources become
// ".BinaryTemplate" files and the registry file "TemplateInfo.Bin" that the
// game reads at start-up (layouts in TovrinEngine/scene/EntityTemplate.h and
// TemplateRegistry.h).
//
// A source is one JSON file per template below the source folder; its path
// without ".json" is the template's path in the registry ("Props/Crate"):
//   {
//     "class": "EntityTemplate",      template class (class factory name)
//     "guid": "8-4-4-4-12",           the template's GUID (required, unique)
//     "type": 0,                      entity type (optional: the type whose
//                                     row in the type table names the class)
//     "comment": "...",               ignored (optional)
//     "properties": { ... }           as tools/cook/JsonCooker.h reads them
//     "<key>": ...                    the class data of classes that take it
//                                     from the source (SetClassDataSource):
//                                     "recipe" of UIRecipeTemplate, "sfx"
//                                     (the definition) of SFXTemplate
//   }
// The templates are built by the engine's own classes and written by their
// own WriteTemplateData, so what the game reads back is what it would write.

#include "core/ids/GUID.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

class EntityTemplate;

struct CookedTemplate {
    std::string folder;    // "Props/Small" ("" for the root)
    std::string fileName;  // "Crate"
    GUID guid;
    uint32_t type = 0;
};

class TemplateCooker {
public:
    // Template classes whose class data comes from a source of their own
    // (mesh templates from the mesh source named by their properties)
    // register a builder; Build runs it after the properties are filled.
    // False with error refuses the source.
    using ClassDataBuilder = bool (*)(EntityTemplate& made, const std::string& sourceName, std::string& error);
    static void SetClassDataBuilder(const std::string& className, ClassDataBuilder builder);
    // Template classes whose class data is written in the source itself
    // under a key of their own (a recipe tree) register a filler; Build runs
    // it on that key's value (absent: not run). False with error refuses it.
    using ClassDataFiller = bool (*)(EntityTemplate& made, const nlohmann::ordered_json& value,
                                     const std::string& sourceName, std::string& error);
    static void SetClassDataSource(const std::string& className, const std::string& key, ClassDataFiller filler);

    // Builds the template a source (JSON text) describes. Null with Error()
    // when the source is refused. The caller deletes the template.
    EntityTemplate* Build(const std::string& jsonText, const std::string& sourceName);
    // Cooks every "*.json" below sourceRoot into outputRoot: one
    // "<path>.BinaryTemplate" per source and "TemplateInfo.Bin". Refuses
    // repeated GUIDs and paths. False with Error() at the first refusal.
    bool CookFolder(const std::string& sourceRoot, const std::string& outputRoot);
    const std::vector<CookedTemplate>& Cooked() const { return cooked_; }
    const std::string& Error() const { return error_; }

    // The bytes of a template file.
    static bool SerializeTemplate(const EntityTemplate& entityTemplate, std::vector<uint8_t>& out);
    // The bytes of "TemplateInfo.Bin": stubs in GUID order, then the folder
    // tree (nameless root; names and files in case-insensitive order).
    static std::vector<uint8_t> BuildTemplateInfo(const std::vector<CookedTemplate>& templates);
    // Replaces the file only when every byte was written; creates folders.
    static bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes);

private:
    bool Fail(const std::string& message);

    std::vector<CookedTemplate> cooked_;
    std::string error_;
};

// Registers the UI's classes and the filler of recipe templates ("recipe":
// the root recipe's properties, as tools/cook/JsonCooker.h reads them; the
// root is a UIScreenRecipe, "Children" a polymorphic list of recipes).
void RegisterUIRecipeSource();
// SFX templates: their definition from the source's "sfx".
void RegisterSFXSource();
