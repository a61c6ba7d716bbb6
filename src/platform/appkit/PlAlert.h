#pragma once
// Alerts: a message, an informative text and buttons; the operator picks one.
// The program asks through the shared service, which start-up sets to the
// window system's dialogs, to a logging stand-in when there is no window
// system, or which a test sets to a script of answers.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Question: the operator is asked to choose (quit or not), nothing is wrong.
enum class PlAlertStyle { Informational, Warning, Critical, Question };

struct PlAlertRequest {
    std::string title;
    std::string text;
    // In the order shown; the first is the default (Return).
    std::vector<std::string> buttons;
    PlAlertStyle style = PlAlertStyle::Warning;
    // Index of the button the Escape key chooses; -1 for none.
    int escapeButton = -1;
    // Offers a "Do not show this message again" box.
    bool suppressionBox = false;
    // The box's own title and first state instead ("suppress" answers its
    // state), for an alert whose switch says something else.
    std::string checkBoxTitle;
    bool checkBoxState = false;
};

struct PlAlertAnswer {
    int button = 0; // index into the request's buttons
    bool suppress = false;
};

class PlAlertService {
public:
    virtual ~PlAlertService() = default;
    // Runs the alert modally (main thread) and answers the button chosen.
    virtual PlAlertAnswer runModal(const PlAlertRequest& request) = 0;

    // The service the program asks; never null (the logging stand-in until
    // one is installed). Installing null restores the stand-in.
    static PlAlertService& shared();
    static void setShared(PlAlertService* service);
    // The index of the chosen button's title, or -1.
    static int indexOf(const PlAlertRequest& request, const std::string& title);
};

// Logs every alert and answers its default button: what a program without a
// window system (a headless run) can do.
class PlLoggingAlertService : public PlAlertService {
public:
    PlAlertAnswer runModal(const PlAlertRequest& request) override;
};

// A script of answers for tests: each alert takes the next answer in order,
// given as the title of a button. An alert with no answer left, or whose
// buttons lack the scripted title, takes the default and is noted as
// unexpected. Every alert shown is recorded.
class PlScriptedAlertService : public PlAlertService {
public:
    PlAlertAnswer runModal(const PlAlertRequest& request) override;
    void answer(std::string buttonTitle, bool suppress = false);
    std::vector<PlAlertRequest> shown() const;
    std::vector<std::string> unexpected() const;
    std::size_t pendingAnswers() const;
    void clear();
    // Called with each alert before it is answered (to look at program state
    // while the alert is "on screen").
    std::function<void(const PlAlertRequest&)> onShow;

private:
    mutable std::mutex lock_;
    std::deque<std::pair<std::string, bool>> answers_;
    std::vector<PlAlertRequest> shown_;
    std::vector<std::string> unexpected_;
};

// The window system's alert; falls back to logging when no window system is
// there (the offscreen platform or no application object).
class PlQtAlertService : public PlAlertService {
public:
    PlAlertAnswer runModal(const PlAlertRequest& request) override;
};

// The patch operations' alert service (AlertService.h) answered by the
// shared PlAlertService, so that every alert of the program goes one way.
class PlAlertServiceBridge;
void InstallAlertServiceBridge();

} // namespace platform
