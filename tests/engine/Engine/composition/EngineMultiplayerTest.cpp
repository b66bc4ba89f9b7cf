// The engine's multiplayer service: two services of one process, each with
// its own engine thread and network session on a lossy in-process network,
// driven the way the Game's frame drives them (the send pass of a network
// step, then the received messages). What reaches each side's game delegate
// is checked: the session's results, players, reliable calls in order,
// chat lines as UTF-8, and a clean parting that drops the session's ids.

#include "Engine/composition/EngineMultiplayer.h"
#include "Engine/loop/GameDelegate.h"
#include "FramesUntil.h"
#include "engine/core/files/TestSupport.h"
#include "net/DatagramSession.h"
#include "net/InProcessNetwork.h"
#include "net/MultiplayerEngine.h"
#include "net/NetConstants.h"
#include "net/NetMessage.h"
#include "net/Player.h"
#include "scene/EntityManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kCallMethod = 3;
constexpr uint16_t kPort = 41234;

struct RecordingDelegate : GameDelegate {
    std::vector<std::string> events;
    std::vector<int32_t> calls;
    std::vector<int32_t> callerPeers;
    std::vector<std::string> chat;
    bool accept = true;

    void OnGameHosted(uint32_t result) override { events.push_back("hosted " + std::to_string(result)); }
    void OnGameJoined(uint32_t result) override { events.push_back("joined " + std::to_string(result)); }
    void OnGameDisconnected(uint32_t reason) override { events.push_back("ended " + std::to_string(reason)); }
    bool OnPlayerConnecting(int32_t peer) override
    {
        events.push_back("connecting " + std::to_string(peer));
        return accept;
    }
    void OnPlayerConnected(Player* player) override
    {
        events.push_back("connected " + std::to_string(player ? player->GetPeerId() : -9));
    }
    void OnPlayerDisconnected(Player* player, uint32_t reason) override
    {
        events.push_back("left " + std::to_string(player ? player->GetPeerId() : -9) + " " + std::to_string(reason));
    }
    void OnReplicatedMethodCall(Player* player, const NetMessage& message) override
    {
        if (message.GetMethodId() != kCallMethod)
            return;
        calls.push_back(message.GetInt(0));
        callerPeers.push_back(player ? player->GetPeerId() : -9);
    }
    void OnChatMessage(uint32_t, uint32_t, const char* line) override { chat.emplace_back(line); }

    bool Saw(const std::string& event) const
    {
        for (const std::string& seen : events)
            if (seen == event)
                return true;
        return false;
    }
};

NetMessage Call(int32_t value)
{
    NetMessage message;
    message.SetMethodId(kCallMethod);
    message.AddInt(value);
    return message;
}

class EngineMultiplayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        network_.SetFaults(LinkFaults{0.2f, 0.05f, 0.2f, 0, 0});
        for (Side* side : {&server_, &client_}) {
            side->service = std::make_unique<EngineMultiplayer>(
                [this] { return std::make_unique<DatagramSession>(network_.CreateSocket()); },
                [side] { return &side->delegate; }, nullptr);
            side->service->ResetFrameClock();
            side->service->CreateEngine();
        }
    }
    void TearDown() override
    {
        gEntityManager.ResetMultiplayerIds();
        gEntityManager.ClearMultiplayerIdBitmap();
    }

    struct Side {
        std::unique_ptr<EngineMultiplayer> service;
        RecordingDelegate delegate;
        MultiplayerEngine& Engine() const { return *service->GetEngine(); }
    };

    void Frame() { testsupport::StepMultiplayerFrame({server_.service.get(), client_.service.get()}); }
    bool FrameUntil(const std::function<bool()>& done)
    {
        return testsupport::FramesUntil([this] { Frame(); }, done);
    }
    void Connect()
    {
        server_.Engine().Host(kPort);
        ASSERT_TRUE(FrameUntil([&] { return server_.delegate.Saw("hosted 0"); }));
        client_.Engine().Join("localhost", kPort);
        ASSERT_TRUE(
            FrameUntil([&] { return client_.delegate.Saw("joined 0") && server_.delegate.Saw("connected 1"); }));
    }

    InProcessNetwork network_{7};
    Side server_;
    Side client_;
};

TEST_F(EngineMultiplayerTest, SidesConnectExchangeReliableCallsInOrderAndPartCleanly)
{
    Connect();
    EXPECT_TRUE(server_.service->IsMultiplayerGame());
    EXPECT_TRUE(server_.service->HasAuthority());
    EXPECT_TRUE(client_.service->IsMultiplayerGame());
    EXPECT_FALSE(client_.service->HasAuthority());

    for (int32_t i = 0; i < 10; ++i)
        client_.Engine().SendMethodCall(client_.Engine().GetLocalPlayer(), Call(i), true);
    for (int32_t i = 0; i < 10; ++i)
        server_.Engine().SendMethodCall(server_.Engine().GetRemotePlayer(0), Call(1000 + i), true);
    ASSERT_TRUE(FrameUntil([&] { return server_.delegate.calls.size() >= 10 && client_.delegate.calls.size() >= 10; }));
    // Twenty frames more: a call resent after it arrived must not run again.
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(server_.delegate.calls, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(client_.delegate.calls,
              (std::vector<int32_t>{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}));
    // The server's calls come from the client's player, the client's from its own.
    EXPECT_EQ(server_.delegate.callerPeers, std::vector<int32_t>(10, 1));
    EXPECT_EQ(client_.delegate.callerPeers, std::vector<int32_t>(10, -1));

    // The session's multiplayer ids go with it.
    gEntityManager.AllocateMultiplayerId();
    gEntityManager.AllocateMultiplayerId();
    client_.Engine().Disconnect(false);
    ASSERT_TRUE(FrameUntil([&] { return client_.delegate.Saw("ended 0") && server_.delegate.Saw("left 1 0"); }));
    EXPECT_FALSE(client_.service->IsMultiplayerGame());
    EXPECT_TRUE(server_.service->IsMultiplayerGame()) << "the server goes on hosting";
    EXPECT_EQ(gEntityManager.GetMultiplayerIdCount(), 0u);
}

TEST_F(EngineMultiplayerTest, ARefusedPlayerNeverConnectsAndASecondHostIsRefused)
{
    server_.delegate.accept = false;
    server_.Engine().Host(kPort);
    ASSERT_TRUE(FrameUntil([&] { return server_.delegate.Saw("hosted 0"); }));
    server_.Engine().Host(kPort);
    ASSERT_TRUE(FrameUntil([&] { return server_.delegate.Saw("hosted 6"); }));

    client_.Engine().Join("localhost", kPort);
    ASSERT_TRUE(FrameUntil([&] { return !client_.delegate.events.empty(); }));
    EXPECT_EQ(client_.delegate.events, std::vector<std::string>{"joined 4"});
    EXPECT_TRUE(server_.delegate.Saw("connecting 1"));
    EXPECT_FALSE(server_.delegate.Saw("connected 1"));
    // Nothing of the refused peer reaches the server's game later either.
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_FALSE(server_.delegate.Saw("left 1 4"));
    EXPECT_EQ(server_.Engine().GetRemotePlayer(0)->IsConnected(), false);
}

TEST_F(EngineMultiplayerTest, ChatLinesReachTheGameDelegateAsUtf8)
{
    Connect();
    // "Zoë 😀" in UTF-16: a two-byte letter and a surrogate pair.
    const uint16_t text[] = {'Z', 'o', 0x00EB, ' ', 0xD83D, 0xDE00};
    client_.Engine().SendChatMessage(0, text, 6);
    const std::string expected = ": Zo\xC3\xAB \xF0\x9F\x98\x80";
    // The own line at once, the peer's once it arrived.
    ASSERT_EQ(client_.delegate.chat.size(), 1u);
    EXPECT_EQ(client_.delegate.chat[0], expected);
    ASSERT_TRUE(FrameUntil([&] { return !server_.delegate.chat.empty(); }));
    EXPECT_EQ(server_.delegate.chat[0], expected);
}

TEST_F(EngineMultiplayerTest, TheEngineComesAndGoesWithTheService)
{
    EXPECT_TRUE(server_.service->HasEngine());
    EXPECT_TRUE(server_.Engine().IsRunning());
    EXPECT_FALSE(server_.service->IsMultiplayerGame());
    EXPECT_TRUE(server_.service->HasAuthority());
    // One remote player's room, as scripts expect.
    ASSERT_NE(server_.Engine().GetRemotePlayer(0), nullptr);
    EXPECT_EQ(server_.Engine().GetRemotePlayer(1), nullptr);
    server_.service->CreateEngine();  // a second create keeps the one there is
    server_.service->DeleteEngine();
    EXPECT_FALSE(server_.service->HasEngine());
    EXPECT_EQ(server_.service->GetEngine(), nullptr);
    EXPECT_TRUE(server_.service->HasAuthority());
    server_.service->StepUpdate(0.0f);  // without an engine: nothing
    server_.service->ProcessReceivedMessages();
    EXPECT_EQ(ReplicationTimeUs(1000000), 1200000u);
}

}  // namespace
