#include "control/osc/OscStartup.h"

#include "control/osc/OscKeyboardMacros.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "control/osc/OscPrefs.h"
#include "fixtures/FixtureEditServices.h"

OscStartup::OscStartup(PxOController& controller, PxOServices& services) : host_(controller) {
    OscPlaythreadMgr& manager = OscPlaythreadMgr::instance();
    OscPlaythreadMgrServices neighbours = manager.services();
    neighbours.host = &host_;
    manager.installServices(neighbours);
    FixtureEditServices edit = InstalledFixtureEditServices();
    edit.osc = &manager;
    InstallFixtureEditServices(edit);
    services.osc = &manager;
    services.externalControl.push_back(this);
}

OscStartup::~OscStartup() {
    OscPlaythreadMgr& manager = OscPlaythreadMgr::instance();
    OscPlaythreadMgrServices neighbours = manager.services();
    if (neighbours.host == &host_) {
        neighbours.host = nullptr;
        manager.installServices(neighbours);
    }
    if (InstalledFixtureEditServices().osc == &manager) {
        FixtureEditServices edit = InstalledFixtureEditServices();
        edit.osc = nullptr;
        InstallFixtureEditServices(edit);
    }
}

void OscStartup::showDataLoaded() {
    host_.refreshRootFixtures();
    OscPrefs::readShowData();
    OscKeyboardMacros::readShowData();
}

void OscStartup::updateTick() {
    host_.refreshRootFixtures();
    OscPrefs::periodicUpdate();
    // The server browser brings the caches up to date at the end of its
    // feedback pass; without a browser the tick does.
    if (!OscPlaythreadMgr::instance().services().browser && OscPlaythreadMgr::isOutputtingFeedback())
        OscPlaythreadMgr::instance().periodicFeedbackCache();
}

bool OscStartup::hostInstalled() const {
    return OscPlaythreadMgr::instance().services().host == &host_;
}

bool OscStartup::fixturesInstalled() const {
    return InstalledFixtureEditServices().osc == &OscPlaythreadMgr::instance();
}
