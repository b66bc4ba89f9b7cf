/*
 * Exercises named entity sets: membership kept both in the set and in the entity, iteration while
 * members are destroyed, clean-up of empty sets, loading, and debug markers. Destroying an entity
 * does not shrink its sets at once; iterators pass over the dead members, and a later change to
 * the set or the creation of another set clears them away. The manager finds sets by name without
 * regard to case, while an entity lists its sets by GUID, so tests that depend on that order work
 * it out from GetSetName.
 */
#include "SceneTestSupport.h"

#include "core/reflection/LoadScope.h"
#include "scene/EntitySet.h"

#include <vector>

using namespace scenetest;

namespace {

class EntitySetTest : public SceneTest {
protected:
    // Collects from wherever the iterator stands until it returns null, so Init has to be called
    // first.
    std::vector<Entity*> Walk(EntitySetIterator& iterator)
    {
        std::vector<Entity*> out;
        while (Entity* entity = iterator.GetNext())
            out.push_back(entity);
        return out;
    }
};

TEST_F(EntitySetTest, IterationSkipsMembersDestroyedAfterInit)
{
    Entity* a = Make();
    Entity* b = Make();
    Entity* c = Make();
    for (Entity* e : {a, b, c})
        e->AddToSet("Towers", true);
    EntitySetIterator iterator;
    iterator.Init("towers");

    EXPECT_EQ(iterator.GetNext(), a);
    b->Destroy();
    a->Destroy();  // already visited
    EXPECT_EQ(iterator.GetNext(), c);
    EXPECT_EQ(iterator.GetNext(), nullptr);

    // The set still holds the dead members until it is purged by its next change.
    EntitySet* set = gEntityManager.FindEntitySet("TOWERS");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetMemberCount(), 3);
    // c is already a member, so nothing is added; the call only drops the dead a and b, taking the
    // count from 3 to 1.
    set->AddEntity(c);
    EXPECT_EQ(set->GetMemberCount(), 1);
}

TEST_F(EntitySetTest, AddingTwiceKeepsOneMembershipInBothLists)
{
    Entity* entity = Make();
    entity->AddToSet("Bridges", true);
    entity->AddToSet("Bridges", true);
    EntitySet* set = gEntityManager.FindEntitySet("Bridges");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetMemberCount(), 1);
    EXPECT_EQ(entity->GetSetsCount(), 1);
    EXPECT_STREQ(entity->GetSetName(0), "Bridges");
    // An index past the entity's last set gives null.
    EXPECT_EQ(entity->GetSetName(3), nullptr);
}

TEST_F(EntitySetTest, RemovingFromTheMiddleMovesTheLastMemberIntoItsPlace)
{
    EntitySet* set = gEntityManager.CreateEntitySet();
    set->SetName("Row");
    Entity* members[4] = {Make(), Make(), Make(), Make()};
    for (Entity* member : members)
        set->AddEntity(member);

    set->RemoveEntity(members[1]);

    ASSERT_EQ(set->GetMemberCount(), 3);
    // The row 0, 1, 2, 3 becomes 0, 3, 2: the last member fills the gap, so removal does not keep
    // the order.
    EXPECT_EQ(set->GetMember(0), members[0]);
    EXPECT_EQ(set->GetMember(1), members[3]);
    EXPECT_EQ(set->GetMember(2), members[2]);
    EXPECT_EQ(members[1]->GetSetsCount(), 0);
}

TEST_F(EntitySetTest, CreatingASetFirstDeletesSetsLeftWithoutMembers)
{
    Entity* doomed = Make();
    doomed->AddToSet("Old", true);
    Entity* keeper = Make();
    keeper->AddToSet("Kept", true);
    doomed->Destroy();
    // Old is still counted although its only member is gone; nothing has created a set since.
    ASSERT_EQ(gEntityManager.GetEntitySets().Count(), 2);

    keeper->AddToSet("New", true);

    EXPECT_EQ(gEntityManager.FindEntitySet("Old"), nullptr);
    EXPECT_NE(gEntityManager.FindEntitySet("Kept"), nullptr);
    EXPECT_NE(gEntityManager.FindEntitySet("New"), nullptr);
    // Still two: Old went as New came.
    EXPECT_EQ(gEntityManager.GetEntitySets().Count(), 2);

    // With false the entity joins only a set that exists already, and none is created for it.
    keeper->AddToSet("Unknown", false);
    EXPECT_EQ(gEntityManager.FindEntitySet("Unknown"), nullptr);
}

TEST_F(EntitySetTest, EntityIteratorYieldsEachNeighbourOnceAndNeverItself)
{
    Entity* self = Make();
    Entity* shared = Make();
    Entity* onlyA = Make();
    Entity* onlyB = Make();
    Entity* outsider = Make();
    // self and shared are in both sets and at different places in each, so both skipping self and
    // dropping the repeat are tested.
    for (Entity* e : {self, shared, onlyA})
        e->AddToSet("A", true);
    for (Entity* e : {onlyB, shared, self})
        e->AddToSet("B", true);
    outsider->AddToSet("C", true);

    EntitySetIterator iterator;
    iterator.Init(self);
    const std::vector<Entity*> walked = Walk(iterator);

    // Sets in the entity's set order (by GUID), members in member order.
    const EntitySet* first = gEntityManager.FindEntitySet(self->GetSetName(0));
    std::vector<Entity*> expected;
    // Which set comes first depends on the GUIDs, not on the order of creation, so either walk is
    // right. With A first, A gives shared and onlyA, and B then adds only onlyB, since shared has
    // been seen.
    if (first == gEntityManager.FindEntitySet("A"))
        expected = {shared, onlyA, onlyB};
    else
        expected = {onlyB, shared, onlyA};
    EXPECT_EQ(walked, expected);
}

TEST_F(EntitySetTest, EntitySetListIsSortedByGuid)
{
    Entity* entity = Make();
    for (const char* name : {"S1", "S2", "S3", "S4", "S5"})
        entity->AddToSet(name, true);
    ASSERT_EQ(entity->GetSetsCount(), 5);
    for (int i = 1; i < 5; ++i) {
        const EntitySet* before = gEntityManager.FindEntitySet(entity->GetSetName(i - 1));
        const EntitySet* after = gEntityManager.FindEntitySet(entity->GetSetName(i));
        EXPECT_LE(GUID::Compare(before->GetGUID(), after->GetGUID()), 0);
    }
}

TEST_F(EntitySetTest, SetReadInASceneScopeJoinsItsMembersWhenTheyResolve)
{
    Entity* a = Make();
    Entity* b = Make();
    EntitySet* original = gEntityManager.CreateEntitySet();
    original->SetName("Loaded");
    original->AddEntity(a);
    original->AddEntity(b);
    std::vector<uint8_t> payload(original->SerializeToBuffer(nullptr, 0));
    original->SerializeToBuffer(payload.data(), 0);
    // Takes both entities out of the original, so that any membership seen later comes from the
    // loaded set.
    original->Clear();

    ASSERT_TRUE(BeginLoadScope());
    auto* loaded = new EntitySet;
    ASSERT_TRUE(loaded->DeserializeFromMemory(payload.data(), uint32_t(payload.size()), 0));
    gEntityManager.AddEntitySet(loaded);
    // The members are still pending references here; the entities join when the scope ends.
    EXPECT_EQ(a->GetSetsCount(), 0);
    EndLoadScope();

    ASSERT_EQ(loaded->GetMemberCount(), 2);
    EXPECT_EQ(loaded->GetMember(0), a);
    EXPECT_EQ(loaded->GetMember(1), b);
    EXPECT_EQ(a->GetSetsCount(), 1);
    EXPECT_STREQ(b->GetSetName(0), "Loaded");
    // The GUID is part of the payload, so the loaded set has the same identity as the one it was
    // written from.
    EXPECT_EQ(loaded->GetGUID(), original->GetGUID());
}

}  // namespace

namespace {

// Keeps a copy of each box it is asked to draw, so the test can check them after the drawing call.
class RecordingDrawer : public EntityDebugDrawer {
public:
    struct Box {
        Matrix matrix;
        BoundingBox4 box;
        Vector colour;
    };
    std::vector<Box> boxes;
    void GetCameraMatrix(Matrix& out) override { out = Matrix::ONE; }
    void DrawBox(const Matrix& matrix, const BoundingBox4& box, const Vector& colour, uint32_t) override
    {
        boxes.push_back({matrix, box, colour});
    }
};

TEST_F(EntitySetTest, SetMarkersStackAboveTheEntityInTheSetColours)
{
    RecordingDrawer drawer;
    gEntityManager.SetDebugDrawer(&drawer);
    // The scale is shared by all sets, so it is put back to 1 at the end.
    EntitySet::SetEditorHelperScale(0.5f);
    Entity* entity = Make();
    entity->SetLocalPosition(Vector(10, 0, 0, 1));
    entity->AddToSet("Red", true);
    entity->AddToSet("Blue", true);

    entity->DrawSetMarkers(0);
    // With this flag no markers are drawn, which is why two boxes are expected below and not four.
    entity->DrawSetMarkers(ENFORCEDRENDERING_NOSETMARKERS);

    // The unit box's top centre is (10, 1, 0); markers stand 2.4 apart above it.
    ASSERT_EQ(drawer.boxes.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        // The first marker stands at height 1 + 2.4 = 3.4, the second at 1 + 4.8 = 5.8.
        EXPECT_TRUE(VectorNear(drawer.boxes[i].matrix.v[3], Vector(10, 1 + 2.4f * float(i + 1), 0, 1)));
        EXPECT_TRUE(VectorNear(drawer.boxes[i].box.Max, Vector(0.6f, 0.6f, 0.6f, 1)));
        const EntitySet* set = gEntityManager.FindEntitySet(entity->GetSetName(i));
        EXPECT_TRUE(VectorNear(drawer.boxes[i].colour, set->GetColor().ToVector()));
    }
    EntitySet::SetEditorHelperScale(1.0f);
    // The drawer is a local of this test, so the manager's pointer to it is taken back before it
    // ends.
    gEntityManager.SetDebugDrawer(nullptr);
}

}  // namespace
