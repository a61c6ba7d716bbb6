#include "ui/cells/CellDelegates.h"

#include "ui/cells/DkHUDTableView.h"
#include "ui/cells/PexaTextFieldCell.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"

#include <QAbstractItemView>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace ui {

namespace {
QRectF TrackedFrame(const QStyleOptionViewItem& option, const QPersistentModelIndex& tracked) {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        if (tracked.isValid()) return QRectF(view->visualRect(tracked));
    return QRectF(option.rect);
}
} // namespace

CellView DkCellDelegate::ViewFor(const QStyleOptionViewItem& option) {
    CellView v;
    v.kind = qobject_cast<const QTreeView*>(option.widget) ? CellViewKind::Outline : CellViewKind::Table;
    v.bounds = option.widget ? QRectF(option.widget->rect()) : QRectF(option.rect);
    v.keyWindow = option.widget ? option.widget->isActiveWindow() : true;
    return v;
}

bool DkCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF point = mouse->position();
    QWidget* viewport = option.widget ? const_cast<QWidget*>(option.widget) : nullptr;
    if (auto* view = qobject_cast<QAbstractItemView*>(viewport)) viewport = view->viewport();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && mouse->button() == Qt::LeftButton) {
        if (!(index.flags() & Qt::ItemIsEnabled)) return false;
        prepareCell(option, index);
        if (!cell().startTracking(point, QRectF(option.rect))) return false;
        tracked_ = index;
        cellTracked(model, index);
        if (viewport) viewport->update(option.rect);
        return true;
    }
    if (!tracked_.isValid()) return false;
    const QModelIndex tracked = tracked_;
    QStyleOptionViewItem trackedOption = option;
    trackedOption.rect = TrackedFrame(option, tracked_).toRect();
    if (type == QEvent::MouseMove) {
        cell().continueTracking(point, QRectF(trackedOption.rect));
        cellTracked(model, tracked);
        if (viewport) viewport->update(trackedOption.rect);
        return true;
    }
    if (mouse->button() != Qt::LeftButton) return false;
    const bool clicked = cell().stopTracking(point, QRectF(trackedOption.rect));
    tracked_ = QPersistentModelIndex();
    if (clicked) cellClicked(model, trackedOption, tracked, point);
    if (viewport) viewport->update(trackedOption.rect);
    return true;
}

// --- button -------------------------------------------------------------

DkHUDButtonCellDelegate::DkHUDButtonCellDelegate(QObject* parent) : DkCellDelegate(parent) {}

void DkHUDButtonCellDelegate::prepareCell(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    cell_.setEnabled((option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled));
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid()) {
        const auto s = static_cast<Qt::CheckState>(check.toInt());
        cell_.setState(s == Qt::Checked ? kOnState : s == Qt::PartiallyChecked ? kMixedState : kOffState);
    }
    const QString title = index.data(Qt::DisplayRole).toString();
    if (title != cell_.title()) cell_.setTitle(title);
    const bool trackingThis = tracked_.isValid() && tracked_ == index;
    if (!trackingThis) cell_.setHighlighted(false);
}

void DkHUDButtonCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    prepareCell(option, index);
    cell_.drawWithFrame(*p, QRectF(option.rect), ViewFor(option));
}

QSize DkHUDButtonCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    prepareCell(option, index);
    return cell_.cellSize().toSize();
}

void DkHUDButtonCellDelegate::cellClicked(QAbstractItemModel* model, const QStyleOptionViewItem&,
                                          const QModelIndex& index, const QPointF&) {
    if (index.data(Qt::CheckStateRole).isValid()) {
        const Qt::CheckState s = cell_.state() == kOnState      ? Qt::Checked
                                 : cell_.state() == kMixedState ? Qt::PartiallyChecked
                                                                : Qt::Unchecked;
        model->setData(index, s, Qt::CheckStateRole);
    }
}

// --- pop-up -------------------------------------------------------------

DkHUDPopUpButtonCellDelegate::DkHUDPopUpButtonCellDelegate(QStringList items, QObject* parent)
    : DkCellDelegate(parent) {
    for (const QString& item : items) cell_.addItemWithTitle(item);
}

void DkHUDPopUpButtonCellDelegate::prepareCell(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    cell_.setEnabled((option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled));
    cell_.selectItemAtIndex(index.data(Qt::EditRole).toInt());
    if (!(tracked_.isValid() && tracked_ == index)) cell_.setHighlighted(false);
}

void DkHUDPopUpButtonCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    prepareCell(option, index);
    cell_.drawWithFrame(*p, QRectF(option.rect), ViewFor(option));
}

void DkHUDPopUpButtonCellDelegate::cellClicked(QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                               const QModelIndex& index, const QPointF&) {
    QWidget* owner = option.widget ? const_cast<QWidget*>(option.widget) : nullptr;
    if (!menu_) menu_ = new QMenu(owner);
    menu_->clear();
    const QPersistentModelIndex row(index);
    for (int i = 0; i < cell_.numberOfItems(); ++i) {
        QAction* action = menu_->addAction(cell_.itemTitleAtIndex(i));
        action->setData(i);
        QObject::connect(action, &QAction::triggered, menu_, [model, row, i] {
            if (row.isValid()) model->setData(row, i, Qt::EditRole);
        });
    }
    QPoint at = option.rect.bottomLeft();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) at = view->viewport()->mapToGlobal(at);
    menu_->popup(at);
}

// --- slider -------------------------------------------------------------

DkHUDSliderCellDelegate::DkHUDSliderCellDelegate(double minValue, double maxValue, QObject* parent)
    : DkCellDelegate(parent) {
    cell_.setMinValue(minValue);
    cell_.setMaxValue(maxValue);
    cell_.setControlSize(kSmallSize);
}

void DkHUDSliderCellDelegate::prepareCell(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    cell_.setEnabled((option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled));
    const bool trackingThis = tracked_.isValid() && tracked_ == index;
    if (!trackingThis) {
        cell_.setHighlighted(false);
        cell_.setDoubleValue(index.data(Qt::EditRole).toDouble());
    }
}

void DkHUDSliderCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool trackingThis = tracked_.isValid() && tracked_ == index;
    const bool highlighted = cell_.isHighlighted();
    const double value = cell_.doubleValue();
    prepareCell(option, index);
    if (trackingThis) {
        cell_.setHighlighted(highlighted);
        cell_.setDoubleValue(value);
    }
    cell_.drawWithFrame(*p, QRectF(option.rect), ViewFor(option));
    if (!trackingThis && tracked_.isValid()) {
        // Keep the tracked row's state for the next event.
        cell_.setHighlighted(highlighted);
        cell_.setDoubleValue(value);
    }
}

void DkHUDSliderCellDelegate::cellTracked(QAbstractItemModel* model, const QModelIndex& index) {
    model->setData(index, cell_.doubleValue(), Qt::EditRole);
}

void DkHUDSliderCellDelegate::cellClicked(QAbstractItemModel* model, const QStyleOptionViewItem&,
                                          const QModelIndex& index, const QPointF&) {
    model->setData(index, cell_.doubleValue(), Qt::EditRole);
}

// --- segmented ----------------------------------------------------------

DkHUDSegmentedCellDelegate::DkHUDSegmentedCellDelegate(QStringList labels, QObject* parent) : DkCellDelegate(parent) {
    cell_.setSegmentCount(static_cast<int>(labels.size()));
    for (int i = 0; i < labels.size(); ++i) cell_.setLabel(labels[i], i);
}

void DkHUDSegmentedCellDelegate::prepareCell(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    cell_.setEnabled((option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled));
    if (!(tracked_.isValid() && tracked_ == index)) cell_.setHighlighted(false);
    cell_.setSelectedSegment(index.data(Qt::EditRole).isValid() ? index.data(Qt::EditRole).toInt() : -1);
}

void DkHUDSegmentedCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    prepareCell(option, index);
    cell_.drawWithFrame(*p, QRectF(option.rect), ViewFor(option));
}

void DkHUDSegmentedCellDelegate::cellClicked(QAbstractItemModel* model, const QStyleOptionViewItem&,
                                             const QModelIndex& index, const QPointF&) {
    model->setData(index, cell_.selectedSegment(), Qt::EditRole);
}

// --- text cells ---------------------------------------------------------

void PexaTextFieldCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    cell_.setObjectValue(index.data(Qt::DisplayRole));
    cell_.setHighlighted(option.state & QStyle::State_Selected);
    cell_.drawWithFrame(*p, QRectF(option.rect), DkCellDelegate::ViewFor(option));
}

void PexaTextEntryCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    cell_.setTitle(index.data(Qt::DisplayRole).toString());
    cell_.setEnabled(index.flags() & Qt::ItemIsEnabled);
    cell_.drawWithFrame(*p, QRectF(option.rect), DkCellDelegate::ViewFor(option));
}

QWidget* PexaTextEntryCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const {
    auto* editor = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
    if (!editor) return QStyledItemDelegate::createEditor(parent, option, index);
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, ToQColor(cell_.attributes()->bgColour()));
    editor->setPalette(pal);
    editor->setFrame(false);
    return cell_.setUpFieldEditorAttributes(editor);
}

void TriggerCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    cell_.setTitle(index.data(Qt::DisplayRole).toString());
    cell_.setHighlighted(option.state & QStyle::State_Selected);
    cell_.drawWithFrame(*p, QRectF(option.rect), DkCellDelegate::ViewFor(option));
}

void TriggerCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const {
    editor->setGeometry(cell_.editWithFrame(QRectF(option.rect)).toRect());
}

bool TriggerCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress ||
        event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QRectF frame = cell_.adjustedFrame(QRectF(option.rect));
        const bool over = frame.contains(mouse->position()) &&
                          TriggerCell::isMouseOverUpdateButton(frame, mouse->position());
        const bool selected = option.state & QStyle::State_Selected;
        if (over != TriggerCell::highlightingButton()) {
            TriggerCell::setHighlightingButton(over);
            if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
                view->viewport()->update(option.rect);
        }
        if (event->type() == QEvent::MouseButtonRelease && over && selected && mouse->button() == Qt::LeftButton) {
            if (onButtonClicked) onButtonClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace ui
