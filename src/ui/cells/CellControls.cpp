#include "ui/cells/CellControls.h"

#include "ui/pseudo/PseudoView.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace ui {

DkCellControl::DkCellControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover, false);
}

CellView DkCellControl::cellView() const {
    CellView v;
    v.kind = viewKind();
    v.bounds = QRectF(rect());
    v.keyWindow = isActiveWindow();
    return v;
}

QSize DkCellControl::sizeHint() const {
    const QSizeF s = naturalSize();
    return QSize(static_cast<int>(std::ceil(s.width())), static_cast<int>(std::ceil(s.height())));
}

void DkCellControl::setEnabled(bool enabled) {
    if (baseCell().isEnabled() == enabled) return;
    baseCell().setEnabled(enabled);
    QWidget::setEnabled(enabled);
    update();
}

void DkCellControl::update() {
    if (!PseudoControlNeedsDisplay(this, QRect())) QWidget::update();
}

void DkCellControl::update(const QRect& rect) {
    if (!rect.isEmpty() && !PseudoControlNeedsDisplay(this, rect)) QWidget::update(rect);
}

void DkCellControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawCell(p, QRectF(rect()));
}

void DkCellControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (baseCell().startTracking(event->position(), QRectF(rect()))) update();
}

void DkCellControl::mouseMoveEvent(QMouseEvent* event) {
    const bool was = baseCell().isHighlighted();
    if (baseCell().continueTracking(event->position(), QRectF(rect())) && was != baseCell().isHighlighted()) update();
}

void DkCellControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !baseCell().isTracking()) return;
    const bool clicked = baseCell().stopTracking(event->position(), QRectF(rect()));
    update();
    if (clicked) cellActivated(event->position());
}

DkHUDButton::DkHUDButton(const QString& title, QWidget* parent) : DkCellControl(parent) {
    cell_.setTitle(title);
    setMouseTracking(false);
}

void DkHUDButton::drawCell(QPainter& p, const QRectF& frame) {
    cell_.drawWithFrame(p, frame, cellView());
}

void DkHUDButton::cellActivated(const QPointF&) {
    if (onClicked) onClicked();
}

void DkHUDButton::enterEvent(QEnterEvent* event) {
    if (cell_.mouseEntered()) update();
    DkCellControl::enterEvent(event);
}

void DkHUDButton::leaveEvent(QEvent* event) {
    if (cell_.mouseExited()) update();
    DkCellControl::leaveEvent(event);
}

DkHUDPopUpButton::DkHUDPopUpButton(QWidget* parent) : DkCellControl(parent) {}

DkHUDPopUpButton::~DkHUDPopUpButton() = default;

void DkHUDPopUpButton::drawCell(QPainter& p, const QRectF& frame) {
    cell_.drawWithFrame(p, frame, cellView());
}

void DkHUDPopUpButton::cellActivated(const QPointF&) {
    if (!menu_) menu_ = new QMenu(this);
    menu_->clear();
    for (int i = 0; i < cell_.numberOfItems(); ++i) {
        QAction* action = menu_->addAction(cell_.itemTitleAtIndex(i));
        action->setData(i);
        action->setCheckable(!cell_.pullsDown());
        action->setChecked(i == cell_.indexOfSelectedItem());
        QObject::connect(action, &QAction::triggered, this, [this, i] {
            cell_.selectItemAtIndex(i);
            update();
            if (onItemSelected) onItemSelected(i);
        });
    }
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

DkHUDSlider::DkHUDSlider(Qt::Orientation orientation, QWidget* parent) : DkCellControl(parent) {
    cell_.setVertical(orientation == Qt::Vertical);
}

void DkHUDSlider::drawCell(QPainter& p, const QRectF& frame) {
    cell_.drawWithFrame(p, frame, cellView());
}

QSizeF DkHUDSlider::naturalSize() const {
    const QSizeF knob = cell_.knobSize();
    return cell_.isVertical() ? QSizeF(knob.width(), 100) : QSizeF(100, knob.height());
}

void DkHUDSlider::report(double before) {
    if (cell_.doubleValue() != before && onValueChanged) onValueChanged(cell_.doubleValue());
}

void DkHUDSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const double before = cell_.doubleValue();
    if (cell_.startTracking(event->position(), QRectF(rect()))) {
        update();
        report(before);
    }
}

void DkHUDSlider::mouseMoveEvent(QMouseEvent* event) {
    const double before = cell_.doubleValue();
    if (cell_.continueTracking(event->position(), QRectF(rect()))) {
        if (cell_.doubleValue() != before) update();
        report(before);
    }
}

void DkHUDSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const double before = cell_.doubleValue();
    if (cell_.stopTracking(event->position(), QRectF(rect()))) {
        update();
        report(before);
    }
}

DkHUDSegmentedControl::DkHUDSegmentedControl(int segments, QWidget* parent) : DkCellControl(parent) {
    cell_.setSegmentCount(segments);
}

void DkHUDSegmentedControl::drawCell(QPainter& p, const QRectF& frame) {
    cell_.drawWithFrame(p, frame, cellView());
}

QSizeF DkHUDSegmentedControl::naturalSize() const {
    return QSizeF(std::max(1, cell_.segmentCount()) * 48 + 3, cell_.controlSize() == kSmallSize ? 21 : 25);
}

void DkHUDSegmentedControl::cellActivated(const QPointF&) {
    if (onSegmentSelected) onSegmentSelected(cell_.selectedSegment());
}

} // namespace ui
