#pragma once
// LMTestUIViewController: an invisible 320 x 480 layer on top of the window
// that turns with the device, so that what it hosts (the SMS composer)
// stands the right way up whatever the game's own rotation does. It
// follows the session's orientation announcements.
//
// Main thread.

#include "publisher_sdk/core/LMPrivateSession.h"

#include "platform/views/Geometry.h"
#include "platform/views/ViewController.h"

class View;

class LMTestUIViewController : public ViewController {
public:
    explicit LMTestUIViewController(View& window);
    ~LMTestUIViewController() override;

    // (0, 0, 320, 480) for every orientation.
    static Rect RectForOrientation(int orientation);
    // The rotation from the initial orientation to the device's now (n).
    static LMAffineTransform WorkaroundTransform(int initialOrientation, int n);
    // 0.6 s within portrait or within landscape, 0.3 s across.
    static double RotationSeconds(int previous, int now);

    void DidRotate(int orientation);
    int InitialOrientation() const { return initialOrientation_; }
    int CurrentOrientation() const { return currentOrientation_; }
    double LastRotationSeconds() const { return lastRotationSeconds_; }

protected:
    void LoadView() override;

private:
    int initialOrientation_ = 1;
    int currentOrientation_ = 1;
    double lastRotationSeconds_ = 0.0;
};
