#include "scene/kinds/SFXEntity.h"
#include "engine/scene/SceneTestSupport.h"
#include "engine/scene/services/ServicesTestSupport.h"
#include "scene/kinds/SFXEntityPool.h"
#include "scene/services/EntityScheduling.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// GCC cannot see that the assertions on each entity rule out the null
// pointers it warns about below.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace {

using scenetest::SceneTest;
using servicestest::ManualClocks;
using servicestest::SetPropertyValue;

// A render object that records its commands; the test says when it finished.
class FakeEffect : public SFXEffectObject {
public:
    std::vector<std::string> commands;
    bool finished = false;
    bool mayPublishBounds = true;

    EntityRenderingContext* GetRenderingContext() override { return nullptr; }
    void Start(bool, bool reset) override { commands.push_back(reset ? "Start reset" : "Start"); }
    void Stop() override { commands.push_back("Stop"); }
    void SetSpeedMultiplier(float) override { commands.push_back("Speed"); }
    void SetSpawnRateMultiplier(float) override {}
    void SetElementLocalColor(const char*, const Vector&) override {}
    void SetElementSpeedMultiplier(const char*, float) override {}
    void BreakLoop(const char* loop) override { commands.push_back(std::string("BreakLoop ") + (loop ? loop : "*")); }
    void ActivateLoop(const char*) override {}
    void SetFlagAndValue(uint8_t flag, float value) override
    {
        char line[48];
        std::snprintf(line, sizeof(line), "Sounds %u %.1f", unsigned(flag), double(value));
        commands.push_back(line);
    }
    void AdvanceTime(float) override {}
    void SetElementValue(const char*, float) override {}
    void SetCustomSpawner(ParticleSpawner*) override {}
    bool HasFinished() const override { return finished; }
    bool GetCurrentBounds(BoundingBox4&) const override { return false; }
    bool MayPublishBounds() const override { return mayPublishBounds; }
};

// The effects system: a definition with a delete timeout, render objects
// kept by the test.
class FakeEffectSystem : public SFXEffectSystem {
public:
    std::vector<std::unique_ptr<FakeEffect>> effects;
    float deleteTimeout = 0.5f;

    SFXDefinition* CreateDefinition() override { return reinterpret_cast<SFXDefinition*>(this); }
    void DestroyDefinition(SFXDefinition*) override {}
    uint32_t WriteDefinition(const SFXDefinition*, uint8_t*, uint32_t) override { return 0; }
    bool ReadDefinition(SFXDefinition*, BinaryReader&, uint32_t) override { return true; }
    float GetDeleteTimeout(const SFXDefinition*) override { return deleteTimeout; }
    uint32_t GetDefinitionFlags(const SFXDefinition*) override { return 0; }
    SFXEffectObject* CreateEffect(uint32_t, SFXEntity*, uint32_t, SFXDefinition*, const Matrix&) override
    {
        effects.push_back(std::make_unique<FakeEffect>());
        return effects.back().get();
    }
    FakeEffect* Last() { return effects.empty() ? nullptr : effects.back().get(); }
};

class SFXEntityTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        SetSFXEffectSystem(&system_);
        SetGameEntitySchedulers(&game_, &gameplay_);
        sfxTemplate_ = Hold(new SFXTemplate);
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        SetGameEntitySchedulers(nullptr, nullptr);
        GetEngineEntityScheduler().Clear();
        SetSFXEffectSystem(nullptr);
    }
    SFXEntity* MakeInGame()
    {
        return static_cast<SFXEntity*>(
            gEntityManager.CreateEntityInGame(sfxTemplate_, nullptr, Matrix::ONE, 0, nullptr));
    }
    // Moves the system clock on and runs the engine scheduler's calls that fell due.
    void RunSystemClock(double seconds)
    {
        clocks_.Set(ENTITYCLOCK_SYSTEM, seconds);
        GetEngineEntityScheduler().Update(clocks_.times[ENTITYCLOCK_SYSTEM]);
    }
    // Moves the game clock on and runs what fell due.
    void RunGameClock(double seconds)
    {
        clocks_.Set(ENTITYCLOCK_GAME, seconds);
        game_.Update(clocks_.times[ENTITYCLOCK_GAME]);
    }

    ManualClocks clocks_;
    FakeEffectSystem system_;
    ScriptScheduler game_{ENTITYCLOCK_GAME};
    ScriptScheduler gameplay_{ENTITYCLOCK_GAMEPLAY};
    SFXTemplate* sfxTemplate_ = nullptr;
};

TEST_F(SFXEntityTest, DeletesItselfWhenItsEffectHasStopped)
{
    SFXEntity* sfx = MakeInGame();
    ASSERT_NE(sfx, nullptr);
    SafePointer<Entity> alive(sfx);
    FakeEffect* effect = system_.Last();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->commands.front(), "Start");
    // The finish check comes within one to two seconds and finds it playing.
    RunGameClock(2.0);
    EXPECT_TRUE(alive);
    effect->finished = true;
    RunGameClock(4.0);  // the next check sees the end and waits the delete timeout
    EXPECT_TRUE(alive);
    RunGameClock(4.6);
    EXPECT_FALSE(alive);
}

TEST_F(SFXEntityTest, WithoutDeleteAtStopItIsNeverDeletedUntilAskedAgain)
{
    SFXEntity* sfx = MakeInGame();
    SafePointer<Entity> alive(sfx);
    sfx->SetDeleteAtStop(false);
    system_.Last()->finished = true;
    for (double t = 1.0; t <= 10.0; t += 1.0)
        RunGameClock(t);
    EXPECT_TRUE(alive);
    sfx->SetDeleteAtStop(true);
    RunGameClock(12.0);
    RunGameClock(13.0);
    EXPECT_FALSE(alive);
}

TEST_F(SFXEntityTest, DelayedStartWaitsAndBreakingAllLoopsCancelsIt)
{
    ASSERT_TRUE(SetPropertyValue(*sfxTemplate_, "Activation at start delay", 0.5f));
    SFXEntity* sfx = MakeInGame();
    FakeEffect* first = system_.Last();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->commands, std::vector<std::string>{"Stop"});
    RunGameClock(0.5);
    // The delayed start makes a fresh render object and starts it.
    ASSERT_NE(system_.Last(), first);
    EXPECT_EQ(system_.Last()->commands.front(), "Start");

    SFXEntity* other = MakeInGame();
    FakeEffect* waiting = system_.Last();
    other->BreakLoop(nullptr);
    const size_t made = system_.effects.size();
    RunGameClock(5.0);
    EXPECT_EQ(waiting->commands.back(), "BreakLoop *");
    EXPECT_EQ(system_.effects.size(), made);
    (void)sfx;
}

// The bounds update asks the render object every engine step until it gives
// bounds. An object that says it never will (no element expands the box)
// is asked once and then left alone, until a rebuild of that object makes
// bounds possible or a restart makes a new object.
TEST_F(SFXEntityTest, TheBoundsUpdateStopsForAnEffectThatCanGiveNoBounds)
{
    const ScriptScheduler& engine = GetEngineEntityScheduler();
    MakeInGame();
    SFXEntity* silent = MakeInGame();
    FakeEffect* silentEffect = system_.Last();
    FakeEffect* otherEffect = system_.effects.front().get();
    silentEffect->mayPublishBounds = false;
    EXPECT_EQ(engine.GetPendingCount(), 2);
    for (int step = 1; step <= 3; ++step)
        RunSystemClock(0.1 * step);
    EXPECT_EQ(engine.GetPendingCount(), 1) << "only the effect that may give bounds still asks";

    silent->OnEffectRebuilt(silentEffect);
    EXPECT_EQ(engine.GetPendingCount(), 1) << "rebuilt, still without bounds";
    silentEffect->mayPublishBounds = true;
    silent->OnEffectRebuilt(otherEffect);
    EXPECT_EQ(engine.GetPendingCount(), 1) << "another entity's render object";
    silent->OnEffectRebuilt(silentEffect);
    silent->OnEffectRebuilt(silentEffect);
    EXPECT_EQ(engine.GetPendingCount(), 2) << "asks again, once";
    RunSystemClock(0.4);
    EXPECT_EQ(engine.GetPendingCount(), 2);

    // A restart's new object is asked anew, and stopped again when it says so.
    system_.effects.back()->mayPublishBounds = false;
    RunSystemClock(0.5);
    EXPECT_EQ(engine.GetPendingCount(), 1);
    silent->Restart(false, true);
    EXPECT_EQ(engine.GetPendingCount(), 2);
}

TEST_F(SFXEntityTest, StartDelayBelowAMillisecondStartsAtOnce)
{
    ASSERT_TRUE(SetPropertyValue(*sfxTemplate_, "Activation at start delay", 0.0005f));
    MakeInGame();
    EXPECT_EQ(system_.Last()->commands.front(), "Start");
}

TEST_F(SFXEntityTest, LocalBoxIsTheUnitBoxWhateverIsStored)
{
    SFXEntity* sfx = MakeInGame();
    sfx->SetLocalBoundingBox(BoundingBox4(Vector(-5, -5, -5, 1), Vector(5, 5, 5, 1)));
    EXPECT_EQ(sfx->GetLocalBoundingBox(), BoundingBox4::UNITCUBE3D);
    EXPECT_EQ(sfx->GetStoredLocalBoundingBox().Max.x, 5.0f);
}

TEST_F(SFXEntityTest, WithoutAnEffectsSystemScriptMethodsDoNothing)
{
    SetSFXEffectSystem(nullptr);
    SFXEntity* sfx = MakeInGame();
    EXPECT_EQ(sfx->GetEffect(), nullptr);
    sfx->SetSpeedMultiplier(2.0f);
    sfx->BreakLoop(nullptr);
    sfx->Restart(true, true);
    EXPECT_EQ(sfx->GetEffect(), nullptr);
}

TEST_F(SFXEntityTest, MutedSoundsReachTheRenderObjectAndARestartPlaysThemAgain)
{
    SFXEntity* sfx = MakeInGame();
    FakeEffect* first = system_.Last();
    ASSERT_NE(first, nullptr);
    // Unmuting sounds that were never muted leaves a playing voice alone.
    sfx->SetSoundsMuted(false, 0.3f);
    sfx->SetSoundsMuted(true, -1.0f);
    EXPECT_TRUE(sfx->AreSoundsMuted());
    sfx->SetSoundsMuted(false, 0.3f);
    EXPECT_FALSE(sfx->AreSoundsMuted());
    EXPECT_EQ(first->commands, (std::vector<std::string>{"Start", "Sounds 1 0.0", "Sounds 0 0.3"}));

    sfx->SetSoundsMuted(true, 0.3f);
    sfx->Restart(false, false);
    EXPECT_FALSE(sfx->AreSoundsMuted()) << "a new render object plays its sounds";
    EXPECT_EQ(system_.Last()->commands, std::vector<std::string>{"Start"});
}

// A battle makes an effect for each shot and lets it end: the storage an
// ended effect leaves is what the next effect is made in, and nothing of the
// ended one reaches it - not its location, parent, name, loops, sounds or
// pending callbacks, and the holders that pointed at it stay null.
TEST_F(SFXEntityTest, AnEndedEffectsStorageIsReusedAndTheNextEffectStartsFresh)
{
    SFXEntity* parent = MakeInGame();
    SFXEntity* shot = MakeInGame();
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(shot, nullptr);
    void* const storage = shot;
    const std::string creationName = shot->GetName();
    SafePointer<SFXEntity> holder(shot);
    shot->SetParent(parent, false, false);
    shot->SetLocalPosition(Vector(3, 4, 5, 1));
    shot->SetName("MuzzleFlash.previous");
    shot->SetSpeedMultiplier(2.0f);
    shot->SetSoundsMuted(true, 0.0f);
    shot->BreakLoop(nullptr);
    shot->RaiseFlag(ENTITYFLAG_HIDDEN, false);
    // Its effect has finished: the finish check puts its deletion 0.5 s ahead.
    system_.Last()->finished = true;
    RunGameClock(2.0);
    ASSERT_TRUE(holder);
    // It ends before that deletion falls due (its shooter went first).
    shot->DeleteMe();
    EXPECT_FALSE(holder);
    EXPECT_EQ(parent->GetChildrenCount(), 0);
    const size_t parked = SFXEntityPool::GetParkedCount();
    EXPECT_GE(parked, 1u);

    const uint64_t reusedBefore = SFXEntityPool::GetReuseCount();
    SFXEntity* next = MakeInGame();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(static_cast<void*>(next), storage) << "the ended effect's storage is reused";
    EXPECT_EQ(SFXEntityPool::GetReuseCount(), reusedBefore + 1);
    EXPECT_EQ(SFXEntityPool::GetParkedCount(), parked - 1);
    EXPECT_FALSE(holder) << "a holder of the ended effect does not see the new one";

    // A fresh effect: its own creation name, at the origin under the root,
    // shown, its sounds on, a render object of its own only started.
    EXPECT_STRNE(next->GetName(), "MuzzleFlash.previous");
    EXPECT_STRNE(next->GetName(), creationName.c_str());
    EXPECT_EQ(gEntityManager.FindEntityByName("MuzzleFlash.previous"), nullptr);
    EXPECT_NE(next->GetParent(), parent);
    EXPECT_EQ(next->GetLocalLocationMatrix(), Matrix::ONE);
    EXPECT_EQ(next->CheckFlag(ENTITYFLAG_HIDDEN), 0u);
    EXPECT_FALSE(next->AreSoundsMuted());
    EXPECT_TRUE(next->GetDeleteAtStop());
    EXPECT_EQ(system_.Last()->commands, std::vector<std::string>{"Start"});
    // The ended effect's pending deletion does not reach the new one.
    SafePointer<Entity> alive(next);
    RunGameClock(2.6);
    EXPECT_TRUE(alive);
    // It ends by itself as any effect does, and leaves its storage again.
    system_.Last()->finished = true;
    RunGameClock(4.5);
    RunGameClock(5.5);
    EXPECT_FALSE(alive);
    EXPECT_EQ(SFXEntityPool::GetParkedCount(), parked);
}

TEST_F(SFXEntityTest, WithoutCapacityAnEndedEffectsStorageGoesBackToTheHeap)
{
    SFXEntityPool::SetCapacity(0);
    SFXEntity* shot = MakeInGame();
    ASSERT_NE(shot, nullptr);
    const uint64_t reused = SFXEntityPool::GetReuseCount();
    shot->DeleteMe();
    EXPECT_EQ(SFXEntityPool::GetParkedCount(), 0u);
    ASSERT_NE(MakeInGame(), nullptr);
    EXPECT_EQ(SFXEntityPool::GetReuseCount(), reused);
    SFXEntityPool::SetCapacity(SFXEntityPool::kDefaultCapacity);
}

}  // namespace
