// Touches on a drawn screen (Mesa): the targets as the render thread drew
// them, found through the screen's projection (letter-boxing, clipping,
// drawing order), and the screen's press, click, drag and leave dispatch.

#include "UIDrawingSupport.h"

#include "ui/UIButton.h"
#include "ui/UIScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gEvents;

// Records what the screen calls on it; takes the press unless told not to.
class Recording : public UIElement {
public:
    explicit Recording(const char* name, bool takesPress = true, bool wantsDrag = false)
        : name_(name), takesPress_(takesPress), wantsDrag_(wantsDrag)
    {
    }
    bool OnMouseDown() override { return Log("down"), takesPress_; }
    bool OnMouseUp() override { return Log("up"), true; }
    bool OnMouseClick() override { return Log("click"), true; }
    bool OnMouseDrag(const Vector&) override { return Log("drag"), true; }
    bool OnMouseLeave(const Vector&) override { return Log("leave"), true; }
    bool WantsDrag() override { return wantsDrag_; }

private:
    void Log(const char* what) { gEvents.push_back(name_ + ":" + what); }
    std::string name_;
    bool takesPress_;
    bool wantsDrag_;
};

class UIScreenInputTest : public UIDrawingTest {
protected:
    template <class T>
    T* Target(T* element, UIElement* parent, float x, float y, float w, float h)
    {
        element->SetPosition(x, y);
        element->SetSize(w, h);
        element->SetLinearColor(Vector(1, 1, 1, 1));
        element->RaiseFlag(UIFLAG_FOCUSABLEWITHMOUSE);
        (parent ? parent : screen_)->AddChild(element);
        return element;
    }
    // Draws a frame and takes its targets over, as the Game's input step does.
    void DrawAndTake()
    {
        Draw();
        const float pointer[4] = {0, 0, 0, 1};
        screen_->UpdatePointedElement(pointer);
    }
    // A layout position (one unit a pixel) as a normalised touch.
    static float X(float x) { return x / kWidth; }
    static float Y(float y) { return y / kHeight; }
};

TEST_F(UIScreenInputTest, HitTestsFollowTheLetterBoxedProjection)
{
    // A 256 x 96 layout on the 128 x 64 backbuffer: r = (64 x 256) / (128 x
    // 96) = 4/3, so sy = 0.75 and bars of 1/8 of the height above and below.
    UIScreen::SetLayoutSize(256.0f, 96.0f);
    UIElement* whole = Target(New<UIElement>(), nullptr, 0, 0, 256, 96);
    DrawAndTake();
    EXPECT_EQ(screen_->GetElementAt(Vector(0.5f, 0.10f, 0, 1)), 0u) << "in the bar above";
    EXPECT_EQ(screen_->GetElementAt(Vector(0.5f, 0.14f, 0, 1)), whole->GetId());
    EXPECT_EQ(screen_->GetElementAt(Vector(0.5f, 0.86f, 0, 1)), whole->GetId());
    EXPECT_EQ(screen_->GetElementAt(Vector(0.5f, 0.90f, 0, 1)), 0u) << "in the bar below";
    Vector uv;
    ASSERT_TRUE(screen_->GetPointInSelectionCandidate(Vector(0.75f, 0.5f, 0, 1), uv, whole->GetId()));
    EXPECT_NEAR(uv.x, 0.75f, 1e-4f);
    EXPECT_NEAR(uv.y, 0.5f, 1e-4f);
    EXPECT_FALSE(screen_->GetPointInSelectionCandidate(Vector(0.5f, 0.5f, 0, 1), uv, 12345u));
}

TEST_F(UIScreenInputTest, ClippedChildrenAreHitOnlyInsideTheirParent)
{
    UIElement* clip = New<UIElement>();
    clip->SetPosition(0, 0);
    clip->SetSize(32, 32);
    clip->RaiseFlag(UIFLAG_INTERNAL_CLIPCHILDREN | UIFLAG_TRANSPARENT);
    screen_->AddChild(clip);
    UIElement* inside = Target(New<UIElement>(), clip, 16, 16, 64, 32);
    DrawAndTake();
    EXPECT_EQ(screen_->GetElementAt(Vector(X(24), Y(24), 0, 1)), inside->GetId());
    EXPECT_EQ(screen_->GetElementAt(Vector(X(48), Y(24), 0, 1)), 0u) << "drawn outside the clip";
}

TEST_F(UIScreenInputTest, OnlyFocusableElementsAreTargets)
{
    UIButton* button = Target(New<UIButton>(), nullptr, 0, 0, 64, 64);
    UIElement* cover = New<UIElement>();  // drawn over the button, not a target
    cover->SetSize(64, 64);
    screen_->AddChild(cover);
    DrawAndTake();
    EXPECT_EQ(screen_->GetElementAtScreenPosition(Vector(X(20), Y(20), 0, 1)), button);
}

struct TouchStep {
    char kind;  // 'b' began, 'm' moved, 'e' ended
    float x;
    float y;
    uint32_t id;
    bool taken;
};

struct TouchCase {
    const char* name;
    std::vector<TouchStep> steps;
    std::vector<std::string> events;
};

// A at (0, 0) and B at (64, 0), both 32 x 32; D (wants drags) at (0, 32),
// 128 x 32; C inside P at (96, 32): C passes its press to P.
TEST_F(UIScreenInputTest, TouchSequencesTable)
{
    const TouchCase cases[] = {
        {"tap", {{'b', 10, 10, 1, true}, {'e', 12, 12, 1, true}}, {"A:down", "A:click", "A:up"}},
        {"slide off and release",
         {{'b', 10, 10, 1, true}, {'m', 70, 10, 1, false}, {'e', 70, 10, 1, false}},
         {"A:down", "A:leave"}},
        {"released over another element with the same finger",
         {{'b', 10, 10, 1, true}, {'e', 70, 10, 1, true}},
         {"A:down", "A:up"}},
        // A cancelled touch arrives as an end at its last position.
        {"cancel over the element", {{'b', 10, 10, 1, true}, {'e', 10, 10, 1, true}}, {"A:down", "A:click", "A:up"}},
        {"press on nothing", {{'b', 40, 10, 1, false}, {'e', 40, 10, 1, false}}, {}},
        // A second finger neither presses, nor drags, nor ends the press.
        {"second finger",
         {{'b', 10, 10, 1, true},
          {'b', 70, 10, 2, false},
          {'m', 70, 40, 2, false},
          {'m', 72, 12, 2, false},
          {'e', 70, 10, 2, false},
          {'e', 10, 10, 1, true}},
         {"A:down", "A:click", "A:up"}},
        {"press bubbles to the parent",
         {{'b', 100, 40, 1, true}, {'e', 100, 40, 1, true}},
         {"C:down", "P:down", "P:click", "P:up"}},
        {"moving over a list-like element drags it",
         {{'b', 10, 40, 1, true}, {'m', 20, 40, 1, false}, {'m', 30, 44, 1, true}, {'e', 30, 44, 1, true}},
         {"D:down", "D:drag", "D:click", "D:up"}},
    };
    Recording* a = Target(New<Recording>("A"), nullptr, 0, 0, 32, 32);
    Recording* b = Target(New<Recording>("B"), nullptr, 64, 0, 32, 32);
    Target(New<Recording>("D", true, true), nullptr, 0, 32, 64, 32);
    Recording* p = Target(New<Recording>("P"), nullptr, 96, 32, 32, 32);
    Target(New<Recording>("C", false), p, 0, 0, 16, 16);
    (void)a;
    (void)b;
    DrawAndTake();
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(c.name);
        gEvents.clear();
        for (const TouchStep& step : c.steps) {
            const float x = X(step.x);
            const float y = Y(step.y);
            bool taken = false;
            if (step.kind == 'b')
                taken = screen_->OnTouchBegan(x, y, step.id);
            else if (step.kind == 'm')
                taken = screen_->OnTouchMoved(x, y, step.id);
            else
                taken = screen_->OnTouchEnded(x, y, step.id);
            EXPECT_EQ(taken, step.taken) << step.kind << " at (" << step.x << ", " << step.y << ") id " << step.id;
        }
        EXPECT_EQ(gEvents, c.events);
        EXPECT_EQ(screen_->GetPressedElement(), nullptr) << "no press left behind";
    }
}

}  // namespace
