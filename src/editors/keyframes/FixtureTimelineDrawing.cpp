// The keyframe rows' drawing: the twelve keyframe images made once, the
// separator lines and unselected keyframes of an expanded block kept as one
// list of marks in pixels of the day at the cached scale (rebuilt only when
// the cues, the rows or the scale change, replayed for the visible stretch
// only), and the selected keyframes drawn every time over them.

#include "editors/keyframes/FixtureTimeline.h"

#include "fixtures/CueValueController.h"
#include "fixtures/CueValueGroup.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/UnpackedCue.h"
#include "platform/foundation/PlLog.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <string>

using platform::PlDictionary;

namespace {

constexpr int kDisplayCacheMode = kUnpackDisplayCache | kUnpackHonourRamp; // 0x1200

struct KeyImages {
    std::array<std::array<QImage, 3>, 4> images;
};

QColor ImageColour(int colour) {
    switch (colour) {
    case 1: return ui::ToQColor(PexaHelmarColorCategory::timelineSelectionColor());
    case 2: return ui::ToQColor(PexaHelmarColorCategory::dimTextColor());
    default: return Qt::white;
    }
}

QImage MakeKeyImage(int shape, int colour) {
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, shape != 0);
    const QColor full = ImageColour(colour);
    // At half strength a closed group's dim mark melted into the dark rows
    // (about 2.3:1); this fill keeps every mark at 3:1 or more on either
    // row colour, its outline still the brighter edge.
    QColor fill = full;
    fill.setAlphaF(0.8f);
    const QRectF box(1, 1, 9, 9);
    QPainterPath path;
    double width = 1;
    switch (shape) {
    case 0: path.addRect(box); break;
    case 1:
        path.moveTo(box.left() + 4.5, box.top());
        path.lineTo(box.left() + 9, box.top() + 4.5);
        path.lineTo(box.left() + 4.5, box.top() + 9);
        path.lineTo(box.left(), box.top() + 4.5);
        path.closeSubpath();
        width = 1.25;
        break;
    case 2:
        path.addEllipse(box);
        width = 1.5;
        break;
    default:
        path.addEllipse(box.adjusted(0.5, 1.5, -0.5, -1.5));
        width = 0.8;
        break;
    }
    p.fillPath(path, fill);
    if (shape == 0) {
        p.setPen(QPen(full, 1));
        p.drawRect(QRectF(1.5, 1.5, 8, 8));
    } else {
        p.setPen(QPen(full, width));
        p.drawPath(path);
    }
    return image;
}

const KeyImages& Images() {
    static const KeyImages images = [] {
        KeyImages k;
        for (int s = 0; s < 4; ++s)
            for (int c = 0; c < 3; ++c) k.images[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)] = MakeKeyImage(s, c);
        return k;
    }();
    return images;
}

QColor RowUnderlineColour() {
    QColor c = ui::ToQColor(DkThemePexa::instance()->rowOutlineColor());
    c.setAlphaF(0.3f);
    return c;
}

} // namespace

const QImage* FixtureTimeline::keyImage(int shape, int colour) {
    if (shape < 0 || shape > 3 || colour < 0 || colour > 2) return nullptr;
    return &Images().images[static_cast<std::size_t>(shape)][static_cast<std::size_t>(colour)];
}

// The shape of a keyframe on a parameter row, after the fixture cached its
// records for drawing (once per position; `cached` says which were done).
int FixtureTimeline::shapeForKeyframe(DParamInfo* node, int position, std::vector<uint8_t>& cached) {
    if (node->isGroup()) return 3;
    if (position >= 0 && static_cast<std::size_t>(position) < cached.size() && !cached[static_cast<std::size_t>(position)]) {
        fixtureCell_->cacheKeyframe(position, kDisplayCacheMode, false);
        cached[static_cast<std::size_t>(position)] = 1;
    }
    auto* parameter = static_cast<CueValueController*>(node);
    const UnpackedCue* draw = parameter->getCurrDrawKeyframe();
    if (!draw) return 0;
    if (draw->hasNext && !draw->nextCached) fixtureCell_->cacheKeyframe(draw->nextCueIndex, kDisplayCacheMode, true);
    if (!draw->rampToNext) return 0;
    return draw->timing.curve != 0 ? 2 : 1;
}

void FixtureTimeline::rebuildCache(double s) {
    prevPixPerSecond_ = s;
    ++cacheBuilds_;
    cache_.clear();
    if (!fixtureCell_ || visibleParams_.empty()) return;
    const int count = fixtureCell_->numCues();
    std::vector<uint8_t> cached(static_cast<std::size_t>(std::max(count, 0)), 0);
    const cue_index_rec* index = fixtureCell_->cue_index();
    for (int p = 0; p < count; ++p) {
        const double x = static_cast<float>(index[p].time.tcDouble * s);
        for (std::size_t i = 0; i < visibleParams_.size(); ++i) {
            DParamInfo* node = visibleParams_[i];
            if (!node->isInCue(index[p])) continue;
            const QImage* image = node->isGroup() ? keyImage(3, 2) : keyImage(shapeForKeyframe(node, p, cached), 0);
            if (image) cache_.push_back({x, static_cast<int>(i), image});
        }
    }
    // Times ascend with the index, so the marks are in x order already.
    logMarks(s);
}

void FixtureTimeline::logMarks(double s) const {
    // What the rows show after each rebuild, by time and row: a script that
    // checks the timeline against what was typed elsewhere reads it here.
    std::string marks;
    double lastX = -1;
    for (const CachedKey& k : cache_) {
        if (k.x != lastX || marks.empty()) {
            if (!marks.empty()) marks += "; ";
            marks += platform::PlFormat("%.3f s on rows %d", s > 0 ? k.x / s : 0.0, k.row);
            lastX = k.x;
        } else {
            marks += "," + std::to_string(k.row);
        }
    }
    platform::PlLog(platform::PlLogLevel::Debug,
                    platform::PlFormat("keyframe marks of '%s' drawn: %s",
                                       fixtureCell_ ? fixtureCell_->fixtureName().UTF8String() : "", marks.c_str()));
}

void FixtureTimeline::drawKeyframe(QPainter& painter, const QImage* image, int row, double x) const {
    if (!image) return;
    const int h = static_cast<int>(kCellHeight);
    const int y0 = static_cast<int>((h / 2) + row * h - 0.5 * image->height());
    const int y1 = static_cast<int>(y0 + image->height());
    const int w = static_cast<int>(0.5 * image->width());
    const int xl = static_cast<int>(x + 1 - w);
    const int xr = static_cast<int>(x + 1 + w);
    // The marks are drawn at their own size: no scaling on the way.
    if (xr - xl == image->width() && y1 - y0 == image->height())
        painter.drawImage(QPoint(xl, y0), *image);
    else
        painter.drawImage(QRect(xl, y0, xr - xl, y1 - y0), *image);
}

bool FixtureTimeline::drawnSelectionDiffers() const {
    // Asked of every row on every paint: the lists are compared only after
    // an edit since the last drawing.
    if (selectionEdits_ == drawn_.selectionEdits) return false;
    const std::size_t n = selectedCues_.isNil() ? 0 : selectedCues_.count();
    if (n != drawn_.selection.size()) return true;
    for (std::size_t i = 0; i < n; ++i)
        if (!selectedCues_[i].isEqual(drawn_.selection[i])) return true;
    return false;
}

bool FixtureTimeline::timeAreaChanged() {
    if (!drawn_.valid || cuesChanged_ || expansionChanged_) return true;
    if (drawn_.height != currHeight_ || drawn_.shown != isShown_ || drawn_.expanded != isExpanded_ ||
        drawn_.colour != alternatingRowColor_.rgba() || drawn_.rows != visibleParams_.size())
        return true;
    return drawnSelectionDiffers();
}

float FixtureTimeline::standingHeight() const {
    // As drawOpenGL answers it.
    return currHeight_ == 0 || !isShown_ ? 0 : currHeight_;
}

float FixtureTimeline::drawOpenGL(QPainter& painter, const QRectF& r, TCVal fromTime, double s, TCVal) {
    drawn_.valid = true;
    drawn_.height = currHeight_;
    drawn_.shown = isShown_;
    drawn_.expanded = isExpanded_;
    drawn_.colour = alternatingRowColor_.rgba();
    drawn_.rows = visibleParams_.size();
    // Every row is drawn again under the playhead's strip on each frame:
    // the selection is copied only when it is another.
    if (drawnSelectionDiffers())
        drawn_.selection = selectedCues_.isNil() ? std::vector<platform::PlObject>() : selectedCues_.objects();
    drawn_.selectionEdits = selectionEdits_;
    if (r.height() == 0 || currHeight_ == 0 || !isShown_) {
        // Nothing of a hidden block is on the rows, so its change is drawn:
        // left set, its band would be repainted on every display tick while
        // it stays hidden. Its marks are made again when it shows.
        if (cuesChanged_ || expansionChanged_) prevPixPerSecond_ = -1;
        cuesChanged_ = false;
        expansionChanged_ = false;
        return 0;
    }
    painter.save();
    painter.translate(r.left(), r.top());
    // A playhead strip's repaint clips the painter to its few columns: the
    // row's band, lines and marks are drawn there only.
    double clipLeft = 0, clipRight = r.width();
    if (painter.hasClipping()) {
        const QRectF clip = painter.clipBoundingRect();
        clipLeft = std::max(clipLeft, std::floor(clip.left()) - 1);
        clipRight = std::min(clipRight, std::ceil(clip.right()) + 1);
        if (clipRight <= clipLeft) clipRight = clipLeft;
    }
    painter.fillRect(QRectF(clipLeft, 0, clipRight - clipLeft, currHeight_), alternatingRowColor_);
    const double shift = std::trunc(-fromTime.tcDouble * s) + 1;
    painter.translate(shift, 0);
    // The stretch drawn in pixels of the day, one keyframe's width beyond
    // either edge of what is in view and repainted.
    const double visibleLeft = -shift + clipLeft - 8, visibleRight = -shift + clipRight + 8;
    const QColor underline = RowUnderlineColour();
    // A hairline separator under each row, as a one-pixel band.
    auto line = [&](double y) { painter.fillRect(QRectF(visibleLeft, y - 1, visibleRight - visibleLeft, 1), underline); };
    if (isExpanded_) {
        if (cuesChanged_ || expansionChanged_ || prevPixPerSecond_ != s) rebuildCache(s);
        const std::size_t n = visibleParams_.size();
        for (std::size_t k = 1; k <= n + 1; ++k) line(static_cast<double>(k) * kCellHeight);
        auto first = std::lower_bound(cache_.begin(), cache_.end(), visibleLeft,
                                      [](const CachedKey& k, double x) { return k.x < x; });
        for (auto it = first; it != cache_.end() && it->x <= visibleRight; ++it) drawKeyframe(painter, it->image, it->row, it->x);
    } else {
        line(kCellHeight);
    }
    // A closed block has drawn its change too: left set, its band would be
    // drawn again on every display tick. Opening it sets the mark again, so
    // the marks are rebuilt before they are first drawn.
    expansionChanged_ = false;
    if (!drawn_.selection.empty() && fixtureCell_) {
        std::vector<uint8_t> cached(static_cast<std::size_t>(std::max(fixtureCell_->numCues(), 0)), 0);
        for (const platform::PlObject& o : drawn_.selection) {
            const PlDictionary e = o.asDictionary();
            const int flatID = e.intForKey("CueParameter");
            const TCVal t = keyToTCval(e.stringForKey("CueNumber"));
            const int p = fixtureCell_->cueIndexForTime(t);
            if (p < 0 || flatID == 0) continue;
            // Range-checked: a fixture with child fixtures has no list, and
            // an entry may outlive a rebuilt list.
            DParamInfo* node = getFlatParamAtIndex(flatID - 1);
            if (!node) continue;
            // A row that is not shown (hidden, inside a closed group, or
            // below the top row of a collapsed block) has no place to draw
            // on: its offset of -1 would put it on the top row, and a
            // collapsed block's lower rows lie over the next block.
            const int offset = rowOffsets_[static_cast<std::size_t>(flatID - 1)];
            if (offset < 0 || (!isExpanded_ && offset >= static_cast<int>(kCellHeight))) continue;
            const double x = fixtureCell_->cue_index()[p].time.tcDouble * s;
            if (x < visibleLeft || x > visibleRight) continue;
            const int shape = shapeForKeyframe(node, p, cached);
            drawKeyframe(painter, keyImage(shape, 1), offset / static_cast<int>(kCellHeight), x);
        }
    }
    cuesChanged_ = false;
    painter.restore();
    return currHeight_;
}
