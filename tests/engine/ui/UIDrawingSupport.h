#pragma once
// The fixture of the UI tests that draw: a started renderer on a headless
// Mesa view with the demo's shaders, font table, fonts and UI art, a screen
// whose layout is the backbuffer's size (one layout unit per pixel) unless
// a test says otherwise, and frames drawn and read back.

#include "AssetTestSupport.h"
#include "UITestSupport.h"

#include "render/GLApi.h"
#include "render/fonts/UIFontTable.h"
#include "render/shaders/RenderAssets.h"

#include "core/base/Time.h"
#include "core/resources/ResourceManager.h"
#include "ui/UIScreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// A rectangle of pixels, both ends included; empty when nothing was found.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    bool Empty() const { return right < left; }
    bool operator==(const PixelBox& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

inline std::ostream& operator<<(std::ostream& out, const PixelBox& box)
{
    return out << "(" << box.left << ", " << box.top << ") - (" << box.right << ", " << box.bottom << ")";
}

inline int Red(uint32_t pixel)
{
    return int(pixel & 0xFF);
}
inline int Green(uint32_t pixel)
{
    return int((pixel >> 8) & 0xFF);
}
inline int Blue(uint32_t pixel)
{
    return int((pixel >> 16) & 0xFF);
}

class UIDrawingTest : public ::testing::Test, public UIElementOwner {
protected:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 64;

    // A view of another size (a fixture of a whole screen's layout).
    UIDrawingTest(int viewWidth = kWidth, int viewHeight = kHeight)
        : viewWidth_(viewWidth), viewHeight_(viewHeight), environment_{AssetFolders(), viewWidth, viewHeight}
    {
    }

    // The environment member starts the renderer's thread, which reads the
    // clock, before SetUp runs: the timebase is set before any fixture exists.
    static void SetUpTestSuite() { Time::InitializeTimebase(); }

    void SetUp() override
    {
        ASSERT_ENVIRONMENT(environment_);
        // As the engine does: a thread about to wait for a resource hands
        // over the tasks it posted (the loads' render jobs may wait for them).
        ResourceManager::SetRendererFlush([](bool) {
            if (TovrinRenderer* renderer = TovrinRenderer::GetInstance(); renderer && renderer->IsStarted())
                renderer->FlushIfTaskProducer();
        });
        ASSERT_TRUE(LoadShaderDefinitions()) << log_.Matching("hader");
        LoadFontConfiguration();
        R().Flush(1);
        UIScreen::SetLayoutSize(float(viewWidth_), float(viewHeight_));
        UIScreen::SetUIResolution(viewWidth_, viewHeight_, false, false);
        screen_ = New<UIScreen>();
    }
    void TearDown() override
    {
        ReleaseOwned();
        if (environment_.Failure().empty())
            R().Flush(1);
        UIScreen::SetLayoutSize(0.0f, 0.0f);
        gUIFontTable.EditDefinitions().Release();
        ResourceManager::SetRendererFlush(nullptr);
    }
    TovrinRenderer& R() { return environment_.Renderer(); }

    // One frame: black, then the screen at the clock's second.
    FrameImage Draw(double seconds = 0.0, int width = kWidth, int height = kHeight)
    {
        environment_.BeginScreenFrame(width, height);
        R().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, Vector(0, 0, 0, 1), 1.0f, 0);
        const uint64_t ticks = uint64_t(seconds * Time::TicksPerSecond());
        const float pointer[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        screen_->Draw(uint32_t(width), uint32_t(height), ticks, ticks, pointer);
        FrameImage frame;
        EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
        return frame;
    }

    // The box of the pixels whose channel (0 red, 1 green, 2 blue) exceeds the threshold.
    static PixelBox LitBox(const FrameImage& frame, int channel = 0, int threshold = 128)
    {
        PixelBox box;
        box.left = frame.GetWidth();
        box.top = frame.GetHeight();
        for (int y = 0; y < frame.GetHeight(); ++y) {
            for (int x = 0; x < frame.GetWidth(); ++x) {
                const int value = int((frame.GetPixel(x, y) >> (8 * channel)) & 0xFF);
                if (value <= threshold)
                    continue;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
        if (box.right < 0)
            return PixelBox();
        return box;
    }

    // A plain element of the colour.
    UIElement* Quad(UIElement* parent, float x, float y, float width, float height, const Vector& color)
    {
        UIElement* e = New<UIElement>();
        e->SetPosition(x, y);
        e->SetSize(width, height);
        e->SetLinearColor(color);
        (parent ? parent : screen_)->AddChild(e);
        return e;
    }

    LogCapture log_;
    int viewWidth_;
    int viewHeight_;
    AssetEnvironment environment_;
    UIScreen* screen_ = nullptr;
};
