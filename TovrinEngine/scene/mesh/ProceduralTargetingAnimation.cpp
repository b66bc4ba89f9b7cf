/*
 * Turns one subobject of a mesh by pitch and yaw towards a point or an entity, at a limited speed.
 * Bind picks the subobject; Update then gets the wanted angles from AnglesTowards, moves angles_
 * closer to them and writes the result as a rotation to the first output. Angles, limits and
 * speeds share one layout, pitch in x and yaw in y, with angles in degrees. With the stabilizer
 * on, one Update leaves a world point from which the next recovers its angles, so the aim survives
 * movement of the parent. The turning speed drives a state machine that notifies a listener.
 */
#include "scene/mesh/ProceduralTargetingAnimation.h"

#include "scene/Entity.h"
#include "scene/mesh/AnimationClocks.h"
#include "scene/mesh/MeshAnimationController.h"
#include "scene/mesh/MeshHierarchy.h"

#include <cmath>

namespace {

constexpr float kDegreesPerRadian = 57.29578f;

// Composes the two so that first applies before second; Multiply takes them the other way round.
Matrix Then(const Matrix& first, const Matrix& second)
{
    Matrix out;
    Matrix::Multiply(out, second, first);
    return out;
}

// fmod keeps the sign of its argument, so a full turn is added before the second one: -30 gives
// 330, and 370 gives 10.
float Wrap360(float angle)
{
    return std::fmod(std::fmod(angle, 360.0f) + 360.0f, 360.0f);
}

float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

ProceduralTargetingAnimation::ProceduralTargetingAnimation(const AnimationParams& params) : AnimationTrack(params)
{
    state_ |= ANIMTRACKSTATE_PROCEDURAL;
}

void ProceduralTargetingAnimation::Bind(const MeshHierarchy& hierarchy, int, int firstSubobject)
{
    // Clearing first lets a track be bound again; an index outside the hierarchy leaves -1, with
    // which AnglesTowards returns zero angles.
    ResetDriven();
    subobject_ = -1;
    if (firstSubobject >= 0 && uint32_t(firstSubobject) < hierarchy.GetSubobjectCount()) {
        subobject_ = firstSubobject;
        AddDriven(uint8_t(firstSubobject));
    }
    FinishDriven();
}

// Measures against the subobject's rest pose carried through its parent and the world, not its
// current turn, so the result is absolute and can be compared with angles_. A disabled axis yields
// 0 before the limits apply.
Vector ProceduralTargetingAnimation::AnglesTowards(const Vector& point, const HierarchyEvaluationContext& context,
                                                   const MeshHierarchy& hierarchy) const
{
    if (subobject_ < 0 || uint32_t(subobject_) >= hierarchy.GetSubobjectCount())
        return Vector(0, 0, 0, 0);
    const MeshSubobject& record = hierarchy.GetSubobject(uint32_t(subobject_));
    const Matrix m = Then(hierarchy.GetRestMatrix(uint32_t(subobject_)),
                          Then(context.GetSubobjectMatrix(record.parent), context.GetWorldMatrix()));
    Vector d = point - m.v[3];
    d.w = 0.0f;

    float yaw = 0.0f;
    if (yawAxis_)
        yaw = std::atan2(d.Dot3(m.v[0]), d.Dot3(m.v[2])) * kDegreesPerRadian;

    float pitch = 0.0f;
    if (pitchAxis_) {
        float f = 0.0f;
        float u = 0.0f;
        if (yawAxis_) {
            Matrix turn;
            turn.LoadYRotation(yaw);
            // Pitch is measured in the frame already turned by the yaw, before that yaw is
            // limited.
            const Matrix n = Then(turn, m);
            f = d.Dot3(n.v[2]);
            u = d.Dot3(n.v[1]);
        } else {
            // Dividing by the squared axis length takes the subobject's scale out of both
            // distances; a collapsed axis counts as 0.
            const float forward = m.v[2].Length2();
            const float up = m.v[1].Length2();
            f = forward != 0.0f ? d.Dot3(m.v[2]) / forward : 0.0f;
            u = up != 0.0f ? d.Dot3(m.v[1]) / up : 0.0f;
        }
        const float h = pitchOffset_;
        const float lengths = f * f + u * u;
        // The sine s of the pitch solves h = f*s + u*c, with c the cosine, squared into a
        // quadratic. With f = 3, u = 4, h = 0 the discriminant is 1600 and s = 40 / 50 = 0.8,
        // about 53 degrees. Without a positive discriminant, as when the target is nearer than the
        // offset, pitch stays 0.
        const float discriminant = 4.0f * f * f * h * h - 4.0f * lengths * (h * h - u * u);
        if (discriminant > 0.0f && lengths > 0.0f) {
            const float sine = Clamp((std::sqrt(discriminant) + 2.0f * f * h) / (2.0f * lengths), -1.0f, 1.0f);
            pitch = std::asin(sine) * kDegreesPerRadian;
            // Squaring lost the sign of u, so the direction comes from world height: a target
            // above gives a negative pitch.
            if (d.y > 0.0f)
                pitch = -pitch;
            if (pitch > 180.0f)
                pitch -= 360.0f;
            else if (pitch <= -180.0f)
                pitch += 360.0f;
        }
    }
    // Limits apply to signed angles, hence before wrapping: -10 within -20 to 45 stays and becomes
    // 350, whereas 350 would be cut to 45.
    pitch = Clamp(pitch, minimum_.x, maximum_.x);
    yaw = Clamp(yaw, minimum_.y, maximum_.y);
    return Vector(Wrap360(pitch), Wrap360(yaw), 0.0f, 0.0f);
}

void ProceduralTargetingAnimation::Update(HierarchyEvaluationContext& context, const MeshHierarchy& hierarchy,
                                          MeshAnimationController&)
{
    AdvanceFade();
    const AnimationClock& clock = GetClock();
    const float dt = timeScale_ * clock.GetElapsed();
    if (dt > 0.0f && aiming_) {
        // Re-derives the angles from the world point kept by the last update, cancelling what the
        // parent has turned since.
        if (stabilizer_ && stabilizerValid_ != 0.0f)
            angles_ = AnglesTowards(stabilizerPoint_, context, hierarchy);
        Vector desired(0, 0, 0, 0);
        if (hasTargetEntity_) {
            if (Entity* target = targetEntity_.Get()) {
                targetPoint_ = target->GetGlobalLocationMatrix().v[3];
                hasTargetPoint_ = 1;
                desired = AnglesTowards(targetPoint_, context, hierarchy);
            } else {
                // The entity is gone: both flags drop, and desired stays zero, so the subobject
                // turns back towards its rest pose.
                hasTargetEntity_ = 0;
                hasTargetPoint_ = 0;
            }
        } else if (hasTargetPoint_) {
            desired = AnglesTowards(targetPoint_, context, hierarchy);
        }
        Vector velocity(0, 0, 0, 0);
        for (int lane = 0; lane < 4; ++lane) {
            const float difference = desired[lane] - angles_[lane];
            float distance = std::fabs(difference);
            float direction = difference < 0.0f ? -1.0f : 1.0f;
            // From 350 to 10 the difference is -340, which becomes 20 degrees upwards. With speed
            // 90, zone 30 and dt 0.1 the step is 90 * 20/30 * 0.1 = 6, giving 356.
            if (distance >= 180.0f) {
                // The shorter way round.
                distance = 360.0f - distance;
                direction = -direction;
            }
            // The floor keeps a zone of 0 from dividing by zero; it then means practically no
            // slowing down.
            const float zone = slowDownZone_[lane] > 0.0001f ? slowDownZone_[lane] : 0.0001f;
            const float slow = distance / zone < 1.0f ? distance / zone : 1.0f;
            float step = speed_[lane] * slow * dt;
            if (step > distance)
                step = distance;
            angles_[lane] = Wrap360(angles_[lane] + direction * step);
            velocity[lane] = direction * step / dt;
        }
        if (listener_.Get())
            RunRotationStateMachine(velocity, clock.GetTicks());
    }

    Quaternion yaw;
    yaw.LoadYRotation(angles_.y);
    Quaternion pitch;
    pitch.LoadXRotation(angles_.x);
    // Written even when time stands still or aiming is off, so the held angles still pose the
    // subobject.
    if (!outputs_.IsEmpty()) {
        AnimationOutput& output = outputs_[0];
        output.rotation.Mul(yaw, pitch);
        output.translation = Vector(0, 0, 0, 0);
        output.scale = Vector(1, 1, 1, 1);
    }

    // Leaving here keeps the stabilizer point valid across a pause.
    if (dt <= 0.0f)
        return;
    if (aiming_ && stabilizer_ && hasTargetPoint_ && !outputs_.IsEmpty() && subobject_ >= 0 &&
        uint32_t(subobject_) < hierarchy.GetSubobjectCount()) {
        const AnimationOutput& output = outputs_[0];
        Matrix local;
        local.LoadQuaternionTranslationAndScale(output.rotation, output.translation, output.scale);
        const MeshSubobject& record = hierarchy.GetSubobject(uint32_t(subobject_));
        const Matrix m = Then(
            Then(Then(local, hierarchy.GetRestMatrix(uint32_t(subobject_))), context.GetSubobjectMatrix(record.parent)),
            context.GetWorldMatrix());
        Vector toTarget = targetPoint_ - m.v[3];
        toTarget.w = 0.0f;
        // Lies along the direction actually reached, at the target's distance, not at the target
        // itself; otherwise the next update would jump straight to the target.
        stabilizerPoint_ = m.v[3] + m.v[2] * toTarget.Length();
        stabilizerPoint_.w = 1.0f;
        stabilizerValid_ = 1.0f;
    } else {
        stabilizerValid_ = 0.0f;
    }
}

// A change of state must last over 0.1 seconds before the listener hears of it. The thresholds are
// compared with the squared speed, so a limit of 10 degrees per unit of time is passed as 100.
void ProceduralTargetingAnimation::RunRotationStateMachine(const Vector& velocity, uint64_t now)
{
    const float speedSquared = velocity.Length2();
    const double elapsed = double(int64_t(now - stateStamp_)) / AnimationClocks::TicksPerSecond();
    Entity* listener = listener_.Get();
    switch (rotationState_) {
    case PROCROTATION_STOPPED:
        if (speedSquared >= startThreshold_) {
            rotationState_ = PROCROTATION_STARTING;
            stateStamp_ = now;
        }
        break;
    case PROCROTATION_STARTING:
        // A turn too short to be reported falls back without a callback.
        if (speedSquared < startThreshold_) {
            rotationState_ = PROCROTATION_STOPPED;
        } else if (elapsed > 0.1) {
            rotationState_ = PROCROTATION_ROTATING;
            if (listener)
                listener->OnProceduralTargetingRotationStart();
        }
        break;
    case PROCROTATION_ROTATING:
        if (speedSquared <= stopThreshold_) {
            rotationState_ = PROCROTATION_STOPPING;
            stateStamp_ = now;
        }
        break;
    case PROCROTATION_STOPPING:
        // Resuming within the delay sends neither a stop nor a second start.
        if (speedSquared > stopThreshold_) {
            rotationState_ = PROCROTATION_ROTATING;
        } else if (elapsed > 0.1) {
            rotationState_ = PROCROTATION_STOPPED;
            if (listener)
                listener->OnProceduralTargetingRotationStop();
        }
        break;
    default: break;
    }
}

// A target entity takes precedence and overwrites this point in Update. To switch, call
// SetTargetEntity(nullptr) first, since that also clears the point's flag.
void ProceduralTargetingAnimation::SetTargetPoint(const Vector& point, bool use)
{
    targetPoint_ = point;
    hasTargetPoint_ = use ? 1 : 0;
}

bool ProceduralTargetingAnimation::GetTargetPoint(Vector& out) const
{
    if (!hasTargetPoint_)
        return false;
    out = targetPoint_;
    return true;
}

void ProceduralTargetingAnimation::SetTargetEntity(Entity* entity)
{
    if (entity) {
        hasTargetEntity_ = 1;
        targetEntity_.Set(entity);
        return;
    }
    hasTargetEntity_ = 0;
    hasTargetPoint_ = 0;
    targetEntity_.Set(nullptr);
}

void ProceduralTargetingAnimation::EnableAxis(bool pitch, bool yaw)
{
    pitchAxis_ = pitch ? 1 : 0;
    yawAxis_ = yaw ? 1 : 0;
}

void ProceduralTargetingAnimation::EnableStabilizer(bool on)
{
    stabilizer_ = on ? 1 : 0;
    if (!on)
        stabilizerValid_ = 0.0f;
}

// Signed degrees, pitch in x and yaw in y, not the wrapped 0 to 360 form that angles_ holds.
void ProceduralTargetingAnimation::SetRotationLimits(const Vector& minimum, const Vector& maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
}

void ProceduralTargetingAnimation::SetRotationLimits2(float pitchMin, float pitchMax, float yawMin, float yawMax)
{
    minimum_ = Vector(pitchMin, yawMin, 0, 0);
    maximum_ = Vector(pitchMax, yawMax, 0, 0);
}

void ProceduralTargetingAnimation::SetRotationSpeed(float pitch, float yaw)
{
    speed_ = Vector(pitch, yaw, 0, 0);
}

void ProceduralTargetingAnimation::SetRotationSlowDownZone(float pitch, float yaw)
{
    slowDownZone_ = Vector(pitch, yaw, 0, 0);
}

void ProceduralTargetingAnimation::SetRotationCallbackListener(Entity* listener)
{
    listener_.Set(listener);
}

void ProceduralTargetingAnimation::SetRotationCallbackSpeed(float start, float stop)
{
    startThreshold_ = start;
    stopThreshold_ = stop;
}

// With fixed set, Update holds these angles; otherwise aiming continues from them. Pass values
// from 0 to below 360, which the shorter-way test in Update relies on. The stabilizer point is
// dropped because it would replace the new angles.
void ProceduralTargetingAnimation::SetRotationVector(const Vector& angles, bool fixed)
{
    angles_ = angles;
    aiming_ = fixed ? 0 : 1;
    stabilizerValid_ = 0.0f;
}
