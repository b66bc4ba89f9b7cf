// The layering rules of TovrinEngine/README.md as the layering check applies
// them: the table parses, every kind of forbidden include in the fixture tree
// is reported (and nothing it may include), and malformed tables are refused.
// Also: the top-level README's layout table matches the tree.

#include "LayeringRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LayeringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(rules_.Parse(ReadFile(TESSARY_SOURCE_DIR "/TovrinEngine/README.md"), error)) << error;
    }
    LayeringRules rules_;
};

TEST_F(LayeringTest, ReadmeTableHoldsTheLayers)
{
    const std::tuple<const char*, const char*, int> expected[] = {
        {"core", "TovrinEngine/core", 1},     {"render", "TovrinEngine/render", 2},
        {"scene", "TovrinEngine/scene", 3},   {"ui", "TovrinEngine/ui", 4},
        {"sound", "TovrinEngine/sound", 4},   {"sequences", "TovrinEngine/sequences", 4},
        {"net", "TovrinEngine/net", 4},       {"script", "TovrinEngine/script", 4},
        {"Engine", "TovrinEngine/Engine", 5}, {"game", "game", 6},
        {"platform", "platform", 0},          {"publisher_sdk", "publisher_sdk", 0},
    };
    for (const auto& [name, folder, layer] : expected) {
        const LayeringModule* module = rules_.FindByName(name);
        ASSERT_NE(module, nullptr) << name;
        EXPECT_EQ(module->folder, folder) << name;
        EXPECT_EQ(module->layer, layer) << name;
    }
    // The publisher SDK stands beside the engine on the core and the platform,
    // and only the game uses it.
    const LayeringModule& sdk = *rules_.FindByName("publisher_sdk");
    for (const LayeringModule& module : rules_.Modules()) {
        const bool mayUseSdk = rules_.MayInclude(module, sdk);
        // (tools: the SDK's own command-line front end, lumeret.)
        EXPECT_EQ(mayUseSdk, module.name == "game" || module.name == "publisher_sdk" || module.name == "tools")
            << module.name;
        if (module.name != "core" && module.name != "platform" && module.name != "publisher_sdk") {
            EXPECT_FALSE(rules_.MayInclude(sdk, module)) << module.name;
        }
    }
}

TEST_F(LayeringTest, FixtureTreeReportsEveryForbiddenInclude)
{
    std::set<std::tuple<std::string, int, std::string>> found;
    for (const LayeringViolation& violation : rules_.Check(TESSARY_SOURCE_DIR "/tests/layering/fixtures"))
        found.insert({violation.file, violation.line, violation.include});
    const std::set<std::tuple<std::string, int, std::string>> expected = {
        {"TovrinEngine/scene/UpwardInclude.cpp", 7, "Engine/loop/Game.h"},    // a higher layer
        {"TovrinEngine/scene/UpwardInclude.cpp", 8, "sound/SoundService.h"},  // a higher layer
        {"TovrinEngine/sound/PeerInclude.h", 4, "ui/UIScreen.h"},             // the same layer
        {"TovrinEngine/core/BesideInclude.cpp", 3, "platform/gl/GLView.h"},   // beside, not named
        {"TovrinEngine/core/BesideInclude.cpp", 4, "../render/GLApi.h"},      // climbs out
        {"publisher_sdk/core/EngineInclude.cpp", 5, "scene/Entity.h"},        // the SDK on the engine
        {"platform/gl/PlatformInclude.cpp", 3, "render/GLApi.h"},             // the platform on the renderer
    };
    EXPECT_EQ(found, expected);
}

TEST_F(LayeringTest, ReasonNamesBothModules)
{
    const std::vector<LayeringViolation> violations =
        rules_.CheckText("TovrinEngine/scene/Mover.cpp", "#include \"Engine/loop/Game.h\"\n");
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0].line, 1);
    EXPECT_EQ(violations[0].reason, "scene may not include Engine (a higher layer)");
}

TEST(LayeringRulesTest, MalformedTablesAreRefused)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"no table at all", "no layer table"},
        {"<!-- layers -->\n| layer | module | folder | also |\n|---|---|---|---|\n<!-- /layers -->", "has no rows"},
        {"<!-- layers -->\n| layer | module | folder |\n|---|---|---|\n| top | core | TovrinEngine/core |\n<!-- "
         "/layers -->",
         "neither a number"},
        {"<!-- layers -->\n| layer | module | folder | also |\n|---|---|---|---|\n| 1 | core | c | platform |\n"
         "<!-- /layers -->",
         "which is no module"},
        {"<!-- layers -->\n| layer | module | folder |\n|---|---|---|\n| 1 | core | c |\n| 2 | core | d |\n"
         "<!-- /layers -->",
         "a module twice"},
    };
    for (const auto& c : cases) {
        LayeringRules rules;
        std::string error;
        EXPECT_FALSE(rules.Parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The folders the first column of README.md's "## Layout" table names. A
// cell may name several ("`TovrinEngine/ui`, `net`"): a bare name is a
// sibling of the cell's first folder.
std::set<std::string> LayoutTableFolders(const std::string& readme)
{
    std::set<std::string> folders;
    const size_t start = readme.find("\n## Layout\n");
    if (start == std::string::npos)
        return folders;
    const size_t end = readme.find("\n## ", start + 1);
    std::istringstream lines(readme.substr(start, end - start));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("| `", 0) != 0)
            continue;
        const std::string cell = line.substr(2, line.find(" |", 2) - 2);
        std::string parent;
        for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', cell.find('`', at + 1) + 1)) {
            std::string name = cell.substr(at + 1, cell.find('`', at + 1) - at - 1);
            if (!name.empty() && name.back() == '/')
                name.pop_back();
            if (parent.empty() && name.find('/') != std::string::npos)
                parent = name.substr(0, name.rfind('/') + 1);
            if (name.find('/') == std::string::npos && !parent.empty())
                name = parent + name;
            folders.insert(name);
        }
    }
    return folders;
}

// Every source folder of the top level and every engine module is in the
// layout table, and every folder the table names exists.
TEST(LayoutTableTest, ReadmeLayoutTableMatchesTheTree)
{
    namespace fs = std::filesystem;
    const fs::path root(TESSARY_SOURCE_DIR);
    const std::set<std::string> named = LayoutTableFolders(ReadFile((root / "README.md").string()));
    ASSERT_FALSE(named.empty()) << "README.md has no layout table";
    for (const std::string& folder : named)
        EXPECT_TRUE(fs::is_directory(root / folder)) << "the layout table names " << folder << ", which is no folder";
    auto isSourceFolder = [](const fs::path& folder) {
        return fs::exists(folder / "CMakeLists.txt") || fs::exists(folder / "README.md");
    };
    for (const char* parent : {"", "TovrinEngine/"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(root / parent)) {
            const std::string folder = parent + entry.path().filename().string();
            if (entry.is_directory() && isSourceFolder(entry.path())) {
                EXPECT_TRUE(named.count(folder)) << folder << " is missing from the layout table";
            }
        }
    }
}

}  // namespace
