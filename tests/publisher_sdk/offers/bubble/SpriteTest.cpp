/*
 * Draws sprites through a real OpenGL ES 2 context without a window and checks the pixels that
 * come back, along with the texture cache, uniform and sprite array behaviour behind them. The
 * fixture writes small theme images, a test loads one into a sprite and places it with a matrix,
 * and DrawFrame clears, draws, presents and copies the frame. Geometry is chosen so that expected
 * pixels can be worked out by hand. Scene coordinates count y upwards while frame rows count from
 * the top, so the two run in opposite directions.
 */
#include "BubbleTestSupport.h"

#include "publisher_sdk/offers/bubble/OpenGLView.h"
#include "publisher_sdk/offers/bubble/Sprite.h"

#include "platform/gl/FrameImage.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using bubbletest::GLFixture;
using testsupport::ConsoleCapture;

// Red is the lowest byte and alpha the highest, so 0xFF0000FF is opaque red and 0xFFFF0000 opaque
// blue.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF;
constexpr uint32_t kClear = 0xFF000000;

// Channels of a 0xAABBGGRR pixel, each within 3 of the expected one.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        // Converted to int before subtracting, since an unsigned difference would wrap when actual
        // is the smaller.
        const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 3) {
            char text[64];
            std::snprintf(text, sizeof(text), "0x%08x is not near 0x%08x", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

class SpriteTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test draws without a
        // context.
        ASSERT_TRUE(gl_.LastError().empty()) << "no headless GL ES 2 context: " << gl_.LastError();
        // A 4 x 4 picture: red, green over blue, white (top row first).
        std::vector<uint32_t> quadrants(16);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                quadrants[size_t(y * 4 + x)] = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
        gl_.WriteImage("quadrants.png", 4, 4, quadrants);
        // One white pixel at alpha 0x80 with its colour still at full 0xFF, that is, not yet
        // multiplied by alpha.
        gl_.WriteImage("half.png", 1, 1, {0x80FFFFFF});
    }

    // Clears to opaque black, draws the sprite in a 0..64 scene (y up) and reads the frame back.
    FrameImage DrawFrame(Sprite& sprite, bool blend)
    {
        gl_.View().BindFramebuffer();
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (blend) {
            glEnable(GL_BLEND);
            // The source factor of one expects colours already multiplied by their alpha. With
            // blending off the sprite's values replace the black background, so its own alpha can
            // be read back as well.
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        const Matrix4 projection = Matrix4::Orthographic(0, kSize, 0, kSize);
        sprite.Draw(projection.Data(), true);
        EXPECT_TRUE(gl_.View().Present());
        FrameImage frame;
        EXPECT_TRUE(gl_.View().CopyPresentedFrame(frame));
        return frame;
    }

    GLFixture gl_{kSize, kSize};
};

TEST_F(SpriteTest, ThemeImageDrawsUprightWhereTheMatrixPutsIt)
{
    std::unique_ptr<Sprite> sprite = Sprite::WithImageFile("quadrants", "quadrants.png");
    ASSERT_TRUE(sprite);
    ASSERT_TRUE(sprite->GetTexture() && sprite->GetTexture()->IsReady());
    EXPECT_EQ(sprite->GetTexture()->Width(), 4u);
    // Centre (32, 32), half-size 16: the quad covers 16..48 on both axes.
    sprite->SetMatrix(Matrix4::TranslateScaleRotate({32, 32}, {16, 16}, 0.0f));
    const FrameImage frame = DrawFrame(*sprite, false);
    // Frame rows count from the top; the scene's y axis points up.
    const struct {
        int x, y;
        uint32_t colour;
    } probes[] = {
        {18, 18, kRed}, {45, 18, kGreen}, {18, 45, kBlue},  {45, 45, kWhite},  // the sprite's corners
        {8, 8, kClear}, {56, 56, kClear}, {32, 10, kClear}, {10, 32, kClear},  // around it
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(testing::Message() << "pixel " << probe.x << "," << probe.y);
        EXPECT_TRUE(Near(frame.GetPixel(probe.x, probe.y), probe.colour));
    }
    // The centre: all four quadrants meet there, blended by the linear filter.
    const uint32_t centre = frame.GetPixel(32, 32);
    // Red is present in two of the four quadrants, and so is blue, so an even mix gives about 0x7F
    // for each, well above the 0x40 limit.
    EXPECT_GT(centre & 0xFF, 0x40u);
    EXPECT_GT((centre >> 16) & 0xFF, 0x40u);

    // Turned a quarter counter-clockwise: the red top-left corner goes to the bottom-left.
    sprite->SetMatrix(Matrix4::TranslateScaleRotate({32, 32}, {16, 16}, 1.5707964f));
    const FrameImage turned = DrawFrame(*sprite, false);
    // Row 45 is near the bottom of the frame, so this is the lower left corner. Green moves from
    // the top right to the top left in the same turn.
    EXPECT_TRUE(Near(turned.GetPixel(18, 45), kRed));
    EXPECT_TRUE(Near(turned.GetPixel(18, 18), kGreen));
    sprite->Shutdown();
    sprite->Shutdown();  // a second shutdown is harmless
}

TEST_F(SpriteTest, AlphaMultiplierScalesAllFourComponents)
{
    std::unique_ptr<Sprite> sprite = Sprite::WithImageFile("quadrants", "quadrants.png");
    ASSERT_TRUE(sprite);
    sprite->SetMatrix(Matrix4::TranslateScaleRotate({32, 32}, {16, 16}, 0.0f));
    sprite->SetAlphaMultiplier(0.5f);
    const FrameImage frame = DrawFrame(*sprite, false);
    // Alpha drops together with the colour: red 255 and alpha 255 both become about 0x80. Blending
    // stays off because over the opaque background alpha would come back as 0xFF.
    EXPECT_TRUE(Near(frame.GetPixel(18, 18), 0x80000080u)) << "premultiplied half red";
    EXPECT_TRUE(Near(frame.GetPixel(45, 45), 0x80808080u));
}

TEST_F(SpriteTest, ThemeImagesAreUploadedPremultiplied)
{
    std::unique_ptr<Sprite> sprite = Sprite::WithImageFile("half", "half.png");
    ASSERT_TRUE(sprite);
    sprite->SetMatrix(Matrix4::TranslateScaleRotate({32, 32}, {16, 16}, 0.0f));
    const FrameImage frame = DrawFrame(*sprite, true);
    // Half-transparent white over black: 0x80 of white, whatever the layer underneath.
    EXPECT_TRUE(Near(frame.GetPixel(32, 32), 0xFF808080u));
}

TEST_F(SpriteTest, TexturesAreSharedByIdentifierNotByImage)
{
    std::unique_ptr<Sprite> first = Sprite::WithImageFile("icon", "quadrants.png");
    std::unique_ptr<Sprite> second = Sprite::WithImageFile("icon", "half.png");
    std::unique_ptr<Sprite> other = Sprite::WithImageFile("other", "half.png");
    ASSERT_TRUE(first && second && other);
    // The second request finds the identifier in the cache and half.png is not used, so callers
    // must give different images different identifiers.
    EXPECT_EQ(first->GetTexture(), second->GetTexture());
    EXPECT_NE(first->GetTexture(), other->GetTexture());
    EXPECT_EQ(first->GetShaderProgram(), other->GetShaderProgram()) << "one built-in program for all";
    second->SetMatrix(Matrix4::TranslateScaleRotate({32, 32}, {16, 16}, 0.0f));
    EXPECT_TRUE(Near(DrawFrame(*second, false).GetPixel(18, 18), kRed)) << "the first image shows";
}

TEST_F(SpriteTest, MissingOrUnsafeImagesGiveAReadyInvalidTexture)
{
    EXPECT_FALSE(Sprite::WithImageFile("", "quadrants.png"));
    EXPECT_FALSE(Sprite::WithImageFile("id", ""));
    gl_.WriteThemeFile("secret.png", "");
    for (const char* name : {"missing.png", "../secret.png", "missing"}) {
        SCOPED_TRACE(name);
        ConsoleCapture console;
        // Each case has its own identifier, otherwise a cached texture could answer for it. The
        // capture is already running here because the message is expected while the sprite is
        // being made.
        std::unique_ptr<Sprite> sprite = Sprite::WithImageFile(std::string("id-") + name, name);
        ASSERT_TRUE(sprite);
        ASSERT_TRUE(sprite->GetTexture());
        // Ready does not mean there is a picture: a failed load still gives a sprite whose texture
        // is ready, and only the invalid name tells it apart.
        EXPECT_TRUE(sprite->GetTexture()->IsReady());
        EXPECT_EQ(sprite->GetTexture()->Name(), Texture::kInvalidName);
        EXPECT_TRUE(console.Contains("Failed to create sprite context for image"));
    }
}

TEST(TextureNamesTest, ImageNamesSplitIntoResourceAndType)
{
    const struct {
        const char* name;
        const char* resource;
        const char* type;
    } cases[] = {{"bubble_bg.png", "bubble_bg", "png"}, {"badge", "badge", "png"}, {"a.b.png", "a", "b"}};
    for (const auto& c : cases) {
        const auto [resource, type] = Texture::SplitImageName(c.name);
        EXPECT_EQ(resource, c.resource) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    const uint8_t pixel[4] = {0xFF, 0x80, 0x10, 0xC0};
    // Keeps the top four bits of each channel, red first: FF, 80, 10, C0 become F, 8, 1, C.
    EXPECT_EQ(Texture::Reduce4444(pixel), 0xF81C);
}

TEST_F(SpriteTest, ReducedTexturesStillDrawTheirColours)
{
    // Switched on before the sprite is made, since the image is loaded by WithImageFile below.
    TextureManager::SharedInstance().ParseProperties({{"runtimeTextureReductionEnabled", 1}});
    EXPECT_TRUE(TextureManager::SharedInstance().RuntimeTextureReductionEnabled());
    TextureManager::SharedInstance().ParseProperties({{"runtimeTextureReductionEnabled", "no"}});
    EXPECT_TRUE(TextureManager::SharedInstance().RuntimeTextureReductionEnabled()) << "a non-number changes nothing";
    std::unique_ptr<Sprite> sprite = Sprite::WithImageFile("reduced", "quadrants.png");
    ASSERT_TRUE(sprite);
    sprite->SetMatrix(Matrix4::TranslateScaleRotate({32, 32}, {16, 16}, 0.0f));
    const FrameImage frame = DrawFrame(*sprite, false);
    // Red and white use only the channel values 0x00 and 0xFF, which survive four bits exactly, so
    // the usual tolerance still holds.
    EXPECT_TRUE(Near(frame.GetPixel(18, 18), kRed));
    EXPECT_TRUE(Near(frame.GetPixel(45, 45), kWhite));
    // Also keeps the setting from carrying over into later tests through the shared cache.
    TextureManager::ReleaseInstance();
    EXPECT_FALSE(TextureManager::SharedInstance().RuntimeTextureReductionEnabled()) << "a fresh cache starts off";
}

TEST_F(SpriteTest, FloatUniformsAreSentOnlyWhenTheyMove)
{
    std::unique_ptr<Sprite> sprite = Sprite::WithImageFile("quadrants", "quadrants.png");
    ASSERT_TRUE(sprite);
    ShaderProgram& program = *sprite->GetShaderProgram();
    // In OpenGL ES 2 a uniform goes to the program in use, so this has to come before the values
    // are set.
    program.Use();
    const uint32_t before = program.UniformSendCount();
    program.SetUniformFloat(0.5f, "alphaMultiplier");
    program.SetUniformFloat(0.5005f, "alphaMultiplier");
    // Two calls but one send: 0.5005 is only 0.0005 from the value already sent and is skipped,
    // while the later step of 0.1 to 0.6 goes out.
    EXPECT_EQ(program.UniformSendCount(), before + 1);
    program.SetUniformFloat(0.6f, "alphaMultiplier");
    EXPECT_EQ(program.UniformSendCount(), before + 2);
    ConsoleCapture console;
    program.SetUniformFloat(0.7f, "notDeclared");
    // A uniform the program does not have is reported on the console and not counted as sent.
    EXPECT_EQ(program.UniformSendCount(), before + 2);
    EXPECT_TRUE(console.Contains("Failed to get shader uniform"));
}

TEST_F(SpriteTest, SpriteArrayAttachesAndDetachesByIndex)
{
    auto image = std::make_shared<TextureImage>();
    image->width = image->height = 1;
    image->rgba = {255, 0, 0, 255};
    image->premultiplied = true;
    std::unique_ptr<SpriteArray> array = SpriteArray::WithImages("icon", {image, image, image});
    ASSERT_TRUE(array);
    EXPECT_FALSE(SpriteArray::WithImages("icon", {}));
    // Three images are available but only one sprite is attached at the start.
    EXPECT_EQ(array->SpriteCount(), 1u);
    EXPECT_EQ(array->ImageCount(), 3u);
    // Valid image indices are 0 to 2, so 3 is ignored and the count stays at 1.
    array->AttachSpriteFromImagesWithIndex(3, 1.0f);
    EXPECT_EQ(array->SpriteCount(), 1u);
    array->AttachSpriteFromImagesWithIndex(2, 0.25f);
    ASSERT_EQ(array->SpriteCount(), 2u);
    // Image and sprite indices differ: image 2 was attached second, so its sprite is at index 1.
    EXPECT_FLOAT_EQ(array->SpriteObjectAtIndex(1)->AlphaMultiplier(), 0.25f);
    EXPECT_TRUE(TextureManager::TextureForKey("icon2")) << "cached under the identifier and index";
    {
        ConsoleCapture console;
        EXPECT_EQ(array->SpriteObjectAtIndex(2), nullptr);
        EXPECT_TRUE(console.Contains("index out of bounds"));
    }
    array->DetachSpriteAtIndex(5);
    // Removes the sprite the array started with; the one at 0.25 is left. The detach at 5 before
    // it is out of range and does nothing.
    array->DetachSpriteAtIndex(0);
    EXPECT_EQ(array->SpriteCount(), 1u);
    // The array's own multiplier is separate from those of its sprites, so it stays at 1 although
    // the remaining sprite has 0.25.
    EXPECT_FLOAT_EQ(array->AlphaMultiplier(), 1.0f);
    array->Shutdown();
    EXPECT_EQ(array->SpriteCount(), 0u);
}

TEST_F(SpriteTest, TextSpritesDrawTheirInk)
{
    std::unique_ptr<Sprite> sprite =
        Sprite::WithString("label", "WWWW", 64, 32, 1, std::nullopt, 28.0f, BubbleColour{1, 1, 1, 1}, std::nullopt);
    ASSERT_TRUE(sprite);
    EXPECT_FALSE(Sprite::WithString("label2", "", 64, 32, 1, std::nullopt, 28.0f, std::nullopt, std::nullopt));
    // Half-sizes 32 and 16 show the 64 x 32 label at one texel per pixel, covering the full width
    // and rows 16 to 47, which are the rows counted below.
    sprite->SetMatrix(Matrix4::TranslateScaleRotate({32, 32}, {32, 16}, 0.0f));
    const FrameImage frame = DrawFrame(*sprite, true);
    int lit = 0;
    for (int y = 16; y < 48; ++y)
        for (int x = 0; x < kSize; ++x)
            lit += (frame.GetPixel(x, y) & 0xFF) > 0x80 ? 1 : 0;
    // A low limit out of 64 x 32 = 2048 pixels, because the exact glyph shapes depend on the font.
    EXPECT_GT(lit, 40) << "white glyphs on the black frame";
    EXPECT_EQ(frame.GetPixel(32, 4) & 0xFFFFFF, 0u) << "nothing outside the label";
}

}  // namespace
