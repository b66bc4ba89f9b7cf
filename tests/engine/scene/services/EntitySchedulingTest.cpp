/*
 * Checks delayed calls, either callbacks with an id or pieces of script text, that wait in a
 * ScriptScheduler until Update is given a time at or past their due time. Due times come from the
 * scheduler's own clock at the moment of scheduling, so tests set that clock first and then pass
 * the update time explicitly. Free functions choose by flags between the engine's scheduler and
 * two game schedulers that exist only while registered. Delegates, entity subclasses and script
 * hooks record what ran. The engine scheduler and the registration are global, so the fixture
 * resets both after each test.
 */
#include "scene/services/EntityScheduling.h"
#include "ServicesTestSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

using scenetest::ConsoleCapture;
using scenetest::SceneTest;
using servicestest::ManualClocks;

// Records the callbacks an entity receives.
class CallbackRecorder : public EntityDelegate {
public:
    // The list belongs to the test and has to outlive the use of this delegate.
    explicit CallbackRecorder(std::vector<uint32_t>* ids) : ids_(ids) {}
    void OnScheduledCallback(Entity*, uint32_t id) override { ids_->push_back(id); }

private:
    std::vector<uint32_t>* ids_;
};

class SchedulingTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        entity_ = Make(nullptr, "E");
        entity_->SetDelegate(new CallbackRecorder(&ids_));
    }
    void TearDown() override
    {
        // Tests register schedulers that are their own local variables and are gone by now, so the
        // global pointers must be cleared before anything follows them.
        SetGameEntitySchedulers(nullptr, nullptr);
        // The engine's scheduler outlives the test. Calls left in it would spoil the pending
        // counts that later tests expect.
        GetEngineEntityScheduler().Clear();
        SceneTest::TearDown();
    }

    ManualClocks clocks_;
    Entity* entity_ = nullptr;
    std::vector<uint32_t> ids_;
};

TEST_F(SchedulingTest, GameplayTimeOutsideAGameLogsAndSchedulesNothing)
{
    ConsoleCapture console;
    ScheduleScriptCall(entity_, "Boom", 1.0f, SCRIPTCALL_GAMEPLAYTIME);
    ScheduleCallback(entity_, 7, 1.0f, SCRIPTCALL_GAMETIME);
    EXPECT_TRUE(console.Contains("Cannot schedule script [Boom] because the game is not active"));
    EXPECT_TRUE(console.Contains("Cannot schedule callback [7] because the game is not active"));
    // A refused call must not fall back to the engine's scheduler, which runs on a different
    // clock.
    EXPECT_EQ(GetEngineEntityScheduler().GetPendingCount(), 0);
}

TEST_F(SchedulingTest, SystemTimeAlwaysSchedules)
{
    ScheduleCallback(entity_, 3, 0.5f, SCRIPTCALL_SYSTEMTIME);
    EXPECT_EQ(GetEngineEntityScheduler().GetPendingCount(), 1);
    clocks_.Set(ENTITYCLOCK_SYSTEM, 0.5);
    // Scheduled at 0 with delay 0.5 and updated at exactly 0.5: a call is due at its time, not
    // only after it.
    GetEngineEntityScheduler().Update(clocks_.times[ENTITYCLOCK_SYSTEM]);
    EXPECT_EQ(ids_, std::vector<uint32_t>{3});
}

TEST_F(SchedulingTest, FlagsChooseTheScheduler)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    ScriptScheduler gameplay(ENTITYCLOCK_GAMEPLAY);
    // Both clock bits together count as neither, which leaves the game scheduler. The repeat bit
    // has no say in the choice.
    SetGameEntitySchedulers(&game, &gameplay);
    // Table: flags -> the scheduler that takes the call (4 gameplay, 8 system, 0 and 12 game).
    struct Case {
        uint32_t flags;
        ScriptScheduler* expected;
    } cases[] = {
        {SCRIPTCALL_GAMETIME, &game},
        {SCRIPTCALL_GAMEPLAYTIME, &gameplay},
        {SCRIPTCALL_SYSTEMTIME, &GetEngineEntityScheduler()},
        {SCRIPTCALL_GAMEPLAYTIME | SCRIPTCALL_SYSTEMTIME, &game},
        {SCRIPTCALL_REPEAT | SCRIPTCALL_GAMEPLAYTIME, &gameplay},
    };
    for (const Case& c : cases) {
        // Cases share schedulers and no call is run in between, so each case checks for one more
        // than before.
        const int before = c.expected->GetPendingCount();
        ScheduleCallback(entity_, 1, 1.0f, c.flags);
        EXPECT_EQ(c.expected->GetPendingCount(), before + 1) << "flags " << c.flags;
    }
}

TEST_F(SchedulingTest, CallsRunAtTheirTimeOnTheSchedulersClockInOrder)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    clocks_.Set(ENTITYCLOCK_GAME, 10.0);
    // With the clock at 10 the calls are due at 10.2, 10.1 and 10.2. Id 1 therefore runs first,
    // and 2 precedes 3 because it was scheduled earlier.
    game.ScheduleCallback(entity_, 2, 0.2f, 0);
    game.ScheduleCallback(entity_, 1, 0.1f, 0);
    game.ScheduleCallback(entity_, 3, 0.2f, 0);
    game.Update(Time::FromSeconds(10.05));
    EXPECT_TRUE(ids_.empty());
    game.Update(Time::FromSeconds(10.3));
    EXPECT_EQ(ids_, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(game.GetPendingCount(), 0);
}

TEST_F(SchedulingTest, RepeatingCallRunsUntilCancelled)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    game.ScheduleCallback(entity_, 4, 1.0f, SCRIPTCALL_REPEAT);
    // Each update runs the call once and makes it due again one second later, just in time for the
    // next round.
    for (int second = 1; second <= 3; ++second)
        game.Update(Time::FromSeconds(second));
    EXPECT_EQ(ids_.size(), 3u);
    game.CancelCallback(entity_, 4);
    game.Update(Time::FromSeconds(4.0));
    EXPECT_EQ(ids_.size(), 3u);
}

// A call that schedules itself again with delay 0 (an SFX polling for its
// bounds) runs once per update, not forever within one.
class ReschedulingEntity : public Entity {
public:
    // Has to be set before the first callback, which uses it without a check.
    ScriptScheduler* scheduler = nullptr;
    int calls = 0;
    void OnScheduledCallback(uint32_t id) override
    {
        ++calls;
        // Adds to the scheduler while its Update is still running, with a due time that has
        // already come. An Update that went on until nothing was due would never return.
        scheduler->ScheduleCallback(this, id, 0.0f, 0);
    }
};

class ReschedulingTemplate : public EntityTemplate {
public:
    Entity* CreateEntityInstance() override { return new ReschedulingEntity; }
};

TEST_F(SchedulingTest, ZeroDelayRescheduleRunsOncePerUpdate)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    auto* entity = static_cast<ReschedulingEntity*>(MakeFrom(Hold(new ReschedulingTemplate)));
    entity->scheduler = &game;
    game.ScheduleCallback(entity, 4, 0.0f, 0);
    game.Update(Time(0));
    game.Update(Time(0));
    // One run for each update, although the clock did not move between them.
    EXPECT_EQ(entity->calls, 2);
}

TEST_F(SchedulingTest, CallOfADestroyedEntityIsDropped)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    Entity* other = Make(nullptr, "O");
    std::vector<uint32_t> otherIds;
    other->SetDelegate(new CallbackRecorder(&otherIds));
    // Scheduled ahead of the call for entity_, so the test also shows that dropping a dead
    // entity's call does not hold up those behind it.
    game.ScheduleCallback(other, 9, 0.0f, 0);
    game.ScheduleCallback(entity_, 8, 0.0f, 0);
    other->Destroy();
    game.Update(Time(1));
    EXPECT_TRUE(otherIds.empty());
    EXPECT_EQ(ids_, std::vector<uint32_t>{8});
}

TEST_F(SchedulingTest, DeleteCallbacksReachesEveryExistingScheduler)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    ScriptScheduler gameplay(ENTITYCLOCK_GAMEPLAY);
    SetGameEntitySchedulers(&game, &gameplay);
    ScheduleCallback(entity_, 5, 1.0f, SCRIPTCALL_GAMETIME);
    ScheduleCallback(entity_, 5, 1.0f, SCRIPTCALL_GAMEPLAYTIME);
    ScheduleCallback(entity_, 5, 1.0f, SCRIPTCALL_SYSTEMTIME);
    ScheduleCallback(entity_, 6, 1.0f, SCRIPTCALL_GAMETIME);
    // Both entity and id have to match: the three calls with id 5 go, one from each scheduler, and
    // id 6 stays in the game scheduler.
    DeleteCallbacks(entity_, 5);
    EXPECT_EQ(game.GetPendingCount(), 1);
    EXPECT_EQ(gameplay.GetPendingCount(), 0);
    EXPECT_EQ(GetEngineEntityScheduler().GetPendingCount(), 0);
}

// Records the script text the schedulers hand to the script layer.
class RecordingScripts : public EntityScriptHooks {
public:
    std::vector<std::string> runs;
    bool CallMethod(Entity*, const char*) override { return true; }
    bool CallClassQuery(const char*, const char*, bool&) override { return false; }
    void ForgetEntity(Entity*) override {}
    // The prefix tells text run globally from text run for an entity, which is recorded with the
    // entity's name instead.
    void ExecuteString(const char* text) override { runs.push_back(std::string("global ") + text); }
    void RunScheduledScript(Entity* entity, const char* text) override
    {
        runs.push_back(std::string(entity->GetName()) + " " + text);
    }
};

class ScriptTextTest : public SchedulingTest {
protected:
    void SetUp() override
    {
        SchedulingTest::SetUp();
        gEntityManager.SetScriptHooks(&scripts_);
    }
    void TearDown() override
    {
        // Unhooked before the base class tears the scene down, so that no script call reaches
        // scripts_ during it.
        gEntityManager.SetScriptHooks(nullptr);
        SchedulingTest::TearDown();
    }
    RecordingScripts scripts_;
};

TEST_F(ScriptTextTest, TextRunsAtItsTimeGlobalAsAChunkEntityThroughItsScriptClass)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    clocks_.Set(ENTITYCLOCK_GAME, 2.0);
    // From clock 2.0 the two calls with delay 1 are due at 3.0 and the one with delay 0.5 at 2.5.
    // The update at 2.4 is too early for all of them.
    game.ScheduleScript(nullptr, "First()", 1.0f, 0);
    game.ScheduleScript(entity_, "Spin", 1.0f, 0);
    game.ScheduleScript(nullptr, "Earlier()", 0.5f, 0);
    game.ScheduleScript(nullptr, "", 0.0f, 0);  // empty text: nothing scheduled
    EXPECT_EQ(game.GetPendingCount(), 3);
    game.Update(Time::FromSeconds(2.4));
    EXPECT_TRUE(scripts_.runs.empty());
    // Due exactly now runs now; equal due times keep their order.
    game.Update(Time::FromSeconds(3.0));
    EXPECT_EQ(scripts_.runs, (std::vector<std::string>{"global Earlier()", "global First()", "E Spin"}));
    EXPECT_EQ(game.GetPendingCount(), 0);
}

TEST_F(ScriptTextTest, OnlyEntityTextRepeatsAndCancellingStopsIt)
{
    ConsoleCapture console;
    ScriptScheduler game(ENTITYCLOCK_GAME);
    // Only the repeat is refused. The text is still scheduled and runs once, as the count of 1
    // below shows.
    game.ScheduleScript(nullptr, "Global()", 1.0f, SCRIPTCALL_REPEAT);
    EXPECT_TRUE(console.Contains("Only entity based scripts are allowed to repeat - ignoring"));
    game.ScheduleScript(entity_, "Spin", 1.0f, SCRIPTCALL_REPEAT);
    game.ScheduleScript(entity_, "Blink", 1.0f, SCRIPTCALL_REPEAT);
    for (int second = 1; second <= 3; ++second)
        game.Update(Time::FromSeconds(second));
    EXPECT_EQ(std::count(scripts_.runs.begin(), scripts_.runs.end(), "global Global()"), 1);
    EXPECT_EQ(std::count(scripts_.runs.begin(), scripts_.runs.end(), "E Spin"), 3);
    // Cancelling by text touches that text alone: Spin stays at 3 runs while Blink goes on to 4.
    game.CancelScript(entity_, "Spin");
    game.Update(Time::FromSeconds(4));
    EXPECT_EQ(std::count(scripts_.runs.begin(), scripts_.runs.end(), "E Spin"), 3);
    EXPECT_EQ(std::count(scripts_.runs.begin(), scripts_.runs.end(), "E Blink"), 4);
    // No text: every text of the entity.
    game.CancelScript(entity_, nullptr);
    EXPECT_EQ(game.GetPendingCount(), 0);
}

TEST_F(ScriptTextTest, RepeatWithIntervalZeroRunsOncePerUpdate)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    game.ScheduleScript(entity_, "Poll", 0.0f, SCRIPTCALL_REPEAT);
    for (int i = 0; i < 3; ++i)
        game.Update(Time(0));
    // A repeat with interval 0 is due again at once, but has to wait for the next update, so three
    // updates give three runs.
    EXPECT_EQ(scripts_.runs.size(), 3u);
}

TEST_F(ScriptTextTest, GameSchedulingChoosesTheClockAndDeletesFromEngineAndGame)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    ScriptScheduler gameplay(ENTITYCLOCK_GAMEPLAY);
    // Without the game's schedulers only the system clock takes a call, silently.
    ConsoleCapture console;
    // Unlike the entity calls, which log an error when the game is not active, global text is
    // dropped without a message.
    ScheduleGlobalScriptCall("Lost()", 1.0f, SCRIPTCALL_GAMETIME);
    EXPECT_TRUE(console.Lines().empty());
    SetGameEntitySchedulers(&game, &gameplay);
    ScheduleGlobalScriptCall("A()", 1.0f, SCRIPTCALL_GAMETIME);
    ScheduleGlobalScriptCall("A()", 1.0f, SCRIPTCALL_GAMEPLAYTIME);
    ScheduleGlobalScriptCall("A()", 1.0f, SCRIPTCALL_SYSTEMTIME);
    EXPECT_EQ(game.GetPendingCount(), 1);
    EXPECT_EQ(gameplay.GetPendingCount(), 1);
    EXPECT_EQ(GetEngineEntityScheduler().GetPendingCount(), 1);
    // Reaches the game and engine schedulers only; the same text on the gameplay clock stays
    // pending.
    DeleteGlobalScriptCalls("A()");
    EXPECT_EQ(game.GetPendingCount(), 0);
    EXPECT_EQ(gameplay.GetPendingCount(), 1);
    EXPECT_EQ(GetEngineEntityScheduler().GetPendingCount(), 0);
}

TEST_F(ScriptTextTest, EntityTextStopsWhenTheEntityDies)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    game.ScheduleScript(entity_, "Spin", 0.0f, SCRIPTCALL_REPEAT);
    // Runs once and queues the repeat, so a call is waiting when the entity is destroyed.
    game.Update(Time(0));
    entity_->Destroy();
    entity_ = nullptr;
    game.Update(Time(1));
    EXPECT_EQ(scripts_.runs.size(), 1u);
    // The update removes the dead entity's repeat instead of running it or queuing it again.
    EXPECT_EQ(game.GetPendingCount(), 0);
}

// Records which entity received which callback, in order.
class OrderRecorder : public EntityDelegate {
public:
    // Stores a plain index rather than the entity, so that the record can be compared directly
    // with the model's.
    OrderRecorder(int entityIndex, std::vector<std::pair<int, uint32_t>>* fired) : index_(entityIndex), fired_(fired) {}
    void OnScheduledCallback(Entity*, uint32_t id) override { fired_->push_back({index_, id}); }

private:
    int index_;
    std::vector<std::pair<int, uint32_t>>* fired_;
};

// The scheduler against a plain model of its rules: a list of pending calls
// run in (due, scheduling order), cancelled by entity and id, repeats due
// again at now + interval. A seeded mix of thousands of schedules, cancels
// and updates over a few entities (each also held by an unrelated safe
// pointer, which cancelling must step over), with a second scheduler whose
// calls of the same entities a cancel must not touch.
TEST_F(SchedulingTest, MatchesAPlainModelOverManySchedulesCancelsAndUpdates)
{
    // Times are whole ticks, so equal due times compare exactly and sequence alone decides between
    // them.
    struct ModelCall {
        int64_t due;
        uint64_t sequence;
        int entity;
        uint32_t id;
        int64_t interval;  // 0 when not repeating
    };
    constexpr int kEntities = 4;
    ScriptScheduler game(ENTITYCLOCK_GAME);
    ScriptScheduler other(ENTITYCLOCK_GAME);
    std::vector<std::pair<int, uint32_t>> fired;
    std::vector<std::pair<int, uint32_t>> expected;
    std::vector<std::pair<int, uint32_t>> otherFired;
    Entity* entities[kEntities];
    std::vector<SafePointer<Entity>> bystanders(kEntities);
    for (int i = 0; i < kEntities; ++i) {
        entities[i] = Make(nullptr, ("M" + std::to_string(i)).c_str());
        entities[i]->SetDelegate(new OrderRecorder(i, &fired));
        bystanders[size_t(i)].Set(entities[i]);
        // Due at 1000 seconds, far beyond the loop, where 4000 steps of 0.1 could reach 400 at
        // most.
        other.ScheduleCallback(entities[i], 1, 1000.0f, 0);
    }
    std::vector<ModelCall> model;
    uint64_t sequence = 0;
    uint32_t state = 12345;
    // A small generator with a fixed seed, so a failing step can be reproduced. The unsigned
    // product wraps around by design, and the high bits are used because the low bits of such a
    // generator repeat quickly.
    const auto next = [&state](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    const float delays[] = {0.0f, 0.1f, 0.25f, 0.5f, 1.5f};
    double now = 0.0;
    for (int step = 0; step < 4000; ++step) {
        // Of ten values, 0 to 4 schedule, 5 and 6 cancel, and 7 to 9 advance time and update.
        const uint32_t op = next(10);
        const int e = int(next(kEntities));
        const uint32_t id = 1 + next(3);
        if (op < 5) {
            const float delay = delays[next(5)];
            // Calls with delay 0 never repeat here, because the model uses interval 0 to mark a
            // call that does not repeat.
            const bool repeat = delay > 0.0f && next(4) == 0;
            game.ScheduleCallback(entities[e], id, delay, repeat ? uint32_t(SCRIPTCALL_REPEAT) : 0u);
            const int64_t interval = Time::FromSeconds(double(delay)).ticks_;
            model.push_back({Time::FromSeconds(now).ticks_ + interval, sequence++, e, id, repeat ? interval : 0});
        } else if (op < 7) {
            game.CancelCallback(entities[e], id);
            std::erase_if(model, [&](const ModelCall& call) { return call.entity == e && call.id == id; });
        } else {
            now += 0.1;
            // The clock keeps this value through the following steps, so later schedules count
            // their delay from the same now as the model.
            clocks_.Set(ENTITYCLOCK_GAME, now);
            const int64_t ticks = Time::FromSeconds(now).ticks_;
            std::vector<ModelCall> due;
            for (const ModelCall& call : model)
                if (call.due <= ticks)
                    due.push_back(call);
            // Due calls leave the model before any of them runs. Repeats added below then wait for
            // the next update, even when several intervals have passed.
            std::erase_if(model, [ticks](const ModelCall& call) { return call.due <= ticks; });
            std::sort(due.begin(), due.end(), [](const ModelCall& a, const ModelCall& b) {
                return std::tie(a.due, a.sequence) < std::tie(b.due, b.sequence);
            });
            for (ModelCall& call : due) {
                expected.push_back({call.entity, call.id});
                if (call.interval) {
                    // Counted from the update, not from the old due time: a call due at 0.25 with
                    // interval 0.25 that runs at 0.3 is next due at 0.55, not 0.5.
                    call.due = ticks + call.interval;
                    // A fresh number puts the repeat behind calls already waiting for the same
                    // tick.
                    call.sequence = sequence++;
                    model.push_back(call);
                }
            }
            game.Update(Time::FromSeconds(now));
        }
        // Comparing counts at every step stops the test where the two first differ, rather than at
        // the final list.
        ASSERT_EQ(game.GetPendingCount(), int(model.size())) << "step " << step;
    }
    EXPECT_EQ(fired, expected);
    // Guards against a mix that hardly runs anything, in which case the comparison above would
    // prove little.
    EXPECT_GT(expected.size(), 1000u);
    // The other scheduler's calls are all still there.
    EXPECT_EQ(other.GetPendingCount(), kEntities);
    // New delegates send the second scheduler's calls to a list of their own, apart from the
    // record already compared.
    for (int i = 0; i < kEntities; ++i)
        entities[i]->SetDelegate(new OrderRecorder(i, &otherFired));
    // The calls were scheduled for 1000, so now + 1000 is late enough whatever now has become.
    other.Update(Time::FromSeconds(now + 1000.0));
    EXPECT_EQ(otherFired.size(), size_t(kEntities));
}

// Cancelling inside a call: the call being run stops repeating, and a call
// of the same batch that was cancelled before its turn does not run.
class CancellingEntity : public Entity {
public:
    ScriptScheduler* scheduler = nullptr;
    std::vector<uint32_t> ids;
    void OnScheduledCallback(uint32_t id) override
    {
        ids.push_back(id);
        // Id 1 is the call being run at the first callback, so its repeat has to be stopped
        // although it is no longer simply waiting in the queue.
        scheduler->CancelCallback(this, 1);
        scheduler->CancelCallback(this, 2);
    }
};

class CancellingTemplate : public EntityTemplate {
public:
    Entity* CreateEntityInstance() override { return new CancellingEntity; }
};

TEST_F(SchedulingTest, CancelDuringTheBatchStopsTheRestOfIt)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    auto* entity = static_cast<CancellingEntity*>(MakeFrom(Hold(new CancellingTemplate)));
    entity->scheduler = &game;
    // All three are due at 1.0 and run in scheduling order, so 1 gets to cancel 2 before its turn.
    game.ScheduleCallback(entity, 1, 1.0f, SCRIPTCALL_REPEAT);
    game.ScheduleCallback(entity, 2, 1.0f, 0);
    game.ScheduleCallback(entity, 3, 1.0f, 0);
    game.Update(Time::FromSeconds(1.0));
    // A repeat of 1 that had survived the cancel would be due now and show up as a third entry.
    game.Update(Time::FromSeconds(2.0));
    // 1 runs and cancels itself (no repeat) and 2; 3 runs too.
    EXPECT_EQ(entity->ids, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(game.GetPendingCount(), 0);
}

TEST_F(SchedulingTest, CallbackIdZeroDestroysTheEntity)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    // Empties itself when the entity goes, so it can be tested afterwards, which the raw entity_
    // cannot.
    SafePointer<Entity> watch(entity_);
    // Id 0 is reserved for destroying the entity, so it cannot serve as an ordinary callback id.
    game.ScheduleCallback(entity_, 0, 0.0f, 0);
    game.Update(Time(0));
    EXPECT_FALSE(watch);
}

}  // namespace
