/*
 * Paints one browser tile, layer by layer: background, thumbnail with its stale marks, title, and
 * last the feedback that suits the fixture's kind. The setters record the title, colour or dual
 * mode and empty the cached rectangles, and the next drawing fills them again through layOut.
 * Those rectangles are relative to the cell and are moved to the frame's corner as they are used.
 * look reads the same sources without painting and sums up what the picture depends on, so
 * readLook and the drawing methods must change together. Badges, the smallest title size and the
 * last thumbnail size are shared by the tiles until resetShared.
 */
#include "views/cells/BrowserDetailCell.h"

#include "ui/draw/PaintedText.h"

#include "app/netdmx/NetworkController.h"
#include "control/serial/SerialDeviceUI.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "foundation/colors/VNSColorCategory.h"
#include "platform/runloop/Clock.h"
#include "servers/status/PexaImage.h"
#include "servers/status/PexaObject.h"
#include "ui/draw/Drawing.h"
#include "ui/image/ImageUtilCategory.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/FontSubstitution.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "views/cells/PexaCellDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTitleFontSize = 15;
// The shrink loop in layOut still runs at this size and takes one off before measuring, so a title
// can end at 9.
constexpr int kSmallestTitleSize = 10;
// Line pitch that replaces the font's own spacing once a too-tall title has dropped below
// kSmallestTitleSize.
constexpr double kShrunkLineHeight = 9;

// What every tile shares, made on first use and kept for the run.
struct Shared {
    QSizeF preferredThumbSize;
    // The smallest size a too-tall title was shrunk to; 0 for none yet.
    int smallestFontSize = 0;
    // Made together by showValueStatus when first needed; a null badgeAll stands for all three
    // being absent.
    QImage badgeAll, badgeAny, badgeLive;
};

Shared& shared() {
    static Shared s;
    return s;
}

// Held in a static, so the value stays the same for the run; setState compares title colours with
// it to tell a default colour from a chosen one.
QColor defaultTextColour() {
    static const QColor c = ui::ToQColor(VNSColorCategory::defaultTextColor());
    return c;
}

QColor selectedTextColour() {
    static const QColor c = ui::ToQColor(DkThemePexa::instance()->cellSelectedTextColor());
    return c;
}

QColor amber() {
    static const QColor c = ui::ToQColor(VNSColorCategory::sabrelHighlight());
    return c;
}

QFont titleFont(int size) { return ui::FontNamed("Helvetica", size); }
QFont systemFont(int size) { return ui::FontNamed("Lucida Grande", size); }

// The title's extent at a size: its widest line, and its lines stacked at
// the font's spacing (or at the fixed spacing of a shrunk title).
QSizeF titleSize(const QString& title, int size, double lineHeight) {
    const QFontMetricsF m(titleFont(size));
    // An empty title still gives one empty line, so its height is one line and not zero. A zero
    // height would make drawInteriorWithFrame lay the tile out at every drawing.
    const QStringList lines = title.split('\n');
    double w = 0;
    for (const QString& l : lines) w = std::max(w, m.horizontalAdvance(l));
    const double h = lines.size() * (lineHeight > 0 ? lineHeight : m.lineSpacing());
    return {std::ceil(w), std::ceil(h)};
}

// Centred lines of text in the rectangle, top to bottom; `background` is
// what lies under them, when known.
void drawCentredLines(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                      const QColor& colour, const QColor& background = QColor()) {
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter, text);
    // The text is already painted at this point; this part reports it line by line to the recorder
    // and costs nothing when none is running.
    if (ui::PaintedTextRecording()) {
        // Each line in its own band of the block, as drawText stacks them.
        const QStringList lines = text.split('\n');
        const QFontMetricsF m(font);
        // Three lines of height 12 centred on y 20 start at 20 - 18 = 2, and their bands begin at
        // 2, 14 and 26.
        const double top = rect.center().y() - lines.size() * m.height() / 2;
        for (int i = 0; i < lines.size(); ++i)
            ui::NotePaintedText(painter, QRectF(rect.x(), top + i * m.height(), rect.width(), m.height()),
                                Qt::AlignCenter, lines[i], rect, background);
    }
    painter.restore();
}

// A tile's status text as large as reads well (11 points) where the band
// holds it, and no smaller than the design's size where it does not.
QFont statusFont(const QString& text, const QRectF& band, int designSize) {
    const QStringList lines = text.split('\n');
    // With a design size of 9 this tries 11, then 10, and falls back to 9 without measuring it. A
    // design size of 11 or more skips the loop.
    for (int size = std::max(11, designSize); size > designSize; --size) {
        const QFontMetricsF m(systemFont(size));
        double widest = 0;
        for (const QString& line : lines) widest = std::max(widest, m.horizontalAdvance(line));
        // One point is left free at each side, and the height is counted with m.height(), the same
        // step drawCentredLines uses for its bands.
        if (widest <= band.width() - 2 && lines.size() * m.height() <= band.height()) return systemFont(size);
    }
    return systemFont(designSize);
}

// The highest byte is printed first. It needs no mask, since shifting an unsigned 32-bit value
// right by 24 leaves just those eight bits.
QString dotted(uint32_t address) {
    return QString("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

// Null for no fixture or a nil object. The result is a plain pointer and the local handle ends on
// return, so something else has to keep the object alive while it is used.
PexaObject* serverOf(FixtureCell* fixture) {
    if (!fixture) return nullptr;
    const platform::PlObject o = fixture->pexaObject();
    return o.isNil() ? nullptr : o.as<PexaObject>().get();
}

PexaImage* imageOf(const platform::PlObject& o) { return o.isNil() ? nullptr : o.as<PexaImage>().get(); }

// Asked by both readLook and drawImageWithFrame, so that the pictures noted in a Look are the ones
// the drawing would show.
bool drawsNoThumbnail(int fixId) {
    return fixId == kPxFixIdProgram || fixId == kPxFixIdShowController || fixId == kPxFixIdSerialDevice;
}

} // namespace

// An empty title skips setString, which leaves the title colour unset and titleChanges_ untouched;
// drawTitle and setState both accept an unset colour.
BrowserDetailCell::BrowserDetailCell(const QString& title) {
    frame_ = defaultRect();
    if (!title.isEmpty()) setString(title);
}

QSizeF BrowserDetailCell::cellSize() const { return cellSizeForBounds(frame_); }

// The width is taken as given and the height is raised to 60 at least: bounds of 80 by 40 answer
// 80 by 60.
QSizeF BrowserDetailCell::cellSizeForBounds(const QRectF& bounds) const {
    return {bounds.width(), std::max(60.0, bounds.height())};
}

// Invalid until some tile with a thumbnail has been drawn, since drawImageWithFrame is what fills
// it in.
QSizeF BrowserDetailCell::preferredThumbSize() { return shared().preferredThumbSize; }

QColor BrowserDetailCell::highlightColorInView() {
    static const QColor c = QColor::fromRgbF(0.07f, 0.07f, 0.07f, 1.f);
    return c;
}

QImage BrowserDetailCell::branchImage() {
    // The lambda runs at the first call and draws a small triangle pointing right; later calls
    // return the same image, in the colour it was first given.
    static const QImage arrow = [] {
        QImage image(9, 9, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.moveTo(2, 1);
        path.lineTo(8, 4.5);
        path.lineTo(2, 8);
        path.closeSubpath();
        p.fillPath(path, defaultTextColour());
        return image;
    }();
    return arrow;
}

// Badges are rendered again on next need and title shrinking starts without a remembered size. The
// colours held in function statics are not affected.
void BrowserDetailCell::resetShared() { shared() = Shared{}; }

// A zero height is the signal by which the drawing methods know that layOut must run.
// layerProgRect_ needs no clearing, because layOut sets it along with imageRect_.
void BrowserDetailCell::resetLayout() {
    drawnImageRect_ = QRectF();
    attrStringFrame_ = QRectF();
    imageRect_ = QRectF();
}

// A title of "Layer 12" is kept as "12", while "Layer " with nothing after it stays whole.
void BrowserDetailCell::setString(const QString& text, const QColor& color) {
    QString t = text;
    // Layer tiles sit under their server's name: the number says enough.
    if (t.startsWith("Layer ") && t.size() > 6) t = t.mid(6);
    // Compared after the prefix is gone, so "Layer 3" set over "3" in the same colour is no
    // change. The count goes into the Look in place of the text itself.
    if (t != mTitle || color != mTitleColor) ++titleChanges_;
    mTitleColor = color;
    titleMiddleCut_ = false;
    titleCentred_ = false;
    resetLayout();
    // A new title also forgets that a status text was drawn earlier, so the next drawing starts
    // without the extra redraw in drawFeedbackInView.
    serverNoReply_ = false;
    mTitle = t;
}

void BrowserDetailCell::setString(const QString& title) { setString(title, defaultTextColour()); }

void BrowserDetailCell::setStringColor(const QColor& color) {
    // Set again from the raw title so that a layer prefix is not dropped twice.
    const QString kept = mTitle;
    if (color != mTitleColor) ++titleChanges_;
    mTitleColor = color;
    titleMiddleCut_ = false;
    titleCentred_ = false;
    resetLayout();
    serverNoReply_ = false;
    mTitle = kept;
}

// The box is 128 points wide for two pictures and 64 for one, so rectangles laid out in the other
// mode cannot be kept.
void BrowserDetailCell::setIsDualImage(bool dual) {
    isDualImage_ = dual;
    resetLayout();
}

// Swaps the title between the two default colours as the tile is selected (1) or released (0). A
// title in any other valid colour keeps it, and other states leave the colour alone.
void BrowserDetailCell::setState(int state) {
    if (state != state_) {
        if (state == 1 && (!mTitleColor.isValid() || mTitleColor == defaultTextColour()))
            setStringColor(selectedTextColour());
        else if (state == 0 && (!mTitleColor.isValid() || mTitleColor == selectedTextColour()))
            setStringColor(defaultTextColour());
    }
    state_ = state;
}

// Works from the size of F alone; its position is added when drawing. The band with the picture
// goes on top and the title is centred in what remains below.
void BrowserDetailCell::layOut(const QRectF& F) {
    const double w = F.width();
    singleImageSize_ = QSizeF(64, 36);
    const double W = isDualImage_ ? 128 : 64;
    // A single picture in a tile 100 wide gives x 18, y 2, width 62 and height 36.
    imageRect_ = QRectF((w - W) / 2, 2, W - 2, 36);
    // Tiles that are not layers sit one point further right, so the x of 18 becomes 19.
    if (!fixture_ || !fixture_->isLayer()) imageRect_.translate(1, 0);
    // One point wider at each side and two at top and bottom: the box at 19, 2 sized 62 by 36
    // gives a band at 18, 0 sized 64 by 40. A tile 60 high then has 20 points left for the title.
    layerProgRect_ = imageRect_.adjusted(-1, -2, 1, 2);
    attrStringFrame_ = layerProgRect_;
    const double bandBottom = layerProgRect_.y() + layerProgRect_.height();
    // Room for the title under the band, in the cell's own coordinates.
    const double H = F.height() - bandBottom;

    int size = kTitleFontSize;
    double lineHeight = 0;
    // Measured first at the size an earlier layout settled on, if there was one, and otherwise at
    // 15.
    QSizeF s = titleSize(mTitle, attrFontSize_ != 0 ? attrFontSize_ : size, 0);
    if (s.width() > w - 2 || s.height() > H) {
        Shared& sh = shared();
        // The remembered size did not fit, so the search starts over from 15 and works down.
        s = titleSize(mTitle, size, 0);
        while ((s.width() > w - 2 || s.height() > H) && size >= kSmallestTitleSize) {
            --size;
            attrFontSize_ = size;
            s = titleSize(mTitle, size, lineHeight);
            // Height is treated apart from width. A title that is merely too wide goes on
            // shrinking and is cut at its right end when drawn; one that is too tall is centred
            // and cut in the middle, even if a smaller size then fits.
            if (s.height() > H) {
                titleCentred_ = true;
                titleMiddleCut_ = true;
                if (sh.smallestFontSize == 0) sh.smallestFontSize = size;
                // Once one title has had to go below 10, later too-tall titles jump straight to
                // that size instead of stepping down. If 14 is too tall and the shared size is 9,
                // this title becomes 9 with a pitch of 9.
                if (size < kSmallestTitleSize || sh.smallestFontSize < kSmallestTitleSize) {
                    size = std::min(size, sh.smallestFontSize);
                    sh.smallestFontSize = size;
                    attrFontSize_ = size;
                    lineHeight = kShrunkLineHeight;
                    s = titleSize(mTitle, size, lineHeight);
                    // Nothing smaller is tried. A title that is still too tall runs past its room
                    // and is clipped to the frame by drawTitle.
                    break;
                }
            }
        }
    }
    // Zero tells drawTitle to use the font's own line spacing.
    shrunkLineHeight_ = lineHeight;
    attrStringFrame_.setSize(s);
    // A title 40 wide in a tile 100 wide starts at 50 - 20 = 30; one wider than the tile starts at
    // 2, so that its beginning stays visible.
    attrStringFrame_.moveLeft(std::max(2.0, w / 2 - s.width() / 2));
    // In a tile 60 high with the band ending at 40, a title 18 high starts at 40 + 10 - 9 = 41.
    attrStringFrame_.moveTop(std::max(2.0, bandBottom + (F.height() - bandBottom) / 2 - s.height() / 2));
}

QColor BrowserDetailCell::selectionBackground(bool honourShown) const {
    DkThemePexa* theme = DkThemePexa::instance();
    if (state_ == 1) {
        // A selected tile whose fixture is not shown gets a neutral grey. Without the
        // isFixtureShown callback the tile counts as shown.
        if (honourShown && fixture_ && isFixtureShown && !isFixtureShown(fixture_))
            return QColor::fromRgbF(90 / 255.f, 90 / 255.f, 90 / 255.f, 1.f);
        return ui::ToQColor(theme->grayCellHighlightColor());
    }
    return ui::ToQColor(theme->tableBackgroundColor());
}

void BrowserDetailCell::drawTitle(QPainter& painter, const QRectF& F) const {
    if (mTitle.isEmpty()) return;
    const int size = attrFontSize_ != 0 ? attrFontSize_ : kTitleFontSize;
    const QFont font = titleFont(size);
    const QFontMetricsF m(font);
    const double lineHeight = shrunkLineHeight_ > 0 ? shrunkLineHeight_ : m.lineSpacing();
    const QRectF box = attrStringFrame_.translated(F.topLeft());
    // Measured from the title's left edge to the frame's right edge, less one point, so it can
    // exceed the box the title was laid out in.
    const double room = F.right() - box.x() - 1;
    painter.save();
    painter.setFont(font);
    painter.setPen(mTitleColor.isValid() ? mTitleColor : defaultTextColour());
    painter.setClipRect(F);
    // y is the top of a line, not its baseline. With a pitch of 9, an ascent of 8 and a descent of
    // 2 the baseline lies 7.5 below it.
    double y = box.y();
    for (const QString& line : mTitle.split('\n')) {
        const QString shown = m.elidedText(line, titleMiddleCut_ ? Qt::ElideMiddle : Qt::ElideRight, room);
        const double lw = m.horizontalAdvance(shown);
        // Centred titles have each line centred in the box; otherwise the lines share the box's
        // left edge.
        const double x = titleCentred_ ? box.x() + (box.width() - lw) / 2 : box.x();
        // Lines closer than the font's own spacing share the difference above and below.
        painter.drawText(QPointF(x, y + (lineHeight + m.ascent() - m.descent()) / 2), shown);
        y += lineHeight;
    }
    painter.restore();
}

// Folds the status text into a counter, so two Looks can be compared without comparing strings.
// For that it updates members although it is const.
BrowserDetailCell::Look BrowserDetailCell::look(bool selected) const {
    Look l;
    // readLook may answer with a pointer to this string, so it has to outlive the use of text
    // below.
    QString serialText;
    const QString* text = readLook(l, selected, serialText);
    // No text and an empty text count as the same, so going from one to the other does not move
    // the counter.
    if (text ? *text != lookedStatusText_ : !lookedStatusText_.isEmpty()) {
        lookedStatusText_ = text ? *text : QString();
        ++statusTextChanges_;
    }
    l.statusTextChanges = statusTextChanges_;
    return l;
}

const QString* BrowserDetailCell::readLook(Look& l, bool selected, QString& serialText) const {
    // Read as the drawing below reads it, branch for branch: a tile that
    // shows something this leaves out would keep a stale picture.
    l.fixture = fixture_;
    l.selected = selected;
    l.titleChanges = titleChanges_;
    l.dual = isDualImage_;
    if (!fixture_) return nullptr;
    l.shownMark = selected && isFixtureShown && isFixtureShown(fixture_);
    // Repeats the reading done by showValueStatus, including the rule that passing values count
    // only while Art-Net or sACN is enabled.
    const auto valueStatus = [&l](FixtureCell* X) {
        const DValueStatus status = X->valueStatus();
        l.valueStatus = status.bits();
        PassthroughArtnetInfo info;
        X->passthroughArtnetState(&info);
        l.passing = status.passthroughArtnetAny && (info.enableArtNet || info.enableSACN);
        l.blind = NetworkController::IsBlind() != 0;
    };
    if (!drawsNoThumbnail(fixture_->pxFixId())) {
        PexaImage* first = imageOf(fixture_->thumbnail());
        PexaImage* second = isDualImage_ ? imageOf(fixture_->thumbnail2()) : nullptr;
        l.pictures[0] = first;
        l.pictures[1] = second;
        if (fixture_->isParent()) {
            // The same five-second limit as in drawImageWithFrame. Staleness comes with time
            // alone, so two Looks can differ although no picture has arrived.
            const double N = platform::CurrentAbsoluteTime() - 5;
            l.stale[0] = !first || first->arrived() < N;
            l.stale[1] = isDualImage_ && (!second || second->arrived() < N);
            // The setting changes just the wording and colour of a stale mark, so it is left
            // unread while no mark would be drawn.
            if (l.stale[0] || l.stale[1]) l.liveFeedback = PexaObject::isLiveImageFeedbackEnabled();
        }
    }
    switch (fixture_->pxFixId()) {
    case kPxFixIdShowController: {
        platform::PlString error;
        if (CueValueController* gm = fixture_->getControllerByName(platform::PlString("Grand Master"), &error))
            l.opacity = gm->maxVal != 0 ? gm->currentVal() / gm->maxVal : 0;
        return nullptr;
    }
    case kPxFixIdSerialDevice: {
        const auto* device = dynamic_cast<const SerialDeviceUI*>(fixture_->serialDeviceUI());
        if (!device) return nullptr;
        serialText = QString::fromStdString(device->shortStatusString());
        return &serialText;
    }
    case kPxFixIdLayer: {
        // Without a server the record keeps its initial values. Layers are numbered from one and
        // asked for from zero, so layer 1 asks for 0.
        PexaLayerProgress rec;
        if (PexaObject* server = serverOf(fixture_)) server->layerProgressInfo(&rec, fixture_->layerNumOneBased() - 1);
        l.progressFlags = rec.flags;
        l.opacity = rec.opacity;
        l.length = rec.length;
        l.inPoint = rec.inPoint;
        l.outPoint = rec.outPoint;
        l.playHead = rec.playHead;
        l.validProgTimes = rec.validProgTimes;
        valueStatus(fixture_);
        return nullptr;
    }
    // Both kinds leave the switch for the shared part below, which tells them apart by the
    // fixture's own answers.
    case kPxFixIdServer:
    case kPxFixIdOutputMaster:
        break;
    default:
        return nullptr;
    }
    if (fixture_->isParent() && fixture_->ipAddr() != 0) {
        l.monitorOnly = fixture_->isDisableArtnet();
        // A status text takes the place of the value status, just as drawServerFeedback shows one
        // or the other.
        if (const QString* status = serverStatusText()) return status;
        valueStatus(fixture_);
    } else if (fixture_->isOutputMaster()) {
        valueStatus(fixture_);
    }
    return nullptr;
}

void BrowserDetailCell::drawInteriorWithFrame(QPainter& painter, const QRectF& F, QWidget* view) {
    frame_ = F;
    // Emptied rectangles are what causes a new layout; a frame of another size does not by itself,
    // so a change of size needs resetLayout as well.
    if (imageRect_.height() == 0 || attrStringFrame_.height() == 0) layOut(F);
    painter.fillRect(F, selectionBackground(true));
    drawImageWithFrame(painter, F);
    drawTitle(painter, F);
    drawFeedbackInView(painter, view, F);
}

// Uses the frame of the last full drawing. The fill covers the whole tile, title included, and the
// picture alone is painted back.
void BrowserDetailCell::drawImageInView(QPainter& painter) {
    painter.fillRect(frame_, selectionBackground(false));
    drawImageWithFrame(painter, frame_);
}

void BrowserDetailCell::drawImageWithFrame(QPainter& painter, const QRectF& F) {
    if (!fixture_ || drawsNoThumbnail(fixture_->pxFixId())) return;
    if (imageRect_.height() == 0) layOut(F);
    shared().preferredThumbSize = singleImageSize_;
    const QRectF B = imageRect_.translated(F.topLeft());
    painter.fillRect(B, ui::ToQColor(DkThemePexa::instance()->drkCol()));
    // Answers the rectangle the picture is fitted into, even if there are no pixels to draw yet,
    // and an empty one when there is no image.
    auto drawOne = [&](PexaImage* image, const QRectF& box) {
        if (!image) return QRectF();
        const platform::PlRect fitted = image->getCenteredRect(
            platform::PlMakeRect(box.x(), box.y(), box.width(), box.height()));
        const QRectF r(fitted.origin.x, fitted.origin.y, fitted.size.width, fitted.size.height);
        const PxCGImageRef picture = image->cg_image();
        if (picture && picture->width() > 0) {
            painter.save();
            // Keeps the picture from painting outside the thumbnail box.
            painter.setClipRect(B);
            // Our painter runs y down, so the picture stands upright as drawn.
            image->drawInContext(painter, fitted, false);
            painter.restore();
        }
        return r;
    };
    PexaImage* first = imageOf(fixture_->thumbnail());
    PexaImage* second = isDualImage_ ? imageOf(fixture_->thumbnail2()) : nullptr;
    drawnImageRect_ = drawOne(first, B);
    if (isDualImage_) drawOne(second, B.translated(singleImageSize_.width(), 0));

    if (!fixture_->isParent()) return;
    const double N = platform::CurrentAbsoluteTime() - 5;
    // A picture that never came is as stale as an old one. The second one counts in dual mode
    // only.
    const bool firstStale = !first || first->arrived() < N;
    const bool secondStale = isDualImage_ && (!second || second->arrived() < N);
    if (!firstStale && !secondStale) return;
    const bool live = PexaObject::isLiveImageFeedbackEnabled();
    const QString text = live ? QStringLiteral("image stale") : QStringLiteral("live image\nfeedback\ndisabled");
    const QColor colour = live ? amber() : ui::ToQColor(PexaHelmarColorCategory::dimTextColor());
    QRectF band = layerProgRect_.translated(F.topLeft());
    auto drawText = [&](const QRectF& r) {
        // The amber warning gets a black ground to be readable; the "disabled" text lies straight
        // on the picture, so its background is passed on as unknown.
        if (live) painter.fillRect(r, Qt::black);
        drawCentredLines(painter, r, text, statusFont(text, r, 9), colour, live ? QColor(Qt::black) : QColor());
    };
    if (!isDualImage_) {
        drawText(band);
        return;
    }
    // Each half of the band marks its own picture: 128 points split into 64 and 64.
    band.setWidth(band.width() / 2);
    if (firstStale) drawText(band);
    if (secondStale) drawText(band.translated(band.width(), 0));
}

// Shows one state by rank: blind hides everything else, then comes the pass-through badge, and
// last plain "hidden".
void BrowserDetailCell::showValueStatus(QPainter& painter, FixtureCell* X, const QRectF& R) {
    if (!X) return;
    const DValueStatus status = X->valueStatus();
    const bool hidden = status.isHidden();
    const bool all = status.passthroughArtnetAll;
    const bool any = status.passthroughArtnetAny;
    const bool live = status.passthroughArtnetLive;
    PassthroughArtnetInfo info;
    X->passthroughArtnetState(&info);
    const bool passing = any && (info.enableArtNet || info.enableSACN);
    const bool blind = NetworkController::IsBlind() != 0;
    if (!hidden && !passing && !blind) return;
    Shared& sh = shared();
    // Rendered once for all tiles, the first time any tile gets this far.
    if (sh.badgeAll.isNull()) {
        const QString mark = QString(QChar(0x2117));
        sh.badgeAll = ui::ImageUtilCategory::imageWithString(mark, VNSColorCategory::brownPassthroughArtnetAllColor(), 18, true);
        sh.badgeAny = ui::ImageUtilCategory::imageWithString(mark, VNSColorCategory::brownPassthroughArtnetAnyColor(), 18, true);
        sh.badgeLive = ui::ImageUtilCategory::imageWithString(mark, platform::PlColor::colorWithCalibratedRed(1, 1, 0, 1), 18, true);
    }
    const QColor hideColour = ui::ToQColor(PexaHelmarColorCategory::tempHideColor());
    const QFont font = systemFont(12);
    if (blind) {
        drawCentredLines(painter, R, QStringLiteral("blind"), font, hideColour);
        return;
    }
    if (all || any) {
        QImage badge = all ? sh.badgeAll : sh.badgeAny;
        if (!live) badge = sh.badgeLive;
        // Our painter runs y down: 2 points in from the rectangle's top.
        const QRectF at(R.x(), R.y() + 2, sh.badgeAll.width() / sh.badgeAll.devicePixelRatio(),
                        sh.badgeAll.height() / sh.badgeAll.devicePixelRatio());
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(at, badge);
        painter.restore();
        // The question mark tells that the fixture is hidden while pass-through is also reported
        // for it.
        if (hidden) drawCentredLines(painter, R, QStringLiteral("hidden?"), font, hideColour);
        return;
    }
    drawCentredLines(painter, R, QStringLiteral("hidden"), font, hideColour);
}

void BrowserDetailCell::drawFeedbackInView(QPainter& painter, QWidget* view, const QRectF& F) {
    // Cleared before every early return, so a tile that no longer shows the button does not go on
    // answering clicks for it; drawServerFeedback sets it again when it draws one.
    clickableWarningButton_ = false;
    if (!fixture_) return;
    const QRectF I = imageRect_.translated(F.topLeft());
    const QRectF P = layerProgRect_.translated(F.topLeft());
    DkThemePexa& theme = *DkThemePexa::instance();
    switch (fixture_->pxFixId()) {
    case kPxFixIdShowController: {
        platform::PlString error;
        if (CueValueController* gm = fixture_->getControllerByName(platform::PlString("Grand Master"), &error)) {
            const float opacity = gm->maxVal != 0 ? gm->currentVal() / gm->maxVal : 0;
            drawOpacityIndicator(opacity, 0, I, P, painter, theme);
        }
        return;
    }
    case kPxFixIdSerialDevice: {
        const auto* device = dynamic_cast<const SerialDeviceUI*>(fixture_->serialDeviceUI());
        const QString text = device ? QString::fromStdString(device->shortStatusString()) : QString();
        // A missing device gives an empty text, which matches none of these and so is drawn as not
        // good, on black.
        const bool good = text.startsWith("connected") || text.startsWith("success") || text.startsWith("sending");
        const QColor fill = good ? ui::ToQColor(PexaHelmarColorCategory::boxFillColor()) : QColor(Qt::black);
        painter.fillRect(P, fill);
        drawCentredLines(painter, P, text, statusFont(text, P, 9), good ? defaultTextColour() : amber(), fill);
        return;
    }
    case kPxFixIdLayer: {
        PexaLayerProgress rec;
        if (PexaObject* server = serverOf(fixture_)) server->layerProgressInfo(&rec, fixture_->layerNumOneBased() - 1);
        // Order matters here: the value status comes last, so its badge or text lies over the
        // progress and opacity marks.
        drawProgressIndicator(rec, I, P, painter, theme, 0, 0);
        drawOpacityIndicator(rec.opacity, static_cast<uint32_t>(rec.flags), I, P, painter, theme);
        showValueStatus(painter, fixture_, I);
        return;
    }
    case kPxFixIdServer:
    case kPxFixIdOutputMaster:
        break;
    default:
        return;
    }
    if (fixture_->isParent() && fixture_->ipAddr() != 0) {
        // True means a status text now stands on the tile and must stay, so the clean-up below is
        // skipped.
        if (drawServerFeedback(painter, F, I, P)) return;
    } else if (fixture_->isOutputMaster()) {
        showValueStatus(painter, fixture_, I);
    }
    if (serverNoReply_ && !redrawing_) {
        // A status text from an earlier drawing goes once the server answers.
        serverNoReply_ = false;
        // The nested drawing repaints the whole tile from the background up; this flag keeps it
        // from starting another one.
        redrawing_ = true;
        drawInteriorWithFrame(painter, F, view);
        redrawing_ = false;
    }
}

// Remembers the last answer with everything it was found from, since look may ask far more often
// than the status changes. The pointer leads into statusMemo_ and holds until a later call
// replaces the memo; null means there is nothing to report.
const QString* BrowserDetailCell::serverStatusText() const {
    PexaObject* server = serverOf(fixture_);
    StatusMemo key;
    key.fixture = fixture_;
    key.server = server;
    key.statusArrived = server ? server->generalStatusArrived() : 0;
    key.serverAddress = server ? server->address() : 0;
    key.serverChanges = server ? server->generalStatusMajorChangeIncrement() : 0;
    key.address = fixture_->ipAddr();
    key.universe = fixture_->universe();
    key.protocol = fixture_->pexaObjectProtocol();
    key.fixtureStatus = fixture_->statusIncrement();
    const double now = platform::CurrentAbsoluteTime();
    const StatusMemo* memo = statusMemo_ ? &*statusMemo_ : nullptr;
    // The time limit bounds how long a change outside the key, such as the last known server name,
    // goes unnoticed. A clock set back also makes the memo invalid, by the now >= foundAt test.
    if (memo && memo->fixture == key.fixture && memo->server == key.server && memo->statusArrived == key.statusArrived &&
        memo->serverAddress == key.serverAddress && memo->serverChanges == key.serverChanges &&
        memo->address == key.address && memo->universe == key.universe && memo->protocol == key.protocol &&
        memo->fixtureStatus == key.fixtureStatus && now >= memo->foundAt && now - memo->foundAt < kStatusRecheckSeconds)
        return memo->fine ? nullptr : &memo->text;
    const platform::PlString N =
        PexaObject::shortStatusForPexa(server, fixture_->lastKnownServerName(), key.address, addressText(key.address),
                                       key.universe, key.protocol);
    platform::PlString M = N;
    // The profile and layers are checked only when the server itself has nothing to report.
    if (N.isNil()) M = fixture_->checkProfileAndLayers(false);
    key.foundAt = now;
    key.fine = M.isNil();
    if (!key.fine) key.text = QString::fromStdString(M.str());
    statusMemo_ = std::move(key);
    // Read from the member, because key has just been moved from.
    return statusMemo_->fine ? nullptr : &statusMemo_->text;
}

const platform::PlString& BrowserDetailCell::addressText(uint32_t address) const {
    // The nil test covers the first call, whatever addressTextFor_ then holds. The returned
    // reference is to the member, so its text changes when another address is asked for.
    if (addressText_.isNil() || address != addressTextFor_) {
        addressTextFor_ = address;
        addressText_ = platform::PlString(dotted(address).toStdString());
    }
    return addressText_;
}

// Answers true when it has drawn a text that must be wiped once the server recovers, and false
// when nothing needs remembering. It asks for the status afresh instead of using the memo of
// serverStatusText.
bool BrowserDetailCell::drawServerFeedback(QPainter& painter, const QRectF& F, const QRectF& I, const QRectF& P) {
    if (fixture_->isDisableArtnet()) {
        // Under the thumbnail box, 7 points further down.
        drawCentredLines(painter, QRectF(I.x(), I.y() + 7 + I.height(), I.width(), I.height()),
                         QStringLiteral("monitor only"), systemFont(9), QColor::fromRgbF(1, 1, 1, 0.5f));
    }
    const uint32_t address = fixture_->ipAddr();
    const platform::PlString& dottedAddress = addressText(address);
    const platform::PlString N =
        PexaObject::shortStatusForPexa(serverOf(fixture_), fixture_->lastKnownServerName(), address, dottedAddress,
                                       fixture_->universe(), fixture_->pexaObjectProtocol());
    platform::PlString M;
    if (N.isNil()) {
        M = fixture_->checkProfileAndLayers(false);
        if (M.isNil()) {
            // Nothing is wrong, so the thumbnail box is free for the value status.
            showValueStatus(painter, fixture_, I);
            return false;
        }
    }
    QString X = QString::fromStdString(N.isNil() ? M.str() : N.str());
    // Longer addresses get the smaller type: up to 11 characters use 9 points, 12 or more use 8.
    const int size = dottedAddress.length() < 12 ? 9 : 8;
    // Recognised by their exact opening words, line breaks included, so a change of wording in
    // shortStatusForPexa has to be made here too.
    const bool wrongSubnet = !N.isNil() && X.startsWith("wrong subnet\n(see toolTip)");
    const bool multiple = !N.isNil() && X.startsWith("multiple\ninterfaces!\n(see toolTip)");
    const bool mismatch = N.isNil();
    if (wrongSubnet || multiple || mismatch) {
        if (X != cachedWarnString_ || cachedWarnImg_.isNull()) {
            // Rendered once per text; later drawings show the snapshot.
            QImage band(P.size().toSize(), QImage::Format_ARGB32_Premultiplied);
            band.fill(Qt::transparent);
            QPainter p(&band);
            // A dark veil, and not a solid fill, lets the thumbnail show through behind the red
            // text.
            p.fillRect(QRectF(QPointF(0, 0), P.size()), QColor::fromRgbF(0, 0, 0, 0.4f));
            drawCentredLines(p, QRectF(QPointF(0, 0), P.size()), X, systemFont(size), Qt::red);
            // Ended before the image is shared with cachedWarnImg_, so that no painter is still at
            // work on it.
            p.end();
            cachedWarnImg_ = band;
            cachedWarnString_ = X;
            ++warningRenders_;
            drawImageWithFrame(painter, F);
        }
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(P.topLeft(), cachedWarnImg_);
        painter.restore();
    } else {
        painter.fillRect(P, Qt::black);
        ui::NotePaintedCover(painter, P);
        // A selected tile offers a button whose label is the third line of the text. Two lines
        // gain a "fix" line, and longer texts keep their first two, so a, b, c, d becomes a, b,
        // fix; a single line stays as it is.
        if (state_ == 1) {
            const QStringList lines = X.split('\n');
            if (lines.size() == 2)
                X += "\nfix";
            else if (lines.size() > 2)
                X = QString("%1\n%2\nfix").arg(lines[0], lines[1]);
            clickableWarningButton_ = true;
            // For a band at 0, 0 that is 64 wide this covers x 2 to 62 and y 24 to 37, where the
            // third line falls.
            const QRectF button = QRectF(P.x(), P.y() + 23, P.width(), 15).adjusted(2, 1, -2, -1);
            const QPainterPath path = ui::RoundedRectPath(button, 5, 5);
            painter.save();
            // The flat colour goes first, so the button has a ground even when the theme has no
            // gradient.
            painter.fillPath(path, selectionBackground(false));
            if (const ui::PlGradientRef g = DkThemePexa::instance()->highlightGradient()) g->drawInBezierPath(painter, path, 90);
            painter.restore();
        }
        // Drawn after the button so that the label lies on it, and sized from the text as changed
        // above, with the added line counted.
        drawCentredLines(painter, P, X, statusFont(X, P, size), amber(), Qt::black);
    }
    // These two leave serverNoReply_ as it was, so if an earlier drawing set it, the caller
    // repaints the tile once. Other texts set it below, which makes the first drawing after they
    // end wipe them.
    if (wrongSubnet || mismatch) return false;
    serverNoReply_ = true;
    return true;
}
