// The mission selector's path without a renderer (every UI command runs at
// once, so the render half reads what the application side set): the
// indicators laid out between the stops, lists of unequal length, and a
// path without its "Segments" or "Indicators" child.

#include "UITestSupport.h"

#include "game/ui/MissionSelectorPathRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Stop {
    float x, y;
    float scaleX = 1.0f, scaleY = 1.0f;
};

// Where an indicator ends up; untouched ones keep the marker position.
struct Placed {
    float x, y, angle, length, height;
};
const Placed kUntouched = {-7.0f, -7.0f, 0.0f, 1.0f, 1.0f};

class MissionSelectorPathTest : public UIAppSideTest {
protected:
    // A path with the named lists; an empty name leaves that list out.
    void Build(const std::vector<Stop>& stops, int indicators, const char* segmentsName = "Segments",
               const char* indicatorsName = "Indicators")
    {
        path_ = New<VKTMissionSelectorPathRenderer>();
        UIElement* segments = New<UIElement>();
        segments->SetName(segmentsName);
        path_->AddChild(segments);
        for (const Stop& stop : stops) {
            UIElement* element = New<UIElement>();
            element->SetPosition(stop.x, stop.y);
            element->SetScale(stop.scaleX, stop.scaleY, 1.0f);
            segments->AddChild(element);
        }
        UIElement* list = New<UIElement>();
        list->SetName(indicatorsName);
        path_->AddChild(list);
        indicators_.clear();
        for (int i = 0; i < indicators; ++i) {
            UIElement* element = New<UIElement>();
            element->SetPosition(kUntouched.x, kUntouched.y);
            list->AddChild(element);
            indicators_.push_back(element);
        }
    }
    void Expect(const std::vector<Placed>& expected, const std::string& what)
    {
        ASSERT_EQ(indicators_.size(), expected.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i) {
            const UIElement& e = *indicators_[i];
            const Placed& p = expected[i];
            const std::string where = what + ", indicator " + std::to_string(i);
            EXPECT_NEAR(e.GetRenderPosition().x, p.x, 1e-3f) << where;
            EXPECT_NEAR(e.GetRenderPosition().y, p.y, 1e-3f) << where;
            EXPECT_NEAR(e.GetRenderRotation().z, p.angle, 1e-3f) << where;
            EXPECT_NEAR(e.GetRenderScale().x, p.length, 1e-3f) << where;
            EXPECT_NEAR(e.GetRenderScale().y, p.height, 1e-3f) << where;
        }
    }

    VKTMissionSelectorPathRenderer* path_ = nullptr;
    std::vector<UIElement*> indicators_;
};

TEST_F(MissionSelectorPathTest, IndicatorsSpanTheGapsBetweenStops)
{
    const struct Case {
        const char* what;
        std::vector<Stop> stops;
        int indicators;
        std::vector<Placed> expected;
    } cases[] = {
        // m = 100, o = 1: one unit in from each stop.
        {"plain stops", {{0, 0}, {100, 0}}, 1, {{1, 0, 0, 98, 74}}},
        // Stop scale (2, 10): m = 2 x 50, o = 2 x 2 x 10 = 40, so 40 % of the way in.
        {"scaled stop", {{10, 20, 2, 10}, {10, 70}}, 1, {{10, 40, 90, 20, 148}}},
        // The insets overlap (m = 40, o = 30): no length left.
        {"overlapping insets", {{0, 0, 1, 30}, {-40, 0}}, 1, {{-30, 0, 180, 0, 74}}},
        {"diagonal", {{0, 0}, {-30, -30}}, 1, {{-0.70711f, -0.70711f, -135, 40.42641f, 74}}},
        // Coinciding stops: the tiny divisor keeps the indicator on the stop.
        {"same place", {{5, 5}, {5, 5}}, 1, {{5, 5, 0, 0, 74}}},
        // Each gap uses the scale of the stop it starts from.
        {"chain", {{0, 0}, {0, 10, 0.5f, 2}, {20, 10}}, 2, {{0, 1, 90, 8, 74}, {1, 10, 0, 9, 37}}},
        {"fewer indicators than gaps", {{0, 0}, {10, 0}, {10, 10}}, 1, {{1, 0, 0, 8, 74}}},
        {"more indicators than gaps", {{0, 0}, {10, 0}}, 3, {{1, 0, 0, 8, 74}, kUntouched, kUntouched}},
        {"one stop", {{0, 0}}, 1, {kUntouched}},
        {"no stops", {}, 2, {kUntouched, kUntouched}},
    };
    for (const Case& c : cases) {
        Build(c.stops, c.indicators);
        path_->LayOutIndicators();
        Expect(c.expected, c.what);
        // Laying out again (every frame) gives the same places.
        path_->LayOutIndicators();
        Expect(c.expected, std::string(c.what) + " again");
        Release(path_);
    }
}

TEST_F(MissionSelectorPathTest, APathWithoutEitherListPlacesNothing)
{
    const struct Case {
        const char* segments;
        const char* indicators;
    } cases[] = {{"Stops", "Indicators"}, {"Segments", "Bars"}, {"", ""}};
    for (const Case& c : cases) {
        Build({{0, 0}, {100, 0}}, 1, c.segments, c.indicators);
        path_->LayOutIndicators();
        Expect({kUntouched}, std::string(c.segments) + "/" + c.indicators);
        Release(path_);
    }
    // Not even the lists: a bare element.
    path_ = New<VKTMissionSelectorPathRenderer>();
    path_->LayOutIndicators();
    EXPECT_STREQ(path_->GetLuaClassName(), "VKTMissionSelectorPathRenderer");
}

}  // namespace
