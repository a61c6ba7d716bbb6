#include "scenes/window/DScenesTimelineRow.h"

#include "scenes/DScene.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QColor GL(const float* c, double alpha = -1) {
    return QColor::fromRgbF(c[0], c[1], c[2], alpha < 0 ? c[3] : alpha);
}

// The selection stroke colour at 30 percent.
const QColor kSelection = QColor::fromRgbF(1.0, 0.5696, 0.0126, 0.3);

} // namespace

float DScenesTimelineRow::drawOpenGL(QPainter& painter, const QRectF& rect, TCVal fromTime, double pixPerSecond,
                                     TCVal) {
    setScale(fromTime, pixPerSecond);
    const QRectF row(rect.x(), rect.y(), rect.width(), kRowHeight);
    DkThemePexa* theme = DkThemePexa::instance();
    painter.fillRect(row, ui::ToQColor(theme->alternatingRowColor(false)));
    const DSceneMap* map = editor_.engine().sceneMap();
    if (!map || pixPerSecond <= 0) return kRowHeight;
    const double h = kRowHeight - 4;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i <= map->lastSceneIdxWithTimecode && i < map->count(); ++i) {
        const DSceneMapEntry& e = map->entries[static_cast<std::size_t>(i)];
        if (!DSceneTimeIsValid(e.tcVal)) break;
        const double x = std::floor(xAt(e.tcVal.tcDouble));
        const double w = std::max(e.duration * pixPerSecond, 20.0);
        if (x > rect.width() || x + w < 0) continue;
        const double alpha = e.translucent ? 0.2 : 1.0;
        // The bezel: a box with a spike at its top-left corner marking the start.
        QPainterPath bezel;
        bezel.addRoundedRect(QRectF(row.x() + x, row.y() + 8, w, h - 6), 4, 4);
        bezel.moveTo(row.x() + x, row.y() + 2);
        bezel.lineTo(row.x() + x + 4, row.y() + 8);
        bezel.lineTo(row.x() + x, row.y() + 8);
        painter.setOpacity(alpha);
        painter.fillPath(bezel, GL(GL_cueFillColour()));
        painter.setPen(QPen(GL(GL_cueStrokeColour()), 0.5));
        painter.drawPath(bezel);
        if (editor_.timelineSelectedScenes.count(e.uniqueID))
            painter.fillRect(QRectF(row.x() + x, row.y(), std::max(e.duration, kMinBezelPixels / pixPerSecond) * pixPerSecond,
                                    kRowHeight),
                             kSelection);
        if (e.hasName) {
            if (DScene* scene = editor_.sceneForKey(e.key)) {
                painter.setPen(QColor(30, 30, 30));
                painter.drawText(QRectF(row.x() + x + 4, row.y() + 10, std::max(w - 6, 10.0), h - 10),
                                 Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(scene->name().str()));
            }
        }
        painter.setOpacity(1);
    }
    painter.restore();
    return kRowHeight;
}

TimelineNearestCue DScenesTimelineRow::timeOfNearestCue(QPointF point, bool includeDuration) {
    TimelineNearestCue nearest;
    nearest.time = kTCValInvalid;
    const DSceneMap* map = editor_.engine().sceneMap();
    if (!map) return nearest;
    const double m = timeAt(point.x());
    double best = 1e18;
    for (int i = 0; i <= map->lastSceneIdxWithTimecode && i < map->count(); ++i) {
        const DSceneMapEntry& e = map->entries[static_cast<std::size_t>(i)];
        if (!DSceneTimeIsValid(e.tcVal)) break;
        const double s = e.tcVal.tcDouble;
        if (includeDuration) {
            const double w = std::max(e.duration, pixPerSecond_ > 0 ? kMinBezelPixels / pixPerSecond_ : 0);
            if (s <= m && m <= s + w) nearest = {static_cast<float>(xAt(s)), e.tcVal};
            continue;
        }
        if (std::fabs(s - m) < best) {
            best = std::fabs(s - m);
            nearest = {static_cast<float>(xAt(s)), e.tcVal};
        }
    }
    return nearest;
}

TCVal DScenesTimelineRow::cueAtPoint(QPointF point, TimelineParam* param) {
    if (param) *param = TimelineParam{};
    const DSceneMap* map = editor_.engine().sceneMap();
    if (!map || pixPerSecond_ <= 0) return kTCValInvalid;
    // A scene is hit from a pixel left of its start to the end of its drawn
    // bezel and label, and up to 9 pixels before it starts.
    const double t0 = timeAt(point.x() - 1);
    const double t1 = timeAt(point.x() + 9);
    const double minBez = kMinBezelPixels / pixPerSecond_;
    const DSceneMapEntry* hit = nullptr;
    double best = 1e18;
    for (int i = 0; i <= map->lastSceneIdxWithTimecode && i < map->count(); ++i) {
        const DSceneMapEntry& e = map->entries[static_cast<std::size_t>(i)];
        if (!DSceneTimeIsValid(e.tcVal)) break;
        const double s = e.tcVal.tcDouble;
        if (s > t1 || s + std::max({e.maxTime, e.duration, minBez}) < t0) continue;
        const double d = std::fabs(s - timeAt(point.x()));
        if (d < best) {
            best = d;
            hit = &e;
        }
    }
    return hit ? hit->tcVal : kTCValInvalid;
}

void DScenesTimelineRow::selectCue(TCVal time, TimelineParam, uint32_t flags) {
    const DSceneMap* map = editor_.engine().sceneMap();
    const DSceneMapEntry* entry = map && TCValIsValid(time) ? editor_.engine().sceneMapEntryForTime(time) : nullptr;
    if (!entry) {
        if (!(flags & kToggleFlag)) editor_.timelineSelectedScenes.clear();
        editor_.timelineSelectedTCVal = kTCValInvalid;
        return;
    }
    if (flags & kToggleFlag) {
        if (!editor_.timelineSelectedScenes.erase(entry->uniqueID)) editor_.timelineSelectedScenes.insert(entry->uniqueID);
    } else {
        editor_.timelineSelectedScenes = {entry->uniqueID};
    }
    editor_.timelineSelectedTCVal = entry->tcVal;
    editor_.timelineScenesChanged = true;
}

void DScenesTimelineRow::inspectCue(TCVal) {
    const DSceneMap* map = editor_.engine().sceneMap();
    const DSceneMapEntry* entry = map ? editor_.engine().sceneMapEntryForTime(editor_.timelineSelectedTCVal) : nullptr;
    if (entry) editor_.selectSceneWithKey(entry->key, true);
}

void DScenesTimelineRow::selectAllInTimeline() {
    const DSceneMap* map = editor_.engine().sceneMap();
    if (!map) return;
    editor_.timelineSelectedScenes.clear();
    for (int i = 0; i <= map->lastSceneIdxWithTimecode && i < map->count(); ++i)
        editor_.timelineSelectedScenes.insert(map->entries[static_cast<std::size_t>(i)].uniqueID);
    editor_.timelineScenesChanged = true;
}

void DScenesTimelineRow::nudgeSelectedCues(int frames) {
    const DSceneMap* map = editor_.engine().sceneMap();
    if (!map || frames == 0) return;
    const double rate = gFPS.frameCount > 0 ? gFPS.frameCount : 30;
    std::vector<std::pair<DScene*, double>> moves;
    for (DSceneID id : editor_.timelineSelectedScenes) {
        const DSceneMapEntry* e = editor_.engine().sceneMapEntryForUniqueID(id);
        DScene* scene = e ? editor_.sceneForKey(e->key) : nullptr;
        if (scene && DSceneTimeIsValid(e->tcVal)) moves.emplace_back(scene, e->tcVal.tcDouble + frames / rate);
    }
    // The map is rebuilt by each move: the targets were taken first.
    for (const auto& [scene, seconds] : moves)
        editor_.setTCValForScene(TCValWithDoubleNearestFrame(std::max(0.0, seconds)), scene, true, platform::PlString());
}
