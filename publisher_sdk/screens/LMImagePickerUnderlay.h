#pragma once
// LMImagePickerUnderlay: dims the screen (alpha 0.5) and presents the
// platform's image picker for an image submission. This platform has no
// camera, photo library or album: the picker reports a cancel (from the
// main queue), so the shell's cancel path runs as on a device whose
// player closed the picker.
//
// Main thread.

#include "platform/views/Geometry.h"
#include "platform/views/ViewController.h"

#include <memory>

class LMImagePickerDelegate {
public:
    virtual ~LMImagePickerDelegate() = default;
    virtual void ImagePickerControllerDidCancel() = 0;
};

class LMImagePickerUnderlay : public ViewController {
public:
    LMImagePickerUnderlay();
    ~LMImagePickerUnderlay() override;

    // type: 0 photo library, 1 camera, 2 saved photos album.
    void InitiateImagePickerWithType(int type, LMImagePickerDelegate* delegate);
    int PickerType() const { return type_; }

protected:
    void LoadView() override;

private:
    int type_ = -1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
