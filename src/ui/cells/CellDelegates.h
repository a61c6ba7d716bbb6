#pragma once
// The cells stamped into table rows: each delegate keeps one cell, sets it
// up from the row's data and draws it in the row's rectangle, and runs the
// cell's mouse tracking on presses, drags and releases inside the row, so
// that a cell behaves in a table as it does in its own control. What a click
// changes goes back to the model (setData).
//
// Model roles: Qt::DisplayRole the title or text (a QVariantMap for a
// status row), Qt::CheckStateRole a button's state, Qt::EditRole a slider's
// value, a pop-up's or a segmented cell's selected index.

#include "ui/cells/DkHUDButtonCell.h"
#include "ui/cells/DkHUDPopUpButtonCell.h"
#include "ui/cells/DkHUDSegmentedCell.h"
#include "ui/cells/DkHUDSliderCell.h"
#include "ui/cells/PexaTextFieldCell.h"
#include "ui/cells/TriggerCell.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QMenu;

namespace ui {

// What every cell delegate shares: the tracked row and the view the rows
// are stamped into.
class DkCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static CellView ViewFor(const QStyleOptionViewItem& option);
    const QPersistentModelIndex& trackedIndex() const { return tracked_; }

protected:
    // Sets the cell up for the row (state, title, value).
    virtual void prepareCell(const QStyleOptionViewItem& option, const QModelIndex& index) const = 0;
    virtual DkCell& cell() const = 0;
    // The cell was clicked in the row (mouse up inside after tracking).
    virtual void cellClicked(QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index,
                             const QPointF& point) = 0;
    // The cell's tracking changed something a drag must show (a slider's value).
    virtual void cellTracked(QAbstractItemModel*, const QModelIndex&) {}

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QPersistentModelIndex tracked_;
};

class DkHUDButtonCellDelegate : public DkCellDelegate {
public:
    explicit DkHUDButtonCellDelegate(QObject* parent = nullptr);
    DkHUDButtonCell& buttonCell() const { return cell_; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void prepareCell(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    DkCell& cell() const override { return cell_; }
    void cellClicked(QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index,
                     const QPointF& point) override;

private:
    mutable DkHUDButtonCell cell_;
};

class DkHUDPopUpButtonCellDelegate : public DkCellDelegate {
public:
    explicit DkHUDPopUpButtonCellDelegate(QStringList items, QObject* parent = nullptr);
    DkHUDPopUpButtonCell& popUpCell() const { return cell_; }
    QMenu* menu() const { return menu_; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void prepareCell(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    DkCell& cell() const override { return cell_; }
    void cellClicked(QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index,
                     const QPointF& point) override;

private:
    mutable DkHUDPopUpButtonCell cell_;
    QMenu* menu_ = nullptr;
};

class DkHUDSliderCellDelegate : public DkCellDelegate {
public:
    explicit DkHUDSliderCellDelegate(double minValue, double maxValue, QObject* parent = nullptr);
    DkHUDSliderCell& sliderCell() const { return cell_; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void prepareCell(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    DkCell& cell() const override { return cell_; }
    void cellClicked(QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index,
                     const QPointF& point) override;
    void cellTracked(QAbstractItemModel* model, const QModelIndex& index) override;

private:
    mutable DkHUDSliderCell cell_;
};

class DkHUDSegmentedCellDelegate : public DkCellDelegate {
public:
    explicit DkHUDSegmentedCellDelegate(QStringList labels, QObject* parent = nullptr);
    DkHUDSegmentedCell& segmentedCell() const { return cell_; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void prepareCell(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    DkCell& cell() const override { return cell_; }
    void cellClicked(QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index,
                     const QPointF& point) override;

private:
    mutable DkHUDSegmentedCell cell_;
};

// Status rows and plain text lines.
class PexaTextFieldCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    PexaTextFieldCell& textCell() const { return cell_; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    mutable PexaTextFieldCell cell_;
};

// Entry cells: drawn in the theme's colours, edited in a themed line edit.
class PexaTextEntryCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    PexaTextEntryCell& entryCell() const { return cell_; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    mutable PexaTextEntryCell cell_;
};

// The trigger column: the gear on the selected row, lit while the mouse is
// over its button; the editor stops short of the button.
class TriggerCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    TriggerCell& triggerCell() const { return cell_; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // Called with the button's row when it is clicked.
    std::function<void(const QModelIndex&)> onButtonClicked;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    mutable TriggerCell cell_;
};

} // namespace ui
