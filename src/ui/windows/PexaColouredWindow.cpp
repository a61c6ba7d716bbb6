#include "ui/windows/PexaColouredWindow.h"

#include "foundation/colors/VNSColorCategory.h"
#include "ui/draw/Drawing.h"
#include "ui/geometry/YUpGeometry.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/DrawThrottle.h"
#include "ui/windows/OverlayView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

PexaColouredWindowBase::PexaColouredWindowBase(bool panel, QWidget* parent)
    : QWidget(parent, panel ? Qt::Tool : Qt::Window), panel_(panel) {
    contentView_ = new QWidget(this);
    resize(400, 300);
}

void PexaColouredWindowBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    contentView_->setGeometry(0, kTitleBarHeight, width(), std::max(0, height() - kTitleBarHeight));
    if (titleview_) {
        // The label keeps its margins (flexible width).
        const QRect c = contentView_->geometry();
        QRect l = titleview_->geometry();
        l.setWidth(c.width() - (panel_ ? 20 : 120) - titleview_->property("itemsWidth").toInt());
        titleview_->setGeometry(l);
        fitTitle();
    }
}

void PexaColouredWindowBase::fitTitle() {
    // A title longer than its strip ends in an ellipsis, as a desktop's
    // title bar does, instead of losing both ends to the centring.
    const QFontMetrics fm = titleview_->fontMetrics();
    const QString shown = fm.size(Qt::TextExpandTabs, fullTitle_).width() <= titleview_->width()
                              ? fullTitle_
                              : fm.elidedText(fullTitle_, Qt::ElideRight, titleview_->width());
    if (titleview_->text() != shown) titleview_->setText(shown);
}

void PexaColouredWindowBase::setTitle(const QString& title) {
    if (!titleview_) {
        // y-up frames over the strip: the content's top edge is y = C.height.
        const QRect c(0, 0, width(), std::max(0, height() - kTitleBarHeight));
        const qreal frameH = height();
        const QRectF frame = panel_ ? QRectF(c.x() + 10, c.y() + c.height() - 3, c.width() - 20, 16)
                                    : QRectF(c.x() + 80, c.y() + c.height(), c.width() - 120, 20);
        titleview_ = new QLabel(this);
        titleview_->setGeometry(ui::FlipRect(frame, frameH).toRect());
        titleview_->setAlignment(Qt::AlignCenter);
        QFont font(QStringLiteral("Lucida Grande"));
        font.setPixelSize(panel_ ? 11 : 13);
        titleview_->setFont(font);
        titleview_->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (titleBarColour_.isValid()) setTitleBarColour(titleBarColour_);
        titleview_->raise();
        titleview_->show();
    }
    fullTitle_ = title;
    fitTitle();
}

void PexaColouredWindowBase::setTitleBarColour(const QColor& colour) {
    titleBarColour_ = colour;
    if (!titleview_) return;
    QPalette pal = titleview_->palette();
    pal.setColor(QPalette::WindowText, colour);
    titleview_->setPalette(pal);
}

void PexaColouredWindowBase::addItemToTitleBar(QWidget* view, bool) {
    const QRect t = titleview_ ? titleview_->geometry() : QRect(0, 0, 0, 0);
    const QSize s = view->size();
    if (titleview_) {
        titleview_->setGeometry(t.x(), t.y(), t.width() - s.width(), t.height());
        titleview_->setProperty("itemsWidth", titleview_->property("itemsWidth").toInt() + s.width());
        fitTitle();
    }
    view->setParent(this);
    view->setGeometry(t.x() + t.width() - s.width(), t.y(), s.width(), s.height());
    view->show();
}

bool PexaColouredWindowBase::event(QEvent* event) {
    // A display pass starts a new throttle period; nothing is held back.
    if (event->type() == QEvent::UpdateRequest) DrawThrottleStartPeriod();
    return QWidget::event(event);
}

void PexaColouredWindowBase::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
    if (forwardEscKeyToOverlayView(this, Qt::Key_Escape)) return;
    QWidget* target = focusWidget() ? focusWidget() : this;
    QKeyEvent cancel(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, QStringLiteral("."),
                     event->isAutoRepeat());
    QApplication::sendEvent(target, &cancel);
}

PexaColouredWindow::PexaColouredWindow(QWidget* parent) : PexaColouredWindowBase(false, parent) {
    initAppearance();
}

void PexaColouredWindow::changeEvent(QEvent* event) {
    PexaColouredWindowBase::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        setTitleBarColour(ui::ToQColor(isActiveWindow() ? VNSColorCategory::defaultTextColor()
                                                        : PexaHelmarColorCategory::dimTextColor()));
}

PexaColouredPanel::PexaColouredPanel(QWidget* parent) : PexaColouredWindowBase(true, parent) {}
