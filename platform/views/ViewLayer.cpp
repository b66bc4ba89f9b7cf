/*
 * Sends touches and typed text to the views of one tree and draws that tree into a picture. A
 * touch is hit-tested once, when it begins; after that its id decides where it goes: tracked_
 * gives the view that holds it, recognizers_ the gesture recognisers that watch it, and swallowed_
 * marks it once a gesture has taken it. Callbacks can run code that changes these maps, so entries
 * are usually taken out before anyone is told. Render lays out, draws if something changed and
 * swaps in a new picture under the lock, leaving pictures already handed out as they were.
 */
#include "platform/views/ViewLayer.h"

#include "platform/views/SwipeGestureRecognizer.h"
#include "platform/views/View.h"
#include "platform/views/ViewController.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The root: as large as the screen, and it never takes a touch itself.
class RootView : public View {
public:
    using View::View;
    // A hit on the root itself becomes null, so TouchBegan answers false and the game gets the
    // touch.
    View* HitTest(const Point& point) override
    {
        View* hit = View::HitTest(point);
        return hit == this ? nullptr : hit;
    }
};

}  // namespace

uint32_t ViewLayerPicture::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height || pixels.empty())
        return 0;
    // Rows are packed without padding: in a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 +
    // 3) * 4 = 92.
    const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    const uint32_t a = p[3];
    // Adding a / 2 rounds to the nearest value: 64 stored under alpha 128 gives (16320 + 64) / 128
    // = 128. Alpha 0 gives 0 instead of a division by zero, and the cap holds a colour stored
    // larger than its alpha.
    auto unpremultiply = [a](uint8_t c) { return a ? std::min<uint32_t>(255, (uint32_t(c) * 255 + a / 2) / a) : 0u; };
    return (a << 24) | (unpremultiply(p[0]) << 16) | (unpremultiply(p[1]) << 8) | unpremultiply(p[2]);
}

// The clamps come before PointSize divides by scale_. A 960 x 640 layer at scale 2 gets a root of
// 480 x 320 points. The empty first picture lets Picture answer a real object before the first
// Render.
ViewLayer::ViewLayer(int pixelWidth, int pixelHeight, float scale)
    : pixelWidth_(std::max(1, pixelWidth)), pixelHeight_(std::max(1, pixelHeight)),
      scale_(std::max(kMinimumScale, scale))
{
    const Size points = PointSize();
    root_ = std::make_shared<RootView>(Rect{0, 0, points.width, points.height});
    root_->rootLayer_ = this;
    rootController_ = std::make_unique<ViewController>();
    rootController_->SetView(root_);
    picture_ = std::make_shared<ViewLayerPicture>();
}

ViewLayer::~ViewLayer()
{
    // The controller goes while the root still knows its layer. The root is shared and may outlive
    // this object, so its raw back pointer is cleared.
    rootController_.reset();
    root_->rootLayer_ = nullptr;
}

// 640 pixels give 2; 60 pixels would give 0.1875 and are raised to 0.25.
float ViewLayer::ScaleForHeight(int pixelHeight)
{
    return std::max(kMinimumScale, float(pixelHeight) / 320.0f);
}

// --- touches -------------------------------------------------------------------------------------------------

Point ViewLayer::ToPoints(float x, float y) const
{
    const Size points = PointSize();
    return {x * points.width, y * points.height};
}

// Null means either an unknown id or a view that has since been destroyed; callers tell the two
// apart with tracked_.count. The raw pointer does not keep the view alive.
View* ViewLayer::Tracked(uint32_t id) const
{
    const auto found = tracked_.find(id);
    return found == tracked_.end() ? nullptr : found->second.lock().get();
}

bool ViewLayer::TouchBegan(float x, float y, uint32_t id)
{
    const Point point = ToPoints(x, y);
    View* hit = root_->HitTest(point);
    if (!hit)
        return false;
    const Touch touch{id, point};
    // An id can begin again without having ended, so the recognisers left from its earlier touch
    // are ended before a new list is built.
    EndRecognizers(touch);
    tracked_[id] = hit->shared_from_this();
    swallowed_.erase(id);
    std::vector<std::shared_ptr<SwipeGestureRecognizer>>& watching = recognizers_[id];
    watching.clear();
    // Walking up from the hit view puts the innermost recognisers first. RecognizeMove asks in
    // this order, so the innermost wins when several would accept the same move.
    for (View* view = hit; view; view = view->Superview())
        for (const std::shared_ptr<SwipeGestureRecognizer>& recognizer : view->GestureRecognizers())
            watching.push_back(recognizer);
    // A finger that lands while others are down is seen by their recognisers as well.
    for (auto& [other, recognizers] : recognizers_)
        if (other != id)
            for (const std::shared_ptr<SwipeGestureRecognizer>& recognizer : recognizers)
                recognizer->TouchBegan(touch);
    for (const std::shared_ptr<SwipeGestureRecognizer>& recognizer : watching)
        recognizer->TouchBegan(touch);
    hit->TouchBegan(touch);
    return true;
}

bool ViewLayer::RecognizeMove(const Touch& touch)
{
    const auto found = recognizers_.find(touch.id);
    if (found == recognizers_.end())
        return false;
    // Holds the recogniser through EndRecognizers, which drops the list that owned it, until Fire
    // has run.
    std::shared_ptr<SwipeGestureRecognizer> recognized;
    for (const std::shared_ptr<SwipeGestureRecognizer>& recognizer : found->second)
        if (recognizer->TouchMoved(touch)) {
            recognized = recognizer;
            break;
        }
    if (!recognized)
        return false;
    // The id moves from tracked_ to swallowed_ before the view hears of the cancel, so code called
    // from there already finds the touch let go.
    EndRecognizers(touch);
    swallowed_.insert(touch.id);
    const auto tracked = tracked_.find(touch.id);
    const std::shared_ptr<View> view = tracked == tracked_.end() ? nullptr : tracked->second.lock();
    if (tracked != tracked_.end())
        tracked_.erase(tracked);
    if (view)
        view->TouchCancelled(touch);
    // Last: the action may take the views away.
    recognized->Fire();
    return true;
}

// The list is moved out and its entry erased before the calls, so a recogniser that calls back
// into the layer cannot disturb the loop. A second call for the same id does nothing.
void ViewLayer::EndRecognizers(const Touch& touch)
{
    const auto found = recognizers_.find(touch.id);
    if (found == recognizers_.end())
        return;
    const std::vector<std::shared_ptr<SwipeGestureRecognizer>> watching = std::move(found->second);
    recognizers_.erase(found);
    for (const std::shared_ptr<SwipeGestureRecognizer>& recognizer : watching)
        recognizer->TouchEnded(touch);
}

bool ViewLayer::TouchMoved(float x, float y, uint32_t id)
{
    if (swallowed_.count(id))
        return true;
    if (!tracked_.count(id))
        return false;
    const Touch touch{id, ToPoints(x, y)};
    if (RecognizeMove(touch))
        return true;
    // The view may have died since the touch began. The answer stays true, so the game does not
    // get the tail of a touch it never saw begin.
    if (View* view = Tracked(id))
        view->TouchMoved(touch);
    return true;
}

bool ViewLayer::TouchEnded(float x, float y, uint32_t id)
{
    // Forgetting the id here frees it for a later touch. Its recognisers were already ended when
    // the gesture took it.
    if (swallowed_.erase(id))
        return true;
    if (!tracked_.count(id))
        return false;
    const Touch touch{id, ToPoints(x, y)};
    EndRecognizers(touch);
    // The strong reference keeps the view alive through its callback, though the entry is erased
    // first.
    const std::shared_ptr<View> view = tracked_[id].lock();
    tracked_.erase(id);
    if (view)
        view->TouchEnded(touch);
    return true;
}

bool ViewLayer::TouchCancelled(float x, float y, uint32_t id)
{
    if (swallowed_.erase(id))
        return true;
    if (!tracked_.count(id))
        return false;
    const Touch touch{id, ToPoints(x, y)};
    // Recognisers hear a cancel as an ordinary end; the view is told the difference.
    EndRecognizers(touch);
    const std::shared_ptr<View> view = tracked_[id].lock();
    tracked_.erase(id);
    if (view)
        view->TouchCancelled(touch);
    return true;
}

// --- keyboard ------------------------------------------------------------------------------------------------

bool ViewLayer::SetFirstResponder(View* view)
{
    if (!view || !view->CanBecomeFirstResponder() || view->Layer() != this)
        return false;
    // Setting the current responder again succeeds without a resign notice. For a new one, the old
    // view resigns first and sees no responder during its callback.
    if (FirstResponder() == view)
        return true;
    ResignFirstResponder();
    firstResponder_ = view->shared_from_this();
    return true;
}

void ViewLayer::ResignFirstResponder()
{
    const std::shared_ptr<View> previous = firstResponder_.lock();
    // Cleared before the notice, so a view that resigns again from its callback finds nobody to
    // resign and the calls do not recurse.
    firstResponder_.reset();
    if (previous)
        previous->DidResignFirstResponder();
}

bool ViewLayer::InsertText(const std::string& text)
{
    View* view = FirstResponder();
    if (!view)
        return false;
    view->InsertText(text);
    return true;
}

bool ViewLayer::DeleteBackward()
{
    View* view = FirstResponder();
    if (!view)
        return false;
    view->DeleteBackward();
    return true;
}

bool ViewLayer::ReturnKey()
{
    View* view = FirstResponder();
    if (!view)
        return false;
    view->ReturnKey();
    return true;
}

void ViewLayer::WillRemoveView(View& view)
{
    for (auto it = tracked_.begin(); it != tracked_.end();) {
        const std::shared_ptr<View> tracked = it->second.lock();
        // Entries whose view is already gone are dropped as well. The touch carries a default
        // Point, because a removal brings no position.
        if (!tracked || tracked->IsDescendantOf(view)) {
            const Touch touch{it->first, Point()};
            if (tracked)
                tracked->TouchCancelled(touch);
            it = tracked_.erase(it);
            EndRecognizers(touch);
        } else {
            ++it;
        }
    }
    if (View* responder = FirstResponder(); responder && responder->IsDescendantOf(view))
        ResignFirstResponder();
}

// --- drawing -------------------------------------------------------------------------------------------------

bool ViewLayer::HasVisibleContent() const
{
    for (const std::shared_ptr<View>& child : root_->Subviews()) {
        if (!child->IsHidden() && child->Alpha() > 0.0f)
            return true;
    }
    return false;
}

bool ViewLayer::CoversGame() const
{
    for (const std::shared_ptr<View>& child : root_->Subviews()) {
        if (!child->IsHidden() && child->Alpha() > 0.0f && !child->LeavesGameRunning())
            return true;
    }
    return false;
}

bool ViewLayer::Render()
{
    // Layout comes before the dirty check, so a change it marks is drawn in this same call.
    root_->LayoutIfNeeded();
    if (!dirty_)
        return false;
    // Cleared before drawing, so a view that asks for display while being drawn gets another
    // picture at the next Render.
    dirty_ = false;
    auto picture = std::make_shared<ViewLayerPicture>();
    picture->version = ++version_;
    if (HasVisibleContent()) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale_, scale_);
        root_->DrawTree(cr);
        cairo_destroy(cr);
        // Cairo must finish pending drawing before the raw bytes are read.
        cairo_surface_flush(surface);
        picture->width = pixelWidth_;
        picture->height = pixelHeight_;
        picture->pixels.resize(size_t(pixelWidth_) * size_t(pixelHeight_) * 4);
        const int stride = cairo_image_surface_get_stride(surface);
        const uint8_t* data = cairo_image_surface_get_data(surface);
        // Cairo's rows may be padded to its stride while the picture's are packed, so each row is
        // copied by itself.
        for (int row = 0; row < pixelHeight_; ++row)
            std::memcpy(&picture->pixels[size_t(row) * size_t(pixelWidth_) * 4], data + size_t(row) * size_t(stride),
                        size_t(pixelWidth_) * 4);
        cairo_surface_destroy(surface);
    }
    // Drawing is done by now; the lock covers just the swap, so a thread in Picture waits briefly.
    std::lock_guard<std::mutex> guard(pictureLock_);
    picture_ = std::move(picture);
    return true;
}

std::shared_ptr<const ViewLayerPicture> ViewLayer::Picture() const
{
    std::lock_guard<std::mutex> guard(pictureLock_);
    return picture_;
}
