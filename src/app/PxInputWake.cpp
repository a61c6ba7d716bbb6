#include "app/PxInputWake.h"

#include "app/PxOController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {

class InputWake final : public QObject {
public:
    InputWake(PxOController& controller, QObject* parent) : QObject(parent), controller_(controller) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every event of the program passes here: only a flag is read
        // unless the timer idles.
        if (controller_.updateTimerIdles() && Wakes(*event)) controller_.wakeUpdateTimer();
        return QObject::eventFilter(watched, event);
    }

private:
    static bool Wakes(const QEvent& event) {
        if (event.isInputEvent()) return true;
        switch (event.type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::Show:
        case QEvent::Hide:
            return true;
        default:
            return false;
        }
    }

    PxOController& controller_;
};

} // namespace

void InstallInputWake(PxOController& controller) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    app->installEventFilter(new InputWake(controller, app));
}
