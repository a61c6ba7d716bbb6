#include "app/window/NSApplicationEventCatcher.h"

#include "app/PxOController.h"
#include "app/playback/PxUndoManager.h"
#include "app/window/PxAboutBox.h"
#include "foundation/VTaskManager.h"
#include "platform/appkit/PlApplication.h"
#include "platform/foundation/PlLog.h"
#include "runtime/SbPGlue.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/text/VNumericTextField.h"
#include "ui/windows/DrawThrottle.h"

#include <QAbstractSpinBox>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QInputEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <chrono>
#include <cstdio>
#include <sstream>

double gEventTrackingLoop = 0;

namespace {

NSApplicationEventCatcher* sCatcher = nullptr;

// A widget the operator types into.
bool IsTextEditor(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

bool IsEditingText(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

double SecondsNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

NSApplicationEventCatcher::NSApplicationEventCatcher(PxOController& controller) : c_(controller) {
    sCatcher = this;
}

NSApplicationEventCatcher::~NSApplicationEventCatcher() {
    if (qApp) qApp->removeEventFilter(this);
    platform::PlApplication::setExceptionReporter({});
    if (sCatcher == this) sCatcher = nullptr;
}

NSApplicationEventCatcher* NSApplicationEventCatcher::instance() { return sCatcher; }

void NSApplicationEventCatcher::install() {
    if (!qApp) return;
    qApp->installEventFilter(this);
    platform::PlApplication::setExceptionReporter([this](const std::string& what) { reportException(what, SecondsNow()); });
    // Going to the background closes the splash.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) PexaSplashScreen::closeSplash();
    });
    // The application heartbeat is the event fetch returning, which it does
    // at least once a second even with no event: the loop's wake-ups beat it,
    // and a one-second timer makes sure an idle loop wakes. (Beating it on
    // input alone let an idle program look hung to its supervisor, which
    // then ended it.)
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(qApp->thread()))
        connect(dispatcher, &QAbstractEventDispatcher::awake, this,
                [] { gThreadHeartbeat1.store(SbPGlue::GetMilliS()); });
    auto* wake = new QTimer(this);
    connect(wake, &QTimer::timeout, this, [] { gThreadHeartbeat1.store(SbPGlue::GetMilliS()); });
    wake->start(1000);
    gThreadHeartbeat1.store(SbPGlue::GetMilliS());
}

int NSApplicationEventCatcher::lagFlagAfter(int flag, double lag) {
    if (flag != 0 || !(lag > 0.5 && lag < 5)) return flag;
    return lag > 1 ? 10 : 5;
}

void NSApplicationEventCatcher::measureLag(double now, double stamp) {
    if (gEventTrackingLoop == 1.0) {
        gEventTrackingLoop = now;
        return;
    }
    if (gEventTrackingLoop != 0) {
        // Events queued before the tracking loop began do not count as late.
        if (!(stamp > gEventTrackingLoop)) return;
        gEventTrackingLoop = 0;
    }
    // The window system's stamps run on a clock of their own: the smallest
    // delay seen counts as none.
    const double delay = now - stamp;
    if (delay < baseline_) baseline_ = delay;
    gWeAreLagging = lagFlagAfter(gWeAreLagging, delay - baseline_);
}

void NSApplicationEventCatcher::checkViewFocus(QWidget* clicked) {
    QWidget* clickedWindow = clicked ? clicked->window() : nullptr;
    QWidget* keep = nullptr;
    if (clicked) {
        QWidget* focus = clickedWindow->focusWidget();
        // A click into the edited field itself, or into the list of its
        // combo box, keeps the editing.
        if (focus && IsTextEditor(focus) && (clicked == focus || focus->isAncestorOf(clicked))) {
            keep = focus;
        } else if (focus) {
            if (auto* combo = qobject_cast<QComboBox*>(focus->parentWidget()))
                if (combo == clicked || combo->isAncestorOf(clicked)) keep = focus;
        }
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QWidget* editing = window->focusWidget();
        if (!editing || editing == keep || !IsEditingText(editing)) continue;
        if (window == clickedWindow && editing == keep) continue;
        // A click into a child window of the one editing commits nothing.
        if (clickedWindow && clickedWindow != window && window->isAncestorOf(clickedWindow)) {
            platform::PlLog(platform::PlLogLevel::Debug, "clicked child event window");
            return;
        }
        if (window == clickedWindow && clicked && (editing == clicked || editing->isAncestorOf(clicked))) continue;
        // Losing the focus commits the field; a field of a window in the
        // background gets no focus-out, so its edit is committed here.
        const bool active = window->isActiveWindow();
        editing->clearFocus();
        if (auto* line = qobject_cast<QLineEdit*>(editing); line && !active && line->isModified()) {
            line->setModified(false);
            Q_EMIT line->editingFinished();
        }
    }
}

bool NSApplicationEventCatcher::reportException(const std::string& what, double now) {
    ++exceptionCount_;
    if (exceptionCount_ > 5 && now - lastExceptionLogged_ < 60) return false;
    lastExceptionLogged_ = now;
    if (captureFailed_) return false;
    try {
        std::istringstream lines("Exception: " + what);
        std::string line;
        while (std::getline(lines, line)) platform::PlLog(platform::PlLogLevel::Error, line);
    } catch (...) {
        captureFailed_ = true;
        std::fputs("Failed to log exception.  Will not retry.\n", stderr);
        return false;
    }
    return true;
}

void NSApplicationEventCatcher::completePendingQuit() {
    if (gWantsToQuit.load() == 0 || quitRequested_) return;
    if (QApplication::activeModalWidget()) return;
    quitRequested_ = true;
    c_.terminate();
}

bool NSApplicationEventCatcher::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (allow_ && watched->isWidgetType()) {
        const bool screened = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                              type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove ||
                              type == QEvent::KeyPress || type == QEvent::ShortcutOverride;
        if (screened && !allow_(static_cast<QWidget*>(watched), event)) {
            // An accepted override keeps a menu shortcut from firing; the
            // key press that follows is swallowed here as well.
            if (type == QEvent::ShortcutOverride) event->accept();
            return true;
        }
    }
    const bool input = type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::KeyRelease;
    if (!input || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Only the first widget an event reaches counts (it may travel up to
    // the parents from there).
    const uint64_t stamp = static_cast<QInputEvent*>(event)->timestamp();
    if (event == lastEvent_ && type == lastType_ && stamp == lastStamp_) return false;
    lastEvent_ = event;
    lastType_ = type;
    lastStamp_ = stamp;
    if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        checkViewFocus(widget);
    gThreadHeartbeat1.store(SbPGlue::GetMilliS());
    if (auto* in = dynamic_cast<QInputEvent*>(event); in && in->timestamp() != 0)
        measureLag(SecondsNow(), static_cast<double>(in->timestamp()) / 1000.0);
    if (ui::gUndoManagerInconsistentLevel > 0) {
        if (PxUndoManager* um = c_.undoManager()) {
            while (um->groupingLevel() != 0 && ui::gUndoManagerInconsistentLevel > 0) {
                um->endUndoGrouping();
                --ui::gUndoManagerInconsistentLevel;
            }
        }
    }
    completePendingQuit();
    return false;
}

// ---- SafeLogicalFocus ------------------------------------------------------------

SafeLogicalFocus& SafeLogicalFocus::instance() {
    static SafeLogicalFocus focus;
    return focus;
}

void SafeLogicalFocus::forget() {
    view_ = nullptr;
    window_ = nullptr;
    fixtureName_.clear();
}

void SafeLogicalFocus::setValueEditorFocus(const std::string& fixtureName, const std::string& rawTitle, QWidget* view,
                                           Kind kind) {
    forget();
    kind_ = kind == kValueEditorInTimeline ? kValueEditorInTimeline : kValueEditorInPanel;
    fixtureName_ = fixtureName;
    rawTitle_ = rawTitle;
    view_ = view;
    window_ = view ? view->window() : nullptr;
}

void SafeLogicalFocus::setSceneTableFocus(std::int64_t sceneUniqueID, int column, QWidget* view) {
    forget();
    kind_ = kSceneTable;
    sceneUniqueID_ = sceneUniqueID;
    column_ = column;
    view_ = view;
    window_ = view ? view->window() : nullptr;
}

void SafeLogicalFocus::clearPrevKeyboardFocus(QWidget* view) {
    if (view && IsTextEditor(view) && view != view_.data()) {
        // The field's own editor taking the focus keeps the memory.
        if (view_ && (view_->isAncestorOf(view) || view->isAncestorOf(view_))) return;
    }
    if (!view || view != view_.data()) forget();
}

QWidget* SafeLogicalFocus::editPrevKeyboardFocus() {
    if (!view_ || !window_) return nullptr;
    if (!window_->isActiveWindow()) {
        forget();
        return nullptr;
    }
    if (kind_ == kSceneTable) return nullptr;
    // The row is found again by its fixture's name and its parameter: the
    // panel or the timeline may have been built anew since, and a field of a
    // row that is gone is never given the keyboard.
    QWidget* result = nullptr;
    PseudoView* row = finder_ ? finder_(static_cast<Kind>(kind_), fixtureName_, rawTitle_) : nullptr;
    QPoint offset;
    PseudoRootView* root = row ? row->onscreenRoot(&offset) : nullptr;
    QWidget* window = root ? root->window() : nullptr;
    const bool rowOnScreen = window && window->isVisible() && window->isActiveWindow() && root->isVisible() &&
                             !root->visibleRegion().intersected(QRect(offset, row->size())).isEmpty();
    if (rowOnScreen && row->isAncestorOf(view_)) {
        auto* field = dynamic_cast<ui::VEditableTextField*>(view_.data());
        if (field && field->isEnabled() && !field->isHidden()) {
            row->editPseudoView(field);
            result = field;
        }
    }
    const bool counts = result && !result->isHidden() && result->isEnabled() && result->isVisible() &&
                        result->visibleRegion().boundingRect().size() == result->size();
    if (!counts) {
        forget();
        return nullptr;
    }
    result->setFocus(Qt::TabFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(result)) line->selectAll();
    return result;
}
