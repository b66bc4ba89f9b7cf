/*
 * Runs GameUpdateLists on real entities without a Game around it: tick lists, scheduled callbacks,
 * time-ordered multiplayer events and the replication lists. The fixture installs a script
 * recorder and a hand-set network clock, then installs the lists, so that scene calls such as
 * EnableTickCallback reach them. Tests queue work, set a clock where time matters, run one pass
 * and read the recorded calls and what is left in the lists. Entities may die or leave a list
 * while a pass runs, so several tests act from inside a script call.
 */
#include "Engine/loop/GameUpdateLists.h"
#include "Engine/composition/EngineSubsystems.h"
#include "Engine/loop/GameTimer.h"
#include "engine/scene/SceneTestSupport.h"
#include "net/MultiplayerService.h"
#include "scene/services/EntityScheduling.h"
#include "scene/services/EntityTicks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using scenetest::SceneTest;

// Records every script event and lets a test act inside one.
class RecordingScripts : public EntityScriptHooks {
public:
    std::vector<std::string> calls;
    // Runs inside the script call, which lets a test disable or destroy entities while the list is
    // still being walked.
    std::function<void(Entity*, const char*)> onCall;

    bool CallMethod(Entity* entity, const char* method) override
    {
        // Logged before onCall runs, so the entity's name is read while the entity is still alive,
        // even if the hook then destroys it.
        calls.push_back(std::string(entity->GetName() ? entity->GetName() : "?") + "." + method);
        if (onCall)
            onCall(entity, method);
        return true;
    }
    bool CallClassQuery(const char*, const char*, bool&) override { return false; }
    void ForgetEntity(Entity*) override {}
    void ExecuteString(const char* text) override { calls.push_back(std::string("run ") + text); }
    // Goes through CallMethod, so the script text is logged in the place of a method name and
    // onCall fires as well; ExecuteString does not trigger onCall.
    void RunScheduledScript(Entity* entity, const char* text) override { CallMethod(entity, text); }

    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }
};

// A network clock the test sets; authority and engine presence as chosen.
class ManualMultiplayer : public MultiplayerService {
public:
    // In microseconds, like the network step. It moves only when a test sets it, so which events
    // are due is exact.
    uint64_t clock = 0;
    bool engine = false;
    bool authority = true;
    int stepUpdates = 0;

    void CreateEngine() override {}
    void DeleteEngine() override {}
    bool HasEngine() const override { return engine; }
    bool IsMultiplayerGame() const override { return engine; }
    bool HasAuthority() const override { return authority; }
    void StepUpdate(float) override { ++stepUpdates; }
    void ProcessReceivedMessages() override {}
    void ResetFrameClock() override {}
    void AdvanceFrameClock() override {}
    uint64_t GetFrameClock() const override { return clock; }
    void StartServerRequests() override {}
    void StopServerRequests() override {}
};

class GameUpdateListsTest : public SceneTest {
protected:
    void SetUp() override
    {
        // The base sets up the scene first; TearDown undoes these steps in reverse order. The
        // previous multiplayer service is kept so that it can be put back.
        SceneTest::SetUp();
        gEntityManager.SetScriptHooks(&scripts_);
        savedMultiplayer_ = gSubsystems.multiplayer;
        gSubsystems.multiplayer = &multiplayer_;
        // clocks_[0] is the clock that the game scheduler reads; the scheduler test advances it by
        // hand.
        lists_.Install(nullptr, &frame_, &clocks_[0], &clocks_[1], &clocks_[2], &clocks_[3]);
    }
    void TearDown() override
    {
        // The lists, scripts and multiplayer service are members of this fixture, so the global
        // pointers to them must be withdrawn before it is destroyed.
        lists_.Uninstall();
        gSubsystems.multiplayer = savedMultiplayer_;
        gEntityManager.SetScriptHooks(nullptr);
        SceneTest::TearDown();
    }

    // A replicated entity (the multiplayer layer's mark) with a name.
    Entity* MakeReplicated(const char* name, Entity* parent = nullptr)
    {
        Entity* entity = Make(parent, name);
        entity->SetMultiplayerRole(ENTITYROLE_PROXY);
        return entity;
    }

    RecordingScripts scripts_;
    ManualMultiplayer multiplayer_;
    MultiplayerService* savedMultiplayer_ = nullptr;
    GameUpdateLists lists_;
    uint32_t frame_ = 0;
    GameTimer clocks_[4];
};

TEST_F(GameUpdateListsTest, EntityEnablingItsTickTwiceIsCalledOncePerStep)
{
    Entity* a = Make(nullptr, "A");
    EnableTickCallback(a);
    // The second call adds no second entry, so two passes give two calls and not four.
    EnableTickCallback(a);
    lists_.RunTickList();
    lists_.RunTickList();
    EXPECT_EQ(scripts_.Count("A.OnTick"), 2);
    EXPECT_EQ(lists_.GetTickList().Count(), 1);
}

TEST_F(GameUpdateListsTest, DisablingDuringItsOwnTickStopsFurtherCalls)
{
    Entity* a = Make(nullptr, "A");
    Entity* b = Make(nullptr, "B");
    EnableTickCallback(a);
    EnableTickCallback(b);
    scripts_.onCall = [a](Entity* entity, const char*) {
        if (entity == a)
            DisableTickCallback(a);
    };
    lists_.RunTickList();
    // The entry disappears at the end of the pass that disabled it.
    EXPECT_EQ(lists_.GetTickList().Count(), 1);
    // A was called in the first pass only and B in both, hence the counts 1 and 2.
    lists_.RunTickList();
    EXPECT_EQ(scripts_.Count("A.OnTick"), 1);
    EXPECT_EQ(scripts_.Count("B.OnTick"), 2);
}

TEST_F(GameUpdateListsTest, EntityDestroyedDuringThePassIsSkippedAndCompactedAway)
{
    Entity* a = Make(nullptr, "A");
    Entity* b = Make(nullptr, "B");
    Entity* c = Make(nullptr, "C");
    for (Entity* e : {a, b, c})
        EnableTickCallback(e);
    // A's tick destroys B, which has not had its turn yet.
    scripts_.onCall = [a, b](Entity* entity, const char*) {
        if (entity == a)
            b->Destroy();
    };
    lists_.RunTickList();
    // B's entry is still in the list when its turn comes, so the pass has to notice that the
    // entity is dead. The survivors keep their order.
    EXPECT_EQ(scripts_.calls, (std::vector<std::string>{"A.OnTick", "C.OnTick"}));
    ASSERT_EQ(lists_.GetTickList().Count(), 2);
    EXPECT_EQ(lists_.GetTickList().At(0), a);
    EXPECT_EQ(lists_.GetTickList().At(1), c);
}

TEST_F(GameUpdateListsTest, SmoothTickCallsTheSmoothEvent)
{
    Entity* a = Make(nullptr, "A");
    EnableTickCallback(a);
    // Both events share one list: the single EnableTickCallback above also covers the smooth pass,
    // which sends only its own event.
    lists_.RunSmoothTickList();
    EXPECT_EQ(scripts_.calls, (std::vector<std::string>{"A.OnSmoothTick"}));
}

TEST_F(GameUpdateListsTest, InstallHandsTheGameSideToTheSceneLibraryAndUninstallTakesItBack)
{
    EXPECT_EQ(gEntityManager.GetGameHooks(), &lists_);
    EXPECT_EQ(GetEntityTickHooks(), &lists_);
    EXPECT_EQ(GetGameEntityScheduler(), lists_.GetGameScheduler());
    EXPECT_NE(GetGameplayEntityScheduler(), nullptr);
    Entity* a = Make(nullptr, "A");
    EnableTickCallback(a);
    // TearDown calls Uninstall again after this, so a second call has to be accepted. The first
    // one also empties the tick list, though A is still alive.
    lists_.Uninstall();
    EXPECT_EQ(gEntityManager.GetGameHooks(), nullptr);
    EXPECT_EQ(GetEntityTickHooks(), nullptr);
    EXPECT_EQ(GetGameEntityScheduler(), nullptr);
    EXPECT_EQ(lists_.GetTickList().Count(), 0);
}

TEST_F(GameUpdateListsTest, GameSchedulerRunsCallsOnTheGameClock)
{
    Entity* a = Make(nullptr, "A");
    struct Recorder : EntityDelegate {
        // Points to a vector outside the delegate, so the results can be read without touching the
        // delegate once the entity has it.
        std::vector<uint32_t>* ids;
        void OnScheduledCallback(Entity*, uint32_t id) override { ids->push_back(id); }
    };
    std::vector<uint32_t> ids;
    auto* recorder = new Recorder;
    recorder->ids = &ids;
    a->SetDelegate(recorder);
    // Due after 0.1: the first tick brings the clock to about 0.067, too early, and the second to
    // about 0.133.
    ScheduleCallback(a, 5, 0.1f, SCRIPTCALL_GAMETIME);
    clocks_[0].Tick(1.0f / 15.0f);
    lists_.UpdateGameScheduler();
    EXPECT_TRUE(ids.empty());
    clocks_[0].Tick(1.0f / 15.0f);
    lists_.UpdateGameScheduler();
    EXPECT_EQ(ids, std::vector<uint32_t>{5});
}

TEST_F(GameUpdateListsTest, EqualTimeEventsKeepTheirInsertionOrder)
{
    Entity* a = MakeReplicated("A");
    Entity* b = MakeReplicated("B");
    Entity* c = MakeReplicated("C");
    Entity* d = MakeReplicated("D");
    lists_.InsertMultiplayerEntityEvent(500, MPENTITYEVENT_CREATED, a);
    lists_.InsertMultiplayerEntityEvent(500, MPENTITYEVENT_CREATED, b);
    // Inserted third but due earliest, so it moves to the front. Events at 500 go behind those
    // already there, which gives C, A, B, D.
    lists_.InsertMultiplayerEntityEvent(300, MPENTITYEVENT_CREATED, c);
    lists_.InsertMultiplayerEntityEvent(500, MPENTITYEVENT_CREATED, d);
    ASSERT_EQ(lists_.GetTimedEventCount(), 4);
    // True runs the whole queue whatever the clock says: it still stands at 0 here, before all
    // four events.
    lists_.ProcessMultiplayerEntityEvents(true);
    EXPECT_EQ(scripts_.calls, (std::vector<std::string>{"C.OnNetInit", "A.OnNetInit", "B.OnNetInit", "D.OnNetInit"}));
    EXPECT_EQ(lists_.GetTimedEventCount(), 0);
}

TEST_F(GameUpdateListsTest, FlushGivesPendingEventsOneTimeInArrivalOrder)
{
    Entity* a = MakeReplicated("A");
    Entity* b = MakeReplicated("B");
    lists_.InsertMultiplayerEntityEvent(700, MPENTITYEVENT_CREATED, a);
    lists_.QueueMultiplayerEntityEvent(MPENTITYEVENT_CREATED, b);
    // A may wait in the queue more than once; its events are not merged.
    lists_.QueueMultiplayerEntityEvent(MPENTITYEVENT_CREATED, a);
    EXPECT_EQ(lists_.GetPendingEventCount(), 2);
    // Both pending events get the time 700 and go behind the event already at 700, so the order
    // becomes A, B, A.
    lists_.FlushMultiplayerEntityEvents(700);
    EXPECT_EQ(lists_.GetPendingEventCount(), 0);
    ASSERT_EQ(lists_.GetTimedEventCount(), 3);
    EXPECT_EQ(lists_.GetTimedEvent(0).entity.Get(), a);
    EXPECT_EQ(lists_.GetTimedEvent(1).entity.Get(), b);
    EXPECT_EQ(lists_.GetTimedEvent(2).entity.Get(), a);
}

TEST_F(GameUpdateListsTest, FrameProcessingStopsAtEventsStillInTheFuture)
{
    Entity* a = MakeReplicated("A");
    Entity* b = MakeReplicated("B");
    lists_.InsertMultiplayerEntityEvent(100, MPENTITYEVENT_CREATED, a);
    lists_.InsertMultiplayerEntityEvent(101, MPENTITYEVENT_CREATED, b);
    // An event is due when its time equals the clock: 100 runs now and 101 waits for the next step
    // of the clock.
    multiplayer_.clock = 100;
    lists_.ProcessMultiplayerEntityEvents(false);
    EXPECT_EQ(scripts_.calls, (std::vector<std::string>{"A.OnNetInit"}));
    EXPECT_EQ(lists_.GetTimedEventCount(), 1);
    multiplayer_.clock = 101;
    lists_.ProcessMultiplayerEntityEvents(false);
    EXPECT_EQ(scripts_.Count("B.OnNetInit"), 1);
}

TEST_F(GameUpdateListsTest, CreatedEventClearsThePendingReplicationFlag)
{
    Entity* a = MakeReplicated("A");
    a->RaiseFlag(ENTITYFLAG_PENDINGREPLICATION, false);
    // Time 0 is already due, since the test clock starts at 0.
    lists_.InsertMultiplayerEntityEvent(0, MPENTITYEVENT_CREATED, a);
    lists_.ProcessMultiplayerEntityEvents(false);
    EXPECT_EQ(a->CheckFlag(ENTITYFLAG_PENDINGREPLICATION), 0u);
}

TEST_F(GameUpdateListsTest, DestroyedEventDestroysAndDropsTheMultiplayerIdAtInsertion)
{
    Entity* a = MakeReplicated("A");
    a->SetMultiplayerId(12);
    // Turns false once the entity is gone, so the entity's death can be checked without touching
    // freed memory.
    SafePointer<Entity> watch(a);
    lists_.InsertMultiplayerEntityEvent(50, MPENTITYEVENT_DESTROYED, a);
    // The id is dropped as soon as the event is inserted, while the entity itself lives until the
    // clock reaches 50.
    EXPECT_EQ(a->GetMultiplayerId(), NULL_ENTITY_MULTIPLAYER_ID);
    EXPECT_TRUE(watch);
    multiplayer_.clock = 50;
    lists_.ProcessMultiplayerEntityEvents(false);
    EXPECT_FALSE(watch);
}

TEST_F(GameUpdateListsTest, EventOfAnEntityAlreadyDeadIsDroppedWithoutACall)
{
    Entity* a = MakeReplicated("A");
    lists_.InsertMultiplayerEntityEvent(0, MPENTITYEVENT_CREATED, a);
    a->Destroy();
    // Forgets anything logged during the destruction, so that only calls made by the processing
    // could fail the test.
    scripts_.calls.clear();
    lists_.ProcessMultiplayerEntityEvents(false);
    EXPECT_TRUE(scripts_.calls.empty());
    EXPECT_EQ(lists_.GetTimedEventCount(), 0);
}

TEST_F(GameUpdateListsTest, TearingOffReachesReplicatedChildrenAndDropsLaterTearOffEvents)
{
    Entity* parent = MakeReplicated("P");
    Entity* child = MakeReplicated("C", parent);
    Entity* plain = Make(parent, "L");
    lists_.InsertMultiplayerEntityEvent(10, MPENTITYEVENT_TORNOFF, parent);
    lists_.InsertMultiplayerEntityEvent(90, MPENTITYEVENT_TORNOFF, parent);
    lists_.InsertMultiplayerEntityEvent(95, MPENTITYEVENT_CREATED, child);
    // Only the first event is due. Of the two that remain, the one at 90 goes with the tear-off
    // and the one at 95 stays.
    multiplayer_.clock = 10;
    lists_.ProcessMultiplayerEntityEvents(false);
    EXPECT_FALSE(parent->IsMultiplayerEntity());
    EXPECT_FALSE(child->IsMultiplayerEntity());
    EXPECT_FALSE(plain->IsMultiplayerEntity());
    // The later torn-off event of the parent went with the tear-off; the
    // child's own event stays (it is simply skipped when it falls due).
    ASSERT_EQ(lists_.GetTimedEventCount(), 1);
    EXPECT_EQ(lists_.GetTimedEvent(0).entity.Get(), child);
}

TEST_F(GameUpdateListsTest, ServiceConsumesAtMostTheFrameStepsUnlessFarBehind)
{
    // Table: network steps available, frame steps, steps consumed.
    struct Case {
        // The step is 66666 us. With 4 available and 1 frame step, one is taken and 3 * 66666 + 10
        // = 200008 us remain, enough to take the rest at once. With 2 available, 66676 us remain
        // and wait.
        uint64_t available;
        int steps;
        uint64_t consumed;
    } cases[] = {
        {2, 1, 1},  // two steps behind: only the frame's step
        {2, 5, 2},  // never more than the clock has
        {4, 1, 4},  // four behind: one, then three left (>= 199998 us) taken at once
        {3, 0, 0},  // no frame steps: nothing
    };
    for (const Case& c : cases) {
        uint64_t consumed = 1000;
        // The extra 10 us are less than a step and must stay unconsumed, so the expected value
        // contains whole steps only.
        multiplayer_.clock = consumed + c.available * GameUpdateLists::kNetworkStepMicroseconds + 10;
        // consumed is both input and output: the service reads how far the network time has been
        // used and moves it forward by whole steps.
        lists_.ServiceMultiplayer(c.steps, 0.0f, consumed);
        EXPECT_EQ(consumed, 1000 + c.consumed * GameUpdateLists::kNetworkStepMicroseconds)
            << c.available << " available, " << c.steps << " steps";
    }
}

TEST_F(GameUpdateListsTest, ServiceFlushesPendingEventsWithTheNetworkTime)
{
    Entity* a = MakeReplicated("A");
    lists_.QueueMultiplayerEntityEvent(MPENTITYEVENT_CREATED, a);
    uint64_t consumed = 0;
    multiplayer_.clock = GameUpdateLists::kNetworkStepMicroseconds;
    lists_.ServiceMultiplayer(1, 0.0f, consumed);
    // The event has its time but still waits in the timed queue: the service stamps pending events
    // and does not run them.
    ASSERT_EQ(lists_.GetTimedEventCount(), 1);
    EXPECT_EQ(lists_.GetTimedEvent(0).time, GameUpdateLists::kNetworkStepMicroseconds);
}

TEST_F(GameUpdateListsTest, ClientWithoutAuthorityQueuesNoSends)
{
    Entity* a = MakeReplicated("A");
    multiplayer_.engine = true;
    multiplayer_.authority = false;
    // Without authority the entity is still queued to receive updates; only the send entry is left
    // out.
    EXPECT_EQ(lists_.QueueEntityForReplication(a, true), a);
    EXPECT_EQ(lists_.GetReceiveList().Count(), 1);
    EXPECT_EQ(lists_.GetSendList().Count(), 0);
    multiplayer_.authority = true;
    lists_.QueueEntityForReplication(a, true);
    // The entity is queued a second time, yet the receive list still holds it once.
    EXPECT_EQ(lists_.GetReceiveList().Count(), 1);
    EXPECT_EQ(lists_.GetSendList().Count(), 1);
}

TEST_F(GameUpdateListsTest, ReceivePassDropsEntitiesThatNeedNoMoreUpdates)
{
    struct Updater : EntityReplicationUpdater {
        Entity* keep = nullptr;
        // The answer decides the entry's fate: true keeps the entity in the receive list, false
        // drops it after this pass.
        bool UpdateFromReplication(Entity* entity, uint64_t) override { return entity == keep; }
        void FlushReplicationChanges(Entity*, uint64_t, uint64_t) override {}
        bool HasPendingReplicationChanges(Entity*) override { return false; }
    } updater;
    Entity* a = MakeReplicated("A");
    Entity* b = MakeReplicated("B");
    updater.keep = b;
    lists_.SetReplicationUpdater(&updater);
    lists_.QueueEntityForReplication(a, false);
    lists_.QueueEntityForReplication(b, false);
    lists_.RunReplicationReceiveList();
    ASSERT_EQ(lists_.GetReceiveList().Count(), 1);
    EXPECT_EQ(lists_.GetReceiveList().At(0), b);
    // The updater lives on this test's stack, so the lists must let go of it before the function
    // returns.
    lists_.SetReplicationUpdater(nullptr);
}

TEST(WeakEntityListTest, CompactionKeepsTheOrderOfLiveEntries)
{
    scenetest::ConsoleCapture console;
    // This test has no fixture, so it prepares the sector grid itself before creating entities.
    gEntityManager.InitSectorGrid(BoundingBox4(Vector(-10, -10, -10, 1), Vector(10, 10, 10, 1)), 5.0f);
    EntityTemplate* entityTemplate = new EntityTemplate;
    // This reference keeps the template alive while entities use it; it is released only after
    // DestroyScene has removed them.
    entityTemplate->AddReference();
    Entity* e[4];
    for (Entity*& entity : e)
        entity = gEntityManager.CreateEntity(entityTemplate, nullptr, Matrix::ONE, 0, nullptr);
    WeakEntityList list;
    for (Entity* entity : e)
        list.Add(entity, false);
    // With false the list accepts an entity it already holds, so this makes a fifth entry.
    list.Add(e[0], false);
    list.Remove(e[0]);  // both of its entries
    e[2]->Destroy();
    // Removal and death leave their slots in place until Compact, so a pass can go on by index.
    // Two slots of e[0] and one of e[2] are empty here, and 5 - 3 = 2 entries remain afterwards.
    EXPECT_EQ(list.Count(), 5);
    list.Compact();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(0), e[1]);
    EXPECT_EQ(list.At(1), e[3]);
    gEntityManager.DestroyScene();
    entityTemplate->ReleaseReference();
}

}  // namespace
