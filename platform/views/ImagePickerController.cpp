/*
 * Shows the PNG files of a device folder as a grid of square buttons and reports the picked
 * picture, or a cancel, to the delegate. ReadPictures fills the list once, at the first call that
 * needs it, and LoadView builds the grid from it. pictures_, names_ and buttons_ share one order,
 * so a button's index is also its picture's index. Neither Pick nor Cancel takes the picker off
 * the screen; they only call the delegate.
 */
#include "platform/views/ImagePickerController.h"

#include "platform/views/Button.h"
#include "platform/views/Image.h"
#include "platform/views/Label.h"
#include "platform/views/View.h"

#include "platform/services/DeviceFolder.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr float kBarHeight = 44.0f;
constexpr float kGap = 4.0f;
constexpr int kColumns = 4;

bool IsPngName(const std::string& name)
{
    // Five characters mean at least one before the ending: "a.png" and "A.PNG" pass, ".png" does
    // not.
    if (name.size() < 5 || name[0] == '.')
        return false;
    std::string ending = name.substr(name.size() - 4);
    // The unsigned char matters: tolower is undefined for negative values, which a plain char may
    // hold for non-ASCII bytes.
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ending == ".png";
}

}  // namespace

std::shared_ptr<Image> CentredSquareOfImage(const std::shared_ptr<Image>& image)
{
    if (!image)
        return nullptr;
    const Size size = image->GetSize();
    // A square picture is returned as the same object, not as a copy.
    if (size.width == size.height)
        return image;
    const float side = std::min(size.width, size.height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(side), int(side));
    cairo_t* cr = cairo_create(surface);
    // Shifts the picture so that its middle lands on the square: 100 x 60 gives a side of 60 and
    // an offset of -20, which cuts 20 columns on each side.
    cairo_set_source_surface(cr, image->Surface(), -(size.width - side) / 2, -(size.height - side) / 2);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::shared_ptr<Image> square = Image::FromSurface(surface);
    cairo_surface_destroy(surface);
    return square;
}

// Both photo sources read the same folder. An unknown type gives an empty string, which the
// callers take as no source.
std::string ImagePickerController::FolderOfSource(int sourceType)
{
    switch (sourceType) {
    case SOURCE_PHOTO_LIBRARY:
    case SOURCE_SAVED_PHOTOS_ALBUM: return DeviceFolder::SubFolder("Pictures");
    case SOURCE_CAMERA: return DeviceFolder::SubFolder("Camera");
    default: return std::string();
    }
}

bool ImagePickerController::IsSourceTypeAvailable(int sourceType)
{
    const std::string folder = FolderOfSource(sourceType);
    if (folder.empty())
        return false;
    std::error_code error;
    // The error_code forms do not throw, so a missing folder just ends the loop and the answer is
    // false. Only the name and the file type are looked at; no picture is decoded.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (IsPngName(it->path().filename().string()) && it->is_regular_file(error))
            return true;
    return false;
}

std::vector<std::string> ImagePickerController::AvailableMediaTypes(int sourceType)
{
    // Depends on the source type alone, not on whether its folder holds pictures.
    if (FolderOfSource(sourceType).empty())
        return {};
    return {"public.image"};
}

ImagePickerController::ImagePickerController(int sourceType) : sourceType_(sourceType)
{
}

ImagePickerController::~ImagePickerController() = default;

void ImagePickerController::ReadPictures()
{
    if (read_)
        return;
    // Set before the early returns, so an empty result is remembered too. Media types changed or
    // files added after this point have no effect on this picker.
    read_ = true;
    if (std::find(mediaTypes_.begin(), mediaTypes_.end(), "public.image") == mediaTypes_.end())
        return;
    const std::string folder = FolderOfSource(sourceType_);
    if (folder.empty())
        return;
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // A separate error per file: one that cannot be examined is skipped, while an error of the
        // iterator ends the scan.
        std::error_code fileError;
        const std::string name = it->path().filename().string();
        if (!IsPngName(name) || !it->is_regular_file(fileError) || it->file_size(fileError) > kMaxPictureBytes ||
            fileError)
            continue;
        names.push_back(name);
    }
    // Directory order is unspecified. Sorting by bytes makes it repeatable and puts "B.png" before
    // "a.png".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // The limit counts decoded pictures, so a file that fails to decode uses up no place.
        if (pictures_.size() == kMaxPictures)
            break;
        if (std::shared_ptr<Image> image = Image::FromPngFile(folder + "/" + name))
            pictures_.push_back({name, std::move(image)});
    }
    // Names are copied only now, so names_ lists just the pictures that could be decoded.
    for (const Picture& picture : pictures_)
        names_.push_back(picture.name);
}

const std::vector<std::string>& ImagePickerController::PictureNames()
{
    ReadPictures();
    return names_;
}

void ImagePickerController::LoadView()
{
    ReadPictures();
    auto panel = std::make_shared<View>(Rect{0, 0, kPanelWidth, kPanelHeight});
    panel->SetBackgroundColor(Color::Rgba(0.949f, 0.949f, 0.957f));
    panel->SetUserInteractionEnabled(true);
    panel->SetClipsToBounds(true);
    auto bar = std::make_shared<View>(Rect{0, 0, kPanelWidth, kBarHeight});
    bar->SetBackgroundColor(Color::Rgba(0.188f, 0.22f, 0.282f));
    bar->SetAutoresizingMask(View::AUTORESIZE_FLEXIBLE_WIDTH);
    panel->AddSubview(bar);
    auto title = std::make_shared<Label>(Rect{70, 0, kPanelWidth - 140, kBarHeight});
    title->SetText(sourceType_ == SOURCE_CAMERA ? "Camera" : "Photos");
    title->SetTextColor(Color::White(1.0f));
    title->SetTextAlignment(TEXT_ALIGN_CENTER);
    bar->AddSubview(title);
    cancelButton_ = std::make_shared<Button>(Rect{kPanelWidth - 72, 7, 66, 30});
    cancelButton_->SetTitle("Cancel", Control::STATE_NORMAL);
    cancelButton_->SetTitleColor(Color::White(1.0f), Control::STATE_NORMAL);
    cancelButton_->SetBackgroundColor(Color::Rgba(0.314f, 0.353f, 0.439f));
    // A plain this, because the picker holds the button: a shared pointer in the action would keep
    // both alive for good.
    cancelButton_->AddAction(Control::EVENT_TOUCH_UP_INSIDE, [this](Control&) { Cancel(); });
    bar->AddSubview(cancelButton_);
    // Four columns need five gaps, counting both outer edges: a panel 320 wide would give (320 -
    // 20) / 4 = 75.
    const float side = (kPanelWidth - kGap * (kColumns + 1)) / kColumns;
    for (size_t i = 0; i < pictures_.size(); ++i) {
        // Fills row by row: index 5 goes to column 1 of row 1, one side and one gap in from the
        // first column and down from the first row.
        const float x = kGap + float(i % kColumns) * (side + kGap);
        const float y = kBarHeight + kGap + float(i / kColumns) * (side + kGap);
        auto button = std::make_shared<Button>(Rect{x, y, side, side});
        button->SetBackgroundImage(CentredSquareOfImage(pictures_[i].image), Control::STATE_NORMAL);
        button->AddAction(Control::EVENT_TOUCH_UP_INSIDE, [this, i](Control&) { Pick(i); });
        panel->AddSubview(button);
        buttons_.push_back(std::move(button));
    }
    if (pictures_.empty()) {
        auto none = std::make_shared<Label>(Rect{0, kBarHeight + 20, kPanelWidth, 30});
        none->SetText("No pictures");
        none->SetTextColor(Color::Rgba(0.376f, 0.376f, 0.376f));
        none->SetTextAlignment(TEXT_ALIGN_CENTER);
        panel->AddSubview(none);
    }
    SetView(panel);
}

Button* ImagePickerController::PictureButton(size_t index)
{
    // The view must exist first, as LoadView is what fills buttons_; an index past the end gives
    // null.
    GetView();
    return index < buttons_.size() ? buttons_[index].get() : nullptr;
}

Button& ImagePickerController::CancelButton()
{
    GetView();
    return *cancelButton_;
}

bool ImagePickerController::Pick(size_t index)
{
    // Reads the pictures itself, so a pick by index also works before the view is built.
    ReadPictures();
    if (index >= pictures_.size())
        return false;
    ImagePickerInfo info{pictures_[index].name, pictures_[index].image, nullptr};
    // Without editing, edited stays null. With it, a picture that is already square appears as the
    // same object in both fields.
    if (allowsEditing_)
        info.edited = CentredSquareOfImage(info.original);
    // The delegate may let the picker go: it stays alive until the call returns.
    const std::shared_ptr<ViewController> hold = shared_from_this();
    if (delegate_)
        delegate_->ImagePickerDidFinishPicking(*this, info);
    // True means the index was valid, even when no delegate is set to hear of it.
    return true;
}

void ImagePickerController::Cancel()
{
    // Keeps the picker alive through the call, as the delegate may release it on cancel.
    const std::shared_ptr<ViewController> hold = shared_from_this();
    if (delegate_)
        delegate_->ImagePickerDidCancel(*this);
}
