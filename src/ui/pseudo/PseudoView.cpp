#include "ui/pseudo/PseudoView.h"

#include "foundation/OvLog.h"
#include "foundation/VLog.h"
#include "foundation/VTaskManager.h"
#include "ui/cells/CellControls.h"
#include "ui/draw/PaintedText.h"
#include "ui/pseudo/PseudoControls.h"
#include "ui/text/DkHUDTextField.h"
#include "ui/theme/DkThemePexa.h"

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <exception>
#include <utility>

bool sDisplayingOffscreenWindow = false;
bool sViewWillDrawDone = false;
bool sScrollInProgress = false;
bool sRenderingPseudoSubviews = false;
uint64_t gDrawControl = 0;
uint64_t gDrawOffscreen = 0;
uint64_t gDrawWillDraw = 0;
int64_t gVisRectAndConvertRect = 0;

int32_t PseudoViewUnitTesting() {
    return gVUnitTesting.load(std::memory_order_relaxed);
}

namespace {

// The root drawing right now (its counters take the controls drawn).
PseudoRootView* sDrawingRoot = nullptr;

// The gathering scopes open, and the roots that gathered a part in them.
int sGatheringScopes = 0;
std::vector<QPointer<PseudoRootView>> sGatheringRoots;

void HandGatheredUpdatesOver() {
    // A root's update may make another ask (its hidden window's pass):
    // whatever comes meanwhile goes on to the next hand-over.
    std::vector<QPointer<PseudoRootView>> roots;
    roots.swap(sGatheringRoots);
    for (const QPointer<PseudoRootView>& root : roots)
        if (root) root->handOverGatheredUpdate();
}

bool OnMainThread() {
    return QThread::currentThread() == qApp->thread();
}

OffscreenRootView* OffscreenRootAbove(const QWidget* w, QPoint* offset) {
    QPoint off(0, 0);
    for (const QWidget* v = w; v; v = v->parentWidget()) {
        if (auto* orv = dynamic_cast<const OffscreenRootView*>(v)) {
            if (offset) *offset = off;
            return const_cast<OffscreenRootView*>(orv);
        }
        if (v->isWindow()) break;
        off += v->pos();
    }
    return nullptr;
}

// Paint requests inside a hidden tree only tell the root what is dirty;
// the controls paint when the root draws them. Tool-tip changes and new
// children are followed too.
class OffscreenEventFilter : public QObject {
public:
    static OffscreenEventFilter& instance() {
        static OffscreenEventFilter* filter = new OffscreenEventFilter;
        return *filter;
    }
    void installOn(QWidget* w) {
        w->installEventFilter(this);
        for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Paint: {
            if (sRenderingPseudoSubviews) return false;
            auto* w = static_cast<QWidget*>(o);
            if (!PseudoView::livesInOffscreenWindow(w)) return false;
            QPoint offset;
            OffscreenRootView* orv = OffscreenRootAbove(w, &offset);
            if (orv && orv->onScreenPseudoRootView())
                orv->onScreenPseudoRootView()->offscreenPainted(
                    w, static_cast<QPaintEvent*>(e)->region().translated(offset));
            return true;
        }
        case QEvent::ToolTipChange: {
            auto* w = static_cast<QWidget*>(o);
            if (!OnMainThread() || w->toolTip().isEmpty() || dynamic_cast<PseudoView*>(w)) return false;
            if (PseudoRootView* root = PseudoRootOfControl(w, nullptr))
                root->toolTipChanged(w->toolTip(), QColor(), w);
            return false;
        }
        case QEvent::ChildAdded: {
            auto* child = static_cast<QChildEvent*>(e)->child();
            if (child->isWidgetType()) installOn(static_cast<QWidget*>(child));
            return false;
        }
        default:
            return false;
        }
    }
};

bool IsControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || w->inherits("QAbstractSlider") ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLabel*>(w) || w->inherits("QAbstractSpinBox") || w->inherits("QProgressBar") ||
           IsPseudoControlWidget(w);
}

// Kinds that keep a real place on screen (they scroll, stack or split
// views of their own, or draw through a GPU surface).
bool AddedThePlatformWay(const QWidget* w) {
    return w->inherits("QOpenGLWidget") || w->inherits("QTabWidget") || w->inherits("QAbstractScrollArea") ||
           w->inherits("QStackedWidget") || w->inherits("QSplitter");
}

void DrawTestOverlay(QPainter& p, const QRect& bounds) {
    static float level = 0;
    level += 0.05f;
    if (level > 1) level = 0;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const uint8_t g = uint8_t(std::clamp(level, 0.0f, 1.0f) * 255.0f);
    p.fillRect(bounds, QColor(g, g, g, 128));
    p.setFont(DkThemePexa::instance()->smallTextFont().font);
    p.setPen(Qt::white);
    p.drawText(bounds, Qt::AlignCenter, QString::asprintf("%0.0f", double(level) * 100));
    p.restore();
}

} // namespace

// ---- The hidden window -------------------------------------------------------------------

OffscreenWindow::OffscreenWindow(const QRect& contentRect)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DontShowOnScreen);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setWindowOpacity(0);
    setGeometry(QRect(QPoint(-10000, -10000), contentRect.size()));
}

void OffscreenWindow::display() {
    OvLogNoFlood(kOvLogInfo,
                 "ignoring [OffscreenWindow display].  OS is probably entering/leaving fullscreen mode.");
}

bool OffscreenWindow::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest && !sDisplayingOffscreenWindow) {
        // A control of the tree asked for painting: the root's window finds
        // out what at the start of its next display pass.
        needsDisplay_ = true;
        auto* orv = findChild<OffscreenRootView*>(QString(), Qt::FindDirectChildrenOnly);
        PseudoRootView* root = orv ? orv->onScreenPseudoRootView() : nullptr;
        if (root) {
            if (auto* window = dynamic_cast<DkThemePexaWindow*>(root->window());
                window && static_cast<QWidget*>(window) != root)
                window->requestPass();
            else
                root->updatePseudoViews();
        }
        return true;
    }
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::FocusIn) return true;
    return QWidget::event(event);
}

void OffscreenWindow::displayIfNeededIgnoringOpacity() {
    needsDisplay_ = false;
    ++displays_;
    QEvent request(QEvent::UpdateRequest);
    QWidget::event(&request);
}

OffscreenRootView::OffscreenRootView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

QRect OffscreenRootView::visibleRect() const {
    ++gVisRectAndConvertRect;
    const QWidget* w = window();
    return QRect(-pos(), w->size()) & rect();
}

void OffscreenRootView::scrollIfNeeded(const QRect& rect) {
    onScreenVisibleRect_ = rect;
    if (rect == visibleRect()) return;
    sScrollInProgress = true;
    ++sVisRectIncrement;
    try {
        QWidget* w = window();
        if (w->size() != rect.size()) w->resize(rect.size());
        ++sVisRectIncrement;
        move(-rect.topLeft());
    } catch (const std::exception&) {
    }
    sVisRectIncrement += 2;
    sScrollInProgress = false;
}

// ---- Pseudo views ----------------------------------------------------------------------

PseudoView::PseudoView(QWidget* parent) : QWidget(parent) {}

PseudoView::~PseudoView() {
    // Pseudo subviews are real children and go with this view; they must
    // not call back into it while it is being destroyed.
    for (QWidget* w : pseudoSubviews_) {
        if (auto* pv = dynamic_cast<PseudoView*>(w)) pv->pseudoSuperview_ = nullptr;
        QObject::disconnect(w, &QObject::destroyed, this, nullptr);
    }
    pseudoSubviews_.clear();
    reversedPseudoSubviews_.clear();
    if (pseudoSuperview_) pseudoSuperview_->cleanupSubview(this);
    pseudoSuperview_ = nullptr;
}

bool PseudoView::isPseudoRootView() const {
    if (isPseudoRootView_ < 0) isPseudoRootView_ = dynamic_cast<const PseudoRootView*>(this) ? 1 : 0;
    return isPseudoRootView_ == 1;
}

bool PseudoView::livesInOffscreenWindow(const QWidget* view) {
    return view && dynamic_cast<const OffscreenWindow*>(view->window()) != nullptr;
}

void PseudoView::addSubviewReal(QWidget* view) {
    view->setParent(this);
    view->show();
}

void PseudoView::addSubview(QWidget* view) {
    if (!view || view == this) return;
    if (mAddSubviewRecurseLevel_ > 0) {
        addSubviewReal(view);
        return;
    }
    isPseudoRootView();
    if (AddedThePlatformWay(view)) {
        addSubviewReal(view);
        return;
    }
    if (isPseudoRootView()) {
        auto* root = static_cast<PseudoRootView*>(this);
        if (!root->offscreenWindow_) root->makeOffscreenWindow();
    }
    auto* pseudo = dynamic_cast<PseudoView*>(view);
    if (!pseudo && !IsControl(view)) return;
    const auto it = std::find(pseudoSubviews_.begin(), pseudoSubviews_.end(), view);
    const bool already = it != pseudoSubviews_.end();
    QWidget* next = (already && it + 1 != pseudoSubviews_.end()) ? *(it + 1) : nullptr;
    ++mAddSubviewRecurseLevel_;
    QWidget* home = isPseudoRootView()
                        ? static_cast<QWidget*>(static_cast<PseudoRootView*>(this)->offscreenRootView())
                        : static_cast<QWidget*>(this);
    if (view->parentWidget() != home) {
        const QRect frame = view->geometry();
        view->setParent(home);
        view->setGeometry(frame);
        view->show();
        if (next && next->parentWidget() == home) view->stackUnder(next);
    }
    OffscreenEventFilter::instance().installOn(view);
    --mAddSubviewRecurseLevel_;
    if (already) return;
    if (pseudo) pseudo->offscreenWindow_ = offscreenWindow_;
    pseudoSubviews_.push_back(view);
    reversedPseudoSubviews_.assign(pseudoSubviews_.rbegin(), pseudoSubviews_.rend());
    if (pseudo)
        pseudo->pseudoSuperview_ = this;
    else
        QObject::connect(view, &QObject::destroyed, this, [this, view] { cleanupSubview(view); });
    // A new control is drawn at the next pass.
    setNeedsDisplayInRect(view->geometry());
}

PseudoRootView* PseudoView::onscreenRoot(QPoint* offset) const {
    if (offset) *offset = QPoint(0, 0);
    for (const PseudoView* v = this; v; v = v->pseudoSuperview_) {
        if (v->isPseudoRootView()) return const_cast<PseudoRootView*>(static_cast<const PseudoRootView*>(v));
        if (offset) *offset += v->pos();
    }
    return nullptr;
}

void PseudoView::setNeedsDisplay(bool flag) {
    if (flag && sViewWillDrawDone && sDisplayingOffscreenWindow) return;
    if (flag && !PseudoControlNeedsDisplay(this, QRect())) QWidget::update();
}

void PseudoView::setNeedsDisplayInRect(const QRect& rect) {
    if (sViewWillDrawDone && sDisplayingOffscreenWindow) return;
    if (rect.isEmpty()) return;
    if (!PseudoControlNeedsDisplay(this, rect)) QWidget::update(rect);
}

void PseudoView::paintEvent(QPaintEvent*) {
    // Inside the hidden tree nothing paints; a pseudo view that stands on
    // screen by itself (outside any tree) draws its subviews as a root would.
    if (livesInOffscreenWindow(this)) return;
    QPainter p(this);
    drawRect(p, rect());
}

const std::vector<PseudoView::SubviewKind>& PseudoView::subviewKinds() {
    if (subviewKinds_.size() != pseudoSubviews_.size()) {
        subviewKinds_.clear();
        subviewKinds_.reserve(pseudoSubviews_.size());
        for (QWidget* s : pseudoSubviews_) {
            SubviewKind k;
            k.pseudo = dynamic_cast<PseudoView*>(s);
            if (!k.pseudo) {
                k.cell = dynamic_cast<ui::DkCellControl*>(s);
                if (!k.cell) k.field = dynamic_cast<ui::DkHUDTextField*>(s);
            }
            subviewKinds_.push_back(k);
        }
    }
    return subviewKinds_;
}

void PseudoView::dropSubviewKinds() {
    subviewKinds_.clear();
}

void PseudoView::drawRect(QPainter& p, const QRect& rect) {
    if (rect.width() <= 0) return;
    const QRegion own = drawableShape_ ? QRegion() : QRegion(this->rect());
    const QRegion& drawable = drawableShape_ ? *drawableShape_ : own;
    // A repainted row holds many controls and the dirty part touches few:
    // the bounds turn the others away before anything of theirs but their
    // frame is read.
    const QRect bounds = drawable.boundingRect();
    const bool oneRect = drawable.rectCount() <= 1;
    // A subview still held by this view (not lent to the screen) lives
    // where this view's own children do: one walk to the window serves all.
    QWidget* home = isPseudoRootView()
                        ? static_cast<QWidget*>(static_cast<PseudoRootView*>(this)->offscreenRootView())
                        : static_cast<QWidget*>(this);
    int homeLives = -1;
    const std::vector<SubviewKind>& kinds = subviewKinds();
    for (std::size_t i = 0; i < pseudoSubviews_.size(); ++i) {
        QWidget* s = pseudoSubviews_[i];
        const QRect f = s->geometry();
        if (!f.intersects(bounds) || s->isHidden()) continue;
        if (!oneRect && !drawable.intersects(f)) continue;
        if (s->parentWidget() == home && !s->isWindow()) {
            if (homeLives < 0) homeLives = home && livesInOffscreenWindow(home) ? 1 : 0;
            if (homeLives == 0) continue;
        } else if (!livesInOffscreenWindow(s)) {
            continue;
        }
        const SubviewKind& kind = kinds[i];
        PseudoView* pseudo = kind.pseudo;
        // The part of the subview to draw, in its own coordinates; the
        // region itself only where a pseudo subview or the widget system's
        // rendering takes it.
        QRect b;
        if (oneRect) {
            b = (bounds & f).translated(-f.topLeft());
        } else {
            for (const QRect& r : drawable) b |= r & f;
            b.translate(-f.topLeft());
        }
        const auto part = [&] {
            return oneRect ? QRegion(b) : (drawable & f).translated(-f.topLeft());
        };
        p.save();
        p.translate(f.topLeft());
        if (pseudo && pseudo->isFlippedView() != isFlippedView()) {
            p.translate(0, f.height());
            p.scale(1, -1);
        }
        if (pseudo) {
            pseudo->drawableShape_ = part();
            if (pseudo->testAttribute(Qt::WA_OpaquePaintEvent))
                gDrawDirtyPixels += float(b.width()) * float(b.height());
            if (b.width() > 0) pseudo->drawRect(p, b);
        } else {
            const uint64_t start = getMicroS();
            ui::NotePaintedControl(p, s, QRectF(s->rect()), QRectF(b));
            const bool wasRendering = sRenderingPseudoSubviews;
            sRenderingPseudoSubviews = true;
            bool drawn = false;
            if (kind.cell) {
                // A skinned cell paints straight into the root's painter,
                // whose clip already keeps it to the drawable region.
                kind.cell->drawInPainter(p);
                drawn = true;
            } else if (kind.field && PseudoViewUnitTesting() != 5) {
                // An idle field too: a moving value costs no render set-up
                // (debugging switch 5 renders it, to compare the two).
                drawn = kind.field->drawInPainter(p, b);
            }
            if (!drawn) {
                // The widget system puts the top left of the part rendered
                // at the offset given: a part of the control (a few
                // characters of a field) is put where it lies in it.
                s->render(&p, b.topLeft(), part(), QWidget::DrawChildren);
            }
            sRenderingPseudoSubviews = wasRendering;
            if (PseudoViewUnitTesting() == 4) DrawTestOverlay(p, s->rect());
            if (sDrawingRoot) sDrawingRoot->countControlDrawn();
            gDrawControl += getMicroS() - start;
        }
        p.restore();
    }
}

QRect PseudoView::convertRectToRoot(const QRect& rect) const {
    ++gVisRectAndConvertRect;
    if (sViewWillDrawDone && sDrawPhase == kDrawPhaseIdle && sDisplayingOffscreenWindow) return QRect();
    QPoint offset;
    if (!onscreenRoot(&offset)) return rect;
    return rect.translated(offset);
}

QRect PseudoView::convertRectFromRoot(const QRect& rect) const {
    ++gVisRectAndConvertRect;
    QPoint offset;
    if (!onscreenRoot(&offset)) return rect;
    return rect.translated(-offset);
}

void PseudoView::cleanupSubview(QWidget* view) {
    const auto drop = [view](std::vector<QWidget*>& list) {
        list.erase(std::remove(list.begin(), list.end(), view), list.end());
    };
    drop(pseudoSubviews_);
    drop(reversedPseudoSubviews_);
    dropSubviewKinds();
}

void PseudoView::cleanup() {
    drawableShape_.reset();
    // As in the destructor: a subview let go must not call back when it goes.
    for (QWidget* w : pseudoSubviews_) {
        if (auto* pv = dynamic_cast<PseudoView*>(w)) pv->pseudoSuperview_ = nullptr;
        QObject::disconnect(w, &QObject::destroyed, this, nullptr);
    }
    pseudoSubviews_.clear();
    reversedPseudoSubviews_.clear();
    dropSubviewKinds();
    if (pseudoSuperview_ && parentWidget()) pseudoSuperview_->cleanupSubview(this);
    pseudoSuperview_ = nullptr;
    if (parentWidget()) {
        hide();
        setParent(nullptr);
    }
}

// ---- The root -----------------------------------------------------------------------------

PseudoRootView::PseudoRootView(QWidget* parent) : PseudoView(parent) {
    isPseudoRootView_ = 1;
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
}

PseudoRootView::~PseudoRootView() {
    cleanup();
}

void PseudoRootView::makeOffscreenWindow() {
    offscreenWindow_ = std::make_unique<OffscreenWindow>(rect());
    PseudoView::offscreenWindow_ = offscreenWindow_.get();
    auto* orv = new OffscreenRootView(offscreenWindow_.get());
    orv->setGeometry(rect());
    orv->setOnScreenPseudoRootView(this);
    offscreenRootView_ = orv;
    OffscreenEventFilter::instance().installOn(orv);
    offscreenWindow_->show();
    visibleRectChanged_ = true;
}

DirtyRectHelper* PseudoRootView::dirtyHelper() {
    if (!dirtyHelper_) dirtyHelper_ = std::make_unique<DirtyRectHelper>();
    return dirtyHelper_.get();
}

void PseudoRootView::offscreenPainted(QWidget*, const QRegion& region) {
    // As any other request to draw a part of the root: a root in a plain
    // window (the main window's panels) draws on the widget system's own
    // pass, which only its update() asks for; the helper alone would only
    // note the part as dirty.
    for (const QRect& r : region) setNeedsDisplayInRect(r);
    if (sDisplayingOffscreenWindow) sViewWillDrawDone = true;
}

QRect PseudoRootView::visibleRectCore() const {
    if (!isVisible()) return QRect();
    QRect r = rect();
    QPoint offset(0, 0);
    const QWidget* w = this;
    while (!w->isWindow() && w->parentWidget()) {
        offset += w->pos();
        w = w->parentWidget();
        r &= w->rect().translated(-offset);
    }
    return r;
}

QRect PseudoRootView::visibleRect() {
    return dirtyHelper()->visibleRect(this);
}

bool PseudoRootView::hasSuperPseudoRootView() const {
    if (hasSuperPseudoRootView_ < 0) {
        hasSuperPseudoRootView_ = 0;
        for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (dynamic_cast<const PseudoRootView*>(w)) hasSuperPseudoRootView_ = 1;
    }
    return hasSuperPseudoRootView_ == 1;
}

bool PseudoRootView::canDraw() const {
    return isVisible() && updatesEnabled();
}

bool PseudoRootView::inThemedWindow() {
    // Only a shown root keeps the answer: whatever moves it to another
    // window hides it first, and its hiding forgets the answer.
    if (inThemedWindow_ >= 0 && isVisible()) return inThemedWindow_ == 1;
    const bool themed = dynamic_cast<DkThemePexaWindow*>(window()) != nullptr;
    inThemedWindow_ = isVisible() ? (themed ? 1 : 0) : -1;
    return themed;
}

void PseudoRootView::setNeedsDisplay(bool flag) {
    const bool themed = inThemedWindow();
    if (!dirtyHelper()->setNeedsDisplay(flag, this) || !themed)
        if (flag) QWidget::update();
}

void PseudoRootView::setNeedsDisplayInRect(const QRect& rect) {
    const bool themed = inThemedWindow();
    if (!themed) {
        // Only the widget system's own pass draws a root in a plain window,
        // and the part it paints (every rectangle asked for here, as far as
        // it shows) joins the helper's region when the drawing sets up its
        // clip: gathering each rectangle here too would cost a second
        // region operation for no pixel more.
        dirtyHelper()->setSubviewsNeedDisplayInRect(rect, this);
        if (sGatheringScopes > 0 && !rect.isEmpty()) {
            if (gatheredUpdate_.empty()) sGatheringRoots.emplace_back(this);
            gatheredUpdate_.push_back(rect);
            return;
        }
        QWidget::update(rect);
        return;
    }
    if (!dirtyHelper()->setNeedsDisplayInRect(rect, this)) QWidget::update(rect);
}

PseudoRootView::GatheredUpdates::GatheredUpdates() {
    ++sGatheringScopes;
    // A tick that runs an event loop of its own (an alert) would hold what
    // it gathered until the alert closes: that loop hands it over before it
    // first waits. The main loop waits only between ticks, when nothing is
    // left to hand over; a post per tick instead would cost the loop a round.
    static const bool watching = [] {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, &HandGatheredUpdatesOver);
        return true;
    }();
    (void)watching;
}

PseudoRootView::GatheredUpdates::~GatheredUpdates() {
    if (--sGatheringScopes == 0) HandGatheredUpdatesOver();
}

void PseudoRootView::handOverGatheredUpdate() {
    std::vector<QRect> parts = std::exchange(gatheredUpdate_, {});
    if (parts.empty()) return;
    QWidget::update(RegionOfRects(parts));
}

bool PseudoRootView::drawDirtyRects() {
    return dirtyHelper()->drawDirtyRects(this);
}

void PseudoRootView::updatePseudoViews() {
    OffscreenRootView* orv = offscreenRootView_;
    if (frameChanged_) {
        frameChanged_ = false;
        if (orv && orv->size() != size()) {
            orv->resize(size());
            visibleRectChanged_ = true;
        }
    }
    updateEditingSubView();
    const QRect v = visibleRect();
    bool scrolled = false;
    const bool needsDisplay = offscreenWindow_ && offscreenWindow_->needsDisplay();
    if (orv && (visibleRectChanged_ || v != previousVisibleRect_ || needsDisplay)) {
        previousVisibleRect_ = v;
        sDisplayingOffscreenWindow = true;
        sViewWillDrawDone = false;
        ++sVisRectIncrement;
        orv->scrollIfNeeded(v);
        sDisplayingOffscreenWindow = false;
        scrolled = true;
    }
    updateVisible(v);
    if (!trackingAreaMade_) adjustTrackingArea();
    if (!orv || (!scrolled && !visibleRectChanged_ && !needsDisplay)) {
        sDisplayingOffscreenWindow = false;
        sViewWillDrawDone = false;
        return;
    }
    const uint64_t start = getMicroS();
    sDisplayingOffscreenWindow = true;
    sViewWillDrawDone = false;
    visibleRectChanged_ = false;
    ++sVisRectIncrement;
    try {
        offscreenWindow_->displayIfNeededIgnoringOpacity();
    } catch (const std::exception&) {
    }
    ++sVisRectIncrement;
    gDrawOffscreen += getMicroS() - start;
    ++sVisRectIncrement;
    sDisplayingOffscreenWindow = false;
    sViewWillDrawDone = false;
}

QRect PseudoRootView::setupClippingPath(const std::vector<QRect>** rects, int64_t* count) {
    DirtyRectHelper* helper = dirtyHelper();
    dirtyBigRect_ = helper->setupClippingPath(rects, count, this, painter_, paintRegion_);
    drawableShape_ = helper->drawableShape();
    return dirtyBigRect_;
}

void PseudoRootView::resetClippingPath() {
    dirtyHelper()->resetClippingPath(this, painter_);
}

void PseudoRootView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    painter_ = &p;
    paintRegion_ = event->region();
    controlsDrawn_ = 0;
    PseudoRootView* outer = sDrawingRoot;
    sDrawingRoot = this;
    drawRect(p, event->rect());
    sDrawingRoot = outer;
    painter_ = nullptr;
}

void PseudoRootView::drawRect(QPainter& p, const QRect&) {
    setupClippingPath(nullptr, nullptr);
    PseudoView::drawRect(p, dirtyBigRect_);
    resetClippingPath();
}

void PseudoRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    frameChanged_ = true;
    setNeedsDisplay(true);
}

void PseudoRootView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    frameChanged_ = true;
}

void PseudoRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    visibleRectChanged_ = true;
    hasSuperPseudoRootView_ = -1;
}

void PseudoRootView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!window()->isVisible()) setHoverView(nullptr);
}

void PseudoRootView::cleanup() {
    if (cleaningUp_) return;
    cleaningUp_ = true;
    setEditingSubView(nullptr, QRect(), nullptr);
    returnLentControl();
    hoverView_ = nullptr;
    dirtyHelper_.reset();
    editingSubview_ = nullptr;
    editingSubviewToolTip_.clear();
    editingSubviewOrigSuperview_ = nullptr;
    rootInfoBarToolTip_.clear();
    // The hidden tree goes with the hidden window; its views must not call
    // back into this root meanwhile.
    for (QWidget* w : pseudoSubviews_)
        if (auto* pv = dynamic_cast<PseudoView*>(w)) pv->pseudoSuperview_ = nullptr;
    pseudoSubviews_.clear();
    reversedPseudoSubviews_.clear();
    dropSubviewKinds();
    drawableShape_.reset();
    if (offscreenRootView_) offscreenRootView_->setOnScreenPseudoRootView(nullptr);
    offscreenWindow_.reset();
    PseudoView::offscreenWindow_ = nullptr;
    cleaningUp_ = false;
}

void PseudoRootView::printPerformance(int32_t n) {
    // The window's sums are read in a debugger; nothing prints them.
    [[maybe_unused]] static int64_t total = 0;
    [[maybe_unused]] static uint64_t pixels = 0;
    static uint64_t pixelCount = 0;
    static uint64_t window = 0;
    total += n;
    pixels += uint64_t(gDrawDirtyPixels);
    ++pixelCount;
    gDrawDirtyPixels = 0;
    const uint64_t now = getMilliS() / 10000;
    if (now != window) {
        window = now;
        total = 0;
        pixels = 0;
        pixelCount = 0;
        gDrawControl = gDrawPseudo = gDrawOffscreen = gDrawWillDraw = gDrawOtherOnscreen = 0;
        gVisRectAndConvertRect = 0;
    }
}

// ---- The window's walk -------------------------------------------------------------------

void updatePseudoViews(QWidget* view) {
    if (!view) return;
    for (QObject* o : view->children()) {
        auto* sub = qobject_cast<QWidget*>(o);
        if (!sub || sub->isWindow() || sub->isHidden()) continue;
        if (auto* root = dynamic_cast<PseudoRootView*>(sub)) root->updatePseudoViews();
        updatePseudoViews(sub);
    }
}

bool PseudoControlNeedsDisplay(QWidget* control, const QRect& rect) {
    if (!control || sRenderingPseudoSubviews) return false;
    // A hidden tree's root view is its window's child, so the walk to the
    // window finds it: the walk below then knows it by its address, where a
    // type check at every level cost each moving value's repaint request.
    const QWidget* top = control;
    const QWidget* window = control;
    while (!window->isWindow() && window->parentWidget()) {
        top = window;
        window = window->parentWidget();
    }
    if (!dynamic_cast<const OffscreenWindow*>(window)) return false;
    const OffscreenRootView* treeRoot = top != window ? dynamic_cast<const OffscreenRootView*>(top) : nullptr;
    // What the widget system would drop, the root need not hear of.
    if (!control->isVisible() || !control->updatesEnabled()) return true;
    QRect part = rect.isEmpty() ? control->rect() : (rect & control->rect());
    // Each container clips what it holds, as the root draws it.
    for (const QWidget* w = control; !part.isEmpty();) {
        const QWidget* parent = w->parentWidget();
        if (!parent || w->isWindow()) return false;
        part.translate(w->pos());
        if (const OffscreenRootView* orv = parent == treeRoot ? treeRoot : nullptr) {
            PseudoRootView* root = orv->onScreenPseudoRootView();
            if (!root) return false;
            // Only what the hidden window shows, as its own pass would see.
            part &= orv->visibleRect();
            if (!part.isEmpty()) root->offscreenPainted(control, QRegion(part));
            return true;
        }
        part &= parent->rect();
        w = parent;
    }
    return true;
}

PseudoRootView* PseudoRootOfControl(const QWidget* control, QRect* frameInRoot) {
    if (!control) return nullptr;
    QPoint offset(0, 0);
    for (const QWidget* v = control->parentWidget(); v; v = v->parentWidget()) {
        if (auto* root = dynamic_cast<const PseudoRootView*>(v)) {
            if (frameInRoot) *frameInRoot = control->geometry().translated(offset);
            return const_cast<PseudoRootView*>(root);
        }
        if (auto* orv = dynamic_cast<const OffscreenRootView*>(v)) {
            if (frameInRoot) *frameInRoot = control->geometry().translated(offset);
            return orv->onScreenPseudoRootView();
        }
        if (auto* pv = dynamic_cast<const PseudoView*>(v)) {
            QPoint d;
            PseudoRootView* root = pv->onscreenRoot(&d);
            if (frameInRoot) *frameInRoot = control->geometry().translated(offset + d);
            return root;
        }
        if (v->isWindow()) break;
        offset += v->pos();
    }
    return nullptr;
}
