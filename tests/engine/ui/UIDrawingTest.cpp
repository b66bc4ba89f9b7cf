// The drawing walk on Mesa, read back: window alignment and anchors in a
// pillar-boxed layout, nested clipping, fading at a parent's borders,
// colour modes, a rounded rectangle's corners, pictures from an atlas, and
// touch targets recorded while drawing.

#include "UIDrawingSupport.h"

#include "ui/UIPicture.h"

#include <cmath>

namespace {

// A 64 x 64 layout on the 128 x 64 backbuffer: r = (64 x 64) / (128 x 64) =
// 0.5, so sx = 0.5 and sy = 1, the layout drawn in the middle 64 pixels
// (x 32 to 95) and the edge alignments moving left and right elements by
// W (sx - 1) / (2 sx) = 32 units into the bars.
TEST_F(UIDrawingTest, AlignmentsAndAnchorsPlaceElements)
{
    UIScreen::SetLayoutSize(64.0f, 64.0f);
    struct Case {
        const char* what;
        int32_t alignment;
        float x, y;
        float anchorX, anchorY;
        PixelBox expected;
    };
    const Case cases[] = {
        {"none", UIWINDOWALIGNMENT_NONE, 0, 0, 0, 0, {32, 0, 39, 7}},
        {"left", UIWINDOWALIGNMENT_LEFT, 0, 0, 0, 0, {0, 0, 7, 7}},
        {"right", UIWINDOWALIGNMENT_RIGHT, 56, 0, 0, 0, {120, 0, 127, 7}},
        {"right bottom", UIWINDOWALIGNMENT_RIGHTBOTTOM, 56, 56, 0, 0, {120, 56, 127, 63}},
        {"left top", UIWINDOWALIGNMENT_LEFTTOP, 8, 8, 0, 0, {8, 8, 15, 15}},
        {"anchored at its middle", UIWINDOWALIGNMENT_NONE, 8, 8, 4, 4, {36, 4, 43, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIElement* e = Quad(nullptr, c.x, c.y, 8, 8, Vector(1, 1, 1, 1));
        e->SetWindowAlignment(c.alignment);
        e->SetAnchor(c.anchorX, c.anchorY);
        EXPECT_EQ(LitBox(Draw()), c.expected);
        Release(e);
    }
}

TEST_F(UIDrawingTest, HierarchicalAnchorMovesTheChildren)
{
    for (bool hierarchical : {false, true}) {
        SCOPED_TRACE(hierarchical);
        UIElement* parent = Quad(nullptr, 16, 16, 8, 8, Vector(1, 1, 1, 1));
        parent->RaiseFlag(UIFLAG_TRANSPARENT | (hierarchical ? uint32_t(UIFLAG_HIERARCHICALANCHOR) : 0u));
        parent->SetAnchor(8, 8);
        Quad(parent, 0, 0, 8, 8, Vector(1, 1, 1, 1));
        const PixelBox expected = hierarchical ? PixelBox{8, 8, 15, 15} : PixelBox{16, 16, 23, 23};
        EXPECT_EQ(LitBox(Draw()), expected);
        Release(parent);
    }
}

// Nested clip rectangles intersect; after the inner one pops the outer one
// holds again.
TEST_F(UIDrawingTest, ClippingIntersectsNestedRectangles)
{
    UIElement* outer = Quad(nullptr, 0, 0, 64, 64, Vector(0, 0, 0, 1));
    outer->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_INTERNAL_CLIPCHILDREN);
    UIElement* inner = Quad(outer, 16, 16, 64, 64, Vector(0, 0, 0, 1));
    inner->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_INTERNAL_CLIPCHILDREN);
    Quad(inner, -16, -16, 200, 200, Vector(1, 0, 0, 1));
    Quad(outer, 0, 0, 200, 8, Vector(0, 1, 0, 1));  // drawn after the inner rectangle popped

    const FrameImage frame = Draw();
    EXPECT_EQ(LitBox(frame, 0), (PixelBox{16, 16, 63, 63})) << "red: the inner rectangle within the outer one";
    EXPECT_EQ(LitBox(frame, 1), (PixelBox{0, 0, 63, 7})) << "green: the outer rectangle again";
    EXPECT_EQ(Red(frame.GetPixel(10, 20)), 0);
    EXPECT_EQ(Red(frame.GetPixel(70, 20)), 0);
}

// A 32 x 64 parent with UIFLAG_FADECHILDREN and a band of 16 units: its
// child fades to 0 at the top and bottom rows and is whole in the middle.
// A grandchild with UIFLAG_DISABLEFADE ignores it.
TEST_F(UIDrawingTest, FadeChildrenFadesNearTheBorders)
{
    UIElement* parent = Quad(nullptr, 0, 0, 32, 64, Vector(1, 1, 1, 1));
    parent->RaiseFlag(UIFLAG_TRANSPARENT | UIFLAG_FADECHILDREN);
    parent->SetExtraParamVector(16, 0, 0, 0);
    Quad(parent, 0, 0, 32, 64, Vector(1, 1, 1, 1));
    UIElement* unfaded = Quad(parent, 64, 0, 32, 64, Vector(1, 1, 1, 1));
    unfaded->RaiseFlag(UIFLAG_DISABLEFADE);

    const FrameImage frame = Draw();
    // Row y covers layout y + 0.5: the factor is (y + 0.5) / 16 near the top.
    EXPECT_LE(Red(frame.GetPixel(10, 0)), 12);
    EXPECT_NEAR(Red(frame.GetPixel(10, 7)), 128, 10);
    EXPECT_EQ(Red(frame.GetPixel(10, 32)), 255);
    EXPECT_NEAR(Red(frame.GetPixel(10, 56)), 128, 10);
    EXPECT_LE(Red(frame.GetPixel(10, 63)), 12);
    EXPECT_EQ(Red(frame.GetPixel(70, 0)), 255) << "the fade is disabled below it";
}

// Border fades: alpha times the distance to the parent's border over the
// band width (extra parameter x), on both sides of the chosen axis.
TEST_F(UIDrawingTest, BorderFadesFollowTheDistanceToTheParentsBorder)
{
    UIElement* parent = Quad(nullptr, 0, 0, 64, 64, Vector(0, 0, 0, 1));
    parent->RaiseFlag(UIFLAG_TRANSPARENT);
    struct Case {
        uint32_t flag;
        float x, y;
        int expected;  // red after blending over black
    };
    // An 8 x 8 child: near = its distance to the top (left) border, far =
    // 64 - (that + 8) to the bottom (right); each over 16, clamped to 1.
    const Case cases[] = {
        {UIFLAG_FADEATPARENTBORDERUPDOWN, 0, 4, 64},       // 4 / 16 from the top
        {UIFLAG_FADEATPARENTBORDERUPDOWN, 0, 52, 64},      // 4 / 16 from the bottom
        {UIFLAG_FADEATPARENTBORDERUPDOWN, 4, 24, 255},     // far from both; near the left does not count
        {UIFLAG_FADEATPARENTBORDERLEFTRIGHT, 8, 20, 128},  // 8 / 16 from the left
        {UIFLAG_FADEATPARENTBORDERLEFTRIGHT, 24, 20, 255},
    };
    for (const Case& c : cases) {
        UIElement* child = Quad(parent, c.x, c.y, 8, 8, Vector(1, 1, 1, 1));
        child->RaiseFlag(c.flag);
        child->SetExtraParamVector(16, 0, 0, 0);
        const FrameImage frame = Draw();
        EXPECT_NEAR(Red(frame.GetPixel(int(c.x) + 4, int(c.y) + 4)), c.expected, 3)
            << c.flag << " at (" << c.x << ", " << c.y << ")";
        Release(child);
    }
}

TEST_F(UIDrawingTest, ColourModesCombineWithTheParent)
{
    UIElement* parent = Quad(nullptr, 0, 0, 64, 64, Vector(1, 0, 0, 0.5f));
    parent->RaiseFlag(UIFLAG_TRANSPARENT);
    UIElement* byColor = Quad(parent, 0, 0, 16, 16, Vector(1, 1, 1, 1));
    byColor->SetColorMode(UICOLOR_MULTIPLYBYPARENTCOLOR);
    Quad(parent, 16, 0, 16, 16, Vector(1, 1, 1, 1));  // by alpha (the default)
    UIElement* fixed = Quad(parent, 32, 0, 16, 16, Vector(1, 1, 1, 1));
    fixed->SetColorMode(UICOLOR_STATIC);

    const FrameImage frame = Draw();
    const uint32_t red = frame.GetPixel(8, 8);
    EXPECT_NEAR(Red(red), 128, 2) << "parent colour: red at half alpha";
    EXPECT_EQ(Green(red), 0);
    const uint32_t grey = frame.GetPixel(24, 8);
    EXPECT_NEAR(Red(grey), 128, 2) << "parent alpha: white at half alpha";
    EXPECT_NEAR(Green(grey), 128, 2);
    EXPECT_EQ(frame.GetPixel(40, 8) & 0xFFFFFF, 0xFFFFFFu) << "static: its own colour";
}

// The corner texture is a quarter disc around its texel (0, 0): the corners
// of a rounded rectangle are cut round, its strips and middle are solid, and
// a radius above the smaller side uses that side.
TEST_F(UIDrawingTest, RoundedRectangleHasRoundCorners)
{
    UIRoundedRect* rect = New<UIRoundedRect>(true, "");
    rect->SetCornerTexture("UI/RoundCorner");
    rect->SetCornerRadius(16.0f);
    rect->SetPosition(8, 8);
    rect->SetSize(96, 48);
    rect->SetLinearColor(Vector(0, 1, 0, 1));
    screen_->AddChild(rect);
    R().Flush(1);

    const FrameImage frame = Draw();
    const int left = 8, top = 8, right = 8 + 95, bottom = 8 + 47;
    for (int x : {left, right})
        for (int y : {top, bottom})
            EXPECT_LT(Green(frame.GetPixel(x, y)), 40) << "corner (" << x << ", " << y << ") is cut";
    EXPECT_LT(Green(frame.GetPixel(left + 3, top + 3)), 40) << "outside the quarter disc around (16, 16)";
    EXPECT_GT(Green(frame.GetPixel(left + 6, top + 6)), 200) << "inside it";
    EXPECT_EQ(Green(frame.GetPixel(left + 16, top + 16)), 255) << "inside a corner";
    EXPECT_EQ(Green(frame.GetPixel((left + right) / 2, top)), 255) << "top strip";
    EXPECT_EQ(Green(frame.GetPixel(left, (top + bottom) / 2)), 255) << "middle band";
    EXPECT_EQ(Green(frame.GetPixel((left + right) / 2, bottom)), 255) << "bottom strip";
    EXPECT_EQ(Green(frame.GetPixel(left - 1, top + 20)), 0);
    EXPECT_EQ(LitBox(frame, 1), (PixelBox{left, top, right, bottom}));

    // A new radius lays the pieces out again at once, with the current size.
    rect->SetCornerRadius(8.0f);
    EXPECT_GT(Green(Draw().GetPixel(left + 3, top + 3)), 200) << "inside the quarter disc around (8, 8)";
    // A radius above the smaller side uses that side.
    rect->SetCornerRadius(100.0f);
    R().Flush(1);
    Vector cornerSize;
    RunOnRenderThread([&] { cornerSize = rect->GetPiece(3)->GetRenderSize(); });
    EXPECT_EQ(cornerSize, Vector(48.0f, 48.0f, 0.0f, 0.0f));
}

// Pictures picking cells of the icon atlas: tile (1, 0) of 4 x 1 is the
// star; the same picture's other tiles differ.
TEST_F(UIDrawingTest, TexturedPicturesDrawTheirTile)
{
    UIPicture* picture = New<UIPicture>();
    picture->SetTexture("UI/Icons");
    picture->SetTextureTile(0, 0, 4, 1);  // the disc
    picture->SetSize(32, 32);
    picture->SetLinearColor(Vector(1, 1, 0, 1));
    screen_->AddChild(picture);
    UIPicture* gathered = New<UIPicture>();
    gathered->SetTexture("UI/Icons");
    gathered->SetRenderGatheringChannel(2);
    gathered->SetTextureTile(3, 0, 4, 1);  // the diamond
    gathered->SetPosition(64, 0);
    gathered->SetSize(32, 32);
    screen_->AddChild(gathered);

    const FrameImage frame = Draw();
    EXPECT_EQ(frame.GetPixel(16, 16) & 0xFFFFFF, 0x00FFFFu) << "disc centre, tinted yellow";
    EXPECT_EQ(frame.GetPixel(1, 1) & 0xFFFFFF, 0u) << "outside the disc";
    EXPECT_EQ(frame.GetPixel(80, 16) & 0xFFFFFF, 0xFFFFFFu) << "diamond centre";
    EXPECT_EQ(frame.GetPixel(66, 2) & 0xFFFFFF, 0u) << "outside the diamond";
}

// Focusable elements become touch targets as drawn; the later drawn one is
// on top; a transparent target registers without drawing.
TEST_F(UIDrawingTest, TouchTargetsAreRecordedAsDrawn)
{
    UIElement* below = Quad(nullptr, 0, 0, 64, 64, Vector(1, 0, 0, 1));
    below->RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
    UIElement* above = Quad(nullptr, 32, 32, 32, 32, Vector(0, 1, 0, 1));
    above->RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE | UIFLAG_TRANSPARENT | UIFLAG_PERSISTENTTAP);
    Quad(nullptr, 96, 0, 32, 32, Vector(0, 0, 1, 1));  // not focusable: no target

    const FrameImage frame = Draw();
    EXPECT_EQ(Green(frame.GetPixel(40, 40)), 0) << "the transparent target draws nothing";
    ASSERT_TRUE(screen_->TakeSelectionCandidates());
    EXPECT_EQ(screen_->GetSelectionCandidateCount(), 2u);
    bool persistent = false;
    EXPECT_EQ(screen_->GetElementAt(Vector(10.0f / 128, 10.0f / 64, 0, 1)), below->GetId());
    EXPECT_EQ(screen_->GetElementAt(Vector(40.0f / 128, 40.0f / 64, 0, 1), &persistent), above->GetId());
    EXPECT_TRUE(persistent);
    EXPECT_EQ(screen_->GetElementAt(Vector(100.0f / 128, 10.0f / 64, 0, 1)), 0u);
    const int index = screen_->FindSelectionCandidate(above->GetId());
    ASSERT_GE(index, 0);
    const float inside[4] = {50.0f / 128, 50.0f / 64, 0, 1};
    const float outside[4] = {20.0f / 128, 50.0f / 64, 0, 1};
    EXPECT_TRUE(screen_->IsPointInSelectionCandidate(index, inside));
    EXPECT_FALSE(screen_->IsPointInSelectionCandidate(index, outside));
    EXPECT_FALSE(screen_->TakeSelectionCandidates()) << "no new set until the next draw";
}

}  // namespace
