#pragma once
// VKTMissionSelectorPathRenderer: the mission selector's path between its
// stops. A container element whose child "Segments" holds the stops (in
// path order) and whose child "Indicators" holds the bars drawn between
// them; each frame it draws, the render half stretches the n-th indicator
// from the n-th stop towards the next one. It has no properties of its own
// and draws nothing itself. Scripts create it under its class name.

#include "ui/UIElement.h"

class VKTMissionSelectorPathRenderer : public UIElement {
public:
    // Application thread: a plain element (64 x 64, no flags) with the
    // script class name "VKTMissionSelectorPathRenderer".
    VKTMissionSelectorPathRenderer();
    // Application thread: the script's constructor. The element belongs to
    // the tree it is added to and is released with it (never collected).
    static VKTMissionSelectorPathRenderer* Create() { return new VKTMissionSelectorPathRenderer; }

    // Render thread: lays out the indicators, then draws nothing of its own.
    void Render(TovrinRenderer& renderer, const Matrix& world, const Vector& color, bool mirrored,
                const UIFadeParameters* fade) override;

    // Render thread: for each stop A followed by a stop B (render children of
    // "Segments") the next render child of "Indicators" goes from A towards B:
    // with a, b and sx the x, y and x of A's render scale, m = a |B - A| and
    // o = sx a b, it is placed at A + (B - A) o / max(0.001, m), turned about
    // z to the direction of B - A (degrees) and scaled to
    // (max(0, m - 2 o), 74 sx, 1, 1). Stops at the end of either list;
    // nothing without both children.
    void LayOutIndicators();
};
