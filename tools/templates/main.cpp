// cook_templates: cooks the readable template sources of a folder into the
// template files and "TemplateInfo.Bin" of the cooked data tree.

#include "MeshSource.h"
#include "TemplateClasses.h"
#include "TemplateCooker.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    RegisterTemplateCookingClasses();
    RegisterMeshTemplateCooking();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: cook_templates SOURCE_FOLDER OUTPUT_FOLDER\n"
                  "  Cooks every SOURCE_FOLDER/<path>.json into OUTPUT_FOLDER/<path>.BinaryTemplate\n"
                  "  and writes OUTPUT_FOLDER/TemplateInfo.Bin (see tools/templates/TemplateCooker.h).");
        return 0;
    }
    if (argc != 3) {
        std::fputs("usage: cook_templates SOURCE_FOLDER OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    TemplateCooker cooker;
    if (!cooker.CookFolder(argv[1], argv[2])) {
        std::fprintf(stderr, "cook_templates: %s\n", cooker.Error().c_str());
        return 1;
    }
    std::printf("cook_templates: %zu templates cooked into %s\n", cooker.Cooked().size(), argv[2]);
    return 0;
}
