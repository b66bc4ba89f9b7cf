#pragma once
// Shared pieces of the scene tests: a console capture, a prepared entity
// manager, test entity kinds (one that records its destruction, a mesh-like
// parent that records mounts) and fake Game hooks.

#include "engine/core/files/TestSupport.h"

#include "core/base/GameConsole.h"
#include "core/math/BoundingBox4.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/EntityServices.h"
#include "scene/EntityTemplate.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace scenetest {

// Collects console lines while alive.
using testsupport::ConsoleCapture;

// An entity that appends its name to a log when it is destroyed.
class TrackedEntity : public Entity {
public:
    explicit TrackedEntity(std::vector<std::string>* log) : log_(log) {}
    ~TrackedEntity() override
    {
        if (log_)
            log_->push_back(GetName() ? GetName() : "?");
    }

private:
    std::vector<std::string>* log_;
};

class TrackedTemplate : public EntityTemplate {
public:
    std::vector<std::string> destroyed;
    Entity* CreateEntityInstance() override { return new TrackedEntity(&destroyed); }
};

// A parent that accepts mounts like a mesh does (type ENTITY_MESH).
class MountingEntity : public Entity {
public:
    std::vector<std::string> mounts;
    int unmounts = 0;
    bool MountEntity(const NameString& bone, Entity* child, const Matrix&, int) override
    {
        mounts.push_back(bone.c_str());
        child->SetMounted(true);
        return true;
    }
    void UnmountEntity(Entity* child) override
    {
        ++unmounts;
        child->SetMounted(false);
    }
};

class MountingTemplate : public EntityTemplate {
public:
    MountingTemplate() { SetType(ENTITY_MESH); }
    Entity* CreateEntityInstance() override { return new MountingEntity; }
};

// Records what entities ask of the Game.
class FakeGameHooks : public EntityGameHooks {
public:
    struct Event {
        uint32_t kind;
        Entity* entity;
    };
    std::vector<Event> events;
    std::vector<Entity*> initialized;
    uint32_t frame = 7;

    uint32_t GetFrameCounter() override { return frame; }
    void QueueMultiplayerEntityEvent(uint32_t kind, Entity* entity) override { events.push_back({kind, entity}); }
    void AddToStepAnimationList(Entity*) override {}
    void RemoveFromStepAnimationList(Entity*) override {}
    void OnEntityInitialized(Entity* entity) override { initialized.push_back(entity); }
    bool UsesScripting() override { return false; }
};

// A prepared manager (world 200 x 200 around the origin, cells of 10) and a
// template held for the test. Entities left over are destroyed at the end.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A plain entity (no rendering context, new GUID) under parent (null: root).
    Entity* Make(Entity* parent = nullptr, const char* name = nullptr);
    Entity* MakeFrom(EntityTemplate* entityTemplate, Entity* parent = nullptr, const char* name = nullptr,
                     uint32_t flags = ENTITYCREATION_DONOTCREATERENDERINGCONTEXT);
    // Keeps a template alive until TearDown.
    template <class T>
    T* Hold(T* entityTemplate)
    {
        entityTemplate->AddReference();
        held_.push_back(entityTemplate);
        return entityTemplate;
    }

    EntityTemplate* template_ = nullptr;
    uint32_t liveBefore_ = 0;

private:
    std::vector<EntityTemplate*> held_;
};

// Matrices compare within a small tolerance.
::testing::AssertionResult MatrixNear(const Matrix& a, const Matrix& b, float tolerance = 1e-4f);
::testing::AssertionResult VectorNear(const Vector& a, const Vector& b, float tolerance = 1e-4f);

}  // namespace scenetest
