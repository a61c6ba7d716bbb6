#pragma once
// The program's dark themed window. Its title strip (gradient, close button,
// title, pin) is drawn inside the window's content, under the window
// manager's own frame; the content view fills the rest. A window may behave
// as a floating panel (stays on top while the application is active, Escape
// hides it), and the pin makes it one, remembered per window under
// "isAlwaysOnTop <frame-autosave name>". The window's display pass is gated
// by the main controller's safe-to-draw answer and the lag counter, and held
// to the draw throttle. Main thread only.

#include "ui/windows/ToolTipWindow.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QDrag;
class QLabel;
class QToolButton;

// A view that draws outside the toolkit's own pass (queued on its window).
class DkViewNeedingDisplay {
public:
    virtual ~DkViewNeedingDisplay() = default;
    // Draws what is dirty; true when the view still wants a full redraw.
    virtual bool drawDirtyRects() = 0;
    virtual bool canDraw() const { return true; }
    // Views inside a pseudo-view tree are drawn first.
    virtual bool hasSuperPseudoRootView() const { return false; }
};

// The strip behind the title: paints the gradient and lets clicks through.
class TitlebarView : public QWidget {
public:
    explicit TitlebarView(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The pin: a toggle in the title strip (found again by its class).
class PxThumbTackButtonView : public QAbstractButton {
public:
    explicit PxThumbTackButtonView(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class DkThemePexaWindow : public QWidget, public ToolTipWindowProtocol {
public:
    // The height of the title strip inside the window.
    static constexpr int kTitleBarHeight = 22;

    // contentRect: the content's frame on screen (y-down, Qt's); the strip is
    // added above it.
    explicit DkThemePexaWindow(const QRect& contentRect = QRect(100, 100, 400, 300), QWidget* parent = nullptr);
    ~DkThemePexaWindow() override;

    // The view below the title strip; replacing it deletes the old one.
    QWidget* contentView() const { return contentView_; }
    void setContentView(QWidget* view);
    // The content rectangle's size (the window is this plus the strip).
    void setContentSize(const QSize& size);
    QSize contentSize() const;

    virtual void initAppearance() {}
    void initThrottlePercentage();
    std::optional<int32_t> throttlePercentage() const { return throttlePercentage_; }
    void setThrottlePercentage(std::optional<int32_t> value) { throttlePercentage_ = value; }

    void setTitle(const QString& title);
    QString title() const { return windowTitle(); }
    void setTitleBarColour(const QColor& colour);
    QColor titleBarColour() const { return titleBarColour_; }
    QLabel* titleView() const { return titleview_; }
    TitlebarView* titlebarView() const { return titlebarView_; }
    int desiredTitleWidth() const { return desiredTitleWidth_; }
    int desiredTitleHeight() const { return desiredTitleHeight_; }
    // The title bar in the window's own coordinates (y-down).
    QRect my_titlebarRect() const;
    void adjust_titlebarTitleRect();
    int heightOfTitleBar() const { return kTitleBarHeight; }
    // Puts a view into the title strip at x (y-up frame numbers: the strip
    // lies above the content); views right of the middle keep to the right edge.
    void addViewToTitleBar(QWidget* view, double x);

    bool isPanel() const { return isPanel_; }
    void setIsPanel(bool flag);
    // Escape closes the window even when it is not a panel (tool windows).
    void setClosesOnEscape(bool flag) { closesOnEscape_ = flag; }
    bool closesOnEscape() const { return closesOnEscape_; }
    void appActivating();
    void appDeactivating();
    void setPinnable(bool flag);
    bool isPinnable() const;
    void setIsAlwaysOnTop(bool flag);
    bool isAlwaysOnTop() const { return isPanel_; }
    // "isAlwaysOnTop <frame-autosave name>", empty without a name.
    QString alwaysOnTopAutosaveName() const;
    PxThumbTackButtonView* thumbTackButtonView() const;
    // The pin button, made on first use in the title strip's right end.
    PxThumbTackButtonView* ensureThumbTackButton();
    void thumbTackClicked(QAbstractButton* button);
    // Where pin clicks go instead of the window itself (a detached pane's controller).
    void setThumbTackTarget(std::function<void(bool)> target) { thumbTackTarget_ = std::move(target); }

    // The frame is saved under "NSWindow Frame <name>" whenever it changes;
    // setting a name restores the frame saved under it.
    void setFrameAutosaveName(const QString& name);
    QString frameAutosaveName() const { return frameAutosaveName_; }
    bool setFrameUsingName(const QString& name);
    void saveFrameUsingName(const QString& name) const;
    // Before start-up is complete the window moves without drawing.
    void setFrame(const QRect& frame, bool display);

    // ToolTipWindowProtocol
    QString toolTipInfo(QColor* color) const override { return toolTip_.toolTipInfo(color); }
    void setToolTipInfo(const QString& text, const QColor& color) override { toolTip_.set(text, color, this); }
    // The delegate's `updateInfoBar:`.
    void setUpdateInfoBar(std::function<void(QWidget*)> callback) { toolTip_.updateInfoBar = std::move(callback); }

    void addViewNeedingDisplay(QWidget* view);
    // Asks for a display pass without marking anything of the window dirty.
    void requestPass();
    bool isViewNeedingDisplay(QWidget* view) const;
    const std::vector<QPointer<QWidget>>& viewsNeedingDisplay() const { return viewsNeedingDisplay_; }

    // The display pass (what an update request runs) and its inner part;
    // answers whether the pass drew.
    bool displayIfNeeded();
    void coreDisplayIfNeeded();
    // The field editor coloured for a themed object.
    void fieldEditor(QWidget* editor, const class DkThemeKeyed* object);
    // Escape: message panels first, then a panel hides, else the widget's own course.
    bool cancelOperation();
    // Tab goes back to the remembered value field; true when it took the keyboard.
    bool selectNextKeyView();
    void makeFirstResponder(QWidget* responder);
    // Runs a drag started from a themed window, with the flag set meanwhile.
    static Qt::DropAction runDrag(QDrag& drag, Qt::DropActions actions);
    static bool isDragDropInProgress();
    static bool isUsingDarkAppearance() { return false; }
    // How many passes drew (for tests and the drawing statistics).
    int passesDrawn() const { return passesDrawn_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void layoutParts();
    void queueView(QWidget* view);
    void askForAnotherPass();
    void applyLevel(bool floating);
    void frameChanged();

    std::optional<int32_t> throttlePercentage_;
    int32_t throttlePercentageIncrement_ = 0;
    ToolTipInfoHolder toolTip_;
    std::vector<QPointer<QWidget>> viewsNeedingDisplay_;
    bool isPanel_ = false;
    bool closesOnEscape_ = false;
    bool floating_ = false;
    QLabel* titleview_ = nullptr;
    QString fullTitle_;
    QColor titleBarColour_;
    TitlebarView* titlebarView_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    int desiredTitleWidth_ = 0;
    int desiredTitleHeight_ = 0;
    QWidget* contentView_ = nullptr;
    QString frameAutosaveName_;
    bool restoringFrame_ = false;
    bool retryPending_ = false;
    bool passRequested_ = false;
    int passesDrawn_ = 0;
    // Title-strip views kept at the right edge, by their distance from it.
    std::vector<std::pair<QPointer<QWidget>, int>> rightAnchored_;
    std::function<void(bool)> thumbTackTarget_;
};

// A window frame as the preferences keep it under "NSWindow Frame <name>":
// "x y w h". Reading fails on fewer than four numbers or an empty size.
bool WindowFrameFromString(const std::string& text, QRect* frame);
std::string WindowFrameString(const QRect& frame);

// "moving window ... to visible screen ...": windows that lie on no screen
// (every visible one when onlyIfNeeded is false) cascade from the top left of
// the first screen's available area. A given window that is on a screen stays.
void moveWindowsToVisibleScreen(QWidget* window, bool onlyIfNeeded);
// The first screen, the one that shows the menu bar.
class QScreen* menuBarScreen();
