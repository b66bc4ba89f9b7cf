// The UI between the application and the render thread, on a started
// renderer without any content (nothing here draws): the command stream
// under load, and deferred deletion handed back frame by frame by the
// renderer's UI feature and frame-begin listener, also for elements the
// application releases itself meanwhile. These run under ThreadSanitizer.

#include "UITestSupport.h"

#include "engine/render/RenderTestSupport.h"
#include "ui/UIRenderFeature.h"
#include "ui/UIScreen.h"

#include "core/base/Time.h"

#include <vector>

namespace {

// Records, on the render thread, every size its render half is given.
class RecordingElement : public UIElement {
public:
    std::vector<float> sizes;
    void ApplySize(const Vector& size) override
    {
        UIElement::ApplySize(size);
        sizes.push_back(size.x);
    }
};

class UIThreadsTest : public ::testing::Test, public UIElementOwner {
protected:
    // The renderer member starts its thread, which reads the clock, before
    // SetUp runs: the timebase is set once, before any fixture exists.
    static void SetUpTestSuite() { Time::InitializeTimebase(); }

    void SetUp() override
    {
        ASSERT_RENDERER_STARTED(started_);
        R().AddFeature(uiRenderSide_);
        R().SetFrameBeginListener([](void*) { UIElement::ReleasePendingDeletion(); }, nullptr);
        UIScreen::SetLayoutSize(64.0f, 32.0f);
        screen_ = New<UIScreen>();
    }
    void TearDown() override
    {
        ReleaseOwned();
        if (started_.Failure().empty()) {
            R().Flush(1);
            R().SetFrameBeginListener(nullptr, nullptr);
            R().RemoveFeature(uiRenderSide_);
        }
        UIScreen::SetLayoutSize(0.0f, 0.0f);
    }
    TovrinRenderer& R() { return started_.Renderer(); }

    // One frame at the second: the screen's clocks and walk (its actions run).
    void Frame(double seconds)
    {
        R().BeginFrame(FrameClocks(), 1);
        R().WaitForFrame(0);
        const uint64_t ticks = uint64_t(seconds * Time::TicksPerSecond());
        const float pointer[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        screen_->Draw(64, 32, ticks, ticks, pointer);
        R().EndFrame(0);
    }

    StartedRenderer started_;
    UIRenderFeature uiRenderSide_;
    UIScreen* screen_ = nullptr;
};

TEST_F(UIThreadsTest, CommandsArriveCompleteAndInOrder)
{
    constexpr int kElements = 4;
    constexpr int kRounds = 5000;
    RecordingElement* elements[kElements];
    for (RecordingElement*& e : elements) {
        e = New<RecordingElement>();
        screen_->AddChild(e);
    }
    UIElement* wanderer = New<UIElement>();
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kElements; ++i)
            elements[i]->SetSize(float(round), float(i));
        // Other traffic between them: a child moving between parents, flags,
        // tags, short-lived elements.
        elements[round % kElements]->AddChild(wanderer);
        wanderer->SetTag(round % 2 ? "odd" : nullptr);
        wanderer->RaiseFlag(UIFLAG_DRAWDEBUGBOX);
        if (round % 64 == 0) {
            UIElement* brief = new UIElement();
            wanderer->AddChild(brief);
            brief->SetPosition(float(round), 0.0f);
            brief->Release();
        }
        // Hand the batches over now and then without waiting: the render
        // thread works while this thread goes on posting.
        if (round % 16 == 0)
            R().Flush(0);
    }
    R().Flush(1);
    for (int i = 0; i < kElements; ++i) {
        SCOPED_TRACE(i);
        const std::vector<float> sizes = elements[i]->sizes;  // the render thread is idle after the flush
        ASSERT_EQ(sizes.size(), size_t(kRounds));
        for (int round = 0; round < kRounds; ++round)
            ASSERT_EQ(sizes[size_t(round)], float(round)) << "command " << round;
    }
    EXPECT_EQ(wanderer->GetRenderParent(), elements[(kRounds - 1) % kElements]);
    EXPECT_STREQ(wanderer->GetTagName().c_str(), "odd");
}

// Elements deleted by action come back one per frame and are released; one
// released directly right after its Delete was queued is not handed back.
TEST_F(UIThreadsTest, DeletedElementsComeBackOnePerFrame)
{
    CountingElement::Reset();
    constexpr int kDeleted = 3;
    for (int i = 0; i < kDeleted; ++i) {
        CountingElement* e = new CountingElement();
        screen_->AddChild(e);
        e->Wait(0.1f);
        e->Delete();
    }
    CountingElement* released = new CountingElement();
    screen_->AddChild(released);
    released->Delete();
    Frame(0.0);
    released->Release();

    double seconds = 0.0;
    for (int frame = 0; frame < 10; ++frame) {
        seconds += 0.05;
        Frame(seconds);
    }
    R().Flush(1);
    EXPECT_EQ(CountingElement::destroyed, kDeleted + 1);
    EXPECT_EQ(CountingElement::released, kDeleted + 1) << "each released exactly once";
    EXPECT_EQ(screen_->GetFirstChild(), nullptr);
}

}  // namespace
