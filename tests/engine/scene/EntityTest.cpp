/*
 * Checks an entity's life from creation to destruction against what the global gEntityManager
 * reports about it. Tests build entities from templates with the fixture's Make and MakeFrom,
 * change them through flags, names, callbacks or multiplayer marks, then compare the entity's own
 * getters with the manager's lookups and counts. The manager is shared state, so counts are
 * compared with values taken beforehand rather than with fixed numbers. The type hierarchy test at
 * the end stands apart: it needs no entity and writes its rows straight into a static table.
 */
#include "SceneTestSupport.h"

#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyDescriptor.h"
#include "scene/EntityLayers.h"
#include "scene/EntityTypeHierarchy.h"

#include <string>
#include <vector>

using namespace scenetest;

namespace {

class EntityTest : public SceneTest {};

TEST_F(EntityTest, ConstructedEntityHasItsDocumentedDefaults)
{
    Entity* entity = Make();
    ASSERT_NE(entity, nullptr);
    // Made without a parent, the entity hangs under the manager's root instead of having a null
    // parent.
    EXPECT_EQ(entity->GetParent(), gEntityManager.GetRootEntity());
    EXPECT_EQ(entity->GetLayer(), 1);
    EXPECT_EQ(entity->GetMultiplayerId(), NULL_ENTITY_MULTIPLAYER_ID);
    EXPECT_EQ(entity->GetMultiplayerRole(), ENTITYROLE_LOCAL);
    // The id is random, so only its range can be checked: 0 to 32767.
    EXPECT_LE(entity->GetRandomId(), 0x7FFFu);
    EXPECT_FALSE(entity->GetGUID().IsZero());  // drawn at initialisation
    EXPECT_EQ(entity->GetFlags(), 0u);
    // A new entity is queued from the start, before any property is marked; ClearReplicationMarks
    // is what takes it off the queue.
    EXPECT_TRUE(entity->IsReplicationQueued());
    // A new template is visible in combat and hidden in the tactical view, so
    // the entity is kept out of the tactical and the extended tactical view.
    EXPECT_EQ(entity->GetBlockRenderingMask(),
              uint32_t(ENTITYBLOCKRENDERINGMASK_TACTICALVIEW | ENTITYBLOCKRENDERINGMASK_TACTICALVIEWEXTENDED));
    EXPECT_STREQ(entity->GetScriptClassName(), "Entity");
    EXPECT_EQ(template_->GetUsageCount(), 1u);
}

TEST_F(EntityTest, ParentDestroysItsChildrenLastFirstBeforeItself)
{
    // The five entities share one template, so its destroyed list records a single order across
    // the whole tree and its usage count has to fall from five back to zero.
    auto* tracked = Hold(new TrackedTemplate);
    Entity* parent = MakeFrom(tracked, nullptr, "parent");
    MakeFrom(tracked, parent, "first");
    Entity* second = MakeFrom(tracked, parent, "second");
    MakeFrom(tracked, second, "grandchild");
    MakeFrom(tracked, parent, "third");
    // The entity is gone after the parent's Destroy, so the raw pointer can't be used to check it;
    // the SafePointer reads null instead.
    SafePointer<Entity> watch(second);

    parent->Destroy();

    // Each entity logs as its destruction starts; the Entity part then
    // destroys its children, last child first, each with its own subtree.
    const std::vector<std::string> expected = {"parent", "third", "second", "grandchild", "first"};
    EXPECT_EQ(tracked->destroyed, expected);
    EXPECT_EQ(watch.Get(), nullptr);
    EXPECT_EQ(gEntityManager.GetLiveCount(), liveBefore_);
    EXPECT_EQ(tracked->GetUsageCount(), 0u);
}

TEST_F(EntityTest, AuthorityChildrenAreDestroyedWithTheirParentAtOnce)
{
    FakeGameHooks game;
    gEntityManager.SetGameHooks(&game);
    auto* tracked = Hold(new TrackedTemplate);
    Entity* parent = MakeFrom(tracked, nullptr, "parent", ENTITYCREATION_MULTIPLAYER_AUTHORITY);
    ASSERT_NE(parent, nullptr);
    Entity* child = MakeFrom(tracked, parent, "child", ENTITYCREATION_MULTIPLAYER_AUTHORITY);
    ASSERT_NE(child, nullptr);

    // The checks follow directly, with no manager update in between, so a child whose destruction
    // was put off until later would still be counted as live.
    parent->Destroy();

    const std::vector<std::string> expected = {"parent", "child"};
    EXPECT_EQ(gEntityManager.GetLiveCount(), liveBefore_);
    EXPECT_EQ(tracked->destroyed, expected);
}

TEST_F(EntityTest, IndexesAreCleanAfterDestruction)
{
    const int names = gEntityManager.GetNameIndexCount();
    const int guids = gEntityManager.GetGUIDIndexCount();
    // The two names differ only in case, which the name lookup ignores. Both still need an entry
    // of their own, hence names + 2 below.
    Entity* parent = Make(nullptr, "Tower");
    Entity* child = Make(parent, "tower");
    // Copied by value, because the child no longer exists when the GUID is looked up after the
    // destruction.
    const GUID childGuid = child->GetGUID();
    child->SetMultiplayerId(12);
    ASSERT_EQ(gEntityManager.GetEntityByMID(12), child);
    EXPECT_EQ(gEntityManager.GetNameIndexCount(), names + 2);
    EXPECT_EQ(gEntityManager.GetGUIDIndexCount(), guids + 2);

    parent->Destroy();

    EXPECT_EQ(gEntityManager.GetNameIndexCount(), names);
    EXPECT_EQ(gEntityManager.GetGUIDIndexCount(), guids);
    EXPECT_EQ(gEntityManager.FindEntityByGUID(childGuid), nullptr);
    // Either entity would match this name, so a null result shows that both entries are gone.
    EXPECT_EQ(gEntityManager.FindEntityByName("tower"), nullptr);
    EXPECT_EQ(gEntityManager.GetEntityByMID(12), nullptr);
    EXPECT_EQ(gEntityManager.GetLiveCount(), liveBefore_);
}

TEST_F(EntityTest, RenamingAndRekeyingMoveTheIndexEntries)
{
    Entity* entity = Make(nullptr, "Alpha");
    entity->SetName("Beta");
    EXPECT_EQ(gEntityManager.FindEntityByName("alpha"), nullptr);
    // Stored as "Beta" and found as "BETA": the lookup ignores case.
    EXPECT_EQ(gEntityManager.FindEntityByName("BETA"), entity);
    // An empty name counts as no name: GetName returns null rather than "", and the old entry
    // leaves the index.
    entity->SetName("");
    EXPECT_EQ(entity->GetName(), nullptr);
    EXPECT_EQ(gEntityManager.FindEntityByName("Beta"), nullptr);

    const GUID old = entity->GetGUID();
    entity->GenerateNewGUID();
    EXPECT_EQ(gEntityManager.FindEntityByGUID(old), nullptr);
    EXPECT_EQ(gEntityManager.FindEntityByGUID(entity->GetGUID()), entity);
}

// --- flags --------------------------------------------------------------------------------

TEST_F(EntityTest, RecursiveRaiseHandsTheRequestedBitsToChildren)
{
    Entity* parent = Make();
    Entity* child = Make(parent);
    Entity* grandchild = Make(child);
    // Not recursive, so the descendants still lack the selected bit at the second call. Passing on
    // only the bits new to the parent would give them ENTITYFLAG_HIDDEN alone.
    parent->RaiseFlag(ENTITYFLAG_SELECTED, false);

    // Bit 1 is not new on the parent; the children still need it.
    parent->RaiseFlag(ENTITYFLAG_SELECTED | ENTITYFLAG_HIDDEN, true);

    EXPECT_EQ(child->GetFlags(), uint32_t(ENTITYFLAG_SELECTED | ENTITYFLAG_HIDDEN));
    EXPECT_EQ(grandchild->GetFlags(), uint32_t(ENTITYFLAG_SELECTED | ENTITYFLAG_HIDDEN));
    EXPECT_EQ(child->GetEnforcedRenderingFlags() & ENFORCEDRENDERING_SELECTED, uint32_t(ENFORCEDRENDERING_SELECTED));
}

TEST_F(EntityTest, HideOnAnAlreadyHiddenParentStillHidesEveryChild)
{
    Entity* parent = Make();
    Entity* child = Make(parent);
    parent->Hide(false);
    ASSERT_FALSE(child->IsHidden());

    // The parent's own state doesn't change here, so returning early for that reason would leave
    // the child visible.
    parent->Hide(true);

    EXPECT_TRUE(child->IsHidden());
}

TEST_F(EntityTest, RecursiveClearReachesChildrenWhenTheParentLacksTheBits)
{
    Entity* parent = Make();
    Entity* child = Make(parent);
    // Raised on the child alone; the parent has neither bit, so the clear must go down the tree
    // even though it changes nothing at the top.
    child->RaiseFlag(ENTITYFLAG_GHOSTMODE | ENTITYFLAG_SELECTED, false);

    parent->ClearFlag(ENTITYFLAG_GHOSTMODE | ENTITYFLAG_SELECTED, true);

    EXPECT_EQ(child->GetFlags(), 0u);
    EXPECT_EQ(child->GetEnforcedRenderingFlags() & ENFORCEDRENDERING_SELECTED, 0u);
}

class GhostCountingEntity : public Entity {
public:
    int on = 0;
    int off = 0;
    void OnGhostModeOn() override { ++on; }
    void OnGhostModeOff() override { ++off; }
};

// MakeFrom gets its instance from CreateEntityInstance, which is how a test puts its own entity
// class in place and why the static_cast in the test below holds.
class GhostCountingTemplate : public EntityTemplate {
public:
    Entity* CreateEntityInstance() override { return new GhostCountingEntity; }
};

TEST_F(EntityTest, GhostModeEventsFireOnlyOnRealChanges)
{
    auto* ghostTemplate = Hold(new GhostCountingTemplate);
    auto* entity = static_cast<GhostCountingEntity*>(MakeFrom(ghostTemplate));
    entity->GhostModeOn();
    // Repeats a state already set, so it must not fire the event again: four calls give one on and
    // one off.
    entity->GhostModeOn();
    entity->GhostModeOff();
    entity->GhostModeOff();
    EXPECT_EQ(entity->on, 1);
    EXPECT_EQ(entity->off, 1);
}

TEST_F(EntityTest, AfterLoadDerivesSelectionAndVisibilityMasks)
{
    Entity* entity = Make();
    const ClassDescriptor* descriptor = entity->GetClassDescriptor();
    // Written as text through the reflected properties, the way loaded data arrives;
    // OnAfterDeserialize then has to bring the derived masks in line with these values.
    descriptor->FindProperty("Flags")->FromString(ToReflectedObject(entity), "1");
    descriptor->FindProperty("Visible in combat view")->FromString(ToReflectedObject(entity), "2");
    descriptor->FindProperty("Visible in tactical view")->FromString(ToReflectedObject(entity), "1");

    // The default mask holds the tactical and extended bits. "2" adds the combat bit and "1"
    // removes the tactical one, which leaves combat and extended.
    entity->OnAfterDeserialize(0);

    EXPECT_EQ(entity->GetEnforcedRenderingFlags() & ENFORCEDRENDERING_SELECTED, uint32_t(ENFORCEDRENDERING_SELECTED));
    // Combat forced off, tactical forced on; the extended view follows the
    // template alone, which is hidden in tactical.
    EXPECT_EQ(entity->GetBlockRenderingMask(),
              uint32_t(ENTITYBLOCKRENDERINGMASK_COMBATVIEW | ENTITYBLOCKRENDERINGMASK_TACTICALVIEWEXTENDED));
}

TEST_F(EntityTest, TemplateChangesReachEveryEntityWithAGUID)
{
    Entity* entity = Make();
    template_->SetVisibility(false, true, 1);
    // No call is made on the entity itself, yet its mask must turn from the two tactical bits to
    // the combat bit alone.
    template_->OnPropertyChanged("Visible in combat view");
    EXPECT_EQ(entity->GetBlockRenderingMask(), uint32_t(ENTITYBLOCKRENDERINGMASK_COMBATVIEW));
}

// --- names and identity ----------------------------------------------------------------------

TEST_F(EntityTest, UniqueAndCreationNamesFollowTheTemplateName)
{
    auto* named = Hold(new EntityTemplate);
    named->SetResourceName("Flag");
    Entity* first = MakeFrom(named);
    first->SetUniqueName();
    Entity* second = MakeFrom(named);
    // Flag_000 is taken by now, so the second entity gets the next number.
    second->SetUniqueName();
    EXPECT_STREQ(first->GetName(), "Flag_000");
    EXPECT_STREQ(second->GetName(), "Flag_001");

    Entity* created = gEntityManager.CreateEntityInGame(named, nullptr, Matrix::ONE, 0, nullptr);
    ASSERT_NE(created, nullptr);
    // The counter is read after the creation, so its current value is the one in the name.
    EXPECT_EQ(std::string(created->GetName()), "Flag*" + std::to_string(gEntityManager.GetCreationCounter()));
}

TEST_F(EntityTest, ScheduledCallbackZeroDestroysTheEntity)
{
    Entity* entity = Make();
    SafePointer<Entity> watch(entity);
    entity->OnScheduledCallback(5);  // no delegate: nothing
    ASSERT_NE(watch.Get(), nullptr);
    // With no delegate set, id 0 destroys the entity, so the raw pointer must not be used from
    // here on.
    entity->OnScheduledCallback(0);
    EXPECT_EQ(watch.Get(), nullptr);
}

// Reports its own deletion through a bool owned by the test, since its members can't be read once
// it is gone. That bool must outlive the delegate.
class RecordingDelegate : public EntityDelegate {
public:
    explicit RecordingDelegate(bool* deleted) : deleted_(deleted) {}
    ~RecordingDelegate() override { *deleted_ = true; }
    void OnScheduledCallback(Entity*, uint32_t callbackId) override { lastCallback = callbackId; }
    uint32_t lastCallback = 0;

private:
    bool* deleted_;
};

TEST_F(EntityTest, DelegateReceivesCallbacksAndDiesWithTheEntity)
{
    bool deleted = false;
    Entity* entity = Make();
    auto* entityDelegate = new RecordingDelegate(&deleted);
    // The entity takes ownership: the test never deletes the delegate and expects Destroy to do
    // so. That is also why lastCallback is read before Destroy.
    entity->SetDelegate(entityDelegate);
    entity->OnScheduledCallback(9);
    EXPECT_EQ(entityDelegate->lastCallback, 9u);

    entity->Destroy();

    EXPECT_TRUE(deleted);
}

TEST_F(EntityTest, PlacedEntityJoinsTheActiveLayer)
{
    Entity* entity = Make();
    // Changed after the entity was made, so it is OnPlacedInLayer that must pick up layer 7.
    gEntityManager.GetLayerSystem()->SetActiveLayerId(7);
    EXPECT_TRUE(entity->OnPlacedInLayer());
    EXPECT_EQ(entity->GetLayer(), 7);
}

// --- multiplayer marks ------------------------------------------------------------------------

TEST_F(EntityTest, TearingOffReachesMultiplayerChildrenAndQueuesTheEvent)
{
    FakeGameHooks game;
    gEntityManager.SetGameHooks(&game);
    Entity* parent = MakeFrom(template_, nullptr, nullptr, ENTITYCREATION_MULTIPLAYER_AUTHORITY);
    Entity* child = MakeFrom(template_, parent, nullptr, ENTITYCREATION_MULTIPLAYER_AUTHORITY);
    // Made without the multiplayer flag, so tearing off must pass it by and queue no event for it.
    Entity* local = Make(parent);
    // Drops anything logged during creation, so the count below covers tearing off alone.
    game.events.clear();

    parent->SetTornOff();
    parent->SetTornOff();  // once only

    EXPECT_TRUE(parent->IsTornOff());
    EXPECT_TRUE(child->IsTornOff());
    EXPECT_FALSE(local->IsTornOff());
    ASSERT_EQ(game.events.size(), 2u);
    // The child's event comes before the parent's, and the repeated call adds none: two events,
    // not four.
    EXPECT_EQ(game.events[0].entity, child);
    EXPECT_EQ(game.events[1].entity, parent);
    EXPECT_EQ(game.events[1].kind, uint32_t(MPENTITYEVENT_TORNOFF));
}

TEST_F(EntityTest, PropertyChangeMarksSetBothMasksAndClearKeepsTheHistory)
{
    Entity* entity = Make();
    entity->MarkPropertyChanged(3);
    // Bit 63 is the top of the 64-bit mask and would be lost if the shift were done in 32 bits.
    entity->MarkPropertyChanged(63);
    EXPECT_EQ(entity->GetChangedPropertiesMask(), (uint64_t(1) << 3) | (uint64_t(1) << 63));
    entity->ClearReplicationMarks();
    EXPECT_EQ(entity->GetChangedPropertiesMask(), 0u);
    // Clearing empties only the pending mask; the record of what has ever changed keeps both bits.
    EXPECT_EQ(entity->GetEverChangedPropertiesMask(), (uint64_t(1) << 3) | (uint64_t(1) << 63));
    EXPECT_FALSE(entity->IsReplicationQueued());
}

TEST(EntityTypeHierarchyTest, KindOfFollowsParentsAndStopsOutsideTheTable)
{
    EntityTypeHierarchy::SetEntry(300, ENTITY_MESH, "TestTemplate300");
    EntityTypeHierarchy::SetEntry(301, 300, "TestTemplate301");
    // Takes two steps up the table, from 301 to 300 and from there to ENTITY_MESH. The relation
    // runs upwards only, so the reverse question below is false.
    EXPECT_TRUE(EntityTypeHierarchy::IsKindOf(301, ENTITY_MESH));
    EXPECT_TRUE(EntityTypeHierarchy::IsKindOf(301, 300));
    EXPECT_FALSE(EntityTypeHierarchy::IsKindOf(ENTITY_MESH, 301));
    EXPECT_FALSE(EntityTypeHierarchy::IsKindOf(301, ENTITY_FLAG));
    // A type outside the table is still a kind of itself, but has no parents to follow.
    EXPECT_TRUE(EntityTypeHierarchy::IsKindOf(5000, 5000));
    EXPECT_FALSE(EntityTypeHierarchy::IsKindOf(5000, ENTITY_MESH));
}

}  // namespace
