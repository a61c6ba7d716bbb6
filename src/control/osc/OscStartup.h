#pragma once

// OSC in the running program: the OSC manager with the main controller as
// its host, as the fixtures' OSC neighbour and as the play thread's manager
// of queue code 11 and its per-frame flush; the OSC settings and keyboard
// macros read when a show loads; and, each update tick, the server list the
// play thread dispatches to, the settings' status text and the feedback pass.

#include "app/PxOServices.h"
#include "control/osc/OscControllerHost.h"

class PxOController;

class OscStartup final : public ExternalControlService {
public:
    // Installs the manager's neighbours and adds the manager to `services`
    // (before the controller takes them).
    OscStartup(PxOController& controller, PxOServices& services);
    ~OscStartup() override;
    OscStartup(const OscStartup&) = delete;
    OscStartup& operator=(const OscStartup&) = delete;

    void showDataLoaded() override;
    void updateTick() override;

    // Whether each part is in place, read back from the layer it went into.
    bool hostInstalled() const;
    bool fixturesInstalled() const;

private:
    PxOControllerOscHost host_;
};
