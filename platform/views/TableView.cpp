/*
 * Keeps a laid-out copy of what the data source describes: sections_ holds the header and row
 * rectangles in content points, with each row's cell. ReloadData rebuilds it from top to bottom;
 * the queries, the selection and the drawing then read that copy, so changed data shows only after
 * the next reload. A touch that ends without having become a drag is looked up among the row
 * rectangles, selected and then reported to the data source.
 */
#include "platform/views/TableView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace {

// A touch that moved further than this is a drag, not a tap.
constexpr float kTapSlop = 8.0f;

}  // namespace

TableViewCell::TableViewCell(std::string reuseIdentifier, const Rect& frame)
    : View(frame), reuseIdentifier_(std::move(reuseIdentifier)), contentView_(std::make_shared<View>())
{
    contentView_->SetFrame({0, 0, frame.width, frame.height});
    contentView_->SetAutoresizingMask(AUTORESIZE_FLEXIBLE_WIDTH | AUTORESIZE_FLEXIBLE_HEIGHT);
    AddSubview(contentView_);
}

void TableViewCell::SetSelected(bool selected)
{
    selected_ = selected;
    SetNeedsDisplay();
}

View* TableViewCell::HitTest(const Point& point)
{
    View* hit = View::HitTest(point);
    return hit == this || hit == contentView_.get() ? nullptr : hit;
}

void TableViewCell::LayoutSubviews()
{
    contentView_->SetFrame(Bounds());
}

float TableViewDataSource::HeightForRow(TableView&, const IndexPath&)
{
    return TableView::kStandardRowHeight;
}

TableView::TableView(const Rect& frame) : ScrollView(frame)
{
}

// Works in three steps: the old cells move to reusable_, the data source is asked row by row while
// y runs down the content, and cells not taken are dropped. With a header of 22 and two rows of
// 44, the rows start at 22 and 66 and the content is 110 high. Without a data source the table
// ends up empty.
void TableView::ReloadData()
{
    // The cells of the last load become reusable; what this load does not take goes.
    reusable_.clear();
    for (Section& section : sections_)
        for (Row& row : section.rows)
            if (row.cell) {
                row.cell->RemoveFromSuperview();
                reusable_.emplace(row.cell->ReuseIdentifier(), row.cell);
            }
    sections_.clear();
    // The old path could name a different row after the reload.
    selected_.reset();
    float y = 0.0f;
    const float width = Frame().width;
    if (dataSource_) {
        const int count = dataSource_->NumberOfSections(*this);
        for (int s = 0; s < count; ++s) {
            Section section;
            section.title = dataSource_->TitleForHeader(*this, s);
            // A titled header gets at least 22 points even when the set height is 0; an untitled
            // one keeps the set height.
            const float headerHeight = section.title ? std::max(sectionHeaderHeight_, 22.0f) : sectionHeaderHeight_;
            section.header = {0, y, width, headerHeight};
            y += headerHeight;
            const int rows = std::max(0, dataSource_->NumberOfRows(*this, s));
            for (int r = 0; r < rows; ++r) {
                const IndexPath path{s, r};
                Row row;
                const float height = std::max(0.0f, dataSource_->HeightForRow(*this, path));
                row.rect = {0, y, width, height};
                row.cell = dataSource_->CellForRow(*this, path);
                // A row without a cell keeps its rectangle, so it takes up space and can still be
                // selected.
                if (row.cell) {
                    row.cell->SetFrame(row.rect);
                    // A reused cell may still carry the selection from the last load.
                    row.cell->SetSelected(false);
                    AddSubview(row.cell);
                }
                y += height;
                section.rows.push_back(std::move(row));
            }
            sections_.push_back(std::move(section));
        }
    }
    reusable_.clear();
    SetContentSize({width, y});
    SetNeedsDisplay();
}

// Each cell is handed out once per load. Only calls made while ReloadData is asking the data
// source can find one, as reusable_ is emptied when the load ends.
std::shared_ptr<TableViewCell> TableView::DequeueReusableCell(const std::string& identifier)
{
    auto it = reusable_.find(identifier);
    if (it == reusable_.end())
        return nullptr;
    std::shared_ptr<TableViewCell> cell = it->second;
    reusable_.erase(it);
    return cell;
}

int TableView::NumberOfRows(int section) const
{
    // A section out of range has 0 rows, so CellAt and RectForRow need only their row check to
    // refuse it.
    if (section < 0 || section >= int(sections_.size()))
        return 0;
    return int(sections_[size_t(section)].rows.size());
}

TableViewCell* TableView::CellAt(const IndexPath& path) const
{
    if (path.row < 0 || path.row >= NumberOfRows(path.section))
        return nullptr;
    return sections_[size_t(path.section)].rows[size_t(path.row)].cell.get();
}

Rect TableView::RectForRow(const IndexPath& path) const
{
    if (path.row < 0 || path.row >= NumberOfRows(path.section))
        return {};
    return sections_[size_t(path.section)].rows[size_t(path.row)].rect;
}

Rect TableView::RectForSection(int section) const
{
    if (section < 0 || section >= int(sections_.size()))
        return {};
    const Section& s = sections_[size_t(section)];
    float bottom = s.header.MaxY();
    if (!s.rows.empty())
        bottom = s.rows.back().rect.MaxY();
    return {s.header.x, s.header.y, s.header.width, bottom - s.header.y};
}

std::optional<IndexPath> TableView::IndexPathForPoint(const Point& contentPoint) const
{
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].rows.size(); ++r)
            if (sections_[s].rows[r].rect.Contains(contentPoint))
                return IndexPath{int(s), int(r)};
    return std::nullopt;
}

void TableView::SelectRow(const IndexPath& path)
{
    // Deselecting comes first, so a path outside the table leaves nothing selected.
    DeselectRow();
    if (path.row < 0 || path.row >= NumberOfRows(path.section))
        return;
    selected_ = path;
    if (TableViewCell* cell = CellAt(path))
        cell->SetSelected(true);
}

void TableView::DeselectRow()
{
    if (selected_)
        if (TableViewCell* cell = CellAt(*selected_))
            cell->SetSelected(false);
    selected_.reset();
}

void TableView::SetSeparatorStyle(SeparatorStyle style)
{
    separatorStyle_ = style;
    SetNeedsDisplay();
}

void TableView::SetSeparatorColor(const Color& color)
{
    separatorColor_ = color;
    SetNeedsDisplay();
}

void TableView::TouchBegan(const Touch& touch)
{
    ScrollView::TouchBegan(touch);
    touchStart_ = touch.location;
    touching_ = true;
    dragged_ = false;
}

void TableView::TouchMoved(const Touch& touch)
{
    // Each axis is tested by itself: 6 points across and 7 down is still a tap. dragged_ stays set
    // until the next touch begins, so coming back to the start does not make it a tap again.
    if (std::fabs(touch.location.x - touchStart_.x) > kTapSlop ||
        std::fabs(touch.location.y - touchStart_.y) > kTapSlop)
        dragged_ = true;
    ScrollView::TouchMoved(touch);
}

void TableView::TouchEnded(const Touch& touch)
{
    touching_ = false;
    if (dragged_ || !dataSource_)
        return;
    const std::optional<IndexPath> path = IndexPathForPoint(ConvertFromLayer(touch.location));
    if (!path)
        return;
    // The selection is in place before the data source hears of it, and path is a local copy, so a
    // reload from DidSelectRow does not disturb the argument.
    SelectRow(*path);
    dataSource_->DidSelectRow(*this, *path);
}

void TableView::TouchCancelled(const Touch&)
{
    touching_ = false;
}

void TableView::DrawRect(cairo_t* cr)
{
    for (const Section& section : sections_) {
        if (section.title && section.header.height > 0.0f) {
            TextStyle style;
            style.font = Font::BoldSystemFont(15.0f);
            const Size size = MeasureText(*section.title, style);
            DrawText(cr, *section.title, style,
                     {section.header.x + 10.0f, section.header.y + (section.header.height - size.height) * 0.5f},
                     headerTextColor_);
        }
        if (separatorStyle_ != SEPARATOR_SINGLE_LINE)
            continue;
        for (const Row& row : section.rows) {
            SetSourceColor(cr, separatorColor_);
            // The line is the lowest point of the row's own rectangle: a row from 22 to 66 has it
            // from 65 to 66.
            cairo_rectangle(cr, row.rect.x, row.rect.MaxY() - 1.0, row.rect.width, 1.0);
            cairo_fill(cr);
        }
    }
}
