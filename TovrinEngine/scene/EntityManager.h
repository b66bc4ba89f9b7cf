#pragma once
// EntityManager: owner of every entity of the running scene.
//
// Model. Creation goes only through here: from a template, with creation
// flags, under a parent (null = the scene root), at a local matrix, for an
// owner; at most 32768 live entities (the root included) and, for
// multiplayer-authority entities, one of the 2047 multiplayer ids. The
// manager keeps the indexes that make entities findable without a scan
// (name, case-insensitive; GUID; multiplayer id), the scene root, the world
// box with the sector grid, the layer system, the entity sets and the shared
// scratch list of hierarchy walks. Destruction of authority entities is
// deferred through the Game's multiplayer event list; everything else is
// destroyed at once.
//
// Start-up and shut-down (engine object):
//   TemplateRegistry::Load(gameMode)  start-up, before the sector grid
//   InitWorld(range, cell)            start-up ("World range", "World cell")
//   NetDestroyAll(), ClearScene()     every scene switch, then
//                                     TemplateRegistry::ReleaseAllTemplates and
//                                     LoadOptimizedTemplates(scene, "scenes")
//   DestroyScene(), then TemplateRegistry::Unload()   engine shut-down
// The Game installs its hooks (SetGameHooks) in Game::Init.
//
// Application thread only. One instance, gEntityManager.

#include "core/containers/DynArray.h"
#include "core/containers/HashedIndex.h"
#include "core/containers/SafePointer.h"
#include "core/ids/GUID.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/reflection/OwnedText.h"
#include "scene/EntityIdAllocator.h"
#include "scene/EntityTypes.h"
#include "scene/SectorGrid.h"

#include <cstdint>

class Entity;
class EntityLayerSystem;
class EntitySet;
class EntityTemplate;
class EntityGameHooks;
class EntityReplicationObserver;
class EntityScriptHooks;
class EntityDebugDrawer;
struct EntityListEntry;

class EntityManager {
public:
    EntityManager();
    ~EntityManager();
    EntityManager(const EntityManager&) = delete;
    EntityManager& operator=(const EntityManager&) = delete;

    // --- start-up, scenes, shut-down ---------------------------------------------------
    // Creates the layer system, stores the world box (ceiling clamped to 200)
    // and the cell size, then ClearScene.
    void InitSectorGrid(const BoundingBox4& worldBox, float cellSize);
    // Engine start-up: InitSectorGrid over (-R, -25, -R) to (R, 200, R) with
    // R = the project's "World range" and cells of "World cell".
    void InitWorld(float worldRange, float worldCell);
    // Frees the walk map and scene name, destroys the root (and all below),
    // empties the indexes, makes a new root, rebuilds the grid, resets the
    // layers and deletes every entity set.
    void ClearScene();
    // Shut-down: destroys the root, the sets and the layer system.
    void DestroyScene();
    bool IsInitialized() const { return layerSystem_ != nullptr; }
    void SetSceneFileName(const char* name) { sceneFileName_.Set(name); }
    const char* GetSceneFileName() const { return sceneFileName_.Get(); }
    // The root scene entity's "Universe bbox min y".
    void SetUniverseMinY(float y);
    // The scene's walk map (owned; the previous one is deleted).
    void SetWalkMap(void* walkMap, void (*deleter)(void*));
    void* GetWalkMap() const { return walkMap_; }

    // --- services (installed at start-up; each may be null) ----------------------------------
    void SetGameHooks(EntityGameHooks* hooks) { gameHooks_ = hooks; }
    EntityGameHooks* GetGameHooks() const { return gameHooks_; }
    void SetReplicationObserver(EntityReplicationObserver* observer) { replicationObserver_ = observer; }
    EntityReplicationObserver* GetReplicationObserver() const { return replicationObserver_; }
    void SetScriptHooks(EntityScriptHooks* hooks) { scriptHooks_ = hooks; }
    EntityScriptHooks* GetScriptHooks() const { return scriptHooks_; }
    void SetDebugDrawer(EntityDebugDrawer* drawer) { debugDrawer_ = drawer; }
    EntityDebugDrawer* GetDebugDrawer() const { return debugDrawer_; }
    // The root is a SceneEntity made by this function (default: a plain Entity).
    void SetRootFactory(Entity* (*factory)()) { rootFactory_ = factory; }

    // --- creation and destruction ------------------------------------------------------------
    // Null (logged) beyond the limits; no creation name, no OnInitialized.
    Entity* CreateEntity(EntityTemplate* entityTemplate, Entity* parent, const Matrix& localMatrix,
                         uint32_t creationFlags, SafePointerTarget* owner);
    // By registry path (created and loaded when needed); "Unable to find template: %s".
    Entity* CreateEntity(const char* templateName, Entity* parent, const Matrix& localMatrix = Matrix::ONE,
                         uint32_t creationFlags = 0);
    // CreateEntity, then the multiplayer properties and FinishEntityInit.
    Entity* CreateEntityInGame(EntityTemplate* entityTemplate, Entity* parent, const Matrix& localMatrix,
                               uint32_t creationFlags, SafePointerTarget* owner);
    Entity* CreateEntityInGame(const char* templateName, Entity* parent, const Matrix& localMatrix = Matrix::ONE,
                               uint32_t creationFlags = 0, SafePointerTarget* owner = nullptr);
    Entity* CreateEntityInGame(const GUID& templateGuid, Entity* parent, const Matrix& localMatrix = Matrix::ONE,
                               uint32_t creationFlags = 0, SafePointerTarget* owner = nullptr);
    // Creation name, OnInitialized, the delegate's OnEntityInitialized (not for a replica).
    void FinishEntityInit(Entity* entity);
    void InitMPProperties(Entity* entity);
    // At once, except authority entities (deferred through the Game's events).
    void DestroyEntity(Entity* entity);

    // --- lookups ---------------------------------------------------------------------------
    // Case-insensitive; the first inserted of equal names. Null for null.
    Entity* FindEntityByName(const char* name) const;
    Entity* FindEntityByGUID(const GUID& guid) const;
    // Null for 2047 and for ids of 2048 and more.
    Entity* GetEntityByMID(uint32_t id) const;
    Entity* GetReplicatedEntity(uint32_t id) const;
    void SetReplicatedEntity(uint32_t id, Entity* entity);
    Entity* GetRootEntity() const { return root_; }
    Entity* GetActiveSceneParamsEntity(const GUID& activeSceneParamBox) const;
    EntityLayerSystem* GetLayerSystem() const { return layerSystem_; }
    uint32_t GetLiveCount() const { return liveCount_; }
    uint32_t GetCreationCounter() const { return creationCounter_; }
    int GetNameIndexCount() const { return nameIndex_.Count(); }
    int GetGUIDIndexCount() const { return guidIndex_.Count(); }
    // Every entity with a GUID, in GUID order (equal GUIDs in the order they
    // were given), appended to out.
    void CollectEntitiesWithGUID(DynArray<Entity*>& out) const;
    void LogMPEntities() {}

    // --- multiplayer ids (0..2046; 2047 = none) ------------------------------------------------
    // The lowest free id; 2047 (nothing changes) when all are taken.
    uint16_t AllocateMultiplayerId();
    void FreeMultiplayerId(uint16_t id);
    void ClearMultiplayerIdBitmap();
    void ResetMultiplayerIds();
    uint32_t GetMultiplayerIdCount() const { return idCount_; }

    // --- network set-up and teardown --------------------------------------------------------------
    // The entity's script event "OnNetInit".
    void NetInit(Entity* entity);
    // Children first; each multiplayer entity gets "OnNetDestroy" and role 0.
    void NetDestroyTree(Entity* entity);
    void NetDestroyAll();
    void NotifyTornOff(Entity* entity);
    void NotifyDirty(Entity* entity);

    // --- entity sets (EntitySet.cpp) ----------------------------------------------------------------
    // A new set with a new GUID and a random colour, appended.
    EntitySet* CreateEntitySet();
    // Appends a set read from a scene (owned from now on).
    void AddEntitySet(EntitySet* set);
    // First set whose name equals ignoring case; unnamed sets never match.
    EntitySet* FindEntitySet(const char* name) const;
    // Dead members purged, then empty sets deleted (the last takes the place).
    void PurgeEntitySets();
    void DeleteAllEntitySets();
    const DynArray<EntitySet*>& GetEntitySets() const { return entitySets_; }

    // --- the sector grid ------------------------------------------------------------------------------
    SectorGrid& GetSectorGrid() { return sectorGrid_; }
    const BoundingBox4& GetWorldBox() const { return worldBox_; }
    const BoundingBox4& GetClampedWorldBox() const { return clampedWorldBox_; }
    float GetCellSize() const { return cellSize_; }
    DynArray<Entity*>& GetVisibleEntities(int list) { return visibleEntities_[list & 1]; }

    // --- upkeep called by Entity ---------------------------------------------------------------------------
    void AddToNameIndex(Entity* entity);
    void RemoveFromNameIndex(Entity* entity);
    void AddToGUIDIndex(Entity* entity);
    void RemoveFromGUIDIndex(Entity* entity);
    void EnterIdTable(Entity* entity);
    void LeaveIdTable(Entity* entity);
    void IncreaseLiveCount() { ++liveCount_; }
    void DecreaseLiveCount() { --liveCount_; }
    uint32_t AllocateReusableId() { return idAllocator_.Allocate(); }
    void FreeReusableId(uint32_t id) { idAllocator_.Free(id); }
    // The shared list of 32768 entries, or null while it is held.
    EntityListEntry* AcquireScratchList();
    void ReleaseScratchList();

private:
    // The index keys: names without regard to case (up to 4095 characters), GUIDs.
    struct NameKey {
        using Key = const char*;
        static const char* KeyOf(const Entity* entity);
        static uint32_t Hash(const char* const& name);
        static bool Equal(const char* const& a, const char* const& b);
    };
    struct GUIDKey {
        using Key = GUID;
        static const GUID& KeyOf(const Entity* entity);
        static uint32_t Hash(const GUID& guid) { return Hash16Bytes(guid.bytes); }
        static bool Equal(const GUID& a, const GUID& b) { return a == b; }
    };

    void MakeRoot();
    void DestroyRoot(bool deferAuthority);

    OwnedText sceneFileName_;
    Entity* root_ = nullptr;
    HashedIndex<Entity, NameKey> nameIndex_;
    HashedIndex<Entity, GUIDKey> guidIndex_;
    Entity* idTable_[kMultiplayerIdTableSize] = {};
    SafePointer<Entity>* replicationSlots_ = nullptr;
    uint32_t idBitmap_[kMultiplayerIdTableSize / 32] = {};
    uint16_t idCount_ = 0;
    DynArray<Entity*> visibleEntities_[2];
    uint32_t liveCount_ = 0;
    EntityIdAllocator idAllocator_;
    BoundingBox4 worldBox_ = BoundingBox4::INVALID;
    BoundingBox4 clampedWorldBox_ = BoundingBox4::INVALID;
    float cellSize_ = 0.0f;
    SectorGrid sectorGrid_;
    EntityLayerSystem* layerSystem_ = nullptr;
    void* walkMap_ = nullptr;
    void (*walkMapDeleter_)(void*) = nullptr;
    DynArray<EntitySet*> entitySets_;

    uint32_t creationCounter_ = 0;
    EntityGameHooks* gameHooks_ = nullptr;
    EntityReplicationObserver* replicationObserver_ = nullptr;
    EntityScriptHooks* scriptHooks_ = nullptr;
    EntityDebugDrawer* debugDrawer_ = nullptr;
    Entity* (*rootFactory_)() = nullptr;
    bool scratchBusy_ = false;
};

extern EntityManager gEntityManager;
