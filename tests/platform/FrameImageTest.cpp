/*
 * Fills images from raw rows and from PNG files and compares them pixel by pixel. GetPixel packs a
 * pixel into 32 bits with red in the lowest byte and alpha in the highest, and row 0 is the top.
 * PNG files go to the temporary folder and are removed by the test that wrote them.
 */
#include "platform/gl/FrameImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string TempPath(const char* name)
{
    // The process id keeps test runs going on at the same time off each other's files.
    return (std::filesystem::temp_directory_path() /
            (std::string("tessary_frameimage_") + std::to_string(getpid()) + "_" + name))
        .string();
}

TEST(FrameImageTest, RowsReadBottomUpAreStoredTopRowFirst)
{
    // Two rows of one pixel: GL hands the bottom row (red) first.
    const uint8_t rows[] = {255, 0, 0, 255, 0, 0, 255, 255};
    FrameImage image;
    image.SetFromBottomUpRows(1, 2, rows);
    EXPECT_EQ(image.GetPixel(0, 0), 0xFFFF0000u);  // top: blue
    EXPECT_EQ(image.GetPixel(0, 1), 0xFF0000FFu);  // bottom: red
    EXPECT_EQ(image.GetPixel(1, 0), 0u);           // outside
}

TEST(FrameImageTest, PngRoundTripKeepsEveryPixel)
{
    FrameImage image(5, 3);
    // 17 is odd, so the 60 bytes all differ modulo 256, and alpha varies along with the colours.
    for (int i = 0; i < 5 * 3 * 4; ++i)
        image.Pixels()[i] = uint8_t(i * 17 + 3);
    const std::string path = TempPath("roundtrip.png");
    ASSERT_TRUE(image.SavePNG(path.c_str()));
    FrameImage loaded;
    ASSERT_TRUE(loaded.LoadPNG(path.c_str()));
    std::remove(path.c_str());
    ASSERT_EQ(loaded.GetWidth(), 5);
    ASSERT_EQ(loaded.GetHeight(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(loaded.GetPixel(x, y), image.GetPixel(x, y)) << x << "," << y;
}

TEST(FrameImageTest, RejectsMissingAndTruncatedFiles)
{
    FrameImage image(4, 4);
    const std::string path = TempPath("truncated.png");
    ASSERT_TRUE(image.SavePNG(path.c_str()));
    // 40 bytes hold the 8-byte signature, the 25-byte header chunk and 7 bytes of what follows.
    std::filesystem::resize_file(path, 40);  // header survives, image data does not
    FrameImage loaded;
    EXPECT_FALSE(loaded.LoadPNG(path.c_str()));
    EXPECT_TRUE(loaded.IsEmpty());
    std::remove(path.c_str());
    EXPECT_FALSE(loaded.LoadPNG(path.c_str()));
    EXPECT_FALSE(FrameImage().SavePNG(path.c_str()));
}

}  // namespace
