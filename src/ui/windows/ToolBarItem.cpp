#include "ui/windows/ToolBarItem.h"

#include "ui/draw/Drawing.h"
#include "ui/geometry/YUpGeometry.h"
#include "ui/image/ImageUtilCategory.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

ToolBarItem::ToolBarItem(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    imgSize_ = frame.size();
    active_ = true;
}

void ToolBarItem::decode(ToolBarItem& item, const QVariantMap& coder) {
    item.type_ = coder.value("TBObjectType").toInt();
    item.image_ = coder.value("TBNormalImage").value<QImage>();
    item.minWidth_ = coder.value("TBMinWidth").toFloat();
    item.pressedImage_ = coder.value("TBPressedImage").value<QImage>();
    item.active_ = true;
    item.state_ = 0;
}

void ToolBarItem::encode(QVariantMap& coder) const {
    coder["TBObjectType"] = type_;
    coder["TBMinWidth"] = minWidth_;
    coder["TBNormalImage"] = image_;
    coder["TBPressedImage"] = pressedImage_;
}

void ToolBarItem::setActive(bool flag) {
    active_ = flag;
    QWidget::update();
}

void ToolBarItem::setImage(const QImage& image) {
    image_ = image;
    QWidget::update();
}

void ToolBarItem::setPressedImage(const QImage& image) {
    pressedImage_ = image;
    QWidget::update();
}

void ToolBarItem::mousePressEvent(QMouseEvent*) {
    if (!active_) return;
    state_ = 1;
    if (action_) action_(this);
    QWidget::update();
}

void ToolBarItem::mouseReleaseEvent(QMouseEvent*) {
    if (!active_) return;
    state_ = 0;
    QWidget::update();
}

void ToolBarItem::setFrame(QRect frame) {
    if (minWidth_ != 0) frame.setWidth(std::max(frame.width(), static_cast<int>(minWidth_)));
    setGeometry(frame);
    adjustSize(frame);
}

void ToolBarItem::adjustSize(const QRect& frame) {
    imgOrigin_ = QPointF(0, 0);
    imgSize_ = frame.size();
    if (minWidth_ != 0) {
        imgOrigin_ = QPointF((frame.width() - frame.height()) * 0.5, 0);
        imgSize_ = QSizeF(frame.height(), frame.height());
    }
}

void ToolBarItem::checkToolBarSize() {
    if (!barSizeMode_) return;
    const int s = *barSizeMode_ == kSmallSizeMode ? 24 : 32;
    const QSize wanted(std::max(static_cast<int>(minWidth_), s), s);
    if (size() == wanted) return;
    const QRect g = geometry();
    const int dx = (g.width() - wanted.width()) / 2;
    const int dy = (g.height() - wanted.height()) / 2;
    setFrame(QRect(g.x() + dx, g.y() + dy, wanted.width(), wanted.height()));
}

void ToolBarItem::update() {}

void ToolBarItem::composite(QPainter& p, const QImage& image, int operation, qreal fraction) const {
    if (image.isNull()) return;
    const QRectF target = ui::FlipRect(QRectF(imgOrigin_, imgSize_), height());
    ui::DrawImageWithOperation(p, target, image.scaled(imgSize_.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                               QRectF(QPointF(0, 0), imgSize_), operation, fraction);
}

void ToolBarItem::paintEvent(QPaintEvent*) {
    checkToolBarSize();
    QPainter p(this);
    if (!active_) return composite(p, image_, ui::kCompositeSourceOver, 0.5);
    const bool pressed = state_ != 0;
    if (pressed && !pressedImage_.isNull())
        composite(p, pressedImage_, ui::kCompositeSourceOver, 1);
    else if (pressed)
        composite(p, image_, ui::kCompositePlusDarker, 1);
    else
        composite(p, image_, ui::kCompositeSourceOver, 1);
}

GoButtonView::GoButtonView(const QRect& frame, QWidget* parent) : ToolBarItem(frame, parent) {
    type_ = 1;
    adjustSize(frame);
    image_ = ui::ImageUtilCategory::imageNamed("ShowGo_32");
    altImage_ = ui::ImageUtilCategory::imageNamed("ShowGo_locked_32");
    pulseImage_ = ui::ImageUtilCategory::imageNamed("ShowGo_Gradient_32");
    sizeMode_ = -1;
}

void GoButtonView::decode(GoButtonView& item, const QVariantMap& coder) {
    ToolBarItem::decode(item, coder);
    item.altImage_ = coder.value("TBGoAltImage").value<QImage>();
    item.pulseImage_ = coder.value("TBGoPulseImage").value<QImage>();
}

void GoButtonView::encode(QVariantMap& coder) const {
    ToolBarItem::encode(coder);
    coder["TBGoAltImage"] = altImage_;
    coder["TBGoPulseImage"] = pulseImage_;
}

void GoButtonView::update() {
    if (animationRate_ == 0) {
        if (angle_ != 0) {
            angle_ = 0;
            QWidget::update();
        }
        return;
    }
    double sum = static_cast<double>(angle_) + animationRate_;
    if (sum > 6.28318) sum -= 6.28318;
    angle_ = static_cast<float>(sum);
    QWidget::update();
}

float GoButtonView::pulseFraction() const {
    return angle_ == 0 ? 0.0f : static_cast<float>((std::sin(static_cast<double>(angle_)) + 1) * 0.07);
}

void GoButtonView::paintEvent(QPaintEvent*) {
    checkToolBarSize();
    QPainter p(this);
    composite(p, intValue_ != 0 ? altImage_ : image_, state_ != 0 ? ui::kCompositePlusDarker : ui::kCompositeSourceOver, 1);
    if (angle_ != 0) composite(p, pulseImage_, ui::kCompositePlusLighter, pulseFraction());
}
