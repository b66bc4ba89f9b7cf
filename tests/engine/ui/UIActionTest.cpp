// UI actions without a renderer: the test sets the frame's clocks and runs
// an element's step of the drawing walk (UIAction::RunActions) itself.
// Channels one after the other and side by side, repeats, fades, curves,
// refusals, and deferred deletion through the mailbox, including an element
// released directly while its deletion is on the way back.

#include "UITestSupport.h"

#include "ui/UIAction.h"
#include "ui/UIDrawing.h"
#include "ui/UIElement.h"

#include "core/base/Time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class UIActionTest : public UIAppSideTest {
protected:
    void SetUp() override
    {
        Time::InitializeTimebase();
        At(0.0);
    }
    // All three clocks at the second.
    static void At(double seconds)
    {
        UIFrameValues& frame = UIRenderState::Frame();
        frame.uiTime = int64_t(seconds * Time::TicksPerSecond());
        frame.gameplayTime = frame.uiTime;
        frame.systemTime = frame.uiTime;
    }
    static void Step(UIElement& element, double seconds)
    {
        At(seconds);
        UIAction::RunActions(element);
    }
    static int ActionCount(const UIElement& element)
    {
        int count = 0;
        for (int channel = 0; channel < kUIActionChannelCount; ++channel)
            for (UIAction* a = element.GetFirstAction(channel); a; a = a->GetNext())
                ++count;
        return count;
    }
};

TEST_F(UIActionTest, MoveWithoutTimeArrivesAtOnce)
{
    UIElement* e = New<UIElement>();
    e->Move2(0.0f, 30.0f, 40.0f);
    ASSERT_EQ(ActionCount(*e), 1);
    Step(*e, 0.0);
    EXPECT_EQ(e->GetRenderPosition(), Vector(30.0f, 40.0f, 0.0f, 1.0f));
    EXPECT_EQ(e->GetLocalMatrix().v[3].x, 30.0f);
    EXPECT_EQ(ActionCount(*e), 0) << "the done action is freed";
}

// Two moves of one second each, from x = 0 to 10, then to 20; where x is
// after 0.5 s, 1.5 s and 2.5 s shows whether they ran one after the other.
TEST_F(UIActionTest, ChannelsRunInSequenceOrSideBySide)
{
    struct Case {
        const char* what;
        int32_t firstChannel;
        uint32_t firstFlags;
        int32_t secondChannel;
        float xAtHalf;  // the position the later move has reached at 0.5 s
        float xAtOneAndHalf;
    };
    const Case cases[] = {
        // sequence: 0.5 s into the first (x 5), then halfway from 10 to 20 (x 15)
        {"one channel", 0, 0, 0, 5.0f, 15.0f},
        // side by side: the later move in the walk's order (channel 0, run
        // last) wins each frame: halfway from 0 to 20 at 0.5 s, at 20 after
        {"two channels", 1, 0, 0, 10.0f, 20.0f},
        {"DONOTWAIT", 0, UIACTIONFLAG_DONOTWAIT, 0, 10.0f, 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        At(0.0);
        UIElement* e = New<UIElement>();
        e->SetPosition(0.0f, 0.0f);
        e->Move2(1.0f, 10.0f, 0.0f, c.firstFlags, c.firstChannel);
        e->Move2(1.0f, 20.0f, 0.0f, 0, c.secondChannel);
        Step(*e, 0.0);
        Step(*e, 0.5);
        EXPECT_NEAR(e->GetRenderPosition().x, c.xAtHalf, 1e-3);
        Step(*e, 1.0);
        Step(*e, 1.5);
        EXPECT_NEAR(e->GetRenderPosition().x, c.xAtOneAndHalf, 1e-3);
        Step(*e, 2.5);
        EXPECT_EQ(e->GetRenderPosition().x, 20.0f);
        EXPECT_EQ(ActionCount(*e), 0);
    }
}

TEST_F(UIActionTest, RepeatingActionsAlternateForever)
{
    UIElement* e = New<UIElement>();
    e->ChangeLinearColor(1.0f, Vector(0, 0, 0, 0), UIACTIONFLAG_REPEAT, 3);
    e->ChangeLinearColor(1.0f, Vector(1, 1, 1, 1), UIACTIONFLAG_REPEAT, 3);
    Step(*e, 0.0);
    Step(*e, 0.5);
    EXPECT_NEAR(e->GetRenderColor().w, 0.5f, 1e-3) << "fading out";
    Step(*e, 1.0);  // the first is done and goes to the end; the second starts
    Step(*e, 1.5);
    EXPECT_NEAR(e->GetRenderColor().w, 0.5f, 1e-3) << "fading in";
    Step(*e, 2.0);
    Step(*e, 2.25);
    EXPECT_NEAR(e->GetRenderColor().w, 0.75f, 1e-3) << "fading out again";
    EXPECT_EQ(ActionCount(*e), 2);

    // Two repeating actions of no duration finish every frame: the walk
    // runs each once and stops (rather than taking turns forever).
    UIElement* blink = New<UIElement>();
    blink->ChangeLinearColor(0.0f, Vector(0, 0, 0, 0), UIACTIONFLAG_REPEAT);
    blink->ChangeLinearColor(0.0f, Vector(1, 1, 1, 1), UIACTIONFLAG_REPEAT);
    Step(*blink, 3.0);
    EXPECT_EQ(blink->GetRenderColor().w, 1.0f);
    EXPECT_EQ(ActionCount(*blink), 2);
}

TEST_F(UIActionTest, FadesHideAndShow)
{
    UIElement* e = New<UIElement>();
    e->BlendOutAndHide(1.0f);
    EXPECT_FALSE(e->IsVisible()) << "the application copy hides at once";
    Step(*e, 0.0);
    Step(*e, 0.5);
    EXPECT_NEAR(e->GetRenderColor().w, 0.5f, 1e-3);
    EXPECT_FALSE(e->GetRenderFlags() & UIFLAG_HIDDEN);

    // Shown again halfway: the fade-out is cut short (hiding the element),
    // then the fade-in un-hides it at alpha 0 and fades to 1.
    e->ShowAndBlendIn(1.0f);
    EXPECT_TRUE(e->IsVisible());
    EXPECT_FALSE(e->GetRenderFlags() & UIFLAG_HIDDEN);
    EXPECT_EQ(e->GetRenderColor().w, 0.0f);
    Step(*e, 1.0);
    Step(*e, 1.5);
    EXPECT_NEAR(e->GetRenderColor().w, 0.5f, 1e-3);
    Step(*e, 2.0);
    EXPECT_EQ(e->GetRenderColor().w, 1.0f);

    e->BlendOutAndHide(0.5f);
    Step(*e, 3.0);
    Step(*e, 3.5);
    EXPECT_TRUE(e->GetRenderFlags() & UIFLAG_HIDDEN) << "hidden when the fade-out is done";
}

TEST_F(UIActionTest, HiddenElementsRefuseAllButFades)
{
    LogCapture log;
    UIElement* e = New<UIElement>();
    e->Hide();
    e->Wait(1.0f);
    EXPECT_EQ(ActionCount(*e), 0);
    EXPECT_TRUE(log.Contains("Attempt to add UI action to an invisible element. Ignoring..."));
    e->ShowAndBlendIn(1.0f);
    EXPECT_EQ(ActionCount(*e), 1);

    e->Wait(1.0f, 0, 4);
    EXPECT_TRUE(log.Contains("Action channel out of range [4/4]"));
    EXPECT_EQ(ActionCount(*e), 1);
}

TEST_F(UIActionTest, RemoveAllActionsEmptiesEveryChannel)
{
    UIElement* e = New<UIElement>();
    for (int32_t channel = 0; channel < kUIActionChannelCount; ++channel)
        e->Wait(1.0f, 0, channel);
    e->RemoveAllActions(2);
    EXPECT_EQ(ActionCount(*e), 3);
    e->RemoveAllActions();
    EXPECT_EQ(ActionCount(*e), 0);
}

TEST_F(UIActionTest, CurvesMapProgress)
{
    const float pi = 3.14159265f;
    struct Case {
        uint32_t curve;
        float at;
        float expected;
    };
    const Case cases[] = {
        {UIACTIONFLAG_LINEAR, 0.25f, 0.25f},
        {UIACTIONFLAG_HALFSINE, 0.5f, std::sin(pi / 4.0f)},
        {UIACTIONFLAG_INVHALFSINE, 0.5f, 1.0f - std::sin(pi / 4.0f)},
        {UIACTIONFLAG_SINE, 0.25f, (std::sin(-pi / 4.0f) + 1.0f) * 0.5f},
        {UIACTIONFLAG_HALFSINESLOW, 0.5f, std::sqrt(std::sin(pi / 4.0f))},
        {6, 0.3f, 0.3f},  // 5 to 7 act as linear
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(UIAction::MapProgress(c.at, c.curve), c.expected, 1e-5) << "curve " << c.curve;
        EXPECT_NEAR(UIAction::MapProgress(1.0f, c.curve), 1.0f, 1e-5) << "curve " << c.curve;
    }
}

TEST_F(UIActionTest, ClocksFollowTheFlags)
{
    UIFrameValues& frame = UIRenderState::Frame();
    frame.uiTime = 1;
    frame.gameplayTime = 2;
    frame.systemTime = 3;
    EXPECT_EQ(UIRenderState::ClockFor(0), 1);
    EXPECT_EQ(UIRenderState::ClockFor(UIACTIONFLAG_GAMEPLAYTIME), 2);
    EXPECT_EQ(UIRenderState::ClockFor(UIACTIONFLAG_SYSTEMTIME), 3);
    EXPECT_EQ(UIRenderState::ClockFor(UIACTIONFLAG_GAMEPLAYTIME | UIACTIONFLAG_SYSTEMTIME), 1);
}

// --- deferred deletion ------------------------------------------------------------------------------

class UIDeletionTest : public UIActionTest {
protected:
    void SetUp() override
    {
        UIActionTest::SetUp();
        CountingElement::Reset();
        // Nothing left over from an earlier test in the mailbox or on the stack.
        UIElement::ReleasePendingDeletion();
    }
    // One frame: the render side hands over, the application side takes back.
    static void Frame()
    {
        UIElement::HandOverPendingDeletion();
        UIElement::ReleasePendingDeletion();
    }
};

TEST_F(UIDeletionTest, WaitThenDeleteComesBackAfterTheWait)
{
    UIElement* parent = New<UIElement>();
    CountingElement* e = new CountingElement();
    parent->AddChild(e);
    e->Wait(1.0f);
    e->Delete();
    Step(*e, 0.0);
    Step(*e, 0.5);
    EXPECT_FALSE(e->GetRenderFlags() & UIFLAG_INTERNAL_PENDINGDELETION);
    Step(*e, 1.0);
    EXPECT_TRUE(e->GetRenderFlags() & UIFLAG_INTERNAL_PENDINGDELETION);
    EXPECT_TRUE(e->GetRenderFlags() & UIFLAG_HIDDEN);
    EXPECT_EQ(UIElement::GetPendingDeletionCount(), 1);
    Step(*e, 1.5);  // deleting it again while pending changes nothing
    Frame();
    EXPECT_EQ(CountingElement::destroyed, 1);
    EXPECT_EQ(parent->GetFirstChild(), nullptr);
    EXPECT_EQ(parent->GetFirstRenderChild(), nullptr);
}

TEST_F(UIDeletionTest, OneElementPerFrameNewestFirst)
{
    CountingElement* first = new CountingElement();
    CountingElement* second = new CountingElement();
    first->Delete();
    second->Delete();
    Step(*first, 0.0);
    Step(*second, 0.0);
    EXPECT_EQ(UIElement::GetPendingDeletionCount(), 2);
    Frame();
    EXPECT_EQ(CountingElement::destroyed, 1);
    EXPECT_EQ(UIElement::GetPendingDeletionCount(), 1);
    EXPECT_TRUE(first->GetRenderFlags() & UIFLAG_INTERNAL_PENDINGDELETION) << "the newest went first";
    Frame();
    EXPECT_EQ(CountingElement::destroyed, 2);
}

// The mended fault: an element the application releases itself after its
// Delete was queued is never handed back once it is destroyed, whether the
// release comes before the deletion ran, while it waits on the stack, or
// while its id is in the mailbox.
TEST_F(UIDeletionTest, ReleasedElementsAreNeverHandedBack)
{
    enum When { BEFORE_IT_RAN, WHILE_PENDING, WHILE_IN_MAILBOX };
    for (When when : {BEFORE_IT_RAN, WHILE_PENDING, WHILE_IN_MAILBOX}) {
        SCOPED_TRACE(int(when));
        CountingElement::Reset();
        CountingElement* e = new CountingElement();
        e->Delete();
        if (when != BEFORE_IT_RAN)
            Step(*e, 0.0);
        if (when == WHILE_IN_MAILBOX)
            UIElement::HandOverPendingDeletion();
        e->Release();
        EXPECT_EQ(CountingElement::destroyed, 1);
        EXPECT_EQ(UIElement::GetPendingDeletionCount(), 0) << "its destruction left the stack";
        Frame();
        Frame();
        EXPECT_EQ(CountingElement::released, 1) << "released once, never again through the mailbox";
    }
}

// A parent released while its child waits for the hand-over takes the child
// with it; the child's id then comes back to nobody.
TEST_F(UIDeletionTest, ParentReleaseTakesAPendingChild)
{
    CountingElement* parent = new CountingElement();
    CountingElement* child = new CountingElement();
    parent->AddChild(child);
    child->Delete();
    Step(*child, 0.0);
    UIElement::HandOverPendingDeletion();
    parent->Release();
    EXPECT_EQ(CountingElement::destroyed, 2);
    UIElement::ReleasePendingDeletion();
    EXPECT_EQ(CountingElement::released, 2);
}

}  // namespace
