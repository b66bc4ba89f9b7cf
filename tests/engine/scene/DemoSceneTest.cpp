/*
 * Cooks the demo's templates and scenes from their sources and checks both ends: the bytes the
 * cooker emits and the world BinaryScene::Read makes of them. The fixture cooks the templates into
 * a scratch folder, mounts it and loads the registry from there, while each test gives its own
 * SceneCooker the uncooked template sources. One test goes on to load the cooked scene and run
 * trigger tracking on it; the others stop at the cooker's error text or at the layout of the cloud
 * map block.
 */
#include "SceneCooker.h"
#include "SceneFileTestSupport.h"
#include "TemplateCooker.h"

#include "SceneCookingClasses.h"
#include "core/files/FileSystem.h"
#include "render/scene/SceneLightmaps.h"
#include "scene/EntityManager.h"
#include "scene/EntitySet.h"
#include "scene/SceneEntity.h"
#include "scene/SceneParametersEntity.h"
#include "scene/TemplateRegistry.h"
#include "scene/TriggerEntity.h"
#include "scene/TriggerTracking.h"
#include "scene/WalkMap.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace scenetest;

namespace {

// Binary mode keeps the text byte for byte on every platform. A file that cannot be opened gives
// an empty string rather than an error.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The demo's own sources, cooked as the build cooks them and loaded as the
// game loads them.
class DemoSceneTest : public SceneTest {
protected:
    // The order matters: SceneEntity is installed before the base fixture sets up the scene, and
    // the templates must be cooked and mounted before TemplateRegistry::Load, which is given no
    // path. A failed ASSERT here makes the test body be skipped, but TearDown still runs.
    void SetUp() override
    {
        SceneEntity::Install();
        SceneTest::SetUp();
        RegisterSceneCookingClasses();
        scratch_ = folder_.Path();
        TemplateCooker templates;
        ASSERT_TRUE(templates.CookFolder(std::string(TESSARY_SOURCE_DIR) + "/data/templates", scratch_ + "/Templates"))
            << templates.Error();
        ASSERT_TRUE(FileSystem::MountDirectory("templates", (scratch_ + "/Templates").c_str()));
        TemplateRegistry::Load(true);
    }
    void TearDown() override
    {
        // Tracking is shut down first, and in every test, though only one enables it. The folder
        // is unmounted after the registry is unloaded and before folder_ deletes it, as the
        // fixture's members outlive TearDown.
        TriggerTracking::Shutdown();
        SceneTest::TearDown();
        TemplateRegistry::Unload();
        FileSystem::UnmountAll();
        gEntityManager.SetRootFactory(nullptr);
    }
    testsupport::ScratchFolder folder_;  // removed with the fixture
    std::string scratch_;
};

TEST_F(DemoSceneTest, DemoSourceCooksAndLoadsWithItsEntitiesSetTriggerAndParameterBox)
{
    SceneCooker cooker;
    ASSERT_TRUE(cooker.LoadTemplates(std::string(TESSARY_SOURCE_DIR) + "/data/templates")) << cooker.Error();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(cooker.Cook(ReadText(std::string(TESSARY_SOURCE_DIR) + "/data/scenes/Demo.json"), "Demo", bytes))
        << cooker.Error();
    // Cooking is repeatable byte for byte.
    std::vector<uint8_t> again;
    // The same cooker is used again, so state left over from the first run would show up as a
    // difference too.
    ASSERT_TRUE(cooker.Cook(ReadText(std::string(TESSARY_SOURCE_DIR) + "/data/scenes/Demo.json"), "Demo", again));
    // Equal sizes are required first, because the loop indexes both vectors by the length of one.
    ASSERT_EQ(bytes.size(), again.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], again[i]) << "byte " << i;

    BinarySceneStats stats;
    ASSERT_TRUE(BinaryScene::Read(gEntityManager, bytes.data(), uint32_t(bytes.size()), 3, 0, nullptr, &stats));
    // The cooker's count is that of its last Cook, here the repeated one of the same source.
    EXPECT_EQ(stats.entitiesCreated, cooker.GetLastEntityCount());
    EXPECT_EQ(stats.recordsSkipped, 0u);
    // The clouds' shade on the field reaches the scene environment.
    EXPECT_TRUE(stats.cloudMap);
    EXPECT_EQ(gSceneLightmaps.GetCloudMapSize(), 64u);

    Entity* crate = gEntityManager.FindEntityByName("Crate02");
    ASSERT_NE(crate, nullptr);
    EXPECT_TRUE(VectorNear(crate->GetGlobalPosition(), Vector(-3, 0, 5, 1)));
    EXPECT_NEAR(crate->GetLocalRotation().y, 30.0f, 1e-3f);
    EntitySet* props = gEntityManager.FindEntitySet("Props");
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->GetMemberCount(), 4);

    auto* walkMap = static_cast<WalkMap*>(gEntityManager.GetWalkMap());
    ASSERT_NE(walkMap, nullptr);
    EXPECT_EQ(walkMap->GetWidth(), 8u);
    EXPECT_FALSE(walkMap->IsWalkable(3, 2));
    EXPECT_TRUE(walkMap->IsWalkable(0, 0));

    // The root names the scene's parameter box.
    SceneEntity* root = SceneEntity::GetRoot();
    ASSERT_NE(root, nullptr);
    Entity* sky = gEntityManager.GetActiveSceneParamsEntity(root->GetActiveSceneParamBox());
    ASSERT_NE(sky, nullptr);
    EXPECT_STREQ(sky->GetName(), "SceneSky");

    // The crates near the origin are in the yard's trigger once tracking runs.
    auto* yard = dynamic_cast<TriggerEntity*>(gEntityManager.FindEntityByName("YardArea"));
    ASSERT_NE(yard, nullptr);
    TriggerTracking::Enable();
    // The crates were loaded before tracking was enabled, so they are put through FinishEntityInit
    // by hand. ProcessPending then works off what is waiting, and two of the three turn out to lie
    // inside the yard.
    for (const char* name : {"Crate01", "Crate02", "Crate03"})
        gEntityManager.FinishEntityInit(gEntityManager.FindEntityByName(name));
    TriggerTracking::ProcessPending();
    EXPECT_EQ(yard->GetInsideList().Count(), 2);
}

TEST_F(DemoSceneTest, CookerRefusesWhatItCannotPlace)
{
    // One cooker serves all cases, so each failure must replace the message of the one before and
    // leave the templates usable.
    SceneCooker cooker;
    ASSERT_TRUE(cooker.LoadTemplates(std::string(TESSARY_SOURCE_DIR) + "/data/templates"));
    struct Case {
        const char* source;
        const char* message;
    };
    // Rows and clouds are numbered from 0 in the messages, so "row 1" is the second row. The size
    // 4294967360 is 2^32 + 64: cut to 32 bits it would become 64, a valid size, so it must be
    // checked before it is narrowed.
    const Case cases[] = {
        {R"({"entities": [{"template": "No/Such"}]})", "unknown template \"No/Such\""},
        {R"({"entities": [{"template": "Props/Crate", "where": 1}]})", "unknown key \"where\""},
        {R"({"sets": [{"Name": "S", "Entities": ["Ghost"]}]})", "no entity \"Ghost\""},
        {R"({"walk map": {"rows": ["..", "."]}})", "row 1 is not 2 cells"},
        {R"({"walk map": {"rows": [".x"]}})", "has 'x'"},
        {R"({"scenery": 1})", "unknown key \"scenery\""},
        {R"({"cloud map": {"size": 48, "rectangle": [0, 0, 1, 1]}})", "\"size\" must be a power of two"},
        {R"({"cloud map": {"size": 4294967360, "rectangle": [0, 0, 1, 1]}})", "\"size\" must be a power of two"},
        {R"({"cloud map": {"size": 8, "rectangle": [0, 0, -1, 1]}})", "min below max"},
        {R"({"cloud map": {"size": 8, "rectangle": [0, 0, 1, 1], "clouds": [{"at": [0, 0], "shade": 0.5}]}})",
         "cloud 0: \"radius\" must be a positive number"},
        {R"({"cloud map": {"size": 8, "rectangle": [0, 0, 1, 1], "clouds": [{"at": [0], "radius": 1}]}})",
         "cloud 0 needs \"at\": [x, z]"},
        {R"({"cloud map": {"size": 8, "rectangle": [0, 0, 1, 1], "clear": 2}})", "\"clear\" must be a brightness"},
        {R"({"cloud map": {"size": 8, "rectangle": [0, 0, 1, 1], "haze": 1}})", "unknown key \"haze\""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(cooker.Cook(c.source, "Bad", bytes)) << c.source;
        EXPECT_NE(cooker.Error().find(c.message), std::string::npos) << cooker.Error();
    }
}

// The cooked block, last in the file: texel (column i, row j) lies over x
// and z at (i + 0.5) and (j + 0.5) sixteenths of the rectangle's sides; a
// cloud darkens it towards its shade, and every mip level averages 2 x 2.
TEST_F(DemoSceneTest, CloudMapIsDrawnFromItsCloudsOverItsRectangle)
{
    SceneCooker cooker;
    ASSERT_TRUE(cooker.LoadTemplates(std::string(TESSARY_SOURCE_DIR) + "/data/templates"));
    // Texels lie 10 units apart, the first at (5, 105); the cloud sits on column 1, row 0.
    const char* source = R"({"cloud map": {"size": 4, "rectangle": [0, 100, 40, 140], "clear": 0.8,
                             "clouds": [{"at": [15, 105], "radius": 8, "shade": 0.25}]}})";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(cooker.Cook(source, "Cloudy", bytes)) << cooker.Error();
    const uint32_t texelCount = uint32_t(SceneLightmaps::CloudMapBytes(4));
    // Guards the pointer arithmetic below, which finds the block by counting back from the end of
    // the file: 24 header bytes and 16 + 4 + 1 = 21 texels.
    ASSERT_GT(bytes.size(), 24u + texelCount);
    const uint8_t* block = bytes.data() + bytes.size() - 24 - texelCount;
    uint32_t header[2];
    float rectangle[4];
    // Copied out because the block may start at an address not aligned for words or floats.
    std::memcpy(header, block, 8);
    std::memcpy(rectangle, block + 8, 16);
    EXPECT_EQ(header[0], 4u);
    EXPECT_EQ(header[1], texelCount);
    EXPECT_EQ(rectangle[0], 0.0f);
    EXPECT_EQ(rectangle[1], 100.0f);
    EXPECT_EQ(rectangle[2], 40.0f);
    EXPECT_EQ(rectangle[3], 140.0f);
    const uint8_t* texels = block + 24;
    const int clear = 204;  // 0.8 of 255
    const int shaded = 51;  // 0.8 x 0.25 at the cloud's centre
    // Texels are stored row by row, so the index is row * 4 + column. The radius of 8 is less than
    // the 10 units between neighbours, so only this one texel is darkened.
    EXPECT_EQ(texels[1], shaded) << "column 1, row 0: under the cloud";
    EXPECT_EQ(texels[0], clear) << "column 0, row 0: 10 units off";
    EXPECT_EQ(texels[4], clear) << "column 0, row 1";
    EXPECT_EQ(texels[15], clear) << "column 3, row 3";
    // Level 1 (2 x 2) then level 2 (1 x 1): the averages of the level above.
    EXPECT_NEAR(texels[16], (3 * 0.8 + 0.2) / 4 * 255, 1.0);
    EXPECT_EQ(texels[17], clear);
    // Level 2 is the single texel at 20, the average of all sixteen: 12.2 / 16 = 0.7625, about
    // 194.4 of 255.
    EXPECT_NEAR(texels[20], (15 * 0.8 + 0.2) / 16 * 255, 1.0);

    // A scene without one ends after its sequence length.
    std::vector<uint8_t> plain;
    ASSERT_TRUE(cooker.Cook("{}", "Clear", plain));
    // The block is the only difference between the two files, 24 + 21 = 45 bytes.
    EXPECT_EQ(bytes.size(), plain.size() + 24 + texelCount);
}

}  // namespace
