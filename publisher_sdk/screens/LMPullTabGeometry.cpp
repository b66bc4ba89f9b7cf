/*
 * Turns the theme's JSON and plain edge, orientation and state numbers into frames, pull distances
 * and view transforms. Theme lookups go through Entry and Number, so absent or mistyped data ends
 * as zeros instead of an exception. StateDistance and NewsDistance take a length from the theme,
 * and PullVector gives such a length its direction. The transform builders never see the theme:
 * they work on sizes passed in and start from the identity.
 */
#include "publisher_sdk/screens/LMPullTabGeometry.h"

#include "platform/views/View.h"

using nlohmann::json;

void LMViewTransform::ApplyTo(View& view) const
{
    view.SetScale(sx, sy);
    view.SetTranslation(tx, ty);
}

namespace LMPullTabGeometry {

namespace {

const json& EmptyObject()
{
    // Static, because Entry hands out references to it that must outlive the call.
    static const json empty = json::object();
    return empty;
}

const json& Entry(const json& map, const char* key)
{
    if (!map.is_object())
        return EmptyObject();
    auto it = map.find(key);
    // The result points into map itself, so what Config and KeyboardData return is valid only
    // while their Theme lives.
    return it != map.end() && it->is_object() ? *it : EmptyObject();
}

}  // namespace

bool IsLandscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}

const char* OrientationName(int orientation)
{
    switch (orientation) {
    case 2: return "portraitup";
    case 3: return "landscapeleft";
    case 4: return "landscaperight";
    default: return "portrait";
    }
}

const char* EdgeName(int edge)
{
    switch (edge) {
    case 1: return "right";
    case 2: return "top";
    case 3: return "left";
    default: return "bottom";
    }
}

bool IsShortEdge(int edge, bool landscape)
{
    const bool horizontalEdge = edge == 0 || edge == 2;
    return landscape ? !horizontalEdge : horizontalEdge;
}

Theme::Theme(json frameData, json configData, Device device)
    : frameData_(std::move(frameData)), configData_(std::move(configData)), device_(device)
{
}

float Theme::Number(const json& map, const char* key)
{
    if (!map.is_object())
        return 0.0f;
    auto it = map.find(key);
    // Integers and floats both pass, but a number written as a string reads as 0.
    return it != map.end() && it->is_number() ? it->get<float>() : 0.0f;
}

const json& Theme::Config() const
{
    // PhoneTall shares the "iPhone" entry; only its frames are separate.
    return Entry(configData_, device_ == Device::Pad ? "iPad" : "iPhone");
}

Rect Theme::RectForOrientation(int orientation) const
{
    const char* key = device_ == Device::Pad         ? "iPadFrames"
                      : device_ == Device::PhoneTall ? "iPhoneRetina4Frames"
                                                     : "iPhoneFrames";
    // The key must be known to exist before it is indexed: operator[] on a const JSON object has
    // undefined behaviour for a missing key.
    if (!frameData_.is_object() || !frameData_.contains(key) || !frameData_[key].is_array())
        return Rect();
    const std::string name = OrientationName(orientation);
    for (const json& item : frameData_[key]) {
        // The object test comes first because value() throws on anything else. An id that is not a
        // string simply compares unequal, and the first match wins.
        if (!item.is_object() || item.value("id", json()) != name)
            continue;
        return {Number(item, "x"), Number(item, "y"), Number(item, "w"), Number(item, "h")};
    }
    return Rect();
}

Rect Theme::ContentRect() const
{
    return {0, 0, Number(Config(), "contentwidth"), Number(Config(), "contentheight")};
}

float Theme::Translation(const char* key) const
{
    return Number(Entry(Config(), "translations"), key);
}

const json& Theme::KeyboardData(bool landscape) const
{
    return Entry(Config(), landscape ? "keyboard_landscape" : "keyboard_portrait");
}

Point PullVector(int edge, float distance)
{
    switch (edge) {
    case 0: return {0.0f, distance};
    case 1: return {distance, 0.0f};
    case 2: return {0.0f, -distance};
    case 3: return {-distance, 0.0f};
    default: return {};
    }
}

float StateDistance(const Theme& theme, int state, int edge, bool landscape)
{
    switch (state) {
    case 0: return theme.Translation("offscreen");
    case 1: return theme.Translation("tabvisible");
    case 2: return theme.Translation("news");
    case 3:
        // Bottom in portrait is a short edge and takes "fullvisibility"; bottom in landscape is a
        // long one and takes the content height.
        return IsShortEdge(edge, landscape) ? theme.Translation("fullvisibility")
                                            : Theme::Number(theme.Config(), "contentheight");
    default: return 0.0f;
    }
}

float NewsDistance(const Theme& theme, bool rowReady, float rowHeight, bool haveOverrides)
{
    const float bt = theme.BorderAndTabSize();
    if (rowReady) {
        const float full = theme.Translation("fullvisibility");
        // With full 300 and bt 40, a row of 60 gives 100, while a row of 300 or more gives 300.
        return full > rowHeight ? rowHeight + bt : full;
    }
    return haveOverrides ? rowHeight + bt : theme.Translation("news");
}

LMViewTransform TransformForAnimation(int edge, bool landscape, bool twoStage, bool inPlace, float w, float h, float bt)
{
    // The two-stage squeeze: 1 - 0.9 and 1 - 0.92 in single precision.
    const float squeezeY = 0.9f, gapY = 1.0f - squeezeY;
    const float squeezeX = 0.92f, gapX = 1.0f - squeezeX;
    LMViewTransform t;
    switch (edge) {
    case 0:
        if (!landscape) {
            t.ty = inPlace ? bt : h + bt;
        } else if (!twoStage) {
            t.ty = h;
        } else {
            t.sy = squeezeY;
            // Scaling about the centre leaves half the gap on both sides. For h = 320 the page
            // shrinks to 288 with 16 free above and below, and moving it down 16 sets it flush
            // with the bottom.
            t.ty = inPlace ? h * gapY * 0.5f : h;
        }
        break;
    case 2:
        if (!landscape) {
            t.ty = inPlace ? 0.0f : -(h + bt);
        } else if (!twoStage) {
            t.ty = -h;
        } else {
            t.sy = squeezeY;
            // The mirror of the bottom edge: for h = 320 the shift is -16, which sets the page
            // flush with the top.
            t.ty = inPlace ? -h * gapY * 0.5f : -h;
        }
        break;
    case 1:
        if (landscape) {
            t.tx = inPlace ? bt : w + bt;
        } else if (!twoStage) {
            t.tx = w;
        } else {
            t.sx = squeezeX;
            // For w = 320 this is 25.6 - 10 = 15.6.
            t.tx = inPlace ? w * gapX - 10.0f : w;
        }
        break;
    case 3:
        if (landscape) {
            // Out of place by the content height, as the theme's panels are square.
            t.tx = inPlace ? 0.0f : -(h + bt);
        } else if (!twoStage) {
            t.tx = -w;
        } else {
            t.sx = squeezeX;
            // For w = 320 this is 5 - 25.6 = -20.6.
            t.tx = inPlace ? 5.0f - w * gapX : -w;
        }
        break;
    default: break;
    }
    return t;
}

LMViewTransform BannerTransform(int edge, bool landscape, float contentHeight, float bt, float rowHeight)
{
    LMViewTransform t;
    // At the top edge the row sits at the far end of the content: height 320, row 60 and bt 40
    // give 260 in portrait and 220 in landscape.
    if (edge == 2)
        t.ty = landscape ? contentHeight - bt - rowHeight : contentHeight - rowHeight;
    else
        t.ty = bt;
    return t;
}

LMViewTransform EmbeddedTransform(float w, float h)
{
    LMViewTransform t;
    t.sx = w / 320.0f;
    t.sy = h / 320.0f;
    // Undoes the margin that scaling about the centre leaves, so the page's top-left corner stays
    // at the origin. For w = 160 the scale is 0.5 and the shift -80; for w = 480 they are 1.5 and
    // +80.
    t.tx = -(1.0f - t.sx) * 320.0f * 0.5f;
    t.ty = -(1.0f - t.sy) * 320.0f * 0.5f;
    return t;
}

}  // namespace LMPullTabGeometry
