#pragma once
// ProceduralTargetingAnimation: a track that turns one subobject (a turret, a
// head) towards a target point or entity by yaw and pitch, at a limited
// angular speed that slows down near the goal, within angle limits, with an
// optional stabiliser (keep aiming at the last aimed world point while the
// carrier moves) and rotation start and stop events for a listener entity.
//
// It drives exactly the first subobject of the node it is started on. Game
// code writes the pitch offset, time scale, listener and thresholds right
// after starting it; scripts hold it through a safe pointer.
//
// Application thread only (inside the controller's evaluation).

#include "core/containers/SafePointer.h"
#include "core/math/Matrix.h"
#include "scene/mesh/AnimationTrack.h"

#include <cstdint>

class Entity;

enum ProceduralRotationState : uint32_t {
    PROCROTATION_STARTING = 0,
    PROCROTATION_ROTATING = 1,
    PROCROTATION_STOPPING = 2,
    PROCROTATION_STOPPED = 3,
};

class ProceduralTargetingAnimation final : public AnimationTrack {
public:
    explicit ProceduralTargetingAnimation(const AnimationParams& params);
    ~ProceduralTargetingAnimation() override = default;

    void Bind(const MeshHierarchy& hierarchy, int node, int firstSubobject) override;
    void Update(HierarchyEvaluationContext& context, const MeshHierarchy& hierarchy,
                MeshAnimationController& controller) override;

    // --- script methods ------------------------------------------------------------------
    void SetTargetPoint(const Vector& point, bool use);
    bool GetTargetPoint(Vector& out) const;
    // Null drops both targets.
    void SetTargetEntity(Entity* entity);
    void EnableAxis(bool pitch, bool yaw);
    void EnableStabilizer(bool on);
    void SetRotationLimits(const Vector& minimum, const Vector& maximum);
    void SetRotationLimits2(float pitchMin, float pitchMax, float yawMin, float yawMax);
    void SetRotationSpeed(float pitch, float yaw);
    void SetRotationSlowDownZone(float pitch, float yaw);
    void SetRotationCallbackListener(Entity* listener);
    // Compared with the squared angular speed (degrees per second).
    void SetRotationCallbackSpeed(float start, float stop);
    // fixed: the angles stay where they are put.
    void SetRotationVector(const Vector& angles, bool fixed);
    const Vector& GetRotationVector() const { return angles_; }

    // --- written by game code --------------------------------------------------------------
    void SetPitchOffset(float offset) { pitchOffset_ = offset; }
    void SetTimeScale(float scale) { timeScale_ = scale; }

    uint32_t GetRotationState() const { return rotationState_; }
    int GetSubobject() const { return subobject_; }
    bool IsStabilizerPointValid() const { return stabilizerValid_ != 0.0f; }
    const Vector& GetStabilizerPoint() const { return stabilizerPoint_; }

    // Angles (pitch in x, yaw in y, degrees in [0, 360)) that aim the
    // subobject's rest pose under its parent's current matrix at the point.
    Vector AnglesTowards(const Vector& point, const HierarchyEvaluationContext& context,
                         const MeshHierarchy& hierarchy) const;

private:
    void RunRotationStateMachine(const Vector& velocity, uint64_t now);

    int subobject_ = -1;
    Vector speed_ = Vector(90, 90, 90, 0);
    Vector slowDownZone_ = Vector(15, 15, 15, 15);
    Vector minimum_ = Vector(-180, -180, -180, -180);
    Vector maximum_ = Vector(180, 180, 180, 180);
    float startThreshold_ = 1.0f;
    float stopThreshold_ = 0.64f;
    float pitchOffset_ = 0.0f;
    float timeScale_ = 1.0f;
    uint8_t aiming_ = 1;
    uint8_t pitchAxis_ = 1;
    uint8_t yawAxis_ = 1;
    uint8_t stabilizer_ = 0;
    Vector angles_ = Vector(0, 0, 0, 0);
    Vector stabilizerPoint_ = Vector(0, 0, 0, 1);
    float stabilizerValid_ = 0.0f;
    uint8_t hasTargetEntity_ = 0;
    uint8_t hasTargetPoint_ = 0;
    Vector targetPoint_ = Vector(0, 0, 0, 1);
    SafePointer<Entity> targetEntity_;
    SafePointer<Entity> listener_;
    uint32_t rotationState_ = PROCROTATION_STOPPED;
    uint64_t stateStamp_ = 0;
};
