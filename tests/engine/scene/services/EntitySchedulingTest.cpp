#include "scene/services/EntityScheduling.h"
#include "ServicesTestSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using scenetest::ConsoleCapture;
using scenetest::SceneTest;
using servicestest::ManualClocks;

// Records the callbacks an entity receives.
class CallbackRecorder : public EntityDelegate {
public:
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
        SetGameEntitySchedulers(nullptr, nullptr);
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
    EXPECT_EQ(GetEngineEntityScheduler().GetPendingCount(), 0);
}

TEST_F(SchedulingTest, SystemTimeAlwaysSchedules)
{
    ScheduleCallback(entity_, 3, 0.5f, SCRIPTCALL_SYSTEMTIME);
    EXPECT_EQ(GetEngineEntityScheduler().GetPendingCount(), 1);
    clocks_.Set(ENTITYCLOCK_SYSTEM, 0.5);
    GetEngineEntityScheduler().Update(clocks_.times[ENTITYCLOCK_SYSTEM]);
    EXPECT_EQ(ids_, std::vector<uint32_t>{3});
}

TEST_F(SchedulingTest, FlagsChooseTheScheduler)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    ScriptScheduler gameplay(ENTITYCLOCK_GAMEPLAY);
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
        const int before = c.expected->GetPendingCount();
        ScheduleCallback(entity_, 1, 1.0f, c.flags);
        EXPECT_EQ(c.expected->GetPendingCount(), before + 1) << "flags " << c.flags;
    }
}

TEST_F(SchedulingTest, CallsRunAtTheirTimeOnTheSchedulersClockInOrder)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    clocks_.Set(ENTITYCLOCK_GAME, 10.0);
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
    ScriptScheduler* scheduler = nullptr;
    int calls = 0;
    void OnScheduledCallback(uint32_t id) override
    {
        ++calls;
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
    EXPECT_EQ(entity->calls, 2);
}

TEST_F(SchedulingTest, CallOfADestroyedEntityIsDropped)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    Entity* other = Make(nullptr, "O");
    std::vector<uint32_t> otherIds;
    other->SetDelegate(new CallbackRecorder(&otherIds));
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
        gEntityManager.SetScriptHooks(nullptr);
        SchedulingTest::TearDown();
    }
    RecordingScripts scripts_;
};

TEST_F(ScriptTextTest, TextRunsAtItsTimeGlobalAsAChunkEntityThroughItsScriptClass)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    clocks_.Set(ENTITYCLOCK_GAME, 2.0);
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
    game.ScheduleScript(nullptr, "Global()", 1.0f, SCRIPTCALL_REPEAT);
    EXPECT_TRUE(console.Contains("Only entity based scripts are allowed to repeat - ignoring"));
    game.ScheduleScript(entity_, "Spin", 1.0f, SCRIPTCALL_REPEAT);
    game.ScheduleScript(entity_, "Blink", 1.0f, SCRIPTCALL_REPEAT);
    for (int second = 1; second <= 3; ++second)
        game.Update(Time::FromSeconds(second));
    EXPECT_EQ(std::count(scripts_.runs.begin(), scripts_.runs.end(), "global Global()"), 1);
    EXPECT_EQ(std::count(scripts_.runs.begin(), scripts_.runs.end(), "E Spin"), 3);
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
    EXPECT_EQ(scripts_.runs.size(), 3u);
}

TEST_F(ScriptTextTest, GameSchedulingChoosesTheClockAndDeletesFromEngineAndGame)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    ScriptScheduler gameplay(ENTITYCLOCK_GAMEPLAY);
    // Without the game's schedulers only the system clock takes a call, silently.
    ConsoleCapture console;
    ScheduleGlobalScriptCall("Lost()", 1.0f, SCRIPTCALL_GAMETIME);
    EXPECT_TRUE(console.Lines().empty());
    SetGameEntitySchedulers(&game, &gameplay);
    ScheduleGlobalScriptCall("A()", 1.0f, SCRIPTCALL_GAMETIME);
    ScheduleGlobalScriptCall("A()", 1.0f, SCRIPTCALL_GAMEPLAYTIME);
    ScheduleGlobalScriptCall("A()", 1.0f, SCRIPTCALL_SYSTEMTIME);
    EXPECT_EQ(game.GetPendingCount(), 1);
    EXPECT_EQ(gameplay.GetPendingCount(), 1);
    EXPECT_EQ(GetEngineEntityScheduler().GetPendingCount(), 1);
    DeleteGlobalScriptCalls("A()");
    EXPECT_EQ(game.GetPendingCount(), 0);
    EXPECT_EQ(gameplay.GetPendingCount(), 1);
    EXPECT_EQ(GetEngineEntityScheduler().GetPendingCount(), 0);
}

TEST_F(ScriptTextTest, EntityTextStopsWhenTheEntityDies)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    game.ScheduleScript(entity_, "Spin", 0.0f, SCRIPTCALL_REPEAT);
    game.Update(Time(0));
    entity_->Destroy();
    entity_ = nullptr;
    game.Update(Time(1));
    EXPECT_EQ(scripts_.runs.size(), 1u);
    EXPECT_EQ(game.GetPendingCount(), 0);
}

TEST_F(SchedulingTest, CallbackIdZeroDestroysTheEntity)
{
    ScriptScheduler game(ENTITYCLOCK_GAME);
    SafePointer<Entity> watch(entity_);
    game.ScheduleCallback(entity_, 0, 0.0f, 0);
    game.Update(Time(0));
    EXPECT_FALSE(watch);
}

}  // namespace
