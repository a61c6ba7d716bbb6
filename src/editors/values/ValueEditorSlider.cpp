#include "editors/values/ValueEditorSlider.h"

#include "ui/draw/PaintedText.h"

#include "ui/cells/SkinCache.h"
#include "ui/draw/Drawing.h"
#include "ui/text/PlainGlyphs.h"

#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

namespace editors {

namespace {

// Marks a picture holds; a cell with more is drawn whole.
constexpr int kPictureMarks = 4;
// Looks kept: the rows of a few panels, each with its home mark elsewhere.
constexpr std::size_t kTrackPicturesKept = 48;

// Everything the track and its marks are painted from.
struct TrackLook {
    QSize pixels;
    qreal scale = 1;
    int renderHints = 0;
    // The skin the track is blitted from (none where it is painted
    // directly): a skin of another size stretches otherwise.
    const void* skin = nullptr;
    QSize skinSize;
    const void* theme = nullptr;
    QRgb markColor = 0;
    bool enabled = false;
    int controlSize = 0;
    int ticks = 0;
    int tickPosition = 0;
    QRect bar;
    std::array<QRect, kPictureMarks> marks{};
    bool operator==(const TrackLook&) const = default;
};

struct TrackPicture {
    TrackLook bstate;
    QImage image;
};

ui::SkinCache<TrackPicture>& TrackPictures() {
    static ui::SkinCache<TrackPicture> pictures(kTrackPicturesKept);
    return pictures;
}

} // namespace

void ValueEditorSliderCell::setHomeVal(int64_t home) {
    homeVal_ = home;
    if (home != -1) setNumberOfTickMarks(3);
}

QRectF ValueEditorSliderCell::baseTickMarkRect(int index, const QRectF& bounds) const {
    const int n = numberOfTickMarks();
    if (n <= 0 || index < 0 || index >= n) return {};
    const QSizeF k = knobSize();
    const double f = n == 1 ? 0.5 : static_cast<double>(index) / (n - 1);
    if (isVertical()) {
        const qreal y = std::round(bounds.y() + k.height() / 2 + f * (bounds.height() - k.height()));
        return tickMarkPosition() == kTickMarkLeft ? QRectF(bounds.x(), y, 4, 1) : QRectF(bounds.right() - 4, y, 4, 1);
    }
    const qreal x = std::round(bounds.x() + k.width() / 2 + f * (bounds.width() - k.width()));
    return tickMarkPosition() == kTickMarkAbove ? QRectF(x, bounds.y(), 1, 4) : QRectF(x, bounds.bottom() - 4, 1, 4);
}

QRectF ValueEditorSliderCell::rectOfTickMarkAtIndex(int index, const QRectF& bounds) const {
    if (homeVal_ == -1 || numberOfTickMarks() != 3) return baseTickMarkRect(index, bounds);
    if (index == 0 || index == 2) return {};
    const QRectF r0 = baseTickMarkRect(0, bounds), r2 = baseTickMarkRect(2, bounds);
    const float lo = static_cast<float>(minValue()), hi = static_cast<float>(maxValue());
    const float home = static_cast<float>(homeVal_);
    if (lo >= home || lo >= hi) return r0;
    if (home >= hi) return r2;
    const float t = (home - lo) / (hi - lo);
    QRectF r = r0;
    if (isVertical())
        r.moveTop(std::trunc(t * (r2.y() - r0.y()) + r0.y() + 0.5));
    else
        r.moveLeft(std::trunc(t * (r2.x() - r0.x()) + r0.x() + 0.5));
    return r;
}

double ValueEditorSliderCell::closestTickMarkValueToValue(double value) const {
    if (homeVal_ == 32767 && value > 32267 && value < 33267) return 32767;
    return value;
}

const ValueEditorSliderCell::TitleLayout& ValueEditorSliderCell::titleLayout() const {
    TitleLayout& l = titleLayout_;
    if (l.measured || !customTitle_) return l;
    l.measured = true;
    l.font = customTitle_->font;
    if (customTitle_->letterSpacingPercent != 100) {
        l.font.setLetterSpacing(QFont::PercentageSpacing, customTitle_->letterSpacingPercent);
    } else if (ui::PlainGlyphs::madeOfThem(customTitle_->text)) {
        // A formula's reading changes with nearly every value of a playing
        // show: one made of the characters numbers are written with is
        // measured from their kept measures.
        ui::PlainGlyphs& reading = ui::PlainGlyphs::forFont(l.font);
        if (const std::optional<qreal> width = reading.widthOf(customTitle_->text)) {
            l.size = QSizeF(*width, reading.height());
            l.glyphs = &reading;
            return l;
        }
    }
    const QFontMetricsF m(l.font);
    l.size = QSizeF(m.horizontalAdvance(customTitle_->text), m.height());
    return l;
}

const QString& ValueEditorSliderCell::elidedTitle(qreal width) const {
    const TitleLayout& l = titleLayout();
    // A title that fits is its own elision (the measure is the one the
    // elision makes): most readings are short.
    if (!customTitle_->elideMiddle || l.size.width() <= width) return customTitle_->text;
    if (l.elidedWidth != width) {
        titleLayout_.elided = QFontMetricsF(l.font).elidedText(customTitle_->text, Qt::ElideMiddle, width);
        titleLayout_.elidedWidth = width;
    }
    return titleLayout_.elided;
}

QSizeF ValueEditorSliderCell::customTitleSize() const {
    if (!customTitle_) return {};
    return titleLayout().size;
}

QRectF ValueEditorSliderCell::customTitleRect(const QRectF& b, const QSizeF& s, const QRectF& cellFrame) const {
    if (!customTitle_) return {};
    const qreal w = std::min(b.width(), s.width());
    const qreal x = customTitleX_ != 0 ? static_cast<qreal>(customTitleX_) : b.x() + b.width() * 0.5 - w * 0.5;
    qreal y, h;
    if (customTitleY_ != 0) {
        y = static_cast<qreal>(customTitleY_);
        h = cellFrame.height();
    } else {
        h = std::min(b.height(), s.height());
        // Near the bottom of the bounds, kept inside them: a formula reading
        // or an in/out frame shown under the slider is never cut off.
        y = std::max(b.y(), std::min(b.y() + b.height() - 10, b.bottom() - h));
    }
    return QRectF(x, y, w, h);
}

void ValueEditorSliderCell::drawTrack(QPainter& p, const QRectF& bounds) {
    drawBarInside(p, barRectFlipped(bounds));
    for (int i = 0; i < numberOfTickMarks(); ++i) {
        const QRectF mark = rectOfTickMarkAtIndex(i, bounds);
        if (!mark.isEmpty()) ui::FrameRect(p, mark, keyTheme()->sliderTrackColor(), 1);
    }
}

void ValueEditorSliderCell::drawTitle(QPainter& p, const QRectF& bounds) {
    const TitleLayout& l = titleLayout();
    const QRectF r = customTitleRect(bounds, l.size, bounds);
    p.save();
    p.setFont(l.font);
    p.setPen(customTitle_->color);
    const QString& text = elidedTitle(r.width());
    QTextOption option(customTitle_->alignment | Qt::AlignVCenter);
    option.setWrapMode(customTitle_->wrapsCharacters ? QTextOption::WrapAnywhere : QTextOption::NoWrap);
    if (!titleDrawing_) titleDrawing_ = std::make_unique<ui::KeptTextDrawing>();
    titleDrawing_->draw(p, r, text, option);
    if (ui::PaintedTextRecording()) {
        const int flags = int(customTitle_->alignment | Qt::AlignVCenter);
        ui::NotePaintedText(p, r, flags, text, r, QColor());
    }
    p.restore();
}

QRectF ValueEditorSliderCell::titleReach(const QRectF& bounds) const {
    const TitleLayout& l = titleLayout();
    const QRectF r = customTitleRect(bounds, l.size, bounds);
    // A wrapped title runs down past its rectangle; any title's glyphs
    // overhang it by part of a line (centred lines, italics, accents).
    if (customTitle_->wrapsCharacters) return r.united(bounds).adjusted(-l.size.height(), 0, l.size.height(), 1e6);
    const qreal m = std::max<qreal>(l.size.height(), 4);
    return r.adjusted(-m, -m, m, m);
}

QRect ValueEditorSliderCell::titleDrawingRect(const QRectF& bounds) const {
    if (!customTitle_) return {};
    return (titleReach(bounds) & bounds).toAlignedRect();
}

QRect ValueEditorSliderCell::changedTitleRect(const QRectF& bounds, const QString& before,
                                              qreal beforeWidth) const {
    if (!customTitle_ || customTitle_->wrapsCharacters || customTitle_->letterSpacingPercent != 100)
        return {};
    const QString& now = customTitle_->text;
    const TitleLayout& l = titleLayout();
    // Another width moves the title's rectangle and every glyph in it.
    if (!l.glyphs || beforeWidth != l.size.width()) return {};
    // As the kept drawing puts a reading together: a face sized in pixels, no
    // trailing space (both texts' glyphs were measured side by side).
    if (l.font.pixelSize() <= 0 || now.isEmpty() || before.isEmpty() || now.back() == QChar(u' ') ||
        before.back() == QChar(u' '))
        return {};
    const QRectF r = customTitleRect(bounds, l.size, bounds);
    // An elided or cut title is drawn otherwise than its glyphs side by side.
    if (l.size.width() > r.width()) return {};
    const qsizetype common = std::min(now.size(), before.size());
    qsizetype head = 0;
    while (head < common && now[head] == before[head]) ++head;
    qsizetype tail = 0;
    while (tail < common - head && now[now.size() - 1 - tail] == before[before.size() - 1 - tail]) ++tail;
    ui::PlainGlyphs& glyphs = *l.glyphs;
    const std::optional<qreal> start = glyphs.widthOf(QStringView(now).left(head));
    const std::optional<qreal> end = glyphs.widthOf(QStringView(now).right(tail));
    if (!start || !end) return {};
    // The line starts at the rectangle's left (the text is as wide as it),
    // to within the 64th of a point the drawing cuts its origin to.
    const qreal reach = glyphs.inkReach();
    const QRect whole = titleDrawingRect(bounds);
    const QRectF span(r.x() + *start - reach, whole.top(), l.size.width() - *start - *end + 2 * reach,
                      whole.height());
    return span.toAlignedRect() & whole;
}

QRect ValueEditorSliderCell::knobDrawingRect(const QRectF& bounds) const {
    return knobRectFlipped(bounds).toAlignedRect().adjusted(-1, -1, 1, 1);
}

int ValueEditorSliderCell::trackPicturesPainted() {
    return TrackPictures().skinsPainted();
}

void ValueEditorSliderCell::drawWithFrame(QPainter& p, const QRectF& bounds, const ui::CellView&) {
    if (!titleOnly_) {
        drawTrack(p, bounds);
        drawKnob(p, knobRectFlipped(bounds));
    }
    if (customTitle_) drawTitle(p, bounds);
}

void ValueEditorSliderCell::drawDirtyPart(QPainter& p, const QRectF& bounds, const QRegion& dirty) {
    const QRegion part = dirty & bounds.toAlignedRect();
    if (part.isEmpty()) return;
    if (!titleOnly_) {
        // The picture goes 1:1 onto the device only through a translation by
        // whole device pixels after the pixel ratio's scaling.
        const qreal scale = p.deviceTransform().m11();
        const bool blits = sliderType() == 0 && ui::PictureBlitsPixelForPixel(p, bounds) &&
                           numberOfTickMarks() <= kPictureMarks;
        if (!blits) {
            // The slider's drawing takes nothing from the view it is in.
            drawWithFrame(p, bounds, ui::CellView{});
            return;
        }
        const QRectF local(QPointF(0, 0), bounds.size());
        const QRectF bar = barRectFlipped(local);
        // A track painted straight onto the panel blends its smoothed edges
        // with what is under it otherwise than a picture of it would: only a
        // track blitted from its skin is kept as a picture.
        ui::HorizSliderImage* skins = nullptr;
        if (!isVertical() && bar.width() >= 20 && bar.height() >= 10) skins = &ui::HorizSliderImage::imageForCell(*this);
        // The skin is painted at the first size it is drawn at, by the first
        // drawing of its state: the picture holds what that skin gives at
        // this size.
        if (!skins || !skins->sliderTrackImg) {
            drawTrack(p, bounds);
        } else {
            TrackLook look;
            look.pixels = QSize(qRound(bounds.width() * scale), qRound(bounds.height() * scale));
            look.scale = scale;
            look.renderHints = static_cast<int>(p.renderHints());
            look.skin = skins->sliderTrackImg.get();
            look.skinSize = QSize(skins->sliderTrackImg->width(), skins->sliderTrackImg->height());
            DkTheme* theme = keyTheme();
            look.theme = theme;
            // A theme keeps its colours once asked: read again only for another theme.
            if (markTheme_ != theme) {
                markTheme_ = theme;
                markColor_ = ui::ToQColor(theme->sliderTrackColor()).rgba();
            }
            look.markColor = markColor_;
            look.enabled = isEnabled();
            look.controlSize = controlSize();
            look.ticks = numberOfTickMarks();
            look.tickPosition = tickMarkPosition();
            look.bar = bar.toAlignedRect();
            for (int i = 0; i < numberOfTickMarks(); ++i)
                look.marks[static_cast<std::size_t>(i)] = rectOfTickMarkAtIndex(i, local).toAlignedRect();
            ui::SkinCache<TrackPicture>& pictures = TrackPictures();
            TrackPicture& picture = pictures.entryFor(look);
            if (picture.image.isNull()) {
                picture.image = ui::PaintPicture(look.pixels, scale, p.renderHints(),
                                                 [&](QPainter& q) { drawTrack(q, local); });
                pictures.notePainted();
            }
            // The painter's clip keeps the blit to the dirty part.
            p.drawImage(bounds.topLeft(), picture.image);
        }
        if (part.intersects(knobDrawingRect(bounds))) drawKnob(p, knobRectFlipped(bounds));
    }
    if (customTitle_ && part.intersects(titleReach(bounds).toAlignedRect())) drawTitle(p, bounds);
}

ValueEditorSlider::ValueEditorSlider(QWidget* parent) : ui::DkCellControl(parent) {}

void ValueEditorSlider::setSliderEnabled(bool enabled) {
    if (cell_.isEnabled() == enabled) return;
    cell_.setEnabled(enabled);
    update();
}

void ValueEditorSlider::drawCell(QPainter& p, const QRectF& frame) {
    const QTransform t = p.deviceTransform();
    drawnScale_ = t.type() <= QTransform::TxScale && t.m11() > 0 ? t.m11() : devicePixelRatioF();
    drawnKnob_ = knobPixels(frame);
    drawnKnobArea_ = cell_.knobDrawingRect(frame);
    // A pseudo root clips its painter to what is dirty: its rectangles, not
    // their bounds, which span the row's other dirty controls.
    cell_.drawDirtyPart(p, frame, p.hasClipping() ? p.clipRegion() : QRegion(frame.toAlignedRect()));
}

void ValueEditorSlider::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRectF frame(rect());
    const QTransform t = p.deviceTransform();
    drawnScale_ = t.type() <= QTransform::TxScale && t.m11() > 0 ? t.m11() : devicePixelRatioF();
    drawnKnob_ = knobPixels(frame);
    drawnKnobArea_ = cell_.knobDrawingRect(frame);
    // The widget system clips to the event's region without telling the painter.
    cell_.drawDirtyPart(p, frame, event->region());
}

QRect ValueEditorSlider::knobPixels(const QRectF& frame) const {
    const qreal scale = drawnScale_;
    const QRectF k = cell_.knobRectFlipped(frame);
    return QRect(qRound(k.x() * scale), qRound(k.y() * scale), qRound(k.width() * scale),
                 qRound(k.height() * scale));
}

void ValueEditorSlider::setDoubleValue(double v) {
    cell_.setDoubleValue(v);
    if (!drawnKnob_) {
        update();
        return;
    }
    const QRectF frame(rect());
    if (knobPixels(frame) == *drawnKnob_) return;
    // Where the knob was drawn and where it goes: one rectangle when they
    // overlap, two when a jump leaves track between them.
    const QRect now = cell_.knobDrawingRect(frame);
    if (now.intersects(drawnKnobArea_)) {
        update(now.united(drawnKnobArea_));
    } else {
        update(drawnKnobArea_);
        update(now);
    }
}

QSizeF ValueEditorSlider::naturalSize() const {
    return QSizeF(100, cell_.knobSize().height());
}

void ValueEditorSlider::track(double before) {
    const double snapped = cell_.closestTickMarkValueToValue(cell_.doubleValue());
    if (snapped != cell_.doubleValue()) cell_.setDoubleValue(snapped);
    if (cell_.doubleValue() != before) {
        update();
        if (onValueChanged) onValueChanged(cell_.doubleValue());
    }
}

void ValueEditorSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (!cell_.isEnabled()) {
        // The press is swallowed whole: the slider never moves.
        if (onDisabledPress) onDisabledPress();
        return;
    }
    const double before = cell_.doubleValue();
    tracking_ = cell_.startTracking(event->position(), QRectF(rect()));
    if (tracking_) track(before);
}

void ValueEditorSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) return;
    const double before = cell_.doubleValue();
    if (cell_.continueTracking(event->position(), QRectF(rect()))) track(before);
}

void ValueEditorSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !tracking_) return;
    tracking_ = false;
    const double before = cell_.doubleValue();
    cell_.stopTracking(event->position(), QRectF(rect()));
    update();
    track(before);
}

} // namespace editors
