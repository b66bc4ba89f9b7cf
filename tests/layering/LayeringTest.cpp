// The layering rules of TovrinEngine/README.md as the layering check applies
// them: the table parses, every kind of forbidden include in the fixture tree
// is reported (and nothing it may include), and malformed tables are refused.

#include "LayeringRules.h"

#include <gtest/gtest.h>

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
        {"core", "TovrinEngine/core", 1},       {"render", "TovrinEngine/render", 2},
        {"scene", "TovrinEngine/scene", 3},     {"ui", "TovrinEngine/ui", 4},
        {"sound", "TovrinEngine/sound", 4},     {"sequences", "TovrinEngine/sequences", 4},
        {"net", "TovrinEngine/net", 4},         {"script", "TovrinEngine/script", 4},
        {"Engine", "TovrinEngine/Engine", 5},   {"game", "game", 6},
        {"platform", "platform", 0},            {"publisher_sdk", "publisher_sdk", 0},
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
        EXPECT_EQ(mayUseSdk, module.name == "game" || module.name == "publisher_sdk") << module.name;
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
        {"TovrinEngine/scene/UpwardInclude.cpp", 7, "Engine/Game.h"},          // a higher layer
        {"TovrinEngine/scene/UpwardInclude.cpp", 8, "sound/SoundService.h"},   // a higher layer
        {"TovrinEngine/sound/PeerInclude.h", 4, "ui/UIScreen.h"},               // the same layer
        {"TovrinEngine/core/BesideInclude.cpp", 3, "platform/gl/GLView.h"},     // beside, not named
        {"TovrinEngine/core/BesideInclude.cpp", 4, "../render/GLApi.h"},        // climbs out
        {"publisher_sdk/core/EngineInclude.cpp", 5, "scene/Entity.h"},          // the SDK on the engine
        {"platform/gl/PlatformInclude.cpp", 3, "render/GLApi.h"},               // the platform on the renderer
    };
    EXPECT_EQ(found, expected);
}

TEST_F(LayeringTest, ReasonNamesBothModules)
{
    const std::vector<LayeringViolation> violations =
        rules_.CheckText("TovrinEngine/scene/Mover.cpp", "#include \"Engine/Game.h\"\n");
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
        {"<!-- layers -->\n| layer | module | folder |\n|---|---|---|\n| top | core | TovrinEngine/core |\n<!-- /layers -->",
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

} // namespace
