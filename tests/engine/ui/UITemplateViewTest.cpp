// A template view of an effect: the demo's cooked explosion plays inside the
// UI where the view is, from its start on Restart, and is gone once it has
// played out; a view of a template that is no effect plays nothing.

#include "UIDrawingSupport.h"
#include "core/CoreClasses.h"
#include "scene/SceneClasses.h"
#include "scene/sfx/SFXClasses.h"
#include "ui/UIClasses.h"

#include "core/files/FileSystem.h"
#include "render/RendererFeature.h"
#include "scene/TemplateRegistry.h"
#include "scene/kinds/SFXEntity.h"
#include "scene/sfx/SFXDefinition.h"
#include "scene/sfx/SFXEffects.h"
#include "scene/sfx/SFXRenderObject.h"
#include "ui/UITemplateView.h"

namespace {

constexpr const char* kExplosion = "iPHONE/EFEKTY/Towers/Tower_Explosion_01";

class UITemplateViewTest : public UIDrawingTest {
protected:
    void SetUp() override
    {
        UIDrawingTest::SetUp();
        RegisterCoreClasses();
        RegisterSceneClasses();
        RegisterSFXClasses();
        RegisterUIClasses();
        SFXEffects::Install();
        ASSERT_TRUE(FileSystem::MountDirectory("templates", TESSARY_DATA_DIR "/Templates"));
        TemplateRegistry::Load(true);
    }
    void TearDown() override
    {
        UIDrawingTest::TearDown();
        TemplateRegistry::Unload();
    }
    // The effects move on by seconds (the engine clock), then a frame is drawn.
    FrameImage Advance(float seconds)
    {
        RunOnRenderThread([&] {
            FrameClocks clocks;
            clocks.stepA = seconds;
            SFXRenderObject::AdvanceAll(clocks);
        });
        return Draw();
    }
};

TEST_F(UITemplateViewTest, AnEffectPlaysWhereTheViewIsAndPlaysOut)
{
    // The view at (96, 32). Effects keep their own size under a scaled
    // owner: the explosion is made for the battlefield, where a unit is a
    // metre, and is shown here ten times its size, a unit to ten pixels.
    auto* view = New<UITemplateView>(kExplosion);
    view->SetPosition(96, 32);
    screen_->AddChild(view);
    ASSERT_NE(view->GetTemplate(), nullptr);
    static_cast<SFXTemplate*>(view->GetTemplate())->GetDefinition()->scaleForAll = Vector(10, 10, 10, 1);
    EXPECT_EQ(view->GetEffect(), nullptr) << "nothing plays before Restart";
    EXPECT_TRUE(LitBox(Draw()).Empty());

    view->Restart();
    ASSERT_NE(view->GetEffect(), nullptr);
    R().Flush(1);
    const PixelBox flare = LitBox(Advance(0.1f), 0, 150);
    ASSERT_FALSE(flare.Empty()) << "the fireball's red";
    EXPECT_GE(flare.left, 64) << flare << ": drawn where the view is, right of the middle";
    EXPECT_EQ(view->GetDrawnEffect(), view->GetEffect());

    EXPECT_TRUE(LitBox(Advance(3.0f), 0, 150).Empty()) << "played out";
}

TEST_F(UITemplateViewTest, RestartingATemplateThatIsNoEffectPlaysNothing)
{
    auto* view = New<UITemplateView>("Props/Crate");
    screen_->AddChild(view);
    ASSERT_NE(view->GetTemplate(), nullptr);
    view->Restart();
    EXPECT_EQ(view->GetEffect(), nullptr);
    auto* unknown = New<UITemplateView>("No/Such/Template");
    EXPECT_EQ(unknown->GetTemplate(), nullptr);
    unknown->Restart();
    EXPECT_EQ(unknown->GetEffect(), nullptr);
}

}  // namespace
