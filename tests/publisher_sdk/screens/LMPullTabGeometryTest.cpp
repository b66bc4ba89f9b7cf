// The pull tab's, the embedded view's and the tablet shell's geometry as
// tables: page transforms per edge, orientation, mode and position; pull
// vectors and state distances; the theme's frames per device; the tablet
// bar's place and the popover arrows; the session's tab-to-page tables.

#include "publisher_sdk/screens/LMPullTabGeometry.h"
#include "publisher_sdk/screens/LMPadTabController.h"
#include "publisher_sdk/screens/LMSessionUI.h"

#include <gtest/gtest.h>

using nlohmann::json;
namespace geo = LMPullTabGeometry;

namespace {

std::string Text(const LMViewTransform& t)
{
    char text[96];
    std::snprintf(text, sizeof text, "scale %g,%g move %g,%g", t.sx, t.sy, t.tx, t.ty);
    return text;
}

}  // namespace

TEST(LMPullTabGeometryTest, PagePositionsForEachEdgeOrientationAndMode)
{
    // Content 300 x 200, border and tab 40.
    const float w = 300, h = 200, bt = 40;
    const float gapY = 1.0f - 0.9f, gapX = 1.0f - 0.92f;
    struct Case {
        int edge;
        bool landscape, twoStage;
        LMViewTransform in, out;
    };
    const Case cases[] = {
        {0, false, false, {1, 1, 0, bt}, {1, 1, 0, h + bt}},
        {0, false, true, {1, 1, 0, bt}, {1, 1, 0, h + bt}},
        {0, true, false, {1, 1, 0, h}, {1, 1, 0, h}},
        {0, true, true, {1, 0.9f, 0, h * gapY * 0.5f}, {1, 0.9f, 0, h}},
        {2, false, false, {}, {1, 1, 0, -(h + bt)}},
        {2, true, false, {1, 1, 0, -h}, {1, 1, 0, -h}},
        {2, true, true, {1, 0.9f, 0, -h * gapY * 0.5f}, {1, 0.9f, 0, -h}},
        {1, true, false, {1, 1, bt, 0}, {1, 1, w + bt, 0}},
        {1, false, false, {1, 1, w, 0}, {1, 1, w, 0}},
        {1, false, true, {0.92f, 1, w * gapX - 10, 0}, {0.92f, 1, w, 0}},
        {3, true, true, {}, {1, 1, -(h + bt), 0}},
        {3, false, false, {1, 1, -w, 0}, {1, 1, -w, 0}},
        {3, false, true, {0.92f, 1, 5 - w * gapX, 0}, {0.92f, 1, -w, 0}},
        {7, true, true, {}, {}},
    };
    for (const Case& c : cases) {
        const std::string where = "edge " + std::to_string(c.edge) + (c.landscape ? " landscape" : " portrait") +
                                  (c.twoStage ? " two-stage" : " one-stage");
        EXPECT_EQ(Text(geo::TransformForAnimation(c.edge, c.landscape, c.twoStage, true, w, h, bt)), Text(c.in))
            << where << " in place";
        EXPECT_EQ(Text(geo::TransformForAnimation(c.edge, c.landscape, c.twoStage, false, w, h, bt)), Text(c.out))
            << where << " out of place";
    }
    // The squeeze gaps are the single-precision differences.
    EXPECT_FLOAT_EQ(gapY, 0.100000024f);
    EXPECT_FLOAT_EQ(gapX, 0.07999998f);
}

TEST(LMPullTabGeometryTest, StatesPullTheBarInFromItsEdge)
{
    const json config = {
        {"iPhone",
         {{"contentwidth", 300},
          {"contentheight", 200},
          {"bordersize", 10},
          {"tabsize", 30},
          {"translations", {{"offscreen", -4}, {"tabvisible", 40}, {"news", 90}, {"fullvisibility", 240}}}}}};
    const geo::Theme theme(json::object(), config, geo::Device::Phone);
    struct Case {
        int edge, state;
        bool landscape;
        Point vector;
    };
    const Case cases[] = {
        {0, 0, false, {0, -4}},
        {0, 1, false, {0, 40}},
        {1, 1, true, {40, 0}},
        {2, 1, false, {0, -40}},
        {3, 1, true, {-40, 0}},
        {0, 2, false, {0, 90}},
        {0, 3, false, {0, 240}},
        {1, 3, true, {240, 0}},
        // A long edge pulls the whole content height in, the right edge in portrait too.
        {1, 3, false, {200, 0}},
        {0, 3, true, {0, 200}},
        {3, 9, false, {0, 0}},
    };
    for (const Case& c : cases) {
        const Point v = geo::PullVector(c.edge, geo::StateDistance(theme, c.state, c.edge, c.landscape));
        EXPECT_EQ(v.x, c.vector.x) << "edge " << c.edge << " state " << c.state << " landscape " << c.landscape;
        EXPECT_EQ(v.y, c.vector.y) << "edge " << c.edge << " state " << c.state << " landscape " << c.landscape;
    }
    // The news state follows the banner row: its height plus border and tab
    // while the full pull is larger, the theme's "news" before a row is ready.
    EXPECT_EQ(geo::NewsDistance(theme, true, 100, true), 140);
    EXPECT_EQ(geo::NewsDistance(theme, true, 300, true), 240);
    EXPECT_EQ(geo::NewsDistance(theme, false, 100, false), 90);
    EXPECT_EQ(geo::NewsDistance(theme, false, 100, true), 140);
}

TEST(LMPullTabGeometryTest, FramesComeFromTheDevicesListByOrientationName)
{
    const json frames = {
        {"iPhoneFrames",
         {{{"id", "portrait"}, {"x", 10}, {"y", 480}, {"w", 300}, {"h", 240}},
          {{"id", "landscapeleft"}, {"x", 90}, {"y", 320}, {"w", 300}},
          {{"id", "landscapeleft"}, {"x", 1}, {"y", 1}, {"w", 1}, {"h", 1}}}},
        {"iPhoneRetina4Frames", {{{"id", "portraitup"}, {"x", 4}, {"y", 5}, {"w", 6}, {"h", "tall"}}}},
        {"iPadFrames", {{{"id", "landscaperight"}, {"x", 7}, {"y", 8}, {"w", 9}, {"h", 10}}}},
    };
    struct Case {
        geo::Device device;
        int orientation;
        Rect rect;
    };
    const Case cases[] = {
        {geo::Device::Phone, 1, {10, 480, 300, 240}},
        {geo::Device::Phone, 0, {10, 480, 300, 240}},  // any other value reads "portrait"
        {geo::Device::Phone, 3, {90, 320, 300, 0}},    // the first match; a missing size is 0
        {geo::Device::Phone, 4, {}},                   // no item: the zero rectangle
        {geo::Device::PhoneTall, 2, {4, 5, 6, 0}},
        {geo::Device::PhoneTall, 1, {}},
        {geo::Device::Pad, 4, {7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        const Rect r = geo::Theme(frames, json::object(), c.device).RectForOrientation(c.orientation);
        EXPECT_EQ(std::vector<float>({r.x, r.y, r.width, r.height}),
                  std::vector<float>({c.rect.x, c.rect.y, c.rect.width, c.rect.height}))
            << "device " << int(c.device) << " orientation " << c.orientation;
    }
}

TEST(LMPullTabGeometryTest, BannerRowsAndTheEmbeddedPageArePlaced)
{
    // Below the tab at the bottom, right and left edges; against the tab at the top.
    EXPECT_EQ(Text(geo::BannerTransform(0, false, 200, 40, 60)), "scale 1,1 move 0,40");
    EXPECT_EQ(Text(geo::BannerTransform(3, true, 200, 40, 60)), "scale 1,1 move 0,40");
    EXPECT_EQ(Text(geo::BannerTransform(2, false, 200, 40, 60)), "scale 1,1 move 0,140");
    EXPECT_EQ(Text(geo::BannerTransform(2, true, 200, 40, 60)), "scale 1,1 move 0,100");
    // A 160-point frame shows the 320-point page at half size in its corner.
    EXPECT_EQ(Text(geo::EmbeddedTransform(160, 160)), "scale 0.5,0.5 move -80,-80");
    EXPECT_EQ(Text(geo::EmbeddedTransform(320, 480)), "scale 1,1.5 move -0,80");
}

TEST(LMPadGeometryTest, TheBarOnlyLayoutSitsAtTheOrientationsCorner)
{
    const Size bar{100, 484};
    struct Case {
        int orientation;
        bool mainNav, statusBar;
        Point window;
    };
    const Case cases[] = {
        {1, true, false, {0, 0}},     {1, false, false, {0, 0}},     {2, true, true, {668, 398}},
        {2, true, false, {676, 398}}, {2, false, false, {668, 540}}, {3, true, false, {142, 0}},
        {3, false, true, {415, 0}},   {4, true, true, {0, 924}},     {4, true, false, {0, 932}},
        {4, false, false, {0, 924}},
    };
    for (const Case& c : cases) {
        const Point p = LMPadTabController::BarOnlyWindowOrigin(c.orientation, c.mainNav, c.statusBar, bar);
        EXPECT_EQ(p.x, c.window.x) << "orientation " << c.orientation << " main " << c.mainNav;
        EXPECT_EQ(p.y, c.window.y) << "orientation " << c.orientation << " main " << c.mainNav;
    }
    // On the upright landscape screen the bar stays on the left edge, moved along it.
    const Point upright = LMPadTabController::UprightBarOrigin(3, {142, 0}, bar, {1024, 768});
    EXPECT_EQ(upright.x, 0);
    EXPECT_EQ(upright.y, 142);
    const Point turned = LMPadTabController::UprightBarOrigin(4, {0, 924}, bar, {1024, 768});
    EXPECT_EQ(turned.x, 0);
    EXPECT_EQ(turned.y, 0);
    // The first popover's arrow points 5 points inside its button, one over another 270.
    EXPECT_EQ(LMPadTabController::ArrowAnchor({0, 100, 100, 60}, false).MaxX(), 95);
    EXPECT_EQ(LMPadTabController::ArrowAnchor({0, 100, 300, 60}, true).MaxX(), 30);
}

TEST(LMSessionPullTabTablesTest, TabIdsNamePagesImagesAndEdges)
{
    const std::pair<const char*, const char*> pages[] = {
        {"leaderboards", "leaderboard.luid"},
        {"news", "inbox.luid"},
        {"gifting", "promotional_gifts.luid"},
        {"virtualgoods", "virtual_goods_store.luid"},
        {"virtualcurrencies", "virtual_currencies.luid"},
        {"findfriends", "find_friends.luid"},
        {"facebook", "facebook_settings.luid"},
        {"twitter", "twitter_settings.luid"},
        {"giftsandmarket", "gifts_and_market.luid"},
        {"settings", "account_settings.luid"},
        {"switchuser", "logout"},
        {"arena", "arena.luid"},
    };
    for (const auto& [tab, page] : pages)
        EXPECT_EQ(LMSessionUI::LuidForTabIdString(tab), page) << tab;
    const std::pair<const char*, const char*> images[] = {
        {"findfriends", "find_friends"},
        {"facebook", "facebook"},
        {"twitter", "twitter"},
        {"giftsandmarket", "gifting"},
        {"settings", "settings"},
        {"switchuser", "switch_user"},
        {"arena", "arena"},
    };
    for (const auto& [tab, image] : images)
        EXPECT_EQ(LMSessionUI::BaseImageForTabIdString(tab), image) << tab;
    const std::pair<int, const char*> edges[] = {{0, "bottom"}, {1, "right"}, {2, "top"}, {3, "left"}, {9, "bottom"}};
    for (const auto& [edge, name] : edges)
        EXPECT_EQ(LMSessionUI::EdgeStringFromEdge(edge), name) << edge;
}
