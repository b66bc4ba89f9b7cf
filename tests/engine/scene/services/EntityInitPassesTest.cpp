/*
 * Checks the order in which numbered initialization passes reach entities, and how a run copes
 * with entities created or destroyed inside it. A batch opens with BeginInitPasses, enrols
 * entities with AddEntityToInitPasses and ends with RunInitPasses, called by whoever got true from
 * the begin. A script object records each call as text, and the tests compare the whole sequence.
 * The last test covers a separate pass after loading, which calls OnInitialized instead.
 */
#include "scene/services/EntityInitPasses.h"
#include "ServicesTestSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using scenetest::SceneTest;

// Records "name:pass" for every "OnInit" and lets a test act inside one.
class RecordingInitScript : public EntityInitPassScript {
public:
    std::vector<std::string> calls;
    // Runs after the call is recorded, so whatever it triggers appears later in calls. Empty by
    // default.
    std::function<void(Entity*, uint32_t)> onCall;

    // Registers itself for as long as it lives, so a test needs no further setup to have its calls
    // recorded.
    RecordingInitScript() { SetEntityInitPassScript(this); }
    ~RecordingInitScript() override { SetEntityInitPassScript(nullptr); }
    // A copy would not be registered, yet its destructor would clear the registration of the
    // original.
    RecordingInitScript(const RecordingInitScript&) = delete;
    RecordingInitScript& operator=(const RecordingInitScript&) = delete;

    void CallOnInit(Entity* entity, uint32_t pass) override
    {
        calls.push_back(std::string(entity->GetName()) + ":" + std::to_string(pass));
        if (onCall)
            onCall(entity, pass);
    }
};

class InitPassesTest : public SceneTest {
protected:
    // An entity whose template asks for count passes.
    Entity* MakeWithPasses(const char* name, int count)
    {
        // The pass count belongs to the template, so each entity gets a template of its own.
        EntityTemplate* entityTemplate = Hold(new EntityTemplate);
        EXPECT_TRUE(servicestest::SetPropertyValue(*entityTemplate, "Initialization pass count", uint32_t(count)));
        EXPECT_EQ(entityTemplate->GetInitializationPassCount(), uint32_t(count));
        return MakeFrom(entityTemplate, nullptr, name);
    }

    // One creation batch: enrol the entities, then run.
    void RunBatch(std::initializer_list<Entity*> entities)
    {
        // False means a batch is already open; its owner then runs the passes for these entities
        // too.
        const bool began = BeginInitPasses();
        for (Entity* entity : entities)
            AddEntityToInitPasses(entity);
        if (began)
            RunInitPasses();
    }

    RecordingInitScript script_;
};

TEST_F(InitPassesTest, EachPassOnceInOrderAndNoneForACountOfZero)
{
    Entity* three = MakeWithPasses("T", 3);
    Entity* none = MakeWithPasses("N", 0);
    RunBatch({three, none});
    EXPECT_EQ(script_.calls, (std::vector<std::string>{"T:0", "T:1", "T:2"}));
    EXPECT_FALSE(AreInitPassesRunning());
}

TEST_F(InitPassesTest, EveryEntityFinishesAPassBeforeAnyGetsTheNext)
{
    Entity* one = MakeWithPasses("A", 1);
    Entity* two = MakeWithPasses("B", 2);
    RunBatch({one, two});
    // Pass 0 visits both entities before pass 1 begins. A is then finished, so only B is called
    // again.
    EXPECT_EQ(script_.calls, (std::vector<std::string>{"A:0", "B:0", "B:1"}));
}

TEST_F(InitPassesTest, EntityCreatedDuringARunCatchesUpAndJoinsTheSweep)
{
    Entity* creator = MakeWithPasses("A", 4);
    Entity* created = nullptr;
    script_.onCall = [&](Entity* entity, uint32_t pass) {
        if (entity != creator || pass != 2)
            return;
        // A creation in the running game from an "OnInit" script.
        created = MakeWithPasses("C", 4);
        const bool began = BeginInitPasses();
        // The run in progress owns the batch, so the script only enrols the new entity and must
        // not start a run.
        EXPECT_FALSE(began);
        AddEntityToInitPasses(created);
    };
    RunBatch({creator});
    // C arrives while A is in pass 2. It first makes up passes 0 and 1, takes pass 2 with the
    // current sweep, and from pass 3 on goes in turn after A.
    EXPECT_EQ(script_.calls, (std::vector<std::string>{"A:0", "A:1", "A:2", "C:0", "C:1", "C:2", "A:3", "C:3"}));
}

TEST_F(InitPassesTest, EntityDestroyedDuringAPassDropsOutWithoutStoppingTheRun)
{
    Entity* doomed = MakeWithPasses("D", 3);
    Entity* other = MakeWithPasses("O", 3);
    script_.onCall = [doomed](Entity* entity, uint32_t pass) {
        if (entity == doomed && pass == 1)
            doomed->Destroy();
    };
    RunBatch({doomed, other});
    // D:1 is there because the call was recorded before the entity destroyed itself. D:2 is
    // missing, while O still gets all three passes.
    EXPECT_EQ(script_.calls, (std::vector<std::string>{"D:0", "O:0", "D:1", "O:1", "O:2"}));
}

TEST_F(InitPassesTest, OnlyTheOuterBeginStartsARun)
{
    EXPECT_TRUE(BeginInitPasses());
    EXPECT_FALSE(BeginInitPasses());
    // Running closes the batch even when nothing was enrolled, which is why the next begin returns
    // true again.
    RunInitPasses();
    EXPECT_TRUE(BeginInitPasses());
    // Closes the second batch, so it does not stay open for the next test.
    RunInitPasses();
}

TEST_F(InitPassesTest, CreationInTheRunningGameRunsThePassesOfItsEntity)
{
    // The script-driven delegate enrols every new entity.
    struct EnrollingHooks : scenetest::FakeGameHooks {
        // Enrolling is all the hook does: CreateEntityInGame has to open the batch and run it by
        // itself.
        void OnEntityInitialized(Entity* entity) override { AddEntityToInitPasses(entity); }
    } hooks;
    gEntityManager.SetGameHooks(&hooks);
    EntityTemplate* entityTemplate = Hold(new EntityTemplate);
    ASSERT_TRUE(servicestest::SetPropertyValue(*entityTemplate, "Initialization pass count", uint32_t(2)));
    Entity* entity = gEntityManager.CreateEntityInGame(entityTemplate, nullptr, Matrix::ONE,
                                                       ENTITYCREATION_DONOTCREATERENDERINGCONTEXT, nullptr);
    ASSERT_NE(entity, nullptr);
    // The test does not choose a name, so the expected calls are built from the one the entity
    // has.
    const std::string name = entity->GetName();
    EXPECT_EQ(script_.calls, (std::vector<std::string>{name + ":0", name + ":1"}));
    EXPECT_FALSE(AreInitPassesRunning());
}

// Records OnInitialized on a part and a plain entity.
class CountingEntity : public Entity {
public:
    int initialized = 0;
    void OnInitialized() override
    {
        ++initialized;
        Entity::OnInitialized();
    }
};

// Making CountingEntity here is what allows the casts of the MakeFrom results below.
class CountingTemplate : public EntityTemplate {
public:
    Entity* CreateEntityInstance() override { return new CountingEntity; }
};

TEST_F(InitPassesTest, PostLoadPassSkipsPartsOfCompoundsAndMarkedEntities)
{
    scenetest::FakeGameHooks hooks;
    gEntityManager.SetGameHooks(&hooks);
    EntityTemplate* counting = Hold(new CountingTemplate);
    auto* plain = static_cast<CountingEntity*>(MakeFrom(counting, nullptr, "plain"));
    auto* part = static_cast<CountingEntity*>(MakeFrom(counting, nullptr, "part"));
    auto* marked = static_cast<CountingEntity*>(MakeFrom(counting, nullptr, "marked"));
    part->RaiseFlag(ENTITYFLAG_PARTOFCOMPOUND, false);
    marked->RaiseFlag(ENTITYFLAG_NOPOSTLOADINIT, false);
    RunPostLoadEntityPass(false);
    // Exactly 1 also shows that making the entity had not already called OnInitialized.
    EXPECT_EQ(plain->initialized, 1);
    EXPECT_EQ(part->initialized, 0);
    EXPECT_EQ(marked->initialized, 0);
    bool plainReported = false;
    // The hooks may have been told of other entities too, so the list is searched rather than
    // compared whole.
    for (Entity* entity : hooks.initialized) {
        EXPECT_NE(entity, part);
        plainReported = plainReported || entity == plain;
    }
    EXPECT_TRUE(plainReported);
}

}  // namespace
