#include "ui/cells/DkHUDSegmentedCell.h"

#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/FontSubstitution.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <cmath>

namespace ui {

namespace {
constexpr std::size_t kSegmentSkinsKept = 128;

ControlSize SizeOf(int controlSize) {
    return controlSize == kSmallSize ? ControlSize::Small : controlSize == kMiniSize ? ControlSize::Mini
                                                                                     : ControlSize::Regular;
}
} // namespace

SkinCache<SegCellImage>& SegCellImage::cache() {
    static SkinCache<SegCellImage> list(kSegmentSkinsKept);
    return list;
}

SegCellImage* SegCellImage::imageForCell(const DkHUDSegmentedCell& cell, int segment, const QRectF& frame) {
    if (frame.width() < 5 || frame.height() < 5) return nullptr;
    SegCellState s;
    s.segmentStyle = cell.segmentStyle();
    s.segment = segment;
    s.isSelected = segment >= 0 && segment == cell.selectedSegment() ? 1 : 0;
    s.segmentCount = segment >= 0 ? cell.segmentCount() : 0;
    s.isEnabled = cell.isEnabled();
    return &cache().entryFor(s);
}

DkHUDSegmentedCell::DkHUDSegmentedCell() = default;

void DkHUDSegmentedCell::setSegmentStyle(int style) {
    if (style == kStyleRounded || style == kStyleSmallSquare) style_ = style;
}

void DkHUDSegmentedCell::setSegmentCount(int count) {
    segments_.resize(static_cast<std::size_t>(std::max(0, count)));
    if (selected_ >= segmentCount()) selected_ = -1;
}

QString DkHUDSegmentedCell::labelForSegment(int i) const {
    return i >= 0 && i < segmentCount() ? segments_[static_cast<std::size_t>(i)].label : QString();
}
void DkHUDSegmentedCell::setLabel(const QString& label, int i) {
    if (i >= 0 && i < segmentCount()) segments_[static_cast<std::size_t>(i)].label = label;
}
QImage DkHUDSegmentedCell::imageForSegment(int i) const {
    return i >= 0 && i < segmentCount() ? segments_[static_cast<std::size_t>(i)].image : QImage();
}
void DkHUDSegmentedCell::setImage(const QImage& image, int i) {
    if (i >= 0 && i < segmentCount()) segments_[static_cast<std::size_t>(i)].image = image;
}
int DkHUDSegmentedCell::imageScalingForSegment(int i) const {
    return i >= 0 && i < segmentCount() ? segments_[static_cast<std::size_t>(i)].scaling : kScaleProportionallyDown;
}
void DkHUDSegmentedCell::setImageScaling(int scaling, int i) {
    if (i >= 0 && i < segmentCount()) segments_[static_cast<std::size_t>(i)].scaling = scaling;
}
qreal DkHUDSegmentedCell::widthForSegment(int i) const {
    return i >= 0 && i < segmentCount() ? segments_[static_cast<std::size_t>(i)].width : 0;
}
void DkHUDSegmentedCell::setWidth(qreal width, int i) {
    if (i >= 0 && i < segmentCount()) segments_[static_cast<std::size_t>(i)].width = std::max<qreal>(0, width);
}
void DkHUDSegmentedCell::setSelectedSegment(int i) {
    selected_ = i >= 0 && i < segmentCount() ? i : -1;
}

bool DkHUDSegmentedCell::hasText() const {
    for (const Segment& s : segments_)
        if (!s.label.isEmpty()) return true;
    return false;
}

bool DkHUDSegmentedCell::setSegmentTextColors(std::vector<platform::PlColorRef> colors) {
    segmentTextColors_ = std::move(colors);
    return true;
}

QRectF DkHUDSegmentedCell::rectForSegment(int i, const QRectF& inner) const {
    if (i < 0 || i >= segmentCount()) return {};
    qreal fixed = 0;
    int free = 0;
    for (const Segment& s : segments_) {
        if (s.width > 0)
            fixed += s.width;
        else
            ++free;
    }
    const qreal share = free > 0 ? std::max<qreal>(0, inner.width() - fixed) / free : 0;
    qreal x = inner.x();
    for (int k = 0; k < i; ++k) {
        const qreal w = segments_[static_cast<std::size_t>(k)].width;
        x += w > 0 ? w : share;
    }
    const qreal w = segments_[static_cast<std::size_t>(i)].width;
    return QRectF(x, inner.y(), w > 0 ? w : share, inner.height());
}

int DkHUDSegmentedCell::segmentAtPoint(const QPointF& point, const QRectF& frame) const {
    const QRectF inner = innerFrame(frame);
    if (!frame.contains(point)) return -1;
    for (int i = 0; i < segmentCount(); ++i) {
        QRectF r = rectForSegment(i, inner);
        // The outer margins belong to the first and last segments.
        if (i == 0) r.setLeft(frame.left());
        if (i == segmentCount() - 1) r.setRight(frame.right());
        r.setTop(frame.top());
        r.setBottom(frame.bottom());
        if (r.contains(point)) return i;
    }
    return -1;
}

bool DkHUDSegmentedCell::startTracking(const QPointF& point, const QRectF& frame) {
    if (!isEnabled()) return false;
    tracked_ = segmentAtPoint(point, frame);
    if (tracked_ < 0) return false;
    tracking_ = true;
    setHighlighted(true);
    return true;
}

bool DkHUDSegmentedCell::continueTracking(const QPointF& point, const QRectF& frame) {
    if (!tracking_) return false;
    setHighlighted(segmentAtPoint(point, frame) == tracked_);
    return true;
}

bool DkHUDSegmentedCell::stopTracking(const QPointF& point, const QRectF& frame) {
    if (!tracking_) return false;
    tracking_ = false;
    setHighlighted(false);
    const bool selected = segmentAtPoint(point, frame) == tracked_;
    if (selected) setSelectedSegment(tracked_);
    tracked_ = -1;
    return selected;
}

void DkHUDSegmentedCell::drawWithFrame(QPainter& p, const QRectF& frame, const CellView& view) {
    const QRectF inner = innerFrame(frame);
    auto paintBezel = [&](QPainter& q, const QRectF& f) {
        const QRectF r = innerFrame(f);
        QPainterPath path;
        if (style_ == kStyleRounded)
            path = RoundedRectPath(r, 4, 4);
        else
            path.addRect(r);
        q.save();
        q.setRenderHint(QPainter::Antialiasing, true);
        DkTheme::drawControl(q, DkControl{isEnabled(), controlSize()}, path, defaultTheme());
        q.restore();
    };
    SegCellImage* entry = frame.width() >= 16 && frame.height() >= 10 ? SegCellImage::imageForCell(*this, -1, frame)
                                                                     : nullptr;
    if (entry) {
        if (SkinNeedsPainting(entry->img, frame)) {
            SkinPainting skin(8, 8, frame.size());
            if (QPainter* q = skin.painter())
                paintBezel(*q, QRectF(0, 0, std::floor(frame.width()), std::floor(frame.height())));
            entry->img = skin.finish();
            SegCellImage::cache().notePainted();
        }
        if (entry->img) entry->img->drawCGImageInFrame(p, frame);
    } else {
        paintBezel(p, frame);
    }
    for (int i = 0; i < segmentCount(); ++i) drawSegment(p, i, inner, view);
}

QPainterPath DkHUDSegmentedCell::segmentPath(int i, const QRectF& F) const {
    QPainterPath path;
    if (i != selected_) return path;
    QRectF r = rectForSegment(i, F);
    const int last = segmentCount() - 1;
    path.setFillRule(Qt::WindingFill);
    if (style_ == kStyleRounded) {
        if (i == 0) {
            path.addPath(RoundedRectPath(r, 4, 4));
            path.addRect(QRectF(r.x() + 4, r.y(), r.width() - 4, r.height()));
        } else if (i == last) {
            const qreal edge = std::trunc(F.right());
            if (r.right() > edge) r.setRight(edge);
            path.addPath(RoundedRectPath(r, 4, 4));
            path.addRect(QRectF(r.x(), r.y(), r.width() - 4, r.height()));
        } else {
            path.addRect(r);
        }
    } else {
        if (i == last && !hasText()) r.setWidth(r.width() - 3);
        path.addRect(r);
    }
    return path;
}

void DkHUDSegmentedCell::drawSegment(QPainter& p, int i, const QRectF& F, const CellView&) {
    DkTheme* theme = keyTheme();
    const QRectF r = rectForSegment(i, F);
    const QRectF R = QRectF(r.toAlignedRect());
    const bool selected = i == selected_;
    const bool cached = R.width() >= 16 && R.height() >= 10 && !(selected && selectedBgColor_);
    auto paintFace = [&](QPainter& q, QPointF shift) {
        q.save();
        q.setRenderHint(QPainter::Antialiasing, true);
        q.translate(shift);
        const QPainterPath path = segmentPath(i, F);
        if (selected && !path.isEmpty()) {
            if (const DkTheme::Gradient g = theme->pushedGradient()) g->drawInBezierPath(q, path, 90);
            if (selectedBgColor_) FillPath(q, path, selectedBgColor_);
        }
        if (i < segmentCount() - 1) {
            QPainterPath divider;
            divider.moveTo(r.x() + r.width(), r.y());
            divider.lineTo(r.x() + r.width(), r.y() + r.height());
            StrokePath(q, divider, theme->darkerStrokeColor(), 1);
        }
        q.restore();
    };
    if (cached) {
        SegCellImage* entry = SegCellImage::imageForCell(*this, i, R);
        if (!entry) return;
        if (SkinNeedsPainting(entry->img, R)) {
            SkinPainting skin(8, 8, R.size());
            if (QPainter* q = skin.painter()) paintFace(*q, -R.topLeft());
            entry->img = skin.finish();
            SegCellImage::cache().notePainted();
        }
        if (entry->img) entry->img->drawCGImageInFrame(p, R);
    } else {
        paintFace(p, QPointF(0, 0));
    }
    drawInteriorForSegment(p, i, r);
}

AttributedString DkHUDSegmentedCell::labelText(int i) const {
    DkTheme* theme = keyTheme();
    AttributedString s{labelForSegment(i), SystemFont(SystemFontSizeForControlSize(SizeOf(controlSize()))), {}};
    if (i == selected_ && selectedTextColor_)
        s.color = selectedTextColor_;
    else if (i >= 0 && static_cast<std::size_t>(i) < segmentTextColors_.size() &&
             segmentTextColors_[static_cast<std::size_t>(i)])
        s.color = segmentTextColors_[static_cast<std::size_t>(i)];
    else
        s.color = theme->textColor();
    if (!isEnabled()) s.color = PexaHelmarColorCategory::dimTextColor();
    return s;
}

DkHUDSegmentedCell::InteriorLayout DkHUDSegmentedCell::interiorLayout(int i, const QRectF& r) const {
    InteriorLayout out;
    const AttributedString label = labelText(i);
    const QSizeF ls = label.size();
    QImage image = imageForSegment(i);
    if (!image.isNull()) {
        QSizeF is = image.size();
        if (imageScalingForSegment(i) == kScaleProportionallyDown && is.height() > 0)
            is = QSizeF(is.width() * (r.height() - 4) / is.height(), r.height() - 4);
        if (!label.text.isEmpty()) {
            const qreal ix = r.x() + r.width() / 2 - (ls.width() + is.width() + 5) / 2;
            out.image = QRectF(ix, r.y() + r.height() / 2 - is.height() / 2, is.width(), is.height());
            out.label = QRectF(out.image.right() + 5, r.y() + r.height() / 2 - ls.height() / 2, ls.width(), ls.height());
        } else {
            out.image = QRectF(r.x() + (r.width() - is.width()) / 2, r.y() + (r.height() - is.height()) / 2,
                               is.width(), is.height());
        }
        return out;
    }
    const qreal lx = std::max<qreal>(3, r.x() + (r.width() - ls.width()) / 2);
    out.label = QRectF(lx, r.y() + (r.height() - ls.height()) / 2, ls.width(), ls.height());
    return out;
}

void DkHUDSegmentedCell::drawInteriorForSegment(QPainter& p, int i, const QRectF& r) {
    const InteriorLayout layout = interiorLayout(i, r);
    const QImage image = imageForSegment(i);
    if (!image.isNull() && !layout.image.isEmpty()) {
        p.save();
        p.setCompositionMode(QtCompositionMode(kCompositeSourceAtop));
        p.setOpacity(p.opacity() * keyTheme()->alphaValue());
        p.drawImage(layout.image, image);
        p.restore();
    }
    const AttributedString label = labelText(i);
    if (!label.text.isEmpty() && !layout.label.isEmpty())
        DrawTextUpright(p, layout.label, label.text, label.font, ToQColor(label.color));
}

} // namespace ui
