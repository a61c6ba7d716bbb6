#include "platform/appkit/PlApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>

#include <exception>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex sReporterLock;
std::function<void(const std::string&)> sReporter;

// Main thread only, like event delivery.
const QEvent* sCurrentEvent = nullptr;
QObject* sCurrentReceiver = nullptr;

bool IsWindowSystemInput(QObject* receiver, const QEvent* event) {
    if (!event->spontaneous() || !receiver->isWidgetType()) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

// An exception that escapes an event handler is reported and the event
// dropped, instead of ending the program inside the event loop.
class ReportingApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            if (receiver && event && IsWindowSystemInput(receiver, event)) {
                PlApplication::CurrentEventScope current(receiver, event);
                return QApplication::notify(receiver, event);
            }
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            PlApplication::reportException(e.what());
        } catch (...) {
            PlApplication::reportException("unknown exception");
        }
        return false;
    }
};

std::unique_ptr<QApplication>& TheApp() {
    static std::unique_ptr<QApplication> app;
    return app;
}

} // namespace

void PlApplication::create(int& argc, char** argv) {
    if (QCoreApplication::instance()) return;
    // The toolkit ends the process when its platform cannot start, so the
    // choice is made here: without a display, headless; with one, headless
    // too should it not answer.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb;offscreen");
    TheApp() = std::make_unique<ReportingApplication>(argc, argv);
}

void PlApplication::setExceptionReporter(std::function<void(const std::string&)> reporter) {
    std::lock_guard lock(sReporterLock);
    sReporter = std::move(reporter);
}

void PlApplication::reportException(const std::string& what) {
    std::function<void(const std::string&)> reporter;
    {
        std::lock_guard lock(sReporterLock);
        reporter = sReporter;
    }
    std::fprintf(stderr, "exception in an event handler: %s\n", what.c_str());
    if (reporter) reporter(what);
}

const QEvent* PlApplication::currentEvent() {
    return sCurrentEvent;
}

QObject* PlApplication::currentEventReceiver() {
    return sCurrentReceiver;
}

PlApplication::CurrentEventScope::CurrentEventScope(QObject* receiver, const QEvent* event)
    : previousReceiver_(sCurrentReceiver), previousEvent_(sCurrentEvent) {
    sCurrentReceiver = receiver;
    sCurrentEvent = event;
}

PlApplication::CurrentEventScope::~CurrentEventScope() {
    sCurrentReceiver = previousReceiver_;
    sCurrentEvent = previousEvent_;
}

bool PlApplication::exists() {
    return QCoreApplication::instance() != nullptr;
}

bool PlApplication::hasWindowSystem() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

int PlApplication::exec() {
    return QCoreApplication::instance() ? QCoreApplication::exec() : 0;
}

void PlApplication::quit(int status) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // The toolkit forgets an exit asked for while no loop runs.
    if (QThread::currentThread()->loopLevel() == 0)
        QMetaObject::invokeMethod(app, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
    else
        QCoreApplication::exit(status);
}

void PlApplication::destroy() {
    TheApp().reset();
}

} // namespace platform
