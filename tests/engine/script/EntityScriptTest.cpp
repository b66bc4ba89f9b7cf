// Entities in scripts: pushed under their own script class, held safely
// (a destroyed entity's value reads as gone, a LuaEntityPointer empties),
// their script methods, initialisation passes and scheduled script text.

#include "ScriptTestSupport.h"
#include "engine/scene/SceneTestSupport.h"
#include "engine/scene/services/ServicesTestSupport.h"

#include "scene/services/EntityBlender.h"
#include "scene/services/EntityInitPasses.h"
#include "scene/services/EntityScheduling.h"
#include "script/LuaScriptService.h"
#include "script/ScriptBindingModules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using scripttest::LuaTest;

// A template whose entities report a script class: a "Lua class" when
// given, else the mesh entity class name.
class ScriptedTemplate : public EntityTemplate {
public:
    // Both arguments are optional: a null class sets no "Lua class", so scripts see the entity as
    // GetEntityClassName names it, and a pass count of 0 leaves the template's property at its own
    // default.
    explicit ScriptedTemplate(const char* luaClass = nullptr, uint32_t passes = 0)
    {
        if (luaClass)
            SetLuaClass(luaClass);
        if (passes)
            servicestest::SetPropertyValue(*this, "Initialization pass count", passes);
    }
    // The fallback name. It has to be a class that the opened binding modules declare, because
    // entities whose "Lua class" is absent or undeclared are pushed under it.
    const char* GetEntityClassName() const override { return "MeshEntity"; }
};

// Joins three set-ups: the Lua state from the base class, a scene fixture held as a member, and a
// script service hooked into the entity manager. Tests make entities from C++ and look at them
// from script through the gEntityManager global, or the other way round. The hooks are raw
// pointers to a member, so TearDown must take them out before the fixture dies.
class EntityScriptTest : public LuaTest {
protected:
    // The order matters: the base and the scene come first, the manager is named as a script
    // global before StartWith starts the state, and the hooks go in last, when there is a state to
    // call into.
    void SetUp() override
    {
        LuaTest::SetUp();
        scene_.SetUp();
        gLuaWrapper.AddEngineGlobal("gEntityManager", "EntityManager", &gEntityManager);
        StartWith({&tolua_CoreScript_open, &tolua_EntityScript_open});
        gEntityManager.SetScriptHooks(&service_);
        SetEntityInitPassScript(&service_);
    }
    // Undoes SetUp in reverse. The entity manager and the scheduler outlive the fixture, so a hook
    // left set would point at a dead service_, and a call left scheduled could run in a later
    // test.
    void TearDown() override
    {
        SetEntityInitPassScript(nullptr);
        gEntityManager.SetScriptHooks(nullptr);
        // Emptied while the scene still stands, since pending calls may name entities that the
        // scene's TearDown removes.
        GetEngineEntityScheduler().Clear();
        scene_.TearDown();
        LuaTest::TearDown();
    }

    // Makes an entity of a fresh ScriptedTemplate, which is handed to the scene fixture through
    // Hold. With the defaults the entity is a plain "MeshEntity" to scripts.
    Entity* MakeScripted(const char* name, const char* luaClass = nullptr, uint32_t passes = 0)
    {
        return scene_.MakeFrom(scene_.Hold(new ScriptedTemplate(luaClass, passes)), nullptr, name);
    }

    // The scene fixture, driven by hand inside this one.
    struct Scene : scenetest::SceneTest {
        // TestBody is pure virtual in gtest's Test, so a member of this type needs an override to
        // exist. It has nothing to do, as this scene is driven through SetUp and TearDown alone.
        void TestBody() override {}
        using SceneTest::Hold;
        using SceneTest::Make;
        using SceneTest::MakeFrom;
        using SceneTest::SetUp;
        using SceneTest::TearDown;
    } scene_;
    // Must outlive its use as a hook: SetUp gives its address to the entity manager and to the
    // initialisation passes, and TearDown replaces both with null.
    LuaScriptService service_{gLuaWrapper};
};

TEST_F(EntityScriptTest, EntitiesArePushedUnderTheirOwnScriptClass)
{
    MakeScripted("Crate01");
    scene_.Make(nullptr, "Plain");
    EXPECT_EQ(Text("tolua.type(gEntityManager:FindEntityByName('Crate01'))"), "MeshEntity");
    EXPECT_EQ(Text("tolua.type(gEntityManager:FindEntityByName('plain'))"), "Entity");
    EXPECT_TRUE(Truth("gEntityManager:FindEntityByName('Nobody') == nil"));
    // Two lookups give the very same Lua value, not just equal ones, and the name is matched
    // without regard to case. Scripts can therefore use an entity as a table key.
    EXPECT_TRUE(
        Truth("rawequal(gEntityManager:FindEntityByName('Crate01'), gEntityManager:FindEntityByName('CRATE01'))"));
    EXPECT_EQ(Text("gEntityManager:FindEntityByName('Crate01'):GetName()"), "Crate01");

    // A template's "Lua class" that scripts have not declared: the nearest class they know.
    MakeScripted("Barrel01", "Barrel");
    EXPECT_EQ(Text("tolua.type(gEntityManager:FindEntityByName('Barrel01'))"), "MeshEntity");
}

TEST_F(EntityScriptTest, DestroyedEntityValueReadsAsGoneAndPointerEmpties)
{
    Entity* crate = MakeScripted("Crate01");
    // Both variables are globals, so the entity's value and its pointer stay reachable for the
    // chunks run after the entity is destroyed.
    ASSERT_TRUE(Run("held = gEntityManager:FindEntityByName('Crate01')\n"
                    "pointer = LuaEntityPointer:Instance(held)"));
    EXPECT_TRUE(Truth("not pointer:IsNull() and rawequal(pointer:Get(), held)"));
    crate->Destroy();

    EXPECT_TRUE(Truth("pointer:IsNull()"));
    EXPECT_TRUE(Truth("pointer:Get() == nil"));
    // The global still holds its value, but a method call on it raises an error that says the
    // entity is gone instead of reaching freed memory.
    EXPECT_NE(ErrorOf("held:GetName()").find("the Entity is gone"), std::string::npos) << ErrorOf("held:GetName()");
    // Passed on, the dead value is nil to the engine, never the freed entity.
    ASSERT_TRUE(Run("gEntityManager:DestroyEntity(held)"));
    // Setting the pointer to the dead value succeeds and leaves it empty, just as setting nil
    // would.
    ASSERT_TRUE(Run("pointer:Set(held)"));
    EXPECT_TRUE(Truth("pointer:IsNull()"));

    // An entity made later at the same address is a new value.
    MakeScripted("Crate02");
    // The old value is still held by the script here. If values were matched by address alone, a
    // new entity placed where the old one stood would come back as the dead value.
    EXPECT_TRUE(Truth("not rawequal(gEntityManager:FindEntityByName('Crate02'), held)"));
}

TEST_F(EntityScriptTest, PointerFollowsSetAndSetNull)
{
    MakeScripted("A");
    MakeScripted("B");
    // Results are kept in globals at each step, because the final SetNull wipes the state that the
    // earlier steps are checked on.
    ASSERT_TRUE(Run("p = LuaEntityPointer:Instance()\n"
                    "empty = p:IsNull()\n"
                    "p:Set(gEntityManager:FindEntityByName('A'))\n"
                    "first = p:Get():GetName()\n"
                    "p:Set(gEntityManager:FindEntityByName('B'))\n"
                    "second = p:Get():GetName()\n"
                    "p:SetNull()"));
    EXPECT_TRUE(Truth("empty and first == 'A' and second == 'B' and p:IsNull()"));
    // Instance called with the entity in place of the class table: the empty form.
    EXPECT_TRUE(Truth("LuaEntityPointer.Instance(gEntityManager:FindEntityByName('A')):IsNull()"));
    // Collected with its value: the entity's referrer list lets go of it.
    ASSERT_TRUE(Run("p = LuaEntityPointer:Instance(gEntityManager:FindEntityByName('A')) p = nil "
                    "collectgarbage('collect')"));
    // The pointer links itself into the entity's referrer list, so its finalizer has to unlink it.
    // A head that is not null here would be a link into memory that Lua has already freed.
    EXPECT_EQ(gEntityManager.FindEntityByName("A")->GetReferrerHead(), nullptr);
}

TEST_F(EntityScriptTest, WrongClassArgumentIsAScriptError)
{
    MakeScripted("A");
    EXPECT_NE(ErrorOf("LuaEntityPointer:Instance():Set(Vector(1, 2, 3))").find("Entity expected, got Vector"),
              std::string::npos);
    // Called with a dot, so the first argument stands in for self. This checks the class of the
    // receiver, where the call above checks an ordinary argument.
    EXPECT_NE(ErrorOf("gEntityManager.FindEntityByName(LuaEntityPointer:Instance(), 'A')")
                  .find("EntityManager expected, got LuaEntityPointer"),
              std::string::npos);
}

TEST_F(EntityScriptTest, ScriptClassMethodsReachTheEntity)
{
    // The class must be registered before the chunk below, which defines methods on the global
    // table Crate and would fail on a nil value without it.
    gLuaWrapper.RegisterClass("Crate", "MeshEntity");
    ASSERT_TRUE(Run("log = {}\n"
                    "function Crate:OnInit(pass) table.insert(log, self:GetName() .. ':init' .. pass) end\n"
                    "function Crate:Spin() table.insert(log, self:GetName() .. ':spin') "
                    "self:SetLocalPosition3(1, 2, 3) end"));
    // Two passes, numbered from 0, so OnInit is expected twice: init0, then init1.
    Entity* crate = MakeScripted("Crate01", "Crate", 2);
    EXPECT_EQ(Text("tolua.type(gEntityManager:FindEntityByName('Crate01'))"), "Crate");

    // Initialisation passes deliver "OnInit" with the pass number.
    ASSERT_TRUE(BeginInitPasses());
    // Entities are added between BeginInitPasses and RunInitPasses, and the run then calls OnInit
    // on them through the service set in SetUp.
    AddEntityToInitPasses(crate);
    RunInitPasses();
    EXPECT_EQ(Text("table.concat(log, ',')"), "Crate01:init0,Crate01:init1");

    // Scheduled entity text names a method (ScriptSchedulerHelper).
    ScheduleScriptCall(crate, "Spin", 0.0f, SCRIPTCALL_SYSTEMTIME);
    ScheduleScriptCall(crate, "NoSuchMethod", 0.0f, SCRIPTCALL_SYSTEMTIME);
    // A time far beyond the zero delays, so both scheduled calls are due in this one update.
    GetEngineEntityScheduler().Update(Time::FromSeconds(1e6));
    // Entries 1 and 2 came from the initialisation passes, so the first scheduled call is the
    // third.
    EXPECT_EQ(Text("log[3]"), "Crate01:spin");
    // Spin set the position through self, which shows that the script's value and this C++ pointer
    // are the same entity.
    EXPECT_EQ(crate->GetLocalPosition().x, 1.0f);
    EXPECT_EQ(crate->GetLocalPosition().z, 3.0f);
    EXPECT_TRUE(Console().Contains("'NoSuchMethod' is not a method of this entity"));

    // The engine's hooks are optional: a class without one answers false quietly.
    Console().Clear();
    EXPECT_TRUE(service_.CallMethod(crate, "Spin"));
    EXPECT_FALSE(service_.CallMethod(crate, "OnNetInit"));
    EXPECT_FALSE(Console().Contains("OnNetInit"));
    // A field that exists but is not a function differs from a missing hook: the call still
    // answers false, but it is logged.
    ASSERT_TRUE(Run("Crate.OnNetDestroy = 5"));
    EXPECT_FALSE(service_.CallMethod(crate, "OnNetDestroy"));
    EXPECT_TRUE(Console().Contains("Variable \"OnNetDestroy\" is not function but number in Crate class"));

    // A class the state does not know: logged, nothing called.
    Entity* stranger = MakeScripted("Stranger", "Undeclared");
    EXPECT_FALSE(service_.CallMethod(stranger, "OnTick"));
    EXPECT_TRUE(Console().Contains("Unknown LUA class Undeclared in a call to OnTick method"));
}

TEST_F(EntityScriptTest, GlobalScheduledTextRunsAsAChunk)
{
    ASSERT_TRUE(Run("ran = 0"));
    // The repeat flag is refused with a message, yet the text itself stays scheduled and runs
    // once.
    ScheduleGlobalScriptCall("ran = ran + 1", 0.5f, SCRIPTCALL_SYSTEMTIME | SCRIPTCALL_REPEAT);
    EXPECT_TRUE(Console().Contains("Only entity based scripts are allowed to repeat - ignoring"));
    ScheduleGlobalScriptCall("error('scheduled failure')", 0.5f, SCRIPTCALL_SYSTEMTIME);
    ScheduleGlobalScriptCall("ran = ran + 10", 0.5f, SCRIPTCALL_SYSTEMTIME);
    // Pending calls are found by their text, so this removes only the call that would add 10.
    DeleteGlobalScriptCalls("ran = ran + 10");
    GetEngineEntityScheduler().Update(Time::FromSeconds(1e6));
    // A second update, much later, would run a repeating call again and make ran 2.
    GetEngineEntityScheduler().Update(Time::FromSeconds(2e6));
    // Exactly 1: the first text ran once, the deleted one did not run, and the error in the
    // failing one stayed its own.
    EXPECT_EQ(Number("ran"), 1);
    EXPECT_TRUE(Console().Contains("scheduled failure"));
    EXPECT_EQ(GetEngineEntityScheduler().GetPendingCount(), 0);
}

// The entity functions as the entity operations answer them, one row each.
TEST_F(EntityScriptTest, EntityFunctionsAnswerAsTheirOperations)
{
    Entity* crate = MakeScripted("Crate01");
    Entity* parent = MakeScripted("Parent01");
    ASSERT_TRUE(
        Run("crate = gEntityManager:FindEntityByName('Crate01') parent = gEntityManager:FindEntityByName('Parent01')"));
    // Rows run in order on the same two entities and build on each other: the name set by SetName
    // is looked up later through the parent, and the child counts follow SetParent and
    // SetParentInPlace. Group 6 shares a bit with 2 and none with 8, hence "truefalse". Moving a
    // row can change what later rows expect.
    const struct {
        const char* code;  // run first
        const char* expression;
        const char* expected;
    } cases[] = {
        {"crate:SetLocalPosition3(1, 2, 3)", "crate:GetLocalPosition().z .. ',' .. crate:GetLocalPosition().w", "3,1"},
        {"crate:SetLocalPosition(Vector(4, 5, 6, 1))", "crate:GetLocalPosition().y", "5"},
        {"crate:SetLocalUScale(2)", "crate:GetLocalScale().x .. ',' .. crate:GetLocalScale().z", "2,2"},
        {"", "crate:SetName('Renamed')", "Renamed"},
        {"", "crate:GetName() == crate:ToString()", "true"},
        {"crate:Hide(false)", "crate:CheckFlag(ENTITYFLAG_HIDDEN)", "16"},
        {"crate:Show(false)", "crate:IsHidden()", "false"},
        {"crate:GhostModeOn()", "crate:IsGhostMode()", "true"},
        {"crate:GhostModeOff()", "crate:IsGhostMode()", "false"},
        {"", "crate:IsGraphNode()", "false"},
        // The fixture's template gives no entity type.
        {"", "crate:GetType() .. tostring(crate:IsMesh())", "0false"},
        {"", "crate:IsTrigger()", "false"},
        {"", "crate:SetParent(parent) == parent", "true"},
        {"", "parent:GetChildrenCount() .. ',' .. tostring(parent:GetChild(0) == crate)", "1,true"},
        {"", "tostring(parent:GetChild(1)) .. ',' .. tostring(parent:GetChild(-1))", "nil,nil"},
        {"", "parent:GetChildByName('Renamed') == crate", "true"},
        {"", "crate:SetParentInPlace(nil) ~= parent and parent:GetChildrenCount() == 0", "true"},
        {"", "crate:SetLayer(300)", "44"},
        {"crate:SetGroup(6)", "tostring(crate:IsInGroups(2)) .. tostring(crate:IsInGroups(8))", "truefalse"},
        {"crate:AddToSet('Crates')", "crate:GetSetsCount() .. crate:GetSetName(0)", "1Crates"},
        {"", "gEntityManager:GetRootEntity() ~= nil", "true"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(c.code)) << c.code;
        // Wrapping each expression in tostring lets booleans, numbers and strings share one text
        // comparison.
        EXPECT_EQ(Text("tostring(" + std::string(c.expression) + ")"), c.expected) << c.expression;
    }
    // The layer keeps only its low 8 bits: 300 - 256 = 44. Script and engine must agree on the
    // stored value.
    EXPECT_EQ(crate->GetLayer(), 44);
    EXPECT_NE(crate->GetParent(), parent);
}

TEST_F(EntityScriptTest, RecordsAnswerTheirDefaultsAndSaturate)
{
    // Numbers outside a 32-bit unsigned field go to the nearest limit: 1e12 becomes 4294967295 and
    // -5 becomes 0. The attack time is a float 0.2, which prints as 0.20000000298023 once widened
    // to Lua's double. Rows that need statements wrap them in a function called on the spot, since
    // only an expression fits inside tostring.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"AnimationParams:Instance().SpeedMultiplier", "1"},
        {"AnimationParams:Instance().OverrideProgress", "-1"},
        {"AnimationParams:Instance().Id", "4294967295"},
        {"(function() local p = AnimationParams:Instance() p.Id = 1e12 p.Flags = -5 return p.Id .. ',' .. p.Flags "
         "end)()",
         "4294967295,0"},
        {"(function() local p = AnimationParams:Instance() p.AttackTime = 3 p:LoadDefaults() return p.AttackTime "
         "end)()",
         "0.20000000298023"},
        {"LOSResult:Instance().Result .. ',' .. tostring(LOSResult:Instance().Entity)", "0,nil"},
        {"(function() local r = LOSResult:Instance() r.Point = Vector(1, 2, 3, 1) return r.Point.y end)()", "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text("tostring(" + std::string(c.expression) + ")"), c.expected) << c.expression;
}

// Only the id's low 16 bits count, and 2047 is no entity.
TEST_F(EntityScriptTest, EntityByMultiplayerIdUsesTheLow16Bits)
{
    Entity* crate = MakeScripted("Crate01");
    crate->SetMultiplayerId(5);
    EXPECT_TRUE(Truth("gEntityManager:GetEntityByMID(5) == gEntityManager:FindEntityByName('Crate01')"));
    // 65541 has 5 in its low 16 bits, so it finds the same entity.
    EXPECT_TRUE(Truth("gEntityManager:GetEntityByMID(65536 + 5) == gEntityManager:FindEntityByName('Crate01')"));
    EXPECT_TRUE(Truth("gEntityManager:GetEntityByMID(NULL_ENTITY_MULTIPLAYER_ID) == nil"));
    // 67583 is 65536 + 2047, so its low 16 bits are the id that stands for no entity.
    EXPECT_TRUE(Truth("gEntityManager:GetEntityByMID(67583) == nil and gEntityManager:GetEntityByMID(-1) == nil"));
    crate->SetMultiplayerId(NULL_ENTITY_MULTIPLAYER_ID);
}

// Blenders are made where they live (a safe pointer and list links inside):
// made, entered in the active list, collected or deleted, nothing dangles.
TEST_F(EntityScriptTest, BlendersAreMadeInPlaceAndLeaveTheListWhenFreed)
{
    MakeScripted("Crate01");
    // The local is unreachable once the chunk ends, but the blender stays alive and active until
    // the collector runs, which is why the count below is still 1.
    ASSERT_TRUE(Run("local b = EntityBlender:Instance(gEntityManager:FindEntityByName('Crate01')) "
                    "b:SetColorMultiplier(Vector(1, 0, 0, 1)) b:Blend(0, 1, INTERPOLATION_SINE)"));
    EXPECT_EQ(EntityBlender::GetActiveCount(), 1);
    // Passing true collects the garbage at once, and the blender's finalizer takes it out of the
    // active list.
    gLuaWrapper.Step(true);
    EXPECT_EQ(EntityBlender::GetActiveCount(), 0);
    // Freed by hand this time. The value is still collected later, and that must not free the
    // blender again.
    ASSERT_TRUE(Run("local b = EntityBlender:new(gEntityManager:FindEntityByName('Crate01')) "
                    "b:SetColorMultiplier(Vector(1, 1, 1, 1)) b:delete()"));
    // The third way to make one, calling the class itself. This blender is never started, so it is
    // freed without having entered the list.
    ASSERT_TRUE(
        Run("local b = EntityBlender(gEntityManager:FindEntityByName('Crate01')) b:SetColorMultiplier(Vector())"));
    gLuaWrapper.Step(true);
    EXPECT_EQ(EntityBlender::GetActiveCount(), 0);
    // Walks the active list after all three blenders are gone, and would touch freed memory if one
    // were still linked.
    EntityBlender::UpdateBlenders();
}

TEST_F(EntityScriptTest, SoundSyncObjectsAreMadeInPlaceAndOutliveTheirEntity)
{
    Entity* crate = MakeScripted("Crate01");
    ASSERT_TRUE(Run("sync = AnimationSoundSyncObject:Instance(gEntityManager:FindEntityByName('Crate01')) "
                    "sync:AddSoundEvent(0.5, 'Step', 1, 10, 4294967295) sync:AddSoundEvent(2, 'Clank', 1, 10, 0)"));
    // The entity goes first while the global sync still holds the object, so Clear and the
    // finalizer both run without their entity.
    gEntityManager.DestroyEntity(crate);
    ASSERT_TRUE(Run("sync:Clear() sync = nil"));
    gLuaWrapper.Step(true);
    // A nil entity is accepted as well, and the object can be cleared and collected like any
    // other.
    EXPECT_TRUE(Run("AnimationSoundSyncObject:Instance(nil):Clear()"));
    gLuaWrapper.Step(true);
}

TEST_F(EntityScriptTest, SetIteratorsSkipDestroyedMembers)
{
    Entity* first = MakeScripted("First");
    Entity* second = MakeScripted("Second");
    Entity* third = MakeScripted("Third");
    for (Entity* e : {first, second, third})
        e->AddToSet("Wave", true);
    ASSERT_TRUE(Run("it = EntitySetIterator:Instance('Wave') empty = EntitySetIterator:Instance()"));
    // Destroyed after the iterator was made but before its first step, so the iterator must not
    // hold on to a member it has yet to reach.
    gEntityManager.DestroyEntity(second);
    EXPECT_EQ(Text("it:GetNext():GetName() .. ',' .. it:GetNext():GetName() .. ',' .. tostring(it:GetNext())"),
              "First,Third,nil");
    EXPECT_TRUE(Truth("empty:GetNext() == nil"));
    // Made from an entity instead of a set name, the iterator goes on from that entity: First
    // itself is not returned, the destroyed Second is passed over, and Third comes next.
    EXPECT_EQ(Text("(function() local i = EntitySetIterator:Instance(gEntityManager:FindEntityByName('First')) "
                   "return i:GetNext():GetName() end)()"),
              "Third");
}

// Every kind of wrong argument is a script error; the game goes on.
TEST_F(EntityScriptTest, WrongArgumentKindsAreScriptErrors)
{
    MakeScripted("Crate01");
    ASSERT_TRUE(Run("crate = gEntityManager:FindEntityByName('Crate01')"));
    // Covers wrong classes, nil where a value is required, and a wrong receiver. A
    // LuaEntityPointer does not stand in for the entity it holds, so DestroyEntity refuses one.
    const char* wrong[] = {
        "crate:SetParent(Vector())",
        "crate:CopyLocalLocation(Vector())",
        "crate:SetLocalPosition(nil)",
        "crate:SetLocalPosition(crate)",
        "crate:SetLocalLocationMatrix(Vector())",
        "crate:SetLocalBoundingBox(nil)",
        "crate:PlaySound('x', Vector())",
        "EntityBlender:Instance(Vector())",
        "EntitySetIterator:Instance():GetNext(1) Entity.GetName(Vector())",
        "gEntityManager:CreateEntityInGame('x', Vector())",
        "gEntityManager:DestroyEntity(LuaEntityPointer:Instance())",
        "Entity.GetName(gEntityManager)",
    };
    for (const char* code : wrong) {
        // Cleared for each row, so that the report looked for below cannot be one left by an
        // earlier row.
        Console().Clear();
        EXPECT_FALSE(Run(code)) << code;
        EXPECT_TRUE(Console().Contains("LUA: error in")) << code;
    }
    // After all the failures the state still runs scripts and the entity is still there under its
    // name.
    EXPECT_EQ(Text("crate:GetName()"), "Crate01");
}

}  // namespace
