#pragma once
// Small controls that each show one cell alone: the widget paints the cell
// over its whole bounds and hands the mouse to the cell's tracking (press,
// drag, release, hover). What the control does on a click, a new value or a
// chosen item is a callback of its owner's.

#include "ui/cells/DkHUDButtonCell.h"
#include "ui/cells/DkHUDPopUpButtonCell.h"
#include "ui/cells/DkHUDSegmentedCell.h"
#include "ui/cells/DkHUDSliderCell.h"

#include <QWidget>

#include <functional>

class QMenu;

namespace ui {

class DkCellControl : public QWidget {
public:
    explicit DkCellControl(QWidget* parent = nullptr);
    virtual DkCell& baseCell() = 0;
    CellView cellView() const;
    QSize sizeHint() const override;
    // The control repaints only when the cell's look changed.
    void setEnabled(bool enabled);
    // Paints the cell over the control's bounds into another painter (a
    // pseudo root draws its controls this way, as their own paint would).
    void drawInPainter(QPainter& p) { drawCell(p, QRectF(rect())); }
    // The widget's own, except in a pseudo root's hidden tree, where the
    // request goes straight to the root that draws the control: a value
    // that moves on every tick of a playing show costs no pass over the
    // hidden window.
    using QWidget::update;
    void update();
    void update(const QRect& rect);

protected:
    virtual void drawCell(QPainter& p, const QRectF& frame) = 0;
    virtual QSizeF naturalSize() const = 0;
    // The tracking has ended with the mouse up inside.
    virtual void cellActivated(const QPointF& point) = 0;
    virtual CellViewKind viewKind() const { return CellViewKind::Control; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class DkHUDButton final : public DkCellControl {
public:
    explicit DkHUDButton(const QString& title = {}, QWidget* parent = nullptr);
    DkHUDButtonCell& cell() { return cell_; }
    DkCell& baseCell() override { return cell_; }
    std::function<void()> onClicked;

protected:
    void drawCell(QPainter& p, const QRectF& frame) override;
    QSizeF naturalSize() const override { return cell_.cellSize(); }
    void cellActivated(const QPointF&) override;
    CellViewKind viewKind() const override { return CellViewKind::Button; }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    DkHUDButtonCell cell_;
};

class DkHUDPopUpButton final : public DkCellControl {
public:
    explicit DkHUDPopUpButton(QWidget* parent = nullptr);
    ~DkHUDPopUpButton() override;
    DkHUDPopUpButtonCell& cell() { return cell_; }
    DkCell& baseCell() override { return cell_; }
    // The menu shown by the last click (null before the first).
    QMenu* menu() const { return menu_; }
    std::function<void(int)> onItemSelected;

protected:
    void drawCell(QPainter& p, const QRectF& frame) override;
    QSizeF naturalSize() const override { return cell_.cellSize(); }
    void cellActivated(const QPointF&) override;

private:
    DkHUDPopUpButtonCell cell_;
    QMenu* menu_ = nullptr;
};

class DkHUDSlider final : public DkCellControl {
public:
    explicit DkHUDSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    DkHUDSliderCell& cell() { return cell_; }
    DkCell& baseCell() override { return cell_; }
    std::function<void(double)> onValueChanged;

protected:
    void drawCell(QPainter& p, const QRectF& frame) override;
    QSizeF naturalSize() const override;
    void cellActivated(const QPointF&) override {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void report(double before);
    DkHUDSliderCell cell_;
};

class DkHUDSegmentedControl final : public DkCellControl {
public:
    explicit DkHUDSegmentedControl(int segments = 0, QWidget* parent = nullptr);
    DkHUDSegmentedCell& cell() { return cell_; }
    DkCell& baseCell() override { return cell_; }
    std::function<void(int)> onSegmentSelected;

protected:
    void drawCell(QPainter& p, const QRectF& frame) override;
    QSizeF naturalSize() const override;
    void cellActivated(const QPointF&) override;

private:
    DkHUDSegmentedCell cell_;
};

} // namespace ui
