#include "SceneTestSupport.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace scenetest;

namespace {

class EntityLocationTest : public SceneTest {};

Matrix Translation(float x, float y, float z)
{
    Matrix m;
    m.LoadTranslation(x, y, z);
    return m;
}

TEST_F(EntityLocationTest, MovingAParentMovesItsWholeSubtree)
{
    Entity* parent = Make();
    Entity* child = Make(parent);
    Entity* grandchild = Make(child);
    child->SetLocalPosition(Vector(1, 0, 0, 1));
    grandchild->SetLocalPosition(Vector(0, 2, 0, 1));

    parent->SetLocalPosition(Vector(10, 0, 5, 1));

    EXPECT_TRUE(VectorNear(child->GetGlobalPosition(), Vector(11, 0, 5, 1)));
    EXPECT_TRUE(VectorNear(grandchild->GetGlobalPosition(), Vector(11, 2, 5, 1)));
}

TEST_F(EntityLocationTest, MovedParentMovesItsMountedChild)
{
    auto* meshTemplate = Hold(new MountingTemplate);
    auto* mesh = static_cast<MountingEntity*>(MakeFrom(meshTemplate));
    Entity* child = Make(mesh);
    const ClassDescriptor* descriptor = child->GetClassDescriptor();
    descriptor->FindProperty("Mount to bone")->FromString(ToReflectedObject(child), "Turret");
    child->SetLocalPosition(Vector(0, 1, 0, 1));
    ASSERT_EQ(mesh->mounts, std::vector<std::string>{"Turret"});
    ASSERT_TRUE(child->IsMounted());

    mesh->SetLocalPosition(Vector(3, 0, 0, 1));

    EXPECT_TRUE(VectorNear(child->GetGlobalPosition(), Vector(3, 1, 0, 1)));
    // Leaving the mesh unmounts; the new parent is no mesh, so nothing re-mounts.
    Entity* other = Make();
    child->SetParent(other);
    EXPECT_EQ(mesh->unmounts, 1);
    EXPECT_FALSE(child->IsMounted());
}

TEST_F(EntityLocationTest, ParentChangesThatWouldMakeALoopAreRefused)
{
    ConsoleCapture console;
    Entity* a = Make();
    Entity* b = Make(a);
    Entity* c = Make(b);

    a->SetParent(a);
    a->SetParent(c);

    EXPECT_EQ(console.Count("SetParent call ignored to avoid a loop"), 2);
    EXPECT_EQ(a->GetParent(), gEntityManager.GetRootEntity());
    EXPECT_EQ(c->GetParent(), b);
    EXPECT_EQ(b->GetChildrenCount(), 1);
}

TEST_F(EntityLocationTest, NullParentMeansTheRootAndTheRootStaysPut)
{
    Entity* a = Make();
    Entity* b = Make(a);
    b->SetParent(nullptr);
    EXPECT_EQ(b->GetParent(), gEntityManager.GetRootEntity());
    EXPECT_EQ(a->GetChildrenCount(), 0);

    Entity* root = gEntityManager.GetRootEntity();
    root->SetParent(a);
    EXPECT_EQ(root->GetParent(), nullptr);
}

TEST_F(EntityLocationTest, SetParentKeepsLocalAndSetParentInPlaceKeepsGlobal)
{
    Entity* target = Make();
    target->SetLocalLocationMatrix(Translation(10, 0, 0));
    Entity* moving = Make();
    moving->SetLocalPosition(Vector(1, 2, 3, 1));
    Entity* keeping = Make();
    keeping->SetLocalPosition(Vector(1, 2, 3, 1));

    moving->SetParent(target);
    keeping->SetParentInPlace(target);

    EXPECT_TRUE(VectorNear(moving->GetGlobalPosition(), Vector(11, 2, 3, 1)));
    EXPECT_TRUE(VectorNear(keeping->GetGlobalPosition(), Vector(1, 2, 3, 1)));
    EXPECT_TRUE(VectorNear(keeping->GetLocalPosition(), Vector(-9, 2, 3, 1)));
}

TEST_F(EntityLocationTest, ParentNoScaleFollowsRotationAndPositionButNotScale)
{
    Entity* parent = Make();
    parent->SetLocalScale(Vector(2, 2, 2, 1));
    parent->SetLocalRotation(Vector(0, 90, 0, 1));
    parent->SetLocalPosition(Vector(5, 0, 0, 1));
    Entity* child = Make(parent);
    child->RaiseFlag(ENTITYFLAG_PARENTNOSCALE, false);

    child->SetLocalPosition(Vector(1, 0, 0, 1));

    EXPECT_TRUE(VectorNear(child->GetGlobalScale(), Vector(1, 1, 1, child->GetGlobalScale().w), 1e-3f));
    // The unit offset along x is turned by the parent's 90 degrees about y.
    const Vector position = child->GetGlobalPosition();
    EXPECT_NEAR((position - Vector(5, 0, 0, 1)).Length(), 1.0f, 1e-3f);
}

TEST_F(EntityLocationTest, RotationSetIsReadBackUnchanged)
{
    Entity* entity = Make();
    // 370 degrees would decompose to 10: the cache answers what was set.
    entity->SetLocalRotation(Vector(370, -20, 45, 1));
    const Vector rotation = entity->GetLocalRotation();
    EXPECT_EQ(rotation.x, 370.0f);
    EXPECT_EQ(rotation.y, -20.0f);
    EXPECT_EQ(rotation.z, 45.0f);
}

TEST_F(EntityLocationTest, GlobalSettersPlaceTheEntityInTheWorldUnderAnyParent)
{
    Entity* parent = Make();
    parent->SetLocalLocationMatrix(Translation(-4, 0, 7));
    Entity* child = Make(parent);
    Entity* grandchild = Make(child);
    grandchild->SetLocalPosition(Vector(0, 1, 0, 1));

    child->SetGlobalPosition(Vector(1, 1, 1, 1));

    EXPECT_TRUE(VectorNear(child->GetGlobalPosition(), Vector(1, 1, 1, 1)));
    EXPECT_TRUE(VectorNear(child->GetLocalPosition(), Vector(5, 1, -6, 1)));
    EXPECT_TRUE(VectorNear(grandchild->GetGlobalPosition(), Vector(1, 2, 1, 1)));
}

TEST_F(EntityLocationTest, DistanceToBoxIsZeroInsideAndMeasuredOutside)
{
    Entity* entity = Make();
    entity->SetLocalScale(Vector(3, 1, 1, 1));
    entity->SetLocalRotation(Vector(0, 30, 0, 1));
    entity->SetLocalPosition(Vector(10, 0, 0, 1));

    EXPECT_EQ(entity->GetDistanceToBoundingBox(Vector(10, 0.5f, 0, 1)), 0.0f);
    // Straight above the unit-high box: 4 units from its top face.
    EXPECT_NEAR(entity->GetDistanceToBoundingBox(Vector(10, 5, 0, 1)), 4.0f, 1e-4f);
}

TEST_F(EntityLocationTest, ListingIsBreadthFirstAndCutWhenTheBufferIsFull)
{
    ConsoleCapture console;
    Entity* a = Make();
    Entity* b = Make(a);
    Entity* c = Make(a);
    Entity* d = Make(b);
    EntityListEntry entries[8];

    ASSERT_EQ(a->ListMeAndChildren(entries, 8), 4);
    EXPECT_EQ(entries[0].entity, a);
    EXPECT_EQ(entries[1].entity, b);
    EXPECT_EQ(entries[2].entity, c);
    EXPECT_EQ(entries[3].entity, d);
    EXPECT_FALSE(console.Contains("Buffer too small"));

    EXPECT_EQ(a->ListMeAndChildren(entries, 1), 1);
    EXPECT_TRUE(console.Contains("Buffer too small (1 entities) in a call to ListMeAndChildren"));
}

// An entity whose location handler moves another entity: that second
// propagation starts while the first one holds the shared list.
class FollowingEntity : public Entity {
public:
    Entity* follower = nullptr;
    void OnGlobalLocationChanged() override
    {
        Entity::OnGlobalLocationChanged();
        if (follower)
            follower->SetLocalPosition(GetGlobalPosition() + Vector(0, 100, 0, 0));
    }
};

class FollowingTemplate : public EntityTemplate {
public:
    Entity* CreateEntityInstance() override { return new FollowingEntity; }
};

TEST_F(EntityLocationTest, NestedPropagationStillUpdatesTheOtherSubtree)
{
    auto* followingTemplate = Hold(new FollowingTemplate);
    auto* leader = static_cast<FollowingEntity*>(MakeFrom(followingTemplate));
    Entity* follower = Make();
    Entity* followerChild = Make(follower);
    followerChild->SetLocalPosition(Vector(0, 0, 1, 1));
    leader->follower = follower;

    leader->SetLocalPosition(Vector(7, 0, 0, 1));

    EXPECT_TRUE(VectorNear(follower->GetGlobalPosition(), Vector(7, 100, 0, 1)));
    EXPECT_TRUE(VectorNear(followerChild->GetGlobalPosition(), Vector(7, 100, 1, 1)));
}

TEST_F(EntityLocationTest, DefaultMountValuesCreateNoMountInfo)
{
    Entity* entity = Make();
    // Without a mount record the position reads as the identity's translation row.
    EXPECT_TRUE(VectorNear(entity->GetMountPosition(), Vector(0, 0, 0, 1)));
    const ClassDescriptor* descriptor = entity->GetClassDescriptor();
    descriptor->FindProperty("Mount to bone position")->FromString(ToReflectedObject(entity), "0 0 0 1");
    descriptor->FindProperty("Mount to bone scale")->FromString(ToReflectedObject(entity), "1 1 1 1");
    descriptor->FindProperty("Mount to bone")->FromString(ToReflectedObject(entity), "");
    EXPECT_EQ(entity->GetMountInfo(), nullptr);

    entity->SetMountPosition(Vector(0, 2, 0, 0));
    ASSERT_NE(entity->GetMountInfo(), nullptr);
    EXPECT_TRUE(VectorNear(entity->GetMountLocation().v[3], Vector(0, 2, 0, 1)));
}

TEST_F(EntityLocationTest, MirroredGlobalMatrixSetsTheEnforcedBit)
{
    Entity* entity = Make();
    Matrix mirror = Matrix::ONE;
    mirror(0, 0) = -1.0f;
    entity->SetLocalLocationMatrix(mirror);
    EXPECT_TRUE(entity->IsMirrored());
    entity->SetLocalLocationMatrix(Matrix::ONE);
    EXPECT_FALSE(entity->IsMirrored());
}

// The mirrored bit follows the sign of the global matrix's determinant, for
// affine matrices (whose upper 3x3 decides it) and for a matrix whose last
// column is not 0, 0, 0, 1 (where only the whole 4x4 does).
TEST_F(EntityLocationTest, MirroredBitFollowsTheDeterminantsSign)
{
    struct Case {
        const char* what;
        Matrix matrix;
        bool mirrored;
    };
    Matrix rotatedMirror;
    rotatedMirror.LoadComplexTransformation(Vector(3, -2, 7, 1), Vector(30, 45, 60, 0), Vector(2, -0.5f, 1, 0));
    Matrix rotatedScaled;
    rotatedScaled.LoadComplexTransformation(Vector(3, -2, 7, 1), Vector(30, 45, 60, 0), Vector(-2, -0.5f, 1, 0));
    Matrix flippedW = Matrix::ONE;
    flippedW.v[3].w = -1.0f;
    Matrix flippedWMirror = flippedW;
    flippedWMirror.v[1].y = -1.0f;
    Matrix projective = Matrix::ONE;
    projective.v[2].w = 2.0f;
    projective.v[3].z = 1.0f;
    const Case cases[] = {
        {"identity", Matrix::ONE, false},
        {"one axis turned over, rotated, scaled, moved", rotatedMirror, true},
        {"two axes turned over", rotatedScaled, false},
        {"last column's w negative", flippedW, true},
        {"last column's w negative and one axis turned over", flippedWMirror, false},
        {"a projective last column", projective, projective.Det() < 0.0f},
    };
    Entity* entity = Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.matrix.Det() < 0.0f, c.mirrored);
        entity->SetLocalLocationMatrix(c.matrix);
        EXPECT_EQ(entity->IsMirrored(), c.mirrored);
    }
}

// The global box (the sector cells' input) is the local box's eight corners
// turned by the global matrix, bit for bit what BoundingBox4::Expand3D
// gives: signed zeros, a flat box, the invalid box and infinities included.
TEST_F(EntityLocationTest, GlobalBoxIsTheTurnedCornersBitForBit)
{
    Matrix turned;
    turned.LoadComplexTransformation(Vector(3.3f, -2.1f, 7.7f, 1), Vector(30, 45, 60, 0), Vector(2, -0.5f, 1.3f, 0));
    Matrix projective = turned;
    projective.v[2].w = 0.25f;
    Matrix zeroRow = Matrix::ONE;
    zeroRow.v[1] = Vector(0, 0, 0, 0);
    const Matrix matrices[] = {Matrix::ONE, turned, projective, zeroRow};
    const float inf = std::numeric_limits<float>::infinity();
    const BoundingBox4 boxes[] = {
        BoundingBox4::UNITCUBE3D,
        BoundingBox4(Vector(-0.0f, 0.0f, -2.5f, 1), Vector(0.0f, -0.0f, 1e-7f, 1)),
        BoundingBox4(Vector(1, 2, 3, 1), Vector(1, 2, 3, 1)),
        BoundingBox4::INVALID,
        BoundingBox4(Vector(-inf, -1, 0, 1), Vector(inf, 1, 0, 1)),
    };
    Entity* entity = Make();
    for (const Matrix& matrix : matrices) {
        entity->SetLocalLocationMatrix(matrix);
        for (const BoundingBox4& box : boxes) {
            entity->SetLocalBoundingBox(box);
            BoundingBox4 expected = BoundingBox4::INVALID;
            expected.Expand3D(box, matrix);
            const BoundingBox4 global = entity->GetGlobalBoundingBox();
            EXPECT_EQ(std::memcmp(&global, &expected, sizeof(BoundingBox4)), 0)
                << "box " << &box - boxes << ", matrix " << &matrix - matrices;
        }
    }
}

// A leaf's move places only itself; a parent's places the whole subtree.
TEST_F(EntityLocationTest, GlobalMovesReachEveryDescendant)
{
    Entity* root = Make();
    Entity* child = Make(root);
    Entity* grandchild = Make(child);
    grandchild->SetLocalPosition(Vector(0, 0, 1, 1));
    root->SetGlobalPosition(Vector(5, 0, 0, 1));
    EXPECT_TRUE(VectorNear(grandchild->GetGlobalPosition(), Vector(5, 0, 1, 1)));
    Matrix placed = Matrix::ONE;
    placed.v[3] = Vector(1, 2, 3, 1);
    child->SetGlobalLocationMatrix(placed);
    EXPECT_TRUE(VectorNear(grandchild->GetGlobalPosition(), Vector(1, 2, 4, 1)));
    grandchild->SetGlobalLocationMatrix(Matrix::ONE);
    EXPECT_TRUE(VectorNear(grandchild->GetGlobalPosition(), Vector(0, 0, 0, 1)));
    EXPECT_TRUE(VectorNear(grandchild->GetLocalLocationMatrix().v[3], Vector(-1, -2, -3, 1)));
    EXPECT_TRUE(VectorNear(child->GetGlobalPosition(), Vector(1, 2, 3, 1)));
}

// --- sector cells -------------------------------------------------------------------------------

int CountInCell(uint32_t x, uint32_t z, int list, const Entity* entity)
{
    const SectorCell* cell = gEntityManager.GetSectorGrid().GetCell(x, z);
    if (!cell)
        return -1;
    int count = 0;
    for (const SectorCellEntry& entry : cell->lists[list])
        if (entry.entity == entity)
            ++count;
    return count;
}

TEST_F(EntityLocationTest, EntitiesMoveBetweenSectorCells)
{
    Entity* entity = Make();
    // World from -100 in cells of 10: x = 35 lies in cell 13, z = -45 in cell 5;
    // the unit box (34..36, -46..-44) stays inside them.
    entity->SetLocalPosition(Vector(35, 0, -45, 1));
    const int32_t* range = entity->GetPresenceRange();
    EXPECT_EQ(range[0], 13);
    EXPECT_EQ(range[1], 5);
    EXPECT_EQ(range[2], 14);
    EXPECT_EQ(range[3], 6);
    EXPECT_EQ(CountInCell(13, 5, SECTORLIST_PRESENCE, entity), 1);
    EXPECT_EQ(CountInCell(13, 5, SECTORLIST_RENDER, entity), 1);

    entity->SetLocalPosition(Vector(-95, 0, 95, 1));
    EXPECT_EQ(CountInCell(13, 5, SECTORLIST_PRESENCE, entity), 0);
    EXPECT_EQ(CountInCell(0, 19, SECTORLIST_PRESENCE, entity), 1);

    entity->RaiseFlag(ENTITYFLAG_NOPRESENCE, false);
    EXPECT_EQ(CountInCell(0, 19, SECTORLIST_PRESENCE, entity), 0);
    EXPECT_EQ(CountInCell(0, 19, SECTORLIST_RENDER, entity), 1);
    EXPECT_EQ(entity->GetPresenceRange()[0], -1);

    entity->Destroy();
    EXPECT_EQ(CountInCell(0, 19, SECTORLIST_RENDER, entity), 0);
}

// The entries' marks as queries read them: -1 when the entity is not in the cell.
int DelegatedInCell(uint32_t x, uint32_t z, int list, const Entity* entity)
{
    const SectorCell* cell = gEntityManager.GetSectorGrid().GetCell(x, z);
    if (!cell)
        return -2;
    for (const SectorCellEntry& entry : cell->lists[list])
        if (entry.entity == entity)
            return entry.delegated ? 1 : 0;
    return -1;
}

// Queries skip entries without a delegate unread, so the mark follows the
// delegate: taken along into new cells, set and cleared in every cell the
// entity is in, in both lists; a box over four cells shows all four. The
// ray mark is the class's own (a plain entity's ray test may hit).
TEST_F(EntityLocationTest, CellEntriesKnowWhetherTheEntityHasADelegate)
{
    Entity* entity = Make();
    Entity* other = Make();
    entity->SetLocalPosition(Vector(35, 0, -45, 1));
    other->SetLocalPosition(Vector(35, 0, -45, 1));
    EXPECT_EQ(DelegatedInCell(13, 5, SECTORLIST_PRESENCE, entity), 0);
    entity->SetDelegate(new EntityDelegate);
    for (int list : {SECTORLIST_PRESENCE, SECTORLIST_RENDER}) {
        EXPECT_EQ(DelegatedInCell(13, 5, list, entity), 1);
        EXPECT_EQ(DelegatedInCell(13, 5, list, other), 0) << "another entity of the same cell";
    }

    // Across a corner of four cells (x 39..41, z -41..-39), then away.
    entity->SetLocalPosition(Vector(40, 0, -40, 1));
    for (uint32_t x : {13u, 14u})
        for (uint32_t z : {5u, 6u})
            EXPECT_EQ(DelegatedInCell(x, z, SECTORLIST_PRESENCE, entity), 1) << x << "," << z;
    entity->SetDelegate(nullptr);
    for (uint32_t x : {13u, 14u})
        for (uint32_t z : {5u, 6u})
            EXPECT_EQ(DelegatedInCell(x, z, SECTORLIST_RENDER, entity), 0) << x << "," << z;
    entity->SetLocalPosition(Vector(-95, 0, 95, 1));
    EXPECT_EQ(DelegatedInCell(0, 19, SECTORLIST_PRESENCE, entity), 0);

    const SectorCell* cell = gEntityManager.GetSectorGrid().GetCell(0, 19);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->lists[SECTORLIST_PRESENCE].Count(), 1);
    EXPECT_FALSE(cell->lists[SECTORLIST_PRESENCE][0].rayProof);
}

// Entities crowd into a few cells and leave them again in a seeded order,
// so the cells' lists grow past several block sizes, shrink, empty and take
// each other's spare blocks: after every move each of those cells holds
// exactly the entities standing in it, once each, sorted by address.
TEST_F(EntityLocationTest, CrowdedCellsKeepTheirEntitiesSortedThroughGrowthAndShrinking)
{
    constexpr int kEntities = 48;
    // Cell (x, 5) for x in 10..12; -1: far away in cell (0, 19).
    const float cellX[3] = {5, 15, 25};
    std::vector<Entity*> entities;
    std::vector<int> at(kEntities, -1);
    for (int i = 0; i < kEntities; ++i) {
        entities.push_back(Make());
        entities.back()->SetLocalPosition(Vector(-95, 0, 95, 1));
    }
    uint32_t seed = 12345u;
    for (int move = 0; move < 2000; ++move) {
        seed = seed * 1664525u + 1013904223u;
        const int who = int((seed >> 8) % kEntities);
        // Crowd in for the first half, then mostly leave, so lists shrink to empty.
        const int roll = int((seed >> 20) % 8);
        const int where = move < 1000 ? (roll < 7 ? roll % 3 : -1) : (roll == 0 ? roll % 3 : -1);
        at[size_t(who)] = where;
        entities[size_t(who)]->SetLocalPosition(where < 0 ? Vector(-95, 0, 95, 1) : Vector(cellX[where], 0, -45, 1));
        for (int cell = 0; cell < 3; ++cell) {
            std::vector<const Entity*> expected;
            for (int i = 0; i < kEntities; ++i)
                if (at[size_t(i)] == cell)
                    expected.push_back(entities[size_t(i)]);
            std::sort(expected.begin(), expected.end(), std::less<const Entity*>());
            for (int list : {SECTORLIST_PRESENCE, SECTORLIST_RENDER}) {
                const SectorCell* found = gEntityManager.GetSectorGrid().GetCell(uint32_t(10 + cell), 5);
                ASSERT_NE(found, nullptr);
                std::vector<const Entity*> listed;
                for (const SectorCellEntry& entry : found->lists[list])
                    listed.push_back(entry.entity);
                ASSERT_EQ(listed, expected) << "move " << move << ", cell " << cell << ", list " << list;
            }
        }
    }
}

TEST_F(EntityLocationTest, BoxOutsideTheGridEntersNoCell)
{
    Entity* entity = Make();
    entity->SetLocalPosition(Vector(500, 0, 500, 1));
    EXPECT_EQ(entity->GetPresenceRange()[0], -1);
    EXPECT_EQ(entity->GetRenderRange()[0], -1);
}

}  // namespace
