#include "scene/services/EntityInitPasses.h"

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityServices.h"
#include "scene/EntityTemplate.h"

namespace {

// The runner. Holders are heap objects so that appending during a sweep
// never moves a holder that an entity points back at.
struct InitPassRunner {
    bool running = false;
    uint32_t currentPass = 0;
    DynArray<SafePointer<Entity>*> waiting;

    ~InitPassRunner() { Clear(); }
    void Clear()
    {
        for (SafePointer<Entity>* holder : waiting)
            delete holder;
        waiting.Release();
    }
};

InitPassRunner& Runner()
{
    static InitPassRunner runner;
    return runner;
}

EntityInitPassScript* gInitPassScript = nullptr;

uint32_t PassCount(const Entity* entity)
{
    const EntityTemplate* entityTemplate = entity->GetTemplate();
    return entityTemplate ? entityTemplate->GetInitializationPassCount() : 0;
}

void DeliverPass(Entity* entity, uint32_t pass)
{
    if (gInitPassScript)
        gInitPassScript->CallOnInit(entity, pass);
}

}  // namespace

void SetEntityInitPassScript(EntityInitPassScript* script)
{
    gInitPassScript = script;
}

bool BeginInitPasses()
{
    InitPassRunner& runner = Runner();
    if (runner.running)
        return false;
    runner.running = true;
    runner.currentPass = 0;
    return true;
}

void AddEntityToInitPasses(Entity* entity)
{
    // A replica's "OnInit" is the host's to run, whoever enrols it.
    if (!entity || entity->IsReplica())
        return;
    const uint32_t count = PassCount(entity);
    if (count == 0)
        return;
    InitPassRunner& runner = Runner();
    SafePointer<Entity> alive(entity);
    // Catch up with the passes the others have had already.
    const uint32_t catchUp = count < runner.currentPass ? count : runner.currentPass;
    for (uint32_t pass = 0; pass < catchUp && alive; ++pass)
        DeliverPass(entity, pass);
    if (!alive || catchUp >= count)
        return;
    runner.waiting.Add(new SafePointer<Entity>(entity));
}

void RunInitPasses()
{
    InitPassRunner& runner = Runner();
    runner.currentPass = 0;
    bool done = false;
    while (!done) {
        done = true;
        // Entries appended by scripts during the sweep are visited too.
        for (int i = 0; i < runner.waiting.Count(); ++i) {
            Entity* entity = runner.waiting[i]->Get();
            if (!entity)
                continue;
            DeliverPass(entity, runner.currentPass);
            entity = runner.waiting[i]->Get();
            if (!entity)
                continue;
            if (PassCount(entity) <= runner.currentPass + 1)
                runner.waiting[i]->Set(nullptr);
            else
                done = false;
        }
        ++runner.currentPass;
    }
    runner.Clear();
    runner.running = false;
}

bool AreInitPassesRunning()
{
    return Runner().running;
}

uint32_t GetCurrentInitPass()
{
    return Runner().currentPass;
}

void OnNetInit(Entity* entity)
{
    EntityScriptHooks* scripts = gEntityManager.GetScriptHooks();
    if (entity && scripts)
        scripts->CallMethod(entity, "OnNetInit");
}

void OnNetDestroy(Entity* entity)
{
    EntityScriptHooks* scripts = gEntityManager.GetScriptHooks();
    if (entity && scripts)
        scripts->CallMethod(entity, "OnNetDestroy");
}

void RunPostLoadEntityPass(bool multiplayerClient)
{
    if (multiplayerClient) {
        // Last first, so that destroying one never moves the ones still to visit.
        DynArray<SafePointer<Entity>*> doomed;
        for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity())
            if (entity->GetTemplate() && !entity->GetTemplate()->IsLoadedClientSide())
                doomed.Add(new SafePointer<Entity>(entity));
        for (int i = doomed.Count() - 1; i >= 0; --i) {
            if (Entity* entity = doomed[i]->Get())
                gEntityManager.DestroyEntity(entity);
            delete doomed[i];
        }
    }

    const bool began = BeginInitPasses();
    // A snapshot of weak references: initialisation may create and destroy entities.
    DynArray<SafePointer<Entity>*> snapshot;
    for (Entity* entity = Entity::GetFirstEntity(); entity; entity = entity->GetNextEntity())
        snapshot.Add(new SafePointer<Entity>(entity));
    EntityGameHooks* game = gEntityManager.GetGameHooks();
    for (SafePointer<Entity>* holder : snapshot) {
        Entity* entity = holder->Get();
        // A replica was initialised when replication made it, as a replica.
        if (entity && !entity->CheckFlag(ENTITYFLAG_NOPOSTLOADINIT | ENTITYFLAG_PARTOFCOMPOUND) &&
            !entity->IsReplica()) {
            entity->OnInitialized();
            if (holder->Get() && game)
                game->OnEntityInitialized(entity);
        }
        delete holder;
    }
    if (began)
        RunInitPasses();
}
