// Particle entities without a renderer (their render objects' and emitters'
// commands apply at once): spawning, the emitter made anew with every render
// object, and what the template's switches give the emitter.

#include "scene/kinds/ParticleEntity.h"
#include "engine/scene/SceneTestSupport.h"
#include "engine/scene/services/ServicesTestSupport.h"
#include "render/particles/ParticleEmitter.h"
#include "render/particles/ParticleSpawner.h"
#include "scene/SceneClasses.h"
#include "scene/kinds/SFXEntity.h"

#include <gtest/gtest.h>

// GCC cannot see that the assertions on each entity rule out the null
// pointers it warns about below.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace {

using scenetest::SceneTest;
using servicestest::SetPropertyValue;

class ParticleEntityTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        gParticlePool.Start(256, 64, true);
        particleTemplate_ = Hold(new ParticleTemplate);
        particleTemplate_->GetDefinition().textureFileName = "";
    }
    void TearDown() override
    {
        // The base teardown runs before the pool stops, so the pool is still there while the scene
        // goes away.
        SceneTest::TearDown();
        gParticlePool.Stop();
    }
    ParticleEntity* MakeInGame()
    {
        return static_cast<ParticleEntity*>(
            gEntityManager.CreateEntityInGame(particleTemplate_, nullptr, Matrix::ONE, 0, nullptr));
    }
    // Looks the emitter up anew on each call and gives null while the entity has no context. Ask
    // again after anything that remakes the render object, since an emitter kept from before
    // belongs to the old one.
    static ParticleEmitter* EmitterOf(const ParticleEntity* entity)
    {
        const ParticleRenderingContext* context = entity->GetParticleContext();
        return context ? context->GetRenderEmitter() : nullptr;
    }

    ParticleTemplate* particleTemplate_ = nullptr;
};

TEST_F(ParticleEntityTest, AnEntityInTheGameSpawnsAndIsDrawnInTheForwardPass)
{
    ParticleEntity* entity = MakeInGame();
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(entity->IsSpawning());
    ParticleEmitter* emitter = EmitterOf(entity);
    ASSERT_NE(emitter, nullptr);
    EXPECT_TRUE(emitter->IsSpawning());
    EXPECT_TRUE(emitter->GetFlags() & PARTICLEEMITTER_IN_GAME);
    EXPECT_FALSE(emitter->GetFlags() & PARTICLEEMITTER_MAY_PARK) << "offscreen processing is on by default";
    // Masking with 0xE0 keeps bits 5 to 7: bit 5 must be set and bits 6 and 7 clear, while the
    // other flags may have any value.
    EXPECT_EQ(entity->GetEnforcedRenderingFlags() & 0xE0u, 0x20u) << "pass mask 17: the forward list only";
    entity->StopSpawning();
    // This emitter was fetched before the stop, so the command has to reach the existing emitter,
    // with no update in between.
    EXPECT_FALSE(emitter->IsSpawning());
}

TEST_F(ParticleEntityTest, SpawningStaysWithTheEntityAcrossNewEmitters)
{
    // Set before the entity is made; switched off, it gives the emitter the parking flag that the
    // default withholds.
    ASSERT_TRUE(SetPropertyValue(*particleTemplate_, "Offscreen processing enabled", false));
    ParticleEntity* entity = MakeInGame();
    ASSERT_NE(entity, nullptr);
    entity->StopSpawning();
    ASSERT_NE(EmitterOf(entity), nullptr);
    EXPECT_TRUE(EmitterOf(entity)->GetFlags() & PARTICLEEMITTER_MAY_PARK);
    EXPECT_FALSE(EmitterOf(entity)->IsSpawning());
    entity->StartSpawning();
    EXPECT_TRUE(EmitterOf(entity)->IsSpawning());

    // A property change makes a new render object with a new emitter; it
    // spawns as the entity does.
    ParticleFrame frame;
    frame.stepB = 0.5f;
    gParticlePool.UpdateAll(frame);
    // Without live particles here, the count of zero after the change would not tell a new emitter
    // from the old one.
    ASSERT_GT(EmitterOf(entity)->GetLiveCount(), 0u);
    // No value changes; the notification alone has the render object remade.
    entity->OnPropertyChanged("Spawn in editor");
    ASSERT_NE(EmitterOf(entity), nullptr);
    EXPECT_EQ(EmitterOf(entity)->GetLiveCount(), 0u) << "a new emitter";
    EXPECT_TRUE(EmitterOf(entity)->IsSpawning());
}

TEST_F(ParticleEntityTest, StartingBeforeTheRenderObjectExistsOnlySetsTheFlag)
{
    auto* entity = static_cast<ParticleEntity*>(MakeFrom(particleTemplate_));
    ASSERT_NE(entity, nullptr);
    // MakeFrom, unlike MakeInGame, leaves the entity without a render object, so the start below
    // has no emitter to reach and must be remembered by the entity.
    ASSERT_EQ(entity->GetParticleContext(), nullptr);
    entity->StartSpawning();
    EXPECT_TRUE(entity->IsSpawning());
    entity->RecreateRenderingContext(true);
    ASSERT_NE(EmitterOf(entity), nullptr);
    EXPECT_TRUE(EmitterOf(entity)->IsSpawning()) << "started with its render object";
}

TEST_F(ParticleEntityTest, AnEffectReleasesTheSpawnerItWasGiven)
{
    RegisterSceneClasses();
    auto* sfx = static_cast<SFXEntity*>(MakeFrom(Hold(new SFXTemplate)));
    ASSERT_NE(sfx, nullptr);
    // The safe pointer only watches the spawner and reads null once it is deleted. From
    // SetCustomSpawner on the effect owns it, so the test must not delete it as well.
    SafePointer<ParticleSpawner> spawner(new BuiltInParticleSpawner(false, false));
    sfx->SetCustomSpawner(spawner.Get());
    EXPECT_NE(spawner.Get(), nullptr);
    sfx->Destroy();
    EXPECT_EQ(spawner.Get(), nullptr) << "deleted with the effect";
}

}  // namespace
