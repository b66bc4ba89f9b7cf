#pragma once
// ScrollView: shows a window of its content (its subviews, laid out over
// ContentSize) and moves it with a drag that begins on the scroll view
// itself; the offset stays within the content. Clips to its bounds.
//
// Main thread.

#include "platform/views/View.h"

class ScrollView : public View {
public:
    explicit ScrollView(const Rect& frame = Rect());

    void SetContentSize(const Size& size);
    const Size& ContentSize() const { return contentSize_; }
    // Kept within the content.
    void SetContentOffset(const Point& offset);
    Point ContentOffset() const { return Bounds().Origin(); }
    void SetScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool IsScrollEnabled() const { return scrollEnabled_; }

    void TouchBegan(const Touch& touch) override;
    void TouchMoved(const Touch& touch) override;

private:
    Size contentSize_;
    Point dragStart_;
    Point offsetAtStart_;
    bool scrollEnabled_ = true;
};
