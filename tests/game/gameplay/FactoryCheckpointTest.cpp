// The unit factory's part of the checkpoint and its reflected lists: a
// section saved, restored and saved again is the same to the byte; every
// cut of a section, a count or a string beyond what it can hold and a
// damaged boss state fail the restore with a message, and a failed
// restore changes nothing (no entity moved or hidden, no decoy replaced); the towers, drops and decoys stored through
// the factory's properties come back and get their entities again. Also the factory's drop slots and area query.

#include "BattleTestSupport.h"

#include "game/gameplay/Drop.h"
#include "game/gameplay/GameData.h"
#include "game/gameplay/GameSession.h"
#include "game/gameplay/LocalDecoy.h"
#include "game/gameplay/Tower.h"
#include "game/gameplay/UnitFactory.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "scene/EntityManager.h"
#include "scene/mesh/MeshEntity.h"

#include <cstring>
#include <vector>

using namespace battletest;

namespace {

std::vector<uint8_t> Save(const UnitFactory& factory)
{
    auto* stream = new MemoryOutputStream();
    FileWriter writer(stream);
    EXPECT_TRUE(factory.SaveState(writer));
    std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
    writer.Discard();
    return bytes;
}

bool Restore(UnitFactory& factory, const std::vector<uint8_t>& bytes)
{
    FileReader reader(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    return factory.RestoreState(reader);
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(value));
}

class FactoryCheckpointTest : public BattleFixture {
protected:
    // Two tracked props (one moved and hidden, one animated), two decoys.
    void Populate()
    {
        MeshEntity* crate = PlaceMesh("Props/Crate", "Crate", Vector(3, 0, 4, 1));
        MeshEntity* turret = PlaceMesh("Meshes/Turret", "Turret", Vector(-3, 0, 4, 1));
        gUnitFactory->TrackSceneEntity(crate);
        crate->SetGlobalPosition(Vector(8, 0, 8, 1));
        crate->Hide(true);
        gUnitFactory->PlaySceneEntityAnimation(turret, "Spin");
        LocalDecoy* first = PlaceDecoy("TruckA", Vector(0, 0, 10, 1), 120.0f, 3.0f);
        first->SetInSmoke(true);
        PlaceDecoy("TruckB", Vector(0, 0, 20, 1), 80.0f, 7.0f)->SetHP(0.0f);
    }
};

}  // namespace

TEST_F(FactoryCheckpointTest, SaveRestoreSaveIsByteIdentical)
{
    Populate();
    const std::vector<uint8_t> first = Save(*gUnitFactory);
    ASSERT_TRUE(Restore(*gUnitFactory, first)) << console.Matching("UnitFactory");
    EXPECT_EQ(gUnitFactory->GetTrackedSceneEntityCount(), 2);
    EXPECT_EQ(gUnitFactory->GetLocalDecoyCount(), 2);
    LocalDecoy* restored = gUnitFactory->GetLocalDecoy("TruckA", false, false);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetHP(), 120.0f);
    EXPECT_TRUE(restored->IsInSmoke());
    EXPECT_TRUE(gEntityManager.FindEntityByName("TruckB")->IsHidden());  // no hit points left
    EXPECT_EQ(Save(*gUnitFactory), first);

    // The tracked entities go back to their first state at a reset.
    gUnitFactory->Reset(false);
    Entity* crate = gEntityManager.FindEntityByName("Crate");
    EXPECT_FALSE(crate->IsHidden());
    EXPECT_EQ(crate->GetGlobalPosition().x, 3.0f);
}

TEST_F(FactoryCheckpointTest, DamagedSectionsFailTheRestoreCleanly)
{
    Populate();
    const std::vector<uint8_t> good = Save(*gUnitFactory);
    // Every cut of the section.
    for (size_t length = 0; length < good.size(); ++length) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + long(length));
        EXPECT_FALSE(Restore(*gUnitFactory, cut)) << "cut at " << length;
    }
    // Layout of this section: 0 switches (4), no boss (1), the tracked count at 5.
    std::vector<uint8_t> bytes = good;
    PutU32(bytes, 0, 0x7FFFFFFF);
    EXPECT_FALSE(Restore(*gUnitFactory, bytes));
    EXPECT_TRUE(console.Contains("the scene effect switch count is beyond the section"));

    bytes = good;
    bytes[4] = 1;
    EXPECT_FALSE(Restore(*gUnitFactory, bytes));
    EXPECT_TRUE(console.Contains("the boss's state is cut or damaged"));

    bytes = good;
    PutU32(bytes, 5, 100000);
    EXPECT_FALSE(Restore(*gUnitFactory, bytes));

    // The first tracked record's animation name claims 5000 bytes.
    bytes = good;
    PutU32(bytes, 9 + 16 + 64 + 2, 5000);
    EXPECT_FALSE(Restore(*gUnitFactory, bytes));
    EXPECT_TRUE(console.Contains("a tracked entity is cut or its animation name too long"));

    // A good section still restores after all that.
    EXPECT_TRUE(Restore(*gUnitFactory, good));
    EXPECT_EQ(Save(*gUnitFactory), good);
}

TEST_F(FactoryCheckpointTest, AFailedRestoreLeavesTheFactoryAndTheSceneAsTheyWere)
{
    Populate();
    const std::vector<uint8_t> saved = Save(*gUnitFactory);
    // The battle went on since: the crate is back in view elsewhere, TruckA was hit.
    Entity* crate = gEntityManager.FindEntityByName("Crate");
    crate->SetGlobalPosition(Vector(-6, 0, 2, 1));
    crate->Show(true);
    const SafePointer<LocalDecoy> truck(gUnitFactory->GetLocalDecoy("TruckA", false, false));
    ASSERT_NE(truck.Get(), nullptr);
    truck.Get()->SetHP(50.0f);
    const std::vector<uint8_t> current = Save(*gUnitFactory);

    // Every cut fails, the last ones inside the second decoy's properties,
    // after every switch, tracked entity and the first decoy read well.
    for (size_t length = 0; length < saved.size(); ++length) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> cut(saved.begin(), saved.begin() + long(length));
        ASSERT_FALSE(Restore(*gUnitFactory, cut));
        ASSERT_EQ(truck.Get(), gUnitFactory->GetLocalDecoy("TruckA", false, false)) << "the live decoy was replaced";
        EXPECT_EQ(truck.Get()->GetHP(), 50.0f);
        EXPECT_EQ(crate->GetGlobalPosition().x, -6.0f);
        EXPECT_FALSE(crate->IsHidden());
        EXPECT_EQ(gUnitFactory->GetTrackedSceneEntityCount(), 2);
        ASSERT_EQ(Save(*gUnitFactory), current);
    }
    EXPECT_TRUE(Restore(*gUnitFactory, saved));
    EXPECT_EQ(gUnitFactory->GetLocalDecoy("TruckA", false, false)->GetHP(), 120.0f);
    EXPECT_TRUE(crate->IsHidden());
}

TEST_F(FactoryCheckpointTest, TheReflectedListsBringTowersAndDropsBack)
{
    PlaceTower(TOWER_C, Vector(5, 0, 5, 1), "C.1");
    gUnitFactory->GetTower(0)->SetHP(111.0f);
    gUnitFactory->CreateDrop(ABILITY_SMOKE, Vector(1, 0, 2, 1), 0.0f, 3);
    std::vector<uint8_t> payload(gUnitFactory->SerializeToBuffer(nullptr, 0));
    gUnitFactory->SerializeToBuffer(payload.data(), 0);

    gUnitFactory->Reset(false);
    ASSERT_TRUE(gUnitFactory->DeserializeFromMemory(payload.data(), uint32_t(payload.size()), 0));
    ASSERT_EQ(gUnitFactory->GetTowerCount(), 1);
    Tower* tower = gUnitFactory->GetTower(0);
    EXPECT_EQ(tower->GetEntity(), nullptr);
    EXPECT_EQ(tower->GetName(), NameString("C.1"));
    gUnitFactory->RefreshAfterLoad();
    ASSERT_NE(tower->GetEntity(), nullptr);
    EXPECT_EQ(tower->GetHP(), 111.0f);  // kept through the rebuild
    EXPECT_EQ(tower->GetEntity()->GetGlobalPosition().x, 5.0f);

    // The drop's marker slot is taken again once the checkpoint section is read.
    ASSERT_EQ(gUnitFactory->GetDropCount(), 1);
    ASSERT_TRUE(Restore(*gUnitFactory, Save(*gUnitFactory)));
    gUnitFactory->CreateDrop(ABILITY_SMOKE, Vector(1, 0, 2, 1), 0.0f, 3);
    EXPECT_EQ(gUnitFactory->GetDropCount(), 1);
}

TEST_F(FactoryCheckpointTest, AMarkerHoldsOneLiveDropAtATime)
{
    gUnitFactory->CreateDrop(ABILITY_REPAIR, Vector(0, 0, 0, 1), 0.0f, 2);
    gUnitFactory->CreateDrop(ABILITY_REPAIR, Vector(0, 0, 0, 1), 0.0f, 2);
    EXPECT_EQ(gUnitFactory->GetDropCount(), 1);
    gUnitFactory->CreateDrop(8, Vector(0, 0, 0, 1), 0.0f, -1);  // no such pickup
    EXPECT_EQ(gUnitFactory->GetDropCount(), 1);
    // It lands 1.49 s after its delay; collected, it is gone and the marker is free.
    Steps(25);
    ASSERT_EQ(gUnitFactory->GetDrop(0)->GetState(), uint32_t(DROPSTATE_LANDED));
    EXPECT_FALSE(gUnitFactory->CollectDropNear(Vector(30, 0, 0, 1), 18.0f));
    EXPECT_TRUE(gUnitFactory->CollectDropNear(Vector(10, 50, 10, 1), 18.0f));
    const uint32_t repairs = gGameSession->GetAbilityCount(ABILITY_REPAIR);
    Steps(2);
    EXPECT_EQ(gUnitFactory->GetDropCount(), 0);
    EXPECT_EQ(gGameSession->GetAbilityCount(ABILITY_REPAIR), repairs + 1);
    gUnitFactory->CreateDrop(ABILITY_REPAIR, Vector(0, 0, 0, 1), 0.0f, 2);
    EXPECT_EQ(gUnitFactory->GetDropCount(), 1);
}

TEST_F(FactoryCheckpointTest, TheBoxQueryFindsEachGameEntityOnceByItsFamily)
{
    PlaceTower(TOWER_A, Vector(0, 0, 0, 1), "A");  // spans several cells
    PlaceDecoy("Truck", Vector(12, 0, 0, 1), 10.0f, 1.0f);
    PlaceMesh("Props/Crate", "Crate", Vector(5, 0, 5, 1));
    DynArray<GameEntity*> found;
    const BoundingBox4 box(Vector(-30, -30, -30, 1), Vector(30, 30, 30, 1));
    EXPECT_EQ(gUnitFactory->QueryEntitiesInBox(box, found, GAMEENTITY_TOWER | GAMEENTITY_DECOY_TARGET), 2);
    found.Resize(0);
    EXPECT_EQ(gUnitFactory->QueryEntitiesInBox(box, found, GAMEENTITY_UNIT), 0);
    EXPECT_EQ(gUnitFactory->QueryEntitiesInBox(box, found, GAMEENTITY_DECOY_TARGET), 1);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_TRUE(found[0]->IsLocalDecoy());
}
