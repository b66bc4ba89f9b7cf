#pragma once
// ImagePickerController: the platform's image picker. Its pictures are the
// PNG files of a folder of the device (DeviceFolder.h), sorted by name:
//
//   <device>/Pictures/   the photo library and the saved photos album
//   <device>/Camera/     what the camera takes (each picture one shot)
//
// A source is available when its folder holds at least one such picture.
// At most kMaxPictures are offered, each a regular file of at most
// kMaxPictureBytes that decodes as PNG; the others are left out.
//
// The view is a panel with the source's title, a Cancel button and the
// pictures as a grid of square buttons, four to a row: a tap on a picture
// picks it, Cancel cancels (so a scripted tap chooses, as a player does),
// and a test may call Pick or Cancel. The delegate hears once per choice:
// the picture picked (the original, and with editing allowed the edited
// one, the centred square the editor proposes) or the cancel. Only
// "public.image" media are offered.
//
// Main thread.

#include "platform/views/Geometry.h"
#include "platform/views/ViewController.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class Button;
class Image;
class ImagePickerController;

struct ImagePickerInfo {
    std::string name;  // the picture's file name
    std::shared_ptr<Image> original;
    std::shared_ptr<Image> edited;  // null unless editing is allowed
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void ImagePickerDidFinishPicking(ImagePickerController& picker, const ImagePickerInfo& info) = 0;
    virtual void ImagePickerDidCancel(ImagePickerController& picker) = 0;
};

class ImagePickerController : public ViewController {
public:
    enum SourceType : int { SOURCE_PHOTO_LIBRARY = 0, SOURCE_CAMERA = 1, SOURCE_SAVED_PHOTOS_ALBUM = 2 };
    static constexpr size_t kMaxPictures = 20;
    static constexpr size_t kMaxPictureBytes = 8 * 1024 * 1024;
    static constexpr float kPanelWidth = 320.0f;
    static constexpr float kPanelHeight = 400.0f;

    // The folder of a source ("" for an unknown source).
    static std::string FolderOfSource(int sourceType);
    static bool IsSourceTypeAvailable(int sourceType);
    // The media types a source offers: "public.image" for every known source.
    static std::vector<std::string> AvailableMediaTypes(int sourceType);

    explicit ImagePickerController(int sourceType);
    ~ImagePickerController() override;

    void SetDelegate(ImagePickerControllerDelegate* delegate) { delegate_ = delegate; }
    void SetAllowsEditing(bool allows) { allowsEditing_ = allows; }
    void SetMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    int SourceType() const { return sourceType_; }

    // The pictures offered (their file names), read from the folder when the view loads.
    const std::vector<std::string>& PictureNames();
    // The button of picture index (null past the end); the view is loaded.
    Button* PictureButton(size_t index);
    Button& CancelButton();
    // The player's choices: false when index names no picture (nothing is told).
    bool Pick(size_t index);
    void Cancel();

protected:
    void LoadView() override;

private:
    struct Picture {
        std::string name;
        std::shared_ptr<Image> image;
    };
    void ReadPictures();

    int sourceType_;
    ImagePickerControllerDelegate* delegate_ = nullptr;
    bool allowsEditing_ = false;
    std::vector<std::string> mediaTypes_{"public.image"};
    bool read_ = false;
    std::vector<Picture> pictures_;
    std::vector<std::string> names_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::shared_ptr<Button> cancelButton_;
};

// The centred square of an image (the image itself when square; null for null).
std::shared_ptr<Image> CentredSquareOfImage(const std::shared_ptr<Image>& image);
