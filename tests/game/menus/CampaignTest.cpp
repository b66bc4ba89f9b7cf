// The campaign as the game's own data lays it out: every level of every
// chain of the level list has its area and flag on the menu scene's map and
// a scene that plays it as a mission, and the mission selector finds them
// all; the page the menus open on after each kind of level end; and the
// shipped levels' mission actions: every family in use in its role, and
// the sequences and semaphores they name there.

// GCC's inlining of nlohmann::json's value() sees null pointers that its
// type checks rule out.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include "MenuTestSupport.h"

#include "game/menus/MissionSelector.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

namespace {

// The scenes of every level the level list ships: the campaign's and the
// trials' chains and the endless arenas.
std::vector<std::string> ShippedLevelScenes()
{
    const nlohmann::json source = ReadJson("gameplay/SinglePlayerLevelsList.json");
    const nlohmann::json& list = source["properties"];
    std::vector<std::string> scenes;
    for (const auto& chain : list["LevelChains"])
        for (const auto& level : chain["Levels"])
            scenes.push_back(level["Scene"]);
    for (const auto& arena : list["EndlessLevels"])
        scenes.push_back(arena["Scene"]);
    return scenes;
}

// One use of a mission action: its scene, sequence, track and properties.
struct ActionUse {
    std::string scene;
    std::string sequence;
    nlohmann::json properties;
};

// Every action of every shipped level's scene by its class name (without
// "SequenceAction"), with the sequences each scene holds.
struct ShippedActions {
    std::multimap<std::string, ActionUse> uses;
    std::map<std::string, std::set<std::string>> sequences;

    ShippedActions()
    {
        for (const std::string& scene : ShippedLevelScenes()) {
            const nlohmann::json data = ReadJson("scenes/" + scene + ".json");
            for (const auto& sequence : data["sequences"]) {
                const std::string name = sequence["Name"];
                sequences[scene].insert(name);
                for (const auto& track : sequence["Tracks"])
                    for (const auto& action : track["Actions"]) {
                        std::string cls = action.value("class", "");
                        if (cls.rfind("SequenceAction", 0) == 0)
                            cls.erase(0, std::strlen("SequenceAction"));
                        uses.insert({cls, {scene, name, action.value("properties", nlohmann::json::object())}});
                    }
            }
        }
    }
    bool Uses(const std::string& scene, const std::string& sequence, const std::string& cls) const
    {
        const auto [first, last] = uses.equal_range(cls);
        for (auto use = first; use != last; ++use)
            if (use->second.scene == scene && (sequence.empty() || use->second.sequence == sequence))
                return true;
        return false;
    }
};

}  // namespace

// The mission action families each play their part in at least one shipped
// level, so that a family that falls out of every level is noticed; and
// the roles the levels give them (the harbour's waits, semaphores, branch
// and reveal, the gauntlet's fixed squad and money wait, the crossing's
// held squad, path and objectives, the arena's wave card) stay where they
// are.
TEST(CampaignDataTest, EveryMissionActionFamilyPlaysItsRoleInAShippedLevel)
{
    const ShippedActions shipped;
    const std::map<std::string, std::vector<std::string>> families = {
        {"waits on the player",
         {"ValidateBuyNUnits", "ValidateAndWaitForMoney", "ValidateUnitCount", "WaitForAbility",
          "ValidateAbilityPlacedOnMarker", "ValidateUnitUpgraded", "ValidateTacticalEnter", "ValidateTacticalExit",
          "ValidateOpenHQPanel", "ValidateCloseHQPanel", "ValidateEntityHp", "ValidateSquadHealth",
          "ValidateRoadConnections", "ValidateUnitSwitch", "WaitUntilTransportedSafe",
          "ValidateSupplyActiveAbilitySwitch"}},
        {"branches on a check",
         {"ValidateMoney", "ValidateAbility", "ValidateLiveTowers", "ValidateTwoGeneratorsLeft", "CheckCommanderTrial",
          "ValidateUnitCountOfType", "ValidateTowerFromSetAlive", "CheckUnitCount", "NoMoreLocalDecoys",
          "ConditionalSequence", "CheckGlobalSemaphore"}},
        {"semaphores between tracks",
         {"RaiseSemaphore", "WaitForSemaphore", "RaiseGlobalSemaphore", "WaitForGlobalSemaphore",
          "IncreaseGlobalCountingSemaphore", "WaitForGlobalCountingSemaphoreToReach"}},
        {"HUD buttons",
         {"BlinkButtonHQ", "BlinkButtonTactical", "BlinkButtonUpgrade", "BlinkButtonRepair", "BlinkButtonSmoke",
          "BlinkButtonAirstrike", "BlinkSpeedUp", "BlinkUnits", "EnableButtonRepair", "EnableButtonDecoy",
          "EnableButtonAirstrike", "EnableButtonTactical", "EnableButtonHQ", "DisableButtonTactical",
          "DisableButtonHQ"}},
        {"interface and panels",
         {"ShowInterface", "HideInterface", "OpenHQPanel", "OpenHQPanelWithBlockedCloseButton", "CloseHQPanel",
          "OpenInfoPanel", "OpenWavePanel", "ShowCheckpointDescriptions", "ShowTowerDropVisuals", "ShowEta"}},
        {"road path", {"ShowPath", "HidePath"}},
        {"hints, speech and intro",
         {"ShowHint", "HideHint", "ShowScreenText", "StaticTacticalHint", "PlaySpeech", "ShowIntro"}},
        {"objective markers",
         {"PlaceTacticalMarker", "RemoveTacticalMarker", "AddObjectiveMarker", "RemoveObjectiveMarker",
          "ShowObjectiveMarkers", "HideObjectiveMarkers", "ObjectiveNoUnitLost"}},
        {"screen effects", {"Fade", "HideFade", "Quake", "ActivateFse", "BlinkEntity"}},
        {"camera",
         {"CameraGoToPosition", "CameraGoToSquadPosition", "CameraGoToTransporterPosition", "StartFollowSquad",
          "EnterTactical", "EnterBattle"}},
        {"game flow",
         {"GameplayStop", "GameplayStart", "StopGame", "StartGame", "SaveGame", "SetTimeLimit", "ShowWinPanel",
          "ShowLostPanel"}},
        {"squad held and sent on", {"SquadStop", "SquadStart", "MoveSquadToFlag"}},
        {"ability and HQ blocking",
         {"BlockAbility", "BlockBuy", "UnblockBuy", "BlockSell", "UnblockSell", "BlockUpgrade", "UnblockUpgrade",
          "BlockInput", "UnblockInput"}},
    };
    for (const auto& [family, classes] : families) {
        size_t used = 0;
        for (const std::string& cls : classes)
            used += shipped.uses.count(cls);
        EXPECT_GT(used, 0u) << "no shipped level uses the family \"" << family << "\"";
    }

    struct Role {
        const char* scene;
        const char* sequence;  // empty: any of the scene's
        const char* action;
    };
    const Role roles[] = {
        {"Harbour", "Start", "ValidateOpenHQPanel"},
        {"Harbour", "Start", "SaveGame"},
        {"Harbour", "Start", "RaiseSemaphore"},
        {"Harbour", "Start", "WaitForSemaphore"},
        {"Harbour", "Start", "CameraGoToPosition"},
        {"Harbour", "CraneCheck", "CheckGlobalSemaphore"},
        {"Harbour", "CraneCheck", "CheckUnitCount"},
        {"Harbour", "Start", "BlinkEntity"},
        {"Trial01", "Start", "BlockBuy"},
        {"Trial01", "Start", "ValidateAndWaitForMoney"},
        {"Trial01", "Start", "ValidateAbility"},
        {"Trial02", "Start", "SquadStop"},
        {"Trial02", "Start", "SquadStart"},
        {"Trial02", "Start", "ShowPath"},
        {"Trial02", "Start", "ValidateLiveTowers"},
        {"Trial02", "Start", "ObjectiveNoUnitLost"},
        {"DemoArena", "NextWave", "OpenWavePanel"},
    };
    for (const Role& role : roles)
        EXPECT_TRUE(shipped.Uses(role.scene, role.sequence, role.action))
            << role.scene << " no longer uses " << role.action << " in \"" << role.sequence << "\"";
}

// What the shipped levels' actions name is there: a branch or a wait
// starts a sequence of its own scene, a semaphore waited on or checked is
// raised (a local one in the same sequence), so no level waits for ever or
// branches into nothing.
TEST(CampaignDataTest, ShippedActionsNameSequencesAndSemaphoresTheirSceneHolds)
{
    const ShippedActions shipped;
    for (const auto& [cls, use] : shipped.uses)
        for (const char* key : {"IfYes", "IfNo", "Yes", "No", "Sequence"}) {
            const std::string target = use.properties.value(key, "");
            EXPECT_TRUE(target.empty() || shipped.sequences.at(use.scene).count(target))
                << use.scene << "/" << use.sequence << ": " << cls << " " << key << " names no sequence " << target;
        }
    const auto raised = [&](const char* raiser, const ActionUse& waiter, bool sameSequence) {
        const auto [first, last] = shipped.uses.equal_range(raiser);
        for (auto raise = first; raise != last; ++raise)
            if (raise->second.scene == waiter.scene && (!sameSequence || raise->second.sequence == waiter.sequence) &&
                raise->second.properties.value("Semaphore", "") == waiter.properties.value("Semaphore", ""))
                return true;
        return false;
    };
    for (const auto& [cls, use] : shipped.uses) {
        if (cls == "WaitForSemaphore") {
            EXPECT_TRUE(raised("RaiseSemaphore", use, true)) << use.scene << "/" << use.sequence << ": " << cls;
        }
        if (cls == "WaitForGlobalSemaphore" || cls == "CheckGlobalSemaphore") {
            EXPECT_TRUE(raised("RaiseGlobalSemaphore", use, false)) << use.scene << "/" << use.sequence << ": " << cls;
        }
    }
}
