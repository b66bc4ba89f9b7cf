/*
 * Keeps a transparent layer on the window for as long as the controller lives: the constructor
 * reads the session's orientation, starts listening for changes and adds the view, and the
 * destructor undoes the last two. Each announcement ends in DidRotate, which records the new
 * orientation and the duration of the turn. WorkaroundTransform is a plain lookup that DidRotate
 * doesn't apply to the view.
 */
#include "publisher_sdk/screens/LMTestUIViewController.h"

#include "publisher_sdk/screens/LMSessionQueries.h"

#include "platform/services/NotificationCenter.h"
#include "platform/views/View.h"

namespace {

constexpr float kHalfTurn = 3.14159265f;

bool Portrait(int orientation)
{
    return orientation == 1 || orientation == 2;
}

bool Landscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}

}  // namespace

LMTestUIViewController::LMTestUIViewController(View& window)
{
    initialOrientation_ = currentOrientation_ = LMSessionQueries::CurrentOrientation();
    // The callback captures this, so the destructor has to remove the observer, which it finds by
    // the same pointer.
    NotificationCenter::Default().AddObserver(
        this, LMPrivateSession::kDidChangeOrientation, nullptr,
        [this](const Notification&) { DidRotate(LMSessionQueries::CurrentOrientation()); });
    window.AddSubview(GetView());
}

LMTestUIViewController::~LMTestUIViewController()
{
    NotificationCenter::Default().RemoveObserver(this);
    if (IsViewLoaded())
        GetView()->RemoveFromSuperview();
}

Rect LMTestUIViewController::RectForOrientation(int)
{
    return {0, 0, 320, 480};
}

LMAffineTransform LMTestUIViewController::WorkaroundTransform(int initial, int n)
{
    // Each table is indexed by n - 1, with 0 where n equals its starting orientation: from 3, n =
    // 4 gives a half turn. An n outside 1 to 4 keeps 0 and so gives the identity.
    float angle = 0.0f;
    if (initial == 4) {
        const float angles[] = {kHalfTurn / 2, -kHalfTurn / 2, kHalfTurn, 0.0f};
        if (n >= 1 && n <= 4)
            angle = angles[n - 1];
    } else if (initial == 3) {
        const float angles[] = {-kHalfTurn / 2, kHalfTurn / 2, 0.0f, kHalfTurn};
        if (n >= 1 && n <= 4)
            angle = angles[n - 1];
    } else {
        const float angles[] = {0.0f, kHalfTurn, kHalfTurn / 2, -kHalfTurn / 2};
        if (n >= 1 && n <= 4)
            angle = angles[n - 1];
    }
    return angle == 0.0f ? LMAffineTransform() : LMAffineTransform::Rotation(angle);
}

double LMTestUIViewController::RotationSeconds(int previous, int now)
{
    return (Portrait(previous) && Portrait(now)) || (Landscape(previous) && Landscape(now)) ? 0.6 : 0.3;
}

void LMTestUIViewController::DidRotate(int orientation)
{
    // Comes before the update below, as it compares the old orientation with the new one: 1 to 3
    // gives 0.3.
    lastRotationSeconds_ = RotationSeconds(currentOrientation_, orientation);
    currentOrientation_ = orientation;
    // The view layer draws no rotations: the layer keeps its rectangle.
    GetView()->SetFrame(RectForOrientation(initialOrientation_));
}

void LMTestUIViewController::LoadView()
{
    auto view = std::make_shared<View>(RectForOrientation(initialOrientation_));
    view->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH | View::AUTORESIZE_FLEXIBLE_HEIGHT);
    // Alpha 0 makes the red invisible.
    view->SetBackgroundColor(Color::Rgba(1, 0, 0, 0));
    SetView(view);
}
