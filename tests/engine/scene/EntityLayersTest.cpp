/*
 * Builds small layer trees by hand and checks id lookup, the bit masks, hiding in game, colour
 * inheritance and a serialization round trip. The fixture gives each test its own
 * EntityLayerSystem, but FindById and the mask functions are static and take no system. A lookup
 * therefore also finds layers that belong to another system or to no group, and which layer
 * answers for an id depends on the order of SetId calls.
 */
#include "SceneTestSupport.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "scene/EntityLayers.h"

#include <vector>

using namespace scenetest;

namespace {

// Reads one layer's bit from a 256-bit mask kept as eight words. The upper bits of the id choose
// the word and the low five the bit: id 200 is word 6, bit 8. The id must lie in 0..255, as
// nothing here checks it.
bool Bit(const uint32_t mask[8], int id)
{
    return (mask[id >> 5] >> (id & 31)) & 1u;
}

// The group takes the raw pointer and the tests never delete it; the returned pointer is only for
// changing and inspecting the layer.
EntityLayer* AddLayer(EntityLayerGroup& group, const char* name, uint8_t id)
{
    auto* layer = new EntityLayer;
    layer->SetName(name);
    layer->SetId(id);
    group.AddLayer(layer);
    return layer;
}

class EntityLayersTest : public ::testing::Test {
protected:
    EntityLayerSystem system_;
};

TEST_F(EntityLayersTest, ResetLeavesOneDefaultLayer)
{
    // An extra layer that is also the active one gives Reset both a tree and an active id to put
    // back.
    AddLayer(system_.GetRoot(), "Extra", 9);
    system_.SetActiveLayerId(9);

    system_.Reset();

    const EntityLayerGroup& root = system_.GetRoot();
    EXPECT_STREQ(root.GetName(), "LAYERS");
    EXPECT_TRUE(root.IsExpanded());
    ASSERT_EQ(root.GetLayers().Count(), 1);
    const EntityLayer* layer = root.GetLayers()[0];
    EXPECT_STREQ(layer->GetName(), "Default");
    EXPECT_EQ(layer->GetId(), 1);
    EXPECT_TRUE(layer->IsPersistent());
    EXPECT_FALSE(layer->GetGUID().IsZero());
    EXPECT_EQ(system_.GetActiveLayerId(), 1);
    // Dropping the layer from the tree is not enough: its id must stop resolving too.
    EXPECT_EQ(EntityLayer::FindById(9), nullptr);
    EXPECT_EQ(EntityLayer::FindById(1), layer);
}

TEST_F(EntityLayersTest, MasksFollowShownHiddenAndFrozenLayers)
{
    EntityLayer* hidden = AddLayer(system_.GetRoot(), "Hidden", 5);
    hidden->SetVisible(false);
    EntityLayer* frozen = AddLayer(system_.GetRoot(), "Frozen", 6);
    frozen->SetFrozen(true);
    // Visibility and visibility in game are separate switches. Layer 5 has only the first off and
    // layer 6 only the second, so mixing them up fails below.
    frozen->SetVisibleInGame(false);

    uint32_t visible[8] = {};
    uint32_t inGame[8] = {};
    // Word 0 starts with all bits set, so the clear bits 0 and 5 below show that the call
    // overwrites the mask instead of adding to it.
    uint32_t frozenMask[8] = {0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0};
    EntityLayerSystem::VisibleLayersMask(visible);
    EntityLayerSystem::VisibleInGameLayersMask(inGame);
    EntityLayerSystem::FrozenLayersMask(frozenMask);

    // Layer 0 and ids without a layer are always shown.
    EXPECT_TRUE(Bit(visible, 0));
    EXPECT_TRUE(Bit(visible, 200));
    EXPECT_FALSE(Bit(visible, 5));
    EXPECT_TRUE(Bit(visible, 6));
    EXPECT_TRUE(Bit(inGame, 5));
    EXPECT_FALSE(Bit(inGame, 6));
    EXPECT_FALSE(Bit(frozenMask, 0));
    EXPECT_FALSE(Bit(frozenMask, 5));
    EXPECT_TRUE(Bit(frozenMask, 6));
}

TEST_F(EntityLayersTest, DestroyingTheOlderHolderOfASharedIdKeepsTheNewerOne)
{
    auto* older = new EntityLayer;
    older->SetId(7);
    auto* newer = new EntityLayer;
    newer->SetId(7);
    ASSERT_EQ(EntityLayer::FindById(7), newer);

    delete older;
    EXPECT_EQ(EntityLayer::FindById(7), newer);

    // Moving the older holder's id away must not clear the newer one either.
    auto* third = new EntityLayer;
    // Here third takes 8 first, newer takes it over, and third then leaves for 9. Giving up an id
    // may clear its lookup only if the leaving layer still holds it.
    third->SetId(8);
    newer->SetId(8);
    third->SetId(9);
    EXPECT_EQ(EntityLayer::FindById(8), newer);
    delete third;
    delete newer;
    EXPECT_EQ(EntityLayer::FindById(8), nullptr);
}

TEST_F(EntityLayersTest, HidingByNameGroupAndPattern)
{
    auto* group = new EntityLayerGroup;
    group->SetName("Buildings");
    EntityLayer* house = AddLayer(*group, "House_A", 20);
    auto* inner = new EntityLayerGroup;
    inner->SetName("Ruins");
    EntityLayer* ruin = AddLayer(*inner, "House_Ruin", 21);
    group->AddChild(inner);
    system_.GetRoot().AddChild(group);

    // Hiding a group goes down through nested groups, so the layer in Ruins is hidden along with
    // the one directly in Buildings.
    system_.HideLayerGroupInGame("Buildings", true);
    EXPECT_FALSE(house->IsVisibleInGame());
    EXPECT_FALSE(ruin->IsVisibleInGame());

    system_.HideLayerGroupInGame("LAYERS", false);  // the root never matches itself
    EXPECT_FALSE(house->IsVisibleInGame());

    // One layer can be shown again although its group was hidden.
    system_.HideLayerInGame("House_Ruin", false);
    EXPECT_TRUE(ruin->IsVisibleInGame());

    // The pattern may match anywhere in a layer's name: House fits both layers, while Ruin fits
    // only the end of House_Ruin.
    system_.HideLayersByPatternInGame("House", false);
    EXPECT_TRUE(house->IsVisibleInGame());
    system_.HideLayersByPatternInGame("Ruin", true);
    EXPECT_FALSE(ruin->IsVisibleInGame());
    EXPECT_TRUE(house->IsVisibleInGame());
}

TEST_F(EntityLayersTest, GroupColourReachesLayersWithoutTheirOwnColour)
{
    auto* group = new EntityLayerGroup;
    EntityLayer* plain = AddLayer(*group, "Plain", 30);
    EntityLayer* own = AddLayer(*group, "Own", 31);
    own->SetColor(HDRColor(0, 0, 0, 255, 1.0f));  // black: keeps its own colour
    ASSERT_TRUE(own->HasProprietaryColor());
    auto* child = new EntityLayerGroup;
    // Unlike black, this colour does not count as the group's own, so the red set on the parent
    // later replaces it and travels on to the layer below.
    child->SetColor(HDRColor(1, 2, 3, 255, 1.0f));
    ASSERT_FALSE(child->HasProprietaryColor());
    EntityLayer* deep = AddLayer(*child, "Deep", 32);
    group->AddChild(child);
    system_.GetRoot().AddChild(group);

    const HDRColor red(255, 0, 0, 255, 1.0f);
    group->SetColor(red);

    EXPECT_EQ(plain->GetColor(), red);
    EXPECT_EQ(own->GetColor(), HDRColor(0, 0, 0, 255, 1.0f));
    EXPECT_EQ(child->GetColor(), red);
    EXPECT_EQ(deep->GetColor(), red);

    group->SetColor(HDRColor(0, 0, 0, 255, 1.0f));
    EXPECT_TRUE(group->HasProprietaryColor());
}

TEST_F(EntityLayersTest, LayerTreeRoundTripsAndRegistersTheIdsRead)
{
    auto* group = new EntityLayerGroup;
    group->SetName("Group");
    AddLayer(*group, "Roads", 40)->SetFrozen(true);
    system_.GetRoot().AddChild(group);
    system_.SetActiveLayerId(40);
    // The call with a null buffer only returns the size needed; the second call writes the bytes.
    std::vector<uint8_t> bytes(system_.SerializeToBuffer(nullptr, 0));
    system_.SerializeToBuffer(bytes.data(), 0);

    // Both systems are alive from here on, so two layers carry id 40 while the lookup can return
    // just one.
    EntityLayerSystem copy;
    ASSERT_TRUE(copy.DeserializeFromMemory(bytes.data(), uint32_t(bytes.size()), 0));

    EXPECT_TRUE(copy.GetClassDescriptor()->ArePropertiesEqual(ToReflectedObject(&copy), ToReflectedObject(&system_)));
    EXPECT_EQ(copy.GetActiveLayerId(), 40);
    const EntityLayer* read = copy.GetRoot().FindLayer("Roads");
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsFrozen());
    EXPECT_EQ(EntityLayer::FindById(40), read);  // the layer read last holds the id
}

}  // namespace
