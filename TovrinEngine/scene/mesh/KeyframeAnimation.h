#pragma once
// KeyframeAnimation: a track that plays an animation resource (quantised
// keys per channel, AnimationResource.h) for the subobjects whose names
// match its channels, over the length of the template's animation
// definition. Each driven subobject keeps one key cursor per key kind, so
// sampling continues from the previous frame's key and searches from the
// first key again only when the time went backwards.
//
// Application thread only (inside the controller's evaluation).

#include "scene/mesh/AnimationTrack.h"

#include <cstdint>

class AnimationResource;

class KeyframeAnimation final : public AnimationTrack {
public:
    // Takes a reference on the resource (released at destruction); the time
    // starts at min(StartTimeOffset, length).
    KeyframeAnimation(AnimationResource* resource, const AnimationParams& params, float length);
    ~KeyframeAnimation() override;

    // Channels are matched to subobjects by name, each search starting after
    // the previous match and wrapping; unmatched channels are ignored.
    void Bind(const MeshHierarchy& hierarchy, int node, int firstSubobject) override;
    void Update(HierarchyEvaluationContext& context, const MeshHierarchy& hierarchy,
                MeshAnimationController& controller) override;

    float GetTime() const { return time_; }
    float GetLength() const { return length_; }
    AnimationResource* GetResource() const { return resource_; }

private:
    struct Binding {
        int channel;
        uint32_t firstKey;  // the channel's first key in the key array
        uint16_t cursors[3];
    };

    // Samples one key kind at progress (cursor updated).
    Vector SampleKeys(Binding& binding, int kind, float progress, bool looping, Quaternion* rotation) const;

    AnimationResource* resource_;
    float length_;
    float time_;
    DynArray<Binding> bindings_;
};
