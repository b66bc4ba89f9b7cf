#pragma once
// MovieView: the platform's movie player view. A movie here is a still
// frame (an image, such as a theme's PNG made by our tools) with a running
// time: stopped, the view shows the frame dimmed under a play mark; Play
// shows it whole for the running time, then the movie ends; Stop ends it
// early. Each play's end is reported once to the finished handler (true when
// it played out, false when stopped). A tap plays a stopped movie and stops
// a playing one. Timed by ViewAnimator (the steady clock, or a test's).
//
// Main thread.

#include "platform/views/View.h"
#include "platform/views/ViewAnimator.h"

#include <functional>
#include <memory>

class Image;

class MovieView : public View {
public:
    static constexpr double kDefaultSeconds = 3.0;

    explicit MovieView(const Rect& frame = Rect());
    ~MovieView() override;

    // The movie: its frame (null: none, nothing plays) and running time.
    void SetMovie(std::shared_ptr<Image> still, double seconds = kDefaultSeconds);
    bool HasMovie() const { return still_ != nullptr; }
    double Seconds() const { return seconds_; }

    // Starts the movie from its beginning (nothing without a movie or while it plays).
    void Play();
    // Ends a playing movie early.
    void Stop();
    bool IsPlaying() const { return step_ != 0; }
    void SetFinishedHandler(std::function<void(bool playedOut)> handler) { finished_ = std::move(handler); }

    void TouchEnded(const Touch& touch) override;

protected:
    void DrawRect(cairo_t* cr) override;

private:
    void Ended(bool playedOut);

    std::shared_ptr<Image> still_;
    double seconds_ = kDefaultSeconds;
    ViewAnimator::Id step_ = 0;
    std::function<void(bool)> finished_;
};
