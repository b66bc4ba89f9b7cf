// The storage of SFX render objects and their instance arrays: blocks parked
// by size class, and an ended object's block handed to the next effect only
// after the render thread has deleted it.

#include "engine/render/RenderTestSupport.h"

#include "core/CoreClasses.h"
#include "scene/sfx/SFXBlockPool.h"
#include "scene/sfx/SFXClasses.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXElementDefinitions.h"
#include "scene/sfx/SFXRenderObject.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SFXBlockPoolTest, BlocksComeBackOnlyToRequestsOfTheirClass)
{
    SFXBlockPool::Trim();
    const struct {
        size_t given;
        size_t asked;
        bool reused;
    } cases[] = {
        // Classes of 16 bytes: 1..16, 17..32, 33..48 and so on.
        {1, 16, true},
        {16, 1, true},
        {16, 17, false},
        {40, 48, true},
        {SFXBlockPool::kLargestBlock, SFXBlockPool::kLargestBlock - 15, true},
        {SFXBlockPool::kLargestBlock + 1, SFXBlockPool::kLargestBlock + 1, false},  // never parked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given << " then " << c.asked);
        void* given = SFXBlockPool::Take(c.given);
        std::memset(given, 0x5a, c.given);
        SFXBlockPool::Give(given, c.given);
        const uint64_t reusedBefore = SFXBlockPool::GetReuseCount();
        void* asked = SFXBlockPool::Take(c.asked);
        // The whole request is usable, whichever block of the class serves it.
        std::memset(asked, 0xa5, c.asked);
        if (c.reused) {
            EXPECT_EQ(asked, given);
        }
        EXPECT_EQ(SFXBlockPool::GetReuseCount() - reusedBefore, c.reused ? 1u : 0u);
        SFXBlockPool::Give(asked, c.asked);
        SFXBlockPool::Trim();
        EXPECT_EQ(SFXBlockPool::GetParkedCount(), 0u);
    }

    // Capacity 0 sends every block back to the heap, parked ones included.
    void* blocks[3] = {SFXBlockPool::Take(24), SFXBlockPool::Take(24), SFXBlockPool::Take(200)};
    for (void* block : blocks)
        SFXBlockPool::Give(block, block == blocks[2] ? 200 : 24);
    EXPECT_EQ(SFXBlockPool::GetParkedCount(), 3u);
    SFXBlockPool::SetCapacity(1);
    EXPECT_EQ(SFXBlockPool::GetParkedCount(), 2u);  // one per class
    SFXBlockPool::SetCapacity(0);
    EXPECT_EQ(SFXBlockPool::GetParkedCount(), 0u);
    void* unparked = SFXBlockPool::Take(24);
    SFXBlockPool::Give(unparked, 24);
    EXPECT_EQ(SFXBlockPool::GetParkedCount(), 0u);
    SFXBlockPool::SetCapacity(SFXBlockPool::kDefaultCapacity);
}

TEST(SFXBlockPoolTest, AReleasedObjectsBlockIsReusedOnlyAfterTheRenderThreadDeletedIt)
{
    RegisterCoreClasses();
    RegisterSFXClasses();
    StartedRenderer started(32, 32);
    ASSERT_RENDERER_STARTED(started);
    TovrinRenderer& renderer = started.Renderer();

    SFXDefinition definition;
    for (const char* name : {"flash", "smoke"}) {
        auto* quad = new SFXQuadElementDefinition;
        quad->description.Set(name);
        quad->position.AddKey(0, Vector(0, 0, 0, 0));
        quad->position.AddKey(1024, Vector(0, 1, 0, 0));
        definition.elements.Add(quad);
    }
    definition.PrepareAll(0);
    auto play = [&] {
        auto* object = new SFXRenderObject(1, nullptr, SFXOBJECT_NO_SECTOR_GRID | SFXOBJECT_CLOCK_A, false);
        object->SetDefinition(&definition, Matrix::ONE, false);
        object->Start(false, false);
        return object;
    };

    SFXRenderObject* first = play();
    first->SetSpeedMultiplier(3.0f);
    renderer.Flush(1);
    ASSERT_EQ(first->GetInstanceCount(), 2u);
    ASSERT_FLOAT_EQ(first->GetSpeedMultiplier(), 3.0f);

    // Released but not yet run by the render thread: its block is still held.
    first->Release();
    SFXRenderObject* second = play();
    EXPECT_NE(second, first);

    // Once the render thread has deleted it, the next effect gets its block,
    // made afresh: nothing of the earlier effect's state carries over.
    renderer.Flush(1);
    const uint64_t reusedBefore = SFXBlockPool::GetReuseCount();
    SFXRenderObject* third = play();
    EXPECT_EQ(third, first);
    // The object, its instance array and both quads' instances.
    EXPECT_EQ(SFXBlockPool::GetReuseCount() - reusedBefore, 4u);
    renderer.Flush(1);
    EXPECT_TRUE(third->IsPlaying());
    EXPECT_TRUE(third->IsInActiveList());
    EXPECT_EQ(third->GetInstanceCount(), 2u);
    EXPECT_FLOAT_EQ(third->GetSpeedMultiplier(), 1.0f);
    EXPECT_NE(third->GetInstance(0), second->GetInstance(0));

    second->Release();
    third->Release();
    renderer.Flush(1);
}

}  // namespace
