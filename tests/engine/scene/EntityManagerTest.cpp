/*
 * Drives the global gEntityManager through its limits and its bookkeeping: entity and multiplayer
 * id counts, name and id lookups, creation and destruction, clearing a scene, the sector grid and
 * the shared scratch list. The SceneTest fixture supplies the template, the Make helpers and the
 * live count taken before a test. Because the manager is one shared object, the tests that drain
 * the multiplayer ids clear the bitmap again, and the scratch list is released after use.
 */
#include "SceneTestSupport.h"

#include "scene/EntityLayers.h"
#include "scene/EntitySet.h"

#include <vector>

using namespace scenetest;

namespace {

class EntityManagerTest : public SceneTest {};

TEST_F(EntityManagerTest, CreationStopsAtTheEntityLimitAndResumesAfterADestruction)
{
    // No cells: the limit is about counting, not about the grid.
    gEntityManager.InitSectorGrid(BoundingBox4(Vector(-100, -25, -100, 1), Vector(100, 200, 100, 1)), 0.0f);
    // Neither a rendering context nor a GUID affects the count, so the tens of thousands of
    // entities made here go without them.
    const uint32_t flags = ENTITYCREATION_DONOTCREATERENDERINGCONTEXT | ENTITYCREATION_NOGUIDGENERATION;
    // Keeps the newest entity at hand, to free exactly one place later.
    Entity* last = nullptr;
    // The root counts as one of the 32768.
    while (gEntityManager.GetLiveCount() < uint32_t(kMaxEntities)) {
        last = gEntityManager.CreateEntity(template_, nullptr, Matrix::ONE, flags, nullptr);
        // Leaving the test here matters: a creation that failed early would keep the count below
        // the limit and the loop would never end.
        ASSERT_NE(last, nullptr) << gEntityManager.GetLiveCount();
    }
    ConsoleCapture console;

    EXPECT_EQ(gEntityManager.CreateEntity(template_, nullptr, Matrix::ONE, flags, nullptr), nullptr);
    EXPECT_TRUE(console.Contains("Too many entities! Current limit: 32768"));
    EXPECT_EQ(gEntityManager.GetLiveCount(), uint32_t(kMaxEntities));

    last->Destroy();
    // The destruction freed one place, so one creation succeeds and the next is refused again.
    EXPECT_NE(gEntityManager.CreateEntity(template_, nullptr, Matrix::ONE, flags, nullptr), nullptr);
    EXPECT_EQ(gEntityManager.CreateEntity(template_, nullptr, Matrix::ONE, flags, nullptr), nullptr);
}

TEST_F(EntityManagerTest, AuthorityCreationNeedsAnAuthorityParentAndAFreeId)
{
    ConsoleCapture console;
    Entity* local = Make(nullptr, "Local");
    // Local was made without the authority flag, so it cannot be the parent of an authority
    // entity.
    EXPECT_EQ(MakeFrom(template_, local, nullptr, ENTITYCREATION_MULTIPLAYER_AUTHORITY), nullptr);
    EXPECT_TRUE(console.Contains("parent is not replicable while child is template:"));
    EXPECT_TRUE(console.Contains("parent:Local"));

    // Takes ids until the none id comes back, which leaves the bitmap full.
    while (gEntityManager.AllocateMultiplayerId() != NULL_ENTITY_MULTIPLAYER_ID) {}
    console.Clear();
    EXPECT_EQ(MakeFrom(template_, local, nullptr, ENTITYCREATION_MULTIPLAYER_AUTHORITY), nullptr);
    const std::vector<std::string> lines = console.Lines();
    // The refused parent does not end the checks: one call reports both reasons, the parent first
    // and the lack of ids second.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("parent is not replicable"), std::string::npos);
    EXPECT_NE(lines[1].find("Too many multiplayer entities!"), std::string::npos);
    // Only Local was added; neither refused creation leaves an entity behind.
    EXPECT_EQ(gEntityManager.GetLiveCount(), liveBefore_ + 1);
    gEntityManager.ClearMultiplayerIdBitmap();
}

TEST_F(EntityManagerTest, MultiplayerIdsStopBeforeTheNoneId)
{
    gEntityManager.ClearMultiplayerIdBitmap();
    // Ids are handed out from the lowest upwards, 0 to 2046, which makes 2047 of them.
    for (uint16_t expected = 0; expected < NULL_ENTITY_MULTIPLAYER_ID; ++expected)
        ASSERT_EQ(gEntityManager.AllocateMultiplayerId(), expected);
    EXPECT_EQ(gEntityManager.GetMultiplayerIdCount(), 2047u);

    // 2047 means "none": it is never handed out, and a full table changes nothing.
    EXPECT_EQ(gEntityManager.AllocateMultiplayerId(), NULL_ENTITY_MULTIPLAYER_ID);
    EXPECT_EQ(gEntityManager.GetMultiplayerIdCount(), 2047u);

    gEntityManager.FreeMultiplayerId(100);
    // Freeing an id twice must lower the count once, from 2047 to 2046. The next allocation then
    // returns 100, the one free id.
    gEntityManager.FreeMultiplayerId(100);
    EXPECT_EQ(gEntityManager.GetMultiplayerIdCount(), 2046u);
    EXPECT_EQ(gEntityManager.AllocateMultiplayerId(), 100);
    gEntityManager.ClearMultiplayerIdBitmap();
    EXPECT_EQ(gEntityManager.GetMultiplayerIdCount(), 0u);
}

TEST_F(EntityManagerTest, IdTableLookupsRefuseTheNoneIdAndIdsBeyondTheTable)
{
    Entity* entity = Make();
    // 2046 is the highest id that can name an entity; the lookups below step just past it and then
    // far beyond the table.
    entity->SetMultiplayerId(2046);
    EXPECT_EQ(gEntityManager.GetEntityByMID(2046), entity);
    EXPECT_EQ(gEntityManager.GetEntityByMID(2047), nullptr);
    EXPECT_EQ(gEntityManager.GetEntityByMID(5000), nullptr);
    gEntityManager.SetReplicatedEntity(2047, entity);
    EXPECT_EQ(gEntityManager.GetReplicatedEntity(2047), nullptr);
    gEntityManager.SetReplicatedEntity(3, entity);
    EXPECT_EQ(gEntityManager.GetReplicatedEntity(3), entity);

    // The reset works in both directions: the tables forget the entity, and the entity itself goes
    // back to the none id.
    gEntityManager.ResetMultiplayerIds();
    EXPECT_EQ(entity->GetMultiplayerId(), NULL_ENTITY_MULTIPLAYER_ID);
    EXPECT_EQ(gEntityManager.GetEntityByMID(2046), nullptr);
    EXPECT_EQ(gEntityManager.GetReplicatedEntity(3), nullptr);
}

TEST_F(EntityManagerTest, AuthorityDestructionWaitsForTheGame)
{
    FakeGameHooks game;
    gEntityManager.SetGameHooks(&game);
    Entity* entity = MakeFrom(template_, nullptr, nullptr, ENTITYCREATION_MULTIPLAYER_AUTHORITY);
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(entity->CheckFlag(ENTITYFLAG_PENDINGREPLICATION));
    // The safe pointer reads as null once its entity is gone, so survival can be tested without
    // touching freed memory.
    SafePointer<Entity> watch(entity);

    gEntityManager.DestroyEntity(entity);

    // For an authority entity DestroyEntity only sends the destroyed event; the object stays alive
    // after the call.
    ASSERT_NE(watch.Get(), nullptr);
    ASSERT_EQ(game.events.size(), 2u);
    EXPECT_EQ(game.events[0].kind, uint32_t(MPENTITYEVENT_CREATED));
    EXPECT_EQ(game.events[1].kind, uint32_t(MPENTITYEVENT_DESTROYED));
    EXPECT_EQ(game.events[1].entity, entity);

    // An entity without authority has nothing to wait for and is gone when the call returns.
    Entity* local = Make();
    SafePointer<Entity> localWatch(local);
    gEntityManager.DestroyEntity(local);
    EXPECT_EQ(localWatch.Get(), nullptr);
}

TEST_F(EntityManagerTest, NamesAreFoundWithoutRegardToCaseAndEqualNamesInInsertionOrder)
{
    Entity* first = Make(nullptr, "TOWER");
    Entity* second = Make(nullptr, "tower");
    Entity* other = Make(nullptr, "Bunker");
    EXPECT_EQ(gEntityManager.FindEntityByName("Tower"), first);
    EXPECT_EQ(gEntityManager.FindEntityByName("bunker"), other);
    EXPECT_EQ(gEntityManager.FindEntityByName(nullptr), nullptr);
    // The whole name must match; a leading part of it finds nothing.
    EXPECT_EQ(gEntityManager.FindEntityByName("Tow"), nullptr);

    first->Destroy();
    // Equal names each keep their own entry, so removing the first uncovers the second.
    EXPECT_EQ(gEntityManager.FindEntityByName("Tower"), second);
}

TEST_F(EntityManagerTest, InGameCreationNamesAndInitialisesTheEntity)
{
    FakeGameHooks game;
    gEntityManager.SetGameHooks(&game);
    template_->SetResourceName("Jeep");
    // The name below is built from this counter, so reading it first keeps the test independent of
    // entities created in game earlier.
    const uint32_t before = gEntityManager.GetCreationCounter();

    Entity* entity = gEntityManager.CreateEntityInGame(template_, nullptr, Matrix::ONE, 0, nullptr);

    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(gEntityManager.GetCreationCounter(), before + 1);
    // The name is the template's resource name, a star and the counter after its increase: with a
    // counter of 4 before the call it is Jeep*5.
    EXPECT_EQ(std::string(entity->GetName()), "Jeep*" + std::to_string(before + 1));
    ASSERT_EQ(game.initialized.size(), 1u);
    EXPECT_EQ(game.initialized[0], entity);
}

TEST_F(EntityManagerTest, UnknownTemplateNamesAreReported)
{
    ConsoleCapture console;
    EXPECT_EQ(gEntityManager.CreateEntity("No/Such/Template", nullptr), nullptr);
    EXPECT_EQ(gEntityManager.CreateEntityInGame(GUID(), nullptr), nullptr);
    EXPECT_TRUE(console.Contains("Unable to find template: No/Such/Template"));
    EXPECT_TRUE(console.Contains("Unable to find template by guid: 00000000-0000-0000-0000-000000000000"));
}

TEST_F(EntityManagerTest, ClearingTheSceneLeavesAFreshRootLayersAndNoSets)
{
    // A named entity in a set, a second layer and a scene file name give ClearScene something to
    // remove in each place checked below.
    Entity* entity = Make(nullptr, "Old");
    entity->AddToSet("Towers", true);
    gEntityManager.GetLayerSystem()->GetRoot().AddLayer(new EntityLayer);
    gEntityManager.SetSceneFileName("Level1");
    SafePointer<Entity> watch(entity);

    gEntityManager.ClearScene();

    EXPECT_EQ(watch.Get(), nullptr);
    EXPECT_NE(gEntityManager.GetRootEntity(), nullptr);
    // The one live entity is the new root. Both indexes are empty all the same, so the root is
    // listed neither by name nor by GUID.
    EXPECT_EQ(gEntityManager.GetLiveCount(), 1u);
    EXPECT_EQ(gEntityManager.GetNameIndexCount(), 0);
    EXPECT_EQ(gEntityManager.GetGUIDIndexCount(), 0);
    EXPECT_EQ(gEntityManager.GetEntitySets().Count(), 0);
    EXPECT_EQ(gEntityManager.GetSceneFileName(), nullptr);
    EXPECT_EQ(gEntityManager.GetCreationCounter(), 0u);
    const EntityLayerGroup& root = gEntityManager.GetLayerSystem()->GetRoot();
    EXPECT_STREQ(root.GetName(), "LAYERS");
    ASSERT_EQ(root.GetLayers().Count(), 1);
    EXPECT_STREQ(root.GetLayers()[0]->GetName(), "Default");
    EXPECT_EQ(gEntityManager.GetLayerSystem()->GetActiveLayerId(), 1);
}

TEST_F(EntityManagerTest, WorldRangesRoundToTheNearestWholeCell)
{
    // The box is square, so one expected count serves for both x and z.
    struct Case {
        float range;
        float cell;
        uint32_t cells;
    };
    // 210 / 20 = 10.5 rounds up to 11; 205 / 20 = 10.25 rounds down to 10.
    const Case cases[] = {{210, 20, 11}, {205, 20, 10}, {200, 10, 20}, {5, 20, 0}};
    // The last case rounds 0.25 down to zero, which gives a grid without cells.
    for (const Case& c : cases) {
        const float half = c.range / 2;
        gEntityManager.InitSectorGrid(BoundingBox4(Vector(-half, -25, -half, 1), Vector(half, 200, half, 1)), c.cell);
        EXPECT_EQ(gEntityManager.GetSectorGrid().GetCellsX(), c.cells) << c.range << " / " << c.cell;
        EXPECT_EQ(gEntityManager.GetSectorGrid().GetCellsZ(), c.cells);
    }
}

TEST_F(EntityManagerTest, WorldCeilingIsClampedAndTheFloorFollowsTheRoot)
{
    gEntityManager.InitSectorGrid(BoundingBox4(Vector(-50, -25, -50, 1), Vector(50, 500, 50, 1)), 10.0f);
    // Only the clamped box is cut to a ceiling of 200; the world box keeps the 500 it was given.
    EXPECT_EQ(gEntityManager.GetClampedWorldBox().Max.y, 200.0f);
    EXPECT_EQ(gEntityManager.GetWorldBox().Max.y, 500.0f);

    // Lowering the floor must reach both boxes and the cells that already exist, with no new
    // InitSectorGrid call. The grid is 10 by 10 cells here, so cell (3, 4) exists.
    gEntityManager.SetUniverseMinY(-60.0f);

    EXPECT_EQ(gEntityManager.GetWorldBox().Min.y, -60.0f);
    EXPECT_EQ(gEntityManager.GetClampedWorldBox().Min.y, -60.0f);
    EXPECT_EQ(gEntityManager.GetSectorGrid().GetCell(3, 4)->boxMin.y, -60.0f);
}

TEST_F(EntityManagerTest, ScratchListIsHandedOutOnceAtATime)
{
    EntityListEntry* list = gEntityManager.AcquireScratchList();
    ASSERT_NE(list, nullptr);
    // A second request gets null instead of the same list, so callers must be ready to work
    // without it.
    EXPECT_EQ(gEntityManager.AcquireScratchList(), nullptr);
    // Location changes still work while the list is held.
    Entity* entity = Make();
    entity->SetLocalPosition(Vector(1, 2, 3, 1));
    EXPECT_TRUE(VectorNear(entity->GetGlobalPosition(), Vector(1, 2, 3, 1)));
    gEntityManager.ReleaseScratchList();
    // The same pointer comes back after the release: there is one list, lent out again, not a new
    // one for each request.
    EXPECT_EQ(gEntityManager.AcquireScratchList(), list);
    gEntityManager.ReleaseScratchList();
}

}  // namespace
