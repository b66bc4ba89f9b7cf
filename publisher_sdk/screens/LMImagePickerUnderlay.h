#pragma once
// LMImagePickerUnderlay: dims the screen (alpha 0.5) and presents the
// platform's image picker (platform/views/ImagePickerController.h: the
// device's picture folders) modally for an image submission, editing
// allowed, images only. The player's pick or cancel goes to the delegate;
// the shell then dismisses the picker (DismissPicker). A picker that cannot
// be shown (the underlay is on no screen) reports a cancel from the main
// queue, so the shell's cancel path runs.
//
// Main thread.

#include "platform/views/Geometry.h"
#include "platform/views/ImagePickerController.h"
#include "platform/views/ViewController.h"

#include <memory>

class LMImagePickerDelegate {
public:
    virtual ~LMImagePickerDelegate() = default;
    virtual void ImagePickerControllerDidFinishPicking(const ImagePickerInfo& info) = 0;
    virtual void ImagePickerControllerDidCancel() = 0;
};

class LMImagePickerUnderlay : public ViewController, private ImagePickerControllerDelegate {
public:
    LMImagePickerUnderlay();
    ~LMImagePickerUnderlay() override;

    // type: 0 photo library, 1 camera, 2 saved photos album.
    void InitiateImagePickerWithType(int type, LMImagePickerDelegate* delegate);
    int PickerType() const { return type_; }
    // The picker shown (null before InitiateImagePickerWithType or after DismissPicker).
    ImagePickerController* Picker() const { return picker_.get(); }
    void DismissPicker();

protected:
    void LoadView() override;

private:
    void ImagePickerDidFinishPicking(ImagePickerController& picker, const ImagePickerInfo& info) override;
    void ImagePickerDidCancel(ImagePickerController& picker) override;

    int type_ = -1;
    LMImagePickerDelegate* delegate_ = nullptr;
    std::shared_ptr<ImagePickerController> picker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
