#pragma once
// AnimationSoundSyncObject: sounds that play when a keyframe animation passes
// given points of its progress (footsteps, a turret's clank). Scripts create
// one from the entity that is the sound source, add events and hand it to
// the animation's parameters; the keyframe track calls Update each frame.
//
// The sound engine sits above the scene library: it installs an
// AnimationSoundPlayer at start-up. Without one, events fire but nothing
// is heard.
//
// Application thread only.

#include "core/containers/DynArray.h"
#include "core/containers/SafePointer.h"

#include <cstdint>

class Entity;

// One sound to play, with the sound parameters the event sets (the others
// keep the sound engine's defaults).
struct AnimationSoundRequest {
    const char* name = nullptr;
    float volume = 1.0f;
    float fullVolumeRange = 0.0f;
    float zeroVolumeRange = 0.0f;
    int32_t channel = 0;
};

class AnimationSoundPlayer {
public:
    virtual ~AnimationSoundPlayer() = default;
    // A positioned sound on the entity (full-volume range above 0).
    virtual void PlayOnEntity(Entity* source, const AnimationSoundRequest& request) = 0;
    // A sound without position.
    virtual void PlaySystemSound(const AnimationSoundRequest& request) = 0;
};

class AnimationSoundSyncObject : public SafePointerTarget {
public:
    explicit AnimationSoundSyncObject(Entity* source);
    ~AnimationSoundSyncObject() override;
    AnimationSoundSyncObject(const AnimationSoundSyncObject&) = delete;
    AnimationSoundSyncObject& operator=(const AnimationSoundSyncObject&) = delete;

    // time in progress units (clamped to 1; negative: 0; not a number: 1).
    // The name is copied; events are kept in the order they were added.
    void AddSoundEvent(float time, const char* name, float fullVolumeRange, float zeroVolumeRange, int32_t channel);
    void Clear();
    // Called by the keyframe track with its progress, its weight as the
    // volume and whether it plays forwards.
    void Update(float progress, float volume, bool forward);

    int GetEventCount() const { return events_.Count(); }
    uint32_t GetLastPosition() const { return lastPosition_; }

    // The sound engine's player (not owned); null: silent.
    static void SetPlayer(AnimationSoundPlayer* player);

private:
    struct Event {
        uint32_t time;
        char* name;
        float fullVolumeRange;
        float zeroVolumeRange;
        int32_t channel;
    };

    SafePointer<Entity> source_;
    DynArray<Event> events_;
    uint32_t lastPosition_ = 0;
};
