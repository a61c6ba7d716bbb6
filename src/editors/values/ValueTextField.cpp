#include "editors/values/ValueTextField.h"

#include "platform/color/PlColor.h"
#include "ui/image/ImageUtilCategory.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace editors {

ValueTextField::ValueTextField(QWidget* parent) : ui::DkHUDTextField(parent) {
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { circledString_ = QImage(); });
}

void ValueTextField::setPreEditFlags(int flags) {
    if (flags == preEditFlags_) return;
    preEditFlags_ = flags;
    update();
}

bool ValueTextField::drawsCircled() const {
    int flags = preEditFlags_;
    if (snaps_) flags &= ~4;
    return flags != 0;
}

void ValueTextField::setText(const QString& text) {
    circledString_ = QImage();
    DkHUDTextField::setText(text);
}

void ValueTextField::setTextColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

void ValueTextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) circledString_ = QImage();
    ui::DkHUDTextField::changeEvent(event);
}

const QImage& ValueTextField::circledImage() {
    if (!drawsCircled()) {
        static const QImage none;
        return none;
    }
    if (circledString_.isNull()) {
        ui::AttributedString s;
        s.text = text();
        const QColor c = palette().color(QPalette::Text);
        s.color = platform::PlColor::colorWithCalibratedRed(c.redF(), c.greenF(), c.blueF(), c.alphaF());
        s.font = font();
        circledFontSize_ = 12;
        circledString_ = ui::ImageUtilCategory::imageWithCircledString(s, 12, PexaHelmarColorCategory::boxFillColor());
        if (circledString_.width() > width()) {
            circledFontSize_ = 11;
            circledString_ = ui::ImageUtilCategory::imageWithCircledString(s, 11, PexaHelmarColorCategory::boxFillColor());
        }
    }
    return circledString_;
}

void ValueTextField::paintEvent(QPaintEvent* event) {
    if (!drawsCircled()) {
        ui::DkHUDTextField::paintEvent(event);
        return;
    }
    QPainter p(this);
    if (drawsBackground()) p.fillRect(event->rect(), backgroundColor());
    const QImage& img = circledImage();
    const QRectF b(rect());
    // Right-aligned, nudged up as the title sits in the row.
    p.drawImage(QRectF(b.x() + b.width() - img.width(), b.y() + (b.height() - img.height()) / 2, img.width(),
                       img.height()),
                img);
}

} // namespace editors
