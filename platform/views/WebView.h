#pragma once
// WebView: shows one HTML document (mark-up and inline styles; no scripts,
// no outside style sheets, images or frames) laid out by litehtml and drawn
// with pango on cairo. It loads only the document it is given: following a
// link asks the delegate (ShouldStartLoadWithRequest, type LINK_CLICKED),
// and whatever the delegate answers the view stays on its document; nothing
// is ever fetched, and javascript:, file: and data: addresses go nowhere.
// Loading the document asks the delegate too (type OTHER, the base address
// or "about:blank"); a refusal leaves the view empty.
//
// One CSS pixel is one point. The background is clear unless set.
//
// Main thread.

#include "platform/views/View.h"

#include <memory>
#include <string>
#include <vector>

class WebView;
class WebViewContainer;

class WebViewDelegate {
public:
    enum NavigationType {
        NAVIGATION_LINK_CLICKED = 0,
        NAVIGATION_FORM_SUBMITTED = 1,
        NAVIGATION_BACK_FORWARD = 2,
        NAVIGATION_RELOAD = 3,
        NAVIGATION_FORM_RESUBMITTED = 4,
        NAVIGATION_OTHER = 5,
    };
    virtual ~WebViewDelegate() = default;
    virtual bool ShouldStartLoadWithRequest(WebView&, const std::string& /*url*/, NavigationType) { return true; }
    virtual void DidFinishLoad(WebView&) {}
};

class WebView : public View {
public:
    // A link of the document: its address and where it shows, in layer points.
    struct Link {
        std::string href;
        Rect rect;
    };

    explicit WebView(const Rect& frame = Rect());
    ~WebView() override;

    void SetDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }
    // Replaces the document. False when the delegate refused it.
    bool LoadHTMLString(const std::string& html, const std::string& baseUrl = std::string());
    bool IsLoaded() const;
    void SetScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool IsScrollEnabled() const { return scrollEnabled_; }

    // --- queries (tests and scripted input) ----------------------------------------------------------
    // The document's height at the view's width.
    float ContentHeight();
    // Every link with an address, in document order.
    std::vector<Link> Links();
    // The document's visible text, words joined by single blanks.
    std::string Text() const;
    // Addresses the view was asked to follow, in order.
    const std::vector<std::string>& RequestedNavigations() const { return requested_; }

    void TouchBegan(const Touch& touch) override;
    void TouchMoved(const Touch& touch) override;
    void TouchEnded(const Touch& touch) override;
    void TouchCancelled(const Touch& touch) override;

    // Called by the document when a link was tapped.
    void OnAnchorClick(const std::string& href);

protected:
    void DrawRect(cairo_t* cr) override;
    void LayoutSubviews() override;

private:
    Point DocumentPoint(const Touch& touch) const;
    void RenderDocument();

    std::unique_ptr<WebViewContainer> container_;
    WebViewDelegate* delegate_ = nullptr;
    std::vector<std::string> requested_;
    bool scrollEnabled_ = true;
    float scrollY_ = 0.0f;
    Point dragStart_;
    float scrollAtStart_ = 0.0f;
    bool dragged_ = false;
    int renderedWidth_ = -1;
};
