// The media picker's following of the layers, the recall of a chosen item
// on the selected layers, the remote content number and the fetch button.

#include "views/media/MediaPicker.h"

#include "foundation/VLog.h"
#include "platform/foundation/PlLog.h"
#include "foundation/colors/VNSColorCategory.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/draw/Drawing.h"
#include "ui/windows/DkThemePexaWindow.h"
#include "ui/windows/OverlayView.h"
#include "views/media/MatrixView.h"
#include "views/media/MediaLibrary.h"

#include <QPushButton>
#include <QTableView>

#include <algorithm>

using platform::PlDictionary;
using platform::PlString;

namespace {

// The fetch alert's "rescan first" switch, remembered for the run.
bool sGenThumbs = false;

constexpr int kPxFixIdServer = 9185;
// The output master takes recalls only from the TexEffects tab, while the server and the global
// master are passed over in executeMediaLibEntry.
constexpr int kPxFixIdOutputMaster = 9186;
constexpr int kPxFixIdGlobalMaster = 9188;

// Writes the highest byte first, so 0x7f000001 becomes 127.0.0.1.
std::string Dotted(std::uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
           "." + std::to_string(a & 255);
}

// Takes out every occurrence of the scheme, not just a leading one. The 7 is the length of the
// searched text, and each pass shortens the string, so the loop ends.
std::string WithoutScheme(std::string text) {
    for (std::size_t at; (at = text.find("http://")) != std::string::npos;) text.erase(at, 7);
    return text;
}

} // namespace

bool MediaPicker::genThumbsChoice() { return sGenThumbs; }

// State 1 is following, 0 is off and -1 is paused while the user browses. For state 1 the text is
// left alone here because liveUpdate writes it with the followed fixture's name. The state is
// stored even when there is no button yet.
void MediaPicker::setLiveUpdateState(int state) {
    liveUpdateState_ = state;
    if (!liveUpdate_) return;
    if (state == -1) liveUpdate_->setText(QStringLiteral("Browsing... (Follow Updates Off)"));
    else if (state == 0) liveUpdate_->setText(QStringLiteral("Follow Updates"));
    liveUpdate_->setCheckable(true);
    liveUpdate_->setChecked(state == 1);
}

// Acts on the state already held in liveUpdateState_ and does not toggle it, so a caller must set
// the new state first, as clearClicked does. Only this choice is written to the defaults; the
// browsing pause is not.
void MediaPicker::liveUpdateClicked() {
    if (liveUpdateState_ == 0) {
        platform::PlUserDefaults::standardUserDefaults()->setObject(PlString("NO"), "MediaPickerLiveUpdate");
        setLiveUpdateState(0);
        return;
    }
    platform::PlUserDefaults::standardUserDefaults()->setObject(PlString("YES"), "MediaPickerLiveUpdate");
    refFixture_ = shownFixture();
    refFixtureName_ = refFixture_ ? refFixture_->name : std::string();
    updateRefControlIdent(refFixture_);
    // The flag makes showLib select the row and pane again even when that row is already selected.
    // It must be cleared afterwards, or later updates would reselect the pane each time.
    tempForceUpdate_ = true;
    liveUpdate();
    tempForceUpdate_ = false;
}

// Refreshes the button first, so the label is right even when there is no host or no control to
// follow. The fixture is then looked up again by name, and a name that is no longer found ends the
// update with the selection unchanged.
void MediaPicker::liveUpdate() {
    if (!isLiveUpdate()) return;
    if (liveUpdate_) {
        if (!refFixtureName_.empty()) {
            liveUpdate_->setText(QStringLiteral("Following '%1'").arg(QString::fromStdString(refFixtureName_)));
            QPalette p = liveUpdate_->palette();
            p.setColor(QPalette::ButtonText, ui::ToQColor(VNSColorCategory::sabrelHighlight()));
            liveUpdate_->setPalette(p);
        } else {
            liveUpdate_->setText(QStringLiteral("Follow Updates"));
            liveUpdate_->setPalette(QPalette());
        }
    }
    MediaPickerHost* host = installedHost();
    if (refControlIdent_ == -1 || !host) return;
    const std::optional<MediaPickerFixture> f = host->fixtureWithName(refFixtureName_);
    if (!f) return;
    const std::optional<MediaPickerControl> c = host->controlByIdent(*f, refControlIdent_);
    if (c) updateWithRawVal(c->value & 0xffff, c, *f);
}

// Two layouts are read here. Normally one 16-bit value holds both numbers: 0x0305 is folder 3,
// file 5. An "Object Library" control whose type is not 10 holds only the folder in its low byte,
// and the file comes from the low byte of the fixture's "Object" control; without that control
// nothing is shown.
void MediaPicker::updateWithRawVal(int raw, const std::optional<MediaPickerControl>& control,
                                   const MediaPickerFixture& fixture) {
    if (!control) return;
    if (control->valueType == 10 || control->name != "Object Library") {
        showLib((raw >> 8) & 255, raw & 255);
        return;
    }
    MediaPickerHost* host = installedHost();
    const std::optional<MediaPickerControl> object = host ? host->controlByName(fixture, "Object") : std::nullopt;
    if (object) showLib(raw & 255, object->value & 255);
}

// Folder and file are compared by their low 8 bits only, so page 259 answers to folder 3. When
// several rows share a page number, the first one wins. An unknown folder leaves the selected row
// as it is and passes -1 as the item to select.
void MediaPicker::showLib(int folder, int file) {
    int match = -1;
    for (int row = 0; row < libView_->numberOfPanes(); ++row)
        if ((mediaLibAtRow(row).intForKey("PageNumber") & 255) == (folder & 255)) {
            match = row;
            break;
        }
    if (match < 0) {
        libView_->selectMatrixItemWithIdentifier(-1);
        return;
    }
    bool selectedNow = false;
    if (match != selectedRow() || tempForceUpdate_) {
        selectRow(match, false);
        libView_->selectMediaLibsPane(match);
        selectedNow = true;
    }
    const bool found = libView_->selectMatrixItemWithIdentifier(file & 255);
    // When the row was already selected and the file is not found, the table keeps its scroll
    // position instead of being centred again on each update.
    if (selectedNow || found) table_->scrollTo(table_->model()->index(match, 0), QAbstractItemView::PositionAtCenter);
}

// Changing tabs does not count as browsing. Otherwise following is paused only if the host's
// preference asks for it, so that the next update does not replace what the user is looking at.
void MediaPicker::smartLiveUpdateOrBrowsing(QObject* sender) {
    if (sender == tabs_ || !isLiveUpdate()) return;
    MediaPickerHost* host = installedHost();
    if (host && host->mediaAutoFollowWhenBrowsing()) setLiveUpdateState(-1);
}

void MediaPicker::updateRefFixtureNames(const std::vector<std::string>& fixtureNames) {
    MediaPickerHost* host = installedHost();
    if (!refFixture_ || !isVisible() || !isLiveUpdate() || refControlIdent_ == -1 || !host) return;
    // While the user drags or a control is tracked, the selection is not moved under the mouse.
    if (host->isEventTracking()) return;
    // A deleted or renamed reference fixture is dropped, and the early return on an empty
    // refFixture_ then stops further updates until another reference is set.
    if (std::find(fixtureNames.begin(), fixtureNames.end(), refFixtureName_) == fixtureNames.end()) {
        refFixture_.reset();
        refFixtureName_.clear();
        return;
    }
    if (const std::optional<MediaPickerControl> c = host->controlByIdent(*refFixture_, refControlIdent_))
        updateWithRawVal(c->value & 0xffff, c, *refFixture_);
}

void MediaPicker::handleModelNotification() {
    const std::optional<MediaPickerFixture> shown = shownFixture();
    if (!isVisible() || !shown) return;
    const std::string address = ipAddrString();
    const bool changed = library_->ipChanged(PlString(address));
    if (changed) {
        needsRefresh_ = true;
        library_->attemptURLwithIPaddress(PlString(address), false, false);
    }
    // A changed server address re-aims the reference fixture even when following is off, because
    // the catalogue now belongs to another server. The values are followed before the window is
    // refreshed.
    if (isLiveUpdate() || changed) {
        refFixture_ = shown;
        refFixtureName_ = shown->name;
        updateRefControlIdent(refFixture_);
        if (isLiveUpdate()) liveUpdate();
        if (needsRefresh_) refreshMediaLibraryWindow();
    }
    setWindowTitleFromLibrary();
}

// Recalls one item on each selected fixture between a single prepareForApplyEdits and applyEdits.
// A nil item is passed on as an empty dictionary, which is how clearClicked clears the layers. The
// checks that return early come before the prepare call, so no edit is left open.
void MediaPicker::executeMediaLibEntry(const PlDictionary& item) {
    MediaPickerHost* host = installedHost();
    if (!host) return;
    const std::vector<MediaPickerFixture> selected = host->selectedFixtureCells();
    const int row = selectedTabRow();
    if (row < 0) return;
    const MediaTabRow& tab = (*mediaTabsArray_)[static_cast<std::size_t>(row)];
    host->prepareForApplyEdits();
    for (const MediaPickerFixture& f : selected) {
        if (f.pxFixId == kPxFixIdGlobalMaster || f.pxFixId == kPxFixIdServer) continue;
        if (f.pxFixId == kPxFixIdOutputMaster && std::string(tab[2]) != "TexEffects") {
            // The user is told only when the master is the sole selection; in a mixed selection it
            // is skipped silently and the other layers still get the item.
            if (selected.size() == 1) {
                host->applyEdits();
                platform::PlAlertRequest alert;
                alert.title = "Master Fixture";
                alert.text = "Note: The 'Master' fixture can only do effects (FX 1 & FX2).  Please select a layer to use "
                             "other Media.";
                alert.buttons = {"OK"};
                alert.style = platform::PlAlertStyle::Informational;
                platform::PlAlertService::shared().runModal(alert);
            }
            if (liveUpdateState_ == -1) setLiveUpdateState(1);
            continue;
        }
        const PlDictionary data = item.isNil() ? PlDictionary() : item;
        host->recallPaletteItem(f, data, PlString(tab[3]), 6);
    }
    host->applyEdits();
}

void MediaPicker::clearClicked() {
    executeMediaLibEntry(nullptr);
    if (liveUpdateState_ == -1) {
        // The state must be 1 before the call, since liveUpdateClicked reads it to decide between
        // on and off. It then stores the choice and follows the fixture now shown.
        setLiveUpdateState(1);
        liveUpdateClicked();
    }
}

// The folder sits in bits 16 to 23 and the file in bits 24 to 31, and a number with a nonzero low
// byte is ignored. For example 0x05030000 shows folder 3, file 5 and is logged as 003.005.
void MediaPicker::handleRemoteContentID(std::int32_t value) {
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    if ((v & 255) != 0) return;
    selectTabWithTitle(QStringLiteral("Textures"));
    refreshMediaLibraryWindow();
    // Pausing comes before showLib, so that following does not overwrite the requested item.
    smartLiveUpdateOrBrowsing(nullptr);
    showLib(static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 24) & 255));
    const MatrixElement* cell = libView_->matrix()->selectedCell();
    char number[16];
    std::snprintf(number, sizeof number, "%03u.%03u", (v >> 16) & 255, (v >> 24) & 255);
    platform::PlLog(platform::PlLogLevel::Info,
                    std::string("remote content ") + number + ": " +
                        (cell ? cell->dict.stringForKey("LibFile").str() : std::string("not in the catalogue")));
}

void MediaPicker::refreshThumbnailsClicked(const PlDictionary& request) {
    if (!request.isNil())
        library_->attemptURLwithIPaddress(request.objectForKey("LibraryAddr").stringValue(), false, false);
    refreshThumbnails(true);
}

// With flag true the user asked for a fetch and gets the alert, or an immediate fetch when no
// fixture is shown. With flag false it fetches only if no address is configured and the shown
// fixture has one.
void MediaPicker::refreshThumbnails(bool flag) {
    if (library_->isLocked()) return;
    MediaPickerHost* host = installedHost();
    std::string configured = host ? host->mediaLibraryAddr().str() : std::string();
    if (!configured.empty() && configured.rfind("http://", 0) != 0) configured = "http://" + configured;
    const std::string configuredHost = WithoutScheme(configured);
    bool choice = sGenThumbs;
    // The lambda holds choice by reference, so the alert's answer has to be stored there before
    // the call. The switch is remembered only when a fetch really starts, not after Clear or
    // Cancel.
    auto fetch = [&](const std::string& address, bool forced) {
        sGenThumbs = choice;
        library_->attemptURLwithIPaddress(PlString(address), forced, choice);
        refFixture_ = shownFixture();
        refFixtureName_ = refFixture_ ? refFixture_->name : std::string();
        updateRefControlIdent(refFixture_);
        liveUpdate();
    };
    const std::optional<MediaPickerFixture> shown = shownFixture();
    if (!shown) {
        if (flag) fetch(configured, true);
        return;
    }
    const std::string serverAddress = "http://" + Dotted(shown->ipAddr);
    const std::string serverHost = WithoutScheme(serverAddress);
    const bool useServer = shown->ipAddr != 0 && (configured.empty() || serverHost != configuredHost);
    const std::string address = useServer ? serverAddress : configured;
    if (!flag) {
        if (configured.empty() && shown->ipAddr != 0) fetch(address, false);
        return;
    }
    platform::PlAlertRequest alert;
    alert.title = "Fetch thumbnails";
    alert.text = "'Fetch' will get thumbnails from '" + shown->namePrefix + "' " + address +
                 ".\n'Clear' will clear Helmar's local thumbnail cache for server '" + shown->namePrefix +
                 "', useful if you want to use thumbnails from another server.";
    alert.buttons = {"Fetch", "Clear '" + shown->namePrefix + "' Cache", "Cancel"};
    alert.escapeButton = 2;
    alert.suppressionBox = true;
    alert.checkBoxTitle = "Tell Pexa to rescan media first\n(temporarily affects Pexa performance)";
    alert.checkBoxState = sGenThumbs;
    const platform::PlAlertAnswer answer = platform::PlAlertService::shared().runModal(alert);
    if (answer.button == 0) {
        choice = answer.suppress;
        fetch(address, true);
    } else if (answer.button == 1) {
        // The panes and the current library are emptied before the table reloads, so neither still
        // refers to entries of the cleared cache.
        library_->clearCache(PlString(WithoutScheme(address)));
        libView_->initWith(PlDictionary::mutableDictionary(), this);
        currentMediaLib_ = nullptr;
        reloadTable();
        refreshMediaLibraryWindow();
    }
}

void MediaPicker::dismissOverlay() {
    if (window_) cancelOverlayView(window_);
}
