#pragma once

// The running program's composition. The lower layers declare what they need
// of later ones as small interfaces and Install hooks; this is the one place
// that installs the real implementations, in the order the layers need them,
// and that owns the objects living beside the main controller for the whole
// run (the network DMX controller, the timecode input's adapters, the support
// engines' environment). main.cpp builds one program; the composition test
// builds one on a home of its own and checks that no service point the
// program needs is left on a default stand-in.
//
// A later subsystem adds its start-up installs to install() (one section per
// subsystem) and names each of its service points in servicePoints().

#include "app/PxAppEnvironment.h"
#include "app/PxOController.h"

#include <memory>
#include <string>
#include <vector>

class NetworkController;
class PexaTimeCodeInput;

class PxProgram {
public:
    // What the process needs before the program is made: the alert display
    // (the supervisor may ask about another running copy), the queues' blob
    // maker and the model task's makers. main calls it once the alert
    // service exists and before the model starts; install() calls it too.
    static void InstallProcessHooks();
    static void InstallModelHooks();

    explicit PxProgram(PxAppEnvironment environment);
    // Stops the threads and takes back every hook that points at this
    // program's objects.
    ~PxProgram();
    PxProgram(const PxProgram&) = delete;
    PxProgram& operator=(const PxProgram&) = delete;

    // Installs every service point; before wake().
    void install();
    // The main controller's wake-up as the main interface file runs it: the
    // start-up settings, the controller's objects, the play thread and (with
    // a run loop) the update timer, then the launch's first step.
    void wake(bool scheduleTimer = true);
    // Ends the play thread, the listeners it serves and the timecode
    // generator, and waits for them, then the server side's services (their
    // sockets and timer): before the process ends or is replaced, so that
    // nothing still runs while statics go or the image is swapped.
    void stop();

    // One service point of the program: a hook or a neighbour slot of a
    // lower layer, read back from that layer. A point that stays idle in
    // this program says why.
    struct ServicePoint {
        std::string name;
        bool installed = false;
        std::string idleBecause; // empty for a point the program must fill
    };
    std::vector<ServicePoint> servicePoints() const;

    PxOController& controller() { return *controller_; }
    NetworkController& network() { return *network_; }
    PexaTimeCodeInput& timecode() { return *timecode_; }

private:
    void InstallFixturePanels(PxOController& c, class PxMainWindow& window);
    static void ShowFirstLayerPanel(const std::vector<class FixtureCell*>& fixtures);
    struct ShownPanelLog;
    static void LogShownLayerPanel(const class FixturePanelList& panels, ShownPanelLog* log);
    struct Parts;
    void InstallHotkeyMenus(class PxHotkeyMgr& hotkeys, class PxMainWindow& window);
    std::unique_ptr<PxOController> controller_;
    std::unique_ptr<NetworkController> network_;
    PexaTimeCodeInput* timecode_ = nullptr;
    std::unique_ptr<Parts> parts_;
    bool installed_ = false;
    bool stopped_ = false;
};
