// The entity module's later classes in scripts: template GUIDs and the GUID
// creation forms, the near-entities gatherer and vicinity monitor, the set
// iterator's creation forms, the animation parameters' weak sync object, and
// the flag, trigger and scene-parameter entity functions; a table of wrong
// argument kinds that must each be a script error.

#include "ScriptTestSupport.h"
#include "engine/scene/roads/RoadTestSupport.h"

#include "scene/EntityManager.h"
#include "scene/ReplicatedPropertySet.h"
#include "scene/TriggerEntity.h"
#include "scene/TriggerTracking.h"
#include "script/ScriptBindingModules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using scripttest::LuaTest;

// Runs script text against a live scene: LuaTest brings the Lua state, scene_ the entities, and
// scripts reach them through the gEntityManager global. A test builds its entities in C++, fetches
// them by name into Lua globals, then checks a table of rows.
class EntityKindScriptTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        scene_.SetUp();
        gLuaWrapper.AddEngineGlobal("gEntityManager", "EntityManager", &gEntityManager);
        StartWith({&tolua_CoreScript_open, &tolua_EntityScript_open});
    }
    void TearDown() override
    {
        // Tracking ends while the scene's entities still exist, then the scene goes, then the Lua
        // state. Only the trigger test enables tracking, but Shutdown runs after each test.
        TriggerTracking::Shutdown();
        scene_.TearDown();
        LuaTest::TearDown();
    }
    Entity* Place(EntityTemplate* kind, const char* name, const Vector& position, Entity* parent = nullptr)
    {
        Entity* entity = scene_.MakeFrom(kind, parent, name);
        entity->SetLocalPosition(position);
        return entity;
    }
    // Each row's expression, run after its code, reads as the text expected.
    struct Row {
        const char* code;
        const char* expression;
        const char* expected;
    };
    template <size_t N>
    void ExpectRows(const Row (&rows)[N])
    {
        // Rows share one Lua state and run in order, so a global set by one row, such as ammo or
        // box, is there for the later ones, and moving a row can break those after it. A row whose
        // code fails ends the loop, since ASSERT_TRUE returns from this function, but the calling
        // test goes on.
        for (const Row& row : rows) {
            ASSERT_TRUE(Run(row.code)) << row.code;
            EXPECT_EQ(Text("tostring(" + std::string(row.expression) + ")"), row.expected) << row.expression;
        }
    }

    // A test fixture used as a plain member. gtest leaves TestBody pure virtual, so it needs a
    // body before an object can be made, and the using lines open the inherited helpers to the
    // outer class.
    struct Scene : roadtest::RoadTest {
        void TestBody() override {}
        using RoadTest::Join;
        using RoadTest::MakeFlag;
        using RoadTest::MakeGraph;
        using SceneTest::Hold;
        using SceneTest::Make;
        using SceneTest::MakeFrom;
        using SceneTest::TearDown;
        using SceneTest::template_;
        void SetUp() override { RoadTest::SetUp(); }
    } scene_;
};

// Radius 5 around the origin takes A at 0 and B at 3 but not Far at 50. The monitor watches radius
// 2 around (50, 0, 0), so its first calculation reports Far as come near and nothing as gone far.
TEST_F(EntityKindScriptTest, GatherersAndMonitorsAnswerTheirEntitiesAndForgetDeadOnes)
{
    Place(scene_.template_, "A", Vector(0, 0, 0, 1));
    Entity* b = Place(scene_.template_, "B", Vector(3, 0, 0, 1));
    Place(scene_.template_, "Far", Vector(50, 0, 0, 1));
    // Bit 0 (ENTITY_NULL, the base of every type) takes every entity.
    ASSERT_TRUE(Run("g = NearEntitiesGatherer:Instance() g:Init(1, Vector(0, 0, 0, 1), 5)\n"
                    "m = EntitiesVicinityMonitor:Instance() m:Init(1) m:AddTestPosition(Vector(50, 0, 0, 1), 2)\n"
                    "m:CalculateEntitiesVicinityChange()"));
    // Each g:Init replaces what was gathered before. Far's local box carries no position, so used
    // alone it finds A at the origin, and moved by (3, 0, 0) it finds B.
    const Row rows[] = {
        {"", "g:GetEntitiesNumber()", "2"},
        {"", "tostring(g:GetEntity(2)) .. tostring(g:GetEntity(-1))", "nilnil"},
        // Scripts take boxes from entities: the unit cube around the origin, and moved.
        {"box = gEntityManager:FindEntityByName('Far'):GetLocalBoundingBox() g:Init(1, box)",
         "g:GetEntitiesNumber() .. g:GetEntity(0):GetName()", "1A"},
        {"g:Init(1, Vector(3, 0, 0, 1), box)", "g:GetEntitiesNumber() .. g:GetEntity(0):GetName()", "1B"},
        // Numbers as strings are numbers; a mask of no kind gathers nothing.
        {"g:Init('1', Vector(0, 0, 0, 1), '5')", "g:GetEntitiesNumber()", "2"},
        {"g:Init(2, Vector(0, 0, 0, 1), 100)", "g:GetEntitiesNumber()", "0"},
        {"", "m:GetEntitiesChangedToNearNumber() .. m:GetEntityChangedToNear(0):GetName()", "1Far"},
        {"", "m:GetEntitiesChangedToFarNumber() .. tostring(m:GetEntityChangedToFar(0))", "0nil"},
    };
    ExpectRows(rows);
    // The last Init in the rows left the gatherer empty, so it is filled again with A and B. The
    // dead B then keeps its slot: index 1 reads nil and A stays at index 0.
    ASSERT_TRUE(Run("g:Init(1, Vector(0, 0, 0, 1), 5)"));
    gEntityManager.DestroyEntity(b);
    EXPECT_EQ(Text("tostring(g:GetEntity(0) ~= nil) .. tostring(g:GetEntity(1) ~= nil)"), "truefalse");
    // Collected with their values.
    ASSERT_TRUE(Run("g = nil m = nil collectgarbage('collect')"));
}

// A creation call that finds no template answers nil and is no script error, so scripts have to
// test the result.
TEST_F(EntityKindScriptTest, TemplateGuidsTravelThroughScripts)
{
    Place(scene_.template_, "A", Vector(0, 0, 0, 1));
    const Row rows[] = {
        {"guid = gEntityManager:FindEntityByName('A'):GetTemplateGUID()", "tolua.type(guid)", "GUID"},
        {"", "tolua.type(SimpleGUID.ZERO)", "const GUID"},
        // A GUID no template has: nothing made, the name forms stay apart.
        {"", "gEntityManager:CreateEntityInGame(SimpleGUID.ZERO)", "nil"},
        {"",
         "gEntityManager:CreateEntityInGame(SimpleGUID.ZERO, nil, "
         "gEntityManager:FindEntityByName('A'):GetLocalLocationMatrix(), 0)",
         "nil"},
        {"", "gEntityManager:CreateEntityInGame('NoSuchTemplate')", "nil"},
        {"", "gEntityManager:GetActiveSceneParamsEntity()", "nil"},
    };
    ExpectRows(rows);
    // The two texts differ by form, which shows that a GUID went to the GUID lookup and a string
    // to the name lookup.
    EXPECT_TRUE(Console().Contains("Unable to find template by guid: 00000000-0000-0000-0000-000000000000"));
    EXPECT_TRUE(Console().Contains("Unable to find template: NoSuchTemplate"));
}

// Made from a set name, an iterator starts at First, which was added first; made from an entity,
// it answers the other member of the pair. An iterator with no set, or with an unknown one, is
// valid and ends at once.
TEST_F(EntityKindScriptTest, SetIteratorsAreMadeByEveryForm)
{
    Entity* first = Place(scene_.template_, "First", Vector(0, 0, 0, 1));
    Entity* second = Place(scene_.template_, "Second", Vector(0, 0, 0, 1));
    first->AddToSet("Pair", true);
    second->AddToSet("Pair", true);
    const Row rows[] = {
        // new: the script owns the iterator and deletes it (new_local and the call form are collected).
        {"local i = EntitySetIterator:new('Pair') n = i:GetNext():GetName() i:delete()", "n", "First"},
        {"", "EntitySetIterator:new_local('Pair'):GetNext():GetName()", "First"},
        {"", "EntitySetIterator('Pair'):GetNext():GetName()", "First"},
        {"", "EntitySetIterator(gEntityManager:FindEntityByName('First')):GetNext():GetName()", "Second"},
        {"", "EntitySetIterator:new_local(gEntityManager:FindEntityByName('Second')):GetNext():GetName()", "First"},
        {"", "EntitySetIterator():GetNext()", "nil"},
        {"", "EntitySetIterator('NoSuchSet'):GetNext()", "nil"},
        {"local i = EntitySetIterator:new('Pair') i:delete()", "true", "true"},
    };
    ExpectRows(rows);
}

// The sync object is held weakly: the parameters read nil once it is gone.
TEST_F(EntityKindScriptTest, AnimationParamsHoldTheirSyncObjectWeakly)
{
    Place(scene_.template_, "A", Vector(0, 0, 0, 1));
    // The global s is the only strong reference to the sync object. While it lives, the property
    // gives back the same userdata, as rawequal shows; once s is nil, the full collection is what
    // makes the property read nil.
    const Row rows[] = {
        {"p = AnimationParams:Instance()", "p.SyncObject", "nil"},
        {"s = AnimationSoundSyncObject:Instance(gEntityManager:FindEntityByName('A')) p.SyncObject = s",
         "rawequal(p.SyncObject, s)", "true"},
        {"s = nil collectgarbage('collect')", "p.SyncObject", "nil"},
        {"p.SyncObject = AnimationSoundSyncObject:Instance(nil) p.SyncObject = nil", "p.SyncObject", "nil"},
    };
    ExpectRows(rows);
    EXPECT_NE(ErrorOf("p.SyncObject = Vector()").find("AnimationSoundSyncObject expected, got Vector"),
              std::string::npos);
}

// One leg of length 10 along x joins FlagA and FlagB, so a distance along the leg equals the x of
// the result. Lonely shares the graph but has no leg, which makes it the flag that is no
// neighbour.
TEST_F(EntityKindScriptTest, FlagsAnswerTheirNeighboursAndLegs)
{
    GraphEntity* graph = scene_.MakeGraph();
    FlagEntity* a = scene_.MakeFlag(graph, Vector(0, 0, 0, 1), "FlagA");
    FlagEntity* b = scene_.MakeFlag(graph, Vector(10, 0, 0, 1), "FlagB");
    scene_.MakeFlag(graph, Vector(0, 0, 30, 1), "Lonely");
    scene_.Join(a, b);
    // At gives a matrix to Lonely and reads its world x back, which is how a row sees what was
    // written to the out matrix. Lonely has no leg, so moving it leaves the answers about a and b
    // alone.
    ASSERT_TRUE(Run("a = gEntityManager:FindEntityByName('FlagA') b = gEntityManager:FindEntityByName('FlagB')\n"
                    "lonely = gEntityManager:FindEntityByName('Lonely') m = lonely:GetLocalLocationMatrix()\n"
                    "function At(m) lonely:SetGlobalLocationMatrix(m) return lonely:GetGlobalPosition().x end"));
    // A position past the leg is held at its end: 25 on a leg of 10 gives x 10. The nearest-point
    // calls drop the sideways part, so (7, 0, 3) gives 7. A flag that is no neighbour and an index
    // without a leg both have distance 0.
    const Row rows[] = {
        {"", "tolua.type(a) .. ',' .. tolua.type(a:GetParent())", "FlagEntity,GraphEntity"},
        {"", "a:GetNeighbourCount() .. a:GetNeighbour(0):GetName() .. tostring(a:GetNeighbour(1))", "1FlagBnil"},
        {"", "a:GetNeighbourDistance(b) .. ',' .. a:GetNeighbourDistance(0)", "10,10"},
        {"", "a:GetNeighbourDistance(lonely) .. ',' .. a:GetNeighbourDistance(5)", "0,0"},
        {"", "tostring(a:HasNeighbour(b)) .. tostring(a:HasNeighbour(lonely)) .. tostring(a:HasNeighbour(nil))",
         "truefalsefalse"},
        // By flag (the fall-back) and by leg index, the out matrix is written.
        {"a:GetGlobalPositionOnPath(b, 4, m, false, nil)", "At(m)", "4"},
        {"a:GetGlobalPositionOnPath(0, 25, m, false)", "At(m)", "10"},
        {"a:GetGlobalPositionOnPath(0, 2, nil, false)", "true", "true"},
        {"", "a:GetPathPositionNearestToGlobalPoint(b, Vector(7, 0, 3, 1), nil)", "7"},
        {"", "a:GetPathPositionNearestToGlobalPoint(0, Vector(3, 0, -3, 1))", "3"},
    };
    ExpectRows(rows);
}

TEST_F(EntityKindScriptTest, TriggersAnswerWhatIsInsideThem)
{
    TriggerTracking::Enable();
    auto* kind = scene_.Hold(new TriggerTemplate);
    // The box reaches 5 to each side and from 0 to 4 in height, so Mover at (1, 1, 1) is in it and
    // Outside at x 40 is not.
    kind->SetStaticBoundingBox(BoundingBox4(Vector(-5, 0, -5, 1), Vector(5, 4, 5, 1)));
    Place(kind, "Gate", Vector(0, 0, 0, 1));
    Entity* mover = Place(scene_.template_, "Mover", Vector(1, 1, 1, 1));
    Place(scene_.template_, "Outside", Vector(40, 1, 0, 1));
    TriggerTracking::StartTracking(mover);
    TriggerTracking::ProcessPending();
    ASSERT_TRUE(Run("gate = gEntityManager:FindEntityByName('Gate') mover = gEntityManager:FindEntityByName('Mover')\n"
                    "outside = gEntityManager:FindEntityByName('Outside')"));
    // Switching the gate off empties it at once: the count falls from 1 to 0 with no
    // ProcessPending in between.
    const Row rows[] = {
        {"", "tolua.type(gate) .. ',' .. tostring(gate:IsTrigger())", "TriggerEntity,true"},
        {"", "gate:GetEntitiesInsideCount() .. gate:GetEntityInside(0):GetName()", "1Mover"},
        {"", "tostring(gate:GetEntityInside(1)) .. tostring(gate:GetEntityInside(-1))", "nilnil"},
        {"", "tostring(gate:IsInside(mover)) .. tostring(gate:IsInside(outside)) .. tostring(gate:IsInside(nil))",
         "truefalsefalse"},
        {"gate:Activate(false)", "tostring(gate:IsActive()) .. gate:GetEntitiesInsideCount()", "false0"},
        {"gate:Activate(true) gate:SetPositionMaxRange(12.5)", "gate:GetPositionMaxRange()", "12.5"},
        // The tracked entity's radius; an untracked one answers 0 and keeps none.
        {"mover:SetRadiusForTrigger(2.5)", "mover:GetRadiusForTrigger()", "2.5"},
        {"outside:SetRadiusForTrigger(2.5)", "outside:GetRadiusForTrigger()", "0"},
    };
    ExpectRows(rows);
    TriggerTracking::StopTracking(mover);
}

// The replicated properties of an entity's set as scripts add, set and read
// them; an entity without a set answers the defaults.
TEST_F(EntityKindScriptTest, ReplicatedPropertiesAreAddedSetAndRead)
{
    Entity* unit = Place(scene_.template_, "Unit", Vector(0, 0, 0, 1));
    Place(scene_.template_, "Target", Vector(5, 0, 0, 1));
    Place(scene_.template_, "Plain", Vector(9, 0, 0, 1));
    // The set lives on the test's stack and unit is given its address, so the descriptor is set
    // back to null before the function ends.
    ReplicatedPropertySet set(unit);
    unit->SetReplicationDescriptor(&set);
    ASSERT_TRUE(Run("unit = gEntityManager:FindEntityByName('Unit') plain = gEntityManager:FindEntityByName('Plain')\n"
                    "target = gEntityManager:FindEntityByName('Target')"));
    // A new set already holds three properties: the position's x and z are read from index 0, its
    // height from index 1, the rotation from index 2. Position (3, 4, 5) so reads as 3 from index
    // 0 and 4 from index 1, and a rotation of -90 reads as 270. Added properties follow in order,
    // which makes ammo 3 and fuel 4. An index not in use reads as 0 or false, and setting it marks
    // nothing.
    const Row rows[] = {
        {"", "plain:MPPropAddFloat(1, MPPROPTYPE_FLOAT, 0, 0, 1, 0.01, 'Fuel')", "-1"},
        {"", "plain:MPPropGetVec(0).x .. ',' .. plain:MPPropGetType(0) .. ',' .. tostring(plain:MPPropGetEntity(0))",
         "0,0,nil"},
        {"", "unit:MPPropGetType(0) .. ',' .. unit:MPPropGetType(1) .. ',' .. unit:MPPropGetType(2)", "9,3,5"},
        // 0 to 255 travels in 9 bits: 300 fits.
        {"ammo = unit:MPPropAddInt(300, MPPROPTYPE_INT, 0, 0, 255, 'Ammo')", "ammo .. ',' .. unit:MPPropGetInt(ammo)",
         "3,300"},
        {"fuel = unit:MPPropAddFloat(0.5, MPPROPTYPE_FLOAT, 0, 0, 1, 0.01, 'Fuel')",
         "fuel .. ',' .. unit:MPPropGetFloat(fuel) .. ',' .. unit:MPPropGetType(fuel)", "4,0.5,2"},
        {"unit:MPPropSetRotation(Vector(0, -90, 0, 1), true)", "unit:MPPropGetVec(2).y", "270"},
        {"unit:MPPropSetPosition(Vector(3, 4, 5, 1), true)",
         "unit:MPPropGetVec(0).x .. ',' .. unit:MPPropGetFloat(1) .. ',' .. "
         "tostring(unit:MPPropHasChangedPosition())",
         "3,4,true"},
        {"unit:SetLocalPosition3(7, 0, 8) unit:MPPropSetLocation(unit:GetLocalLocationMatrix(), false)",
         "unit:MPPropGetVec(0).z", "8"},
        {"armed = unit:MPPropAddBool(false, MPPROPTYPE_BOOL, 0, 'Armed') unit:MPPropSetBool(armed, 1, false)",
         "unit:MPPropGetBool(armed)", "true"},
        {"aim = unit:MPPropAddEntity(MPPROPTYPE_ENTITY, MPPROPFLAG_CALLBACK, 'Aim') unit:MPPropSetEntity(aim, target)",
         "rawequal(unit:MPPropGetEntity(aim), target)", "true"},
        {"anim = unit:MPPropAddAnim(MPPROPTYPE_ANIM, 0, 'Anim') "
         "progress = unit:MPPropAddFloat(0, MPPROPTYPE_FLOAT_ANIM_PROGRESS, 0, 0, 1, 0, 'Progress') "
         "unit:MPPropSetEncAnimData(anim, progress, 0x80 + 5 + 255 * 256)",
         "unit:MPPropGetFloat(progress)", "1"},
        {"", "unit:MPPropGetInt(40) .. tostring(unit:MPPropGetBool(-1)) .. unit:MPPropGetType(4294967295)", "0false0"},
        {"unit:MPPropSetInt(40, 5, true) unit:MPPropRaiseFlag(ammo, MPPROPFLAG_OWNEDBYCLIENT) "
         "unit:MPPropRaiseRotationFlag(MPPROPFLAG_DISABLELERP) unit:MPPropClearRotationFlag(MPPROPFLAG_DISABLELERP)",
         "unit:MPPropHasChanged(40)", "false"},
    };
    ExpectRows(rows);
    // Flags are kept per property. ammo at index 3 keeps the one raised for it; the rotation at
    // index 2 had its flag raised and cleared again.
    EXPECT_EQ(set.GetFlags(3), uint32_t(MPPROPFLAG_OWNEDBYCLIENT));
    EXPECT_EQ(set.GetFlags(2), 0u);
    // The packed value was 0x80 + 5 + 255 * 256. The low seven bits give index 5, bit 7 gives flag
    // 1, and the next byte is the progress, 255 / 255 = 1, which went to the progress property.
    EXPECT_EQ(set.GetAnim(uint32_t(set.GetAnimIndex())).index, 5);
    EXPECT_EQ(set.GetAnim(uint32_t(set.GetAnimIndex())).flags, 1);
    // fuel runs from 0 to 1 and asked for a step of 0.01. Six bits would give 63 steps of about
    // 0.016, too coarse; seven give 127 of about 0.0079, so the real step is finer than the one
    // asked for.
    EXPECT_EQ(set.GetFloatStep(4), 1.0f / 127.0f);
    // A value within 0.001 of the current one changes nothing and marks nothing.
    unit->ClearReplicationMarks();
    ASSERT_TRUE(Run("unit:MPPropSetFloat(fuel, 0.5004, false)"));
    EXPECT_EQ(unit->GetChangedPropertiesMask(), 0u);
    // The mask has one bit per property index: this change of 0.25 is large enough to count and
    // sets bit 4 for fuel, a mask of 16.
    ASSERT_TRUE(Run("unit:MPPropSetFloat(fuel, 0.75, false)"));
    EXPECT_EQ(unit->GetChangedPropertiesMask(), uint64_t(1) << 4);
    // A target that dies reads as nil; a full set adds nothing more.
    gEntityManager.DestroyEntity(gEntityManager.FindEntityByName("Target"));
    EXPECT_TRUE(Truth("unit:MPPropGetEntity(aim) == nil"));
    // Nine properties are in the set by now, three of its own and six added by the rows. Sixty
    // more adds run past the limit, where an add answers -1 and the count stays at kMaxProperties.
    EXPECT_EQ(
        Number("(function() local last for i = 1, 60 do last = unit:MPPropAddBool(true, MPPROPTYPE_BOOL, 0, 'B') end "
               "return last end)()"),
        -1);
    EXPECT_EQ(set.GetCount(), ReplicatedPropertySet::kMaxProperties);
    unit->SetReplicationDescriptor(nullptr);
}

// The calls written with a dot pass self by hand, so those rows test the receiver: a flag function
// refuses a plain Entity, since a base object cannot stand in for the derived class. The other
// rows break an ordinary argument.
TEST_F(EntityKindScriptTest, WrongArgumentKindsAreScriptErrors)
{
    Place(scene_.template_, "A", Vector(0, 0, 0, 1));
    GraphEntity* graph = scene_.MakeGraph();
    scene_.MakeFlag(graph, Vector(0, 0, 0, 1), "Flag");
    ASSERT_TRUE(Run("a = gEntityManager:FindEntityByName('A') flag = gEntityManager:FindEntityByName('Flag')\n"
                    "g = NearEntitiesGatherer:Instance() m = EntitiesVicinityMonitor:Instance()"));
    const struct {
        const char* code;
        const char* message;
    } wrong[] = {
        {"g:Init(1, a, 5)", "Vector expected, got Entity"},
        {"g:Init(1, nil, 5)", "Vector expected, got nil"},
        {"m:AddTestPosition('here', 1)", "Vector expected, got string"},
        {"NearEntitiesGatherer.GetEntity(m, 0)", "NearEntitiesGatherer expected, got EntitiesVicinityMonitor"},
        {"gEntityManager:CreateEntityInGame(a)", "expected"},
        {"gEntityManager:CreateEntityInGame(SimpleGUID.ZERO, Vector())", "Entity expected, got Vector"},
        {"flag:GetNeighbourDistance(a)", "FlagEntity expected, got Entity"},
        // The index form refuses the vector; its fall-back, the flag form, the number.
        {"flag:GetGlobalPositionOnPath(0, 1, Vector(), false)", "FlagEntity expected, got number"},
        {"FlagEntity.GetNeighbourCount(a)", "FlagEntity expected, got Entity"},
        {"TriggerEntity.IsActive(flag)", "TriggerEntity expected, got FlagEntity"},
        {"SceneParametersEntity.Activate(a, 0)", "SceneParametersEntity expected, got Entity"},
        {"a:GetDistanceToBoundingBox(nil)", "Vector expected, got nil"},
        {"a:OnReplicatedAnim(Vector(), 0)", "Entity expected, got Vector"},
        {"LuaProcTgtAnimPointer:Instance():Set(a)", "ProceduralTargetingAnimation expected, got Entity"},
        {"MeshEntity.MountEntity(a, 'bone', a)", "MeshEntity expected, got Entity"},
        {"a:MPPropSetVec(0, 5, true)", "Vector expected, got number"},
        {"a:MPPropSetLocation(Vector(), true)", "Matrix expected, got Vector"},
        {"a:MPPropSetEntity(0, Vector())", "Entity expected, got Vector"},
    };
    // The expected message only has to occur somewhere in the error, so text that Lua puts around
    // it does not matter. A failing row prints its code and the error it really got.
    for (const auto& w : wrong) {
        const std::string error = ErrorOf(w.code);
        EXPECT_NE(error.find(w.message), std::string::npos) << w.code << ": " << error;
    }
    // The state goes on.
    EXPECT_EQ(Text("a:GetName() .. m:GetEntitiesChangedToNearNumber()"), "A0");
    // A pointer object made with nothing in it reads nil, and one made from nil counts as null:
    // both are legal values and not script errors.
    EXPECT_EQ(Text("tostring(LuaProcTgtAnimPointer:Instance():Get()) .. "
                   "tostring(LuaProcTgtAnimPointer:Instance(nil):IsNull())"),
              "niltrue");
}

}  // namespace
