#include "SceneFileTestSupport.h"

#include "core/math/Frustum.h"
#include "scene/EntityManager.h"
#include "scene/EntityServices.h"
#include "scene/EntitySet.h"
#include "scene/LineOfSight.h"
#include "scene/VisibleEntities.h"

using namespace scenetest;

namespace {

// The world of SceneTest: 200 x 200 around the origin, cells of 10.
class GridQueriesTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        solid_ = Hold(new SolidTemplate);
        flag_ = Hold(new EntityTemplate);
        flag_->SetType(ENTITY_FLAG);
    }
    void TearDown() override
    {
        VisibleEntities::Clear(gEntityManager);
        SceneTest::TearDown();
    }
    Entity* Place(EntityTemplate* kind, const char* name, const Vector& position)
    {
        Entity* entity = MakeFrom(kind, nullptr, name);
        entity->SetLocalPosition(position);
        return entity;
    }
    // A camera at (0, 50, -60) looking at (0, 0, 20): a 60-degree frustum
    // reaching 150 units.
    static Frustum CameraFrustum()
    {
        Matrix view;
        view.LoadLookAtLH(Vector(0, 50, -60, 1), Vector(0, 0, 20, 1), Vector(0, 1, 0, 0));
        Matrix projection;
        projection.LoadPerspectiveFovLH(60.0f, 1.0f, 1.0f, 150.0f);
        Matrix viewProjection;
        viewProjection.Mul(projection, view);
        Frustum frustum;
        frustum.Build(viewProjection);
        return frustum;
    }
    std::vector<std::string> VisibleNames()
    {
        std::vector<std::string> names;
        for (Entity* entity : gEntityManager.GetVisibleEntities(0))
            names.push_back(entity->GetName());
        std::sort(names.begin(), names.end());
        return names;
    }

    SolidTemplate* solid_ = nullptr;
    EntityTemplate* flag_ = nullptr;
};

TEST_F(GridQueriesTest, GatheringTakesTheEntitiesInTheFrustumOnce)
{
    Place(template_, "Ahead", Vector(0, 0, 20, 1));
    Place(template_, "AheadRight", Vector(25, 0, 40, 1));
    Place(template_, "Behind", Vector(0, 0, -90, 1));
    Place(template_, "FarLeft", Vector(-95, 0, 30, 1));
    // A wide entity over many cells is gathered once.
    Entity* wide = Place(template_, "Wide", Vector(0, 0, 10, 1));
    wide->SetLocalScale(Vector(25, 1, 25, 1));
    Entity* hidden = Place(template_, "Hidden", Vector(5, 0, 20, 1));
    hidden->Hide(false);

    const Frustum frustum = CameraFrustum();
    // The frustum test on the entities themselves agrees with where they are.
    ASSERT_EQ(BoundingBox4(Vector(-1, -1, 19, 1), Vector(1, 1, 21, 1)).TestFrustum(frustum.Planes), 1);
    ASSERT_EQ(BoundingBox4(Vector(-1, -1, -91, 1), Vector(1, 1, -89, 1)).TestFrustum(frustum.Planes), 0);

    VisibleEntities::Gather(gEntityManager, frustum, 3, 0, 0);
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"Ahead", "AheadRight", "Wide"}));
}

TEST_F(GridQueriesTest, GatheringHonoursBlockMaskAndQuality)
{
    Entity* tactical = Place(template_, "CombatOnly", Vector(0, 0, 20, 1));
    (void)tactical;
    auto* detailed = Hold(new EntityTemplate);
    SetTemplateProperty(*detailed, "Minimum quality level", uint8_t(4));
    MakeFrom(detailed, nullptr, "VeryHighOnly")->SetLocalPosition(Vector(3, 0, 20, 1));
    auto* hiddenInCombat = Hold(new EntityTemplate);
    SetTemplateProperty(*hiddenInCombat, "Visible in combat view", false);
    MakeFrom(hiddenInCombat, nullptr, "NotInCombat")->SetLocalPosition(Vector(-3, 0, 20, 1));

    const Frustum frustum = CameraFrustum();
    VisibleEntities::Gather(gEntityManager, frustum, 3, 0, ENTITYBLOCKRENDERINGMASK_COMBATVIEW);
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"CombatOnly"}));
    VisibleEntities::Clear(gEntityManager);
    VisibleEntities::Gather(gEntityManager, frustum, 4, 0, 0);
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"CombatOnly", "NotInCombat", "VeryHighOnly"}));
    // A block mask learnt after gathering removes the same entities.
    VisibleEntities::RemoveBlocked(gEntityManager, ENTITYBLOCKRENDERINGMASK_COMBATVIEW);
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"CombatOnly", "VeryHighOnly"}));
}

TEST_F(GridQueriesTest, SubmissionPutsPostEffectEntitiesAside)
{
    Place(template_, "Plain", Vector(0, 0, 20, 1));
    Place(template_, "Late", Vector(2, 0, 20, 1))->RaiseFlag(ENTITYFLAG_POSTFSE, false);
    VisibleEntities::Gather(gEntityManager, CameraFrustum(), 3, 0, 0);
    EXPECT_EQ(VisibleEntities::Submit(gEntityManager, 0, 0, Vector(0, 0, 0, 0), 0), 2u);
    ASSERT_EQ(gEntityManager.GetVisibleEntities(1).Count(), 1);
    EXPECT_STREQ(gEntityManager.GetVisibleEntities(1)[0]->GetName(), "Late");
    EXPECT_EQ(VisibleEntities::SubmitFlags(0, 2), 0x1000u);
    EXPECT_EQ(VisibleEntities::SubmitFlags(1, 6), 0x3001u);
    VisibleEntities::Clear(gEntityManager);
    EXPECT_TRUE(gEntityManager.GetVisibleEntities(0).IsEmpty());
    EXPECT_TRUE(gEntityManager.GetVisibleEntities(1).IsEmpty());
}

// Counts the set markers' boxes the entities draw.
class CountingDebugDrawer : public EntityDebugDrawer {
public:
    void GetCameraMatrix(Matrix& out) override { out = Matrix::ONE; }
    void DrawBox(const Matrix&, const BoundingBox4&, const Vector&, uint32_t) override { ++boxes; }
    int boxes = 0;
};

TEST_F(GridQueriesTest, TheDebugViewDrawsSetMarkersOutsideTheEditorView)
{
    Entity* member = Place(template_, "Member", Vector(0, 0, 20, 1));
    EntitySet* set = gEntityManager.CreateEntitySet();
    set->AddEntity(member);
    CountingDebugDrawer drawer;
    gEntityManager.SetDebugDrawer(&drawer);
    VisibleEntities::Gather(gEntityManager, CameraFrustum(), 3, 0, 0);
    struct Case {
        bool shown;
        uint32_t flags;
        int boxes;
    } cases[] = {{false, 0, 0}, {false, GATHERFLAG_EDITOR_VIEW, 1}, {true, 0, 1}};
    for (const Case& c : cases) {
        drawer.boxes = 0;
        VisibleEntities::ShowSetMarkers(c.shown);
        VisibleEntities::Submit(gEntityManager, c.flags, 0, Vector(0, 0, 0, 0), 0);
        EXPECT_EQ(drawer.boxes, c.boxes) << c.shown << " " << c.flags;
    }
    VisibleEntities::ShowSetMarkers(false);
    gEntityManager.SetDebugDrawer(nullptr);
    gEntityManager.DeleteAllEntitySets();
}

TEST_F(GridQueriesTest, LineOfSightIsBlockedByAnEntityInBetween)
{
    Entity* wall = Place(solid_, "Wall", Vector(0, 0, 0, 1));
    wall->SetLocalScale(Vector(1, 5, 1, 1));
    LOSResult result;
    EXPECT_FALSE(LineOfSight::LOS(gEntityManager, Vector(-30, 1, 0, 1), Vector(30, 1, 0, 1), 0, result, 0));
    EXPECT_EQ(result.kind, uint32_t(LOSRESULT_ENTITY));
    EXPECT_EQ(result.entity, wall);
    EXPECT_TRUE(VectorNear(result.point, Vector(-1, 1, 0, 1)));
    EXPECT_TRUE(VectorNear(result.normal, Vector(0, 1, 0, 0)));
    // Beside the wall the line is clear; ignoring the wall clears it too.
    EXPECT_TRUE(LineOfSight::LOS(gEntityManager, Vector(-30, 1, 12, 1), Vector(30, 1, 12, 1), 0, result, 0));
    EXPECT_EQ(result.kind, uint32_t(LOSRESULT_NONE));
    EXPECT_TRUE(LineOfSight::LOS(gEntityManager, Vector(-30, 1, 0, 1), Vector(30, 1, 0, 1), 0, result, 0, wall));
    // Stopping short of the wall is clear as well.
    EXPECT_TRUE(LineOfSight::LOS(gEntityManager, Vector(-30, 1, 0, 1), Vector(-5, 1, 0, 1), 0, result, 0));
}

// A solid whose class says no ray ever hits it (as an effect's): its ray
// test would hit, so a line through it that is clear shows line of sight
// took the class's word from the cells and never tested it.
class RayProofSolid final : public SolidEntity {
public:
    bool NeverIntersectsRay() const override { return true; }
};
class RayProofTemplate : public EntityTemplate {
public:
    Entity* CreateEntityInstance() override { return new RayProofSolid; }
};

TEST_F(GridQueriesTest, LineOfSightPassesThroughWhatNoRayHits)
{
    auto* proof = Hold(new RayProofTemplate);
    Entity* ghost = Place(proof, "Ghost", Vector(0, 0, 0, 1));
    ghost->SetLocalScale(Vector(1, 5, 1, 1));
    LOSResult result;
    EXPECT_TRUE(LineOfSight::LOS(gEntityManager, Vector(-30, 1, 0, 1), Vector(30, 1, 0, 1), 0, result, 0));
    Entity* wall = Place(solid_, "Wall", Vector(10, 0, 0, 1));
    wall->SetLocalScale(Vector(1, 5, 1, 1));
    EXPECT_FALSE(LineOfSight::LOS(gEntityManager, Vector(-30, 1, 0, 1), Vector(30, 1, 0, 1), 0, result, 0));
    EXPECT_EQ(result.entity, wall);
}

TEST_F(GridQueriesTest, LineOfSightAcrossCellsDiagonallyAndBackwards)
{
    Entity* post = Place(solid_, "Post", Vector(37, 0, 53, 1));
    struct Case {
        Vector from;
        Vector to;
        bool clear;
    };
    const Case cases[] = {
        {Vector(-80, 1, -80, 1), Vector(80, 1, 80, 1), true},   // passes far from the post
        {Vector(1, 1, 17, 1), Vector(73, 1, 89, 1), false},     // through (37, 53) diagonally
        {Vector(73, 1, 89, 1), Vector(1, 1, 17, 1), false},     // the same backwards
        {Vector(37, 1, -90, 1), Vector(37, 1, 95, 1), false},   // along z only
        {Vector(37, 30, -90, 1), Vector(37, 30, 95, 1), true},  // above it
    };
    for (const Case& c : cases) {
        LOSResult result;
        EXPECT_EQ(LineOfSight::LOS(gEntityManager, c.from, c.to, LOSFLAG_BINARY, result, 0), c.clear)
            << c.from.ToString() << " -> " << c.to.ToString();
        EXPECT_EQ(result.entity, c.clear ? nullptr : post);
    }
}

TEST_F(GridQueriesTest, BinaryTakesTheFirstBoxEnteredOtherwiseTheNearestHit)
{
    // A hollow-looking big box whose ray test hits only its far side, and a
    // small solid box inside it: the big box is entered first, the small one
    // is hit nearer.
    class FarSideEntity : public Entity {
    public:
        int IntersectRay(const Vector&, const Vector&, uint32_t, uint32_t, void*, EntityRayHit* hit) override
        {
            hit->kind = LOSRESULT_ENTITY;
            hit->entity = this;
            hit->point = GetGlobalPosition() + Vector(8, 0, 0, 0);
            hit->normal = Vector(-1, 0, 0, 0);
            return 0;
        }
    };
    class FarSideTemplate : public EntityTemplate {
    public:
        Entity* CreateEntityInstance() override { return new FarSideEntity; }
    };
    auto* farSide = Hold(new FarSideTemplate);
    Entity* shell = Place(farSide, "Shell", Vector(0, 0, 0, 1));
    shell->SetLocalScale(Vector(8, 8, 8, 1));
    Entity* core = Place(solid_, "Core", Vector(2, 0, 0, 1));

    LOSResult result;
    EXPECT_FALSE(
        LineOfSight::LOS(gEntityManager, Vector(-40, 1, 0, 1), Vector(40, 1, 0, 1), LOSFLAG_BINARY, result, 0));
    EXPECT_EQ(result.entity, shell);
    EXPECT_FALSE(LineOfSight::LOS(gEntityManager, Vector(-40, 1, 0, 1), Vector(40, 1, 0, 1), 0, result, 0));
    EXPECT_EQ(result.entity, core);
}

TEST_F(GridQueriesTest, LineOfSightAlongACellBoundaryWalksToItsEnd)
{
    // A road on the line x = 0 (a cell boundary of the grid): a tower on it
    // looks along it at a unit a millionth to the side, which rounds back
    // into the tower's column. Posts on the road, at the far end, block it.
    // (Scaled first: setting the scale keeps no position set before.)
    Entity* far = Place(solid_, "FarPost", Vector(0, 0, 0, 1));
    far->SetLocalScale(Vector(1, 5, 1, 1));
    far->SetLocalPosition(Vector(0, 0, 20, 1));
    Entity* side = Place(solid_, "SidePost", Vector(0, 0, 0, 1));
    side->SetLocalScale(Vector(1, 5, 1, 1));
    side->SetLocalPosition(Vector(20, 0, 0, 1));
    struct Case {
        Vector from;
        Vector to;
        Entity* blocker;
    };
    const Case cases[] = {
        {Vector(0, 2.3f, -15.1f, 1), Vector(-0.000001f, 1.5f, 22.4f, 1), far},
        {Vector(-0.000001f, 1.5f, 22.4f, 1), Vector(0, 2.3f, -15.1f, 1), far},
        {Vector(0.000001f, 2.3f, -15.1f, 1), Vector(0, 1.5f, 22.4f, 1), far},
        {Vector(0, 2.3f, -15.1f, 1), Vector(-0.000001f, 1.5f, 18.0f, 1), nullptr},
        // The same along the line z = 0.
        {Vector(-15.1f, 2.3f, 0, 1), Vector(22.4f, 1.5f, -0.000001f, 1), side},
    };
    for (const Case& c : cases) {
        ConsoleCapture console;
        LOSResult result;
        EXPECT_EQ(LineOfSight::LOS(gEntityManager, c.from, c.to, 0, result, 0), c.blocker == nullptr)
            << c.from.ToString() << " -> " << c.to.ToString();
        EXPECT_EQ(result.entity, c.blocker);
        EXPECT_FALSE(console.Contains("Internal LOS error")) << c.from.ToString() << " -> " << c.to.ToString();
    }
}

TEST_F(GridQueriesTest, LineOfSightFromOutsideTheGridIsNeverClear)
{
    Entity* wall = Place(solid_, "EdgeWall", Vector(-95, 0, 0, 1));
    ConsoleCapture console;
    LOSResult result;
    // Starting outside the world box but crossing the wall inside it.
    EXPECT_FALSE(LineOfSight::LOS(gEntityManager, Vector(-150, 1, 0, 1), Vector(0, 1, 0, 1), 0, result, 0));
    EXPECT_EQ(result.entity, wall);
    EXPECT_TRUE(console.Contains("LOS check must begin in a point within the scene bounds"));
    // Never reaching the grid at all: nothing can vouch for it.
    EXPECT_FALSE(LineOfSight::LOS(gEntityManager, Vector(-150, 1, 0, 1), Vector(-120, 1, 0, 1), 0, result, 0));
    EXPECT_EQ(result.kind, uint32_t(LOSRESULT_NONE));
    // From outside, crossing the grid where nothing stands: clear.
    EXPECT_TRUE(LineOfSight::LOS(gEntityManager, Vector(-150, 1, 50, 1), Vector(0, 1, 50, 1), 0, result, 0));
}

TEST_F(GridQueriesTest, NearestFlagKeepsToRadiusDirectionAndDistance)
{
    Entity* near = Place(flag_, "Near", Vector(3, 0, 0, 1));
    Entity* far = Place(flag_, "Far", Vector(-7, 0, 0, 1));
    Place(flag_, "AtPosition", Vector(0, 0, 0, 1));
    Place(flag_, "AtRadius", Vector(0, 0, 10, 1));
    Place(template_, "NotAFlag", Vector(1, 0, 0, 1));
    const Vector origin(0, 0, 0, 1);
    const Vector alongX(1, 0, 0, 0);
    EXPECT_EQ(LineOfSight::GetNearestFlag(gEntityManager, origin, 10.0f, nullptr, alongX, -1.0f), near);
    EXPECT_EQ(LineOfSight::GetNearestFlag(gEntityManager, origin, 10.0f, near, alongX, -1.0f), far);
    // Looking along +x with a 60-degree cone: the flag behind is out.
    EXPECT_EQ(LineOfSight::GetNearestFlag(gEntityManager, origin, 10.0f, near, alongX, 0.5f), nullptr);
    EXPECT_EQ(LineOfSight::GetNearestFlag(gEntityManager, origin, 2.0f, nullptr, alongX, -1.0f), nullptr);
}

}  // namespace
