#pragma once
// The drawing end of the bubble offers GUI: it owns the bubbles' GL ES 2
// context and view (BubbleView.h, shown over the host's views), keeps the
// scene's orthographic projection (y up, 0 at the bottom), drives the shared
// scene once per tick of the inherited update loop, turns each offer into a
// bubble node, shows and removes the corner badge, and runs the grey layer
// that darkens the game while bubbles float.
//
// The grey layer: the first released bubble makes the layer active (and
// posts "offerBackgroundLayerActive" true); the view fades to the grey
// colour when the layer is enabled. The last released bubble to be activated
// or closed makes it inactive again (posted false; the fade goes back to
// clear). With "enableGreyBackgroundAfterAutoRelease", a release of type
// "cornerTap" switches the layer on for the life of the controller.
//
// BubbleViewController is what the GUI front (OffersGUI.h) asks of it.
//
// The view follows its host: a new size of the bubbles' view (the host
// resized it) reaches the loop's next tick, which gives the GL view's
// framebuffer and bounds that size, the bubbles their new screen and the
// projection its new extent before that tick's frame. Each tick also asks
// the view, on the main queue, whether a held finger became a long press.
//
// The loop runs on the host's clock when the host installed one that steps
// with its frames (BubbleClock.h): it then runs the ticks that clock owes,
// the view's gestures read the time of the latest tick, and the host's
// BubbleClock::CatchUp before a touch brings the bubbles up to its clock.
//
// Construction, settings, bubbles and badge on the main thread; Update and
// DrawInRect on the update loop's thread (the main one with the timer
// method). Notifications arrive on the posting thread (the loop's).

#include "publisher_sdk/offers/OfferRecords.h"
#include "publisher_sdk/offers/bubble/BubbleClock.h"
#include "publisher_sdk/offers/bubble/OpenGLViewController.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class BubbleView;
struct Notification;
class GLView;

class BubbleViewController {
public:
    virtual ~BubbleViewController() = default;
    // Bubble nodes in the scene, waiting to be added, or requested by name.
    virtual uint32_t NumberOfBubblesActive() const = 0;
    // Reads "backgroundLayerEnabled" and "enableGreyBackgroundAfterAutoRelease"
    // when they are booleans; anything else leaves the flag as it is.
    virtual void ParseProperties(const BubbleDictionary& settings) = 0;
    // Asks the scene for one bubble of the offer with these settings.
    virtual void UpdateBubbleViewForOffer(const OfferDataRef& offer, BubbleDictionary settings) = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual bool IsPaused() const = 0;
    // Ends the scene and the shared managers in the bubbles' context.
    virtual void Cleanup() = 0;
    virtual void SetBackgroundLayerEnabled(bool enabled) = 0;
    virtual bool BackgroundLayerEnabled() const = 0;
    virtual void SetFrameInterval(uint8_t interval) = 0;
    virtual uint8_t FrameInterval() const = 0;
    virtual void SetUpdateMethod(uint8_t method) = 0;
    virtual uint8_t UpdateMethod() const = 0;
    // A new badge node on the top layer, made from the dictionary ("text", "corner").
    virtual void UpdateBadgeNotificationWithDictionary(const BubbleDictionary& badge) = 0;
    // Sends "shutdown" to the badges in the scene; nothing when there is none.
    virtual void RemoveBadgeNotification() = 0;
};

// Where bubble nodes find their offer: the controller files every offer it
// hands to the scene under its identifier, which the bubble's settings carry
// as "offerData" (a dictionary cannot hold the record itself).
namespace BubbleOfferDirectory {
void File(const OfferDataRef& offer);
// Null when that identifier was never filed or its record is gone.
OfferDataRef Find(const std::string& identifier);
void Clear();
}  // namespace BubbleOfferDirectory

class BubbleViewControllerOpenGLImpl : public OpenGLViewController,
                                       public BubbleViewController,
                                       private BubbleClock::PacedLoop {
public:
    static constexpr const char* kBubbleClassName = "BubbleNodeOpenGLImpl";
    static constexpr const char* kBackgroundLayerActive = "offerBackgroundLayerActive";
    static constexpr double kNominalStep = 0.0333333333;
    static constexpr BubbleColour kGreyColour{0.0f, 0.0f, 0.0f, 0.5f};
    static constexpr BubbleColour kClearColour{0.0f, 0.0f, 0.0f, 0.0f};

    // settings: the GUI settings (offersgui); updateMethod: the loop's tick
    // source (UpdateProxy.h; 1 the main-queue timer). The loop runs from here on.
    explicit BubbleViewControllerOpenGLImpl(const BubbleDictionary& settings, uint8_t updateMethod = 1);
    ~BubbleViewControllerOpenGLImpl() override;

    // Makes the context (a GL ES 2 view of the frame's size in points) and
    // the view; false, logged, when there is no GL ES 2 context.
    bool LoadView(float width, float height);
    // The platform view the GUI adds over the host (null before LoadView).
    const std::shared_ptr<BubbleView>& GetBubbleView() const { return bubbleView_; }
    GLView* Context() const { return context_.get(); }

    // BubbleViewController.
    uint32_t NumberOfBubblesActive() const override;
    void ParseProperties(const BubbleDictionary& settings) override;
    void UpdateBubbleViewForOffer(const OfferDataRef& offer, BubbleDictionary settings) override;
    void SetPaused(bool paused) override { OpenGLViewController::SetPaused(paused); }
    bool IsPaused() const override { return OpenGLViewController::IsPaused(); }
    void Cleanup() override;
    void SetBackgroundLayerEnabled(bool enabled) override { backgroundLayerEnabled_ = enabled; }
    bool BackgroundLayerEnabled() const override { return backgroundLayerEnabled_; }
    void SetFrameInterval(uint8_t interval) override { OpenGLViewController::SetFrameInterval(interval); }
    uint8_t FrameInterval() const override { return OpenGLViewController::FrameInterval(); }
    void SetUpdateMethod(uint8_t method) override { OpenGLViewController::SetUpdateMethod(method); }
    uint8_t UpdateMethod() const override { return OpenGLViewController::UpdateMethod(); }
    void UpdateBadgeNotificationWithDictionary(const BubbleDictionary& badge) override;
    void RemoveBadgeNotification() override;

    // Any thread: the view's new size in points, taken over at the next tick.
    void ResizeView(float width, float height);

    // The loop: a new size, one update (projection, scene, background fade)
    // and one frame; then the view looks for a long press on the main queue.
    void DoUpdate() override;
    void DoPacedUpdate(bool last) override;
    void Update() override;
    void DrawInRect(OpenGLView& view, const BubbleRect& rect) override;
    void OnSetupView() override { updateProjectionMatrix_ = true; }
    // Rebuilds the projection when asked to; true when it did.
    bool DoUpdateProjectionMatrix();

    // The grey layer's bookkeeping ("offerreleased"; "activateoffer" and "closeoffer").
    void OfferReleased(const Notification& notice);
    void OfferRemoved();

    bool EnableGreyBackgroundAfterAutoRelease() const { return enableGreyBackgroundAfterAutoRelease_; }
    uint32_t OfferDisplayIndex() const { return offerDisplayIndex_; }
    uint32_t NumberOfOffersFloating() const { return numberOfOffersFloating_; }
    bool ProjectionMatrixChanged() const { return projectionMatrixChanged_; }
    const Matrix4& ProjectionMatrix() const { return projectionMatrix_; }

private:
    void ApplyNewSize();
    // BubbleClock::PacedLoop.
    void RunOwedTicks() override;

    Matrix4 projectionMatrix_;
    bool backgroundLayerEnabled_ = false;
    bool enableGreyBackgroundAfterAutoRelease_ = false;
    bool updateProjectionMatrix_ = true;
    bool projectionMatrixChanged_ = false;
    uint32_t offerDisplayIndex_ = 0;
    uint32_t numberOfOffersFloating_ = 0;
    std::unique_ptr<GLView> context_;
    std::shared_ptr<BubbleView> bubbleView_;
    std::mutex newSizeLock_;
    std::optional<std::pair<float, float>> newSize_;
};
