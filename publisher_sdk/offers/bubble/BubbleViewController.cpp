/*
 * Runs the bubble scene in a GL context of its own and hands each finished frame to a platform
 * view. A tick first takes over a pending host size; Update then advances the shared scene and the
 * grey fade, and DrawInRect draws, reads the pixels back and posts them to the main queue. Offers
 * enter through UpdateBubbleViewForOffer, which leaves the record where its node can look it up.
 * Release and removal notices keep a count of floating bubbles that switches the grey layer. Until
 * LoadView succeeds there is no view, so the methods check for one.
 */
#include "publisher_sdk/offers/bubble/BubbleViewController.h"

#include "publisher_sdk/offers/OfferThemes.h"
#include "publisher_sdk/offers/bubble/BadgeNode.h"
#include "publisher_sdk/offers/bubble/BubbleLog.h"
#include "publisher_sdk/offers/bubble/BubbleNode.h"
#include "publisher_sdk/offers/bubble/BubbleStates.h"
#include "publisher_sdk/offers/bubble/BubbleView.h"
#include "publisher_sdk/offers/bubble/FloatingBubbleState.h"
#include "publisher_sdk/offers/bubble/Scenegraph.h"
#include "publisher_sdk/offers/bubble/ShaderProgram.h"
#include "publisher_sdk/offers/bubble/Texture.h"

#include "platform/gl/GLView.h"
#include "platform/services/MainQueue.h"
#include "platform/services/NotificationCenter.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <map>
#include <mutex>

namespace {

std::mutex gDirectoryLock;
// Weak references: filing an offer does not keep it alive. An entry whose record is gone stays
// until its identifier is filed again or Clear runs.
std::map<std::string, std::weak_ptr<OfferData>> gDirectory;

}  // namespace

namespace BubbleOfferDirectory {

void File(const OfferDataRef& offer)
{
    if (!offer)
        return;
    std::lock_guard<std::mutex> guard(gDirectoryLock);
    gDirectory[offer->Identifier()] = offer;
}

OfferDataRef Find(const std::string& identifier)
{
    std::lock_guard<std::mutex> guard(gDirectoryLock);
    const auto found = gDirectory.find(identifier);
    // lock() yields a strong reference or null in one step, so the offer cannot vanish between a
    // check and its use.
    return found == gDirectory.end() ? nullptr : found->second.lock();
}

void Clear()
{
    std::lock_guard<std::mutex> guard(gDirectoryLock);
    gDirectory.clear();
}

}  // namespace BubbleOfferDirectory

BubbleViewControllerOpenGLImpl::BubbleViewControllerOpenGLImpl(const BubbleDictionary& settings, uint8_t updateMethod)
    : OpenGLViewController(settings, updateMethod)
{
    ParseProperties(settings);
    NotificationCenter& centre = NotificationCenter::Default();
    centre.AddObserver(this, BubbleNotices::kOfferReleased, nullptr,
                       [this](const Notification& notice) { OfferReleased(notice); });
    centre.AddObserver(this, BubbleNotices::kCloseOffer, nullptr, [this](const Notification&) { OfferRemoved(); });
    centre.AddObserver(this, BubbleNotices::kActivateOffer, nullptr, [this](const Notification&) { OfferRemoved(); });
    // A host clock that steps with the host's frames paces the loop.
    const std::shared_ptr<const BubbleClock> clock = BubbleClock::Installed();
    // Both conditions count: a clock that steps with the host's frames paces the loop only when
    // the timer method drives it. The lambda holds the clock by shared pointer, so it lives as
    // long as the pacing.
    if (clock->StepsWithHostFrames() && UpdateMethod() == UpdateProxy::kMethodTimer) {
        SetPaceClock([clock] { return clock->Now(); });
        BubbleClock::AddPacedLoop(this);
        BubbleLog("[DodeviDOR] the bubbles tick on the host's frames from %.3f s", clock->Now());
    }
}

BubbleViewControllerOpenGLImpl::~BubbleViewControllerOpenGLImpl()
{
    // Ticks and notices are cut off first, so neither reaches a half-destroyed controller. The
    // platform view is shared and may outlive this object, so its GL view pointer and resize
    // handler are cleared. The GL view goes before the context it was created on, which is
    // released last.
    BubbleClock::RemovePacedLoop(this);
    NotificationCenter::Default().RemoveObserver(this);
    StopUpdateAndRender();
    if (bubbleView_) {
        bubbleView_->SetGLView(nullptr);
        bubbleView_->SetResizeHandler(nullptr);
    }
    if (View())
        View()->Cleanup();
    SetView(nullptr);
    if (OpenGLView::CurrentContext() == context_.get())
        OpenGLView::SetCurrentContext(nullptr);
    if (context_)
        context_->ReleaseCurrent();
    context_.reset();
}

bool BubbleViewControllerOpenGLImpl::LoadView(float width, float height)
{
    // The context gets at least one pixel each way: a width of 0.4 rounds to 0 and is raised to 1.
    const int pixelWidth = std::max(1, int(std::lround(width)));
    const int pixelHeight = std::max(1, int(std::lround(height)));
    context_.reset(CreateHeadlessGLView(pixelWidth, pixelHeight));
    if (!context_->Initialize()) {
        BubbleWarning("[DodeviDOR] no GL ES 2 context for the bubbles: %s", context_->GetLastError());
        context_.reset();
        return false;
    }
    SetView(OpenGLView::Create({0, 0, width, height}, context_.get()));
    if (!View())
        return false;
    // The view keeps its bounds to the orientation: the host's shape says which.
    View()->SetInterfaceOrientation(width > height ? 3 : 1);
    BadgeNode::SetScreenSize(width, height);
    bubbleView_ = std::make_shared<BubbleView>(Rect{0, 0, width, height}, View(), backgroundLayerEnabled_);
    bubbleView_->SetResizeHandler([this](float newWidth, float newHeight) { ResizeView(newWidth, newHeight); });
    // A paced loop's gestures take their time from its ticks.
    if (IsPaced())
        bubbleView_->SetClock([this] { return CurrentTickTime(); });
    updateProjectionMatrix_ = true;
    return true;
}

uint32_t BubbleViewControllerOpenGLImpl::NumberOfBubblesActive() const
{
    if (!Scenegraph::HasSharedInstance())
        return 0;
    const Scenegraph& scene = Scenegraph::SharedInstance();
    // The class is looked up by name and may not be registered; then only nodes already in the
    // scene count.
    const SceneNodeClass* bubbleClass = SceneNodeClassRegistry::Shared().FindClass(kBubbleClassName);
    return uint32_t(scene.NumberOfNodesInSceneOfType(FloatingBubbleOwner::kClass) +
                    (bubbleClass ? scene.NumberOfNodesToBeCreatedOfType(*bubbleClass) : 0));
}

void BubbleViewControllerOpenGLImpl::ParseProperties(const BubbleDictionary& settings)
{
    if (!settings.is_object())
        return;
    const auto flag = [&settings](const char* key, bool& into) {
        const auto found = settings.find(key);
        // Numbers are accepted as well as booleans: 0 switches the flag off, 1 or 0.5 on. A
        // missing key or a string changes nothing.
        if (found != settings.end() && (found->is_boolean() || found->is_number()))
            into = found->is_boolean() ? found->get<bool>() : found->get<double>() != 0.0;
    };
    flag("backgroundLayerEnabled", backgroundLayerEnabled_);
    flag("enableGreyBackgroundAfterAutoRelease", enableGreyBackgroundAfterAutoRelease_);
}

void BubbleViewControllerOpenGLImpl::UpdateBubbleViewForOffer(const OfferDataRef& offer, BubbleDictionary settings)
{
    if (!offer)
        return;
    if (!settings.is_object())
        settings = BubbleDictionary::object();
    // Filed before the node is requested, since the settings carry only the identifier and the
    // node needs the directory to get from it to the record.
    BubbleOfferDirectory::File(offer);
    settings["offerData"] = offer->Identifier();
    // The node and the offer's display record get the same index, 0 for the first offer; it
    // advances only after both have it.
    settings["index"] = offerDisplayIndex_;
    Scenegraph::SharedInstance().CreateNodeOfClass(kBubbleClassName, false, settings);
    offer->OfferWasDisplayedWithData({{"index", offerDisplayIndex_}});
    ++offerDisplayIndex_;
}

void BubbleViewControllerOpenGLImpl::UpdateBadgeNotificationWithDictionary(const BubbleDictionary& badge)
{
    Scenegraph::SharedInstance().CreateNodeOfClass(BadgeNode::kClass.Name(), true, badge);
}

void BubbleViewControllerOpenGLImpl::RemoveBadgeNotification()
{
    Scenegraph& scene = Scenegraph::SharedInstance();
    if (scene.NumberOfNodesInSceneOfType(BadgeNode::kClass) > 0)
        scene.SendMessageToNodesOfType(BadgeNode::kClass, {{"identifier", "shutdown"}});
}

void BubbleViewControllerOpenGLImpl::Cleanup()
{
    OpenGLView* view = View();
    // GL objects can only be deleted with their context current, so it is bound before the scene,
    // textures and shaders are released.
    if (view)
        view->BindContext();
    OfferThemeManager::ReleaseInstance();
    Scenegraph::ReleaseInstance();
    TextureManager::ReleaseInstance();
    ShaderProgramManager::ReleaseInstance();
    if (view) {
        view->UnbindContext();
        view->Cleanup();
    }
}

bool BubbleViewControllerOpenGLImpl::DoUpdateProjectionMatrix()
{
    // Without a view the request stays pending, so a later call can still honour it.
    if (!updateProjectionMatrix_ || !View())
        return false;
    const BubbleRect& bounds = View()->Bounds();
    projectionMatrix_ = Matrix4{};
    // Maps x from 0..width and y from 0..height to -1..1. With a width of 320, the scale is
    // 0.00625: x = 0 gives -1, 160 gives 0 and 320 gives 1.
    projectionMatrix_.m[0] = 2.0f / bounds.width;
    projectionMatrix_.m[5] = 2.0f / bounds.height;
    projectionMatrix_.m[10] = -1.0f / 1024.0f;
    projectionMatrix_.m[12] = -1.0f;
    projectionMatrix_.m[13] = -1.0f;
    projectionMatrix_.m[14] = -0.0f;
    projectionMatrix_.m[15] = 1.0f;
    updateProjectionMatrix_ = false;
    return true;
}

void BubbleViewControllerOpenGLImpl::ResizeView(float width, float height)
{
    // Written as a negated test so that NaN is rejected along with sizes below one point.
    if (!(width >= 1.0f && height >= 1.0f))
        return;
    std::lock_guard<std::mutex> guard(newSizeLock_);
    newSize_ = std::make_pair(width, height);
}

void BubbleViewControllerOpenGLImpl::ApplyNewSize()
{
    std::optional<std::pair<float, float>> size;
    {
        std::lock_guard<std::mutex> guard(newSizeLock_);
        // Takes the request and leaves newSize_ empty in one step, so the lock is not held during
        // GL work. Several resizes between two ticks collapse into the last one.
        size.swap(newSize_);
    }
    OpenGLView* view = View();
    if (!size || !view || !context_)
        return;
    const auto [width, height] = *size;
    if (view->Bounds().width == width && view->Bounds().height == height)
        return;
    // One pixel a point, as the view was made.
    view->BindContext();
    const bool resized = context_->ResizeFramebuffer(int(std::lround(width)), int(std::lround(height)));
    view->UnbindContext();
    // Bounds, orientation and screen sizes change only after the framebuffer did, so a failure
    // leaves them all at the old size.
    if (!resized) {
        BubbleWarning("[DodeviDOR] the bubbles keep their size: %s", context_->GetLastError());
        return;
    }
    view->SetBounds({0, 0, width, height});
    view->SetInterfaceOrientation(width > height ? 3 : 1);
    view->LayoutSubviews();
    BubbleNode::SetScreenSize(width, height);
    BadgeNode::SetScreenSize(width, height);
    // This tick's frame already uses the new extent (the rebuilt buffers ask once more).
    updateProjectionMatrix_ = true;
    // Update normally rebuilds the projection; while paused it is done here, so the new extent
    // does not wait for the loop to resume.
    if (IsPaused())
        projectionMatrixChanged_ = DoUpdateProjectionMatrix();
}

void BubbleViewControllerOpenGLImpl::DoUpdate()
{
    ApplyNewSize();
    OpenGLViewController::DoUpdate();
    // The view belongs to the main thread; the loop may run on its own.
    std::weak_ptr<BubbleView> target = bubbleView_;
    // The task holds the view weakly: if the view is gone by the time the main queue runs it,
    // nothing happens.
    MainQueue::Shared().Post([target] {
        if (const std::shared_ptr<BubbleView> shown = target.lock())
            shown->UpdateGestures();
    });
}

void BubbleViewControllerOpenGLImpl::DoPacedUpdate(bool last)
{
    ApplyNewSize();
    OpenGLViewController::DoPacedUpdate(last);
    // Paced ticks run on the main queue, the view's thread: a held finger
    // becomes a long press at the tick whose time says so.
    if (bubbleView_)
        bubbleView_->UpdateGestures();
}

void BubbleViewControllerOpenGLImpl::RunOwedTicks()
{
    if (Proxy())
        Proxy()->RunOwedTicks();
}

void BubbleViewControllerOpenGLImpl::Update()
{
    const double timestep = TimeSinceLastUpdate();
    // The step relative to a thirtieth of a second: a tick of 1/60 s gives about 0.5.
    const double factor = timestep / kNominalStep;
    projectionMatrixChanged_ = DoUpdateProjectionMatrix();
    OpenGLView* view = View();
    if (view)
        view->BindContext();
    Scenegraph::SharedInstance().Update(timestep, factor);
    if (view) {
        view->Update(timestep, factor);
        view->UnbindContext();
    }
}

void BubbleViewControllerOpenGLImpl::DrawInRect(OpenGLView& view, const BubbleRect& /*rect*/)
{
    glFlush();
    glClear(GL_COLOR_BUFFER_BIT);
    Scenegraph::SharedInstance().Draw(projectionMatrix_.Data(), projectionMatrixChanged_);
    glFlush();
    // The platform view shows what was drawn: read back, top row first.
    if (!bubbleView_)
        return;
    const int width = view.BackingWidth();
    const int height = view.BackingHeight();
    if (width <= 0 || height <= 0)
        return;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // RGBA bytes make each row a multiple of four long, so GL's default pack alignment adds no
    // padding and the buffer size is exact.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto flipped = std::make_shared<std::vector<uint8_t>>(pixels.size());
    const size_t row = size_t(width) * 4;
    // GL returns the bottom row first. At height 480, output row 0 is copied from row 479.
    for (int y = 0; y < height; ++y)
        std::copy_n(&pixels[size_t(height - 1 - y) * row], row, &(*flipped)[size_t(y) * row]);
    // The platform view belongs to the main thread; the loop may run on its own.
    std::weak_ptr<BubbleView> target = bubbleView_;
    // The pixels are shared with the task because this function returns before it runs.
    MainQueue::Shared().Post([target, width, height, flipped] {
        if (const std::shared_ptr<BubbleView> shown = target.lock())
            shown->SetFramePixels(width, height, flipped->data());
    });
}

void BubbleViewControllerOpenGLImpl::OfferReleased(const Notification& notice)
{
    OpenGLView* view = View();
    // True only for the corner tap that has to switch the layer on; once backgroundLayerEnabled_
    // is set, later taps take the ordinary path.
    const bool cornerRelease = enableGreyBackgroundAfterAutoRelease_ && !backgroundLayerEnabled_ &&
                               DictionaryString(notice.userInfo, "releaseType") == std::string("cornerTap");
    ++numberOfOffersFloating_;
    if (!view)
        return;
    // With the layer already active, a further release posts no second notice; it can only turn
    // the grey on if it is that first corner tap.
    if (view->BackgroundLayerActive()) {
        if (cornerRelease) {
            backgroundLayerEnabled_ = true;
            view->SetBackgroundLayerEnabled(true);
            view->SetTargetBackgroundColour(kGreyColour);
        }
        return;
    }
    if (cornerRelease) {
        backgroundLayerEnabled_ = true;
        view->SetBackgroundLayerEnabled(true);
    }
    if (backgroundLayerEnabled_)
        view->SetTargetBackgroundColour(kGreyColour);
    view->SetBackgroundLayerActive(true);
    NotificationCenter::Default().Post(kBackgroundLayerActive, this, true);
}

void BubbleViewControllerOpenGLImpl::OfferRemoved()
{
    // The count is unsigned, so a removal without a counted release must not take it below 0,
    // where it would wrap to a huge value.
    if (numberOfOffersFloating_ > 0)
        --numberOfOffersFloating_;
    OpenGLView* view = View();
    // With two bubbles released, the first removal leaves 1 and the layer stays active; the second
    // reaches 0 and ends it.
    if (numberOfOffersFloating_ != 0 || !view || !view->BackgroundLayerActive())
        return;
    if (backgroundLayerEnabled_)
        view->SetTargetBackgroundColour(kClearColour);
    view->SetBackgroundLayerActive(false);
    NotificationCenter::Default().Post(kBackgroundLayerActive, this, false);
}
