// The CITP side's view of the running program.

#include "servers/citp/CitpUdpEthernet.h"

#include "app/PxOController.h"
#include "app/netdmx/OvNetInterface.h"
#include "app/window/PrefController.h"
#include "app/patchops/PxServerConnections.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "runtime/SbCommLink.h"
#include "servers/status/PxO_Control_Status.h"

#include <unistd.h>

namespace {

// Holds no state: each call looks up the controller, status object or preferences window afresh.
// They may not exist yet, or may be gone, so the calls that need one test for null and fall back
// to a neutral answer.
class ProgramCitpHost final : public CitpHost {
public:
    uint32_t launchState() override {
        PxOController* controller = PxOController::instance();
        // Without a controller the answer is 0, the same as still launching, and the endpoint then
        // discards what it receives.
        return controller ? controller->isFinishedLaunching() : 0;
    }
    // The status controller exists from the main controller's wake-up on.
    CitpStatusReceiver* statusController() override { return PxO_Control_Status::current(); }
    std::optional<std::string> allowableDhcpInterface(const PexaEthInterface& eth, uint32_t server) override {
        PxOController* controller = PxOController::instance();
        // No answer means no permission: the endpoint treats an empty optional as a sender that is
        // not allowed.
        if (!controller) return std::nullopt;
        return controller->serverConnections().allowableDhcpInterface(eth.entry()->bsdName, server);
    }
    bool mainLoopInDefaultMode() override {
        return platform::RunLoop::Main().CurrentMode() == platform::kRunLoopDefaultMode;
    }
    platform::PlString citpPortChoice() override {
        return platform::PlUserDefaults::standardUserDefaults()->stringForKey("CITP_Port");
    }
    void setCitpPortChoice(const platform::PlString& name) override {
        platform::PlUserDefaults::standardUserDefaults()->setObject(name, "CITP_Port");
    }
    void savePreferencesAndState() override {
        if (PxOController* controller = PxOController::instance()) controller->savePreferencesAndState();
    }
    // Only an open preferences window has a port menu to show the traffic in;
    // the next one builds its menu when it is shown.
    void rebuildPortMenu() override {
        if (PrefController* prefs = PrefController::instance()) prefs->buildPortMenu();
    }
    void ensureInterfaceList() override { OvNetInterface::Instance(); }
    std::string computerName() override {
        char host[256] = {};
        // The buffer starts zeroed and its last byte is never offered to gethostname, so a name
        // cut off at 255 characters still ends in a zero. A failed call or an empty name gives
        // "localhost", so the result is never empty.
        if (gethostname(host, sizeof host - 1) != 0 || host[0] == 0) return "localhost";
        return host;
    }
    std::string commDebugName() override { return VCommThreadDebugName(); }
};

} // namespace

CitpHost& CitpHost::Program() {
    // Made on the first call and kept for the run, so references to it stay valid.
    static ProgramCitpHost host;
    return host;
}
