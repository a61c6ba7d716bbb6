#pragma once
// Detachable panes: a header strip with a title above a content area, docked
// in a root view of the main window or detached into a themed window of its
// own (made on first detach at (100, 100) and kept; docking only closes it).
// The detached window's frame is saved under the pane's title, its pin under
// "isAlwaysOnTop <title>". Main thread only.

#include "platform/color/PlColor.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>

class DkThemePexaWindow;
class QLabel;
class QMenu;
class QMouseEvent;
class QContextMenuEvent;
class VSeparableController;
class StretchImage;

// What a header hands drags, context menus and menu actions to; each part is
// optional (a delegate that does not do drags leaves them to the widget).
class DkHeaderDelegate {
public:
    virtual ~DkHeaderDelegate() = default;
    virtual bool handlesDrags() const { return false; }
    virtual void dragFromView(QWidget* view, QPointF fromPoint, QMouseEvent& event) { (void)view, (void)fromPoint, (void)event; }
    // Null: no menu of its own (the widget's course).
    virtual bool handlesMenus() const { return false; }
    virtual QMenu* menuForEvent(QContextMenuEvent& event, QWidget* sender) { (void)event, (void)sender; return nullptr; }
    virtual void menuAction(QObject* sender) { (void)sender; }
};

// The object that decides a detached pane window's size while it is resized.
class VSeparableLayoutProtocol {
public:
    virtual ~VSeparableLayoutProtocol() = default;
    virtual QSize windowWillResize(QWidget* window, QSize proposed) = 0;
};

class DkHeaderView : public QWidget {
public:
    explicit DkHeaderView(QWidget* parent = nullptr);

    bool isBorderless() const { return isBorderless_; }
    void setIsBorderless(bool flag) { isBorderless_ = flag; update(); }
    bool isZeroOpacity() const { return isZeroOpacity_; }
    void setIsZeroOpacity(bool flag) { isZeroOpacity_ = flag; update(); }
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& colour) { backgroundColor_ = colour; update(); }
    DkHeaderDelegate* delegate() const { return delegate_; }
    // Stays idle until the panes' owners (the views built later) hand their
    // headers a delegate; without one drags and menus take the widget's course.
    void setDelegate(DkHeaderDelegate* delegate) { delegate_ = delegate; }
    void setInfoBarToolTip(const QString& text) { infoBarToolTip_ = text; }
    QString infoBarToolTip() const { return infoBarToolTip_; }
    QPointF startPt() const { return startPt_; }
    bool mouseDragged() const { return mouseDragged_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool isBorderless_ = false;
    QColor backgroundColor_;
    bool isZeroOpacity_ = false;
    DkHeaderDelegate* delegate_ = nullptr;
    QPointF startPt_;
    bool mouseDragged_ = false;
    QString infoBarToolTip_;
};

class VSeparableView : public QWidget {
public:
    explicit VSeparableView(QWidget* parent = nullptr);
    ~VSeparableView() override;

    VSeparableController* getController() const { return toController_; }
    VSeparableLayoutProtocol* layoutController() const { return layoutController_; }
    void setLayoutController(VSeparableLayoutProtocol* controller) { layoutController_ = controller; }
    bool isBorderless() const { return isBorderless_; }
    void setIsBorderless(bool flag) { isBorderless_ = flag; update(); }
    bool isInsetView() const { return isInsetView_; }
    void setIsInsetView(bool flag) { isInsetView_ = flag; update(); }
    int32_t insetFooterLineY() const { return insetFooterLineY_; }
    void setInsetFooterLineY(int32_t y) { insetFooterLineY_ = y; update(); }
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& colour) { backgroundColor_ = colour; update(); }
    // Keeps the minimum height: the header's height + 40 (40 without a header).
    void setFrameSize(QSize size);
    void setFrame(const QRect& frame);
    int minimumPaneHeight() const;
    // How often the inset background was painted into its cached picture.
    int insetImagesMade() const { return insetImagesMade_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class VSeparableController;
    void drawInsetRect(QPainter& p, const QRectF& r);
    void drawHeaderUnderline(QPainter& p);
    void drawInsetFooterLineY(QPainter& p);

    VSeparableController* toController_ = nullptr;
    VSeparableLayoutProtocol* layoutController_ = nullptr;
    bool isInsetView_ = false;
    int32_t insetFooterLineY_ = 0;
    bool isBorderless_ = false;
    QColor backgroundColor_;
    platform::PlRef<StretchImage> backgroundImg_;
    int insetImagesMade_ = 0;
};

class VSeparableController {
public:
    // The header strip's height as the pane's layout makes it.
    static constexpr int kHeaderHeight = 20;

    static std::unique_ptr<VSeparableController> create();
    ~VSeparableController();
    VSeparableController(const VSeparableController&) = delete;
    VSeparableController& operator=(const VSeparableController&) = delete;

    VSeparableView* getBaseView() const { return baseView_; }
    DkHeaderView* getHeaderView() const { return headerView_; }
    QLabel* headerTitle() const { return headerTitle_; }
    QWidget* containerView() const { return containerView_; }
    QWidget* getContentView() const;
    void addContentView(QWidget* view);
    void setHeaderTitleString(const QString& title);
    void hideHeaderView(bool flag);
    bool shouldHideHeaderView() const { return shouldHideHeaderView_; }

    // size: the smallest content size for the window; panel: floating by default.
    DkThemePexaWindow* showInSeparateWindow(QSize size, bool defaultsToPanel);
    std::unique_ptr<DkThemePexaWindow> createSeparateWindow(const QRect& contentRect, const QString& name,
                                                            bool defaultsToPanel);
    // point: y-up within the root view. Answers the content view of a pane of
    // the same kind that this one replaced there, or null.
    QWidget* showInRootView(QWidget* rootView, QPointF point);

    void setBackgroundColor(const QColor& colour);
    void setIsInsetView();
    void setInsetFooterLineY(int32_t y);

    void setPinnable(bool flag);
    bool isPinnable() const;
    void setIsAlwaysOnTop(bool flag);
    bool isAlwaysOnTop() const;
    void thumbTackClicked(bool checked) { setIsAlwaysOnTop(checked); }
    class PxThumbTackButtonView* thumbTackButtonView() const;
    QString alwaysOnTopAutosaveName() const;
    DkThemePexaWindow* separateWindow() const { return separateWindow_.get(); }
    QColor nonPanelBackgroundColor() const { return nonPanelBackgroundColor_; }

    void cleanup();

private:
    VSeparableController();

    // The base view lives as long as the controller (or its docking parent).
    QPointer<VSeparableView> baseView_;
    DkHeaderView* headerView_ = nullptr;
    QLabel* headerTitle_ = nullptr;
    QWidget* containerView_ = nullptr;
    std::unique_ptr<DkThemePexaWindow> separateWindow_;
    QColor nonPanelBackgroundColor_;
    bool shouldHideHeaderView_ = false;
};

// The pane that a detached window shows, when its content view is a pane's
// base view (what the window delegate asks the layout controller through).
VSeparableView* SeparableViewOfWindow(QWidget* window);
