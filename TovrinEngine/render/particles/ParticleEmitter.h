#pragma once
// ParticleEmitter: one running instance of a particle system definition on
// the render thread, and the process-wide particle pool every emitter keeps
// its particles in.
//
// Model. The application thread creates an emitter from a definition, a
// world transform and creation flags, and from then on changes it only
// through object commands (RENDERTASK_OBJECT_COMMAND) that run on the render
// thread:
//   0 attach (links the program, joins the active list), 1 delete,
//   2 transform (64-byte matrix), 3 start, 4 stop, 5 speed multiplier.
// Owners that run on the render thread (the particle render object) call the
// Apply operations directly. Without a running renderer (tests, tools) the
// commands apply at once on the calling thread.
//
// The pool (gParticlePool) is one ring of "Max particles" 40-byte records.
// Every frame (RENDERTASK_BEGIN_FRAME) UpdateAll walks the active emitters in
// list order: each one's surviving particles are moved, simulated, to the
// write position after the last live particle, and its new ones are spawned
// right behind them, so each emitter's particles stay contiguous and the
// whole ring is rewritten compactly. An emitter not drawn for more than 3
// frames is parked (its particles copied to the parking pool) when its flags
// and "Particle pausing" allow it, and restored at its next draw. Emitters
// not drawn for a while spawn less (30 % after 8 s), and all spawn less when
// the pool is more than 80 % full or the quality is low.
//
// "Particles per system" is capped at 16384 so that the four vertices of
// every particle of a system have 16-bit indices (logged when the setting
// asks for more).
//
// Drawing (ParticleDrawing.cpp): four vertices per live particle into one
// shared scratch area, one indexed draw with the definition's "Particle"
// program.
//
// Threads: Create, Release and the Post operations on the application thread;
// everything else on the render thread. The bounding box reaches the
// application thread through a published copy and a change counter
// (GetBoundingBox).

#include "core/containers/SafePointer.h"
#include "core/math/BoundingBox4.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "render/particles/ParticleSpawner.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CommandQueue;
class GLIndexBuffer;
class GLVertexLayout;
class LinkedShaderProgram;
class ParticleSystem;
class ParticleVisibility;
class ShaderSource;
class TextureResource;
class TovrinRenderer;

enum ParticleEmitterFlag : uint32_t {
    PARTICLEEMITTER_IN_GAME = 1,    // the owner was initialised in the game, not the editor
    PARTICLEEMITTER_CLOCK_C = 4,    // time step of the frame's clock C (else B)
    PARTICLEEMITTER_CLOCK_A = 8,    // time step of the frame's clock A (the engine clock)
    PARTICLEEMITTER_MAY_PARK = 16,  // may be parked while not drawn
};

enum ParticleEmitterCommand : uint32_t {
    PARTICLECOMMAND_ATTACH = 0,
    PARTICLECOMMAND_DELETE = 1,
    PARTICLECOMMAND_TRANSFORM = 2,
    PARTICLECOMMAND_START = 3,
    PARTICLECOMMAND_STOP = 4,
    PARTICLECOMMAND_SPEED = 5,
};

// What the frame's update needs of the renderer.
struct ParticleFrame {
    float stepA = 0.0f;
    float stepB = 0.0f;
    float stepC = 0.0f;
    uint32_t qualityLevel = 3;
    uint32_t frameCounter = 0;
};

class ParticleEmitter {
public:
    // The pass mask of quad emitters; refused (mesh) definitions have 0.
    static constexpr uint32_t kQuadPassMask = 17;

    // --- application thread ---------------------------------------------------------
    // A new emitter of the definition at transform (previous and current),
    // with references to the definition's shader halves and texture; posts
    // the attach command.
    static ParticleEmitter* Create(const ParticleSystem& definition, const Matrix& transform, uint32_t flags);
    // Drops the resource references and posts the delete command; the caller
    // forgets the emitter.
    void Release();
    void PostTransform(const Matrix& transform);
    void PostStart();
    void PostStop();
    void PostSpeed(float multiplier);
    // The newest published box in the emitter's frame; false when nothing
    // new was published since the last call.
    bool GetBoundingBox(BoundingBox4& out);
    uint32_t GetPassMask() const { return passMask_; }
    bool IsRefused() const { return refused_; }

    // --- render thread -----------------------------------------------------------------------
    void ApplyAttach(TovrinRenderer* renderer);
    void ApplyTransform(const Matrix& transform);
    void ApplyStart();
    void ApplyStop() { spawning_ = false; }
    void ApplySpeed(float multiplier) { speed_ = multiplier; }
    void ApplyLifetimeMultiplier(float multiplier) { spawn_.lifetimeMultiplier = multiplier; }
    void ApplyExtraTime(float seconds) { pendingExtraTime_ += seconds; }
    void ApplySpawnMultiplier(float multiplier) { spawnMultiplier_ = multiplier; }
    void ApplyCustomSpawner(ParticleSpawner* spawner) { customSpawner_ = spawner; }
    // Leaves the lists (and the parking pool), releases the program, deletes.
    void Destroy();
    // Draws the live particles with the owner's transform and a colour.
    void Draw(TovrinRenderer& renderer, const Matrix& ownerTransform, const Vector& color);
    // Writes four vertices per live particle into the scratch area, of the
    // first capacity live particles, leaving out those visibility (when
    // given) says leave no mark; answers the particle count written.
    uint32_t FillVertices(uint8_t* out, uint32_t capacity, const ParticleVisibility* visibility = nullptr) const;

    // --- state (render thread) -----------------------------------------------------------------
    uint32_t GetLiveCount() const { return live_; }
    // The particles whose quads the last Draw sent (0 before any).
    uint32_t GetLastDrawnCount() const { return lastDrawnCount_; }
    uint32_t GetRingStart() const { return ringStart_; }
    uint32_t GetParkedCount() const { return parked_; }
    bool IsSpawning() const { return spawning_; }
    // The creation flags (ParticleEmitterFlag).
    uint32_t GetFlags() const { return flags_; }
    bool IsActive() const { return active_; }
    bool IsParked() const { return parkedListed_; }
    // Seconds since the epoch on the emitter clock.
    float GetTime() const;
    bool UsesVelocityLayout() const { return velocityLayout_; }
    const ParticleSpawnValues& GetSpawnValues() const { return spawn_; }
    const BoundingBox4& GetKeptBoundingBox() const { return keptBox_; }
    LinkedShaderProgram* GetProgram() const { return program_; }
    // The "UserVSHParams" block at a desaturation amount, with facing axes.
    void BuildVertexConstants(float desaturation, const Vector& axisA, const Vector& axisB, Vector out[12]) const;

    // The object command handler.
    static void HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader);

private:
    friend class ParticlePool;

    ParticleEmitter() = default;
    ~ParticleEmitter();
    void Post(uint32_t command, const void* arguments, uint32_t bytes);
    void Apply(TovrinRenderer* renderer, uint32_t command, const void* arguments);
    // The frame's update: answers the new live count.
    uint32_t Update(uint32_t writeIndex, int64_t budget, const ParticleFrame& frame);
    void Spawn(int64_t budget, float loadFactor);
    void Rebase();
    void UpdateBoundingBox(const BoundingBox4* frameBox);
    float SecondsSince(uint64_t earlier) const;

    // --- from the definition ---
    ParticleSpawnValues spawn_;
    float spawnRate_ = 0.0f;
    Vector globalGravity_ = Vector(0, 0, 0, 0);
    Vector localGravity_ = Vector(0, 0, 0, 0);
    float damping_ = 1.0f;
    bool localSpace_ = false;
    bool circle_ = false;
    bool refused_ = false;
    Vector nodeTimes_ = Vector(0, 0, 0, 1);
    Vector segmentReciprocals_ = Vector(1, 1, 1, 1);
    Vector nodeColors_[4];
    Vector nodeSizes_ = Vector(0, 0, 0, 0);
    Vector anchor_ = Vector(0.5f, 0.5f, 0, 0);
    Vector shapeRange_ = Vector(1, 1, 1, 1);
    Vector rotationRanges_ = Vector(0, 0, 0, 0);
    Vector textureFrames_ = Vector(1, 1, 1, 1);
    float boundingRadius_ = 0.0f;
    uint32_t blendMode_ = 3;
    uint32_t alphaTestMode_ = 1;
    uint8_t alphaReference_ = 0;
    bool zWrite_ = false;
    uint32_t faceMode_ = 3;
    float desaturation_ = 0.0f;
    float battleDesaturation_ = 0.0f;
    bool randomRotation_ = false;
    bool velocityLayout_ = false;
    uint32_t sortMode_ = 0;
    uint32_t passMask_ = kQuadPassMask;
    ShaderSource* vertexSource_ = nullptr;
    ShaderSource* pixelSource_ = nullptr;
    TextureResource* texture_ = nullptr;
    LinkedShaderProgram* program_ = nullptr;

    // --- transforms ---
    Matrix inverse_ = Matrix::ONE;
    Matrix normalised_ = Matrix::ONE;

    // --- clock (ticks of the engine timer) ---
    uint64_t clock_ = 0;
    uint64_t epoch_ = 0;
    bool epochSet_ = false;
    uint64_t rebaseDeadline_ = 0;
    uint64_t lastSpawn_ = 0;
    uint64_t lastDrawTime_ = 0;
    uint32_t flags_ = 0;
    float speed_ = 1.0f;
    float spawnMultiplier_ = 1.0f;
    float pendingExtraTime_ = 0.0f;
    bool spawning_ = false;

    // --- particles ---
    uint32_t live_ = 0;
    uint32_t ringStart_ = 0;
    uint32_t parked_ = 0;
    uint32_t parkingStart_ = 0;

    // --- bounds ---
    BoundingBox4 keptBox_ = BoundingBox4(Vector(-1, -1, -1, 1), Vector(1, 1, 1, 1));
    BoundingBox4 publishedBox_ = keptBox_;
    std::atomic<uint32_t> publishedCounter_{0};
    std::atomic<uint32_t> readCounter_{0};

    SafePointer<ParticleSpawner> customSpawner_;
    uint32_t lastDrawFrame_ = 0;
    uint32_t lastDrawnCount_ = 0;
    bool active_ = false;
    bool parkedListed_ = false;
    bool restoreRequested_ = false;
};

// The process-wide particle state (render thread, except Start and Stop,
// which run while no frame does).
class ParticlePool {
public:
    // 16-bit indices address 65536 vertices: four per particle.
    static constexpr uint32_t kMaxParticlesPerSystem = 16384;
    static constexpr uint32_t kVertexBytes = 144;  // four vertices of at most 36 bytes

    // The most particles a pool holds: 40-byte records, and a second pool of
    // them when pausing.
    static constexpr uint32_t kMaxPoolParticles = 1u << 20;

    // The pool of maxParticles records, the parking pool when pausing, the
    // random seed. perSystem above 16384 and maxParticles above
    // kMaxPoolParticles are capped (logged).
    void Start(uint32_t maxParticles, uint32_t perSystem, bool pausing);
    // Forgets every list and frees the pools.
    void Stop();
    bool IsStarted() const { return !pool_.empty(); }
    // The shared index buffer and the two vertex layouts (render thread, GL).
    void CreateDeviceData(TovrinRenderer& renderer);
    void ReleaseDeviceData();

    // The frame's update of every active emitter.
    void UpdateAll(const ParticleFrame& frame);
    // Draw-side bookkeeping of the last frame.
    uint32_t GetFrameCounter() const { return frame_.frameCounter; }
    uint32_t GetQualityLevel() const { return frame_.qualityLevel; }

    // --- state ---------------------------------------------------------------------------------
    uint32_t GetMaxParticles() const { return uint32_t(pool_.size()); }
    uint32_t GetParticlesPerSystem() const { return perSystem_; }
    uint32_t GetLiveTotal() const { return liveTotal_; }
    uint32_t GetParkedTotal() const { return parkedTotal_; }
    uint32_t GetRingStart() const { return ringStart_; }
    float GetLoadFactor() const { return loadFactor_; }
    // The load factor of free particles and a quality level.
    static float LoadFactor(uint32_t freeParticles, uint32_t maxParticles, uint32_t qualityLevel);
    const ParticleRecord* GetRecords() const { return pool_.data(); }
    ParticleRecord* GetRecords() { return pool_.data(); }
    ParticleRandom& Random() { return random_; }
    uint32_t GetActiveCount() const { return uint32_t(active_.size()); }
    uint32_t GetParkedEmitterCount() const { return uint32_t(parked_.size()); }
    const GLIndexBuffer* GetIndexBuffer() const { return indices_; }
    const GLVertexLayout* GetLayout(bool velocity) const { return velocity ? velocityLayout_ : plainLayout_; }
    uint8_t* GetScratch() { return scratch_.data(); }
    uint32_t GetScratchBytes() const { return uint32_t(scratch_.size()); }

private:
    friend class ParticleEmitter;

    void Enlist(ParticleEmitter* emitter);
    void Unlist(ParticleEmitter* emitter);
    void Park(ParticleEmitter* emitter);
    // Moves the parked particles back to writeIndex.
    void Restore(ParticleEmitter* emitter, uint32_t writeIndex);
    void RemoveParked(ParticleEmitter* emitter);

    std::vector<ParticleRecord> pool_;
    std::vector<ParticleRecord> parking_;
    uint32_t perSystem_ = 1024;
    uint32_t liveTotal_ = 0;
    uint32_t parkedTotal_ = 0;
    uint32_t ringStart_ = 0;
    float loadFactor_ = 1.0f;
    ParticleFrame frame_;
    ParticleRandom random_;
    std::vector<ParticleEmitter*> active_;
    std::vector<ParticleEmitter*> parked_;
    std::vector<uint8_t> scratch_;
    GLIndexBuffer* indices_ = nullptr;
    GLVertexLayout* plainLayout_ = nullptr;
    GLVertexLayout* velocityLayout_ = nullptr;
};

extern ParticlePool gParticlePool;
