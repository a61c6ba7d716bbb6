/*
 * Connects the media picker and the media library to a running controller. Two host adapters
 * answer their questions about fixtures, controls, defaults and servers, and a service object
 * carries the controller's requests back to the picker. InstallMediaPicker sets up or takes down
 * these links, which live in one shared state, and it must run before UpdateTick has any effect.
 * Each tick then loads the show's library address once after launch, updates the fetch progress
 * and feeds the picker the fixture names it follows. The palette window is reached through
 * separately installed hooks, which may be unset.
 */
#include "views/media/MediaPickerProgram.h"

#include "app/PxOController.h"
#include "app/PxOServices.h"
#include "app/netdmx/OvNetInterface.h"
#include "app/patchops/PxPatchOperations.h"
#include "app/patchops/PxServerConnections.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/FixtureEditServices.h"
#include "foundation/SaturatedInt.h"
#include "foundation/VLog.h"
#include "platform/appkit/PlAlert.h"
#include "platform/appkit/PlApplication.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "runtime/PexaEths.h"
#include "servers/status/PxO_Control_Status.h"
#include "ui/windows/OverlayView.h"
#include "views/browser/BrowserController.h"
#include "views/fixtures/FixtureController.h"
#include "views/fixtures/FixtureControllerView.h"
#include "views/media/MediaLibrary.h"
#include "views/media/MediaPicker.h"

#include <QApplication>
#include <QPushButton>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>

using platform::PlDictionary;
using platform::PlString;

namespace {

// Built on first use, so hooks can be installed before or after the picker. Each hook may be empty
// and is tested before it is called.
pxmedia::MediaPaletteHooks& PaletteHooks() {
    static pxmedia::MediaPaletteHooks hooks;
    return hooks;
}

constexpr int kPxFixIdServer = 9185;

// Makes a snapshot, so later changes to the cell do not show in it. The id is the cell's plain
// address and does not keep the cell alive; ProgramPickerHost::cell turns it back into a cell. A
// fixture without a prefix uses its full name.
MediaPickerFixture Describe(FixtureCell& f) {
    MediaPickerFixture out;
    out.id = &f;
    out.name = f.fixtureName().str();
    out.namePrefix = f.fixtureNamePrefix().length() ? f.fixtureNamePrefix().str() : out.name;
    out.pxFixId = f.pxFixId();
    out.isLayer = f.isLayer();
    FixtureCell* parent = f.parentCell();
    out.hasParent = parent != nullptr;
    out.parentIsServer = parent && parent->pxFixId() == kPxFixIdServer;
    out.profileType = f.patchedPexaProfileType();
    out.ipAddr = f.ipAddr();
    return out;
}

// A missing control becomes an empty optional, which lets callers pass a lookup's result straight
// in. The value is cut to 16 bits, the width the picker splits into folder and file, so 65536
// would read as 0.
std::optional<MediaPickerControl> Describe(CueValueController* c) {
    if (!c) return std::nullopt;
    MediaPickerControl out;
    out.ident = c->controlIdent;
    out.valueType = c->controlType;
    out.name = c->name.str();
    out.value = SaturatedInt<int>(c->currentVal()) & 0xffff;
    return out;
}

class ProgramPickerHost final : public MediaPickerHost {
public:
    explicit ProgramPickerHost(PxOController& c) : c_(c) {}

    // Only compares the stored address with the cells the controller holds now and does not
    // dereference it, so a description that outlived its cell gives null. Callers must handle that
    // null.
    FixtureCell* cell(const MediaPickerFixture& f) const {
        for (const platform::PlRef<FixtureCell>& cell : c_.fixtureCells())
            if (cell.get() == f.id) return cell.get();
        return nullptr;
    }

    // The corner of the frame the fixture's panel proposes for a floating
    // window, as a row of that panel would place the picker.
    std::optional<QPoint> floatingWindowOrigin(const MediaPickerFixture& f) override {
        FixtureCell* fixture = cell(f);
        auto* panel = fixture ? dynamic_cast<FixtureController*>(fixture->fixtureController()) : nullptr;
        QWidget* header = panel ? static_cast<QWidget*>(panel->header()) : nullptr;
        if (!header || !header->isVisible()) return std::nullopt;
        const QRect frame = panel->getFrameForFloatingWindow(nullptr);
        if (frame.isNull()) return std::nullopt;
        return frame.topLeft();
    }

    std::optional<MediaPickerFixture> currentShownFixtureCell() override {
        browser::BrowserController* strip = browser::BrowserController::instance();
        FixtureCell* f = strip ? strip->currentShownFixtureCell() : nullptr;
        if (f) return Describe(*f);
        return std::nullopt;
    }
    // The browser strip is asked first, and the installed fixture browser only when no strip
    // exists. An empty selection in the strip is therefore a final answer and does not fall
    // through.
    std::vector<MediaPickerFixture> selectedFixtureCells() override {
        std::vector<MediaPickerFixture> out;
        if (browser::BrowserController* strip = browser::BrowserController::instance()) {
            for (FixtureCell* f : strip->selectedFixtureCells(0))
                if (f) out.push_back(Describe(*f));
        } else if (FixtureBrowserInterface* browser = InstalledFixtureEditServices().browser) {
            for (FixtureCell* f : browser->selectedFixtureCells(false))
                if (f) out.push_back(Describe(*f));
        }
        return out;
    }
    // When several fixtures share a name, the first in the controller's order is returned.
    std::optional<MediaPickerFixture> fixtureWithName(const std::string& name) override {
        for (const platform::PlRef<FixtureCell>& f : c_.fixtureCells())
            if (f->fixtureName().str() == name) return Describe(*f);
        return std::nullopt;
    }
    std::optional<MediaPickerControl> controlByName(const MediaPickerFixture& f, const std::string& name) override {
        FixtureCell* fixture = cell(f);
        PlString error;
        return fixture ? Describe(fixture->getControllerByName(PlString(name), &error)) : std::nullopt;
    }
    std::optional<MediaPickerControl> controlByIdent(const MediaPickerFixture& f, int ident) override {
        FixtureCell* fixture = cell(f);
        return fixture ? Describe(fixture->getController(ident)) : std::nullopt;
    }
    void prepareForApplyEdits() override { c_.prepareForApplyEdits(); }
    void applyEdits() override { c_.applyEdits(platform::PlObject()); }
    void recallPaletteItem(const MediaPickerFixture& f, const PlDictionary& item, const PlString& cueValName,
                           int pbmode) override {
        if (FixtureCell* fixture = cell(f)) fixture->recallPaletteItem(item, cueValName, pbmode);
    }
    PlString mediaLibraryAddr() override {
        return c_.showData.isNil() ? PlString() : c_.showData.objectForKey("LibraryAddr").stringValue();
    }
    bool mediaWindowIsFloating() override { return c_.defaults().boolForKey("isAlwaysOnTop Media Picker"); }
    bool mediaAutoFollowWhenBrowsing() override {
        // A setting that was never stored counts as yes. Once stored, only the exact text YES
        // turns it on.
        const PlString stored = c_.defaults().stringForKey("mediaAutoFollowWhenBrowsing");
        return stored.isNil() || stored.str() == "YES";
    }
    bool isEventTracking() override {
        return platform::RunLoop::Main().CurrentMode() == platform::kRunLoopEventTrackingMode;
    }
    void showPaletteController() override {
        const pxmedia::MediaPaletteHooks& hooks = PaletteHooks();
        if (!hooks.showPalettes) {
            VLog::LogFmt(0, "%s", "MediaPicker: no palette window in this run");
            return;
        }
        // A click during a drag or a tracking loop would show the window
        // again from inside its own showing.
        if (showingPalettes_) return;
        showingPalettes_ = true;
        hooks.showPalettes();
        showingPalettes_ = false;
    }
    // Keeps apart a palette window that does not exist and one that is merely hidden: a missing
    // hook or an empty answer from it gives Absent.
    PaletteWindow paletteWindow() override {
        const auto& shown = PaletteHooks().palettesShown;
        const std::optional<bool> state = shown ? shown() : std::nullopt;
        if (!state) return PaletteWindow::Absent;
        return *state ? PaletteWindow::Shown : PaletteWindow::Hidden;
    }
    void hidePaletteWindow() override {
        if (const auto& hide = PaletteHooks().hidePalettes) hide();
    }
    void revealPaletteClass(int paletteClass) override {
        if (const auto& reveal = PaletteHooks().revealPaletteClass) reveal(paletteClass);
    }
    int editingFadeModeType() override {
        const auto& type = PaletteHooks().editingFadeModeType;
        return type ? type() : 0;
    }
    void setEditingFadeModeType(int type) override {
        if (const auto& set = PaletteHooks().setEditingFadeModeType) set(type);
    }

private:
    PxOController& c_;
    bool showingPalettes_ = false;
};

class ProgramLibraryHost final : public MediaLibraryHost {
public:
    explicit ProgramLibraryHost(PxOController& c) : c_(c) {}

    // The leading colons call the global function; without them the method would call itself
    // without end.
    bool isLocalIPAddr(std::uint32_t address) override { return ::isLocalIPAddr(address); }
    bool isRoutable(std::uint32_t address) override {
        const ThreadSafeRoutableResult r = ThreadSafeRoutable(address);
        // A reachable address or one of this machine's own is enough. Everything in 127.x.x.x is
        // also accepted whatever the flags say, since 0x7f000001 shifted right by 24 is 127.
        return (r.flags & (kRoutableReachable | kRoutableOwnAddress)) != 0 || (address >> 24) == 127;
    }
    void forceSendPexaRemoteCommand(std::uint32_t command, std::uint32_t address) override {
        // The program's controller runs from the wake-up until the program ends.
        if (PxO_Control_Status* status = PxO_Control_Status::current())
            status->forceSendPexaRemoteCommand(command, address);
    }
    // Stores the results before posting the notification, so observers already find the new count
    // and address. InstallMediaPicker reads the count back at the next start, and UpdateTick reads
    // the address from the show.
    void postRefreshCompleted() override {
        c_.defaults().setInteger(MediaLibrary::instance().updateCount(), "UpdateCount");
        // The show remembers the server whose catalogue it shows.
        const PlString shown = MediaLibrary::instance().shownURL();
        if (!c_.showData.isNil() && shown.length()) c_.showData.setObject(shown, "LibraryAddr");
        platform::PlNotificationCenter::defaultCenter().postNotificationName(
            kConsoleNotification, platform::PlObject(),
            PlDictionary::dictionaryWith({{"NotificationType", platform::PlNumber::numberWithInt(9)}}));
    }
    int runAlert(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                 bool critical) override {
        platform::PlAlertRequest request;
        request.title = title;
        request.text = text;
        request.buttons = buttons;
        request.style = critical ? platform::PlAlertStyle::Critical : platform::PlAlertStyle::Warning;
        return platform::PlAlertService::shared().runModal(request).button;
    }
    // The overlay is attached to the picker's refresh button. Without a picker or that button the
    // text goes to the log, and no picker is created just to show a message.
    void showOverlay(const std::string& text, const std::string& button) override {
        MediaPicker* picker = MediaPicker::existingInstance();
        QWidget* beside = picker ? picker->refreshButton() : nullptr;
        if (!beside) {
            VLog::LogFmt(131, "%s", text.c_str());
            return;
        }
        if (OverlayView* panel = OverlayView::addOverlayViewWithTitle(QString::fromStdString(text), beside))
            panel->addButtonWithTitle(QString::fromStdString(button), 0, [picker] { picker->dismissOverlay(); });
    }
    // A server on this machine may be patched under the loopback address instead of its network
    // address, so a local lookup that fails is tried again with 127.0.0.1. The prefix is preferred
    // to the full name, and an unpatched address gives an empty string.
    std::string patchedServerName(std::uint32_t address, bool local) override {
        PxConnectedFixture* f = c_.serverConnections().fixtureWithIpAddress(address);
        if (!f && local) f = c_.serverConnections().fixtureWithIpAddress(0x7f000001);
        if (!f) return {};
        if (auto* p = dynamic_cast<PxPatchFixture*>(f)) {
            const std::string prefix = p->fixtureNamePrefix();
            if (!prefix.empty()) return prefix;
        }
        return f->fixtureName();
    }

private:
    PxOController& c_;
};

// What the main controller calls of the picker.
class ProgramPickerService final : public MediaPickerService {
public:
    // Without a window system there is no picker to show; what a request
    // asks of the window is only logged.
    static bool windows() {
        // The cast fails for a plain QCoreApplication as well as for no application at all, and
        // widgets need a QApplication in either case.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
        VLog::LogFmt(0, "%s", "MediaPicker: no window system, no media picker");
        return false;
    }
    void refreshThumbnailsClicked(const PlDictionary& request) override {
        if (!windows()) return;
        if (MediaPicker* picker = MediaPicker::instance()) picker->refreshThumbnailsClicked(request);
    }
    // Refreshes only a picker that already exists; unlike the show requests, it does not create
    // one.
    void refreshMediaLibraryWindow() override {
        if (MediaPicker* picker = MediaPicker::existingInstance()) picker->refreshMediaLibraryWindow();
    }
    void showMediaLibraryWindow() override {
        if (!windows()) return;
        if (MediaPicker* picker = MediaPicker::instance()) picker->showMediaLibraryWindow();
    }
    void showOrHideMediaLibraryWindow() override {
        if (!windows()) return;
        if (MediaPicker* picker = MediaPicker::instance()) picker->showOrHideMediaLibraryWindow();
    }
    float fetchProgress() override { return MediaLibrary::instance().progress(); }
    PlString fetchProgressText() override { return MediaLibrary::instance().progString(); }
    void handleRemoteContentID(const PlString& object) override {
        std::int32_t value = 0;
        // The number is parsed first, so a malformed request neither opens the window nor creates
        // a picker. The window is shown before the content is selected in it.
        if (!pxmedia::ParseRemoteContentID(object, &value) || !windows()) return;
        if (MediaPicker* picker = MediaPicker::instance()) {
            picker->showMediaLibraryWindow();
            picker->handleRemoteContentID(value);
        }
    }
};

// Owns both host adapters, while the picker and the library hold only plain pointers to them. The
// service is a direct member, so its address stays the same across installs and can be compared
// with the one in the controller's services.
struct Installed {
    PxOController* controller = nullptr;
    bool libraryAddrLoaded = false;
    std::unique_ptr<ProgramPickerHost> pickerHost;
    std::unique_ptr<ProgramLibraryHost> libraryHost;
    ProgramPickerService service;
};

Installed& State() {
    static Installed state;
    return state;
}

} // namespace

namespace pxmedia {

// Accepts a 32-bit number written signed or unsigned, as both stand for the same bits: 4278190080
// and -16777216 both give 0xFF000000. On failure the target is not written. The test of the first
// character keeps out the leading blanks and plus sign that strtoll would accept.
bool ParseRemoteContentID(const PlString& text, std::int32_t* value) {
    const std::string s = text.str();
    if (s.empty() || s.size() > 16 || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-')) {
        VLog::LogFmt(2, "RemoteContentID: '%s' is no content number; ignored", s.substr(0, 40).c_str());
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(s.c_str(), &end, 10);
    // The end pointer must reach the terminator, which refuses 12a and also a lone minus sign,
    // where strtoll consumes nothing.
    if (errno || !end || *end || n < INT32_MIN || n > static_cast<long long>(UINT32_MAX)) {
        VLog::LogFmt(2, "RemoteContentID: '%s' is no content number; ignored", s.c_str());
        return false;
    }
    *value = static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
    return true;
}

// Opens the picker for a given fixture and title, with a callback the picker gets for placing its
// window. A null fixture or a run without a window system does nothing.
void ShowMediaLibraryWindowForRow(FixtureCell* fixture, const std::string& rawTitle,
                                  const std::function<QRect(QWidget*)>& placingFrame) {
    if (!fixture || !ProgramPickerService::windows()) return;
    if (MediaPicker* picker = MediaPicker::instance())
        picker->showMediaLibraryWindow(nullptr, rawTitle, Describe(*fixture), placingFrame);
}

// Replaces the whole set, so a hook left empty in the new one is switched off.
void InstallMediaPaletteHooks(MediaPaletteHooks hooks) { PaletteHooks() = std::move(hooks); }

// May be called again with another controller, or with null to take everything down. Fixture data
// and defaults are read through references to the controller, so it must outlive the installation.
void InstallMediaPicker(PxOController* controller) {
    Installed& s = State();
    if (s.controller && s.controller != controller) {
        PxOServices services = s.controller->services();
        // The old controller's slot is cleared only if it still holds this service, so one
        // installed there by someone else stays in place.
        if (services.mediaPicker == &s.service) {
            services.mediaPicker = nullptr;
            s.controller->installServices(services);
        }
    }
    s.controller = controller;
    // Lets the next tick load the address again, as the new controller may hold another show.
    s.libraryAddrLoaded = false;
    if (!controller) {
        // The picker goes first, while its host still exists. The hosts are freed last, after the
        // picker and the library have dropped their pointers to them.
        MediaPicker::destroyInstance();
        MediaPicker::installHost(nullptr);
        MediaLibrary::instance().setHost(nullptr);
        s.pickerHost.reset();
        s.libraryHost.reset();
        return;
    }
    s.pickerHost = std::make_unique<ProgramPickerHost>(*controller);
    s.libraryHost = std::make_unique<ProgramLibraryHost>(*controller);
    MediaPicker::installHost(s.pickerHost.get());
    MediaLibrary& library = MediaLibrary::instance();
    library.setHost(s.libraryHost.get());
    if (!controller->environment().applicationSupportPath.empty())
        library.setServersListRoot(controller->environment().applicationSupportPath + "/Servers");
    const std::int64_t count = controller->defaults().integerForKey("UpdateCount");
    // Zero, negative and very large stored counts are ignored; the upper bound also keeps the cast
    // to int from overflowing.
    if (count > 0 && count < (1 << 30)) library.setUpdateCount(static_cast<int>(count));
    // The services are copied, one slot is changed and the set is installed again, which keeps the
    // controller's other services.
    PxOServices services = controller->services();
    services.mediaPicker = &s.service;
    controller->installServices(services);
}

// Ticks from a controller other than the installed one are ignored, which also guarantees that
// pickerHost exists below.
void UpdateTick(PxOController& c) {
    Installed& s = State();
    if (s.controller != &c) return;
    MediaLibrary& library = MediaLibrary::instance();
    if (!s.libraryAddrLoaded && (c.isFinishedLaunching() & kLaunchStartupComplete)) {
        // Set before the address is read, so the attempt is made once per installation even if the
        // show has no address.
        s.libraryAddrLoaded = true;
        const PlString address = s.pickerHost->mediaLibraryAddr();
        if (address.length()) library.attemptURLwithIPaddress(address, false, false);
    }
    MediaPicker* picker = MediaPicker::existingInstance();
    if (!picker) return;
    MediaPicker::updateProgress(library.progress());
    // Progress is passed on even for a hidden picker, but the names of all fixtures are copied
    // only when it is visible and following.
    if (!picker->isVisible() || !picker->isLiveUpdate()) return;
    std::vector<std::string> names;
    names.reserve(c.fixtureCells().size());
    for (const platform::PlRef<FixtureCell>& f : c.fixtureCells()) names.push_back(f->fixtureName().str());
    MediaPicker::updateRefFixture(names);
}

bool MediaPickerInstalled() {
    // True only when the whole chain is in place: the controller's slot holds this very service,
    // and both the picker and the library have a host.
    const Installed& s = State();
    return s.controller && s.controller->services().mediaPicker == &s.service && MediaPicker::installedHost() &&
           MediaLibrary::instance().host();
}

} // namespace pxmedia
