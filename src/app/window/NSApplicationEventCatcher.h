#pragma once
// The application object's share of the program: it sees every event before
// the windows do. A click commits the field being edited in every other
// window;
// late delivery raises the lag flag that throttles drawing; a pending quit
// or relaunch completes once no modal window is open; undo groups a numeric
// field's drag left open are closed; exceptions from event handlers are
// written into the application log at a bounded rate. SafeLogicalFocus
// remembers the value field that had the keyboard focus so Tab can return
// to it. Main thread only.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class PxOController;

// 0: no tracking loop measured; 1.0: measure one from the next delivered
// event; else the event time (seconds) the loop began at.
extern double gEventTrackingLoop;

class NSApplicationEventCatcher final : public QObject {
public:
    explicit NSApplicationEventCatcher(PxOController& controller);
    ~NSApplicationEventCatcher() override;
    // The catcher of the run (null before one is made).
    static NSApplicationEventCatcher* instance();

    // Installs it on the application (the program does this once).
    void install();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The flag after an event delivered `lagSeconds` late: 5 from 0.5 s,
    // 10 from 1 s, unchanged from 5 s on or when already raised.
    static int lagFlagAfter(int flag, double lagSeconds);
    // One delivered event: `now` and `stamp` in seconds of the event clock.
    void measureLag(double now, double stamp);
    // The click's target: the edited fields of other windows are committed.
    void checkViewFocus(QWidget* clicked);
    // Reports an exception; true when its text went into the application
    // log (at most 5 reports, then one a minute). `now` in seconds.
    bool reportException(const std::string& what, double now);
    // After an event: completes a pending quit or relaunch when no modal
    // window is open.
    void completePendingQuit();

    // Asked for every click, drag and key before it is delivered; an event
    // it answers false for is swallowed (the timecode lock's screening).
    void setEventVeto(std::function<bool(QWidget* target, QEvent* event)> allow) { allow_ = std::move(allow); }

    // The offset of the smallest delivery delay seen (the clocks of the
    // window system and of the program differ by it).
    double delayBaseline() const { return baseline_; }

private:
    PxOController& c_;
    double baseline_ = 1e300;
    int exceptionCount_ = 0;
    double lastExceptionLogged_ = -1e300;
    bool captureFailed_ = false;
    bool quitRequested_ = false;
    const QEvent* lastEvent_ = nullptr;
    int lastType_ = 0;
    // A new event may be made where the last one was: its stamp tells them apart.
    uint64_t lastStamp_ = 0;
    std::function<bool(QWidget*, QEvent*)> allow_;
};

class PseudoView;

class SafeLogicalFocus {
public:
    enum Kind { kValueEditorInPanel = 0, kValueEditorInTimeline = 1, kSceneTable = 2 };
    static SafeLogicalFocus& instance();

    // The value editor row of a parameter (its title) of the named fixture,
    // in the fixture's panel or in its timeline by kind, or null. The
    // program installs it at start-up; until then no field is given back.
    using ValueEditorFinder =
        std::function<PseudoView*(Kind kind, const std::string& fixtureName, const std::string& rawTitle)>;
    void installValueEditorFinder(ValueEditorFinder finder) { finder_ = std::move(finder); }
    bool hasValueEditorFinder() const { return static_cast<bool>(finder_); }

    // A field of a value editor in a fixture's panel or timeline took the
    // keyboard.
    void setValueEditorFocus(const std::string& fixtureName, const std::string& rawTitle, QWidget* view,
                             Kind kind = kValueEditorInPanel);
    void setSceneTableFocus(std::int64_t sceneUniqueID, int column, QWidget* view);
    // Forgets the focus unless `view` is the remembered one; a text editor
    // becoming first responder (the field's own) never makes it forget.
    void clearPrevKeyboardFocus(QWidget* view);
    // Puts the remembered field back into editing; null when nothing is
    // remembered, its window is no longer active, or it cannot take it.
    QWidget* editPrevKeyboardFocus();

    const std::string& fixtureName() const { return fixtureName_; }
    const std::string& rawTitle() const { return rawTitle_; }
    QWidget* view() const { return view_; }
    Kind kind() const { return static_cast<Kind>(kind_); }

private:
    void forget();
    ValueEditorFinder finder_;
    QPointer<QWidget> view_;
    QPointer<QWidget> window_;
    int kind_ = kValueEditorInPanel;
    std::string fixtureName_;
    std::string rawTitle_;
    std::int64_t sceneUniqueID_ = 0;
    int column_ = 0;
};
