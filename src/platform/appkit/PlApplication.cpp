#include "platform/appkit/PlApplication.h"

#include <QApplication>
#include <QGuiApplication>

#include <memory>

namespace platform {

namespace {
std::unique_ptr<QApplication>& TheApp() {
    static std::unique_ptr<QApplication> app;
    return app;
}
} // namespace

void PlApplication::create(int& argc, char** argv) {
    if (QCoreApplication::instance()) return;
    TheApp() = std::make_unique<QApplication>(argc, argv);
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
    if (QCoreApplication::instance()) QCoreApplication::exit(status);
}

void PlApplication::destroy() {
    TheApp().reset();
}

} // namespace platform
