/*
 * Moves entities through trigger volumes and checks which enter and exit events are raised, and in
 * what order. Each trigger gets a RecordingDelegate that writes its events as text through gEvents
 * into the fixture's list. Movement is only evaluated when Step runs the pending tracking, while
 * deactivating or destroying something reports its exits at once. Tests of those immediate events
 * therefore clear the list themselves and read it without a Step.
 */
#include "SceneFileTestSupport.h"

#include "scene/EntityManager.h"
#include "scene/TriggerEntity.h"
#include "scene/TriggerTracking.h"

#include <algorithm>
#include <functional>

using namespace scenetest;

namespace {

// Every event of every trigger, in order: "+Area:Mover" / "-Area:Mover".
std::vector<std::string>* gEvents = nullptr;

// The delegates hold no state and write through the global pointer, so any number of them can
// share one list.
class RecordingDelegate : public TriggerEventDelegate {
public:
    void OnTriggerEnter(TriggerEntity* trigger, Entity* entity) override { Record('+', trigger, entity); }
    void OnTriggerExit(TriggerEntity* trigger, Entity* entity) override { Record('-', trigger, entity); }

private:
    static void Record(char sign, TriggerEntity* trigger, Entity* entity)
    {
        // The pointer is null outside a running test, and events raised then are dropped.
        if (gEvents)
            gEvents->push_back(std::string(1, sign) + trigger->GetName() + ":" + entity->GetName());
    }
};

class TriggerTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        gEvents = &events_;
        TriggerTracking::Enable();
        box_ = Hold(new TriggerTemplate);
        // The box reaches 5 to each side of the trigger and from its foot up to 4. A trigger at x
        // = -4 thus covers -9 to 1.
        box_->SetStaticBoundingBox(BoundingBox4(Vector(-5, 0, -5, 1), Vector(5, 4, 5, 1)));
        sphere_ = Hold(new TriggerTemplate);
        sphere_->SetShape(TRIGGERSHAPE_SPHERE);
        mover_ = Hold(new EntityTemplate);
        mover_->SetStaticBoundingBox(BoundingBox4(Vector(-0.5f, 0, -0.5f, 1), Vector(0.5f, 1, 0.5f, 1)));
        SetTemplateProperty(*mover_, "Activates triggers", true);
    }
    void TearDown() override
    {
        // Tracking stops first and recording next, so exits raised while the base class destroys
        // the scene cannot reach the list.
        TriggerTracking::Shutdown();
        gEvents = nullptr;
        SceneTest::TearDown();
    }
    TriggerEntity* MakeTrigger(TriggerTemplate* kind, const char* name, const Vector& position,
                               Entity* parent = nullptr)
    {
        // The cast relies on a TriggerTemplate creating TriggerEntity objects. The position set
        // next is local, so for a child trigger it is relative to its parent.
        auto* trigger = static_cast<TriggerEntity*>(MakeFrom(kind, parent, name));
        trigger->SetLocalPosition(position);
        // Each trigger needs a delegate of its own, because the delegate goes when its trigger
        // goes.
        trigger->SetDelegate(new RecordingDelegate);
        return trigger;
    }
    // A tracked entity, initialised as the running game does.
    Entity* MakeMover(const char* name, const Vector& position)
    {
        Entity* mover = MakeFrom(mover_, nullptr, nullptr);
        // The position is set before initialisation finishes, so the mover does not begin at the
        // origin, inside a trigger. The name must be there before the next Step because Record
        // reads it.
        mover->SetLocalPosition(position);
        gEntityManager.FinishEntityInit(mover);
        mover->SetName(name);
        return mover;
    }
    // One logic step's trigger update; answers the events it raised.
    std::vector<std::string> Step()
    {
        // Clearing first leaves only this step's events. The list is returned as a copy, so a
        // result stays valid when a later step clears it again.
        events_.clear();
        TriggerTracking::ProcessPending();
        return events_;
    }

    std::vector<std::string> events_;
    TriggerTemplate* box_ = nullptr;
    TriggerTemplate* sphere_ = nullptr;
    EntityTemplate* mover_ = nullptr;
};

using Events = std::vector<std::string>;

TEST_F(TriggerTest, ScriptedMoverEntersAndExitsInOrder)
{
    MakeTrigger(box_, "West", Vector(-4, 0, 0, 1));
    MakeTrigger(box_, "East", Vector(4, 0, 0, 1));
    Entity* mover = MakeMover("Mover", Vector(-30, 0, 0, 1));
    // The route: outside, in West only, in both, in East only, outside.
    struct Move {
        float x;
        Events expected;
    };
    // West covers x from -9 to 1 and East from -1 to 9, so they overlap around 0. Each row expects
    // only the change from the row before: at 7 the mover has left West and is still in East,
    // which gives a single exit.
    const Move route[] = {
        {-30.0f, {}},
        {-7.0f, {"+West:Mover"}},
        {-6.0f, {}},  // moving inside West raises nothing
        {0.0f, {"+East:Mover"}},
        {7.0f, {"-West:Mover"}},
        {30.0f, {"-East:Mover"}},
        {0.0f, {"+West:Mover", "+East:Mover"}},
    };
    for (const Move& move : route) {
        mover->SetLocalPosition(Vector(move.x, 0, 0, 1));
        // Enters within one step follow the cells' order, which for two
        // triggers in the same cells is their addresses' order.
        Events events = Step();
        // Descending text order puts "+West" before "+East", as the table lists them, and would
        // put exits before enters because '-' sorts after '+'.
        std::sort(events.begin(), events.end(), std::greater<std::string>());
        EXPECT_EQ(events, move.expected) << "at x = " << move.x;
    }
    // Jumping from one trigger into the other in one step: the exit comes first.
    mover->SetLocalPosition(Vector(-7, 0, 0, 1));
    // This step leaves the mover in West only; its events are not of interest. The jump after it
    // is compared unsorted, since the order is the point there.
    Step();
    mover->SetLocalPosition(Vector(7, 0, 0, 1));
    EXPECT_EQ(Step(), (Events{"-West:Mover", "+East:Mover"}));
}

TEST_F(TriggerTest, TriggerMadeOfTwoPartsReportsOnceThroughItsTop)
{
    TriggerEntity* area = MakeTrigger(box_, "Area", Vector(0, 0, 100, 1));  // its own volume is far away
    // The parts are placed relative to Area at z = 100, so z = -100 brings them to 0 in the world.
    // Left then covers x from -9 to 1 and Right from -1 to 9, while Area's own box stays at z 95
    // to 105.
    TriggerEntity* left = MakeTrigger(box_, "Left", Vector(-4, 0, -100, 1), area);
    TriggerEntity* right = MakeTrigger(box_, "Right", Vector(4, 0, -100, 1), area);
    ASSERT_EQ(left->GetTopMostTrigger(), area);
    Entity* mover = MakeMover("Mover", Vector(-7, 0, 0, 1));
    EXPECT_EQ(Step(), (Events{"+Area:Mover"}));
    mover->SetLocalPosition(Vector(0, 0, 0, 1));  // in both parts
    EXPECT_EQ(Step(), Events{});
    // The top trigger counts how many parts hold the mover. The count goes 1, 2, 1, 0 along the
    // route, and events come only when it leaves or returns to 0.
    EXPECT_EQ(area->GetInsideCount(mover), 2u);
    mover->SetLocalPosition(Vector(7, 0, 0, 1));  // right only
    EXPECT_EQ(Step(), Events{});
    mover->SetLocalPosition(Vector(30, 0, 0, 1));
    EXPECT_EQ(Step(), (Events{"-Area:Mover"}));
    EXPECT_EQ(area->GetInsideCount(mover), 0u);
    (void)right;
}

TEST_F(TriggerTest, DeactivatingATriggerHeldThroughTwoPartsClearsItWithOneExit)
{
    TriggerEntity* area = MakeTrigger(box_, "Area", Vector(0, 0, 100, 1));
    TriggerEntity* left = MakeTrigger(box_, "Left", Vector(-4, 0, -100, 1), area);
    TriggerEntity* right = MakeTrigger(box_, "Right", Vector(4, 0, -100, 1), area);
    Entity* mover = MakeMover("Mover", Vector(0, 0, 0, 1));
    EXPECT_EQ(Step(), (Events{"+Area:Mover"}));
    ASSERT_EQ(area->GetInsideCount(mover), 2u);

    events_.clear();
    // No Step follows: the exit is raised inside Activate. Both parts' holds are removed, but they
    // add up to one exit.
    area->Activate(false);
    EXPECT_EQ(events_, (Events{"-Area:Mover"}));
    EXPECT_TRUE(area->GetInsideList().IsEmpty());
    EXPECT_TRUE(left->GetInsideList().IsEmpty());
    EXPECT_TRUE(right->GetInsideList().IsEmpty());
    // The relation is kept on both sides, so the mover's own list has to be emptied as well as the
    // triggers' lists.
    EXPECT_TRUE(mover->GetTriggerTracking()->GetTriggers().IsEmpty());
    // Its parts stay active, but an inactive trigger never reports.
    mover->SetLocalPosition(Vector(1, 0, 0, 1));
    EXPECT_EQ(Step(), Events{});
    // Active again: the entity inside is reported in the next step.
    area->Activate(true);
    EXPECT_EQ(Step(), (Events{"+Area:Mover"}));
    // At x = 1 the mover stands on Left's edge (-4 + 5) and well inside Right, so a count of 2
    // shows that the edge position still counts.
    EXPECT_EQ(area->GetInsideCount(mover), 2u);
}

TEST_F(TriggerTest, DeactivationExitsEntitiesInDescendingAddressOrder)
{
    TriggerEntity* area = MakeTrigger(box_, "Area", Vector(0, 0, 0, 1));
    Entity* a = MakeMover("A", Vector(-1, 0, 0, 1));
    Entity* b = MakeMover("B", Vector(1, 0, 0, 1));
    Step();
    events_.clear();
    area->Activate(false);
    // std::less gives a total order for pointers to unrelated objects, which a plain < does not
    // promise. The entity with the higher address is expected to leave first.
    const std::string first = std::less<Entity*>()(a, b) ? "-Area:B" : "-Area:A";
    const std::string second = first == "-Area:B" ? "-Area:A" : "-Area:B";
    EXPECT_EQ(events_, (Events{first, second}));
    area->Activate(true);
    EXPECT_EQ(Step().size(), 2u);
}

TEST_F(TriggerTest, DestroyingEitherSideReportsTheExit)
{
    TriggerEntity* area = MakeTrigger(box_, "Area", Vector(0, 0, 0, 1));
    Entity* mover = MakeMover("Mover", Vector(0, 0, 0, 1));
    Entity* other = MakeMover("Other", Vector(1, 0, 0, 1));
    Step();
    events_.clear();
    // The exit is raised during Destroy, while the mover's name can still be read for the record.
    mover->Destroy();
    EXPECT_EQ(events_, (Events{"-Area:Mover"}));
    events_.clear();
    // The delegate goes with the trigger, after the exits it reported.
    area->Destroy();
    EXPECT_EQ(events_, (Events{"-Area:Other"}));
    // The surviving mover must not keep an entry for the destroyed trigger.
    EXPECT_TRUE(other->GetTriggerTracking()->GetTriggers().IsEmpty());
}

TEST_F(TriggerTest, ContainmentByShapeAndMode)
{
    // Position is the mover's, with the trigger at the origin. Radius is passed to the tracking
    // and matters for the mode that uses one.
    struct Case {
        uint32_t shape;
        uint32_t mode;
        Vector position;
        float radius;
        bool inside;
    };
    // Box: the local box (-5, 0, -5)..(5, 4, 5); sphere: radius 1 at the
    // trigger, scaled by 2 here. The mover's box is 1 x 1 x 1 standing on its
    // position.
    const Case cases[] = {
        {TRIGGERSHAPE_BOX, TRIGGERMODE_POSITION_INSIDE, Vector(4.9f, 0, 0, 1), 0, true},
        {TRIGGERSHAPE_BOX, TRIGGERMODE_POSITION_INSIDE, Vector(5.2f, 0, 0, 1), 0, false},
        {TRIGGERSHAPE_BOX, TRIGGERMODE_WHOLE_ENTITY_INSIDE, Vector(4.6f, 0, 0, 1), 0, false},
        {TRIGGERSHAPE_BOX, TRIGGERMODE_WHOLE_ENTITY_INSIDE, Vector(4.4f, 0, 0, 1), 0, true},
        {TRIGGERSHAPE_BOX, TRIGGERMODE_JUST_TOUCH, Vector(5.4f, 0, 0, 1), 0, true},
        {TRIGGERSHAPE_BOX, TRIGGERMODE_JUST_TOUCH, Vector(5.6f, 0, 0, 1), 0, false},
        {TRIGGERSHAPE_BOX, TRIGGERMODE_POSITION_WITH_RADIUS, Vector(7.0f, 1, 0, 1), 2.5f, true},
        {TRIGGERSHAPE_BOX, TRIGGERMODE_POSITION_WITH_RADIUS, Vector(7.0f, 1, 0, 1), 1.5f, false},
        // An entity exactly on the sphere's surface (squared length 1) is inside.
        {TRIGGERSHAPE_SPHERE, TRIGGERMODE_POSITION_INSIDE, Vector(2.0f, 0, 0, 1), 0, true},
        {TRIGGERSHAPE_SPHERE, TRIGGERMODE_POSITION_INSIDE, Vector(2.1f, 0, 0, 1), 0, false},
        // Radius 0 behaves like "Position inside".
        {TRIGGERSHAPE_SPHERE, TRIGGERMODE_POSITION_WITH_RADIUS, Vector(2.0f, 0, 0, 1), 0, true},
        {TRIGGERSHAPE_SPHERE, TRIGGERMODE_POSITION_WITH_RADIUS, Vector(2.1f, 0, 0, 1), 0, false},
        {TRIGGERSHAPE_SPHERE, TRIGGERMODE_POSITION_WITH_RADIUS, Vector(2.9f, 0, 0, 1), 1.0f, true},
        {TRIGGERSHAPE_SPHERE, TRIGGERMODE_JUST_TOUCH, Vector(2.4f, 0, 0, 1), 0, true},
        {TRIGGERSHAPE_SPHERE, TRIGGERMODE_WHOLE_ENTITY_INSIDE, Vector(0, 0, 0, 1), 0, true},
        {TRIGGERSHAPE_SPHERE, TRIGGERMODE_WHOLE_ENTITY_INSIDE, Vector(1.5f, 0, 0, 1), 0, false},
    };
    // Whole entity in the box: 4.4 + 0.5 = 4.9 fits within 5, 4.6 + 0.5 = 5.1 does not. Touching:
    // 5.4 - 0.5 = 4.9 still reaches in, 5.6 - 0.5 = 5.1 does not. With a radius, x = 7 is 2 away
    // from the box, so 2.5 reaches it and 1.5 falls short. For the sphere, 2.9 is 0.9 beyond its
    // scaled radius of 2, within reach of 1.
    for (const Case& c : cases) {
        // Shape and mode belong to the template, so each case gets its own.
        auto* kind = Hold(new TriggerTemplate);
        kind->SetStaticBoundingBox(box_->GetStaticBoundingBox());
        kind->SetShape(c.shape);
        kind->SetMode(c.mode);
        TriggerEntity* trigger = MakeTrigger(kind, "T", Vector(0, 0, 0, 1));
        if (c.shape == TRIGGERSHAPE_SPHERE)
            trigger->SetLocalScale(Vector(2, 2, 2, 1));
        Entity* mover = MakeMover("M", c.position);
        TriggerTracking::SetRadiusForTrigger(mover, c.radius);
        // Asks the trigger directly, without a Step, so only the geometry is checked and no events
        // are involved.
        EXPECT_EQ(trigger->IsInside(mover), c.inside)
            << "shape " << c.shape << " mode " << c.mode << " at " << c.position.ToString() << " r " << c.radius;
        // Both entities go before the next case, so no earlier trigger or mover remains at the
        // same place.
        mover->Destroy();
        trigger->Destroy();
    }
}

}  // namespace
