/*
 * Builds and runs the shared dialog that adds fixtures and edits existing ones. Each control's
 * signal goes to addFixtureHandler with the control as sender, and the tag of the kind pop-up
 * chooses the handler that reads the page, refreshes its controls and acts on the add/save button.
 * New fixtures go to the installed host, while edits go out as a notification carrying the
 * original name. showAddFixtureWindow and showUpdateWindow set the mode flag and starting values
 * that the handlers depend on, so one of them has to run first. The server page also ends each
 * pass with detection work, and a one-second timer can start another pass as if the detected list
 * had been used.
 */
#include "views/patch/PxPatch.h"

#include "app/PxOController.h"
#include "foundation/VNSStringUtilCategory.h"
#include "foundation/colors/VNSColorCategory.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlLog.h"
#include "platform/runloop/Clock.h"
#include "runtime/PexaEths.h"
#include "servers/PxPatchCommon.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxO_Control_Status.h"
#include "ui/cells/CellControls.h"
#include "ui/draw/Drawing.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/windows/DkHUDBox.h"
#include "ui/windows/OverlayView.h"
#include "views/patch/PxPatchLauncher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

// QComboBox::addItem(text, data) stores its data under Qt::UserRole, so the tags given to addItem
// throughout this class are what selectedTag and selectTag read back.
constexpr int kTagRole = Qt::UserRole;
// Hidden state is kept with the item as well as in the list view, so that isItemHidden can answer
// without asking the view.
constexpr int kHiddenRole = Qt::UserRole + 1;
// Holds the profile name exactly as PxPatchCommon gives it, so it is empty for an item whose
// visible text is the fallback "Profile n".
constexpr int kPlainTitleRole = Qt::UserRole + 2;
constexpr int kSubProfileItems = 19; // profile numbers 0 to 18

const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

QColor DefaultText() { return QColor(230, 230, 230); }
QColor DimText() { return ui::ToQColor(PexaHelmarColorCategory::dimTextColor()); }
QColor GrayHighlight() { return QColor(90, 90, 90); }

// Returned by reference so that installHost can assign through the same function that the others
// read; null until a host is installed.
PxPatchDialogHost*& InstalledHost() {
    static PxPatchDialogHost* host = nullptr;
    return host;
}
// The dialog of the run. Not a static owner: an exit that skips the
// program's own shutdown (the display connection lost) must not destroy
// widgets from the exit handlers; start-up's uninstall deletes it.
PxPatch*& SharedDialog() {
    static PxPatch* dialog = nullptr;
    return dialog;
}

// The detected-server pop-up: its list is rebuilt just before it opens.
class DetectedPopUp final : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> willPopUp;
    void showPopup() override {
        // The hook has to run before the base class opens the list, or the operator would see the
        // items from before the rebuild. An unset hook leaves a plain combo box.
        if (willPopUp) willPopUp();
        QComboBox::showPopup();
    }
};

// Labels draw with WindowText, buttons with ButtonText and text fields with Text, so setting all
// three roles lets one helper colour each of these kinds of widget.
void SetColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

// Without a colour the button returns to the same grey that buildWindow puts in the palette, and
// auto-fill is switched off. The "highlighted" property records the state so that it can be read
// without comparing colours.
void SetBackground(QWidget* w, const std::optional<QColor>& c) {
    w->setAutoFillBackground(c.has_value());
    QPalette p = w->palette();
    p.setColor(QPalette::Button, c ? *c : QColor(70, 70, 70));
    w->setPalette(p);
    w->setProperty("highlighted", c.has_value());
}

// Searching backwards from position 0 can match at the very start and nowhere else, so the rest of
// the string is not scanned.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string Str(const QString& s) { return s.toStdString(); }

} // namespace

// ---- Instance ------------------------------------------------------------------

PxPatch* PxPatch::instance() {
    // Built on the first request, and only when a host is installed, because the constructor takes
    // the host by reference. Without a host the failure is logged and null returned, so callers
    // must check the result.
    if (!SharedDialog() && InstalledHost()) SharedDialog() = new PxPatch(*InstalledHost());
    if (!SharedDialog()) platform::PlLog(platform::PlLogLevel::Error, "PxPatch creation error");
    return SharedDialog();
}

// Unlike instance(), this does not create the dialog or log, so null simply means that none has
// been made yet.
PxPatch* PxPatch::existingInstance() { return SharedDialog(); }

void PxPatch::installHost(PxPatchDialogHost* host) {
    // A dialog is tied to the host it was built over, so a different host, or null, deletes it and
    // the next instance() call builds a new one. Installing the same host again keeps the open
    // dialog.
    if (InstalledHost() != host) {
        delete SharedDialog();
        SharedDialog() = nullptr;
    }
    InstalledHost() = host;
}

PxPatchDialogHost* PxPatch::installedHost() { return InstalledHost(); }

PxPatch::PxPatch(PxPatchDialogHost& host, QWidget* parent)
    : DkThemePexaWindow(QRect(200, 120, 460, 720), parent), host_(host),
      launcher_(std::make_unique<PxPatchLauncher>(PxPatchLauncher::System::Real(),
                                                  PxPatchLauncher::SettingsFromDefaults())) {
    buildWindow();
    // Made after buildWindow, which may therefore connect controls but must not start a poll. The
    // parent window owns the timer, and the callback ends with it.
    pollTimer_ = new QTimer(this);
    pollTimer_->setSingleShot(true);
    pollTimer_->setInterval(1000);
    connect(pollTimer_, &QTimer::timeout, this, [this] { runPendingPoll(); });
}

// Defined here, where PxPatchLauncher is a complete type, because the unique_ptr member needs that
// to delete it.
PxPatch::~PxPatch() = default;

// A status object given to this dialog takes precedence over the program's current one. The result
// can be null, which serverFor checks for.
PxO_Control_Status* PxPatch::status() const {
    return givenStatus_ ? givenStatus_ : PxO_Control_Status::current();
}

// A null launcher is ignored and the present one kept, because showLaunchDialog dereferences
// launcher_ without a check.
void PxPatch::setLauncher(std::unique_ptr<PxPatchLauncher> launcher) {
    if (launcher) launcher_ = std::move(launcher);
}

// ---- The window ----------------------------------------------------------------

void PxPatch::buildWindow() {
    // All pages are created once and then shown or hidden, so the widget pointers stay valid for
    // the life of the dialog. Signals are connected last, after the pop-ups have their items.
    setObjectName("PxPatch");
    setTitle("Add Fixture");
    QWidget* content = contentView();
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, ui::ToQColor(PexaHelmarColorCategory::defaultWindowBackgroundColor()));
    pal.setColor(QPalette::WindowText, DefaultText());
    pal.setColor(QPalette::Base, ui::ToQColor(PexaHelmarColorCategory::textFillColor()));
    pal.setColor(QPalette::Text, DefaultText());
    pal.setColor(QPalette::Button, QColor(70, 70, 70));
    pal.setColor(QPalette::ButtonText, DefaultText());
    content->setPalette(pal);
    content->setAutoFillBackground(true);

    auto* root = new QVBoxLayout(content);
    auto* top = new QGridLayout;
    root->addLayout(top);
    fixtureNameField = new QLineEdit(content);
    profilesPopUp = new QComboBox(content);
    top->addWidget(new QLabel("Name", content), 0, 0);
    top->addWidget(fixtureNameField, 0, 1);
    top->addWidget(new QLabel("Kind", content), 1, 0);
    top->addWidget(profilesPopUp, 1, 1);

    // The protocol choice serves both the server page and the DMX page, so it sits outside them
    // and showPage decides when it is visible.
    protocolRow = new QWidget(content);
    auto* pr = new QHBoxLayout(protocolRow);
    pr->setContentsMargins(0, 0, 0, 0);
    fixProtocolPopUp = new QComboBox(protocolRow);
    fixProtocolPopUp->addItems({"ArtNet", "sACN"});
    pr->addWidget(new QLabel("Protocol", protocolRow));
    pr->addWidget(fixProtocolPopUp);
    root->addWidget(protocolRow);

    // The server page.
    patchPexaView = new QWidget(content);
    auto* sp = new QGridLayout(patchPexaView);
    fixIPField = new QLineEdit(patchPexaView);
    fixUnivLabel = new QLabel("ArtNet Universe", patchPexaView);
    fixUnivField = new QLineEdit(patchPexaView);
    fixDmxAddrLabel = new QLabel("ArtNet Channel", patchPexaView);
    fixDmxAddrField = new QLineEdit(patchPexaView);
    subProfilesPopUp = new QComboBox(patchPexaView);
    // The item's position is the profile number: the handlers use currentIndex() directly as the
    // profile. Items must therefore stay in this order, and one that is not wanted is hidden
    // rather than removed.
    for (int i = 0; i < kSubProfileItems; ++i) {
        const std::string name = PxPatchCommon::profileNameForProfile(i).str();
        subProfilesPopUp->addItem(QString::fromStdString(name.empty() ? "Profile " + std::to_string(i) : name));
        subProfilesPopUp->setItemData(i, QString::fromStdString(name), kPlainTitleRole);
    }
    maxLayersPopUp = new QComboBox(patchPexaView);
    // Tag 0 marks the prompt, so an untouched pop-up reads as zero layers. The numbered items are
    // added further down.
    maxLayersPopUp->addItem("Layers...", 0);
    numOutputsPopUp = new QComboBox(patchPexaView);
    numOutputsPopUp->addItem("Not Applicable", 0);
    disableArtnet = new QCheckBox("Disable Art-Net output", patchPexaView);
    designateThisServerAsBackup = new QCheckBox("Designate this server as a backup", patchPexaView);
    backupServerChoices = new QComboBox(patchPexaView);
    enablePassthroughArtnet = new QCheckBox("Art-Net pass-through", patchPexaView);
    enablePassthroughSACN = new QCheckBox("sACN pass-through", patchPexaView);
    passthroughArtnetUniv = new QLineEdit(patchPexaView);
    passthroughLabel = new QLabel("Pass-through universe", patchPexaView);
    passthroughDescription = new QLabel(patchPexaView);
    int row = 0;
    sp->addWidget(new QLabel("IP Address", patchPexaView), row, 0);
    sp->addWidget(fixIPField, row++, 1);
    sp->addWidget(fixUnivLabel, row, 0);
    sp->addWidget(fixUnivField, row++, 1);
    sp->addWidget(fixDmxAddrLabel, row, 0);
    sp->addWidget(fixDmxAddrField, row++, 1);
    sp->addWidget(new QLabel("DMX Profile", patchPexaView), row, 0);
    sp->addWidget(subProfilesPopUp, row++, 1);
    sp->addWidget(new QLabel("Layers", patchPexaView), row, 0);
    sp->addWidget(maxLayersPopUp, row++, 1);
    sp->addWidget(new QLabel("Outputs", patchPexaView), row, 0);
    sp->addWidget(numOutputsPopUp, row++, 1);
    sp->addWidget(disableArtnet, row++, 0, 1, 2);
    sp->addWidget(designateThisServerAsBackup, row++, 0, 1, 2);
    sp->addWidget(backupServerChoices, row++, 0, 1, 2);
    sp->addWidget(enablePassthroughArtnet, row, 0);
    sp->addWidget(enablePassthroughSACN, row++, 1);
    sp->addWidget(passthroughLabel, row, 0);
    sp->addWidget(passthroughArtnetUniv, row++, 1);
    sp->addWidget(passthroughDescription, row++, 0, 1, 2);

    auto* detected = new DetectedPopUp(patchPexaView);
    // The hook exists only on the derived class, so it is set through the local pointer before the
    // member, used as an ordinary combo box, takes over.
    detected->willPopUp = [this] { updateDetectedPexas(); };
    detectedPexas = detected;
    // The tags in this list are server addresses, and 0 stands for no server chosen; the handlers
    // test for it before using the address.
    detectedPexas->addItem("Detected Pexa servers...", 0);
    sp->addWidget(new QLabel("Detected", patchPexaView), row, 0);
    sp->addWidget(detectedPexas, row++, 1);
    detectedItemBox = new DkHUDBox(patchPexaView);
    // Its title is the label below: troubleshooting texts run to several lines.
    detectedItemBox->setTitlePosition(DkHUDBox::kNoTitle);
    auto* box = new QGridLayout(detectedItemBox);
    auto* boxTitle = new QLabel(detectedItemBox);
    boxTitle->setObjectName("detectedBoxTitle");
    boxTitle->setWordWrap(true);
    box->addWidget(boxTitle, 0, 0, 1, 2);
    // Adds one caption and value row to the box. The value pointer is taken by reference so that
    // the member label is assigned here, and the "detectedContent" property marks the widgets that
    // belong to the box's details.
    auto addDetect = [&](const char* label, QLabel*& value, int r) {
        auto* l = new QLabel(label, detectedItemBox);
        l->setProperty("detectedContent", true);
        value = new QLabel(detectedItemBox);
        value->setProperty("detectedContent", true);
        box->addWidget(l, r, 0);
        box->addWidget(value, r, 1);
    };
    addDetect("Protocol", detectProtocol, 1);
    addDetect("Universe", detectUniv, 2);
    addDetect("Channel", detectDmxAddr, 3);
    addDetect("Layers", detectLayers, 4);
    addDetect("Outputs", detectOutputs, 5);
    addDetect("Profile", detectPexaSubProfile, 6);
    toUpdateWithDetectedValues = new QPushButton("Update Patch", detectedItemBox);
    toSendToPexa = new QPushButton("Send to Pexa", detectedItemBox);
    toUpdateWithDetectedValues->setProperty("detectedContent", true);
    toSendToPexa->setProperty("detectedContent", true);
    box->addWidget(toUpdateWithDetectedValues, 7, 0);
    box->addWidget(toSendToPexa, 7, 1);
    sp->addWidget(detectedItemBox, row++, 0, 1, 2);
    toWaitingText = new QLabel(patchPexaView);
    toWaitingText->setWordWrap(true);
    toWaiting = new QProgressBar(patchPexaView);
    toWaiting->setRange(0, 80);
    toWaiting->setTextVisible(false);
    sp->addWidget(toWaitingText, row++, 0, 1, 2);
    sp->addWidget(toWaiting, row++, 0, 1, 2);
    root->addWidget(patchPexaView);

    // The serial-device page.
    patchSerialDeviceView = new QWidget(content);
    auto* sd = new QGridLayout(patchSerialDeviceView);
    serialDeviceIPField = new QLineEdit(patchSerialDeviceView);
    serialDevicePortComboBox = new QComboBox(patchSerialDeviceView);
    serialDevicePortComboBox->setEditable(true);
    serialDevicePortComboBox->addItems({"PJLink TCP (4352)", "Telnet TCP (23)", "Projector UDP (1024)"});
    // Filling an empty combo box selects its first entry, so the selection is cleared to make the
    // operator choose or type a port.
    serialDevicePortComboBox->setCurrentIndex(-1);
    serialDeviceProtocol = new QComboBox(patchSerialDeviceView);
    // Order matters: the handlers treat index 1 as TCP and index 0 as UDP.
    serialDeviceProtocol->addItems({"UDP", "TCP"});
    serialDeviceHeader = new QComboBox(patchSerialDeviceView);
    serialDeviceHeader->setEditable(true);
    serialDeviceHeader->addItems({"", "STX (0x02)", "ESC (0x1B)"});
    serialDeviceFooter = new QComboBox(patchSerialDeviceView);
    serialDeviceFooter->setEditable(true);
    serialDeviceFooter->addItems({"", "CR (0x0D)", "CR LF (0x0D 0x0A)", "ETX (0x03)"});
    serialDeviceDisconnect = new QCheckBox("Disconnect after each command", patchSerialDeviceView);
    sd->addWidget(new QLabel("IP Address", patchSerialDeviceView), 0, 0);
    sd->addWidget(serialDeviceIPField, 0, 1);
    sd->addWidget(new QLabel("Port", patchSerialDeviceView), 1, 0);
    sd->addWidget(serialDevicePortComboBox, 1, 1);
    sd->addWidget(new QLabel("Protocol", patchSerialDeviceView), 2, 0);
    sd->addWidget(serialDeviceProtocol, 2, 1);
    sd->addWidget(new QLabel("Header", patchSerialDeviceView), 3, 0);
    sd->addWidget(serialDeviceHeader, 3, 1);
    sd->addWidget(new QLabel("Footer", patchSerialDeviceView), 4, 0);
    sd->addWidget(serialDeviceFooter, 4, 1);
    sd->addWidget(serialDeviceDisconnect, 5, 0, 1, 2);
    root->addWidget(patchSerialDeviceView);

    // The page of another controller over DMX.
    patchDmxFixtureView = new QWidget(content);
    auto* dm = new QGridLayout(patchDmxFixtureView);
    dmxFixtureIPField = new QLineEdit(patchDmxFixtureView);
    dmxFixtureUnivField = new QLineEdit(patchDmxFixtureView);
    dmxFixtureAddrField = new QLineEdit(patchDmxFixtureView);
    dm->addWidget(new QLabel("IP Address", patchDmxFixtureView), 0, 0);
    dm->addWidget(dmxFixtureIPField, 0, 1);
    dm->addWidget(new QLabel("Universe", patchDmxFixtureView), 1, 0);
    dm->addWidget(dmxFixtureUnivField, 1, 1);
    dm->addWidget(new QLabel("DMX Address", patchDmxFixtureView), 2, 0);
    dm->addWidget(dmxFixtureAddrField, 2, 1);
    root->addWidget(patchDmxFixtureView);

    auto* buttons = new QHBoxLayout;
    cancelButton = new QPushButton("Cancel", content);
    // Qt takes a single "&" as a mnemonic mark, so a doubled one is needed to show the character.
    // titleOf turns it back.
    toAddOrUpdateButton = new QPushButton("Add && Save", content);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(toAddOrUpdateButton);
    root->addLayout(buttons);
    root->addStretch();

    // Loading: the item 9 (stereoscopic) starts hidden; the pop-ups are
    // extended to 24 layers and 32 outputs.
    setItemHidden(subProfilesPopUp, 9, true);
    // Records one bit for each profile offered by default, and must run after item 9 is hidden.
    // With items 0 to 18, bits 1 to 18 without 9 are set, giving 0x7FDFE. The limit of 64 keeps
    // the shift inside the 64-bit value.
    for (int i = 1; i < subProfilesPopUp->count() && i < 64; ++i)
        if (!isItemHidden(subProfilesPopUp, i)) defaultSubProfileBits_ |= std::uint64_t{1} << i;
    // The count serves as the next number because the prompt already takes index 0: with one item
    // the loop adds "1" with tag 1, and it stops at 25 items, after "24". Index, tag and title
    // therefore agree.
    while (maxLayersPopUp->count() <= 24) {
        const int n = maxLayersPopUp->count();
        maxLayersPopUp->addItem(QString::number(n), n);
    }
    // Same scheme as the layers: item 0 stands for no outputs and the items after it run from 1 to
    // 32.
    while (numOutputsPopUp->count() <= 32) {
        const int n = numOutputsPopUp->count();
        numOutputsPopUp->addItem(QString::number(n), n);
    }
    // The server page is left visible as the starting page, so the first fitToPage measures it
    // without the waiting line or the detected box.
    patchSerialDeviceView->hide();
    patchDmxFixtureView->hide();
    toWaitingText->hide();
    toWaiting->hide();
    detectedItemBox->hide();

    // Every control sends the common action.
    auto send = [this](QObject* s) {
        return [this, s] {
            // Set just around the call, so that a pass started by the operator's own action can be
            // told from one started by opening the window or by the poll timer.
            operatorChoice_ = true;
            addFixtureHandler(s);
            operatorChoice_ = false;
        };
    };
    // QComboBox::activated fires when the user picks an item, even the same one again, but not on
    // setCurrentIndex. The handlers can therefore change pop-ups without calling themselves again;
    // currentIndexChanged would break that.
    for (QComboBox* c : {profilesPopUp, fixProtocolPopUp, subProfilesPopUp, maxLayersPopUp, numOutputsPopUp,
                         backupServerChoices, detectedPexas, serialDeviceProtocol, serialDevicePortComboBox,
                         serialDeviceHeader, serialDeviceFooter})
        connect(c, qOverload<int>(&QComboBox::activated), this, send(c));
    for (QPushButton* b : {toAddOrUpdateButton, toUpdateWithDetectedValues, toSendToPexa})
        connect(b, &QPushButton::clicked, this, send(b));
    // clicked, unlike toggled, is not sent by setChecked, which lets a handler clear the opposite
    // pass-through box without starting another pass.
    for (QCheckBox* b : {disableArtnet, designateThisServerAsBackup, enablePassthroughArtnet, enablePassthroughSACN,
                         serialDeviceDisconnect})
        connect(b, &QCheckBox::clicked, this, send(b));
    // textEdited reports typing but not setText, so filling a field from a detected server does
    // not re-enter the handler.
    for (QLineEdit* f : {fixIPField, fixUnivField, fixDmxAddrField, passthroughArtnetUniv, serialDeviceIPField,
                         dmxFixtureIPField, dmxFixtureUnivField, dmxFixtureAddrField})
        connect(f, &QLineEdit::textEdited, this, send(f));
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelButtonHit(); });
    setContentSize(QSize(460, 720));
    fitToPage();
}

void PxPatch::fitToPage() {
    // As high as the shown page and the buttons need: no empty band below;
    // and as wide as the longest kind's name needs, so that no pop-up cuts
    // its choice.
    QLayout* layout = contentView()->layout();
    if (!layout) return;
    // Pages and boxes may just have been shown or hidden; activating the layout makes it
    // recompute, so that the size hints below describe the present contents.
    layout->activate();
    const int height = std::max(layout->sizeHint().height(), layout->minimumSize().height());
    // The width can only grow, because the present width is the lower bound, while the height
    // follows the page both up and down. This keeps the window from jumping sideways between
    // pages.
    const int width = std::max(contentSize().width(), layout->sizeHint().width());
    // Resizing is skipped when nothing changed, since the server handler calls this at the end of
    // each pass.
    if (height > 0 && (height != contentSize().height() || width != contentSize().width()))
        setContentSize(QSize(width, height));
}

// ---- Pop-up helpers ---------------------------------------------------------------

int PxPatch::selectedTag(QComboBox* popUp) const {
    // An empty selection reads as 0, the same as a prompt item, and so does an item that carries
    // no tag. Callers need just one test for "nothing chosen".
    const int i = popUp->currentIndex();
    return i < 0 ? 0 : popUp->itemData(i, kTagRole).toInt();
}

// Selects the first item with the tag; if there is none, the present choice stays as it was.
void PxPatch::selectTag(QComboBox* popUp, int tag) {
    for (int i = 0; i < popUp->count(); ++i)
        if (popUp->itemData(i, kTagRole).toInt() == tag) {
            popUp->setCurrentIndex(i);
            return;
        }
}

// Needs an exact, case-sensitive title. An unknown title leaves the present choice alone, so a
// caller that wants a fallback must select it first, as showUpdateWindow does.
void PxPatch::selectTitle(QComboBox* popUp, const std::string& title) {
    const int i = popUp->findText(QString::fromStdString(title));
    if (i >= 0) popUp->setCurrentIndex(i);
}

// Hiding affects what the operator can see in the list; code can still select a hidden item by
// index. An index outside the list is ignored.
void PxPatch::setItemHidden(QComboBox* popUp, int index, bool hidden) {
    if (index < 0 || index >= popUp->count()) return;
    popUp->setItemData(index, hidden, kHiddenRole);
    if (auto* view = qobject_cast<QListView*>(popUp->view())) view->setRowHidden(index, hidden);
}

bool PxPatch::isItemHidden(QComboBox* popUp, int index) const {
    return index >= 0 && index < popUp->count() && popUp->itemData(index, kHiddenRole).toBool();
}

// Greys the item in the list but keeps it visible, and does not change the selection even if that
// item is the chosen one. It depends on the combo box having its default QStandardItemModel.
void PxPatch::setItemEnabled(QComboBox* popUp, int index, bool enabled) {
    if (auto* model = qobject_cast<QStandardItemModel*>(popUp->model()))
        if (QStandardItem* item = model->item(index)) item->setEnabled(enabled);
}

std::string PxPatch::titleOf(const QPushButton* button) {
    // A button's "&" marks its mnemonic; the titles show it as written.
    return button->text().replace("&&", "&").toStdString();
}

// Takes the title as it should appear, so "Add & Save" becomes "Add && Save" for Qt. The
// "greenTitle" property keeps the colour state readable next to the text.
void PxPatch::setButtonTitle(QPushButton* button, const std::string& title, bool green, bool highlight) {
    button->setText(QString::fromStdString(title).replace("&", "&&"));
    SetColor(button, green ? kGreen : DefaultText());
    button->setProperty("greenTitle", green);
    SetBackground(button, highlight ? std::optional<QColor>(GrayHighlight()) : std::nullopt);
}

void PxPatch::setMark(QLabel* label, pxpatch::Mark mark, size_t markedLength) {
    using pxpatch::Mark;
    const QColor c = mark == Mark::Green    ? kGreen
                     : mark == Mark::Yellow ? kYellow
                     : mark == Mark::Red    ? kRed
                                            : DefaultText();
    label->setProperty("mark", static_cast<int>(mark));
    // After a partial mark the label's own text is HTML, so the plain words are kept in a property
    // and used from then on. Code that changes the label's words must update "plainText" as well,
    // or the next mark brings the old words back.
    const QString text = label->property("plainText").isValid() ? label->property("plainText").toString()
                                                                : label->text();
    label->setProperty("plainText", text);
    // With the text "12 (8)" and a marked length of 2, "12" gets the colour and " (8)" keeps the
    // default. A length that covers the whole text falls through to the plain case, where the
    // entire label is coloured.
    if (mark != Mark::None && markedLength < static_cast<size_t>(text.size())) {
        // Only the front part is marked.
        label->setTextFormat(Qt::RichText);
        const QString front = text.left(static_cast<int>(markedLength)).toHtmlEscaped();
        const QString rest = text.mid(static_cast<int>(markedLength)).toHtmlEscaped();
        // Both parts are escaped because the label now reads HTML. Passing the three strings in a
        // single arg call also keeps a "%1" inside the text from being taken for a placeholder.
        label->setText(QString("<span style=\"color:%1\">%2</span>%3").arg(c.name(), front, rest));
        SetColor(label, DefaultText());
        return;
    }
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    SetColor(label, c);
}


// Tags are stored as int, so an address with its top bit set is held as a negative number. For
// example 0xC0A80001 is stored as -1062731775, and this cast restores the unsigned value.
std::uint32_t PxPatch::selectedDetectedTag() const {
    return static_cast<std::uint32_t>(selectedTag(detectedPexas));
}

std::string PxPatch::selectedDetectedTitle() const { return Str(detectedPexas->currentText()); }

double PxPatch::nowSeconds() const { return platform::CurrentAbsoluteTime(); }

// Null when there is no status object, when the address is 0, or when the lookup finds nothing, so
// callers must check before use.
PexaObject* PxPatch::serverFor(std::uint32_t address) const {
    PxO_Control_Status* controller = status();
    if (!controller || address == 0) return nullptr;
    return controller->pexaObjectForAddress(address, PexaEths::isLocalIP(address));
}

// An unknown server gives an empty variant, which the limit checks treat like any variant they do
// not name.
std::string PxPatch::variantFor(std::uint32_t address) const {
    PexaObject* s = serverFor(address);
    return s ? s->pexaVariant() : std::string();
}

// ---- Opening and closing ----------------------------------------------------------

void PxPatch::initProfilesPopUp() {
    // Both ways of opening the window call this before choosing a kind, and the list is built just
    // once. The first entry must remain the "select" prompt, because patchPexaHandler refuses to
    // add a fixture while index 0 is chosen.
    if (profilesBuilt_) return;
    profilesBuilt_ = true;
    profilesPopUp->clear();
    const std::pair<const char*, int> kinds[] = {
        {"Select a profile…", kPatchKindNone},
        {".Pexa with Layers", kPatchKindServer},
        {"OSC & Show Control", kPatchKindShowControl},
        {"Serial-Over-Ethernet (Christie, Barco, BlackMagic, etc.)", kPatchKindSerialDevice},
        {"Pexa Helmar (trigger Helmar scenes on another machine)", kPatchKindRemoteController},
    };
    // fromUtf8 is needed for the ellipsis in the first title, which is not an ASCII character.
    for (const auto& [title, tag] : kinds) profilesPopUp->addItem(QString::fromUtf8(title), tag);
}

void PxPatch::showPage(QWidget* page) {
    // A null page matches none of the three and hides them all, which is how kinds without
    // settings are shown.
    for (QWidget* p : {patchPexaView, patchSerialDeviceView, patchDmxFixtureView}) p->setVisible(p == page);
    protocolRow->setVisible(page == patchPexaView || page == patchDmxFixtureView);
    fitToPage();
}

void PxPatch::showAddFixtureWindow() {
    // Must be cleared before addFixtureHandler runs below: in update mode a change of kind does
    // not switch the page, so the server page might not be shown.
    updatingExistingFixture_ = false;
    setTitle("Add Fixture");
    fixtureNameField->setEnabled(true);
    initProfilesPopUp();
    selectTag(profilesPopUp, kPatchKindServer);
    fixIPField->setText("127.0.0.1");
    setProtocol(std::string("ArtNet"));
    proposeNextFreeUniverse();
    fixDmxAddrField->setText("1");
    enablePassthroughArtnet->setChecked(false);
    enablePassthroughSACN->setChecked(false);
    passthroughArtnetUniv->setText("0");
    passthroughDescription->setText("");
    updateDefaultName();
    show();
    raise();
    activateWindow();
    // Has to come before the first handler pass, which reads the backup check box and would
    // otherwise act on a choice left from an earlier use of the dialog.
    setupBackupServerControls();
    // Passing the kind pop-up as the sender imitates the operator choosing a kind, which shows the
    // matching page and runs its handler once to set the controls.
    addFixtureHandler(profilesPopUp);
    // The proposed name is ready to be typed over.
    fixtureNameField->setFocus();
    fixtureNameField->selectAll();
}

void PxPatch::showUpdateWindow(const PxPatchFixtureRef& fixture, const PlDictionary& loc, int numLayers,
                               int numOutputs, std::uint8_t patchedSubProfile,
                               const std::optional<std::string>& primaryServerName) {
    updatingExistingFixture_ = true;
    // This snapshot is the baseline for the rest of the edit: each server pass compares the
    // widgets with it to decide whether the Save button shows a change.
    origSettings_ = PxPatchInfo::patchInfo(loc, patchedSubProfile, numLayers, numOutputs, primaryServerName);
    // Kept apart from the name field because the operator may rename the fixture, while the change
    // notification and the host lookups still need the name it had.
    originalFixtureName_ = fixture.name;
    fixtureNameField->setText(QString::fromStdString(fixture.name));
    initProfilesPopUp();
    selectTag(profilesPopUp, fixture.fixId);
    // The kind of an existing fixture cannot be changed here. Cancelling unlocks the pop-up again
    // for the next use.
    profilesPopUp->setEnabled(false);
    fixtureNameField->setEnabled(true);
    std::string title = "Change Configuration for Fixture '" + fixture.name + "'";
    // A missing key gives an empty string, and numbers come through as their text, so the result
    // can go straight into the fields.
    auto text = [&](const char* key) {
        const platform::PlObject o = loc.objectForKey(key);
        return o.isNil() ? QString() : QString::fromStdString(o.stringValue().str());
    };
    switch (fixture.fixId) {
    case kPatchKindRemoteController:
        title = "Change Configuration for Helmar '" + fixture.name + "'";
        showPage(patchDmxFixtureView);
        dmxFixtureIPField->setText(text("IP_addr"));
        // A location without a protocol passes no value, which setProtocol turns into ArtNet.
        setProtocol(loc.containsKey("Protocol") ? std::optional<std::string>(Str(text("Protocol"))) : std::nullopt);
        dmxFixtureUnivField->setText(text("Universe"));
        dmxFixtureAddrField->setText(text("DmxAddressOneBased"));
        show();
        raise();
        // fixtureSender() stands for the window being opened on a fixture and is none of the
        // controls, so the handler refreshes the page without showing the Save button as if
        // something had been edited.
        addFixtureHandler(fixtureSender());
        break;
    case kPatchKindSerialDevice:
        title = "Change Configuration for Serial Device '" + fixture.name + "'";
        showPage(patchSerialDeviceView);
        serialDeviceIPField->setText(text("IP_addr"));
        serialDevicePortComboBox->setEditText(text("IP_port"));
        // Anything that does not mention TCP, including a missing protocol, is shown as UDP.
        serialDeviceProtocol->setCurrentIndex(text("Protocol").contains("TCP") ? 1 : 0);
        if (loc.containsKey("ProtocolHeader")) serialDeviceHeader->setEditText(text("ProtocolHeader"));
        if (loc.containsKey("ProtocolFooter")) serialDeviceFooter->setEditText(text("ProtocolFooter"));
        if (loc.containsKey("ProtocolDisconnect"))
            serialDeviceDisconnect->setChecked(loc.boolForKey("ProtocolDisconnect"));
        show();
        raise();
        break;
    case kPatchKindServer: {
        title = "Change Configuration for Pexa '" + fixture.name + "'";
        showPage(patchPexaView);
        fixIPField->setText(text("IP_addr"));
        setProtocol(loc.containsKey("Protocol") ? std::optional<std::string>(Str(text("Protocol"))) : std::nullopt);
        fixUnivField->setText(text("Universe"));
        fixDmxAddrField->setText(text("DmxAddressOneBased"));
        disableArtnet->setChecked(loc.boolForKey("DisableArtnet"));
        enablePassthroughArtnet->setChecked(loc.boolForKey("enablePassthroughArtnet"));
        enablePassthroughSACN->setChecked(loc.boolForKey("enablePassthroughSACN"));
        passthroughArtnetUniv->setText(loc.containsKey("passthroughArtnetUniv") ? text("passthroughArtnetUniv")
                                                                                 : QString());
        if (patchedSubProfile < subProfilesPopUp->count()) {
            // Profile 9 is hidden when the window is built, so a fixture already patched with it
            // needs the item brought back before it is selected. Other fixtures do not reveal it.
            if (patchedSubProfile == 9 || patchedSubProfile > 18) setItemHidden(subProfilesPopUp, patchedSubProfile, false);
            subProfilesPopUp->setCurrentIndex(patchedSubProfile);
        }
        show();
        raise();
        // Resetting first covers counts that are not in the list: 8 selects "8", but 30 is beyond
        // the 24 items and leaves the prompt instead of the previous fixture's number.
        maxLayersPopUp->setCurrentIndex(0);
        selectTitle(maxLayersPopUp, std::to_string(numLayers));
        numOutputsPopUp->setCurrentIndex(0);
        if (numOutputs != 0) selectTitle(numOutputsPopUp, std::to_string(numOutputs));
        // Reads the original name and the primary server from the snapshot, so it must follow both
        // assignments at the top of this method.
        setupBackupServerControls();
        // The first pass fills the detected list that the second selection reads.
        for (int pass = 0; pass < 2; ++pass) {
            initDetectedPexa(fixture);
            addFixtureHandler(fixtureSender());
        }
        if (StartsWith(selectedDetectedTitle(), pxpatch::kFilteredItemPrefix))
            addOverlay("Helmar is ignoring most traffic on this network.\nReselect Popup button for options.",
                       {{"View Troubleshooting Appendix", [this] { quickStartGuide(); }},
                        {"Cancel", [this] { dismissOverlay(); }}});
        break;
    }
    default:
        // Reached for kinds without a case above, among them show control: there is no page to
        // fill in and the name cannot be edited.
        showPage(nullptr);
        fixtureNameField->setEnabled(false);
        break;
    }
    setTitle(QString::fromStdString(title));
    // As when adding: the window takes the keys, and the name field has
    // them, so that the operator tabs on to the value to change. The
    // window itself holding the focus took no keys at all.
    activateWindow();
    if (fixtureNameField->isEnabled())
        fixtureNameField->setFocus();
    else
        setFocus();
}

void PxPatch::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, so that one is masked out; Enter with Shift,
    // Ctrl or another modifier goes on to the base class. click() sends the button's normal
    // signal, so the key takes the same path as the pointer.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && toAddOrUpdateButton->isVisible() &&
        toAddOrUpdateButton->isEnabled()) {
        toAddOrUpdateButton->click();
        return;
    }
    // Escape is the Cancel button, as in any dialog: the operator who added
    // the servers they wanted leaves without reaching for the pointer.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && cancelButton->isVisible() &&
        cancelButton->isEnabled()) {
        cancelButton->click();
        return;
    }
    DkThemePexaWindow::keyPressEvent(event);
}

// Hides the window without destroying it, so the next opening reuses the same object. Update mode
// and the locked kind pop-up must both be undone here, or they would carry over.
void PxPatch::cancelButtonHit() {
    updatingExistingFixture_ = false;
    profilesPopUp->setEnabled(true);
    hide();
}

// ---- The common action ------------------------------------------------------------

void PxPatch::addFixtureHandler(QObject* sender) {
    // When adding, the next action counts as an answer to an open panel and removes it. When
    // editing, panels stay up through the polling passes until one of their buttons is pressed.
    if (!updatingExistingFixture_) dismissOverlay();
    const int tag = selectedTag(profilesPopUp);
    // Pages are switched only when the kind itself was chosen while adding. On other passes the
    // page is already right, and in update mode showUpdateWindow has selected it.
    const bool fromKind = sender == profilesPopUp && !updatingExistingFixture_;
    switch (tag) {
    case kPatchKindNone: {
        platform::PlAlertRequest a;
        a.title = "No Profile";
        a.text = "You must select a profile.  use '.Pexa with Layers' to patch an Pexa.";
        a.buttons = {"OK"};
        platform::PlAlertService::shared().runModal(a);
        toAddOrUpdateButton->setEnabled(false);
        return;
    }
    case kPatchKindRemoteController:
        if (fromKind) {
            showPage(patchDmxFixtureView);
            raise();
        }
        patchDmxFixtureHandler(sender);
        return;
    case kPatchKindShowControl:
        if (fromKind) {
            // Show control has no settings of its own, so no page is shown and the name is filled
            // in and locked.
            showPage(nullptr);
            fixtureNameField->setText("Control");
            fixtureNameField->setEnabled(false);
            raise();
        }
        patchShowControlHandler(sender);
        return;
    case kPatchKindSerialDevice:
        if (fromKind) showPage(patchSerialDeviceView);
        patchSerialDeviceHandler(sender);
        return;
    case kPatchKindServer:
        if (fromKind) {
            showPage(patchPexaView);
            fixtureNameField->setEnabled(true);
        }
        patchPexaHandler(sender);
        return;
    default:
        toAddOrUpdateButton->setEnabled(false);
        return;
    }
}

void PxPatch::setProtocol(const std::optional<std::string>& title) {
    // The unit labels follow the protocol, so "sACN" gives "sACN Universe" and "sACN Channel", and
    // no value gives the ArtNet wording.
    const std::string t = title.value_or("ArtNet");
    selectTitle(fixProtocolPopUp, t);
    fixUnivLabel->setText(QString::fromStdString(t + " Universe"));
    fixDmxAddrLabel->setText(QString::fromStdString(t + " Channel"));
}

// Sends an edit as one flat dictionary. The counts are merged beside the other keys, not nested,
// and are passed only by the server page; the serial and DMX pages leave them out.
void PxPatch::postChange(const PlDictionary& location, const std::optional<PlDictionary>& counts,
                         const std::optional<std::string>& primary) {
    const PlDictionary info = PlDictionary::mutableDictionary();
    info.setObject(PlNumber::numberWithInt(2), "NotificationType");
    // The receiver gets the name the fixture had when the window opened, whatever has been typed
    // since.
    info.setObject(PlString(originalFixtureName_), "FixtureName");
    info.setObject(location, "Location");
    if (counts) info.addEntriesFromDictionary(*counts);
    const std::string name = Str(fixtureNameField->text());
    // The new name is included only when it is a real rename; an emptied name field therefore
    // keeps the old name instead of clearing it.
    if (!name.empty() && name != originalFixtureName_) info.setObject(PlString(name), "NewFixtureName");
    if (primary) info.setObject(PlString(*primary), "primaryServerName");
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kConsoleNotification, platform::PlObject(),
                                                                         info);
}

// ---- The server page --------------------------------------------------------------

void PxPatch::patchPexaHandler(QObject* sender) {
    // The name and the detected address are taken as they stand when the pass begins, because
    // later steps may propose another name or reset the detected list.
    const std::string name = Str(fixtureNameField->text());
    const std::uint32_t detected = selectedDetectedTag();
    // Runs first because it sets which controls are usable for the chosen profile and returns the
    // layer title only if layers apply.
    std::optional<std::string> layerTitle = enableOrDisableAddFixtureControls();

    // Backup servers.
    std::optional<std::string> primary;
    backupServerChoices->setVisible(designateThisServerAsBackup->isChecked());
    // Index 0 is the prompt, so a primary server counts as chosen only from index 1 on, and only
    // while the check box is set.
    if (backupServerChoices->isEnabled() && designateThisServerAsBackup->isChecked() &&
        backupServerChoices->currentIndex() > 0) {
        const std::optional<PxPatchFixtureRef> x = host_.fixtureWithName(Str(backupServerChoices->currentText()));
        const std::string typed = Str(fixIPField->text());
        // The primary must still be known to the host, have a non-zero profile, and use a
        // different address from the one typed, because a server cannot back itself up.
        if (x && x->patchedProfile != 0 && x->location.stringForKey("IP_addr").str() != typed) {
            primary = x->name;
            // The alert explains why the operator's change does not hold: the lines below put back
            // the primary's profile and counts on every pass.
            if (sender == subProfilesPopUp || sender == maxLayersPopUp) {
                platform::PlAlertRequest a;
                a.title = "Backup Server";
                a.text = "The profile type and number of layers of a backup server must match that of the primary "
                         "server it is backing up.";
                a.buttons = {"OK"};
                platform::PlAlertService::shared().runModal(a);
            }
            if (x->patchedProfile < subProfilesPopUp->count()) subProfilesPopUp->setCurrentIndex(x->patchedProfile);
            selectTitle(maxLayersPopUp, std::to_string(x->numLayers));
            selectTitle(numOutputsPopUp, std::to_string(x->numOutputs));
            // The pop-up may just have been moved to the primary's count, so the title read at the
            // start of the pass is out of date and is read again.
            layerTitle = maxLayersPopUp->isEnabled() ? std::optional<std::string>(Str(maxLayersPopUp->currentText()))
                                                     : std::nullopt;
        }
    }

    // Layer limit and counts.
    const int subProfile = subProfilesPopUp->currentIndex();
    // The limit depends on both the profile and the variant of the detected server. The title goes
    // through the limit before the counts are worked out, so the counts and the title handed to
    // the host agree.
    const int limit = PexaObject::profileLayerLimitHelmar(subProfile, variantFor(detected));
    if (layerTitle) layerTitle = pxpatch::LimitLayerTitle(*layerTitle, limit);
    const pxpatch::ServerCounts counts =
        pxpatch::CountsFor(layerTitle.value_or(""), subProfile, Str(numOutputsPopUp->currentText()));

    pxpatch::ServerFields fields;
    fields.ip = Str(fixIPField->text());
    fields.protocol = Str(fixProtocolPopUp->currentText());
    fields.universe = Str(fixUnivField->text());
    fields.dmxAddress = Str(fixDmxAddrField->text());
    fields.disableArtnet = disableArtnet->isChecked();
    fields.enablePassthroughArtnet = enablePassthroughArtnet->isChecked();
    fields.passthroughArtnetUniv = pxpatch::IntValue(Str(passthroughArtnetUniv->text()));
    fields.enablePassthroughSACN = enablePassthroughSACN->isChecked();

    if (sender == toAddOrUpdateButton) {
        if (updatingExistingFixture_) {
            // These are the full present values, not just the ones that changed, so the receiver
            // does not have to merge them with the old configuration.
            const PlDictionary c = PlDictionary::mutableDictionary();
            c.setObject(PlNumber::numberWithInt(counts.outputs), "NewOutputCount");
            c.setObject(PlNumber::numberWithInt(counts.layers), "NewLayerCount");
            c.setObject(PlNumber::numberWithInt(counts.children), "NewChildCount");
            c.setObject(PlNumber::numberWithInt(subProfile), "PexaProfileType");
            postChange(pxpatch::ServerLocation(fields), c, primary);
        } else if (profilesPopUp->currentIndex() != 0 && !name.empty()) {
            std::printf("selected %d = '%s': IP:%s, Univ %d, Chan %d\n", profilesPopUp->currentIndex(),
                        originalFixtureName_.c_str(), fields.ip.c_str(), pxpatch::IntValue(fields.universe),
                        pxpatch::IntValue(fields.dmxAddress));
            host_.addFixtureFromDialog(name, pxpatch::ServerLocation(fields), layerTitle, counts.outputs, subProfile,
                                       Str(profilesPopUp->currentText()), primary);
            // Must follow the add: the name check and the free universe both look at the host's
            // fixtures, which should by then include the new one.
            updateDefaultName();
            // The dialog stays open for the next server: it gets a universe
            // of its own rather than the one just taken.
            proposeNextFreeUniverse();
        }
    } else if (sender == detectedPexas && selectedDetectedTitle() == pxpatch::kLaunchItemTitle) {
        showLaunchDialog();
        // The launch entry is a command, not a server, so the list goes back to the last
        // remembered server, found by its address because rows can move. If that server is gone,
        // or none was remembered, the prompt is selected.
        const int at = detectedPexas->findData(static_cast<int>(prevDetectedPexaTag_), kTagRole);
        detectedPexas->setCurrentIndex(prevDetectedPexaTag_ != 0 && at >= 0 ? at : 0);
    } else if (sender == enablePassthroughSACN) {
        // Only one kind of pass-through can be on, so choosing either clears the other. Both share
        // the single pass-through universe field.
        enablePassthroughArtnet->setChecked(false);
    } else if (sender == enablePassthroughArtnet) {
        enablePassthroughSACN->setChecked(false);
    } else if (sender == fixProtocolPopUp) {
        setProtocol(Str(fixProtocolPopUp->currentText()));
    } else if ((sender == detectedPexas || sender == fixtureSender()) && detected != 0) {
        // The check on sender keeps this alert away while the window is being opened on a fixture.
        // operatorChoice_ tells the alert whether the operator picked the entry or the poll came
        // back to it.
        if (StartsWith(selectedDetectedTitle(), pxpatch::kFilteredItemPrefix) && sender == detectedPexas)
            quarantineAlert(detected, operatorChoice_);
        // A self-assigned address is not copied into the address field; the operator is warned and
        // can open the manual, which is button 0.
        if (pxpatch::IsSelfAssigned(detected)) {
            platform::PlAlertRequest a;
            a.title = "IP Address warning";
            a.text = pxpatch::SelfAssignedWarning(detected);
            a.buttons = {"View Manual", "Cancel"};
            a.style = platform::PlAlertStyle::Critical;
            if (platform::PlAlertService::shared().runModal(a).button == 0) host_.showManual();
        } else {
            // The backup choices depend on the address in the field, so they are refreshed right
            // after it changes.
            fixIPField->setText(QString::fromStdString(pxpatch::DottedAddress(detected)));
            updateBackupServerChoices();
        }
    }

    // The selection is read again here because the launch branch above may have moved the list to
    // another entry since the start of the pass.
    detectionPass(sender, selectedDetectedTag());

    // The add/save button.
    if (updatingExistingFixture_) {
        // Read from the widgets again instead of from the fields gathered earlier, since the steps
        // in between may have replaced the address or the counts.
        updatedSettings_ = PxPatchInfo::patchInfoWithIP(
            Str(fixIPField->text()), Str(fixProtocolPopUp->currentText()), Str(fixUnivField->text()),
            Str(fixDmxAddrField->text()), static_cast<std::uint8_t>(subProfilesPopUp->currentIndex()),
            selectedTag(maxLayersPopUp), selectedTag(numOutputsPopUp), primary, disableArtnet->isChecked(),
            enablePassthroughArtnet->isChecked(), pxpatch::IntValue(Str(passthroughArtnetUniv->text())),
            enablePassthroughSACN->isChecked());
        // The button turns green and highlighted while any setting differs from the snapshot, and
        // goes back to plain when the operator restores the old values.
        const bool edited = !updatedSettings_.isEqual(&origSettings_);
        setButtonTitle(toAddOrUpdateButton, "Save", edited, edited);
    } else {
        setButtonTitle(toAddOrUpdateButton, "Add & Save", toAddOrUpdateButton->isEnabled(), false);
    }

    waitingIndicator();
    // While timeOfReconfig_ is non-zero the remembered server is left alone, so passes in that
    // time do not replace it with a temporary selection.
    if (timeOfReconfig_ == 0) {
        prevDetectedPexaTag_ = selectedDetectedTag();
        prevDetectedPexaSelection_ = selectedDetectedTitle();
    }
    updateDetectedPexas();
    // Run a second time because this pass may have changed the address, the profile or the lists,
    // and with them the limits and the enabled states. The returned title is not needed here.
    enableOrDisableAddFixtureControls();
    // The detected server's box comes and goes: the window follows its page.
    fitToPage();
}

std::optional<std::string> PxPatch::enableOrDisableAddFixtureControls() {
    // The detected-server box keeps its own states (the detection pass sets them).
    for (QWidget* w : patchPexaView->findChildren<QWidget*>())
        if (w != fixtureNameField && w != detectedItemBox && !detectedItemBox->isAncestorOf(w)) w->setEnabled(true);
    // Everything starts enabled and is then restricted by the rules below, so a control disabled
    // on an earlier pass does not stay that way once its reason has gone.
    toAddOrUpdateButton->setEnabled(true);
    profilesPopUp->setEnabled(!updatingExistingFixture_);
    // While editing, the kind is taken as the server kind without consulting the locked pop-up.
    const std::string kind = updatingExistingFixture_ ? ".Pexa with Layers" : Str(profilesPopUp->currentText());
    const int subProfile = subProfilesPopUp->currentIndex();
    if (StartsWith(kind, ".Pexa with Layers")) {
        for (QWidget* w : {static_cast<QWidget*>(designateThisServerAsBackup), static_cast<QWidget*>(backupServerChoices),
                           static_cast<QWidget*>(maxLayersPopUp), static_cast<QWidget*>(subProfilesPopUp)})
            w->setEnabled(true);
        // Profiles below 16 take no output count. Profile 7 shows "Not Applicable" and is reset to
        // tag 0, while profile 17 enables the pop-up and prompts with "Choose...".
        if (subProfile < 16) {
            numOutputsPopUp->setEnabled(false);
            numOutputsPopUp->setCurrentIndex(0);
            numOutputsPopUp->setItemText(0, "Not Applicable");
        } else {
            numOutputsPopUp->setEnabled(true);
            numOutputsPopUp->setItemText(0, "Choose...");
        }
    } else {
        for (QWidget* w : {static_cast<QWidget*>(designateThisServerAsBackup), static_cast<QWidget*>(backupServerChoices),
                           static_cast<QWidget*>(maxLayersPopUp), static_cast<QWidget*>(subProfilesPopUp),
                           static_cast<QWidget*>(numOutputsPopUp)})
            w->setEnabled(false);
        numOutputsPopUp->setCurrentIndex(0);
        numOutputsPopUp->setItemText(0, "Not Applicable");
    }
    if (maxLayersPopUp->isEnabled()) {
        // A chosen count is one or two characters long, such as "8" or "24", while the prompts
        // "Layers..." and "Choose..." are longer. Changing a prompt to one or two characters would
        // make it pass as a number. Where outputs apply, their pop-up decides; otherwise the
        // layers do.
        const auto ready = [](const QString& t) { return t.size() == 1 || t.size() == 2; };
        toAddOrUpdateButton->setEnabled(numOutputsPopUp->isEnabled() ? ready(numOutputsPopUp->currentText())
                                                                      : ready(maxLayersPopUp->currentText()));
    }
    // Item limits from the server registered for the typed address.
    const std::uint32_t typed = VNSStringUtilCategory::ipAddress(PlString(Str(fixIPField->text())));
    const std::string variant = variantFor(typed);
    const int layerLimit = PexaObject::profileLayerLimitHelmar(subProfile, variant);
    // Item 0 is left out so that the prompt can be chosen whatever the limit is.
    for (int i = 1; i < maxLayersPopUp->count(); ++i)
        setItemEnabled(maxLayersPopUp, i, maxLayersPopUp->itemData(i, kTagRole).toInt() <= layerLimit);
    // Only variants with these two prefixes have an output limit that depends on the profile. For
    // the others 32 equals the whole list, so nothing is greyed.
    const int outputLimit = StartsWith(variant, "Pexa Bexi") || StartsWith(variant, "Pexa Halvor")
                                ? PexaObject::profileOutputLimitHelmar(subProfile)
                                : 32;
    for (int i = 1; i < numOutputsPopUp->count(); ++i)
        setItemEnabled(numOutputsPopUp, i, numOutputsPopUp->itemData(i, kTagRole).toInt() <= outputLimit);

    // Pass-through styling.
    if (enablePassthroughArtnetTitle_.empty()) {
        // The original captions are saved on the first call and put back on each one, so that a
        // pass starts from the plain wording and colour.
        enablePassthroughArtnetTitle_ = Str(enablePassthroughArtnet->text());
        enablePassthroughSACNTitle_ = Str(enablePassthroughSACN->text());
    }
    enablePassthroughArtnet->setText(QString::fromStdString(enablePassthroughArtnetTitle_));
    enablePassthroughSACN->setText(QString::fromStdString(enablePassthroughSACNTitle_));
    SetColor(enablePassthroughArtnet, DefaultText());
    SetColor(enablePassthroughSACN, DefaultText());
    // The universe field, its label and the description are usable only while one of the two
    // pass-through boxes is checked; the colours show the same state.
    const bool any = enablePassthroughArtnet->isChecked() || enablePassthroughSACN->isChecked();
    passthroughArtnetUniv->setEnabled(any);
    passthroughArtnetUniv->setReadOnly(!any);
    passthroughLabel->setEnabled(any);
    passthroughDescription->setEnabled(any);
    SetColor(passthroughLabel, any ? DefaultText() : DimText());
    SetColor(passthroughDescription, any ? DefaultText() : DimText());
    if (enablePassthroughArtnet->isChecked())
        SetColor(enablePassthroughArtnet, ui::ToQColor(VNSColorCategory::brownPassthroughArtnetAllColor()));
    else if (enablePassthroughSACN->isChecked())
        SetColor(enablePassthroughSACN, ui::ToQColor(VNSColorCategory::brownPassthroughArtnetAllColor()));
    passthroughDescription->setText("");
    if (!maxLayersPopUp->isEnabled()) return std::nullopt;
    // The text is returned as shown, so the prompt "Layers..." can come back too; callers cannot
    // assume a number.
    return Str(maxLayersPopUp->currentText());
}

void PxPatch::setupBackupServerControls() {
    designateThisServerAsBackup->setChecked(false);
    designateThisServerAsBackup->setVisible(true);
    backupServerChoices->hide();
    // The list is emptied here because updateBackupServerChoices adds, enables and disables
    // entries but does not remove any; names from an earlier opening would otherwise remain.
    backupServerChoices->clear();
    backupServerChoices->addItem("Choose which Server this will be a backup for...");
    updateBackupServerChoices();
    if (!updatingExistingFixture_) return;
    // A server that already has backups is not offered as a backup itself, so the check box is
    // hidden and stays unchecked.
    if (host_.hasBackupServers(originalFixtureName_)) {
        designateThisServerAsBackup->setVisible(false);
        return;
    }
    if (origSettings_.primaryServerName) {
        designateThisServerAsBackup->setChecked(true);
        // Works only after the choices have been filled above, since selectTitle ignores a title
        // that is not in the list.
        selectTitle(backupServerChoices, *origSettings_.primaryServerName);
    }
}

void PxPatch::updateBackupServerChoices() {
    const std::optional<std::string> changing =
        updatingExistingFixture_ ? std::optional<std::string>(originalFixtureName_) : std::nullopt;
    const std::string typed = Str(fixIPField->text());
    for (const PxPatchFixtureRef& r : host_.rootFixtures()) {
        pxpatch::BackupCandidate c{r.name, r.fixId, r.location.stringForKey("IP_addr").str(), r.primaryServerName};
        // The fixture being edited is passed by name along with the typed address, so the rule can
        // recognise the server itself among the candidates.
        const bool excluded = pxpatch::ExcludedFromBackupChoices(c, changing, typed);
        int at = backupServerChoices->findText(QString::fromStdString(r.name));
        if (excluded) {
            // An entry that no longer qualifies is greyed, not removed, so the indexes and the
            // present selection do not shift under the operator. One that is not listed yet is
            // simply left out.
            if (at >= 0) setItemEnabled(backupServerChoices, at, false);
            continue;
        }
        if (at < 0) {
            backupServerChoices->addItem(QString::fromStdString(r.name));
            at = backupServerChoices->count() - 1;
        }
        setItemEnabled(backupServerChoices, at, true);
    }
}

void PxPatch::proposeNextFreeUniverse() {
    int next = 0;
    for (const PxPatchFixtureRef& f : host_.rootFixtures()) {
        // Fixtures without a location or a universe take up none and are passed over.
        if (f.location.isNil() || f.location.objectForKey("Universe").isNil()) continue;
        // A dual independent server takes its universe and the next one.
        const int last = static_cast<int>(f.location.intForKey("Universe")) + (f.patchedProfile == 7 ? 1 : 0);
        // The proposal is one above the highest universe in use, not the first gap: universes 0
        // and 5 give 6, or 7 if the fixture on 5 has profile 7. Negative values are ignored, the
        // bound keeps the proposal at 32767 or below, and with no fixtures it is 0.
        if (last >= 0 && last < 32767) next = std::max(next, last + 1);
    }
    fixUnivField->setText(QString::number(next));
}

void PxPatch::updateDefaultName() {
    // The host decides whether a name is free, and the accepted one goes into both
    // originalFixtureName_ and the field so that the two start out equal.
    const std::string name = pxpatch::DefaultName([this](const std::string& n) { return host_.isFixtureNameUnique(n); });
    originalFixtureName_ = name;
    fixtureNameField->setText(QString::fromStdString(name));
}

// ---- The other kinds --------------------------------------------------------------

void PxPatch::patchSerialDeviceHandler(QObject* sender) {
    if (sender == serialDevicePortComboBox) {
        const QString t = serialDevicePortComboBox->currentText();
        // A ready-made port entry also sets the transport: "PJLink TCP (4352)" selects TCP and
        // "Projector UDP (1024)" selects UDP. A bare number names neither and leaves the transport
        // alone.
        if (t.contains("TCP")) serialDeviceProtocol->setCurrentIndex(1);
        else if (t.contains("UDP")) serialDeviceProtocol->setCurrentIndex(0);
    }
    toAddOrUpdateButton->setEnabled(true);
    const std::string title = updatingExistingFixture_ ? "Save" : "Add & Save";
    // Any sender other than the button just refreshes the title, which turns green once a control
    // of the page has been used. Nothing is validated or saved on that path.
    if (sender != toAddOrUpdateButton) {
        setButtonTitle(toAddOrUpdateButton, title, sender != nullptr && sender != profilesPopUp, false);
        return;
    }
    // The green is dropped before the checks below, so a refused save leaves a plain title and the
    // focus on the field to correct.
    setButtonTitle(toAddOrUpdateButton, title, false, false);
    const std::uint16_t port = pxpatch::ParseSerialPort(Str(serialDevicePortComboBox->currentText()));
    // Port 0 means that no usable port was entered; the save stops here and nothing is sent.
    if (port == 0) {
        serialDevicePortComboBox->setFocus();
        return;
    }
    const bool tcp = serialDeviceProtocol->currentIndex() == 1;
    const std::string ip = Str(serialDeviceIPField->text());
    // Only TCP requires a sendable address before saving; with UDP the address is passed on as
    // typed.
    if (tcp && !pxpatch::IsSendableAddress(VNSStringUtilCategory::ipAddress(PlString(ip)))) {
        serialDeviceIPField->setFocus();
        return;
    }
    const PlDictionary loc = pxpatch::SerialDeviceLocation(
        tcp, pxpatch::FromFirstParenthesis(Str(serialDeviceHeader->currentText())),
        pxpatch::FromFirstParenthesis(Str(serialDeviceFooter->currentText())), serialDeviceDisconnect->isChecked(), ip,
        port);
    if (updatingExistingFixture_) {
        postChange(loc, std::nullopt, std::nullopt);
    } else {
        // There are no layers, outputs or profile for this kind, and the short kind name is sent
        // instead of the long title in the pop-up.
        host_.addFixtureFromDialog(Str(fixtureNameField->text()), loc, std::nullopt, std::nullopt, 0, "Serial Device",
                                   std::nullopt);
        updateDefaultName();
    }
}

void PxPatch::patchDmxFixtureHandler(QObject* sender) {
    toAddOrUpdateButton->setEnabled(true);
    const std::string title = updatingExistingFixture_ ? "Save" : "Add & Save";
    if (sender != toAddOrUpdateButton) {
        // Opening the window on a fixture also passes through here, so fixtureSender() is excluded
        // along with the kind pop-up; otherwise an untouched page would show as edited.
        setButtonTitle(toAddOrUpdateButton, title,
                       sender != nullptr && sender != profilesPopUp && sender != fixtureSender(), false);
        return;
    }
    setButtonTitle(toAddOrUpdateButton, title, false, false);
    const std::string kind = Str(profilesPopUp->currentText());
    if (kind.empty()) return;
    const std::string ip = Str(dmxFixtureIPField->text());
    // The address is checked here whichever protocol is chosen, unlike on the serial page.
    if (!pxpatch::IsSendableAddress(VNSStringUtilCategory::ipAddress(PlString(ip)))) {
        dmxFixtureIPField->setFocus();
        return;
    }
    const PlDictionary loc = pxpatch::RemoteControllerLocation(
        Str(fixProtocolPopUp->currentText()), Str(dmxFixtureUnivField->text()), Str(dmxFixtureAddrField->text()), ip);
    if (updatingExistingFixture_) {
        postChange(loc, std::nullopt, std::nullopt);
    } else {
        // The pop-up title carries an explanation in parentheses, so any title starting with "Pexa
        // Helmar" is shortened to that for the host.
        host_.addFixtureFromDialog(Str(fixtureNameField->text()), loc, std::nullopt, std::nullopt, 0,
                                   StartsWith(kind, "Pexa Helmar") ? "Pexa Helmar" : kind, std::nullopt);
        updateDefaultName();
    }
}

void PxPatch::patchShowControlHandler(QObject* sender) {
    toAddOrUpdateButton->setEnabled(true);
    const std::string title = updatingExistingFixture_ ? "Save" : "Add & Save";
    // As on the other pages, only the button itself goes on to act; other senders just update its
    // title and colour.
    if (sender != toAddOrUpdateButton) {
        setButtonTitle(toAddOrUpdateButton, title, sender != nullptr && sender != profilesPopUp, false);
        return;
    }
    setButtonTitle(toAddOrUpdateButton, title, false, false);
    host_.addFixtureFromDialog("Show Controller", pxpatch::ShowControlLocation(), std::nullopt, std::nullopt, 0,
                               "Show Controller", std::nullopt);
    updateDefaultName();
}

// ---- Overlays ---------------------------------------------------------------------

void PxPatch::addOverlay(const std::string& text, const std::vector<OverlayButton>& buttons) {
    // The panel is placed for the detected list, the control that its messages refer to. No panel
    // can come back, and then there are no buttons to add.
    OverlayView* panel = OverlayView::addOverlayViewWithTitle(QString::fromStdString(text), detectedPexas);
    if (!panel) return;
    int tag = 0;
    for (const OverlayButton& b : buttons) {
        // The action is copied into the click callback because the caller's list of buttons may be
        // gone by the time the operator clicks.
        const std::function<void()> action = b.action;
        // Each panel button ends by removing the panels (they go later, so
        // the button may still finish its click).
        panel->addButtonWithTitle(QString::fromStdString(b.title), tag++, [this, action] {
            if (action) action();
            dismissOverlay();
        });
    }
}

namespace {
// Collects the panels among the window's direct children, in child order. A dismissed panel can
// remain a child for a while, so those marked "removed" are left out and are not pressed or
// reported.
std::vector<OverlayView*> LivePanels(const QWidget* window) {
    std::vector<OverlayView*> panels;
    for (QObject* child : window->children())
        if (auto* v = dynamic_cast<OverlayView*>(child); v && !v->property("removed").toBool()) panels.push_back(v);
    return panels;
}
} // namespace

// Searches the last panel first, so that of two buttons with the same title the topmost is
// pressed. Returns true when the title is found, even if the button has no action, and false if no
// panel has it.
bool PxPatch::pressOverlayButton(const std::string& title) {
    const std::vector<OverlayView*> panels = LivePanels(this);
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
        for (ui::DkHUDButton* b : (*it)->buttons())
            if (b->cell().title().toStdString() == title) {
                if (b->onClicked) b->onClicked();
                return true;
            }
    return false;
}

std::vector<std::string> PxPatch::overlayTexts() const {
    std::vector<std::string> texts;
    for (OverlayView* v : LivePanels(this)) texts.push_back(v->messageText().toStdString());
    return texts;
}

OverlayView* PxPatch::overlayPanel() const {
    // The last child is drawn on top, so the back of the list is the panel the operator sees; null
    // when none is open.
    const std::vector<OverlayView*> panels = LivePanels(this);
    return panels.empty() ? nullptr : panels.back();
}

void PxPatch::dismissOverlay() { cancelOverlayView(this); }

void PxPatch::quickStartGuide() {
    // The panel is removed before the manual opens so that it does not stay over the dialog. When
    // this runs as an overlay action, the button's callback dismisses once more afterwards.
    dismissOverlay();
    host_.showManual();
}

bool PxPatch::query(const std::string& text) {
    platform::PlAlertRequest a;
    a.title = "Confirm";
    a.text = text;
    a.buttons = {"OK", "Cancel"};
    a.style = platform::PlAlertStyle::Critical;
    // Escape counts as button 1, Cancel, so that only a deliberate OK gives true. The call blocks
    // until the operator answers.
    a.escapeButton = 1;
    return platform::PlAlertService::shared().runModal(a).button == 0;
}

void PxPatch::schedulePoll() {
    // A pending poll is left to run its course: restarting it on each request could postpone it
    // again and again. Requests within the same second are thus merged into one pass.
    if (!pollTimer_->isActive()) pollTimer_->start();
}

bool PxPatch::pollPending() const { return pollTimer_->isActive(); }

void PxPatch::runPendingPoll() {
    // Stopping the timer lets this also be called directly without a second pass following. The
    // pass runs with the detected list as sender but without operatorChoice_ being set here, and a
    // further poll has to be scheduled anew.
    pollTimer_->stop();
    addFixtureHandler(detectedPexas);
}

void PxPatch::showLaunchDialog() {
    // The launcher can be used without a check because the constructor creates one and setLauncher
    // refuses null. The flag is set once this call has returned.
    launcher_->showLaunchDialog(*this);
    launchPanelThisPass_ = true;
}
