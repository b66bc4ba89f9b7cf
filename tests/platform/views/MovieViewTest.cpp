// The movie view: a still frame played for its running time on the
// animator's clock, stopped early, tapped, and each play's end reported once.

#include "platform/views/MovieView.h"
#include "platform/views/Image.h"
#include "platform/views/ViewAnimator.h"
#include "platform/views/ViewLayer.h"

#include "platform/services/MainQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class MovieViewTest : public ::testing::Test {
protected:
    MovieViewTest()
    {
        ViewAnimator::Shared().SetClockForTests([this] { return now_; });
        movie_->SetFinishedHandler([this](bool playedOut) { ends_.push_back(playedOut ? "played out" : "stopped"); });
        layer_.Root().AddSubview(movie_);
    }
    ~MovieViewTest() override
    {
        ViewAnimator::Shared().SetClockForTests(nullptr);
        MainQueue::Shared().Clear();
    }
    void Advance(double seconds)
    {
        now_ += seconds;
        ViewAnimator::Shared().Update();
    }
    // A 4 x 4 still of one colour (straight RGBA).
    static std::shared_ptr<Image> Still(uint8_t r, uint8_t g, uint8_t b)
    {
        std::vector<uint8_t> rgba;
        for (int i = 0; i < 16; ++i)
            rgba.insert(rgba.end(), {r, g, b, 0xFF});
        return Image::FromRgba(4, 4, rgba.data(), rgba.size());
    }
    uint32_t PixelAt(int x, int y)
    {
        layer_.SetNeedsDisplay();
        layer_.Render();
        return layer_.Picture()->GetPixel(x, y);
    }
    void Tap(float x, float y, uint32_t id)
    {
        layer_.TouchBegan(x / 480, y / 320, id);
        layer_.TouchEnded(x / 480, y / 320, id);
    }

    double now_ = 0.0;
    ViewLayer layer_{480, 320, 1.0f};
    std::shared_ptr<MovieView> movie_ = std::make_shared<MovieView>(Rect{100, 100, 80, 40});
    std::vector<std::string> ends_;
};

}  // namespace

TEST_F(MovieViewTest, APlayRunsItsTimeOrIsStoppedAndEndsOnce)
{
    movie_->Play();  // no movie: nothing plays
    EXPECT_FALSE(movie_->IsPlaying());
    movie_->SetMovie(Still(0x20, 0xC0, 0x40), 2.0);

    movie_->Play();
    movie_->Play();  // already playing: the same play goes on
    Advance(1.99);
    EXPECT_TRUE(movie_->IsPlaying());
    Advance(0.02);
    EXPECT_FALSE(movie_->IsPlaying());
    EXPECT_EQ(ends_, (std::vector<std::string>{"played out"}));

    movie_->Play();
    Advance(0.5);
    movie_->Stop();
    movie_->Stop();  // stopped already: nothing more
    Advance(5.0);
    EXPECT_EQ(ends_, (std::vector<std::string>{"played out", "stopped"}));

    // A tap plays a stopped movie and stops a playing one.
    Tap(120, 120, 1);
    EXPECT_TRUE(movie_->IsPlaying());
    Tap(120, 120, 2);
    EXPECT_FALSE(movie_->IsPlaying());
    EXPECT_EQ(ends_, (std::vector<std::string>{"played out", "stopped", "stopped"}));
}

TEST_F(MovieViewTest, StoppedTheStillIsDimmedUnderThePlayMarkPlayingItIsShownWhole)
{
    movie_->SetMovie(Still(0x20, 0xC0, 0x40));
    // The still fits the 80 x 40 view: a 40 x 40 square in its middle (x 120 to 160).
    const uint32_t still = 0xFF40C020u;
    EXPECT_NE(PixelAt(125, 105), still);                  // dimmed
    EXPECT_EQ(PixelAt(140, 120) & 0xFFFFFFu, 0xFFFFFFu);  // the play mark
    movie_->Play();
    EXPECT_EQ(PixelAt(125, 105), still);
    EXPECT_EQ(PixelAt(140, 120), still);
    EXPECT_EQ(PixelAt(105, 105), 0xFF000000u);  // beside the still: black
    Advance(MovieView::kDefaultSeconds + 0.01);
    EXPECT_NE(PixelAt(125, 105), still);
    // A view going while it plays tells nobody.
    movie_->Play();
    movie_->RemoveFromSuperview();
    movie_.reset();
    EXPECT_TRUE(ends_ == std::vector<std::string>{"played out"});
}
