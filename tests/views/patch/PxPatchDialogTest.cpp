// The patch dialog driven through its controls: adding each kind calls the
// main controller with the right Location, changing one posts the reconfigure
// request; the server page's rules (pass-through exclusion, output pop-up,
// limits, backups, hidden profile items, the save highlight); detection of a
// server the status controller knows; the filtered-network "Allow"; one
// picture per kind.

#include "views/patch/PxPatch.h"
#include "views/patch/PxPatchLauncher.h"

#include "app/PxOController.h"
#include "foundation/VNSStringUtilCategory.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "runtime/PexaEths.h"
#include "servers/StatusTestSupport.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxO_Control_Status.h"
#include "ui/kit/UiTestKit.h"

#include <QCheckBox>
#include <QComboBox>
#include "ui/windows/DkHUDBox.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using platform::PlDictionary;
using platform::PlString;

namespace {

// The arguments of one add call as the dialog passed them. An empty optional means that the dialog
// gave no value, which differs from a zero or an empty text.
struct AddCall {
    std::string name;
    PlDictionary location;
    std::optional<std::string> maxLayers;
    std::optional<int> outputs;
    int subProfile = 0;
    std::string profileStr;
    std::optional<std::string> primary;
};

// Plays the main controller's part in memory. A test fills the names, roots and backups that the
// dialog asks about, and reads the calls the dialog made from adds and manuals.
class FakeHost : public PxPatchDialogHost {
public:
    bool isFixtureNameUnique(const std::string& n) override { return !names.count(n); }
    std::vector<PxPatchFixtureRef> rootFixtures() override { return roots; }
    std::optional<PxPatchFixtureRef> fixtureWithName(const std::string& n) override {
        for (const auto& r : roots)
            if (r.name == n) return r;
        return std::nullopt;
    }
    bool hasBackupServers(const std::string& n) override { return withBackups.count(n) != 0; }
    // No address is ever reported as patched, so detected servers are listed under their plain
    // titles, without the "Already Patched" note.
    std::optional<PxPatchFixtureRef> findIPAddrInFixtureList(std::uint32_t, const std::optional<std::string>&) override {
        return std::nullopt;
    }
    std::optional<int> dualPartnerUniverse(const std::string&) override { return std::nullopt; }
    void addFixtureFromDialog(const std::string& name, const PlDictionary& location,
                              const std::optional<std::string>& maxLayers, const std::optional<int>& outputs,
                              int subProfile, const std::string& profileStr,
                              const std::optional<std::string>& primary) override {
        // The call is recorded, and the fixture then counts as patched: its name is taken and it
        // appears among the roots. Without this the dialog would propose the same name again after
        // an add. Only name, profile and location are filled in; the other fields keep their
        // defaults.
        adds.push_back({name, location, maxLayers, outputs, subProfile, profileStr, primary});
        names.insert(name);
        PxPatchFixtureRef added;
        added.name = name;
        added.patchedProfile = subProfile;
        added.location = location;
        roots.push_back(added);
    }
    void showManual() override { ++manuals; }

    std::set<std::string> names;
    std::vector<PxPatchFixtureRef> roots;
    std::set<std::string> withBackups;
    std::vector<AddCall> adds;
    int manuals = 0;
};

// Nothing local runs and nothing is installed: no launch item.
class NoSystem : public PxPatchLauncher::System {
public:
    std::vector<PxPatchLauncher::Process> processes() override { return {}; }
    bool exists(const std::string&) override { return false; }
    bool runnable(const std::string&, std::string*) override { return false; }
    bool start(const std::vector<std::string>&) override { return false; }
    void reveal(const std::string&) override {}
    bool signal(pid_t, int) override { return false; }
    void pauseMillis(int) override {}
    uid_t userID() override { return 1000; }
    bool mail(const std::string&, const std::string&, const std::string&, const std::string&) override { return false; }
};

// A patched server as the host describes it. Its number form of the address is made from the same
// text as the Location's, so the two agree. Universe 3 and DMX address 1 are fixed, and tests that
// change the universe count on the 3.
PxPatchFixtureRef Server(const std::string& name, const std::string& ip, int profile = 16, int layers = 4,
                         int outputs = 2, std::optional<std::string> primary = std::nullopt) {
    PxPatchFixtureRef r;
    r.name = name;
    r.fixId = 9185;
    r.ipAddr = VNSStringUtilCategory::ipAddress(PlString(ip));
    r.primaryServerName = primary;
    r.patchedProfile = profile;
    r.numLayers = layers;
    r.numOutputs = outputs;
    r.namePrefix = name;
    r.location = PlDictionary::dictionaryWith({{"IP_addr", PlString(ip)},
                                               {"Protocol", PlString("ArtNet")},
                                               {"Universe", platform::PlNumber::numberWithInt(3)},
                                               {"DmxAddressOneBased", platform::PlNumber::numberWithInt(1)}});
    return r;
}

// Runs a real dialog and a real status controller over fake hosts. Tests work the dialog's
// controls and then look at three outlets: the host's add calls, the notifications posted, and the
// packets handed to the status host.
class PatchDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::Alerts().clear();
        status_ = std::make_unique<PxO_Control_Status>(statusHost_, false);
        dialog_ = std::make_unique<PxPatch>(host_);
        dialog_->setStatusController(status_.get());
        dialog_->setLauncher(std::make_unique<PxPatchLauncher>(system_, PxPatchLauncher::Settings{}));
        // Changes to an existing fixture leave the dialog as notifications and not as host calls.
        // The observer keeps the contents of each one, so a test can also check that none was
        // posted.
        token_ = platform::PlNotificationCenter::defaultCenter().addObserverForName(
            kConsoleNotification, platform::PlObject(),
            [this](const platform::PlNotification& n) { posted_.push_back(n.userInfo()); });
    }
    void TearDown() override {
        // The observer goes first because it writes into this fixture. The dialog goes before the
        // status controller it was given, and before the alert check, so an alert raised while it
        // closes is counted too.
        platform::PlNotificationCenter::defaultCenter().removeObserver(token_);
        dialog_.reset();
        // An alert that no test prepared for fails here even when the test's own checks passed.
        // This is why tests queue an answer before the step that raises one.
        EXPECT_TRUE(uitest::Alerts().unexpected().empty());
    }
    // Qt emits activated only when a user picks an item, not when the index is set by code.
    // Emitting it by hand runs the dialog's handler, also when the same item is chosen again.
    void Choose(QComboBox* popUp, int index) {
        popUp->setCurrentIndex(index);
        Q_EMIT popUp->activated(index);
    }
    // The title has to match exactly. One that is not listed gives -1, which leaves the pop-up
    // with no selection.
    void ChooseTitle(QComboBox* popUp, const QString& title) { Choose(popUp, popUp->findText(title)); }
    // Real key presses make the field report an edit by the user, which setText does not do. The
    // field is cleared first because the typed text would otherwise be added to the old.
    void Type(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
    }
    // Looks the kind up by the tag stored with the item, so the order of the pop-up does not
    // matter.
    void ChooseKind(int tag) {
        Choose(dialog_->profilesPopUp, dialog_->profilesPopUp->findData(tag));
    }
    // Makes the status controller know a server that runs and has already reported, so the dialog
    // can read it at once without polling. The returned object belongs to the status controller.
    PexaObject* Detected(const std::string& name, std::uint32_t address, pxostat::GeneralStatus status) {
        status.bytes[37] = 2; // two output masters
        PexaObject* p = status_->addPexaForName(PlString(name));
        p->setAddress(address);
        // The address has to be set before this call, which brings the controller's view of
        // addresses up to date with it.
        status_->updateAddresses();
        p->setIsRunning(true);
        p->setGeneralStatus(status);
        // A time other than zero marks the status as received.
        p->setGeneralStatusArrived(1000.0);
        // The protocol comes from the server's preferences and not from its status. The value "0"
        // is shown as ArtNet in the dialog.
        p->setPrefsDict(PlDictionary::mutableDictionaryWith(
            {{"DMX_Protocol", PlDictionary::mutableDictionaryWith({{"_value", PlString("0")}})}}));
        return p;
    }

    // The preferences written to servers, as "name=value".
    std::vector<std::string> SetPrefs() const {
        std::vector<std::string> out;
        for (const auto& sent : statusHost_.sent) {
            // The other messages to servers are skipped. The name begins at byte 16, so a shorter
            // packet holds none.
            if (sent.operation() != pxostat::kSetPref || sent.bytes.size() < 17) continue;
            // Name and value follow each other as zero-terminated texts. "DMX Universe" has 12
            // characters, so it fills bytes 16 to 27, its zero is byte 28 and the value begins at
            // 17 + 12 = 29.
            std::string name(reinterpret_cast<const char*>(&sent.bytes[16]));
            std::string value(reinterpret_cast<const char*>(&sent.bytes[17 + name.size()]));
            out.push_back(name + "=" + value);
        }
        return out;
    }

    // Members are destroyed in reverse order, so the hosts and the system declared here outlive
    // the status controller and the dialog, which are built on references to them.
    FakeHost host_;
    statustest::FakeStatusHost statusHost_;
    NoSystem system_;
    std::unique_ptr<PxO_Control_Status> status_;
    std::unique_ptr<PxPatch> dialog_;
    platform::PlObserverToken token_;
    std::vector<PlDictionary> posted_;
};

} // namespace

// The first default name, Aurora, is already taken, so the next one, Beacon, is proposed.
TEST_F(PatchDialogTest, OpeningToAddProposesADefaultNameAndTheServerKind) {
    host_.names = {"Aurora"};
    dialog_->showAddFixtureWindow();
    // Opening again must not fill the pop-ups a second time; the exact item counts below would
    // show it.
    dialog_->showAddFixtureWindow();
    EXPECT_EQ(dialog_->windowTitle().toStdString(), "Add Fixture");
    ASSERT_EQ(dialog_->profilesPopUp->count(), 5);
    EXPECT_EQ(dialog_->profilesPopUp->currentText().toStdString(), ".Pexa with Layers");
    EXPECT_EQ(dialog_->fixtureNameField->text().toStdString(), "Beacon");
    EXPECT_EQ(dialog_->fixIPField->text().toStdString(), "127.0.0.1");
    EXPECT_EQ(dialog_->fixUnivLabel->text().toStdString(), "ArtNet Universe");
    EXPECT_TRUE(dialog_->patchPexaView->isVisible());
    EXPECT_FALSE(dialog_->patchSerialDeviceView->isVisible());
    EXPECT_EQ(PxPatch::titleOf(dialog_->toAddOrUpdateButton), "Add & Save");
    // One item that stands for no choice comes before the numbers: 24 layer counts make 25 items,
    // and 32 output counts make 33.
    EXPECT_EQ(dialog_->maxLayersPopUp->count(), 25);
    EXPECT_EQ(dialog_->numOutputsPopUp->count(), 33);
}

// Follows one server from the typed fields to the host's add call, then uses the same open dialog
// for the next add and for the ways in which nothing may be added.
TEST_F(PatchDialogTest, AddAndSaveAddsAServerWithItsLocationAndProposesTheNextName) {
    dialog_->showAddFixtureWindow();
    Type(dialog_->fixIPField, "10.0.0.5");
    Type(dialog_->fixUnivField, "7");
    Type(dialog_->fixDmxAddrField, "101");
    Choose(dialog_->subProfilesPopUp, 16);
    ChooseTitle(dialog_->maxLayersPopUp, "3");
    ChooseTitle(dialog_->numOutputsPopUp, "2");
    // The button's look is also kept as a property, so the test can check it without reading
    // pixels.
    EXPECT_TRUE(dialog_->toAddOrUpdateButton->property("greenTitle").toBool());
    QTest::mouseClick(dialog_->toAddOrUpdateButton, Qt::LeftButton);
    ASSERT_EQ(host_.adds.size(), 1u);
    const AddCall& a = host_.adds[0];
    EXPECT_EQ(a.name, "Aurora");
    EXPECT_EQ(a.location.stringForKey("IP_addr").str(), "10.0.0.5");
    // The typed texts arrive as numbers in the Location. The layer count is passed on as text and
    // the output count as a number.
    EXPECT_EQ(a.location.intForKey("Universe"), 7);
    EXPECT_EQ(a.location.intForKey("DmxAddressOneBased"), 101);
    EXPECT_EQ(a.location.stringForKey("Protocol").str(), "ArtNet");
    EXPECT_EQ(a.maxLayers.value_or(""), "3");
    EXPECT_EQ(a.outputs.value_or(0), 2);
    EXPECT_EQ(a.subProfile, 16);
    EXPECT_EQ(a.profileStr, ".Pexa with Layers");
    EXPECT_FALSE(a.primary);
    EXPECT_EQ(dialog_->fixtureNameField->text().toStdString(), "Beacon");
    // The next server is offered a universe of its own, not the one just taken.
    EXPECT_EQ(dialog_->fixUnivField->text().toStdString(), "8");
    // A new fixture goes to the host only. The reconfigure notification is kept for changes to one
    // that exists.
    EXPECT_TRUE(posted_.empty());

    // Return in a field is the add/save button.
    QTest::keyClick(dialog_->fixUnivField, Qt::Key_Return);
    // The second server is added with nothing retyped: the name comes from the proposal, and the
    // page is still complete enough to add from.
    ASSERT_EQ(host_.adds.size(), 2u);
    EXPECT_EQ(host_.adds[1].name, "Beacon");

    // Without a name nothing is added.
    dialog_->fixtureNameField->clear();
    QTest::mouseClick(dialog_->toAddOrUpdateButton, Qt::LeftButton);
    EXPECT_EQ(host_.adds.size(), 2u);
    // Nor while the button is disabled (no layer count).
    dialog_->fixtureNameField->setText("Comet");
    // The first profile item and the first layer item are not real choices, so the page is
    // incomplete and the button goes off.
    ChooseTitle(dialog_->subProfilesPopUp, dialog_->subProfilesPopUp->itemText(0));
    Choose(dialog_->maxLayersPopUp, 0);
    ASSERT_FALSE(dialog_->toAddOrUpdateButton->isEnabled());
    // Return runs the button's action from the keyboard. It has to respect the disabled state, or
    // an incomplete server could be added this way.
    QTest::keyClick(dialog_->fixUnivField, Qt::Key_Return);
    EXPECT_EQ(host_.adds.size(), 2u);

    // Escape in a field is Cancel: the dialog goes and adds nothing.
    ASSERT_TRUE(dialog_->isVisible());
    QTest::keyClick(dialog_->fixUnivField, Qt::Key_Escape);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(host_.adds.size(), 2u);
}

// One open dialog goes through the remaining kinds. The expected number of adds grows by one for
// each kind, so an add that should have been refused shows up in the next count as well.
TEST_F(PatchDialogTest, TheOtherKindsAddTheirLocations) {
    dialog_->showAddFixtureWindow();
    ChooseKind(kPatchKindSerialDevice);
    EXPECT_TRUE(dialog_->patchSerialDeviceView->isVisible());
    Type(dialog_->serialDeviceIPField, "10.0.0.9");
    // The box can be edited, so the text is set directly and the signal is sent by hand. The port
    // is taken from the digits in the text, "4352", and that choice also switches the protocol to
    // TCP.
    dialog_->serialDevicePortComboBox->setEditText("PJLink TCP (4352)");
    Q_EMIT dialog_->serialDevicePortComboBox->activated(0);
    EXPECT_EQ(dialog_->serialDeviceProtocol->currentIndex(), 1);
    QTest::mouseClick(dialog_->toAddOrUpdateButton, Qt::LeftButton);
    ASSERT_EQ(host_.adds.size(), 1u);
    EXPECT_EQ(host_.adds[0].profileStr, "Serial Device");
    EXPECT_EQ(host_.adds[0].location.stringForKey("Protocol").str(), "SerialOverEthernet TCP");
    EXPECT_EQ(host_.adds[0].location.stringForKey("IP_port").str(), "4352");

    // A port without digits focuses the port box; TCP to a broadcast address the address field.
    dialog_->serialDevicePortComboBox->setEditText("none");
    QTest::mouseClick(dialog_->toAddOrUpdateButton, Qt::LeftButton);
    dialog_->serialDevicePortComboBox->setEditText("23");
    Type(dialog_->serialDeviceIPField, "10.0.0.255");
    QTest::mouseClick(dialog_->toAddOrUpdateButton, Qt::LeftButton);
    // One check covers both refused clicks, the port without digits and the broadcast address: the
    // count is still 1 from the first add.
    EXPECT_EQ(host_.adds.size(), 1u);

    ChooseKind(kPatchKindRemoteController);
    EXPECT_TRUE(dialog_->patchDmxFixtureView->isVisible());
    Type(dialog_->dmxFixtureIPField, "10.0.0.20");
    Type(dialog_->dmxFixtureUnivField, "2");
    Type(dialog_->dmxFixtureAddrField, "9");
    QTest::mouseClick(dialog_->toAddOrUpdateButton, Qt::LeftButton);
    ASSERT_EQ(host_.adds.size(), 2u);
    EXPECT_EQ(host_.adds[1].profileStr, "Pexa Helmar");
    EXPECT_EQ(host_.adds[1].location.intForKey("DmxAddressOneBased"), 9);

    ChooseKind(kPatchKindShowControl);
    // The kind has a fixed name that cannot be edited. The field shows "Control", but the fixture
    // is added as "Show Controller", so the field's text is not what the host receives.
    EXPECT_EQ(dialog_->fixtureNameField->text().toStdString(), "Control");
    EXPECT_FALSE(dialog_->fixtureNameField->isEnabled());
    QTest::mouseClick(dialog_->toAddOrUpdateButton, Qt::LeftButton);
    ASSERT_EQ(host_.adds.size(), 3u);
    EXPECT_EQ(host_.adds[2].name, "Show Controller");
    EXPECT_EQ(host_.adds[2].location.stringForKey("Protocol").str(), "ShowControl");

    // The answer has to be queued before the choice, because the alert is raised and answered
    // while the choice is being handled.
    uitest::Alerts().answer("OK");
    Choose(dialog_->profilesPopUp, 0);
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    EXPECT_EQ(uitest::Alerts().shown()[0].title, "No Profile");
    EXPECT_FALSE(dialog_->toAddOrUpdateButton->isEnabled());
}

TEST_F(PatchDialogTest, ServerPageRules) {
    dialog_->showAddFixtureWindow();
    // The pass-through inputs exclude each other.
    QTest::mouseClick(dialog_->enablePassthroughSACN, Qt::LeftButton);
    // The second click has to clear the first box as well as set its own. The click back on sACN
    // further down checks the same rule in the other direction.
    QTest::mouseClick(dialog_->enablePassthroughArtnet, Qt::LeftButton);
    EXPECT_TRUE(dialog_->enablePassthroughArtnet->isChecked());
    EXPECT_FALSE(dialog_->enablePassthroughSACN->isChecked());
    EXPECT_TRUE(dialog_->passthroughArtnetUniv->isEnabled());
    QTest::mouseClick(dialog_->enablePassthroughSACN, Qt::LeftButton);
    EXPECT_FALSE(dialog_->enablePassthroughArtnet->isChecked());

    // Outputs apply from profile 16 on.
    Choose(dialog_->subProfilesPopUp, 3);
    // Profile 3 lies below the limit. The pop-up is switched off, goes back to its first item and
    // renames that item, so no earlier output count remains chosen.
    EXPECT_FALSE(dialog_->numOutputsPopUp->isEnabled());
    EXPECT_EQ(dialog_->numOutputsPopUp->itemText(0).toStdString(), "Not Applicable");
    EXPECT_EQ(dialog_->numOutputsPopUp->currentIndex(), 0);
    Choose(dialog_->subProfilesPopUp, 16);
    EXPECT_TRUE(dialog_->numOutputsPopUp->isEnabled());
    EXPECT_EQ(dialog_->numOutputsPopUp->itemText(0).toStdString(), "Choose...");

    // Layer items above the profile's limit are disabled.
    const int limit = PexaObject::profileLayerLimitHelmar(16, "");
    // The limit is taken from the same function for profile 16, so the test holds if that number
    // changes. Item 0 is left out because it stands for no layer count.
    auto* model = qobject_cast<QStandardItemModel*>(dialog_->maxLayersPopUp->model());
    ASSERT_TRUE(model);
    for (int i = 1; i <= 24; ++i) EXPECT_EQ(model->item(i)->isEnabled(), i <= limit) << i;

    // The protocol pop-up retitles the universe and channel labels.
    ChooseTitle(dialog_->fixProtocolPopUp, "sACN");
    EXPECT_EQ(dialog_->fixUnivLabel->text().toStdString(), "sACN Universe");
    EXPECT_EQ(dialog_->fixDmxAddrLabel->text().toStdString(), "sACN Channel");
}

// A backup takes its profile, layers and outputs from its main server, and the dialog holds it to
// them.
TEST_F(PatchDialogTest, BackupChoicesAndForcedSettings) {
    // Main can be chosen as the main server. Other is itself a backup of Main, which rules it out.
    host_.roots = {Server("Main", "10.0.0.1", 17, 6, 3), Server("Other", "10.0.0.2", 16, 4, 2, std::string("Main")),
                   Server("Same", "10.0.0.7")};
    host_.roots.push_back(Server("Proj", "10.0.0.3"));
    // Another fixture type, so Proj is no server that could be backed up and must not be offered.
    host_.roots.back().fixId = 43;
    dialog_->showAddFixtureWindow();
    Type(dialog_->fixIPField, "10.0.0.7");
    QTest::mouseClick(dialog_->designateThisServerAsBackup, Qt::LeftButton);
    auto* model = qobject_cast<QStandardItemModel*>(dialog_->backupServerChoices->model());
    ASSERT_TRUE(model);
    // Item 0 is not a server, so a real choice is found at 1 or later.
    EXPECT_GE(dialog_->backupServerChoices->findText("Main"), 1);
    EXPECT_EQ(dialog_->backupServerChoices->findText("Other"), -1);
    EXPECT_EQ(dialog_->backupServerChoices->findText("Proj"), -1);
    ChooseTitle(dialog_->backupServerChoices, "Main");
    // Choosing Main copies its settings, 17, 6 and 3. They differ from the defaults of Server(),
    // so they can only have come from Main.
    EXPECT_EQ(dialog_->subProfilesPopUp->currentIndex(), 17);
    EXPECT_EQ(dialog_->maxLayersPopUp->currentText().toStdString(), "6");
    EXPECT_EQ(dialog_->numOutputsPopUp->currentText().toStdString(), "3");
    uitest::Alerts().answer("OK");
    // A backup may not differ from its main server. The new profile is answered with an alert, and
    // the pop-up goes back to 17.
    Choose(dialog_->subProfilesPopUp, 16);
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    EXPECT_EQ(uitest::Alerts().shown()[0].title, "Backup Server");
    EXPECT_EQ(dialog_->subProfilesPopUp->currentIndex(), 17);
    QTest::mouseClick(dialog_->toAddOrUpdateButton, Qt::LeftButton);
    ASSERT_EQ(host_.adds.size(), 1u);
    EXPECT_EQ(host_.adds[0].primary.value_or(""), "Main");
}

// In change mode the dialog compares its fields with the values it was opened with, and highlights
// Save only when one of them really differs.
TEST_F(PatchDialogTest, SaveHighlightsOnlyRealChangesAndPostsTheReconfigureRequest) {
    host_.roots = {Server("Main", "10.0.0.1", 9, 4, 0)};
    const PxPatchFixtureRef main = host_.roots[0];
    // After the location come the present layer count, output count and profile; the empty last
    // argument says that the server is no backup.
    dialog_->showUpdateWindow(main, main.location, 4, 0, 9, std::nullopt);
    EXPECT_EQ(dialog_->windowTitle().toStdString(), "Change Configuration for Pexa 'Main'");
    // The keys go to the name field, from which Tab reaches the others.
    EXPECT_EQ(dialog_->focusWidget(), dialog_->fixtureNameField);
    EXPECT_FALSE(dialog_->profilesPopUp->isEnabled());
    EXPECT_EQ(dialog_->subProfilesPopUp->currentIndex(), 9); // shown though the window hides it
    EXPECT_EQ(PxPatch::titleOf(dialog_->toAddOrUpdateButton), "Save");
    EXPECT_FALSE(dialog_->toAddOrUpdateButton->property("highlighted").toBool());
    // The universe is compared as a number here, so "003" is still the 3 from the Location and
    // nothing has changed.
    Type(dialog_->fixUnivField, "003");
    EXPECT_FALSE(dialog_->toAddOrUpdateButton->property("highlighted").toBool());
    Type(dialog_->fixUnivField, "4");
    EXPECT_TRUE(dialog_->toAddOrUpdateButton->property("highlighted").toBool());
    EXPECT_TRUE(dialog_->toAddOrUpdateButton->property("greenTitle").toBool());

    QTest::mouseClick(dialog_->toAddOrUpdateButton, Qt::LeftButton);
    ASSERT_EQ(posted_.size(), 1u);
    const PlDictionary& n = posted_[0];
    EXPECT_EQ(n.intForKey("NotificationType"), 2);
    EXPECT_EQ(n.stringForKey("FixtureName").str(), "Main");
    EXPECT_EQ(n.dictionaryForKey("Location").intForKey("Universe"), 4);
    EXPECT_EQ(n.intForKey("NewLayerCount"), 4);
    // The dialog was opened with 0 outputs, yet the request carries 1. The child count follows
    // from it: 4 layers and 1 output make 5.
    EXPECT_EQ(n.intForKey("NewOutputCount"), 1);
    EXPECT_EQ(n.intForKey("NewChildCount"), 5);
    EXPECT_EQ(n.intForKey("PexaProfileType"), 9);
    // The optional keys are left out, not sent empty, when the name is unchanged and the server is
    // no backup.
    EXPECT_FALSE(n.containsKey("NewFixtureName"));
    EXPECT_FALSE(n.containsKey("primaryServerName"));
    EXPECT_TRUE(host_.adds.empty());

    // On a rename the request still finds the fixture by its old name under FixtureName and
    // carries the new one beside it.
    Type(dialog_->fixtureNameField, "Stage");
    QTest::mouseClick(dialog_->toAddOrUpdateButton, Qt::LeftButton);
    ASSERT_EQ(posted_.size(), 2u);
    EXPECT_EQ(posted_[1].stringForKey("NewFixtureName").str(), "Stage");
    EXPECT_EQ(posted_[1].stringForKey("FixtureName").str(), "Main");
}

// Backups do not form chains: a server that others back up cannot be made a backup itself, so the
// dialog does not offer the check box for it.
TEST_F(PatchDialogTest, AServerWithBackupsCannotBecomeOne) {
    host_.roots = {Server("Main", "10.0.0.1")};
    host_.withBackups = {"Main"};
    dialog_->showUpdateWindow(host_.roots[0], host_.roots[0].location, 4, 2, 16, std::nullopt);
    EXPECT_FALSE(dialog_->designateThisServerAsBackup->isVisible());
}

// Follows a detected server through its whole use: its values are copied into the patch, a
// difference is marked, declined, then sent, and finally undone by copying again.
TEST_F(PatchDialogTest, ChoosingADetectedServerCopiesItsValuesAndMarksDifferences) {
    // The server reports 5 layers, profile 16 and universe 3, and Detected() adds two outputs and
    // ArtNet. The checks below expect these values.
    Detected("Alpha", 0x0A000005, statustest::Status(4, 2, 5, 16, 3));
    dialog_->showAddFixtureWindow();
    const int at = dialog_->detectedPexas->findText("Alpha, IP Address 10.0.0.5");
    ASSERT_GE(at, 1);
    Choose(dialog_->detectedPexas, at);
    EXPECT_EQ(dialog_->fixIPField->text().toStdString(), "10.0.0.5");
    EXPECT_EQ(dialog_->fixUnivField->text().toStdString(), "3");
    EXPECT_EQ(dialog_->subProfilesPopUp->currentIndex(), 16);
    EXPECT_EQ(dialog_->detectLayers->text().toStdString(), "5");
    EXPECT_TRUE(dialog_->detectedItemBox->isVisible());
    EXPECT_EQ(dialog_->detectProtocol->text().toStdString(), "ArtNet");
    // After the copy the patch and the server agree, so there is nothing to send. If this fails,
    // the message prints each mark and shows which value still differs.
    EXPECT_FALSE(dialog_->toSendToPexa->isEnabled())
        << dialog_->detectProtocol->property("mark").toInt() << dialog_->detectUniv->property("mark").toInt()
        << dialog_->detectDmxAddr->property("mark").toInt() << dialog_->detectLayers->property("mark").toInt()
        << dialog_->detectOutputs->property("mark").toInt() << dialog_->detectPexaSubProfile->property("mark").toInt()
        << " layers " << dialog_->maxLayersPopUp->currentText().toStdString() << " outputs "
        << dialog_->numOutputsPopUp->currentText().toStdString();

    Type(dialog_->fixUnivField, "9");
    EXPECT_TRUE(dialog_->toSendToPexa->isEnabled());
    EXPECT_EQ(dialog_->detectUniv->property("mark").toInt(), static_cast<int>(pxpatch::Mark::Green));
    // Moving the server to another universe is asked first; declined, nothing is sent.
    uitest::Alerts().answer("Cancel");
    QTest::mouseClick(dialog_->toSendToPexa, Qt::LeftButton);
    EXPECT_TRUE(SetPrefs().empty());
    uitest::Alerts().answer("OK");
    QTest::mouseClick(dialog_->toSendToPexa, Qt::LeftButton);
    // Both alerts are counted, the declined one and the confirmed one. Only the second led to a
    // write, and the universe is the only preference in it.
    ASSERT_EQ(uitest::Alerts().shown().size(), 2u);
    EXPECT_EQ(uitest::Alerts().shown()[1].text, "Confirm change DMX Universe to 9");
    EXPECT_EQ(SetPrefs(), (std::vector<std::string>{"DMX Universe=9"}));

    // A differing DMX address: the send button does nothing.
    Type(dialog_->fixDmxAddrField, "2");
    Type(dialog_->fixUnivField, "8");
    // The universe differs too, 8 against 3, so there would be something to send. The address
    // difference holds it back, and the count stays at 1 from before.
    QTest::mouseClick(dialog_->toSendToPexa, Qt::LeftButton);
    EXPECT_EQ(SetPrefs().size(), 1u);

    // The update button copies the server's values back.
    QTest::mouseClick(dialog_->toUpdateWithDetectedValues, Qt::LeftButton);
    EXPECT_EQ(dialog_->fixUnivField->text().toStdString(), "3");
    EXPECT_EQ(dialog_->fixDmxAddrField->text().toStdString(), "1");
}

TEST_F(PatchDialogTest, OnlyALinkLocalServerIsRefusedAsSelfAssigned) {
    Detected("Ordinary", 0xA9010203, statustest::Status(4, 2, 5, 16, 3));  // 169.1.2.3
    Detected("LinkLocal", 0xA9FE0102, statustest::Status(4, 2, 5, 16, 3)); // 169.254.1.2
    dialog_->showAddFixtureWindow();
    ChooseTitle(dialog_->detectedPexas, "Ordinary, IP Address 169.1.2.3");
    EXPECT_EQ(dialog_->fixIPField->text().toStdString(), "169.1.2.3");
    EXPECT_TRUE(uitest::Alerts().shown().empty());

    uitest::Alerts().answer("Cancel");
    ChooseTitle(dialog_->detectedPexas, "LinkLocal, IP Address 169.254.1.2");
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    EXPECT_EQ(uitest::Alerts().shown()[0].title, "IP Address warning");
    // The field still holds the address of the server chosen before, so the refusal left the patch
    // as it was.
    EXPECT_EQ(dialog_->fixIPField->text().toStdString(), "169.1.2.3") << "a self-assigned address is not taken";
}

// The server is known by name and address but has never sent a status, so choosing it has nothing
// to copy.
TEST_F(PatchDialogTest, ASilentServerIsPolledAgainOnOneTimerThenExplained) {
    PexaObject* p = status_->addPexaForName(PlString("Quiet"));
    p->setAddress(0x0A000006);
    status_->updateAddresses();
    // Switched off on purpose, so that the check after the choice shows that choosing the server
    // made it active again.
    p->setActive(false);
    dialog_->showAddFixtureWindow();
    Choose(dialog_->detectedPexas, dialog_->detectedPexas->findText("Quiet, IP Address 10.0.0.6"));
    EXPECT_TRUE(p->active());
    EXPECT_TRUE(dialog_->pollPending());
    // Runs the waiting poll at once, so the test does not depend on the timer. The server is still
    // silent, and the box then has to show a title that explains it.
    dialog_->runPendingPoll();
    QLabel* title = dialog_->detectedItemBox->findChild<QLabel*>("detectedBoxTitle");
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->text().isEmpty());
    EXPECT_TRUE(dialog_->detectedItemBox->isVisible());
}

// A profile change makes the server reconfigure itself. The dialog notes the time, says that it is
// waiting and polls until the server reports again.
TEST_F(PatchDialogTest, ReconfigurationAsksAndWaits) {
    PexaObject* p = Detected("Alpha", 0x0A000005, statustest::Status(4, 2, 4, 16, 3));
    dialog_->showAddFixtureWindow();
    Choose(dialog_->detectedPexas, dialog_->detectedPexas->findText("Alpha, IP Address 10.0.0.5"));
    // Only the patch changes, from the copied profile 16 to 17. The server still reports 16, and
    // this difference is what gets sent.
    Choose(dialog_->subProfilesPopUp, 17);
    uitest::Alerts().answer("OK");
    QTest::mouseClick(dialog_->toSendToPexa, Qt::LeftButton);
    ASSERT_FALSE(uitest::Alerts().shown().empty());
    // Only the first question is checked, because the profile comes first in the order and further
    // questions may follow it.
    EXPECT_EQ(uitest::Alerts().shown()[0].title, "Confirm");
    EXPECT_NE(uitest::Alerts().shown()[0].text.find("Confirm change DMX Profile to"), std::string::npos);
    EXPECT_NE(dialog_->timeOfReconfig(), 0);
    EXPECT_EQ(dialog_->toWaitingText->text().toStdString(), "Waiting for Reconfiguration");
    EXPECT_TRUE(dialog_->pollPending());
    (void)p;
}

// A peer held back by the network filter is listed with an explanation. "Allow" must let in that
// one address and leave the rest of the filter alone.
TEST_F(PatchDialogTest, AllowingAFilteredPeerAddsOnlyItsAddress) {
    PexaEths::instance();
    PexaEthRef eth = PexaEths::loopback();
    ASSERT_TRUE(eth);
    const std::string bsd = eth->entry()->bsdName;
    // Reads 127.10.11.12. The status controller holds the peer in its quarantine list, from which
    // the dialog takes its title.
    const std::uint32_t peer = 0x7F0A0B0C; // inside loopback's subnet: the DHCP explanation
    statusHost_.quarantine.setObject(
        PlDictionary::dictionaryWith({{"ipAddr", platform::PlNumber::numberWithInteger(peer)},
                                      {"bsdName", PlString(bsd)},
                                      {"name", PlString("Far")}}),
        "Far");
    eth->entry()->mAllowedRange = PexaRange{};
    eth->entry()->mAllowedRange.Add(0x7F000002);
    eth->entry()->mHasGateway = 1;
    dialog_->showAddFixtureWindow();
    const int at = dialog_->detectedPexas->findText("DHCP net: Far, IP Address 127.10.11.12");
    ASSERT_GE(at, 1);
    uitest::Alerts().answer("Allow");
    Choose(dialog_->detectedPexas, at);
    ASSERT_FALSE(uitest::Alerts().shown().empty());
    EXPECT_EQ(uitest::Alerts().shown()[0].title.rfind("This Pexa is on a network using Dynamic Addressing", 0), 0u);
    EXPECT_TRUE(eth->entry()->mAllowedRange.Contains(peer));
    EXPECT_TRUE(eth->entry()->mAllowedRange.Contains(0x7F000002));
    // Nothing between the two addresses is let in.
    EXPECT_FALSE(eth->entry()->mAllowedRange.Contains(0x7F050000));
    EXPECT_EQ(dialog_->detectedPexas->currentText().toStdString(), "DHCP net: Far, IP Address 127.10.11.12");
    // The interface entry is shared by the whole process, so its range and gateway flag are put
    // back for the tests that follow.
    eth->entry()->mAllowedRange = PexaRange{};
    eth->entry()->mHasGateway = 0;
}

// Saves a picture of each page for a person to look at. The automatic checks cover only the width
// and the background colour.
TEST_F(PatchDialogTest, OnePicturePerKind) {
    Detected("Alpha", 0x0A000005, statustest::Status(4, 2, 5, 16, 3));
    dialog_->showAddFixtureWindow();
    // A detected server is chosen first, so the picture of the server page shows the detected
    // values as well.
    Choose(dialog_->detectedPexas, dialog_->detectedPexas->findText("Alpha, IP Address 10.0.0.5"));
    const std::pair<int, const char*> kinds[] = {{kPatchKindServer, "patch_dialog_server"},
                                                 {kPatchKindSerialDevice, "patch_dialog_serial_device"},
                                                 {kPatchKindRemoteController, "patch_dialog_remote_controller"},
                                                 {kPatchKindShowControl, "patch_dialog_show_controller"}};
    for (const auto& [kind, name] : kinds) {
        ChooseKind(kind);
        const QImage picture = uitest::GrabAndSave(*dialog_, name);
        EXPECT_EQ(picture.width(), dialog_->width()) << name;
        // The window's own background, not the platform's default.
        const QColor bg = uitest::PixelAt(picture, 2, picture.height() - 2);
        // The pixel lies two in from the lower left corner, where the bare window shows. A small
        // tolerance allows for rounding in the colours.
        EXPECT_TRUE(uitest::ColorsNear(bg, dialog_->palette().color(QPalette::Window), 3)) << name;
    }
}
