#include "ui/windows/VSeparableController.h"

#include "platform/foundation/PlUserDefaults.h"
#include "ui/draw/Drawing.h"
#include "ui/geometry/YUpGeometry.h"
#include "ui/theme/DkTheme.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/theme/StretchImage.h"
#include "ui/windows/DkThemePexaWindow.h"
#include "ui/windows/DrawThrottle.h"
#include "ui/windows/WindowServices.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>

#include <cmath>
#include <typeinfo>

namespace {

QColor Q(const platform::PlColorRef& c) {
    return ui::ToQColor(c);
}

bool InPanel(const QWidget* w) {
    auto* window = dynamic_cast<const DkThemePexaWindow*>(w->window());
    return window && window->isPanel();
}

void FrameBounds(QPainter& p, const QRectF& bounds, const QColor& colour) {
    p.setPen(QPen(colour, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
}

// Whether a view is of the class of another (or of a class derived from it).
bool OfClassOf(const QWidget* view, const QWidget* kind) {
    if (typeid(*view) == typeid(*kind)) return true;
    const QMetaObject* k = kind->metaObject();
    return k != &QWidget::staticMetaObject && view->metaObject()->inherits(k);
}

} // namespace

// ---- DkHeaderView ---------------------------------------------------------------

DkHeaderView::DkHeaderView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void DkHeaderView::paintEvent(QPaintEvent* event) {
    if (isZeroOpacity_) return;
    waitIfNeeded();
    if (!backgroundColor_.isValid()) backgroundColor_ = Q(DkThemePexa::instance()->headerFillColor());
    QPainter p(this);
    p.fillRect(event->rect(), backgroundColor_);
    if (isBorderless_) return;
    p.setClipRect(event->rect());
    FrameBounds(p, rect(), Q(InPanel(this) ? DkThemePexa::instance()->darkerStrokeColor()
                                          : DkThemePexa::instance()->darkStrokeColor()));
}

void DkHeaderView::mousePressEvent(QMouseEvent* event) {
    startPt_ = event->position();
    mouseDragged_ = false;
    QWidget::mousePressEvent(event);
}

void DkHeaderView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        if (!infoBarToolTip_.isEmpty())
            if (ToolTipWindowProtocol* w = ToolTipWindowOf(this)) w->setToolTipInfo(infoBarToolTip_, QColor());
        return QWidget::mouseMoveEvent(event);
    }
    if (!delegate_) return QWidget::mouseMoveEvent(event);
    const QPointF p = event->position();
    if (!mouseDragged_) {
        const float d = static_cast<float>(std::fabs(p.y() - startPt_.y()) + std::fabs(p.x() - startPt_.x()));
        if (d < 4) return;
        mouseDragged_ = true;
    }
    if (delegate_->handlesDrags()) delegate_->dragFromView(this, startPt_, *event);
}

void DkHeaderView::contextMenuEvent(QContextMenuEvent* event) {
    if (delegate_ && delegate_->handlesMenus()) {
        if (QMenu* menu = delegate_->menuForEvent(*event, this)) menu->popup(event->globalPos());
        return;
    }
    QWidget::contextMenuEvent(event);
}

void DkHeaderView::enterEvent(QEnterEvent* event) {
    if (delegate_ && delegate_->handlesMenus()) setCursor(Qt::PointingHandCursor);
    if (!infoBarToolTip_.isEmpty())
        if (ToolTipWindowProtocol* w = ToolTipWindowOf(this)) w->setToolTipInfo(infoBarToolTip_, QColor());
    QWidget::enterEvent(event);
}

void DkHeaderView::leaveEvent(QEvent* event) {
    unsetCursor();
    if (!infoBarToolTip_.isEmpty())
        if (ToolTipWindowProtocol* w = ToolTipWindowOf(this)) w->setToolTipInfo(QString(), QColor());
    QWidget::leaveEvent(event);
}

// ---- VSeparableView ---------------------------------------------------------------

VSeparableView::VSeparableView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VSeparableView::~VSeparableView() = default;

int VSeparableView::minimumPaneHeight() const {
    const DkHeaderView* header = toController_ ? toController_->getHeaderView() : nullptr;
    return (header ? header->height() : 0) + 40;
}

void VSeparableView::setFrameSize(QSize size) {
    size.setHeight(std::max(size.height(), minimumPaneHeight()));
    resize(size);
    update();
}

void VSeparableView::setFrame(const QRect& frame) {
    setGeometry(frame.x(), frame.y(), frame.width(), std::max(frame.height(), minimumPaneHeight()));
}

void VSeparableView::contextMenuEvent(QContextMenuEvent* event) {
    // The content view's own menu serves the whole pane.
    if (QWidget* content = toController_ ? toController_->getContentView() : nullptr) {
        if (content->contextMenuPolicy() == Qt::ActionsContextMenu && !content->actions().isEmpty()) {
            QMenu::exec(content->actions(), event->globalPos());
            return;
        }
    }
    QWidget::contextMenuEvent(event);
}

void VSeparableView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (isInsetView_) {
        drawInsetRect(p, QRectF(event->rect()));
        return;
    }
    waitIfNeeded();
    if (InPanel(this)) backgroundColor_ = Q(PexaHelmarColorCategory::floatingWindowColor());
    QColor fill = backgroundColor_.isValid() ? backgroundColor_ : Q(PexaHelmarColorCategory::headerFillColor());
    p.fillRect(event->rect(), fill);
    if (isBorderless_) return;
    if (event->rect() != rect()) p.setClipRect(event->rect());
    FrameBounds(p, rect(), Q(InPanel(this) ? PexaHelmarColorCategory::floatingWindowColor()
                                          : PexaHelmarColorCategory::darkStrokeColor()));
}

void VSeparableView::drawHeaderUnderline(QPainter& p) {
    const DkHeaderView* header = toController_ ? toController_->getHeaderView() : nullptr;
    const int h = header ? header->height() : 0;
    const QRectF u = QRectF(rect()).adjusted(1, 0, -1, 0);
    // y-up: one point at the foot of the header.
    p.fillRect(ui::FlipRect(u.x(), u.y() + u.height() - h, u.width(), 1, height()),
               Q(DkThemePexa::instance()->darkStrokeColor()));
}

void VSeparableView::drawInsetFooterLineY(QPainter& p) {
    const QRectF u = QRectF(rect()).adjusted(1, 0, -1, 0);
    p.fillRect(ui::FlipRect(u.x(), insetFooterLineY_, u.width(), 1, height()),
               Q(DkThemePexa::instance()->darkStrokeColor()));
}

void VSeparableView::drawInsetRect(QPainter& p, const QRectF& r) {
    const QRectF b(rect());
    const bool headerShown = toController_ && toController_->getHeaderView() &&
                             !toController_->getHeaderView()->isHidden();
    if (b.adjusted(4, 4, -4, -4).contains(r)) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(r, Q(PexaHelmarColorCategory::normalSolidFill()));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (headerShown) drawHeaderUnderline(p);
        if (insetFooterLineY_ != 0) drawInsetFooterLineY(p);
        return;
    }
    if (backgroundImg_ && (backgroundImg_->width() != width() || backgroundImg_->height() != height())) backgroundImg_ = {};
    if (!backgroundImg_) {
        backgroundImg_ = StretchImage::initWithLeftWidth(0, 0, width(), height());
        ++insetImagesMade_;
        if (QPainter* ip = backgroundImg_->lockFocusAndClear()) {
            // The picture's context runs y-up; the inset box is drawn as the view is (flipped).
            ip->fillRect(b, Q(PexaHelmarColorCategory::normalSolidFill()));
            DkTheme::drawInsetBoxInRect(*ip, QRectF(b.x(), b.y() + 2, b.width(), b.height() - 2), false);
            ip->save();
            ip->setTransform(ui::YUpTransform(height()), true);
            if (headerShown) drawHeaderUnderline(*ip);
            if (insetFooterLineY_ != 0) drawInsetFooterLineY(*ip);
            ip->restore();
        }
        backgroundImg_->unlockFocusAndDraw(false);
    }
    if (r == b) {
        backgroundImg_->drawCGImageInFrame(p, r);
    } else {
        p.save();
        p.setClipRect(r);
        backgroundImg_->drawCGImageInFrame(p, b);
        p.restore();
    }
}

// ---- VSeparableController -----------------------------------------------------------

namespace {

// The pane lays its header and container out on every resize (the strip
// along the top, the container below, or filling the view without it).
class PaneLayout : public QObject {
public:
    PaneLayout(VSeparableController* c, QWidget* base) : QObject(base), c_(c) { base->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) Lay(c_);
        return false;
    }
    static void Lay(VSeparableController* c) {
        QWidget* base = c->getBaseView();
        DkHeaderView* header = c->getHeaderView();
        const int h = header->isHidden() ? 0 : header->height();
        header->setGeometry(0, 0, base->width(), header->height());
        c->containerView()->setGeometry(0, h, base->width(), std::max(0, base->height() - h));
        if (QWidget* content = c->getContentView()) content->setGeometry(c->containerView()->rect());
        c->headerTitle()->setGeometry(8, 0, std::max(0, base->width() - 16), header->height());
    }

private:
    VSeparableController* c_;
};

} // namespace

VSeparableController::VSeparableController() {
    baseView_ = new VSeparableView;
    baseView_->toController_ = this;
    headerView_ = new DkHeaderView(baseView_);
    headerView_->resize(200, kHeaderHeight);
    headerTitle_ = new QLabel(headerView_);
    // Presses on the title are presses on the strip (drags and menus).
    headerTitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = headerTitle_->palette();
    pal.setColor(QPalette::WindowText, Q(DkThemePexa::instance()->textColor()));
    headerTitle_->setPalette(pal);
    containerView_ = new QWidget(baseView_);
    new PaneLayout(this, baseView_);
    baseView_->resize(200, 100);
    PaneLayout::Lay(this);
}

std::unique_ptr<VSeparableController> VSeparableController::create() {
    return std::unique_ptr<VSeparableController>(new VSeparableController);
}

VSeparableController::~VSeparableController() {
    cleanup();
}

QWidget* VSeparableController::getContentView() const {
    for (QObject* child : containerView_->children())
        if (auto* w = dynamic_cast<QWidget*>(child)) return w;
    return nullptr;
}

void VSeparableController::addContentView(QWidget* view) {
    for (QObject* child : containerView_->children())
        if (auto* w = dynamic_cast<QWidget*>(child); w && w != view) w->setParent(nullptr);
    view->setParent(containerView_);
    view->setGeometry(containerView_->rect());
    view->show();
}

void VSeparableController::setHeaderTitleString(const QString& title) {
    headerTitle_->setText(title);
    if (separateWindow_) separateWindow_->setTitle(title);
}

void VSeparableController::hideHeaderView(bool flag) {
    shouldHideHeaderView_ = flag;
    if (flag && !headerView_->isHidden()) {
        headerView_->hide();
        if (separateWindow_) {
            separateWindow_->setContentSize(separateWindow_->contentSize());
            baseView_->resize(separateWindow_->contentSize());
        } else {
            baseView_->resize(baseView_->width(), std::max(0, baseView_->height() - headerView_->height()));
        }
        PaneLayout::Lay(this);
    } else if (!flag && headerView_->isHidden()) {
        headerView_->show();
        PaneLayout::Lay(this);
    }
}

std::unique_ptr<DkThemePexaWindow> VSeparableController::createSeparateWindow(const QRect& contentRect,
                                                                             const QString& name,
                                                                             bool defaultsToPanel) {
    bool panel = defaultsToPanel;
    if (!name.isEmpty()) {
        auto defaults = platform::PlUserDefaults::standardUserDefaults();
        const std::string key = ("isAlwaysOnTop " + name).toStdString();
        if (!defaults->objectForKey(key).isNil()) panel = defaults->boolForKey(key);
    }
    auto window = std::make_unique<DkThemePexaWindow>(contentRect);
    if (!nonPanelBackgroundColor_.isValid())
        nonPanelBackgroundColor_ = headerView_->backgroundColor().isValid()
                                       ? headerView_->backgroundColor()
                                       : Q(DkThemePexa::instance()->headerFillColor());
    setBackgroundColor(panel ? Q(PexaHelmarColorCategory::floatingWindowColor()) : nonPanelBackgroundColor_);
    window->setIsPanel(panel);
    // A pane taken out into a window of its own closes on Escape, pinned or not.
    window->setClosesOnEscape(true);
    return window;
}

DkThemePexaWindow* VSeparableController::showInSeparateWindow(QSize size, bool defaultsToPanel) {
    if (baseView_->window() != baseView_ && baseView_->isVisible()) {
        if (QWidget* focus = baseView_->window()->focusWidget()) focus->clearFocus();
    }
    const bool made = !separateWindow_;
    if (made) {
        const QString title = headerTitle_->text();
        // y-down on screen: the content's top-left at (100, 100).
        const QRect r(100, 100, std::max(baseView_->width(), size.width()), std::max(baseView_->height(), size.height()));
        separateWindow_ = createSeparateWindow(r, title, defaultsToPanel);
        if (shouldHideHeaderView_) hideHeaderView(true);
        if (WindowServices().addWindowToDocument) WindowServices().addWindowToDocument(separateWindow_.get());
        separateWindow_->setTitle(title);
        if (separateWindow_->frameAutosaveName().isEmpty() && !title.isEmpty()) {
            separateWindow_->setFrameAutosaveName(title);
            setPinnable(true);
        }
    }
    separateWindow_->setContentView(baseView_);
    baseView_->show();
    if (made) separateWindow_->setWindowOpacity(0);
    separateWindow_->show();
    separateWindow_->raise();
    separateWindow_->activateWindow();
    separateWindow_->displayIfNeeded();
    if (made) separateWindow_->setWindowOpacity(1.0);
    const QString title = headerTitle_->text();
    separateWindow_->setTitle(title);
    if (separateWindow_->frameAutosaveName().isEmpty() && !title.isEmpty()) separateWindow_->setFrameAutosaveName(title);
    setPinnable(true);
    return separateWindow_.get();
}

QWidget* VSeparableController::showInRootView(QWidget* rootView, QPointF point) {
    auto* split = dynamic_cast<QSplitter*>(rootView);
    const QList<QWidget*> list = rootView->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QWidget* replaced = nullptr;
    QWidget* mine = getContentView();
    for (QWidget* x : list) {
        auto* pane = dynamic_cast<VSeparableView*>(x);
        if (!pane || !pane->getController()) continue;
        QWidget* c = pane->getController()->getContentView();
        if (c && mine && OfClassOf(mine, c) && !list.contains(baseView_.data())) {
            pane->setParent(nullptr);
            pane->hide();
            replaced = c;
        }
    }
    if (list.contains(baseView_.data())) {
        baseView_->show();
    } else {
        // Out of the detached window first: it keeps the pane only while shown there.
        if (separateWindow_ && separateWindow_->contentView() == baseView_) {
            baseView_->setParent(nullptr);
            separateWindow_->setContentView(new QWidget);
        }
        if (split)
            split->addWidget(baseView_);
        else
            baseView_->setParent(rootView);
        baseView_->show();
    }
    if (!split) {
        // y-up: from the point to the root view's far corner.
        const QRectF r(point.x(), point.y(), rootView->width() - point.x(), rootView->height() - point.y());
        baseView_->setGeometry(ui::FlipRect(r, rootView->height()).toRect());
    }
    if (separateWindow_) separateWindow_->close();
    return replaced;
}

void VSeparableController::setBackgroundColor(const QColor& colour) {
    headerView_->setBackgroundColor(colour);
    baseView_->setBackgroundColor(colour);
    if (separateWindow_) {
        QPalette pal = separateWindow_->palette();
        pal.setColor(QPalette::Window, colour);
        separateWindow_->setPalette(pal);
    }
}

void VSeparableController::setIsInsetView() {
    baseView_->setIsInsetView(true);
    headerView_->setIsZeroOpacity(true);
}

void VSeparableController::setInsetFooterLineY(int32_t y) {
    baseView_->setInsetFooterLineY(y);
}

QString VSeparableController::alwaysOnTopAutosaveName() const {
    return separateWindow_ ? separateWindow_->alwaysOnTopAutosaveName() : QString();
}

PxThumbTackButtonView* VSeparableController::thumbTackButtonView() const {
    return separateWindow_ ? separateWindow_->thumbTackButtonView() : nullptr;
}

bool VSeparableController::isPinnable() const {
    PxThumbTackButtonView* pin = thumbTackButtonView();
    return !(pin && pin->isHidden());
}

bool VSeparableController::isAlwaysOnTop() const {
    return separateWindow_ && separateWindow_->isPanel();
}

void VSeparableController::setPinnable(bool flag) {
    if (!separateWindow_) return;
    PxThumbTackButtonView* pin = separateWindow_->ensureThumbTackButton();
    separateWindow_->setThumbTackTarget([this](bool on) { thumbTackClicked(on); });
    pin->setVisible(flag);
    if (!flag) return;
    const QString key = alwaysOnTopAutosaveName();
    // Without a title the pinned state stays as it is.
    if (!key.isEmpty()) setIsAlwaysOnTop(platform::PlUserDefaults::standardUserDefaults()->boolForKey(key.toStdString()));
}

void VSeparableController::setIsAlwaysOnTop(bool flag) {
    if (!separateWindow_) return;
    const bool changes = flag != isAlwaysOnTop();
    separateWindow_->setIsAlwaysOnTop(flag);
    if (changes) setBackgroundColor(flag ? Q(PexaHelmarColorCategory::floatingWindowColor()) : nonPanelBackgroundColor_);
}

void VSeparableController::cleanup() {
    if (separateWindow_) {
        if (separateWindow_->contentView() == baseView_) baseView_->setParent(nullptr);
        separateWindow_->close();
        separateWindow_.reset();
    }
    if (baseView_) {
        baseView_->toController_ = nullptr;
        delete baseView_.data();
    }
}

VSeparableView* SeparableViewOfWindow(QWidget* window) {
    auto* themed = dynamic_cast<DkThemePexaWindow*>(window);
    return themed ? dynamic_cast<VSeparableView*>(themed->contentView()) : nullptr;
}
