// The network module as scripts use it: the multiplayer service publishes
// its engine as gm and gMultiplayerEngine, scripts host and answer through
// the script delegate, and a player the script refuses never joins. A second
// engine in the same process (no scripts) joins over a lossy in-process
// network; both are driven the way the Game's frame drives them.

#include "../composition/FramesUntil.h"
#include "Engine/composition/EngineMultiplayer.h"
#include "Engine/scripting/EngineScriptBindings.h"
#include "Engine/scripting/LuaGameDelegate.h"
#include "engine/core/files/TestSupport.h"
#include "net/DatagramSession.h"
#include "net/InProcessNetwork.h"
#include "net/MultiplayerEngine.h"
#include "net/NetConstants.h"
#include "script/LuaWrapper.h"

#include <tolua++.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ConsoleCapture;

class ScriptedDelegate : public LuaGameDelegate {
public:
    ScriptedDelegate() : LuaGameDelegate(gLuaWrapper) {}
    const char* GetDelegateClassName() const override { return "NetDelegate"; }
};

// What the joining side's game hears.
struct JoinerDelegate : GameDelegate {
    std::vector<uint32_t> joined;
    std::vector<uint32_t> ended;
    void OnGameJoined(uint32_t result) override { joined.push_back(result); }
    void OnGameDisconnected(uint32_t reason) override { ended.push_back(reason); }
};

// The script side: every event appends to events; OnPlayerConnecting answers accept.
constexpr const char* kScript = R"(
events = {}
accept = true
function NetDelegate:OnGameHosted(result) table.insert(events, 'hosted ' .. result) end
function NetDelegate:OnPlayerConnecting() table.insert(events, 'connecting') return accept end
function NetDelegate:OnPlayerConnected(player)
  lastPlayer = player
  table.insert(events, 'connected ' .. player:GetPeerID() .. ' ' .. tostring(player:IsLocal()))
end
function NetDelegate:OnPlayerDisconnected(player, reason)
  table.insert(events, 'left ' .. player:GetPeerID() .. ' ' .. reason)
end
)";

class NetScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        network_.SetFaults(LinkFaults{0.1f, 0.05f, 0.1f, 0, 0});
        AddEngineScriptModules(gLuaWrapper);
        ASSERT_TRUE(gLuaWrapper.Start());
        gLuaWrapper.RegisterClass("NetDelegate", "");
        ASSERT_EQ(gLuaWrapper.ExecuteString(kScript), 1);
        auto sessions = [this] { return std::make_unique<DatagramSession>(network_.CreateSocket()); };
        host_ = std::make_unique<EngineMultiplayer>(
            sessions, [this] { return &scripted_; }, &gLuaWrapper);
        joiner_ = std::make_unique<EngineMultiplayer>(
            sessions, [this] { return &joinerDelegate_; }, nullptr);
        for (EngineMultiplayer* service : {host_.get(), joiner_.get()}) {
            service->ResetFrameClock();
            service->CreateEngine();
        }
    }
    void TearDown() override
    {
        host_.reset();
        joiner_.reset();
        gLuaWrapper.Close();
        gLuaWrapper.ClearSetup();
    }

    void Frame() { testsupport::StepMultiplayerFrame({host_.get(), joiner_.get()}); }
    bool FrameUntil(const std::function<bool()>& done)
    {
        return testsupport::FramesUntil([this] { Frame(); }, done);
    }
    // The value of the script expression as text ("nil" for nil).
    std::string Eval(const std::string& expression)
    {
        const std::string code = "result = tostring(" + expression + ")";
        EXPECT_EQ(gLuaWrapper.ExecuteString(code.c_str()), 1) << console_.Matching("LUA");
        lua_State* L = gLuaWrapper.GetState();
        lua_getglobal(L, "result");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }
    std::string Events() { return Eval("table.concat(events, ', ')"); }
    bool EventsHave(const std::string& text) { return Events().find(text) != std::string::npos; }

    ConsoleCapture console_;
    InProcessNetwork network_{11};
    ScriptedDelegate scripted_;
    JoinerDelegate joinerDelegate_;
    std::unique_ptr<EngineMultiplayer> host_;
    std::unique_ptr<EngineMultiplayer> joiner_;
};

TEST_F(NetScriptTest, ScriptsHostThroughGmAndMeetTheJoiningPlayer)
{
    EXPECT_EQ(Eval("gm == gMultiplayerEngine"), "true");
    EXPECT_EQ(Eval("gm:IsMultiplayerGame()"), "false");
    // h hosts on the configured port, the default 9876 here; a second host is refused.
    ASSERT_EQ(gLuaWrapper.ExecuteString("gm:h()"), 1);
    ASSERT_TRUE(FrameUntil([&] { return EventsHave("hosted 0"); })) << Events();
    ASSERT_EQ(gLuaWrapper.ExecuteString("gm:Host(0)"), 1);
    ASSERT_TRUE(FrameUntil([&] { return EventsHave("hosted 6"); })) << Events();
    EXPECT_EQ(Eval("gm:IsServer() and not gm:IsClient()"), "true");

    joiner_->GetEngine()->Join("localhost", kDefaultNetPort);
    ASSERT_TRUE(FrameUntil([&] { return EventsHave("connected 1 false") && !joinerDelegate_.joined.empty(); }))
        << Events();
    EXPECT_EQ(joinerDelegate_.joined[0], NETERROR_OK);
    EXPECT_EQ(Eval("gm:GetRemotePlayer(0):GetPeerID()"), "1");
    EXPECT_EQ(Eval("gm:GetRemotePlayer(1)"), "nil");
    EXPECT_EQ(Eval("gm:GetLocalPlayer():IsLocal()"), "true");

    joiner_->GetEngine()->Disconnect(false);
    // Both sides hear of the parting, each in its own time.
    ASSERT_TRUE(FrameUntil([&] { return EventsHave("left 1 0") && !joinerDelegate_.ended.empty(); })) << Events();
    EXPECT_EQ(joinerDelegate_.ended, std::vector<uint32_t>{NETERROR_OK});

    // The Game's close takes the engine away from scripts; a player a script
    // kept is emptied with it, never left pointing at a freed player.
    EXPECT_EQ(Eval("lastPlayer:GetPeerID()"), "1");
    host_->DeleteEngine();
    EXPECT_EQ(Eval("gm"), "nil");
    EXPECT_EQ(Eval("gMultiplayerEngine"), "nil");
    EXPECT_EQ(Eval("pcall(function() return lastPlayer:GetPeerID() end)"), "false");
}

TEST_F(NetScriptTest, APlayerTheScriptRefusesNeverJoins)
{
    ASSERT_EQ(gLuaWrapper.ExecuteString("accept = false gm:Host(41500)"), 1);
    ASSERT_TRUE(FrameUntil([&] { return EventsHave("hosted 0"); })) << Events();
    joiner_->GetEngine()->Join("localhost", 41500);
    ASSERT_TRUE(FrameUntil([&] { return !joinerDelegate_.joined.empty(); }));
    EXPECT_EQ(joinerDelegate_.joined[0], NETERROR_REJECTED);
    EXPECT_FALSE(joiner_->IsMultiplayerGame());
    EXPECT_TRUE(EventsHave("connecting"));
    EXPECT_FALSE(EventsHave("connected")) << Events();
}

TEST_F(NetScriptTest, ConstantsLobbyPlaceholdersAndBadPorts)
{
    const struct {
        const char* expression;
        const char* value;
    } kCases[] = {
        {"Network.NETERROR_OK", "0"},
        {"Network.NETERROR_REJECTED", "4"},
        {"Network.NETERROR_INVALIDSTATE", "6"},
        {"Network.NETERROR_UNRECOVERABLE", "8"},
        {"ELOBBYTEAM_TOWERS", "1"},
        {"ECHATENTRYTYPE_SWITCHED_SIDES", "4"},
        {"REPLICATEMETHOD_NOLOG", "1"},
        {"LOBBY_MIN_SKILL", "800"},
        {"LOBBY_DEFAULT_SKILL", "1200"},
        {"math.floor(STATE_UPDATE_LAG_S * 1000 + 0.5)", "200"},
        {"gm:LobbyTeamToMemberID(ELOBBYTEAM_TOWERS)", "0"},
        {"gm:LobbyGetMemberName(0)", "nil"},
        {"gm:LobbyGetMemberAvatar(0)", "-1"},
        {"gm:LobbyGetMemberSkill(0)", "-1"},
        {"gm:LobbyGetMemberReady(0)", "false"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    // A port beyond 16 bits is refused, not wrapped onto another port.
    ASSERT_EQ(gLuaWrapper.ExecuteString("gm:Host(65536 + 41501)"), 1);
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(Events(), "");
    EXPECT_TRUE(console_.Contains("port 107037 refused"));
}

}  // namespace
