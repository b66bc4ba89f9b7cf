#pragma once
// Slider: a value between a minimum and a maximum set by dragging its thumb
// along a track. As on the phone, a touch must begin on the thumb (or close
// to it) to move it; the value changes continuously while it moves and
// each change sends VALUE_CHANGED. The track left of the thumb shows the
// minimum track image, the rest the maximum one.
//
// Main thread.

#include "platform/views/Control.h"
#include "platform/views/Image.h"

#include <memory>

class Slider : public Control {
public:
    explicit Slider(const Rect& frame = Rect());

    void SetMinimumValue(float value);
    void SetMaximumValue(float value);
    float MinimumValue() const { return minimum_; }
    float MaximumValue() const { return maximum_; }
    // Kept within the range; sends nothing.
    void SetValue(float value);
    float Value() const { return value_; }

    void SetThumbImage(std::shared_ptr<Image> image);
    void SetMinimumTrackImage(std::shared_ptr<Image> image);
    void SetMaximumTrackImage(std::shared_ptr<Image> image);

    // Where the thumb is, in bounds coordinates.
    Rect ThumbRect() const;
    // The layer point at which the thumb shows the value (for scripted input).
    Point LayerPointForValue(float value) const;

    void TouchBegan(const Touch& touch) override;
    void TouchMoved(const Touch& touch) override;
    void TouchEnded(const Touch& touch) override;
    void TouchCancelled(const Touch& touch) override;

protected:
    void DrawRect(cairo_t* cr) override;

private:
    Size ThumbSize() const;
    float ValueForX(float x) const;

    float minimum_ = 0.0f;
    float maximum_ = 1.0f;
    float value_ = 0.0f;
    std::shared_ptr<Image> thumb_;
    std::shared_ptr<Image> minimumTrack_;
    std::shared_ptr<Image> maximumTrack_;
    bool tracking_ = false;
    float grabOffset_ = 0.0f;
};
