#include "publisher_sdk/screens/LMImagePickerUnderlay.h"

#include "publisher_sdk/core/LMDebugLog.h"

#include "platform/services/MainQueue.h"
#include "platform/views/View.h"

LMImagePickerUnderlay::LMImagePickerUnderlay() = default;

LMImagePickerUnderlay::~LMImagePickerUnderlay()
{
    *alive_ = false;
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
    LMErrorLog("%s[LMImagePickerUnderlay] no image source %d on this device", kLumeretErrorPrefix, type);
    std::weak_ptr<bool> alive = alive_;
    MainQueue::Shared().Post([alive, delegate] {
        if (!alive.expired() && delegate)
            delegate->ImagePickerControllerDidCancel();
    });
}
