/*
 * Gives screen tests a themed 320 x 480 view layer, with ways to draw it, tap it, move its
 * animation clock and count colours in its picture. The fixture writes the default theme, overlaid
 * with the test's own files, and makes it current before creating the layer. Animation time stands
 * still until a test advances it, whereas waiting on the main queue goes by real time. The
 * animator and the main queue are shared between tests, so the destructor resets both.
 */
#include "ScreensTestSupport.h"

#include "publisher_sdk/core/LMTheming.h"
#include "publisher_sdk/core/LMTimer.h"

#include "platform/services/MainQueue.h"
#include "platform/views/ViewAnimator.h"

#include <cairo.h>

#include <chrono>
#include <cstdlib>

namespace {

// Cairo may deliver the PNG in several pieces, so the bytes are appended. The closure is the
// string that SolidPng passes in, and a status other than success would make cairo stop writing.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// The colour is 0xRRGGBBAA: 0x2040c0ff gives red 0x20, green 0x40, blue 0xc0 and full opacity.
std::string SolidPng(int width, int height, uint32_t rgba)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, ((rgba >> 24) & 0xff) / 255.0, ((rgba >> 16) & 0xff) / 255.0,
                          ((rgba >> 8) & 0xff) / 255.0, (rgba & 0xff) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string bytes;
    cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

// Returns true as soon as the condition holds and false once the time is up. Work already queued
// runs before the first check, and the condition is tested ahead of the deadline, so even 0
// seconds can succeed.
bool RunMainQueueUntil(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    MainQueue::Shared().RunPending();
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Short waits let the condition and the deadline be looked at again when no work arrives.
        MainQueue::Shared().WaitForWork(0.2);
        MainQueue::Shared().RunPending();
    }
    return true;
}

// Red sits in the lowest byte of a picture's pixel: 0xffc04020 gives 0x20, 0x40, 0xc0. Alpha is
// dropped.
Rgb PixelAt(const ViewLayerPicture& picture, int x, int y)
{
    const uint32_t p = picture.GetPixel(x, y);
    return {int(p & 0xff), int((p >> 8) & 0xff), int((p >> 16) & 0xff)};
}

// The right and bottom edges are excluded, so 10, 10 to 50, 50 covers 40 * 40 pixels. The
// tolerance applies to each channel by itself and is inclusive: with 4, a wanted 0x20 (32) accepts
// 28 to 36.
int CountNear(const ViewLayerPicture& picture, int x0, int y0, int x1, int y1, Rgb colour, int tolerance)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb p = PixelAt(picture, x, y);
            if (std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
                std::abs(p.b - colour.b) <= tolerance)
                ++count;
        }
    return count;
}

// Tests rely on these exact values, and also on keys the master lacks, such as a header colour, to
// reach the fallbacks. The "gold" in link_row.ltd resolves through the master's entry of that
// name.
std::map<std::string, std::string> DefaultScreensTheme()
{
    return {
        {"master.ltd", R"({"tablebackgroundcolor": "102030", "tableitemshaveseparator": 1,
                          "tableitemseparatorcolor": "808080", "tablegroupheaderheight": 20,
                          "gold": "f0b43c", "short": "abc"})"},
        {"text_row.ltd", R"({"items": [
            {"id": "background", "type": "none", "x": 0, "y": 0, "w": 320, "h": 40},
            {"id": "text", "type": "onelinetext", "x": 10, "y": 4, "w": 300, "h": 32, "size": 24, "color": "ffffff"}]})"},
        {"link_row.ltd", R"({"items": [
            {"id": "background", "type": "none", "x": 0, "y": 0, "w": 320, "h": 40},
            {"id": "text", "type": "onelinetext", "x": 10, "y": 4, "w": 200, "h": 32, "size": 24, "color": "gold"},
            {"id": "action", "type": "button", "x": 260, "y": 0, "w": 60, "h": 40, "image": "images/button.png"}]})"},
        {"image_row.ltd", R"({"items": [
            {"id": "background", "type": "none", "x": 0, "y": 0, "w": 320, "h": 60},
            {"id": "pic", "type": "image", "themesrc": "images/panel.png", "x": 10, "y": 10, "w": 40, "h": 40}]})"},
        {"dialog_onebutton.ltd", R"({"items": [
            {"id": "background", "type": "none", "x": 0, "y": 0, "w": 280, "h": 280},
            {"id": "panel", "type": "image", "themesrc": "images/panel.png", "x": 0, "y": 0, "w": 280, "h": 280},
            {"id": "button1", "type": "button", "x": 40, "y": 220, "w": 200, "h": 40}]})"},
        {"dialog_twobutton.ltd", R"({"items": [
            {"id": "background", "type": "none", "x": 0, "y": 0, "w": 280, "h": 280},
            {"id": "panel", "type": "image", "themesrc": "images/panel.png", "x": 0, "y": 0, "w": 280, "h": 280},
            {"id": "button1", "type": "button", "x": 16, "y": 220, "w": 116, "h": 40},
            {"id": "button2", "type": "button", "x": 148, "y": 220, "w": 116, "h": 40}]})"},
        {"popup.ltd", R"({"items": [
            {"id": "background", "type": "none", "x": 0, "y": 0, "w": 300, "h": 50},
            {"id": "panel", "type": "image", "themesrc": "images/panel.png", "x": 0, "y": 0, "w": 300, "h": 50}]})"},
        {"images/panel.png", SolidPng(8, 8, 0x2040c0ff)},
        {"images/button.png", SolidPng(8, 8, 0x20c040ff)},
    };
}

ScreensTest::ScreensTest(std::map<std::string, std::string> files)
{
    std::map<std::string, std::string> theme = DefaultScreensTheme();
    // A file with a default's name replaces it; other names are added.
    for (auto& [name, bytes] : files)
        theme[name] = std::move(bytes);
    sdk_.WriteThemePackage("screens", "screens_root", theme);
    LMTheming::SharedInstance().SetCurrentTheme("screens");
    layer_ = std::make_unique<ViewLayer>(320, 480, 1.0f);
    // The clock function captures this fixture, so it must be taken out again before the fixture
    // is gone.
    ViewAnimator::Shared().SetClockForTests([this] { return now_; });
}

ScreensTest::~ScreensTest()
{
    // The layer goes first, while the clock its views may use is still in place. Clearing the
    // queue last keeps leftover work from running in the next test.
    layer_.reset();
    ViewAnimator::Shared().SetClockForTests(nullptr);
    MainQueue::Shared().Clear();
}

// The redraw is requested here, so views need not have asked for one. The reference leads to
// picture_, which the next call reassigns, so use the newest result.
const ViewLayerPicture& ScreensTest::Draw()
{
    layer_->SetNeedsDisplay();
    layer_->Render();
    picture_ = layer_->Picture();
    return *picture_;
}

void ScreensTest::Advance(double seconds)
{
    // The time moves before the update, so animations see the new moment in a single step. Nothing
    // is drawn until Draw is called.
    now_ += seconds;
    ViewAnimator::Shared().Update();
}

// Takes points and passes the layer fractions of its size: 160, 120 becomes 0.5, 0.25. A fresh id
// keeps successive taps apart as separate touches.
void ScreensTest::Tap(float x, float y)
{
    const uint32_t id = nextTouch_++;
    const float fx = x / 320.0f, fy = y / 480.0f;
    layer_->TouchBegan(fx, fy, id);
    layer_->TouchEnded(fx, fy, id);
}
