/*
 * Runs the window in which a server is chosen, its preferences are edited and commands are sent to
 * it. The choice is kept as a name in selectedPexa_, and each use looks the server up again in the
 * status controller. Window, pop-ups and login panel are built together on first need, so methods
 * that touch them either build them first or test the pointers. The periodic update feeds the
 * preference editor and, when servers change, refills the server pop-up and enables commands anew.
 * Each command passes the same validity test before it goes to the server, to its daemon or out as
 * a sharing link.
 */
#include "servers/remote/PexaRemote.h"

#include "foundation/VNSStringUtilCategory.h"
#include "servers/prefs/PxRemoteControlList.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxOStatWire.h"
#include "servers/status/PxO_Control_Status.h"
#include "ui/windows/DkThemePexaWindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Holds null until makeInstance fills it, so instance() can return null and its callers have to
// test for that.
std::unique_ptr<PexaRemote>& Instance() {
    static std::unique_ptr<PexaRemote> remote;
    return remote;
}

// The server's own commands. Each has an operation of its own: operation 21
// is the alignment remote control, where flags 1 to 3 would press a control
// of group 0 instead of giving the command.
constexpr int kReloadMediaOperation = 30;
constexpr int kRestartAppOperation = 31;
constexpr int kQuitAppOperation = 32;

constexpr uint32_t kLocalHost = 0x7F000001;

} // namespace

// This one table fills both the commands pop-up and the editor's command menu, in this order. A
// tag above zero is itself the operation number sent to the server, so a new entry of that kind
// needs no further case in sendCommand; other tags need a case in validateCommand and a way to be
// carried out.
const std::vector<PexaRemote::Command>& PexaRemote::commands() {
    static const std::vector<Command> list = {
        {"Reload Media", kReloadMediaOperation},
        {"Restart Pexa App", kRestartAppOperation},
        {"Quit Pexa App", kQuitAppOperation},
        {"", 0},
        {"Show Pexa App", kShowCommand},
        {"Start Pexa App", kExecCommand},
        {"", 0},
        {"Open File Sharing", kFileSharing},
        {"Open Screen Sharing", kScreenSharing},
    };
    return list;
}

PexaRemote* PexaRemote::instance() {
    return Instance().get();
}

// A second call returns the remote that already exists and makes nothing new.
PexaRemote& PexaRemote::makeInstance() {
    if (!Instance()) Instance() = std::make_unique<PexaRemote>(&PxO_Control_Status::instance());
    return *Instance();
}

// Deletes the windows with the remote. They are Qt widgets, so once they have been built this has
// to happen while the application object still lives, not at static destruction.
void PexaRemote::destroyInstance() {
    Instance().reset();
}

PexaRemote::PexaRemote(PxO_Control_Status* status) : pexas_(status) {
    // The preference views' requests reach the controller from now on.
    if (pexas_) pexas_->setupRemoteNotificationHandler();
}

// Both pointers are null if the window was never asked for, and deleting null does nothing. The
// status controller is only borrowed and stays.
PexaRemote::~PexaRemote() {
    delete settingsPanel_;
    delete window_;
}

// Null without a controller or while no server has been chosen; otherwise the result of a fresh
// lookup, so no pointer is held between calls.
PexaObject* PexaRemote::selected() const {
    if (!pexas_ || selectedPexa_.isNil() || selectedPexa_.length() == 0) return nullptr;
    return pexas_->pexaObjectForName(selectedPexa_);
}

void PexaRemote::makeEditorIfNeeded() {
    window();
}

DkThemePexaWindow* PexaRemote::window() {
    // Since window_ is set right after this test, calls back into here during building return at
    // once instead of building a second window.
    if (window_) return window_;
    window_ = new DkThemePexaWindow(QRect(140, 120, 760, 560));
    window_->setTitle(QStringLiteral("Remote"));
    window_->setClosesOnEscape(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(6, 6, 6, 6);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Server")));
    serverPopUp_ = new QComboBox;
    serverPopUp_->setMinimumWidth(180);
    // An empty list says why it is empty instead of showing a blank pop-up.
    serverPopUp_->setPlaceholderText(QStringLiteral("No Pexa found"));
    row->addWidget(serverPopUp_);
    commandsPopUp_ = new QComboBox;
    // Row 0 is the title the closed pop-up shows. Its tag 0 makes choosing it do nothing, like a
    // separator.
    commandsPopUp_->addItem(QStringLiteral("Commands"), 0);
    for (const Command& c : commands()) {
        if (c.tag == 0)
            commandsPopUp_->insertSeparator(commandsPopUp_->count());
        else
            commandsPopUp_->addItem(QString::fromStdString(c.title), c.tag);
    }
    row->addWidget(commandsPopUp_);
    auto* login = new QPushButton(QStringLiteral("Sharing Login\u2026"));
    row->addWidget(login);
    row->addStretch(1);
    column->addLayout(row);
    // A refusal says why and what to do, which takes more than the row
    // beside the pop-ups has: it reads whole on a line of its own.
    statusLabel_ = new QLabel;
    statusLabel_->setObjectName(QStringLiteral("remoteStatus"));
    statusLabel_->setWordWrap(true);
    column->addWidget(statusLabel_);
    controls_ = PxRemoteControlList::create(pexas_, content);
    controls_->setFixtureName(platform::PlString(""));
    std::vector<std::pair<std::string, int>> menu;
    for (const Command& c : commands()) menu.emplace_back(c.title, c.tag);
    controls_->setCommandsMenu(std::move(menu), [this](int tag) { sendCommand(tag); });
    column->addWidget(controls_, 1);
    window_->setContentView(content);

    // The activated signal comes from a user's choice only, so setCurrentIndex in selectPexa does
    // not lead back here. The row number is an index into listedServers_, which must therefore
    // keep the order of the pop-up. With content as context, the connection ends when that widget
    // is destroyed.
    QObject::connect(serverPopUp_, &QComboBox::activated, content, [this](int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= listedServers_.size() || !pexas_) return;
        if (PexaObject* p = pexas_->pexaObjectForName(platform::PlString(listedServers_[static_cast<std::size_t>(index)])))
            selectPexa(p);
    });
    QObject::connect(commandsPopUp_, &QComboBox::activated, content, [this](int index) {
        const int tag = commandsPopUp_->itemData(index).toInt();
        if (tag != 0) sendCommand(tag, true);
    });
    QObject::connect(login, &QPushButton::clicked, content, [this] { showSettingsPanel(true); });

    // The sharing login panel.
    auto* panel = new DkThemePexaWindow(QRect(200, 200, 320, 120));
    panel->setTitle(QStringLiteral("Sharing Login"));
    panel->setIsPanel(true);
    auto* form = new QWidget;
    auto* lines = new QVBoxLayout(form);
    userField_ = new QLineEdit;
    userField_->setPlaceholderText(QStringLiteral("User name"));
    passwordField_ = new QLineEdit;
    passwordField_->setEchoMode(QLineEdit::Password);
    passwordField_->setPlaceholderText(QStringLiteral("Password (kept in the desktop keyring)"));
    auto* save = new QPushButton(QStringLiteral("Save"));
    lines->addWidget(userField_);
    lines->addWidget(passwordField_);
    lines->addWidget(save);
    panel->setContentView(form);
    QObject::connect(save, &QPushButton::clicked, form, [this] {
        std::string why;
        // After a failed save the panel stays open with the typed text, and the reason stands in
        // the status line.
        if (saveSharingLogin(&why)) showSettingsPanel(false);
    });
    settingsPanel_ = panel;
    settingsPanel_->hide();
    setupCommandsMenu(commandsEnabled_);
    refreshServerPopUp();
    return window_;
}

void PexaRemote::showWindow() {
    window()->show();
    window_->raise();
    window_->activateWindow();
}

// The wish is remembered even before the pop-up exists, and window() applies it when it builds
// one. Callers pass commandsEnabled_ back in to test the commands again for the current server.
void PexaRemote::setupCommandsMenu(bool enable) {
    commandsEnabled_ = enable;
    if (!commandsPopUp_) return;
    commandsPopUp_->setEnabled(enable);
    auto* model = commandsPopUp_->model();
    for (int i = 1; i < commandsPopUp_->count(); ++i) {
        const int tag = commandsPopUp_->itemData(i).toInt();
        if (tag == 0) continue;
        const QModelIndex index = model->index(i, 0);
        // Qt::UserRole - 1 is where the combo box's standard model keeps an item's flags. A stored
        // 0 clears them, which greys the row and makes it unselectable; an empty QVariant brings
        // the default flags back.
        model->setData(index, enable && validateCommand(tag) ? QVariant() : QVariant(0), Qt::UserRole - 1);
    }
}

void PexaRemote::showSettingsPanel(bool show) {
    makeEditorIfNeeded();
    if (!show) {
        settingsPanel_->hide();
        return;
    }
    std::string why;
    // If no login can be read, the fields keep what they already hold and the panel opens all the
    // same.
    if (const std::optional<PexaSharingLogin> l = PexaSharing::login(&why)) {
        userField_->setText(QString::fromStdString(l->user));
        passwordField_->setText(QString::fromStdString(l->password));
    }
    settingsPanel_->show();
    settingsPanel_->raise();
    settingsPanel_->activateWindow();
}

bool PexaRemote::saveSharingLogin(std::string* why) {
    makeEditorIfNeeded();
    std::string reason;
    const bool ok = PexaSharing::setLogin({userField_->text().toStdString(), passwordField_->text().toStdString()}, &reason);
    if (!ok) setStatus(reason);
    if (why) *why = reason;
    return ok;
}

void PexaRemote::selectPexa(PexaObject* pexa) {
    if (!pexa) return;
    // Set before the editor is made, because building the window picks the pop-up row and tests
    // the commands by this name.
    selectedPexa_ = pexa->name();
    makeEditorIfNeeded();
    controls_->setDictionary(pexa->prefsDict());
    controls_->setFixtureName(pexa->name());
    if (serverPopUp_) {
        const auto it = std::find(listedServers_.begin(), listedServers_.end(), pexa->name().str());
        if (it != listedServers_.end()) serverPopUp_->setCurrentIndex(static_cast<int>(it - listedServers_.begin()));
    }
    setupCommandsMenu(commandsEnabled_);
}

void PexaRemote::refreshServerPopUp() {
    if (!serverPopUp_ || !pexas_) return;
    std::vector<std::string> names;
    for (const auto& [name, value] : pexas_->pexas().entries()) {
        (void)value;
        names.push_back(name.str());
    }
    std::sort(names.begin(), names.end());
    // Has to come before the early return below: on the first call with no servers, the old and
    // new lists are both empty and that return is taken.
    serverPopUp_->setToolTip(names.empty() ? QStringLiteral("No Pexa has announced itself on this computer's networks yet.\n"
                                                            "Check that the Pexa app and its Pexa Daemon run on the server\n"
                                                            "and that the server is on a network this computer reaches.")
                                           : QString());
    // Without a change the pop-up is left alone, so a periodic refresh does not disturb it while
    // it is in use.
    if (names == listedServers_ && serverPopUp_->count() == static_cast<int>(names.size())) return;
    listedServers_ = names;
    serverPopUp_->clear();
    for (const std::string& n : names) serverPopUp_->addItem(QString::fromStdString(n));
    // With servers A and B listed and B selected this gives row 1. A name that is unset or no
    // longer listed gives -1, which leaves no row chosen.
    const auto it = std::find(names.begin(), names.end(), selectedPexa_.isNil() ? std::string() : selectedPexa_.str());
    serverPopUp_->setCurrentIndex(it == names.end() ? -1 : static_cast<int>(it - names.begin()));
}

int PexaRemote::update() {
    if (!pexas_) return 0;
    // Read before sendChangeNotificationsAndClear at the end, which empties the changes; the
    // caller gets the bits as they were here.
    const int bits = pexas_->changes();
    if (window_ && controls_ && window_->isVisible()) {
        controls_->updateFromServers();
        if (bits & (kPexaChangedAddress | kPexaChangedRunning | kPexaChangedNames)) {
            refreshServerPopUp();
            setupCommandsMenu(commandsEnabled_);
        }
    }
    pexas_->sendChangeNotificationsAndClear();
    return bits;
}

bool PexaRemote::validateCommand(int tag) const {
    const PexaObject* p = selected();
    // An address of 0 counts as having none, and then no command is available.
    if (!p || p->address() == 0) return false;
    if (tag > 0) return p->isRunning();
    switch (tag) {
    case kShowCommand: return true;
    case kExecCommand: return !p->isRunning();
    case kFileSharing:
    case kScreenSharing: return p->address() != kLocalHost;
    default: return false;
    }
}

bool PexaRemote::sendCommand(int tag, bool fromPopUp, std::string* why) {
    // Puts the pop-up back on its title row first, so that refused commands do not stay displayed
    // as if chosen.
    if (fromPopUp && commandsPopUp_) commandsPopUp_->setCurrentIndex(0);
    auto refuse = [&](const std::string& reason) {
        setStatus(reason);
        if (why) *why = reason;
        return false;
    };
    PexaObject* p = selected();
    // Tested again here because the editor's menu also calls this, and the server may have changed
    // since the rows were enabled. It also refuses tag 0 and unknown tags, so below the daemon
    // branch only the two sharing commands remain.
    if (!validateCommand(tag) || !p) return refuse("That command is not available for this server now");
    if (tag > 0) {
        pexas_->sendPexaRemoteCommand(static_cast<uint32_t>(tag), selectedPexa_);
        return true;
    }
    if (tag == kShowCommand || tag == kExecCommand) {
        pexas_->sendPexaDaemonCommand(tag == kShowCommand ? pxostat::FourCC("SHOW") : pxostat::FourCC("EXEC"),
                                      selectedPexa_);
        return true;
    }
    std::string reason;
    const std::optional<PexaSharingLogin> login = PexaSharing::login(&reason);
    if (!login) return refuse(reason + " (Sharing Login\u2026)");
    const std::string link = tag == kFileSharing ? PexaSharingLink("afp", *login, p->address(), true)
                                                 : PexaSharingLink("vnc", *login, p->address(), false);
    if (!PexaSharing::open(link, &reason)) return refuse(reason);
    return true;
}

void PexaRemote::setStatus(const std::string& text) {
    status_ = text;
    if (statusLabel_) statusLabel_->setText(QString::fromStdString(text));
}
