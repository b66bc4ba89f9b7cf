/*
 * Runs the entity sound functions against a fake engine with its own command thread and checks
 * what reaches it. Commands go in through PostProxyCommand and cross the queue, then
 * EntitySoundProxy::HandleCommand turns them back into calls on the fake, which writes down voices
 * and fades. Those records are written on the sound thread, so a test calls Sync before it reads
 * them. The fixture installs the fake as the service for the length of one test.
 */
#include "scene/services/EntitySoundProxy.h"
#include "core/threads/CommandThread.h"
#include "engine/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using scenetest::SceneTest;

// A sound thread that carries the proxy commands as the sound engine does
// (call messages handled on its own thread) and records what it was asked.
class FakeSoundEngine : public CommandThread, public EntitySoundService {
public:
    struct Voice {
        EntitySoundProxy* proxy;
        std::string name;
        uint32_t id;
        bool streamed;
    };

    FakeSoundEngine() : CommandThread("FakeSound", 65536, true, -1) {}

    // Counted on the calling thread before the command is queued, so a test can check without a
    // Sync that nothing was posted.
    bool PostProxyCommand(uint32_t subCommand, const void* record, uint32_t bytes) override
    {
        ++posted;
        return PostCall(&FakeSoundEngine::OnProxyCommand, subCommand, record, bytes);
    }
    // The tests read stops right after StopAllSounds with no Sync, so this call has to arrive on
    // the test's own thread; the list takes no lock.
    void StopSound(uint32_t soundId, EntitySoundProxy*, float) override { stops.push_back(soundId); }
    void ExitLoop(uint32_t, EntitySoundProxy*) override {}
    void PauseSound(uint32_t, EntitySoundProxy*, int) override {}
    void ResumeSound(uint32_t, EntitySoundProxy*, int) override {}
    void SetVolume(uint32_t, EntitySoundProxy*, float, float, uint32_t) override {}
    void StartEmitterVoice(EntitySoundProxy* proxy, const char* name, uint32_t soundId, const SoundParams&,
                           bool streamed) override
    {
        std::lock_guard<std::mutex> guard(lock);
        voices.push_back({proxy, name, soundId, streamed});
    }
    void ShutdownEmitter(EntitySoundProxy*, float fadeSeconds) override
    {
        std::lock_guard<std::mutex> guard(lock);
        shutdownFades.push_back(fadeSeconds);
    }

    // Sound thread: reads the proxy's state into the test's copy.
    void OnProxyCommand(uint32_t subCommand, CommandQueue& reader)
    {
        EntitySoundProxy::HandleCommand(subCommand, reader, *this);
    }
    void OnReadAltitude(uint32_t, CommandQueue& reader)
    {
        EntitySoundProxy* proxy = nullptr;
        reader.ReadValue(proxy);
        std::lock_guard<std::mutex> guard(lock);
        lastY = proxy->GetLocation().v[3].y;
    }
    // Reads the proxy's sound-thread altitude through the queue, then syncs.
    float ReadAltitude(EntitySoundProxy* proxy)
    {
        // The record is the pointer itself, not the proxy. The read waits its turn behind the
        // location commands already queued, so it sees their effect, and Sync returns once lastY
        // is written.
        PostCall(&FakeSoundEngine::OnReadAltitude, 0, &proxy, uint32_t(sizeof(proxy)));
        Sync();
        std::lock_guard<std::mutex> guard(lock);
        return lastY;
    }

    std::mutex lock;
    std::vector<Voice> voices;
    std::vector<float> shutdownFades;
    std::vector<uint32_t> stops;
    int posted = 0;
    float lastY = 0.0f;
};

class SoundProxyTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(sound_.Start());
        SetEntitySoundService(&sound_);
    }
    void TearDown() override
    {
        SceneTest::TearDown();  // releases proxies of entities still alive
        // Lets the sound thread work off the releases just queued while the service is still set.
        sound_.Sync();
        SetEntitySoundService(nullptr);
        sound_.Stop();
    }

    FakeSoundEngine sound_;
};

TEST_F(SoundProxyTest, NullNameQueuesNothingAndIdsCountUp)
{
    Entity* entity = Make();
    EXPECT_EQ(PlaySound(entity, nullptr, nullptr), 0u);
    EXPECT_EQ(sound_.posted, 0);
    EXPECT_EQ(entity->GetSoundProxy(), nullptr);
    const uint32_t first = PlaySound(entity, "Boom", nullptr);
    SoundParams streamed;
    streamed.Flags = SoundParams::FLAG_STREAMED;
    const uint32_t second = PlaySound(entity, "Music", &streamed);
    EXPECT_NE(first, 0u);
    // The start of the count is not fixed, so the ids are compared with each other; 0 means that
    // no sound was played.
    EXPECT_EQ(second, first + 1);
    sound_.Sync();
    ASSERT_EQ(sound_.voices.size(), 2u);
    EXPECT_EQ(sound_.voices[0].name, "Boom");
    EXPECT_EQ(sound_.voices[0].id, first);
    EXPECT_FALSE(sound_.voices[0].streamed);
    EXPECT_EQ(sound_.voices[1].name, "Music");
    EXPECT_TRUE(sound_.voices[1].streamed);
    EXPECT_EQ(sound_.voices[0].proxy, entity->GetSoundProxy());
}

// Without a proxy no stop reaches the service. Once PlaySound has made one, StopAllSounds gives a
// single stop with kAllEntitySounds as its id.
TEST_F(SoundProxyTest, StopWithoutAProxyDoesNothingAndCreatesNone)
{
    Entity* entity = Make();
    StopSound(entity, kAllEntitySounds, 0.0f);
    StopAllSounds(entity, 1.0f);
    ExitLoop(entity);
    EXPECT_EQ(entity->GetSoundProxy(), nullptr);
    EXPECT_TRUE(sound_.stops.empty());
    PlaySound(entity, "Boom", nullptr);
    StopAllSounds(entity, 1.0f);
    EXPECT_EQ(sound_.stops, std::vector<uint32_t>{kAllEntitySounds});
}

// The y values in order: the entity starts at 2, the override sets 5, the move to 9 is sent but
// the sound thread still reads 5, and -1 brings out the 9 without another send.
TEST_F(SoundProxyTest, AltitudeOverrideHoldsWhileTheEntityMovesAndMinusOneReturnsToIt)
{
    Entity* entity = Make();
    entity->SetGlobalPosition(Vector(1, 2, 3, 1));
    SetSoundAltitudeOverride(entity, 5.0f);
    EntitySoundProxy* proxy = entity->GetSoundProxy();
    ASSERT_NE(proxy, nullptr);
    entity->SetGlobalPosition(Vector(4, 9, 6, 1));
    SendEntitySoundLocation(entity);
    EXPECT_FLOAT_EQ(sound_.ReadAltitude(proxy), 5.0f);
    SetSoundAltitudeOverride(entity, -1.0f);
    EXPECT_FLOAT_EQ(sound_.ReadAltitude(proxy), 9.0f);
}

TEST_F(SoundProxyTest, ReleaseFadesTheProxysVoicesOnTheSoundThread)
{
    Entity* entity = Make();
    PlaySound(entity, "Boom", nullptr);
    // The entity loses its proxy at once, on the test's thread; the fade follows through the
    // queue.
    ReleaseEntitySoundProxy(entity);
    EXPECT_EQ(entity->GetSoundProxy(), nullptr);
    sound_.Sync();
    ASSERT_EQ(sound_.shutdownFades.size(), 1u);
    EXPECT_FLOAT_EQ(sound_.shutdownFades[0], kSoundProxyReleaseFade);
}

using SoundProxyWithoutSoundTest = SceneTest;

// Uses the plain scene fixture, so no fake engine is started and both calls must leave the entity
// without a proxy.
TEST_F(SoundProxyWithoutSoundTest, NoServiceNoProxy)
{
    SetEntitySoundService(nullptr);
    Entity* entity = Make();
    EXPECT_EQ(PlaySound(entity, "Boom", nullptr), 0u);
    SetSoundAltitudeOverride(entity, 5.0f);
    EXPECT_EQ(entity->GetSoundProxy(), nullptr);
}

}  // namespace
