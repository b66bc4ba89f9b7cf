/*
 * Follows an entity's render object from creation through moves, hiding and layer changes to its
 * release, first with no renderer and then with one running. DrawnTemplate makes DrawnEntity
 * instances, whose render object is a CountingContext that keeps count of live objects and
 * OnPlaced calls. Without a renderer each change shows at once; with one, changes take effect on
 * the render thread, so the tests call Flush before they look at matrices, grid cells or the
 * counters. CellsListing then tells how many grid cells hold a given object.
 */
#include "SceneTestSupport.h"
#include "engine/render/RenderTestSupport.h"

#include "scene/EntityRenderingContext.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/services/EntityScheduling.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXEffects.h"
#include "scene/sfx/SFXElementDefinitions.h"
#include "scene/sfx/SFXRenderObject.h"

using namespace scenetest;

namespace {

// Shared by the tests and set back to 0 in SetUp. With a renderer running, the destructor and
// OnPlaced act on the render thread, so these are read after a Flush.
int gContextsAlive = 0;
int gPlacedCalls = 0;

class CountingContext : public EntityRenderingContext {
public:
    CountingContext(uint32_t id, Entity* entity, uint32_t flags) : EntityRenderingContext(id, entity, flags)
    {
        ++gContextsAlive;
    }
    ~CountingContext() override { --gContextsAlive; }
    void OnPlaced() override { ++gPlacedCalls; }
};

// A drawable entity kind: its render object is a CountingContext.
class DrawnEntity : public Entity {
public:
    // Read when CreateRenderingContext runs, so a change after that has no effect until the render
    // object is made again.
    uint32_t constructionFlags = 0;
    EntityRenderingContext* CreateRenderingContext() override
    {
        return new CountingContext(GetReusableId(), this, constructionFlags);
    }
};

class DrawnTemplate : public EntityTemplate {
public:
    // The box reaches 2 units to each side in x and z; the cell numbers expected in the grid tests
    // follow from this.
    DrawnTemplate() { SetStaticBoundingBox(BoundingBox4(Vector(-2, 0, -2, 1), Vector(2, 3, 2, 1))); }
    Entity* CreateEntityInstance() override { return new DrawnEntity; }
};

class EntityRenderingContextTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        gContextsAlive = 0;
        gPlacedCalls = 0;
        drawn_ = Hold(new DrawnTemplate);
    }
    DrawnEntity* MakeDrawn(const char* name, const Vector& position, uint32_t constructionFlags = 0)
    {
        // The entity is made without a render object so that the flags and position are in place
        // first; RecreateRenderingContext then builds the object from them. The cast holds because
        // DrawnTemplate creates nothing but DrawnEntity.
        auto* entity =
            static_cast<DrawnEntity*>(MakeFrom(drawn_, nullptr, name, ENTITYCREATION_DONOTCREATERENDERINGCONTEXT));
        entity->constructionFlags = constructionFlags;
        entity->SetLocalPosition(position);
        entity->RecreateRenderingContext(true);
        return entity;
    }

    DrawnTemplate* drawn_ = nullptr;
};

// The cells of the renderer's grid that list object.
int CellsListing(const RenderSectorGrid& grid, const EntityRenderingContext* object)
{
    // Looks at list 0 of every cell and compares addresses without reading through object, so it
    // also works with the address of an object already deleted.
    int cells = 0;
    for (uint32_t i = 0; i < grid.countX * grid.countZ; ++i)
        for (const RenderSectorEntry& entry : grid.cells[i].lists[0])
            if (entry.object == object)
                ++cells;
    return cells;
}

TEST_F(EntityRenderingContextTest, WithoutARendererCommandsApplyAtOnceAndReleaseDeletes)
{
    DrawnEntity* entity = MakeDrawn("Box", Vector(5, 0, 7, 1));
    auto* context = static_cast<CountingContext*>(entity->GetRenderingContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(gContextsAlive, 1);
    EXPECT_TRUE(VectorNear(context->GetWorldMatrix().v[3], Vector(5, 0, 7, 1)));
    EXPECT_EQ(context->GetLocalBoundingBox(), drawn_->GetStaticBoundingBox());
    EXPECT_EQ(context->GetPassMask(), 3u);
    EXPECT_FALSE(context->IsHidden());

    entity->SetLocalPosition(Vector(-3, 1, 2, 1));
    EXPECT_TRUE(VectorNear(context->GetWorldMatrix().v[3], Vector(-3, 1, 2, 1)));
    // For a plain translation the inverse is the negated offset: (-3, 1, 2) becomes (3, -1, -2).
    EXPECT_TRUE(VectorNear(context->GetInverseWorldMatrix().v[3], Vector(3, -1, -2, 1)));
    entity->Hide(false);
    EXPECT_TRUE(context->IsHidden());
    entity->Show(false);
    EXPECT_FALSE(context->IsHidden());
    entity->SetLayer(7);
    EXPECT_EQ(context->GetLayerId(), 7);

    // With no renderer there is nothing to flush: the object is gone when Destroy returns.
    entity->Destroy();
    EXPECT_EQ(gContextsAlive, 0);
}

TEST_F(EntityRenderingContextTest, HiddenEntityMakesAHiddenSnapshotThatShowingReveals)
{
    DrawnEntity* entity = static_cast<DrawnEntity*>(MakeFrom(drawn_, nullptr, "Late"));
    entity->Hide(false);
    // Made again while the entity is hidden, so the new object has to take the hidden state from
    // the entity as it is built, not from a later Hide call.
    entity->RecreateRenderingContext(false);
    EXPECT_TRUE(entity->GetRenderingContext()->IsHidden());
    entity->Show(false);
    EXPECT_FALSE(entity->GetRenderingContext()->IsHidden());
}

TEST_F(EntityRenderingContextTest, ObjectWithoutAnEntityHasTheUnitBoxAndIdentity)
{
    CountingContext context(0, nullptr, 0);
    EXPECT_EQ(context.GetLocalBoundingBox(), BoundingBox4::UNITCUBE3D);
    EXPECT_EQ(context.GetWorldMatrix(), Matrix::ONE);
    EXPECT_EQ(context.GetPassMask(), 3u);
    EXPECT_TRUE(VectorNear(context.GetBaseColor(), Vector(1, 1, 1, 1)));
    // A first cell of -1 marks an object that stands in no grid cell.
    EXPECT_EQ(context.GetSectorRectangle()[0], -1);
    // Mask 13 has bits 0, 2 and 3 set; 9 gives the same mask 3 that an object without an entity
    // has.
    EXPECT_EQ(EntityRenderingContext::PassMaskOf(3), 13u);
    EXPECT_EQ(EntityRenderingContext::PassMaskOf(9), 3u);
}

TEST_F(EntityRenderingContextTest, OnTheRenderThreadObjectsEnterAndLeaveTheRenderersGrid)
{
    StartedRenderer started(32, 32);
    ASSERT_RENDERER_STARTED(started);
    TovrinRenderer& renderer = started.Renderer();
    // The renderer's grid over the manager's world: 20 x 20 cells of 10.
    renderer.SetSectorGrid(gEntityManager.GetWorldBox(), 10);

    DrawnEntity* inGrid = MakeDrawn("InGrid", Vector(5, 0, 5, 1));
    DrawnEntity* outside = MakeDrawn("NeverInGrid", Vector(5, 0, 5, 1), RENDERCONTEXTFLAG_NOSECTORGRID);
    // The objects enter the grid on the render thread, so the grid is read only after this.
    renderer.Flush(1);
    const RenderSectorGrid& grid = renderer.GetSectorGrid();
    ASSERT_EQ(grid.countX, 20u);
    auto listed = [&](const EntityRenderingContext* object) { return CellsListing(grid, object); };
    const EntityRenderingContext* object = inGrid->GetRenderingContext();
    // The box (3..7, 3..7) lies in cell (10, 10) alone.
    EXPECT_EQ(listed(object), 1);
    EXPECT_EQ(object->GetSectorRectangle()[0], 10);
    EXPECT_EQ(listed(outside->GetRenderingContext()), 0);

    // A move within the same cell only calls OnPlaced.
    const int placedBefore = gPlacedCalls;
    // The box now covers x 4 to 8 and z 3 to 7, still inside cell (10, 10), which spans 0 to 10 on
    // both axes.
    inGrid->SetLocalPosition(Vector(6, 0, 5, 1));
    renderer.Flush(1);
    EXPECT_GT(gPlacedCalls, placedBefore);
    EXPECT_EQ(listed(object), 1);
    // Spanning four cells lists it four times.
    inGrid->SetLocalPosition(Vector(0, 0, 0, 1));
    renderer.Flush(1);
    // The box runs from -2 to 2 and crosses the cell border at 0 on both axes, so it lies in cells
    // 9 and 10 each way: 2 x 2 = 4.
    EXPECT_EQ(listed(object), 4);

    // Released: deleted on the render thread, out of every cell.
    inGrid->Destroy();
    outside->Destroy();
    renderer.Flush(1);
    // The object is deleted by now; its address serves only for the comparison.
    EXPECT_EQ(listed(object), 0);
    EXPECT_EQ(gContextsAlive, 0);
}

// Entities created in the running game with a location: the render object
// the renderer draws (an effect's, which is made again when the effect
// starts, and a plain drawn entity's) stands at that location on the render
// thread, under the root and under a parent elsewhere, with no later move.
TEST_F(EntityRenderingContextTest, CreatedInGameTheRenderObjectStandsAtTheCreationLocation)
{
    StartedRenderer started(32, 32);
    ASSERT_RENDERER_STARTED(started);
    TovrinRenderer& renderer = started.Renderer();
    renderer.SetSectorGrid(gEntityManager.GetWorldBox(), 10);
    // The effects system and the game's schedulers (an effect schedules its
    // end) for this test; the effects system found before comes back after.
    struct InstalledEffects {
        ScriptScheduler game{ENTITYCLOCK_GAME};
        ScriptScheduler gameplay{ENTITYCLOCK_GAMEPLAY};
        // Member initializers run before the constructor's body, so this holds the system that was
        // there before Install replaces it.
        SFXEffectSystem* before = GetSFXEffectSystem();
        InstalledEffects()
        {
            SFXEffects::Install();
            SetGameEntitySchedulers(&game, &gameplay);
        }
        ~InstalledEffects()
        {
            // The two schedulers are members and end right after this body, so the pointers to
            // them are withdrawn first.
            SetGameEntitySchedulers(nullptr, nullptr);
            GetEngineEntityScheduler().Clear();
            SetSFXEffectSystem(before);
        }
    } installed;
    auto* effect = Hold(new SFXTemplate);
    ASSERT_NE(effect->GetDefinition(), nullptr);
    effect->GetDefinition()->elements.Add(new SFXQuadElementDefinition);
    // Comes after the element is added, so that the preparation covers it.
    effect->GetDefinition()->PrepareAll(0);

    Entity* elsewhere = Make(nullptr, "Elsewhere");
    elsewhere->SetLocalPosition(Vector(-50, 0, 20, 1));
    // Scaled by 3 on the ground, at (35, 0, -45) in the world.
    Matrix location;
    location.LoadScale3(Vector(3, 1, 3, 1));
    location.v[3] = Vector(35, 0, -45, 1);
    Matrix underElsewhere = location;
    // Elsewhere is only moved, not turned or scaled, so the local position is the world position
    // less the parent's: 35 - (-50) = 85 and -45 - 20 = -65.
    underElsewhere.v[3] = Vector(85, 0, -65, 1);
    const struct {
        const char* what;
        EntityTemplate* entityTemplate;
        Entity* parent;
        Matrix local;
    } cases[] = {
        {"an effect under the root", effect, nullptr, location},
        {"an effect under a parent", effect, elsewhere, underElsewhere},
        {"a drawn entity under the root", drawn_, nullptr, location},
        {"a drawn entity under a parent", drawn_, elsewhere, underElsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Entity* entity = gEntityManager.CreateEntityInGame(c.entityTemplate, c.parent, c.local, 0, nullptr);
        ASSERT_NE(entity, nullptr);
        ASSERT_TRUE(MatrixNear(entity->GetGlobalLocationMatrix(), location));
        const EntityRenderingContext* object = entity->GetRenderingContext();
        ASSERT_NE(object, nullptr);
        // No move is made between creation and this flush, so the matrix checked below can come
        // only from the creation itself.
        renderer.Flush(1);
        EXPECT_TRUE(MatrixNear(object->GetWorldMatrix(), location));
        // Cells of 10 from -100: the box around (35, -45) covers cell (13, 5).
        const int32_t* cells = object->GetSectorRectangle();
        // The rectangle is half open: entries 0 and 1 are the first cell in x and z, entries 2 and
        // 3 lie one past the last. For x, (35 + 100) / 10 = 13.5 gives 13; for z, (-45 + 100) / 10
        // = 5.5 gives 5.
        EXPECT_TRUE(cells[0] <= 13 && 13 < cells[2] && cells[1] <= 5 && 5 < cells[3])
            << cells[0] << " " << cells[1] << " " << cells[2] << " " << cells[3];
        // The object must be listed once in each cell of its rectangle. Scaled by 3, the drawn box
        // covers x 29 to 41 and z -51 to -39, so cells 12 to 14 by 4 to 6, nine in all.
        EXPECT_EQ(CellsListing(renderer.GetSectorGrid(), object), (cells[2] - cells[0]) * (cells[3] - cells[1]));
        // Only the effect cases pass this cast; the drawn entities have a CountingContext and skip
        // the playing checks.
        if (auto* sfx = dynamic_cast<const SFXRenderObject*>(object)) {
            EXPECT_TRUE(sfx->IsPlaying());
            EXPECT_EQ(sfx->GetInstanceCount(), 1u);
        }
        entity->Destroy();
    }
    elsewhere->Destroy();
    renderer.Flush(1);
    // Counts the drawn cases alone, as an effect's render object is not a CountingContext.
    EXPECT_EQ(gContextsAlive, 0);
}

}  // namespace
