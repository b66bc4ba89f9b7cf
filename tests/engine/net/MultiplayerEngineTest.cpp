// The multiplayer engine and its network session: hosting, joining, reliable
// and unreliable calls over a lossy in-process network and over UDP on this
// machine, text records, graceful and forced leaving and time-outs. Both
// engines run on their own threads against one test clock; the test posts
// send passes, syncs with both threads and checks what reached the
// delegates.

#include "net/MultiplayerEngine.h"
#include "engine/core/files/TestSupport.h"
#include "net/DatagramSession.h"
#include "net/GamePacket.h"
#include "net/InProcessNetwork.h"
#include "net/MultiplayerDelegate.h"
#include "net/PacketBits.h"
#include "net/PacketWriter.h"
#include "net/Player.h"
#include "net/UdpSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testsupport::ConsoleCapture;

// These ids mean something to this test alone: Recorder sorts the calls it receives by them.
constexpr uint8_t kReliableMethod = 1;
constexpr uint8_t kUnreliableMethod = 2;

// Keeps what each callback reported, in order of arrival, for the tests to compare. Tick empties
// the callback queues on the test's own thread, and the tests read these vectors between ticks, so
// they carry no lock.
struct Recorder : MultiplayerDelegate {
    std::vector<uint32_t> hosted, joined, disconnected;
    std::vector<int32_t> connected;
    std::vector<std::pair<int32_t, uint32_t>> gone;
    std::vector<int32_t> reliable, unreliable;
    std::vector<const Player*> callers;
    std::vector<std::u16string> chat;

    void OnGameHosted(uint32_t result) override { hosted.push_back(result); }
    void OnGameJoined(uint32_t result) override { joined.push_back(result); }
    void OnGameDisconnected(uint32_t reason) override { disconnected.push_back(reason); }
    // A missing player is kept as -1, so a wrong callback shows up as a failed comparison with a
    // peer id instead of a crash.
    void OnPlayerConnected(Player* player) override { connected.push_back(player ? player->GetPeerId() : -1); }
    void OnPlayerDisconnected(Player* player, uint32_t reason) override
    {
        gone.emplace_back(player ? player->GetPeerId() : -1, reason);
    }
    void OnReplicatedMethodCall(Player* player, const NetMessage& message) override
    {
        // Grows for both kinds of call, so its indices do not line up with those of reliable or
        // unreliable.
        callers.push_back(player);
        (message.GetMethodId() == kReliableMethod ? reliable : unreliable).push_back(message.GetInt(0));
    }
    void OnChatMessage(uint32_t, uint32_t, const uint16_t* line) override
    {
        // The line is read up to its terminating zero and copied, so the record does not depend on
        // the caller's buffer afterwards.
        chat.emplace_back(reinterpret_cast<const char16_t*>(line));
    }
};

// Builds a call whose argument 0 is the value that Recorder stores. The payload bytes are never
// checked; they are there to give the call a size, so that a test can fill several packets with
// few calls.
NetMessage Call(uint8_t method, int32_t value, uint32_t payloadBytes = 7)
{
    NetMessage message;
    message.SetMethodId(method);
    message.AddInt(value);
    const std::string payload(payloadBytes, 'p');
    message.AddBytes(payload.data(), payloadBytes);
    return message;
}

// One side: its session, engine and delegate, on the shared test clock.
struct Side {
    // The engine holds a reference to the session, so the session is made first. The clock and the
    // delegate are set before Start, so that the engine's thread finds both in place from its
    // first step.
    Side(std::unique_ptr<DatagramSocket> socket, std::atomic<uint64_t>& clock)
    {
        session = std::make_unique<DatagramSession>(std::move(socket));
        engine = std::make_unique<MultiplayerEngine>(*session);
        engine->SetClock([&clock] { return clock.load(); });
        engine->SetDelegate(&recorder);
        engine->Start();
    }
    ~Side()
    {
        // Members are destroyed in reverse order, which would take the recorder away before the
        // engine that points to it. Stopping and freeing the engine here keeps the recorder and
        // the session alive for as long as the engine can use them.
        engine->Stop();
        engine.reset();
    }
    std::unique_ptr<DatagramSession> session;
    std::unique_ptr<MultiplayerEngine> engine;
    Recorder recorder;
};

// Holds a server and a client that share one clock and, in most tests, one in-process network. A
// test makes the sides, calls Connect, then alternates between posting work and ticking; time
// moves only through the clock, so long time-outs do not need real waiting.
class MultiplayerEngineTest : public ::testing::Test {
protected:
    void MakeSides(std::function<std::unique_ptr<DatagramSocket>()> makeSocket)
    {
        server_ = std::make_unique<Side>(makeSocket(), clock_);
        client_ = std::make_unique<Side>(makeSocket(), clock_);
        // Only the server gets remote players; Connect later expects the client to appear as its
        // player 0.
        server_->engine->InitRemotePlayers(1);
    }

    // One network tick of 100 ms: a send pass on both sides, both threads
    // synced, both callback queues emptied.
    void Tick()
    {
        // The clock counts microseconds. It moves before the passes are posted, so both sides work
        // with the same new time.
        clock_ += 100000;
        // Both passes are posted before either side is synced, so the two engine threads can work
        // at the same time. A side may be null here: one test destroys its client and goes on
        // ticking.
        for (Side* side : {server_.get(), client_.get()})
            if (side)
                side->engine->FlushReplication(clock_.load());
        for (Side* side : {server_.get(), client_.get()})
            if (side) {
                // The sync comes first so that the callbacks raised by the work just posted are
                // already queued when ProcessMessages hands them to the recorder.
                side->engine->Sync();
                side->engine->ProcessMessages();
            }
    }
    // Ticks until done() or the limit; answers done().
    bool TickUntil(const std::function<bool()>& done, int limit = 3000)
    {
        // The condition is tested before each tick, so nothing is ticked if it already holds, and
        // once more for the result. After 6 ticks that end in success, done has run 8 times: 7 in
        // the loop and 1 in the return. The default limit of 3000 ticks is 300 seconds on the test
        // clock.
        for (int i = 0; i < limit && !done(); ++i)
            Tick();
        return done();
    }
    // Brings both sides into one session and leaves the first entries in hosted, joined and
    // connected. Tests that host or join again therefore count on from those entries.
    void Connect(uint16_t port)
    {
        server_->engine->Host(port);
        // Hosting is answered by a callback, not by a return value, so the result has to be waited
        // for before the client may join.
        ASSERT_TRUE(TickUntil([&] { return !server_->recorder.hosted.empty(); }));
        ASSERT_EQ(server_->recorder.hosted[0], NETERROR_OK);
        client_->engine->Join("localhost", port);
        // The two sides can learn of the connection in different ticks, so both are waited for.
        ASSERT_TRUE(
            TickUntil([&] { return !client_->recorder.joined.empty() && !server_->recorder.connected.empty(); }));
        ASSERT_EQ(client_->recorder.joined[0], NETERROR_OK);
        // The first client is peer 1 and sits at index 0 of the remote players: peer ids start one
        // above the index.
        EXPECT_EQ(server_->recorder.connected[0], 1);
        EXPECT_TRUE(server_->engine->GetRemotePlayer(0)->IsConnected());
    }
    // Calls both ways; checks that every reliable call came once and in order.
    void ExchangeCalls(int count, uint32_t payloadBytes = 7)
    {
        // A side addresses the other through a player: the client sends with its local player, the
        // server with the remote player that stands for the client. The recorders must hold no
        // calls on entry, because the checks below compare whole lists from index 0.
        Player* local = client_->engine->GetLocalPlayer();
        Player* remote = server_->engine->GetRemotePlayer(0);
        for (int i = 0; i < count; ++i) {
            client_->engine->SendMethodCall(local, Call(kReliableMethod, i, payloadBytes), true);
            // The offset of 1000 makes the direction visible in the value: the client must receive
            // 1000, 1001 and so on, and the server 0, 1 and so on.
            server_->engine->SendMethodCall(remote, Call(kReliableMethod, 1000 + i, payloadBytes), true);
            // A tick after each fifth round spreads the calls over several passes. With a count of
            // 60 that is 12 ticks, with unreliable calls carrying 0, 5, up to 55.
            if (i % 5 == 0) {
                client_->engine->SendMethodCall(local, Call(kUnreliableMethod, i), false);
                Tick();
            }
        }
        // Waits for at least the count, so that a repeated call ends the wait too and is then
        // caught by the exact comparison below.
        ASSERT_TRUE(TickUntil([&] {
            return int(server_->recorder.reliable.size()) >= count && int(client_->recorder.reliable.size()) >= count;
        }));
        for (int i = 0; i < 20; ++i)
            Tick();  // late copies would show up now
        ASSERT_EQ(int(server_->recorder.reliable.size()), count);
        ASSERT_EQ(int(client_->recorder.reliable.size()), count);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(server_->recorder.reliable[i], i);
            ASSERT_EQ(client_->recorder.reliable[i], 1000 + i);
        }
        // The first call on each side may be a reliable or an unreliable one; either way it must
        // be credited to the player that stands for the connection.
        EXPECT_EQ(server_->recorder.callers.front(), remote);
        EXPECT_EQ(client_->recorder.callers.front(), local);
        // Unreliable calls may be lost, never repeated.
        for (size_t i = 1; i < server_->recorder.unreliable.size(); ++i)
            EXPECT_LT(server_->recorder.unreliable[i - 1], server_->recorder.unreliable[i]);
    }

    // In-process network for the test; declared before the sides so that they
    // stop before it goes.
    InProcessNetwork& MakeNetwork(uint32_t seed)
    {
        network_ = std::make_unique<InProcessNetwork>(seed);
        return *network_;
    }

    // Atomic because the engine threads read it while the test moves it forward. It starts at one
    // second, not at zero.
    std::atomic<uint64_t> clock_{1000000};
    std::unique_ptr<InProcessNetwork> network_;
    std::unique_ptr<Side> server_;
    std::unique_ptr<Side> client_;
};

TEST_F(MultiplayerEngineTest, ReliableCallsArriveOnceAndInOrderOverALossyReorderingLink)
{
    InProcessNetwork& network = MakeNetwork(1234);
    LinkFaults faults;
    faults.loss = 0.2f;
    faults.reorder = 0.3f;
    faults.duplicate = 0.1f;
    faults.jitterUs = 150000;  // up to one and a half ticks: packets overtake each other
    // The faults are set before the sides exist, so the join in Connect has to get through the
    // same bad link as the calls.
    network.SetFaults(faults);
    MakeSides([&] { return network.CreateSocket(); });
    Connect(7000);
    ExchangeCalls(60);
    // Proves that the link really lost packets; without losses the exchange would say nothing
    // about sending again.
    EXPECT_GT(network.GetDropped(), 0u);

    // A text record reaches the other side once.
    const std::u16string hello = u"hello";
    client_->engine->SendChatMessage(0, reinterpret_cast<const uint16_t*>(hello.data()), uint32_t(hello.size()));
    ASSERT_TRUE(TickUntil([&] { return !server_->recorder.chat.empty(); }));
    // Twenty more ticks give a repeated record time to arrive before the count is checked.
    for (int i = 0; i < 20; ++i)
        Tick();
    ASSERT_EQ(server_->recorder.chat.size(), 1u);
    // The delegate gets the line with a colon and a space in front of the text that was sent.
    EXPECT_EQ(server_->recorder.chat[0], u": hello");

    // A graceful leave of the client ends both sides' view of the session.
    client_->engine->Disconnect(false);
    ASSERT_TRUE(TickUntil([&] { return !client_->recorder.disconnected.empty() && !server_->recorder.gone.empty(); }));
    // The pair holds the peer id first and the reason second.
    EXPECT_EQ(server_->recorder.gone[0].first, 1);
    EXPECT_FALSE(client_->engine->IsMultiplayerGame());
    // One client leaving does not end the hosting; the server stays up with its player slot marked
    // as not connected.
    EXPECT_TRUE(server_->engine->IsServer());
    EXPECT_FALSE(server_->engine->GetRemotePlayer(0)->IsConnected());
}

TEST_F(MultiplayerEngineTest, PassesOfManyPacketsCompleteOnTheOtherSide)
{
    InProcessNetwork& network = MakeNetwork(99);
    LinkFaults faults;
    faults.loss = 0.2f;
    faults.reorder = 0.3f;
    network.SetFaults(faults);
    MakeSides([&] { return network.CreateSocket(); });
    Connect(7005);
    // All posted before the first pass: the first passes carry the backlog in several packets each.
    for (int i = 0; i < 40; ++i)
        client_->engine->SendMethodCall(client_->engine->GetLocalPlayer(), Call(kReliableMethod, i, 200), true);
    // Taken after posting but before the first tick, so the difference below covers just the
    // passes that carry the backlog.
    const uint64_t sentBefore = client_->engine->GetSentPackets();
    int passes = 0;
    // The comma expression counts how often TickUntil asks, and that is two more than the ticks it
    // makes: 6 ticks give passes the value 8.
    ASSERT_TRUE(TickUntil([&] { return ++passes, server_->recorder.reliable.size() >= 40; }));
    for (int i = 0; i < 10; ++i)
        Tick();
    // Checked again after ten more ticks, so a call that arrives twice would raise the count above
    // 40.
    ASSERT_EQ(server_->recorder.reliable.size(), 40u);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(server_->recorder.reliable[i], i);
    // One packet for each tick could not exceed this bound, since passes is already larger than
    // the number of ticks and the 10 extra ticks are added. Only passes split into several packets
    // can get above it.
    EXPECT_GT(client_->engine->GetSentPackets() - sentBefore, uint64_t(passes + 10));
    // Whole passes of the client arrived at the server, and nothing was refused.
    EXPECT_GT(server_->engine->GetReceivedUpdateTimeUs(), 0u);
    EXPECT_EQ(server_->engine->GetRefusedPackets(), 0u);
}

TEST_F(MultiplayerEngineTest, ServerLeavingGracefullyWaitsForItsClient)
{
    InProcessNetwork& network = MakeNetwork(77);
    MakeSides([&] { return network.CreateSocket(); });
    Connect(7001);
    server_->engine->Host(7002);  // a second host while hosting
    // The refusal also comes through OnGameHosted, as the second entry; the first is from Connect.
    // The session that is already running is not touched, as the graceful leave below still finds
    // its client.
    ASSERT_TRUE(TickUntil([&] { return server_->recorder.hosted.size() == 2; }));
    EXPECT_EQ(server_->recorder.hosted[1], NETERROR_INVALIDSTATE);

    server_->engine->Disconnect(false);
    ASSERT_TRUE(
        TickUntil([&] { return !server_->recorder.disconnected.empty() && !client_->recorder.disconnected.empty(); }));
    EXPECT_EQ(server_->recorder.disconnected[0], NETERROR_OK);
    // The server does hear of its client going, and exactly once, in contrast to the client's side
    // below.
    ASSERT_EQ(server_->recorder.gone.size(), 1u);
    // A client whose server leaves hears of the session's end only.
    EXPECT_TRUE(client_->recorder.gone.empty());
    EXPECT_FALSE(server_->engine->IsMultiplayerGame());
    EXPECT_FALSE(client_->engine->IsMultiplayerGame());

    // Hosting again works once the session is over.
    server_->engine->Host(7001);
    // Third entry: success, refusal, success. The port is the one used at first, so this also
    // shows that leaving gave it back.
    ASSERT_TRUE(TickUntil([&] { return server_->recorder.hosted.size() == 3; }));
    EXPECT_EQ(server_->recorder.hosted[2], NETERROR_OK);
}

TEST_F(MultiplayerEngineTest, ForcedLeaveAndTimeOuts)
{
    InProcessNetwork& network = MakeNetwork(5);
    MakeSides([&] { return network.CreateSocket(); });
    Connect(7003);
    // The server vanishes without a word reaching the client.
    LinkFaults dead;
    // A loss of 1 drops each packet. It has to be in place before Disconnect, or the server's bye
    // could still get through and the client would not run into its time-out.
    dead.loss = 1.0f;
    network.SetFaults(dead);
    server_->engine->Disconnect(true);
    // Forced: the server's session ends at once.
    ASSERT_TRUE(TickUntil([&] { return !server_->recorder.disconnected.empty(); }, 2));
    EXPECT_EQ(server_->recorder.disconnected[0], NETERROR_OK);
    // The bye is lost: the client's wait for its server times out.
    ASSERT_TRUE(TickUntil([&] { return !client_->recorder.disconnected.empty(); }));
    EXPECT_EQ(client_->recorder.disconnected[0], NETERROR_TIMEOUT);
    // The link is mended before the next join, so that its time-out comes from nobody listening on
    // that port and not from lost packets.
    network.SetFaults(LinkFaults());
    EXPECT_TRUE(client_->recorder.gone.empty());

    // A join nobody answers ends in a time-out.
    client_->engine->Join("localhost", 7999);
    // The first entry in joined is the successful one from Connect, so the failed join is the
    // second.
    ASSERT_TRUE(TickUntil([&] { return client_->recorder.joined.size() == 2; }));
    EXPECT_EQ(client_->recorder.joined[1], NETERROR_TIMEOUT);
    EXPECT_FALSE(client_->engine->IsMultiplayerGame());
}

TEST_F(MultiplayerEngineTest, PeerSilenceTimesOut)
{
    InProcessNetwork& network = MakeNetwork(6);
    MakeSides([&] { return network.CreateSocket(); });
    Connect(7004);
    // Nothing more comes from the client, not even its bye.
    LinkFaults dead;
    dead.loss = 1.0f;
    network.SetFaults(dead);
    // Destroys the whole client side, engine thread included. From here on Tick skips it and moves
    // only the server.
    client_.reset();
    ASSERT_TRUE(TickUntil([&] { return !server_->recorder.gone.empty(); }));
    EXPECT_EQ(server_->recorder.gone[0], std::make_pair(1, uint32_t(NETERROR_TIMEOUT)));
    // Losing its only client to a time-out does not end the server's hosting.
    EXPECT_TRUE(server_->engine->IsServer());
}

TEST_F(MultiplayerEngineTest, ReliableCallsOverUdpOnThisMachine)
{
    // A free port: bound by the system, then released for the host.
    uint16_t port = 0;
    {
        // The inner block ends the probe's life, and with it its hold on the port, before the host
        // opens the same number. Port 0 asks the system for a free one, so its number is known
        // only after Open.
        UdpSocket probe;
        ASSERT_TRUE(probe.Open(0));
        port = probe.LocalPort();
    }
    // Only the sockets are real here; the engines still run on the test clock and advance with
    // each Tick.
    MakeSides([] { return std::make_unique<UdpSocket>(); });
    Connect(port);
    ExchangeCalls(30);
    client_->engine->Disconnect(false);
    ASSERT_TRUE(TickUntil([&] { return !client_->recorder.disconnected.empty() && !server_->recorder.gone.empty(); }));
    // Both sides see a graceful leave as OK, unlike the time-out reported when a peer falls
    // silent.
    EXPECT_EQ(client_->recorder.disconnected[0], NETERROR_OK);
    EXPECT_EQ(server_->recorder.gone[0].second, uint32_t(NETERROR_OK));
}

// A socket that also sends, from its own address, the datagrams a test
// gives it: a hostile peer that holds a connected client's address. They go
// out on the owning engine's thread, at its next receive.
class SpoofingSocket : public DatagramSocket {
public:
    explicit SpoofingSocket(std::unique_ptr<DatagramSocket> inner) : inner_(std::move(inner)) {}
    // Called from the test's thread while the engine's thread may be in Receive, so the list is
    // guarded by the lock. The datagrams are only queued here.
    void Inject(std::vector<std::vector<uint8_t>> datagrams)
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto& datagram : datagrams)
            pending_.push_back(std::move(datagram));
    }
    bool Open(uint16_t port) override { return inner_->Open(port); }
    void Close() override { inner_->Close(); }
    uint16_t LocalPort() const override { return inner_->LocalPort(); }
    bool Resolve(const char* host, uint16_t port, NetAddress& out) override { return inner_->Resolve(host, port, out); }
    bool SendTo(const NetAddress& to, const uint8_t* data, uint32_t size) override
    {
        // Remembers the last destination, which is where the injected datagrams will go. The
        // socket must therefore have sent something before Inject is of use; once Connect is
        // through, it has.
        peer_ = to;
        return inner_->SendTo(to, data, size);
    }
    int Receive(uint8_t* buffer, uint32_t capacity, NetAddress& from, uint64_t nowUs) override
    {
        std::vector<std::vector<uint8_t>> out;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Swapping takes the whole list at once and leaves an empty one, so each datagram goes
            // out a single time and the lock is not held during the sending.
            out.swap(pending_);
        }
        // Goes straight to the inner socket, so the datagrams carry the same sender address as the
        // client's own traffic.
        for (const auto& datagram : out)
            inner_->SendTo(peer_, datagram.data(), uint32_t(datagram.size()));
        return inner_->Receive(buffer, capacity, from, nowUs);
    }

private:
    std::unique_ptr<DatagramSocket> inner_;
    NetAddress peer_;
    std::mutex lock_;
    std::vector<std::vector<uint8_t>> pending_;
};

// A game datagram of the session's framing (frame byte 0) holding this packet.
std::vector<uint8_t> GameDatagram(PacketWriter& writer, uint16_t packetId)
{
    writer.SetPacketId(packetId);
    // Room for the framing byte and the largest packet. Finish then gives the bytes it really
    // used, and the vector is cut to fit: 40 bytes of packet leave a datagram of 41.
    std::vector<uint8_t> datagram(1 + netbits::kPacketBytes);
    datagram[0] = 0;
    datagram.resize(1 + writer.Finish(datagram.data() + 1));
    return datagram;
}

// What a hostile peer sends from a connected client's address: the host
// logs a bounded number of lines about it, refuses what it must, and the
// client keeps playing (reliable calls still go both ways).
TEST_F(MultiplayerEngineTest, AHostilePeerNeitherFloodsTheLogNorLocksItselfOut)
{
    InProcessNetwork& network = MakeNetwork(31);
    SpoofingSocket* spoofer = nullptr;
    // Does the work of MakeSides by hand, because only the client gets the wrapped socket.
    server_ = std::make_unique<Side>(network.CreateSocket(), clock_);
    auto socket = std::make_unique<SpoofingSocket>(network.CreateSocket());
    // The session takes ownership of the socket on the next line; this plain pointer stays usable
    // for as long as client_ lives.
    spoofer = socket.get();
    client_ = std::make_unique<Side>(std::move(socket), clock_);
    server_->engine->InitRemotePlayers(1);
    Connect(7010);
    // Shows that calls pass in both directions before anything is injected. The recorders are
    // cleared before the next exchange.
    ExchangeCalls(3);

    struct Case {
        const char* what;
        // A function rather than ready-made data, so that the clock and the next packet id are
        // read when the case runs, not when the table is built.
        std::function<std::vector<std::vector<uint8_t>>()> datagrams;
        const char* logged;  // a line the host shows about it
    };
    // Counts on through the cases so that no built packet repeats an id: the first case uses 30000
    // to 30199 and the second takes 30200.
    uint16_t nextId = 30000;
    const Case cases[] = {
        {"200 packets of 580 acknowledgements of packets never sent",
         [&] {
             std::vector<std::vector<uint8_t>> out;
             for (int i = 0; i < 200; ++i) {
                 PacketWriter writer;
                 // Stamped with the current time, so that these packets pass the clock check and
                 // their acknowledgements are looked at.
                 writer.SetHeader(clock_.load(), 0, 0);
                 // Ids 50000 to 50579, which still fit in 16 bits. Over 200 packets that makes
                 // 116000 unknown acknowledgements, against a log limit of 12 lines.
                 for (uint16_t ack = 0; ack < 580; ++ack)
                     writer.WriteAck(uint16_t(50000 + ack));
                 out.push_back(GameDatagram(writer, nextId++));
             }
             return out;
         },
         "Packet ack not found"},
        {"a packet stamped with the last time the header holds",
         [&] {
             PacketWriter writer;
             // The factor shows the header's time step: 10000 microseconds, or 10 ms, in 32 bits.
             // The product is far beyond 32 bits, so the multiplication must be done in 64, and it
             // lies about 497 days ahead on the clock.
             writer.SetHeader(uint64_t(0xFFFFFFFFu) * 10000, 0, 0);
             return std::vector<std::vector<uint8_t>>{GameDatagram(writer, nextId++)};
         },
         "time outside the peer's clock"},
        {"300 packets larger than any packet",
         [&] {
             // 50 bytes over the largest datagram. The leading zero is the framing byte of a game
             // datagram, so these reach the packet size check.
             std::vector<uint8_t> datagram(1 + netbits::kPacketBytes + 50, 0);
             return std::vector<std::vector<uint8_t>>(300, datagram);
         },
         "larger than a packet"},
        {"300 packets shorter than a header",
         [&] {
             // One framing byte leaves 11 bytes for the packet, less than its header needs.
             std::vector<uint8_t> datagram(12, 0);
             return std::vector<std::vector<uint8_t>>(300, datagram);
         },
         "short header"},
    };
    for (const Case& c : cases) {
        // A fresh warning window for each case.
        const uint64_t windowEnd = clock_.load() + MultiplayerEngine::kWarningWindowUs;
        // Ticks until the clock is past the end and not just at it, so warnings from the case
        // before cannot use up this one's share.
        while (clock_.load() <= windowEnd)
            Tick();
        // Created after those ticks, so it holds only the lines that this case brings about.
        ConsoleCapture log;
        spoofer->Inject(c.datagrams());
        for (int i = 0; i < 5; ++i)
            Tick();
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        // The bound is the same for one bad datagram and for 300, so the number of lines cannot
        // follow the number of datagrams.
        EXPECT_LE(log.Lines().size(), 12u) << c.what << ":\n" << log.Matching("");
        // The client plays on.
        for (Side* side : {server_.get(), client_.get()}) {
            // ExchangeCalls compares whole lists from index 0, so what the last exchange left
            // behind has to go first.
            side->recorder.reliable.clear();
            side->recorder.unreliable.clear();
            side->recorder.callers.clear();
        }
        ExchangeCalls(4);
        // The server has not dropped the client for what was sent in its name.
        EXPECT_TRUE(server_->recorder.gone.empty()) << c.what;
    }
    // Every held-back warning is told as a count once the peer goes.
    ConsoleCapture log;
    client_->engine->Disconnect(false);
    ASSERT_TRUE(TickUntil([&] { return !server_->recorder.gone.empty(); }));
    // The injected datagrams brought more warnings than were shown, and the server counts the ones
    // it kept back.
    EXPECT_GT(server_->engine->GetHeldWarnings(), 0u);
    EXPECT_TRUE(log.Contains("more warnings about peer 1 held back")) << log.Matching("");
}

// Spoofed joins (the right tag from addresses that never answer) hold no
// slot: a real client still joins after far more of them than there are
// slots.
TEST_F(MultiplayerEngineTest, JoinsThatNeverAnswerHoldNoSlot)
{
    InProcessNetwork& network = MakeNetwork(32);
    MakeSides([&] { return network.CreateSocket(); });
    server_->engine->Host(7020);
    ASSERT_TRUE(TickUntil([&] { return !server_->recorder.hosted.empty(); }));
    // Keeps the sockets open until the test ends, so that each one goes on holding an address of
    // its own.
    std::vector<std::unique_ptr<DatagramSocket>> spoofers;
    // The first byte is 2, where the game datagrams built above have 0; the tag follows.
    const uint8_t connect[] = {2, 'T', 'S', 'Y', '1'};
    for (uint32_t i = 0; i < 3 * DatagramSession::kMaxPeers; ++i) {
        spoofers.push_back(network.CreateSocket());
        // Opened without a chosen port, so that many sockets can exist side by side. None of them
        // ever calls Receive, so whatever the host sends back stays unread.
        ASSERT_TRUE(spoofers.back()->Open(0));
        NetAddress host;
        ASSERT_TRUE(spoofers.back()->Resolve("localhost", 7020, host));
        spoofers.back()->SendTo(host, connect, sizeof(connect));
    }
    for (int i = 0; i < 3; ++i)
        Tick();
    // The host has had three ticks to take in the requests and has not reported a player for any
    // of them.
    EXPECT_TRUE(server_->recorder.connected.empty());
    client_->engine->Join("localhost", 7020);
    // 50 ticks are 5 seconds on the test clock, far below the default limit, so a join that is
    // held up for long fails here.
    ASSERT_TRUE(TickUntil([&] { return !server_->recorder.connected.empty(); }, 50));
    // Exactly one player, with id 1: the requests before it used up no player.
    EXPECT_EQ(server_->recorder.connected, std::vector<int32_t>{1});
    EXPECT_EQ(client_->recorder.joined, std::vector<uint32_t>{NETERROR_OK});
}

// A socket that cannot resolve, or cannot open.
class BrokenSocket : public DatagramSocket {
public:
    BrokenSocket(bool resolves, bool opens) : resolves_(resolves), opens_(opens) {}
    bool Open(uint16_t) override { return opens_; }
    void Close() override {}
    uint16_t LocalPort() const override { return 0; }
    bool Resolve(const char*, uint16_t port, NetAddress& out) override
    {
        out.ip = 0x7F000001;
        out.port = port;
        return resolves_;
    }
    bool SendTo(const NetAddress&, const uint8_t*, uint32_t) override { return false; }
    int Receive(uint8_t*, uint32_t, NetAddress&, uint64_t) override { return -1; }

private:
    bool resolves_;
    bool opens_;
};

// A join the transport cannot start fails as a join, never as a host.
TEST(MultiplayerJoinTest, AJoinThatCannotStartIsAFailedJoin)
{
    const struct {
        const char* what;
        bool resolves;
        bool opens;
        uint32_t result;
    } cases[] = {
        {"a name that does not resolve", false, true, NETERROR_INVALID_ADDRESS},
        {"a socket that cannot open", true, false, NETERROR_PORT_IN_USE},
    };
    for (const auto& c : cases) {
        // Declared before the side, whose engine reads it through a reference, so it is destroyed
        // after the engine has stopped.
        std::atomic<uint64_t> clock{1000000};
        Side side(std::make_unique<BrokenSocket>(c.resolves, c.opens), clock);
        side.engine->Join("somewhere", 7030);
        // At most 20 rounds, 2 seconds on the test clock, and fewer once an answer is in. This is
        // Tick's sequence written out, because there is just one side.
        for (int i = 0; i < 20 && side.recorder.joined.empty(); ++i) {
            // Adding to an atomic gives the new value, so the pass gets the time just set.
            side.engine->FlushReplication(clock += 100000);
            side.engine->Sync();
            side.engine->ProcessMessages();
        }
        EXPECT_EQ(side.recorder.joined, std::vector<uint32_t>{c.result}) << c.what;
        // A join that fails early must not be reported through the hosting callback.
        EXPECT_TRUE(side.recorder.hosted.empty()) << c.what;
        EXPECT_FALSE(side.engine->IsMultiplayerGame()) << c.what;
    }
}

TEST(MultiplayerCallbacksTest, UnknownCallbacksAndPlayers)
{
    InProcessNetwork network;
    DatagramSession session(network.CreateSocket());
    MultiplayerEngine engine(session);
    EXPECT_EQ(engine.GetRemotePlayer(0), nullptr);
    // Even with 3 passed, index 0 gives a player and index 1 gives null, so callers have to check
    // what GetRemotePlayer returns. Before this call index 0 is null as well.
    engine.InitRemotePlayers(3);
    ASSERT_NE(engine.GetRemotePlayer(0), nullptr);
    EXPECT_EQ(engine.GetRemotePlayer(0)->GetPeerId(), 1);
    EXPECT_EQ(engine.GetRemotePlayer(1), nullptr);
    EXPECT_TRUE(engine.GetLocalPlayer()->IsLocal());
    // Outside a session the engine has authority although no multiplayer game is running, so the
    // two questions cannot stand in for each other.
    EXPECT_TRUE(engine.HasAuthority());
    EXPECT_FALSE(engine.IsMultiplayerGame());
}

TEST(GamePacketTest, RefusedPacketsAndTheirReasons)
{
    // Builds one valid packet with a call and a text, the base for all the spoilt ones below. It
    // has to be accepted first, or a refusal would prove nothing about the spoiling.
    PacketWriter writer;
    writer.SetHeader(5000000, 3, 1);
    WriteCallItem(writer, 4, Call(kReliableMethod, 9));
    UnicodeTextRecord text;
    text.SetFromBytes("hi");
    text.value = 2;
    WriteTextItem(writer, text);
    std::vector<uint8_t> packet(netbits::kPacketBytes);
    // Cut to the exact length, since the parser refuses bytes behind the last item.
    packet.resize(writer.Finish(packet.data()));

    GamePacketContents contents;
    ASSERT_EQ(ParseGamePacket(packet.data(), uint32_t(packet.size()), contents), GamePacketVerdict::OK);
    ASSERT_EQ(contents.calls.size(), 1u);
    EXPECT_EQ(contents.calls[0].sequence, 4u);
    EXPECT_EQ(contents.calls[0].message.GetInt(0), 9);
    ASSERT_EQ(contents.texts.size(), 1u);
    EXPECT_EQ(contents.texts[0].value, 2u);

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        GamePacketVerdict verdict;
    };
    // The text was written last, so one byte less cuts into it and one byte more lies behind it.
    // The overlong packet has bytes behind its last item too but is reported as OVERSIZED, so the
    // size is judged first.
    const Case cases[] = {
        {"cut to its header's first bytes", [](auto& p) { p.resize(10); }, GamePacketVerdict::SHORT_HEADER},
        {"longer than a packet", [](auto& p) { p.resize(netbits::kPacketBytes + 1); }, GamePacketVerdict::OVERSIZED},
        {"cut inside the text", [](auto& p) { p.resize(p.size() - 1); }, GamePacketVerdict::TRUNCATED},
        {"claims 60000 calls",
         [](auto& p) {
             // The count of calls is stored low byte first: 0x60 and 0xEA make 0xEA60, which is
             // 60000. The packet ends long before that many calls, hence TRUNCATED.
             p[21] = 0x60;
             p[22] = 0xEA;
         },
         GamePacketVerdict::TRUNCATED},
        {"bytes behind the last item", [](auto& p) { p.push_back(0); }, GamePacketVerdict::TRAILING_BYTES},
    };
    for (const Case& c : cases) {
        // Each case spoils its own copy, so the cases do not build on each other.
        std::vector<uint8_t> spoilt = packet;
        c.spoil(spoilt);
        EXPECT_EQ(ParseGamePacket(spoilt.data(), uint32_t(spoilt.size()), contents), c.verdict) << c.what;
    }
}

// Entity updates (section 1): every part round-trips; what no writer makes
// is refused, on writing and on reading.
TEST(GamePacketTest, EntityUpdatesRoundTripAndHostileOnesAreRefused)
{
    // Takes the upper edges: 2046 is the highest id that names an entity, and 2047 the highest
    // parent value accepted.
    EntityUpdateItem created;
    created.id = 2046;
    created.flags = EntityUpdateItem::FLAG_CREATE | EntityUpdateItem::FLAG_STATE;
    created.templateIndex = 200;
    created.creationVersion = 254;
    created.parentId = 2047;
    created.isOwner = true;
    // Field 50, the last one, together with fields 0 to 2, so the first and the seventh byte of
    // the mask are in use.
    created.changedMask = (uint64_t(1) << 50) | 0x7;
    created.snapshotBits = 150;  // the long form
    for (int i = 0; i < 19; ++i)
        created.snapshot[i] = uint8_t(0xA5 ^ i);
    // 150 bits are 18 full bytes and 6 bits of the 19th. Byte 18 starts as 0xA5 ^ 18 = 0xB7 and
    // becomes 0x37; without the mask the comparison of 19 bytes after reading would fail.
    created.snapshot[18] &= 0x3F;  // bits past 150 are not sent
    EntityUpdateItem destroyed;
    destroyed.id = 0;
    destroyed.flags = EntityUpdateItem::FLAG_DESTROY;
    EntityUpdateItem torn;
    torn.id = 17;
    torn.flags = EntityUpdateItem::FLAG_STATE | EntityUpdateItem::FLAG_DESTROY | EntityUpdateItem::FLAG_TEAR_OFF;
    torn.changedMask = 0x100;
    // Nine bits reach one bit into a second byte, hence 0xFF and 0x01. This length fits the short
    // form, which has 7 bits for it.
    torn.snapshotBits = 9;
    torn.snapshot[0] = 0xFF;
    torn.snapshot[1] = 0x01;

    PacketWriter writer;
    for (const EntityUpdateItem* update : {&created, &destroyed, &torn})
        ASSERT_TRUE(WriteEntityUpdateItem(writer, *update));
    std::vector<uint8_t> packet(netbits::kPacketBytes);
    packet.resize(writer.Finish(packet.data()));
    GamePacketContents contents;
    ASSERT_EQ(ParseGamePacket(packet.data(), uint32_t(packet.size()), contents), GamePacketVerdict::OK);
    ASSERT_EQ(contents.updates.size(), 3u);
    const EntityUpdateItem& back = contents.updates[0];
    EXPECT_EQ(back.id, 2046);
    EXPECT_EQ(back.flags, created.flags);
    EXPECT_EQ(back.templateIndex, 200);
    EXPECT_EQ(back.creationVersion, 254);
    EXPECT_EQ(back.parentId, 2047);
    EXPECT_TRUE(back.isOwner);
    EXPECT_EQ(back.changedMask, created.changedMask);
    EXPECT_EQ(back.snapshotBits, 150);
    // All 19 bytes have to match, the partly used last one included.
    EXPECT_EQ(std::memcmp(back.snapshot, created.snapshot, 19), 0);
    EXPECT_EQ(contents.updates[1].flags, EntityUpdateItem::FLAG_DESTROY);
    // A destroy alone carries no state, so the mask reads back as zero.
    EXPECT_EQ(contents.updates[1].changedMask, 0u);
    EXPECT_EQ(contents.updates[2].changedMask, 0x100u);
    EXPECT_EQ(contents.updates[2].snapshotBits, 9);
    EXPECT_EQ(contents.updates[2].snapshot[1], 0x01);

    // Updates no reader takes are not written.
    struct Unwritable {
        const char* what;
        std::function<void(EntityUpdateItem&)> spoil;
    };
    // Each case steps just past a limit: fields run from 0 to 50, so bit 51 would be the 52nd, and
    // the 11 bits for a snapshot's length end at 2047.
    const Unwritable unwritable[] = {
        {"id 2047, no entity", [](auto& u) { u.id = 2047; }},
        {"parent past 2047", [](auto& u) { u.parentId = 2048; }},
        {"a 52nd field", [](auto& u) { u.changedMask |= uint64_t(1) << 51; }},
        {"a snapshot of 2048 bits", [](auto& u) { u.snapshotBits = 2048; }},
    };
    for (const Unwritable& c : unwritable) {
        // Starts from the update that was accepted above, so the one changed value is the only
        // reason for a refusal.
        EntityUpdateItem update = created;
        c.spoil(update);
        PacketWriter refused;
        EXPECT_FALSE(WriteEntityUpdateItem(refused, update)) << c.what;
        // A refused update must leave no bits behind, or the reader would take half a record for
        // the start of the next one.
        EXPECT_EQ(refused.SectionBits(netbits::SECTION_ENTITIES), 0u) << c.what;
    }

    // A peer's hand-made updates: raw fields as (value, width) pairs.
    struct Hostile {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> fields;
        GamePacketVerdict verdict;
    };
    // A record is an 11-bit id and 4 flag bits. With state, a byte tells which mask bytes follow,
    // then come those bytes, a bit for the length's form and 7 or 11 bits of length. So 0x40
    // announces the seventh mask byte, and 0x08 in it is field 6 * 8 + 3 = 51, while 0x04 is field
    // 50. The accepted last case shows that the layout is right and the others fail for their own
    // fault.
    const Hostile hostile[] = {
        {"id 2047", {{2047, 11}, {2, 4}}, GamePacketVerdict::BAD_RECORD},
        {"the mask's eighth byte", {{5, 11}, {1, 4}, {0x80, 8}}, GamePacketVerdict::BAD_RECORD},
        {"field 51", {{5, 11}, {1, 4}, {0x40, 8}, {0x08, 8}, {0, 1}, {0, 7}}, GamePacketVerdict::BAD_RECORD},
        {"a snapshot longer than the packet",
         {{5, 11}, {1, 4}, {0x01, 8}, {1, 8}, {1, 1}, {2047, 11}},
         GamePacketVerdict::TRUNCATED},
        {"a create cut short", {{5, 11}, {4, 4}, {3, 8}}, GamePacketVerdict::TRUNCATED},
        {"field 50, the last there is",
         {{5, 11}, {1, 4}, {0x40, 8}, {0x04, 8}, {0, 1}, {1, 7}, {1, 1}},
         GamePacketVerdict::OK},
    };
    for (const Hostile& c : hostile) {
        // Writes the fields straight into the section, because WriteEntityUpdateItem would refuse
        // to produce most of these records.
        PacketWriter raw;
        raw.BeginSection(netbits::SECTION_ENTITIES);
        for (const auto& [value, width] : c.fields)
            raw.WriteBits(&value, width);
        raw.EndSection();
        std::vector<uint8_t> bytes(netbits::kPacketBytes);
        bytes.resize(raw.Finish(bytes.data()));
        EXPECT_EQ(ParseGamePacket(bytes.data(), uint32_t(bytes.size()), contents), c.verdict) << c.what;
    }
}

}  // namespace
