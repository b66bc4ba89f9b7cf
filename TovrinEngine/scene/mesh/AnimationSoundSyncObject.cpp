/*
 * Plays sounds when an animation's progress passes the points they were added at. Event times and
 * progress are both turned into integers from 0 to 65536, and Update compares them with the
 * position of the previous call. The events own copies of their names until Clear, while the
 * player is shared by all objects.
 */
#include "scene/mesh/AnimationSoundSyncObject.h"

#include "core/base/Memory.h"
#include "scene/Entity.h"

#include <cmath>
#include <cstring>

namespace {

AnimationSoundPlayer* gPlayer = nullptr;

// Progress as the 16.16 position the events are stored in.
uint32_t PositionOf(float progress)
{
    if (std::isnan(progress))
        return 65536u;
    // Clamping before the conversion keeps the cast in range: 0.25 gives 16384, and 1.5 gives
    // 65536.
    const float clamped = progress < 1.0f ? progress : 1.0f;
    return clamped < 0.0f ? 0u : uint32_t(clamped * 65536.0f);
}

}  // namespace

AnimationSoundSyncObject::AnimationSoundSyncObject(Entity* source)
{
    source_.Set(source);
}

AnimationSoundSyncObject::~AnimationSoundSyncObject()
{
    Clear();
}

void AnimationSoundSyncObject::SetPlayer(AnimationSoundPlayer* player)
{
    gPlayer = player;
}

void AnimationSoundSyncObject::AddSoundEvent(float time, const char* name, float fullVolumeRange, float zeroVolumeRange,
                                             int32_t channel)
{
    Event event;
    event.time = PositionOf(time);
    event.name = nullptr;
    if (name && *name) {
        const size_t length = std::strlen(name);
        event.name = static_cast<char*>(MemoryAllocate(length + 1));
        std::memcpy(event.name, name, length + 1);
    }
    event.fullVolumeRange = fullVolumeRange;
    event.zeroVolumeRange = zeroVolumeRange;
    event.channel = channel;
    events_.Add(event);
}

void AnimationSoundSyncObject::Clear()
{
    // Event has no destructor, so the names must be freed before the array lets go of them.
    for (Event& event : events_)
        MemoryFree(event.name);
    events_.Release();
}

void AnimationSoundSyncObject::Update(float progress, float volume, bool forward)
{
    const uint32_t position = PositionOf(progress);
    Entity* source = source_.Get();
    if (forward && source && !events_.IsEmpty()) {
        for (const Event& event : events_) {
            // Fires when the position has reached the event from before it, or has fallen back as
            // a loop does. For an event at 16384, moving from 10000 to 20000 fires, 20000 to 30000
            // doesn't, and a wrap from 60000 to 20000 fires again. The test for 0 lets an event at
            // time 0 fire at the start.
            const bool passed = position >= event.time &&
                                (position < lastPosition_ || lastPosition_ < event.time || lastPosition_ == 0);
            if (!passed || !event.name)
                continue;
            AnimationSoundRequest request;
            request.name = event.name;
            request.volume = volume;
            request.fullVolumeRange = event.fullVolumeRange;
            request.zeroVolumeRange = event.zeroVolumeRange;
            request.channel = event.channel;
            if (!gPlayer)
                continue;
            if (event.fullVolumeRange > 0.0f)
                gPlayer->PlayOnEntity(source, request);
            else
                gPlayer->PlaySystemSound(request);
        }
    }
    // Stored even when nothing could play, so events passed meanwhile don't sound late on the next
    // forward update.
    lastPosition_ = position;
}
