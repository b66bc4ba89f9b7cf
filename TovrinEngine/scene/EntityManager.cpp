/*
 * Owns the scene as a whole: the root entity, the sector grid, the layer system, the lookups by
 * name, GUID and multiplayer id, and the creation and destruction of entities. InitSectorGrid
 * stores the world's dimensions and ends in ClearScene, which replaces the old root and rebuilds
 * the grid from them. CreateEntity builds and places an entity; the CreateEntityInGame overloads
 * go on to set up its network properties and run its initialisation. Destroying a multiplayer
 * authority is announced to the observer and queued with the game hooks when there are any, so the
 * entity can outlive the call. The observer and the hooks are optional and tested before each use.
 */
#include "scene/EntityManager.h"

#include "core/base/GameConsole.h"
#include "scene/Entity.h"
#include "scene/EntityLayers.h"
#include "scene/EntityServices.h"
#include "scene/EntitySet.h"
#include "scene/EntityTemplate.h"
#include "scene/EntityTypeHierarchy.h"
#include "scene/TemplateRegistry.h"
#include "scene/services/EntityInitPasses.h"

#include <algorithm>
#include <cstring>
#include <functional>

EntityManager gEntityManager;

namespace {

// The top of the box made by InitWorld and the upper limit of clampedWorldBox_; worldBox_ itself
// may reach higher.
constexpr float kWorldCeiling = 200.0f;

// The shared hierarchy list: static, so walks allocate nothing.
EntityListEntry gScratchList[kEntityScratchListSize];

// Names are compared up to 4095 characters, without regard to case.
constexpr size_t kNameCompareLength = 4095;

// The fallback for MakeRoot when no root factory is set.
Entity* MakePlainRoot()
{
    return new Entity;
}

}  // namespace

EntityManager::EntityManager()
{
    replicationSlots_ = new SafePointer<Entity>[kMultiplayerIdTableSize];
}

EntityManager::~EntityManager()
{
    // Exit: only storage is freed here; entities are gone after DestroyScene.
    if (walkMap_ && walkMapDeleter_)
        walkMapDeleter_(walkMap_);
    walkMap_ = nullptr;
    delete[] replicationSlots_;
    replicationSlots_ = nullptr;
    idAllocator_.Release();
}

// --- scenes -------------------------------------------------------------------------------------------

void EntityManager::InitSectorGrid(const BoundingBox4& worldBox, float cellSize)
{
    // Has to exist before ClearScene, which resets it. DestroyScene deletes it, so a later
    // initialisation makes a new one here.
    if (!layerSystem_)
        layerSystem_ = new EntityLayerSystem;
    worldBox_ = worldBox;
    clampedWorldBox_ = worldBox;
    // A world box reaching y = 500 is kept as it is in worldBox_, which the grid is built from,
    // while the clamped copy stops at 200.
    if (clampedWorldBox_.Max.y > kWorldCeiling)
        clampedWorldBox_.Max.y = kWorldCeiling;
    cellSize_ = cellSize;
    ClearScene();
}

// Makes a square world centred on the origin: a range of 1000 spans -1000 to 1000 in x and z, and
// -25 to 200 in y.
void EntityManager::InitWorld(float worldRange, float worldCell)
{
    InitSectorGrid(BoundingBox4(Vector(-worldRange, -25.0f, -worldRange, 1.0f),
                                Vector(worldRange, kWorldCeiling, worldRange, 1.0f)),
                   worldCell);
}

// Takes over the walk map together with the function that frees it. The old map is freed with its
// own deleter, unless the same pointer is set again; a map without a deleter is never freed here.
void EntityManager::SetWalkMap(void* walkMap, void (*deleter)(void*))
{
    if (walkMap_ && walkMap_ != walkMap && walkMapDeleter_)
        walkMapDeleter_(walkMap_);
    walkMap_ = walkMap;
    walkMapDeleter_ = deleter;
}

// With deferAuthority, an authority root is announced and queued instead of being destroyed at
// once.
void EntityManager::DestroyRoot(bool deferAuthority)
{
    Entity* root = root_;
    if (!root)
        return;
    if (deferAuthority && root->IsMultiplayerAuthority()) {
        if (replicationObserver_)
            replicationObserver_->OnEntityDestroyed(root);
        if (gameHooks_)
            gameHooks_->QueueMultiplayerEntityEvent(MPENTITYEVENT_DESTROYED, root);
    } else {
        root->Destroy();
    }
    // Cleared last, so code that runs during Destroy still finds the root. From here on a queued
    // root can no longer be reached through root_.
    root_ = nullptr;
}

void EntityManager::MakeRoot()
{
    root_ = (rootFactory_ ? rootFactory_ : &MakePlainRoot)();
}

// Brings the manager back to an empty scene with a fresh root, keeping the world box and cell
// size.
void EntityManager::ClearScene()
{
    SetWalkMap(nullptr, nullptr);
    sceneFileName_.Clear();
    DestroyRoot(true);
    // A root whose destruction is only queued may still have its entities in these indexes, so
    // they are emptied outright. This comes before MakeRoot, so nothing entered for the new root
    // is lost.
    nameIndex_.Clear();
    guidIndex_.Clear();
    visibleEntities_[0].Clear();
    visibleEntities_[1].Clear();
    creationCounter_ = 0;
    MakeRoot();
    sectorGrid_.Build(worldBox_, cellSize_);
    if (layerSystem_)
        layerSystem_->Reset();
    DeleteAllEntitySets();
}

// Tears the scene down for good: the root is destroyed at once even if it is an authority, and no
// new root is made. InitSectorGrid has to run before the manager holds a scene again.
void EntityManager::DestroyScene()
{
    DestroyRoot(false);
    creationCounter_ = 0;
    sceneFileName_.Clear();
    DeleteAllEntitySets();
    delete layerSystem_;
    layerSystem_ = nullptr;
    sectorGrid_.Build(worldBox_, cellSize_);
}

void EntityManager::SetUniverseMinY(float y)
{
    // Stored in worldBox_ as well as in the grid, so the next ClearScene rebuilds the grid with
    // the same floor.
    worldBox_.Min.y = y;
    sectorGrid_.SetMinY(y);
    clampedWorldBox_.Min = worldBox_.Min;
    clampedWorldBox_.Max = worldBox_.Max;
    if (clampedWorldBox_.Max.y > kWorldCeiling)
        clampedWorldBox_.Max.y = kWorldCeiling;
}

// --- creation ----------------------------------------------------------------------------------------------

Entity* EntityManager::CreateEntity(EntityTemplate* entityTemplate, Entity* parent, const Matrix& localMatrix,
                                    uint32_t creationFlags, SafePointerTarget* owner)
{
    // The checks that can refuse come before the instance is made, so a refusal leaves nothing to
    // undo. The returned entity is placed but not yet initialised; FinishEntityInit does that.
    if (!entityTemplate)
        return nullptr;
    if (creationFlags & ENTITYCREATION_MULTIPLAYER_AUTHORITY) {
        bool parentRefused = false;
        // A null parent means the root and is accepted. The refusal is only noted here, so that a
        // full id table is reported in the same call.
        if (parent && !parent->IsMultiplayerAuthority()) {
            gConsole.PrintErrorf(CHANNEL_DATA,
                                 "CreateEntity ENTITYCREATION_MULTIPLAYER_AUTHORITY flag - parent is not replicable "
                                 "while child is template:%s parent:%s",
                                 entityTemplate->GetResourceName() ? entityTemplate->GetResourceName() : "",
                                 parent->GetName() ? parent->GetName() : "");
            parentRefused = true;
        }
        // Ids 0..2046 can be handed out; 2047 is "none".
        if (idCount_ >= kMultiplayerIdTableSize - 1) {
            gConsole.PrintErrorf(CHANNEL_DATA,
                                 "CreateEntity ENTITYCREATION_MULTIPLAYER_AUTHORITY flag - Too many multiplayer "
                                 "entities! Current limit: %d",
                                 kMultiplayerIdTableSize - 1);
            return nullptr;
        }
        if (parentRefused)
            return nullptr;
    }
    if (liveCount_ >= uint32_t(kMaxEntities)) {
        gConsole.PrintErrorf(CHANNEL_DATA, "Too many entities! Current limit: %d", kMaxEntities);
        return nullptr;
    }
    Entity* entity = entityTemplate->CreateEntityInstance();
    if (!entity)
        return nullptr;
    ++creationCounter_;
    entity->InitFromTemplate(entityTemplate, creationFlags);
    entity->SetPlayerOwner(owner);
    // The local matrix is set first; SetParent with keepGlobal false then reads it as an offset
    // from the parent and recomputes the global matrix.
    entity->SetLocalLocationMatrix(localMatrix);
    // The last argument marks the call as part of initialisation, the only time SetParent accepts
    // an authority entity.
    entity->SetParent(parent, false, true);
    if (replicationObserver_)
        replicationObserver_->OnEntityCreated(entity);
    if (creationFlags & ENTITYCREATION_MULTIPLAYER_AUTHORITY) {
        // While this flag is up, Entity::UpdateSectorCells gives the entity no cells in either
        // sector list.
        entity->RaiseFlag(ENTITYFLAG_PENDINGREPLICATION, true);
        if (gameHooks_)
            gameHooks_->QueueMultiplayerEntityEvent(MPENTITYEVENT_CREATED, entity);
    }
    return entity;
}

Entity* EntityManager::CreateEntity(const char* templateName, Entity* parent, const Matrix& localMatrix,
                                    uint32_t creationFlags)
{
    EntityTemplate* entityTemplate = TemplateRegistry::FindTemplateByName(templateName, TEMPLATELOAD_CREATE);
    if (!entityTemplate) {
        gConsole.PrintErrorf(CHANNEL_DATA, "Unable to find template: %s", templateName ? templateName : "");
        return nullptr;
    }
    return CreateEntity(entityTemplate, parent, localMatrix, creationFlags, nullptr);
}

Entity* EntityManager::CreateEntityInGame(EntityTemplate* entityTemplate, Entity* parent, const Matrix& localMatrix,
                                          uint32_t creationFlags, SafePointerTarget* owner)
{
    if (!entityTemplate)
        return nullptr;
    Entity* entity = CreateEntity(entityTemplate, parent, localMatrix, creationFlags, owner);
    if (!entity)
        return nullptr;
    // Network properties come before FinishEntityInit, so the replication descriptor is requested
    // before the entity's own initialisation events run.
    if (entity->IsMultiplayerEntity())
        InitMPProperties(entity);
    FinishEntityInit(entity);
    return entity;
}

Entity* EntityManager::CreateEntityInGame(const char* templateName, Entity* parent, const Matrix& localMatrix,
                                          uint32_t creationFlags, SafePointerTarget* owner)
{
    EntityTemplate* entityTemplate = TemplateRegistry::FindTemplateByName(templateName, TEMPLATELOAD_CREATE);
    if (!entityTemplate) {
        gConsole.PrintErrorf(CHANNEL_DATA, "Unable to find template: %s", templateName ? templateName : "");
        return nullptr;
    }
    return CreateEntityInGame(entityTemplate, parent, localMatrix, creationFlags, owner);
}

Entity* EntityManager::CreateEntityInGame(const GUID& templateGuid, Entity* parent, const Matrix& localMatrix,
                                          uint32_t creationFlags, SafePointerTarget* owner)
{
    EntityTemplate* entityTemplate = TemplateRegistry::FindTemplateByGUID(templateGuid, TEMPLATELOAD_CREATE);
    if (!entityTemplate) {
        // The temporary text lives until the end of the full statement, so the pointer from c_str
        // stays valid during the print.
        gConsole.PrintErrorf(CHANNEL_DATA, "Unable to find template by guid: %s", GUIDText(templateGuid).c_str());
        return nullptr;
    }
    return CreateEntityInGame(entityTemplate, parent, localMatrix, creationFlags, owner);
}

void EntityManager::FinishEntityInit(Entity* entity)
{
    if (!entity)
        return;
    // The initialisation passes (script "OnInit") wrap these steps; a
    // creation inside a running pass joins it. The entity is safe-pointed
    // because its own events may destroy it.
    const bool began = BeginInitPasses();
    SafePointer<Entity> alive(entity);
    entity->SetCreationName();
    entity->OnInitialized();
    // The game's logic for a new entity (its "OnInit" passes among it) is the
    // authority's: a replica only shows what the host sends.
    if (alive && gameHooks_ && !entity->IsReplica())
        gameHooks_->OnEntityInitialized(entity);
    // Only the call that opened the passes runs them. If initialising A creates B, B's call finds
    // them open and returns, and A's call then runs them for both.
    if (began)
        RunInitPasses();
}

void EntityManager::InitMPProperties(Entity* entity)
{
    if (!entity)
        return;
    // The observer is asked for the descriptor before the script method is called, so the script
    // can rely on that order.
    if (replicationObserver_)
        replicationObserver_->CreateReplicationDescriptor(entity);
    if (scriptHooks_)
        scriptHooks_->CallMethod(entity, "InitMPProperties");
}

// Local entities and replicas are destroyed at once. An authority is announced to the observer
// first and, with game hooks present, only queued, so callers must not assume it is gone
// afterwards.
void EntityManager::DestroyEntity(Entity* entity)
{
    if (!entity)
        return;
    if (!entity->IsMultiplayerAuthority()) {
        entity->Destroy();
        return;
    }
    if (replicationObserver_)
        replicationObserver_->OnEntityDestroyed(entity);
    if (gameHooks_) {
        gameHooks_->QueueMultiplayerEntityEvent(MPENTITYEVENT_DESTROYED, entity);
        return;
    }
    // Without a Game nothing would ever process the event: destroy now.
    entity->Destroy();
}

// --- indexes ---------------------------------------------------------------------------------------------

const char* EntityManager::NameKey::KeyOf(const Entity* entity)
{
    return entity->GetName();
}

// Must follow the same case rule and length as Equal, or two names that count as equal could hash
// differently and miss each other.
uint32_t EntityManager::NameKey::Hash(const char* const& name)
{
    return HashTextIgnoringCase(name, kNameCompareLength);
}

bool EntityManager::NameKey::Equal(const char* const& a, const char* const& b)
{
    return EqualTextIgnoringCase(a, b, kNameCompareLength);
}

const GUID& EntityManager::GUIDKey::KeyOf(const Entity* entity)
{
    return entity->GetGUID();
}

void EntityManager::AddToNameIndex(Entity* entity)
{
    nameIndex_.Add(entity);
}

// The key is read from the entity itself through KeyOf, so an entity should leave the index while
// it still bears the name it was added under.
void EntityManager::RemoveFromNameIndex(Entity* entity)
{
    nameIndex_.Remove(entity);
}

// Ignores case, so "Door" and "door" are the same key. A null name finds nothing.
Entity* EntityManager::FindEntityByName(const char* name) const
{
    if (!name)
        return nullptr;
    return nameIndex_.Find(name);
}

void EntityManager::AddToGUIDIndex(Entity* entity)
{
    guidIndex_.Add(entity);
}

void EntityManager::RemoveFromGUIDIndex(Entity* entity)
{
    // Equal GUIDs (two entities read with the same one) are told apart by
    // the entity itself, so the other keeps its entry.
    guidIndex_.Remove(entity);
}

Entity* EntityManager::FindEntityByGUID(const GUID& guid) const
{
    return guidIndex_.Find(guid);
}

void EntityManager::CollectEntitiesWithGUID(DynArray<Entity*>& out) const
{
    // Marks where the new entries begin: with 3 entries already in the array, sorting starts at
    // index 3 and the caller's own entries keep their places.
    const int first = out.Count();
    out.Reserve(first + guidIndex_.Count());
    guidIndex_.ForEach([&out](Entity* entity) { out.Add(entity); });
    // Equal GUIDs come in the order they were given; the stable sort keeps it.
    std::stable_sort(out.begin() + first, out.end(),
                     [](const Entity* a, const Entity* b) { return GUID::Compare(a->GetGUID(), b->GetGUID()) < 0; });
}

void EntityManager::EnterIdTable(Entity* entity)
{
    // NULL_ENTITY_MULTIPLAYER_ID means no id and is never entered. If two entities bear the same
    // id, the one entered last holds the slot.
    const uint16_t id = entity->GetMultiplayerId();
    if (id < NULL_ENTITY_MULTIPLAYER_ID)
        idTable_[id] = entity;
}

void EntityManager::LeaveIdTable(Entity* entity)
{
    const uint16_t id = entity->GetMultiplayerId();
    // The slot is cleared only if it still holds this entity, so one that has since taken over the
    // id keeps its entry.
    if (id < NULL_ENTITY_MULTIPLAYER_ID && idTable_[id] == entity)
        idTable_[id] = nullptr;
}

Entity* EntityManager::GetEntityByMID(uint32_t id) const
{
    if (id >= NULL_ENTITY_MULTIPLAYER_ID)
        return nullptr;
    return idTable_[id];
}

// Reads a table separate from idTable_. Its slots are safe pointers, so an entity that has been
// destroyed reads as null.
Entity* EntityManager::GetReplicatedEntity(uint32_t id) const
{
    return id < uint32_t(kMultiplayerIdTableSize) ? replicationSlots_[id].Get() : nullptr;
}

void EntityManager::SetReplicatedEntity(uint32_t id, Entity* entity)
{
    if (id >= NULL_ENTITY_MULTIPLAYER_ID)
        return;
    replicationSlots_[id].Set(entity);
}

Entity* EntityManager::GetActiveSceneParamsEntity(const GUID& activeSceneParamBox) const
{
    Entity* entity = FindEntityByGUID(activeSceneParamBox);
    // Any entity can bear the GUID, so the type is checked before it is returned as scene
    // parameters.
    if (entity && EntityTypeHierarchy::IsKindOf(entity->GetType(), ENTITY_SCENEPARAMBOX))
        return entity;
    return nullptr;
}

// --- multiplayer ids ------------------------------------------------------------------------------------------

uint16_t EntityManager::AllocateMultiplayerId()
{
    // Takes the lowest free id, so a freed id is soon handed out again. When none is free, the "no
    // id" value is returned.
    for (uint16_t id = 0; id < NULL_ENTITY_MULTIPLAYER_ID; ++id) {
        // Each word holds 32 ids: id 37 is word 1, bit 5.
        uint32_t& word = idBitmap_[id >> 5];
        const uint32_t bit = 1u << (id & 31);
        if (word & bit)
            continue;
        word |= bit;
        ++idCount_;
        return id;
    }
    return NULL_ENTITY_MULTIPLAYER_ID;
}

void EntityManager::FreeMultiplayerId(uint16_t id)
{
    if (id >= kMultiplayerIdTableSize)
        return;
    uint32_t& word = idBitmap_[id >> 5];
    const uint32_t bit = 1u << (id & 31);
    // The count drops only if the bit was set, so freeing an id twice does not make it drift from
    // the bitmap.
    if (word & bit)
        --idCount_;
    word &= ~bit;
}

// Forgets which ids are taken without touching the entities that bear them.
void EntityManager::ClearMultiplayerIdBitmap()
{
    std::memset(idBitmap_, 0, sizeof(idBitmap_));
    idCount_ = 0;
}

void EntityManager::ResetMultiplayerIds()
{
    for (int id = 0; id < kMultiplayerIdTableSize; ++id) {
        // The entity loses its id along with its table slot, so it cannot go on bearing an id that
        // is handed out anew.
        if (Entity* entity = idTable_[id]) {
            entity->SetMultiplayerId(NULL_ENTITY_MULTIPLAYER_ID);
            idTable_[id] = nullptr;
        }
        replicationSlots_[id].Set(nullptr);
    }
}

// --- network ------------------------------------------------------------------------------------------------------

void EntityManager::NetInit(Entity* entity)
{
    if (entity && scriptHooks_)
        scriptHooks_->CallMethod(entity, "OnNetInit");
}

void EntityManager::NetDestroyTree(Entity* entity)
{
    if (!entity)
        return;
    // Children come first, and the role is tested only after this loop, so multiplayer entities
    // below a local one are reached too.
    for (int i = 0; i < entity->GetChildrenCount(); ++i)
        NetDestroyTree(entity->GetChild(i));
    if (!entity->IsMultiplayerEntity())
        return;
    if (scriptHooks_)
        scriptHooks_->CallMethod(entity, "OnNetDestroy");
    // Changed after the script call, so OnNetDestroy still sees the old role.
    entity->SetMultiplayerRole(ENTITYROLE_LOCAL);
}

void EntityManager::NetDestroyAll()
{
    NetDestroyTree(root_);
}

// The observer hears of any entity, while the game event is queued only for an authority. The
// entity must therefore still have its authority role when this is called.
void EntityManager::NotifyTornOff(Entity* entity)
{
    if (replicationObserver_)
        replicationObserver_->OnEntityTornOff(entity);
    if (entity->IsMultiplayerAuthority() && gameHooks_)
        gameHooks_->QueueMultiplayerEntityEvent(MPENTITYEVENT_TORNOFF, entity);
}

// Changes on replicas and local entities are not reported, since only an authority's state is sent
// out.
void EntityManager::NotifyDirty(Entity* entity)
{
    if (replicationObserver_ && entity->IsMultiplayerAuthority())
        replicationObserver_->OnEntityDirty(entity);
}

// --- scratch list ----------------------------------------------------------------------------------------------------

EntityListEntry* EntityManager::AcquireScratchList()
{
    // The list has one holder at a time. A nested request gets null instead of waiting and needs
    // storage of its own, as in Entity::PropagateLocation.
    if (scratchBusy_)
        return nullptr;
    scratchBusy_ = true;
    return gScratchList;
}

// To be called only by the holder that received the list; a release by anyone else would let a
// second walk overwrite entries still in use.
void EntityManager::ReleaseScratchList()
{
    scratchBusy_ = false;
}
