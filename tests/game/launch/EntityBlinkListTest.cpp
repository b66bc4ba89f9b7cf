// The blink list of the tactical map on real mesh entities: the colour swing
// and its phase wrap, the pause outside the map, stop requests, lookups that
// fail, and the checkpoint's block.

#include "engine/scene/SceneTestSupport.h"

#include "game/GameApplicationBlinks.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "scene/mesh/MeshEntity.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class MeshMaker : public EntityTemplate {
public:
    MeshMaker() { SetType(ENTITY_MESH); }
    Entity* CreateEntityInstance() override { return new MeshEntity; }
};

class EntityBlinkListTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        meshes_ = Hold(new MeshMaker);
        tower_ = static_cast<MeshEntity*>(MakeFrom(meshes_, nullptr, "Tower"));
        gate_ = static_cast<MeshEntity*>(MakeFrom(meshes_, nullptr, "Gate"));
        Make(nullptr, "Flag");
    }
    // The entity's colour as a vector (its bytes).
    static Vector Colour(const MeshEntity* mesh) { return mesh->GetLocalColor().ToVector(); }

    MeshMaker* meshes_ = nullptr;
    MeshEntity* tower_ = nullptr;
    MeshEntity* gate_ = nullptr;
    EntityBlinkList blinks_;
    scenetest::ConsoleCapture console_;
};

const Vector kRed(1, 0, 0, 1);
// An entity's colour is kept in bytes.
constexpr float kByte = 1.0f / 255.0f;
const Vector kWhite(1, 1, 1, 1);

// On the map the colour swings from the blink colour towards white by half
// the phase's size; a phase above 1 wraps to -1 (exactly 1 is kept).
TEST_F(EntityBlinkListTest, OnTheMapTheColourSwingsHalfwayToWhite)
{
    blinks_.Blink("Tower", Vector(1, 0, 0, 0.3f), 2.0f, true);
    ASSERT_EQ(blinks_.GetCount(), 1);
    EXPECT_FLOAT_EQ(blinks_.GetEntry(0).colour.w, 1.0f) << "alpha is always 1";
    const struct {
        float seconds;
        float phase;
        float green;
    } steps[] = {{0.25f, 0.5f, 0.25f}, {0.25f, 1.0f, 0.5f}, {0.1f, -1.0f, 0.5f}, {0.25f, -0.5f, 0.25f}};
    for (const auto& step : steps) {
        blinks_.Update(EntityBlinkList::kBlinkMode, step.seconds);
        EXPECT_FLOAT_EQ(blinks_.GetEntry(0).phase, step.phase);
        EXPECT_TRUE(scenetest::VectorNear(Colour(tower_), Vector(1, step.green, step.green, 1), kByte))
            << "phase " << step.phase;
    }
}

// Off the map every listed entity is painted white once (a colour set
// meanwhile stays); back on the map the blink goes on.
TEST_F(EntityBlinkListTest, OffTheMapTheEntitiesShowWhiteOnce)
{
    blinks_.Blink("Tower", kRed, 1.0f, true);
    blinks_.Update(EntityBlinkList::kBlinkMode, 0.5f);
    blinks_.Update(1, 0.5f);
    EXPECT_TRUE(blinks_.IsSuspended());
    EXPECT_TRUE(scenetest::VectorNear(Colour(tower_), kWhite));
    tower_->SetLocalColor(Vector(0, 0, 1, 1));
    blinks_.Update(1, 0.5f);
    EXPECT_TRUE(scenetest::VectorNear(Colour(tower_), Vector(0, 0, 1, 1))) << "painted only once";
    blinks_.Update(EntityBlinkList::kBlinkMode, 0.5f);
    EXPECT_FALSE(blinks_.IsSuspended());
    EXPECT_FLOAT_EQ(blinks_.GetEntry(0).phase, 1.0f);
}

TEST_F(EntityBlinkListTest, StopsLookupsAndAGoneEntity)
{
    // A stop request paints white at the next step on the map and finishes the slot.
    blinks_.Blink("Tower", kRed, 1.0f, true);
    blinks_.Blink("Tower", Vector(0, 1, 0, 1), 3.0f, false);
    EXPECT_EQ(blinks_.GetCount(), 1) << "a listed entity keeps its slot";
    EXPECT_EQ(blinks_.GetEntry(0).state, EntityBlinkList::STATE_STOPPING);
    tower_->SetLocalColor(kRed);
    blinks_.Update(EntityBlinkList::kBlinkMode, 0.1f);
    EXPECT_TRUE(scenetest::VectorNear(Colour(tower_), kWhite));
    EXPECT_EQ(blinks_.GetEntry(0).state, EntityBlinkList::STATE_FINISHED);
    // Stopping one that never blinked adds a finished slot.
    blinks_.Blink("Gate", kRed, 1.0f, false);
    ASSERT_EQ(blinks_.GetCount(), 2);
    EXPECT_EQ(blinks_.GetEntry(1).state, EntityBlinkList::STATE_FINISHED);
    // No name, an unknown name and an entity that is no mesh only warn.
    blinks_.Blink(nullptr, kRed, 1.0f, true);
    blinks_.Blink("Nowhere", kRed, 1.0f, true);
    blinks_.Blink("Flag", kRed, 1.0f, true);
    EXPECT_EQ(blinks_.GetCount(), 2);
    EXPECT_TRUE(console_.Contains("Trying to blink NULL entity!"));
    EXPECT_TRUE(console_.Contains("Trying to blink non-existent entity 'Nowhere'!"));
    EXPECT_TRUE(console_.Contains("Trying to blink non-existent entity 'Flag'!"));
    // An entity that went away finishes its slot.
    blinks_.Blink("Gate", kRed, 1.0f, true);
    gEntityManager.DestroyEntity(gate_);
    blinks_.Update(EntityBlinkList::kBlinkMode, 0.1f);
    EXPECT_EQ(blinks_.GetEntry(1).state, EntityBlinkList::STATE_FINISHED);
}

// The checkpoint keeps the blinking entries only; reading puts them back for
// the entities there, and a cut block is refused.
TEST_F(EntityBlinkListTest, TheCheckpointKeepsTheBlinkingEntries)
{
    blinks_.Blink("Tower", Vector(0.5f, 0.25f, 0, 1), 2.0f, true);
    blinks_.Blink("Gate", kRed, 1.0f, false);
    blinks_.Update(EntityBlinkList::kBlinkMode, 0.2f);
    auto* stream = new MemoryOutputStream();
    FileWriter out(stream);
    ASSERT_TRUE(blinks_.Write(out));
    const std::vector<uint8_t> bytes(stream->GetData(), stream->GetData() + stream->GetLength());
    out.Discard();
    ASSERT_EQ(bytes.size(), 4u + 32u);

    EntityBlinkList restored;
    restored.Blink("Gate", kRed, 1.0f, true);
    FileReader in(new MemoryInputStream(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(restored.Read(in));
    ASSERT_EQ(restored.GetCount(), 1) << "the list read replaces the one there";
    EXPECT_TRUE(restored.GetEntry(0).guid == tower_->GetGUID());
    EXPECT_TRUE(scenetest::VectorNear(restored.GetEntry(0).colour, Vector(0.5f, 0.25f, 0, 1)));
    EXPECT_FLOAT_EQ(restored.GetEntry(0).speed, 2.0f);
    EXPECT_FLOAT_EQ(restored.GetEntry(0).phase, 0.0f);

    FileReader cutIn(new MemoryInputStream(bytes.data(), uint32_t(bytes.size() - 1)));
    EXPECT_FALSE(restored.Read(cutIn));
}

}  // namespace
