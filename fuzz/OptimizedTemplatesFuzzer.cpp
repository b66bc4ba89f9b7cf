// Optimised-template files ("<scene>.opt" in "scenes"): version, count and
// back-to-back template records (GUID, type, solid properties, class data)
// that a scene adds to the registry, read as a scene switch reads them, then
// released as the next switch releases them.
//
// Oracle: every template the file added is found by its GUID.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "core/files/FileSystem.h"
#include "scene/EntityTemplateStub.h"
#include "scene/SceneClasses.h"
#include "scene/TemplateRegistry.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterSceneClasses();
    fuzzsupport::StartQuietEngine();
    FileSystem::MountDirectory("scenes", fuzzsupport::ScratchFolder().c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_CHECK(fuzzsupport::WriteHostFile(fuzzsupport::ScratchFolder() + "/Fuzz.opt", data, size));
    TemplateRegistry::LoadOptimizedTemplates("Fuzz", "scenes");
    for (int i = 0; i < TemplateRegistry::GetStubCount(); ++i) {
        EntityTemplateStub* stub = TemplateRegistry::GetStubAt(i);
        FUZZ_CHECK(TemplateRegistry::FindStubByGUID(stub->GetGUID()) == stub);
        (void)TemplateRegistry::FindTemplateByGUID(stub->GetGUID(), TEMPLATELOAD_FIND);
    }
    TemplateRegistry::ReleaseAllTemplates();
    FUZZ_CHECK(TemplateRegistry::GetStubCount() == 0);
    return 0;
}
