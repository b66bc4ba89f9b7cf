// The shader definition file "Common/Shaders/Shaders.DefBin": magic, stamp,
// and one sized record per shader family, read as the shader manager reads
// it, then used the way the renderer uses the families: option strings made
// of the family's own option names (and unknown ones) become variant names,
// and the variant names become define lists.
//
// Oracles: accepted families and their options are in the sorted order the
// lookups rely on, and every option is found by its own name.

#include "common/FuzzSupport.h"

#include "core/CoreClasses.h"
#include "render/RenderFormatClasses.h"
#include "render/shaders/ShaderDefinitionFile.h"
#include "render/shaders/ShaderDefinitions.h"

#include <cstring>
#include <string>
#include <strings.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterCoreClasses();
    RegisterRenderFormatClasses();
    fuzzsupport::StartQuietEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::MemoryFileReader reader(data, size);
    uint64_t stamp = 0;
    DynArray<ShaderFamily*> families;
    if (!ReadShaderDefinitions(reader, stamp, families)) {
        FUZZ_CHECK(families.IsEmpty());
        return 0;
    }
    for (int f = 0; f < families.Count(); ++f) {
        ShaderFamily& family = *families[f];
        if (f > 0)
            FUZZ_CHECK(strcasecmp(families[f - 1]->GetName(), family.GetName()) < 0);
        std::string all;
        std::string every_other;
        for (int o = 0; o < family.GetOptionCount(); ++o) {
            const char* name = family.GetOption(o).GetName();
            if (o > 0)
                FUZZ_CHECK(strcasecmp(family.GetOption(o - 1).GetName(), name) < 0);
            if (o < ShaderFamily::kMaxOptions)
                FUZZ_CHECK(family.FindOption(name) == o);
            all += std::string(name) + " ";
            if (o % 2)
                every_other += std::string(name) + ",";
        }
        const std::string strings[] = {"", all, every_other + "UNKNOWN_OPTION", all + all};
        for (const std::string& options : strings) {
            const char* vertexName = nullptr;
            const char* pixelName = nullptr;
            family.GetVariantNames(options.c_str(), vertexName, pixelName);
            FUZZ_CHECK(vertexName && pixelName);
            for (const char* name : {vertexName, pixelName}) {
                const char* slash = std::strchr(name, '/');
                DynArray<ShaderDefineName> defines;
                (void)family.GetDefines(slash ? slash + 1 : name, defines);
            }
        }
    }
    for (ShaderFamily* family : families)
        delete family;
    return 0;
}
