#pragma once
// Two ready-made nodes of the bubble scene.
//
// EmitterNode emits short-lived particle sprites for its duration, keeping
// the average rate since it entered the scene (as many particles in one
// update as it needs to catch up, within its two limits), then ages, moves,
// grows, turns and fades each particle every update, and queues its own
// removal once its time is over and its last particle died. Movement and
// turning scale with the timestep, fade and growth with the nominal factor.
// Particles start at the emitter (type 0), scattered in its disc (1) or on
// its ring flying outwards (2). It never collides or hits.
//
// AudioNode plays one sound of the active theme's "audio" folder once and
// queues its own removal when the sound ends.
//
// The update loop's thread; an audio node's end arrives on the main thread.

#include "publisher_sdk/offers/bubble/BubbleAudioPlayer.h"
#include "publisher_sdk/offers/bubble/SceneNode.h"
#include "publisher_sdk/offers/bubble/Sprite.h"

#include <functional>
#include <memory>
#include <vector>

class EmittedObjectWrapper {
public:
    std::unique_ptr<Sprite> object;
    double duration = 0.0;
    double time = 0.0;
    Point2f position;
    Point2f scale{1.0f, 1.0f};
    Point2f rotation;
    float speed = 0.0f;
    float rotateZ = 0.0f;
    float scaleFactor = 1.0f;
    float alphaMultiplier = 1.0f;
    float targetAlphaMultiplier = 1.0f;

    // Normalised; a zero vector is ignored.
    void SetDirection(Point2f direction);
    Point2f Direction() const { return direction_; }
    // The sprite's matrix from position, scale and rotation.x.
    void UpdateMatrix();

private:
    Point2f direction_;
};

class EmitterNode : public PlacedSceneNode, public std::enable_shared_from_this<EmitterNode> {
public:
    static const SceneNodeClass kClass;
    const SceneNodeClass& Class() const override { return kClass; }
    // Non-negative integers, rand() by default (tests and seeded runs replace it).
    using RandomSource = std::function<int()>;
    static void SetRandomSource(RandomSource source);

    // Reads "objectProperties" (the particle description) from the data.
    explicit EmitterNode(const BubbleDictionary& data = nullptr);
    ~EmitterNode() override;

    void Update(double timestep, double nominalTimestepFactor) override;
    void Draw(const float* projection, bool projectionChanged) override;
    void Shutdown() override;

    bool HitTestPoint(Point2f /*point*/) const override { return false; }
    bool HitTestPoint(Point2f /*point*/, float /*radius*/) const override { return false; }
    float Radius() const override { return diameter_ * 0.5f; }
    void SetCollisionEnabled(bool /*enabled*/) override {}
    bool CollisionEnabled() const override { return false; }
    void SetAllowCollisionChanges(bool allow) override { allowCollisionChanges_ = allow; }
    bool AllowCollisionChanges() const override { return allowCollisionChanges_; }
    void SetAlphaMultiplier(float /*alpha*/) override {}
    float AlphaMultiplier() const override { return 1.0f; }

    void SetDuration(double duration) { duration_ = duration; }
    double Duration() const { return duration_; }
    void SetNumberOfObjectsToEmitPerSecond(float rate) { numberOfObjectsToEmitPerSecond_ = rate; }
    float NumberOfObjectsToEmitPerSecond() const { return numberOfObjectsToEmitPerSecond_; }
    void SetMaximumNumberOfObjectsToEmit(uint32_t maximum) { maximumNumberOfObjectsToEmit_ = maximum; }
    uint32_t MaximumNumberOfObjectsToEmit() const { return maximumNumberOfObjectsToEmit_; }
    void SetMaximumNumberOfObjectsActive(uint32_t maximum) { maximumNumberOfObjectsActive_ = maximum; }
    uint32_t MaximumNumberOfObjectsActive() const { return maximumNumberOfObjectsActive_; }
    void SetDiameter(float diameter) { diameter_ = diameter; }
    float Diameter() const { return diameter_; }
    void SetEmitterType(int32_t type) { emitterType_ = type; }
    int32_t EmitterType() const { return emitterType_; }
    void SetObjectProperties(const BubbleDictionary& properties) { objectProperties_ = properties; }
    const BubbleDictionary& ObjectProperties() const { return objectProperties_; }

    double Time() const { return time_; }
    uint32_t TotalNumberOfObjectsEmitted() const { return totalNumberOfObjectsEmitted_; }
    const std::vector<std::unique_ptr<EmittedObjectWrapper>>& EmittedObjects() const { return emittedObjects_; }

    // One particle; false (nothing emitted) when the description's sprite
    // cannot be built.
    bool EmitSprite();
    // The particle's sound, when the theme has "audio" and the description one.
    void CreateEmissionAudioNode();
    static void UpdateSprite(EmittedObjectWrapper& particle, double timestep, double nominalTimestepFactor);

private:
    double time_ = 0.0;
    uint32_t totalNumberOfObjectsEmitted_ = 0;
    float diameter_ = 0.0f;
    float numberOfObjectsToEmitPerSecond_ = 0.0f;
    uint32_t maximumNumberOfObjectsToEmit_ = 100;
    uint32_t maximumNumberOfObjectsActive_ = 100;
    double duration_ = 0.0;
    int32_t emitterType_ = 0;
    BubbleDictionary objectProperties_;
    std::vector<std::unique_ptr<EmittedObjectWrapper>> emittedObjects_;
    bool allowCollisionChanges_ = false;
    bool removalQueued_ = false;
};

class AudioNode : public PlacedSceneNode, public std::enable_shared_from_this<AudioNode> {
public:
    static const SceneNodeClass kClass;
    const SceneNodeClass& Class() const override { return kClass; }

    // The sound description: "name", "extension", "volume" (0..1, default 1).
    // Null, logged, when playback cannot start.
    static std::shared_ptr<AudioNode> Create(const BubbleDictionary& sound);
    ~AudioNode() override;

    // The theme's "audio/<name>.<extension>" (without an extension, the first
    // file of that name), played once; false when it could not start.
    bool PlaySoundEffect(const std::string& name, const std::string& extension, float volume);
    // Stops and releases the player.
    void Shutdown() override;
    // The player's end (successful or not, or a decoding error): the node
    // asks the scene to remove it.
    void AudioPlayerDidFinishPlaying(bool successfully);

    bool HitTestPoint(Point2f /*point*/) const override { return false; }
    bool HitTestPoint(Point2f /*point*/, float /*radius*/) const override { return false; }
    float Radius() const override { return diameter_ * 0.5f; }
    void SetDiameter(float diameter) { diameter_ = diameter; }
    void SetCollisionEnabled(bool enabled) override { collisionEnabled_ = enabled; }
    bool CollisionEnabled() const override { return collisionEnabled_; }
    void SetAllowCollisionChanges(bool allow) override { allowCollisionChanges_ = allow; }
    bool AllowCollisionChanges() const override { return allowCollisionChanges_; }
    void SetAlphaMultiplier(float /*alpha*/) override {}
    float AlphaMultiplier() const override { return 1.0f; }
    bool IsPlaying() const { return audioPlayer_ != nullptr; }

    AudioNode() = default;

private:
    std::unique_ptr<BubbleAudioPlayer> audioPlayer_;
    float diameter_ = 0.0f;
    bool collisionEnabled_ = false;
    bool allowCollisionChanges_ = false;
};
