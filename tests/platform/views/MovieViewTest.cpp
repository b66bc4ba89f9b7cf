// The movie view and the movie file: pictures shown one after another at the
// movie's rate on the animator's clock, the play button, a stop, each play's
// end reported once; movie files read, and refused whole when they break a rule.

#include "platform/views/MovieView.h"
#include "platform/views/Button.h"
#include "platform/views/Image.h"
#include "platform/views/Movie.h"
#include "platform/views/ViewAnimator.h"
#include "platform/views/ViewLayer.h"

#include "platform/services/MainQueue.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A picture of one colour (straight RGBA); the layer's pixels read 0xAABBGGRR.
std::shared_ptr<Image> Solid(uint8_t r, uint8_t g, uint8_t b, int side = 4)
{
    std::vector<uint8_t> rgba;
    for (int i = 0; i < side * side; ++i)
        rgba.insert(rgba.end(), {r, g, b, 0xFF});
    return Image::FromRgba(side, side, rgba.data(), rgba.size());
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string Png(const std::shared_ptr<Image>& image)
{
    std::string bytes;
    cairo_surface_write_to_png_stream(image->Surface(), &Append, &bytes);
    return bytes;
}

void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// A movie file of these header fields and frames.
std::string MovieFile(uint32_t width, uint32_t height, uint32_t rate, const std::vector<std::string>& frames,
                      uint32_t version = 1, uint32_t count = UINT32_MAX)
{
    std::string out = "TMOV";
    PutU32(out, version);
    PutU32(out, width);
    PutU32(out, height);
    PutU32(out, rate);
    PutU32(out, count == UINT32_MAX ? uint32_t(frames.size()) : count);
    for (const std::string& frame : frames) {
        PutU32(out, uint32_t(frame.size()));
        out += frame;
    }
    return out;
}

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
    uint32_t PixelAt(int x, int y)
    {
        layer_.SetNeedsDisplay();
        layer_.Render();
        return layer_.Picture()->GetPixel(x, y);
    }
    void Tap(float x, float y)
    {
        layer_.TouchBegan(x / 480, y / 320, touch_);
        layer_.TouchEnded(x / 480, y / 320, touch_++);
    }
    // Red, green, blue pictures at 4 per second.
    static std::shared_ptr<Movie> ThreeColours()
    {
        return Movie::FromFrames({Solid(0xFF, 0, 0), Solid(0, 0xFF, 0), Solid(0, 0, 0xFF)}, 4);
    }

    double now_ = 0.0;
    uint32_t touch_ = 1;
    ViewLayer layer_{480, 320, 1.0f};
    std::shared_ptr<MovieView> movie_ = std::make_shared<MovieView>(Rect{100, 100, 80, 40});
    std::vector<std::string> ends_;
};

}  // namespace

TEST_F(MovieViewTest, APlayShowsEachPictureAtItsTimeAndEndsOnce)
{
    movie_->Play();  // no movie: nothing plays, no button
    EXPECT_FALSE(movie_->IsPlaying());
    EXPECT_TRUE(movie_->PlayButton().IsHidden());
    movie_->SetMovie(ThreeColours());
    EXPECT_FALSE(movie_->PlayButton().IsHidden());

    // The picture fits the 80 x 40 view: a 40 x 40 square in its middle (x 120 to 160).
    movie_->Play();
    movie_->Play();  // already playing: the same play goes on
    EXPECT_TRUE(movie_->PlayButton().IsHidden());
    EXPECT_EQ(PixelAt(125, 105), 0xFF0000FFu);
    Advance(0.26);
    EXPECT_EQ(movie_->CurrentFrame(), 1u);
    EXPECT_EQ(PixelAt(125, 105), 0xFF00FF00u);
    Advance(0.25);
    EXPECT_EQ(PixelAt(125, 105), 0xFFFF0000u);
    EXPECT_TRUE(movie_->IsPlaying());
    Advance(0.25);  // three pictures at 4 per second: 0.75 s
    EXPECT_FALSE(movie_->IsPlaying());
    EXPECT_EQ(ends_, (std::vector<std::string>{"played out"}));
    EXPECT_FALSE(movie_->PlayButton().IsHidden());
    EXPECT_NE(PixelAt(125, 105), 0xFFFF0000u);  // the last picture, dimmed under the button
    EXPECT_EQ(PixelAt(105, 105), 0xFF000000u);  // beside the picture: black

    // A clock that jumps shows the picture due, and each step's end once.
    movie_->Play();
    Advance(0.6);
    EXPECT_EQ(movie_->CurrentFrame(), 2u);
    movie_->Stop();
    movie_->Stop();  // stopped already: nothing more
    Advance(5.0);
    EXPECT_EQ(ends_, (std::vector<std::string>{"played out", "stopped"}));
}

TEST_F(MovieViewTest, ThePlayButtonStartsTheMovieAndATapOnThePictureStopsIt)
{
    movie_->SetMovie(ThreeColours());
    PixelAt(0, 0);  // laid out and drawn, as the layer does before touches reach it
    Tap(105, 105);  // beside the button: a stopped movie does not start
    EXPECT_FALSE(movie_->IsPlaying());
    Tap(140, 120);  // the button, in the middle
    EXPECT_TRUE(movie_->IsPlaying());
    Tap(140, 120);  // the playing picture
    EXPECT_FALSE(movie_->IsPlaying());
    movie_->PlayButton().SendActions(Control::EVENT_TOUCH_UP_INSIDE);  // as a page's text does
    EXPECT_TRUE(movie_->IsPlaying());
    // Another movie stops the playing one; a view going while it plays tells nobody.
    movie_->SetMovie(ThreeColours());
    EXPECT_EQ(ends_, (std::vector<std::string>{"stopped", "stopped"}));
    movie_->Play();
    movie_->RemoveFromSuperview();
    movie_.reset();
    Advance(1.0);
    EXPECT_EQ(ends_, (std::vector<std::string>{"stopped", "stopped"}));
}

TEST(MovieFileTest, AFileIsReadOrRefusedWhole)
{
    const std::string red = Png(Solid(0xFF, 0, 0)), green = Png(Solid(0, 0xFF, 0));
    std::string error;
    std::shared_ptr<Movie> movie = Movie::FromData(MovieFile(4, 4, 12, {red, green}), &error);
    ASSERT_NE(movie, nullptr) << error;
    EXPECT_EQ(movie->FrameCount(), 2u);
    EXPECT_EQ(movie->FramesPerSecond(), 12u);
    EXPECT_DOUBLE_EQ(movie->Seconds(), 2.0 / 12);

    const std::string good = MovieFile(4, 4, 12, {red, green});
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"no mark", "TMOX" + good.substr(4)},
        {"cut header", good.substr(0, 15)},
        {"version 2", MovieFile(4, 4, 12, {red}, 2)},
        {"zero width", MovieFile(0, 4, 12, {red})},
        {"too high", MovieFile(4, 4096, 12, {red})},
        {"rate 0", MovieFile(4, 4, 0, {red})},
        {"rate 61", MovieFile(4, 4, 61, {red})},
        {"no frames", MovieFile(4, 4, 12, {})},
        {"too many frames", MovieFile(4, 4, 12, {red}, 1, 5000)},
        {"count above the frames", MovieFile(4, 4, 12, {red}, 1, 2)},
        {"frame length past the end", good.substr(0, good.size() - 1)},
        {"bytes after the last frame", good + "x"},
        {"frame no PNG", MovieFile(4, 4, 12, {"not a png"})},
        {"frame of another size", MovieFile(4, 4, 12, {Png(Solid(1, 2, 3, 8))})},
        {"huge length", MovieFile(4, 4, 12, {}, 1, 1) + std::string("\xff\xff\xff\xff", 4)},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_EQ(Movie::FromData(c.bytes, &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    EXPECT_EQ(Movie::FromFrames({}, 4), nullptr);
    EXPECT_EQ(Movie::FromFrames({Solid(1, 1, 1), nullptr}, 4), nullptr);
    EXPECT_EQ(Movie::FromFrames({Solid(1, 1, 1)}, 0), nullptr);
}
