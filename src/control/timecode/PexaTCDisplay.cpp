#include "control/timecode/PexaTCDisplay.h"

#include "platform/foundation/Foundation.h"
#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlPropertyList.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr int kColon = 10;

// "{{x, y}, {w, h}}" or any four numbers.
QRect RectFromString(const QString& text) {
    static const QRegularExpression number(QStringLiteral("-?[0-9]+(\\.[0-9]+)?"));
    std::array<double, 4> v{};
    int n = 0;
    for (auto it = number.globalMatch(text); it.hasNext() && n < 4;) v[n++] = it.next().captured(0).toDouble();
    return n == 4 ? QRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                          static_cast<int>(v[3]))
                  : QRect();
}

QImage Tinted(const QImage& source, const QSize& size, const QColor& colour) {
    if (source.isNull() || size.isEmpty()) return {};
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(QRect(QPoint(0, 0), size), source);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(out.rect(), colour);
    return out;
}

} // namespace

void PexaTCDisplayCell::markDirty(int part) {
    partDirty_[static_cast<std::size_t>(part)] = true;
    dirty_ = true;
}

void PexaTCDisplayCell::setTimeCodeValue(std::uint32_t value) {
    const int fields[4] = {static_cast<int>(value >> 24 & 0xFF), static_cast<int>(value >> 16 & 0xFF),
                           static_cast<int>(value >> 8 & 0xFF), static_cast<int>(value & 0xFF)};
    for (int f = 0; f < 4; ++f) {
        const int digits[2] = {fields[f] / 10, fields[f] % 10};
        for (int k = 0; k < 2; ++k) {
            const int i = 2 * f + k;
            if (nibbles_[static_cast<std::size_t>(i)] == digits[k]) continue;
            nibbles_[static_cast<std::size_t>(i)] = digits[k];
            markDirty(i);
        }
    }
}

void PexaTCDisplayCell::setTime(double seconds) {
    if (fps == 0) fps = 30;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const auto whole = static_cast<std::uint32_t>(seconds);
    const std::uint32_t hours = whole / 3600 % 256, minutes = whole / 60 % 60, secs = whole % 60;
    const auto frames = static_cast<std::uint32_t>(fps * (seconds - std::floor(seconds))) & 0xFF;
    setTimeCodeValue(hours << 24 | minutes << 16 | secs << 8 | frames);
}

void PexaTCDisplayCell::setHasErrors(bool errors) {
    if (errors == hasErrors_) return;
    hasErrors_ = errors;
    errChanged_ = true;
    dirty_ = true;
}

void PexaTCDisplayCell::loadFont(const QString& name, const QColor& colour, const QColor& background) {
    fontName = name;
    textColour = colour;
    bgColour = background;
    imageSet_ = false;
    dirty_ = true;
}

void PexaTCDisplayCell::setCharImage(const QImage& strip) {
    charImage_ = strip;
    imageSet_ = !strip.isNull();
    dirty_ = true;
}

void PexaTCDisplayCell::buildRectList(const QSize& size) {
    const int W = size.width(), H = size.height();
    frame_ = QRect(QPoint(0, 0), size);
    const int m = static_cast<int>(0.1 * H);
    const int e = std::max(0, static_cast<int>((W - 2 * m) / 10.0));
    const int dh = static_cast<int>(0.8 * H);
    digitSize_ = QSizeF(e, dh);
    int x = static_cast<int>((W - 8 * e - 3 * (e / 2) - 4 * (e / 8)) * 0.5);
    for (int i = 0; i < 8; ++i) {
        parts_[static_cast<std::size_t>(i)] = QRect(x, m, e, dh);
        partDirty_[static_cast<std::size_t>(i)] = true;
        if (i & 1) {
            if (i / 2 < 3)
                colons_[static_cast<std::size_t>(i / 2)] =
                    QRect(static_cast<int>(x + e + (e / 2) * 0.5), m, 0, dh);
            x += e + e / 2;
        } else {
            x += e + e / 8;
        }
    }
    dirty_ = true;
}

void PexaTCDisplayCell::drawStructure(QPainter& painter) {
    if (bgColour.isValid()) painter.fillRect(frame_, bgColour);
    const int e = static_cast<int>(digitSize_.width());
    const int dh = static_cast<int>(digitSize_.height());
    if (e <= 0 || dh <= 0) return;
    QImage strip = charImage_;
    std::array<QRect, 11> cut;
    if (imageSet_) {
        for (int k = 0; k < 11 && k < areas.size(); ++k) cut[static_cast<std::size_t>(k)] = RectFromString(areas[k]);
    } else {
        strip = QImage(12 * e, dh, QImage::Format_RGB32);
        strip.fill(bgColour.isValid() ? bgColour : QColor(Qt::black));
        QPainter p(&strip);
        QFont font(fontName);
        font.setPixelSize(std::max(1, static_cast<int>(1.1 * dh)));
        p.setFont(font);
        p.setPen(textColour);
        const int baseline = dh - static_cast<int>(0.14 * dh);
        for (int k = 0; k < 10; ++k) {
            p.drawText(k * e, baseline, QString::number(k));
            cut[static_cast<std::size_t>(k)] = QRect(k * e, 0, e, dh);
        }
        p.drawText(10 * e, baseline, QStringLiteral(":"));
        const int advance = QFontMetrics(font).horizontalAdvance(QLatin1Char(':'));
        cut[kColon] = QRect(10 * e, 0, advance, dh);
        colonWidth_ = advance;
    }
    const double scale = cut[0].width() > 0 ? digitSize_.width() / cut[0].width() : 1;
    for (int k = 0; k < 11; ++k) {
        const QRect area = cut[static_cast<std::size_t>(k)].intersected(strip.rect());
        QSize size(e, dh);
        if (k == kColon) {
            size.setWidth(static_cast<int>(scale * area.width()));
            colonWidth_ = size.width();
        }
        const QImage piece = area.isEmpty() ? QImage() : strip.copy(area);
        digits_[static_cast<std::size_t>(k)] = imageSet_ ? Tinted(piece, size, textColour) : piece;
    }
    if (colonWidth_ != 0) {
        for (int c = 0; c < 3; ++c) {
            QRect& slot = colons_[static_cast<std::size_t>(c)];
            slot = QRect(slot.x() - static_cast<int>(0.5 * colonWidth_), slot.y(), colonWidth_, slot.height());
            if (!digits_[kColon].isNull()) painter.drawImage(slot, digits_[kColon]);
        }
    }
    partDirty_.fill(true);
}

void PexaTCDisplayCell::drawDirtyParts(QPainter& painter) {
    if (errChanged_)
        for (int c = 0; c < 3; ++c)
            if (!digits_[kColon].isNull()) painter.drawImage(colons_[static_cast<std::size_t>(c)], digits_[kColon]);
    for (int i = 0; i < 8; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!partDirty_[k] && !errChanged_) continue;
        const int n = nibbles_[k];
        if (bgColour.isValid()) painter.fillRect(parts_[k], bgColour);
        // A nibble above 9 leaves its digit blank.
        if (n >= 0 && n <= 9 && !digits_[static_cast<std::size_t>(n)].isNull())
            painter.drawImage(parts_[k], digits_[static_cast<std::size_t>(n)]);
        partDirty_[k] = false;
    }
    errChanged_ = false;
    dirty_ = false;
}

PexaTCDisplay::PexaTCDisplay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    cell_.buildRectList(size());
}

void PexaTCDisplay::changed() {
    if (cell_.isDirty()) update();
}

void PexaTCDisplay::setTime(double seconds) {
    cell_.setTime(seconds);
    changed();
}

void PexaTCDisplay::setTimeCodeValue(std::uint32_t value) {
    cell_.setTimeCodeValue(value);
    changed();
}

void PexaTCDisplay::setHasErrors(bool errors) {
    cell_.setHasErrors(errors);
    changed();
}

void PexaTCDisplay::loadWithFont(const QString& fontName, const QColor& colour, const QColor& background) {
    cell_.loadFont(fontName, colour, background);
    layer_ = QImage();
    update();
}

void PexaTCDisplay::loadResources(const QString& imageName, const QString& mapName, double grey) {
    const platform::PlBundle& bundle = platform::PlBundle::mainBundle();
    const platform::PlString imagePath = bundle.pathForResource(imageName.toStdString(), "");
    cell_.setCharImage(imagePath.isNil() ? QImage() : QImage(QString::fromUtf8(imagePath.UTF8String())));
    QStringList areas;
    const platform::PlString mapPath = bundle.pathForResource(mapName.toStdString(), "plist");
    if (!mapPath.isNil()) {
        const platform::PlObject map =
            platform::PlPropertyList::readFromFile(mapPath, platform::PlMutability::Immutable);
        if (map.isArray())
            for (const platform::PlObject& item : map.asArray())
                if (item.isString()) areas << QString::fromUtf8(item.asString().UTF8String());
    }
    cell_.areas = areas;
    const int level = std::clamp(static_cast<int>(std::lround(grey * 255)), 0, 255);
    cell_.bgColour = QColor(level, level, level);
    layer_ = QImage();
    update();
}

void PexaTCDisplay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    cell_.buildRectList(size());
    layer_ = QImage();
}

void PexaTCDisplay::paintEvent(QPaintEvent*) {
    if (layer_.size() != size()) {
        layer_ = QImage(size(), QImage::Format_RGB32);
        layer_.fill(Qt::black);
        QPainter p(&layer_);
        cell_.buildRectList(size());
        cell_.drawStructure(p);
    }
    {
        QPainter p(&layer_);
        cell_.drawDirtyParts(p);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, layer_);
    if (cell_.hasErrors()) {
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.fillRect(rect(), QColor(255, 0, 0));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}
