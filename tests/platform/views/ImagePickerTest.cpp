// The image picker over the device's picture folders: what each source
// offers (PNG files only, bounded, sorted), a tap or a test choosing a
// picture or cancelling, the edited picture; and the JPEG data of a picture.

#include "platform/views/Button.h"
#include "platform/views/Image.h"
#include "platform/views/ImagePickerController.h"
#include "platform/views/JpegData.h"
#include "platform/views/ViewLayer.h"

#include "platform/services/DeviceFolder.h"

#include "engine/core/files/TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<Image> Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> rgba;
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {r, g, b, 0xFF});
    return Image::FromRgba(width, height, rgba.data(), rgba.size());
}

void WritePng(const std::string& path, const std::shared_ptr<Image>& image)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(cairo_surface_write_to_png(image->Surface(), path.c_str()), CAIRO_STATUS_SUCCESS);
}

class Recorder : public ImagePickerControllerDelegate {
public:
    void ImagePickerDidFinishPicking(ImagePickerController&, const ImagePickerInfo& info) override
    {
        picked.push_back(info);
    }
    void ImagePickerDidCancel(ImagePickerController&) override { ++cancels; }
    std::vector<ImagePickerInfo> picked;
    int cancels = 0;
};

class ImagePickerTest : public ::testing::Test {
protected:
    ImagePickerTest() { DeviceFolder::Set(device_.Path().c_str()); }
    ~ImagePickerTest() override { DeviceFolder::Set(nullptr); }

    testsupport::ScratchFolder device_;
    Recorder recorder_;
};

}  // namespace

TEST_F(ImagePickerTest, EachSourceOffersThePngPicturesOfItsFolder)
{
    for (int source : {0, 1, 2})
        EXPECT_FALSE(ImagePickerController::IsSourceTypeAvailable(source)) << "no folders yet: " << source;
    WritePng(device_ / "Pictures/b-harbour.png", Solid(60, 40, 0x20, 0x60, 0xC0));
    WritePng(device_ / "Pictures/a-ridge.PNG", Solid(30, 30, 0xC0, 0x40, 0x20));
    device_.Write("Pictures/c-broken.png", {'n', 'o', 't'});                           // no PNG: left out
    device_.Write("Pictures/notes.txt", {'h', 'i'});                                   // not a picture
    std::filesystem::create_directories(device_ / "Pictures/d-folder.png");            // a folder
    std::filesystem::create_symlink("/dev/zero", device_ / "Pictures/e-endless.png");  // no regular file
    {
        std::ofstream huge(device_ / "Pictures/f-huge.png", std::ios::binary);
        huge.seekp(std::streamoff(ImagePickerController::kMaxPictureBytes) + 1);
        huge.put('x');
    }
    EXPECT_TRUE(ImagePickerController::IsSourceTypeAvailable(ImagePickerController::SOURCE_PHOTO_LIBRARY));
    EXPECT_TRUE(ImagePickerController::IsSourceTypeAvailable(ImagePickerController::SOURCE_SAVED_PHOTOS_ALBUM));
    EXPECT_FALSE(ImagePickerController::IsSourceTypeAvailable(ImagePickerController::SOURCE_CAMERA));
    EXPECT_FALSE(ImagePickerController::IsSourceTypeAvailable(7));
    EXPECT_EQ(ImagePickerController::AvailableMediaTypes(0), std::vector<std::string>{"public.image"});
    EXPECT_TRUE(ImagePickerController::AvailableMediaTypes(7).empty());

    auto picker = std::make_shared<ImagePickerController>(ImagePickerController::SOURCE_PHOTO_LIBRARY);
    EXPECT_EQ(picker->PictureNames(), (std::vector<std::string>{"a-ridge.PNG", "b-harbour.png"}));

    // Media types without images offer nothing.
    auto videos = std::make_shared<ImagePickerController>(ImagePickerController::SOURCE_PHOTO_LIBRARY);
    videos->SetMediaTypes({"public.movie"});
    EXPECT_TRUE(videos->PictureNames().empty());

    // Only the first kMaxPictures are offered.
    for (size_t i = 0; i < ImagePickerController::kMaxPictures + 3; ++i)
        WritePng(device_ / ("Camera/shot" + std::to_string(100 + i) + ".png"), Solid(4, 4, 1, 2, 3));
    auto camera = std::make_shared<ImagePickerController>(ImagePickerController::SOURCE_CAMERA);
    EXPECT_EQ(camera->PictureNames().size(), ImagePickerController::kMaxPictures);
    EXPECT_EQ(camera->PictureNames().front(), "shot100.png");
}

TEST_F(ImagePickerTest, ATapOnAPicturePicksItAndCancelCancels)
{
    WritePng(device_ / "Pictures/a.png", Solid(60, 40, 0x20, 0x60, 0xC0));
    WritePng(device_ / "Pictures/b.png", Solid(30, 30, 0xC0, 0x40, 0x20));
    auto picker = std::make_shared<ImagePickerController>(ImagePickerController::SOURCE_PHOTO_LIBRARY);
    picker->SetDelegate(&recorder_);
    picker->SetAllowsEditing(true);
    ViewLayer layer(320, 480, 1.0f);
    layer.Root().AddSubview(picker->GetView());
    layer.Render();

    // The second picture is the second square of the first row (4 + 77 + 4 points in).
    ASSERT_NE(picker->PictureButton(1), nullptr);
    EXPECT_EQ(picker->PictureButton(2), nullptr);
    const Rect second = picker->PictureButton(1)->Frame();
    const float x = second.x + second.width / 2, y = second.y + second.height / 2;
    layer.TouchBegan(x / 320, y / 480, 1);
    layer.TouchEnded(x / 320, y / 480, 1);
    ASSERT_EQ(recorder_.picked.size(), 1u);
    EXPECT_EQ(recorder_.picked[0].name, "b.png");
    EXPECT_EQ(recorder_.picked[0].original->GetSize().width, 30.0f);

    // The edited picture of a 60 x 40 one is its centred 40 x 40 square.
    EXPECT_TRUE(picker->Pick(0));
    ASSERT_EQ(recorder_.picked.size(), 2u);
    ASSERT_NE(recorder_.picked[1].edited, nullptr);
    EXPECT_EQ(recorder_.picked[1].edited->GetSize().width, 40.0f);
    EXPECT_EQ(recorder_.picked[1].edited->GetSize().height, 40.0f);
    EXPECT_FALSE(picker->Pick(2));  // no such picture: nothing told
    EXPECT_EQ(recorder_.picked.size(), 2u);

    const Point cancel = picker->CancelButton().ConvertToLayer({5, 5});
    layer.TouchBegan(cancel.x / 320, cancel.y / 480, 2);
    layer.TouchEnded(cancel.x / 320, cancel.y / 480, 2);
    EXPECT_EQ(recorder_.cancels, 1);

    // Without editing there is no edited picture.
    auto plain = std::make_shared<ImagePickerController>(ImagePickerController::SOURCE_PHOTO_LIBRARY);
    plain->SetDelegate(&recorder_);
    EXPECT_TRUE(plain->Pick(0));
    EXPECT_EQ(recorder_.picked.back().edited, nullptr);
}

TEST(JpegDataTest, APictureBecomesABaselineJfifFileOfItsSize)
{
    // A 114 x 114 picture (blocks past the edge repeat it), left half red, right half blue.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 114; ++y)
        for (int x = 0; x < 114; ++x)
            rgba.insert(rgba.end(), {uint8_t(x < 57 ? 0xE0 : 0x20), 0x30, uint8_t(x < 57 ? 0x20 : 0xE0), 0xFF});
    const std::shared_ptr<Image> picture = Image::FromRgba(114, 114, rgba.data(), rgba.size());
    const std::string jpeg = JpegDataOfImage(*picture, 0.8f);
    ASSERT_GT(jpeg.size(), 200u);
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    EXPECT_EQ(jpeg.substr(6, 5), std::string("JFIF\0", 5));
    // The frame header: 8 bits, 114 x 114, three components.
    const size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    EXPECT_EQ(jpeg.substr(frame + 4, 6), std::string("\x08\x00\x72\x00\x72\x03", 6));
    // In the entropy-coded data every 0xFF byte is followed by a stuffed 0.
    const size_t scan = jpeg.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    for (size_t i = scan + 14; i + 2 < jpeg.size(); ++i) {
        if (uint8_t(jpeg[i]) == 0xFF) {
            EXPECT_EQ(jpeg[i + 1], '\0') << "at " << i;
        }
    }
    // A better quality keeps more: a larger file; the quality is clamped.
    EXPECT_GT(JpegDataOfImage(*picture, 1.0f).size(), JpegDataOfImage(*picture, 0.1f).size());
    EXPECT_EQ(JpegDataOfImage(*picture, 7.0f), JpegDataOfImage(*picture, 1.0f));
}
