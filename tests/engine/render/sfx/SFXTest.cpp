// Effects without a running renderer: commands apply at once on the test's
// thread, which also plays the render thread's part (AdvanceAll, Draw).

#include "SFXClassSchemasTable.h"
#include "engine/core/files/TestSupport.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXEffects.h"
#include "scene/sfx/SFXElementDefinitions.h"
#include "scene/sfx/SFXElementInstances.h"
#include "scene/sfx/SFXRenderObject.h"

#include "core/CoreClasses.h"
#include "core/reflection/BinaryReader.h"
#include "core/reflection/ClassDescriptor.h"
#include "render/RendererFeature.h"
#include "scene/sfx/SFXClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace {

using testsupport::ConsoleCapture;

// Tests effects at three levels: definitions, single element instances and whole playing objects.
// Definition tests set fields, then read what Prepare derives or pass the bytes of
// SerializeToBuffer through ReadStored. Instance tests call Reset and then Update directly, with
// no object involved. Object tests build a definition, hand it to Play and move time on with
// AdvanceAll in chosen steps, so each expected state follows from the sum of the steps. The class
// factory, sound player, renderer flush and random generator are shared by the whole program, so
// tests and fixtures set them before use.
constexpr uint32_t kPlainObject = SFXOBJECT_NO_SECTOR_GRID | SFXOBJECT_CLOCK_A;

// A quad whose position runs for `seconds` (no keys: it ends at once).
SFXQuadElementDefinition* MakeQuad(const char* description, float seconds)
{
    // Nothing here deletes the quad; callers hand it to a definition by adding it to its elements.
    auto* quad = new SFXQuadElementDefinition;
    quad->description.Set(description);
    // Envelope key times count 1024 to the second, so 2 seconds puts the last key at 2048. The
    // position envelope then sets how long the element runs.
    if (seconds > 0.0f) {
        quad->position.AddKey(0, Vector(0, 0, 0, 0));
        quad->position.AddKey(uint32_t(seconds * 1024.0f), Vector(0, 1, 0, 0));
    }
    return quad;
}

// Fills only stepA, the clock that objects with SFXOBJECT_CLOCK_A run on. An object played without
// that flag would not be moved by these steps.
FrameClocks Step(float seconds)
{
    FrameClocks clocks;
    clocks.stepA = seconds;
    return clocks;
}

class SFXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ReadStored makes elements by class name, so the kinds must be registered before a test
        // reads a definition.
        RegisterCoreClasses();
        RegisterSFXClasses();
    }
    void TearDown() override
    {
        // Objects go first because they still point at their definitions, which the next line
        // destroys.
        for (SFXRenderObject* object : objects_)
            object->Release();
        definitions_.clear();
        // The hook is static, so one installed by a test would otherwise stay in place for the
        // tests that follow.
        SFXDefinition::SetRendererFlush(nullptr);
    }
    // A definition that outlives the objects playing it (they leave it when released).
    SFXDefinition& Define()
    {
        // Each definition has its own allocation, so the returned reference and the pointers held
        // by objects stay valid when the vector grows.
        definitions_.push_back(std::make_unique<SFXDefinition>());
        return *definitions_.back();
    }
    // An object playing definition (attached, in the active list).
    SFXRenderObject* Play(SFXDefinition& definition, uint32_t flags = kPlainObject)
    {
        // Prepare works out derived values such as the view mask, so it runs before an object
        // makes instances from the definition.
        definition.PrepareAll(0);
        auto* object = new SFXRenderObject(1, nullptr, flags, false);
        object->SetDefinition(&definition, Matrix::ONE, false);
        object->Start(false, false);
        // TearDown releases the object, so a test must not release what Play returns.
        objects_.push_back(object);
        return object;
    }

    ConsoleCapture console_;
    std::vector<std::unique_ptr<SFXDefinition>> definitions_;
    // Raw pointers, each standing for one reference that TearDown gives back with Release.
    std::vector<SFXRenderObject*> objects_;
};

// --- definitions -------------------------------------------------------------------------------------

TEST_F(SFXTest, QuadFrameGridGivesCountSizeAndOptions)
{
    struct Case {
        uint32_t x, y, count;
        float sizeX, sizeY;
        const char* options;
    };
    // The count is columns times rows but at least 1, and a frame's size is one over each number:
    // 2 by 3 gives 6 frames of 1/2 by 1/3. Zero columns give a width of 0, not a division by zero.
    // The animation option appears only when there is more than one frame.
    const Case cases[] = {
        {1, 1, 1, 1.0f, 1.0f, "TEXTURE "},
        {0, 1, 1, 0.0f, 1.0f, "TEXTURE "},
        {2, 3, 6, 0.5f, 1.0f / 3.0f, "TEXTURE TEXTURE_ANIMATION "},
        {4, 1, 4, 0.25f, 1.0f, "TEXTURE TEXTURE_ANIMATION "},
    };
    for (const Case& c : cases) {
        SFXQuadElementDefinition quad;
        quad.alphaTestMode = 0;  // "None": no alpha test variant
        quad.SetFramesX(c.x);
        quad.SetFramesY(c.y);
        SCOPED_TRACE(std::to_string(c.x) + "x" + std::to_string(c.y));
        EXPECT_EQ(quad.GetFrameCount(), c.count);
        EXPECT_FLOAT_EQ(quad.GetFrameSize().x, c.sizeX);
        EXPECT_FLOAT_EQ(quad.GetFrameSize().y, c.sizeY);
        // The size is stored twice, with z and w repeating x and y.
        EXPECT_FLOAT_EQ(quad.GetFrameSize().z, c.sizeX);
        EXPECT_FLOAT_EQ(quad.GetFrameSize().w, c.sizeY);
        EXPECT_STREQ(quad.GetShaderOptions(), c.options);
    }
    SFXQuadElementDefinition tested;  // "Greater" by default
    EXPECT_STREQ(tested.GetShaderOptions(), "TEXTURE ALPHA_TEST ");
}

TEST_F(SFXTest, RefractingQuadNeedsBlending)
{
    for (uint32_t blending : {0u, 2u}) {
        SFXQuadElementDefinition quad;
        quad.refractionPower = 0.5f;
        quad.blendingMode = blending;
        // Prepare itself switches the element off when it refracts with blending mode 0; with mode
        // 2 it stays enabled.
        quad.Prepare(0);
        EXPECT_EQ(quad.enabled, blending != 0) << "blending mode " << blending;
    }
}

TEST_F(SFXTest, ViewMaskFollowsTheViewProperties)
{
    struct Case {
        bool combat, tactical;
        uint8_t extended;
        uint32_t mask;
    };
    // Combat gives bit 1, tactical bit 2 and extended bit 4. An extended value of 0 follows
    // tactical, 1 sets the bit and 2 clears it: tactical alone with 0 gives 2 + 4 = 6, while
    // combat alone with 1 gives 1 + 4 = 5.
    const Case cases[] = {
        {true, true, 2, 3},
        {true, false, 0, 1},
        {false, true, 0, 6},
        {true, false, 1, 5},
    };
    for (const Case& c : cases) {
        SFXQuadElementDefinition quad;
        quad.visibleInCombat = c.combat;
        quad.visibleInTactical = c.tactical;
        quad.visibleInExtended = c.extended;
        quad.Prepare(0);
        EXPECT_EQ(quad.GetViewMask(), c.mask);
    }
}

// The engine's list makes each kind itself under its schema's name, and the
// kind plays: it makes its instance (SFXClassSchemasTest.cpp checks the
// tools' list).
TEST_F(SFXTest, TheEngineListMakesEachKindItselfUnderItsSchemasName)
{
    for (const sfxtest::SplitSFXKind& kind : sfxtest::kSplitSFXKinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<RTTIPropertiesBase> made(ClassFactory::Create(kind.name));
        // A name the factory does not know ends here as null too, since a dynamic_cast of null is
        // null, and the assertion below then stops the test.
        auto* element = dynamic_cast<SFXElementDefinition*>(made.get());
        ASSERT_NE(element, nullptr);
        EXPECT_STREQ(element->GetClassDescriptor()->GetName(), kind.name);
        EXPECT_TRUE(kind.IsKind(element));
        // A kind registered as its schema alone returns null from CreateInstance, so this tells
        // the two registration lists apart.
        std::unique_ptr<SFXElementInstance> instance(element->CreateInstance());
        EXPECT_NE(instance, nullptr);
    }
}

TEST_F(SFXTest, StoredDefinitionRoundTrips)
{
    SFXDefinition written;
    EXPECT_EQ(written.GetElements().Count(), 0);
    EXPECT_FLOAT_EQ(written.deleteTimeout, 1.0f);
    written.elements.Add(MakeQuad("A", 1.0f));
    // A null entry has to survive storing, or the elements after it would move to other indices.
    written.elements.Add(nullptr);
    auto* light = new SFXSpotLightElementDefinition;
    light->spotWidth = 45.0f;
    written.elements.Add(light);
    written.deleteTimeout = 3.0f;
    // With a null buffer the call only returns the size needed; the second call fills a buffer of
    // that size.
    std::vector<uint8_t> bytes(written.SerializeToBuffer(nullptr, 0));
    written.SerializeToBuffer(bytes.data(), 0);

    SFXDefinition read;
    BinaryReader reader(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(read.ReadStored(reader, 0));
    EXPECT_EQ(reader.GetRemaining(), 0u);
    ASSERT_EQ(read.GetElements().Count(), 3);
    EXPECT_STREQ(read.GetElements()[0]->description.Get(), "A");
    EXPECT_EQ(read.GetElements()[1], nullptr);
    // The cast succeeds only if the stored class name brought back the light's own kind, not just
    // some element.
    auto* spot = dynamic_cast<SFXSpotLightElementDefinition*>(read.GetElements()[2]);
    ASSERT_NE(spot, nullptr);
    EXPECT_FLOAT_EQ(spot->spotWidth, 45.0f);
    // Reading makes the new definition the owner of the elements it loads.
    EXPECT_EQ(spot->GetOwner(), &read);
    EXPECT_FLOAT_EQ(read.deleteTimeout, 3.0f);
    // Quads draw in passes 1 and 16, lights in the light pass.
    EXPECT_EQ(read.GetPassMask(), uint32_t(SFXPASS_FORWARD | SFXPASS_IMMEDIATE | SFXPASS_LIGHTS));
}

TEST_F(SFXTest, UnknownElementClassLeavesANullEntryAndTheRestLoads)
{
    SFXDefinition written;
    written.elements.Add(MakeQuad("first", 1.0f));
    written.elements.Add(MakeQuad("second", 1.0f));
    written.deleteTimeout = 3.0f;
    std::vector<uint8_t> bytes(written.SerializeToBuffer(nullptr, 0));
    written.SerializeToBuffer(bytes.data(), 0);
    // The second element's class becomes one the factory does not know.
    const std::string name = "SFXQuadElementDefinition";
    // Built from a byte range, so zero bytes inside the data do not end the string and offsets in
    // it are offsets in bytes.
    std::string text(bytes.begin(), bytes.end());
    // The inner search finds the first element's class name; starting one past it makes the outer
    // search land on the second element's.
    const size_t second = text.find(name, text.find(name) + 1);
    ASSERT_NE(second, std::string::npos);
    // Changing one letter keeps the name's length, so every byte after it stays where it was and
    // only the class lookup fails.
    bytes[second + name.size() - 1] = 'X';

    SFXDefinition& read = Define();
    BinaryReader reader(bytes.data(), uint32_t(bytes.size()));
    EXPECT_TRUE(read.ReadStored(reader, 0));
    ASSERT_EQ(read.GetElements().Count(), 2);
    ASSERT_NE(read.GetElements()[0], nullptr);
    EXPECT_STREQ(read.GetElements()[0]->description.Get(), "first");
    EXPECT_EQ(read.GetElements()[1], nullptr);
    // Nothing after it can be found: the defaults stay, the data is passed over.
    EXPECT_FLOAT_EQ(read.deleteTimeout, 1.0f);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_TRUE(console_.Contains("Class factory cannot create an object of class SFXQuadElementDefinitioX"))
        << console_.Matching("Class factory");
    // The loaded element plays.
    SFXRenderObject* object = Play(read);
    // Instances keep the indices of their elements, so the null element has a null instance at the
    // same place.
    EXPECT_NE(object->GetInstance(0), nullptr);
    EXPECT_EQ(object->GetInstance(1), nullptr);
}

// An element cut off inside its data is left out, not kept half read: what
// the definition writes back then reads as the same definition.
TEST_F(SFXTest, AnElementCutOffInItsDataIsLeftOut)
{
    SFXDefinition written;
    written.elements.Add(MakeQuad("first", 1.0f));
    written.elements.Add(MakeQuad("second", 1.0f));
    std::vector<uint8_t> bytes(written.SerializeToBuffer(nullptr, 0));
    written.SerializeToBuffer(bytes.data(), 0);
    const std::string name = "SFXQuadElementDefinition";
    const std::string text(bytes.begin(), bytes.end());
    const size_t second = text.find(name, text.find(name) + 1);
    ASSERT_NE(second, std::string::npos);
    // The class name stays whole and 24 bytes follow it, so the reader knows the class but runs
    // out of data within the element.
    bytes.resize(second + name.size() + 24);

    SFXDefinition& read = Define();
    BinaryReader reader(bytes.data(), uint32_t(bytes.size()));
    EXPECT_TRUE(read.ReadStored(reader, 0));
    ASSERT_EQ(read.GetElements().Count(), 2);
    ASSERT_NE(read.GetElements()[0], nullptr);
    EXPECT_EQ(read.GetElements()[1], nullptr);
    EXPECT_TRUE(console_.Contains("element 1 (SFXQuadElementDefinition) could not be read whole"))
        << console_.Matching("SFXDefinition");

    // The damaged bytes cannot be the reference, so the comparison is between two later writes.
    // Had a half-read element been kept, its output might not read back to the same definition.
    std::vector<uint8_t> again(read.SerializeToBuffer(nullptr, 0));
    read.SerializeToBuffer(again.data(), 0);
    SFXDefinition& copy = Define();
    BinaryReader copyReader(again.data(), uint32_t(again.size()));
    EXPECT_TRUE(copy.ReadStored(copyReader, 0));
    std::vector<uint8_t> third(copy.SerializeToBuffer(nullptr, 0));
    copy.SerializeToBuffer(third.data(), 0);
    EXPECT_EQ(third, again);
}

// --- instances ------------------------------------------------------------------------------------

TEST_F(SFXTest, QuadFrameCurvePicksFramesAndBlend)
{
    struct Case {
        float curve;
        uint32_t current, next;
        float blend;
    };
    // With four frames the whole part of the curve wraps and the fraction is the blend: 6.0
    // becomes frame 6 - 4 = 2 with blend 0, and 3.5 shows frame 3 blending half way into frame 0.
    const Case cases[] = {{2.25f, 2, 3, 0.25f}, {6.0f, 2, 3, 0.0f}, {3.5f, 3, 0, 0.5f}};
    for (const Case& c : cases) {
        SFXQuadElementDefinition quad;
        quad.SetFramesX(4);
        quad.frameCurve.SetConstant(Vector(c.curve, 0, 0, 0));
        quad.Prepare(0);
        SFXQuadElementInstance instance;
        instance.Reset(quad, Matrix::ONE, 0);
        // A step of zero seconds still evaluates the curve, so the frames can be read without
        // moving time on.
        instance.Update(quad, 0.0f, Matrix::ONE);
        EXPECT_EQ(instance.GetCurrentFrame(), c.current) << c.curve;
        EXPECT_EQ(instance.GetNextFrame(), c.next) << c.curve;
        EXPECT_FLOAT_EQ(instance.GetFrameBlend(), c.blend) << c.curve;
    }
}

TEST_F(SFXTest, RandomFramesNeverRepeatAndBlendLinearly)
{
    SFXQuadElementDefinition quad;
    quad.SetFramesX(4);
    quad.randomFrameTimeout = 0.5f;
    quad.Prepare(0);
    SFXQuadElementInstance instance;
    instance.Reset(quad, Matrix::ONE, 0);
    // Each new frame shows with blend 0, then the blend rises by a quarter
    // every eighth of a second (a quarter of the timeout).
    int switches = 0;
    for (int frame = 0; frame < 200; ++frame) {
        instance.Update(quad, 0.125f, Matrix::ONE);
        // Checked after the updates that pick a new frame as well, which is where a repeat would
        // show.
        EXPECT_NE(instance.GetCurrentFrame(), instance.GetNextFrame());
        if (instance.GetFrameBlend() != 0.0f)
            continue;
        ++switches;
        // Each update adds 0.125 / 0.5 = 0.25, so the fourth reaches exactly 1 and the switch to
        // the next frame comes on a later update.
        for (float expected : {0.25f, 0.5f, 0.75f, 1.0f}) {
            instance.Update(quad, 0.125f, Matrix::ONE);
            EXPECT_NEAR(instance.GetFrameBlend(), expected, 1e-5f);
        }
    }
    // Without enough switches the inner checks would hardly have run, and the test would pass
    // while proving little.
    EXPECT_GT(switches, 10);
}

TEST_F(SFXTest, LightRangeOrdersInnerAndOuter)
{
    SFXPointLightElementDefinition light;
    // The larger value is given first on purpose: the instance sorts the pair, and the local box
    // reaches as far as the outer range.
    light.range.SetConstant(Vector(2, 1, 0, 0));
    light.Prepare(0);
    SFXLightElementInstance instance(false);
    instance.Reset(light, Matrix::ONE, 0);
    instance.Update(light, 0.0f, Matrix::ONE);
    EXPECT_FLOAT_EQ(instance.GetInnerRange(), 1.0f);
    EXPECT_FLOAT_EQ(instance.GetOuterRange(), 2.0f);
    EXPECT_FLOAT_EQ(instance.GetLocalBox().Max.x, 2.0f);
}

// A sound player that records what it was asked; "Shot" plays as voice 7.
class RecordingSoundPlayer : public SFXSoundPlayer {
public:
    // Any non-null pointer will do as the emitter handle, since the other methods here ignore it.
    void* CreateEmitter(const Matrix&) override { return this; }
    void MoveEmitter(void*, const Matrix&) override {}
    void ReleaseEmitter(void*) override {}
    uint32_t PlayEntry(const char* entry, void*, uint32_t, float, float* entryVolume) override
    {
        // Recorded before the entry is looked at, so failed attempts count as plays too.
        plays.push_back(entry);
        // Returning 0 means no voice was started; entryVolume is then left as it was.
        if (std::string(entry) != "Shot")
            return 0;
        *entryVolume = 0.5f;
        return 7;
    }
    void SetVolume(uint32_t voice, float volume, float seconds) override
    {
        volumes.push_back({voice, volume, seconds});
    }
    void ExitLoop(uint32_t voice) override { exits.push_back(voice); }
    void PreloadEntry(const char*) override {}

    struct Volume {
        uint32_t voice;
        float volume, seconds;
    };
    std::vector<std::string> plays;
    std::vector<Volume> volumes;
    std::vector<uint32_t> exits;
};

class SFXSoundTest : public SFXTest {
protected:
    void SetUp() override
    {
        SFXTest::SetUp();
        SetSFXSoundPlayer(&player_);
    }
    void TearDown() override
    {
        // The player is a member of this fixture, so the shared pointer to it must be cleared
        // before the fixture is destroyed.
        SetSFXSoundPlayer(nullptr);
        SFXTest::TearDown();
    }
    RecordingSoundPlayer player_;
};

TEST_F(SFXSoundTest, MissingEntryHoldsNoVoiceAndIsNotRetriedUntilStopped)
{
    SFXSoundElementDefinition sound;
    sound.soundEntryName = "Missing";
    sound.Prepare(0);
    SFXSoundElementInstance instance;
    instance.Reset(sound, Matrix::ONE, 0);
    instance.Update(sound, 0.1f, Matrix::ONE);
    instance.Update(sound, 0.1f, Matrix::ONE);
    // The first update asked for the entry and failed. The failed state keeps the second from
    // asking again, hence a single play.
    EXPECT_EQ(instance.GetVoiceState(), SFXSoundElementInstance::VOICE_FAILED);
    EXPECT_EQ(player_.plays.size(), 1u);
    // Stopping it touches no voice (there is none, not even voice 0).
    instance.StopSound(0.3f);
    EXPECT_TRUE(player_.volumes.empty());
    EXPECT_TRUE(player_.exits.empty());
    // Stopping clears the failed state, which is what lets the next update ask the player a second
    // time.
    EXPECT_EQ(instance.GetVoiceState(), SFXSoundElementInstance::VOICE_NONE);
    instance.Update(sound, 0.1f, Matrix::ONE);
    EXPECT_EQ(player_.plays.size(), 2u);
}

TEST_F(SFXSoundTest, SoundStartsOnceAndFadesWhenItsEnvelopeEnds)
{
    SFXSoundElementDefinition sound;
    sound.soundEntryName = "Shot";
    // Without interpolation the envelope holds 1 until its key at 1024 and then drops to 0, so the
    // sound is wanted for exactly the first second.
    sound.soundStart.SetInterpolation(ENVELOPEINTERPOLATION_NONE);
    sound.soundStart.AddKey(0, Vector(1, 0, 0, 0));
    sound.soundStart.AddKey(1024, Vector(0, 0, 0, 0));
    sound.Prepare(0);
    SFXSoundElementInstance instance;
    instance.Reset(sound, Matrix::ONE, 0);
    // Four steps of 0.2 reach 0.8 seconds, still inside the first second, and the sound must have
    // been started once, not once per update.
    for (int i = 0; i < 4; ++i)
        instance.Update(sound, 0.2f, Matrix::ONE);
    EXPECT_EQ(player_.plays.size(), 1u);
    EXPECT_EQ(instance.GetVoiceState(), SFXSoundElementInstance::VOICE_PLAYING);
    EXPECT_EQ(instance.GetVoice(), 7u);
    // This takes the time to 1.1 seconds, past the drop to 0: the instance leaves the voice's loop
    // and sets its volume with a fade.
    instance.Update(sound, 0.3f, Matrix::ONE);
    ASSERT_EQ(player_.exits.size(), 1u);
    EXPECT_EQ(player_.exits[0], 7u);
    ASSERT_EQ(player_.volumes.size(), 1u);
    EXPECT_FLOAT_EQ(player_.volumes[0].seconds, 0.3f);

    SFXSoundElementInstance blocked;
    blocked.Reset(sound, Matrix::ONE, 0);
    // Blocked before its first update, while the envelope asks for sound, so the play count stays
    // at the 1 left by the other instance.
    blocked.SetSoundBlocked(true);
    blocked.Update(sound, 0.1f, Matrix::ONE);
    EXPECT_EQ(player_.plays.size(), 1u);
}

// Reset on the application thread and Update on the render thread both draw
// from the effects' generator: every draw takes one distinct step.
TEST(SFXRandomTest, DrawsFromTwoThreadsAreDistinctSteps)
{
    constexpr int kDraws = 20000;
    constexpr uint32_t kSeed = 12345;
    SFXRandom::Seed(kSeed);
    // Holds both threads until each is ready, so their draws overlap instead of one thread
    // finishing before the other begins.
    std::latch ready(2);
    std::vector<uint32_t> first, second;
    auto draw = [&](std::vector<uint32_t>& out) {
        ready.arrive_and_wait();
        for (int i = 0; i < kDraws; ++i)
            out.push_back(SFXRandom::Next());
    };
    // Each thread fills its own vector, leaving the generator as the only thing they share;
    // std::ref is needed because std::thread copies its arguments.
    std::thread a(draw, std::ref(first));
    std::thread b(draw, std::ref(second));
    a.join();
    b.join();
    std::vector<uint32_t> all(first);
    all.insert(all.end(), second.begin(), second.end());
    std::vector<uint32_t> expected;
    uint32_t state = kSeed;
    for (int i = 0; i < 2 * kDraws; ++i) {
        // A draw returns the state before stepping it, so the first value is the seed 12345 and
        // the second 12345 * 214013 + 2531011 = 2644521496. Later products wrap at 32 bits.
        expected.push_back(state);
        state = state * 214013u + 2531011u;
    }
    // How the threads interleave is not fixed, so both lists are sorted before comparing. These
    // constants repeat only after 2^32 steps, so a value drawn twice or a step skipped makes the
    // lists differ.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

// --- the render object ------------------------------------------------------------------------------

TEST_F(SFXTest, EffectStartsRunsAndFinishes)
{
    SFXDefinition& definition = Define();
    definition.elements.Add(MakeQuad("flash", 1.0f));
    SFXRenderObject* object = Play(definition);
    EXPECT_TRUE(object->IsInActiveList());
    EXPECT_TRUE(object->IsPlaying());
    SFXRenderObject::AdvanceAll(Step(0.5f));
    EXPECT_FALSE(object->HasFinished());
    // The total is now 1.1 seconds, past the quad's last key at 1 second.
    SFXRenderObject::AdvanceAll(Step(0.6f));
    EXPECT_TRUE(object->HasFinished());
    // Stopped, it keeps its state and no longer advances.
    object->Stop();
    EXPECT_FALSE(object->IsPlaying());
    EXPECT_TRUE(object->HasFinished());
    SFXEffects effects;
    EXPECT_FLOAT_EQ(effects.GetDeleteTimeout(&definition), 1.0f);
}

// Whether the object may ever give its entity bounds follows the instances
// it holds: some enabled element that expands the box. An object that says
// no never publishes one; a rebuild after the definition's change says again.
TEST_F(SFXTest, OnlyAnObjectWithABoxExpandingElementMayGiveBounds)
{
    struct Case {
        const char* what;
        bool element, enabled, expands, may;
    };
    // The answer is yes only when an element exists, is enabled and expands the box; each other
    // row breaks one of the three.
    const Case cases[] = {
        {"no element", false, true, true, false},
        {"an element that expands the box", true, true, true, true},
        {"an element that does not", true, true, false, false},
        {"a disabled element", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SFXDefinition& definition = Define();
        if (c.element) {
            SFXQuadElementDefinition* quad = MakeQuad("flash", 1.0f);
            // The flags are set before Play, as the object's answer comes from the instances it
            // makes there.
            quad->enabled = c.enabled;
            quad->expandsBoundingBox = c.expands;
            definition.elements.Add(quad);
        }
        SFXRenderObject* object = Play(definition);
        EXPECT_EQ(object->MayPublishBounds(), c.may);
        if (!c.may) {
            BoundingBox4 bounds;
            // Three steps of 0.2 stay within the quad's one second, so the missing bounds are not
            // due to the effect having ended.
            for (int step = 0; step < 3; ++step) {
                SFXRenderObject::AdvanceAll(Step(0.2f));
                EXPECT_FALSE(object->GetCurrentBounds(bounds));
            }
        }
    }

    SFXDefinition& definition = Define();
    SFXQuadElementDefinition* quad = MakeQuad("flash", 1.0f);
    quad->expandsBoundingBox = false;
    definition.elements.Add(quad);
    SFXRenderObject* object = Play(definition);
    EXPECT_FALSE(object->MayPublishBounds());
    quad->expandsBoundingBox = true;
    // The object answers from its instances, so the changed flag is taken up by rebuilding them.
    definition.RebuildInstances(false);
    EXPECT_TRUE(object->MayPublishBounds());
}

TEST_F(SFXTest, LoopedEffectFinishesOnlyAfterItsLoopIsBroken)
{
    SFXDefinition& definition = Define();
    SFXQuadElementDefinition* quad = MakeQuad("glow", 1.0f);
    // Loops over the first 512 ticks, half of the one-second envelope, so the cursor cannot reach
    // the end while the loop holds.
    quad->position.AddLoop(0, 512, NameString("idle"));
    definition.elements.Add(quad);
    SFXRenderObject* object = Play(definition);
    for (int i = 0; i < 20; ++i)
        SFXRenderObject::AdvanceAll(Step(0.25f));
    EXPECT_FALSE(object->HasFinished());
    // No loop name is given here, and the loop named "idle" is still broken.
    object->BreakLoop(nullptr);
    // The cursor was at most 0.5 when the loop broke, so this step leaves it at 0.75 or less,
    // short of the end. The next step of a full second passes it.
    SFXRenderObject::AdvanceAll(Step(0.25f));
    EXPECT_FALSE(object->HasFinished());
    SFXRenderObject::AdvanceAll(Step(1.0f));
    EXPECT_TRUE(object->HasFinished());
}

TEST_F(SFXTest, SpeedMultiplierScalesPlayingTime)
{
    SFXDefinition& definition = Define();
    definition.elements.Add(MakeQuad("flash", 1.0f));
    SFXRenderObject* fast = Play(definition);
    SFXRenderObject* frozen = Play(definition);
    // At double speed 0.6 seconds count as 1.2, beyond the quad's one second. The negative
    // multiplier below is raised to 0, which stops time for that object only, though both play the
    // same definition.
    fast->SetSpeedMultiplier(2.0f);
    frozen->SetSpeedMultiplier(-1.0f);
    EXPECT_FLOAT_EQ(frozen->GetSpeedMultiplier(), 0.0f);
    SFXRenderObject::AdvanceAll(Step(0.6f));
    EXPECT_TRUE(fast->HasFinished());
    EXPECT_FALSE(frozen->HasFinished());
}

TEST_F(SFXTest, ParkableEffectLeavesTheListUntilDrawn)
{
    SFXDefinition& definition = Define();
    definition.elements.Add(MakeQuad("flash", 10.0f));
    SFXRenderObject* object = Play(definition, kPlainObject | SFXOBJECT_MAY_PARK);
    // Three updates without a draw leave the object in the list; the fourth takes it out.
    for (int i = 0; i < 3; ++i)
        SFXRenderObject::AdvanceAll(Step(0.1f));
    EXPECT_TRUE(object->IsInActiveList());
    SFXRenderObject::AdvanceAll(Step(0.1f));
    EXPECT_FALSE(object->IsInActiveList());
    const float parkedAt = object->GetInstance(0)->GetCursor(0).time;
    // A parked object misses this step entirely; its cursor stays where it was.
    SFXRenderObject::AdvanceAll(Step(5.0f));
    EXPECT_FLOAT_EQ(object->GetInstance(0)->GetCursor(0).time, parkedAt);
    object->Draw(Matrix::ONE, nullptr, 0, SFXPASS_FORWARD, 0);
    EXPECT_TRUE(object->IsInActiveList());
    SFXRenderObject::AdvanceAll(Step(0.1f));
    // Drawing put the object back in the list, and it goes on from the parked time without
    // catching up on the 5 seconds.
    EXPECT_NEAR(object->GetInstance(0)->GetCursor(0).time, parkedAt + 0.1f, 1e-5f);
}

TEST_F(SFXTest, ElementCommandsAddressExactDescriptions)
{
    SFXDefinition& definition = Define();
    definition.elements.Add(MakeQuad("Flash", 1.0f));
    definition.elements.Add(MakeQuad("flash", 1.0f));
    definition.elements.Add(MakeQuad("", 1.0f));
    SFXRenderObject* object = Play(definition);
    const Vector red(1, 0, 0, 1);
    // Names match by case, so only the first quad turns red. Its y drops from the default 1 to 0,
    // which shows which instances were reached.
    object->SetElementLocalColor("Flash", red);
    EXPECT_FLOAT_EQ(object->GetInstance(0)->GetLocalColor().y, 0.0f);
    EXPECT_FLOAT_EQ(object->GetInstance(1)->GetLocalColor().y, 1.0f);
    EXPECT_FLOAT_EQ(object->GetInstance(2)->GetLocalColor().y, 1.0f);
    // An empty name addresses no element, not even the one whose description is empty.
    object->SetElementLocalColor("", red);
    EXPECT_FLOAT_EQ(object->GetInstance(2)->GetLocalColor().y, 1.0f);
}

TEST_F(SFXTest, RebuildWithStateContinuesTheCursors)
{
    SFXDefinition& definition = Define();
    definition.elements.Add(MakeQuad("flash", 2.0f));
    SFXRenderObject* object = Play(definition);
    SFXRenderObject::AdvanceAll(Step(0.5f));
    // Rebuilding all instances carries the cursors over, so playing goes on at 0.5; the call with
    // false below starts them again from 0.
    SFXDefinition::RebuildAllInstances();
    EXPECT_FLOAT_EQ(object->GetInstance(0)->GetCursor(0).time, 0.5f);
    definition.RebuildInstances(false);
    EXPECT_FLOAT_EQ(object->GetInstance(0)->GetCursor(0).time, 0.0f);
}

// Rebuilding waits for the render thread; a thread it waits on may make a
// definition meanwhile (a template loading), which takes the list's lock.
TEST_F(SFXTest, RebuildAllInstancesLetsOtherThreadsMakeDefinitions)
{
    SFXDefinition& definition = Define();
    definition.elements.Add(MakeQuad("flash", 1.0f));
    Play(definition);
    int flushes = 0;
    SFXDefinition::SetRendererFlush([&flushes] {
        // The loader is joined inside the flush, so if the list's lock were held during it, the
        // new definition would wait for the lock and the test would hang here.
        std::thread loader([] { SFXDefinition made; });
        loader.join();
        ++flushes;
    });
    const uint32_t live = SFXDefinition::GetLiveCount();
    SFXDefinition::RebuildAllInstances();
    // One flush serves the whole rebuild.
    EXPECT_EQ(flushes, 1);
    // The definition made on the loader thread is destroyed there too, so the count returns to
    // what it was.
    EXPECT_EQ(SFXDefinition::GetLiveCount(), live);
}

}  // namespace
