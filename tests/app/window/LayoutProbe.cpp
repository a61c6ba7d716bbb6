// A probe the window tests load into the real program, as a Qt generic
// plugin named by QT_QPA_GENERIC_PLUGINS: whenever one of the program's
// windows is shown or changes its size, once the events of that change have
// been handled, the layout check runs over it, and its findings and where
// each control with a text stands go to the standard error for the test
// that started the program. The program itself carries nothing of it.
//
// The probe has its own copy of the painted-text recorder, which the
// program's drawing code does not call: texts our cells paint are held to
// their room by the in-process window tests; here the Qt controls' texts,
// overlaps, contrast and places are checked.

#include "ui/kit/LayoutCheck.h"
#include "ui/text/DkHUDTextField.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace {

std::string OneLine(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return t.toStdString();
}

class LayoutProbe final : public QObject {
public:
    // PX_LAYOUT_PROBE_WINDOWS, when set, names the windows (by title,
    // separated by commas) that are also checked again whenever a control
    // in them asks for a new layout (a text that changed); others only as
    // they are shown or resized, so that the main window's many changes do
    // not make the program crawl.
    LayoutProbe() {
        const QString names = qEnvironmentVariable("PX_LAYOUT_PROBE_WINDOWS");
        for (const QString& name : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) followed_.insert(name.toStdString());
        // PX_LAYOUT_PROBE_PAINTS names widgets (by object name, or by class
        // as the program's code names it, "editors::ValueTab") whose every
        // paint is reported: the painted area's bounds, numbered, with the
        // part of the widget in view and where the area lies on the screen.
        const QString painted = qEnvironmentVariable("PX_LAYOUT_PROBE_PAINTS");
        for (const QString& name : painted.split(QLatin1Char(','), Qt::SkipEmptyParts)) painted_.insert(name);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && !painted_.empty() &&
            (painted_.count(widget->objectName()) || painted_.count(className(widget)))) {
            const QRect r = static_cast<QPaintEvent*>(event)->region().boundingRect();
            const QRect v = widget->visibleRegion().boundingRect();
            const QString name = painted_.count(widget->objectName()) ? widget->objectName() : className(widget);
            const QPoint onScreen = widget->mapToGlobal(r.topLeft());
            std::fprintf(stderr,
                         "layout probe paint %d: %s %dx%d at %d,%d of %dx%d, in view %dx%d at %d,%d, on screen at "
                         "%d,%d\n",
                         ++paints_, name.toUtf8().constData(), r.width(), r.height(), r.x(), r.y(),
                         widget->width(), widget->height(), v.width(), v.height(), v.x(), v.y(), onScreen.x(),
                         onScreen.y());
            std::fflush(stderr);
        }
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
            if (widget->isWindow() && !widget->windowTitle().isEmpty()) schedule(widget);
        } else if (event->type() == QEvent::LayoutRequest && !followed_.empty()) {
            QWidget* window = widget->window();
            if (window && window->isVisible() && followed_.count(window->windowTitle().toStdString())) schedule(window);
        }
        return false;
    }

private:
    // The widget's own class (the program's classes carry no meta-object
    // names of their own), once per class.
    const QString& className(QWidget* widget) {
        const std::type_index type(typeid(*widget));
        auto it = classNames_.find(type);
        if (it == classNames_.end()) {
            int status = 0;
            char* plain = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
            it = classNames_.emplace(type, QString::fromUtf8(status == 0 && plain ? plain : type.name())).first;
            std::free(plain);
        }
        return it->second;
    }
    std::map<std::type_index, QString> classNames_;
    std::set<std::string> followed_;
    std::set<QString> painted_;
    int paints_ = 0;
    void schedule(QWidget* window) {
        if (!pending_.insert(window).second) return;
        QPointer<QWidget> guard(window);
        QTimer::singleShot(0, this, [this, window, guard] {
            pending_.erase(window);
            if (guard && guard->isVisible()) report(*guard);
        });
    }

    // One write for the whole report, so that the program's own output
    // cannot fall between its lines.
    static void report(QWidget& window) {
        const std::string title = OneLine(window.windowTitle());
        const std::vector<uitest::LayoutFinding> findings = uitest::CheckLayout(window);
        QString out = QString::asprintf("\nlayout probe: '%s' %dx%d, %zu findings\n", title.c_str(), window.width(),
                                        window.height(), findings.size());
        for (const uitest::LayoutFinding& f : findings)
            out += QString::asprintf("layout probe finding: '%s': %s | %s | %s\n", title.c_str(), f.window.c_str(),
                                     f.control.c_str(), f.measure.c_str());
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&window)) continue;
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
            else if (auto* combo = qobject_cast<QComboBox*>(w)) text = combo->currentText();
            else if (auto* line = qobject_cast<QLineEdit*>(w)) {
                // A field that draws a moving value itself hands it over.
                QEvent prepare(ui::DkHUDTextField::kTextWantedEvent);
                QCoreApplication::sendEvent(line, &prepare);
                text = line->text();
            }
            else continue;
            const QRect at(w->mapTo(&window, QPoint(0, 0)), w->size());
            out += QString::asprintf("layout probe control: '%s': %s %s '%s' at %d,%d %dx%d tip '%s'\n", title.c_str(),
                                     w->metaObject()->className(),
                                     w->objectName().isEmpty() ? "-" : OneLine(w->objectName()).c_str(),
                                     OneLine(text).c_str(), at.x(), at.y(), at.width(), at.height(),
                                     OneLine(w->toolTip()).c_str());
        }
        out += QStringLiteral("layout probe end\n");
        const QByteArray bytes = out.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    }

    std::set<QWidget*> pending_;
};

} // namespace

class LayoutProbePlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "LayoutProbe.json")
public:
    QObject* create(const QString&, const QString&) override {
        auto* probe = new LayoutProbe;
        QCoreApplication::instance()->installEventFilter(probe);
        std::fprintf(stderr, "layout probe installed\n");
        return probe;
    }
};

#include "LayoutProbe.moc"
