#include "scenes/window/DScenesTimelineRow.h"

#include "fixtures/PxCueDragData.h"
#include "platform/appkit/PlAlert.h"
#include "platform/undo/UndoManager.h"
#include "scenes/DScene.h"
#include "scenes/window/DScenesListOperations.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <QDrag>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

QColor GL(const float* c, double alpha = -1) {
    return QColor::fromRgbF(c[0], c[1], c[2], alpha < 0 ? c[3] : alpha);
}

// The selection stroke colour at 30 percent.
const QColor kSelection = QColor::fromRgbF(1.0, 0.5696, 0.0126, 0.3);
const QColor kTextColour(30, 30, 30);
constexpr double kFar = 1e18;
constexpr const char* kConsoleNotification = "OrvelConsoleFixtureControllerNotification";

DScenesTimelineRow* sCurrent = nullptr;
bool sCachesPicture = true;
std::function<QMenu*(DScene*)> sMenuHook;
std::function<void(int)> sActionHook;
const void* sHookOwner = nullptr;

bool Timecoded(const DSceneMap& map, int i) {
    return i <= map.lastSceneIdxWithTimecode && i < map.count() &&
           DSceneTimeIsValid(map.entries[static_cast<std::size_t>(i)].tcVal);
}

// The label of one scene: its name (cut in the middle to the layout box)
// over its picture (scaled to the box height, at most 60 wide), on the fill
// colour. Answers the picture, `where` the label inside it.
QImage MakeLabel(const QString& name, double h, const QImage& picture, QRectF* where) {
    const QRectF box(3, 4, 210 - 6, std::max(0.0, h - 8 - 10));
    QFont font;
    const QFontMetricsF fm(font);
    QRectF text;
    QString shown;
    if (!name.isEmpty()) {
        shown = fm.elidedText(name, Qt::ElideMiddle, box.width());
        QSizeF size = fm.size(Qt::TextSingleLine, shown).boundedTo(box.size());
        text = QRectF(box.topLeft(), size).toAlignedRect();
        text.setWidth(text.width() + 2);
    }
    QRectF pic;
    if (!picture.isNull() && picture.height() > 0) {
        double ph = box.height();
        double pw = ph * picture.width() / picture.height();
        if (pw > 60) {
            ph *= 60 / pw;
            pw = 60;
        }
        pic = QRectF(box.topLeft(), QSizeF(pw, ph));
    }
    QRectF label = pic;
    if (!name.isEmpty())
        label = QRectF(box.topLeft(), QSizeF(std::max(text.width(), pic.width()), pic.isNull() ? text.height() : pic.height()));
    *where = label;
    if (label.width() <= 0 || label.height() <= 0) return {};
    QImage image(static_cast<int>(std::ceil(label.right())), static_cast<int>(std::ceil(h)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(label, GL(GL_cueFillColour()));
    if (!pic.isNull()) p.drawImage(pic, picture);
    if (!name.isEmpty()) {
        // Over a picture the text gets a veil of the fill colour so it reads.
        if (!pic.isNull()) {
            p.setOpacity(0.7);
            p.fillRect(text.intersected(pic), GL(GL_cueFillColour(), 1));
            p.setOpacity(1);
        }
        p.setFont(font);
        p.setPen(kTextColour);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    return image;
}

// The bezel: a box with rounded corners whose top-left corner rises into a
// spike that marks the start time.
QPainterPath BezelPath(double x, double top, double width, double h) {
    const QRectF r(x, top + 1 + 6, width, std::max(2.0, h - 2 - 6));
    QPainterPath path;
    path.moveTo(r.right() - 4, r.top());
    path.lineTo(r.left() + 4, r.top());
    path.lineTo(r.left(), top + 1);
    path.lineTo(r.left(), r.bottom() - 4);
    path.quadTo(r.left(), r.bottom(), r.left() + 4, r.bottom());
    path.lineTo(r.right() - 4, r.bottom());
    path.quadTo(r.right(), r.bottom(), r.right(), r.bottom() - 4);
    path.lineTo(r.right(), r.top() + 4);
    path.quadTo(r.right(), r.top(), r.right() - 4, r.top());
    path.closeSubpath();
    return path;
}

PlString SceneKeyOf(const PlDictionary& entry) {
    const PlObject id = entry.objectForKey("SceneUniqueID");
    if (id.isString()) return id.asString();
    if (id.isNil()) return PlString();
    return DScene::keyFromUniqueID(static_cast<DSceneID>(id.longLongValue()));
}

} // namespace

DScenesTimelineRow::DScenesTimelineRow(DScenesViewController& editor, DScenesTimelineRowServices services)
    : editor_(editor), services_(std::move(services)) {
    sCurrent = this;
}

DScenesTimelineRow::~DScenesTimelineRow() {
    if (sCurrent == this) sCurrent = nullptr;
}

DScenesTimelineRow* DScenesTimelineRow::current() { return sCurrent; }

void DScenesTimelineRow::setCachesPicture(bool on) { sCachesPicture = on; }

void DScenesTimelineRow::installWindowHooks(const void* owner, std::function<QMenu*(DScene*)> menu,
                                            std::function<void(int)> action) {
    sHookOwner = owner;
    sMenuHook = std::move(menu);
    sActionHook = std::move(action);
}

void DScenesTimelineRow::removeWindowHooks(const void* owner) {
    if (owner != sHookOwner) return;
    sHookOwner = nullptr;
    sMenuHook = nullptr;
    sActionHook = nullptr;
}

const DSceneMap* DScenesTimelineRow::Map() const { return editor_.engine().sceneMap(); }

void DScenesTimelineRow::setScale(TCVal left, double pixPerSecond) {
    left_ = left;
    pixPerSecond_ = pixPerSecond;
    minBezDur_ = pixPerSecond > 0 ? kMinBezelPixels / pixPerSecond : 0;
    onePixelDur_ = pixPerSecond > 0 ? 1 / pixPerSecond : 0;
}

double DScenesTimelineRow::NextStart(const DSceneMap& map, int index) const {
    return Timecoded(map, index + 1) ? map.entries[static_cast<std::size_t>(index + 1)].tcVal.tcDouble : kFar;
}

void DScenesTimelineRow::StatusText(const QString& text, QColor colour) {
    if (services_.showStatusText)
        services_.showStatusText(text, colour);
    else if (DScenesHost* host = editor_.host())
        host->showStatusText(PlString(text.toStdString()));
}

void DScenesTimelineRow::EditSceneWithUndo(DScene* scene, const std::function<void()>& change) {
    const PlData earlier = scene->archivedData();
    change();
    editor_.engine().update(scene, editor_.scenes());
    editor_.cleanupMultiSelection();
    editor_.addSceneUndo(14, scene, earlier);
}

// ---- Drawing ----

double DScenesTimelineRow::animateTranslateVal(double goal, bool snap) {
    if (!animating_) {
        animating_ = true;
        currTranslate_ = goalTranslate_ = goal;
    }
    const bool animates = !services_.animateScroll || services_.animateScroll();
    const bool playing = editor_.host() && editor_.host()->isTimecodePlaying();
    if (snap || !animates || playing || std::fabs(currTranslate_ - goal) < 10) {
        currTranslate_ = goalTranslate_ = goal;
        deltaTranslate_ = 0;
        animateFrames_ = 0;
        return currTranslate_;
    }
    if (goal != goalTranslate_) {
        goalTranslate_ = goal;
        animateFrames_ = 0;
        const double diff = goal - currTranslate_;
        deltaTranslate_ = std::trunc(diff / 4) + (diff <= -4 ? -1 : 1);
        if (deltaTranslate_ >= 501) {
            currTranslate_ = goal - 1000;
            deltaTranslate_ = 500;
        } else if (deltaTranslate_ <= -501) {
            currTranslate_ = goal + 1000;
            deltaTranslate_ = -500;
        }
        return currTranslate_;
    }
    ++animateFrames_;
    if (animateFrames_ >= 2 && std::fabs(deltaTranslate_) > 20) deltaTranslate_ *= 0.8;
    const double next = currTranslate_ + deltaTranslate_;
    currTranslate_ = deltaTranslate_ > 0 ? std::min(next, goal) : std::max(next, goal);
    if (animateFrames_ > 4) currTranslate_ = goal;
    return currTranslate_;
}

void DScenesTimelineRow::updateOpenGLDragging() {
    const DSceneID dragged = editor_.draggingFromTimelineUniqueID;
    if (dragged == draggingDrawState_) return;
    draggingDrawState_ = dragged;
    editor_.timelineScenesChanged = true;
    translucent_.clear();
    if (dragged == kNoSceneID) return;
    translucent_.insert(dragged);
    if (editor_.timelineSelectedScenes.count(dragged))
        translucent_.insert(editor_.timelineSelectedScenes.begin(), editor_.timelineSelectedScenes.end());
}

void DScenesTimelineRow::RebuildLabels(const DSceneMap& map) {
    const int needed = map.lastSceneIdxWithTimecode + 1;
    if (static_cast<int>(labels_.size()) < needed) labels_.resize(static_cast<std::size_t>(needed));
    for (int i = 0; i < needed && Timecoded(map, i); ++i) {
        const DSceneMapEntry& e = map.entries[static_cast<std::size_t>(i)];
        LabelInfo& info = labels_[static_cast<std::size_t>(i)];
        DScene* scene = editor_.sceneForKey(e.key);
        const bool any = scene && (e.hasName || e.hasImage);
        const QString name = any && e.hasName ? QString::fromStdString(scene->name().str()) : QString();
        const PlData& jpeg = any && e.hasImage ? scene->imageData() : PlData();
        // What the label shows; it is made again only when that changes.
        const std::size_t pictureHash =
            jpeg.length() ? std::hash<std::string_view>{}(std::string_view(
                                reinterpret_cast<const char*>(jpeg.bytes()), jpeg.length()))
                          : 0;
        std::string from = any ? name.toStdString() + '\x1f' + std::to_string(pictureHash) : std::string();
        if (from == info.madeFrom && (any == !info.label.isNull())) continue;
        info.madeFrom = std::move(from);
        info.label = QImage();
        info.textureRect = QRectF();
        if (!any) continue;
        QImage picture;
        if (jpeg.length()) picture.loadFromData(jpeg.bytes(), static_cast<int>(jpeg.length()));
        info.label = MakeLabel(name, timelineHeight_, picture, &info.textureRect);
    }
}

void DScenesTimelineRow::LayOutBezel(const DSceneMapEntry& e) {
    LabelInfo& info = labels_[static_cast<std::size_t>(e.mapIndex)];
    double x = e.tcVal.tcDouble * pixPerSecond_;
    info.shifted = false;
    if (e.mapIndex != prevMapIndex_ && x - prevDestLeft_ >= 0 && x - prevDestLeft_ < 3) {
        x = prevDestLeft_ + 3;
        info.shifted = true;
    }
    x = std::floor(x);
    info.bezelX = x;
    info.bezelRight = x + std::max(e.duration * pixPerSecond_, kMinBezelPixels);
    prevDestLeft_ = x;
    prevMapIndex_ = static_cast<int>(e.mapIndex);
}

void DScenesTimelineRow::PaintBezel(QPainter& painter, const DSceneMapEntry& e) const {
    const LabelInfo& info = labels_[static_cast<std::size_t>(e.mapIndex)];
    const double x = info.bezelX;
    const double width = info.bezelRight - info.bezelX;
    painter.setOpacity(translucent_.count(e.uniqueID) ? 0.2 : 1.0);
    const QPainterPath bezel = BezelPath(x, top_, width, timelineHeight_);
    painter.fillPath(bezel, GL(GL_cueFillColour()));
    painter.setPen(QPen(GL(GL_cueStrokeColour()), 0.5));
    painter.drawPath(bezel);
    // A scene cut short by the next one shows a bullet in its bezel.
    if (e.duration != e.maxTime && width >= 14) {
        QFont font;
        font.setPixelSize(6);
        painter.setFont(font);
        painter.setPen(kTextColour);
        painter.drawText(QRectF(x + width / 2 - 4, top_ + 7, 8, 10), Qt::AlignCenter, QStringLiteral("\u2022"));
    }
    painter.setOpacity(1);
}

DScenesTimelineRow::LabelPlace DScenesTimelineRow::PlaceLabel(const DSceneMap& map, int i, bool selection) {
    LabelInfo& info = labels_[static_cast<std::size_t>(i)];
    const DSceneMapEntry& e = map.entries[static_cast<std::size_t>(i)];
    LabelPlace place;
    info.labelRect = QRectF();
    if (!(e.hasName || e.hasImage) || info.label.isNull()) return place;
    const double p = pixPerSecond_;
    const double w = info.textureRect.right();
    const double next = NextStart(map, i) * p;
    double x = e.tcVal.tcDouble * p + (info.shifted ? 3 : 0);
    double end = x + w;
    double texFrom = 0;
    double texTo = w;
    bool lowered = false;
    if (selection) {
        if (info.labelPushedX != 0 && info.labelPushedX < info.bezelRight) {
            x = info.labelPushedX;
            end = x + w;
            lowered = true;
        }
    } else if (x > overlap_) {
        info.labelPushedX = 0;
        overlap_ = end;
    } else if (w > 0) {
        // Pushed right of the previous label, lowered, and cut where the next
        // scene starts.
        x = overlap_ + 1;
        info.labelPushedX = x;
        end = std::min(x + w, next);
        texTo = std::max(0.0, end - x);
        lowered = true;
    }
    if (x >= info.bezelRight || end - x <= 10) return place;
    const double u = std::floor(x) + info.textureRect.x() + 1 - std::floor(info.bezelRight);
    if (u >= 1) {
        end -= u;
        texFrom = std::min(u, texTo);
    }
    // The label sits at the foot of the bezel, a pushed one 2 pixels lower.
    const double drop = lowered ? 2 : 0;
    place.y0 = top_ + timelineHeight_ - info.textureRect.bottom() + drop;
    place.y1 = place.y0 + info.textureRect.height();
    const double left = std::floor(x);
    const double right = std::floor(end);
    if (right > left) {
        place.image = QRectF(left, place.y0, right - left, info.textureRect.height());
        place.texture = QRectF(texFrom, info.textureRect.top(), std::max(0.0, texTo - texFrom), info.textureRect.height());
    }
    place.c = std::min(std::max(x, info.bezelRight), next);
    place.end = end;
    place.lowered = lowered;
    if (end <= place.c) return place;
    place.bracket = true;
    info.labelRect = QRectF(place.c / p, place.y0, (end - place.c) / p, info.textureRect.height());
    return place;
}

void DScenesTimelineRow::PaintLabel(QPainter& painter, const DSceneMapEntry& e, const LabelPlace& place, bool selection,
                                    double from, double to) const {
    const LabelInfo& info = labels_[static_cast<std::size_t>(e.mapIndex)];
    if (!place.image.isEmpty() && place.image.right() >= from && place.image.left() <= to) {
        painter.setOpacity(translucent_.count(e.uniqueID) ? 0.2 : 1.0);
        painter.drawImage(place.image, info.label, place.texture);
        painter.setOpacity(1);
    }
    if (!place.bracket || place.end + 1 < from || place.c - 3 > to) return;
    // A bracket round the part of the label beyond its bezel.
    const double c = place.c;
    painter.setPen(QPen(selection ? kSelection : GL(GL_cueStrokeColour()), 1));
    painter.drawLine(QPointF(c, place.y0 + 0.5), QPointF(place.end, place.y0 + 0.5));
    painter.drawLine(QPointF(c - (place.lowered ? 2.5 : 0.5), place.y1 - 0.5), QPointF(place.end, place.y1 - 0.5));
    painter.drawLine(QPointF(place.end - 0.5, place.y0), QPointF(place.end - 0.5, place.y1));
}

void DScenesTimelineRow::LayOut(const DSceneMap& map) {
    prevDestLeft_ = -kFar;
    prevMapIndex_ = -1;
    for (int i = 0; Timecoded(map, i); ++i) LayOutBezel(map.entries[static_cast<std::size_t>(i)]);
    overlap_ = -1;
    for (int i = 0; Timecoded(map, i); ++i) labels_[static_cast<std::size_t>(i)].place = PlaceLabel(map, i, false);
}

void DScenesTimelineRow::PaintScenes(QPainter& painter, const DSceneMap& map, double from, double to) const {
    // Every bezel first, then the labels over them.
    for (int i = 0; Timecoded(map, i); ++i) {
        const LabelInfo& info = labels_[static_cast<std::size_t>(i)];
        if (info.bezelX <= to && info.bezelRight >= from) PaintBezel(painter, map.entries[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; Timecoded(map, i); ++i)
        PaintLabel(painter, map.entries[static_cast<std::size_t>(i)], labels_[static_cast<std::size_t>(i)].place, false,
                   from, to);
}

std::uint64_t DScenesTimelineRow::Fingerprint(const DSceneMap& map) {
    // Whatever places or shapes a bezel: a change of any of it is a new picture.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    auto bits = [](double d) {
        std::uint64_t v;
        std::memcpy(&v, &d, sizeof v);
        return v;
    };
    mix(static_cast<std::uint64_t>(map.count()));
    mix(static_cast<std::uint64_t>(map.lastSceneIdxWithTimecode + 1));
    for (int i = 0; Timecoded(map, i); ++i) {
        const DSceneMapEntry& e = map.entries[static_cast<std::size_t>(i)];
        mix(e.uniqueID);
        mix(static_cast<std::uint32_t>(e.tcVal.tcInt));
        mix(bits(e.tcVal.tcDouble));
        mix(bits(e.duration));
        mix(bits(e.maxTime));
        mix(e.cueNum);
        mix((e.hasName ? 1u : 0u) | (e.hasImage ? 2u : 0u));
    }
    return h;
}

void DScenesTimelineRow::PaintTiles(QPainter& painter, const DSceneMap& map, double dpr) {
    const double t = kTileWidth;
    const auto first = static_cast<std::int64_t>(std::floor(visibleLeft_ / t));
    const auto last = static_cast<std::int64_t>(std::floor(visibleRight_ / t));
    for (std::int64_t k = first; k <= last; ++k) {
        auto it = tiles_.find(k);
        if (it == tiles_.end()) {
            QImage tile(static_cast<int>(std::ceil(t * dpr)), static_cast<int>(std::ceil(kRowHeight * dpr)),
                        QImage::Format_ARGB32_Premultiplied);
            tile.setDevicePixelRatio(dpr);
            tile.fill(Qt::transparent);
            {
                QPainter tp(&tile);
                tp.setRenderHint(QPainter::Antialiasing);
                tp.translate(-static_cast<double>(k) * t, 0);
                // Shapes reaching over the tile's edges are painted in part in
                // each of the tiles they cross.
                PaintScenes(tp, map, static_cast<double>(k) * t - 2, static_cast<double>(k + 1) * t + 2);
            }
            ++tilesPainted_;
            it = tiles_.emplace(k, std::move(tile)).first;
        }
        painter.drawImage(QPointF(static_cast<double>(k) * t, 0), it->second);
    }
    // Tiles scrolled far out of sight are let go.
    for (auto it = tiles_.begin(); it != tiles_.end();)
        it = (it->first < first - 2 || it->first > last + 2) ? tiles_.erase(it) : std::next(it);
}

float DScenesTimelineRow::drawOpenGL(QPainter& painter, const QRectF& rect, TCVal fromTime, double pixPerSecond,
                                     TCVal) {
    if (rect.height() <= 0) return 0;
    setScale(fromTime, pixPerSecond);
    const QRectF row(rect.x(), rect.y(), rect.width(), kRowHeight);
    DkThemePexa* theme = DkThemePexa::instance();
    painter.fillRect(row, ui::ToQColor(theme->alternatingRowColor(false)));
    const DSceneMap* map = Map();
    if (!map || pixPerSecond <= 0) return kRowHeight;
    const bool heightChanged = timelineHeight_ != kRowHeight - 4;
    timelineHeight_ = kRowHeight - 4;
    if (heightChanged) labels_.clear();
    const bool scaleChanged = pixPerSecond != cachedPixPerSecond_;
    // Whole pixels: the cached picture is laid down as it was painted.
    const double offset = std::round(animateTranslateVal(-std::round(fromTime.tcDouble * pixPerSecond), scaleChanged));
    updateOpenGLDragging();
    const std::uint64_t fingerprint = Fingerprint(*map);
    top_ = 2;
    if (editor_.timelineScenesChanged || scaleChanged || heightChanged || fingerprint != fingerprint_ ||
        static_cast<int>(labels_.size()) < map->lastSceneIdxWithTimecode + 1) {
        cachedPixPerSecond_ = pixPerSecond;
        fingerprint_ = fingerprint;
        RebuildLabels(*map);
        LayOut(*map);
        tiles_.clear();
    }
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (dpr != tileDpr_) {
        tiles_.clear();
        tileDpr_ = dpr;
    }
    visibleLeft_ = -offset - 1;
    visibleRight_ = -offset + rect.width() + 1;
    painter.save();
    painter.setClipRect(row);
    painter.translate(rect.x() + offset, rect.y());
    painter.setRenderHint(QPainter::Antialiasing);
    if (sCachesPicture)
        PaintTiles(painter, *map, dpr);
    else
        PaintScenes(painter, *map, visibleLeft_, visibleRight_);
    // The selection is drawn over the cached picture every time.
    for (DSceneID id : editor_.timelineSelectedScenes) {
        const DSceneMapEntry* e = editor_.engine().sceneMapEntryForUniqueID(id);
        if (!e || !Timecoded(*map, static_cast<int>(e->mapIndex))) continue;
        const LabelInfo& info = labels_[static_cast<std::size_t>(e->mapIndex)];
        if (info.bezelX > visibleRight_ || info.bezelRight < visibleLeft_) {
            // Out of sight: only its label's hit area is brought up to date.
            overlap_ = -1;
            PlaceLabel(*map, static_cast<int>(e->mapIndex), true);
            continue;
        }
        PaintBezel(painter, *e);
        painter.fillRect(QRectF(info.bezelX, 0, std::max(e->duration, minBezDur_) * pixPerSecond, kRowHeight),
                         kSelection);
        overlap_ = -1;
        const LabelPlace place = PlaceLabel(*map, static_cast<int>(e->mapIndex), true);
        PaintLabel(painter, *e, place, true, visibleLeft_, visibleRight_);
    }
    painter.restore();
    editor_.timelineScenesChanged = false;
    return kRowHeight;
}

// ---- Hit tests ----

DScenesTimelineRow::RulerDelta DScenesTimelineRow::Delta(QPointF point, TCVal time) const {
    RulerDelta d;
    d.point = point;
    d.timeAtPoint = TCValWithDouble(std::max(0.0, timeAt(point.x())));
    d.time = time;
    d.pixOfTime = TCValIsValid(time) ? xAt(time.tcDouble) : kFar;
    d.pixDistance = point.x() - d.pixOfTime;
    d.timeDistance = timeAt(point.x()) - time.tcDouble;
    return d;
}

DScenesTimelineRow::RulerDelta DScenesTimelineRow::nearestScene(QPointF point, bool containing) {
    const DSceneMap* map = Map();
    const double m = timeAt(point.x());
    TCVal nearest = kTCValInvalid;
    TCVal contains = kTCValInvalid;
    double e = -1;
    bool direct = false;
    for (int i = 0; map && Timecoded(*map, i); ++i) {
        const DSceneMapEntry& entry = map->entries[static_cast<std::size_t>(i)];
        const double s = entry.tcVal.tcDouble;
        const double w = std::max(entry.duration, minBezDur_);
        if (std::fabs(s - m) < std::fabs(nearest.tcDouble - m)) {
            if ((entry.hasName || entry.hasImage) && i < static_cast<int>(labels_.size())) {
                const QRectF& r = labels_[static_cast<std::size_t>(i)].labelRect;
                if (r.width() != 0 && point.y() >= r.y() && point.y() <= r.y() + r.height() && m >= r.x() &&
                    m <= r.x() + r.width()) {
                    nearest = contains = entry.tcVal;
                    direct = true;
                    break;
                }
            }
            if (s <= e) e = s - onePixelDur_ / 2;
            if (!TCValIsValid(nearest) || s <= m || (e < m && std::fabs(e - m) > std::fabs(s - m))) {
                nearest = entry.tcVal;
                e = s + w - onePixelDur_ / 2;
            }
        }
        if (s <= m && m <= s + w) contains = entry.tcVal;
    }
    RulerDelta r = Delta(point, nearest);
    if (e > 0) {
        const RulerDelta end = Delta(point, TCValWithDouble(e));
        if (std::fabs(end.pixDistance) < std::fabs(r.pixDistance)) {
            r.pixDistance = end.pixDistance;
            r.timeDistance = end.timeDistance;
        }
    }
    if (containing) r = Delta(point, contains);
    if (direct) {
        r.hit = true;
        r.pixDistance = r.timeDistance = 0;
    }
    return r;
}

TimelineNearestCue DScenesTimelineRow::timeOfNearestCue(QPointF point, bool includeDuration) {
    const RulerDelta r = nearestScene(point, includeDuration);
    // The container measures from the point to `x`: the record's distance.
    return {static_cast<float>(point.x() - r.pixDistance), r.time};
}

TCVal DScenesTimelineRow::cueAtPoint(QPointF point, TimelineParam* param) {
    if (param) *param = TimelineParam{};
    const DSceneMap* map = Map();
    if (!map || pixPerSecond_ <= 0) return kTCValInvalid;
    const double t0 = timeAt(point.x() - 1);
    const double t1 = timeAt(point.x() + 9);
    const double atX = timeAt(point.x());
    const RulerDelta n = nearestScene(point, false);
    if (n.hit) return n.time;
    const RulerDelta k = nearestScene(point, true);
    TCVal c = n.time;
    const TCVal s = editor_.timelineSelectedTCVal;
    if (DSceneTimeIsValid(s)) {
        const RulerDelta d = Delta(point, s);
        if (s.tcInt == n.time.tcInt || std::fabs(d.pixDistance) <= 1)
            c = s;
        else if (std::fabs(n.time.tcDouble - atX) > 1e-9 && std::fabs(n.pixDistance) > 1)
            c = std::fabs(n.pixDistance) <= std::fabs(d.pixDistance) ? n.time : s;
    }
    const DSceneMapEntry* e = editor_.engine().sceneMapEntryForTime(c);
    if (!e) e = editor_.engine().sceneMapEntryForTime(n.time);
    if (e && e->tcVal.tcDouble <= t1 && e->tcVal.tcDouble + std::max(e->maxTime, minBezDur_) >= t0) return e->tcVal;
    const DSceneMapEntry* kEntry = TCValIsValid(k.time) ? editor_.engine().sceneMapEntryForTime(k.time) : nullptr;
    if (kEntry && kEntry->tcVal.tcDouble <= t1 && kEntry->tcVal.tcDouble + kEntry->maxTime >= t0) return kEntry->tcVal;
    return kTCValInvalid;
}

// ---- Selection ----

void DScenesTimelineRow::selectCue(TCVal time, TimelineParam, uint32_t flags) { timelineSelectScene(time, flags); }

void DScenesTimelineRow::timelineSelectScene(TCVal time, uint32_t flags) {
    editor_.timelineSelectedTCVal = time;
    std::set<DSceneID>& selection = editor_.timelineSelectedScenes;
    if (!TCValIsValid(time)) {
        selection.clear();
    } else {
        const DSceneMapEntry* s = Map() ? editor_.engine().sceneMapEntryForTime(time) : nullptr;
        if (!s) return;
        if (flags & kCommandFlag) {
            if (!selection.erase(s->uniqueID)) selection.insert(s->uniqueID);
        } else if (flags & kShiftFlag) {
            double lo = s->tcVal.tcDouble;
            double hi = lo;
            for (DSceneID id : selection)
                if (const DSceneMapEntry* e = editor_.engine().sceneMapEntryForUniqueID(id)) {
                    lo = std::min(lo, e->tcVal.tcDouble);
                    hi = std::max(hi, e->tcVal.tcDouble);
                }
            if (lo != hi) {
                selection.clear();
                const DSceneMap& map = *Map();
                for (int i = 0; Timecoded(map, i); ++i) {
                    const DSceneMapEntry& e = map.entries[static_cast<std::size_t>(i)];
                    if (e.tcVal.tcDouble >= lo && e.tcVal.tcDouble <= hi) selection.insert(e.uniqueID);
                }
            } else {
                selection.insert(s->uniqueID);
            }
        } else {
            selection = {s->uniqueID};
            if (services_.revealInTimeline) services_.revealInTimeline(s->tcVal, s->duration);
        }
    }
    editor_.timelineScenesChanged = true;
    editor_.table().setTimelineSelectedRows(editor_.timelineSelectedRows());
}

void DScenesTimelineRow::inspectCue(TCVal) {
    const DSceneMapEntry* entry = Map() ? editor_.engine().sceneMapEntryForTime(editor_.timelineSelectedTCVal) : nullptr;
    if (entry) editor_.selectSceneWithKey(entry->key, true);
}

void DScenesTimelineRow::selectAllInTimeline() {
    editor_.timelineSelectedTCVal = kTCValInvalid;
    editor_.timelineSelectedScenes.clear();
    const DSceneMap* map = Map();
    if (map && Timecoded(*map, 0)) {
        timelineSelectScene(map->entries[0].tcVal, kShiftFlag);
        const int last = map->lastSceneIdxWithTimecode;
        if (last > 0 && Timecoded(*map, last))
            timelineSelectScene(map->entries[static_cast<std::size_t>(last)].tcVal, kShiftFlag);
    }
    editor_.timelineScenesChanged = true;
    editor_.table().setTimelineSelectedRows(editor_.timelineSelectedRows());
}

bool DScenesTimelineRow::nextTimelineScene(bool forward) {
    const DSceneMap* map = Map();
    if (!map || !DSceneTimeIsValid(editor_.timelineSelectedTCVal)) return false;
    const DSceneMapEntry* at = editor_.engine().sceneMapEntryForTime(editor_.timelineSelectedTCVal);
    if (!at) return false;
    const std::int64_t i = at->mapIndex + (forward ? 1 : -1);
    if (i < 0 || i >= static_cast<std::int64_t>(editor_.scenes().count()) || !Timecoded(*map, static_cast<int>(i)))
        return false;
    selectCue(map->entries[static_cast<std::size_t>(i)].tcVal, TimelineParam{}, 0);
    return true;
}

// ---- Moves ----

void DScenesTimelineRow::nudgeSelectedCues(int frames) {
    if (frames == 0 || !Map()) return;
    const double rate = gFPS.frameCount > 0 ? gFPS.frameCount : 30;
    const double frame = gFPS.frameDuration > 0 ? gFPS.frameDuration : 1 / rate;
    const std::set<DSceneID> selection = editor_.timelineSelectedScenes;
    // Where each scene goes is worked out before any moves: a move rebuilds
    // the map.
    std::vector<std::pair<DSceneID, TCVal>> moves;
    for (DSceneID id : selection) {
        const DSceneMapEntry* e = editor_.engine().sceneMapEntryForUniqueID(id);
        if (!e || !DSceneTimeIsValid(e->tcVal)) {
            editor_.timelineSelectedTCVal = kTCValInvalid;
            return;
        }
        const double s = e->tcVal.tcDouble;
        const double whole = std::floor(s);
        double f = std::floor((s - whole + frame / 2) * rate) + frames;
        TCVal to = kTCValInvalid;
        for (int guard = 0; guard < 100000; ++guard) {
            const double t = whole + f * frame;
            if (t < 0 || t >= 86400) break;
            const TCVal candidate = TCValWithDoubleNearestFrame(t);
            const DSceneMapEntry* held = editor_.engine().sceneMapEntryForTime(candidate);
            if (!held || selection.count(held->uniqueID)) {
                to = candidate;
                break;
            }
            f += frames;
        }
        if (DSceneTimeIsValid(to)) moves.emplace_back(id, to);
    }
    const TCVal clicked = editor_.timelineSelectedTCVal;
    for (const auto& [id, to] : moves) {
        DScene* scene = editor_.sceneForKey(DScene::keyFromUniqueID(id));
        if (!scene) continue;
        const bool wasClicked = DSceneTimeIsValid(clicked) && scene->tcVal().tcInt == clicked.tcInt;
        editor_.setTCValForScene(to, scene, true, PlString());
        if (wasClicked) editor_.timelineSelectedTCVal = to;
    }
    const TCVal keep = editor_.timelineSelectedTCVal;
    editor_.cleanupMultiSelection();
    // The moved clicked scene keeps its mark.
    if (DSceneTimeIsValid(keep) && editor_.engine().sceneMapEntryForTime(keep)) editor_.timelineSelectedTCVal = keep;
}

TCVal DScenesTimelineRow::queryTimecode(TCVal time, DScene* target) {
    if (!DSceneTimeIsValid(time)) return kTCValInvalid;
    const DSceneMapEntry* held = editor_.engine().sceneMapEntryForTime(time);
    if (!held || (target && held->uniqueID == target->uniqueID())) return time;
    platform::PlAlertRequest alert;
    alert.style = platform::PlAlertStyle::Warning;
    alert.title = "Duplicate Timecode";
    alert.text = "A scene already exists at " + TCValToUserString(time).str() + ".";
    alert.buttons = {"Place After", "Duplicate", "Replace", "Cancel"};
    alert.escapeButton = 3;
    const int answer = platform::PlAlertService::shared().runModal(alert).button;
    switch (answer) {
    case 0: {
        if (held->maxTime != 0) return TCValWithDoubleNearestFrame(std::min(time.tcDouble + held->maxTime, 86399.0));
        const double frame = gFPS.frameDuration > 0 ? gFPS.frameDuration : 1 / 30.0;
        for (double t = time.tcDouble + frame; t < 86400; t += frame) {
            const TCVal candidate = TCValWithDoubleNearestFrame(t);
            const DSceneMapEntry* other = editor_.engine().sceneMapEntryForTime(candidate);
            if (!other || (target && other->uniqueID == target->uniqueID())) return candidate;
        }
        return TCValWithDouble(86399);
    }
    case 1:
        return time;
    case 2:
        if (DScene* existing = editor_.sceneForKey(held->key))
            EditSceneWithUndo(existing, [&] { existing->setTimecode(PlString()); });
        return time;
    default:
        return kTCValInvalid;
    }
}

// ---- Drags and drops ----

PlDictionary DScenesTimelineRow::dragDictionary(TCVal time) {
    const DSceneMapEntry* at = Map() ? editor_.engine().sceneMapEntryForTime(time) : nullptr;
    DScene* scene = at ? editor_.sceneForKey(at->key) : nullptr;
    if (!scene) return PlDictionary();
    const std::set<DSceneID>& selection = editor_.timelineSelectedScenes;
    if (selection.count(at->uniqueID) && selection.size() > 1) {
        PlArray entries = PlArray::mutableArray();
        for (DSceneID id : selection) {
            const DSceneMapEntry* e = editor_.engine().sceneMapEntryForUniqueID(id);
            if (!e || !DSceneTimeIsValid(e->tcVal)) continue;
            entries.addObject(PlDictionary::mutableDictionaryWith(
                {{"SceneUniqueID", PlNumber::numberWithLongLong(static_cast<long long>(e->uniqueID))},
                 {"VolatileSortIndex", PlNumber::numberWithLongLong(e->sortIndex)},
                 {"LeftTime", PlNumber::numberWithDouble(e->tcVal.tcDouble)},
                 {"RightTime", PlNumber::numberWithDouble(e->tcVal.tcDouble + e->duration)}}));
        }
        return PlDictionary::mutableDictionaryWith({{"PxDragDataType", PlNumber::numberWithInt(11)},
                                                    {"ArrayOfSceneDictionaries", entries},
                                                    {"PivotTime", PlNumber::numberWithDouble(at->tcVal.tcDouble)}});
    }
    return PlDictionary::mutableDictionaryWith(
        {{"PxDragDataType", PlNumber::numberWithInt(10)},
         {"SingleScene", PlDictionary::mutableDictionaryWithDictionary(scene->becomeShowData())},
         {"SceneUniqueID", PlNumber::numberWithLongLong(static_cast<long long>(scene->uniqueID()))}});
}

QImage DScenesTimelineRow::dragImage(TCVal time, double viewWidth, double* pointerOffset) {
    if (pointerOffset) *pointerOffset = 0;
    const DSceneMapEntry* at = Map() ? editor_.engine().sceneMapEntryForTime(time) : nullptr;
    if (!at || pixPerSecond_ <= 0) return {};
    const double p = pixPerSecond_;
    const double h = kRowHeight - 4;
    std::vector<const DSceneMapEntry*> group;
    const std::set<DSceneID>& selection = editor_.timelineSelectedScenes;
    if (selection.count(at->uniqueID) && selection.size() > 1) {
        for (DSceneID id : selection)
            if (const DSceneMapEntry* e = editor_.engine().sceneMapEntryForUniqueID(id))
                if (DSceneTimeIsValid(e->tcVal)) group.push_back(e);
    } else {
        group.push_back(at);
    }
    double first = kFar;
    double last = -kFar;
    for (const DSceneMapEntry* e : group) {
        first = std::min(first, e->tcVal.tcDouble);
        last = std::max(last, e->tcVal.tcDouble + (group.size() > 1 ? e->duration : e->maxTime));
    }
    double width = (last - first) * p + kMinBezelPixels;
    double originTime = first;
    double offset = (at->tcVal.tcDouble - first) * p;
    if (viewWidth > 0 && width > 2 * viewWidth) {
        width = 2 * viewWidth;
        offset = std::min(offset, viewWidth);
        originTime = at->tcVal.tcDouble - offset / p;
    }
    QImage image(static_cast<int>(std::ceil(std::max(width, kMinBezelPixels))), static_cast<int>(h),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const DSceneMapEntry* e : group) {
        const double x = std::floor((e->tcVal.tcDouble - originTime) * p);
        const double span = group.size() > 1 ? e->duration : e->maxTime;
        const QPainterPath bezel = BezelPath(x, 0, std::max(span * p, kMinBezelPixels), h);
        painter.fillPath(bezel, GL(GL_cueFillColour()));
        painter.setPen(QPen(GL(GL_cueStrokeColour()), 0.5));
        painter.drawPath(bezel);
    }
    if (pointerOffset) *pointerOffset = offset;
    return image;
}

void DScenesTimelineRow::dragFromTimeline(TCVal time, TimelineParam, QPointF, QMouseEvent*, QWidget* view) {
    const PlDictionary drag = dragDictionary(time);
    if (drag.isNil() || !view) return;
    double offset = 0;
    const QImage image = dragImage(time, view->width(), &offset);
    if (image.isNull()) return;
    const PlData payload = PxCueDragData::encode(drag);
    if (payload.isNil()) return;
    auto* mime = new QMimeData;
    mime->setData(QString("application/x-") + kPxOConsoleCueDataType,
                  QByteArray(reinterpret_cast<const char*>(payload.bytes()), static_cast<qsizetype>(payload.length())));
    auto* qdrag = new QDrag(view);
    qdrag->setMimeData(mime);
    qdrag->setPixmap(QPixmap::fromImage(image));
    qdrag->setHotSpot(QPoint(static_cast<int>(offset), image.height() / 2));
    const DSceneMapEntry* at = editor_.engine().sceneMapEntryForTime(time);
    editor_.draggingFromTimelineUniqueID = at ? at->uniqueID : kNoSceneID;
    QPointer<QWidget> guard(view);
    qdrag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    editor_.draggingFromTimelineUniqueID = kNoSceneID;
    if (guard) guard->update();
}

void DScenesTimelineRow::dropInTimeline(const PlDictionary& drag, TCVal time) {
    if (drag.isNil() || !DSceneTimeIsValid(time)) return;
    const int kind = drag.objectForKey("PxDragDataType").intValue();
    if (kind == 11) {
        const PlObject pivotValue = drag.objectForKey("PivotTime");
        const double pivot = pivotValue.isNil() ? kTCValInvalidSeconds : pivotValue.doubleValue();
        if (!(pivot >= 0 && pivot < 86400)) return;
        const double shift = time.tcDouble - pivot;
        const PlArray entries = drag.objectForKey("ArrayOfSceneDictionaries").asArray();
        // Targets first: each move rebuilds the map the times are read from.
        std::vector<std::pair<PlString, TCVal>> moves;
        for (std::size_t i = 0; i < entries.count(); ++i) {
            const PlString key = SceneKeyOf(entries.objectAtIndex(i).asDictionary());
            DScene* scene = key.isNil() ? nullptr : editor_.sceneForKey(key);
            if (!scene || !DSceneTimeIsValid(scene->tcVal())) continue;
            const double to = scene->tcVal().tcDouble + shift;
            if (to >= 0 && to < 86400) moves.emplace_back(key, TCValWithDoubleNearestFrame(to));
        }
        for (const auto& [key, to] : moves)
            if (DScene* scene = editor_.sceneForKey(key)) editor_.setTCValForScene(to, scene, true, PlString());
        return;
    }
    if (kind == 10) {
        PlString key = SceneKeyOf(drag);
        if (key.isNil()) {
            const PlDictionary single = drag.objectForKey("SingleScene").asDictionary();
            if (!single.isNil()) key = SceneKeyOf(PlDictionary::mutableDictionaryWith({{"SceneUniqueID", single.objectForKey("uniqueID")}}));
        }
        if (DScene* scene = key.isNil() ? nullptr : editor_.sceneForKey(key))
            editor_.setTCValForScene(time, scene, true, PlString());
    }
}

// ---- Keys and menus ----

bool DScenesTimelineRow::handleTimelineDeleteKeyEvent(QKeyEvent* event) {
    if (!DSceneTimeIsValid(editor_.timelineSelectedTCVal)) {
        StatusText(QStringLiteral("No Timeline Selection.  (Timeline Has Mouse Focus.) Cannot delete."), Qt::yellow);
        return true;
    }
    const Qt::KeyboardModifiers m = event ? event->modifiers() : Qt::NoModifier;
    int code;
    if (m & Qt::ControlModifier)
        code = DScenesListOperations::kRemoveFromTimeline;
    else if (m & Qt::AltModifier)
        code = DScenesListOperations::kRemovePreview;
    else if (m & Qt::ShiftModifier)
        code = DScenesListOperations::kDelete;
    else
        code = DScenesListOperations(editor_, editor_.host()).showSceneDeleteAlert(nullptr, true);
    if (code == DScenesListOperations::kCancel) return true;
    const std::set<DSceneID> selection = editor_.timelineSelectedScenes;
    for (DSceneID id : selection) {
        DScene* scene = editor_.sceneForKey(DScene::keyFromUniqueID(id));
        if (!scene) continue;
        platform::PlRef<DScene> keep(scene);
        if (code == DScenesListOperations::kDelete)
            editor_.performDeleteScene(scene);
        else if (code == DScenesListOperations::kRemoveFromTimeline)
            EditSceneWithUndo(scene, [&] { scene->setTimecode(PlString()); });
        else
            EditSceneWithUndo(scene, [&] { scene->setImageData(PlData()); });
    }
    editor_.table().reloadData();
    return true;
}

bool DScenesTimelineRow::handleKeyDownEvent(QKeyEvent* event) {
    if (!event || !(event->modifiers() & Qt::ControlModifier)) return false;
    const TCVal clicked = editor_.timelineSelectedTCVal;
    if (event->key() == Qt::Key_I && DSceneTimeIsValid(clicked)) {
        inspectCue(clicked);
        return true;
    }
    if (event->key() == Qt::Key_G) {
        const DSceneMapEntry* e = DSceneTimeIsValid(clicked) ? editor_.engine().sceneMapEntryForTime(clicked) : nullptr;
        if (!e) return false;
        TCVal to = e->tcVal;
        if ((event->modifiers() & Qt::ShiftModifier) && e->maxTime != 0)
            to = TCValWithDouble(std::min(e->tcVal.tcDouble + e->maxTime, 86399.0));
        PlDictionary info = PlDictionary::mutableDictionaryWith(
            {{"NotificationType", PlNumber::numberWithInt(7)}, {"Time", PlNumber::numberWithLongLong(to.tcInt)}});
        platform::PlNotificationCenter::defaultCenter().postNotificationName(kConsoleNotification, PlObject(), info);
        return true;
    }
    return false;
}

DScene* DScenesTimelineRow::targetScene(DScene* rightClicked, bool tableHasFocus) {
    if (rightClicked) return rightClicked;
    DScene* tableScene = editor_.firstAndOnlySelectedSceneInTable();
    if (tableHasFocus) return tableScene;
    if (DSceneTimeIsValid(editor_.timelineSelectedTCVal))
        if (const DSceneMapEntry* e = editor_.engine().sceneMapEntryForTime(editor_.timelineSelectedTCVal))
            if (DScene* scene = editor_.sceneForKey(e->key)) return scene;
    return tableScene;
}

QMenu* DScenesTimelineRow::menuForEvent(QMouseEvent* event) {
    // The scene under the pointer is the menu's; one of a selected group
    // keeps the group.
    if (event && services_.toTimeArea) {
        const TCVal at = cueAtPoint(services_.toTimeArea(event->position()), nullptr);
        if (const DSceneMapEntry* hit = TCValIsValid(at) ? editor_.engine().sceneMapEntryForTime(at) : nullptr) {
            if (editor_.timelineSelectedScenes.count(hit->uniqueID))
                editor_.timelineSelectedTCVal = hit->tcVal;
            else
                timelineSelectScene(hit->tcVal, 0);
        }
    }
    const DSceneMapEntry* e = DSceneTimeIsValid(editor_.timelineSelectedTCVal)
                                  ? editor_.engine().sceneMapEntryForTime(editor_.timelineSelectedTCVal)
                                  : nullptr;
    DScene* scene = e ? editor_.sceneForKey(e->key) : nullptr;
    return sMenuHook ? sMenuHook(scene) : nullptr;
}

void DScenesTimelineRow::menuAction(int tag) {
    if (sActionHook) sActionHook(tag);
}
