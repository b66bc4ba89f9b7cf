#pragma once
// LMShellImagePicker: the image picking of the pull tab and the embedded
// view. On a tablet the platform's picker opens in a popover (LMPadPopover)
// over the shell's view, its arrow 270 points inside the row's rectangle;
// elsewhere an underlay (LMImagePickerUnderlay) covering the screen's bounds
// on the top window presents it. A picked image (the edited one, else the
// original) is posted to the upload address the link named
// (LMNavControllerBase::QueueImagePost) and its answer page handed to the
// shell to push; on a tablet the popover closes first. A cancel closes the
// popover; elsewhere the underlay dismisses the picker at once and goes 2
// seconds later, the table's selection cleared then.
//
// Main thread.

#include "publisher_sdk/screens/LMImagePickerUnderlay.h"
#include "publisher_sdk/screens/LMPadPopover.h"

#include "platform/views/ImagePickerController.h"

#include <functional>
#include <memory>
#include <string>

class Image;
class LMUIDescription;
class View;

class LMShellImagePicker : private LMImagePickerDelegate, private ImagePickerControllerDelegate {
public:
    struct Host {
        // The shell's view (the tablet's popover goes on it).
        std::function<View*()> shellView;
        // Pushes the posted image's answer page (no tab, animation 0, no stack push).
        std::function<void(const std::shared_ptr<LMUIDescription>&)> pushPosted;
        std::function<void()> clearSelection;
    };

    explicit LMShellImagePicker(Host host);
    ~LMShellImagePicker() override;

    // type: 0 photo library, 1 camera, 2 saved photos album; rect in view (or the shell's view without one).
    void InitiateImagePickerWithType(int type, const std::string& url, const Rect& rect, View* view);
    // Dismisses the tablet's picker popover and drops it.
    void CloseImagePicker();
    void DoImagePickerWithImage(const std::shared_ptr<Image>& image);

    const std::string& PendingUrlString() const { return pendingUrlString_; }
    int PendingImagePickerType() const { return pendingImagePickerType_; }
    // The picker shown (popover or underlay); null when none.
    ImagePickerController* ShownPicker() const;
    LMPadPopover* ImagePickerPopover() const { return imagePickerPopover_.get(); }
    LMImagePickerUnderlay* Underlay() const { return imagePickerUnderlay_.get(); }

private:
    // LMImagePickerDelegate (the underlay)
    void ImagePickerControllerDidFinishPicking(const ImagePickerInfo& info) override;
    void ImagePickerControllerDidCancel() override;
    // ImagePickerControllerDelegate (the tablet's popover)
    void ImagePickerDidFinishPicking(ImagePickerController& picker, const ImagePickerInfo& info) override;
    void ImagePickerDidCancel(ImagePickerController& picker) override;
    void ClearUnderlayLater();

    Host host_;
    std::string pendingUrlString_;
    int pendingImagePickerType_ = 0;
    std::shared_ptr<LMPadPopover> imagePickerPopover_;
    std::shared_ptr<LMImagePickerUnderlay> imagePickerUnderlay_;
    uint64_t underlayTimer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
