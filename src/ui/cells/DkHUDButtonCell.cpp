#include "ui/cells/DkHUDButtonCell.h"

#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/image/CGImageUtil.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/FontSubstitution.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/DrawThrottle.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Enough for every button state the windows show at once several times over.
constexpr std::size_t kButtonSkinsKept = 256;

bool BothChangeBits(int mask) {
    return (mask & (kChangeGrayMask | kChangeBackgroundMask)) == (kChangeGrayMask | kChangeBackgroundMask);
}

// The capsule of the rounded painters: end radius half the height, the arc
// centres half a point below the rectangle's top.
QPainterPath Capsule(const QRectF& r) {
    const qreal radius = r.height() / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(r.x(), r.y() + 0.5, r.width(), 2 * radius), radius, radius);
    return path;
}

QColor Q(const platform::PlColorRef& c) {
    return ToQColor(c);
}

void DrawGradient(QPainter& p, const DkTheme::Gradient& g, const QPainterPath& path) {
    if (g) g->drawInBezierPath(p, path, 90);
}

// Text drawn at the rectangle's top left, upright.
void DrawText(QPainter& p, const QRectF& r, const AttributedString& s, const platform::PlColorRef& color) {
    DrawTextUpright(p, r, s.text, s.font, Q(color));
}

const DkTheme::Gradient& DarkTexturedGradient() {
    static const DkTheme::Gradient g = PlGradient::initWithColorsAndLocations({
        {VNSColorCategory::colorWithContrastWhite(40.0 / 255, 1), 0.0},
        {VNSColorCategory::colorWithContrastWhite(32.0 / 255, 1), 0.25},
        {VNSColorCategory::colorWithContrastWhite(28.0 / 255, 1), 1.0},
    });
    return g;
}

} // namespace

SkinCache<ButtonImage>& ButtonImage::cache() {
    static SkinCache<ButtonImage> list(kButtonSkinsKept);
    return list;
}

ButtonImage* ButtonImage::imageForCell(const DkHUDButtonCell& cell, ButtonState* s, const QRectF& frame) {
    s->isBordered = cell.isBordered();
    s->showsBorderOnlyWhileMouseInside = cell.showsBorderOnlyWhileMouseInside();
    s->isEnabled = cell.isEnabled();
    s->isHighlighted = cell.isHighlighted();
    s->state = static_cast<uint8_t>(cell.state() & 3);
    s->symbolChar = 0;
    if ((cell.bgButtonType() & DkHUDButtonCell::kSymbolFlags) && cell.title().size() == 1)
        s->symbolChar = cell.title().at(0).unicode();
    s->bezelStyle = cell.bezelStyle();
    s->highlightsBy = cell.highlightsBy();
    s->showsStateBy = cell.showsStateBy();
    s->customBackgroundColor = cell.backgroundColor().get();
    s->controlSize = static_cast<uint64_t>(cell.controlSize());
    if (frame.width() < 16 || frame.height() < 10) s->cache = false;
    if (!s->cache) return nullptr;
    return &cache().entryFor(*s);
}

DkHUDButtonCell::DkHUDButtonCell() = default;

void DkHUDButtonCell::initWithCoder(const std::string* themeKey, const std::string& normalImageName) {
    initThemeKeyFromArchive(themeKey);
    bgButtonType_ = 0;
    if (normalImageName == "NSSwitch")
        bgButtonType_ = kCheckBox;
    else if (normalImageName == "NSRadioButton")
        bgButtonType_ = kRadioButton;
    else if (normalImageName.find("checkbox") != std::string::npos)
        bgButtonType_ = kCheckBox;
}

bool DkHUDButtonCell::setBGButtonType(int32_t flags) {
    bgButtonType_ = flags;
    if (flags & kTintFlags) return true;
    if (flags & kTitleImage) setImage({});
    return false;
}

void DkHUDButtonCell::setButtonType(int type) {
    if (type == kSwitchButton) bgButtonType_ |= kCheckBox;
    if (type == kRadioButtonType) bgButtonType_ |= kRadioButton;
    buttonType_ = type;
    // The masks and looks each type has on the platform.
    switch (type) {
    case kMomentaryLightButton: highlightsBy_ = kChangeGrayMask | kChangeBackgroundMask; showsStateBy_ = 0; break;
    case kPushOnPushOffButton:
    case kOnOffButton:
        highlightsBy_ = kPushInMask | kChangeGrayMask | kChangeBackgroundMask;
        showsStateBy_ = kChangeGrayMask | kChangeBackgroundMask;
        break;
    case kToggleButton: highlightsBy_ = kPushInMask | kContentsMask; showsStateBy_ = kContentsMask; break;
    case kSwitchButton:
    case kRadioButtonType:
        highlightsBy_ = kContentsMask;
        showsStateBy_ = kContentsMask;
        setBordered(false);
        setBezelStyle(kBezelRegularSquare);
        setImagePosition(kImageLeft);
        setAlignment(0);
        break;
    case kMomentaryChangeButton: highlightsBy_ = kContentsMask; showsStateBy_ = 0; break;
    default: highlightsBy_ = kPushInMask | kChangeGrayMask | kChangeBackgroundMask; showsStateBy_ = 0; break;
    }
}

void DkHUDButtonCell::setPushOnPushOffButton() {
    bgButtonType_ = kPushOnPushOff;
    setButtonType(kPushOnPushOffButton);
}

void DkHUDButtonCell::setShowsBorderOnlyWhileMouseInside(bool on) {
    mouseInside_ = false;
    borderOnHover_ = on;
}

bool DkHUDButtonCell::mouseEntered() {
    mouseInside_ = true;
    return borderOnHover_ || bgButtonType_ == kHover;
}

bool DkHUDButtonCell::mouseExited() {
    mouseInside_ = false;
    return borderOnHover_ || bgButtonType_ == kHover;
}

void DkHUDButtonCell::setImage(const QImage& image) {
    if (!image.isNull() && (bgButtonType_ & (kTintDefault | kTintDark)))
        DkCell::setImage(ImageUtilCategory::tintedImageWithColor(image, VNSColorCategory::defaultTextColor(), true));
    else if (!image.isNull() && (bgButtonType_ & kTintRed))
        DkCell::setImage(ImageUtilCategory::tintedImageWithColor(image, platform::PlColor::redColor(), true));
    else
        DkCell::setImage(image);
}

void DkHUDButtonCell::setAlternateImage(const QImage& image) {
    if (!image.isNull() && (bgButtonType_ & (kTintDefault | kTintDark)))
        DkCell::setAlternateImage(
            ImageUtilCategory::tintedImageWithColor(image, VNSColorCategory::defaultTextColor(), true));
    else if (!image.isNull() && (bgButtonType_ & kTintRed))
        DkCell::setAlternateImage(ImageUtilCategory::tintedImageWithColor(image, platform::PlColor::redColor(), true));
    else
        DkCell::setAlternateImage(image);
}

void DkHUDButtonCell::setAttributedColor(const platform::PlColorRef& color) {
    AttributedString s = attrStringWithColor(title(), color);
    s.font = font();
    setAttributedTitle(s);
}

void DkHUDButtonCell::initImages(const QRectF& frame, const CellView&) {
    const bool wasEnabled = isEnabled(), wasHighlighted = isHighlighted();
    setEnabled(true);
    AttributedString s = attrStringWithColor(title(), PexaHelmarColorCategory::headerFillColor());
    s.font = BoldSystemFont(title().size() == 1 ? 11 : 10);
    DkCell::setTitle(QString());
    setHighlighted(false);
    DkCell::setImage(drawStringAsImage(s, frame));
    setEnabled(wasEnabled);
    setHighlighted(wasHighlighted);
}

bool DkHUDButtonCell::showsAlternate() const {
    return (showsStateBy_ == 0 && highlightsBy_ != 0 && isHighlighted()) ||
           (highlightsBy_ == 3 && showsStateBy_ == 1 && state() == kOnState) ||
           (state() == kOnState && showsStateBy_ == 12 && BothChangeBits(highlightsBy_));
}

QImage DkHUDButtonCell::imageToDraw(int* operation) {
    if ((bgButtonType_ & kTintFlags) && !(bgButtonType_ & kTinted)) {
        const QImage plain = image(), alternate = alternateImage();
        setImage(plain);
        setAlternateImage(alternate);
        bgButtonType_ |= kTinted;
    }
    if (showsAlternate()) {
        if (!alternateImage().isNull()) {
            *operation = kCompositeSourceOver;
            return alternateImage();
        }
        *operation = kCompositePlusLighter;
        return image();
    }
    *operation = kCompositeSourceOver;
    return image();
}

bool DkHUDButtonCell::needDefaultTextColor(const AttributedString& title) {
    const platform::PlColorRef& c = title.color;
    if (!c) return true;
    if (c->colorSpaceName().rfind("NSCustomColorSpace", 0) == 0) return false;
    double r = 0, g = 0, b = 0, a = 0;
    if (c->isGray()) {
        c->getWhite(&r, &a);
        g = b = r;
    } else {
        c->getRed(&r, &g, &b, &a);
    }
    return r <= 0.5 && g <= 0.5 && b <= 0.5;
}

QSizeF DkHUDButtonCell::cellSize() const {
    const QSizeF text = attributedTitle().size();
    const int size = controlSize();
    if (isCheckOrRadio()) {
        const qreal box = size == kMiniSize ? 9 : size == kSmallSize ? 11 : 13;
        return QSizeF(box + 6 + text.width(), size == kMiniSize ? 12 : size == kSmallSize ? 14 : 18);
    }
    const qreal height = size == kMiniSize ? 15 : size == kSmallSize ? 18 : 21;
    qreal width = text.width() + 24;
    if (!image().isNull()) width += image().width() + 4;
    return QSizeF(width, height);
}

QRectF DkHUDButtonCell::titleRectForBounds(const QRectF& bounds) const {
    QRectF r = bounds.adjusted(2, 0, -2, 0);
    qreal room = 0;
    if (isCheckOrRadio())
        room = (controlSize() == kMiniSize ? 9 : controlSize() == kSmallSize ? 11 : 13) + 4;
    else if (!image().isNull())
        room = image().width() + 3;
    if (imagePosition() == kImageLeft || (isCheckOrRadio() && imagePosition() != kImageRight))
        r.setLeft(r.left() + room);
    else if (imagePosition() == kImageRight)
        r.setRight(r.right() - room);
    return r;
}

QRectF DkHUDButtonCell::imageRectForBounds(const QRectF& bounds) const {
    if (image().isNull()) return bounds;
    const qreal iw = image().width();
    switch (imagePosition()) {
    case kImageLeft: return QRectF(bounds.x() + 2, bounds.y(), iw, bounds.height());
    case kImageRight: return QRectF(bounds.right() - 2 - iw, bounds.y(), iw, bounds.height());
    default: return bounds.adjusted(2, 2, -2, -2);
    }
}

void DkHUDButtonCell::drawWithFrame(QPainter& p, const QRectF& frameIn, const CellView& view) {
    // Buttons are the most numerous drawings; each one is a point where a
    // display pass over its budget gives the main thread back.
    waitIfNeeded();
    QRectF frame = frameIn;
    const bool isMatrix = view.kind == CellViewKind::Matrix;
    if (isMatrix) frame.setHeight(std::min(frame.height(), cellSize().height()));
    if (bgButtonType_ & kSymbolFlags) {
        drawSymbolInFrame(p, frame, view);
        return;
    }
    int op = kCompositeSourceOver;
    const QImage img = imageToDraw(&op);
    if (bgButtonType_ & kTitleImage) {
        drawImage(p, img, frame, view, op);
        return;
    }
    if (imagePosition() == kImageOnly && !img.isNull() && QSizeF(img.size()) == frame.size()) {
        drawImage(p, img, frame, view, op);
        return;
    }
    switch (bezelStyle()) {
    case kBezelRounded: drawRoundedButtonInFrame(p, frame, view); break;
    case kBezelDisclosure: {
        // The platform's own triangle.
        QPainterPath t;
        const QPointF c = frame.center();
        if (state() == kOnState) {
            t.moveTo(c.x() - 4, c.y() - 2);
            t.lineTo(c.x() + 4, c.y() - 2);
            t.lineTo(c.x(), c.y() + 3);
        } else {
            t.moveTo(c.x() - 2, c.y() - 4);
            t.lineTo(c.x() + 3, c.y());
            t.lineTo(c.x() - 2, c.y() + 4);
        }
        t.closeSubpath();
        FillPath(p, t, isEnabled() ? keyTheme()->textColor() : keyTheme()->disabledTextColor());
        break;
    }
    case kBezelTexturedSquare:
    case kBezelTexturedRounded: drawTexturedRoundedButtonInFrame(p, frame, true, isMatrix, view); break;
    case kBezelRoundRect: drawRoundRectButtonInFrame(p, frame, view); break;
    default: drawSmallSquareButtonInFrame(p, frame, view); break;
    }
    if (isCheckOrRadio()) drawImage(p, img, frame, view, op);
}

namespace {

struct TexturedGeometry {
    QRectF rect;
    qreal titleOffset = 0;
};

TexturedGeometry TexturedFrame(const DkHUDButtonCell& cell, const QRectF& frame) {
    TexturedGeometry g{frame, 0};
    if (!(cell.isBordered() || cell.showsBorderOnlyWhileMouseInside())) return g;
    QRectF r = Adjusted(frame, 0.5, 0.5, -3, -4);
    switch (cell.controlSize()) {
    case kMiniSize: r = Adjusted(r, 0, 5, 0, 1); break;
    case kSmallSize:
        r = Adjusted(r, 0, 0, 0, -1);
        g.titleOffset = 1;
        break;
    case kRegularSize:
        r = Adjusted(r, 0, 1, 0, 0);
        if (cell.bezelStyle() == DkHUDButtonCell::kBezelTexturedSquare) {
            r = Adjusted(r, 0, 0, 0, -1);
            g.titleOffset = -1;
        }
        break;
    default: break;
    }
    g.rect = r;
    return g;
}

} // namespace

void DkHUDButtonCell::paintTexturedBezel(QPainter& p, const QRectF& frame, bool hoverOutline) {
    DkTheme* theme = defaultTheme();
    if (!theme) return;
    const TexturedGeometry g = TexturedFrame(*this, frame);
    const QPainterPath path = RoundedRectPath(g.rect, 4.5, 4.5);
    bool bordered = isBordered() || borderOnHover_;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (hoverOutline) {
        bordered = false;
        StrokePath(p, path, theme->sliderTrackColor(), 1);
    } else if (bordered) {
        const DkTheme::Shadow shadow =
            isEnabled() ? ((bgButtonType_ & kTintDark) ? theme->darkerShadow() : theme->dropShadow()) : nullptr;
        const platform::PlColorRef dark = theme->darkStrokeColor();
        DrawWithShadow(p, shadow.get(), path.boundingRect().adjusted(-1, -1, 1, 1),
                       [&](QPainter& q) { StrokePath(q, path, dark, 1); });
    }
    const bool hoverButton = bgButtonType_ == kHover;
    const bool filled = !hoverButton || (isEnabled() && (!image().isNull() || mouseInside_));
    if (filled) {
        if (!isEnabled()) {
            DrawGradient(p, theme->disabledNormalGradient(), path);
        } else if (bgButtonType_ == kPushOnPushOff) {
            DrawGradient(p, state() == kOnState ? theme->pushedComplexGradient() : theme->controlGradient(), path);
        } else if (showsStateBy_ == 12 && BothChangeBits(highlightsBy_)) {
            DrawGradient(p, state() == kOnState ? theme->highlightGradient() : theme->controlGradient(), path);
        } else if (isHighlighted()) {
            DrawGradient(p, theme->pushedComplexGradient(), path);
        } else if (bgButtonType_ & kTintDark) {
            DrawGradient(p, DarkTexturedGradient(), path);
        } else if (!hoverButton || image().isNull()) {
            if (backgroundColor_)
                DrawGradient(p, PlGradient::initWithStartingColor(backgroundColor_, theme->normalSolidFill()), path);
            else
                DrawGradient(p, theme->controlGradient(), path);
        } else {
            static const DkTheme::Gradient hoverImage =
                PlGradient::initWithStartingColor(theme->grayCellHighlightColor(), theme->normalSolidFill());
            DrawGradient(p, hoverImage, path);
        }
    }
    if (bordered) {
        const platform::PlColorRef stroke = (bgButtonType_ & kTintDark) ? theme->darkerStrokeColor()
                                            : borderOnHover_             ? theme->rowOutlineColor()
                                                                         : theme->darkStrokeColor();
        StrokePath(p, path, stroke, 1);
    }
    p.restore();
}

void DkHUDButtonCell::drawTexturedRoundedButtonInFrame(QPainter& p, const QRectF& frameIn, bool cache, bool isMatrix,
                                                       const CellView& view) {
    const QRectF frame = frameIn;
    const bool hoverOutline = bgButtonType_ == kHover && image().isNull() && !mouseInside_;
    ButtonState s;
    s.bgButtonType = static_cast<uint32_t>(bgButtonType_);
    s.cache = cache;
    s.mouseInside = mouseInside_;
    s.hasImage = !image().isNull();
    s.isMatrix = isMatrix;
    ButtonImage* entry = cache ? ButtonImage::imageForCell(*this, &s, frame) : nullptr;
    const bool bezelShows = mouseInside_ || !borderOnHover_;
    if (entry) {
        if (SkinNeedsPainting(entry->img, frame)) {
            SkinPainting skin(8, 8, frame.size());
            if (QPainter* q = skin.painter())
                paintTexturedBezel(*q, QRectF(0, 0, std::floor(frame.width()), std::floor(frame.height())),
                                   hoverOutline);
            entry->img = skin.finish();
            ButtonImage::cache().notePainted();
        }
        if (bezelShows && entry->img) entry->img->drawCGImageInFrame(p, frame);
    } else if (bezelShows) {
        paintTexturedBezel(p, frame, hoverOutline);
    }
    const TexturedGeometry g = TexturedFrame(*this, frame);
    if (imagePosition() != kImageOnly && !attributedTitle().text.isEmpty()) {
        const bool beside = imagePosition() >= kImageLeft && imagePosition() <= kImageAbove;
        QRectF r = beside ? titleRectForBounds(frame) : frame;
        r.translate(0, g.titleOffset);
        drawTitle(p, attributedTitle(), r, view);
    }
    int op = kCompositeSourceOver;
    const QImage img = imageToDraw(&op);
    if (!img.isNull() && imagePosition() != kNoImage && !isCheckOrRadio()) drawImage(p, img, frame, view);
}

void DkHUDButtonCell::drawRoundedButtonInFrame(QPainter& p, const QRectF& frame, const CellView& view) {
    DkTheme* theme = keyTheme();
    QRectF r = Adjusted(frame, 0.5, 0.5, -1, -1);
    switch (controlSize()) {
    case kSmallSize: r = Adjusted(r, 4, 4, -8, -11); break;
    case kMiniSize: r = Adjusted(r, 0, -1, 0, 0); break;
    default: r = Adjusted(r, 4, 4, -8, -12); break;
    }
    platform::PlColorRef fill;
    if (!isEnabled())
        fill = theme->disabledNormalSolidFill();
    else if (showsStateBy_ == 12 && BothChangeBits(highlightsBy_))
        fill = state() == kOnState ? theme->highlightSolidFill() : theme->normalSolidFill();
    else
        fill = isHighlighted() ? theme->pushedSolidFill() : theme->normalSolidFill();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (r.height() > 0 && r.width() > 0) FillPath(p, Capsule(r), fill);
    p.restore();
    // A lit pill is near white: its title goes dark, or white text vanishes on it.
    double white = 0, alpha = 0;
    if (fill && fill->isGray()) fill->getWhite(&white, &alpha);
    else if (fill) {
        double g = 0, b = 0;
        fill->getRed(&white, &g, &b, &alpha);
        white = (white + g + b) / 3;
    }
    darkTitle_ = white > 0.6;
    if (imagePosition() != kImageOnly) drawTitle(p, attributedTitle(), titleRectForBounds(frame), view);
    darkTitle_ = false;
    int op = kCompositeSourceOver;
    const QImage img = imageToDraw(&op);
    if (!img.isNull() && imagePosition() != kNoImage && !isCheckOrRadio()) drawImage(p, img, r, view);
}

void DkHUDButtonCell::drawRoundRectButtonInFrame(QPainter& p, const QRectF& frame, const CellView& view) {
    DkTheme* theme = keyTheme();
    QRectF r = frame;
    if (isBordered()) r = Adjusted(r, 1.5, 0, -3, 0);
    r = controlSize() == kMiniSize ? Adjusted(r, 0, 1, 0, -5) : Adjusted(r, 0, 0, 0, -3);
    const QPainterPath path = Capsule(r);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (isBordered()) {
        const platform::PlColorRef dark = theme->darkStrokeColor();
        const DkTheme::Shadow shadow = isEnabled() ? theme->dropShadow() : nullptr;
        DrawWithShadow(p, shadow.get(), path.boundingRect().adjusted(-1, -1, 1, 1),
                       [&](QPainter& q) { StrokePath(q, path, dark, 1); });
    }
    if (!isEnabled())
        DrawGradient(p, theme->disabledNormalGradient(), path);
    else if (showsStateBy_ == 12 && BothChangeBits(highlightsBy_))
        DrawGradient(p, state() == kOnState ? theme->highlightGradient() : theme->controlGradient(), path);
    else
        DrawGradient(p, isHighlighted() ? theme->pushedGradient() : theme->controlGradient(), path);
    if (isBordered()) StrokePath(p, path, theme->darkStrokeColor(), 1);
    p.restore();
    if (imagePosition() != kImageOnly) drawTitle(p, attributedTitle(), r.translated(0, 1), view);
    int op = kCompositeSourceOver;
    const QImage img = imageToDraw(&op);
    if (!img.isNull() && imagePosition() != kNoImage && !isCheckOrRadio()) drawImage(p, img, frame, view);
}

void DkHUDButtonCell::drawSmallSquareButtonInFrame(QPainter& p, const QRectF& frame, const CellView& view) {
    DkTheme* theme = keyTheme();
    QRectF r = frame;
    const bool standAlone = view.kind != CellViewKind::None && view.kind != CellViewKind::Matrix && !view.isTable();
    if (standAlone && isBordered()) r = QRectF(frame.x() + 1.5, frame.y() + 0.5, frame.width() - 3, view.bounds.height() - 3);
    const QString& t = title();
    const bool circled = t.size() == 1 && t.at(0).unicode() >= 0x2295 && t.at(0).unicode() <= 0x229D;
    const bool bullet = t.size() == 1 && t.at(0).unicode() == 0x2022;
    const bool shadowless = bezelStyle() == kBezelShadowlessSquare;
    QPainterPath path;
    path.addRect(r);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (!circled && isBordered()) {
        if (shadowless && backgroundColor_) {
            FillPath(p, path, backgroundColor_);
            if (isHighlighted()) FrameRect(p, r, platform::PlColor::whiteColor(), 1);
        } else if (shadowless) {
            QPainterPath inset;
            inset.addRect(r.adjusted(2, 2, -2, -2));
            FillPath(p, inset, theme->textFillColor());
        } else {
            FillPath(p, path, theme->textFillColor());
            const DkTheme::Shadow shadow = isEnabled() ? theme->dropShadow() : nullptr;
            const platform::PlColorRef dark = theme->darkStrokeColor();
            DrawWithShadow(p, shadow.get(), r.adjusted(-1, -1, 1, 1),
                           [&](QPainter& q) { StrokePath(q, path, dark, 1); });
        }
    }
    if (isBordered() && !circled && !shadowless) {
        DkTheme::Gradient g;
        if (!isEnabled())
            g = theme->disabledNormalComplexGradient();
        else if (showsStateBy_ == 12 && BothChangeBits(highlightsBy_) && state() == kOnState)
            g = theme->highlightComplexGradient();
        else if (isHighlighted())
            g = theme->pushedComplexGradient();
        else if (backgroundColor_)
            g = PlGradient::initWithStartingColor(backgroundColor_, theme->normalSolidFill());
        else
            g = defaultTheme()->controlGradient();
        DrawGradient(p, g, path);
        StrokePath(p, path, theme->darkStrokeColor(), 1);
    }
    p.restore();
    if (!t.isEmpty() && imagePosition() != kImageOnly) {
        if (circled) {
            QPainterPath oval;
            oval.addEllipse(QRectF(r.x(), r.y() + 1, r.width(), r.height() - 1));
            p.save();
            p.setRenderHint(QPainter::Antialiasing, true);
            FillPath(p, oval, platform::PlColor::blackColor());
            p.restore();
            drawTitle(p, attributedTitle(), QRectF(r.x() - 9, r.y() - 6, r.width() + 18, r.height() + 3), view);
        } else if (bullet) {
            AttributedString s = attributedTitle();
            if (needDefaultTextColor(s)) s.color = platform::PlColor::whiteColor();
            const QRectF b = standAlone ? view.bounds : frame;
            const QSizeF ts = s.size();
            DrawText(p, QRectF(b.x() + (b.width() - ts.width()) / 2, b.y() + (b.height() - ts.height()) / 3,
                               ts.width(), ts.height()),
                     s, s.color);
        } else {
            drawTitle(p, attributedTitle(), titleRectForBounds(standAlone && isBordered() ? view.bounds : frame), view);
        }
    }
    int op = kCompositeSourceOver;
    const QImage img = imageToDraw(&op);
    if (imagePosition() != kNoImage && !isCheckOrRadio() && !img.isNull()) {
        if (borderOnHover_ && mouseInside_) drawImageHighlighted(p, img, frame, view);
        drawImage(p, img, frame, view);
    }
}

QRectF DkHUDButtonCell::checkBoxRect(const QRectF& frame, bool isRadio, const CellView& view) const {
    qreal x = frame.x() + 0.5, y;
    const qreal h = frame.height();
    switch (view.kind) {
    case CellViewKind::None: y = frame.y(); break;
    case CellViewKind::Matrix:
        y = view.matrixIntercellHeight <= 2
                ? frame.y() + 0.5 - h / 2 + (view.bounds.height() / 2) / std::max(1, view.matrixRows)
                : frame.y() + 0.5;
        break;
    case CellViewKind::Table:
    case CellViewKind::Outline: y = frame.y() + 0.5 + (isRadio ? 0 : 1); break;
    default:
        y = frame.y() + 0.5 + (view.bounds.height() / 2 - h / 2);
        if (h > 16) y += h / 2 - 8;
        break;
    }
    const int size = controlSize();
    const qreal bw = size == kMiniSize ? 9 : size == kSmallSize ? 11 : 13;
    const qreal bh = isRadio ? bw : bw - 1;
    y += size == kMiniSize ? 5 : size == kSmallSize ? 3 : 2;
    switch (imagePosition()) {
    case kImageOnly:
        if (size == kRegularSize) x -= 0.5;
        if (size == kMiniSize) x += 0.5;
        x = frame.width() / 2 - bw / 2 + x;
        break;
    case kImageRight: x = frame.width() - bw - 1.5; break;
    case kImageLeft: x += size == kMiniSize ? 4 : size == kSmallSize ? 3 : 2; break;
    default: break;
    }
    return QRectF(x, y, bw, bh);
}

void DkHUDButtonCell::drawCheckInFrame(QPainter& p, const QRectF& frame, bool isRadio, const CellView& view) {
    DkTheme* theme = keyTheme();
    const QRectF box = checkBoxRect(frame, isRadio, view);
    const qreal x = box.x(), y = box.y(), w = box.width(), bh = box.height();
    QPainterPath path;
    if (isRadio)
        path.addEllipse(box);
    else
        path = RoundedRectPath(box, 2, 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (isEnabled() && isBordered()) {
        const platform::PlColorRef stroke = theme->strokeColor();
        DrawWithShadow(p, theme->dropShadow().get(), box.adjusted(-1, -1, 1, 1),
                       [&](QPainter& q) { StrokePath(q, path, stroke, 1); });
    }
    DrawGradient(p, !isEnabled() ? theme->disabledNormalGradient()
                    : isHighlighted() ? theme->highlightGradient()
                                      : theme->controlGradient(),
                 path);
    StrokePath(p, path, isEnabled() ? theme->strokeColor() : theme->disabledStrokeColor(), 1);
    const platform::PlColorRef mark = isEnabled() ? theme->strokeColor() : theme->disabledStrokeColor();
    if (state() == kMixedState) {
        QPainterPath line;
        line.moveTo(x + 3, y + bh / 2);
        line.lineTo(x + w - 3, y + bh / 2);
        StrokePath(p, line, theme->strokeColor(), 2);
    } else if (state() == kOnState && isRadio) {
        const int size = controlSize();
        const qreal inset = size == kMiniSize ? 3 : size == kSmallSize ? 3.5 : 4;
        const qreal less = size == kMiniSize ? 6 : size == kSmallSize ? 7 : 8;
        QPainterPath dot;
        dot.addEllipse(QRectF(x + inset, y + inset, w - less, bh - less));
        FillPath(p, dot, theme->strokeColor());
    } else if (state() == kOnState) {
        const qreal m = y + bh / 2;
        QPainterPath tick;
        tick.moveTo(x + 3, m - 2);
        tick.lineTo(x + w / 2, m + 2);
        tick.lineTo(x + w / 2, m + 2);
        tick.lineTo(x + w - 1, y - 2);
        StrokePath(p, tick, mark, controlSize() == kMiniSize ? 1.5 : 2);
    }
    p.restore();
}

void DkHUDButtonCell::drawSymbolInFrame(QPainter& p, const QRectF& frame, const CellView&) {
    ButtonState s;
    s.bgButtonType = static_cast<uint32_t>(bgButtonType_);
    s.cache = true;
    s.mouseInside = mouseInside_;
    s.hasImage = !image().isNull();
    ButtonImage* entry = ButtonImage::imageForCell(*this, &s, frame);
    const QChar symbol = title().isEmpty() ? QChar(' ') : title().at(0);
    const bool minus = symbol.unicode() == 0xFF0D;
    bool lit = false;
    if (showsStateBy_ == 0)
        lit = highlightsBy_ != 0 && isHighlighted();
    else if ((showsStateBy_ == 1 && highlightsBy_ == 3) || (showsStateBy_ == 12 && BothChangeBits(highlightsBy_)))
        lit = state() == kOnState;

    const qreal fw = std::floor(frame.width()), fh = std::floor(frame.height());
    auto paint = [&](QPainter& q) {
        AttributedString text{QString(symbol), BoldSystemFont(14), PexaHelmarColorCategory::dimTextColor()};
        const QSizeF ts = text.size();
        const QRectF centred = getCenteredRectNoScaling(ts, QRectF(0, 0, fw, fh));
        const qreal side = ts.height();
        const QRectF square(fw / 2 - side / 2, fh / 2 - side / 2 - 1, side, side - 1);
        QPainterPath shape;
        if (bgButtonType_ & kSymbolSquare) {
            shape.addRect(square.adjusted(1, 1, -1, -1));
        } else if (bgButtonType_ & kSymbolDiamond) {
            const QRectF d = square.adjusted(-1, -1, 1, 1);
            shape.moveTo(d.center().x(), d.top());
            shape.lineTo(d.right(), d.center().y());
            shape.lineTo(d.center().x(), d.bottom());
            shape.lineTo(d.left(), d.center().y());
            shape.closeSubpath();
        } else if (bgButtonType_ & kSymbolCircle) {
            shape.addEllipse(square.adjusted(1, 1, -1, -1).translated(-0.5, 0));
        }
        q.save();
        q.setRenderHint(QPainter::Antialiasing, true);
        if (!shape.isEmpty()) {
            FillPath(q, shape, minus ? platform::PlColor::colorWithCalibratedWhite(188.0 / 255, 1)
                                     : DkThemePexa::instance()->selectionHighlightInActiveColor());
            StrokePath(q, shape, PexaHelmarColorCategory::darkStrokeColor(), 1);
        }
        const QRectF textRect = centred.translated(0, -1);
        static const DkTheme::Shadow blackBlur =
            PlShadow::make(platform::PlColor::blackColor(), 3, QSizeF(0, 0));
        if (minus) {
            const QRectF b = shape.isEmpty() ? square : shape.controlPointRect();
            const QRectF bar(textRect.x() + 1.5, b.center().y() - 1 - 1, textRect.width() - 3, 2);
            const QPainterPath barPath = RoundedRectPath(bar, 1, 1);
            if (lit)
                DrawWithShadow(q, blackBlur.get(), bar.adjusted(-4, -4, 4, 4), [&](QPainter& r) {
                    FillPath(r, barPath, platform::PlColor::whiteColor());
                });
            else
                FillPath(q, barPath, PexaHelmarColorCategory::boxFillColor());
        } else {
            const platform::PlColorRef shade = PexaHelmarColorCategory::darkerStrokeColor();
            DrawWithShadow(q, blackBlur.get(), textRect.adjusted(-4, -4, 4, 4), [&](QPainter& r) {
                DrawText(r, textRect.translated(1, 1), text, shade);
                DrawText(r, textRect.translated(-1, 1), text, shade);
            });
            DrawText(q, textRect, text, lit ? platform::PlColor::whiteColor() : text.color);
        }
        q.restore();
    };

    if (!entry) {
        p.save();
        p.translate(frame.topLeft());
        paint(p);
        p.restore();
        return;
    }
    if (SkinNeedsPainting(entry->img, frame)) {
        SkinPainting skin(8, 8, frame.size());
        if (QPainter* q = skin.painter()) paint(*q);
        entry->img = skin.finish();
        ButtonImage::cache().notePainted();
    }
    if (!entry->img) return;
    if (mouseInside_ && isBordered() && borderOnHover_) {
        static const DkTheme::Shadow glow = PlShadow::make(DkThemePexa::instance()->rowOutlineColor(), 2, QSizeF(0, 0));
        const QImage& skinImage = entry->img->cgImageRef();
        DrawWithShadow(p, glow.get(), frame.adjusted(-3, -3, 3, 3), [&](QPainter& q) {
            DrawImageWithOperation(q, frame, skinImage, QRectF(QPointF(0, 0), QSizeF(skinImage.size())),
                                   kCompositePlusLighter, 1.0);
        });
    }
    entry->img->drawCGImageInFrame(p, frame);
}

QSizeF DkHUDButtonCell::titleSize(const AttributedString& title) const {
    if (measuredText_.isNull() || title.text != measuredText_ || title.font != measuredFont_) {
        measuredSize_ = title.size();
        measuredText_ = title.text;
        measuredFont_ = title.font;
    }
    return measuredSize_;
}

QRectF DkHUDButtonCell::drawTitle(QPainter& p, const AttributedString& given, const QRectF& frame, const CellView&) {
    if (frame.isEmpty()) return {};
    AttributedString t = given;
    const bool alternate = !alternateTitle_.text.isEmpty() &&
                           ((showsStateBy_ == 0 && highlightsBy_ == 1 && isHighlighted()) ||
                            (showsStateBy_ == 1 && highlightsBy_ == 3 && state() == kOnState));
    if (alternate) t = alternateTitle_;
    if (t.text.isEmpty()) return {};
    const QSizeF ts = titleSize(t);
    if (t.text.size() <= 3 && t.text.at(0).unicode() >= 0xA1) {
        if (t.text.size() == 1 && !t.color) t.color = VNSColorCategory::defaultTextColor();
        QRectF f = frame;
        if (f.height() > ts.height()) f.translate(0, -2);
        QRectF r = getCenteredRectNoScaling(ts, f);
        r.moveLeft(std::round(r.x()));
        DrawText(p, r, t, t.color);
        return r;
    }
    DkTheme* theme = keyTheme();
    if (isEnabled() && needDefaultTextColor(t))
        t.color = darkTitle_ ? platform::PlColor::blackColor() : theme->textColor();
    else if (!isEnabled())
        t.color = theme->disabledTextColor();
    qreal x = frame.x();
    if (alignment() == 1)
        x = frame.right() - ts.width();
    else if (alignment() == 2)
        x = frame.x() + (frame.width() - ts.width()) / 2;
    const QRectF r(std::round(x), frame.y() + (frame.height() - ts.height()) / 2, ts.width(), ts.height());
    p.save();
    p.setClipRect(frame, Qt::IntersectClip);
    DrawText(p, r, t, t.color);
    p.restore();
    return r;
}

void DkHUDButtonCell::drawImage(QPainter& p, const QImage& image, const QRectF& frame, const CellView& view) {
    drawImage(p, image, frame, view, kCompositeSourceOver);
}

void DkHUDButtonCell::drawImageHighlighted(QPainter& p, const QImage& image, const QRectF& frame,
                                           const CellView& view) {
    DkTheme* theme = keyTheme();
    p.save();
    if (bezelStyle() == kBezelShadowlessSquare) FrameRect(p, frame, theme->rowOutlineColor(), 1);
    static const DkTheme::Shadow glow = PlShadow::make(DkThemePexa::instance()->rowOutlineColor(), 3, QSizeF(0, 0));
    DrawWithShadow(p, glow.get(), frame.adjusted(-4, -4, 4, 4),
                   [&](QPainter& q) { drawImage(q, image, frame, view, kCompositePlusLighter); });
    p.restore();
}

void DkHUDButtonCell::drawImage(QPainter& p, const QImage& image, const QRectF& frame, const CellView& view,
                                int operation) {
    if (bgButtonType_ & kCheckBox) {
        drawCheckInFrame(p, frame, false, view);
        return;
    }
    if ((bgButtonType_ & kRadioButton) || view.kind == CellViewKind::None || view.kind == CellViewKind::Matrix) {
        drawCheckInFrame(p, frame, true, view);
        return;
    }
    if (image.isNull()) return;
    const qreal opacity = isEnabled() ? 1.0 : keyTheme()->disabledAlphaValue();
    const QSizeF is = image.size();
    const bool equal = is == frame.size();
    const bool unscaled = imageScaling() == kScaleNone || equal;
    const bool atOwnSize = (imagePosition() == kImageOnly && unscaled) ||
                           (imagePosition() != kImageOnly && (bgButtonType_ & 0x3E0) && unscaled);
    QRectF target;
    if (atOwnSize) {
        target = QRectF(frame.x() + (frame.width() - is.width()) / 2, frame.y() + (frame.height() - is.height()) / 2,
                        is.width(), is.height());
    } else {
        const QRectF box = imageRectForBounds(frame);
        target = is.width() <= box.width() && is.height() <= box.height() ? getCenteredRectNoScaling(is, box)
                                                                          : nsImageGetCenteredRect(image, box);
    }
    p.save();
    p.setOpacity(p.opacity() * opacity);
    p.setCompositionMode(QtCompositionMode(operation));
    p.drawImage(target, image);
    p.restore();
}

QImage DkHUDButtonCell::drawStringAsImage(const AttributedString& text, const QRectF& frame) {
    const int w = static_cast<int>(frame.width()), h = static_cast<int>(frame.height());
    if (w <= 0 || h <= 0) return {};
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    setBordered(true);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (bgButtonType_ & kTitleImage) paintTexturedBezel(p, QRectF(0, 0, w, h), false);
    const QRectF area = isBordered() || borderOnHover_ ? QRectF(0.5, 0, w - 3, h) : QRectF(0, 0, w, h);
    QSizeF ts = text.size();
    ts.setHeight(std::min(ts.height(), area.height() - 6));
    const QRectF tr = getCenteredRectNoScaling(ts, area);
    if (bgButtonType_ & kTitleImage) {
        QPainterPath badge;
        if (text.text.size() == 1) {
            const qreal d = ts.height();
            badge.addEllipse(QRectF(area.center().x() - d / 2, area.center().y() - d / 2, d, d));
        } else {
            const QRectF capsule(tr.x() - ts.height() / 4, tr.y(), ts.width() + ts.height() / 2, ts.height());
            badge.addRoundedRect(capsule, ts.height() / 2, ts.height() / 2);
        }
        FillPath(p, badge, VNSColorCategory::colorWithContrastWhite(200.0 / 255, 1));
        StrokePath(p, badge, PexaHelmarColorCategory::darkStrokeColor(), 1);
    }
    DrawText(p, tr.translated(0, text.text.size() > 1 ? 1 : 0), text, text.color);
    return out;
}

bool DkHUDButtonCell::stopTracking(const QPointF& point, const QRectF& frame) {
    if (!DkCell::stopTracking(point, frame)) return false;
    performClick();
    return true;
}

void DkHUDButtonCell::performClick() {
    switch (buttonType_) {
    case kPushOnPushOffButton:
    case kToggleButton:
    case kOnOffButton:
    case kSwitchButton: setState(state() == kOnState ? kOffState : kOnState); break;
    case kRadioButtonType: setState(kOnState); break;
    default: break;
    }
}

} // namespace ui
