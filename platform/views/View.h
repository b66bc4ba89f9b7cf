#pragma once
// View: a rectangle of the view layer (ViewLayer.h) with its subviews, the
// retained tree that stands in for the phone's views. A view has a frame in
// its superview's points, a bounds origin (what a scroll view moves), a
// translation and a rotation (the transforms), an alpha, a background colour and
// optional clipping; it draws itself with cairo in DrawRect and takes
// touches that land on it (HitTest). Subclasses: Label, ImageView, Control
// (Button, Slider, TextField), ScrollView, WebView, AlertView.
//
// Changing a view marks its layer for a new picture; the layer draws the
// whole tree at its next Render. Views are shared: the tree holds its
// subviews, a view knows its superview without owning it.
//
// Main thread only.

#include "platform/views/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
class SwipeGestureRecognizer;
class ViewLayer;

// One touch as the views see it: its id and where it is, in layer points.
struct Touch {
    uint32_t id = 0;
    Point location;
};

class View : public std::enable_shared_from_this<View> {
public:
    // Which margins and sizes follow a change of the superview's size.
    enum Autoresizing : unsigned {
        AUTORESIZE_NONE = 0,
        AUTORESIZE_FLEXIBLE_LEFT_MARGIN = 1,
        AUTORESIZE_FLEXIBLE_WIDTH = 2,
        AUTORESIZE_FLEXIBLE_RIGHT_MARGIN = 4,
        AUTORESIZE_FLEXIBLE_TOP_MARGIN = 8,
        AUTORESIZE_FLEXIBLE_HEIGHT = 16,
        AUTORESIZE_FLEXIBLE_BOTTOM_MARGIN = 32,
    };

    explicit View(const Rect& frame = Rect());
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // --- the tree --------------------------------------------------------------------------------
    // Adds on top of the others (taking it from an earlier superview).
    void AddSubview(const std::shared_ptr<View>& view);
    void InsertSubview(const std::shared_ptr<View>& view, size_t index);
    void RemoveFromSuperview();
    View* Superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& Subviews() const { return subviews_; }
    // The layer the tree is shown on; null while it is not shown.
    ViewLayer* Layer() const;
    // A name a layout gives the view (its outlet); the first such view of the
    // tree, this one included, or null.
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Name() const { return name_; }
    View* FindViewNamed(const std::string& name);
    bool IsDescendantOf(const View& view) const;

    // --- geometry --------------------------------------------------------------------------------
    const Rect& Frame() const { return frame_; }
    // A new size lays the subviews out by their autoresizing masks.
    void SetFrame(const Rect& frame);
    Rect Bounds() const { return {boundsOrigin_.x, boundsOrigin_.y, frame_.width, frame_.height}; }
    // Changes the size around the centre.
    void SetBoundsSize(const Size& size);
    void SetBoundsOrigin(const Point& origin);
    Point Center() const { return frame_.Center(); }
    void SetCenter(const Point& center);
    // A translation drawn and hit-tested on top of the frame.
    void SetTranslation(float dx, float dy);
    Point Translation() const { return translation_; }
    // A rotation about the frame's centre (radians, clockwise on the screen),
    // drawn, hit-tested and converted: the frame keeps the unrotated size.
    void SetRotation(float radians);
    float Rotation() const { return rotation_; }
    // A scale about the view's centre, drawn only (hit testing keeps the frame).
    void SetScale(float scale);
    float Scale() const { return scale_; }
    // A scale of each axis about the view's centre, drawn only as above.
    void SetScale(float scaleX, float scaleY);
    float ScaleY() const { return scaleY_; }
    void SetAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    unsigned AutoresizingMask() const { return autoresizingMask_; }
    // Points between this view's bounds and the layer (its root's superview space).
    Point ConvertFromLayer(const Point& point) const;
    Point ConvertToLayer(const Point& point) const;

    // --- look ------------------------------------------------------------------------------------
    void SetHidden(bool hidden);
    bool IsHidden() const { return hidden_; }
    void SetAlpha(float alpha);
    float Alpha() const { return alpha_; }
    void SetBackgroundColor(const Color& color);
    const Color& BackgroundColor() const { return backgroundColor_; }
    void SetClipsToBounds(bool clips);
    void SetTag(int tag) { tag_ = tag; }
    // A view at the root that lies beside or passes over the running game (an
    // edge overlay, a passing notice) rather than taking it over: the layer
    // draws it but does not count it as covering the game.
    void SetLeavesGameRunning(bool leaves) { leavesGameRunning_ = leaves; }
    bool LeavesGameRunning() const { return leavesGameRunning_; }
    int Tag() const { return tag_; }

    // --- touches ---------------------------------------------------------------------------------
    void SetUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool IsUserInteractionEnabled() const { return userInteractionEnabled_; }
    // The deepest visible, interactive view under the point (this view's
    // bounds space); null when the point is outside or nothing takes touches.
    virtual View* HitTest(const Point& point);
    virtual bool PointInside(const Point& point) const;
    // A touch that began on this view stays with it until it ends.
    virtual void TouchBegan(const Touch&) {}
    virtual void TouchMoved(const Touch&) {}
    virtual void TouchEnded(const Touch&) {}
    virtual void TouchCancelled(const Touch&) {}
    // Recognisers that see the touches beginning on this view or its subviews (ViewLayer.h).
    void AddGestureRecognizer(const std::shared_ptr<SwipeGestureRecognizer>& recognizer);
    void RemoveGestureRecognizer(const SwipeGestureRecognizer& recognizer);
    const std::vector<std::shared_ptr<SwipeGestureRecognizer>>& GestureRecognizers() const { return recognizers_; }

    // --- keyboard (the layer's first responder) -------------------------------------------------
    virtual bool CanBecomeFirstResponder() const { return false; }
    virtual void InsertText(const std::string&) {}
    virtual void DeleteBackward() {}
    virtual void ReturnKey() {}
    // Called by the layer when the view stops being the first responder.
    virtual void DidResignFirstResponder() {}

    // --- drawing and layout ------------------------------------------------------------------------
    void SetNeedsDisplay();
    void SetNeedsLayout();
    // Lays out the subviews when asked to, then theirs.
    void LayoutIfNeeded();
    // The size the view would like within the given one (its frame size here).
    virtual Size SizeThatFits(const Size& size) const;
    // Draws the view and its subviews into cr, whose origin is the superview's bounds origin.
    void DrawTree(cairo_t* cr);

protected:
    // The view's own content over its background, in bounds coordinates.
    virtual void DrawRect(cairo_t*) {}
    virtual void LayoutSubviews() {}
    // Root of a layer: set by the layer on its root view.
    friend class ViewLayer;
    ViewLayer* rootLayer_ = nullptr;

private:
    void ResizeSubviews(const Size& oldSize);
    Point FromSuperview(const Point& point) const;
    Point ToSuperview(const Point& point) const;

    Rect frame_;
    Point boundsOrigin_;
    Point translation_;
    float scale_ = 1.0f;
    float rotation_ = 0.0f;
    float scaleY_ = 1.0f;
    bool leavesGameRunning_ = false;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<SwipeGestureRecognizer>> recognizers_;
    std::string name_;
    Color backgroundColor_ = Color::Clear();
    float alpha_ = 1.0f;
    unsigned autoresizingMask_ = AUTORESIZE_NONE;
    int tag_ = 0;
    bool hidden_ = false;
    bool clipsToBounds_ = false;
    bool userInteractionEnabled_ = true;
    bool needsLayout_ = true;
};

// Fills the rectangle with the colour (nothing for a clear one).
void FillRect(cairo_t* cr, const Rect& rect, const Color& color);
void SetSourceColor(cairo_t* cr, const Color& color);
