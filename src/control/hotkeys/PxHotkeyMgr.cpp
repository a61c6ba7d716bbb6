#include "control/hotkeys/PxHotkeyMgr.h"

#include "app/window/NSApplicationEventCatcher.h"
#include "app/window/PxAboutBox.h"
#include "ui/windows/DkThemePexaWindow.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/text/VNumericTextField.h"
#include "ui/windows/OverlayView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>

#include <array>

namespace {

PxHotkeyMgr* sHotkeyMgr = nullptr;

// The names of the function-key characters 0xF700 to 0xF747, in code order.
constexpr std::array<const char*, 0x48> kFunctionKeyNames = {
    "UpArrow",     "DownArrow",    "LeftArrow",  "RightArrow", "F1",         "F2",         "F3",
    "F4",          "F5",           "F6",         "F7",         "F8",         "F9",         "F10",
    "F11",         "F12",          "F13",        "F14",        "F15",        "F16",        "F17",
    "F18",         "F19",          "F20",        "F21",        "F22",        "F23",        "F24",
    "F25",         "F26",          "F27",        "F28",        "F29",        "F30",        "F31",
    "F32",         "F33",          "F34",        "F35",        "Insert",     "Delete",     "Home",
    "Begin",       "End",          "PageUp",     "PageDown",   "PrintScreen", "ScrollLock", "Pause",
    "SysReq",      "Break",        "Reset",      "Stop",       "Menu",       "User",       "System",
    "Print",       "ClearLine",    "ClearDisplay", "InsertLine", "DeleteLine", "InsertChar", "DeleteChar",
    "Prev",        "Next",         "Select",     "Execute",    "Undo",       "Redo",       "Find",
    "Help",        "ModeSwitch",
};

PxHotkeyEvent FromQt(const QKeyEvent& e) {
    PxHotkeyEvent out;
    // Characters ignoring modifiers: the key's own character for letters.
    if (e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z)
        out.charactersIgnoringModifiers =
            QChar(static_cast<char16_t>((e.modifiers() & Qt::ShiftModifier) ? e.key() : e.key() + 32));
    else if (e.key() == Qt::Key_Space)
        out.charactersIgnoringModifiers = QStringLiteral(" ");
    else
        out.charactersIgnoringModifiers = e.text();
    out.control = (e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    out.numericPad = (e.modifiers() & Qt::KeypadModifier) != 0;
    out.autoRepeat = e.isAutoRepeat();
    return out;
}

} // namespace

PxHotkeyMgr* PxHotkeyMgr::instance() {
    return sHotkeyMgr;
}

PxHotkeyMgr::PxHotkeyMgr(std::function<void()> playPause, QObject* parent)
    : QObject(parent), playPause_(std::move(playPause)) {
    sHotkeyMgr = this;
}

PxHotkeyMgr::~PxHotkeyMgr() {
    if (installed_ && qApp) qApp->removeEventFilter(this);
    // Tasks the MIDI input still holds reach nobody from now on.
    forgetMidiTarget();
    if (sHotkeyMgr == this) sHotkeyMgr = nullptr;
}

void PxHotkeyMgr::installOnApplication() {
    if (installed_ || !qApp) return;
    qApp->installEventFilter(this);
    installed_ = true;
}

bool PxHotkeyMgr::isTextResponder(const QWidget* w) {
    if (!w) return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    return false;
}

bool PxHotkeyMgr::handleKeyDown(const PxHotkeyEvent& event, bool responderIsText) {
    if (responderIsText || event.control || event.numericPad) return false;
    const QString& c = event.charactersIgnoringModifiers;
    if (c == QLatin1String(" ")) {
        if (playPause_) playPause_();
        return true;
    }
    // First presses reach the menus, whose items start the holds.
    if (c == QLatin1String("F") || c == QLatin1String("f")) return event.autoRepeat && mode_.mod == kHoldFan;
    if (c == QLatin1String("V") || c == QLatin1String("v"))
        return event.autoRepeat && (mode_.mod == kHoldRelative || mode_.mod == kHoldFan);
    return false;
}

bool PxHotkeyMgr::handleKeyUp(const PxHotkeyEvent& event) {
    const QString& c = event.charactersIgnoringModifiers;
    const bool endsFan = (c == QLatin1String("F") || c == QLatin1String("f")) && mode_.mod == kHoldFan;
    const bool endsAny = (c == QLatin1String("V") || c == QLatin1String("v")) &&
                         (mode_.mod == kHoldRelative || mode_.mod == kHoldFan);
    if (endsFan || endsAny) setEditingFadeMode({mode_.type, kHoldNone});
    return false;
}

QString PxHotkeyMgr::printableStringForNonPrintableKey(const QString& key) {
    if (key.isEmpty()) return key;
    const char16_t c = key.at(0).unicode();
    if (c == 32) return QStringLiteral("Spacebar");
    if (c == 127 || c == 0xF728) return QStringLiteral("Delete");
    if (c >= 0xF700 && c <= 0xF747) return QString::fromLatin1(kFunctionKeyNames[c - 0xF700]);
    return key;
}

bool PxHotkeyMgr::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Wheel && watched->isWidgetType()) {
        // A Shift or Control turn over a value field edits it relatively
        // (the field takes the turn itself) and latches relative editing.
        const auto& wheel = static_cast<const QWheelEvent&>(*event);
        if (!(wheel.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) return false;
        auto* hit = static_cast<QWidget*>(watched);
        for (QWidget* w = hit; w; w = w->parentWidget()) {
            if (dynamic_cast<ui::VNumericTextField*>(w)) {
                if (w == watched) encoderReachedTarget();
                break;
            }
            // A panel's fields live in a pseudo-view tree that no event
            // reaches: the field under the pointer takes the turn from here.
            if (auto* pseudo = dynamic_cast<PseudoView*>(w)) {
                PseudoView* deepest = nullptr;
                const QPoint at = pseudo->mapFrom(hit, wheel.position().toPoint());
                auto* field = dynamic_cast<ui::VNumericTextField*>(pseudo->pseudoHitTest(at, &deepest));
                if (!field || !field->isEnabled()) return false;
                encoderReachedTarget();
                const QPointF d = QPointF(wheel.angleDelta()) / 120.0;
                field->handleEncoderEvent(d.x(), d.y(), 0, 1,
                                          (wheel.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0);
                return true;
            }
        }
        return false;
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType()) return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (type == QEvent::KeyPress && key.key() == Qt::Key_Escape && !key.isAutoRepeat()) {
        // Escape closes the message panels over the window first.
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (QWidget* active = QApplication::activeWindow()) window = active;
        if (watched == QApplication::focusWidget() || watched == window) {
            if (forwardEscKeyToOverlayView(window, Qt::Key_Escape) || escapeClosesOverlays(window)) return true;
            if (PexaSplashScreen::shown()) PexaSplashScreen::closeSplash();
        }
    }
    if (type == QEvent::KeyRelease) {
        if (!key.isAutoRepeat()) handleKeyUp(FromQt(key));
        return false;
    }
    // Only the first delivery counts (a key is offered to each parent in turn).
    QWidget* focus = QApplication::focusWidget();
    if (focus && watched != focus) return false;
    if (gEventTrackingLoop != 0 || DkThemePexaWindow::isDragDropInProgress()) {
        const int k = key.key();
        if (k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta) return false;
        return doKeyEquivalentIfMostlyHarmless(QKeySequence(key.keyCombination()), isTextResponder(focus));
    }
    return handleKeyDown(FromQt(key), isTextResponder(focus));
}
