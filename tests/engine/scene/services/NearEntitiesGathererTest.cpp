// The near-entities gatherer and the vicinity monitor over the sector grid of
// the scene fixture (200 x 200 around the origin, cells of 10).

#include "../SceneTestSupport.h"

#include "core/math/Matrix.h"
#include "scene/EntityManager.h"
#include "scene/services/NearEntitiesGatherer.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace scenetest;

namespace {

class NearEntitiesGathererTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        flag_ = Hold(new EntityTemplate);
        flag_->SetType(ENTITY_FLAG);
        trigger_ = Hold(new EntityTemplate);
        trigger_->SetType(ENTITY_TRIGGER);
    }
    Entity* Place(EntityTemplate* kind, const char* name, const Vector& position)
    {
        Entity* entity = MakeFrom(kind, nullptr, name);
        entity->SetLocalPosition(position);
        return entity;
    }
    static std::vector<std::string> Names(const NearEntitiesGatherer& gatherer)
    {
        std::vector<std::string> names;
        for (int i = 0; i < gatherer.GetEntitiesNumber(); ++i)
            names.push_back(gatherer.GetEntity(i) ? gatherer.GetEntity(i)->GetName() : "(dead)");
        std::sort(names.begin(), names.end());
        return names;
    }
    template <class Get>
    static std::vector<std::string> Names(int count, Get get)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(get(i)->GetName());
        std::sort(names.begin(), names.end());
        return names;
    }

    static constexpr uint32_t kFlags = 1u << ENTITY_FLAG;
    EntityTemplate* flag_ = nullptr;
    EntityTemplate* trigger_ = nullptr;
};

using NameList = std::vector<std::string>;

TEST_F(NearEntitiesGathererTest, EachVolumeTakesTheEntitiesOfTheMaskInsideIt)
{
    Place(flag_, "Origin", Vector(0, 0, 0, 1));
    Place(flag_, "East12", Vector(12, 0, 0, 1));
    Place(flag_, "High", Vector(3, 50, 3, 1));
    Place(flag_, "Far", Vector(60, 0, 60, 1));
    Place(trigger_, "Trigger", Vector(1, 0, 1, 1));
    // A wide flag lies in many cells and is taken once.
    Entity* wide = Place(flag_, "Wide", Vector(-5, 0, 0, 1));
    wide->SetLocalScale(Vector(30, 1, 30, 1));

    NearEntitiesGatherer gatherer;
    // The sphere measures in the x-z plane: the high flag is near.
    gatherer.Init(kFlags, Vector(0, 0, 0, 1), 10.0f);
    EXPECT_EQ(Names(gatherer), (NameList{"High", "Origin", "Wide"}));
    gatherer.Init(kFlags, Vector(0, 0, 0, 1), 12.0f);
    EXPECT_EQ(Names(gatherer), (NameList{"East12", "High", "Origin", "Wide"}));
    // The box forms test y too.
    gatherer.Init(kFlags, BoundingBox4(Vector(-20, -1, -20, 1), Vector(20, 1, 20, 1)));
    EXPECT_EQ(Names(gatherer), (NameList{"East12", "Origin", "Wide"}));
    gatherer.Init(kFlags, Vector(60, 0, 60, 1), BoundingBox4(Vector(-1, -1, -1, 1), Vector(1, 1, 1, 1)));
    EXPECT_EQ(Names(gatherer), (NameList{"Far"}));
    // An oriented box turned 45 degrees around y, half sizes 2 along its axes.
    const float h = 1.41421356f;
    OBBox4 turned;
    turned.Center = Vector(12, 0, 0, 1);
    turned.Extent[0] = Vector(h, 0, h, 0);
    turned.Extent[1] = Vector(0, 2, 0, 0);
    turned.Extent[2] = Vector(-h, 0, h, 0);
    gatherer.Init(kFlags, turned);
    EXPECT_EQ(Names(gatherer), (NameList{"East12"}));
    // Both kinds through two mask bits; nothing for a mask of no kind.
    gatherer.Init(kFlags | (1u << ENTITY_TRIGGER), Vector(0, 0, 0, 1), 3.0f);
    EXPECT_EQ(Names(gatherer), (NameList{"Origin", "Trigger"}));
    gatherer.Init(1u << ENTITY_MESH, Vector(0, 0, 0, 1), 100.0f);
    EXPECT_EQ(gatherer.GetEntitiesNumber(), 0);
}

TEST_F(NearEntitiesGathererTest, QueriesOutsideTheGridScanItsBorderCells)
{
    Place(flag_, "Corner", Vector(98, 0, 98, 1));
    NearEntitiesGatherer gatherer;
    gatherer.Init(kFlags, Vector(104, 0, 104, 1), 10.0f);
    EXPECT_EQ(Names(gatherer), (NameList{"Corner"}));
    gatherer.Init(kFlags, Vector(500, 0, 500, 1), 10.0f);
    EXPECT_EQ(gatherer.GetEntitiesNumber(), 0);
}

TEST_F(NearEntitiesGathererTest, AGatheredEntityThatDiesReadsAsNull)
{
    Place(flag_, "A", Vector(0, 0, 0, 1));
    Entity* b = Place(flag_, "B", Vector(1, 0, 0, 1));
    NearEntitiesGatherer gatherer;
    gatherer.Init(kFlags, Vector(0, 0, 0, 1), 5.0f);
    ASSERT_EQ(gatherer.GetEntitiesNumber(), 2);
    gEntityManager.DestroyEntity(b);
    EXPECT_EQ(Names(gatherer), (NameList{"(dead)", "A"}));
    EXPECT_EQ(gatherer.GetEntity(2), nullptr);
    EXPECT_EQ(gatherer.GetEntity(-1), nullptr);
}

TEST_F(NearEntitiesGathererTest, PointInEntityBoxesUsesEachEntitysOwnBox)
{
    Entity* big = Place(flag_, "Big", Vector(0, 0, 0, 1));
    big->SetLocalBoundingBox(BoundingBox4(Vector(-4, -4, -4, 1), Vector(4, 4, 4, 1)));
    Place(flag_, "Small", Vector(2, 0, 0, 1));  // the unit cube around (2, 0, 0)
    NearEntitiesGatherer gatherer;
    gatherer.InitPointInEntityBoxes(kFlags, Vector(3, 0, 0, 1));
    EXPECT_EQ(Names(gatherer), (NameList{"Big", "Small"}));
    gatherer.InitPointInEntityBoxes(kFlags, Vector(-3, 0, 0, 1));
    EXPECT_EQ(Names(gatherer), (NameList{"Big"}));
}

TEST_F(NearEntitiesGathererTest, TheMonitorReportsWhatCameNearAndWentFar)
{
    Entity* a = Place(flag_, "A", Vector(0, 0, 0, 1));
    Entity* b = Place(flag_, "B", Vector(30, 0, 0, 1));
    Place(flag_, "C", Vector(-50, 0, 0, 1));
    EntitiesVicinityMonitor monitor;
    monitor.Init(kFlags);
    monitor.AddTestPosition(Vector(0, 0, 0, 1), 5.0f);
    monitor.AddTestPosition(Vector(30, 0, 0, 1), 5.0f);
    auto nearNames = [&] {
        return Names(monitor.GetEntitiesChangedToNearNumber(),
                     [&](int i) { return monitor.GetEntityChangedToNear(i); });
    };
    auto farNames = [&] {
        return Names(monitor.GetEntitiesChangedToFarNumber(), [&](int i) { return monitor.GetEntityChangedToFar(i); });
    };

    monitor.CalculateEntitiesVicinityChange();
    EXPECT_EQ(nearNames(), (NameList{"A", "B"}));
    EXPECT_EQ(farNames(), NameList{});
    // Nothing moved: nothing changed.
    monitor.CalculateEntitiesVicinityChange();
    EXPECT_EQ(nearNames(), NameList{});
    EXPECT_EQ(farNames(), NameList{});
    // A leaves, the far one comes, B stays.
    a->SetLocalPosition(Vector(0, 0, 40, 1));
    Entity* c = gEntityManager.FindEntityByName("C");
    c->SetLocalPosition(Vector(2, 0, 1, 1));
    monitor.CalculateEntitiesVicinityChange();
    EXPECT_EQ(nearNames(), (NameList{"C"}));
    EXPECT_EQ(farNames(), (NameList{"A"}));
    // A near entity that dies is not reported as gone far.
    gEntityManager.DestroyEntity(b);
    monitor.CalculateEntitiesVicinityChange();
    EXPECT_EQ(farNames(), NameList{});
    // Init forgets what was near: what is near now comes near again.
    monitor.Init(kFlags);
    monitor.AddTestPosition(Vector(0, 0, 0, 1), 5.0f);
    monitor.CalculateEntitiesVicinityChange();
    EXPECT_EQ(nearNames(), (NameList{"C"}));
    EntitiesVicinityMonitor empty;
    empty.Init(kFlags);
    empty.CalculateEntitiesVicinityChange();
    EXPECT_EQ(empty.GetEntitiesChangedToNearNumber(), 0);
    monitor.Init(kFlags);
    EXPECT_EQ(monitor.GetEntitiesChangedToNearNumber(), 0);
}

// The sets of the monitor and the gatherer hold one bit per entity id: an id
// past the range is never written and never reads as marked.
TEST(EntitySeenSetTest, IdsPastTheEntityRangeAreNeverWritten)
{
    struct Guarded {
        EntitySeenSet set;
        uint32_t after[4] = {};
    } guarded;
    guarded.set.Clear();
    for (uint32_t id : {uint32_t(kMaxEntities), uint32_t(kMaxEntities) + 31, 0xFFFFFFFFu}) {
        EXPECT_TRUE(guarded.set.Mark(id)) << id;
        EXPECT_TRUE(guarded.set.Mark(id)) << id;
        EXPECT_FALSE(guarded.set.IsMarked(id)) << id;
    }
    EXPECT_EQ(guarded.after[0] | guarded.after[1] | guarded.after[2] | guarded.after[3], 0u);
    EXPECT_TRUE(guarded.set.Mark(uint32_t(kMaxEntities) - 1));
    EXPECT_FALSE(guarded.set.Mark(uint32_t(kMaxEntities) - 1));
    EXPECT_TRUE(guarded.set.IsMarked(uint32_t(kMaxEntities) - 1));
}

}  // namespace
