#include "scene/services/EntitySoundProxy.h"

#include "core/threads/CommandQueue.h"
#include "scene/Entity.h"

#include <cstring>

namespace {

EntitySoundService* gSoundService = nullptr;
uint32_t gNextSoundId = 1;

// The largest record: the pointer, an id, the parameters and a name of at
// most 1023 characters with its end byte (longer names are cut).
constexpr uint32_t kMaxSoundNameBytes = 1024;
constexpr uint32_t kMaxRecordBytes = uint32_t(sizeof(void*)) + 4 + uint32_t(sizeof(SoundParams)) + kMaxSoundNameBytes;

// Builds the record (proxy pointer, then data) and posts it.
bool PostCommand(EntitySoundProxy* proxy, uint32_t subCommand, const void* data, uint32_t bytes)
{
    if (!gSoundService)
        return false;
    uint8_t record[kMaxRecordBytes];
    std::memcpy(record, &proxy, sizeof(proxy));
    if (bytes)
        std::memcpy(record + sizeof(proxy), data, bytes);
    return gSoundService->PostProxyCommand(subCommand, record, uint32_t(sizeof(proxy)) + bytes);
}

// The entity's proxy, made when it has none (null without a sound service).
EntitySoundProxy* AcquireProxy(Entity* entity)
{
    if (EntitySoundProxy* proxy = entity->GetSoundProxy())
        return proxy;
    if (!gSoundService)
        return nullptr;
    EntitySoundProxy* proxy = new EntitySoundProxy(entity->GetGlobalLocationMatrix());
    entity->SetSoundProxy(proxy);
    return proxy;
}

}  // namespace

void SetEntitySoundService(EntitySoundService* service)
{
    gSoundService = service;
}

EntitySoundService* GetEntitySoundService()
{
    return gSoundService;
}

uint32_t EntitySoundService::IssueSoundId()
{
    return gNextSoundId++;
}

// --- the proxy ----------------------------------------------------------------------------

EntitySoundProxy::EntitySoundProxy(const Matrix& location) : location_(location), plainAltitude_(location.v[3].y)
{
}

bool EntitySoundProxy::HandleCommand(uint32_t subCommand, CommandQueue& reader, EntitySoundService& service)
{
    EntitySoundProxy* proxy = nullptr;
    if (!reader.ReadValue(proxy) || !proxy)
        return false;
    switch (subCommand) {
    case SOUNDPROXY_RELEASE:
        service.ShutdownEmitter(proxy, kSoundProxyReleaseFade);
        delete proxy;
        return true;
    case SOUNDPROXY_LOCATION: {
        Matrix location;
        if (!reader.ReadValue(location))
            return false;
        proxy->location_ = location;
        proxy->plainAltitude_ = location.v[3].y;
        if (proxy->altitudeOverride_ >= 0.0f)
            proxy->location_.v[3].y = proxy->altitudeOverride_;
        return true;
    }
    case SOUNDPROXY_VELOCITY: return reader.ReadValue(proxy->velocity_);
    case SOUNDPROXY_ALTITUDE_OVERRIDE: {
        float value = 0.0f;
        if (!reader.ReadValue(value))
            return false;
        proxy->altitudeOverride_ = value;
        proxy->location_.v[3].y = value >= 0.0f ? value : proxy->plainAltitude_;
        return true;
    }
    case SOUNDPROXY_PLAY: {
        uint32_t soundId = 0;
        SoundParams params;
        if (!reader.ReadValue(soundId) || !reader.ReadValue(params))
            return false;
        char name[kMaxSoundNameBytes];
        uint32_t length = 0;
        for (;;) {
            char c = 0;
            if (!reader.ReadValue(c))
                return false;
            if (length < kMaxSoundNameBytes - 1)
                name[length++] = c;
            if (c == 0)
                break;
        }
        name[length] = 0;
        service.StartEmitterVoice(proxy, name, soundId, params, (params.Flags & SoundParams::FLAG_STREAMED) != 0);
        return true;
    }
    default: return false;
    }
}

// --- entity operations ------------------------------------------------------------------------

uint32_t PlaySound(Entity* entity, const char* name, const SoundParams* params)
{
    if (!entity || !name)
        return 0;
    return PlaySoundOnProxy(AcquireProxy(entity), name, params);
}

uint32_t PlaySoundOnProxy(EntitySoundProxy* proxy, const char* name, const SoundParams* params)
{
    if (!proxy || !name || !gSoundService)
        return 0;
    const uint32_t soundId = gSoundService->IssueSoundId();
    SoundParams used;
    if (params)
        used = *params;
    uint32_t nameBytes = uint32_t(std::strlen(name)) + 1;
    if (nameBytes > kMaxSoundNameBytes)
        nameBytes = kMaxSoundNameBytes;
    uint8_t data[4 + sizeof(SoundParams) + kMaxSoundNameBytes];
    std::memcpy(data, &soundId, 4);
    std::memcpy(data + 4, &used, sizeof(used));
    std::memcpy(data + 4 + sizeof(used), name, nameBytes - 1);
    data[4 + sizeof(used) + nameBytes - 1] = 0;
    PostCommand(proxy, SOUNDPROXY_PLAY, data, 4 + uint32_t(sizeof(used)) + nameBytes);
    return soundId;
}

void StopSound(Entity* entity, uint32_t soundId, float fadeSeconds)
{
    if (entity && entity->GetSoundProxy() && gSoundService)
        gSoundService->StopSound(soundId, entity->GetSoundProxy(), fadeSeconds);
}

void StopAllSounds(Entity* entity, float fadeSeconds)
{
    StopSound(entity, kAllEntitySounds, fadeSeconds);
}

void ExitLoop(Entity* entity, uint32_t soundId)
{
    if (entity && entity->GetSoundProxy() && gSoundService)
        gSoundService->ExitLoop(soundId, entity->GetSoundProxy());
}

void PauseSound(Entity* entity, uint32_t soundId, int channel)
{
    if (entity && entity->GetSoundProxy() && gSoundService)
        gSoundService->PauseSound(soundId, entity->GetSoundProxy(), channel);
}

void ResumeSound(Entity* entity, uint32_t soundId, int channel)
{
    if (entity && entity->GetSoundProxy() && gSoundService)
        gSoundService->ResumeSound(soundId, entity->GetSoundProxy(), channel);
}

void SetVolume(Entity* entity, uint32_t soundId, float volume, float seconds, uint32_t curve)
{
    if (entity && entity->GetSoundProxy() && gSoundService)
        gSoundService->SetVolume(soundId, entity->GetSoundProxy(), volume, seconds, curve);
}

void SetVelocityForDopplerEffect(Entity* entity, const Vector& velocity)
{
    if (!entity)
        return;
    if (EntitySoundProxy* proxy = AcquireProxy(entity))
        PostCommand(proxy, SOUNDPROXY_VELOCITY, &velocity, uint32_t(sizeof(velocity)));
}

void SetSoundAltitudeOverride(Entity* entity, float y)
{
    if (!entity)
        return;
    if (EntitySoundProxy* proxy = AcquireProxy(entity))
        PostCommand(proxy, SOUNDPROXY_ALTITUDE_OVERRIDE, &y, uint32_t(sizeof(y)));
}

void SendSoundProxyLocation(EntitySoundProxy* proxy, const Matrix& location)
{
    if (proxy)
        PostCommand(proxy, SOUNDPROXY_LOCATION, &location, uint32_t(sizeof(location)));
}

void ReleaseSoundProxy(EntitySoundProxy* proxy)
{
    // Without the sound thread nobody else will free it.
    if (proxy && !PostCommand(proxy, SOUNDPROXY_RELEASE, nullptr, 0))
        delete proxy;
}

void SendEntitySoundLocation(Entity* entity)
{
    if (entity)
        SendSoundProxyLocation(entity->GetSoundProxy(), entity->GetGlobalLocationMatrix());
}

void ReleaseEntitySoundProxy(Entity* entity)
{
    if (!entity)
        return;
    EntitySoundProxy* proxy = entity->GetSoundProxy();
    entity->SetSoundProxy(nullptr);
    ReleaseSoundProxy(proxy);
}
