// The table view: rows laid out by section with headers, cells reused by
// identifier, taps that select (drags do not), and rows' plain views that
// leave their taps to the table. The animator: step chains timed on a test
// clock, early ends.

#include "platform/views/TableView.h"
#include "platform/views/Button.h"
#include "platform/views/ViewAnimator.h"
#include "platform/views/ViewLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Source : public TableViewDataSource {
public:
    int NumberOfSections(TableView&) override { return int(rows.size()); }
    int NumberOfRows(TableView&, int section) override { return rows[size_t(section)]; }
    std::shared_ptr<TableViewCell> CellForRow(TableView& table, const IndexPath& path) override
    {
        std::shared_ptr<TableViewCell> cell = table.DequeueReusableCell("row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>("row");
            ++made;
        }
        if (path.section == 0 && path.row == 0 && withButton) {
            auto button = std::make_shared<Button>(Rect{250, 0, 70, 30});
            button->AddAction(Control::EVENT_TOUCH_UP_INSIDE, [this](Control&) { ++buttonTaps; });
            cell->ContentView().AddSubview(button);
        }
        return cell;
    }
    float HeightForRow(TableView&, const IndexPath& path) override { return path.section == 0 ? 30.0f : 50.0f; }
    std::optional<std::string> TitleForHeader(TableView&, int section) override
    {
        return section == 1 ? std::optional<std::string>("Second") : std::nullopt;
    }
    void DidSelectRow(TableView&, const IndexPath& path) override { selected.push_back(path); }

    std::vector<int> rows{2, 3};
    std::vector<IndexPath> selected;
    int made = 0;
    int buttonTaps = 0;
    bool withButton = false;
};

}  // namespace

TEST(TableViewTest, RowsSectionsReuseAndSelection)
{
    ViewLayer layer(320, 200, 1.0f);
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 200});
    table->SetSectionHeaderHeight(10);
    Source source;
    source.withButton = true;
    table->SetDataSource(&source);
    layer.Root().AddSubview(table);
    table->ReloadData();

    // Section 0: a header of 10, two rows of 30; section 1: a titled header of at least 22, rows of 50.
    EXPECT_EQ(table->RectForRow({0, 1}).y, 40.0f);
    EXPECT_EQ(table->RectForRow({1, 0}).y, 92.0f);
    EXPECT_EQ(table->RectForSection(1).height, 22.0f + 150.0f);
    EXPECT_EQ(table->ContentSize().height, 70.0f + 172.0f);
    EXPECT_EQ(source.made, 5);
    EXPECT_EQ(table->RectForRow({2, 0}).width, 0.0f);  // outside the table
    table->ReloadData();
    EXPECT_EQ(source.made, 5);  // every cell came back

    // A tap on a row selects it; a tap on the row's button is the button's.
    layer.TouchBegan(100 / 320.0f, 50 / 200.0f, 1);
    layer.TouchEnded(100 / 320.0f, 50 / 200.0f, 1);
    ASSERT_EQ(source.selected.size(), 1u);
    EXPECT_EQ(source.selected[0], (IndexPath{0, 1}));
    EXPECT_TRUE(table->CellAt({0, 1})->IsSelected());
    layer.TouchBegan(280 / 320.0f, 20 / 200.0f, 2);
    layer.TouchEnded(280 / 320.0f, 20 / 200.0f, 2);
    EXPECT_EQ(source.buttonTaps, 1);
    EXPECT_EQ(source.selected.size(), 1u);
    // A drag scrolls and selects nothing.
    layer.TouchBegan(100 / 320.0f, 150 / 200.0f, 3);
    layer.TouchMoved(100 / 320.0f, 100 / 200.0f, 3);
    layer.TouchEnded(100 / 320.0f, 100 / 200.0f, 3);
    EXPECT_EQ(source.selected.size(), 1u);
    EXPECT_EQ(table->ContentOffset().y, 42.0f);  // at most the content's overhang
    table->DeselectRow();
    EXPECT_FALSE(table->CellAt({0, 1})->IsSelected());
}

TEST(ViewAnimatorTest, ChainsKeepTheirTimesAndEndEarlyOnCancel)
{
    double now = 10.0;
    ViewAnimator& animator = ViewAnimator::Shared();
    animator.SetClockForTests([&now] { return now; });
    std::vector<std::string> events;
    animator.Animate(
        0.0, 0.2, [&] { events.push_back("a-start"); },
        [&](bool finished) {
            events.push_back(finished ? "a-end" : "a-cut");
            animator.Animate(
                1.0, 0.2, [&] { events.push_back("b-start"); },
                [&](bool done) { events.push_back(done ? "b-end" : "b-cut"); });
        });
    EXPECT_EQ(events, std::vector<std::string>{"a-start"});
    // A late update runs the whole chain at its own times: b started at 11.2, ended at 11.4.
    now = 11.3;
    animator.Update();
    EXPECT_EQ(events, (std::vector<std::string>{"a-start", "a-end", "b-start"}));
    now = 11.4;
    animator.Update();
    EXPECT_EQ(events.back(), "b-end");
    EXPECT_EQ(animator.PendingCount(), 0u);

    events.clear();
    const ViewAnimator::Id step = animator.Animate(
        0.5, 0.2, [&] { events.push_back("c-start"); },
        [&](bool finished) { events.push_back(finished ? "c-end" : "c-cut"); });
    animator.Cancel(step);
    now = 20.0;
    animator.Update();
    EXPECT_EQ(events, std::vector<std::string>{"c-cut"});  // its changes never ran
    EXPECT_FALSE(animator.IsRunning(step));
    animator.SetClockForTests(nullptr);
}
