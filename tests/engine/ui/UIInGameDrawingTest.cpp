// An in-game UI board drawn by the scene's camera on Mesa, read back: the
// tree lands on the entity's top face where the UI mapping puts it, after a
// screen has left its own layout camera in the renderer, and a mirrored
// entity carries its board along with its faces.

#include "UIDrawingSupport.h"

#include "ui/UIInGameEntity.h"

namespace {

class InGameUIDrawingTest : public UIDrawingTest {
protected:
    // One frame of the scene camera 19 units above the board (top face at
    // y = 1), looking down with +z up the picture and +x to the right; the
    // board's entity at the origin, scaled (sx, 1, 5).
    FrameImage DrawBoard(UIElement& tree, float sx)
    {
        // A screen first, as in a game frame: its layout camera is the
        // renderer's UI matrix when the scene's pass begins.
        Draw();
        environment_.BeginCameraFrame(Vector(0, 20, 0, 1), Vector(0, 0, 1, 0), Vector(0, 0, 0, 1));
        Matrix world;
        world.LoadScale3(Vector(sx, 1, 5, 1));
        TovrinRenderer& renderer = R();
        RunOnRenderThread([&] {
            InGameUIEntity::DrawTree(renderer, tree, world, Vector(100, 100, 100, 0), Vector(1, 1, 1, 1), sx < 0);
        });
        FrameImage frame;
        EXPECT_TRUE(environment_.EndFrameAndCapture(frame));
        return frame;
    }
};

// The 64 x 64 picture sees 19 x tan(30) = 10.97 units either side of the
// centre: the board's 5 units reach 32 x 5 / 10.97 = 14.6 pixels out, so
// it spans pixels 18 to 46. A red quad on the UI's top left quarter (UI x
// 0-50, y 0-50: entity x -1 to 0, z 1 to 0) lies left of and above the
// centre; on a board mirrored along x it lies right of it.
TEST_F(InGameUIDrawingTest, TreeLandsOnTheTopFaceThroughTheSceneCamera)
{
    UIElement* tree = New<UIElement>();
    tree->RaiseFlag(UIFLAG_TRANSPARENT);
    Quad(tree, 0, 0, 50, 50, Vector(1, 0, 0, 1));
    struct Case {
        const char* what;
        float sx;
        PixelBox expected;
    };
    const Case cases[] = {
        {"entity as placed", 5.0f, {18, 18, 31, 31}},
        {"entity mirrored along x", -5.0f, {32, 18, 45, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PixelBox lit = LitBox(DrawBoard(*tree, c.sx));
        ASSERT_FALSE(lit.Empty()) << "nothing of the board was drawn";
        EXPECT_NEAR(lit.left, c.expected.left, 1);
        EXPECT_NEAR(lit.top, c.expected.top, 1);
        EXPECT_NEAR(lit.right, c.expected.right, 1);
        EXPECT_NEAR(lit.bottom, c.expected.bottom, 1);
    }
}

}  // namespace
