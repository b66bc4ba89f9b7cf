#include "ServicesTestSupport.h"
#include "engine/scene/SceneTestSupport.h"
#include "scene/services/EntityScheduling.h"

#include <gtest/gtest.h>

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
    EntityCallScheduler game(ENTITYCLOCK_GAME);
    EntityCallScheduler gameplay(ENTITYCLOCK_GAMEPLAY);
    SetGameEntitySchedulers(&game, &gameplay);
    // Table: flags -> the scheduler that takes the call (4 gameplay, 8 system, 0 and 12 game).
    struct Case {
        uint32_t flags;
        EntityCallScheduler* expected;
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
    EntityCallScheduler game(ENTITYCLOCK_GAME);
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
    EntityCallScheduler game(ENTITYCLOCK_GAME);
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
    EntityCallScheduler* scheduler = nullptr;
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
    EntityCallScheduler game(ENTITYCLOCK_GAME);
    auto* entity = static_cast<ReschedulingEntity*>(MakeFrom(Hold(new ReschedulingTemplate)));
    entity->scheduler = &game;
    game.ScheduleCallback(entity, 4, 0.0f, 0);
    game.Update(Time(0));
    game.Update(Time(0));
    EXPECT_EQ(entity->calls, 2);
}

TEST_F(SchedulingTest, CallOfADestroyedEntityIsDropped)
{
    EntityCallScheduler game(ENTITYCLOCK_GAME);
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
    EntityCallScheduler game(ENTITYCLOCK_GAME);
    EntityCallScheduler gameplay(ENTITYCLOCK_GAMEPLAY);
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

TEST_F(SchedulingTest, CallbackIdZeroDestroysTheEntity)
{
    EntityCallScheduler game(ENTITYCLOCK_GAME);
    SafePointer<Entity> watch(entity_);
    game.ScheduleCallback(entity_, 0, 0.0f, 0);
    game.Update(Time(0));
    EXPECT_FALSE(watch);
}

} // namespace
