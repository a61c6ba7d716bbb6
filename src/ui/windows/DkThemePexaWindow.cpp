#include "ui/windows/DkThemePexaWindow.h"

#include "foundation/colors/VNSColorCategory.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/draw/Drawing.h"
#include "ui/image/ImageUtilCategory.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/theme/DkTheme.h"
#include "ui/theme/DkThemeManager.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/DrawThrottle.h"
#include "ui/windows/OverlayView.h"
#include "ui/windows/WindowServices.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>

namespace {

bool sIsDragDropInProgress = false;

QColor Q(const platform::PlColorRef& c) {
    return ui::ToQColor(c);
}

void SetBackground(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

uint64_t NowMicros() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// The two panel gradients, made once for the program's life.
ui::PlGradientRef PanelGradient(bool key) {
    using ui::PlGradient;
    static const ui::PlGradientRef keyed = PlGradient::initWithColorsAndLocations(
        {{platform::PlColor::colorWithCalibratedWhite(77 / 255.0, 1), 0},
         {PexaHelmarColorCategory::darkStrokeColor(), static_cast<double>(0.1f)},
         {PexaHelmarColorCategory::floatingWindowColor(), 1}});
    static const ui::PlGradientRef plain = PlGradient::initWithColorsAndLocations(
        {{platform::PlColor::colorWithCalibratedWhite(59 / 255.0, 1), 0},
         {PexaHelmarColorCategory::darkStrokeColor(), static_cast<double>(0.1f)},
         {PexaHelmarColorCategory::darkerStrokeColor(), 1}});
    return key ? keyed : plain;
}

} // namespace

ToolTipWindowProtocol* ToolTipWindowOf(QWidget* widget) {
    return widget ? dynamic_cast<ToolTipWindowProtocol*>(widget->window()) : nullptr;
}

// ---- TitlebarView -----------------------------------------------------------

TitlebarView::TitlebarView(QWidget* parent) : QWidget(parent) {
    // Clicks on the strip belong to the window (as the title bar's would).
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TitlebarView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(event->rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    auto* window = dynamic_cast<DkThemePexaWindow*>(this->window());
    if (window) window->adjust_titlebarTitleRect();
    ui::PlGradientRef gradient;
    if (window && window->isPanel())
        gradient = PanelGradient(window->isActiveWindow());
    else if (DkTheme* theme = DkThemeManager::sharedManager().themeForKey("gradientTheme"))
        gradient = theme->defaultGradient();
    DkViewGeometry geometry{QRectF(rect()), true};
    for (const QRect& r : event->region()) DkTheme::drawGradient(p, gradient, QRectF(r), QSizeF(4, 4), &geometry);
}

// ---- PxThumbTackButtonView --------------------------------------------------

PxThumbTackButtonView::PxThumbTackButtonView(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setToolTip(QStringLiteral("Pin window so that the window is always on top"));
    setCursor(Qt::ArrowCursor);
}

void PxThumbTackButtonView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    static const QImage tack = ui::ImageUtilCategory::imageNamed("Thumb_Tack");
    static const QImage tackOn = tack.isNull() ? tack : ui::ImageUtilCategory::tintedImageWithColor(tack, platform::PlColor::whiteColor(), false);
    const QImage& image = isChecked() ? tackOn : tack;
    if (!image.isNull()) {
        p.drawImage(QRectF(rect()), image);
        return;
    }
    // Without the picture: a round head on a short needle.
    const QColor colour = isChecked() ? Qt::white : QColor(150, 150, 150);
    const qreal s = std::min(width(), height());
    p.setPen(QPen(colour, 1.5));
    p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.5, s * 0.9));
    p.setBrush(colour);
    p.drawEllipse(QPointF(s * 0.5, s * 0.35), s * 0.2, s * 0.2);
}

// ---- DkThemePexaWindow ------------------------------------------------------

DkThemePexaWindow::DkThemePexaWindow(const QRect& contentRect, QWidget* parent) : QWidget(parent, Qt::Window) {
    titleBarColour_ = Q(VNSColorCategory::defaultTextColor());
    SetBackground(this, Q(PexaHelmarColorCategory::headerFillColor()));
    contentView_ = new QWidget(this);
    setGeometry(contentRect.adjusted(0, -kTitleBarHeight, 0, 0));
    initThrottlePercentage();
    initAppearance();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            appActivating();
        else
            appDeactivating();
    });
}

DkThemePexaWindow::~DkThemePexaWindow() {
    // A hidden window gets no move or resize events: its last frame is kept here.
    frameChanged();
    throttlePercentage_.reset();
}

void DkThemePexaWindow::setContentView(QWidget* view) {
    if (view == contentView_) return;
    if (contentView_ && contentView_->parent() == this) contentView_->deleteLater();
    contentView_ = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    layoutParts();
}

void DkThemePexaWindow::setContentSize(const QSize& size) {
    resize(size.width(), size.height() + kTitleBarHeight);
}

QSize DkThemePexaWindow::contentSize() const {
    return QSize(width(), std::max(0, height() - kTitleBarHeight));
}

void DkThemePexaWindow::initThrottlePercentage() {
    throttlePercentage_ = ThrottlePercentagePreference();
    throttlePercentageIncrement_ = gThrottlePercentageIncrement;
}

QRect DkThemePexaWindow::my_titlebarRect() const {
    return QRect(0, 0, width(), kTitleBarHeight);
}

void DkThemePexaWindow::setTitle(const QString& title) {
    setWindowTitle(title);
    const QRect t = my_titlebarRect();
    if (!titlebarView_) {
        titlebarView_ = new TitlebarView(this);
        titlebarView_->setGeometry(t);
        titlebarView_->lower();
        titlebarView_->show();
        closeButton_ = new QToolButton(this);
        closeButton_->setAutoRaise(true);
        closeButton_->setText(QStringLiteral("\u00d7"));
        closeButton_->setToolTip(QStringLiteral("Close"));
        closeButton_->setGeometry(6, 3, 16, 16);
        connect(closeButton_, &QToolButton::clicked, this, &QWidget::close);
        closeButton_->show();
    }
    if (!titleview_) {
        QFont font(QStringLiteral("Lucida Grande"));
        font.setPixelSize(13);
        const QFontMetrics system(QApplication::font());
        desiredTitleHeight_ = system.ascent() + system.descent() + 2;
        titleview_ = new QLabel(this);
        titleview_->setFont(font);
        titleview_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        titleview_->setAttribute(Qt::WA_TransparentForMouseEvents);
        titleview_->setGeometry(61, 0, std::max(1, t.width() - 61), t.height());
        setTitleBarColour(titleBarColour_);
        titleview_->show();
    }
    titleview_->raise();
    fullTitle_ = title;
    titleview_->setText(title);
    desiredTitleWidth_ = titleview_->sizeHint().width();
    adjust_titlebarTitleRect();
}

void DkThemePexaWindow::setTitleBarColour(const QColor& colour) {
    titleBarColour_ = colour;
    if (!titleview_) return;
    QPalette pal = titleview_->palette();
    pal.setColor(QPalette::WindowText, colour);
    titleview_->setPalette(pal);
}

void DkThemePexaWindow::adjust_titlebarTitleRect() {
    if (!titleview_) return;
    const QRect t = my_titlebarRect();
    const QRect l = titleview_->geometry();
    const int h = desiredTitleHeight_;
    int w = desiredTitleWidth_;
    const int c = static_cast<int>(t.width() * 0.5 - (w / 2));
    // The strip's own close button stands where the platform's buttons would.
    const int z = 61;
    const int x = std::max(z, c);
    if (x + w > t.width()) w = t.width() - x;
    w = std::max(0, w);
    // Three points above the strip's lower edge.
    const QRect target(x, t.height() - 3 - h, w, h);
    if (target != l) titleview_->setGeometry(target);
    // A title longer than the strip ends in an ellipsis, as a desktop's
    // title bar does, instead of being cut through a letter; the window
    // keeps the whole title.
    const QString shown = w < desiredTitleWidth_
                              ? titleview_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, w)
                              : fullTitle_;
    if (titleview_->text() != shown) titleview_->setText(shown);
}

void DkThemePexaWindow::addViewToTitleBar(QWidget* view, double x) {
    view->setParent(this);
    const int ix = static_cast<int>(x);
    view->setGeometry(ix, 0, view->width(), heightOfTitleBar());
    rightAnchored_.erase(std::remove_if(rightAnchored_.begin(), rightAnchored_.end(),
                                        [view](const auto& e) { return e.first == view; }),
                         rightAnchored_.end());
    if (x > width() * 0.5) rightAnchored_.emplace_back(view, width() - ix);
    view->raise();
    view->show();
}

void DkThemePexaWindow::layoutParts() {
    if (titlebarView_) titlebarView_->setGeometry(my_titlebarRect());
    if (contentView_) contentView_->setGeometry(0, kTitleBarHeight, width(), std::max(0, height() - kTitleBarHeight));
    for (auto& [view, fromRight] : rightAnchored_)
        if (view) view->move(width() - fromRight, view->y());
    adjust_titlebarTitleRect();
}

void DkThemePexaWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
    frameChanged();
}

void DkThemePexaWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    frameChanged();
}

void DkThemePexaWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frameChanged();
}

void DkThemePexaWindow::frameChanged() {
    if (!frameAutosaveName_.isEmpty() && !restoringFrame_) saveFrameUsingName(frameAutosaveName_);
}

void DkThemePexaWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        setTitleBarColour(Q(isActiveWindow() ? VNSColorCategory::defaultTextColor()
                                             : PexaHelmarColorCategory::dimTextColor()));
        if (titlebarView_) titlebarView_->update();
    }
}

// ---- Panel and pin ------------------------------------------------------------

void DkThemePexaWindow::applyLevel(bool floating) {
    if (floating == floating_) return;
    floating_ = floating;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, floating);
    // Changing the flags hides a shown window.
    if (shown) show();
}

void DkThemePexaWindow::setIsPanel(bool flag) {
    isPanel_ = flag;
    applyLevel(flag);
}

void DkThemePexaWindow::appActivating() {
    if (isPanel_) applyLevel(true);
}

void DkThemePexaWindow::appDeactivating() {
    if (!isPanel_) return;
    applyLevel(false);
    if (isVisible()) raise();
}

PxThumbTackButtonView* DkThemePexaWindow::thumbTackButtonView() const {
    for (QObject* child : children())
        if (auto* pin = dynamic_cast<PxThumbTackButtonView*>(child)) return pin;
    return nullptr;
}

bool DkThemePexaWindow::isPinnable() const {
    PxThumbTackButtonView* pin = thumbTackButtonView();
    return !(pin && pin->isHidden());
}

QString DkThemePexaWindow::alwaysOnTopAutosaveName() const {
    if (frameAutosaveName_.isEmpty()) return {};
    return QStringLiteral("isAlwaysOnTop %1").arg(frameAutosaveName_);
}

void DkThemePexaWindow::thumbTackClicked(QAbstractButton* button) {
    if (thumbTackTarget_)
        thumbTackTarget_(button->isChecked());
    else
        setIsAlwaysOnTop(button->isChecked());
}

PxThumbTackButtonView* DkThemePexaWindow::ensureThumbTackButton() {
    PxThumbTackButtonView* pin = thumbTackButtonView();
    if (pin) return pin;
    const int h = heightOfTitleBar();
    pin = new PxThumbTackButtonView(this);
    pin->resize(h, h);
    connect(pin, &QAbstractButton::clicked, this, [this, pin] { thumbTackClicked(pin); });
    addViewToTitleBar(pin, width() - (h + 5));
    return pin;
}

void DkThemePexaWindow::setPinnable(bool flag) {
    PxThumbTackButtonView* pin = ensureThumbTackButton();
    pin->setVisible(flag);
    if (!flag) return;
    const QString key = alwaysOnTopAutosaveName();
    if (!key.isEmpty())
        setIsAlwaysOnTop(platform::PlUserDefaults::standardUserDefaults()->boolForKey(key.toStdString()));
    else
        setIsAlwaysOnTop(true);
}

void DkThemePexaWindow::setIsAlwaysOnTop(bool flag) {
    if (flag != isAlwaysOnTop()) {
        const QString key = alwaysOnTopAutosaveName();
        if (!key.isEmpty()) platform::PlUserDefaults::standardUserDefaults()->setBool(flag, key.toStdString());
        SetBackground(this, Q(flag ? PexaHelmarColorCategory::floatingWindowColor()
                                   : PexaHelmarColorCategory::headerFillColor()));
        setIsPanel(flag);
        // Only shown: applying the pinnable rule again would pin a window
        // without an autosave name straight back after the operator unpinned it.
        ensureThumbTackButton()->show();
    }
    if (PxThumbTackButtonView* pin = thumbTackButtonView()) pin->setChecked(flag);
}

// ---- Frames -------------------------------------------------------------------

void DkThemePexaWindow::setFrameAutosaveName(const QString& name) {
    frameAutosaveName_ = name;
    if (!name.isEmpty() && !setFrameUsingName(name)) saveFrameUsingName(name);
}

bool WindowFrameFromString(const std::string& text, QRect* frame) {
    const QStringList parts = QString::fromStdString(text).split(' ', Qt::SkipEmptyParts);
    if (parts.size() < 4) return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok) return false;
    }
    if (v[2] <= 0 || v[3] <= 0) return false;
    *frame = QRect(v[0], v[1], v[2], v[3]);
    return true;
}

std::string WindowFrameString(const QRect& frame) {
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()).toStdString();
}

bool DkThemePexaWindow::setFrameUsingName(const QString& name) {
    const platform::PlString saved = platform::PlUserDefaults::standardUserDefaults()->stringForKey(
        ("NSWindow Frame " + name).toStdString());
    QRect frame;
    if (saved.isNil() || !WindowFrameFromString(saved.str(), &frame)) return false;
    restoringFrame_ = true;
    setGeometry(frame);
    restoringFrame_ = false;
    moveWindowsToVisibleScreen(this, true);
    return true;
}

void DkThemePexaWindow::saveFrameUsingName(const QString& name) const {
    platform::PlUserDefaults::standardUserDefaults()->setObject(platform::PlString(WindowFrameString(geometry())),
                                                                ("NSWindow Frame " + name).toStdString());
}

void DkThemePexaWindow::setFrame(const QRect& frame, bool display) {
    setGeometry(frame);
    if (display && DkStartupComplete())
        repaint();
    else
        update();
}

// ---- Views drawn outside the pass -----------------------------------------------

void DkThemePexaWindow::queueView(QWidget* view) {
    auto* drawer = dynamic_cast<DkViewNeedingDisplay*>(view);
    if (drawer && drawer->hasSuperPseudoRootView())
        viewsNeedingDisplay_.insert(viewsNeedingDisplay_.begin(), view);
    else
        viewsNeedingDisplay_.emplace_back(view);
}

void DkThemePexaWindow::addViewNeedingDisplay(QWidget* view) {
    if (!view) return;
    // Only a pass is asked for: the view draws its own dirty part in it, and
    // the rest of the window stays as it is.
    requestPass();
    if (isViewNeedingDisplay(view)) return;
    queueView(view);
}

bool DkThemePexaWindow::isViewNeedingDisplay(QWidget* view) const {
    return std::any_of(viewsNeedingDisplay_.begin(), viewsNeedingDisplay_.end(),
                       [view](const QPointer<QWidget>& v) { return v == view; });
}

// ---- Display pass -------------------------------------------------------------

void DkThemePexaWindow::requestPass() {
    if (passRequested_) return;
    passRequested_ = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void DkThemePexaWindow::askForAnotherPass() {
    // The skipped pass's region stays dirty in the backing store; one later
    // request draws it (never a busy loop while drawing is held back).
    if (retryPending_) return;
    retryPending_ = true;
    QTimer::singleShot(16, this, [this] {
        retryPending_ = false;
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    });
}

bool DkThemePexaWindow::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest) {
        passRequested_ = false;
        displayIfNeeded();
        return true;
    }
    return QWidget::event(event);
}

bool DkThemePexaWindow::displayIfNeeded() {
    if (!DkIsSafeToDraw()) {
        askForAnotherPass();
        return false;
    }
    ++gDisplayingIncrement;
    DrawThrottleStartPeriod();
    if (throttlePercentageIncrement_ != gThrottlePercentageIncrement) initThrottlePercentage();
    bool draws = true;
    if (throttlePercentage_) {
        const int32_t v = *throttlePercentage_;
        gThrottlePercentage = (v >= 1 && v <= 99) ? v : 0;
        if (gWeAreLagging >= 2) draws = gThrottlePercentage == 0 && gDisplayingIncrement >= 6;
    }
    if (draws) {
        gDisplayingIncrement = 0;
        coreDisplayIfNeeded();
        if (throttlePercentage_ && gThrottlePercentage != 0) waitIfNeeded();
    }
    if (gThrottlePercentage != 0) waitIfNeeded();
    if (!draws) askForAnotherPass();
    return draws;
}

void DkThemePexaWindow::coreDisplayIfNeeded() {
    if (!isVisible()) return;
    // The hidden trees of the pseudo roots report what is dirty first, so
    // the roots are queued before the list is worked off.
    updatePseudoViews(this);
    const auto drops = [this](QWidget* v) { return !v || v->window() != this || !v->isVisible(); };
    const std::vector<QPointer<QWidget>> queued = std::move(viewsNeedingDisplay_);
    viewsNeedingDisplay_.clear();
    for (const QPointer<QWidget>& v : queued) {
        if (drops(v)) continue;
        auto* drawer = dynamic_cast<DkViewNeedingDisplay*>(v.data());
        if (!drawer) {
            v->repaint();
            continue;
        }
        if (!drawer->canDraw() || drawer->drawDirtyRects()) queueView(v);
    }
    const uint64_t start = NowMicros();
    QEvent request(QEvent::UpdateRequest);
    QWidget::event(&request);
    ++passesDrawn_;
    gDrawCocoa += NowMicros() - start;
    if (viewsNeedingDisplay_.empty()) return;
    const auto wasQueued = [&queued](QWidget* v) {
        return std::any_of(queued.begin(), queued.end(), [v](const QPointer<QWidget>& q) { return q == v; });
    };
    std::vector<QPointer<QWidget>> added;
    std::vector<QPointer<QWidget>> kept;
    for (const QPointer<QWidget>& v : viewsNeedingDisplay_) (wasQueued(v) ? kept : added).push_back(v);
    viewsNeedingDisplay_ = std::move(kept);
    for (const QPointer<QWidget>& v : added) {
        if (drops(v)) continue;
        auto* drawer = dynamic_cast<DkViewNeedingDisplay*>(v.data());
        if (!drawer) {
            v->repaint();
        } else if (drawer->canDraw()) {
            drawer->drawDirtyRects();
        } else if (!isViewNeedingDisplay(v)) {
            queueView(v);
        }
    }
    if (!viewsNeedingDisplay_.empty()) requestPass();
}

// ---- Keys, focus, drags ---------------------------------------------------------

void DkThemePexaWindow::keyPressEvent(QKeyEvent* event) {
    const DkWindowServices& services = WindowServices();
    if (services.handleKeyDown && services.handleKeyDown(*event, focusWidget())) return;
    if (event->key() == Qt::Key_Escape && cancelOperation()) return;
    QWidget::keyPressEvent(event);
}

bool DkThemePexaWindow::cancelOperation() {
    if (cancelOverlayView(this)) return true;
    if (isPanel_) {
        hide();
        return true;
    }
    // A tool window goes away on Escape as a panel does, the way its close
    // button takes it (whoever owns it hears the close).
    if (closesOnEscape_) {
        close();
        return true;
    }
    return false;
}

bool DkThemePexaWindow::focusNextPrevChild(bool next) {
    // The remembered value field takes the keyboard back when there is one;
    // otherwise Tab walks the window's fields as usual.
    if (selectNextKeyView()) return true;
    return QWidget::focusNextPrevChild(next);
}

bool DkThemePexaWindow::selectNextKeyView() {
    return WindowServices().editPrevKeyboardFocus && WindowServices().editPrevKeyboardFocus();
}

void DkThemePexaWindow::makeFirstResponder(QWidget* responder) {
    if (responder && responder != this && WindowServices().clearPrevKeyboardFocus)
        WindowServices().clearPrevKeyboardFocus(responder);
    if (responder) responder->setFocus(Qt::OtherFocusReason);
}

void DkThemePexaWindow::fieldEditor(QWidget* editor, const DkThemeKeyed* object) {
    DkTheme::setupFieldEditorColors(DkThemePexa::instance(), editor, this, object);
}

Qt::DropAction DkThemePexaWindow::runDrag(QDrag& drag, Qt::DropActions actions) {
    sIsDragDropInProgress = true;
    const Qt::DropAction result = drag.exec(actions);
    sIsDragDropInProgress = false;
    return result;
}

bool DkThemePexaWindow::isDragDropInProgress() {
    return sIsDragDropInProgress;
}

// ---- Screens --------------------------------------------------------------------

QScreen* menuBarScreen() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

namespace {
bool LiesOnAScreen(const QWidget* w) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().intersects(w->frameGeometry())) return true;
    return false;
}
} // namespace

void moveWindowsToVisibleScreen(QWidget* window, bool onlyIfNeeded) {
    if (window && LiesOnAScreen(window)) return;
    QScreen* screen = menuBarScreen();
    if (!screen) return;
    const QRect visible = screen->availableGeometry();
    if (visible.width() <= 0 || visible.height() <= 0) return;
    QPoint p = visible.topLeft();
    for (QWidget* x : QApplication::topLevelWidgets()) {
        if (window && x != window) continue;
        if (!x->isVisible() && x != window) continue;
        if (x->width() <= 0 || x->height() <= 0) continue;
        if (LiesOnAScreen(x) && onlyIfNeeded) continue;
        qInfo("moving window %s to visible screen %s", qPrintable(x->windowTitle()), qPrintable(screen->name()));
        x->move(p);
        p += QPoint(20, 20); // the next window cascades from here
    }
}
