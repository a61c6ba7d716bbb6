#pragma once
// The dirty region of a view that draws outside the toolkit's own pass. It
// gathers dirty rectangles into a region, queues its owner on the themed
// window, and when the window works its queue off has the owner repaint
// exactly the part that is visible, not covered by opaque real children and
// dirty; whatever could not be drawn stays dirty for a later pass. Main
// thread only.

#include <QRect>
#include <QRegion>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

// The union of a number of rectangles as one region, made in the form the
// region keeps (bands of rows of pixels, each a list of spans from left to
// right that neither overlap nor touch, no two bands next to each other with
// the same spans) in one sweep: the same region as adding the rectangles one
// by one, where each addition that cannot go at the region's end goes over
// the whole region so far.
QRegion RegionOfRects(const std::vector<QRect>& rects);

// What a view offers to be drawn by a helper.
class DirtyRectProtocol {
public:
    virtual ~DirtyRectProtocol() = default;
    virtual QWidget* dirtyRectWidget() = 0;
    // The visible part of the view, computed afresh.
    virtual QRect visibleRectCore() const = 0;
    virtual void viewWillDrawCore() {}
    virtual bool wantsDefaultClipping() const { return false; }
    virtual bool isPseudoRoot() const { return false; }
};

// The draw phases (also mirrored process-wide while a helper draws).
enum : uint64_t {
    kDrawPhaseIdle = 0,
    kDrawPhaseWillDraw = 1,
    kDrawPhaseFull = 2,
    kDrawPhasePartial = 3,
    kDrawPhaseClipSetUp = 4,
};

// Process-wide draw state shared with the pseudo-view layer.
extern uint64_t sDrawPhase;
extern int32_t sVisRectIncrement;
extern float gDrawDirtyPixels;
extern uint64_t gDrawPseudo;
extern uint64_t gDrawOtherOnscreen;

class DirtyRectHelper {
public:
    // Both answer true when the helper took the request and the widget's own
    // invalidation is not to be used.
    bool setNeedsDisplay(bool flag, DirtyRectProtocol* owner);
    bool setNeedsDisplayInRect(const QRect& rect, DirtyRectProtocol* owner);
    void addDirtyRects(const QRect* rects, int32_t count, const QPoint& offset, DirtyRectProtocol* owner);
    void setSubviewsNeedDisplayInRect(const QRect& rect, DirtyRectProtocol* owner);
    bool addViewNeedingDisplay(DirtyRectProtocol* owner);
    // The window's call: draws the owner now; true while a full redraw is still wanted.
    bool drawDirtyRects(DirtyRectProtocol* owner);
    // Called by the owner's drawing first: the rectangles it may draw (the
    // painter is clipped to them) and their bounding rectangle. `beingDrawn`
    // is the region the paint event covers.
    QRect setupClippingPath(const std::vector<QRect>** rects, int64_t* count, DirtyRectProtocol* owner,
                            QPainter* painter, const QRegion& beingDrawn);
    void resetClippingPath(DirtyRectProtocol* owner, QPainter* painter);
    void createDrawableFromDirty(DirtyRectProtocol* owner, bool maskOpaqueSubviews);
    void addRectToDraw(const QRect& rect);
    const QRegion& drawableShape() const { return drawableShape_; }
    QRect visibleRect(DirtyRectProtocol* owner);

    // State, for the owner and for tests.
    const std::optional<QRegion>& dirtyShape() const { return dirtyShape_; }
    bool needFullRedraw() const { return needFullRedraw_; }
    uint64_t drawPhase() const { return drawPhase_; }
    bool beforeSetupClippingPath() const { return beforeSetupClippingPath_; }
    QRect dirtyBigRect() const { return dirtyBigRect_; }
    const std::vector<QRect>& rectsToDraw() const { return rectsToDraw_; }
    size_t rectsToDrawCapacity() const { return rectsToDrawMax_; }
    // A repaint the widget system started by itself (exposure, resize) is
    // told to the helper before the owner draws.
    void setDrawPhase(uint64_t phase) { drawPhase_ = phase; }

private:
    void mergeDirty(const QRect& rect);

    QRegion drawableShape_;
    std::optional<QRegion> dirtyShape_;
    bool needFullRedraw_ = false;
    bool viewDidDraw_ = false;
    bool beforeSetupClippingPath_ = false;
    uint64_t drawPhase_ = kDrawPhaseIdle;
    QRect visibleRect_;
    uint64_t cacheVisRectPhase_ = 0;
    bool visibleRectCached_ = false;
    QRegion visShape_;
    QRegion opaqueShape_;
    std::vector<QRect> rectsToDraw_;
    size_t rectsToDrawMax_ = 0;
    QRect dirtyBigRect_;
    // The painter states saved by set-ups not reset yet, and their painter:
    // a view's drawing may set up again inside its own set-up (a panel tab
    // around its root's drawing), and each reset takes back one.
    int savedClips_ = 0;
    const QPainter* clipPainter_ = nullptr;
};
