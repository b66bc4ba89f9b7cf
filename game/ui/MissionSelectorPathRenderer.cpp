#include "game/ui/MissionSelectorPathRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The first render child with that name, or null.
UIElement* FindRenderChild(const UIElement& parent, const NameString& name)
{
    for (UIElement* child = parent.GetFirstRenderChild(); child; child = child->GetNextRenderSibling())
        if (child->GetName() == name)
            return child;
    return nullptr;
}

// The indicator's height, in the stop's x scale.
constexpr float kIndicatorHeight = 74.0f;

}  // namespace

VKTMissionSelectorPathRenderer::VKTMissionSelectorPathRenderer()
{
    SetLuaClass("VKTMissionSelectorPathRenderer");
}

void VKTMissionSelectorPathRenderer::Render(TovrinRenderer& /*renderer*/, const Matrix& /*world*/,
                                            const Vector& /*color*/, bool /*mirrored*/,
                                            const UIFadeParameters* /*fade*/)
{
    LayOutIndicators();
}

void VKTMissionSelectorPathRenderer::LayOutIndicators()
{
    static const NameString segmentsName("Segments");
    static const NameString indicatorsName("Indicators");
    const UIElement* segments = FindRenderChild(*this, segmentsName);
    const UIElement* indicators = FindRenderChild(*this, indicatorsName);
    if (!segments || !indicators)
        return;

    UIElement* indicator = indicators->GetFirstRenderChild();
    for (const UIElement* a = segments->GetFirstRenderChild(); a && indicator; a = a->GetNextRenderSibling()) {
        const UIElement* b = a->GetNextRenderSibling();
        if (!b)
            break;
        const Vector& from = a->GetRenderPosition();
        const Vector& to = b->GetRenderPosition();
        const float dx = to.x - from.x;
        const float dy = to.y - from.y;
        const float dz = to.z - from.z;
        const Vector& scale = a->GetRenderScale();
        const float sx = scale.x;
        const float length = scale.x * std::sqrt(dx * dx + dy * dy + dz * dz);
        const float inset = sx * scale.x * scale.y;
        const float t = inset / std::max(0.001f, length);
        indicator->SetRenderPosition(Vector(from.x + dx * t, from.y + dy * t, from.z + dz * t, 1.0f));
        indicator->SetRenderRotation(Vector(0.0f, 0.0f, std::atan2(dy, dx) * 180.0f / std::numbers::pi_v<float>, 0.0f));
        indicator->SetRenderScale(Vector(std::max(0.0f, length - 2.0f * inset), kIndicatorHeight * sx, 1.0f, 1.0f));
        indicator = indicator->GetNextRenderSibling();
    }
}
