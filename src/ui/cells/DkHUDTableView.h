#pragma once
// The dark table and outline views: colours from the theme found by their
// theme key, themed header sections and corner view, selection and
// alternating rows painted from the program theme, bands of the empty-table
// colour below the last row, and cell text coloured by selection. Both are
// ordinary item views (QTableView, QTreeView) over a model; the cells of
// this folder stamp themselves into their rows through delegates. The
// table adds its mouse rule: a click on a label placed in the table selects
// the row instead of going to the label.

#include "ui/theme/DkTheme.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {

// The themed header: each section in the theme's header fills and border,
// its title in the theme's text colour.
class DkHUDTableHeaderView : public QHeaderView {
public:
    explicit DkHUDTableHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);
    const std::string& themeKey() const { return themeKey_; }
    void setThemeKey(std::string key) { themeKey_ = std::move(key); }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    std::string themeKey_ = "gradientTheme";
};

// The themed corner above the vertical scroller.
class DkHUDTableCornerView : public QWidget {
public:
    explicit DkHUDTableCornerView(std::string themeKey, QWidget* parent = nullptr);
    const std::string& themeKey() const { return themeKey_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string themeKey_;
};

// Cell text in the theme's selected or normal text colour, nothing else:
// the view paints the row backgrounds.
class DkHUDItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The text colour of a cell in a selected or an unselected row.
    static platform::PlColorRef textColorForRow(bool selected);
};

// What both views share.
class DkHUDTableLook {
public:
    struct Row {
        QRect rect;
        bool selected = false;
        int row = 0;
    };
    // Header themes by how the view was made: in code (A), from an
    // archive (B) or once the archive has been read (C).
    enum class HeaderVariant { InCode, FromArchive, AfterLoading };

    std::string themeKey = "gradientTheme";
    std::string layerKey;
    int64_t dropRow = -1;
    uint64_t dropOperation = 0;
    bool alternatingRows = false;

    // Fills the visited rows (selection, alternating colours) and, with
    // alternating colours on, the bands of the empty area.
    static void highlightSelectionInClipRect(QPainter& p, const QRect& clip, const std::vector<Row>& rows,
                                             bool alternating, int rowHeight,
                                             const std::vector<platform::PlColorRef>& colors,
                                             const platform::PlColorRef& emptyColor);
    static void themeHeader(QAbstractItemView& view, QHeaderView* header, const std::string& themeKey,
                            HeaderVariant variant, const std::function<void(QHeaderView*)>& install);
    static void prepareView(QAbstractItemView& view, const std::string& themeKey);
};

class DkHUDTableView : public QTableView {
public:
    explicit DkHUDTableView(QWidget* parent = nullptr);
    // As made from an archive: its stored key ("gradientTheme" when none).
    void initWithCoder(const std::string* archivedThemeKey);
    // The archive's "themeKey".
    std::string encodeThemeKey() const { return look_.themeKey; }
    void awakeFromNib();

    std::string themeKey() const { return look_.themeKey; }
    void setThemeKey(std::string key) { look_.themeKey = std::move(key); }
    const std::string& LayerKey() const { return look_.layerKey; }
    void setLayerKey(std::string key) { look_.layerKey = std::move(key); }
    bool usesAlternatingRowBackgroundColors() const { return look_.alternatingRows; }
    void setUsesAlternatingRowBackgroundColors(bool on);
    int64_t dropRow() const { return look_.dropRow; }
    uint64_t dropOperation() const { return look_.dropOperation; }
    void setDropRow(int64_t row, uint64_t operation);

    QWidget* cornerView();
    // The widget a click at the viewport point goes to: a label placed in
    // the table answers the table itself.
    QWidget* hitTest(const QPoint& viewportPoint);

    void drawBackgroundInClipRect(QPainter& p, const QRect& clip);
    void highlightSelectionInClipRect(QPainter& p, const QRect& clip);
    std::vector<DkHUDTableLook::Row> rowsInClipRect(const QRect& clip) const;
    // The colour the view paints under a row: the selection's, the row's
    // alternating colour or the table's.
    QColor rowBackground(int row) const;

    static const std::vector<platform::PlColorRef>& sColors();
    static const platform::PlColorRef& sEmptyTableColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void themeHeaderCells(DkHUDTableLook::HeaderVariant variant);
    DkHUDTableLook look_;
};

class DkHUDOutlineView : public QTreeView {
public:
    explicit DkHUDOutlineView(QWidget* parent = nullptr);
    void initWithCoder(const std::string* archivedThemeKey);
    std::string encodeThemeKey() const { return look_.themeKey; }
    void awakeFromNib();

    std::string themeKey() const { return look_.themeKey; }
    void setThemeKey(std::string key) { look_.themeKey = std::move(key); }
    const std::string& LayerKey() const { return look_.layerKey; }
    void setLayerKey(std::string key) { look_.layerKey = std::move(key); }
    bool usesAlternatingRowBackgroundColors() const { return look_.alternatingRows; }
    void setUsesAlternatingRowBackgroundColors(bool on);
    int64_t dropRow() const { return look_.dropRow; }
    uint64_t dropOperation() const { return look_.dropOperation; }
    void setDropRow(int64_t row, uint64_t operation);

    void drawBackgroundInClipRect(QPainter& p, const QRect& clip);
    void highlightSelectionInClipRect(QPainter& p, const QRect& clip);
    std::vector<DkHUDTableLook::Row> rowsInClipRect(const QRect& clip) const;

    static const std::vector<platform::PlColorRef>& sColors();
    static const platform::PlColorRef& sEmptyTableColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void themeHeaderCells(DkHUDTableLook::HeaderVariant variant);
    DkHUDTableLook look_;
};

} // namespace ui
