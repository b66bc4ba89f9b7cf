#pragma once
// What entities need from the layers around them, as small interfaces that
// those layers implement and hand to the EntityManager at start-up. Each is
// optional: with none installed the step that needs it is skipped, which is
// how single-player play without scripts, tests and the cook tool run.
//
//   EntityGameHooks            the Game (frame counter, multiplayer entity
//                              events, step animation list, delegate calls)
//   EntityReplicationObserver  the multiplayer layer's entity hooks
//   EntityScriptHooks          the script layer (entity script methods)
//   EntityDebugDrawer          the renderer's debug drawing (editor helpers)
//
// All are called on the application thread only.

#include <cstdint>

struct BoundingBox4;
class Entity;
struct Matrix;
struct Vector;

class EntityGameHooks {
public:
    virtual ~EntityGameHooks() = default;
    // The Game's frame counter (stamped on every render submission).
    virtual uint32_t GetFrameCounter() = 0;
    // Game::QueueMultiplayerEntityEvent (kind: MultiplayerEntityEventKind).
    virtual void QueueMultiplayerEntityEvent(uint32_t kind, Entity* entity) = 0;
    // The step animation list: added once, removed by nulling its slot.
    virtual void AddToStepAnimationList(Entity* entity) = 0;
    virtual void RemoveFromStepAnimationList(Entity* entity) = 0;
    // The game delegate's OnEntityInitialized and UsesScripting.
    virtual void OnEntityInitialized(Entity* entity) = 0;
    virtual bool UsesScripting() = 0;
};

class EntityReplicationObserver {
public:
    virtual ~EntityReplicationObserver() = default;
    virtual void OnEntityCreated(Entity* entity) = 0;
    virtual void OnEntityDestroyed(Entity* entity) = 0;
    virtual void OnEntityTornOff(Entity* entity) = 0;
    virtual void OnEntityDirty(Entity* entity) = 0;
    // Frees the entity's replication descriptor (entity destruction).
    virtual void ReleaseReplicationDescriptor(Entity* entity) = 0;
    // Creates the replication descriptor of a multiplayer entity (InitMPProperties).
    virtual void CreateReplicationDescriptor(Entity* entity) = 0;
};

class EntityScriptHooks {
public:
    virtual ~EntityScriptHooks() = default;
    // Calls the entity's script method without arguments; false when the
    // entity's script class has no such method.
    virtual bool CallMethod(Entity* entity, const char* method) = 0;
    // Calls the script class function (no argument, one result); false when
    // it cannot be called, else result holds its answer.
    virtual bool CallClassQuery(const char* scriptClass, const char* function, bool& result) = 0;
    // The entity is going away: its script object is forgotten.
    virtual void ForgetEntity(Entity* entity) = 0;
    // Scheduled script text (ScriptScheduler): a global entry's text runs as
    // a chunk; an entity's goes to its script method "ScriptSchedulerHelper".
    virtual void ExecuteString(const char* text) = 0;
    virtual void RunScheduledScript(Entity* entity, const char* text) = 0;
};

class EntityDebugDrawer {
public:
    virtual ~EntityDebugDrawer() = default;
    // The camera-to-world matrix of the current camera.
    virtual void GetCameraMatrix(Matrix& out) = 0;
    // The renderer's debug box: box placed by matrix, in colour, with flags.
    virtual void DrawBox(const Matrix& matrix, const BoundingBox4& box, const Vector& colour, uint32_t flags) = 0;
};
