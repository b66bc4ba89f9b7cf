// The character controller: the swept sphere against single contacts,
// sliding inside move constraints, stopping at a mesh wall given through the
// contact source, pushing out of another sphere, path smoothing, and
// following searched paths with the game clocks stepped by hand.

#include "TextWalkMap.h"

#include "engine/scene/SceneTestSupport.h"
#include "engine/scene/camera/CameraTestSupport.h"
#include "scene/WalkMap.h"
#include "scene/navigation/VerySimpleCharacterController.h"

#include <cmath>
#include <vector>

namespace navtest {
namespace {

using scenetest::VectorNear;

// Mesh entities whose collision is their local box.
class WallTemplate : public EntityTemplate {
public:
    WallTemplate() { SetType(ENTITY_MESH); }
};

class BoxContactSource : public CharacterContactSource {
public:
    bool AppendTriangles(const Entity* mesh, DynArray<CharacterTriangle>& out) override
    {
        ++asked;
        AppendBoxTriangles(mesh->GetLocalBoundingBox(), mesh->GetGlobalLocationMatrix(), out);
        return true;
    }
    int asked = 0;
};

class RecordingPathDebug : public CharacterPathDebug {
public:
    void ShowPath(const float*, uint32_t count) override { shown.push_back(count); }
    void Clear() override { ++clears; }
    std::vector<uint32_t> shown;
    int clears = 0;
};

class CharacterControllerTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        SetGameTimeSource(&time_);
        SetCharacterContactSource(&contacts_);
        wallTemplate_ = Hold(new WallTemplate);
    }
    void TearDown() override
    {
        SetCharacterContactSource(nullptr);
        SetGameTimeSource(nullptr);
        VerySimpleCharacterController::SetPathDebug(nullptr, false);
        SceneTest::TearDown();
    }

    // A wall of the given world box.
    Entity* MakeWall(const BoundingBox4& box)
    {
        Entity* wall = MakeFrom(wallTemplate_);
        wall->SetLocalBoundingBox(box);
        wall->SetLocalPosition(Vector(0, 0, 0, 1));
        wall->RefreshRenderingTransformAndCells();
        return wall;
    }

    // frames of dt seconds, each with one Move.
    void MoveFor(VerySimpleCharacterController& controller, const Vector& velocity, int frames, float dt)
    {
        for (int i = 0; i < frames; ++i) {
            time_.Step(dt);
            controller.Move(velocity);
        }
    }

    cameratest::ManualGameTime time_;
    BoxContactSource contacts_;
    WallTemplate* wallTemplate_ = nullptr;
};

CharacterContact Triangle(const Vector& a, const Vector& b, const Vector& c)
{
    CharacterContact contact;
    contact.corners[0] = a;
    contact.corners[1] = b;
    contact.corners[2] = c;
    Vector n;
    n.Cross(Vector(b.x - a.x, b.y - a.y, b.z - a.z, 0), Vector(c.x - a.x, c.y - a.y, c.z - a.z, 0));
    n.Normalize();
    contact.plane = Vector(n.x, n.y, n.z, -(n.x * a.x + n.y * a.y + n.z * a.z));
    return contact;
}

// A sphere of radius 0.5 swept along +x at a large triangle in the plane
// x = 5 facing -x: it touches the face at t = 4.5; beside the triangle it
// meets an edge or a corner later, or nothing.
TEST_F(CharacterControllerTest, SweptSphereMeetsFacesEdgesAndCorners)
{
    VerySimpleCharacterController controller(nullptr, 0.5f);
    // Corners (y, z): (-10, -10), (-10, 10), (10, -10): the half where y + z <= 0.
    const CharacterContact wall = Triangle(Vector(5, -10, -10, 1), Vector(5, -10, 10, 1), Vector(5, 10, -10, 1));
    ASSERT_LT(wall.plane.x, 0.0f);  // faces the sphere coming from -x
    struct Case {
        const char* name;
        Vector centre;
        Vector direction;
        float length;
        bool hit;
        float t;
    };
    const Case cases[] = {
        {"face", Vector(0, -2, -2, 1), Vector(1, 0, 0, 0), 10.0f, true, 4.5f},
        {"too short", Vector(0, -2, -2, 1), Vector(1, 0, 0, 0), 4.0f, false, 0.0f},
        {"moving away", Vector(0, -2, -2, 1), Vector(-1, 0, 0, 0), 10.0f, false, 0.0f},
        // Past the corner (5, -10, -10) diagonally off both edges: the corner.
        {"corner", Vector(0, -10.3f, -10.3f, 1), Vector(1, 0, 0, 0), 10.0f, true, 5.0f - std::sqrt(0.25f - 0.18f)},
        // Beside the edge z = -10 by 0.3: the edge, sqrt(0.25 - 0.09) = 0.4 before x = 5.
        {"edge", Vector(0, 0, -10.3f, 1), Vector(1, 0, 0, 0), 10.0f, true, 4.6f},
        {"clear", Vector(0, 0, -11, 1), Vector(1, 0, 0, 0), 10.0f, false, 0.0f},
        {"behind", Vector(6, -2, -2, 1), Vector(1, 0, 0, 0), 10.0f, false, 0.0f},
        {"no direction", Vector(0, -2, -2, 1), Vector(0, 0, 0, 0), 10.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float t = -1.0f;
        Vector normal;
        EXPECT_EQ(controller.SweepSphere(wall, c.centre, c.direction, c.length, t, normal), c.hit);
        if (c.hit) {
            EXPECT_NEAR(t, c.t, 1e-3f);
            EXPECT_LT(normal.x, 0.0f);
        }
    }
}

// Confined to a box of half-size 5 around the origin, a sphere pushed at the
// x face stops there and slides along it in z.
TEST_F(CharacterControllerTest, SlidesAlongAConstraintBoxAndStaysInside)
{
    VerySimpleCharacterController controller(nullptr, 0.25f);
    Matrix box;
    box.LoadScale(5.0f);
    controller.SetMoveConstraints(box);
    controller.SetPosition(Vector(0, 0, 0, 1));

    MoveFor(controller, Vector(10, 0, 5, 0), 6, 0.1f);
    const Vector before = controller.GetPosition();
    EXPECT_NEAR(before.x, 4.75f, 0.01f);
    EXPECT_LE(before.x, 4.75f);
    // Pressing on: x stays, z gains more than its own 0.5 a frame (the push
    // slides). A push almost straight at the face would stop instead.
    MoveFor(controller, Vector(10, 0, 5, 0), 1, 0.1f);
    const Vector after = controller.GetPosition();
    EXPECT_LE(after.x, 4.75f);
    EXPECT_GT(after.z - before.z, 0.9f);
    // Into the corner and no further.
    MoveFor(controller, Vector(20, 0, 20, 0), 20, 0.1f);
    const Vector corner = controller.GetPosition();
    EXPECT_LE(corner.x, 4.75f);
    EXPECT_LE(corner.z, 4.75f);
    EXPECT_NEAR(corner.y, 0.25f, 1e-3f);
    EXPECT_NEAR(corner.x, 4.75f, 0.02f);
    EXPECT_NEAR(corner.z, 4.75f, 0.02f);
}

// A sphere already outside the box is not pulled back in, nor let further out.
TEST_F(CharacterControllerTest, ConstraintsHoldASphereOutsideWhereItIs)
{
    VerySimpleCharacterController controller(nullptr, 0.25f);
    Matrix box;
    box.LoadScale(5.0f);
    controller.SetMoveConstraints(box);
    controller.SetPosition(Vector(8, 0, 0, 1));
    MoveFor(controller, Vector(10, 0, 0, 0), 3, 0.1f);
    EXPECT_NEAR(controller.GetPosition().x, 8.0f, 0.01f);
    MoveFor(controller, Vector(-10, 0, 0, 0), 1, 0.1f);
    EXPECT_NEAR(controller.GetPosition().x, 7.0f, 0.01f);
    controller.ResetMoveConstaints();
    MoveFor(controller, Vector(10, 0, 0, 0), 1, 0.1f);
    EXPECT_NEAR(controller.GetPosition().x, 8.0f, 0.01f);
}

// A wall (a mesh entity's box through the contact source) across the way:
// the sphere stops at it; a ghost wall, or one out of reach, lets it pass.
TEST_F(CharacterControllerTest, StopsAtAMeshWallThroughTheContactSource)
{
    Entity* wall = MakeWall(BoundingBox4(Vector(3, -1, -5, 1), Vector(3.5f, 3, 5, 1)));
    Entity* walker = Make(nullptr, "walker");
    walker->SetGlobalPosition(Vector(0, 0, 0, 1));
    VerySimpleCharacterController controller(walker, 0.25f);

    MoveFor(controller, Vector(10, 0, 0, 0), 10, 0.1f);
    EXPECT_GT(contacts_.asked, 0);
    EXPECT_NEAR(controller.GetPosition().x, 2.75f, 0.01f);
    EXPECT_LE(controller.GetPosition().x, 2.75f);
    // The entity stands at the sphere's centre minus its offset.
    EXPECT_TRUE(VectorNear(walker->GetGlobalPosition(), controller.GetPosition() - Vector(0, 0.25f, 0, 0), 1e-4f));

    // Far from the wall nothing is gathered from it.
    EXPECT_EQ(controller.GatherContacts(BoundingBox4(Vector(-50, -1, -50, 1), Vector(-40, 1, -40, 1)), nullptr), 0);
    // Around the whole wall all twelve triangles count; around its lower
    // middle only those whose own box reaches in: the faces x = 3, x = 3.5
    // and y = -1, two triangles each.
    EXPECT_EQ(controller.GatherContacts(BoundingBox4(Vector(2, -2, -6, 1), Vector(4, 4, 6, 1)), nullptr), 12);
    EXPECT_EQ(controller.GatherContacts(BoundingBox4(Vector(2, -1, -1, 1), Vector(4, 1, 1, 1)), nullptr), 6);
    EXPECT_EQ(controller.GatherContacts(BoundingBox4(Vector(2, -2, -6, 1), Vector(4, 4, 6, 1)), wall), 0);

    wall->GhostModeOn();
    MoveFor(controller, Vector(10, 0, 0, 0), 10, 0.1f);
    EXPECT_GT(controller.GetPosition().x, 5.0f);
}

TEST_F(CharacterControllerTest, MovingAGhostIgnoresWalls)
{
    MakeWall(BoundingBox4(Vector(3, -1, -5, 1), Vector(3.5f, 3, 5, 1)));
    Entity* walker = Make(nullptr, "ghost");
    walker->GhostModeOn();
    VerySimpleCharacterController controller(walker, 0.25f);
    MoveFor(controller, Vector(10, 0, 0, 0), 10, 0.1f);
    EXPECT_NEAR(controller.GetPosition().x, 10.0f, 1e-3f);
}

TEST_F(CharacterControllerTest, TinyVelocityOnlyStopsPathWork)
{
    TextWalkMap map = OpenMap(10, 10);
    VerySimpleCharacterController controller(nullptr, 0.25f);
    controller.SetWalkMap(&map);
    controller.InitPathfinder();
    ASSERT_TRUE(controller.MoveToPoint(Vector(8, 0, 8, 1)));
    const Vector before = controller.GetPosition();
    time_.Step(0.1f);
    controller.Move(Vector(0.0001f, 0, 0, 0));
    EXPECT_TRUE(controller.IsIdle());
    EXPECT_EQ(controller.GetPosition(), before);
}

// Out of a sphere of radius 1 at (0.5, 0, 0), across the z direction: the
// sphere of 0.25 ends on the rim of the combined radius 1.25 along z.
TEST_F(CharacterControllerTest, MovesAwayFromAnotherSphereAcrossItsDirection)
{
    VerySimpleCharacterController controller(nullptr, 0.25f);
    controller.SetPosition(Vector(0, 0, 0, 1));
    controller.MoveAwayFromMySphere(Vector(0.5f, 0.25f, 0, 1), Vector(0, 0, 1, 0), 1.0f, nullptr);
    const Vector p = controller.GetPosition();
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_NEAR(p.z, std::sqrt(1.25f * 1.25f - 0.25f), 1e-3f);
    // Far away: nothing happens.
    controller.MoveAwayFromMySphere(Vector(50, 0, 50, 1), Vector(0, 0, 1, 0), 1.0f, nullptr);
    EXPECT_EQ(controller.GetPosition(), p);
}

TEST_F(CharacterControllerTest, SmoothingRoundsBendsButKeepsEndsAndSharpTurns)
{
    auto make = [](std::vector<Vector> points) {
        DynArray<TilePathPoint> path;
        for (size_t i = 0; i < points.size(); ++i)
            path.Add(TilePathPoint{points[i].x, points[i].y, points[i].z, uint16_t(i), 0});
        return path;
    };
    // A straight line stays where it is.
    DynArray<TilePathPoint> line =
        make({Vector(0, 0, 0, 1), Vector(1, 0, 0, 1), Vector(2, 0, 0, 1), Vector(3, 0, 0, 1)});
    VerySimpleCharacterController::SmoothPath(line);
    EXPECT_NEAR(line[1].x, 1.0f, 1e-5f);
    EXPECT_NEAR(line[2].x, 2.0f, 1e-5f);

    // A right-angle bend is cut; the ends and the cell ids stay.
    DynArray<TilePathPoint> bend =
        make({Vector(0, 0, 0, 1), Vector(1, 0, 0, 1), Vector(2, 0, 0, 1), Vector(2, 0, 1, 1), Vector(2, 0, 2, 1)});
    VerySimpleCharacterController::SmoothPath(bend);
    EXPECT_EQ(bend[0].x, 0.0f);
    EXPECT_EQ(bend[4].z, 2.0f);
    EXPECT_LT(bend[2].x, 2.0f);
    EXPECT_GT(bend[2].z, 0.0f);
    EXPECT_EQ(bend[2].cellX, 2);

    // A U-turn point keeps its place: its pair turns back too sharply.
    DynArray<TilePathPoint> turn = make({Vector(0, 0, 0, 1), Vector(1, 0, 0, 1), Vector(0, 0, 0.1f, 1)});
    VerySimpleCharacterController::SmoothPath(turn);
    EXPECT_EQ(turn[1].x, 1.0f);

    // Two points are left alone.
    DynArray<TilePathPoint> two = make({Vector(0, 0, 0, 1), Vector(5, 0, 5, 1)});
    VerySimpleCharacterController::SmoothPath(two);
    EXPECT_EQ(two[1].x, 5.0f);
}

// Search, then follow: the entity walks the path and ends on the goal cell.
TEST_F(CharacterControllerTest, FollowsASearchedPathToItsEnd)
{
    const TextWalkMap map({
        "..........",
        "..........",
        "..######..",
        "..#.......",
        "..#.......",
        "..........",
    });
    RecordingPathDebug debug;
    VerySimpleCharacterController::SetPathDebug(&debug, true);
    Entity* walker = Make(nullptr, "walker");
    walker->SetGlobalPosition(Vector(0, 0, 0, 1));
    VerySimpleCharacterController controller(walker, 0.25f);
    controller.SetWalkMap(&map);
    controller.InitPathfinder();
    controller.SetPathMovementVelocity(4.0f);
    ASSERT_TRUE(controller.MoveToPoint(Vector(5, 0, 4, 1)));
    EXPECT_EQ(controller.GetState(), uint32_t(CHARACTERSTATE_SEARCHING));

    int frames = 0;
    bool followed = false;
    while (!controller.IsIdle() && frames < 200) {
        time_.Step(0.05f);
        controller.Tick();
        followed = followed || controller.GetState() == CHARACTERSTATE_FOLLOWING;
        ++frames;
    }
    EXPECT_TRUE(followed);
    EXPECT_TRUE(controller.IsIdle());
    const Vector at = walker->GetGlobalPosition();
    EXPECT_NEAR(at.x, 5.0f, 0.05f);
    EXPECT_NEAR(at.z, 4.0f, 0.05f);
    EXPECT_TRUE(controller.HasBeenFollowingPathRecently(0.3f));
    EXPECT_FALSE(debug.shown.empty());
    EXPECT_GT(debug.clears, 0);
    // The walker faced along its last segment.
    const Vector direction = controller.GetLastPathSegmentDirection();
    EXPECT_TRUE(direction.x == 0.0f && direction.z == 0.0f);  // reset by the stop
}

TEST_F(CharacterControllerTest, ReachabilityTestThenFollowsThatPathFromItsFirstPoint)
{
    const TextWalkMap map = OpenMap(12, 12);
    VerySimpleCharacterController controller(nullptr, 0.25f);
    controller.SetWalkMap(&map);
    controller.InitPathfinder();
    controller.SetPosition(Vector(1, 0, 1, 1));
    ASSERT_TRUE(controller.TestReachability(Vector(9, 0, 6, 1)));
    time_.Step(0.05f);
    controller.Tick();
    EXPECT_TRUE(controller.IsIdle());
    EXPECT_TRUE(controller.GetReachabilityTestResult());
    EXPECT_TRUE(VectorNear(controller.GetReachablePoint(), Vector(9, 0, 6, 1)));
    ASSERT_FALSE(controller.GetPath().IsEmpty());
    EXPECT_TRUE(VectorNear(controller.GetPath()[0].ToVector(), Vector(1, 0, 1, 1)));

    controller.SetPathMovementVelocity(10.0f);
    controller.MoveToLastReachablePoint();
    EXPECT_EQ(controller.GetState(), uint32_t(CHARACTERSTATE_FOLLOWING));
    EXPECT_FALSE(controller.GetReachabilityTestResult());
    for (int i = 0; i < 100 && !controller.IsIdle(); ++i) {
        time_.Step(0.05f);
        controller.Tick();
    }
    EXPECT_TRUE(controller.IsIdle());
    EXPECT_TRUE(VectorNear(controller.GetPosition(), Vector(9, 0.25f, 6, 1), 0.05f));

    // Without a pathfinder or off the map the test answers false.
    VerySimpleCharacterController bare(nullptr, 0.25f);
    bare.SetWalkMap(&map);
    EXPECT_FALSE(bare.TestReachability(Vector(3, 0, 3, 1)));
    EXPECT_FALSE(bare.GetReachabilityTestResult());
}

TEST_F(CharacterControllerTest, PausedGameplayHoldsTheWalkerOnItsPath)
{
    const TextWalkMap map = OpenMap(12, 3);
    VerySimpleCharacterController controller(nullptr, 0.25f);
    controller.SetWalkMap(&map);
    controller.InitPathfinder();
    controller.SetPosition(Vector(0, 0, 1, 1));
    ASSERT_TRUE(controller.MoveToPoint(Vector(10, 0, 1, 1)));
    time_.Step(0.05f);
    controller.Tick();
    ASSERT_EQ(controller.GetState(), uint32_t(CHARACTERSTATE_FOLLOWING));
    time_.gameplayPaused = true;
    const Vector held = controller.GetPosition();
    for (int i = 0; i < 5; ++i) {
        time_.Step(0.1f);
        controller.Tick();
    }
    EXPECT_EQ(controller.GetPosition(), held);
    EXPECT_EQ(controller.GetState(), uint32_t(CHARACTERSTATE_FOLLOWING));
}

}  // namespace
}  // namespace navtest

namespace navtest {
namespace {

// The scene's own walk map, installed in the entity manager as a scene load
// installs it, serves the controller's searches (corner (-8, 0, -8), cells of 2).
TEST_F(CharacterControllerTest, SearchesTheScenesWalkMap)
{
    auto* map = new WalkMap;
    map->Create(8, 8, Vector(-8, 0, -8, 1), 2.0f);
    for (uint32_t z = 0; z < 7; ++z)
        map->SetCellFlags(4, z, 0);  // a wall along x = 0, open at the top row
    gEntityManager.SetWalkMap(map, &WalkMap::Delete);
    ASSERT_EQ(GetSceneWalkMap(), map);

    WalkMapAdapter cells(map);
    TilePathSearch search;
    ASSERT_TRUE(search.Start(&cells, Vector(-6, 0, -6, 1), Vector(6, 0, -6, 1), 0, 400.0f));
    while (search.Step(2048) == 1) {}
    DynArray<TilePathPoint> path;
    ASSERT_TRUE(search.GetPath(path));
    // Around the wall through row 7 (z = 6): the path climbs to it and back.
    float highest = -100.0f;
    for (const TilePathPoint& point : path)
        highest = std::max(highest, point.z);
    EXPECT_EQ(highest, 6.0f);
    EXPECT_EQ(path[path.Count() - 1].ToVector(), Vector(6, 0, -6, 1));

    VerySimpleCharacterController controller(nullptr, 0.25f);
    controller.InitPathfinder();
    controller.SetPosition(Vector(-6, 0, -6, 1));
    ASSERT_TRUE(controller.TestReachability(Vector(6, 0, -6, 1)));
    time_.Step(0.05f);
    controller.Tick();
    EXPECT_TRUE(controller.GetReachabilityTestResult());
    EXPECT_TRUE(VectorNear(controller.GetReachablePoint(), Vector(6, 0, -6, 1)));
}

}  // namespace
}  // namespace navtest
