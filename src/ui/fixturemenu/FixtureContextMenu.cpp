#include "ui/fixturemenu/FixtureContextMenu.h"

#include "fixtures/FixtureCell.h"
#include "fixtures/FixtureEditServices.h"
#include "foundation/VLog.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlNotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kConsoleNotificationName = "OrvelConsoleFixtureControllerNotification";

FixtureMenuServices& Services() {
    static FixtureMenuServices services;
    return services;
}

bool IsServerKind(uint16_t id) {
    return id >= kPxFixIdServer && id <= kPxFixIdGlobalMaster;
}

FixtureMenuItem Item(const QString& title, int tag) {
    FixtureMenuItem item;
    item.title = title;
    item.tag = tag;
    return item;
}

FixtureMenuItem Separator() {
    FixtureMenuItem item;
    item.separator = true;
    return item;
}

QString DefaultPassthroughLabel(const PassthroughArtnetInfo& info) {
    return info.enableSACN ? QStringLiteral("Passthrough sACN") : QStringLiteral("Passthrough ArtNet");
}

void CriticalAlert(const std::string& title, const std::string& text,
                   std::vector<std::string> buttons = {"OK"}) {
    platform::PlAlertRequest request;
    request.title = title;
    request.text = text;
    request.buttons = std::move(buttons);
    request.style = platform::PlAlertStyle::Critical;
    request.escapeButton = request.buttons.size() > 1 ? 1 : 0;
    platform::PlAlertService::shared().runModal(request);
}

void PostConsoleNotification(FixtureCell& fixture, const platform::PlDictionary& info) {
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kConsoleNotificationName,
                                                                         platform::PlObject(&fixture), info);
}

void Populate(QMenu& menu, const std::vector<FixtureMenuItem>& items, FixtureCell& fixture) {
    for (const FixtureMenuItem& item : items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        if (item.hasSubmenu) {
            QMenu* sub = menu.addMenu(item.title);
            Populate(*sub, item.submenu, fixture);
            continue;
        }
        QAction* action = menu.addAction(item.title);
        action->setData(item.tag);
        action->setEnabled(item.enabled);
        action->setVisible(!item.hidden);
        if (item.checkable) {
            action->setCheckable(true);
            action->setChecked(item.state != 0);
            // The mixed state shows as a checked item with a note.
            if (item.state == 1) action->setToolTip(QStringLiteral("mixed"));
            action->setProperty("mixedState", item.state == 1);
        }
        const int tag = item.tag;
        FixtureCell* target = &fixture;
        QObject::connect(action, &QAction::triggered, &menu, [target, tag] { menuAction(*target, tag); });
    }
}

} // namespace

void InstallFixtureMenuServices(FixtureMenuServices services) {
    Services() = std::move(services);
}
const FixtureMenuServices& InstalledFixtureMenuServices() {
    return Services();
}

FixtureMenuFacts FixtureMenuFactsOf(FixtureCell& fixture) {
    FixtureMenuFacts facts;
    facts.pxFixId = fixture.pxFixId();
    FixtureCell* parent = fixture.parentCell();
    facts.hasParent = parent != nullptr || !fixture.parentName().isNil();
    facts.isBackup = fixture.isBackup();
    if (fixture.isLayer()) {
        facts.layerNumOneBased = fixture.layerNumOneBased();
        facts.parentLayerCount = parent ? parent->numLayerChildren() : 0;
    }
    facts.hasLocation = fixture.netLocation() != nullptr;
    PassthroughArtnetInfo info;
    if (fixture.passthroughArtnetState(&info))
        facts.passthroughInputEnabled = info.enableArtNet || info.enableSACN;
    facts.passthroughLabel = Services().passthroughArtnetString ? Services().passthroughArtnetString(info)
                                                                : DefaultPassthroughLabel(info);
    const DValueStatus status = fixture.valueStatus();
    facts.passthroughAll = status.passthroughArtnetAll;
    facts.passthroughAny = status.passthroughArtnetAny;
    facts.passthroughLive = status.passthroughArtnetLive;
    return facts;
}

std::vector<FixtureMenuItem> FixtureMenuItems(const FixtureMenuFacts& f, int flags) {
    std::vector<FixtureMenuItem> items;
    items.push_back(Item("Fetch Thumbnails and Rescan Media", kFixtureMenuFetchThumbnails));
    FixtureMenuItem configure = Item("Change Configuration", kFixtureMenuChangeConfiguration);
    configure.enabled =
        f.pxFixId == kPxFixIdProgram || f.pxFixId == kPxFixIdSerialDevice || f.pxFixId == kPxFixIdServer;
    items.push_back(configure);
    if (f.pxFixId == kPxFixIdServer) {
        items.push_back(Item("Pexa Remote Settings", kFixtureMenuRemoteSettings));
        items.push_back(Item("Force Restart Pexa Network Daemon", kFixtureMenuRestartDaemon));
    }
    if (flags & kFixtureMenuWithControllerItems) {
        items.push_back(Item("Show Fixture Controller", kFixtureMenuShowController));
        items.push_back(Item("Show In Separate Window", kFixtureMenuShowInSeparateWindow));
    }
    if (!f.hasParent) items.push_back(Item("Delete Fixture", kFixtureMenuDeleteFixture));
    if (IsServerKind(f.pxFixId) && f.hasLocation) {
        items.push_back(Separator());
        FixtureMenuItem pass = Item(f.passthroughLabel, kFixtureMenuPassthrough);
        pass.checkable = true;
        pass.enabled = f.passthroughInputEnabled;
        pass.state = !f.passthroughInputEnabled ? 0 : f.passthroughAll ? 2 : f.passthroughAny ? 1 : 0;
        items.push_back(pass);
        FixtureMenuItem capture = Item("Capture Passthrough Value", kFixtureMenuCapturePassthrough);
        capture.hidden = !(f.passthroughAny && f.passthroughLive);
        items.push_back(capture);
    }
    if (f.pxFixId == kPxFixIdLayer && !f.isBackup) {
        items.push_back(Separator());
        FixtureMenuItem showData = Item("Swap With Show Data", 0);
        showData.hasSubmenu = true;
        FixtureMenuItem upper = Item("Swap With Layer 13 and up", 0);
        upper.hasSubmenu = true;
        // The other layer's number travels in the tag; tags stop at 34 and 58.
        const int layers = std::clamp(f.parentLayerCount, 0, 24);
        std::vector<FixtureMenuItem> direct;
        for (int n = 1; n <= layers; ++n) {
            FixtureMenuItem swap =
                Item(QString::asprintf("Swap With Layer %d", n), kFixtureMenuSwapLayerBase + n);
            swap.enabled = n != f.layerNumOneBased;
            (n <= 12 ? direct : upper.submenu).push_back(swap);
            FixtureMenuItem data =
                Item(QString::asprintf("Swap Show Data With Layer %d", n), kFixtureMenuSwapShowDataBase + n);
            data.enabled = n != f.layerNumOneBased;
            showData.submenu.push_back(data);
        }
        items.push_back(showData);
        for (FixtureMenuItem& d : direct) items.push_back(d);
        if (layers > 12) items.push_back(upper);
    }
    return items;
}

QMenu* rightClickMenu(FixtureCell& fixture, int flags, QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("FixtureCell Menu"), parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Populate(*menu, FixtureMenuItems(FixtureMenuFactsOf(fixture), flags), fixture);
    return menu;
}

void menuAction(FixtureCell& fixture, int tag) {
    const FixtureMenuServices& services = Services();
    switch (tag) {
    case kFixtureMenuShowController:
        fixture.showFixtureController(false);
        return;
    case kFixtureMenuShowInSeparateWindow:
        fixture.showFixtureController(true);
        return;
    case kFixtureMenuChangeConfiguration:
        showConfigurationDialog(fixture);
        return;
    case kFixtureMenuDeleteFixture:
        showDeleteDialog(fixture);
        return;
    case kFixtureMenuFetchThumbnails: {
        const uint32_t a = fixture.ipAddr();
        const platform::PlString addr = platform::PlString::stringWithFormat(
            "http://%d.%d.%d.%d", int(a >> 24), int((a >> 16) & 0xFF), int((a >> 8) & 0xFF), int(a & 0xFF));
        PostConsoleNotification(
            fixture, platform::PlDictionary::dictionaryWith(
                         {{"NotificationType", platform::PlNumber::of(11)}, {"LibraryAddr", addr}}));
        return;
    }
    case kFixtureMenuRemoteSettings: {
        if (!fixture.netLocation()) {
            CriticalAlert("Non-Pexa server Fixture Type",
                          "Pexa settings can only be viewed for Pexa servers.");
            return;
        }
        const platform::PlObject live = fixture.pexaObject();
        if (live.isNil()) {
            if (services.showRemoteSettings) services.showRemoteSettings(live);
            CriticalAlert("Pexa Not Online",
                          "Cannot view settings.  Selected Pexa is not visible on the network.");
            return;
        }
        if (services.showRemoteSettings) services.showRemoteSettings(live);
        return;
    }
    case kFixtureMenuRestartDaemon: {
        if (!fixture.netLocation()) return;
        const platform::PlObject live = fixture.pexaObject();
        if (!live.isNil() && services.resetLiveModel) services.resetLiveModel(live);
        platform::PlAlertRequest request;
        request.title = "Force Restart Pexa Network Daemon";
        request.text = "This will attempt to force a restart of the Pexa Daemon on the Pexa.\nPexaDaemon "
                       "is a background "
                       "process that runs on the Pexa, making Pexa visible on the network.\nIf the Pexa "
                       "appears to be running, "
                       "but we are not receiving status updates from the Pexa, this may fix the "
                       "problem.\nNote that restarting "
                       "the Daemon may affect Pexa performance for up to 10 seconds.";
        request.buttons = {"OK", "Cancel"};
        request.style = platform::PlAlertStyle::Critical;
        request.escapeButton = 1;
        const platform::PlAlertAnswer answer = platform::PlAlertService::shared().runModal(request);
        if (answer.button == 0 && services.forceSendPexaRemoteCommand)
            services.forceSendPexaRemoteCommand(kPexaRemoteRestartDaemon, fixture.ipAddr());
        return;
    }
    case kFixtureMenuPassthrough:
        fixture.valueCommand(fixture.valueStatus().passthroughArtnetAll ? 3 : 2);
        return;
    case kFixtureMenuCapturePassthrough:
        fixture.valueCommand(4);
        return;
    default:
        break;
    }
    if (tag > kFixtureMenuSwapLayerBase && tag <= kFixtureMenuSwapLayerBase + 24) {
        fixture.swapLayerData(tag);
        return;
    }
    if (tag > kFixtureMenuSwapShowDataBase && tag <= kFixtureMenuSwapShowDataBase + 24) {
        fixture.swapLayerShowData(tag);
        return;
    }
    std::printf("FixtureCell:menuAction %d\n", tag);
}

void showConfigurationDialog(FixtureCell& fixture) {
    const uint16_t id = fixture.pxFixId();
    if (id == kPxFixIdProgram || id == kPxFixIdSerialDevice || id == kPxFixIdServer) {
        if (const auto& show = Services().showUpdateWindow)
            show(fixture, fixture.fixdataDictionary().dictionaryForKey("Location"),
                 fixture.numLayerChildren(), fixture.numOutputMasterChildren(),
                 fixture.patchedPexaProfileType(), fixture.primaryServerName());
        return;
    }
    if (id == kPxFixIdShowController)
        CriticalAlert("Not Applicable", "No configuration necessary for Show Controller.");
}

void showDeleteDialog(FixtureCell& fixture) {
    if (!fixture.parentName().isNil() || fixture.parentCell()) {
        VLog::Log(0, "Warning: Can't delete individual Layer");
        return;
    }
    // The sheet needs a window in front to hang from.
    if (!QApplication::activeWindow())
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                w->raise();
                break;
            }
    platform::PlAlertRequest request;
    request.title = "Delete Fixture '" + fixture.fixtureName().str() + "' ?";
    request.text =
        "Deleting a fixture deletes all cue data for that fixture.  Also, the application will need to "
        "automatically relaunch to complete the deletion process.";
    request.buttons = {"Cancel", "OK"};
    request.style = platform::PlAlertStyle::Critical;
    request.escapeButton = 0;
    const platform::PlAlertAnswer answer = platform::PlAlertService::shared().runModal(request);
    deleteDidEnd(fixture, 1000 + answer.button);
}

void deleteDidEnd(FixtureCell& fixture, int returnCode) {
    if (returnCode != 1001) return;
    PostConsoleNotification(
        fixture, platform::PlDictionary::dictionaryWith({{"NotificationType", platform::PlNumber::of(1)},
                                                         {"FixtureName", fixture.fixtureName()}}));
}

std::vector<FixtureCell*> selectedFixtureCells(FixtureCell& fixture, bool justThisOne) {
    FixtureCell* reference =
        fixture.isBackup() && fixture.primaryServerCell() ? fixture.primaryServerCell() : &fixture;
    FixtureBrowserInterface* browser = InstalledFixtureEditServices().browser;
    if (fixture.pxFixId() != kPxFixIdServer && browser && !justThisOne) {
        std::vector<FixtureCell*> same;
        for (FixtureCell* f : browser->selectedFixtureCells(false))
            if (f && f->pxFixId() == fixture.pxFixId()) same.push_back(f);
        if (std::find(same.begin(), same.end(), reference) != same.end()) return same;
    }
    return {reference};
}
