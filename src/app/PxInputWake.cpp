#include "app/PxInputWake.h"

#include "app/PxOController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <utility>

namespace {

class InputWake final : public QObject {
public:
    InputWake(std::function<bool()> idles, std::function<void()> wake, QObject* parent)
        : QObject(parent), idles_(std::move(idles)), wake_(std::move(wake)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every event of the program passes here: only a flag is read
        // unless the timer idles.
        if (idles_() && Wakes(*event)) wake_();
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

    std::function<bool()> idles_;
    std::function<void()> wake_;
};

} // namespace

std::function<void()> InstallInputWake(PxOController& controller) {
    return InstallInputWake([&controller] { return controller.updateTimerIdles(); },
                            [&controller] { controller.wakeUpdateTimer(); });
}

std::function<void()> InstallInputWake(std::function<bool()> idles, std::function<void()> wake) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !idles || !wake) return {};
    QPointer<InputWake> filter = new InputWake(std::move(idles), std::move(wake), app);
    app->installEventFilter(filter);
    return [filter] {
        if (filter) delete filter.data();
    };
}
