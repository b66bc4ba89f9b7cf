#pragma once
// What the screens' tests share: a clean SDK with a theme package of the
// skins the tests draw with (made current), PNG images of one colour, a
// view layer whose picture the tests read back, a fake animation clock, and
// the main queue run until something holds.

#include "publisher_sdk/core/SdkTestSupport.h"

#include "platform/views/Geometry.h"
#include "platform/views/ViewLayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

// A width x height PNG of one colour (0xRRGGBBAA).
std::string SolidPng(int width, int height, uint32_t rgba);
// Runs the main queue (and due timers) until done() holds; false when the seconds pass first.
bool RunMainQueueUntil(const std::function<bool()>& done, double seconds = 30.0);
// The picture's pixel as (r, g, b) 0..255, alpha dropped.
struct Rgb {
    int r, g, b;
};
Rgb PixelAt(const ViewLayerPicture& picture, int x, int y);
// How many pixels of the rectangle (pixels) are near the colour.
int CountNear(const ViewLayerPicture& picture, int x0, int y0, int x1, int y1, Rgb colour, int tolerance = 40);

class ScreensTest : public ::testing::Test {
protected:
    // The theme "screens" with these skins and files (plus the master) is made current.
    explicit ScreensTest(std::map<std::string, std::string> files = {});
    ~ScreensTest() override;

    // A 320 x 480 point layer at scale 1.
    ViewLayer& Layer() { return *layer_; }
    const ViewLayerPicture& Draw();
    // Fake animation time.
    void Advance(double seconds);
    double Now() const { return now_; }
    // A tap at a layer point.
    void Tap(float x, float y);

    SdkEnvironment sdk_;
    std::unique_ptr<ViewLayer> layer_;
    std::shared_ptr<const ViewLayerPicture> picture_;
    double now_ = 0.0;
    uint32_t nextTouch_ = 1;
};

// The master description and skins every screens test theme has.
std::map<std::string, std::string> DefaultScreensTheme();
