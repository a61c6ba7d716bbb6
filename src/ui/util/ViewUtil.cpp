#include "ui/util/ViewUtil.h"

#include "ui/draw/Drawing.h"
#include "ui/text/DkHUDTextField.h"
#include "ui/theme/DkThemePexa.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <vector>

unsigned gNSViewDumpDepth = 1;

QString StrFromRect(const QRectF& r) {
    return QStringLiteral("{{%1, %2}, {%3, %4}} maxXY %5,%6")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(r.x() + r.width(), 0, 'f', 1)
        .arg(r.y() + r.height(), 0, 'f', 1);
}

bool isMouseInside(const QWidget& view) {
    if (!view.isVisible()) return false;
    const QPoint local = view.mapFromGlobal(QCursor::pos());
    return view.visibleRegion().contains(local);
}

bool IsOnScreen(const QWidget& view) {
    if (!view.isVisible()) return false;
    const QWindow* handle = view.window()->windowHandle();
    return handle && handle->isExposed();
}

namespace {
std::uint64_t sScreenGeometryGeneration = 1;

// Counts, through the application's event filter, every event of a widget
// or window of the main thread that concerns its place on the screen.
class ScreenGeometryWatch final : public QObject {
public:
    static ScreenGeometryWatch* instance() {
        static QPointer<ScreenGeometryWatch> watch;
        if (!watch && QCoreApplication::instance()) {
            watch = new ScreenGeometryWatch(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(watch);
        }
        return watch;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::Expose:
        case QEvent::WindowStateChange:
        case QEvent::ScreenChangeInternal:
            ++sScreenGeometryGeneration;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit ScreenGeometryWatch(QObject* parent) : QObject(parent) {}
};
} // namespace

std::uint64_t ScreenGeometryGeneration() {
    // Without an application nothing is watched: every call is news.
    if (!ScreenGeometryWatch::instance()) ++sScreenGeometryGeneration;
    return sScreenGeometryGeneration;
}

namespace {
struct OnScreenCall {
    QPointer<const QWidget> view;
    QPointer<QObject> context;
    std::function<void()> then;
    std::uint64_t order = 0;
};

// The calls waiting for their views, in the order they were asked for: a
// script reading the lines they log finds them in that order. It watches the
// views' shows and their windows' expose events and checks the waiting calls
// on the pass after one; a call asked for while a pass is due waits for the
// pass after that, as a call for a view already on screen waits for the
// next pass. Main thread only; it goes with the application.
class OnScreenCalls final : public QObject {
public:
    static OnScreenCalls& instance() {
        static QPointer<OnScreenCalls> calls;
        if (!calls) calls = new OnScreenCalls(QCoreApplication::instance());
        return *calls;
    }
    void add(OnScreenCall call) {
        watch(*call.view);
        call.order = next_++;
        pending_.push_back(std::move(call));
        schedule();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!pending_.empty() && (event->type() == QEvent::Expose || event->type() == QEvent::Show)) schedule();
        return QObject::eventFilter(watched, event);
    }

private:
    explicit OnScreenCalls(QObject* parent) : QObject(parent) {}
    void watch(const QWidget& view) {
        const_cast<QWidget&>(view).installEventFilter(this);
        if (QWindow* handle = view.window()->windowHandle()) handle->installEventFilter(this);
    }
    void schedule() {
        if (scheduled_) return;
        scheduled_ = true;
        // Qt marks a window exposed before it delivers the event; the pass
        // after it also finds the layouts settled.
        QTimer::singleShot(0, this, [this, before = next_] { pass(before); });
    }
    void pass(std::uint64_t before) {
        scheduled_ = false;
        std::vector<OnScreenCall> waiting;
        std::vector<OnScreenCall> due;
        bool younger = false;
        for (OnScreenCall& call : pending_) {
            if (!call.view || !call.context) continue;
            if (call.order < before && IsOnScreen(*call.view)) {
                due.push_back(std::move(call));
            } else {
                younger = younger || call.order >= before;
                waiting.push_back(std::move(call));
            }
        }
        // A call may ask for more: those wait behind the ones still here.
        pending_ = std::move(waiting);
        for (OnScreenCall& call : due)
            if (call.context) call.then();
        // A window shown since may have its handle only now.
        for (const OnScreenCall& call : pending_)
            if (call.view) watch(*call.view);
        if (younger) schedule();
    }

    std::vector<OnScreenCall> pending_;
    std::uint64_t next_ = 0;
    bool scheduled_ = false;
};
} // namespace

void RunWhenOnScreen(const QWidget& view, QObject* context, std::function<void()> then) {
    if (!context || !QCoreApplication::instance()) return;
    OnScreenCalls::instance().add({&view, context, std::move(then)});
}

namespace {
bool OwnBackground(const QWidget& w, QColor* colour) {
    if (!w.autoFillBackground()) return false;
    *colour = w.palette().color(w.backgroundRole());
    return colour->isValid();
}

bool Inherited(const QWidget& view, QColor* colour) {
    for (const QWidget* w = view.parentWidget(); w; w = w->parentWidget())
        if (OwnBackground(*w, colour)) return true;
    return false;
}
} // namespace

QColor getSuperviewColor(const QWidget& view) {
    QColor colour;
    if (Inherited(view, &colour)) return colour;
    return ui::ToQColor(DkThemePexa::instance()->headerFillColor());
}

QColor useSuperviewColor(QWidget& view) {
    QColor colour;
    if (!Inherited(view, &colour)) colour = ui::ToQColor(DkThemePexa::instance()->normalSolidFill());
    const auto apply = [&colour](QWidget& w) {
        QPalette pal = w.palette();
        pal.setColor(w.backgroundRole(), colour);
        w.setPalette(pal);
        w.setAutoFillBackground(true);
    };
    apply(view);
    if (auto* scroll = dynamic_cast<QAbstractScrollArea*>(&view)) apply(*scroll->viewport());
    return colour;
}

QString doDump(const QWidget* view, unsigned subLimit, const QString& indent) {
    if (!view) return QStringLiteral("!!! attempt to dump nil layer\n");
    QString text = indent + QStringLiteral("class: '%1' ").arg(view->metaObject()->className());
    text += QStringLiteral("frame: %1 ").arg(StrFromRect(view->geometry()));
    if (view->isHidden()) {
        text += QStringLiteral(" HIDDEN ");
    } else {
        const QRect visible = view->visibleRegion().boundingRect();
        if (visible != view->rect()) text += QStringLiteral(" visRect %1 ").arg(StrFromRect(visible));
    }
    text += QStringLiteral(" flip 1 "); // every view here counts y downwards
    if (auto* hud = dynamic_cast<const ui::DkHUDTextField*>(view)) return text + QStringLiteral("text: '%1' \n").arg(hud->text());
    if (auto* field = dynamic_cast<const QLineEdit*>(view)) return text + QStringLiteral("text: '%1' \n").arg(field->text());
    if (auto* label = dynamic_cast<const QLabel*>(view)) return text + QStringLiteral("text: '%1' \n").arg(label->text());
    if (auto* button = dynamic_cast<const QAbstractButton*>(view)) {
        if (!button->text().isEmpty()) text += QStringLiteral("title: '%1' ").arg(button->text());
        if (!button->icon().isNull()) text += QStringLiteral("img: '%1' ").arg(button->icon().name());
        text += QStringLiteral("state: %1 ").arg(button->isChecked() ? 1 : 0);
    }
    text += '\n';
    QList<QWidget*> subviews;
    for (QObject* child : view->children())
        if (auto* w = dynamic_cast<QWidget*>(child); w && !w->isWindow()) subviews.push_back(w);
    if (subLimit == 0 || subviews.isEmpty()) return text;
    for (QWidget* a : subviews)
        for (QWidget* b : subviews) {
            if (a == b || a->isHidden() || b->isHidden()) continue;
            const QRect overlap = a->geometry().intersected(b->geometry());
            if (overlap.isEmpty()) continue;
            text += QStringLiteral("%1 SIBLING OVERLAP RECT %2\n").arg(indent, StrFromRect(overlap));
            text += doDump(a, 0, QStringLiteral("%1 SIBLING1 OVERLAP: ").arg(indent));
            text += doDump(b, 0, QStringLiteral("%1 SIBLING2 OVERLAP: ").arg(indent));
        }
    for (int i = 0; i < subviews.size() && static_cast<unsigned>(i + 1) < subLimit; ++i)
        text += doDump(subviews[i], subLimit, QStringLiteral("%1 - ").arg(indent));
    return text;
}

void recursiveDumpViews(const QWidget& view) {
    qInfo("%s", qPrintable(doDump(&view, gNSViewDumpDepth, QStringLiteral("   "))));
}

void DumpView(const QObject* object) {
    if (auto* view = dynamic_cast<const QWidget*>(object))
        qInfo("%s", qPrintable(doDump(view, 50, QStringLiteral("   "))));
    else
        DumpObj(object);
}

void DumpObj(const QObject* object) {
    if (dynamic_cast<const QWidget*>(object)) return DumpView(object);
    qInfo("obj: '%s'", object ? object->metaObject()->className() : "(null)");
}

void safeSetStringValue(QWidget& control, const QString& value) {
    const QString text = value.isNull() ? QString("") : value;
    if (auto* hud = dynamic_cast<ui::DkHUDTextField*>(&control))
        hud->setText(text);
    else if (auto* field = dynamic_cast<QLineEdit*>(&control))
        field->setText(text);
    else if (auto* label = dynamic_cast<QLabel*>(&control))
        label->setText(text);
}

void setAttributedColor(QWidget& control, const QColor& colour) {
    if (control.metaObject()->indexOfProperty("attributedColor") >= 0) control.setProperty("attributedColor", colour);
}
