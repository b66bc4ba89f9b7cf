#pragma once
// EntitySoundProxy: the sound thread's picture of an entity that plays
// positional sounds. The entity creates it on first use and from then on
// only posts commands; the sound thread applies them in order, starts the
// proxy's voices (which follow its location, velocity and altitude) and
// finally frees it. The entity therefore never reads the proxy's fields
// again after creating it.
//
// Each command is one call message (id 5) to the sound engine's thread whose
// operation hands the sub-command and the rest of the record to
// EntitySoundProxy::HandleCommand. The record after the sub-command:
// | sub-command          | payload after the proxy pointer                     |
// |----------------------|-----------------------------------------------------|
// | 0 release            | none                                                |
// | 1 location           | 64-byte matrix                                      |
// | 2 velocity           | 16-byte vector                                      |
// | 3 altitude override  | f32                                                 |
// | 4 play               | u32 sound id, 48-byte SoundParams, name + 0 byte    |
// Every record starts with the proxy pointer (host width).
//
// The sound subsystem implements EntitySoundService and installs it with
// SetEntitySoundService; without it entities play nothing and create no proxy.

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "scene/services/SoundParams.h"

#include <cstdint>

class CommandQueue;
class Entity;
class EntitySoundProxy;

enum EntitySoundProxyCommand : uint32_t {
    SOUNDPROXY_RELEASE = 0,
    SOUNDPROXY_LOCATION = 1,
    SOUNDPROXY_VELOCITY = 2,
    SOUNDPROXY_ALTITUDE_OVERRIDE = 3,
    SOUNDPROXY_PLAY = 4,
};

// Every sound of an entity (StopSound, ExitLoop, ...).
constexpr uint32_t kAllEntitySounds = 0xFFFFFFFFu;
// Fade of the sounds still playing when an entity lets go of its proxy.
constexpr float kSoundProxyReleaseFade = 0.3f;

class EntitySoundService {
public:
    virtual ~EntitySoundService() = default;

    // --- application thread ----------------------------------------------------------------
    // Posts one proxy command as a single call message; record: the proxy
    // pointer, then the sub-command's data. False when it could not be posted.
    virtual bool PostProxyCommand(uint32_t subCommand, const void* record, uint32_t bytes) = 0;
    // The id of a new sound. Sound ids come from the sound engine's one
    // counter, so an entity's sounds never share an id with other sounds;
    // the default counts on its own, from 1.
    virtual uint32_t IssueSoundId();
    // The sound engine's own messages with the proxy as the emitter.
    virtual void StopSound(uint32_t soundId, EntitySoundProxy* emitter, float fadeSeconds) = 0;
    virtual void ExitLoop(uint32_t soundId, EntitySoundProxy* emitter) = 0;
    virtual void PauseSound(uint32_t soundId, EntitySoundProxy* emitter, int channel) = 0;
    virtual void ResumeSound(uint32_t soundId, EntitySoundProxy* emitter, int channel) = 0;
    virtual void SetVolume(uint32_t soundId, EntitySoundProxy* emitter, float volume, float seconds,
                           uint32_t curve) = 0;

    // --- sound thread (called by HandleCommand) ------------------------------------------------
    // Starts a voice that follows the proxy: streamed or regular.
    virtual void StartEmitterVoice(EntitySoundProxy* proxy, const char* name, uint32_t soundId,
                                   const SoundParams& params, bool streamed) = 0;
    // Detaches every voice of the proxy and fades it out (the proxy is freed next).
    virtual void ShutdownEmitter(EntitySoundProxy* proxy, float fadeSeconds) = 0;
};

void SetEntitySoundService(EntitySoundService* service);
EntitySoundService* GetEntitySoundService();

class EntitySoundProxy {
public:
    // Application thread: location = the entity's global matrix, zero
    // velocity, no altitude override.
    explicit EntitySoundProxy(const Matrix& location);

    // Sound thread: applies the record of one command (see the table above);
    // a release frees the proxy. False when the record is cut.
    static bool HandleCommand(uint32_t subCommand, CommandQueue& reader, EntitySoundService& service);

    // --- sound thread state -----------------------------------------------------------------
    // Row 3's y is the altitude override while one is set (0 or more).
    const Matrix& GetLocation() const { return location_; }
    const Vector& GetVelocity() const { return velocity_; }
    float GetAltitudeOverride() const { return altitudeOverride_; }
    float GetPlainAltitude() const { return plainAltitude_; }

private:
    Matrix location_;
    Vector velocity_ = Vector(0, 0, 0, 0);
    float altitudeOverride_ = -1.0f;
    float plainAltitude_ = 0.0f;
};

// --- entity sound operations (script names; application thread) -----------------------------
// The id of the new sound (EntitySoundService::IssueSoundId), 0 for a null name
// or when no sound service is installed. Null params: SoundParams defaults.
uint32_t PlaySound(Entity* entity, const char* name, const SoundParams* params);
// The same on a proxy the caller holds (sound entries played on an emitter).
uint32_t PlaySoundOnProxy(EntitySoundProxy* proxy, const char* name, const SoundParams* params);
// Without a proxy (the entity never played) these do nothing.
void StopSound(Entity* entity, uint32_t soundId = kAllEntitySounds, float fadeSeconds = 0.0f);
void StopAllSounds(Entity* entity, float fadeSeconds);
void ExitLoop(Entity* entity, uint32_t soundId = kAllEntitySounds);
void PauseSound(Entity* entity, uint32_t soundId, int channel);
void ResumeSound(Entity* entity, uint32_t soundId, int channel);
void SetVolume(Entity* entity, uint32_t soundId, float volume, float seconds, uint32_t curve);
// These create the proxy when needed.
void SetVelocityForDopplerEffect(Entity* entity, const Vector& velocity);
void SetSoundAltitudeOverride(Entity* entity, float y);
// A proxy the caller holds without an entity (an effect's sound element):
// its new location, and its release (freed by the sound thread, or here
// when none runs). Any thread.
void SendSoundProxyLocation(EntitySoundProxy* proxy, const Matrix& location);
void ReleaseSoundProxy(EntitySoundProxy* proxy);
// From the entity's global-location change: sends the new matrix when it has a proxy.
void SendEntitySoundLocation(Entity* entity);
// From the entity's destruction: posts the release and forgets the proxy.
void ReleaseEntitySoundProxy(Entity* entity);
