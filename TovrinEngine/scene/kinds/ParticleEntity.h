#pragma once
// Particle entities place a particle effect in the scene. The template
// (ParticleTemplate, type 6) carries the particle system definition; the
// entity owns a particle render object, which owns one render-thread
// emitter (render/particles/ParticleEmitter.h), and forwards spawning,
// speed and transform changes to it as object commands.
//
// The emitter is made anew whenever the template is applied (the render
// object is created: at initialisation, after a property change, after a
// rendering-mask update); the spawning state stays with the entity and is
// sent again to every new emitter. An entity spawns from its initialisation
// in the game when "Spawn in game" is set (in the editor: "Spawn in
// editor"); StartSpawning before the render object exists only sets the
// flag, and the emitter starts when the render object is made.
//
// The template also serves effects that draw emitters without an entity
// (CreateInstanceData, DrawInstance, DestroyInstanceData).
//
// Application thread; the render object's drawing and commands run on the
// render thread.

#include "core/math/BoundingBox4.h"
#include "core/math/Vector.h"
#include "render/particles/ParticleSystem.h"
#include "scene/Entity.h"
#include "scene/EntityRenderingContext.h"
#include "scene/EntityTemplate.h"

#include <cstdint>

class CommandQueue;
class ParticleEmitter;
class ParticleEntity;
class ParticleSpawner;
class TovrinRenderer;

// The template's data: the particle system definition and the descriptor,
// without preparing the definition's resources or drawing. The content tools
// register it under "ParticleTemplate" (its entities are made by their
// registered class).
class ParticleTemplateSchema : public EntityTemplate {
public:
    // Dark green wireframe; offscreen processing on.
    ParticleTemplateSchema();
    TOVRIN_REFLECTED_CLASS(ParticleTemplateSchema)
    const char* GetClassName() const override { return "ParticleTemplate"; }
    Entity* CreateEntityInstance() override;
    const char* GetEntityClassName() const override { return "ParticleEntity"; }

    ParticleSystem& GetDefinition() { return definition_; }
    const ParticleSystem& GetDefinition() const { return definition_; }
    bool IsOffscreenProcessingEnabled() const { return offscreenProcessing_; }

protected:
    bool offscreenProcessing_ = true;
    ParticleSystem definition_;
};

class ParticleTemplate final : public ParticleTemplateSchema {
public:
    // Prepares the definition's resources again, then tells the entities.
    void OnPropertyChanged(const char* propertyName) override;
    // The base load; when it succeeds, the definition's resources at once.
    bool LoadBinaryTemplate() override;

    Entity* CreateEntityInstance() override;
    // An emitter at the identity transform, started (an effect's particle element).
    void* CreateInstanceData() override;
    void DestroyInstanceData(void* instance) override;
    // Moves the emitter to matrix and draws it (RENDERTASK_DRAW_PARTICLE_EMITTER).
    int DrawInstance(const Matrix& matrix, uint32_t flags, void* instance) override;
};

// The particle render object: the entity render object plus the emitter.
class ParticleRenderingContext final : public EntityRenderingContext {
public:
    enum Command : uint32_t {
        COMMAND_ATTACH = 0,
        COMMAND_START = 1,
        COMMAND_STOP = 2,
        COMMAND_SPEED = 3,
        COMMAND_LIFETIME_MULTIPLIER = 4,
        COMMAND_EXTRA_TIME = 5,
        COMMAND_CUSTOM_SPAWNER = 6,
    };

    // Application thread.
    ParticleRenderingContext(uint32_t id, ParticleEntity* entity, uint32_t constructionFlags);
    // Render thread: deletes the emitter.
    ~ParticleRenderingContext() override;

    // --- commands (application thread) ---------------------------------------------------
    // Hands a new emitter over (the previous one is deleted on the render thread).
    void PostAttach(ParticleEmitter* emitter);
    void PostStart();
    void PostStop();
    void PostSpeed(float multiplier);
    void PostLifetimeMultiplier(float multiplier);
    void PostExtraTime(float seconds);
    void PostCustomSpawner(ParticleSpawner* spawner);
    // The emitter the application side handed over last (may be null).
    ParticleEmitter* GetEmitter() const { return appEmitter_; }

    // --- render thread ------------------------------------------------------------------------
    // The published box of the emitter (application thread reads it).
    bool GetCurrentBounds(BoundingBox4& out) const override;
    // Forward passes only: the pass colour x the object's colour x the
    // scene's SFX colour multiplier.
    void Draw(const Matrix& matrix, const void* passData, uint32_t flags, uint32_t passArgumentA,
              uint32_t passArgumentB) override;
    // The emitter follows the object's world matrix.
    void OnPlaced() override;
    ParticleEmitter* GetRenderEmitter() const { return renderEmitter_; }

    static void HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);

private:
    void Post(uint32_t command, const void* argument, uint32_t bytes);
    void Apply(uint32_t command, const void* argument);

    ParticleEmitter* appEmitter_ = nullptr;
    ParticleEmitter* renderEmitter_ = nullptr;
};

// The entity's data: its spawning switches and descriptor, without the
// emitter. The content tools register it under "ParticleEntity".
class ParticleEntitySchema : public Entity {
public:
    TOVRIN_REFLECTED_CLASS(ParticleEntitySchema)

protected:
    bool spawnInEditor_ = true;
    bool spawnInGame_ = true;
    bool displayRealBox_ = false;
};

class ParticleEntity final : public ParticleEntitySchema {
public:
    ParticleEntity() = default;
    // Releases the custom spawner on the render thread.
    ~ParticleEntity() override;

    // --- entity operations -----------------------------------------------------------------
    bool HasDynamicRenderingContext() const override { return true; }
    // The unit box.
    const BoundingBox4& GetLocalBoundingBox() const override { return BoundingBox4::UNITCUBE3D; }
    // In the game: the template applied again, spawning when "Spawn in game".
    void OnInitialized() override;
    // In the editor: the template applied, spawning when "Spawn in editor".
    void OnAfterPlacedInLayer() override;
    // The local box (white when selected, else in the template's colour),
    // with "Display real bounding box" also the emitter's published box.
    void DrawSetMarkers(uint32_t flags) override;
    EntityRenderingContext* CreateRenderingContext() override;

    // --- script methods ------------------------------------------------------------------------
    void StartSpawning();
    void StopSpawning();
    void SetSpeedMultiplier(float value);
    // Sent to every new emitter.
    void SetLifetimeMultiplier(float value);
    // Taken over by the entity (released with it), sent to every new emitter.
    void SetCustomSpawner(ParticleSpawner* spawner);

    // --- state ------------------------------------------------------------------------------------
    bool IsSpawning() const { return spawning_; }
    bool GetSpawnInEditor() const { return spawnInEditor_; }
    bool GetSpawnInGame() const { return spawnInGame_; }
    void SetSpawnInGame(bool spawn) { spawnInGame_ = spawn; }
    ParticleRenderingContext* GetParticleContext() const;

private:
    const ParticleTemplate* GetParticleTemplate() const;
    // A new emitter from the template's definition for the render object.
    void ApplyTemplate(ParticleRenderingContext& context, bool inGame);

    bool spawning_ = false;
    bool inGame_ = false;
    float lifetimeMultiplier_ = 1.0f;
    ParticleSpawner* customSpawner_ = nullptr;
    Vector colorMultiplier_ = Vector(1, 1, 1, 1);
};
