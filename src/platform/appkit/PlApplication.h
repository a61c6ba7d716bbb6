#pragma once
// The application object: made once by the program entry, before the main
// run loop can run; its event loop is the main run loop.

#include <functional>
#include <string>

class QEvent;
class QObject;

namespace platform {

class PlApplication {
public:
    // Makes the application object (the window system's when there is one,
    // QT_QPA_PLATFORM=offscreen for none: a process started where no display
    // is set, or whose display cannot be reached, runs headless instead of
    // ending). argc and argv must outlive it.
    static void create(int& argc, char** argv);
    static bool exists();
    // True when alerts and panels can be shown to someone.
    static bool hasWindowSystem();
    // Runs the event loop until quit; answers the status given to quit.
    static int exec();
    // Before exec, the loop ends as soon as it starts.
    static void quit(int status);
    // Ends the application object (tests and the end of main).
    static void destroy();
    // An exception escaped an event handler: it goes to the standard error
    // stream (the system's report) and then to the installed reporter.
    static void setExceptionReporter(std::function<void(const std::string& what)> reporter);
    static void reportException(const std::string& what);

    // The window system's input event (a mouse button or a key) being
    // delivered to a widget now, and that widget; null between events. What
    // an event's handlers do, other windows' included, happens while it is
    // current: a field that a click in another window ends learns that from
    // here. Copies a view sends on to its children do not replace it.
    static const QEvent* currentEvent();
    static QObject* currentEventReceiver();

    // Makes an event current for as long as it lives (the application
    // object does this for every input event; tests that deliver events
    // themselves may too).
    class CurrentEventScope {
    public:
        CurrentEventScope(QObject* receiver, const QEvent* event);
        ~CurrentEventScope();
        CurrentEventScope(const CurrentEventScope&) = delete;
        CurrentEventScope& operator=(const CurrentEventScope&) = delete;

    private:
        QObject* previousReceiver_;
        const QEvent* previousEvent_;
    };
};

} // namespace platform
