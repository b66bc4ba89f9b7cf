// What becomes of an effect the battle lets go: it plays out and then
// deletes itself, also one that was kept for reuse (not deleted at its
// stop), as a flame tower keeps its flame between shots.

#include "game/gameplay/BattleEffects.h"

#include "engine/scene/SceneTestSupport.h"
#include "engine/scene/services/ServicesTestSupport.h"
#include "scene/EntityManager.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/services/EntityScheduling.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using scenetest::SceneTest;
using servicestest::ManualClocks;

// A render object that has played out once the test says so.
class FinishingEffect : public SFXEffectObject {
public:
    // Set by the test and handed back by HasFinished; nothing in this class sets it, so an effect
    // plays on until the test ends it.
    bool finished = false;
    bool loopBroken = false;

    EntityRenderingContext* GetRenderingContext() override { return nullptr; }
    void Start(bool, bool) override {}
    void Stop() override {}
    void SetSpeedMultiplier(float) override {}
    void SetSpawnRateMultiplier(float) override {}
    void SetElementLocalColor(const char*, const Vector&) override {}
    void SetElementSpeedMultiplier(const char*, float) override {}
    void BreakLoop(const char*) override { loopBroken = true; }
    void ActivateLoop(const char*) override {}
    void SetFlagAndValue(uint8_t, float) override {}
    void AdvanceTime(float) override {}
    void SetElementValue(const char*, float) override {}
    void SetCustomSpawner(ParticleSpawner*) override {}
    bool HasFinished() const override { return finished; }
    bool GetCurrentBounds(BoundingBox4&) const override { return false; }
};

class FinishingEffects : public SFXEffectSystem {
public:
    // The system owns the effects and hands out plain pointers. Each object has its own
    // allocation, so a pointer held by a test stays valid when the vector grows.
    std::vector<std::unique_ptr<FinishingEffect>> effects;

    // The definition is only a non-null token made from this object's address. It must never be
    // read through, and as nothing was allocated, DestroyDefinition has nothing to free.
    SFXDefinition* CreateDefinition() override { return reinterpret_cast<SFXDefinition*>(this); }
    void DestroyDefinition(SFXDefinition*) override {}
    uint32_t WriteDefinition(const SFXDefinition*, uint8_t*, uint32_t) override { return 0; }
    bool ReadDefinition(SFXDefinition*, BinaryReader&, uint32_t) override { return true; }
    float GetDeleteTimeout(const SFXDefinition*) override { return 0.5f; }
    uint32_t GetDefinitionFlags(const SFXDefinition*) override { return 0; }
    SFXEffectObject* CreateEffect(uint32_t, SFXEntity*, uint32_t, SFXDefinition*, const Matrix&) override
    {
        effects.push_back(std::make_unique<FinishingEffect>());
        return effects.back().get();
    }
};

class BattleEffectsTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        SetSFXEffectSystem(&system_);
        SetGameEntitySchedulers(&game_, &gameplay_);
        sfxTemplate_ = Hold(new SFXTemplate);
    }
    // The scene goes first, while the schedulers and the effect system are still in place for its
    // entities. Only then are the global pointers cleared, as they point to members that die with
    // the fixture.
    void TearDown() override
    {
        SceneTest::TearDown();
        SetGameEntitySchedulers(nullptr, nullptr);
        GetEngineEntityScheduler().Clear();
        SetSFXEffectSystem(nullptr);
    }
    SFXEntity* MakeEffect()
    {
        return static_cast<SFXEntity*>(
            gEntityManager.CreateEntityInGame(sfxTemplate_, nullptr, Matrix::ONE, 0, nullptr));
    }
    // Ten seconds of finish checks on the game clock.
    void RunTenSeconds()
    {
        // 100 steps of 0.1 s. The time carries on from the previous call, so the clock never runs
        // backwards between the two halves of a test.
        for (int i = 1; i <= 100; ++i) {
            seconds_ += 0.1;
            clocks_.Set(ENTITYCLOCK_GAME, seconds_);
            game_.Update(clocks_.times[ENTITYCLOCK_GAME]);
        }
    }

    ManualClocks clocks_;
    FinishingEffects system_;
    ScriptScheduler game_{ENTITYCLOCK_GAME};
    ScriptScheduler gameplay_{ENTITYCLOCK_GAMEPLAY};
    SFXTemplate* sfxTemplate_ = nullptr;
    double seconds_ = 0.0;
};

TEST_F(BattleEffectsTest, AnEffectLetGoPlaysOutAndGoesAlsoWhenItWasKeptForReuse)
{
    for (const bool keptForReuse : {false, true}) {
        SCOPED_TRACE(keptForReuse ? "kept for reuse" : "deleted at its stop");
        SafePointer<SFXEntity> held(MakeEffect());
        ASSERT_NE(held.Get(), nullptr);
        // The effect just made is the last in the list, also on the second pass, when the first
        // pass's effect is still stored.
        FinishingEffect* effect = system_.effects.back().get();
        if (keptForReuse)
            held.Get()->SetDeleteAtStop(false);
        // A second pointer is needed because the release empties held; this one becomes null only
        // when the entity itself is deleted.
        const SafePointer<SFXEntity> watch(held.Get());
        BattleEffects::BreakAndRelease(held);
        EXPECT_EQ(held.Get(), nullptr);
        EXPECT_TRUE(effect->loopBroken);
        // Still playing: it stays.
        RunTenSeconds();
        // Ten seconds are far beyond the delete timeout of 0.5 s, so the entity is waiting for its
        // effect to finish and not for a fixed time.
        EXPECT_NE(watch.Get(), nullptr);
        effect->finished = true;
        RunTenSeconds();
        EXPECT_EQ(watch.Get(), nullptr);
    }
}

}  // namespace
