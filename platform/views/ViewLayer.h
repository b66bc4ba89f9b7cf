#pragma once
// ViewLayer: the screen's views over the game's GL view, as the phone's
// window shows its views over the GL layer. It holds the root of the view
// tree (as large as the screen, transparent, and letting through every touch
// that no view of it takes), routes touches and keyboard input to the views,
// and draws the tree with cairo into a picture that the compositor
// (ViewCompositor.h) blends over each presented frame.
//
// Sizes: the layer is as many pixels as the GL view; a point is Scale()
// pixels, so layouts made for a phone's screen of points keep their size.
//
// Touches come first to the layer (the shell asks it before it posts a
// touch to the game): a touch that begins on a view is that view's until it
// ends, and the shell does not pass it on. The gesture recognisers of that
// view and of the views under it see the touch too; one that recognises its
// gesture cancels the touch at its view, and the rest of the touch is
// swallowed (SwipeGestureRecognizer.h).
//
// Main thread, except Picture (any thread).

#include "platform/views/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class SwipeGestureRecognizer;
struct Touch;
class View;
class ViewController;

// One drawn picture of the layer: premultiplied BGRA rows, top row first
// (cairo's ARGB32 on a little-endian machine), or nothing when no view shows.
struct ViewLayerPicture {
    int width = 0;
    int height = 0;
    uint64_t version = 0;
    std::vector<uint8_t> pixels;

    bool IsEmpty() const { return pixels.empty(); }
    // The pixel at (x, y) as straight-alpha 0xAABBGGRR (FrameImage's form); 0 outside.
    uint32_t GetPixel(int x, int y) const;
};

class ViewLayer {
public:
    // The smallest scale: a point is at least a quarter of a pixel.
    static constexpr float kMinimumScale = 0.25f;

    // pixelWidth x pixelHeight pixels, scale pixels a point (at least kMinimumScale).
    ViewLayer(int pixelWidth, int pixelHeight, float scale);
    ~ViewLayer();
    ViewLayer(const ViewLayer&) = delete;
    ViewLayer& operator=(const ViewLayer&) = delete;

    // The scale a phone's layout of 320 points in height gets on a screen
    // (below 1 on a screen under 320 pixels high: the layout is drawn smaller).
    static float ScaleForHeight(int pixelHeight);

    int PixelWidth() const { return pixelWidth_; }
    int PixelHeight() const { return pixelHeight_; }
    float Scale() const { return scale_; }
    Size PointSize() const { return {float(pixelWidth_) / scale_, float(pixelHeight_) / scale_}; }
    View& Root() { return *root_; }
    // The window's root view controller (its view is Root()).
    ViewController& RootViewController() { return *rootController_; }

    // --- touches (x and y from 0 to 1 across the screen) ------------------------------------------
    // True when a view took the touch (the game must not see it).
    bool TouchBegan(float x, float y, uint32_t id);
    bool TouchMoved(float x, float y, uint32_t id);
    bool TouchEnded(float x, float y, uint32_t id);
    bool TouchCancelled(float x, float y, uint32_t id);
    // Whether a view holds the touch.
    bool IsTracking(uint32_t id) const { return tracked_.count(id) != 0; }

    // --- keyboard ---------------------------------------------------------------------------------
    // The view that takes typed text; null when none. Setting a view that
    // cannot take text changes nothing (false).
    View* FirstResponder() const { return firstResponder_.lock().get(); }
    bool SetFirstResponder(View* view);
    void ResignFirstResponder();
    // Typed text, a deletion and the return key for the first responder;
    // false when there is none.
    bool InsertText(const std::string& text);
    bool DeleteBackward();
    bool ReturnKey();

    // --- drawing ----------------------------------------------------------------------------------
    void SetNeedsDisplay() { dirty_ = true; }
    bool NeedsDisplay() const { return dirty_; }
    // True when a view of the root is visible.
    bool HasVisibleContent() const;
    // True when a visible view of the root takes the game over (one that
    // leaves it running does not): the game pauses under it.
    bool CoversGame() const;
    // Lays the tree out and, when something changed, draws a new picture.
    // Answers true when a new picture was made.
    bool Render();
    // Any thread: the last picture (an empty one when nothing shows).
    std::shared_ptr<const ViewLayerPicture> Picture() const;

    // Called by a view that leaves the tree: its touches and the keyboard let go of it.
    void WillRemoveView(View& view);

private:
    Point ToPoints(float x, float y) const;
    View* Tracked(uint32_t id) const;
    // Shows a move to the touch's recognisers; true when one of them took the touch.
    bool RecognizeMove(const Touch& touch);
    void EndRecognizers(const Touch& touch);

    int pixelWidth_;
    int pixelHeight_;
    float scale_;
    std::shared_ptr<View> root_;
    std::unique_ptr<ViewController> rootController_;
    std::map<uint32_t, std::weak_ptr<View>> tracked_;
    std::map<uint32_t, std::vector<std::shared_ptr<SwipeGestureRecognizer>>> recognizers_;
    // Touches a recogniser took: the rest of each goes to no view and not to the game.
    std::set<uint32_t> swallowed_;
    std::weak_ptr<View> firstResponder_;
    bool dirty_ = true;
    uint64_t version_ = 0;
    mutable std::mutex pictureLock_;
    std::shared_ptr<const ViewLayerPicture> picture_;
};
