#pragma once
// Pseudo views: a dense panel keeps one real widget on screen, its root
// (PseudoRootView). Every control of the panel, and every light container
// (PseudoView) between the root and the controls, lives as a real widget in
// a window that is never shown (OffscreenWindow), inside a view
// (OffscreenRootView) in the root's own coordinates. The widget system runs
// over that hidden tree only to learn what is dirty; the controls never
// paint there. The root then paints the dirty part of the panel in one pass,
// asking each container and control to draw straight into its painter.
// Clicks reach the root, which hit-tests the hidden tree, lends a clicked
// control a place on screen for one click, and keeps a control being edited
// on screen until editing ends. Main thread only.

#include "ui/pseudo/DirtyRectHelper.h"
#include "ui/windows/DkThemePexaWindow.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class PseudoRootView;
namespace ui {
class DkCellControl;
class DkHUDTextField;
} // namespace ui
class QInputEvent;
class QMouseEvent;

// Process-wide state of the layer (main thread only).
extern bool sDisplayingOffscreenWindow;
extern bool sViewWillDrawDone;
extern bool sScrollInProgress;
extern uint64_t gDrawControl;
extern uint64_t gDrawOffscreen;
extern uint64_t gDrawWillDraw;
extern int64_t gVisRectAndConvertRect;
// Set while a root draws its controls: only then do they paint.
extern bool sRenderingPseudoSubviews;
// The hover-view test overlay is drawn over every control while this is 4;
// at 5 the root renders its idle text fields through the widget system
// instead of painting them into its own painter.
int32_t PseudoViewUnitTesting();

// The window that holds the hidden tree: shown to the widget system, never
// to the screen.
class OffscreenWindow : public QWidget {
public:
    explicit OffscreenWindow(const QRect& contentRect);
    // A whole-window display request is not carried out.
    void display();
    // Whether a control of the tree asked for painting since the last update.
    bool needsDisplay() const { return needsDisplay_; }
    void displayIfNeededIgnoringOpacity();
    // How many times the hidden tree was displayed (for tests and statistics).
    int displays() const { return displays_; }

protected:
    bool event(QEvent* event) override;

private:
    bool needsDisplay_ = false;
    int displays_ = 0;
};

class OffscreenRootView : public QWidget {
public:
    explicit OffscreenRootView(QWidget* parent);
    PseudoRootView* onScreenPseudoRootView() const { return onScreenPseudoRootView_; }
    void setOnScreenPseudoRootView(PseudoRootView* root) { onScreenPseudoRootView_ = root; }
    // Makes the hidden window show exactly the visible part of the root.
    void scrollIfNeeded(const QRect& rect);
    QRect onScreenVisibleRect() const { return onScreenVisibleRect_; }
    // The part of the tree the hidden window shows, in root coordinates.
    QRect visibleRect() const;

private:
    PseudoRootView* onScreenPseudoRootView_ = nullptr;
    QRect onScreenVisibleRect_;
};

class PseudoView : public QWidget {
public:
    explicit PseudoView(QWidget* parent = nullptr);
    ~PseudoView() override;

    // Files the view into the pseudo tree; a widget that is neither a
    // control nor a pseudo view is not added at all (scroll areas, stacked
    // and split views, OpenGL views go on screen the ordinary way).
    void addSubview(QWidget* view);
    void addSubviewReal(QWidget* view);
    const std::vector<QWidget*>& pseudoSubviews() const { return pseudoSubviews_; }
    const std::vector<QWidget*>& reversedPseudoSubviews() const { return reversedPseudoSubviews_; }
    PseudoView* pseudoSuperview() const { return pseudoSuperview_; }
    void setPseudoSuperview(PseudoView* view) { pseudoSuperview_ = view; }
    OffscreenWindow* offscreenWindow() const { return offscreenWindow_; }
    void setOffscreenWindow(OffscreenWindow* window) { offscreenWindow_ = window; }
    bool isPseudoRootView() const;

    // The on-screen root, with the receiver's offset in it.
    PseudoRootView* onscreenRoot(QPoint* offset) const;
    virtual void viewWillDrawCore() {}
    virtual void setNeedsDisplay(bool flag);
    virtual void setNeedsDisplayInRect(const QRect& rect);
    // Pseudo views draw y-down like every widget; one that draws y-up says so.
    virtual bool isFlippedView() const { return true; }

    // Draws the pseudo subviews over the drawable region.
    virtual void drawRect(QPainter& painter, const QRect& rect);
    const std::optional<QRegion>& drawableShape() const { return drawableShape_; }

    // A rectangle of the receiver in root coordinates, and back.
    QRect convertRectToRoot(const QRect& rect) const;
    QRect convertRectFromRoot(const QRect& rect) const;

    virtual void cleanup();
    void cleanupSubview(QWidget* view);

    // Mouse (hit test and hover).
    QWidget* pseudoHitTest(const QPoint& point, PseudoView** deepestPseudoView);
    // Called on the deepest pseudo view under the mouse on press, release and movement.
    virtual void hoverView(QWidget* currentHoverView, const QPoint& point, QInputEvent* event);
    // Puts one of the tree's controls on screen for editing.
    void editPseudoView(QWidget* control);
    void willChangeOffscreenLayout();

    // Whether a widget lives in a pseudo tree's hidden window.
    static bool livesInOffscreenWindow(const QWidget* view);

protected:
    void paintEvent(QPaintEvent* event) override;
    QWidget* privatePseudoHitTest(const QPoint& point, PseudoView** deepest, QWidget* editing,
                                  const QRect& origFrame);

    friend class PseudoRootView;
    mutable int8_t isPseudoRootView_ = -1;
    OffscreenWindow* offscreenWindow_ = nullptr;
    std::vector<QWidget*> pseudoSubviews_;
    std::vector<QWidget*> reversedPseudoSubviews_;
    PseudoView* pseudoSuperview_ = nullptr;
    int32_t mAddSubviewRecurseLevel_ = 0;
    std::optional<QRegion> drawableShape_;
    bool cleanedUp_ = false;

private:
    // What each pseudo subview is, found once: the drawing asks of every
    // subview it reaches, every paint. Dropped whenever a subview leaves,
    // so an address taken again by another widget is never read as the
    // old one's kind.
    struct SubviewKind {
        PseudoView* pseudo = nullptr;
        ui::DkCellControl* cell = nullptr;
        ui::DkHUDTextField* field = nullptr;
    };
    const std::vector<SubviewKind>& subviewKinds();
    void dropSubviewKinds();
    std::vector<SubviewKind> subviewKinds_;
};

class PseudoRootView : public PseudoView, public DkViewNeedingDisplay, public DirtyRectProtocol {
public:
    explicit PseudoRootView(QWidget* parent = nullptr);
    ~PseudoRootView() override;

    OffscreenRootView* offscreenRootView() const { return offscreenRootView_.get(); }
    OffscreenWindow* ownOffscreenWindow() const { return offscreenWindow_.get(); }
    // Brings the hidden tree up to date before the window draws.
    void updatePseudoViews();
    virtual void updateVisible(const QRect&) {}

    // The subclass's drawing calls these first and last.
    QRect setupClippingPath(const std::vector<QRect>** rects, int64_t* count);
    void resetClippingPath();
    QRect dirtyBigRect() const { return dirtyBigRect_; }
    // The painter and region of the paint under way (null outside it).
    QPainter* currentPainter() const { return painter_; }

    bool drawDirtyRects() override;
    bool canDraw() const override;
    void setNeedsDisplay(bool flag) override;
    void setNeedsDisplayInRect(const QRect& rect) override;
    QRect visibleRect();
    bool hasSuperPseudoRootView() const override;
    DirtyRectHelper* dirtyHelper();

    // DirtyRectProtocol
    QWidget* dirtyRectWidget() override { return this; }
    QRect visibleRectCore() const override;
    void viewWillDrawCore() override {}
    bool isPseudoRoot() const override { return true; }

    QString rootInfoBarToolTip() const { return rootInfoBarToolTip_; }
    void setRootInfoBarToolTip(const QString& text) { rootInfoBarToolTip_ = text; }

    void cleanup() override;

    // Mouse, editing and hover.
    bool recursiveMouseDown(QMouseEvent* event, const QPoint& point, PseudoView* parent,
                            const QPoint& offset);
    void setEditingSubView(QWidget* view, const QRect& onscreenFrame, QMouseEvent* event);
    void updateEditingSubView();
    void offscreenViewWillChangeLayout(QWidget* view);
    QWidget* privateGetEditingSubview(QRect* origFrame) const;
    QWidget* editingSubview() const { return editingSubview_; }
    using PseudoView::hoverView;
    QWidget* hoverView() const { return hoverView_; }
    void setHoverView(QWidget* view);
    void mouseMoved(QMouseEvent* event);
    bool mouseInside() const { return mouseInside_; }
    // The root's own handling of a click that reached no control.
    virtual void rootMouseDown(QMouseEvent*) {}
    virtual void rootMouseUp(QMouseEvent*) {}
    virtual void mouseInsideChanged() {}
    void adjustTrackingArea();
    void toolTipChanged(const QString& text, const QColor& color, QWidget* view);
    // The control lent to the screen for the click under way (null otherwise).
    QWidget* lentControl() const { return lent_; }

    // How many controls the last paint drew (for tests and the statistics).
    int controlsDrawnLastPass() const { return controlsDrawn_; }
    int controlsDrawnTotal() const { return controlsDrawnTotal_; }
    void countControlDrawn() {
        ++controlsDrawn_;
        ++controlsDrawnTotal_;
    }

    static void printPerformance(int32_t n);
    // What the hidden tree painted (root coordinates) is dirty on screen.
    void offscreenPainted(QWidget* widget, const QRegion& region);

    // While one lives, what the controls of roots in plain windows ask to be
    // drawn again is gathered per root and handed to the widget system as
    // one region when the last one ends (the display tick holds one): a
    // tick of a playing show changes dozens of fields, and each request on
    // its own costs the widget system its dirty-list work and a posted
    // event. Nothing is drawn before the tick returns in either case.
    class GatheredUpdates {
    public:
        GatheredUpdates();
        ~GatheredUpdates();
        GatheredUpdates(const GatheredUpdates&) = delete;
        GatheredUpdates& operator=(const GatheredUpdates&) = delete;
    };
    // What this root gathered goes to the widget system now.
    void handOverGatheredUpdate();

protected:
    // The root's own drawing: background, pseudo subviews, decorations.
    // The default fills nothing and draws the subviews in the drawable region.
    void drawRect(QPainter& painter, const QRect& rect) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    friend class PseudoView;
    friend class OffscreenWindow;
    void makeOffscreenWindow();
    void returnLentControl();
    void mouseExited();
    void flagsChanged(QKeyEvent* event);
    void handleMovement(const QPoint& point, int type, QInputEvent* event, bool forwardToHover);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString infoBarTextFor(QWidget* view, const QPoint& point, QColor* color, bool fieldEditor) const;

    std::unique_ptr<OffscreenWindow> offscreenWindow_;
    std::unique_ptr<OffscreenRootView> offscreenRootViewOwned_;
    QPointer<OffscreenRootView> offscreenRootView_;
    QPointer<QWidget> hoverView_;
    QRect dirtyBigRect_;
    std::unique_ptr<DirtyRectHelper> dirtyHelper_;
    std::vector<QRect> gatheredUpdate_;
    bool frameChanged_ = false;
    bool visibleRectChanged_ = false;
    QRect previousVisibleRect_;
    QPointer<QWidget> editingSubview_;
    QRect editingSubviewOrigFrame_;
    QPointer<QWidget> editingSubviewOrigSuperview_;
    QString editingSubviewToolTip_;
    QString rootInfoBarToolTip_;
    bool cleaningUp_ = false;
    mutable int8_t hasSuperPseudoRootView_ = -1;
    // Whether the window is a themed one, which draws its roots on its own
    // display pass (-1: not known); every repaint request asks it.
    int8_t inThemedWindow_ = -1;
    bool inThemedWindow();
    bool mouseInside_ = false;
    bool trackingAreaMade_ = false;
    QPainter* painter_ = nullptr;
    QRegion paintRegion_;
    int controlsDrawn_ = 0;
    int controlsDrawnTotal_ = 0;
    // The click under way: the control lent for it and where it came from.
    QPointer<QWidget> lent_;
    QPointer<QWidget> pressTarget_;
    QPoint pressTargetOffset_;
    QPointer<QWidget> lentHome_;
    QRect lentHomeFrame_;
};

// Brings every visible pseudo root under the view up to date (outer roots first).
void updatePseudoViews(QWidget* view);
// The root a control of a hidden tree is drawn by, with the control's frame
// in that root's coordinates (null when the control is in no tree).
PseudoRootView* PseudoRootOfControl(const QWidget* control, QRect* frameInRoot);
// A request to draw a control (or a pseudo view) of a hidden tree again, the
// part `rect` of it (all of it when empty), as its own update() would ask.
// The part it covers in the shown part of the tree goes straight to the root
// that draws it, so that learning what is dirty costs no pass of the widget
// system over the hidden window. Answers false where the widget's own
// update() is the way: a widget on screen or in no tree, or while its root
// draws it (a paint that asks for another goes the widget system's way, as
// it always did).
bool PseudoControlNeedsDisplay(QWidget* control, const QRect& rect);
