/*
 * Runs one image picking at a time for a host shell, over either a popover or an underlay, and
 * sends the picked image to one shared posting step. A request first stores its URL and type,
 * because the upload and the queued presentation read them only later. Both delegate interfaces
 * end in DoImagePickerWithImage, which queues the upload and gives the answer page to the host.
 * Work left for a later pass or for the timer holds a weak reference to alive_ and checks it
 * before touching the object.
 */
#include "publisher_sdk/screens/LMShellImagePicker.h"

#include "publisher_sdk/screens/LMNavControllerBase.h"
#include "publisher_sdk/screens/LMSessionQueries.h"
#include "publisher_sdk/screens/LMSessionUI.h"

#include "publisher_sdk/core/LMDebugLog.h"
#include "publisher_sdk/core/LMTimer.h"

#include "platform/services/MainQueue.h"
#include "platform/views/ViewLayer.h"

LMShellImagePicker::LMShellImagePicker(Host host) : host_(std::move(host))
{
}

// The picker's delegate is cleared before the dismissal because the picker can outlive this
// object, for instance while a block queued by CloseImagePicker still holds its popover.
LMShellImagePicker::~LMShellImagePicker()
{
    *alive_ = false;
    if (underlayTimer_ != 0)
        LMTimer::Invalidate(underlayTimer_);
    if (imagePickerPopover_) {
        if (auto picker = std::dynamic_pointer_cast<ImagePickerController>(imagePickerPopover_->Content()))
            picker->SetDelegate(nullptr);
        imagePickerPopover_->Dismiss();
    }
}

void LMShellImagePicker::InitiateImagePickerWithType(int type, const std::string& url, const Rect& rect, View* view)
{
    pendingUrlString_ = url;
    pendingImagePickerType_ = type;
    // A new picking keeps its underlay: the last one's release is called off.
    if (underlayTimer_ != 0) {
        LMTimer::Invalidate(underlayTimer_);
        underlayTimer_ = 0;
    }
    View* shell = host_.shellView ? host_.shellView() : nullptr;
    if (LMSessionQueries::RunningOnIPad() && shell) {
        CloseImagePicker();
        auto picker = std::make_shared<ImagePickerController>(type);
        picker->SetMediaTypes(ImagePickerController::AvailableMediaTypes(type));
        picker->SetDelegate(this);
        picker->SetAllowsEditing(true);
        imagePickerPopover_ = std::make_shared<LMPadPopover>(picker);
        imagePickerPopover_->SetContentSize({ImagePickerController::kPanelWidth, ImagePickerController::kPanelHeight});
        // The rectangle, 270 points narrower, taken into the shell's view.
        Rect anchor{rect.x, rect.y, rect.width - 270.0f, rect.height};
        // Only the origin is converted, going through layer coordinates from the row's view to the
        // shell's; the size is kept. Without a view the rectangle already counts as the shell's.
        if (view && view != shell) {
            const Point origin = shell->ConvertFromLayer(view->ConvertToLayer({anchor.x, anchor.y}));
            anchor.x = origin.x;
            anchor.y = origin.y;
        }
        imagePickerPopover_->PresentFromRect(anchor, *shell);
        LMDebugLog("[LMShellImagePicker] image picker %d in a popover", type);
        return;
    }
    imagePickerUnderlay_.reset();
    imagePickerUnderlay_ = std::make_shared<LMImagePickerUnderlay>();
    View* window = LMSessionUI::SharedInstance().TopWindow();
    View* host = window ? window : shell;
    if (host) {
        const ViewLayer* layer = host->Layer();
        // A host without a layer gives no size, so the underlay falls back to 320 x 480.
        const Size screen = layer ? layer->PointSize() : Size{320, 480};
        imagePickerUnderlay_->GetView()->SetFrame({0, 0, screen.width, screen.height});
        host->AddSubview(imagePickerUnderlay_->GetView());
    }
    // The picker is presented on a later main queue pass, after the underlay's view has been
    // added. By then this object may be gone, so the weak reference is tested before any member is
    // read, and the order of the two conditions matters.
    std::weak_ptr<bool> alive = alive_;
    MainQueue::Shared().Post([this, alive] {
        if (!alive.expired() && imagePickerUnderlay_)
            imagePickerUnderlay_->InitiateImagePickerWithType(pendingImagePickerType_, this);
    });
    LMDebugLog("[LMShellImagePicker] image picker %d over the screen", type);
}

ImagePickerController* LMShellImagePicker::ShownPicker() const
{
    if (imagePickerPopover_)
        return dynamic_cast<ImagePickerController*>(imagePickerPopover_->Content().get());
    return imagePickerUnderlay_ ? imagePickerUnderlay_->Picker() : nullptr;
}

// Moving the popover out empties the member before Dismiss runs, so a nested call finds nothing
// and returns. On the underlay route there is no popover and the call does nothing.
void LMShellImagePicker::CloseImagePicker()
{
    if (!imagePickerPopover_)
        return;
    std::shared_ptr<LMPadPopover> popover = std::move(imagePickerPopover_);
    popover->Dismiss();
    // The picker may be the caller: the popover goes on the next pass.
    MainQueue::Shared().Post([popover] {});
}

void LMShellImagePicker::DoImagePickerWithImage(const std::shared_ptr<Image>& image)
{
    // A null page means there is nothing to push: the popover stays open and the host isn't told.
    std::shared_ptr<LMUIDescription> page = LMNavControllerBase::QueueImagePost(image, pendingUrlString_);
    if (!page)
        return;
    CloseImagePicker();
    if (host_.pushPosted)
        host_.pushPosted(page);
}

void LMShellImagePicker::ImagePickerControllerDidFinishPicking(const ImagePickerInfo& info)
{
    if (std::shared_ptr<Image> image = info.edited ? info.edited : info.original)
        DoImagePickerWithImage(image);
    // Runs whether or not an image was found or posted, so the underlay goes away in each case.
    ClearUnderlayLater();
}

void LMShellImagePicker::ImagePickerControllerDidCancel()
{
    ClearUnderlayLater();
}

void LMShellImagePicker::ClearUnderlayLater()
{
    if (imagePickerUnderlay_)
        imagePickerUnderlay_->DismissPicker();
    // At most one release is pending, and a repeated call starts the 2 seconds again. If a new
    // picking starts 1 second after a finish, InitiateImagePickerWithType cancels this timer,
    // which would otherwise remove the new underlay.
    if (underlayTimer_ != 0)
        LMTimer::Invalidate(underlayTimer_);
    std::weak_ptr<bool> alive = alive_;
    underlayTimer_ = LMTimer::ScheduleOnce(2.0, [this, alive] {
        if (alive.expired())
            return;
        // The timer has fired, so its id is zeroed first and no later code tries to invalidate it.
        underlayTimer_ = 0;
        imagePickerUnderlay_.reset();
        if (host_.clearSelection)
            host_.clearSelection();
    });
}

void LMShellImagePicker::ImagePickerDidFinishPicking(ImagePickerController&, const ImagePickerInfo& info)
{
    // On a tablet nothing is dismissed until the image is posted.
    if (std::shared_ptr<Image> image = info.edited ? info.edited : info.original)
        DoImagePickerWithImage(image);
}

void LMShellImagePicker::ImagePickerDidCancel(ImagePickerController&)
{
    CloseImagePicker();
}
