// The Game's input script methods that need a camera or a UI screen: rays
// through screen points, world points projected onto the active screen, and
// taps tested against UI elements. A camera stand-in with known matrices and
// a UI screen stand-in with known element rectangles take the place of the
// camera controller and the UI system.

#include "Engine/composition/EngineSubsystems.h"
#include "Engine/loop/Game.h"
#include "core/base/Time.h"
#include "core/math/Matrix.h"
#include "scene/camera/CameraService.h"
#include "ui/UIScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

::testing::AssertionResult VectorNear(const Vector& actual, const Vector& expected, float tolerance = 1e-4f)
{
    for (int lane = 0; lane < 4; ++lane)
        if (!(std::fabs(actual[lane] - expected[lane]) <= tolerance))
            return ::testing::AssertionFailure() << actual.ToString() << " is not " << expected.ToString();
    return ::testing::AssertionSuccess();
}

Vector Normalized(Vector v)
{
    v.Normalize();
    return v;
}

// A camera looking from eye at target (up +y) through a 90 degree vertical
// field of view on a 16:9 screen, near 1, far 100; the inverses are derived
// as the renderer derives them (the view applies first, then the projection).
class StubCamera : public CameraService {
public:
    bool present = false;
    Matrix view;
    Matrix projection;

    void Look(const Vector& eye, const Vector& target)
    {
        present = true;
        view.LoadLookAtLH(eye, target, Vector(0, 1, 0, 0));
        projection.LoadPerspectiveFovLH(90.0f, 16.0f / 9.0f, 1.0f, 100.0f);
    }

    bool GetCameraMatrices(Matrix* viewOut, Matrix* projectionOut, Matrix* inverseViewOut,
                           Matrix* inverseViewProjectionOut) const override
    {
        if (!present)
            return false;
        if (viewOut)
            *viewOut = view;
        if (projectionOut)
            *projectionOut = projection;
        if (inverseViewOut)
            inverseViewOut->Inverse(view);
        if (inverseViewProjectionOut) {
            Matrix viewProjection;
            Matrix::Multiply(viewProjection, projection, view);
            inverseViewProjectionOut->Inverse(viewProjection);
        }
        return true;
    }
    void Create(uint32_t, uint32_t) override {}
    void Delete() override {}
    void Update() override {}
    void PostShakeValue() override {}
    void SetFullScreenViewport(uint32_t, uint32_t) override {}
    bool Apply(bool, uint32_t) override { return present; }
    void Reapply() override {}
};

struct Rect {
    float left, top, right, bottom;
};

// A shown screen that takes no input. Its selection candidates are the
// rectangles of `elements` (normalised to the view), its touch-point list is
// `touches`, and it projects world points to view-normalised coordinates
// ((0, 0) top left) rather than layout units.
class StubScreen : public UIScreen {
public:
    std::map<uint32_t, Rect> elements;
    std::map<uint32_t, Vector> touches;
    uint32_t backbufferWidth = 0;
    uint32_t backbufferHeight = 0;

    int FindSelectionCandidate(uint32_t elementId) const override
    {
        auto found = elements.find(elementId);
        return found == elements.end() ? -1 : int(std::distance(elements.begin(), found));
    }
    bool IsPointInSelectionCandidate(int index, const float position[4]) const override
    {
        const Rect& r = std::next(elements.begin(), index)->second;
        return position[0] >= r.left && position[0] <= r.right && position[1] >= r.top && position[1] <= r.bottom;
    }
    bool FindTouchPoint(uint32_t touch, float position[4]) const override
    {
        auto found = touches.find(touch);
        if (found == touches.end())
            return false;
        for (int lane = 0; lane < 4; ++lane)
            position[lane] = found->second[lane];
        return true;
    }
    bool WorldPositionToScreenPoint(const Vector& world, uint32_t width, uint32_t height, const Matrix& view,
                                    const Matrix& projection, Vector& point) const override
    {
        const_cast<StubScreen*>(this)->backbufferWidth = width;
        const_cast<StubScreen*>(this)->backbufferHeight = height;
        Vector clip(world.x, world.y, world.z, 1.0f);
        clip.Transform(view);
        clip.Transform(projection);
        if (clip.w < 0.0f)
            return false;
        clip.Div(std::max(clip.w, 0.0001f));
        point = Vector((clip.x + 1.0f) * 0.5f, (1.0f - clip.y) * 0.5f, 0.0f, 1.0f);
        return true;
    }

    void OnActivated(UIScreen*) override {}
    void OnDeactivated() override {}
    void Release() override {}
    void SetUIResolution(uint32_t, uint32_t) override {}
    void SetTouchPoint(uint32_t, float, float) override {}
    void RemoveTouchPoint(uint32_t) override {}
    bool OnTouchBegan(float, float, uint32_t) override { return false; }
    bool OnTouchEnded(float, float, uint32_t) override { return false; }
    bool OnTouchMoved(float, float, uint32_t) override { return false; }
    void SetCursorPosition(const float[4]) override {}
    bool OnKeyChar(int8_t) override { return false; }
    void LateUpdate() override {}
    void Draw(uint32_t, uint32_t, uint64_t, uint64_t, const float[4]) override {}
    bool IsEnabled() const override { return true; }
    bool IsFullScreen() const override { return false; }
    bool AllowsKeyboardSlide() const override { return false; }
    void SlideUp(float, float) override {}
    void SlideBack(float) override {}
    bool HasFadeFlag() const override { return false; }
    LoadingScreenInterface* GetRenderScreen() override { return nullptr; }
};

class GameInputQueriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Time::InitializeTimebase();
        gSubsystems.camera = &camera_;
        gGame.GetInputState().Initialize();
    }
    void TearDown() override
    {
        gGame.SetActiveUIScreen(nullptr);
        gGame.SetMainUIScreen(nullptr);
        gGame.GetInputState().Initialize();
        gSubsystems.ResetToInert();
    }

    // Where the ray through a screen point passes nearest to a world point.
    float RayDistance(const Vector& screenPoint, const Vector& world) const
    {
        Vector start;
        Vector direction;
        gGame.ScreenPointToWorld(screenPoint, start, direction);
        Vector offset = world - start;
        Vector across = offset;
        across.Cross(direction);
        return across.Length();
    }

    StubCamera camera_;
    StubScreen screen_;
};

}  // namespace

// --- rays through screen points ------------------------------------------------------------

TEST_F(GameInputQueriesTest, WithoutCameraControllerEveryPointLooksFromTheOriginAlongZ)
{
    for (const Vector& point : {Vector(0.5f, 0.5f, 0, 0), Vector(0, 0, 0, 0), Vector(1, 0.25f, 0, 0)}) {
        Vector start(9, 9, 9, 9);
        Vector direction(9, 9, 9, 9);
        gGame.ScreenPointToWorld(point, start, direction);
        EXPECT_EQ(start, Vector(0, 0, 0, 1));
        EXPECT_EQ(direction, Vector(0, 0, 1, 0));
    }
    // That ray meets the plane z = 5 at (0, 0, 5).
    Vector hit;
    EXPECT_TRUE(gGame.LoadScreenPointProjectedOnWorldPlane(Vector(0.2f, 0.7f, 0, 0), Vector(0, 0, 1, -5), hit));
    EXPECT_TRUE(VectorNear(hit, Vector(0, 0, 5, 1)));
}

TEST_F(GameInputQueriesTest, CentreOfTheScreenLooksAlongTheCameraForward)
{
    // Forward (3, -4, 0) / 5: turned about y and pitched down, so that a
    // swapped or untransposed rotation would show.
    camera_.Look(Vector(1, 2, 3, 1), Vector(4, -2, 3, 1));
    Vector start;
    Vector direction;
    gGame.ScreenPointToWorld(Vector(0.5f, 0.5f, 0, 0), start, direction);
    EXPECT_TRUE(VectorNear(start, Vector(1, 2, 3, 1)));
    EXPECT_TRUE(VectorNear(direction, Vector(0.6f, -0.8f, 0, 0)));
}

TEST_F(GameInputQueriesTest, ScreenPointsLookThroughTheMatchingPointOfTheNearPlane)
{
    // Camera at (1, 2, 3) looking along +z: camera axes are world axes. With
    // a 90 degree vertical field of view the near plane at distance 1 spans
    // y in [-1, 1] and x in [-16/9, 16/9]; screen y grows downwards.
    camera_.Look(Vector(1, 2, 3, 1), Vector(1, 2, 4, 1));
    const float a = 16.0f / 9.0f;
    const struct {
        Vector point;
        Vector towards;
    } cases[] = {
        {Vector(0, 0, 0, 0), Vector(-a, 1, 1, 0)},   // top left
        {Vector(1, 0, 0, 0), Vector(a, 1, 1, 0)},    // top right
        {Vector(0, 1, 0, 0), Vector(-a, -1, 1, 0)},  // bottom left
        {Vector(1, 1, 0, 0), Vector(a, -1, 1, 0)},   // bottom right
        {Vector(0.75f, 0.25f, 0, 0), Vector(a / 2, 0.5f, 1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point.ToString());
        Vector start;
        Vector direction;
        gGame.ScreenPointToWorld(c.point, start, direction);
        EXPECT_TRUE(VectorNear(start, Vector(1, 2, 3, 1)));
        EXPECT_TRUE(VectorNear(direction, Normalized(c.towards)));
    }
}

TEST_F(GameInputQueriesTest, ScreenPointProjectedOnPlaneAheadOfTheCamera)
{
    // Camera at (0, 10, -10) looking at the origin: 45 degrees down, so with
    // a 90 degree field of view the bottom edge looks straight down and the
    // top edge runs level with the ground.
    camera_.Look(Vector(0, 10, -10, 1), Vector(0, 0, 0, 1));
    const Vector ground(0, 1, 0, 0);
    const struct {
        const char* what;
        Vector point;
        Vector plane;
        bool hits;
        Vector at;
    } cases[] = {
        {"centre on the ground", Vector(0.5f, 0.5f, 0, 0), ground, true, Vector(0, 0, 0, 1)},
        {"bottom edge on the ground", Vector(0.5f, 1, 0, 0), ground, true, Vector(0, 0, -10, 1)},
        {"ground plane given as y = 2", Vector(0.5f, 0.5f, 0, 0), Vector(0, 1, 0, -2), true, Vector(0, 2, -2, 1)},
        {"top edge runs parallel", Vector(0.5f, 0, 0, 0), ground, false, Vector()},
        {"plane above lies behind", Vector(0.5f, 0.5f, 0, 0), Vector(0, 1, 0, -20), false, Vector()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vector hit(7, 7, 7, 7);
        EXPECT_EQ(gGame.LoadScreenPointProjectedOnWorldPlane(c.point, c.plane, hit), c.hits);
        EXPECT_TRUE(VectorNear(hit, c.hits ? c.at : Vector(7, 7, 7, 7), 1e-3f));
    }
}

// --- world points onto the active screen ---------------------------------------------------

TEST_F(GameInputQueriesTest, WorldPointOnTheScreenLiesOnTheRayBackThroughIt)
{
    camera_.Look(Vector(1, 2, 3, 1), Vector(4, -2, 3, 1));
    gGame.SetActiveUIScreen(&screen_);
    for (const Vector& world : {Vector(4, -2, 3, 1), Vector(10, -5, 6, 1), Vector(3, 0, -1, 1)}) {
        SCOPED_TRACE(world.ToString());
        Vector point;
        ASSERT_TRUE(gGame.WorldPositionToScreenPoint(world, point));
        EXPECT_LT(RayDistance(point, world), 1e-3f);
    }
    // The screen is told the backbuffer size.
    EXPECT_EQ(screen_.backbufferWidth, gGame.GetScreenWidth());
    EXPECT_EQ(screen_.backbufferHeight, gGame.GetScreenHeight());
}

TEST_F(GameInputQueriesTest, WorldPointNeedsACameraControllerAndAnActiveScreen)
{
    const struct {
        const char* what;
        bool camera;
        bool screen;
        bool placed;
    } cases[] = {
        {"no camera controller", false, true, false},
        {"no active screen", true, false, false},
        {"both", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        camera_.present = false;
        if (c.camera)
            camera_.Look(Vector(0, 10, -10, 1), Vector(0, 0, 0, 1));
        gGame.SetActiveUIScreen(c.screen ? &screen_ : nullptr);
        Vector point(7, 7, 7, 7);
        EXPECT_EQ(gGame.WorldPositionToScreenPoint(Vector(0, 0, 0, 1), point), c.placed);
        if (c.placed) {
            EXPECT_TRUE(VectorNear(point, Vector(0.5f, 0.5f, 0, 1)));
        }
    }
}

// --- taps and UI elements ------------------------------------------------------------------

TEST_F(GameInputQueriesTest, NewTapForElementTakesOnlyTapsInsideIt)
{
    screen_.elements[7] = Rect{0.1f, 0.1f, 0.3f, 0.2f};
    screen_.elements[9] = Rect{0.5f, 0.5f, 0.9f, 0.9f};
    GameInputState& input = gGame.GetInputState();
    input.OnTouchBegan(0.95f, 0.05f, 3);  // in neither element
    input.OnTouchBegan(0.2f, 0.15f, 1);   // in element 7
    input.OnTouchBegan(0.6f, 0.6f, 2);    // in element 9
    const uint32_t outsideTap = 1, tap7 = 2, tap9 = 3;

    EXPECT_EQ(gGame.GetNewTapForUIElement(&screen_, 42, nullptr), 0u);  // no such element
    EXPECT_EQ(gGame.GetNewTapForUIElement(nullptr, 9, nullptr), 0u);
    int32_t touch = 0;
    EXPECT_EQ(gGame.GetNewTapForUIElement(&screen_, 9, &touch), tap9);
    EXPECT_EQ(touch, 2);
    EXPECT_EQ(gGame.GetNewTapForUIElement(&screen_, 9, nullptr), 0u);  // already retrieved
    // Neither query retrieved the taps outside the element.
    EXPECT_EQ(gGame.GetNewTap(), outsideTap);
    EXPECT_EQ(gGame.GetNewTap(), tap7);
    EXPECT_EQ(gGame.GetNewTap(), 0u);

    // The current position counts: a tap that began in 7 and ended in 9.
    input.OnTouchBegan(0.2f, 0.15f, 4);
    input.OnTouchEnded(0.7f, 0.8f, 4);
    EXPECT_EQ(gGame.GetNewTapForUIElement(&screen_, 7, nullptr), 0u);
    EXPECT_EQ(gGame.GetNewTapForUIElement(&screen_, 9, &touch), 4u);
    EXPECT_EQ(touch, -1);  // the touch has ended
    EXPECT_EQ(input.FindTap(4)->state, TAPSTATE_ENDED_RETRIEVED);
}

TEST_F(GameInputQueriesTest, TapWithinElementTestsTheTapsCurrentPosition)
{
    screen_.elements[5] = Rect{0.0f, 0.0f, 0.05f, 0.05f};  // holds the origin
    screen_.elements[7] = Rect{0.1f, 0.1f, 0.3f, 0.2f};
    GameInputState& input = gGame.GetInputState();
    input.OnTouchBegan(0.6f, 0.6f, 1);
    input.OnTouchMoved(0.2f, 0.15f, 1);  // now inside 7
    input.OnTouchBegan(0.95f, 0.05f, 2);
    const uint32_t movedTap = 1, outsideTap = 2, missingTap = 999;
    const struct {
        const char* what;
        uint32_t tap;
        uint32_t element;
        bool within;
    } cases[] = {
        {"moved into the element", movedTap, 7, true},
        {"outside the element", outsideTap, 7, false},
        {"no such element", movedTap, 42, false},
        {"missing tap is at the origin: outside", missingTap, 7, false},
        {"missing tap is at the origin: inside", missingTap, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gGame.IsTapWithinUIElement(c.tap, &screen_, c.element), c.within);
    }
    EXPECT_FALSE(gGame.IsTapWithinUIElement(movedTap, nullptr, 7));
}

TEST_F(GameInputQueriesTest, TapPositionFromTheUIListWhileTheTouchIsListed)
{
    gGame.SetMainUIScreen(&screen_);  // the touch-point list belongs to the main screen
    screen_.touches[4] = Vector(0.7f, 0.3f, 0, 1);
    GameInputState& input = gGame.GetInputState();
    input.OnTouchBegan(0.2f, 0.25f, 4);
    input.OnTouchBegan(0.4f, 0.45f, 5);  // not listed
    const uint32_t listedTap = 1, unlistedTap = 2;

    EXPECT_EQ(gGame.GetTapPosition(listedTap, nullptr, nullptr, nullptr, true), Vector(0.7f, 0.3f, 0, 1));
    EXPECT_EQ(gGame.GetTapPosition(listedTap), Vector(0.2f, 0.25f, 0, 0));
    EXPECT_EQ(gGame.GetTapPosition(unlistedTap, nullptr, nullptr, nullptr, true), Vector(0.4f, 0.45f, 0, 0));
    EXPECT_EQ(gGame.GetTapPosition(999, nullptr, nullptr, nullptr, true), Vector(0, 0, 0, 0));

    // Once the touch has ended the tap no longer follows it, even while the
    // list still holds it.
    input.OnTouchEnded(0.22f, 0.27f, 4);
    Vector start;
    float duration = -1.0f;
    EXPECT_EQ(gGame.GetTapPosition(listedTap, &start, nullptr, &duration, true), Vector(0.22f, 0.27f, 0, 0));
    EXPECT_EQ(start, Vector(0.2f, 0.25f, 0, 0));
    EXPECT_GE(duration, 0.0f);
}

TEST_F(GameInputQueriesTest, CursorPositionIsClampedToTheUnitBox)
{
    gGame.SetCursorPosition(Vector(-0.5f, 1.5f, 0.25f, 3.0f));
    EXPECT_EQ(gGame.GetCursorPosition(), Vector(0, 1, 0.25f, 1));
}

// --- typed characters --------------------------------------------------------------------------

TEST_F(GameInputQueriesTest, TypedCharactersReachTheOverlayWhenTheMainScreenLeavesThem)
{
    // The overlay's text input (the score centre's) takes what the main screen does not.
    struct KeyScreen : StubScreen {
        std::string keys;
        bool OnKeyChar(int8_t character) override
        {
            keys += char(character);
            return true;
        }
    } overlay;
    gGame.SetMainUIScreen(&screen_);
    gGame.SetOverlayUIScreen(&overlay);
    gGame.OnKeyChar('a');
    gGame.OnKeyChar('b');
    gGame.SetOverlayUIScreen(nullptr);
    EXPECT_EQ(overlay.keys, "ab");
}
