#include "ui/cells/DkHUDPopUpButtonCell.h"

#include "ui/draw/Drawing.h"
#include "ui/draw/PaintedText.h"
#include "ui/image/CGImageUtil.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/theme/FontSubstitution.h"

#include <QFontMetricsF>

#include <cmath>

namespace ui {

namespace {
constexpr std::size_t kPopUpSkinsKept = 64;
}

SkinCache<PopUpImage>& PopUpImage::cache() {
    static SkinCache<PopUpImage> list(kPopUpSkinsKept);
    return list;
}

PopUpImage& PopUpImage::imageForCell(const DkHUDPopUpButtonCell& cell, int32_t height) {
    PopUpState s;
    s.isBordered = cell.isBordered();
    s.controlSize = static_cast<uint32_t>(cell.controlSize());
    s.isEnabled = cell.isEnabled();
    s.backgroundStyle = cell.backgroundStyle();
    s.height = height;
    return cache().entryFor(s);
}

DkHUDPopUpButtonCell::DkHUDPopUpButtonCell() {
    setAlignment(0);
}

void DkHUDPopUpButtonCell::addItemWithTitle(const QString& title, bool enabled) {
    items_.push_back({title, enabled});
    if (selected_ < 0) selectItemAtIndex(0);
}

void DkHUDPopUpButtonCell::removeAllItems() {
    items_.clear();
    selected_ = -1;
    setTitle(QString());
}

QString DkHUDPopUpButtonCell::itemTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfItems()) return {};
    return items_[static_cast<std::size_t>(index)].title;
}

void DkHUDPopUpButtonCell::selectItemAtIndex(int index) {
    if (index < 0 || index >= numberOfItems()) {
        selected_ = -1;
        setTitle(QString());
        return;
    }
    selected_ = index;
    // A pull-down keeps its own title (the first item).
    setTitle(pullsDown_ ? itemTitleAtIndex(0) : itemTitleAtIndex(index));
}

bool DkHUDPopUpButtonCell::setAttributedColor(const platform::PlColorRef& color) {
    if (color.get() == attributedColor_.get()) return false;
    attributedColor_ = color;
    return true;
}

QSizeF DkHUDPopUpButtonCell::cellSize() const {
    const qreal w = attributedTitle().size().width() + 15 + 12;
    switch (controlSize()) {
    case kSmallSize: return QSizeF(w, 22);
    case kMiniSize: return QSizeF(w, 18);
    default: return QSizeF(w, 26);
    }
}

QRectF DkHUDPopUpButtonCell::bezelRect(const QRectF& frame, const CellView& view) const {
    // Each pop-up measures its own bezel height: a height shared with the
    // last pop-up drawn would give a small pop-up a regular one's bezel.
    const qreal bezelHeight = std::trunc(cellSize().height());
    QRectF r(frame.x() + 0.5, frame.y() + 0.5 - (view.isTable() ? 2 : 0), frame.width(), bezelHeight);
    switch (controlSize()) {
    case kMiniSize: r = Adjusted(r, 0, 0, -3, -2); break;
    case kSmallSize: r = Adjusted(r, 0, 1, -3, -6); break;
    case kRegularSize: r = Adjusted(r, 0, 1, -3, -7); break;
    default: break;
    }
    return r;
}

QRectF DkHUDPopUpButtonCell::titleRect(const QRectF& frame, const CellView&) const {
    const qreal strip = controlSize() == kLargeSize ? 0 : 15;
    const qreal height = isBordered() ? frame.height() - 2 : frame.height();
    const qreal th = attributedTitle().text.isEmpty() ? QFontMetricsF(font()).height() : attributedTitle().size().height();
    qreal x = frame.x() + 5;
    const qreal y = frame.y() + height / 2 - th / 2 - 1;
    qreal w = frame.width() - strip - (alignment() == 1 ? 10 : 2);
    if (!image().isNull()) {
        if (imagePosition() == kNoImage || imagePosition() == kImageLeft) x += 6 + image().width();
        if (imagePosition() == kImageOnly) w = 0;
    }
    return QRectF(x, y, std::max<qreal>(0, w), th);
}

void DkHUDPopUpButtonCell::drawWithFrame(QPainter& p, const QRectF& frame, const CellView& view) {
    DkTheme* theme = keyTheme();
    const bool useSkin = !(frame.width() < 40 || frame.height() < 10 || view.isTable() ||
                           view.kind == CellViewKind::Matrix);
    const QRectF bezel = bezelRect(frame, view);
    auto paintBezel = [&](QPainter& q, const QRectF& b) {
        q.save();
        q.setRenderHint(QPainter::Antialiasing, true);
        if (isBordered()) {
            const DkControl control{isEnabled(), controlSize()};
            if (backgroundStyle() == kBackgroundStyleLowered) {
                const QRectF integral = QRectF(b.toAlignedRect()).adjusted(0, 1, 0, -1);
                DkTheme::drawTimelineControl(q, QRectF(QPointF(b.x() - 0.5, b.y() - 0.5), frame.size()), integral, 0,
                                             theme);
            } else {
                const QPainterPath path = RoundedRectPath(b, 2, 2);
                DkTheme::drawControl(q, control, path, defaultTheme());
                q.save();
                q.setClipRect(QRectF(b.x() + b.width() - 15.5, b.y(), 15.5, b.height()), Qt::IntersectClip);
                DkTheme::drawDarkerControl(q, control, path, defaultTheme());
                q.restore();
            }
        }
        drawArrowsInRect(q, b, view);
        q.restore();
    };
    if (useSkin) {
        PopUpImage& entry = imageForCell(frame);
        if (!entry.backgroundImg) {
            SkinPainting skin(8, 30, frame.size());
            if (QPainter* q = skin.painter()) paintBezel(*q, bezel.translated(-frame.x(), -frame.y()));
            entry.backgroundImg = skin.finish();
            PopUpImage::cache().notePainted();
        }
        if (entry.backgroundImg) entry.backgroundImg->drawCGImageInFrame(p, frame);
    } else {
        paintBezel(p, bezel);
    }

    AttributedString t = attributedTitle();
    if (!t.text.isEmpty()) {
        const bool itemDisabled =
            selected_ >= 0 && selected_ < numberOfItems() && !items_[static_cast<std::size_t>(selected_)].enabled;
        if (!isEnabled())
            t.color = theme->disabledTextColor();
        else if (itemDisabled)
            t.color = theme->placeholderTextColor();
        else if (isHighlighted())
            t.color = view.keyWindow ? theme->selectionTextActiveColor() : theme->selectionTextInActiveColor();
        else
            t.color = theme->textColor();
        if (attributedColor_) t.color = attributedColor_;
        const QRectF r = titleRect(frame, view);
        if (r.width() > 0) {
            const QString whole = t.text;
            // Narrowed and trimmed to the room there is.
            t.text = QFontMetricsF(t.font).elidedText(t.text, Qt::ElideRight, r.width());
            drawInRectEmbossed(p, t, r);
            if (PaintedTextRecording()) {
                // The whole title is what the operator chose: one trimmed to
                // fit is one that cannot be read, so it is measured whole.
                p.save();
                p.setFont(t.font);
                p.setPen(ToQColor(t.color));
                NotePaintedText(p, r, Qt::AlignLeft | Qt::AlignTop, whole, r, titleBackground());
                p.restore();
            }
        }
    }
    if (!image().isNull()) {
        const QRectF ir = Adjusted(bezel, 0, 2, -(controlSize() == kLargeSize ? 0 : 15), -4);
        drawImage(p, image(), ir, view);
    }
}

QColor DkHUDPopUpButtonCell::titleBackground() const {
    // Unbordered, the pop-up shows what lies under it, which it does not know.
    if (!isBordered()) return QColor();
    if (backgroundStyle() == kBackgroundStyleLowered) return ToQColor(PexaHelmarColorCategory::textFillColor());
    DkTheme* theme = defaultTheme();
    if (!theme) return QColor();
    const DkTheme::Gradient fill = isEnabled() ? theme->controlGradient() : theme->disabledNormalGradient();
    // The title sits across the bezel's middle.
    return fill ? fill->interpolatedColorAtLocation(0.5) : QColor();
}

PopUpImage& DkHUDPopUpButtonCell::imageForCell(const QRectF& frame) const {
    return PopUpImage::imageForCell(*this, static_cast<int32_t>(frame.height()));
}

void DkHUDPopUpButtonCell::drawImage(QPainter& p, const QImage& img, const QRectF& frame, const CellView&) {
    if (img.isNull()) return;
    const QImage& shown = img;
    QRectF r = getCenteredRect(shown.size(), frame);
    switch (imagePosition()) {
    case kNoImage:
    case kImageLeft: r.translate(6, 0); break;
    case kImageOnly: r.moveLeft(frame.width() / 2 - r.width() / 2 + r.x()); break;
    case kImageRight: r.moveLeft(frame.x() + frame.width() - r.width() - 8); break;
    default:
        if (imagePosition() >= kImageLeading) r.translate(5, 0);
        break;
    }
    p.save();
    p.setOpacity(p.opacity() * (isEnabled() ? 1.0 : keyTheme()->disabledAlphaValue()));
    p.setCompositionMode(QtCompositionMode(kCompositeSourceAtop));
    p.drawImage(r, shown);
    p.restore();
}

std::vector<QPolygonF> DkHUDPopUpButtonCell::arrowTriangles(const QRectF& rect) const {
    qreal w = 15;
    if (!isBordered()) w = controlSize() == kSmallSize ? 8 : controlSize() == kMiniSize ? 5 : 11;
    const qreal cx = rect.x() + rect.width() - w + w / 2, cy = rect.y() + rect.height() / 2;
    const bool mini = controlSize() == kMiniSize;
    std::vector<QPolygonF> out;
    if (pullsDown_) {
        const qreal a = mini ? 2.5 : 3.5, b = mini ? 1.5 : 2.5;
        // Pointing down on screen.
        out.push_back(QPolygonF({QPointF(cx - a, cy - b), QPointF(cx + a, cy - b), QPointF(cx, cy + b)}));
    } else {
        const qreal g = mini ? 2.0 : 2.5, k = mini ? 1.5 : 2.0;
        out.push_back(QPolygonF({QPointF(cx - g, cy - k), QPointF(cx + g, cy - k), QPointF(cx, cy - 2 * k - 2)}));
        out.push_back(QPolygonF({QPointF(cx - g, cy + k), QPointF(cx + g, cy + k), QPointF(cx, cy + 2 * k + 2)}));
    }
    return out;
}

void DkHUDPopUpButtonCell::drawArrowsInRect(QPainter& p, const QRectF& rect, const CellView& view) {
    DkTheme* theme = keyTheme();
    platform::PlColorRef color;
    if (!isEnabled())
        color = theme->disabledTextColor();
    else if (isHighlighted())
        color = view.keyWindow ? theme->selectionTextActiveColor() : theme->selectionTextInActiveColor();
    else
        color = theme->textColor();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const QPolygonF& t : arrowTriangles(rect)) {
        QPainterPath path;
        path.addPolygon(t);
        path.closeSubpath();
        FillPath(p, path, color);
    }
    p.restore();
}

} // namespace ui
