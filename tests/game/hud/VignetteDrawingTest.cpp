// The main screen's vignette drawn with Mesa over a plain grey frame: the
// cooked effect stretched over the screen leaves the middle as it was and
// darkens the edges, most of all the corners.

#include "UIDrawingSupport.h"

#include "game/hud/MainScreen.h"
#include "game/hud/QuietMainScreenHost.h"

#include "Engine/composition/EngineClasses.h"
#include "core/files/FileSystem.h"
#include "scene/TemplateRegistry.h"
#include "scene/sfx/SFXEffects.h"
#include "scene/sfx/SFXRenderObject.h"
#include "ui/UITemplateView.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class VignetteDrawingTest : public UIDrawingTest {
protected:
    // The demo's backbuffer, halved: its aspect differs from the layout's.
    static constexpr int kFrameWidth = 640;
    static constexpr int kFrameHeight = 360;

    VignetteDrawingTest() : UIDrawingTest(kFrameWidth, kFrameHeight) {}

    void SetUp() override
    {
        UIDrawingTest::SetUp();
        SFXEffects::Install();
        // The effect's template names its classes.
        RegisterEngineClasses();
        ASSERT_TRUE(FileSystem::MountDirectory("templates", TESSARY_DATA_DIR "/Templates"));
        TemplateRegistry::Load(true);
        main_ = New<MainScreen>(&host_);
    }
    void TearDown() override
    {
        UIDrawingTest::TearDown();
        TemplateRegistry::Unload();
    }
    // A grey frame with the screen over it, once the effect has started.
    FrameImage DrawOverGrey()
    {
        R().Flush(1);
        RunOnRenderThread([] {
            FrameClocks clocks;
            clocks.stepA = 0.1f;
            SFXRenderObject::AdvanceAll(clocks);
        });
        environment_.BeginScreenFrame(kFrameWidth, kFrameHeight);
        R().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, Vector(0.6f, 0.6f, 0.6f, 1), 1.0f, 0);
        const float pointer[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        main_->Draw(uint32_t(kFrameWidth), uint32_t(kFrameHeight), 0, 0, pointer);
        FrameImage frame;
        EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
        return frame;
    }

    QuietMainScreenHost host_;
    MainScreen* main_ = nullptr;
};

TEST_F(VignetteDrawingTest, DarkensTheEdgesAndLeavesTheMiddle)
{
    ASSERT_NE(main_->GetVignette()->GetTemplate(), nullptr) << "the cooked effect " << MainScreen::kVignetteTemplate;
    ASSERT_NE(main_->GetVignette()->GetEffect(), nullptr) << "it plays";
    const FrameImage frame = DrawOverGrey();
    if (const char* keep = std::getenv("VIGNETTE_FRAME"))
        frame.SavePNG(keep);
    const auto grey = [&](int x, int y) { return Green(frame.GetPixel(x, y)); };
    const int w = kFrameWidth - 1;
    const int h = kFrameHeight - 1;
    const int middle = grey(w / 2, h / 2);
    EXPECT_GE(middle, 140) << "the middle stays as drawn";
    for (int corner : {grey(2, 2), grey(w - 2, 2), grey(2, h - 2), grey(w - 2, h - 2)})
        EXPECT_LT(corner, middle / 2) << "a corner";
    // The edges' middles: darker than the middle, lighter than the corners.
    for (int edge : {grey(w / 2, 2), grey(2, h / 2)}) {
        EXPECT_LT(edge, middle - 20) << "an edge";
        EXPECT_GT(edge, grey(2, 2)) << "an edge";
    }
}

}  // namespace
