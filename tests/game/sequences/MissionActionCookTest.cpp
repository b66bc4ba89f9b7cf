// Every game action class in a readable scene source: the scene cooker
// checks the properties against the class, and the game reads each action
// back by name as its behaviour class with the values written.

#include "engine/sequences/SequenceTestSupport.h"

#include "SceneCooker.h"
#include "engine/core/files/TestSupport.h"

#include "core/math/BoundingBox4.h"
#include "core/reflection/ClassDescriptor.h"
#include "game/sequences/GameSequenceActions.h"
#include "game/sequences/HudButtonActions.h"
#include "game/sequences/ValidationActions.h"
#include "scene/BinaryScene.h"
#include "scene/EntityManager.h"
#include "scene/SceneEntity.h"
#include "sequences/SequenceActionFactory.h"

#include <string>
#include <vector>

using namespace sequencetest;

namespace {

// Takes each test through the whole path: JSON text is cooked into bytes, BinaryScene reads those
// bytes into gSequenceSystem, and the actions are then looked at there.
class MissionActionCookTest : public SequenceTest {
protected:
    void SetUp() override
    {
        SequenceTest::SetUp();
        RegisterGameSequenceActions();
        // Entities and the sector grid are set up before a test runs, because the scene reader is
        // handed gEntityManager even when only sequences are loaded.
        SceneEntity::Install();
        gEntityManager.InitSectorGrid(BoundingBox4(Vector(-100, -25, -100, 1), Vector(100, 200, 100, 1)), 10.0f);
    }
    void TearDown() override
    {
        // Takes down what the reader built while the base fixture still stands, then removes the
        // root factory, so that neither reaches the next test.
        gEntityManager.DestroyScene();
        gEntityManager.SetRootFactory(nullptr);
        SequenceTest::TearDown();
    }
    // The caller gives the JSON array of sequences, and the scene object around it is added here.
    // The cooker's message is copied to error_ on failure only; after a success error_ still holds
    // older text and should not be read.
    bool Cook(const std::string& sequences, std::vector<uint8_t>& bytes)
    {
        if (cooker_.Cook("{ \"sequences\": " + sequences + " }", "Cooked", bytes))
            return true;
        error_ = cooker_.Error();
        return false;
    }
    // The game's action classes: every class the factory holds after the
    // engine's last one whose name begins "SequenceAction".
    static std::vector<std::string> GameActionNames()
    {
        std::vector<std::string> names;
        // Counts on the engine's actions being registered before the game's, with this one as the
        // last of them. A class registered on the wrong side of it would be missed or wrongly
        // included.
        const int first = ClassFactory::GetClassIndex("SequenceActionWaitForGlobalCountingSemaphoreToReach") + 1;
        for (int i = first; i < ClassFactory::GetClassCount(); ++i) {
            const std::string name = ClassFactory::GetClassNameAt(i);
            // rfind with position 0 matches at the start of the name only, so it is a test for the
            // prefix. The probe class is left out because it belongs to the tests.
            if (name.rfind("SequenceAction", 0) == 0 && name != "SequenceActionTestProbe")
                names.push_back(name);
        }
        return names;
    }
    SceneCooker cooker_;
    std::string error_;
};

TEST_F(MissionActionCookTest, EveryGameActionIsCookedAndReadBackAsItsBehaviour)
{
    const std::vector<std::string> names = GameActionNames();
    // A sample of names that have to be in the list. Without it an empty or shortened list would
    // let the comparisons below pass with little or nothing compared.
    for (const char* expected :
         {"SequenceActionValidateRoadConnections", "SequenceActionValidateTacticalEnter",
          "SequenceActionCheckUnitCount", "SequenceActionNoMoreLocalDecoys", "SequenceActionBlinkButtonUpgrade",
          "SequenceActionEnableButtonEmp", "SequenceActionShowTowerDropVisuals", "SequenceActionShowIntro",
          "SequenceActionRemoveObjectiveMarker", "SequenceActionQuake", "SequenceActionActivateFse",
          "SequenceActionBlinkEntity"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;

    // Puts one action of each class into a single track, without properties, so action i of the
    // track belongs to names[i].
    std::string actions;
    for (const std::string& name : names)
        actions += std::string(actions.empty() ? "" : ", ") + "{ \"class\": \"" + name + "\" }";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Cook("[ { \"Name\": \"All\", \"Tracks\": [ { \"Actions\": [ " + actions + " ] } ] } ]", bytes))
        << error_;
    ASSERT_TRUE(BinaryScene::Read(gEntityManager, bytes.data(), uint32_t(bytes.size()), BINARYSCENELOAD_SEQUENCES, 0,
                                  &gSequenceSystem, nullptr));
    const Sequence* all = gSequenceSystem.FindSequence("All");
    ASSERT_NE(all, nullptr);
    const SequenceTrack* track = all->GetTrack(0);
    // Stops the test on a mismatch, because the loop uses the track's index to read from names.
    ASSERT_EQ(track->GetActionCount(), int(names.size()));
    for (int i = 0; i < track->GetActionCount(); ++i) {
        const SequenceAction* action = track->GetAction(i);
        EXPECT_STREQ(action->GetClassName(), names[size_t(i)].c_str());
        // Made by the behaviour class, which answers the schema's descriptor.
        std::unique_ptr<RTTIPropertiesBase> byName(ClassFactory::Create(names[size_t(i)].c_str()));
        // typeid looks at the real type of both objects. The class name could not tell the
        // behaviour class from its schema, since both answer with the same descriptor.
        EXPECT_EQ(typeid(*action), typeid(*byName)) << names[size_t(i)];
    }
    // The position of the name in the list is also the position of its action in the track, which
    // leads from the name to the object that was read.
    EXPECT_NE(dynamic_cast<const SequenceActionValidateRoadConnections*>(track->GetAction(
                  int(std::find(names.begin(), names.end(), "SequenceActionValidateRoadConnections") - names.begin()))),
              nullptr);

    // The six ability-button classes scripts do not see are still made from scenes.
    for (const char* unlisted : {"SequenceActionEnableButtonBoost", "SequenceActionDisableButtonBoost",
                                 "SequenceActionEnableButtonEmp", "SequenceActionDisableButtonEmp",
                                 "SequenceActionEnableButtonSlowdown", "SequenceActionDisableButtonSlowdown"}) {
        // FindEntry looks in the list offered to scripts, while names comes from the class
        // factory. A class can be missing from the first and still be made from a scene through
        // the second.
        EXPECT_EQ(SequenceActionFactory::FindEntry(unlisted), nullptr) << unlisted;
        EXPECT_NE(std::find(names.begin(), names.end(), unlisted), names.end()) << unlisted;
    }
    // A button action that scripts do see, so the missing entries above are not simply the result
    // of an empty list.
    EXPECT_NE(SequenceActionFactory::FindEntry("SequenceActionBlinkButtonEmp"), nullptr);
}

TEST_F(MissionActionCookTest, PropertiesAreWrittenWithTheirKindsAndCheckedAgainstTheClass)
{
    std::vector<uint8_t> bytes;
    // One sequence with values of each kind: text, a negative whole number, a fraction and both
    // truth values. The names and values are checked against the class while cooking, so a wrong
    // one would already fail here.
    ASSERT_TRUE(Cook(R"([ { "Name": "Props", "Tracks": [ { "Actions": [
        { "class": "SequenceActionValidateEntityHp",
          "properties": { "Entity": "Bunker", "SquadIndex": -1, "Value": 40.5, "Greater": false, "Sequence": "Hurt" } },
        { "class": "SequenceActionDisableButtonCloak", "properties": { "Visible": true } },
        { "class": "SequenceActionShowIntro", "properties": { "LangPath": "Intro/1", "ShowTime": 2.5, "Index": 3 } },
        { "class": "SequenceActionQuake", "properties": { "ConstantScale": true } } ] } ] } ])",
                     bytes))
        << error_;
    ASSERT_TRUE(BinaryScene::Read(gEntityManager, bytes.data(), uint32_t(bytes.size()), BINARYSCENELOAD_SEQUENCES, 0,
                                  &gSequenceSystem, nullptr));
    const SequenceSystem& s = gSequenceSystem;
    // Own properties come first, then the base's.
    EXPECT_STREQ(s.GetStringParamValue(0, 0, 0, 0), "Bunker");
    // The numbers are sequence, track, action and property. The -1 shows that the sign survives
    // the way through the cooked bytes.
    EXPECT_EQ(s.GetIntParamValue(0, 0, 0, 1), -1);
    EXPECT_FLOAT_EQ(s.GetFloatParamValue(0, 0, 0, 2), 40.5f);
    EXPECT_FALSE(s.GetBoolParamValue(0, 0, 0, 3));
    EXPECT_STREQ(s.GetStringParamValue(0, 0, 0, 4), "Hurt");
    EXPECT_TRUE(s.GetBoolParamValue(0, 0, 1, 0));
    // The position follows the class and not the source text: "Index" is written third in the JSON
    // but is property 5 of the action.
    EXPECT_STREQ(s.GetParamName(0, 0, 2, 5), "Index");
    EXPECT_EQ(s.GetIntParamValue(0, 0, 2, 5), 3);
    // ConstantScale is the only value given for the quake, yet it is found at 5. Properties left
    // out of the source keep their places.
    EXPECT_TRUE(s.GetBoolParamValue(0, 0, 3, 5));
    const SequenceAction* quake = s.FindSequence("Props")->GetTrack(0)->GetAction(3);
    // Time was not written, so the value comes from the quake itself. Reading a scene must not
    // replace it with a general default.
    EXPECT_FLOAT_EQ(quake->GetTime(), 1.2f) << "the quake's own default length";

    // Three ways to be refused: a property the class does not have, text where a number is needed,
    // and a fraction where a truth value is needed. The second column is the part of the message
    // that names the culprit.
    const struct {
        const char* action;
        const char* error;
    } refused[] = {
        {R"({ "class": "SequenceActionShowHint", "properties": { "Text": "x" } })", "Text"},
        {R"({ "class": "SequenceActionValidateBuyNUnits", "properties": { "N": "three" } })", "\"N\""},
        {R"({ "class": "SequenceActionDisableButtonRepair", "properties": { "Visible": 3.5 } })", "\"Visible\""},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(Cook(
            std::string("[ { \"Name\": \"Bad\", \"Tracks\": [ { \"Actions\": [ ") + c.action + " ] } ] } ]", bytes))
            << c.action;
        // Cook has just failed and stored its message, so error_ belongs to this case. The name
        // has to appear in it, so that whoever writes the scene can find the mistake.
        EXPECT_NE(error_.find(c.error), std::string::npos) << error_;
    }
}

TEST_F(MissionActionCookTest, SquadAbilityWorldAndViewActionsKeepTheirPropertiesAndDefaults)
{
    // Each class cooked without properties: its own properties in order, with their defaults.
    const struct {
        const char* action;
        int index;
        const char* name;
        char kind;  // s name string, b bool, f float, i number
        const char* value;
    } expected[] = {
        {"SequenceActionEnterTactical", 0, "Instant", 'b', "1"},
        {"SequenceActionEnterBattle", 0, "Instant", 'b', "1"},
        {"SequenceActionSquadStart", 0, "MoveCamera", 'b', "1"},
        {"SequenceActionMoveSquadToFlag", 0, "Flag", 's', ""},
        {"SequenceActionAddUnit", 0, "Type", 'i', "0"},
        {"SequenceActionAddUnit", 1, "SFX", 's', ""},
        {"SequenceActionAddUnit", 2, "HP", 'f', "-1"},
        {"SequenceActionAddUnit", 3, "MaxHP", 'f', "-1"},
        {"SequenceActionAddUnit", 4, "UpgradeLevel", 'i', "0"},
        {"SequenceActionRemoveUnit", 0, "Index", 'i', "0"},
        {"SequenceActionDamageUnit", 0, "Damage", 'f', "0"},
        {"SequenceActionDamageUnit", 1, "Index", 'i', "1"},
        {"SequenceActionAddMoney", 0, "Money", 'i', "0"},
        {"SequenceActionSetUnitAvailable", 1, "Available", 'b', "1"},
        {"SequenceActionSetTransporterHP", 1, "MaxHP", 'f', "-1"},
        {"SequenceActionPresentTransporter", 0, "Visible", 'b', "1"},
        {"SequenceActionPlaceAbility", 0, "Ability", 's', ""},
        {"SequenceActionPlaceAbility", 1, "Flag", 's', ""},
        {"SequenceActionBlockAbility", 0, "Ability", 'i', "0"},
        {"SequenceActionBlockAbility", 1, "Block", 'b', "1"},
        {"SequenceActionBlockInput", 0, "EnableDamage", 'b', "0"},
        {"SequenceActionSetUpLocalDecoy", 1, "DeathSequence", 's', ""},
        {"SequenceActionSetUpLocalDecoy", 4, "Visible", 'b', "1"},
        {"SequenceActionSetUpLocalDecoy", 5, "HpVisible", 'b', "1"},
        {"SequenceActionActivateLocalDecoy", 1, "Active", 'b', "0"},
        {"SequenceActionPresentSfxObject", 4, "TrueHide", 'b', "0"},
        {"SequenceActionPlaySfx", 2, "PositionOnly", 'b', "1"},
        {"SequenceActionActivateTrigger", 2, "Reenter", 'b', "0"},
        {"SequenceActionPresentObject", 0, "Visible", 'b', "0"},
        {"SequenceActionPresentObject", 2, "Name", 's', ""},
        {"SequenceActionSetObjectDestroySequence", 1, "SequenceName", 's', ""},
        {"SequenceActionDestroyEntitySet", 0, "Set", 's', ""},
        {"SequenceActionEnableConnection", 2, "Enable", 'b', "1"},
        {"SequenceActionEnableConnectorDirection", 1, "Direction", 's', ""},
        {"SequenceActionPresentGeneratorWalls", 0, "Visible", 'b', "0"},
    };
    // One action for each row and not for each class, so row i of the table is action i of the
    // track. The five AddUnit rows therefore make five AddUnit actions, each checked for one
    // property.
    std::string actions;
    for (const auto& e : expected)
        actions += std::string(actions.empty() ? "" : ", ") + "{ \"class\": \"" + e.action + "\" }";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Cook("[ { \"Name\": \"Defaults\", \"Tracks\": [ { \"Actions\": [ " + actions + " ] } ] } ]", bytes))
        << error_;
    ASSERT_TRUE(BinaryScene::Read(gEntityManager, bytes.data(), uint32_t(bytes.size()), BINARYSCENELOAD_SEQUENCES, 0,
                                  &gSequenceSystem, nullptr));
    const SequenceSystem& s = gSequenceSystem;
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const auto& e = expected[i];
        // The name is checked along with the value, as a changed order could otherwise go
        // unnoticed where neighbours share a default, such as HP and MaxHP with -1.
        EXPECT_STREQ(s.GetParamName(0, 0, i, e.index), e.name) << e.action;
        std::string got;
        // Each value is turned into text so that one table can hold all kinds.
        switch (e.kind) {
        case 's': {
            const char* text = s.GetStringParamValue(0, 0, i, e.index);
            // A string property without a value may come back as null, which counts as empty here.
            got = text ? text : "";
            break;
        }
        case 'b': got = s.GetBoolParamValue(0, 0, i, e.index) ? "1" : "0"; break;
        // Goes through int, so -1.0 becomes "-1" and not "-1.000000". The fraction is cut off, so
        // a default such as 0.5 would read as "0" and could not be told apart in this table.
        case 'f': got = std::to_string(int(s.GetFloatParamValue(0, 0, i, e.index))); break;
        default: got = std::to_string(s.GetIntParamValue(0, 0, i, e.index)); break;
        }
        EXPECT_EQ(got, e.value) << e.action << " " << e.name;
    }

    // Values of the wrong kind are refused by name.
    const struct {
        const char* action;
        const char* error;
    } refused[] = {
        {R"({ "class": "SequenceActionAddUnit", "properties": { "Type": "SOLDIERS" } })", "\"Type\""},
        {R"({ "class": "SequenceActionEnableConnectorDirection", "properties": { "Direction": 3 } })", "\"Direction\""},
        {R"({ "class": "SequenceActionBlockInput", "properties": { "EnableDamage": "yes" } })", "\"EnableDamage\""},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(Cook(
            std::string("[ { \"Name\": \"Bad\", \"Tracks\": [ { \"Actions\": [ ") + c.action + " ] } ] } ]", bytes))
            << c.action;
        EXPECT_NE(error_.find(c.error), std::string::npos) << error_;
    }

    // The two classes scripts do not see are still made from scenes.
    for (const char* unlisted : {"SequenceActionEnterChallengeEditor", "SequenceActionAddBoost"})
        EXPECT_EQ(SequenceActionFactory::FindEntry(unlisted), nullptr) << unlisted;
    // An action that is in the script list, to show that the two empty answers above concern those
    // classes and not the lookup.
    EXPECT_NE(SequenceActionFactory::FindEntry("SequenceActionAddEmp"), nullptr);
}

TEST_F(MissionActionCookTest, TheBossActionsCookTheirPropertiesInTheirOrder)
{
    std::vector<uint8_t> bytes;
    // Target2 is left out between Target1 and Target3, and BossHide has no properties at all, so
    // gaps and defaults are covered together with the order.
    ASSERT_TRUE(Cook(R"([ { "Name": "Boss", "Tracks": [ { "Actions": [
        { "class": "SequenceActionVelmoBossMortarShoot",
          "properties": { "Target1": "A", "Target3": "C", "Instant": false } },
        { "class": "SequenceActionMoveBossToFlag", "properties": { "Flag": "F", "AllowVerticalMovement": true,
                                                                   "Time": 5.0 } },
        { "class": "SequenceActionBossHide" },
        { "class": "SequenceActionVelmoBossRespawnTowers", "properties": { "SpawnSet": "S", "KillSet": "K" } } ] } ] } ])",
                     bytes))
        << error_;
    ASSERT_TRUE(BinaryScene::Read(gEntityManager, bytes.data(), uint32_t(bytes.size()), BINARYSCENELOAD_SEQUENCES, 0,
                                  &gSequenceSystem, nullptr));
    const SequenceSystem& s = gSequenceSystem;
    // "Instant" is registered before the five targets.
    EXPECT_STREQ(s.GetParamName(0, 0, 0, 0), "Instant");
    // False was written in the source, so the value read here came through the cooked bytes.
    EXPECT_FALSE(s.GetBoolParamValue(0, 0, 0, 0));
    EXPECT_STREQ(s.GetStringParamValue(0, 0, 0, 1), "A");
    // With Instant at 0, target n sits at position n. The missing Target2 keeps place 2, and so
    // "C" is found at 3.
    EXPECT_STREQ(s.GetStringParamValue(0, 0, 0, 3), "C");
    EXPECT_STREQ(s.GetStringParamValue(0, 0, 1, 0), "F");
    EXPECT_TRUE(s.GetBoolParamValue(0, 0, 1, 1));
    // Time belongs to the base action and comes after the class's own properties, so it is read
    // through GetTime and not by a position that would shift when a property is added.
    EXPECT_FLOAT_EQ(s.FindSequence("Boss")->GetTrack(0)->GetAction(1)->GetTime(), 5.0f);
    EXPECT_TRUE(s.GetBoolParamValue(0, 0, 2, 0)) << "hiding by default";
    // The set to spawn comes before the set to kill. Both are plain strings, so a swapped order
    // would still cook and would only show here.
    EXPECT_STREQ(s.GetStringParamValue(0, 0, 3, 0), "S");
    EXPECT_STREQ(s.GetStringParamValue(0, 0, 3, 1), "K");
}

}  // namespace
