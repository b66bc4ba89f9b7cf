/*
 * Keeps the tree of views, converts points between neighbouring coordinate spaces, finds the view
 * under a touch and paints the tree with cairo. Parents own their children through subviews_,
 * while superview_ is a plain back pointer that insertion, removal and the destructor must keep in
 * step. Setters end in SetNeedsDisplay, which climbs to the root to find the layer, so changes in
 * a detached tree mark nothing. Hit testing and drawing must agree on position, translation,
 * rotation and bounds origin: FromSuperview undoes what DrawTree applies.
 */
#include "platform/views/View.h"

#include "platform/views/SwipeGestureRecognizer.h"
#include "platform/views/ViewLayer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

View::View(const Rect& frame) : frame_(frame)
{
}

View::~View()
{
    // Children can be held elsewhere and outlive this view, so their back pointers are cleared
    // before they dangle.
    for (const std::shared_ptr<View>& child : subviews_)
        child->superview_ = nullptr;
}

// --- the tree ------------------------------------------------------------------------------------------

void View::AddSubview(const std::shared_ptr<View>& view)
{
    // The count is read before the view leaves its old place. Re-adding the first of three
    // children passes index 3; the removal leaves two, and InsertSubview clamps the index to 2,
    // which is still the top.
    InsertSubview(view, subviews_.size());
}

void View::InsertSubview(const std::shared_ptr<View>& view, size_t index)
{
    if (!view || view.get() == this)
        return;
    // The reference may be an element of the very vector that the removal erases from. The copy
    // keeps both the pointer and the view valid.
    const std::shared_ptr<View> keep = view;
    keep->RemoveFromSuperview();
    // Clamped after the removal, which may have shortened this same list.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), keep);
    keep->superview_ = this;
    keep->SetNeedsLayout();
    SetNeedsDisplay();
}

void View::RemoveFromSuperview()
{
    View* parent = superview_;
    if (!parent)
        return;
    // The layer is told while the view is still linked, because Layer() finds it by climbing
    // superview_.
    if (ViewLayer* layer = Layer())
        layer->WillRemoveView(*this);
    // The parent may hold the last reference, and superview_ is still written after the erase.
    // shared_from_this requires that a shared_ptr already owns the view.
    const std::shared_ptr<View> keep = shared_from_this();
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    superview_ = nullptr;
    parent->SetNeedsDisplay();
}

void View::AddGestureRecognizer(const std::shared_ptr<SwipeGestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    // The recognizer gets a weak link, so it does not keep the view alive. The link would be empty
    // if this ran in a constructor, before a shared_ptr owns the view.
    recognizer->view_ = weak_from_this();
    recognizers_.push_back(recognizer);
}

void View::RemoveGestureRecognizer(const SwipeGestureRecognizer& recognizer)
{
    recognizers_.erase(std::remove_if(recognizers_.begin(), recognizers_.end(),
                                      [&recognizer](const auto& held) { return held.get() == &recognizer; }),
                       recognizers_.end());
}

// Only the topmost view's rootLayer_ counts, so moving a subtree needs no update in its views.
ViewLayer* View::Layer() const
{
    const View* view = this;
    while (view->superview_)
        view = view->superview_;
    return view->rootLayer_;
}

// Searches depth first: a view comes before its children, and an earlier sibling's whole subtree
// before the next sibling.
View* View::FindViewNamed(const std::string& name)
{
    if (name_ == name)
        return this;
    for (const std::shared_ptr<View>& child : subviews_) {
        if (View* found = child->FindViewNamed(name))
            return found;
    }
    return nullptr;
}

// The walk starts at this view itself, so a view counts as its own descendant.
bool View::IsDescendantOf(const View& view) const
{
    for (const View* v = this; v; v = v->superview_) {
        if (v == &view)
            return true;
    }
    return false;
}

// --- geometry ------------------------------------------------------------------------------------------

void View::SetFrame(const Rect& frame)
{
    // Taken before frame_ is overwritten, since ResizeSubviews works from the difference. A mere
    // move skips the children, whose frames are relative to this view.
    const Size oldSize = frame_.GetSize();
    frame_ = frame;
    if (oldSize.width != frame.width || oldSize.height != frame.height) {
        ResizeSubviews(oldSize);
        SetNeedsLayout();
    }
    SetNeedsDisplay();
}

void View::SetBoundsSize(const Size& size)
{
    const Point center = Center();
    SetFrame({center.x - size.width * 0.5f, center.y - size.height * 0.5f, size.width, size.height});
}

void View::SetBoundsOrigin(const Point& origin)
{
    // Child frames stay as they are; drawing and hit testing apply the shift.
    boundsOrigin_ = origin;
    SetNeedsDisplay();
}

void View::SetCenter(const Point& center)
{
    SetFrame({center.x - frame_.width * 0.5f, center.y - frame_.height * 0.5f, frame_.width, frame_.height});
}

void View::SetTranslation(float dx, float dy)
{
    translation_ = {dx, dy};
    SetNeedsDisplay();
}

void View::SetRotation(float radians)
{
    rotation_ = radians;
    SetNeedsDisplay();
}

// A point of the superview's bounds space in this view's bounds space: the
// frame's corner and the translation taken off, the rotation about the
// frame's centre undone, the bounds origin added.
Point View::FromSuperview(const Point& point) const
{
    Point p{point.x - frame_.x - translation_.x, point.y - frame_.y - translation_.y};
    if (rotation_ != 0.0f) {
        const float cx = frame_.width * 0.5f;
        const float cy = frame_.height * 0.5f;
        const float c = std::cos(rotation_);
        const float s = std::sin(rotation_);
        const float dx = p.x - cx;
        const float dy = p.y - cy;
        // Turns by the opposite angle. With a 100x50 frame at the origin and a quarter turn, the
        // point (50, 75) gives dx 0 and dy 50 and becomes (100, 25), the middle of the unrotated
        // right edge.
        p = {cx + c * dx + s * dy, cy - s * dx + c * dy};
    }
    return {p.x + boundsOrigin_.x, p.y + boundsOrigin_.y};
}

// The inverse of FromSuperview, with the steps in reverse order. A change to one must be mirrored
// in the other, or converted points no longer round-trip.
Point View::ToSuperview(const Point& point) const
{
    Point p{point.x - boundsOrigin_.x, point.y - boundsOrigin_.y};
    if (rotation_ != 0.0f) {
        const float cx = frame_.width * 0.5f;
        const float cy = frame_.height * 0.5f;
        const float c = std::cos(rotation_);
        const float s = std::sin(rotation_);
        const float dx = p.x - cx;
        const float dy = p.y - cy;
        p = {cx + c * dx - s * dy, cy + s * dx + c * dy};
    }
    return {p.x + frame_.x + translation_.x, p.y + frame_.y + translation_.y};
}

// Margins and sizes marked flexible share the change of the superview's size.
void View::ResizeSubviews(const Size& oldSize)
{
    const float dw = frame_.width - oldSize.width;
    const float dh = frame_.height - oldSize.height;
    for (const std::shared_ptr<View>& child : subviews_) {
        const unsigned mask = child->autoresizingMask_;
        if (mask == AUTORESIZE_NONE)
            continue;
        Rect f = child->frame_;
        // Splits the change equally among the flexible parts of one axis. If the width grows by 60
        // and the left margin and width are flexible, each gets 30. A flexible far margin is only
        // counted, since its share is the space left over. No flexible part on this axis means no
        // change, and no division by zero.
        auto share = [](float delta, bool first, bool size, bool last, float& origin, float& extent) {
            const int parts = int(first) + int(size) + int(last);
            if (parts == 0)
                return;
            const float part = delta / float(parts);
            if (first)
                origin += part;
            if (size)
                extent = std::max(0.0f, extent + part);
        };
        share(dw, mask & AUTORESIZE_FLEXIBLE_LEFT_MARGIN, mask & AUTORESIZE_FLEXIBLE_WIDTH,
              mask & AUTORESIZE_FLEXIBLE_RIGHT_MARGIN, f.x, f.width);
        share(dh, mask & AUTORESIZE_FLEXIBLE_TOP_MARGIN, mask & AUTORESIZE_FLEXIBLE_HEIGHT,
              mask & AUTORESIZE_FLEXIBLE_BOTTOM_MARGIN, f.y, f.height);
        // Going through SetFrame carries the resize on into the child's own subviews.
        child->SetFrame(f);
    }
}

Point View::ConvertFromLayer(const Point& point) const
{
    // Recursion reaches the root first, then converts downwards one level at a time;
    // ConvertToLayer works upwards from this view.
    return FromSuperview(superview_ ? superview_->ConvertFromLayer(point) : point);
}

Point View::ConvertToLayer(const Point& point) const
{
    const Point p = ToSuperview(point);
    return superview_ ? superview_->ConvertToLayer(p) : p;
}

// --- look ------------------------------------------------------------------------------------------------

void View::SetHidden(bool hidden)
{
    if (hidden_ == hidden)
        return;
    hidden_ = hidden;
    SetNeedsDisplay();
}

void View::SetAlpha(float alpha)
{
    alpha_ = std::clamp(alpha, 0.0f, 1.0f);
    SetNeedsDisplay();
}

void View::SetBackgroundColor(const Color& color)
{
    backgroundColor_ = color;
    SetNeedsDisplay();
}

void View::SetClipsToBounds(bool clips)
{
    clipsToBounds_ = clips;
    SetNeedsDisplay();
}

// --- touches ---------------------------------------------------------------------------------------------

bool View::PointInside(const Point& point) const
{
    return Bounds().Contains(point);
}

View* View::HitTest(const Point& point)
{
    // A refusal here covers the whole subtree, so a child reaching outside this view's bounds gets
    // no touches there, even when it is drawn.
    if (hidden_ || !userInteractionEnabled_ || alpha_ <= 0.01f || !PointInside(point))
        return nullptr;
    // Goes backwards because later subviews are drawn on top.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View& child = **it;
        if (View* hit = child.HitTest(child.FromSuperview(point)))
            return hit;
    }
    return this;
}

// --- drawing and layout ------------------------------------------------------------------------------------

void View::SetScale(float scale)
{
    SetScale(scale, scale);
}

void View::SetScale(float scaleX, float scaleY)
{
    scale_ = scaleX;
    scaleY_ = scaleY;
    SetNeedsDisplay();
}

void View::SetNeedsDisplay()
{
    if (ViewLayer* layer = Layer())
        layer->SetNeedsDisplay();
}

void View::SetNeedsLayout()
{
    needsLayout_ = true;
    SetNeedsDisplay();
}

void View::LayoutIfNeeded()
{
    if (needsLayout_) {
        // Cleared before the call, so a layout request made during LayoutSubviews survives for the
        // next pass.
        needsLayout_ = false;
        LayoutSubviews();
    }
    // A subview's layout may add or remove views: walk a copy.
    const std::vector<std::shared_ptr<View>> children = subviews_;
    for (const std::shared_ptr<View>& child : children)
        child->LayoutIfNeeded();
}

Size View::SizeThatFits(const Size&) const
{
    return frame_.GetSize();
}

void View::DrawTree(cairo_t* cr)
{
    // Returns before cairo_save, keeping saves and restores paired. A zero scale would also give
    // cairo a matrix it cannot invert, which puts the context in an error state.
    if (hidden_ || alpha_ <= 0.0f || scale_ <= 0.0f || scaleY_ <= 0.0f)
        return;
    cairo_save(cr);
    cairo_translate(cr, frame_.x + translation_.x, frame_.y + translation_.y);
    if (rotation_ != 0.0f) {
        cairo_translate(cr, frame_.width * 0.5, frame_.height * 0.5);
        cairo_rotate(cr, rotation_);
        cairo_translate(cr, -frame_.width * 0.5, -frame_.height * 0.5);
    }
    if (scale_ != 1.0f || scaleY_ != 1.0f) {
        // Cairo applies the latest transform to points first, so content is scaled about the
        // centre, then rotated, then placed.
        cairo_translate(cr, frame_.width * 0.5, frame_.height * 0.5);
        cairo_scale(cr, scale_, scaleY_);
        cairo_translate(cr, -frame_.width * 0.5, -frame_.height * 0.5);
    }
    // The view and its subviews are drawn together and faded once. Fading each separately would
    // let overlapping children show through one another.
    const bool group = alpha_ < 1.0f;
    if (group)
        cairo_push_group(cr);
    // Set before the bounds origin shift, so the clip stays on the frame while the content scrolls
    // beneath it.
    if (clipsToBounds_) {
        cairo_rectangle(cr, 0, 0, frame_.width, frame_.height);
        cairo_clip(cr);
    }
    FillRect(cr, {0, 0, frame_.width, frame_.height}, backgroundColor_);
    cairo_save(cr);
    // With a bounds origin of y 40, a child whose frame starts at y 100 is drawn at 60. The
    // background above was filled unshifted.
    cairo_translate(cr, -boundsOrigin_.x, -boundsOrigin_.y);
    DrawRect(cr);
    for (const std::shared_ptr<View>& child : subviews_)
        child->DrawTree(cr);
    // This must close the inner save before the group is popped, as cairo requires the two to
    // nest.
    cairo_restore(cr);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha_);
    }
    cairo_restore(cr);
}

void SetSourceColor(cairo_t* cr, const Color& color)
{
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

void FillRect(cairo_t* cr, const Rect& rect, const Color& color)
{
    if (color.IsClear())
        return;
    SetSourceColor(cr, color);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
}
