#include "platform/appkit/AlertService.h"

#include "platform/appkit/PlAlert.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<AlertService*> sService{nullptr};

PlAlertStyle PanelStyle(AlertStyle style) {
    switch (style) {
    case AlertStyle::Informational:
        return PlAlertStyle::Informational;
    case AlertStyle::Critical:
        return PlAlertStyle::Critical;
    case AlertStyle::Warning:
        break;
    }
    return PlAlertStyle::Warning;
}
} // namespace

void InstallAlertService(AlertService* service) {
    sService.store(service);
}

AlertService* InstalledAlertService() {
    return sService.load();
}

AlertAnswer RunAlert(const AlertRequest& request) {
    if (AlertService* service = sService.load()) return service->runModal(request);
    // Without a service of its own the request goes to the program's one
    // set of panels (the window system's, the headless log, or a test's
    // script), so every dialog looks and answers alike.
    PlAlertRequest panel;
    panel.title = request.message;
    panel.text = request.informativeText;
    panel.buttons = request.buttons;
    panel.style = PanelStyle(request.style);
    panel.suppressionBox = request.showsSuppressionButton;
    // Escape means "Cancel" wherever the alert offers one.
    for (std::size_t i = 0; i < request.buttons.size(); ++i)
        if (request.buttons[i].rfind("Cancel", 0) == 0) panel.escapeButton = static_cast<int>(i);
    const PlAlertAnswer chosen = PlAlertService::shared().runModal(panel);
    AlertAnswer answer;
    // A panel without buttons shows its own "OK": nothing the caller offered.
    if (chosen.button >= 0 && chosen.button < static_cast<int>(request.buttons.size()))
        answer.button = chosen.button;
    answer.suppressionChecked = request.showsSuppressionButton && chosen.suppress;
    return answer;
}

} // namespace platform
