#include "control/serial/SerialStartup.h"

#include "app/PxOController.h"
#include "app/netdmx/NetworkLocation.h"
#include "control/serial/HexEditor.h"
#include "control/serial/SerialDevicePlaythreadMgr.h"
#include "control/serial/SerialDeviceUI.h"
#include "control/serial/SerialDevice_support.h"
#include "control/serial/ValueEditorSerialCommand.h"
#include "control/osc/OscControllerHost.h"
#include "platform/appkit/PlFileChooser.h"
#include "fixtures/FixtureCell.h"
#include "foundation/VLog.h"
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

// The serial command editor's share of the main controller: the show data,
// the undo manager and a show file to import a list from.
struct SerialStartup::EditorHost final : SerialCommandEditorHost {
    explicit EditorHost(PxOController& c) : controller(c), showData(c) {}
    platform::PlDictionary showDataDictForKey(const platform::PlString& key, bool alsoUserDefaults) override {
        return showData.showDataDictForKey(key, alsoUserDefaults);
    }
    platform::UndoManager* undoManager() override { return showData.undoManager(); }
    platform::PlDictionary importShowData(const platform::PlString& message) override {
        platform::PlFileChooserRequest request;
        request.title = message.str();
        request.extension = "pexashow";
        request.save = false;
        const platform::PlString last = controller.lastSaveURL();
        if (!last.isNil()) request.directory = last.stringByDeletingLastPathComponent().str();
        const std::optional<std::string> path = platform::PlFileChooser::shared().choose(request);
        if (!path) return nullptr;
        std::string error;
        const platform::PlData bytes = platform::PlData::dataWithContentsOfFile(*path, &error);
        const platform::PlDictionary data =
            bytes.isNil() ? platform::PlDictionary() : PxOController::showDataFromBytes(bytes, &error);
        if (data.isNil()) {
            VLog::LogFmt(132, "Warning: cannot import from '%s': %s", path->c_str(), error.c_str());
            return nullptr;
        }
        return platform::PlDictionary::cast(data.deepMutableCopy());
    }
    PxOController& controller;
    PxOControllerOscHost showData;
};

SerialStartup::SerialStartup(PxOController& controller, PxOServices& services)
    : controller_(controller), statusWindow_(std::make_unique<StatusWindow>()),
      editorHost_(std::make_unique<EditorHost>(controller)) {
    ValueEditorSerialCommand::installHost(editorHost_.get());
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
    if (ValueEditorSerialCommand::host() == editorHost_.get()) ValueEditorSerialCommand::installHost(nullptr);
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

bool SerialStartup::editorHostInstalled() const {
    return ValueEditorSerialCommand::host() == editorHost_.get();
}
