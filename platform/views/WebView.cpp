/*
 * Shows one HTML string as a scrolling view. litehtml parses the text, lays it out and finds what
 * a touch hits, calling back into WebViewContainer to measure and paint through pango and cairo.
 * LoadHTMLString replaces the container, so each document starts with its own fonts and style
 * context, then resets the scroll and lays out for the view's width. Touches and drawing convert
 * between view and document coordinates, which differ by scrollY_. A tapped link comes back
 * through OnAnchorClick, which asks the delegate and logs the address but loads nothing.
 */
#include "platform/views/WebView.h"

#include "core/base/GameConsole.h"

#include <cairo.h>
#include <litehtml.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Our default look of HTML's elements (the master style sheet every
// document starts from).
constexpr const char* kMasterStyleSheet = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, h1, h2, h3, h4, h5, h6, hr, ol, p, pre,
ul, center, section, article, header, footer, nav { display: block; }
head, script, style, title, link, meta, noscript, template, iframe, object, embed { display: none; }
li { display: list-item; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
tr { display: table-row; }
td, th { display: table-cell; padding: 1px; }
th { font-weight: bold; text-align: center; }
body { margin: 8px; }
p, ul, ol, dl, blockquote { margin-top: 1em; margin-bottom: 1em; }
ul, ol { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: 0.83em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 1em 0; font-weight: bold; }
h4, h5, h6 { margin: 1.33em 0; font-weight: bold; }
b, strong { font-weight: bold; }
i, em, cite { font-style: italic; }
u { text-decoration: underline; }
a { color: #0000ee; text-decoration: underline; cursor: pointer; }
center { text-align: center; }
pre, code, tt { font-family: monospace; }
pre { white-space: pre; }
br { display: block; }
img { display: inline-block; }
)css";

// Addresses the view never goes to, whatever the delegate says.
bool IsScriptOrLocalAddress(const std::string& url)
{
    // Collects the scheme up to the colon in lower case and skips spaces, so " JavaScript:x" is
    // compared as "javascript". A character that cannot stand in a scheme ends the search:
    // "/page:1" stops at the slash and is taken as having none.
    std::string scheme;
    for (char c : url) {
        if (c == ':')
            break;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.' && c != ' ')
            return false;
        if (c != ' ')
            scheme += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme == "javascript" || scheme == "file" || scheme == "data" || scheme == "vbscript";
}

}  // namespace

// litehtml's side of the view: fonts and text through pango, boxes and
// borders through cairo, nothing loaded from anywhere.
class WebViewContainer final : public litehtml::document_container {
public:
    // The master sheet must be in context_ before Load passes that context to litehtml, which
    // styles the document while creating it.
    explicit WebViewContainer(WebView& view) : view_(view) { context_.load_master_stylesheet(kMasterStyleSheet); }
    virtual ~WebViewContainer()
    {
        // The dying document returns its fonts through delete_font, which needs fonts_. Members
        // are destroyed in reverse order, so without this reset fonts_ would be gone first. The
        // loop then frees what was not returned.
        doc_.reset();
        for (FontData* font : fonts_) {
            pango_font_description_free(font->description);
            delete font;
        }
    }

    bool Load(const std::string& html)
    {
        doc_ = litehtml::document::createFromUTF8(html.c_str(), this, &context_);
        return doc_ != nullptr;
    }
    const litehtml::document::ptr& Document() const { return doc_; }
    void Draw(cairo_t* cr, int x, int y, const litehtml::position& clip)
    {
        // litehtml passes no drawing context to set_clip and del_clip, so they reach it through
        // cr_, which is set just for the length of this call. A document must be loaded.
        cr_ = cr;
        doc_->draw(reinterpret_cast<litehtml::uint_ptr>(cr), x, y, &clip);
        // Clips still open are popped here, so that the cairo_restore in DrawRect matches its own
        // cairo_save.
        while (clipDepth_ > 0)
            del_clip();
        cr_ = nullptr;
    }

    // --- fonts and text ------------------------------------------------------------------------------------
    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override
    {
        // litehtml sees the font as an opaque number and gives it back to the text calls below.
        // fonts_ owns the object until delete_font or the destructor frees it.
        auto* font = new FontData;
        font->description = pango_font_description_new();
        pango_font_description_set_family(font->description, faceName && *faceName ? faceName : "sans-serif");
        // An absolute size is in pixels rather than points, counted in pango units: 16 becomes 16
        // * 1024 = 16384.
        pango_font_description_set_absolute_size(font->description, double(size) * PANGO_SCALE);
        pango_font_description_set_weight(font->description, PangoWeight(std::clamp(weight, 100, 1000)));
        pango_font_description_set_style(font->description,
                                         italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        font->decoration = decoration;
        PangoFontMetrics* metrics = pango_context_get_metrics(Context(), font->description, nullptr);
        // Pango reports metrics in its own units; the division drops the fraction, so 15000 / 1024
        // gives 14.
        font->ascent = pango_font_metrics_get_ascent(metrics) / PANGO_SCALE;
        font->descent = pango_font_metrics_get_descent(metrics) / PANGO_SCALE;
        pango_font_metrics_unref(metrics);
        if (fm) {
            fm->ascent = font->ascent;
            fm->descent = font->descent;
            fm->height = font->ascent + font->descent;
            // The x-height is estimated as half the ascent, at least 1, instead of being measured.
            fm->x_height = std::max(1, font->ascent / 2);
            // With a decoration, spaces are drawn as well, so that an underline runs on between
            // the words.
            fm->draw_spaces = decoration != litehtml::font_decoration_none;
        }
        fonts_.push_back(font);
        return reinterpret_cast<litehtml::uint_ptr>(font);
    }
    void delete_font(litehtml::uint_ptr hFont) override
    {
        auto* font = reinterpret_cast<FontData*>(hFont);
        // A handle that is not in fonts_ is ignored, so releasing a font twice does not free it
        // twice.
        const auto found = std::find(fonts_.begin(), fonts_.end(), font);
        if (found == fonts_.end())
            return;
        fonts_.erase(found);
        pango_font_description_free(font->description);
        delete font;
    }
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override
    {
        // litehtml breaks lines by these widths. Measuring uses the shared context, since no cairo
        // context exists during layout.
        PangoLayout* layout = Layout(Context(), text, hFont);
        int width = 0;
        pango_layout_get_pixel_size(layout, &width, nullptr);
        g_object_unref(layout);
        return width;
    }
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override
    {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        const auto* font = reinterpret_cast<const FontData*>(hFont);
        // A context made from cr takes on its scale and font options. The layout holds its own
        // reference, so ours can be dropped at once.
        PangoContext* context = pango_cairo_create_context(cr);
        PangoLayout* layout = Layout(context, text, hFont);
        g_object_unref(context);
        const double baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
        cairo_save(cr);
        SetColor(cr, color);
        // Pango places the top of the layout at the current point, and its baseline may differ
        // from the rounded ascent given to litehtml. With pos.y 100, ascent 14 and baseline 15.5
        // the top goes to 98.5, which puts the baseline at 114, where litehtml expects it.
        cairo_move_to(cr, pos.x, pos.y + font->ascent - baseline);
        pango_cairo_show_layout(cr, layout);
        if (font->decoration & litehtml::font_decoration_underline) {
            int width = 0;
            pango_layout_get_pixel_size(layout, &width, nullptr);
            // The line is one unit thick and starts one unit under the baseline, as wide as the
            // measured text.
            cairo_rectangle(cr, pos.x, pos.y + font->ascent + 1, width, 1);
            cairo_fill(cr);
        }
        cairo_restore(cr);
        g_object_unref(layout);
    }
    // 12 points become 16 pixels.
    int pt_to_px(int pt) const override { return int(std::lround(pt * 96.0 / 72.0)); }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override
    {
        // GLib returns a new string, which is copied into text and then freed. Other transforms
        // leave the text as it is.
        if (tt == litehtml::text_transform_uppercase || tt == litehtml::text_transform_lowercase) {
            gchar* changed = tt == litehtml::text_transform_uppercase ? g_utf8_strup(text.c_str(), -1)
                                                                      : g_utf8_strdown(text.c_str(), -1);
            text = changed;
            g_free(changed);
        }
    }

    // --- boxes ---------------------------------------------------------------------------------------------
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override
    {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        SetColor(cr, marker.color);
        // A marker box 10 wide gets a dot of radius 3 at its centre; the lower limit of 1 keeps it
        // visible in small text.
        const double r = std::max(1.0, marker.pos.width * 0.3);
        cairo_arc(cr, marker.pos.x + marker.pos.width * 0.5, marker.pos.y + marker.pos.height * 0.5, r, 0, 2 * kPi);
        cairo_fill(cr);
    }
    void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
    void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& sz) override
    {
        // No image is loaded, so each one reports zero size and takes no room of its own in the
        // layout.
        sz.width = 0;
        sz.height = 0;
    }
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override
    {
        if (bg.color.alpha == 0)
            return;
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        SetColor(cr, bg.color);
        cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
        cairo_fill(cr);
    }
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& box,
                      bool) override
    {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        // Paints one side as a filled rectangle, or nothing when its width, style or colour makes
        // it invisible.
        auto side = [cr](const litehtml::border& border, double x, double y, double w, double h) {
            if (border.width <= 0 || border.style == litehtml::border_style_none ||
                border.style == litehtml::border_style_hidden || border.color.alpha == 0)
                return;
            SetColor(cr, border.color);
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
        };
        // The sides lie inside the box: with y 10, height 50 and a bottom border of 2, the bottom
        // strip starts at 58. Left and right come last and cover the corners.
        side(borders.top, box.x, box.y, box.width, borders.top.width);
        side(borders.bottom, box.x, box.y + box.height - borders.bottom.width, box.width, borders.bottom.width);
        side(borders.left, box.x, box.y, borders.left.width, box.height);
        side(borders.right, box.x + box.width - borders.right.width, box.y, borders.right.width, box.height);
    }
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override
    {
        // Outside Draw there is no context to clip. Inside it, cairo_clip can just narrow the
        // current clip, so the state is saved first for del_clip to bring back.
        if (!cr_)
            return;
        cairo_save(cr_);
        cairo_rectangle(cr_, pos.x, pos.y, pos.width, pos.height);
        cairo_clip(cr_);
        ++clipDepth_;
    }
    void del_clip() override
    {
        // A restore without a matching save would put the cairo context into an error state, which
        // stops all later drawing on it.
        if (!cr_ || clipDepth_ == 0)
            return;
        cairo_restore(cr_);
        --clipDepth_;
    }

    // --- the document's surroundings ---------------------------------------------------------------------
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override
    {
        // A std::string must not be built from a null pointer, so a missing address becomes an
        // empty one.
        view_.OnAnchorClick(url ? url : "");
    }
    void set_cursor(const litehtml::tchar_t*) override {}
    // Outside style sheets are never fetched.
    void import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) override { text.clear(); }
    void get_client_rect(litehtml::position& client) const override
    {
        const Rect b = view_.Bounds();
        // The origin stays at zero because scrolling is applied when drawing and when reading
        // touches, not in the layout. Sizes lose their fraction.
        client.x = 0;
        client.y = 0;
        client.width = int(b.width);
        client.height = int(b.height);
    }
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override
    {
        // Null tells litehtml to build its own element for the tag.
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override
    {
        // The view's size stands in for the device's as well, so a style sheet's media queries
        // answer to the view and not to the real screen.
        const Rect b = view_.Bounds();
        media.type = litehtml::media_type_screen;
        media.width = int(b.width);
        media.height = int(b.height);
        media.device_width = int(b.width);
        media.device_height = int(b.height);
        media.color = 8;
        media.color_index = 0;
        media.monochrome = 0;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override
    {
        language = "en";
        culture = "";
    }

private:
    // Keeps the same rounded ascent that litehtml was told, so draw_text can put the baseline
    // where the layout assumed it.
    struct FontData {
        PangoFontDescription* description = nullptr;
        unsigned decoration = 0;
        int ascent = 0;
        int descent = 0;
    };

    static PangoContext* Context()
    {
        // Made at the first call, shared by all containers and kept until the program ends.
        static PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        return context;
    }
    // The caller owns the layout and must release it with g_object_unref. The length of -1 means
    // the text runs to its terminating zero.
    static PangoLayout* Layout(PangoContext* context, const char* text, litehtml::uint_ptr hFont)
    {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, reinterpret_cast<const FontData*>(hFont)->description);
        pango_layout_set_text(layout, text ? text : "", -1);
        return layout;
    }
    static void SetColor(cairo_t* cr, const litehtml::web_color& color)
    {
        cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0);
    }

    WebView& view_;
    litehtml::context context_;
    litehtml::document::ptr doc_;
    std::vector<FontData*> fonts_;
    cairo_t* cr_ = nullptr;
    int clipDepth_ = 0;
};

WebView::WebView(const Rect& frame) : View(frame), container_(std::make_unique<WebViewContainer>(*this))
{
    // A document can be taller than the view, so what is scrolled past the edges must be cut off.
    SetClipsToBounds(true);
}

WebView::~WebView() = default;

bool WebView::LoadHTMLString(const std::string& html, const std::string& baseUrl)
{
    const std::string address = baseUrl.empty() ? std::string("about:blank") : baseUrl;
    // The delegate is asked before anything changes: a refusal leaves the present document and its
    // scroll position in place. An empty base address is shown to it as about:blank.
    if (delegate_ && !delegate_->ShouldStartLoadWithRequest(*this, address, WebViewDelegate::NAVIGATION_OTHER))
        return false;
    // From here the earlier document is gone, so if loading fails the view stays without one.
    container_ = std::make_unique<WebViewContainer>(*this);
    if (!container_->Load(html)) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "WebView: the document could not be read");
        return false;
    }
    // No view has a width of -1, so RenderDocument is forced to lay the new document out even at
    // an unchanged width.
    renderedWidth_ = -1;
    scrollY_ = 0.0f;
    RenderDocument();
    SetNeedsDisplay();
    // The delegate hears last, when layout and scroll already belong to the new document.
    if (delegate_)
        delegate_->DidFinishLoad(*this);
    return true;
}

bool WebView::IsLoaded() const
{
    return container_ && container_->Document();
}

void WebView::RenderDocument()
{
    // The layout is reused while the whole-number width stays the same: 320.2 and 320.9 both count
    // as 320. A view without width is laid out at 1, but its real width is remembered for the
    // comparison.
    const int width = int(Bounds().width);
    if (!IsLoaded() || width == renderedWidth_)
        return;
    renderedWidth_ = width;
    container_->Document()->render(std::max(1, width));
}

void WebView::LayoutSubviews()
{
    RenderDocument();
}

float WebView::ContentHeight()
{
    // The height depends on the width, so a pending width change is laid out before it is read.
    RenderDocument();
    return IsLoaded() ? float(container_->Document()->height()) : 0.0f;
}

std::vector<WebView::Link> WebView::Links()
{
    std::vector<Link> links;
    if (!IsLoaded())
        return links;
    RenderDocument();
    for (const litehtml::element::ptr& anchor : container_->Document()->root()->select_all("a")) {
        const char* href = anchor->get_attr("href");
        // An anchor without an address, such as a named place in the page, is no link.
        if (!href)
            continue;
        // An inline element has no box of its own: its words have.
        litehtml::position place = anchor->get_placement();
        std::vector<litehtml::element::ptr> pending{anchor};
        const bool ownBox = place.width > 0 && place.height > 0;
        // Without a box of its own the anchor starts from inverted limits, so the first child box
        // sets all four edges. Words at x 10 to 40 and 45 to 80 give a link from 10 to 80; a link
        // broken over two lines gives one rectangle around both.
        int left = ownBox ? place.x : INT32_MAX, top = ownBox ? place.y : INT32_MAX;
        int right = ownBox ? place.x + place.width : INT32_MIN, bottom = ownBox ? place.y + place.height : INT32_MIN;
        // Visits all descendants with a stack, since words may sit inside further elements such as
        // bold text. Boxes without area do not widen the result.
        while (!pending.empty()) {
            const litehtml::element::ptr element = pending.back();
            pending.pop_back();
            for (size_t i = 0; i < element->get_children_count(); ++i) {
                const litehtml::element::ptr child = element->get_child(int(i));
                const litehtml::position p = child->get_placement();
                if (p.width > 0 && p.height > 0) {
                    left = std::min(left, p.x);
                    top = std::min(top, p.y);
                    right = std::max(right, p.x + p.width);
                    bottom = std::max(bottom, p.y + p.height);
                }
                pending.push_back(child);
            }
        }
        // The limits are still inverted when neither the anchor nor anything in it has a box; such
        // a link has no place to tap.
        if (left > right)
            continue;
        place.x = left;
        place.y = top;
        place.width = right - left;
        place.height = bottom - top;
        // Placements count from the top of the document. At scroll 450 a link at 500 is at 50 in
        // the view, which is then converted to the layer's coordinates.
        const Point origin = ConvertToLayer({float(place.x), float(place.y) - scrollY_});
        links.push_back({href, {origin.x, origin.y, float(place.width), float(place.height)}});
    }
    return links;
}

std::string WebView::Text() const
{
    if (!IsLoaded())
        return std::string();
    litehtml::tstring raw;
    container_->Document()->root()->get_text(raw);
    std::string text;
    // A space is written just before the next visible character, so runs of white space shrink to
    // one and none is left at either end: " a \n b " becomes "a b".
    bool blank = true;
    for (char c : raw) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = true;
            continue;
        }
        if (blank && !text.empty())
            text += ' ';
        blank = false;
        text += c;
    }
    return text;
}

Point WebView::DocumentPoint(const Touch& touch) const
{
    // A touch arrives in layer coordinates; the view's position is taken off first and then the
    // scroll added, the reverse of what Links does.
    const Point local = ConvertFromLayer(touch.location);
    return {local.x, local.y + scrollY_};
}

void WebView::TouchBegan(const Touch& touch)
{
    // The start is kept in layer coordinates, and TouchMoved compares against it in the same ones.
    dragStart_ = touch.location;
    scrollAtStart_ = scrollY_;
    dragged_ = false;
    if (!IsLoaded())
        return;
    const Point p = DocumentPoint(touch);
    litehtml::position::vector redraw;
    // A touch is a pointer that arrives and presses.
    container_->Document()->on_mouse_over(int(p.x), int(p.y), int(p.x), int(p.y), redraw);
    container_->Document()->on_lbutton_down(int(p.x), int(p.y), int(p.x), int(p.y), redraw);
}

void WebView::TouchMoved(const Touch& touch)
{
    if (!scrollEnabled_ || !IsLoaded())
        return;
    // The scroll is worked out from the start of the touch, not added up move by move: from 100, a
    // finger 30 higher gives 130. With scrolling off dragged_ stays false, so a release counts as
    // a tap however far the finger went.
    const float dy = touch.location.y - dragStart_.y;
    // Up to 6 points of travel still count as a tap, though the document already follows the
    // finger. Once passed, the mark stays even if the finger comes back.
    if (std::fabs(dy) > 6.0f)
        dragged_ = true;
    // A document shorter than the view would give a negative limit, and std::clamp needs its upper
    // bound not below the lower. Zero pins such a document to the top.
    const float maxScroll = std::max(0.0f, ContentHeight() - Bounds().height);
    scrollY_ = std::clamp(scrollAtStart_ - dy, 0.0f, maxScroll);
    SetNeedsDisplay();
}

void WebView::TouchEnded(const Touch& touch)
{
    if (!IsLoaded())
        return;
    litehtml::position::vector redraw;
    if (dragged_) {
        // After a drag the document sees the pointer leave instead of a release, so the link under
        // the finger is not followed.
        container_->Document()->on_mouse_leave(redraw);
        return;
    }
    const Point p = DocumentPoint(touch);
    // The document may ask to follow a link from here.
    const std::shared_ptr<View> keep = shared_from_this();
    // This can reach the delegate through OnAnchorClick, and the delegate may remove the view;
    // keep holds it alive until the call returns.
    container_->Document()->on_lbutton_up(int(p.x), int(p.y), int(p.x), int(p.y), redraw);
}

void WebView::TouchCancelled(const Touch&)
{
    if (!IsLoaded())
        return;
    litehtml::position::vector redraw;
    // Clears the hover and press state without a release, so a cancelled touch follows no link.
    container_->Document()->on_mouse_leave(redraw);
}

void WebView::OnAnchorClick(const std::string& href)
{
    // Recorded before the delegate is asked, so addresses it refuses are in the list too.
    requested_.push_back(href);
    if (delegate_ && !delegate_->ShouldStartLoadWithRequest(*this, href, WebViewDelegate::NAVIGATION_LINK_CLICKED))
        return;
    // Neither branch loads anything; they differ in the message. The precision limits how much of
    // a long address reaches the log, 80 bytes here and 200 below.
    if (IsScriptOrLocalAddress(href))
        gConsole.PrintWarningf(CHANNEL_ENGINE, "WebView: refusing to follow %.*s", 80, href.c_str());
    else
        gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE,
                        "WebView: shows only the document it was given; not following %.*s", 200, href.c_str());
}

void WebView::DrawRect(cairo_t* cr)
{
    if (!IsLoaded())
        return;
    // The bounds may have changed since the last layout, so the width is checked once more before
    // painting.
    RenderDocument();
    const Rect b = Bounds();
    litehtml::position clip;
    clip.x = 0;
    clip.y = int(scrollY_);
    clip.width = int(b.width);
    clip.height = int(b.height);
    cairo_save(cr);
    cairo_translate(cr, b.x, b.y);
    // Drawing starts above the view by the scroll: at 120, a box at document y 150 lands at 30.
    // Dropping the fraction keeps the text on whole units.
    container_->Draw(cr, 0, -int(scrollY_), clip);
    cairo_restore(cr);
}
