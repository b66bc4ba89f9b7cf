/*
 * Refreshes entity colours from a global list of blenders. Blend and SetColorMultiplier store
 * values and join the list; Update then works out the value, posts the colour and reports whether
 * the blender has to stay. A blender whose blend has just ended still posts its final value before
 * it leaves, so the render object ends on the target.
 */
#include "scene/services/EntityBlender.h"

#include "core/containers/IntrusiveList.h"

#include "core/math/HDRColor.h"
#include "scene/Entity.h"
#include "scene/EntityRenderingContext.h"
#include "scene/services/EntityClocks.h"

#include <cmath>

namespace {

IntrusiveList<EntityBlender> gBlenders;

constexpr float kPi = 3.14159265358979f;

Time SmoothGameNow()
{
    return GetEntityClockTime(ENTITYCLOCK_SMOOTHGAME);
}

}  // namespace

EntityBlender::EntityBlender(Entity* entity)
{
    entity_.Set(entity);
}

EntityBlender::EntityBlender(const EntityBlender& other)
    : colorMultiplier_(other.colorMultiplier_), entity_(other.entity_), blending_(other.blending_),
      currentValue_(other.currentValue_), startValue_(other.startValue_), targetValue_(other.targetValue_),
      startTime_(other.startTime_), duration_(other.duration_), curve_(other.curve_), alphaOnly_(other.alphaOnly_),
      hideWhenFadedOut_(other.hideWhenFadedOut_)
{
    // inList_ starts at 0 in the copy, so EnterList links it as an entry of its own instead of
    // sharing other's place.
    if (other.inList_)
        EnterList();
}

EntityBlender::~EntityBlender()
{
    // The list holds plain pointers, so the object must be unlinked before its memory goes.
    LeaveList();
    entity_.Set(nullptr);
}

// Each kind runs from 0 at g = 0 to 1 at g = 1. At g = 0.5 the half sine gives about 0.71, the
// inverse half sine 0.29 and the sine 0.5. Unknown kinds are linear.
float EntityBlender::Curve(uint32_t curve, float g)
{
    switch (curve) {
    case INTERPOLATION_HALFSINE: return std::sin(g * kPi * 0.5f);
    case INTERPOLATION_INVHALFSINE: return std::sin(-(1.0f - g) * kPi * 0.5f) + 1.0f;
    case INTERPOLATION_SINE: return (std::sin((g - 0.5f) * kPi) + 1.0f) * 0.5f;
    default: return g;
    }
}

float EntityBlender::ComputeValue(Time now)
{
    // Without a positive duration the progress is 2, which counts as past the end and avoids
    // dividing by zero.
    const float g = duration_ > 0.0f ? (now - Time(int64_t(startTime_))).ToSeconds() / duration_ : 2.0f;
    if (g > 1.0f) {
        blending_ = 0;
        return targetValue_;
    }
    const float m = Curve(curve_, g);
    // A linear blend from 1 to 0 over 2 seconds has g = 0.25 after half a second, giving 0 * 0.25
    // + 1 * 0.75 = 0.75.
    return targetValue_ * m + startValue_ * (1.0f - m);
}

void EntityBlender::Blend(float target, float seconds, uint32_t curve)
{
    Entity* entity = entity_.Get();
    if (entity && hideWhenFadedOut_ && target > 0.0f)
        entity->Show(false);
    if (seconds > 0.0f) {
        const Time now = SmoothGameNow();
        // A blend that interrupts another starts from the value reached at this moment, so nothing
        // jumps. This must come before the fields below are overwritten, since ComputeValue reads
        // them.
        const float from = blending_ ? ComputeValue(now) : currentValue_;
        currentValue_ = from;
        startValue_ = from;
        targetValue_ = target;
        startTime_ = uint64_t(now.ticks_);
        duration_ = seconds;
        curve_ = curve;
        blending_ = 1;
    } else {
        blending_ = 0;
        currentValue_ = target;
    }
    EnterList();
}

void EntityBlender::SetColorMultiplier(const Vector& multiplier)
{
    colorMultiplier_ = multiplier;
    EnterList();
}

bool EntityBlender::Update(Time now)
{
    Entity* entity = entity_.Get();
    if (!entity)
        return false;
    if (blending_)
        currentValue_ = ComputeValue(now);
    if (EntityRenderingContext* context = entity->GetRenderingContext()) {
        const Vector local = entity->GetLocalColor().ToVector();
        Vector colour(local.x * colorMultiplier_.x, local.y * colorMultiplier_.y, local.z * colorMultiplier_.z,
                      local.w * colorMultiplier_.w);
        if (alphaOnly_) {
            colour.w *= currentValue_;
        } else {
            colour.x *= currentValue_;
            colour.y *= currentValue_;
            colour.z *= currentValue_;
            colour.w *= currentValue_;
        }
        context->PostLocalColor(colour);
    }
    // ComputeValue may have cleared the flag just above, so hiding waits until the blend is really
    // over.
    if (blending_)
        return true;
    if (hideWhenFadedOut_ && currentValue_ <= 0.0f)
        entity->Hide(false);
    return false;
}

void EntityBlender::EnterList()
{
    // Appending an entry twice would break the links of the list.
    if (inList_)
        return;
    gBlenders.Append(this, &EntityBlender::previous_, &EntityBlender::next_);
    inList_ = 1;
}

void EntityBlender::LeaveList()
{
    if (!inList_)
        return;
    gBlenders.Remove(this, &EntityBlender::previous_, &EntityBlender::next_);
    inList_ = 0;
}

void EntityBlender::UpdateBlenders()
{
    // One reading serves the whole walk, so blends started together stay in step.
    const Time now = SmoothGameNow();
    EntityBlender* blender = gBlenders.first;
    while (blender) {
        // Read the link first: a finished blender leaves the list here.
        EntityBlender* next = blender->next_;
        if (!blender->Update(now))
            blender->LeaveList();
        blender = next;
    }
}

int EntityBlender::GetActiveCount()
{
    int count = 0;
    for (const EntityBlender* blender = gBlenders.first; blender; blender = blender->next_)
        ++count;
    return count;
}
