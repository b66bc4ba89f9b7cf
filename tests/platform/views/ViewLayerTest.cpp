#include "platform/views/ViewLayer.h"
#include "platform/views/Image.h"
#include "platform/views/SwipeGestureRecognizer.h"
#include "platform/views/View.h"
#include "platform/views/ViewController.h"

#include "platform/services/MainQueue.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A view that records the touches it was given.
class RecordingView : public View {
public:
    using View::View;
    void TouchBegan(const Touch& touch) override { events.push_back("began " + std::to_string(touch.id)); }
    void TouchMoved(const Touch&) override { events.push_back("moved"); }
    void TouchEnded(const Touch& touch) override
    {
        const Point p = ConvertFromLayer(touch.location);
        events.push_back("ended " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
    void TouchCancelled(const Touch&) override { events.push_back("cancelled"); }
    std::vector<std::string> events;
};

// The layer used by these tests: 960 x 640 pixels at scale 2 (480 x 320 points).
struct LayerFixture : ::testing::Test {
    ViewLayer layer{960, 640, 2.0f};
    void TearDown() override { MainQueue::Shared().Clear(); }
};

using ViewLayerTest = LayerFixture;

TEST_F(ViewLayerTest, TouchesOutsideEveryViewPassThroughAndAViewKeepsItsTouchUntilItEnds)
{
    auto panel = std::make_shared<RecordingView>(Rect{100, 100, 100, 50});
    layer.Root().AddSubview(panel);

    // (0.1, 0.1) is (48, 32) points: nothing there, the game gets it.
    EXPECT_FALSE(layer.TouchBegan(0.1f, 0.1f, 1));
    EXPECT_FALSE(layer.TouchEnded(0.1f, 0.1f, 1));

    // (150, 120) points lies on the panel; the touch stays its own even when it leaves it.
    EXPECT_TRUE(layer.TouchBegan(150.0f / 480, 120.0f / 320, 2));
    EXPECT_TRUE(layer.TouchMoved(0.9f, 0.9f, 2));
    EXPECT_TRUE(layer.TouchEnded(0.5f, 0.5f, 2));
    EXPECT_EQ(panel->events, (std::vector<std::string>{"began 2", "moved", "ended 140,60"}));

    // Hidden views and views without interaction take nothing.
    panel->SetHidden(true);
    EXPECT_FALSE(layer.TouchBegan(150.0f / 480, 120.0f / 320, 3));
    panel->SetHidden(false);
    panel->SetUserInteractionEnabled(false);
    EXPECT_FALSE(layer.TouchBegan(150.0f / 480, 120.0f / 320, 4));
}

TEST_F(ViewLayerTest, AViewThatLeavesTheTreeLosesItsTouchesAsCancelled)
{
    auto panel = std::make_shared<RecordingView>(Rect{0, 0, 480, 320});
    layer.Root().AddSubview(panel);
    ASSERT_TRUE(layer.TouchBegan(0.5f, 0.5f, 7));
    panel->RemoveFromSuperview();
    EXPECT_FALSE(layer.IsTracking(7));
    EXPECT_EQ(panel->events.back(), "cancelled");
    EXPECT_FALSE(layer.TouchEnded(0.5f, 0.5f, 7));
}

TEST_F(ViewLayerTest, SwipesAreRecognisedOverAViewAndItsSubviewsAndSwallowTheirTouch)
{
    // A panel with a left and a right swipe, and a row on it that takes the touches.
    auto panel = std::make_shared<View>(Rect{40, 40, 400, 240});
    auto row = std::make_shared<RecordingView>(Rect{0, 100, 400, 40});
    panel->AddSubview(row);
    layer.Root().AddSubview(panel);
    std::vector<std::string> fired;
    panel->AddGestureRecognizer(std::make_shared<SwipeGestureRecognizer>(SwipeGestureRecognizer::DIRECTION_LEFT,
                                                                         [&fired] { fired.push_back("left"); }));
    panel->AddGestureRecognizer(std::make_shared<SwipeGestureRecognizer>(SwipeGestureRecognizer::DIRECTION_RIGHT,
                                                                         [&fired] { fired.push_back("right"); }));

    struct Stroke {
        const char* what;
        std::vector<Point> path;  // layer points, the first where the finger lands
        const char* fired;        // "" for none
        const char* rowSaw;       // the row's last event
    };
    const Stroke strokes[] = {
        {"a left stroke over the row", {{300, 160}, {270, 165}, {240, 170}}, "left", "cancelled"},
        {"a right stroke over the panel only", {{100, 60}, {160, 50}}, "right", ""},
        {"too short", {{300, 160}, {260, 160}}, "", "ended 220,20"},
        {"straying across first", {{300, 160}, {295, 200}, {200, 200}}, "", "ended 160,60"},
        {"up and down is no swipe here", {{300, 80}, {300, 260}}, "", ""},
    };
    uint32_t id = 1;
    for (const Stroke& stroke : strokes) {
        fired.clear();
        row->events.clear();
        const auto at = [](const Point& p) { return std::pair<float, float>{p.x / 480.0f, p.y / 320.0f}; };
        const auto [x0, y0] = at(stroke.path.front());
        ASSERT_TRUE(layer.TouchBegan(x0, y0, id)) << stroke.what;
        for (size_t i = 1; i < stroke.path.size(); ++i) {
            const auto [x, y] = at(stroke.path[i]);
            // Every move of a touch a view took stays away from the game, also after the swipe took it.
            EXPECT_TRUE(layer.TouchMoved(x, y, id)) << stroke.what;
        }
        const auto [x1, y1] = at(stroke.path.back());
        EXPECT_TRUE(layer.TouchEnded(x1, y1, id)) << stroke.what;
        EXPECT_EQ(fired, std::string(stroke.fired).empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{stroke.fired})
            << stroke.what;
        EXPECT_EQ(row->events.empty() ? std::string() : row->events.back(), stroke.rowSaw) << stroke.what;
        EXPECT_FALSE(layer.IsTracking(id));
        ++id;
    }

    // A second finger makes it no one-finger stroke; once both are up, a stroke counts again.
    fired.clear();
    ASSERT_TRUE(layer.TouchBegan(300.0f / 480, 160.0f / 320, 20));
    ASSERT_TRUE(layer.TouchBegan(100.0f / 480, 60.0f / 320, 21));
    EXPECT_TRUE(layer.TouchMoved(200.0f / 480, 160.0f / 320, 20));
    EXPECT_TRUE(layer.TouchEnded(200.0f / 480, 160.0f / 320, 20));
    EXPECT_TRUE(layer.TouchEnded(100.0f / 480, 60.0f / 320, 21));
    EXPECT_TRUE(fired.empty());
    ASSERT_TRUE(layer.TouchBegan(300.0f / 480, 160.0f / 320, 22));
    EXPECT_TRUE(layer.TouchMoved(200.0f / 480, 160.0f / 320, 22));
    EXPECT_EQ(fired, std::vector<std::string>{"left"});
    EXPECT_TRUE(layer.TouchEnded(200.0f / 480, 160.0f / 320, 22));

    // An action that takes the panel away ends cleanly; the rest of that touch still reaches no one.
    fired.clear();
    panel->AddGestureRecognizer(std::make_shared<SwipeGestureRecognizer>(SwipeGestureRecognizer::DIRECTION_UP,
                                                                         [&panel] { panel->RemoveFromSuperview(); }));
    ASSERT_TRUE(layer.TouchBegan(300.0f / 480, 250.0f / 320, 30));
    EXPECT_TRUE(layer.TouchMoved(300.0f / 480, 150.0f / 320, 30));
    EXPECT_EQ(panel->Superview(), nullptr);
    EXPECT_TRUE(layer.TouchMoved(300.0f / 480, 100.0f / 320, 30));
    EXPECT_TRUE(layer.TouchEnded(300.0f / 480, 100.0f / 320, 30));
    EXPECT_FALSE(layer.TouchBegan(300.0f / 480, 250.0f / 320, 31));
}

TEST_F(ViewLayerTest, APresentedControllerCoversTheScreenUntilItsDismissalWhoseCompletionIsQueued)
{
    auto screen = std::make_shared<ViewController>();
    ASSERT_TRUE(layer.RootViewController().PresentViewController(screen, true, nullptr));
    EXPECT_FALSE(layer.RootViewController().PresentViewController(std::make_shared<ViewController>(), true, nullptr));
    EXPECT_EQ(screen->GetView()->Frame().width, 480.0f);
    EXPECT_TRUE(layer.TouchBegan(0.01f, 0.99f, 1));
    EXPECT_TRUE(layer.TouchEnded(0.01f, 0.99f, 1));

    bool completed = false;
    screen->DismissViewController(true, [&] { completed = true; });
    EXPECT_EQ(screen->GetView()->Superview(), nullptr);
    EXPECT_EQ(layer.RootViewController().PresentedViewController(), nullptr);
    EXPECT_FALSE(completed);
    MainQueue::Shared().RunPending();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(layer.TouchBegan(0.01f, 0.99f, 2));
}

TEST_F(ViewLayerTest, AutoresizingKeepsACentredPanelCentred)
{
    auto panel = std::make_shared<View>(Rect{140, 60, 200, 200});
    panel->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_LEFT_MARGIN | View::AUTORESIZE_FLEXIBLE_RIGHT_MARGIN |
                               View::AUTORESIZE_FLEXIBLE_TOP_MARGIN | View::AUTORESIZE_FLEXIBLE_BOTTOM_MARGIN);
    auto screen = std::make_shared<View>(Rect{0, 0, 480, 320});
    screen->AddSubview(panel);
    screen->SetFrame({0, 0, 568, 320});
    EXPECT_FLOAT_EQ(panel->Frame().x, 184.0f);
    EXPECT_FLOAT_EQ(panel->Frame().y, 60.0f);
    EXPECT_FLOAT_EQ(panel->Frame().width, 200.0f);
}

TEST_F(ViewLayerTest, RenderDrawsTheTreeAtTheLayerScaleAndNothingWhenNothingShows)
{
    EXPECT_TRUE(layer.Render());
    EXPECT_TRUE(layer.Picture()->IsEmpty());

    auto red = std::make_shared<View>(Rect{10, 20, 30, 40});
    red->SetBackgroundColor(Color::Rgba(1, 0, 0));
    auto translucent = std::make_shared<View>(Rect{100, 100, 10, 10});
    translucent->SetBackgroundColor(Color::Rgba(0, 0, 1));
    translucent->SetAlpha(0.5f);
    layer.Root().AddSubview(red);
    layer.Root().AddSubview(translucent);
    ASSERT_TRUE(layer.Render());
    EXPECT_FALSE(layer.Render());  // nothing changed
    const auto picture = layer.Picture();
    ASSERT_FALSE(picture->IsEmpty());
    EXPECT_EQ(picture->GetPixel(21, 41), 0xFF0000FFu);   // (10.5, 20.5) points: red
    EXPECT_EQ(picture->GetPixel(19, 39), 0u);            // outside: clear
    EXPECT_EQ(picture->GetPixel(79, 119), 0xFF0000FFu);  // the far corner, still inside
    EXPECT_EQ(picture->GetPixel(80, 120), 0u);
    const uint32_t blue = picture->GetPixel(205, 205);
    EXPECT_NEAR(double(blue >> 24), 128.0, 2.0);
    EXPECT_EQ((blue >> 16) & 0xFF, 0xFFu);
}

// A quarter turn about the frame's centre moves what the view draws, where
// it takes touches and how its points convert, all alike.
TEST_F(ViewLayerTest, ARotatedViewIsDrawnTouchedAndConvertedTurnedAboutItsCentre)
{
    // 200 x 100 at (100, 100), centre (200, 150); its child fills its top-left 20 x 20 corner.
    auto panel = std::make_shared<View>(Rect{100, 100, 200, 100});
    auto corner = std::make_shared<RecordingView>(Rect{0, 0, 20, 20});
    corner->SetBackgroundColor(Color::Rgba(1, 0, 0));
    panel->AddSubview(corner);
    layer.Root().AddSubview(panel);
    panel->SetRotation(float(kPi / 2));

    // Turned clockwise, the corner (0..20, 0..20) lies at x 230..250, y 50..70.
    const Point inLayer = corner->ConvertToLayer({10, 10});
    EXPECT_NEAR(inLayer.x, 240.0f, 0.01f);
    EXPECT_NEAR(inLayer.y, 60.0f, 0.01f);
    const Point back = corner->ConvertFromLayer({245, 52});
    EXPECT_NEAR(back.x, 2.0f, 0.01f);
    EXPECT_NEAR(back.y, 5.0f, 0.01f);

    ASSERT_TRUE(layer.Render());
    EXPECT_EQ(layer.Picture()->GetPixel(480, 120), 0xFF0000FFu);  // (240, 60) points
    EXPECT_EQ(layer.Picture()->GetPixel(220, 220), 0u);           // where it would lie unturned

    // The unturned place takes nothing; the turned one is the corner's.
    EXPECT_FALSE(layer.TouchBegan(110.0f / 480, 110.0f / 320, 1));
    // (245.5, 52.5) is (2.5, 4.5) of the corner.
    EXPECT_TRUE(layer.TouchBegan(245.5f / 480, 52.5f / 320, 2));
    EXPECT_TRUE(layer.TouchEnded(245.5f / 480, 52.5f / 320, 2));
    EXPECT_EQ(corner->events, (std::vector<std::string>{"began 2", "ended 2,4"}));
}

// A non-modal notice is drawn but leaves the game uncovered; any other
// visible view covers it.
TEST_F(ViewLayerTest, OnlyVisibleViewsThatAreNotNonModalCoverTheGame)
{
    auto notice = std::make_shared<View>(Rect{10, 10, 50, 20});
    notice->SetBackgroundColor(Color::Rgba(0, 1, 0));
    notice->SetLeavesGameRunning(true);
    layer.Root().AddSubview(notice);
    EXPECT_TRUE(layer.HasVisibleContent());
    EXPECT_FALSE(layer.CoversGame());
    ASSERT_TRUE(layer.Render());
    EXPECT_FALSE(layer.Picture()->IsEmpty());

    auto screen = std::make_shared<View>(Rect{0, 0, 480, 320});
    layer.Root().AddSubview(screen);
    EXPECT_TRUE(layer.CoversGame());
    screen->SetHidden(true);
    EXPECT_FALSE(layer.CoversGame());
}

TEST(ViewLayerScaleTest, AScreenUnder320PixelsHighDrawsThePhoneLayoutSmaller)
{
    EXPECT_FLOAT_EQ(ViewLayer::ScaleForHeight(640), 2.0f);
    // 320 x 180 pixels hold the 568 x 320 points of a phone's landscape screen.
    ViewLayer small(320, 180, ViewLayer::ScaleForHeight(180));
    EXPECT_FLOAT_EQ(small.PointSize().height, 320.0f);
    EXPECT_NEAR(small.PointSize().width, 568.9, 0.1);
    auto red = std::make_shared<View>(Rect{400, 160, 160, 160});
    red->SetBackgroundColor(Color::Rgba(1, 0, 0));
    small.Root().AddSubview(red);
    ASSERT_TRUE(small.Render());
    EXPECT_EQ(small.Picture()->GetPixel(300, 170), 0xFF0000FFu);  // near the far corner
    EXPECT_EQ(small.Picture()->GetPixel(200, 80), 0u);
    // No scale makes a point smaller than a quarter pixel.
    EXPECT_FLOAT_EQ(ViewLayer(100, 10, 0.01f).Scale(), ViewLayer::kMinimumScale);
    MainQueue::Shared().Clear();
}

// A 12 x 12 picture: a 4-pixel red frame round a green middle.
std::shared_ptr<Image> FramedImage()
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12, 12);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, 4, 4, 4, 4);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto image = Image::FromSurface(surface);
    cairo_surface_destroy(surface);
    return image;
}

uint32_t PixelOf(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    const uint8_t* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t pixel = 0;
    std::memcpy(&pixel, row + x * 4, 4);
    return pixel & 0x00FFFFFFu;  // RGB of ARGB32
}

TEST(ImageTest, NinePatchKeepsTheCapsAndStretchesTheMiddle)
{
    const auto plain = FramedImage();
    const auto stretchable = NinePatchImageFromImage(plain, 4, 4);
    ASSERT_TRUE(stretchable);
    EXPECT_FLOAT_EQ(stretchable->CapInsets().left, 4.0f);
    EXPECT_FLOAT_EQ(stretchable->CapInsets().bottom, 4.0f);
    EXPECT_EQ(NinePatchImageFromImage(nullptr, 4, 4), nullptr);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 40);
    cairo_t* cr = cairo_create(surface);
    stretchable->Draw(cr, Rect{0, 0, 60, 40});
    // The 4-pixel caps stay 4 pixels; the green middle stretches over
    // 52 x 32 pixels (its edges blend a pixel or two into the caps).
    EXPECT_EQ(PixelOf(surface, 2, 20), 0xFF0000u);
    EXPECT_EQ(PixelOf(surface, 9, 20), 0x00FF00u);
    EXPECT_EQ(PixelOf(surface, 50, 30), 0x00FF00u);
    EXPECT_EQ(PixelOf(surface, 57, 20), 0xFF0000u);
    // Without caps the whole picture scales: the red frame grows to 20 pixels.
    plain->Draw(cr, Rect{0, 0, 60, 40});
    EXPECT_EQ(PixelOf(surface, 15, 20), 0xFF0000u);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace
