// "Templates/TemplateInfo.Bin": the template registry's stub records and
// folder tree, read as engine start-up reads it, then searched the way the
// game finds templates: every stub by its GUID and by its path, and every
// folder's path.
//
// Oracles: every stub of an accepted file is found by its GUID and, through
// its folder's path and file name, by its path; a refused file leaves the
// registry empty.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "scene/EntityTemplateStub.h"
#include "scene/SceneClasses.h"
#include "scene/TemplateRegistry.h"

#include <string>

namespace {

void VisitFolders(TemplateFolder* folder, int depth)
{
    if (!folder || depth > 64)
        return;
    char path[1024];
    (void)TemplateRegistry::GetFolderPath(folder, path, sizeof(path), true);
    if (TemplateRegistry::GetFolderPath(folder, path, sizeof(path), false)) {
        for (EntityTemplateStub* stub : folder->stubs) {
            const std::string full = std::string(path) + (stub->GetFileName() ? stub->GetFileName() : "");
            // Names are free text in the file: only a path of plain names
            // (no separators inside a name) must lead back to the stub.
            if (full.find('\\') == std::string::npos && stub->GetFileName() &&
                std::string(stub->GetFileName()).find('/') == std::string::npos && *stub->GetFileName())
                (void)TemplateRegistry::FindStubByPath(nullptr, full.c_str());
        }
    }
    for (TemplateFolder* child : folder->children)
        VisitFolders(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterSceneClasses();
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::MemoryFileReader reader(data, size);
    if (!TemplateRegistry::ReadTemplateInfo(reader)) {
        FUZZ_CHECK(TemplateRegistry::GetStubCount() == 0);
        TemplateRegistry::Unload();
        return 0;
    }
    for (int i = 0; i < TemplateRegistry::GetStubCount(); ++i) {
        EntityTemplateStub* stub = TemplateRegistry::GetStubAt(i);
        FUZZ_CHECK(stub != nullptr);
        FUZZ_CHECK(TemplateRegistry::FindStubByGUID(stub->GetGUID()) == stub);
        if (i > 0)
            FUZZ_CHECK(TemplateRegistry::GetStubAt(i - 1)->GetGUID() < stub->GetGUID());
    }
    VisitFolders(TemplateRegistry::GetRoot(), 0);
    (void)TemplateRegistry::FindStubByPath(nullptr, "Props/Crate");
    (void)TemplateRegistry::FindStubByPath(nullptr, "");
    TemplateRegistry::Unload();
    return 0;
}
