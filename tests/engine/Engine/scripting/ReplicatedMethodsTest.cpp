// Replicated script methods. A hosting side with scripts (its multiplayer
// service publishes the engine) and a joining engine without scripts, over
// an in-process network: decorated methods run here or travel to the peer by
// their direction and owner; what the joining peer sends runs only when it
// goes the method's way and concerns the peer's own entity. Without a
// session: players' server methods run here, and the decorator's limits and
// refusals.

#include "Engine/scripting/ReplicatedMethods.h"
#include "../composition/FramesUntil.h"
#include "Engine/composition/EngineMultiplayer.h"
#include "Engine/loop/Game.h"
#include "Engine/scripting/EngineScriptBindings.h"
#include "Engine/scripting/LuaGameDelegate.h"
#include "engine/core/files/TestSupport.h"
#include "engine/scene/SceneTestSupport.h"
#include "net/DatagramSession.h"
#include "net/InProcessNetwork.h"
#include "net/MultiplayerEngine.h"
#include "net/NetConstants.h"
#include "net/NetMessage.h"
#include "net/Player.h"
#include "scene/EntityManager.h"
#include "script/LuaWrapper.h"

#include <tolua++.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs decorated Lua methods on a hosting engine and checks where they execute, what crosses the
// network and what the host accepts. The fixture decorates three methods in one Lua state;
// StartSession then adds a host that owns that state and a script-less joiner, both stepped
// together by Frame. Calls made in Lua leave traces in the script's hits table, travelling calls
// end up in JoinerDelegate, and refusals show as console text. SendFromJoiner feeds hand-built
// messages the other way. Tests that need no peer skip StartSession and use players created on the
// stack.
class ScriptedDelegate : public LuaGameDelegate {
public:
    ScriptedDelegate() : LuaGameDelegate(gLuaWrapper) {}
    // Has to match the name given to RegisterClass in SetUp and the table that kScript adds its
    // handler to.
    const char* GetDelegateClassName() const override { return "HostDelegate"; }
};

// The joining side's game: the calls it receives.
struct JoinerDelegate : GameDelegate {
    // Stays false for a join result other than NETERROR_OK, so StartSession's wait is not
    // satisfied by a refusal.
    bool joined = false;
    // Holds copies, so a test can inspect a message after the frame that delivered it.
    std::vector<NetMessage> calls;
    void OnGameJoined(uint32_t result) override { joined = result == NETERROR_OK; }
    void OnReplicatedMethodCall(Player*, const NetMessage& message) override { calls.push_back(message); }
};

// Decorated in this order on every side: Hit 0, Greet 1, Move 2.
constexpr const char* kScript = R"(
function HostDelegate:OnPlayerConnecting() return true end
hits = {}
function Entity:Hit(n) table.insert(hits, 'hit ' .. self:GetName() .. ' ' .. n) return n * 2, 'twice' end
function Player:Greet(text) table.insert(hits, 'greet ' .. self:GetPeerID() .. ' ' .. text) end
function Entity:Move(x) table.insert(hits, 'move ' .. self:GetName() .. ' ' .. x) end
ReplicateMethod(Entity, 'Hit', toClient, reliable)
ReplicateMethod(Player, 'Greet', toServer, reliable)
ReplicateMethod(Entity, 'Move', toServer, reliable, REPLICATEMETHOD_NOLOG)
)";

// Ids are handed out from 0 in decoration order, so these three must follow the order of the
// ReplicateMethod lines in kScript.
constexpr uint8_t kHit = 0;
constexpr uint8_t kGreet = 1;
constexpr uint8_t kMove = 2;

class ReplicatedMethodsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene_.SetUp();
        // Modules and engine globals go in before Start; kScript then needs the started state.
        AddEngineScriptModules(gLuaWrapper);
        gLuaWrapper.AddEngineGlobal("gEntityManager", "EntityManager", &gEntityManager);
        gLuaWrapper.AddEngineGlobal("gLua", "LuaWrapper", &gLuaWrapper);
        ASSERT_TRUE(gLuaWrapper.Start());
        // Creates the HostDelegate table first, because kScript defines a function on it and would
        // fail on a nil global.
        gLuaWrapper.RegisterClass("HostDelegate", "");
        ASSERT_TRUE(Run(kScript)) << console_.Matching("LUA");
    }
    void TearDown() override
    {
        // The services go before the Lua state closes, since the host was given gLuaWrapper. Both
        // pointers are still null in tests that started no session, and reset accepts that.
        host_.reset();
        joiner_.reset();
        // The engine pointer is global, so it is cleared here to keep one test's session out of
        // the next.
        SetReplicatedMethodEngine(nullptr);
        gLuaWrapper.Close();
        gLuaWrapper.ClearSetup();
        scene_.TearDown();
    }

    void StartSession()
    {
        // Both services draw their sockets from the same network_, which is what lets them reach
        // each other without real ports.
        auto sessions = [this] { return std::make_unique<DatagramSession>(network_.CreateSocket()); };
        host_ = std::make_unique<EngineMultiplayer>(
            sessions, [this] { return &scripted_; }, &gLuaWrapper);
        // The null wrapper keeps the joiner out of the Lua state, so whatever appears in hits ran
        // on the host.
        joiner_ = std::make_unique<EngineMultiplayer>(
            sessions, [this] { return &joinerDelegate_; }, nullptr);
        for (EngineMultiplayer* service : {host_.get(), joiner_.get()}) {
            service->ResetFrameClock();
            service->CreateEngine();
        }
        host_->GetEngine()->Host(41600);
        ASSERT_TRUE(FrameUntil([&] { return host_->IsMultiplayerGame(); }));
        joiner_->GetEngine()->Join("localhost", 41600);
        // The two sides finish the handshake in their own time, so both are awaited: the joiner's
        // result and the host's view of player 0.
        ASSERT_TRUE(FrameUntil(
            [&] { return joinerDelegate_.joined && host_->GetEngine()->GetRemotePlayer(0)->IsConnected(); }));
    }
    void Frame() { testsupport::StepMultiplayerFrame({host_.get(), joiner_.get()}); }
    bool FrameUntil(const std::function<bool()>& done)
    {
        return testsupport::FramesUntil([this] { Frame(); }, done);
    }
    // A few frames: whatever was sent has arrived (the network loses nothing here).
    void Settle()
    {
        // A fixed count is used because some tests expect that nothing happens, and there is no
        // condition to wait for.
        for (int i = 0; i < 10; ++i)
            Frame();
    }
    // An authority entity with its multiplayer id and owner.
    Entity* MakeUnit(const char* name, uint16_t id, Player* owner)
    {
        Entity* unit = scene_.Make(nullptr, name);
        unit->SetMultiplayerRole(ENTITYROLE_AUTHORITY);
        unit->SetMultiplayerId(id);
        unit->SetPlayerOwner(owner);
        return unit;
    }
    bool Run(const std::string& code) { return gLuaWrapper.ExecuteString(code.c_str()) == 1; }
    // Passes the value through the Lua global result. tostring looks at its first argument, so an
    // expression with several results yields the first one.
    std::string Eval(const std::string& expression)
    {
        const std::string code = "result = tostring(" + expression + ")";
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(gLuaWrapper.ExecuteString(code.c_str()), 1) << expression << console_.Matching("LUA");
        lua_State* L = gLuaWrapper.GetState();
        lua_getglobal(L, "result");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }
    std::string Hits() { return Eval("table.concat(hits, ', ')"); }
    // The joining peer sends a call to the host.
    void SendFromJoiner(const NetMessage& message)
    {
        // Bypasses the decorated methods, so a test can send messages that a well-behaved script
        // would not produce.
        MultiplayerEngine& engine = *joiner_->GetEngine();
        engine.SendMethodCall(engine.GetLocalPlayer(), message, true);
    }

    // Borrows the scene fixture as a member: the using lines make its helpers callable from
    // outside, and the empty TestBody makes the class instantiable.
    struct Scene : scenetest::SceneTest {
        void TestBody() override {}
        using SceneTest::Make;
        using SceneTest::SetUp;
        using SceneTest::TearDown;
    } scene_;
    testsupport::ConsoleCapture console_;
    InProcessNetwork network_{5};
    // The delegates and network_ are declared before the services that use them, so they are
    // destroyed after them.
    ScriptedDelegate scripted_;
    JoinerDelegate joinerDelegate_;
    std::unique_ptr<EngineMultiplayer> host_;
    std::unique_ptr<EngineMultiplayer> joiner_;
};

// Starts a call with no arguments. For an Entity method the caller must add the entity id first,
// then the script arguments.
NetMessage Message(uint8_t method)
{
    NetMessage message;
    message.SetMethodId(method);
    return message;
}

TEST_F(ReplicatedMethodsTest, MethodsRunWhereTheirDirectionAndOwnerSayAndTravelOtherwise)
{
    StartSession();
    MultiplayerEngine& engine = *host_->GetEngine();
    Player* remote = engine.GetRemotePlayer(0);
    MakeUnit("Mine", 5, engine.GetLocalPlayer());
    MakeUnit("Theirs", 6, remote);
    ASSERT_TRUE(
        Run("mine = gEntityManager:FindEntityByName('Mine') theirs = gEntityManager:FindEntityByName('Theirs')"));

    // Toward clients, owned here: runs here and answers.
    EXPECT_EQ(Eval("select('#', mine:Hit(3)) .. ' ' .. mine:Hit(4)"), "2 8");
    // Toward clients, owned by the peer: travels to it with the entity first, answers nothing.
    EXPECT_EQ(Eval("select('#', theirs:Hit(7))"), "0");
    // Toward the server from the server itself: runs here (the local player's peer id, -1, reads as a u32).
    ASSERT_TRUE(Run("gm:GetLocalPlayer():Greet('self')"));
    // Hit(3) returned n * 2 and 'twice', hence the count 2; in Hit(4) the concatenation keeps just
    // the first value, 8. Hit(7) has no entry because it did not run here.
    EXPECT_EQ(Hits(), "hit Mine 3, hit Mine 4, greet 4294967295 self");
    EXPECT_TRUE(console_.Contains("Calling replicated method Entity:Hit locally"));
    EXPECT_TRUE(console_.Contains("Calling replicated method Entity:Hit remotely"));

    ASSERT_TRUE(FrameUntil([&] { return !joinerDelegate_.calls.empty(); }));
    const NetMessage& sent = joinerDelegate_.calls[0];
    EXPECT_EQ(sent.GetMethodId(), kHit);
    // Fatal, since the checks below read arguments 0 and 1: the entity the method was called on,
    // then n.
    ASSERT_EQ(sent.GetArgCount(), 2);
    EXPECT_EQ(sent.GetArgType(0), NETARG_ENTITY);
    EXPECT_EQ(sent.GetEntityId(0), 6);
    EXPECT_EQ(sent.GetInt(1), 7);
}

TEST_F(ReplicatedMethodsTest, APeersCallRunsOnlyTowardTheServerAndOnlyOnItsOwnEntities)
{
    StartSession();
    MultiplayerEngine& engine = *host_->GetEngine();
    MakeUnit("Mine", 5, engine.GetLocalPlayer());
    MakeUnit("Theirs", 6, engine.GetRemotePlayer(0));

    // A Player method carries no self; the host supplies the sending peer's player, hence the 1 in
    // 'greet 1 yo'.
    NetMessage greet = Message(kGreet);
    greet.AddBytes("yo", 2);
    NetMessage moveOwn = Message(kMove);
    moveOwn.AddEntityId(6);
    moveOwn.AddInt(1);
    // Entity 5 belongs to the host's local player, so the peer may not move it.
    NetMessage moveOthers = Message(kMove);
    moveOthers.AddEntityId(5);
    moveOthers.AddInt(2);
    // Begins with a number where the entity belongs, and is refused with the same text as a
    // foreign entity.
    NetMessage moveNothing = Message(kMove);
    moveNothing.AddInt(3);
    // The peer does own entity 6, so direction alone is the reason for refusing this one.
    NetMessage hitTowardClients = Message(kHit);
    hitTowardClients.AddEntityId(6);
    hitTowardClients.AddInt(4);
    NetMessage unknown = Message(200);
    NetMessage gone = Message(kGreet);
    gone.AddEntityId(9);  // names no entity: the call is not run
    for (const NetMessage* message : {&greet, &moveOwn, &moveOthers, &moveNothing, &hitTowardClients, &unknown, &gone})
        SendFromJoiner(*message);
    Settle();

    EXPECT_EQ(Hits(), "greet 1 yo, move Theirs 1");
    // One for moveOthers and one for moveNothing.
    EXPECT_EQ(console_.Count("its entity is not the peer's own"), 2) << console_.Matching("refused");
    EXPECT_TRUE(console_.Contains("Replicated method 0 refused: it is not one this side runs"));
    EXPECT_TRUE(console_.Contains("with id 200, but there is no methodinfo"));
    // Comes from gone: function 1 is Greet, and its one argument names entity 9, which does not
    // exist.
    EXPECT_TRUE(console_.Contains("[function:1] [arg:1]"));
    EXPECT_FALSE(console_.Contains("Calling received replicated method 2"));  // Move is decorated without logs
}

TEST_F(ReplicatedMethodsTest, OutsideASessionPlayersRunServerMethodsHere)
{
    // No session is started, so even the remote player's toServer method runs locally. Lua sees
    // these stack objects by pointer, so scripts may use them just within this test body.
    Player local(true, -1);
    Player remote(false, 1);
    gLuaWrapper.SetGlobalObject(&local, "Player", "localPlayer");
    gLuaWrapper.SetGlobalObject(&remote, "Player", "remotePlayer");
    ASSERT_TRUE(Run("localPlayer:Greet('a') remotePlayer:Greet('b')"));
    EXPECT_EQ(Hits(), "greet 4294967295 a, greet 1 b");
}

TEST_F(ReplicatedMethodsTest, ArgumentsThatCannotTravelStopTheCall)
{
    // A remote owner makes the toClient method Hit travel, which forces its argument through
    // conversion.
    Player remote(false, 1);
    MakeUnit("Theirs", 6, &remote);
    scene_.Make(nullptr, "Local");  // not a multiplayer entity
    MakeUnit("Unnumbered", NULL_ENTITY_MULTIPLAYER_ID, &remote);
    ASSERT_TRUE(Run("theirs = gEntityManager:FindEntityByName('Theirs')"));
    // Each argument is paired with a piece of the console line it must cause. The string case is
    // one byte over the limit of 255.
    const struct {
        const char* argument;
        const char* line;
    } kCases[] = {
        {"{}", "unsupported type [type:table]"},
        {"string.rep('x', 256)", "of 256 bytes is over 255 bytes"},
        {"gEntityManager:FindEntityByName('Local')", "Cannot replicate non-multiplayer entity [name:Local]"},
        {"gEntityManager:FindEntityByName('Unnumbered')", "without assigned multiplayer Id [name:Unnumbered]"},
        {"gEntityManager", "not an entity [type:EntityManager]"},
    };
    for (const auto& c : kCases) {
        // Without this, a line from an earlier case could satisfy the checks of a later one.
        console_.Clear();
        EXPECT_EQ(Eval("select('#', theirs:Hit(" + std::string(c.argument) + "))"), "0") << c.argument;
        EXPECT_TRUE(console_.Contains(c.line)) << c.argument << console_.Matching("ToMPMethodCallArg");
        EXPECT_TRUE(console_.Contains("Error while retriving argument [function:Entity:Hit 0] [arg:1]")) << c.argument;
    }
    // A call whose argument fails is dropped altogether; it does not fall back to running here.
    EXPECT_EQ(Hits(), "");
}

TEST_F(ReplicatedMethodsTest, DecorationsAreCheckedCountedAndReset)
{
    // Bad arguments raise a Lua error, so Run fails, unlike running out of ids below, which is
    // just logged.
    EXPECT_FALSE(Run("ReplicateMethod({}, 'Hit', toClient, reliable)"));
    EXPECT_TRUE(console_.Contains("First argument to ReplicateMethod is excepted to be a class table."));
    EXPECT_FALSE(Run("ReplicateMethod(Entity, 'Missing', toClient, reliable)"));
    EXPECT_TRUE(console_.Contains("Field Missing of class Entity is not a function! It is a nil."));

    // Three are decorated; 253 more fill the 256 ids and the next is refused.
    ASSERT_TRUE(Run("for i = 1, 254 do Entity['M' .. i] = function() end ReplicateMethod(Entity, 'M' .. i, toServer, "
                    "reliable) end"));
    // Ids 0 to 2 are taken, so M1 gets 3 and Mi gets i + 2; M253 lands on 255, the last value a
    // uint8_t holds.
    EXPECT_TRUE(console_.Contains("Decorating replicated method M253 of class Entity with proxy method id 255"));
    EXPECT_TRUE(console_.Contains("ReplicateMethod - Entity:M254 refused"));
    EXPECT_EQ(Eval("debug.getinfo(Entity.M254).what"), "Lua") << "the refused method stays as it was";
    // A decorated field is replaced by a C function, which is how the two cases can be told apart.
    EXPECT_EQ(Eval("debug.getinfo(Entity.M253).what"), "C");

    console_.Clear();
    // After the reset numbering starts at 0 again. M254 can be decorated now because the refusal
    // left it a plain Lua function.
    ASSERT_TRUE(Run("gLua:ResetReplication() ReplicateMethod(Entity, 'M254', toServer, reliable)"));
    EXPECT_TRUE(console_.Contains("Decorating replicated method M254 of class Entity with proxy method id 0"));
}

TEST_F(ReplicatedMethodsTest, ArrivedPropertiesReachTheEntitysScript)
{
    Entity* unit = scene_.Make(nullptr, "Unit");
    // Without a handler nothing happens; a failing handler is reported and the next arrives.
    scripted_.OnEntityPropertiesReplicated(unit);
    ASSERT_TRUE(Run("function Entity:OnPropertiesReplicated() table.insert(hits, 'arrived ' .. self:GetName()) end"));
    scripted_.OnEntityPropertiesReplicated(unit);
    ASSERT_TRUE(Run("function Entity:OnPropertiesReplicated() error('bad handler') end"));
    scripted_.OnEntityPropertiesReplicated(unit);
    EXPECT_TRUE(console_.Contains("SetEntityReplicatedProperty - callback"));
    ASSERT_TRUE(Run("Entity.OnPropertiesReplicated = nil"));
    scripted_.OnEntityPropertiesReplicated(unit);
    // Four deliveries, one entry: the two without a handler and the failing one add nothing.
    EXPECT_EQ(Hits(), "arrived Unit");
    // The failing handler must not leave its error message on the Lua stack.
    EXPECT_EQ(gLuaWrapper.GetTop(), 0);
}

}  // namespace
