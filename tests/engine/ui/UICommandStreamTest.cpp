// The command stream between the two halves under load: the application
// thread posts while the render thread executes batch after batch. Every
// command arrives, in the order posted, also when elements are created,
// linked, moved between parents and released in between.

#include "UIDrawingSupport.h"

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

TEST_F(UIDrawingTest, CommandsArriveCompleteAndInOrderAcrossThreads)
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

} // namespace
