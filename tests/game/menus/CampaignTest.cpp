// The campaign as the game's own data lays it out: every level of every
// chain of the level list has its area and flag on the menu scene's map and
// a scene that plays it as a mission, and the mission selector finds them
// all; and the page the menus open on after each kind of level end.

// GCC's inlining of nlohmann::json's value() sees null pointers that its
// type checks rule out.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include "MenuTestSupport.h"

#include "game/menus/MissionSelector.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

using namespace menustest;

namespace {

std::string ReadData(const std::string& path)
{
    std::ifstream in(std::string(TESSARY_SOURCE_DATA) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

nlohmann::json ReadJson(const std::string& path)
{
    const std::string text = ReadData(path);
    EXPECT_FALSE(text.empty()) << path << " cannot be read";
    return text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text);
}

// The menu scene's entities by name: their templates.
std::map<std::string, std::string> MenuSceneEntities()
{
    std::map<std::string, std::string> entities;
    const nlohmann::json scene = ReadJson("scenes/MainMenu.json");
    for (const auto& entity : scene["entities"])
        entities[entity["properties"].value("Name", "")] = entity.value("template", "");
    return entities;
}

// A host whose map holds exactly the menu scene's entities.
class MenuSceneHost : public FakeHost {
public:
    bool FindMissionPlace(const char* area, const char* flag, Vector& position) override
    {
        const auto a = entities.find(area);
        if (a == entities.end() || a->second.rfind("Meshes/", 0) != 0 || !entities.count(flag)) {
            notFound.push_back(area);
            return false;
        }
        position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        return true;
    }
    std::map<std::string, std::string> entities = MenuSceneEntities();
    std::vector<std::string> notFound;
};

TEST(CampaignDataTest, EveryLevelHasItsPlaceOnTheMenuMapAndAMissionScene)
{
    const std::map<std::string, std::string> map = MenuSceneEntities();
    const nlohmann::json source = ReadJson("gameplay/SinglePlayerLevelsList.json");
    const nlohmann::json& list = source["properties"];
    const auto& chains = list["LevelChains"];
    ASSERT_GE(chains.size(), 2u) << "the campaign and the commander trials";
    EXPECT_EQ(chains[0]["Levels"][0]["Scene"], "DemoMission") << "the convoy road is the campaign's first mission";
    EXPECT_GE(chains[1]["Levels"].size(), 2u) << "at least two commander trials";
    std::vector<nlohmann::json> levels;
    for (size_t c = 0; c < chains.size(); ++c) {
        const auto& chain = chains[c]["Levels"];
        for (size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(chain[i]["LevelNumber"], i + 1) << "chain " << c << " level " << i;
            levels.push_back(chain[i]);
        }
    }
    for (const auto& arena : list["EndlessLevels"])
        levels.push_back(arena);
    for (const auto& level : levels) {
        const std::string scene = level["Scene"];
        const auto area = map.find(level["Area"]);
        ASSERT_NE(area, map.end()) << scene << ": the menu scene has no area " << level["Area"];
        EXPECT_EQ(area->second.rfind("Meshes/", 0), 0u) << scene << ": its area is no mesh";
        EXPECT_TRUE(map.count(level["Flag"])) << scene << ": the menu scene has no flag " << level["Flag"];
        // The level's scene plays it: level parameters, a start and the end panels.
        const nlohmann::json data = ReadJson("scenes/" + scene + ".json");
        bool params = false;
        for (const auto& entity : data["entities"])
            params = params || entity.value("template", "") == "iPHONE/GAMEPLAY/LevelParams";
        EXPECT_TRUE(params) << scene << " has no level parameters";
        std::map<std::string, std::string> sequences;
        for (const auto& sequence : data["sequences"])
            sequences[sequence["Name"]] = sequence.dump();
        EXPECT_TRUE(sequences.count("Start")) << scene;
        if (level == list["EndlessLevels"][0])
            continue;
        EXPECT_NE(sequences["Win"].find("SequenceActionShowWinPanel"), std::string::npos) << scene;
        EXPECT_NE(sequences["Lost"].find("SequenceActionShowLostPanel"), std::string::npos) << scene;
    }
}

// The cooked level list on the menu scene's map: the campaign's and the
// trials' pages mark every level, nothing is missing.
TEST_F(MenusTest, TheCampaignAndTrialsPagesMarkEveryLevelOfTheirChain)
{
    std::unique_ptr<LevelsList> game = gameplaytest::Cook<LevelsList>(ReadData("gameplay/SinglePlayerLevelsList.json"));
    ASSERT_NE(game, nullptr);
    gLevelsList = game.get();
    MenuSceneHost host;
    MenuRoot* root = new MenuRoot(host, screen_);
    screen_->AddChild(root);
    host.root = root;
    for (uint32_t chain = 0; chain < 2; ++chain) {
        session_.SetCurrentLevelChain(chain);
        root->GetMissionSelector()->InitMap(game->GetChain(chain), game->GetLevelCount(chain));
        EXPECT_EQ(root->GetMissionSelector()->GetEntryCount(), int(game->GetLevelCount(chain))) << "chain " << chain;
        EXPECT_EQ(root->GetMissionSelector()->GetSegmentCount(), int(game->GetLevelCount(chain)) - 1);
    }
    EXPECT_TRUE(host.notFound.empty()) << host.notFound.front();
    session_.SetCurrentLevelChain(0);
    gLevelsList = levels_.get();
}

// Where the menus open after a level: a won level's page, or the page its
// exit asked (the in-game menu's exit writes the same numbers).
TEST(MenuReturnTest, EachKindOfLevelEndOpensItsPage)
{
    const struct {
        const char* what;
        WonLevel won;
        int mode;
    } wins[] = {
        {"campaign mission 1 of 4", {false, 0, false, 0, 1, 4}, 4},
        {"campaign mission 3 of 4", {false, 0, false, 0, 3, 4}, 4},
        {"the campaign's last mission", {false, 0, false, 0, 4, 4}, 11},
        {"a commander trial", {false, 0, true, 1, 1, 2}, 7},
        {"the last commander trial", {false, 0, true, 1, 2, 2}, 7},
        {"the first arena", {true, 1, false, 0, 0, 4}, 5},
        {"the second arena", {true, 2, false, 0, 0, 4}, 6},
    };
    for (const auto& w : wins)
        EXPECT_EQ(MenuModeForReturnPage(ReturnPageForWonLevel(w.won)), w.mode) << w.what;
    // Exits: 2 campaign, 3 and 4 the arenas, 5 the trials; anything else, as
    // a first launch, the logo.
    const struct {
        uint32_t page;
        int mode;
    } pages[] = {{0, 10}, {1, 10}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {6, 11}, {7, 10}};
    for (const auto& p : pages)
        EXPECT_EQ(MenuModeForReturnPage(p.page), p.mode) << p.page;
}

}  // namespace
