#include "game/hud/LoadingPanel.h"

#include "ui/UIPicture.h"
#include "ui/UITypes.h"

namespace {

constexpr float kContainerSize = 92.16f;
constexpr uint32_t kTurning = UIACTIONFLAG_REPEAT | UIACTIONFLAG_SYSTEMTIME;

// A ring of the size, tinted, centred on the container's anchor, turning by
// `turn` degrees every `period` s about its centre: to the full angle over
// the period, then back at once.
UIPicture* Ring(const char* texture, float size, const Vector& linearColor, float turn, float period)
{
    UIPicture* ring = new UIPicture();
    ring->SetTexture(texture);
    ring->SetSize(size, size);
    ring->SetAnchor(size * 0.5f, size * 0.5f);
    ring->SetLinearColor(linearColor);
    ring->Rotate(period, turn, kTurning);
    ring->Rotate(0.0f, 0.0f, kTurning);
    return ring;
}

}  // namespace

LoadingPanel::LoadingPanel() : view_(std::make_unique<View>(*this))
{
    SetName("LoadingPanel");
    SetSize(kWidth, kHeight);
    UIElement* container = new UIElement();
    container->SetSize(kContainerSize, kContainerSize);
    // Its anchor (its centre, where the rings turn) a ring's width in from the corner.
    container->SetPosition(kWidth - kContainerSize, kHeight - kContainerSize);
    container->SetAnchor(kContainerSize * 0.5f, kContainerSize * 0.5f);
    container->SetWindowAlignment(UIWINDOWALIGNMENT_RIGHTBOTTOM);
    container->RaiseFlag(UIFLAG_TRANSPARENT);
    container->SetColor(0.0f, 0.0f, 0.0f, 1.0f);
    AddChild(container);
    large_ = Ring(kLargeRingTexture, 92.16f, Vector(0.4f, 0.306f, 0.0f, 1.0f), 360.0f, 2.0f);
    container->AddChild(large_);
    small_ = Ring(kSmallRingTexture, 89.6f, Vector(1.0f, 0.7647f, 0.0f, 1.0f), -360.0f, 1.2f);
    container->AddChild(small_);
}

LoadingPanel::~LoadingPanel() = default;
