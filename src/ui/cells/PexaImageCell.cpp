#include "ui/cells/PexaImageCell.h"

#include "platform/runloop/RunLoop.h"

#include <QPainter>

namespace ui {

QString CellRect::description() const {
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

CellRect& PexaImageCell::addCellRect(const QRectF& rect, const QString& toolTip) {
    auto part = std::make_unique<CellRect>();
    part->rect = rect;
    part->index = partCount();
    part->toolTip = toolTip;
    rectlist_.push_back(std::move(part));
    return *rectlist_.back();
}

CellRect* PexaImageCell::cellRectAtindex(int64_t index) {
    if (index < 0 || index >= partCount()) return nullptr;
    return rectlist_[static_cast<std::size_t>(index)].get();
}

int PexaImageCell::clickedPart(const QPointF& pointInView, bool viewIsFlipped) const {
    QPointF p = pointInView - frame_.topLeft();
    if (viewIsFlipped) p.setY(frame_.height() - p.y());
    for (const auto& part : rectlist_)
        if (part->rect.contains(p)) return static_cast<int>(part->part);
    return 0;
}

QRectF PexaImageCell::cellRectForPart(int code) const {
    if (code < 1) return QRectF(QPointF(0, 0), currSize_);
    for (const auto& part : rectlist_)
        if (part->part == code) return part->rect;
    return QRectF();
}

QString PexaImageCell::toolTipAtPoint(const QPointF& point) const {
    for (auto it = rectlist_.rbegin(); it != rectlist_.rend(); ++it)
        if ((*it)->rect.contains(point)) return (*it)->toolTip;
    return QString();
}

QString PexaImageCell::toolTip() const { return rectlist_.empty() ? QString() : rectlist_.front()->toolTip; }

void PexaImageCell::setToolTip(const QString& text) {
    buildRectList();
    for (auto& part : rectlist_) part->toolTip = text;
}

void PexaImageCell::drawWithFrame(QPainter& painter, const QRectF& frame, QWidget* view) {
    view_ = view;
    drawInteriorWithFrame(painter, frame, view);
}

void PexaImageCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, QWidget*) {
    if (layer_.isNull() || frame.width() != currSize_.width() || frame.height() != currSize_.height()) {
        // A cell of no width or height still gets a picture to draw into.
        currSize_ = QSizeF(frame.width() == 0 ? 10 : frame.width(), frame.height() == 0 ? 10 : frame.height());
        layer_ = QImage(currSize_.toSize(), QImage::Format_ARGB32_Premultiplied);
        layer_.fill(Qt::transparent);
        rectlist_.clear();
        buildRectList();
        QPainter structure(&layer_);
        if (flipHandledElsewhere_) structure.setTransform(QTransform(1, 0, 0, -1, 0, currSize_.height()));
        drawStructure(structure);
        dirty_ = true;
    }
    if (dirty_) {
        QPainter parts(&layer_);
        if (flipHandledElsewhere_) parts.setTransform(QTransform(1, 0, 0, -1, 0, currSize_.height()));
        drawDirtyParts(parts);
        dirty_ = false;
    }
    painter.drawImage(QRectF(frame.topLeft(), currSize_), layer_);
}

void PexaImageCell::redisplay(QWidget* view) {
    dirty_ = true;
    for (auto& part : rectlist_) part->dirty = true;
    if (!view) return;
    const QRect r = frame_.toAlignedRect();
    // During a mouse-down loop the pressed cell shows its new state at once.
    if (platform::RunLoop::Main().CurrentMode() == platform::kRunLoopEventTrackingMode)
        view->repaint(r);
    else
        view->update(r);
}

void PexaImageCell::setState(int state) {
    const int old = DkCell::state();
    DkCell::setState(state);
    if (DkCell::state() != old) redisplay(view_);
}

void PexaImageCell::displayInView(QWidget* view) { redisplay(view); }

}  // namespace ui
