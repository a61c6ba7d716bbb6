#include "control/serial/SerialStartup.h"

#include "app/PxOController.h"
#include "app/netdmx/NetworkLocation.h"
#include "control/serial/HexEditor.h"
#include "control/serial/SerialDevicePlaythreadMgr.h"
#include "control/serial/SerialDeviceUI.h"
#include "control/serial/SerialDevice_support.h"
#include "fixtures/FixtureCell.h"
#include "platform/net/NetSystem.h"

// The fixtures' status record of their serial device; the window calls stay
// neutral until the fixture panels exist.
struct SerialStartup::StatusWindow final : FixtureStatusWindowInterface {
    bool isVisible(FixtureCell*) override { return false; }
    void updateLayerProgress(FixtureCell*, const LayerProgressInfo&, const LayerProgressInfo&) override {}
    void updateThumbnail(FixtureCell*, bool) override {}
    void updateValues(FixtureCell*) override {}
    void setLargeImage(const PxReqV4&, PexaObjectModel*) override {}
    platform::PlRef<SerialDeviceUIInterface> makeSerialDeviceUI() override {
        return platform::PlMake<SerialDeviceUI>();
    }
};

SerialStartup::SerialStartup(PxOController& controller, PxOServices& services)
    : controller_(controller), statusWindow_(std::make_unique<StatusWindow>()) {
    FixtureSupport::InstallMaker("SerialDevice_support", [] { return new SerialDevice_support(); });
    SerialDevicePlaythreadMgr& manager = SerialDevicePlaythreadMgr::instance();
    manager.setPoster([&controller](int code, std::uintptr_t data2, std::uintptr_t data3) {
        platform::MPQueueID queue = controller.playthreadQueue;
        return queue && queue->Notify(static_cast<std::uintptr_t>(code), data2, data3) == 0;
    });
    services.serial = &manager;
    InstallNetSerialCommandFormatter([](const platform::PlString& text) {
        return HexEditor::dataFromString(text.isNil() ? std::string() : text.str());
    });
    formatterInstalled_ = true;
    if (!InstalledFixtureEditServices().statusWindow) {
        FixtureEditServices edit = InstalledFixtureEditServices();
        edit.statusWindow = statusWindow_.get();
        InstallFixtureEditServices(edit);
    }
    // A device's report goes to every serial fixture of its address.
    controller.setConsoleEventHandler(17, [&controller](const platform::PlDictionary& report) {
        std::uint32_t address = 0;
        if (!platform::IPv4FromText(report.stringForKey("IP_Addr").str(), address)) return;
        for (const platform::PlRef<FixtureCell>& f : controller.fixtureCells())
            if (f && f->pxFixId() == kPxFixIdSerialDevice && f->ipAddr() == address)
                f->updateSerialDeviceFeedback(report);
    });
}

SerialStartup::~SerialStartup() {
    controller_.setConsoleEventHandler(17, nullptr);
    if (InstalledFixtureEditServices().statusWindow == statusWindow_.get()) {
        FixtureEditServices edit = InstalledFixtureEditServices();
        edit.statusWindow = nullptr;
        InstallFixtureEditServices(edit);
    }
    SerialDevicePlaythreadMgr::instance().setPoster(nullptr);
}

bool SerialStartup::supportInstalled() const {
    const std::unique_ptr<FixtureSupport> probe(FixtureSupport::makeSupport("SerialDevice_support"));
    return probe != nullptr;
}

bool SerialStartup::statusWindowInstalled() const {
    return InstalledFixtureEditServices().statusWindow != nullptr;
}
