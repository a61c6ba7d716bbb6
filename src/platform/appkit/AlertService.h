#pragma once

// Modal alerts: a message, an informative text, up to a few buttons and an
// optional "do not show again" box. The program asks through the installed
// service on the main thread; the answer names the button pressed. With no
// service installed the alert goes to the shared alert panels (PlAlert.h):
// the window system's, the logging stand-in of a headless run (which takes
// the first button), or a test's script. "No button" stays every caller's
// cancel.

#include <string>
#include <vector>

namespace platform {

enum class AlertStyle { Warning, Informational, Critical };

struct AlertRequest {
    AlertStyle style = AlertStyle::Warning;
    std::string message;         // the title line
    std::string informativeText; // shown as given, never read as a format
    std::vector<std::string> buttons;
    bool showsSuppressionButton = false;
};

struct AlertAnswer {
    static constexpr int kNoButton = -1;
    int button = kNoButton; // index into the request's buttons
    bool suppressionChecked = false;
};

class AlertService {
public:
    virtual ~AlertService() = default;
    virtual AlertAnswer runModal(const AlertRequest& request) = 0;
};

// Main thread, at start-up or in tests.
void InstallAlertService(AlertService* service);
AlertService* InstalledAlertService();
AlertAnswer RunAlert(const AlertRequest& request);

} // namespace platform
