#include "render/lights/FrameLightSelection.h"

#include "render/lights/RenderLight.h"

#include <algorithm>
#include <cmath>

namespace {

RenderLight* const* gFrameLights = nullptr;
uint32_t gFrameLightCount = 0;

// The light's reach in world units: its end falloff scaled as its coefficients are.
float Reach(const RenderLight& light)
{
    const Matrix& world = light.GetWorldMatrix();
    const Vector& axis = light.GetLightType() == RENDERLIGHT_TUBE ? world.v[0] : world.v[2];
    return std::sqrt(axis.Dot3(axis)) * light.GetEndFalloff();
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

// Squared distance from a point to the box (0 inside it).
float BoxDistance2(const BoundingBox4& box, const Vector& point)
{
    const float dx = std::max({box.Min.x - point.x, 0.0f, point.x - box.Max.x});
    const float dy = std::max({box.Min.y - point.y, 0.0f, point.y - box.Max.y});
    const float dz = std::max({box.Min.z - point.z, 0.0f, point.z - box.Max.z});
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void FrameLightSelection::SetFrameLights(RenderLight* const* lights, uint32_t count)
{
    gFrameLights = lights;
    gFrameLightCount = lights ? count : 0;
}

void FrameLightSelection::ClearFrameLights()
{
    SetFrameLights(nullptr, 0);
}

uint32_t FrameLightSelection::GetFrameLightCount()
{
    return gFrameLightCount;
}

uint32_t FrameLightSelection::Select(const BoundingBox4& worldBox, const RenderLight** out, uint32_t maxLights)
{
    struct Candidate {
        const RenderLight* light;
        float strength;
    };
    Candidate best[kMaxLightsPerObject];
    uint32_t found = 0;
    maxLights = std::min(maxLights, kMaxLightsPerObject);
    const Vector centre = worldBox.GetCenter();
    for (uint32_t i = 0; i < gFrameLightCount && maxLights > 0; ++i) {
        const RenderLight* light = gFrameLights[i];
        if (!light || light->GetLightType() == RENDERLIGHT_DIRECTIONAL_AMBIENT)
            continue;
        const Vector& position = light->GetWorldMatrix().v[3];
        const float reach = Reach(*light);
        if (reach <= 0.0f || BoxDistance2(worldBox, position) >= reach * reach)
            continue;
        // Strength at the centre: the distance factor times the brightest channel.
        const Vector& colour = light->GetColor();
        const float d2 = centre.Distance2(position);
        const float strength = Clamp01(d2 * light->GetK1() + light->GetK2()) * std::max({colour.x, colour.y, colour.z});
        // Insert in order; a light no stronger than the last kept one is dropped when full.
        uint32_t at = found;
        while (at > 0 && best[at - 1].strength < strength)
            --at;
        if (at >= maxLights)
            continue;
        const uint32_t last = std::min(found, maxLights - 1);
        for (uint32_t k = last; k > at; --k)
            best[k] = best[k - 1];
        best[at] = Candidate{light, strength};
        found = std::min(found + 1, maxLights);
    }
    for (uint32_t i = 0; i < found; ++i)
        out[i] = best[i].light;
    return found;
}

void FrameLightSelection::Pack(const RenderLight* const* lights, uint32_t count, Vector* out)
{
    for (uint32_t i = 0; i < count; ++i) {
        const RenderLight& light = *lights[i];
        const Matrix& world = light.GetWorldMatrix();
        const Vector& position = world.v[3];
        const Vector& colour = light.GetColor();
        Vector* row = out + i * kVectorsPerLight;
        row[0] = Vector(position.x, position.y, position.z, light.GetK1());
        row[1] = Vector(colour.x, colour.y, colour.z, light.GetK2());
        if (light.GetLightType() == RENDERLIGHT_SPOT) {
            // The spot shines along its local z.
            Vector axis = world.v[2];
            const float length = std::sqrt(axis.Dot3(axis));
            const float k3 = length > 0.0f ? light.GetK3() / length : 0.0f;
            row[2] = Vector(axis.x * k3, axis.y * k3, axis.z * k3, light.GetK4());
        } else {
            row[2] = Vector(0, 0, 0, 1);
        }
    }
}
