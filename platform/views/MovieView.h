#pragma once
// MovieView: the platform's movie player view. It plays a Movie (Movie.h):
// stopped, it shows the movie's first picture dimmed under its play button;
// the button (or Play) shows the pictures one after another at the movie's
// rate, then the movie ends on its last picture and the button comes back;
// Stop, or a tap on the playing picture, ends it early. Each play's end is
// reported once to the finished handler (true when it played out, false
// when stopped). Timed by ViewAnimator (the steady clock, or a test's): one
// step per picture, so a test's clock shows exactly the picture due.
//
// Main thread.

#include "platform/views/View.h"
#include "platform/views/ViewAnimator.h"

#include <functional>
#include <memory>

class Button;
class Movie;

class MovieView : public View {
public:
    explicit MovieView(const Rect& frame = Rect());
    ~MovieView() override;

    // The movie (null: none, nothing plays and no button shows); a playing one stops first.
    void SetMovie(std::shared_ptr<Movie> movie);
    bool HasMovie() const { return movie_ != nullptr; }
    const std::shared_ptr<Movie>& GetMovie() const { return movie_; }

    // Starts the movie from its first picture (nothing without a movie or while it plays).
    void Play();
    // Ends a playing movie early.
    void Stop();
    bool IsPlaying() const { return step_ != 0; }
    // The picture shown (0 while stopped before any play, the last after playing out).
    size_t CurrentFrame() const { return frame_; }
    void SetFinishedHandler(std::function<void(bool playedOut)> handler) { finished_ = std::move(handler); }

    // The play button over the stopped movie (hidden while it plays or without a movie).
    Button& PlayButton() const { return *playButton_; }

    void TouchEnded(const Touch& touch) override;

protected:
    void DrawRect(cairo_t* cr) override;
    void LayoutSubviews() override;

private:
    void ShowNextFrameLater();
    void Ended(bool playedOut);

    std::shared_ptr<Movie> movie_;
    std::shared_ptr<Button> playButton_;
    size_t frame_ = 0;
    ViewAnimator::Id step_ = 0;
    std::function<void(bool)> finished_;
};
