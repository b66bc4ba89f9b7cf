// Entity replication between two multiplayer engines over a lossy,
// repeating and reordering in-process network: the server's entity updates
// (creations, states, destructions, tear-offs) reach the client's delegate
// until the client's view equals the server's, repeats and late updates are
// filtered, and a destroyed entity's id is freed once the client has it.
// Both engines run on their own threads against one test clock; the test
// posts send passes, syncs with both threads and checks the delegates.

#include "net/DatagramSession.h"
#include "net/EntityUpdate.h"
#include "net/InProcessNetwork.h"
#include "net/MultiplayerDelegate.h"
#include "net/MultiplayerEngine.h"
#include "net/NetMessage.h"
#include "net/Player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kFields = 3;
constexpr uint32_t kFieldBits = 12;

// What a client knows of one entity.
struct Seen {
    bool alive = false;
    bool tornOff = false;
    int creations = 0;
    uint8_t templateByte = 0;
    uint16_t parent = EntityUpdate::kNoId;
    uint32_t fields[kFields] = {};
};

struct Recorder : MultiplayerDelegate {
    std::vector<uint32_t> hosted, joined;
    std::vector<int32_t> connected, ready;
    std::vector<uint16_t> freed;
    std::map<uint16_t, Seen> seen;
    int updates = 0;
    int refusedSnapshots = 0;
    // Applied in arrival order, as the application thread does.
    std::vector<std::pair<uint16_t, uint8_t>> order;
    // The changed-field masks of each entity's updates, and whether this peer owns it.
    std::map<uint16_t, std::vector<uint64_t>> masks;
    std::map<uint16_t, bool> owned;

    void OnGameHosted(uint32_t result) override { hosted.push_back(result); }
    void OnGameJoined(uint32_t result) override { joined.push_back(result); }
    void OnPlayerConnected(Player* player) override { connected.push_back(player ? player->GetPeerId() : -1); }
    void OnPlayerReady(Player* player) override { ready.push_back(player ? player->GetPeerId() : -1); }
    void OnMultiplayerIdFreed(uint16_t id) override { freed.push_back(id); }
    // Each received call's first entity argument, and whether that entity existed here then.
    std::vector<std::pair<uint16_t, bool>> calls;
    void OnReplicatedMethodCall(Player*, const NetMessage& message) override
    {
        const uint16_t id = message.GetEntityId(0);
        auto found = seen.find(id);
        calls.emplace_back(id, found != seen.end() && found->second.alive);
    }
    void OnEntityUpdate(const EntityUpdate& update) override
    {
        ++updates;
        order.emplace_back(update.id, update.flags);
        if (update.HasState())
            masks[update.id].push_back(update.changedMask);
        if (update.Creates())
            owned[update.id] = update.isOwner != 0;
        Seen& entity = seen[update.id];
        if (update.Creates() && update.Destroys() && !update.TearsOff())
            return;
        if (update.Destroys() && !update.TearsOff()) {
            entity.alive = false;
            return;
        }
        if (update.Creates()) {
            entity = Seen();
            entity.alive = true;
            ++entity.creations;
            entity.templateByte = update.templateGuid.bytes[0];
            entity.parent = update.parentId;
        }
        if (update.HasState()) {
            PropertySnapshot snapshot = update.snapshot;
            uint32_t values[kFields] = {};
            for (uint32_t f = 0; f < kFields; ++f) {
                uint64_t value = 0;
                if ((update.changedMask & (uint64_t(1) << f)) && !snapshot.Read(value, kFieldBits)) {
                    ++refusedSnapshots;
                    return;
                }
                values[f] = uint32_t(value);
            }
            for (uint32_t f = 0; f < kFields; ++f)
                if (update.changedMask & (uint64_t(1) << f))
                    entity.fields[f] = values[f];
        }
        if (update.TearsOff())
            entity.tornOff = true;
    }
};

struct Side {
    Side(std::unique_ptr<DatagramSocket> socket, std::atomic<uint64_t>& clock)
    {
        session = std::make_unique<DatagramSession>(std::move(socket));
        engine = std::make_unique<MultiplayerEngine>(*session);
        engine->SetClock([&clock] { return clock.load(); });
        engine->SetDelegate(&recorder);
        engine->Start();
    }
    ~Side() { engine->Stop(); }
    std::unique_ptr<DatagramSession> session;
    std::unique_ptr<MultiplayerEngine> engine;
    Recorder recorder;
};

// The server's own record of an entity, from which it posts updates.
struct Authority {
    uint16_t id = 0;
    uint8_t templateByte = 1;
    uint16_t parent = EntityUpdate::kNoId;
    uint32_t fields[kFields] = {};
};

EntityUpdate MakeUpdate(const Authority& entity, uint8_t flags, uint64_t changed, uint32_t ownerPeer = 0,
                        uint64_t ownerMask = ~uint64_t(0))
{
    EntityUpdate update;
    update.id = entity.id;
    update.flags = flags;
    update.templateGuid.bytes[0] = entity.templateByte;
    update.templateGuid.bytes[15] = 0x5A;
    update.parentId = entity.parent;
    update.changedMask = changed;
    update.ownerPeer = ownerPeer;
    update.ownerMask = ownerMask;
    for (uint32_t f = 0; f < kFields; ++f)
        update.snapshot.AddField(&entity.fields[f], kFieldBits, PropertySnapshot::kNoReference);
    return update;
}

class EntityReplicationEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        network_ = std::make_unique<InProcessNetwork>(4321);
        server_ = std::make_unique<Side>(network_->CreateSocket(), clock_);
        client_ = std::make_unique<Side>(network_->CreateSocket(), clock_);
        server_->engine->InitRemotePlayers(1);
        server_->engine->Host(7100);
        ASSERT_TRUE(TickUntil([&] { return !server_->recorder.hosted.empty(); }));
        client_->engine->Join("localhost", 7100);
        ASSERT_TRUE(TickUntil([&] { return !server_->recorder.connected.empty(); }));
        server_->engine->SynchronizePlayer(server_->engine->GetRemotePlayer(0));
    }
    void TearDown() override
    {
        others_.clear();
        server_.reset();
        client_.reset();
    }
    void Tick()
    {
        clock_ += 100000;
        std::vector<Side*> sides = {server_.get(), client_.get()};
        for (auto& other : others_)
            sides.push_back(other.get());
        for (Side* side : sides)
            side->engine->FlushReplication(clock_.load());
        for (Side* side : sides) {
            side->engine->Sync();
            side->engine->ProcessMessages();
        }
    }
    // A further client that joins the server; the server synchronises it.
    Side& JoinAnother()
    {
        others_.push_back(std::make_unique<Side>(network_->CreateSocket(), clock_));
        Side& side = *others_.back();
        const size_t before = server_->recorder.connected.size();
        side.engine->Join("localhost", 7100);
        EXPECT_TRUE(TickUntil([&] { return server_->recorder.connected.size() > before; }));
        return side;
    }
    static bool Has(const Side& side, const Authority& entity)
    {
        auto found = side.recorder.seen.find(entity.id);
        if (found == side.recorder.seen.end() || !found->second.alive)
            return false;
        for (uint32_t f = 0; f < kFields; ++f)
            if (found->second.fields[f] != entity.fields[f])
                return false;
        return true;
    }
    bool TickUntil(const std::function<bool()>& done, int limit = 2000)
    {
        for (int i = 0; i < limit && !done(); ++i)
            Tick();
        return done();
    }
    void Post(const Authority& entity, uint8_t flags, uint64_t changed)
    {
        server_->engine->PostEntityUpdate(MakeUpdate(entity, flags, changed));
    }
    bool ClientHas(const Authority& entity) const
    {
        auto found = client_->recorder.seen.find(entity.id);
        if (found == client_->recorder.seen.end() || !found->second.alive)
            return false;
        for (uint32_t f = 0; f < kFields; ++f)
            if (found->second.fields[f] != entity.fields[f])
                return false;
        return true;
    }

    std::atomic<uint64_t> clock_{1000000};
    std::unique_ptr<InProcessNetwork> network_;
    std::unique_ptr<Side> server_;
    std::unique_ptr<Side> client_;
    std::vector<std::unique_ptr<Side>> others_;
};

TEST_F(EntityReplicationEngineTest, StatesConvergeAndDestructionsFreeTheirIdsOverALossyLink)
{
    LinkFaults faults;
    faults.loss = 0.3f;
    faults.duplicate = 0.2f;
    faults.reorder = 0.3f;
    network_->SetFaults(faults);

    std::vector<Authority> entities(40);
    for (uint16_t i = 0; i < entities.size(); ++i) {
        entities[i].id = i;
        entities[i].templateByte = uint8_t(1 + i % 3);
        // Every fifth entity hangs below the one before it.
        entities[i].parent = i % 5 == 4 ? uint16_t(i - 1) : EntityUpdate::kNoId;
        entities[i].fields[0] = i;
        Post(entities[i], ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE, 0x7);
    }
    // The entities keep changing, one field at a time, while packets go missing.
    for (int round = 1; round <= 30; ++round) {
        for (Authority& entity : entities) {
            const uint32_t field = uint32_t(round) % kFields;
            entity.fields[field] = uint32_t(round * 37 + entity.id) & 0xFFF;
            Post(entity, ENTITYUPDATE_STATE, uint64_t(1) << field);
        }
        Tick();
    }
    ASSERT_TRUE(TickUntil([&] {
        for (const Authority& entity : entities)
            if (!ClientHas(entity))
                return false;
        return true;
    }));
    const Recorder& client = client_->recorder;
    for (const Authority& entity : entities) {
        const Seen& seen = client.seen.at(entity.id);
        EXPECT_EQ(seen.creations, 1) << "entity " << entity.id << " was created again by a repeated creation";
        EXPECT_EQ(seen.templateByte, entity.templateByte);
        EXPECT_EQ(seen.parent, entity.parent);
    }
    // Parents arrive before their children.
    std::map<uint16_t, size_t> createdAt;
    for (size_t i = 0; i < client.order.size(); ++i)
        if (client.order[i].second & ENTITYUPDATE_CREATE)
            createdAt.emplace(client.order[i].first, i);
    for (const Authority& entity : entities) {
        if (entity.parent != EntityUpdate::kNoId) {
            EXPECT_LT(createdAt.at(entity.parent), createdAt.at(entity.id));
        }
    }
    EXPECT_EQ(client.refusedSnapshots, 0);
    EXPECT_FALSE(server_->recorder.ready.empty()) << "the synchronised peer never became ready";

    // Destructions arrive, a tear-off keeps its last state, and ids are freed
    // only once the client acknowledged them.
    for (uint16_t i = 0; i < 10; ++i)
        Post(entities[i], ENTITYUPDATE_DESTROY, 0);
    entities[10].fields[2] = 4000;
    Post(entities[10], ENTITYUPDATE_TEAR_OFF, 0x4);
    ASSERT_TRUE(TickUntil([&] { return server_->recorder.freed.size() == 11; }));
    for (uint16_t i = 0; i < 10; ++i)
        EXPECT_FALSE(client.seen.at(i).alive) << i;
    EXPECT_TRUE(client.seen.at(10).tornOff);
    EXPECT_EQ(client.seen.at(10).fields[2], 4000u);
    // Nothing of a destroyed entity comes back, however late its packets are.
    const int updatesBefore = client.updates;
    for (int i = 0; i < 30; ++i)
        Tick();
    for (uint16_t i = 0; i < 10; ++i)
        EXPECT_FALSE(client.seen.at(i).alive) << i;
    EXPECT_EQ(client.updates, updatesBefore);

    // A freed id serves a new entity, which the client creates afresh.
    Authority reused;
    reused.id = 3;
    reused.templateByte = 9;
    reused.fields[1] = 77;
    Post(reused, ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE, 0x7);
    ASSERT_TRUE(TickUntil([&] { return ClientHas(reused); }));
    EXPECT_EQ(client.seen.at(3).templateByte, 9);
}

// Every peer is a player of its own: a second client and a client that left
// and joined again (new peer ids) receive the whole state, and a seat freed
// by a leaving peer goes to the next one.
TEST_F(EntityReplicationEngineTest, EveryPeerFirstLaterOrRejoinedReceivesTheWholeState)
{
    std::vector<Authority> entities(12);
    for (uint16_t i = 0; i < entities.size(); ++i) {
        entities[i].id = i;
        entities[i].fields[0] = 100 + i;
        Post(entities[i], ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE, 0x7);
    }
    auto allSeenBy = [&](const Side& side) {
        for (const Authority& entity : entities)
            if (!Has(side, entity))
                return false;
        return true;
    };
    ASSERT_TRUE(TickUntil([&] { return allSeenBy(*client_); }));

    MultiplayerEngine& server = *server_->engine;
    Side& second = JoinAnother();
    ASSERT_EQ(server_->recorder.connected.back(), 2);
    Player* secondPlayer = server.GetRemotePlayer(1);
    ASSERT_NE(secondPlayer, nullptr);
    EXPECT_EQ(secondPlayer->GetPeerId(), 2);
    EXPECT_TRUE(secondPlayer->IsConnected());
    server.SynchronizePlayer(secondPlayer);
    for (Authority& entity : entities) {
        entity.fields[1] = 7 + entity.id;
        Post(entity, ENTITYUPDATE_STATE, 0x2);
    }
    ASSERT_TRUE(TickUntil([&] { return allSeenBy(second) && allSeenBy(*client_); }));
    ASSERT_TRUE(TickUntil([&] { return server_->recorder.ready.size() == 2; }));
    EXPECT_EQ(server_->recorder.ready.back(), 2);

    // The first client leaves; the battle goes on; it joins again.
    client_->engine->Disconnect(false);
    ASSERT_TRUE(TickUntil([&] { return !server.GetRemotePlayer(0)->IsConnected(); }));
    for (Authority& entity : entities) {
        entity.fields[2] = 900 + entity.id;
        Post(entity, ENTITYUPDATE_STATE, 0x4);
    }
    client_->recorder.seen.clear();
    client_->engine->Join("localhost", 7100);
    ASSERT_TRUE(TickUntil([&] { return server_->recorder.connected.size() == 3; }));
    EXPECT_EQ(server_->recorder.connected.back(), 3);
    Player* rejoined = server.GetRemotePlayer(0);
    EXPECT_EQ(rejoined->GetPeerId(), 3) << "the rejoining peer takes the freed seat";
    EXPECT_TRUE(rejoined->IsConnected());
    EXPECT_EQ(server.GetRemotePlayer(2), nullptr);
    server.SynchronizePlayer(rejoined);
    ASSERT_TRUE(TickUntil([&] { return allSeenBy(*client_) && allSeenBy(second); }));
    for (const Authority& entity : entities)
        EXPECT_EQ(client_->recorder.seen.at(entity.id).creations, 1) << entity.id;
}

TEST_F(EntityReplicationEngineTest, OnlyChangedFieldsTravelAndOversizedStatesAreNotSent)
{
    Authority entity;
    entity.id = 5;
    entity.fields[0] = 1;
    entity.fields[1] = 2;
    entity.fields[2] = 3;
    Post(entity, ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE, 0x7);
    ASSERT_TRUE(TickUntil([&] { return ClientHas(entity); }));
    // Once acknowledged, a change of one field sends that field alone.
    const size_t before = client_->recorder.order.size();
    entity.fields[1] = 200;
    Post(entity, ENTITYUPDATE_STATE, 0x2);
    ASSERT_TRUE(TickUntil([&] { return ClientHas(entity); }));
    ASSERT_GT(client_->recorder.order.size(), before);
    EXPECT_EQ(client_->recorder.order[before].second, ENTITYUPDATE_STATE);

    // A state whose fields exceed the 11-bit length of an update is never
    // written (32 fields of 64 bits fill the data area: 2048 bits); its
    // creation still goes.
    EntityUpdate big;
    big.id = 6;
    big.flags = ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE;
    big.templateGuid.bytes[0] = 4;
    const uint64_t wide = 0x123456789ABCull;
    for (uint32_t f = 0; f < PropertySnapshot::kMaxFields; ++f)
        if (!big.snapshot.AddField(&wide, 64, PropertySnapshot::kNoReference))
            break;
    big.changedMask = (uint64_t(1) << big.snapshot.fieldCount) - 1;
    ASSERT_GT(big.snapshot.SelectedBits(big.changedMask), PropertySnapshot::kMaxWireBits);
    server_->engine->PostEntityUpdate(big);
    ASSERT_TRUE(TickUntil([&] { return client_->recorder.seen.count(6) && client_->recorder.seen.at(6).alive; }));
    EXPECT_EQ(client_->recorder.refusedSnapshots, 0);
}

TEST(PropertySnapshotTest, FieldsPackBackToBackAndReadsStopAtTheEnd)
{
    PropertySnapshot snapshot;
    const uint32_t a = 0x5;    // 3 bits
    const uint32_t b = 0x1FF;  // 9 bits
    const uint64_t c = 0xABCDEF012345ull;
    ASSERT_TRUE(snapshot.AddField(&a, 3, PropertySnapshot::kNoReference));
    ASSERT_TRUE(snapshot.AddField(&b, 9, 12));
    ASSERT_TRUE(snapshot.AddField(&c, 48, PropertySnapshot::kNoReference));
    EXPECT_EQ(snapshot.nextByte, 1u + 2u + 6u);  // each field on a fresh byte
    EXPECT_EQ(snapshot.fieldReference[1], 12);

    uint8_t wire[PropertySnapshot::kDataBytes];
    uint32_t bits = 0;
    ASSERT_TRUE(snapshot.Select(0x5, wire, bits));
    EXPECT_EQ(bits, 51u);
    PropertySnapshot received;
    received.SetReceived(wire, bits);
    uint64_t value = 0;
    ASSERT_TRUE(received.Read(value, 3));
    EXPECT_EQ(value, a);
    ASSERT_TRUE(received.Read(value, 48));
    EXPECT_EQ(value, c);
    EXPECT_FALSE(received.Read(value, 1));

    // A mask naming a field the snapshot lacks selects nothing.
    EXPECT_FALSE(snapshot.Select(0x8, wire, bits));
    // The field and byte limits hold.
    PropertySnapshot full;
    for (uint32_t i = 0; i < PropertySnapshot::kMaxFields; ++i)
        ASSERT_TRUE(full.AddField(&a, 1, PropertySnapshot::kNoReference));
    EXPECT_FALSE(full.AddField(&a, 1, PropertySnapshot::kNoReference));
    PropertySnapshot bytes;
    for (uint32_t i = 0; i < 42; ++i)
        ASSERT_TRUE(bytes.AddField(&c, 48, PropertySnapshot::kNoReference));
    EXPECT_FALSE(bytes.AddField(&c, 48, PropertySnapshot::kNoReference)) << "past the 256-byte data area";
}

}  // namespace

// A pass of many creations spans several packets; a call naming the first
// of them is written after them all, so a lost first packet would leave the
// call without its entity. The call's packet carries what it names.
TEST_F(EntityReplicationEngineTest, ACallArrivesWithTheEntitiesItsArgumentsName)
{
    LinkFaults faults;
    faults.loss = 0.4f;
    network_->SetFaults(faults);
    constexpr uint16_t kPerRound = 200;
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        for (uint16_t i = 0; i < kPerRound; ++i) {
            Authority entity;
            entity.id = uint16_t(round * kPerRound + i);
            entity.fields[0] = entity.id & 0xFFF;
            Post(entity, ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE, 0x7);
        }
        NetMessage call;
        call.SetMethodId(uint8_t(round));
        ASSERT_TRUE(call.AddEntityId(uint16_t(round * kPerRound)));
        server_->engine->SendMethodCall(server_->engine->GetRemotePlayer(0), call, true);
        Tick();
    }
    const Recorder& client = client_->recorder;
    ASSERT_TRUE(TickUntil([&] { return client.calls.size() == size_t(kRounds); }));
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_EQ(client.calls[size_t(round)].first, uint16_t(round * kPerRound));
        EXPECT_TRUE(client.calls[size_t(round)].second) << "call " << round << " arrived before its entity";
    }
}

// An entity a client owns: that client is told so, and once it has the
// entity, the fields it is the source of are not sent back to it. An entity
// relevant only to another peer never reaches it.
TEST_F(EntityReplicationEngineTest, OwnedEntitiesSpareTheirOwnerItsOwnFieldsAndOthersSeeNoOwnerOnlyEntity)
{
    ASSERT_FALSE(server_->recorder.connected.empty());
    const uint32_t clientPeer = uint32_t(server_->recorder.connected.front());
    Authority owned;
    owned.id = 7;
    owned.fields[0] = 10;
    owned.fields[1] = 20;
    constexpr uint64_t kClientSourced = 0x2;
    server_->engine->PostEntityUpdate(
        MakeUpdate(owned, ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE, 0x7, clientPeer, ~kClientSourced));
    Authority elsewhere;
    elsewhere.id = 8;
    server_->engine->PostEntityUpdate(MakeUpdate(
        elsewhere, ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE | ENTITYUPDATE_OWNER_RELEVANT, 0x7, clientPeer + 1));
    // The peer becomes ready once the server knows it has the entity.
    ASSERT_TRUE(TickUntil([&] { return ClientHas(owned) && !server_->recorder.ready.empty(); }));
    const Recorder& client = client_->recorder;
    EXPECT_TRUE(client.owned.at(7));
    owned.fields[0] = 11;
    owned.fields[1] = 21;
    server_->engine->PostEntityUpdate(MakeUpdate(owned, ENTITYUPDATE_STATE, 0x3, clientPeer, ~kClientSourced));
    ASSERT_TRUE(TickUntil([&] { return client.seen.at(7).fields[0] == 11; }));
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_EQ(client.seen.at(7).fields[1], 20u) << "a field the owner is the source of came back to it";
    EXPECT_EQ(client.masks.at(7).back(), 0x1u);
    EXPECT_EQ(client.seen.count(8), 0u) << "an entity relevant only to another peer was sent";
}
