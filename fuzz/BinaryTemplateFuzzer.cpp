// Template files (".BinaryTemplate"): GUID, entity type, the template's
// properties in the solid form and the kind's own class data, read into a
// template of the class the type table names for the file's type - every
// template kind of the engine is linked in - as a template loads on first
// use. The UI's recipe templates carry a recipe tree as class data; SFX
// templates their effect definition (element list by class name) after
// their properties.
//
// Oracle: an accepted template written back with the cook tool's writer and
// read into a fresh template of its type gives the same file again.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "core/files/MemoryStreams.h"
#include "scene/EntityTemplate.h"
#include "scene/EntityTemplateStub.h"
#include "scene/SceneClasses.h"
#include "scene/sfx/SFXClasses.h"
#include "scene/sfx/SFXEffects.h"
#include "ui/UIClasses.h"
#include "ui/UIRecipe.h"

#include <cstring>
#include <string>

namespace {

std::string TemplateFile(const EntityTemplate& entityTemplate)
{
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    FUZZ_CHECK(entityTemplate.WriteTemplateData(writer));
    return std::string(reinterpret_cast<const char*>(stream->GetData()), stream->GetLength());
}

void Release(EntityTemplate* entityTemplate)
{
    entityTemplate->AddReference();
    entityTemplate->ReleaseReference();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterSceneClasses();
    RegisterSFXClasses();
    fuzzsupport::StartQuietEngine();
    RegisterUIClasses();
    SFXEffects::Install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t type = 0;
    if (size >= 20)
        std::memcpy(&type, data + 16, 4);
    EntityTemplate* entityTemplate = CreateTemplateOfType(type, "Fuzz/Template");
    if (!entityTemplate)
        return 0;
    fuzzsupport::MemoryFileReader reader(data, size);
    if (entityTemplate->ReadTemplateData(reader)) {
        const std::string written = TemplateFile(*entityTemplate);
        EntityTemplate* copy = CreateTemplateOfType(type, "Fuzz/Copy");
        FUZZ_CHECK(copy != nullptr);
        fuzzsupport::MemoryFileReader again(reinterpret_cast<const uint8_t*>(written.data()), written.size());
        FUZZ_CHECK(copy->ReadTemplateData(again));
        FUZZ_CHECK(TemplateFile(*copy) == written);
        Release(copy);
    }
    Release(entityTemplate);
    return 0;
}
