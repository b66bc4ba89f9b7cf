/*
 * Turns particle definitions into running emitters and steps their particles once per frame inside
 * one shared ring of records. Create precomputes ranges and constants; later changes travel
 * through Post and HandleCommand to Apply, which Post calls directly when no renderer runs.
 * UpdateAll hands each active emitter in turn a write index and a budget of free records; Update
 * moves the survivors there, then Spawn appends new ones. This in-place rewrite relies on the
 * emitters' list order matching the order of their runs in the ring. Parking copies a run to a
 * second array, where its records still count against the budget so that Restore finds room.
 */
#include "render/particles/ParticleEmitter.h"

#include "core/base/GameConsole.h"
#include "core/base/Time.h"
#include "core/threads/CommandQueue.h"
#include "render/TovrinRenderer.h"
#include "render/particles/ParticleSystem.h"
#include "render/shaders/LinkedShaderProgram.h"
#include "render/shaders/ShaderManager.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/TextureResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ParticlePool gParticlePool;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Keeps the shortest life above zero when the variation is as large as the life time itself.
constexpr float kMinimumLife = 0.0001f;
// Rates at or below this never start spawning. It also stands in for a zero rate in ApplyStart,
// where the spawn period 1 / rate must stay finite.
constexpr float kNeverSpawnRate = 0.001f;
// An emitter last drawn in frame 10 is still updated in frame 13 and parked in frame 14.
constexpr uint32_t kParkAfterFrames = 3;
constexpr float kRebaseSeconds = 120.0f;
constexpr float kRebaseSpread = 60.0f;

// Negative and zero spans give 0 ticks, because converting a negative double to an unsigned
// integer is undefined. The product is taken in double, as a float would lose ticks on long spans.
uint64_t Ticks(float seconds)
{
    return seconds > 0.0f ? uint64_t(double(seconds) * Time::TicksPerSecond()) : 0;
}

float AxisLength(const Vector& axis)
{
    return std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
}

}  // namespace

// --- creation and commands ------------------------------------------------------------------------------

ParticleEmitter* ParticleEmitter::Create(const ParticleSystem& d, const Matrix& transform, uint32_t flags)
{
    auto* e = new ParticleEmitter;
    e->flags_ = flags;
    // The clock starts an hour in, so that times before the first start
    // (the spawn period before it) need no sign; a new emitter counts as
    // just drawn.
    e->clock_ = uint64_t(3600.0 * Time::TicksPerSecond());
    e->lastDrawTime_ = e->clock_;
    // A definition with a mesh template still becomes a valid object, but it gets an empty pass
    // mask, no program in ApplyAttach and no effect from ApplyStart.
    e->refused_ = d.HasMeshTemplate();
    e->passMask_ = e->refused_ ? 0 : kQuadPassMask;
    ParticleSpawnValues& s = e->spawn_;
    // Ranges are stored as minimum plus width, so a random share of the width is enough to draw a
    // value. A life time of 2 with a variation of 0.5 gives a minimum of 1.5 and a range of 1, so
    // lives run from 1.5 to 2.5 seconds.
    s.lifeMinimum = std::max(d.lifeTime - d.lifeTimeVariable, kMinimumLife);
    s.lifeRange = 2.0f * d.lifeTimeVariable;
    s.velocityMinimum = d.initialVelocity - d.initialVelocityVar;
    s.velocityMinimum.w = 0.0f;
    s.velocityRange = d.initialVelocityVar * 2.0f;
    s.velocityRange.w = 0.0f;
    s.halfSize = d.emitterSize;
    s.halfSize.w = 1.0f;
    s.yawRange = d.circleYawRange * kDegreesToRadians;
    s.pitchRange = d.circlePitchRange * kDegreesToRadians;
    s.circleConst = d.circleVelocityConst;
    s.circleVar = d.circleVelocityVar;
    e->spawnRate_ = d.spawnRate;
    e->globalGravity_ = d.globalGravity;
    e->globalGravity_.w = 0.0f;
    e->localGravity_ = d.localGravity;
    e->localGravity_.w = 0.0f;
    e->damping_ = d.velocityDamping;
    e->localSpace_ = d.localSpace;
    e->circle_ = d.circleVelocityEnabled;

    const float t1 = d.node1Time, t2 = d.node2Time;
    e->nodeTimes_ = Vector(0.0f, t1, t2, 1.0f);
    // A segment of no length is passed at once.
    auto reciprocal = [](float length) { return length > 0.0f ? 1.0f / length : 1.0e6f; };
    // One factor per segment between colour and size nodes, so that a position within a segment
    // needs no division. Node times 0.25 and 0.75 give 4, 2 and 4.
    e->segmentReciprocals_ = Vector(reciprocal(t1), reciprocal(t2 - t1), reciprocal(1.0f - t2), 1.0f);
    e->nodeColors_[0] = d.node0Color.ToVector();
    e->nodeColors_[1] = d.node1Color.ToVector();
    e->nodeColors_[2] = d.node2Color.ToVector();
    e->nodeColors_[3] = d.node3Color.ToVector();
    e->nodeSizes_ = Vector(d.node0Size, d.node1Size, d.node2Size, d.node3Size);
    e->anchor_ = d.anchor;
    const Vector& shape = d.shape;
    // Smallest width and height, then largest width and height: shape holds the middle values in x
    // and y and their variations in z and w.
    e->shapeRange_ = Vector(shape.x - shape.z, shape.y - shape.w, shape.x + shape.z, shape.y + shape.w);
    e->rotationRanges_ = Vector(d.rotationSpeed - d.rotationSpeedVar, d.rotationSpeed + d.rotationSpeedVar,
                                d.secondaryRotationSpeed - d.secondaryRotationSpeedVar,
                                d.secondaryRotationSpeed + d.secondaryRotationSpeedVar) *
                         kDegreesToRadians;
    const float framesX = float(std::max(d.textureFramesX, 1u));
    const float framesY = float(std::max(d.textureFramesY, 1u));
    // The size of one frame in texture coordinates, the frame count and the frames per row. A
    // sheet of 4 by 2 gives 0.25, 0.5, 8 and 4; a count of 0 is taken as 1.
    e->textureFrames_ = Vector(1.0f / framesX, 1.0f / framesY, framesX * framesY, framesX);
    const float largestSize = std::max(std::max(d.node0Size, d.node1Size), std::max(d.node2Size, d.node3Size));
    // Half the longest side a quad can have at its largest node size. UpdateBoundingBox widens the
    // box of particle centres by it.
    e->boundingRadius_ = std::max(shape.x + shape.z, shape.y + shape.w) * largestSize * 0.5f;
    e->blendMode_ = d.blendingMode;
    e->alphaTestMode_ = d.alphaTestMode;
    const float reference = std::min(std::max(d.alphaReference, 0.0f), 1.0f);
    // The clamp above keeps the product within a byte, and the cast truncates: 0.5 becomes 127.
    e->alphaReference_ = uint8_t(reference * 255.0f);
    e->zWrite_ = d.zBufferWrite;
    e->faceMode_ = d.faceCameraMode;
    e->desaturation_ = d.desaturationFactor;
    e->battleDesaturation_ = d.battleDesaturationFactor;
    e->randomRotation_ = d.randomRotationAtStart;
    e->velocityLayout_ =
        d.faceCameraMode == PARTICLEFACE_VELOCITY_ALIGN || d.faceCameraMode == PARTICLEFACE_VELOCITY_NORMAL;
    e->sortMode_ = d.sortMode;

    e->vertexSource_ = d.GetVertexSource();
    e->pixelSource_ = d.GetPixelSource();
    e->texture_ = d.GetTexture();
    // The emitter holds its own references, which Release gives back; any of the three may be
    // null.
    for (Resource* resource : {static_cast<Resource*>(e->vertexSource_), static_cast<Resource*>(e->pixelSource_),
                               static_cast<Resource*>(e->texture_)})
        if (resource)
            resource->AddRef();
    e->ApplyTransform(transform);
    // ApplyTransform sets only the current matrix. Copying it gives the first batch a previous
    // position equal to the current one rather than an unset one.
    s.previous = s.current;
    // Posted last, since the render thread may work on the emitter from here on and needs the
    // fields above complete.
    e->Post(PARTICLECOMMAND_ATTACH, nullptr, 0);
    return e;
}

ParticleEmitter::~ParticleEmitter() = default;

// Without a renderer the posted delete runs at once and destroys this object, so nothing may touch
// a member after the Post.
void ParticleEmitter::Release()
{
    for (Resource** resource : {reinterpret_cast<Resource**>(&vertexSource_),
                                reinterpret_cast<Resource**>(&pixelSource_), reinterpret_cast<Resource**>(&texture_)}) {
        if (*resource)
            (*resource)->Release();
        *resource = nullptr;
    }
    Post(PARTICLECOMMAND_DELETE, nullptr, 0);
}

void ParticleEmitter::PostTransform(const Matrix& transform)
{
    Post(PARTICLECOMMAND_TRANSFORM, &transform, uint32_t(sizeof(transform)));
}

void ParticleEmitter::PostStart()
{
    Post(PARTICLECOMMAND_START, nullptr, 0);
}

void ParticleEmitter::PostStop()
{
    Post(PARTICLECOMMAND_STOP, nullptr, 0);
}

void ParticleEmitter::PostSpeed(float multiplier)
{
    Post(PARTICLECOMMAND_SPEED, &multiplier, uint32_t(sizeof(multiplier)));
}

// Writes the argument bytes behind the command's emitter pointer. The sizes passed here must match
// those HandleCommand expects for each command, or the reader would lose its place in the queue.
void ParticleEmitter::Post(uint32_t command, const void* arguments, uint32_t bytes)
{
    TovrinRenderer* renderer = TovrinRenderer::GetRunningInstance();
    if (!renderer) {
        Apply(nullptr, command, arguments);
        return;
    }
    if (!renderer->BeginObjectCommand(&ParticleEmitter::HandleCommand, command, this, bytes))
        return;
    if (bytes)
        renderer->WriteTaskBytes(arguments, bytes);
}

void ParticleEmitter::HandleCommand(TovrinRenderer& renderer, uint32_t command, CommandQueue& reader)
{
    ParticleEmitter* emitter = nullptr;
    if (!reader.ReadValue(emitter))
        return;
    // Sized for the largest argument, a matrix, and copied out with memcpy in Apply.
    alignas(16) uint8_t arguments[sizeof(Matrix)];
    uint32_t bytes = 0;
    if (command == PARTICLECOMMAND_TRANSFORM)
        bytes = uint32_t(sizeof(Matrix));
    else if (command == PARTICLECOMMAND_SPEED)
        bytes = uint32_t(sizeof(float));
    else if (command > PARTICLECOMMAND_SPEED)
        return;
    // The arguments are read before the emitter is tested, so that a null emitter still leaves the
    // queue positioned after this command.
    if ((bytes && !reader.Read(arguments, bytes)) || !emitter)
        return;
    emitter->Apply(&renderer, command, arguments);
}

void ParticleEmitter::Apply(TovrinRenderer* renderer, uint32_t command, const void* arguments)
{
    switch (command) {
    case PARTICLECOMMAND_ATTACH: ApplyAttach(renderer); break;
    case PARTICLECOMMAND_DELETE: Destroy(); break;
    case PARTICLECOMMAND_TRANSFORM: {
        Matrix transform;
        std::memcpy(&transform, arguments, sizeof(transform));
        ApplyTransform(transform);
        break;
    }
    case PARTICLECOMMAND_START: ApplyStart(); break;
    case PARTICLECOMMAND_STOP: ApplyStop(); break;
    case PARTICLECOMMAND_SPEED: {
        float value = 1.0f;
        std::memcpy(&value, arguments, sizeof(value));
        ApplySpeed(value);
        break;
    }
    default: break;
    }
}

// --- render thread -----------------------------------------------------------------------------------------

void ParticleEmitter::ApplyAttach(TovrinRenderer* renderer)
{
    // Needs both shader halves, and runs once: an emitter that already has a program keeps it when
    // attached again.
    if (!refused_ && vertexSource_ && pixelSource_ && !program_)
        program_ = gShaderManager.GetProgram(vertexSource_->GetVertexShader(), pixelSource_->GetFragmentShader(),
                                             renderer != nullptr);
    if (!active_ && !parkedListed_)
        gParticlePool.Enlist(this);
    // Counts as drawn in the current frame, so that a new emitter is not parked before its owner
    // had a chance to draw it.
    lastDrawFrame_ = gParticlePool.GetFrameCounter();
}

// Derives everything that depends on the matrix in one place: the scale of each axis, the matrix
// with unit axes, and the inverse used to bring world positions and gravity into the emitter's
// frame.
void ParticleEmitter::ApplyTransform(const Matrix& transform)
{
    spawn_.current = transform;
    spawn_.axisScale = Vector(AxisLength(transform.v[0]), AxisLength(transform.v[1]), AxisLength(transform.v[2]), 0.0f);
    normalised_ = transform;
    for (int axis = 0; axis < 3; ++axis) {
        const float length = spawn_.axisScale[axis];
        // An axis of zero length stays as it is, which avoids a division by zero.
        if (length > 0.0f)
            normalised_.v[axis] = transform.v[axis] * (1.0f / length);
    }
    inverse_.Inverse(transform);
}

void ParticleEmitter::ApplyStart()
{
    if (refused_)
        return;
    // Sets the last spawn one period back, so that the first particle is due at once: at 10 per
    // second the last spawn lies 0.1 seconds before now. The clamp to 0 keeps the unsigned clock
    // from wrapping.
    const float rate = spawnRate_ > 0.0f ? spawnRate_ : kNeverSpawnRate;
    const uint64_t back = Ticks(1.0f / rate);
    lastSpawn_ = clock_ > back ? clock_ - back : 0;
    spawn_.previous = spawn_.current;
    // The epoch is set at the first start only. Particles from an earlier run may still be alive,
    // and their birth and death times are relative to it.
    if (!epochSet_) {
        epoch_ = clock_;
        epochSet_ = true;
        // The random part lets emitters started in the same frame rebase in different ones.
        rebaseDeadline_ = clock_ + Ticks(kRebaseSeconds + kRebaseSpread * gParticlePool.Random().Draw(0));
    }
    if (spawnRate_ > kNeverSpawnRate)
        spawning_ = true;
}

// Leaves both lists before the delete, since the pool keeps plain pointers to emitters and would
// otherwise follow a dangling one in its next update.
void ParticleEmitter::Destroy()
{
    if (program_)
        gShaderManager.ReleaseProgramOnRenderThread(program_);
    program_ = nullptr;
    gParticlePool.Unlist(this);
    if (parkedListed_)
        gParticlePool.RemoveParked(this);
    delete this;
}

// Subtracts the smaller tick count from the larger and applies the sign afterwards, because the
// counts are unsigned and would wrap.
float ParticleEmitter::SecondsSince(uint64_t earlier) const
{
    const double ticks = clock_ >= earlier ? double(clock_ - earlier) : -double(earlier - clock_);
    return float(ticks / Time::TicksPerSecond());
}

float ParticleEmitter::GetTime() const
{
    return epochSet_ ? SecondsSince(epoch_) : 0.0f;
}

// Reads a one-slot mailbox. Unequal counters mean a box is waiting; storing the read counter hands
// the slot back to UpdateBoundingBox, so the box must be copied out first.
bool ParticleEmitter::GetBoundingBox(BoundingBox4& out)
{
    const uint32_t published = publishedCounter_.load(std::memory_order_acquire);
    if (published == readCounter_.load(std::memory_order_relaxed))
        return false;
    out = publishedBox_;
    readCounter_.store(published, std::memory_order_release);
    return true;
}

// Takes the box of the surviving particle centres, or null when none survived, in which case the
// box is the emitter's origin.
void ParticleEmitter::UpdateBoundingBox(const BoundingBox4* frameBox)
{
    BoundingBox4 box(Vector(0, 0, 0, 1), Vector(0, 0, 0, 1));
    if (frameBox) {
        const Vector radius(boundingRadius_, boundingRadius_, boundingRadius_, 0.0f);
        const BoundingBox4 widened(frameBox->Min - radius, frameBox->Max + radius);
        if (localSpace_)
            box = widened;
        else
            box.Transform3D(widened, inverse_);
    }
    BoundingBox4 merged = keptBox_;
    merged.Expand(box);
    // Grows at once but shrinks by 1 % of the difference per frame, which keeps the box from
    // flickering. With a kept maximum of 10 and a new one of 2, the result is 9.92; with 1 and 10
    // it is 10.
    keptBox_.Min = merged.Min * 0.99f + box.Min * 0.01f;
    keptBox_.Max = merged.Max * 0.99f + box.Max * 0.01f;
    if (ParticleSpawner* spawner = customSpawner_.Get())
        spawner->AdjustBoundingBox(keptBox_);
    const uint32_t published = publishedCounter_.load(std::memory_order_relaxed);
    // Writes only when the reader has taken the last box, so the two threads do not use the slot
    // at the same time. If it has not, this frame's box is skipped and a later frame publishes a
    // newer one.
    if (readCounter_.load(std::memory_order_acquire) == published) {
        publishedBox_ = keptBox_;
        publishedCounter_.store(published + 1, std::memory_order_release);
    }
}

// Moves the epoch forward and shifts the live particles' times back by the same amount, so that
// the float seconds stay small and precise. With the epoch at 3600, the clock at 3725 and 5
// seconds to keep, the new epoch is 3720 and a birth time of 123 becomes 3.
void ParticleEmitter::Rebase()
{
    // The longest life a new particle can get plus one second, so that recent birth times do not
    // turn negative.
    const float keep = 1.0f + spawn_.lifeMinimum * spawn_.lifetimeMultiplier + spawn_.lifeRange;
    const uint64_t keepTicks = Ticks(keep);
    const uint64_t shift = clock_ > keepTicks ? clock_ - keepTicks : 0;
    // The signed cast turns a wrapped unsigned difference into a negative one when the new epoch
    // lies before the old.
    const float delta = float(double(int64_t(shift - epoch_)) / Time::TicksPerSecond());
    ParticleRecord* pool = gParticlePool.GetRecords();
    const uint32_t size = gParticlePool.GetMaxParticles();
    for (uint32_t i = 0; i < live_; ++i) {
        ParticleRecord& record = pool[(ringStart_ + i) % size];
        record.birthTime -= delta;
        record.deathTime -= delta;
    }
    epoch_ = shift;
    rebaseDeadline_ = clock_ + Ticks(kRebaseSeconds + kRebaseSpread * gParticlePool.Random().Draw(0));
}

// Steps the clock, the particles, the bounds and the spawning, in that order. Parking and
// restoring return before the clock moves, so a parked emitter's time stands still and its
// particles come back at the age they had.
uint32_t ParticleEmitter::Update(uint32_t writeIndex, int64_t budget, const ParticleFrame& frame)
{
    ParticlePool& pool = gParticlePool;
    const uint32_t size = pool.GetMaxParticles();
    if ((flags_ & PARTICLEEMITTER_MAY_PARK) && !pool.parking_.empty() &&
        lastDrawFrame_ + kParkAfterFrames < frame.frameCounter) {
        pool.Park(this);
        return 0;
    }
    if (restoreRequested_) {
        pool.Restore(this, writeIndex);
        return live_;
    }

    float step = frame.stepB;
    if (flags_ & PARTICLEEMITTER_CLOCK_A)
        step = frame.stepA;
    else if (flags_ & PARTICLEEMITTER_CLOCK_C)
        step = frame.stepC;
    // Extra time is used up in one update and scaled by the speed like the frame's own step.
    const float dt = (pendingExtraTime_ + step) * speed_;
    pendingExtraTime_ = 0.0f;
    clock_ += Ticks(dt);
    if (epochSet_ && clock_ > rebaseDeadline_)
        Rebase();

    Vector acceleration;
    // Particles are simulated either in the emitter's frame or in the world, so the gravity given
    // in the other frame is turned into this one before the two are added.
    if (localSpace_) {
        Vector global = globalGravity_;
        global.TransformDirection(inverse_);
        acceleration = localGravity_ + global;
    } else {
        Vector local = localGravity_;
        local.TransformDirection(spawn_.current);
        acceleration = globalGravity_ + local;
    }
    acceleration = acceleration * spawn_.axisScale;
    acceleration.w = 0.0f;
    spawn_.acceleration = acceleration;
    // Damping is a factor per second, and the power makes it independent of the frame rate: 0.25
    // over half a second gives 0.5.
    const float damping = std::pow(damping_, dt);

    const float now = GetTime();
    ParticleRecord* records = pool.GetRecords();
    uint32_t kept = 0;
    BoundingBox4 frameBox;
    for (uint32_t i = 0; i < live_; ++i) {
        const ParticleRecord& source = records[(ringStart_ + i) % size];
        // Written as a negated comparison so that a death time that is not a number also ends the
        // particle.
        if (!(source.deathTime > now))
            continue;
        // The write position never overtakes unread records: it starts behind the last live one,
        // and the slots it reaches after the free ones were already read. With 10 slots and 6 live
        // in 0 to 5, writing begins at 6 and comes round to slot 0 after that was moved.
        ParticleRecord& record = records[(writeIndex + kept) % size];
        if (&record != &source)
            record = source;
        for (int axis = 0; axis < 3; ++axis) {
            // The velocity is updated first and the position then uses the new velocity, which is
            // steadier than using the old one.
            record.velocity[axis] = damping * (record.velocity[axis] + acceleration[axis] * dt);
            record.position[axis] += record.velocity[axis] * dt;
        }
        const Vector position(record.position[0], record.position[1], record.position[2], 1.0f);
        if (kept == 0)
            frameBox = BoundingBox4(position, position);
        else
            frameBox.Expand(position);
        ++kept;
    }
    live_ = kept;
    ringStart_ = size ? writeIndex % size : 0;
    // Runs before Spawn, so particles born in this frame enter the box with the next update.
    UpdateBoundingBox(kept ? &frameBox : nullptr);
    if (spawning_)
        Spawn(budget, pool.GetLoadFactor());
    return live_;
}

void ParticleEmitter::Spawn(int64_t budget, float loadFactor)
{
    ParticlePool& pool = gParticlePool;
    float elapsed = SecondsSince(lastSpawn_);
    // After a long gap only the last stretch of one shortest life is made up for; without this a
    // stalled frame would release a burst of overdue particles.
    if (elapsed > spawn_.lifeMinimum) {
        const uint64_t back = Ticks(spawn_.lifeMinimum);
        lastSpawn_ = clock_ > back ? clock_ - back : 0;
        elapsed = spawn_.lifeMinimum;
    }
    ParticleSpawner* spawner = customSpawner_.Get();
    if (!spawner)
        spawner = &ParticleSpawner::GetBuiltIn(localSpace_, circle_);
    float rate = spawnRate_;
    spawner->AdjustSpawnRate(&rate);
    const float seen = SecondsSince(lastDrawTime_);
    // Full rate up to 3 seconds after the last draw, then a linear fall to 30 % at 8 seconds; 5.5
    // seconds gives 0.65.
    const float visibility = 0.3f + 0.7f * std::min(std::max((8.0f - seen) / 5.0f, 0.0f), 1.0f);
    const float effective = visibility * rate * spawnMultiplier_ * loadFactor;
    // Rate times longest life is the count at which births and deaths balance: 100 per second and
    // 2.5 seconds give 250. The per-system limit applies on top.
    const float cap = std::min(rate * (spawn_.lifeMinimum * spawn_.lifetimeMultiplier + spawn_.lifeRange),
                               float(pool.GetParticlesPerSystem()));
    if (float(live_) > cap)
        return;
    int64_t count = int64_t(elapsed * effective);
    count = std::min(count, int64_t(cap) - int64_t(live_));
    count = std::min(count, budget);
    if (count <= 0)
        return;
    const uint32_t n = uint32_t(count);
    const uint32_t size = pool.GetMaxParticles();
    const uint32_t writeIndex = (ringStart_ + live_) % size;
    // Seconds from the epoch to the last spawn; negative for the first batch, whose last spawn
    // lies one period before the epoch.
    const float t0 = float(double(int64_t(lastSpawn_ - epoch_)) / Time::TicksPerSecond());
    // The two masks differ only in bits 8 to 15, which are set when the definition asks for a
    // random rotation at the start.
    const uint32_t mask = randomRotation_ ? 0xFFFFFFFFu : 0xFFFF00FFu;
    const float last = ParticleSpawner::SpawnBatch(*spawner, spawn_, pool.Random(), n, pool.GetRecords(), size,
                                                   writeIndex, t0, elapsed / float(n), mask);
    lastSpawn_ = epoch_ + Ticks(last);
    live_ += n;
    // Moved on only after a batch, so that previous and current span the same interval as the
    // spawn times.
    spawn_.previous = spawn_.current;
}

// --- the pool -----------------------------------------------------------------------------------------------

void ParticlePool::Start(uint32_t maxParticles, uint32_t perSystem, bool pausing)
{
    Stop();
    if (perSystem > kMaxParticlesPerSystem) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_ENGINE,
                        "Particles: \"Particles per system\" %u is more than 16-bit indices can draw; %u are used",
                        perSystem, kMaxParticlesPerSystem);
        perSystem = kMaxParticlesPerSystem;
    }
    if (maxParticles > kMaxPoolParticles) {
        gConsole.Printf(SEVERITY_WARNING, CHANNEL_ENGINE,
                        "Particles: \"Max particles\" %u is more than the pool holds; %u are used", maxParticles,
                        kMaxPoolParticles);
        maxParticles = kMaxPoolParticles;
    }
    perSystem_ = perSystem;
    frame_ = ParticleFrame();
    // At least one record, because IsStarted and the ring arithmetic need a size above zero.
    pool_.assign(std::max(maxParticles, 1u), ParticleRecord{});
    if (pausing)
        parking_.assign(pool_.size(), ParticleRecord{});
    // Room for the four vertices of each particle in one full system; the area is shared, so
    // emitters fill it one after another.
    scratch_.assign(size_t(perSystem_) * kVertexBytes, 0);
    active_.reserve(256);
    parked_.reserve(256);
    random_.Seed();
}

// Clears the list flags on the emitters as well as the lists, so that a later Destroy does not
// search for itself in a list it is no longer in.
void ParticlePool::Stop()
{
    pool_.clear();
    pool_.shrink_to_fit();
    parking_.clear();
    parking_.shrink_to_fit();
    scratch_.clear();
    scratch_.shrink_to_fit();
    for (ParticleEmitter* emitter : active_)
        emitter->active_ = false;
    for (ParticleEmitter* emitter : parked_)
        emitter->parkedListed_ = false;
    active_.clear();
    parked_.clear();
    liveTotal_ = parkedTotal_ = ringStart_ = 0;
}

// Stays at 1 while at least 20 % of the pool is free and falls linearly below that. With 10 % free
// the factor is 0.5, and quality level 1 lowers it to 0.3; levels from 3 up are not reduced.
float ParticlePool::LoadFactor(uint32_t freeParticles, uint32_t maxParticles, uint32_t qualityLevel)
{
    float factor = maxParticles ? std::min(1.0f, float(freeParticles) / float(maxParticles) / 0.2f) : 0.0f;
    static const float kQualityFactors[3] = {0.4f, 0.6f, 0.8f};
    if (qualityLevel < 3)
        factor *= kQualityFactors[qualityLevel];
    return factor;
}

void ParticlePool::UpdateAll(const ParticleFrame& frame)
{
    frame_ = frame;
    const uint32_t size = GetMaxParticles();
    if (size == 0)
        return;
    // Parked particles count as used, which reserves ring space for their return.
    int64_t freeCount = int64_t(size) - int64_t(liveTotal_) - int64_t(parkedTotal_);
    loadFactor_ = LoadFactor(uint32_t(std::max<int64_t>(freeCount, 0)), size, frame.qualityLevel);
    uint32_t write = (ringStart_ + liveTotal_) % size;
    uint32_t total = 0;
    // Parking takes an emitter out of the list being walked.
    for (size_t i = 0; i < active_.size();) {
        ParticleEmitter* emitter = active_[i];
        const int64_t before = int64_t(emitter->live_) + int64_t(emitter->parked_);
        // The budget is one less than the free count, so spawning leaves a slot of the ring empty.
        const uint32_t live = emitter->Update(write, freeCount - 1, frame);
        write = (write + live) % size;
        total += live;
        // Gives back what died and takes off what was born: 5 deaths and 2 births raise the free
        // count by 3. Live and parked are summed so that parking does not free space that Restore
        // will need.
        freeCount -= int64_t(emitter->live_) + int64_t(emitter->parked_) - before;
        // When Update parked the emitter, the next one has moved into this index, so the index
        // stays.
        if (i < active_.size() && active_[i] == emitter)
            ++i;
    }
    liveTotal_ = total;
    ringStart_ = active_.empty() ? 0 : active_.front()->ringStart_;
}

void ParticlePool::Enlist(ParticleEmitter* emitter)
{
    if (emitter->active_)
        return;
    active_.push_back(emitter);
    emitter->active_ = true;
}

void ParticlePool::Unlist(ParticleEmitter* emitter)
{
    if (!emitter->active_)
        return;
    active_.erase(std::find(active_.begin(), active_.end(), emitter));
    emitter->active_ = false;
}

// Copies the run to the end of the parking array. Particles beyond its remaining room are dropped,
// and the emitter leaves the active list.
void ParticlePool::Park(ParticleEmitter* emitter)
{
    const uint32_t size = GetMaxParticles();
    const uint32_t count = std::min<uint32_t>(emitter->live_, uint32_t(parking_.size()) - parkedTotal_);
    Unlist(emitter);
    for (uint32_t i = 0; i < count; ++i)
        parking_[parkedTotal_ + i] = pool_[(emitter->ringStart_ + i) % size];
    emitter->parkingStart_ = parkedTotal_;
    emitter->parked_ = count;
    parkedTotal_ += count;
    parked_.push_back(emitter);
    emitter->parkedListed_ = true;
    emitter->live_ = 0;
}

void ParticlePool::RemoveParked(ParticleEmitter* emitter)
{
    const uint32_t start = emitter->parkingStart_;
    const uint32_t count = emitter->parked_;
    // Closes the gap so that parked runs stay contiguous. With runs of 4, 3 and 5 records at 0, 4
    // and 7, removing the second moves the third to 4. A forward copy is correct here because the
    // target lies before the source.
    std::copy(parking_.begin() + start + count, parking_.begin() + parkedTotal_, parking_.begin() + start);
    parkedTotal_ -= count;
    for (ParticleEmitter* other : parked_)
        if (other != emitter && other->parkingStart_ > start)
            other->parkingStart_ -= count;
    parked_.erase(std::find(parked_.begin(), parked_.end(), emitter));
    emitter->parkedListed_ = false;
    emitter->parked_ = 0;
}

// Puts the parked run back at the ring's write position, so it fits in behind the emitters updated
// before it.
void ParticlePool::Restore(ParticleEmitter* emitter, uint32_t writeIndex)
{
    const uint32_t size = GetMaxParticles();
    emitter->restoreRequested_ = false;
    uint32_t count = 0;
    if (emitter->parkedListed_) {
        count = emitter->parked_;
        for (uint32_t i = 0; i < count; ++i)
            pool_[(writeIndex + i) % size] = parking_[emitter->parkingStart_ + i];
        // Must follow the copy, as it overwrites the parked records and sets the emitter's parked
        // count to 0; the count is therefore saved first.
        RemoveParked(emitter);
    }
    emitter->live_ = count;
    emitter->ringStart_ = writeIndex % size;
}
