#pragma once

// Serial-over-Ethernet devices in the running program: the fixtures' support
// engine "SerialDevice_support", the connection manager as the play thread's
// handler of queue code 10 (posting to the play-thread queue), the command
// text conversion for the locations' headers and footers, the main-thread
// handling of the devices' reports (console notification 17) and the status
// record each serial fixture keeps.

#include "app/PxOServices.h"
#include "fixtures/FixtureEditServices.h"

#include <memory>

class PxOController;

class SerialStartup final {
public:
    // Installs everything and adds the manager to `services` (before the
    // controller takes them).
    SerialStartup(PxOController& controller, PxOServices& services);
    ~SerialStartup();
    SerialStartup(const SerialStartup&) = delete;
    SerialStartup& operator=(const SerialStartup&) = delete;

    bool supportInstalled() const;
    bool statusWindowInstalled() const;
    bool formatterInstalled() const { return formatterInstalled_; }

    bool editorHostInstalled() const;

    struct StatusWindow;
    struct EditorHost;

private:
    PxOController& controller_;
    std::unique_ptr<StatusWindow> statusWindow_;
    std::unique_ptr<EditorHost> editorHost_;
    bool formatterInstalled_ = false;
};
