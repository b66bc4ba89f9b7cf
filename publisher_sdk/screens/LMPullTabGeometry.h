#pragma once
// LMPullTabGeometry: where the pull tab's bars and pages stand, and what the
// theme's pull-tab data says. Pure functions of their arguments, so each
// table can be checked on its own.
//
//   edges          0 bottom, 1 right, 2 top, 3 left
//   orientations   1 portrait, 2 upside down, 3 and 4 the landscapes
//   states         0 off screen, 1 tab visible, 2 news, 3 fully visible
//
// A transform is a scale (sx, sy) about the view's centre followed by a
// translation (tx, ty) in the superview's points; the platform draws it
// without laying the view out again.
//
// Any thread (no shared state).

#include "platform/views/Geometry.h"

#include <nlohmann/json.hpp>

#include <string>

class View;

struct LMViewTransform {
    float sx = 1.0f;
    float sy = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    bool operator==(const LMViewTransform& o) const { return sx == o.sx && sy == o.sy && tx == o.tx && ty == o.ty; }
    // Sets the view's drawn scale and translation.
    void ApplyTo(View& view) const;
};

namespace LMPullTabGeometry {

// Which frame and configuration entries of the theme a device reads.
enum class Device { Phone, PhoneTall, Pad };

bool IsLandscape(int orientation);
// "portrait" (1 and anything else), "portraitup" (2), "landscapeleft" (3), "landscaperight" (4).
const char* OrientationName(int orientation);
// "bottom" (0 and anything else), "right", "top", "left".
const char* EdgeName(int edge);
// A short edge: bottom or top in portrait, left or right in landscape.
bool IsShortEdge(int edge, bool landscape);

// The theme's pull-tab data of one device: the frame data (the skin
// "pulltab/<edge>/overlay_position") and the configuration (the skin "pulltab/config").
class Theme {
public:
    Theme(nlohmann::json frameData, nlohmann::json configData, Device device);

    // The orientation's frame; zero when it has no item, a missing component 0.
    Rect RectForOrientation(int orientation) const;
    Rect ContentRect() const;
    float BorderSize() const { return Number(Config(), "bordersize"); }
    float TabSize() const { return Number(Config(), "tabsize"); }
    float BorderAndTabSize() const { return BorderSize() + TabSize(); }
    // "offscreen", "tabvisible", "news", "fullvisibility"; 0 when absent.
    float Translation(const char* key) const;
    // The device's configuration entry (an empty object when absent).
    const nlohmann::json& Config() const;
    const nlohmann::json& KeyboardData(bool landscape) const;
    Device GetDevice() const { return device_; }

    // A number of a map; 0 when absent or not a number.
    static float Number(const nlohmann::json& map, const char* key);

private:
    nlohmann::json frameData_;
    nlohmann::json configData_;
    Device device_;
};

// The pull vector of a pull distance d at an edge: (0, d) bottom, (d, 0)
// right, (0, -d) top, (-d, 0) left; the bars stand at their theme frames
// moved by minus it.
Point PullVector(int edge, float distance);
// The pull distance of states 0, 1 and 3 (state 2 depends on the banner row:
// NewsDistance).
float StateDistance(const Theme& theme, int state, int edge, bool landscape);
// State 2: with the row ready, the row height plus bt while "fullvisibility"
// is larger, else "fullvisibility"; before it, "news" without banner
// overrides, else the row height plus bt.
float NewsDistance(const Theme& theme, bool rowReady, float rowHeight, bool haveOverrides);

// A page inside the panel: in place (shown) or out of place (before it
// slides in, after it slides out). w and h the content size, bt border and tab.
LMViewTransform TransformForAnimation(int edge, bool landscape, bool twoStage, bool inPlace, float w, float h,
                                      float bt);
// The banner row's page: its translation below the tab (identity scale).
LMViewTransform BannerTransform(int edge, bool landscape, float contentHeight, float bt, float rowHeight);

// The embedded view's 320-point page scaled into a w x h frame.
LMViewTransform EmbeddedTransform(float w, float h);

}  // namespace LMPullTabGeometry
