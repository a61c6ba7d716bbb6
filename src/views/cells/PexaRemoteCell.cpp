/*
 * Polls a server and keeps a cached picture cell in step with it, for an output or for a single
 * layer. The owner calls update, which compares the server with what the cell last stored: true
 * means the cell must be laid out again, while a mere change of picture marks the cell dirty, asks
 * the view to repaint and answers false. buildRectList then lays out the parts and drawDirtyParts
 * paints those marked. Part rectangles count y from the bottom, so drawing and hit testing convert
 * them first. The bevel functions at the end stand apart from the cells.
 */
#include "views/cells/PexaRemoteCell.h"

#include "servers/status/PexaImage.h"
#include "servers/status/PxOStatusSockets.h"
#include "ui/draw/Drawing.h"
#include "ui/image/CGImageUtil.h"
#include "ui/theme/DkThemePexa.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {

constexpr float kSixteenByNine = 1.7777778f;

QColor themeColour(const platform::CGColorRef& c) { return ui::ToQColor(c); }

} // namespace

// ---- PexaRemoteCell ----

PexaRemoteCell::PexaRemoteCell() = default;

PexaRemoteCell::~PexaRemoteCell() {
    labelText.clear();
    pexaObject_ = nullptr;
}

// Fetches the shared theme on first use and keeps the pointer in attributes. It may write that
// member, so const methods such as drawPicture can't call it.
const DkThemePexa& PexaRemoteCell::theme() {
    if (!attributes) attributes = DkThemePexa::instance();
    return *attributes;
}

// The label is built here from includeAddress as it stands, so set that flag before handing over
// the server. A null server empties the label.
void PexaRemoteCell::setPexaObject(PexaObject* server) {
    pexaObject_ = platform::PlRef<PexaObject>(server);
    labelText = server ? QString::fromStdString(screenNameForPexa(server, includeAddress).str()) : QString();
    resetCachedSize();
    if (view()) view()->update(frame().toAlignedRect());
}

// Turns the view's point into the parts' coordinates before testing. In a flipped view with the
// frame's top at 100 and a height of 90, a point at y 110 becomes 10, then 80 from the bottom.
// Where parts overlap, the earlier one in the list wins.
int PexaRemoteCell::clickedPart(const QPointF& pointInView, bool viewIsFlipped) const {
    QPointF p = pointInView - frame().topLeft();
    if (viewIsFlipped) p.setY(frame().height() - p.y());
    const auto& list = parts();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->rect.contains(p)) return static_cast<int>(i);
    return -1;
}

QImage PexaRemoteCell::imageForDragging(float alpha, const QRectF& part) const {
    const QSizeF cached = cachedSize();
    // A part of zero width stands for the whole cell. A null image goes back when there is no area
    // or no cached picture yet, so callers must expect one.
    const QSize size = (part.width() == 0 ? cached : part.size()).toSize();
    if (size.isEmpty() || layer().isNull()) return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setOpacity(alpha);
    // With a cached height of 90, a part at y 0 and 54 high is drawn at 0 - 90 + 54 = -36, which
    // brings row 36 of the picture to the top of the image.
    if (part.width() == 0)
        p.drawImage(QPointF(0, 0), layer());
    else
        // Parts count from the bottom; the picture's rows from the top.
        p.drawImage(QPointF(-part.x(), part.y() - cached.height() + part.height()), layer());
    return image;
}

// The leading :: picks the free function; without it the name would find this member. The running
// state passed on is the one the last update stored, not a fresh query.
QString PexaRemoteCell::appendServerInfo(const QString& text) const {
    return pexaObject_ ? ::appendServerInfo(*pexaObject_, text, state != 0) : text;
}

QRectF PexaRemoteCell::partInPainter(const QRectF& rect) const {
    // A y-up painter (the owner flips) takes the part as it is; the cell's
    // own picture runs from the top.
    if (flipHandledElsewhere()) return rect;
    // In a cell 90 high, a part at y 0 and 54 high lands at 90 - 0 - 54 = 36, its lower edge on
    // the picture's last row.
    return QRectF(rect.x(), cachedSize().height() - rect.y() - rect.height(), rect.width(), rect.height());
}

// Answers the frame's size, but also stores the thumbnail's size as a side effect, and the layer
// cell's buildRectList relies on that. A cellWidth of 202 at sixteen by nine gives 200 by 112, as
// 112.5 is cut. An aspect of 0 gives height 0 instead of a division by zero.
QSizeF PexaRemoteCell::sizeToCellWidth() {
    thumbWidth = cellWidth - 2;
    thumbHeight = thumbAspect != 0 ? static_cast<int>((cellWidth - 2) / thumbAspect) : 0;
    theme();
    return frame().size();
}

void PexaRemoteCell::drawBackgroundAndFirstPart(QPainter& painter) {
    painter.fillRect(QRectF(QPointF(0, 0), cachedSize()), themeColour(theme().bgCol()));
    if (ui::CellRect* part = cellRectAtindex(0)) painter.fillRect(partInPainter(part->rect), themeColour(theme().drkCol()));
}

// A coarse test against the bounding box of the visible region. While it fails, update stores
// nothing, so a change made meanwhile still shows up as a difference at the next visible poll.
bool PexaRemoteCell::visibleInView() const {
    QWidget* v = view();
    if (!v || !v->isVisible() || !v->window()) return false;
    return v->visibleRegion().boundingRect().intersects(frame().toAlignedRect());
}

void PexaRemoteCell::drawPicture(QPainter& painter, const thumbref& thumb, const QRectF& rect) const {
    // The dark fill comes first: it forms the bars beside a picture of another aspect, and stays
    // as the whole content when there is no picture.
    painter.fillRect(rect, themeColour(attributes ? attributes->drkCol() : DkThemePexa::instance()->drkCol()));
    const QImage picture = imageOfPicture(thumb.image);
    if (picture.isNull()) return;
    // The aspect comes from originalSize when it is known, since the picture itself may have been
    // delivered at another size.
    const QSizeF original = thumb.originalSize.isEmpty() ? QSizeF(picture.size()) : thumb.originalSize;
    const QRectF target = ui::getCenteredRectFloat(original, rect);
    painter.save();
    painter.setClipRect(rect);
    // Mirrors y about the middle of the target, so the picture turns over but stays in place: with
    // a target from 36 to 90 the shift is 126, and y 36 maps to 90. The save and restore keep this
    // and the clip from the next part.
    if (flipHandledElsewhere()) {
        // Upright in a y-up painter.
        painter.translate(0, target.top() + target.bottom());
        painter.scale(1, -1);
    }
    painter.drawImage(target, picture);
    painter.restore();
}

// ---- PexaBreakoutCell ----

PexaBreakoutCell::PexaBreakoutCell() { thumbAspect = kSixteenByNine; }

// The const_cast lets a const call store the thumbnail size, so this must not run on an object
// defined const.
QSizeF PexaBreakoutCell::size() const { return const_cast<PexaBreakoutCell*>(this)->sizeToCellWidth(); }

void PexaBreakoutCell::buildRectList() {
    theme();
    largeTextSize = generalTextSize = smallestTextSize = 12;
    // Two pictures share the width only when the server is dual and its outputs aren't
    // independent. A cellWidth of 204 then gives two thumbnails 100 wide, the second at x 102.
    const bool twoUp = isDual && !isDualIndependent;
    thumbWidth = twoUp ? (cellWidth - 4) / 2 : cellWidth - 2;
    thumbHeight = thumbAspect != 0 ? static_cast<int>(thumbWidth / thumbAspect) : 0;
    addCellRect(QRectF(0, 0, thumbWidth, thumbHeight), QStringLiteral("server image feedback"));
    auto request = [this](int output) {
        PxReqV4 r{};
        if (pexaObject_) pexaObject_->imageRequest_V4(&r, 0, 0, output, 0, universe);
        return r;
    };
    DMX_MasterThumbnails[0].imageRequest = request(imageNumber);
    DMX_MasterThumbnails[0].rectIndex = 0;
    // The second part is added in either case, without area for a single picture, so index 1 keeps
    // its meaning; drawing and tooltips skip parts of no width.
    addCellRect(twoUp ? QRectF(thumbWidth + 2, 0, thumbWidth, thumbHeight) : QRectF(thumbWidth + 2, 0, 0, 0),
                QStringLiteral("server 2nd image feedback"));
    DMX_MasterThumbnails[1].imageRequest = request(twoUp ? 1 : 0);
    DMX_MasterThumbnails[1].rectIndex = 1;
}

void PexaBreakoutCell::drawStructure(QPainter& painter) { drawBackgroundAndFirstPart(painter); }

void PexaBreakoutCell::drawDirtyParts(QPainter& painter) {
    // Returning before the flags are cleared keeps the parts dirty until a layer count has
    // arrived.
    if (numLayers == 0) return;
    for (int i = 0; i < 2; ++i) {
        ui::CellRect* part = cellRectAtindex(i);
        if (!part || !part->dirty) continue;
        if (part->rect.width() > 0) drawPicture(painter, DMX_MasterThumbnails[i], partInPainter(part->rect));
        part->dirty = false;
    }
}

void PexaBreakoutCell::drawWithFrame(QPainter& painter, const QRectF& frame, QWidget* view) {
    ui::PexaImageCell::drawWithFrame(painter, frame, view);
    // The rings are drawn after the base class, in the view's coordinates rather than in a part
    // hook. Both use the same rectangle, so the red of monitor covers the ring of selected.
    const QRectF ring = frame.adjusted(4, 4, -4, -4);
    if (selected) ui::FrameRect(painter, ring, const_cast<DkThemePexa&>(theme()).textColour(), 1);
    if (monitor) ui::FrameRect(painter, ring, platform::PlColor::redColor(), 1);
}

// The point is tested as it comes, so it must already be in the parts' coordinates, without the
// conversion clickedPart makes. Over a picture the label stands alone; elsewhere the server's
// details follow it.
QString PexaBreakoutCell::toolTipForPoint(const QPointF& point) const {
    for (const auto& part : parts())
        if (part->rect.width() > 0 && part->rect.contains(point)) return labelText;
    return appendServerInfo(labelText);
}

bool PexaBreakoutCell::update() {
    if (!pexaObject_ || !visibleInView()) return false;
    PexaObject& server = *pexaObject_;
    bool layout = false;
    // The new count is stored now but acted on further down, so the dual flags are taken over
    // before any early return. If the running state changed too, that branch answers true for
    // both.
    if (server.layerCount() != numLayers) {
        numLayers = server.layerCount();
        layout = true;
    }
    PxReqV4 request{};
    server.imageRequest_V4(&request, 0, 0, imageNumber, 0, universe);
    const bool dual = server.isDual_V3(), independent = server.isDualIndependent();
    if (dual != isDual || independent != isDualIndependent) {
        isDual = dual;
        isDualIndependent = independent;
        resetCachedSize();
    }
    const int running = server.isRunning() ? 1 : 0;
    if (running != state) {
        state = running;
        resetCachedSize();
        return true;
    }
    if (layout) {
        resetCachedSize();
        return true;
    }
    bool changed = false;
    if (isDualIndependent) {
        // An independent server gets a new request only when the cell's universe differs from the
        // server's own and the request number has moved; otherwise the request stays as it was.
        if (universe != server.getGeneralStatusPtr().universe() &&
            request.num != DMX_MasterThumbnails[0].imageRequest.num) {
            DMX_MasterThumbnails[0].imageRequest = request;
            changed = true;
        }
        changed |= updateThumb(&DMX_MasterThumbnails[0], &server, cellRectAtindex(0));
    } else {
        // The |= doesn't short-circuit, so updateThumb runs even when changed is already true.
        // With || the second thumbnail could miss its poll.
        changed |= updateThumb(&DMX_MasterThumbnails[0], &server, cellRectAtindex(0));
        if (isDual) changed |= updateThumb(&DMX_MasterThumbnails[1], &server, cellRectAtindex(1));
    }
    if (changed) {
        makeDirty();
        if (view()) view()->update(frame().toAlignedRect());
    }
    return false;
}

// ---- PexaLayerBreakoutCell ----

PexaLayerBreakoutCell::PexaLayerBreakoutCell() { thumbAspect = kSixteenByNine; }

QSizeF PexaLayerBreakoutCell::size() const { return const_cast<PexaLayerBreakoutCell*>(this)->sizeToCellWidth(); }

// Takes thumbWidth and thumbHeight as they stand, unlike PexaBreakoutCell, so size must have run
// for the current cellWidth. The request stays blank until update finds the layer active.
void PexaLayerBreakoutCell::buildRectList() {
    theme();
    largeTextSize = generalTextSize = smallestTextSize = 12;
    addCellRect(QRectF(0, 0, thumbWidth, thumbHeight), QStringLiteral("Layer image feedback"));
    thumbNail.imageRequest = {};
    thumbNail.rectIndex = 0;
}

// The base call writes the label afresh, so the suffix doesn't pile up when the server is set
// again. Set imageNumber first: it is read here.
void PexaLayerBreakoutCell::setPexaObject(PexaObject* server) {
    PexaRemoteCell::setPexaObject(server);
    labelText += QString::asprintf(" - Layer %d", imageNumber);
    resetCachedSize();
    if (view()) view()->update(frame().toAlignedRect());
}

void PexaLayerBreakoutCell::drawStructure(QPainter& painter) { drawBackgroundAndFirstPart(painter); }

void PexaLayerBreakoutCell::drawDirtyParts(QPainter& painter) {
    ui::CellRect* part = cellRectAtindex(0);
    if (!part || !part->dirty) return;
    drawPicture(painter, thumbNail, partInPainter(part->rect));
    part->dirty = false;
}

void PexaLayerBreakoutCell::drawWithFrame(QPainter& painter, const QRectF& frame, QWidget* view) {
    ui::PexaImageCell::drawWithFrame(painter, frame, view);
    const ui::CellRect* part = cellRectAtindex(0);
    if (!part) return;
    // The thumbnail in the view: a y-down painter unless the owner flips.
    const bool yDown = !flipHandledElsewhere();
    const QRectF r = part->rect;
    // With a frame at y 20 and 90 high, a part at y 0 and 54 high is placed at 20 + 90 - 0 - 54 =
    // 56 and ends at 110, the frame's lower edge.
    const QRectF t = yDown ? QRectF(frame.x() + r.x(), frame.y() + frame.height() - r.y() - r.height(), r.width(),
                                    r.height())
                           : r.translated(frame.topLeft());
    const DkThemePexa& th = theme();
    drawProgressIndicator(layerRec_, t, {}, painter, th, mouseHover ? 1 : 0, preScrubInPoint, yDown);
    drawOpacityIndicator(layerRec_.opacity, static_cast<uint32_t>(layerRec_.flags), {},
                         QRectF(frame.x(), t.y(), frame.width(), t.height() + 4), painter, th, yDown);
    drawProgressTimes(layerRec_, t, painter, th, yDown);
}

QString PexaLayerBreakoutCell::toolTipForPoint(const QPointF&) const { return appendLayerInfo(layerRec_, labelText); }

bool PexaLayerBreakoutCell::update() {
    if (!pexaObject_ || !visibleInView()) return false;
    PexaObject& server = *pexaObject_;
    bool layout = false;
    if (server.layerCount() != numLayers) {
        numLayers = server.layerCount();
        layout = true;
    }
    const int running = server.isRunning() ? 1 : 0;
    if (running != state) {
        state = running;
        resetCachedSize();
        return true;
    }
    if (layout) {
        resetCachedSize();
        return true;
    }
    // Layers count from 1 here, and a number outside the server's range leaves the last record in
    // place. layerProgressInfo counts from 0, hence the minus one below: layer 1 reads record 0.
    if (imageNumber < 1 || imageNumber > server.layerCount()) return false;
    PxReqV4 request{};
    server.imageRequest_V4(&request, 0, imageNumber, 0, 0, universe);
    PexaLayerProgress rec{};
    server.layerProgressInfo(&rec, imageNumber - 1);

    bool changed = false;
    const bool nowActive = (rec.flags & 0x100) && rec.opacity != 0;
    bool marked = false;
    // Going active or inactive dirties the parts even if the picture is the same. Before the first
    // layout there are none, and marked stays false.
    if (nowActive != active) {
        active = nowActive;
        for (auto& p : parts()) p->dirty = true;
        marked = partCount() > 0;
    }
    if (active) {
        thumbNail.imageRequest = request;
        // Called ahead of the comparison because inside the || chain an earlier difference would
        // skip it, and the thumbnail wouldn't be polled.
        const bool picture = updateThumb(&thumbNail, &server, cellRectAtindex(0));
        changed = rec.length != layerRec_.length || rec.inPoint != layerRec_.inPoint ||
                  rec.outPoint != layerRec_.outPoint || rec.playHead != layerRec_.playHead ||
                  rec.flags != layerRec_.flags || picture || rec.opacity != layerRec_.opacity || marked;
    } else {
        // An inactive layer doesn't repaint for a moving play head, only for the switch itself or
        // a hover change.
        changed = marked;
    }
    // Stored after the comparisons, which need the old record; drawWithFrame and the tooltip read
    // the new one.
    layerRec_ = rec;
    const bool hoverChanged = drawnMouseHover != mouseHover;
    drawnMouseHover = mouseHover;
    if (hoverChanged || changed) {
        makeDirty();
        if (view()) view()->update(frame().toAlignedRect());
    }
    return false;
}

// ---- Mitred bevels ----

QRectF NSRectAtPoint(const QRectF& rect, const QPointF& point) { return rect.translated(point); }

// Each band is given as a start and three steps relative to the point before. For a rectangle of
// 100 by 40 at the origin and w 2, edge 8 runs (0,0), (100,0), (98,2), (2,2). Neighbouring bands
// meet on the diagonal, provided w is at most half the shorter side.
void MitreRect(QPainter& painter, const QRectF& rect, int edges, float w, const QColor& colour) {
    const double x = rect.x(), y = rect.y(), width = rect.width(), height = rect.height();
    auto band = [&](QPointF start, QPointF a, QPointF b, QPointF c) {
        QPainterPath path(start);
        QPointF p = start + a;
        path.lineTo(p);
        p += b;
        path.lineTo(p);
        p += c;
        path.lineTo(p);
        path.closeSubpath();
        painter.fillPath(path, colour);
    };
    // Each band runs along its edge and comes back inside it, its inner
    // corners cut at 45 degrees.
    if (edges & 1) band({x, y + height}, {width, 0}, {-w, -w}, {-(width - 2 * w), 0});
    if (edges & 2) band({x, y}, {0, height}, {w, -w}, {0, -(height - 2 * w)});
    if (edges & 8) band({x, y}, {width, 0}, {-w, w}, {-(width - 2 * w), 0});
    if (edges & 4) band({x + width, y}, {0, height}, {-w, -w}, {0, -(height - 2 * w)});
}

// The masks add up edge bits: 3 is 1 and 2, 12 is 4 and 8, 6 is 2 and 4. Types 0 and 1 ignore c2
// and invert. Type 2 inverted paints the same as types 3 and 4 not inverted. Other types draw
// nothing.
void drawBezelForRect(QPainter& painter, const QRectF& rect, const QColor& c1, const QColor& c2, const QColor& c3,
                      float width, int type, bool invert) {
    switch (type) {
    case 0:
        MitreRect(painter, rect, 3, width, c1);
        MitreRect(painter, rect, 12, width, c3);
        break;
    case 1:
        MitreRect(painter, rect, 3, width, c3);
        MitreRect(painter, rect, 12, width, c1);
        break;
    case 2:
        MitreRect(painter, rect, 1, width, invert ? c3 : c1);
        MitreRect(painter, rect, 6, width, c2);
        MitreRect(painter, rect, 8, width, invert ? c1 : c3);
        break;
    case 3:
    case 4:
        MitreRect(painter, rect, 1, width, invert ? c1 : c3);
        MitreRect(painter, rect, 6, width, c2);
        MitreRect(painter, rect, 8, width, invert ? c3 : c1);
        break;
    default:
        break;
    }
}
