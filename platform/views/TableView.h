#pragma once
// TableView: a scrolled list of rows in sections, each row a TableViewCell
// that the data source makes (or takes back from the cells of the last
// load by its reuse identifier), with a header title per section and a
// separator line between rows. A tap on a row that no view of the cell
// takes (a touch that ends where it began, without a drag) selects it and
// tells the delegate; the cell shows the selection.
//
// The table asks its data source only in ReloadData, which lays every row
// out at once (the screens' pages are short).
//
// Main thread.

#include "platform/views/Font.h"
#include "platform/views/ScrollView.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct IndexPath {
    int section = 0;
    int row = 0;
    bool operator==(const IndexPath& o) const { return section == o.section && row == o.row; }
    bool operator!=(const IndexPath& o) const { return !(*this == o); }
};

class TableView;

// A row: its content view holds what the row shows.
class TableViewCell : public View {
public:
    explicit TableViewCell(std::string reuseIdentifier, const Rect& frame = Rect());

    const std::string& ReuseIdentifier() const { return reuseIdentifier_; }
    View& ContentView() { return *contentView_; }
    virtual void SetSelected(bool selected);
    bool IsSelected() const { return selected_; }
    // Only what the row's views take: the rest of the row is the table's (a selection).
    View* HitTest(const Point& point) override;

protected:
    void LayoutSubviews() override;

private:
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    bool selected_ = false;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int NumberOfSections(TableView&) { return 1; }
    virtual int NumberOfRows(TableView&, int section) = 0;
    // Null: the row is left empty.
    virtual std::shared_ptr<TableViewCell> CellForRow(TableView&, const IndexPath& path) = 0;
    virtual float HeightForRow(TableView& table, const IndexPath&);
    virtual std::optional<std::string> TitleForHeader(TableView&, int /*section*/) { return std::nullopt; }
    virtual void DidSelectRow(TableView&, const IndexPath&) {}
};

class TableView : public ScrollView {
public:
    static constexpr float kStandardRowHeight = 44.0f;
    enum SeparatorStyle { SEPARATOR_NONE = 0, SEPARATOR_SINGLE_LINE = 1 };

    explicit TableView(const Rect& frame = Rect());

    // Not owned; cleared by an owner that goes away first.
    void SetDataSource(TableViewDataSource* source) { dataSource_ = source; }
    TableViewDataSource* DataSource() const { return dataSource_; }

    void ReloadData();
    // A cell of the last load with that identifier that this load has not used yet; null when none.
    std::shared_ptr<TableViewCell> DequeueReusableCell(const std::string& identifier);

    int NumberOfSections() const { return int(sections_.size()); }
    int NumberOfRows(int section) const;
    // Null outside the table or for an empty row.
    TableViewCell* CellAt(const IndexPath& path) const;
    // Rows and header in content points; a zero rectangle outside the table.
    Rect RectForRow(const IndexPath& path) const;
    Rect RectForSection(int section) const;
    std::optional<IndexPath> IndexPathForPoint(const Point& contentPoint) const;

    void SelectRow(const IndexPath& path);
    void DeselectRow();
    std::optional<IndexPath> SelectedRow() const { return selected_; }

    void SetSeparatorStyle(SeparatorStyle style);
    void SetSeparatorColor(const Color& color);
    void SetSectionHeaderHeight(float height) { sectionHeaderHeight_ = height; }
    float SectionHeaderHeight() const { return sectionHeaderHeight_; }
    void SetHeaderTextColor(const Color& color) { headerTextColor_ = color; }

    // Whether a touch is down on the table.
    bool IsTouching() const { return touching_; }

    void TouchBegan(const Touch& touch) override;
    void TouchMoved(const Touch& touch) override;
    void TouchEnded(const Touch& touch) override;
    void TouchCancelled(const Touch& touch) override;

protected:
    void DrawRect(cairo_t* cr) override;

private:
    struct Row {
        Rect rect;
        std::shared_ptr<TableViewCell> cell;
    };
    struct Section {
        Rect header;
        std::optional<std::string> title;
        std::vector<Row> rows;
    };

    TableViewDataSource* dataSource_ = nullptr;
    std::vector<Section> sections_;
    std::multimap<std::string, std::shared_ptr<TableViewCell>> reusable_;
    std::optional<IndexPath> selected_;
    SeparatorStyle separatorStyle_ = SEPARATOR_SINGLE_LINE;
    Color separatorColor_ = Color::White(0.8f);
    Color headerTextColor_ = Color::White(1.0f);
    float sectionHeaderHeight_ = 0.0f;
    Point touchStart_;
    bool touching_ = false;
    bool dragged_ = false;
};
