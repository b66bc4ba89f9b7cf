// The game's script module in a real Lua state: the game's entities reach
// scripts under their own classes with their script methods (template
// values, value names, effect groups), the type constants, the test helpers
// and the rotating shield's angle search with its argument checks.

#include "ScriptTestSupport.h"
#include "engine/core/files/TestSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "game/bindings/GameScriptFunctions.h"
#include "game/entities/EntityClasses.h"
#include "game/entities/GameEntityClasses.h"
#include "game/entities/PathRendererEntity.h"
#include "game/entities/RemoteConnectorArray.h"
#include "game/profile/PCMacGamerProfile.h"
#include "game/ui/MissionSelectorPathRenderer.h"

#include "core/files/FileSystem.h"
#include "core/profiles/GamerProfile.h"
#include "core/resources/ResourceManager.h"
#include "scene/EntityManager.h"
#include "scene/roads/FlagEntity.h"
#include "scene/roads/FlagTemplate.h"
#include "scene/roads/GraphTemplate.h"
#include "script/ScriptBindingModules.h"

#include <gtest/gtest.h>
#include <tolua++.h>

#include <string>
#include <vector>

namespace {

using scripttest::LuaTest;

// Runs scripts against live game entities by joining two fixtures: the LuaTest base owns the Lua
// state and a SceneTest member owns the entities. A test makes entities through scene_ under a
// name, and its script fetches them by that name from gEntityManager. Results are then read back
// either as script expressions through Text, Number and Truth, or from the C++ object itself,
// which shows that both sides work on the same entity. Refused calls are checked through the
// message ErrorOf returns.
class GameScriptTest : public LuaTest {
protected:
    // The base goes up first because the later steps need its Lua wrapper. The scene and the
    // entity classes follow, so that the templates a test holds find their entity classes
    // registered. The script modules are opened last, once the global is named.
    void SetUp() override
    {
        LuaTest::SetUp();
        scene_.SetUp();
        // Effect group templates make the class registered as their entity.
        RegisterEntityClasses();
        // Scripts reach the scene through this one global. It is named before StartWith, the order
        // ProfileScriptTest keeps as well.
        gLuaWrapper.AddEngineGlobal("gEntityManager", "EntityManager", &gEntityManager);
        StartWith({&tolua_CoreScript_open, &tolua_EntityScript_open, &OpenGameScriptModule});
    }
    // The reverse of SetUp: the entities go while the Lua base is still up, and the base follows.
    void TearDown() override
    {
        scene_.TearDown();
        LuaTest::TearDown();
    }

    // The scene fixture is a member, since LuaTest is already the test's googletest base. TestBody
    // is pure virtual in googletest, so the empty override is what lets the struct be
    // instantiated. The using declarations make the protected helpers public for the enclosing
    // fixture. The test runner knows nothing of this inner test, so its SetUp and TearDown run
    // just where the outer fixture calls them.
    struct Scene : scenetest::SceneTest {
        void TestBody() override {}
        using SceneTest::Hold;
        using SceneTest::MakeFrom;
        using SceneTest::SetUp;
        using SceneTest::TearDown;
    } scene_;
};

TEST_F(GameScriptTest, GameEntitiesAnswerTheirScriptMethods)
{
    // Hold takes the new template and hands back the pointer, so a template can be configured here
    // before MakeFrom builds an entity from it. The name given to MakeFrom is the one the scripts
    // search for.
    auto* towerTemplate = scene_.Hold(new VKTTowerMarkerTemplate);
    towerTemplate->SetTowerTemplateName("iPHONE/GAMEPLAY/TOWERS/TOWER_RAY");
    auto* marker = static_cast<VKTTowerMarkerEntity*>(scene_.MakeFrom(towerTemplate, nullptr, "Ray"));
    ASSERT_NE(marker, nullptr);
    // The three flags stand for casual, advanced and hardcore in that order. The middle one alone
    // is false, so an exchange of it with a neighbour would show in the check below.
    marker->SetVisibility(true, false, true);
    scene_.MakeFrom(scene_.Hold(new VKTEffectTemplate), nullptr, "Sparks");
    scene_.MakeFrom(scene_.Hold(new VKTCheckpointTemplate), nullptr, "Gate");
    scene_.MakeFrom(scene_.Hold(new VKTTriggerTemplate), nullptr, "Zone");

    // The variable is a Lua global, so it outlives this chunk and the later expressions can use
    // it.
    ASSERT_TRUE(Run("ray = gEntityManager:FindEntityByName('Ray')"));
    // FindEntityByName can return an entity of whatever class, so this checks that the script
    // receives the concrete class. Without it the tower methods below could not be called on the
    // result.
    EXPECT_EQ(Text("tolua.type(ray)"), "VKTTowerMarkerEntity");
    // Without an argument the method gives just the part after the last slash, here TOWER_RAY.
    // Passing false gives the whole path that was set on the template.
    EXPECT_EQ(Text("ray:GetTowerTemplateName()"), "TOWER_RAY");
    EXPECT_EQ(Text("ray:GetTowerTemplateName(false)"), "iPHONE/GAMEPLAY/TOWERS/TOWER_RAY");
    EXPECT_EQ(Text("ray:GetEmergenceEffectType()"), "Default");
    EXPECT_TRUE(Truth("ray:IsVisibleInCasual() and not ray:IsVisibleInAdvanced() and ray:IsVisibleInHardcore()"));
    EXPECT_TRUE(Truth("ray:IsActive() and ray:IsRespawnable() and not ray:IsNeededForVictory()"));
    EXPECT_EQ(Number("ray:GetInitialSpawnDelay()"), 0.0);
    // The entity's own methods come along.
    EXPECT_EQ(Text("ray:GetName()"), "Ray");

    EXPECT_EQ(Text("gEntityManager:FindEntityByName('Gate'):GetTowerAwarenessType()"), "Standard");
    EXPECT_TRUE(Truth("gEntityManager:FindEntityByName('Zone'):IsFirstUnitReaction()"));
    EXPECT_FALSE(Truth("gEntityManager:FindEntityByName('Zone'):ReactsToHero()"));

    // An effect group starts stopped; starting or stopping twice changes nothing.
    ASSERT_TRUE(Run("sparks = gEntityManager:FindEntityByName('Sparks')"));
    EXPECT_EQ(Text("tolua.type(sparks)"), "VKTEffectEntity");
    // Lua evaluates "and" from left to right and stops at the first false value, so this is a
    // sequence: the first Start succeeds, the group reports itself started, and the second Start
    // answers false. The Stop line depends on the group being left running here.
    EXPECT_TRUE(Truth("sparks:Start(true) and sparks:IsStarted() and not sparks:Start()"));
    EXPECT_TRUE(Truth("sparks:Stop(true) and not sparks:IsStarted() and not sparks:Stop()"));
    // Another class's method is refused, not reinterpreted.
    EXPECT_NE(ErrorOf("sparks:GetTowerTemplateName()"), "");
}

TEST_F(GameScriptTest, TypeConstantsAndTestHelpers)
{
    // Scripts compare entity types with these numbers, so the values are spelled out here instead
    // of being taken from the C++ enumeration. A renumbering there then fails this test.
    const struct {
        const char* name;
        double value;
    } constants[] = {{"ENTITY_VKT_TOWERMARKER", 256},          {"ENTITY_VKT_PATHRENDERER", 261},
                     {"ENTITY_VKT_LEVELPARAMS", 268},          {"ENTITY_VKT_ABILITYTIMEOUTMULTIPLIER", 273},
                     {"ENTITY_VKT_REMOTECONNECTORARRAY", 274}, {"ENTITY_VKT_SQUAD_TRIGGER", 275}};
    for (const auto& constant : constants)
        EXPECT_EQ(Number(constant.name), constant.value) << constant.name;
    // Reading an undefined global in Lua gives nil and no error, so a missing constant has to be
    // tested by comparison with nil.
    EXPECT_TRUE(Truth("ENTITY_VKT_SQUAD_SCRIPT_TRIGGER == nil")) << "276 has no constant";

    scene_.MakeFrom(scene_.Hold(new VKTUsableTemplate), nullptr, "Lever");
    // The fraction is dropped on the way: 2 and 3.5 give 5, not 5.5.
    EXPECT_EQ(Number("vkt2_sumtest(2, 3.5)"), 5.0);
    EXPECT_EQ(Text("vkt2_testGetEntityName(gEntityManager:FindEntityByName('Lever'))"), "Lever");
    // The sum covers the whole table and not just its array part: 1 + 2 from the list, 4 under the
    // key x and 0.5 under the key 10 make 7.5. The string value adds nothing and raises no error.
    EXPECT_EQ(Number("vkt2_testTableSum({1, 2, x = 4, y = 'skipped', [10] = 0.5})"), 7.5);
    EXPECT_NE(ErrorOf("vkt2_testTableSum(3)").find("error in function 'vkt2_testTableSum'"), std::string::npos);
}

TEST_F(GameScriptTest, ARouteRibbonIsBuiltFromFlagsAndFollowsTheSquadByScripts)
{
    // Both flags are made as children of one graph entity. B is moved 10 units along z before the
    // connection is recalculated, so the connection is built from the final positions.
    Entity* roads = scene_.MakeFrom(scene_.Hold(new GraphTemplate), nullptr, "Roads");
    auto* flagTemplate = scene_.Hold(new FlagTemplate);
    auto* a = static_cast<FlagEntity*>(scene_.MakeFrom(flagTemplate, roads, "A"));
    auto* b = static_cast<FlagEntity*>(scene_.MakeFrom(flagTemplate, roads, "B"));
    b->SetLocalPosition(Vector(0, 0, 10, 1));
    a->AddConnection(b);
    a->RecalculateConnections();
    auto* ribbon = static_cast<VKTPathRendererEntity*>(
        scene_.MakeFrom(scene_.Hold(new VKTPathRendererTemplate), nullptr, "Ribbon", 0));
    ASSERT_NE(ribbon, nullptr);
    // The calls between BeginPath and FinishPath collect the route, and the squad is placed after
    // the route is complete. The second segment passes the ribbon itself where a flag belongs, to
    // show that a pair without a connection is passed over and does not end the script with an
    // error.
    ASSERT_TRUE(Run("ribbon = gEntityManager:FindEntityByName('Ribbon')\n"
                    "local a, b = gEntityManager:FindEntityByName('A'), gEntityManager:FindEntityByName('B')\n"
                    "ribbon:BeginPath()\n"
                    "ribbon:AddGraphSegment(a, b, 0)\n"
                    "ribbon:AddGraphSegment(b, ribbon, 0, true)\n"
                    "ribbon:FinishPath()\n"
                    "ribbon:ResetSquadPosition(Vector(0, 0, 4, 1), Vector(0, 0, 1, 0))\n"
                    "ribbon:UpdateSquadPosition(Vector(0, 0, 6, 1))\n"
                    "ribbon:SetBattlefieldMode(true)"));
    EXPECT_EQ(Text("tolua.type(ribbon)"), "VKTPathRendererEntity");
    // Four samples of the one connection and its end; the second segment is no connection.
    EXPECT_EQ(ribbon->GetPoints().Count(), 5);
    // The route runs from A at z 0 to B at z 10. The squad is reset at z 4 and then moved to z 6,
    // so it has covered 6 units. The tolerance leaves room for the position being found on a
    // sampled line.
    EXPECT_NEAR(ribbon->GetSquadDistance(), 6.0f, 0.05f);
    // No time passes between the script and this check, so the shown distance must already stand
    // at the squad distance.
    EXPECT_FLOAT_EQ(ribbon->GetShownDistance(), ribbon->GetSquadDistance());
    EXPECT_TRUE(ribbon->IsBattlefieldMode());
}

TEST_F(GameScriptTest, RemoteConnectorArrayEntriesAreReadAndWrittenByScripts)
{
    auto* array = static_cast<VKTRemoteConnectorArrayEntity*>(
        scene_.MakeFrom(scene_.Hold(new VKTRemoteConnectorArrayTemplate), nullptr, "Switches"));
    ASSERT_NE(array, nullptr);
    ASSERT_TRUE(Run("switches = gEntityManager:FindEntityByName('Switches')"));
    EXPECT_EQ(Text("tolua.type(switches)"), "VKTRemoteConnectorArrayEntity");
    EXPECT_EQ(Number("switches:GetActiveOutFlagIndex(0)"), 1.0) << "every entry starts on outgoing flag 1";
    // Entry 199 is the last valid one, as the refused 200 below shows, and 31 is the last valid
    // out index. The call with false is there to show that the flag does not clear the bit, and
    // the call with 40 to show that an index beyond the range is ignored.
    ASSERT_TRUE(Run("switches:SetActiveOutFlagIndex(199, 3)\n"
                    "switches:SetOutIndexDisabled(5, 31)\n"
                    "switches:SetOutIndexDisabled(5, 2, false)\n"
                    "switches:SetOutIndexDisabled(5, 40)\n"
                    "switches:SetMarked(7, 2)\n"
                    "switches:SetDisabled(7, 1)"));
    // Read through the C++ pointer, which proves that the script wrote to this entity and not to a
    // copy.
    EXPECT_EQ(array->GetActiveOutFlagIndex(199), 3u);
    // A set bit stays set whatever the flag; an index past 31 changes nothing.
    EXPECT_TRUE(Truth("switches:IsOutIndexDisabled(5, 31) and switches:IsOutIndexDisabled(5, 2)"));
    // Index 3 was never touched, so its being clear shows that the calls above set single bits and
    // did not disable the whole entry.
    EXPECT_TRUE(Truth("not switches:IsOutIndexDisabled(5, 40) and not switches:IsOutIndexDisabled(5, 3)"));
    EXPECT_EQ(Number("switches:IsMarked(7)"), 2.0);
    EXPECT_EQ(Number("switches:IsDisabled(7)"), 1.0);
    // Entries outside the array are refused: nothing changes, getters answer 0.
    Console().Clear();
    // Run still succeeds: a refused entry is reported on the console and does not become a Lua
    // error that would stop the script.
    ASSERT_TRUE(Run("switches:SetActiveOutFlagIndex(200, 9)\nswitches:SetMarked(1000, 4)"));
    EXPECT_EQ(Number("switches:GetActiveOutFlagIndex(200)"), 0.0);
    // The three messages are the two setters above and the getter for entry 200, so this count has
    // to come after the getter. Clearing the console beforehand keeps earlier output out of it.
    EXPECT_EQ(Console().Count("no entry"), 3) << Console().Matching("Remote");
    // The refused write of 9 to entry 200 must not have landed in its neighbour, which keeps its
    // 3.
    EXPECT_EQ(array->GetActiveOutFlagIndex(199), 3u);
}

TEST_F(GameScriptTest, HackedCounterTurnsOnesAfterTheFirstDigitToZeros)
{
    // In 1211 the leading 1 stays, the 2 stays and both later ones become zeros, giving 1200. A
    // lone 1 has nothing after it and is unchanged. With -11 the sign takes the spared first
    // place, so both ones turn and the text is -00.
    const struct {
        int number;
        bool hacked;
        const char* text;
    } cases[] = {{1211, true, "1200"}, {1, true, "1"}, {1211, false, "1211"}, {-11, true, "-00"}, {0, true, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatHackedCounter(c.number, c.hacked), c.text) << c.number;
    // Scripts reach it; anything but a text element (or nil, which changes nothing) is refused.
    EXPECT_TRUE(Run("VKTHackedSetCounterText(nil, 1211, true)"));
    EXPECT_NE(ErrorOf("VKTHackedSetCounterText(5, 1211, true)"), "");
}

TEST_F(GameScriptTest, ScriptsCreateTheMissionSelectorPath)
{
    // One object comes from new and one from new_local, the tolua form that normally hands the
    // object to the collector. The test shows that a UI element is exempt from this either way.
    ASSERT_TRUE(
        Run("kept = VKTMissionSelectorPathRenderer:new(); dropped = VKTMissionSelectorPathRenderer:new_local()"));
    EXPECT_EQ(Text("tolua.type(kept)"), "VKTMissionSelectorPathRenderer");
    EXPECT_EQ(Text("tolua.type(dropped)"), "VKTMissionSelectorPathRenderer");
    lua_State* L = gLuaWrapper.GetState();
    // The raw pointers are taken while the script globals still refer to the objects. Once the
    // globals are nil there is no other way to reach them.
    std::vector<UIElement*> made;
    for (const char* name : {"kept", "dropped"}) {
        // The global is pushed, read from the top of the stack at -1 and popped again, so each
        // round leaves the Lua stack as it found it. The nullptr is what tolua returns when there
        // is no object to convert.
        lua_getglobal(L, name);
        made.push_back(static_cast<UIElement*>(tolua_tousertype(L, -1, nullptr)));
        lua_pop(L, 1);
        ASSERT_NE(made.back(), nullptr) << name;
    }
    EXPECT_NE(made[0], made[1]);
    // A UI element belongs to its tree: the collector leaves both alone, the
    // tree (here the test) releases them.
    ASSERT_TRUE(Run("kept = nil; dropped = nil; collectgarbage('collect')"));
    // Calling into the objects after a full collection is the actual check, because a collected
    // element would be gone by now. Release then drops the reference that the tree would otherwise
    // hold.
    for (UIElement* element : made) {
        EXPECT_STREQ(element->GetLuaClassName(), "VKTMissionSelectorPathRenderer");
        element->Release();
    }
}

TEST_F(GameScriptTest, TheRotatingShieldTurnsToCoverTheMostAttackers)
{
    // Twelve sectors of 30 degrees make the full circle, counted from the shield's own angle. Just
    // the first is covered, so a shield turned to 0 covers the attackers between 0 and 30 degrees.
    const std::vector<bool> oneOfTwelve = {true,  false, false, false, false, false,
                                           false, false, false, false, false, false};
    // The expected angles put an attacker in the middle of a covered sector, so with one sector of
    // 30 degrees each lies 15 below an attacker: 10 gives 355 and 20 gives 5. In the third case 85
    // takes in both 100 and 110, while 185 would take in just 200. If nothing can be covered, the
    // current angle comes back unchanged, as the three cases expecting 42 show. In the last case
    // 200 falls in sector 6 of a table with one entry.
    const struct Case {
        const char* what;
        double current;
        std::vector<double> attacks;
        std::vector<bool> coverage;
        double width, expected;
    } cases[] = {
        // Both 355 and 5 cover both attackers 5 degrees from 0: the first wins.
        {"equal candidates", 0, {10, 20}, oneOfTwelve, 30, 355},
        // Near 10, 350 is 20 degrees away, not 340: it beats 45 (35 away).
        {"closeness wraps", 10, {5, 60}, oneOfTwelve, 30, 350},
        {"more attackers win over closeness", 0, {100, 110, 200}, oneOfTwelve, 30, 85},
        {"no attacker", 42, {}, oneOfTwelve, 30, 42},
        {"no covered sector", 42, {10}, std::vector<bool>(12, false), 30, 42},
        {"no width", 42, {10}, oneOfTwelve, 0, 42},
        // An attacker beyond a short table counts as uncovered.
        {"short table", 0, {10, 200}, {true}, 30, 355},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ComputeMaxCoverAngle(c.current, c.attacks, c.coverage, c.width), c.expected, 1e-9) << c.what;

    // Through the script, with the attack angles of entities around a tower.
    scene_.MakeFrom(scene_.Hold(new VKTTowerTemplate), nullptr, "Shield");
    Entity* east = scene_.MakeFrom(scene_.Hold(new VKTUsableTemplate), nullptr, "East");
    Entity* north = scene_.MakeFrom(scene_.Hold(new VKTUsableTemplate), nullptr, "North");
    ASSERT_TRUE(east && north);
    // Angles are measured from the z axis towards the x axis, seen from the tower. East lies along
    // x and gives 90, North along z gives 0. North is also raised by 5 to show that height does
    // not count.
    east->SetGlobalPosition(Vector(10, 0, 0, 1));
    north->SetGlobalPosition(Vector(0, 5, 10, 1));
    ASSERT_TRUE(Run("tower = gEntityManager:FindEntityByName('Shield')\n"
                    "attackers = {gEntityManager:FindEntityByName('East'), gEntityManager:FindEntityByName('North')}\n"
                    "angles = vkt2_towerRotoShield_ComputeAttackAngles(tower, attackers)"));
    // The result is keyed from 0, although the attackers were passed in an ordinary Lua list that
    // starts at 1. A script that walks the result with ipairs would therefore miss the first
    // angle.
    EXPECT_NEAR(Number("angles[0]"), 90.0, 1e-4) << "keyed from 0";
    EXPECT_NEAR(Number("angles[1]"), 0.0, 1e-4);
    EXPECT_TRUE(Truth("angles[2] == nil"));
    // The first case of the table above once more, this time with Lua tables, so that the
    // conversion of both lists is covered too.
    EXPECT_NEAR(Number("vkt2_towerRotoShield_ComputeMaxCoverAngle(0, {10, 20}, {true, false, false, false, false, "
                       "false, false, false, false, false, false, false}, 30)"),
                355.0, 1e-9);
    // Attackers at 90 and 0 with a half shield of two 90-degree sectors: turned
    // to 315, both fall inside it.
    EXPECT_NEAR(Number("vkt2_towerRotoShield_ComputeMaxCoverAngleForTarget(tower, attackers, 0, "
                       "{true, true, false, false}, 90)"),
                315.0, 1e-4);

    // A string in place of a number, a number in place of the tower, and a call that lacks its
    // final width.
    const struct {
        const char* call;
        const char* function;
    } refused[] = {
        {"vkt2_towerRotoShield_ComputeMaxCoverAngle('x', {}, {}, 30)", "vkt2_towerRotoShield_ComputeMaxCoverAngle"},
        {"vkt2_towerRotoShield_ComputeAttackAngles(5, {})", "vkt2_towerRotoShield_ComputeAttackAngles"},
        {"vkt2_towerRotoShield_ComputeMaxCoverAngleForTarget(tower, attackers, 0, {})",
         "vkt2_towerRotoShield_ComputeMaxCoverAngleForTarget"},
    };
    for (const auto& r : refused)
        EXPECT_NE(ErrorOf(r.call).find(std::string("error in function '") + r.function + "'"), std::string::npos)
            << r.call << ": " << ErrorOf(r.call);
}

// The desktop profile as scripts drive it: every operation under its script
// name, the chain words refusing a chain outside 0-3, and a profile not
// logged in answering 0 and false.
class ProfileScriptTest : public LuaTest {
protected:
    // The profile needs a place to store its files, so the scratch folder is mounted and the
    // resource manager started before the log-in. If one of these assertions fails, googletest
    // skips the test body but still runs TearDown.
    void SetUp() override
    {
        LuaTest::SetUp();
        ASSERT_TRUE(FileSystem::MountDirectory("project", scratch_.Path().c_str()));
        ASSERT_TRUE(gResourceManager.Start(true));
        ASSERT_TRUE(profile_.LogIn("Player"));
        gLuaWrapper.AddEngineGlobal("profile", "PCMacGamerProfile", &profile_);
        gLuaWrapper.AddEngineGlobal("stranger", "PCMacGamerProfile", &stranger_);
        StartWith({&tolua_CoreScript_open, &OpenGameScriptModule});
    }
    // The Lua state goes first, since its globals point at the two profiles of this fixture. The
    // pending stores are then waited for while the resource manager is still running, and it stops
    // last.
    void TearDown() override
    {
        LuaTest::TearDown();
        GamerProfile::WaitForStores();
        gResourceManager.Stop();
    }
    // Declared first and so destroyed last: the folder is still there while the profiles are being
    // destroyed.
    testsupport::ScratchFolder scratch_;
    PCMacGamerProfile profile_;
    // Never logged in, which makes it the counterpart for the refusals at the end of the test.
    PCMacGamerProfile stranger_;
};

TEST_F(ProfileScriptTest, ScriptsReadAndWriteTheProfileThroughItsScriptNames)
{
    // One chunk makes all the writes, and the checks below read them back one by one. The two
    // results kept in globals tell an accepted chain, 2, from a refused one, 4.
    ASSERT_TRUE(Run("ok = profile:SetLastUnlockedMissionNumericalId(7, 2)\n"
                    "refused = profile:SetLastFinishedMissionNumericalId(9, 4)\n"
                    "profile:SetLastPresentedMissionNumericalId(3, 0)\n"
                    "profile:StoreMissionScore('M03', 1200)\n"
                    "profile:StoreMissionDistinctionLevel('M03', 'Efficiency', 2)\n"
                    "profile:RaiseMissionFlag('M03', 'MissionDone_Normal')\n"
                    "profile:UnlockEndlessMode('Arena01')\n"
                    "profile:UpdateFloatStatValue('Distance', 2.5)\n"
                    "profile:UnlockAchievement('Eureka')"));
    EXPECT_TRUE(Truth("ok"));
    EXPECT_FALSE(Truth("refused")) << "chain 4 is no chain";
    EXPECT_EQ(Number("profile:GetLastUnlockedMissionNumericalId(2)"), 7.0);
    // Nothing above wrote to the unlocked mission of chain 0, so this 1 is a starting value and
    // not a result of the script.
    EXPECT_EQ(Number("profile:GetLastUnlockedMissionNumericalId(0)"), 1.0) << "chain 0 opens level 1";
    EXPECT_EQ(Number("profile:GetLastFinishedMissionNumericalId(4)"), 0.0);
    EXPECT_EQ(Number("profile:GetLastPresentedMissionNumericalId(0)"), 3.0);
    EXPECT_EQ(Number("profile:GetMissionScore('M03')"), 1200.0);
    // M03 is the one mission with a score, so the total equals it.
    EXPECT_EQ(Number("profile:GetTotalScoreForAllMissions()"), 1200.0);
    EXPECT_EQ(Number("profile:GetMissionDistinctionLevel('M03', 'Efficiency')"), 2.0);
    EXPECT_TRUE(Truth("profile:CheckMissionFlag('M03', 'MissionDone_Normal')"));
    EXPECT_TRUE(Truth("profile:IsEndlessModeUnlocked('Arena01')"));
    EXPECT_EQ(Number("profile:GetFloatStatValue('Distance')"), 2.5);
    EXPECT_TRUE(Truth("profile:IsAchievementUnlocked('Eureka')"));
    // Answers false even for a profile that is logged in, unlike UnlockAchievement, whose effect
    // is visible just above.
    EXPECT_FALSE(Truth("profile:UnlockAward('Any')"));
    EXPECT_TRUE(Truth("profile:StoreProgress() and profile:StoreResults() and profile:StoreStats()"));
    // Comes after the checks that need the results, as it wipes them: the 1200 points stored for
    // M03 read 0 afterwards.
    ASSERT_TRUE(Run("profile:DebugResetResults()"));
    EXPECT_EQ(Number("profile:GetMissionScore('M03')"), 0.0);

    // Not logged in: nothing read, nothing set.
    EXPECT_FALSE(Truth("stranger:SetLastUnlockedMissionNumericalId(5, 0)"));
    EXPECT_EQ(Number("stranger:GetLastUnlockedMissionNumericalId(0)"), 0.0);
    EXPECT_FALSE(Truth("stranger:StoreProgress()"));
}

// The camera helper: which point is the optional one, the camera position
// along the view direction, and the fit of a set of points (the Game's
// screen gives the aspect; none here: 1).
TEST_F(GameScriptTest, TheCameraHelperFitsPointsIntoTheView)
{
    // The helper, the rotation q and the vector out are Lua globals shared by all the cases below,
    // so whatever points one case adds are still there for the next.
    ASSERT_TRUE(Run("helper = VKTCameraHelper:Instance()\n"
                    "function V(x, y, z) return Vector:Instance(x, y, z) end\n"
                    "q = Quaternion:Instance(); q:LoadXRotation(45)\n"
                    "out = Vector:Instance()"));
    // The order matters: the first case adds its point without a reset and relies on a fresh
    // helper, while the later fitting cases reset first. The last two place the camera and use no
    // collected points. At distance 0 the camera is at the target itself. With the identity
    // rotation and distance 10 it stands back along z, from 3 to -7.
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        // A single point: itself at the start distance.
        {"helper:AddObjectPosition(V(3, 0, 4), false)\n"
         "local ok, d = helper:CalculateCamLookAtPosAndDispAlongViewDir(q, 60, 50, 500, out, 0)\n"
         "r = string.format('%s %g %g %g', tostring(ok), d, out.x, out.z)",
         "true 50 3 4"},
        // Far apart, nothing optional: the needed distance, beyond the maximum, and the centre (y 0).
        {"helper:ResetObjectsPositions(); helper:AddObjectPosition(V(-400, 0, 0), false)\n"
         "helper:AddObjectPosition(V(400, 10, 0), false)\n"
         "local ok, d = helper:CalculateCamLookAtPosAndDispAlongViewDir(q, 60, 50, 100, out, 0)\n"
         "r = string.format('%s %s %g %g', tostring(ok), tostring(d > 100), out.x, out.y)",
         "true true 0 0"},
        // The same with the second point optional: exactly the maximum, the target shifted sideways only.
        {"helper:ResetObjectsPositions(); helper:AddObjectPosition(V(-400, 0, 0), false)\n"
         "helper:AddObjectPosition(V(400, 10, 0), true)\n"
         "local ok, d = helper:CalculateCamLookAtPosAndDispAlongViewDir(q, 60, 50, 100, out, 0)\n"
         "r = string.format('%s %g %s %g', tostring(ok), d, tostring(out.x > 0), out.y)",
         "true 100 true 0"},
        {"helper:ResetObjectsPositions()\n"
         "r = tostring(helper:CalculateCamLookAtPosAndDispAlongViewDir(q, 60, 50, 100, out, 0))",
         "false"},
        {"VKTCameraHelper:CalculateCamPosition(V(1, 2, 3), q, 0, out); r = string.format('%g %g %g', out.x, out.y, "
         "out.z)",
         "1 2 3"},
        {"local z = Quaternion:Instance(0, 0, 0, 1); VKTCameraHelper:CalculateCamPosition(V(1, 2, 3), z, 10, out)\n"
         "r = string.format('%g %g %g', out.x, out.y, out.z)",
         "1 2 -7"},
    };
    // Each case runs as its own chunk, so its locals end with it and just the global r is left for
    // Text to read.
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(c.code)) << c.code << Console().Matching("LUA");
        EXPECT_EQ(Text("r"), c.expected) << c.code;
    }
}

// The credits reader: a missing string gives a reader at its end; delete
// frees a reader, owned or not, and the collector then frees nothing twice.
TEST_F(GameScriptTest, TheCreditsReaderOpensDeletesAndCollects)
{
    // The two ways of making a reader differ in ownership: the one from Instance belongs to the
    // Lua collector, the one from new to the script. The missing credits are given once as an
    // unknown name and once as nil.
    ASSERT_TRUE(Run("owned = UICreditsHelper:Instance(); owned:Open('NoSuchCredits')\n"
                    "plain = UICreditsHelper:new(); plain:Open(nil)"));
    EXPECT_TRUE(Truth("owned:IsEof() and not owned:IsTag() and not owned:IsString() and plain:IsEof()"));
    EXPECT_EQ(Text("owned:GetTag()"), "");
    // The size starts at 1, so the assert shows that transferring nothing writes a zero instead of
    // leaving the vector alone. The collection is forced right after the deletes, while owned has
    // no reference left, because that is when a second free would happen.
    ASSERT_TRUE(Run("local size = Vector:Instance(1, 1, 1, 1); owned:TransferText(nil, size); assert(size.x == 0)\n"
                    "owned:delete(); plain:delete(); owned = nil; collectgarbage('collect')"));
    // The variable plain was deliberately not set to nil. A deleted reader must be recognised
    // through such a leftover reference and give an error, not be called.
    EXPECT_NE(ErrorOf("plain:IsEof()").find("gone"), std::string::npos);
}

}  // namespace
