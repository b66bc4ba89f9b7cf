// Entity replication on the application thread: every property kind through
// a snapshot and back within its quantisation, hostile snapshots refused
// whole, the property and snapshot limits, a client creating, moving,
// tearing off and destroying proxy entities from the server's updates, and
// a server announcing its authority entities through a hosted multiplayer
// engine to a client engine over a lossy in-process network, and replicas
// that run none of their template's game logic.

#include "Engine/composition/EntityReplication.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "engine/scene/SceneTestSupport.h"
#include "net/DatagramSession.h"
#include "net/InProcessNetwork.h"
#include "net/MultiplayerDelegate.h"
#include "net/MultiplayerEngine.h"
#include "net/Player.h"
#include "scene/ReplicatedPropertySet.h"
#include "scene/TriggerEntity.h"
#include "scene/TriggerTracking.h"
#include "scene/services/EntityInitPasses.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using scenetest::ConsoleCapture;

// A client set built like the server's (the same adds), its values received.
struct Layout {
    const char* what;
    // Must make the same call for server and client: a snapshot carries no layout, so both sets
    // have to be built alike for the bits to be read back properly.
    std::function<int(ReplicatedPropertySet&)> add;  // answers the index
    std::function<void(ReplicatedPropertySet&, int)> set;
    // Gets the index because every case runs twice: alone, where its property sits at 3 behind the
    // three built-in ones, and again in a set that holds all the cases at 3, 4, 5 and so on.
    std::function<void(const ReplicatedPropertySet&, int)> check;
};

void Transfer(const ReplicatedPropertySet& server, ReplicatedPropertySet& client, uint64_t mask, bool creating,
              int64_t time = 1000000)
{
    // Plays both ends of the wire. The whole server set is encoded, Select copies the properties
    // named in the mask into a bit buffer, and the client decodes that buffer with the same mask.
    // A failed ASSERT leaves this helper but not the calling test.
    PropertySnapshot written;
    uint64_t immediate = 0;
    ASSERT_TRUE(EncodeReplicatedProperties(server, written, immediate));
    uint8_t wire[PropertySnapshot::kDataBytes];
    uint32_t bits = 0;
    ASSERT_TRUE(written.Select(mask, wire, bits));
    PropertySnapshot received;
    received.SetReceived(wire, bits);
    // Times are in microseconds: the sample is stamped with time, and the second stamp lies 200 ms
    // before it.
    ASSERT_TRUE(DecodeReplicatedProperties(client, received, mask, 0, time, time - 200000, creating));
}

class EntityReplicationTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        guid_.bytes[0] = 0x42;
        guid_.bytes[15] = 0x17;
        // Ties the base fixture's template to the GUID that ServerUpdate puts into its updates.
        // The template source below answers this GUID and gives null for others, which is how an
        // unknown template is played.
        template_->SetGUID(guid_);
        // The engine is asked for through a function that reads engine_ at the time of the call,
        // so a test can supply one after this object was built. It stays null in the tests that
        // apply updates directly.
        replication_ = std::make_unique<EntityReplication>([this] { return engine_; });
        replication_->SetTemplateSource(
            [this](const GUID& guid) { return GUID::Compare(guid, guid_) == 0 ? template_ : nullptr; });
        // The manager is global and holds a plain pointer to replication_, so TearDown has to take
        // it back before the fixture is destroyed.
        gEntityManager.SetReplicationObserver(replication_.get());
    }
    void TearDown() override
    {
        // The descriptors are released while the scene still stands. The observer is removed next,
        // so that taking the scene down does not report to replication_ any more, and the ids are
        // reset last, once the scene is down.
        replication_->ReleaseAllDescriptors();
        gEntityManager.SetReplicationObserver(nullptr);
        SceneTest::TearDown();
        gEntityManager.ResetMultiplayerIds();
        gEntityManager.ClearMultiplayerIdBitmap();
        // The id table outlives the test. Without this, a slot filled by hand, such as 33 in the
        // first test, would still point at an entity of a finished scene.
        for (uint32_t id = 0; id < NULL_ENTITY_MULTIPLAYER_ID; ++id)
            gEntityManager.SetReplicatedEntity(id, nullptr);
    }

    // A server update of an entity whose set is server: all its properties.
    EntityUpdate ServerUpdate(uint16_t id, uint8_t flags, const ReplicatedPropertySet& server, uint64_t mask,
                              uint64_t time)
    {
        EntityUpdate update;
        update.id = id;
        update.flags = flags;
        update.time = time;
        update.templateGuid = guid_;
        // Must be the mask that Select gets below: the receiver learns from it which properties
        // the bits stand for.
        update.changedMask = mask;
        PropertySnapshot written;
        uint64_t immediate = 0;
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(EncodeReplicatedProperties(server, written, immediate));
        uint8_t wire[PropertySnapshot::kDataBytes];
        uint32_t bits = 0;
        EXPECT_TRUE(written.Select(mask, wire, bits));
        update.snapshot.SetReceived(wire, bits);
        return update;
    }

    GUID guid_;
    // Not owned. A test that sets it must put it back to null before its engine goes, because
    // replication_ lives longer.
    MultiplayerEngine* engine_ = nullptr;
    std::unique_ptr<EntityReplication> replication_;
};

TEST_F(EntityReplicationTest, EveryPropertyKindTravelsWithinItsQuantisation)
{
    Entity* target = Make();
    // An entity property travels as a multiplayer id. Both ends of this test share one entity
    // manager, so registering the target under 33 lets the client's set find the same entity
    // again.
    target->SetMultiplayerId(33);
    gEntityManager.SetReplicatedEntity(33, target);
    // The expected values are the quantised ones. A float from 0 to 1 in steps of 0.01 has 100
    // steps and is sent in 127: 0.5 * 127 = 63.5 rounds to 64, which reads back as about 0.504. An
    // angle of -90 is 270, and 270 / 360 * 1023 = 767.25 is sent as 767, about 269.9 degrees. The
    // tolerances of the other cases leave room for their rounding in the same way.
    const Layout layouts[] = {
        {"int 0-255 widened to 511: 300 travels", [](auto& s) { return s.AddInt(0, MPPROPTYPE_INT, 0, 0, 255, "I"); },
         [](auto& s, int i) { s.SetInt(i, 300, false); }, [](const auto& s, int i) { EXPECT_EQ(s.GetInt(i), 300); }},
        {"int below its minimum travels as the minimum",
         [](auto& s) { return s.AddInt(3, MPPROPTYPE_INT, 0, 0, 255, "I"); },
         [](auto& s, int i) { s.SetInt(i, -5, false); }, [](const auto& s, int i) { EXPECT_EQ(s.GetInt(i), 0); }},
        {"float 0-1 step 0.01 sends 0.5 as 64 steps of 1/127",
         [](auto& s) { return s.AddFloat(0, MPPROPTYPE_FLOAT, 0, 0, 1, 0.01f, "F"); },
         [](auto& s, int i) { s.SetFloat(i, 0.5f, false); },
         [](const auto& s, int i) { EXPECT_FLOAT_EQ(s.GetFloat(i), 64.0f / 127.0f); }},
        {"height", [](auto& s) { return s.AddFloat(0, MPPROPTYPE_FLOAT_POSY, 0, 0, 1, 0.01f, "Y"); },
         [](auto& s, int i) { s.SetFloat(i, 12.34f, false); },
         [](const auto& s, int i) { EXPECT_NEAR(s.GetFloat(i), 12.34f, 0.02f); }},
        {"animation progress", [](auto& s) { return s.AddFloat(0, MPPROPTYPE_FLOAT_ANIM_PROGRESS, 0, 0, 1, 0, "P"); },
         [](auto& s, int i) { s.SetFloat(i, 0.6f, false); },
         [](const auto& s, int i) { EXPECT_NEAR(s.GetFloat(i), 0.6f, 0.5f / 255.0f); }},
        {"y angle -90 travels as 767",
         [](auto& s) { return s.AddVector(Vector(0, 0, 0, 1), MPPROPTYPE_VEC_ANGLEY, 0, "R"); },
         [](auto& s, int i) { s.SetVector(i, Vector(0, -90, 0, 1), false); },
         [](const auto& s, int i) { EXPECT_FLOAT_EQ(s.GetVector(i).y, 767.0f * 360.0f / 1023.0f); }},
        {"x and y angles", [](auto& s) { return s.AddVector(Vector(0, 0, 0, 1), MPPROPTYPE_VEC_ANGLEXY, 0, "R2"); },
         [](auto& s, int i) { s.SetVector(i, Vector(30, 200, 0, 1), false); },
         [](const auto& s, int i) {
             EXPECT_NEAR(s.GetVector(i).x, 30.0f, 0.8f);
             EXPECT_NEAR(s.GetVector(i).y, 200.0f, 0.8f);
         }},
        {"scale", [](auto& s) { return s.AddVector(Vector(1, 1, 1, 1), MPPROPTYPE_VEC_SCALE, 0, "S"); },
         [](auto& s, int i) { s.SetVector(i, Vector(2.5f, 0.5f, 7, 1), false); },
         [](const auto& s, int i) {
             EXPECT_TRUE(scenetest::VectorNear(s.GetVector(i), Vector(2.5f, 0.5f, 7, 1), 0.01f));
         }},
        {"position", [](auto& s) { return s.AddVector(Vector(0, 0, 0, 1), MPPROPTYPE_VEC_POS, 0, "P3"); },
         [](auto& s, int i) { s.SetVector(i, Vector(-40.5f, 3.25f, 77, 1), false); },
         [](const auto& s, int i) {
             EXPECT_TRUE(scenetest::VectorNear(s.GetVector(i), Vector(-40.5f, 3.25f, 77, 1), 0.05f));
         }},
        {"bool", [](auto& s) { return s.AddBool(false, MPPROPTYPE_BOOL, 0, "B"); },
         [](auto& s, int i) { s.SetBool(i, true, false); }, [](const auto& s, int i) { EXPECT_TRUE(s.GetBool(i)); }},
        {"looping animation state", [](auto& s) { return s.AddAnim(0, "A"); },
         [](auto& s, int i) {
             // In the order time, index, flags; the check below reads them back by name.
             s.SetAnim(i, ReplicatedAnim{0.25f, 5, 1});
         },
         [](const auto& s, int i) {
             // Index and flags must arrive exactly, while the time may be off by half a step of
             // 1/255.
             EXPECT_EQ(s.GetAnim(i).index, 5);
             EXPECT_EQ(s.GetAnim(i).flags, 1);
             EXPECT_NEAR(s.GetAnim(i).time, 0.25f, 0.5f / 255.0f);
         }},
        {"entity by multiplayer id", [](auto& s) { return s.AddEntity(0, "E"); },
         [target](auto& s, int i) { s.SetEntity(i, target); },
         [target](const auto& s, int i) { EXPECT_EQ(s.GetEntity(i), target); }},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        ReplicatedPropertySet server;
        ReplicatedPropertySet client;
        const int index = layout.add(server);
        // Equal indices show that both sets have the same layout, on which decoding relies.
        ASSERT_EQ(layout.add(client), index);
        layout.set(server, index);
        // Just this property's bit, so index 3 gives the mask 0x8 and the built-in properties stay
        // out of the snapshot.
        Transfer(server, client, uint64_t(1) << index, true);
        layout.check(client, index);
    }
    // All kinds in one snapshot, the built-in position among them.
    ReplicatedPropertySet server;
    // Fresh sets, filled with every case in the same order. Reading one property with the wrong
    // width would shift those behind it, which the single transfers above cannot show.
    ReplicatedPropertySet client;
    for (const Layout& layout : layouts) {
        layout.add(server);
        layout.add(client);
    }
    server.SetVector(ReplicatedPropertySet::kPosXZ, Vector(12.5f, 0, -33.75f, 1), false);
    server.SetFloat(ReplicatedPropertySet::kPosY, 4.5f, false);
    // The cases follow the built-in properties 0 to 2, so the first one has index 3 and the rest
    // count up in the order they were added.
    int index = 3;
    for (const Layout& layout : layouts)
        layout.set(server, index++);
    // One bit for each property: 3 built-in and 12 added make 15, so the mask is 0x7FFF.
    Transfer(server, client, (uint64_t(1) << server.GetCount()) - 1, true);
    EXPECT_TRUE(
        scenetest::VectorNear(client.GetVector(ReplicatedPropertySet::kPosXZ), Vector(12.5f, 0, -33.75f, 1), 0.05f));
    index = 3;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        layout.check(client, index++);
    }
}

TEST_F(EntityReplicationTest, HostileSnapshotsChangeNothingAndTheLimitsHold)
{
    ReplicatedPropertySet server;
    ReplicatedPropertySet client;
    // Differs from the client's 0, so a height taken from a refused snapshot would show.
    server.SetFloat(ReplicatedPropertySet::kPosY, 9.0f, false);
    PropertySnapshot written;
    uint64_t immediate = 0;
    ASSERT_TRUE(EncodeReplicatedProperties(server, written, immediate));
    uint8_t wire[PropertySnapshot::kDataBytes];
    uint32_t bits = 0;
    // A valid snapshot of the three built-in properties. The cases below reuse its bytes and
    // falsify either the mask or the bit count.
    ASSERT_TRUE(written.Select(0x7, wire, bits));

    struct Hostile {
        const char* what;
        uint64_t mask;
        uint32_t bits;
    };
    // The set has the properties 0 to 2, so 0xF names a property 3 that does not exist and bit 50
    // lies far outside. The other two masks are valid, but the data ends before the last value is
    // complete. One missing bit is enough to refuse all three properties.
    const Hostile hostile[] = {
        {"a mask bit past the set's three properties", 0xF, bits},
        {"a mask bit far past them", uint64_t(1) << 50, bits},
        {"a snapshot one bit short", 0x7, bits - 1},
        {"an empty snapshot", 0x2, 0},
    };
    // The same client is used for each case, so a value that slipped in would also fail the cases
    // after it.
    for (const Hostile& c : hostile) {
        SCOPED_TRACE(c.what);
        PropertySnapshot received;
        received.SetReceived(wire, c.bits);
        EXPECT_FALSE(DecodeReplicatedProperties(client, received, c.mask, 0, 1000000, 800000, true));
        // Checks both the value and the received mark: a refused snapshot may not even count as a
        // first sample.
        EXPECT_FLOAT_EQ(client.GetFloat(ReplicatedPropertySet::kPosY), 0.0f);
        EXPECT_FALSE(client.HasReceived(ReplicatedPropertySet::kPosY));
    }

    // A 52nd property is refused; so is a set whose values do not fit an update.
    ReplicatedPropertySet full;
    // The three built-in properties count towards the limit, so 48 are added before the 52nd is
    // refused. The refusal is the index -1, and the count must not move.
    while (full.GetCount() < ReplicatedPropertySet::kMaxProperties)
        ASSERT_GE(full.AddBool(true, MPPROPTYPE_BOOL, 0, "B"), 0);
    EXPECT_EQ(full.AddBool(true, MPPROPTYPE_BOOL, 0, "B"), -1);
    EXPECT_EQ(full.GetCount(), 51);
    // Again 3 built-in and 48 added properties. The number is allowed, but 48 full positions need
    // more room than one snapshot has, so it is encoding that fails.
    ReplicatedPropertySet wide;
    while (wide.GetCount() < ReplicatedPropertySet::kMaxProperties)
        wide.AddVector(Vector(1, 2, 3, 1), MPPROPTYPE_VEC_POS, 0, "P");
    PropertySnapshot tooLong;
    EXPECT_FALSE(EncodeReplicatedProperties(wide, tooLong, immediate));
}

TEST_F(EntityReplicationTest, ClientCreatesMovesTearsOffAndDestroysProxies)
{
    ConsoleCapture console;
    ReplicatedPropertySet server;
    server.SetVector(ReplicatedPropertySet::kPosXZ, Vector(10, 0, 20, 1), false);
    server.SetFloat(ReplicatedPropertySet::kPosY, 2.0f, false);
    server.SetVector(ReplicatedPropertySet::kRot, Vector(0, 90, 0, 1), false);

    replication_->Apply(ServerUpdate(7, ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE, server, 0x7, 1000000));
    Entity* proxy = gEntityManager.GetReplicatedEntity(7);
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->IsMultiplayerProxy());
    // The place is put together from two properties: x and z from the ground position and y from
    // the height, so (10, 0, 20) and 2 give (10, 2, 20).
    EXPECT_TRUE(scenetest::VectorNear(proxy->GetLocalPosition(), Vector(10, 2, 20, 1), 0.05f));
    EXPECT_EQ(replication_->GetCounts().created, 1u);
    // A repeated creation makes no second entity.
    replication_->Apply(ServerUpdate(7, ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE, server, 0x7, 1000000));
    EXPECT_EQ(gEntityManager.GetReplicatedEntity(7), proxy);
    EXPECT_EQ(replication_->GetCounts().created, 1u);

    // The proxy moves towards each new value over the lag, and holds the last
    // one when no more arrive, extrapolating at most 200 ms.
    server.SetVector(ReplicatedPropertySet::kPosXZ, Vector(20, 0, 20, 1), false);
    // The mask 0x1 sends just x and z. The proxy now has x = 10 at 1.0 s and x = 20 at 1.1 s, so
    // half way, at 1.05 s, it must stand at 15.
    replication_->Apply(ServerUpdate(7, ENTITYUPDATE_STATE, server, 0x1, 1100000));
    replication_->UpdateFromReplication(proxy, 1000000);
    EXPECT_NEAR(proxy->GetLocalPosition().x, 10.0f, 0.05f);
    replication_->UpdateFromReplication(proxy, 1050000);
    EXPECT_NEAR(proxy->GetLocalPosition().x, 15.0f, 0.05f);
    replication_->UpdateFromReplication(proxy, 1100000);
    EXPECT_NEAR(proxy->GetLocalPosition().x, 20.0f, 0.05f);
    replication_->UpdateFromReplication(proxy, 5000000);
    EXPECT_NEAR(proxy->GetLocalPosition().x, 20.0f, 0.05f);

    // An update naming a property the proxy lacks is dropped whole.
    ReplicatedPropertySet bigger;
    // The extra property gets index 3, so the mask 0x9 names it together with the ground position.
    // The proxy has no property 3, so the position in the same update, though valid by itself,
    // must not be taken either; x would otherwise head for -50.
    bigger.AddInt(5, MPPROPTYPE_INT, 0, 0, 10, "Extra");
    bigger.SetVector(ReplicatedPropertySet::kPosXZ, Vector(-50, 0, -50, 1), false);
    replication_->Apply(ServerUpdate(7, ENTITYUPDATE_STATE, bigger, 0x9, 1200000));
    replication_->UpdateFromReplication(proxy, 1300000);
    EXPECT_NEAR(proxy->GetLocalPosition().x, 20.0f, 0.05f);
    EXPECT_EQ(replication_->GetCounts().dropped, 1u);

    // A tear-off leaves the entity as a local one; a destruction removes the proxy.
    replication_->Apply(ServerUpdate(8, ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE, server, 0x7, 1300000));
    Entity* torn = gEntityManager.GetReplicatedEntity(8);
    ASSERT_NE(torn, nullptr);
    // Tells whether the entity still exists without touching freed memory. It has to stay set
    // through the tear-off here and become empty after the destruction further down.
    SafePointer<Entity> tornAlive(torn);
    replication_->Apply(ServerUpdate(8, ENTITYUPDATE_TEAR_OFF, server, 0x7, 1400000));
    ASSERT_TRUE(tornAlive);
    // The entity lives on but has left replication: it no longer counts as a multiplayer entity
    // and its id leads to nothing.
    EXPECT_FALSE(torn->IsMultiplayerEntity());
    EXPECT_EQ(gEntityManager.GetReplicatedEntity(8), nullptr);

    SafePointer<Entity> proxyAlive(proxy);
    replication_->Apply(ServerUpdate(7, ENTITYUPDATE_DESTROY, server, 0, 1500000));
    EXPECT_FALSE(proxyAlive);
    EXPECT_EQ(gEntityManager.GetReplicatedEntity(7), nullptr);
    // A destruction of an id without entity, and a creation of an unknown template, change nothing.
    const uint32_t live = gEntityManager.GetLiveCount();
    replication_->Apply(ServerUpdate(9, ENTITYUPDATE_DESTROY, server, 0, 1600000));
    EntityUpdate unknown = ServerUpdate(10, ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE, server, 0x7, 1600000);
    // Changed after the update was built, so everything else in it is valid and the creation fails
    // on the template lookup.
    unknown.templateGuid.bytes[3] = 1;
    replication_->Apply(unknown);
    EXPECT_EQ(gEntityManager.GetLiveCount(), live);
    EXPECT_TRUE(console.Contains("Couldn't create replicated entity with id 10. Entity template with GUID"));
    // Ids 7 and 8 were created, 8 was torn off and 7 destroyed. The repeated creation of 7, the
    // destruction of the empty id 9 and the unknown template for 10 leave these counts alone.
    const EntityReplication::Counts& counts = replication_->GetCounts();
    EXPECT_EQ(counts.created, 2u);
    EXPECT_EQ(counts.tornOff, 1u);
    EXPECT_EQ(counts.destroyed, 1u);
}

TEST_F(EntityReplicationTest, InterpolationTakesTheShortWayAndExtrapolatesAtMost200Ms)
{
    ReplicatedPropertySet server;
    ReplicatedPropertySet client;
    // From 350 to 10 the short way is 20 degrees through 0, so half way lies at 0 or, seen from
    // the other side, 360. Plain interpolation of the numbers would give 180.
    server.SetVector(ReplicatedPropertySet::kRot, Vector(0, 350, 0, 1), false);
    Transfer(server, client, 0x7, true, 1000000);
    server.SetVector(ReplicatedPropertySet::kRot, Vector(0, 10, 0, 1), false);
    server.SetVector(ReplicatedPropertySet::kPosXZ, Vector(10, 0, 0, 1), false);
    // The mask 0x5 covers the ground position (bit 0) and the rotation (bit 2); the height keeps
    // its single sample.
    Transfer(server, client, 0x5, false, 1100000);

    client.Tick(nullptr, 1050000, 0);
    const float halfway = client.GetVector(ReplicatedPropertySet::kRot).y;
    // Rounding may leave the angle on either side of the wrap, so both ends of the circle are
    // accepted.
    EXPECT_TRUE(halfway < 0.5f || halfway > 359.5f) << "350 to 10 went the long way: " << halfway;
    EXPECT_NEAR(client.GetVector(ReplicatedPropertySet::kPosXZ).x, 5.0f, 0.05f);
    // Samples stopped at 1.1 s: the position runs on for 200 ms at the last
    // speed (10 per 100 ms), then stays.
    client.Tick(nullptr, 1200000, 0);
    EXPECT_NEAR(client.GetVector(ReplicatedPropertySet::kPosXZ).x, 20.0f, 0.05f);
    client.Tick(nullptr, 1500000, 0);
    // Without the limit x would have reached 50 by 1.5 s; it stops where it was at 1.3 s.
    EXPECT_NEAR(client.GetVector(ReplicatedPropertySet::kPosXZ).x, 30.0f, 0.05f);
}

// An entity that records the animation changes its properties pass on.
class AnimatedEntity : public Entity {
public:
    // Both lists hold property indices, not animation numbers: the test below expects 3 here
    // although the animation itself is number 2.
    std::vector<uint32_t> anims;
    std::vector<uint32_t> progress;
    void OnReplicatedAnim(Entity* source, uint32_t slot) override
    {
        EXPECT_EQ(source, this);
        anims.push_back(slot);
    }
    void OnReplicatedAnimProgress(Entity*, uint32_t slot) override { progress.push_back(slot); }
};

TEST_F(EntityReplicationTest, ProxiesPassChangesOnToTheEntityAndTheGame)
{
    // The interpolation pass hands animation changes to the entity.
    AnimatedEntity animated;
    ReplicatedPropertySet server;
    ReplicatedPropertySet client;
    // The same adds on both sides: the animation state becomes property 3 and the progress
    // property 4, which makes the mask 0x18.
    for (ReplicatedPropertySet* set : {&server, &client}) {
        set->AddAnim(0, "Anim");
        set->AddFloat(0, MPPROPTYPE_FLOAT_ANIM_PROGRESS, 0, 0, 1, 0, "Progress");
    }
    Transfer(server, client, 0x18, true, 1000000);
    server.SetAnim(3, ReplicatedAnim{0.0f, 2, 0});
    server.SetFloat(4, 0.5f, false);
    Transfer(server, client, 0x18, false, 1100000);
    // Starts as true so that the false afterwards shows that Tick wrote it: no property of this
    // set is flagged for callbacks, even though two of them changed.
    bool callback = true;
    client.Tick(&animated, 1200000, 0, &callback);
    EXPECT_EQ(animated.anims, std::vector<uint32_t>{3});
    EXPECT_EQ(animated.progress, std::vector<uint32_t>{4});
    EXPECT_FALSE(callback);
    EXPECT_EQ(client.GetAnim(3).index, 2);

    // A property flagged for callbacks tells the game once the proxy is announced.
    std::vector<Entity*> told;
    bool inCallback = false;
    replication_->SetPropertiesCallback([&](Entity* entity) {
        told.push_back(entity);
        // Has to be recorded during the call. Once UpdateFromReplication has returned the set has
        // left its callback state, as the last check of the test confirms.
        inCallback = static_cast<ReplicatedPropertySet*>(entity->GetReplicationDescriptor())->IsInCallback();
    });
    ReplicatedPropertySet origin;
    replication_->Apply(ServerUpdate(4, ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE, origin, 0x7, 1000000));
    Entity* proxy = gEntityManager.GetReplicatedEntity(4);
    ASSERT_NE(proxy, nullptr);
    auto* set = static_cast<ReplicatedPropertySet*>(proxy->GetReplicationDescriptor());
    // Set by hand on the proxy's own set; the properties of these updates are not flagged.
    set->RaiseFlags(ReplicatedPropertySet::kPosXZ, MPPROPFLAG_CALLBACK);
    origin.SetVector(ReplicatedPropertySet::kPosXZ, Vector(5, 0, 5, 1), false);
    replication_->Apply(ServerUpdate(4, ENTITYUPDATE_STATE, origin, 0x1, 1100000));
    // Stands for a proxy whose creation the game has not been told of. At 1.05 s the position is
    // already between its two samples, so there is a change to report and it is the flag that
    // holds the callback back.
    proxy->RaiseFlag(ENTITYFLAG_PENDINGREPLICATION, false);
    replication_->UpdateFromReplication(proxy, 1050000);
    EXPECT_TRUE(told.empty()) << "a proxy whose creation the game has not seen raised a callback";
    proxy->ClearFlag(ENTITYFLAG_PENDINGREPLICATION, false);
    replication_->UpdateFromReplication(proxy, 1100000);
    EXPECT_EQ(told, std::vector<Entity*>{proxy});
    EXPECT_TRUE(inCallback);
    EXPECT_FALSE(set->IsInCallback());
}

// The authority's own values: a later change waits in the current value
// until the send pass stamps it; the old value holds until the hold time,
// and the applied value then moves to the new one.
TEST_F(EntityReplicationTest, StampedChangesReachTheAuthoritysAppliedValueAfterTheHoldTime)
{
    // The lag time is static and so shared by all sets. It is zero while the property is added and
    // half a second when the value changes, which makes the change a later one that must not be
    // applied at once.
    ReplicatedPropertySet::SetReplicationLagTime(0);
    ReplicatedPropertySet set;
    const int speed = set.AddFloat(2.0f, MPPROPTYPE_FLOAT, 0, 0.0f, 10.0f, 0.01f, "Speed");
    ASSERT_EQ(speed, 3);
    const uint32_t index = uint32_t(speed);
    EXPECT_EQ(set.GetHistoryCount(index), 1);
    ReplicatedPropertySet::SetReplicationLagTime(500000);
    ASSERT_TRUE(set.SetFloat(index, 4.0f, false));
    EXPECT_NEAR(set.GetFloat(index), 2.0f, 1e-3f) << "a later change applied before it was sent";

    // Stamps the change with 0.3 s and a hold time of 0.2 s. The history grows from one entry to
    // three: the old value 2 is held until 0.2 s and the new value 4 is reached at 0.3 s.
    set.StampChanged(uint64_t(1) << index, 300000, 200000);
    EXPECT_EQ(set.GetHistoryCount(index), 3);
    struct Step {
        int64_t time;
        float value;
    };
    // Before the hold time the old value stands. 0.25 s is half way from 2 to 4 and gives 3, and
    // from 0.3 s on the value stays at 4.
    for (const Step& step : {Step{150000, 2.0f}, Step{250000, 3.0f}, Step{300000, 4.0f}, Step{900000, 4.0f}}) {
        set.Tick(nullptr, step.time, 0);
        EXPECT_NEAR(set.GetFloat(index), step.value, 0.02f) << "at " << step.time;
        set.ClearChanged();
    }
    // Properties outside the mask keep their history.
    EXPECT_EQ(set.GetHistoryCount(ReplicatedPropertySet::kPosY), 1);
    // Put back for the sets of later tests, which share this setting.
    ReplicatedPropertySet::SetReplicationLagTime(200000);
}

// A client engine's view, decoded into sets laid out like the server's.
struct ClientView : MultiplayerDelegate {
    std::map<uint16_t, std::unique_ptr<ReplicatedPropertySet>> sets;
    std::vector<uint16_t> destroyed;
    std::map<uint16_t, bool> owned;  // by id: whether the creation said this peer owns it
    void OnEntityUpdate(const EntityUpdate& update) override
    {
        if (update.Creates())
            owned[update.id] = update.isOwner != 0;
        // A tear-off is let through here, since it ends the replication but not the entity, so its
        // set is kept.
        if (update.Destroys() && !update.TearsOff()) {
            destroyed.push_back(update.id);
            sets.erase(update.id);
            return;
        }
        auto& set = sets[update.id];
        // Made on the first update of an id, whichever update that is. A creation must already
        // have been noted in owned above, because it may be the one that gets here first.
        if (!set)
            set = std::make_unique<ReplicatedPropertySet>();
        // Each update is decoded as a creation, with the same time for both stamps. The set
        // therefore shows the latest values at once, and the test can read them without ticking
        // it.
        PropertySnapshot snapshot = update.snapshot;
        if (update.HasState())
            DecodeReplicatedProperties(*set, snapshot, update.changedMask, 0, int64_t(update.time),
                                       int64_t(update.time), true);
    }
};

struct EngineSide {
    EngineSide(InProcessNetwork& network, std::atomic<uint64_t>& clock, MultiplayerDelegate* delegate)
        : session(network.CreateSocket()), engine(session)
    {
        // The engine reads the test's clock by reference, so the clock has to outlive this object.
        // Time moves only when the test advances it.
        engine.SetClock([&clock] { return clock.load(); });
        engine.SetDelegate(delegate);
        engine.InitRemotePlayers(1);
        engine.Start();
    }
    // Stopped before the members go, so the engine no longer runs when its session is destroyed.
    ~EngineSide() { engine.Stop(); }
    // Declared before the engine, which is built on a reference to it: members are constructed in
    // this order and destroyed in reverse.
    DatagramSession session;
    MultiplayerEngine engine;
};

// The pointers are filled in after the server side has been built, because its engine needs the
// delegate first. They must be set before a player can connect or an id can be freed.
struct ServerDelegate : MultiplayerDelegate {
    EntityReplication* replication = nullptr;
    MultiplayerEngine* engine = nullptr;
    void OnPlayerConnected(Player* player) override { engine->SynchronizePlayer(player); }
    void OnMultiplayerIdFreed(uint16_t id) override { replication->OnIdFreed(id); }
};

TEST_F(EntityReplicationTest, ServerAnnouncesItsEntitiesToAJoinedClient)
{
    ConsoleCapture console;
    InProcessNetwork network(77);
    // A quarter of the datagrams is lost, a quarter reordered and a tenth doubled. No step can
    // count on arriving in a given tick, so the test waits with until for what it expects.
    LinkFaults faults;
    faults.loss = 0.25f;
    faults.reorder = 0.25f;
    faults.duplicate = 0.1f;
    network.SetFaults(faults);
    std::atomic<uint64_t> clock{1000000};
    ServerDelegate serverDelegate;
    ClientView view;
    EngineSide server(network, clock, &serverDelegate);
    EngineSide client(network, clock, &view);
    serverDelegate.replication = replication_.get();
    serverDelegate.engine = &server.engine;
    // From here on replication_ finds this engine when it flushes.
    engine_ = &server.engine;
    // One simulated frame of 100 ms. Replication is flushed on both sides first, then each engine
    // synchronises and handles its messages, the server before the client.
    auto tick = [&] {
        clock += 100000;
        replication_->Flush(clock.load());
        client.engine.FlushReplication(clock.load());
        for (MultiplayerEngine* engine : {&server.engine, &client.engine}) {
            engine->Sync();
            engine->ProcessMessages();
        }
    };
    // Checks before each tick, so a condition that already holds costs no time. It gives up after
    // 2000 ticks, 200 simulated seconds, and then reports the last answer.
    auto until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i)
            tick();
        return done();
    };
    server.engine.Host(7300);
    ASSERT_TRUE(until([&] { return server.engine.IsInSession(); }));
    client.engine.Join("localhost", 7300);
    ASSERT_TRUE(until([&] { return client.engine.IsInSession() && server.engine.GetRemotePlayer(0)->IsConnected(); }));

    // Authority entities get ids; one made and destroyed before a flush sends nothing.
    Entity* mover = MakeFrom(template_, nullptr, "Mover", ENTITYCREATION_MULTIPLAYER_AUTHORITY);
    gEntityManager.InitMPProperties(mover);
    Entity* brief = MakeFrom(template_, nullptr, "Brief", ENTITYCREATION_MULTIPLAYER_AUTHORITY);
    ASSERT_LT(mover->GetMultiplayerId(), NULL_ENTITY_MULTIPLAYER_ID);
    // Read now, because the entity is destroyed before the first tick and the id is needed later
    // to show that the client never heard of it.
    const uint16_t briefId = brief->GetMultiplayerId();
    ASSERT_LT(briefId, NULL_ENTITY_MULTIPLAYER_ID);
    gEntityManager.DestroyEntity(brief);
    EXPECT_TRUE(console.Contains("Created and destroyed authoritive entity mid:"));
    const uint16_t id = mover->GetMultiplayerId();
    // The entity moves as the game moves it; the client sees its last place.
    for (int step = 0; step < 20; ++step) {
        // The last step is 19, which leaves the entity at (19, 1.5, -38). Updates on the way there
        // may be lost, so the client is checked against this place alone.
        Matrix location;
        location.LoadTranslation(float(step), 1.5f, -float(step) * 2.0f);
        mover->SetLocalLocationMatrix(location);
        tick();
    }
    ASSERT_TRUE(until([&] {
        auto found = view.sets.find(id);
        return found != view.sets.end() &&
               std::fabs(found->second->GetVector(ReplicatedPropertySet::kPosXZ).x - 19.0f) < 0.05f &&
               std::fabs(found->second->GetVector(ReplicatedPropertySet::kPosXZ).z + 38.0f) < 0.05f &&
               std::fabs(found->second->GetFloat(ReplicatedPropertySet::kPosY) - 1.5f) < 0.05f;
    }));
    EXPECT_EQ(view.sets.count(briefId), 0u);

    // What a flush sent waits for the Game's send pass to stamp it.
    Matrix moved;
    moved.LoadTranslation(40.0f, 1.5f, 0.0f);
    mover->SetLocalLocationMatrix(moved);
    tick();
    // The tick has sent x = 40, but a sent change stays pending until FlushReplicationChanges
    // stamps it into the history.
    ASSERT_TRUE(replication_->HasPendingReplicationChanges(mover));
    auto* moverSet = static_cast<ReplicatedPropertySet*>(mover->GetReplicationDescriptor());
    const int before = moverSet->GetHistoryCount(ReplicatedPropertySet::kPosXZ);
    // Stamped with the current time and a hold time 100 ms earlier, so the old position holds
    // until then and the applied value moves to 40 in between.
    replication_->FlushReplicationChanges(mover, clock.load(), clock.load() - 100000);
    EXPECT_FALSE(replication_->HasPendingReplicationChanges(mover));
    EXPECT_GT(moverSet->GetHistoryCount(ReplicatedPropertySet::kPosXZ), before);
    // Its applied values follow the stamps; the game keeps moving it itself.
    for (uint64_t later : {clock.load() + 100000, clock.load() + 1000000})
        replication_->UpdateFromReplication(mover, later);
    EXPECT_NEAR(moverSet->GetVector(ReplicatedPropertySet::kPosXZ).x, 40.0f, 0.05f);
    // The tight tolerance matters: the set's own value may be off by its rounding, but an
    // authority's entity must keep the exact place the game gave it and not have the set's value
    // written back.
    EXPECT_NEAR(mover->GetLocalPosition().x, 40.0f, 1e-4f);

    // A remote player's entity is sent as the client's own.
    Entity* owned = MakeFrom(template_, nullptr, "Owned", ENTITYCREATION_MULTIPLAYER_AUTHORITY);
    gEntityManager.InitMPProperties(owned);
    // Set before the next tick, so the first update the client gets for this entity already names
    // its owner. ClientView notes ownership from creations only.
    owned->SetPlayerOwner(server.engine.GetRemotePlayer(0));
    const uint16_t ownedId = owned->GetMultiplayerId();
    ASSERT_TRUE(until([&] { return view.owned.count(ownedId) != 0; }));
    EXPECT_TRUE(view.owned.at(ownedId));

    // A destruction reaches the client, after which the id is free again.
    mover->Destroy();
    owned->Destroy();
    // Two, for the mover and the owned entity; the brief one was never announced and so has no
    // destruction to send.
    ASSERT_TRUE(until([&] { return view.destroyed.size() == 2; }));
    EXPECT_NE(std::find(view.destroyed.begin(), view.destroyed.end(), id), view.destroyed.end());
    ASSERT_TRUE(until([&] { return gEntityManager.GetMultiplayerIdCount() == 0; }));
    // With no id in use, allocation starts again from the lowest, which is the smaller of the
    // first two given out in this test.
    EXPECT_EQ(gEntityManager.AllocateMultiplayerId(), std::min(id, briefId));
    // The server engine ends with this function, while replication_ is still used in TearDown.
    engine_ = nullptr;
}

// The game's side of a new entity: the Lua delegate enrols it in the
// "OnInit" passes, whose calls are recorded here.
struct ScriptedGame : scenetest::FakeGameHooks, EntityInitPassScript {
    std::vector<std::pair<Entity*, uint32_t>> onInit;
    // Registers itself as the one global receiver of the passes and takes itself out again when
    // destroyed, so the object has to live as long as passes may run.
    ScriptedGame() { SetEntityInitPassScript(this); }
    ~ScriptedGame() override { SetEntityInitPassScript(nullptr); }
    void OnEntityInitialized(Entity* entity) override
    {
        // The base class records the entity in initialized, which the test reads; enrolling it is
        // what leads to the CallOnInit calls.
        FakeGameHooks::OnEntityInitialized(entity);
        AddEntityToInitPasses(entity);
    }
    void CallOnInit(Entity* entity, uint32_t pass) override { onInit.emplace_back(entity, pass); }
};

// A trigger's game logic (the game's components start sequences, save
// checkpoints, end the level), or the "OnEnter" / "OnExit" script events.
std::vector<std::pair<const TriggerEntity*, std::string>>* gTriggerEvents = nullptr;

// Records "start" and "stop", whereas RecordTriggerScript records the method name it is given. The
// text of an event thus tells which of the two ways it came.
struct SequenceStartingTrigger : TriggerEventDelegate {
    void OnTriggerEnter(TriggerEntity* trigger, Entity*) override { gTriggerEvents->emplace_back(trigger, "start"); }
    void OnTriggerExit(TriggerEntity* trigger, Entity*) override { gTriggerEvents->emplace_back(trigger, "stop"); }
};

void RecordTriggerScript(TriggerEntity* trigger, const char* method, Entity*)
{
    // A plain function has no object to keep its results in, which is why the list is reached
    // through a global pointer.
    gTriggerEvents->emplace_back(trigger, method);
}

template <class T>
void SetTemplateValue(EntityTemplate& entityTemplate, const char* name, const T& value)
{
    // Writes the value by the property's name through reflection, reading its raw bytes as binary
    // data. T must therefore have the type and size of the property, as uint32_t for the pass
    // count and bool for the trigger setting.
    const PropertyDescriptor* property = entityTemplate.GetClassDescriptor()->FindProperty(name);
    ASSERT_NE(property, nullptr) << name;
    BinaryReader reader(&value, uint32_t(sizeof(value)));
    ASSERT_TRUE(property->ReadBinary(reader, ToReflectedObject(static_cast<RTTIPropertiesBase*>(&entityTemplate)), 0));
}

// A host may name any template of the data pack. What the client makes of
// it shows the host's entity and nothing more: no "OnInit" passes, no trigger
// tracking, no trigger events (through a delegate or the script events), not
// even after a tear-off leaves it local. The same templates created by the
// client's own game run all of it.
TEST_F(EntityReplicationTest, ReplicasRunNoneOfTheirTemplatesGameLogic)
{
    ScriptedGame game;
    // The hooks, the event list and the script call all refer to this test and are taken back at
    // its end.
    gEntityManager.SetGameHooks(&game);
    std::vector<std::pair<const TriggerEntity*, std::string>> triggerEvents;
    gTriggerEvents = &triggerEvents;
    TriggerEntity::SetScriptEventCall(&RecordTriggerScript);
    // Enabled before anything is created, so that the local unit is given its tracking on creation
    // and a missing one on the replica means something.
    TriggerTracking::Enable();

    EntityTemplate* unit = Hold(new EntityTemplate);
    SetTemplateValue(*unit, "Initialization pass count", uint32_t(2));
    SetTemplateValue(*unit, "Activates triggers", true);
    GUID unitGuid;
    unitGuid.bytes[0] = 0x51;
    unit->SetGUID(unitGuid);
    TriggerTemplate* area = Hold(new TriggerTemplate);
    // Reaches 5 units to each side. The four entities below start at least 30 apart, so none of
    // them is inside a trigger before it is moved there.
    area->SetStaticBoundingBox(BoundingBox4(Vector(-5, 0, -5, 1), Vector(5, 4, 5, 1)));
    GUID areaGuid;
    areaGuid.bytes[0] = 0x52;
    area->SetGUID(areaGuid);
    // Replaces the fixture's source, so the two GUIDs of this test lead to its own templates.
    replication_->SetTemplateSource([&](const GUID& guid) -> EntityTemplate* {
        if (GUID::Compare(guid, unitGuid) == 0)
            return unit;
        return GUID::Compare(guid, areaGuid) == 0 ? area : nullptr;
    });
    auto createReplica = [&](uint16_t id, const GUID& guid, float x) -> Entity* {
        ReplicatedPropertySet server;
        server.SetVector(ReplicatedPropertySet::kPosXZ, Vector(x, 0, 30, 1), false);
        server.SetFloat(ReplicatedPropertySet::kPosY, 1.0f, false);
        EntityUpdate update = ServerUpdate(id, ENTITYUPDATE_CREATE | ENTITYUPDATE_STATE, server, 0x7, 1000000);
        // ServerUpdate filled in the fixture's GUID; the replica has to come from the template
        // asked for.
        update.templateGuid = guid;
        replication_->Apply(update);
        return gEntityManager.GetReplicatedEntity(id);
    };
    auto createLocal = [&](EntityTemplate* entityTemplate, float x) {
        Matrix location;
        location.LoadTranslation(x, 1.0f, -30.0f);
        return gEntityManager.CreateEntityInGame(entityTemplate, nullptr, location, 0, nullptr);
    };
    auto moveTo = [](Entity* entity, Entity* place) {
        // Puts the entity in the middle of the trigger and handles the pending trigger checks at
        // once, as no game frame runs here.
        entity->SetLocalPosition(place->GetLocalPosition());
        TriggerTracking::ProcessPending();
    };

    Entity* replicaUnit = createReplica(20, unitGuid, -30.0f);
    auto* replicaArea = dynamic_cast<TriggerEntity*>(createReplica(21, areaGuid, 30.0f));
    ASSERT_NE(replicaUnit, nullptr);
    ASSERT_NE(replicaArea, nullptr);
    EXPECT_TRUE(replicaUnit->IsReplica() && replicaArea->IsReplica());
    EXPECT_TRUE(scenetest::VectorNear(replicaUnit->GetLocalPosition(), Vector(-30, 1, 30, 1), 0.05f));
    Entity* localUnit = createLocal(unit, -60.0f);
    auto* localArea = dynamic_cast<TriggerEntity*>(createLocal(area, 60.0f));
    ASSERT_NE(localUnit, nullptr);
    ASSERT_NE(localArea, nullptr);
    EXPECT_FALSE(localUnit->IsReplica());

    // Init passes: the local unit's two only; the game never heard of the replicas.
    const std::vector<std::pair<Entity*, uint32_t>> passes = {{localUnit, 0}, {localUnit, 1}};
    // The pass count of 2 gives the calls 0 and 1. The replica was made from the same template, so
    // its absence is due to its being a replica.
    EXPECT_EQ(game.onInit, passes);
    EXPECT_EQ(game.initialized, (std::vector<Entity*>{localUnit, localArea}));
    EXPECT_EQ(replicaUnit->GetTriggerTracking(), nullptr);
    EXPECT_NE(localUnit->GetTriggerTracking(), nullptr);

    // The replica unit enters the local trigger unnoticed; the local unit
    // sets off the local trigger but not the replicated one, whether its
    // logic is a component or the script events.
    localArea->SetDelegate(new SequenceStartingTrigger);
    // The replica carries no trigger tracking, so its move is not seen even by a trigger whose
    // logic works.
    moveTo(replicaUnit, localArea);
    EXPECT_TRUE(triggerEvents.empty());
    moveTo(localUnit, localArea);
    using Events = std::vector<std::pair<const TriggerEntity*, std::string>>;
    EXPECT_EQ(triggerEvents, (Events{{localArea, "start"}}));
    triggerEvents.clear();
    // Leaving the local trigger gives its "stop". The replicated trigger has no delegate yet, so
    // an event from it would show up under a script method name.
    moveTo(localUnit, replicaArea);
    EXPECT_EQ(triggerEvents, (Events{{localArea, "stop"}}));
    triggerEvents.clear();
    // With a delegate the replicated trigger could record "start" like the local one. The same
    // walk is repeated and must still bring only the local trigger's two events.
    replicaArea->SetDelegate(new SequenceStartingTrigger);
    moveTo(localUnit, localArea);
    moveTo(localUnit, replicaArea);
    EXPECT_EQ(triggerEvents, (Events{{localArea, "start"}, {localArea, "stop"}}));

    // A tear-off hands the replicas over as local entities, still without their logic.
    ReplicatedPropertySet server;
    // Tears off the trigger alone, with an empty mask since no property is sent; the replica unit
    // stays a proxy.
    replication_->Apply(ServerUpdate(21, ENTITYUPDATE_TEAR_OFF, server, 0, 1100000));
    ASSERT_FALSE(replicaArea->IsMultiplayerEntity());
    triggerEvents.clear();
    // The unit stands in the former replica, so it walks to the local trigger and back. The
    // delegate set above is still in place and would report an entry.
    moveTo(localUnit, localArea);
    moveTo(localUnit, replicaArea);
    EXPECT_EQ(triggerEvents, (Events{{localArea, "start"}, {localArea, "stop"}}));
    EXPECT_EQ(game.onInit, passes);

    // Undone in the test itself, because the list and the hooks object are locals, and the scene's
    // entities are still to be taken down in TearDown.
    TriggerTracking::Shutdown();
    TriggerEntity::SetScriptEventCall(nullptr);
    gTriggerEvents = nullptr;
    gEntityManager.SetGameHooks(nullptr);
}

}  // namespace
