// The main screen's text boxes drawn with Mesa over a plain grey frame at
// the demo's backbuffer halved: the hint's line lies inside its dark frame
// and is centred on it, the screen text and the intro lines are centred on
// the screen. A centred text box draws its lines around its own origin, so
// a box placed as if it filled its size shows its text off to the top left.

#include "UIDrawingSupport.h"

#include "game/hud/MainScreen.h"
#include "game/hud/QuietMainScreenHost.h"

#include "ui/UITextBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

class HUDTextBoxesDrawingTest : public UIDrawingTest {
protected:
    // The demo's backbuffer, halved: the 960 x 640 layout is scaled by
    // 0.5625 and centred, 50 pixels in from each side.
    static constexpr int kFrameWidth = 640;
    static constexpr int kFrameHeight = 360;

    HUDTextBoxesDrawingTest() : UIDrawingTest(kFrameWidth, kFrameHeight) {}

    void SetUp() override
    {
        UIDrawingTest::SetUp();
        main_ = New<MainScreen>(&host_);
    }

    // A grey frame with the screen over it once the boxes' fades are over:
    // the screen's actions run on the system clock, and a fade that starts
    // slowly leaves its first frames alike, so the frames are drawn for
    // longer than any fade (0.3 s) and until two in a row are alike.
    FrameImage DrawSettled(const char* keepVariable)
    {
        FrameImage previous;
        FrameImage frame;
        const float pointer[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const Time start = Time::Now();
        for (int i = 0; i < 5000; ++i) {
            environment_.BeginScreenFrame(kFrameWidth, kFrameHeight);
            R().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, Vector(0.6f, 0.6f, 0.6f, 1), 1.0f, 0);
            main_->Draw(uint32_t(kFrameWidth), uint32_t(kFrameHeight), 0, 0, pointer);
            EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
            main_->UpdatePointedElement(pointer);  // takes the frame's tap areas
            const size_t bytes = size_t(frame.GetWidth()) * size_t(frame.GetHeight()) * 4;
            if (i > 0 && (Time::Now() - start).ToSeconds() > 0.6 && previous.GetWidth() == frame.GetWidth() &&
                std::memcmp(previous.Pixels(), frame.Pixels(), bytes) == 0)
                break;
            previous = frame;
        }
        if (const char* keep = std::getenv(keepVariable))
            frame.SavePNG(keep);
        return frame;
    }

    // The box of the pixels that pass the test, inside the rows given.
    template <typename Test>
    static PixelBox Find(const FrameImage& frame, int top, int bottom, Test test)
    {
        PixelBox box;
        box.left = frame.GetWidth();
        box.top = bottom;
        for (int y = top; y <= bottom; ++y)
            for (int x = 0; x < frame.GetWidth(); ++x)
                if (test(frame.GetPixel(x, y))) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x);
                    box.bottom = std::max(box.bottom, y);
                }
        return box.right < 0 ? PixelBox() : box;
    }
    static bool White(uint32_t pixel) { return std::min({Red(pixel), Green(pixel), Blue(pixel)}) >= 200; }
    static bool Black(uint32_t pixel) { return std::max({Red(pixel), Green(pixel), Blue(pixel)}) <= 8; }
    static float MiddleX(const PixelBox& box) { return 0.5f * float(box.left + box.right); }
    static float MiddleY(const PixelBox& box) { return 0.5f * float(box.top + box.bottom); }

    QuietMainScreenHost host_;
    MainScreen* main_ = nullptr;
};

TEST_F(HUDTextBoxesDrawingTest, HintLineSitsCentredInsideItsFrame)
{
    main_->SetHintText(nullptr, "Tap HQ to call in units", true);
    main_->ShowHint(true, false, true);
    const FrameImage frame = DrawSettled("HINT_FRAME");
    // The frame (670 x 90 at the layout's top, 80 to 170) is the only black
    // in the screen's top third; its shadow lies 5 units lower at 85 %.
    const PixelBox box = Find(frame, 0, kFrameHeight / 3, Black);
    ASSERT_FALSE(box.Empty()) << "no hint frame drawn";
    EXPECT_NEAR(MiddleX(box), kFrameWidth * 0.5f, 2.0f) << box;
    EXPECT_NEAR(box.right - box.left + 1, 670.0f * 0.5625f, 4.0f) << box;
    // White between the score bar (and the pause button beside it) and the
    // end of the top third is the hint's line.
    const PixelBox text = Find(frame, int(72.0f * 0.5625f), kFrameHeight / 3, White);
    ASSERT_FALSE(text.Empty()) << "no hint text drawn";
    EXPECT_GE(text.left, box.left) << "text " << text << " frame " << box;
    EXPECT_LE(text.right, box.right) << "text " << text << " frame " << box;
    EXPECT_GE(text.top, box.top) << "text " << text << " frame " << box;
    EXPECT_LE(text.bottom, box.bottom) << "text " << text << " frame " << box;
    EXPECT_NEAR(MiddleX(text), MiddleX(box), 3.0f) << "text " << text << " frame " << box;
    EXPECT_GT(text.right - text.left, 80) << "the whole line, not a stray pixel: " << text;
}

TEST_F(HUDTextBoxesDrawingTest, ScreenTextAndIntroLinesCentreOnTheScreen)
{
    struct Case {
        const char* name;
        float layoutY;  // the line's centre in the layout
    };
    const Case cases[] = {{"screen text", 320.0f}, {"intro line 0", 245.0f}, {"intro line 3", 470.0f}};
    main_->SetScreenText("Objective: hold", nullptr);
    main_->ShowScreenText(true);
    const FrameImage screenFrame = DrawSettled("SCREEN_TEXT_FRAME");
    // A tap anywhere on the lines takes the text away: the four corners of
    // the box centred on them (600 x 250 at the layout's middle, 480 x 320)
    // all find the same element.
    const auto at = [](float layoutX, float layoutY) {
        return Vector((50.0f + layoutX * 0.5625f) / float(kFrameWidth), layoutY * 0.5625f / float(kFrameHeight), 0.0f,
                      1.0f);
    };
    const uint32_t middle = main_->GetElementAt(at(480.0f, 320.0f));
    EXPECT_NE(middle, 0u) << "nothing to tap on the screen text";
    for (const Vector& corner : {at(220.0f, 230.0f), at(740.0f, 230.0f), at(220.0f, 410.0f), at(740.0f, 410.0f)})
        EXPECT_EQ(main_->GetElementAt(corner), middle) << "at " << corner.x << ", " << corner.y;
    main_->ShowScreenText(false);
    for (uint32_t i : {0u, 3u}) {
        UITextBox* intro = main_->GetIntroBox(i);
        ASSERT_NE(intro, nullptr);
        intro->Show();
        intro->SetText(i == 0 ? "First intro line" : "Last intro line");
    }
    const FrameImage introFrame = DrawSettled("INTRO_FRAME");
    const FrameImage* frames[] = {&screenFrame, &introFrame, &introFrame};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const int y = int(c.layoutY * 0.5625f);
        const PixelBox text = Find(*frames[i], y - 20, y + 20, White);
        if (text.Empty()) {
            ADD_FAILURE() << c.name << ": no text near row " << y;
            continue;
        }
        EXPECT_NEAR(MiddleX(text), kFrameWidth * 0.5f, 3.0f) << c.name << " " << text;
        EXPECT_NEAR(MiddleY(text), float(y), 8.0f) << c.name << " " << text;
    }
}

}  // namespace
