#include "ui/pseudo/DirtyRectHelper.h"

#include "foundation/OvLog.h"
#include "ui/windows/DkThemePexaWindow.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <exception>

uint64_t sDrawPhase = kDrawPhaseIdle;
int32_t sVisRectIncrement = 1;
float gDrawDirtyPixels = 0;
uint64_t gDrawPseudo = 0;
uint64_t gDrawOtherOnscreen = 0;

namespace {

float Area(const QRect& r) {
    return r.isEmpty() ? 0.0f : float(r.width()) * float(r.height());
}

bool HiddenOrHasHiddenAncestor(const QWidget* w) {
    return !w->isVisibleTo(w->window()) || w->isHidden();
}

} // namespace

// ---- The dirty region -------------------------------------------------------------

bool DirtyRectHelper::setNeedsDisplay(bool flag, DirtyRectProtocol* owner) {
    dirtyShape_.reset();
    if (!flag) return false;
    needFullRedraw_ = true;
    if (!addViewNeedingDisplay(owner)) return false;
    setSubviewsNeedDisplayInRect(owner->dirtyRectWidget()->rect(), owner);
    return true;
}

bool DirtyRectHelper::setNeedsDisplayInRect(const QRect& rect, DirtyRectProtocol* owner) {
    addViewNeedingDisplay(owner);
    setSubviewsNeedDisplayInRect(rect, owner);
    // While a pass has started and the owner has not set up its clip yet,
    // the widget must mark the rect as well so that the pass under way draws it.
    const bool answer = !(drawPhase_ == kDrawPhaseIdle && owner && beforeSetupClippingPath_);
    if (needFullRedraw_) return answer;
    mergeDirty(rect);
    return answer;
}

void DirtyRectHelper::mergeDirty(const QRect& rect) {
    if (rect.isEmpty()) return;
    if (dirtyShape_)
        *dirtyShape_ += rect;
    else
        dirtyShape_ = QRegion(rect);
}

bool DirtyRectHelper::addViewNeedingDisplay(DirtyRectProtocol* owner) {
    if (!owner) return false;
    QWidget* view = owner->dirtyRectWidget();
    auto* window = dynamic_cast<DkThemePexaWindow*>(view->window());
    if (!window || window == view || beforeSetupClippingPath_) return false;
    window->addViewNeedingDisplay(view);
    return true;
}

void DirtyRectHelper::setSubviewsNeedDisplayInRect(const QRect& rect, DirtyRectProtocol* owner) {
    QWidget* view = owner->dirtyRectWidget();
    for (QObject* o : view->children()) {
        auto* sub = qobject_cast<QWidget*>(o);
        if (!sub || sub->isWindow() || HiddenOrHasHiddenAncestor(sub)) continue;
        const QRect f = sub->geometry();
        const QRect part = rect & f;
        if (!part.isEmpty()) sub->update(part.translated(-f.topLeft()));
    }
}

void DirtyRectHelper::addDirtyRects(const QRect* rects, int32_t count, const QPoint& offset,
                                    DirtyRectProtocol* owner) {
    if (!needFullRedraw_) {
        for (int32_t i = 0; i < count; ++i) setNeedsDisplayInRect(rects[i].translated(offset), owner);
        return;
    }
    if (addViewNeedingDisplay(owner)) setSubviewsNeedDisplayInRect(owner->dirtyRectWidget()->rect(), owner);
}

// ---- Drawing the owner ---------------------------------------------------------------

bool DirtyRectHelper::drawDirtyRects(DirtyRectProtocol* owner) {
    const uint64_t start = getMicroS();
    cacheVisRectPhase_ = 0;
    visibleRectCached_ = false;
    drawPhase_ = kDrawPhaseIdle;
    sDrawPhase = kDrawPhaseIdle;
    ++sVisRectIncrement;
    const float pixelsBefore = gDrawDirtyPixels;
    QWidget* view = owner->dirtyRectWidget();
    try {
        viewDidDraw_ = false;
        beforeSetupClippingPath_ = true;
        if (view->isVisible() && view->updatesEnabled()) {
            drawPhase_ = sDrawPhase = kDrawPhaseWillDraw;
            ++sVisRectIncrement;
            owner->viewWillDrawCore();
            ++sVisRectIncrement;
            const QRect v = visibleRect(owner);
            if (v.width() > 0) {
                // Only what is dirty (or everything visible for a full
                // redraw) goes to the widget's repaint, which calls the
                // owner's drawing at once.
                QRegion target =
                    needFullRedraw_ ? QRegion(v) : (dirtyShape_ ? (*dirtyShape_ & v) : QRegion());
                if (!target.isEmpty()) {
                    drawPhase_ = sDrawPhase = needFullRedraw_ ? kDrawPhaseFull : kDrawPhasePartial;
                    ++sVisRectIncrement;
                    view->repaint(target);
                    if (gDrawDirtyPixels == pixelsBefore) gDrawDirtyPixels += Area(v);
                    ++sVisRectIncrement;
                }
                needFullRedraw_ = false;
            }
        } else {
            beforeSetupClippingPath_ = false;
            addViewNeedingDisplay(owner);
        }
    } catch (const std::exception&) {
        // A failed drawing leaves the flags as after a normal pass.
    }
    beforeSetupClippingPath_ = false;
    viewDidDraw_ = false;
    cacheVisRectPhase_ = 0;
    visibleRectCached_ = false;
    drawPhase_ = kDrawPhaseIdle;
    sDrawPhase = kDrawPhaseIdle;
    ++sVisRectIncrement;
    (owner->isPseudoRoot() ? gDrawPseudo : gDrawOtherOnscreen) += getMicroS() - start;
    return needFullRedraw_;
}

QRect DirtyRectHelper::setupClippingPath(const std::vector<QRect>** rects, int64_t* count,
                                         DirtyRectProtocol* owner, QPainter* painter,
                                         const QRegion& beingDrawn) {
    viewDidDraw_ = true;
    beforeSetupClippingPath_ = false;
    if (sDrawPhase != kDrawPhaseIdle) drawPhase_ = sDrawPhase = kDrawPhaseClipSetUp;
    ++sVisRectIncrement;
    rectsToDraw_.clear();
    bool addBeingDrawn = true;
    if (drawPhase_ == kDrawPhasePartial) {
        if (!dirtyShape_) {
            if (rects) *rects = &rectsToDraw_;
            if (count) *count = 0;
            return QRect();
        }
        addBeingDrawn = false;
    }
    // What the widget system is repainting is dirty too (an exposure or a
    // resize reaches the owner without the helper); it is merged without
    // queueing the owner again, since it is being drawn right now.
    if (addBeingDrawn && !needFullRedraw_ && !beingDrawn.isEmpty()) {
        // In one union: rectangle by rectangle costs a region operation each.
        if (dirtyShape_)
            *dirtyShape_ += beingDrawn;
        else
            dirtyShape_ = beingDrawn;
    }
    createDrawableFromDirty(owner, true);
    // A paint of the widget system's own over all that is visible (the only
    // kind a view in a plain window gets) carries a full redraw out: the
    // paints after it draw only what they cover, not every control again.
    if (needFullRedraw_ && drawPhase_ == kDrawPhaseIdle && beingDrawn.contains(visibleRect(owner)))
        needFullRedraw_ = false;
    for (const QRect& r : drawableShape_) {
        addRectToDraw(r);
        gDrawDirtyPixels += Area(r);
    }
    if (rects) *rects = &rectsToDraw_;
    if (count) *count = int64_t(rectsToDraw_.size());
    // Another painter is another paint: nothing saved on the last one is
    // restored on it.
    if (painter != clipPainter_) savedClips_ = 0;
    if (painter && !owner->wantsDefaultClipping()) {
        painter->save();
        clipPainter_ = painter;
        ++savedClips_;
        if (!rectsToDraw_.empty()) painter->setClipRegion(drawableShape_, Qt::IntersectClip);
    }
    return dirtyBigRect_;
}

void DirtyRectHelper::createDrawableFromDirty(DirtyRectProtocol* owner, bool maskOpaqueSubviews) {
    dirtyBigRect_ = QRect();
    const QRect v = visibleRect(owner);
    visShape_ = QRegion(v);
    drawableShape_ = visShape_;
    QWidget* view = owner->dirtyRectWidget();
    std::vector<QWidget*> subviews;
    for (QObject* o : view->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) subviews.push_back(w);
    if (maskOpaqueSubviews && !subviews.empty()) {
        opaqueShape_ = QRegion();
        for (QWidget* w : subviews)
            if (w->testAttribute(Qt::WA_OpaquePaintEvent) && !w->isHidden())
                opaqueShape_ += w->geometry() & v;
        // The covered parts are inside the visible region, so the exclusive
        // or takes them away.
        drawableShape_ ^= opaqueShape_;
    }
    if (needFullRedraw_) dirtyShape_ = QRegion(view->rect());
    if (dirtyShape_) {
        drawableShape_ &= *dirtyShape_;
    } else {
        for (QWidget* w : subviews)
            if (!w->testAttribute(Qt::WA_OpaquePaintEvent) && !w->isHidden()) w->update();
    }
    dirtyBigRect_ = drawableShape_.boundingRect();
}

void DirtyRectHelper::resetClippingPath(DirtyRectProtocol*, QPainter* painter) {
    if (dirtyShape_ && !drawableShape_.isEmpty()) {
        *dirtyShape_ ^= (drawableShape_ & *dirtyShape_);
        if (dirtyShape_->isEmpty()) dirtyShape_.reset();
    }
    rectsToDraw_.clear();
    if (painter && painter == clipPainter_ && savedClips_ > 0) {
        painter->restore();
        --savedClips_;
    }
}

QRect DirtyRectHelper::visibleRect(DirtyRectProtocol* owner) {
    if (drawPhase_ == kDrawPhaseIdle || drawPhase_ != cacheVisRectPhase_ || !visibleRectCached_) {
        visibleRect_ = owner->visibleRectCore();
        cacheVisRectPhase_ = drawPhase_;
        visibleRectCached_ = drawPhase_ != kDrawPhaseIdle;
    }
    return visibleRect_;
}

void DirtyRectHelper::addRectToDraw(const QRect& rect) {
    if (rectsToDraw_.size() >= rectsToDrawMax_) {
        rectsToDrawMax_ = rectsToDrawMax_ == 0 ? 10 : rectsToDrawMax_ * 2;
        rectsToDraw_.reserve(rectsToDrawMax_);
    }
    rectsToDraw_.push_back(rect);
}

QRegion RegionOfRects(const std::vector<QRect>& rects) {
    // Every row of pixels where some rectangle starts or ends bounds a band.
    std::vector<int> edges;
    edges.reserve(2 * rects.size());
    for (const QRect& r : rects) {
        if (r.isEmpty()) continue;
        edges.push_back(r.top());
        edges.push_back(r.bottom() + 1);
    }
    if (edges.empty()) return {};
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::pair<int, int>> spans;
    std::vector<QRect> out;
    std::size_t bandStart = 0, bandCount = 0; // the last band in out
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const int top = edges[e], next = edges[e + 1];
        // The spans of the rectangles that cover the band, joined where they
        // overlap or touch.
        spans.clear();
        for (const QRect& r : rects)
            if (!r.isEmpty() && r.top() <= top && r.bottom() + 1 >= next) spans.emplace_back(r.left(), r.right());
        if (spans.empty()) continue;
        std::sort(spans.begin(), spans.end());
        std::size_t joined = 0;
        for (std::size_t i = 1; i < spans.size(); ++i) {
            if (spans[i].first <= spans[joined].second + 1)
                spans[joined].second = std::max(spans[joined].second, spans[i].second);
            else
                spans[++joined] = spans[i];
        }
        spans.resize(joined + 1);
        // A band right under one with the same spans lengthens that one.
        bool same = bandCount == spans.size() && out[bandStart].bottom() + 1 == top;
        for (std::size_t i = 0; same && i < spans.size(); ++i)
            same = out[bandStart + i].left() == spans[i].first && out[bandStart + i].right() == spans[i].second;
        if (same) {
            for (std::size_t i = 0; i < bandCount; ++i) out[bandStart + i].setBottom(next - 1);
            continue;
        }
        bandStart = out.size();
        bandCount = spans.size();
        for (const auto& [left, right] : spans) out.emplace_back(QPoint(left, top), QPoint(right, next - 1));
    }
    QRegion region;
    region.setRects(out.data(), static_cast<int>(out.size()));
    return region;
}
