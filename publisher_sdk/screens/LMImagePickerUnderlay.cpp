/*
 * Presents an image picker from a half-transparent black view and hands its outcome to one
 * delegate. The picker reports to this controller, which forwards a finish or cancel without
 * taking the picker down; that is left to DismissPicker. A picker that cannot be presented is
 * reported as a cancel.
 */
#include "publisher_sdk/screens/LMImagePickerUnderlay.h"

#include "publisher_sdk/core/LMDebugLog.h"

#include "platform/services/MainQueue.h"
#include "platform/views/View.h"

LMImagePickerUnderlay::LMImagePickerUnderlay() = default;

LMImagePickerUnderlay::~LMImagePickerUnderlay()
{
    *alive_ = false;
    // The picker is shared, so it may outlive this object; clearing its delegate keeps it from
    // calling back into freed memory.
    if (picker_) {
        picker_->SetDelegate(nullptr);
        if (picker_->IsViewLoaded())
            picker_->GetView()->RemoveFromSuperview();
    }
    if (IsViewLoaded())
        GetView()->RemoveFromSuperview();
}

void LMImagePickerUnderlay::LoadView()
{
    auto view = std::make_shared<View>(Rect{0, 0, 320, 480});
    view->SetUserInteractionEnabled(true);
    view->SetBackgroundColor(Color::Rgba(0, 0, 0));
    view->SetAlpha(0.5f);
    SetView(view);
}

void LMImagePickerUnderlay::InitiateImagePickerWithType(int type, LMImagePickerDelegate* delegate)
{
    type_ = type;
    delegate_ = delegate;
    picker_ = std::make_shared<ImagePickerController>(type);
    picker_->SetMediaTypes(ImagePickerController::AvailableMediaTypes(type));
    picker_->SetDelegate(this);
    picker_->SetAllowsEditing(true);
    if (PresentViewController(picker_, true, nullptr))
        return;
    LMErrorLog("%s[LMImagePickerUnderlay] the image picker %d has no screen to show on", kLumeretErrorPrefix, type);
    picker_.reset();
    // The cancel is posted, so the delegate hears it only after this call has returned. The weak
    // flag expires with this object, which drops the cancel if the underlay is destroyed first.
    std::weak_ptr<bool> alive = alive_;
    MainQueue::Shared().Post([alive, delegate] {
        if (!alive.expired() && delegate)
            delegate->ImagePickerControllerDidCancel();
    });
}

void LMImagePickerUnderlay::DismissPicker()
{
    if (!picker_)
        return;
    // Detached first, so nothing during the dismissal reaches the delegate.
    picker_->SetDelegate(nullptr);
    DismissViewController(true, nullptr);
    // The picker may be the caller: it goes on the next pass.
    MainQueue::Shared().Post([picker = std::move(picker_)] {});
}

void LMImagePickerUnderlay::ImagePickerDidFinishPicking(ImagePickerController&, const ImagePickerInfo& info)
{
    if (delegate_)
        delegate_->ImagePickerControllerDidFinishPicking(info);
}

void LMImagePickerUnderlay::ImagePickerDidCancel(ImagePickerController&)
{
    if (delegate_)
        delegate_->ImagePickerControllerDidCancel();
}
