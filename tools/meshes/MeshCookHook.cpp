// Registers the mesh sources with the template cooker: a "MeshTemplate"
// source gets its geometry and hierarchy from the mesh source its "Imported
// from file" names. cook_templates installs it at start-up.

#include "MeshSource.h"

#include "TemplateCooker.h"
#include "scene/mesh/MeshTemplate.h"

namespace {

bool BuildClassData(EntityTemplate& made, const std::string& sourceName, std::string& error)
{
    auto* meshTemplate = dynamic_cast<MeshTemplateSchema*>(&made);
    return !meshTemplate || BuildMeshTemplateClassData(*meshTemplate, sourceName, error);
}

}  // namespace

void RegisterMeshTemplateCooking()
{
    TemplateCooker::SetClassDataBuilder("MeshTemplate", &BuildClassData);
}
