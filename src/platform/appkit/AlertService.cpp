#include "platform/appkit/AlertService.h"

#include "platform/foundation/PlLog.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<AlertService*> sService{nullptr};
}

void InstallAlertService(AlertService* service) {
    sService.store(service);
}

AlertService* InstalledAlertService() {
    return sService.load();
}

AlertAnswer RunAlert(const AlertRequest& request) {
    if (AlertService* service = sService.load()) return service->runModal(request);
    PlLog(PlLogLevel::Error, "alert not shown (no alert service): " + request.message + ": " + request.informativeText);
    return {};
}

} // namespace platform
