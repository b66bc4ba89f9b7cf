// cook_scenes: cooks the readable scene sources of a folder into the binary
// scenes of the cooked data tree (see SceneCooker.h for the source form).

#include "SceneCooker.h"
#include "SceneCookingClasses.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage = "usage: cook_scenes --templates TEMPLATE_SOURCE_FOLDER SCENE_SOURCE_FOLDER OUTPUT_FOLDER\n"
                           "  Cooks every SCENE_SOURCE_FOLDER/<name>.json into OUTPUT_FOLDER/<name>.BinaryScene;\n"
                           "  entities name their templates by the paths of the template sources.\n";

}  // namespace

int main(int argc, char** argv)
{
    RegisterSceneCookingClasses();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 5 || std::strcmp(argv[1], "--templates") != 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    SceneCooker cooker;
    if (!cooker.LoadTemplates(argv[2]) || !cooker.CookFolder(argv[3], argv[4])) {
        std::fprintf(stderr, "cook_scenes: %s\n", cooker.Error().c_str());
        return 1;
    }
    std::printf("cook_scenes: scenes cooked into %s\n", argv[4]);
    return 0;
}
