// The Remote window: its commands reach a media-server stand-in through the
// status controller, are offered only when they can be done, and the sharing
// links carry an escaped login kept in the keyring; the live-input editor.

#include "CitpTestSupport.h"
#include "PexaStandIn.h"
#include "StatusTestSupport.h"

#include "platform/foundation/PlUserDefaults.h"
#include "platform/keychain/PlKeychain.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "servers/citp/CitpClient.h"
#include "servers/prefs/PexaCameraSetupView.h"
#include "servers/prefs/PxPrefsLayout.h"
#include "servers/prefs/PxRemoteControlList.h"
#include "servers/remote/PexaRemote.h"
#include "servers/remote/PexaSharing.h"
#include "servers/status/PxO_Control_Status.h"
#include "ui/kit/UiTestKit.h"
#include "ui/windows/DkThemePexaWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QUrl>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace citptest;
using platform::PlDictionary;
using platform::PlString;

namespace {

class MemoryKeychain final : public platform::PlKeychain {
public:
    bool store(const std::string& s, const std::string& a, const std::string& secret, std::string*) override {
        secrets[{s, a}] = secret;
        return true;
    }
    std::optional<std::string> find(const std::string& s, const std::string& a, std::string*) override {
        auto it = secrets.find({s, a});
        if (it == secrets.end()) return std::nullopt;
        return it->second;
    }
    bool remove(const std::string& s, const std::string& a, std::string*) override {
        secrets.erase({s, a});
        return true;
    }
    std::map<std::pair<std::string, std::string>, std::string> secrets;
};


class RemoteWindowTest : public ::testing::Test {
protected:
    RemoteWindowTest() : scoped_(clock_) {}
    void SetUp() override {
        const std::string why = EnterOwnNetwork();
        if (!why.empty()) GTEST_SKIP() << "needs a network namespace of its own: " << why;
        pxprefs::useLayout(false);
        platform::PlKeychain::setSharedForTesting(&keychain_);
        PexaSharing::setOpenerForTesting([this](const std::string& link, std::string*) {
            opened_.push_back(link);
            return true;
        });
        platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey(PexaSharing::kUserNameKey);
        client_ = std::make_unique<CitpClient>(citpHost_);
        host_ = std::make_unique<statustest::CitpClientStatusHost>(*client_);
        status_ = std::make_unique<PxO_Control_Status>(*host_, false);
        citpHost_.forward = status_.get();
        server_ = std::make_unique<standin::PexaStandIn>();
        ASSERT_TRUE(server_->ok());
        remote_ = std::make_unique<PexaRemote>(status_.get());
    }
    void TearDown() override {
        remote_.reset();
        citpHost_.forward = nullptr;
        status_.reset();
        host_.reset();
        client_.reset();
        PexaSharing::setOpenerForTesting({});
        platform::PlKeychain::setSharedForTesting(nullptr);
        platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey(PexaSharing::kUserNameKey);
    }
    void Tick() {
        clock_.Advance(std::chrono::nanoseconds(33'333'333));
        if (++ticks_ % 15 == 0) server_->Announce(state_);
        status_->timerProc();
        server_->Pump();
        platform::RunLoop::Main().RunFor(std::chrono::milliseconds(2), false);
        remote_->update();
    }
    PexaObject* Server() { return status_->pexaObjectForName("PexaStandIn"); }
    void Find() {
        server_->Announce(state_);
        ASSERT_TRUE(RunMainLoopUntil([&] { return Server() != nullptr; }));
        for (int i = 0; i < 16; ++i) Tick();
    }

    platform::ManualClock clock_;
    platform::ScopedClock scoped_;
    MemoryKeychain keychain_;
    std::vector<std::string> opened_;
    FakeCitpHost citpHost_;
    std::unique_ptr<CitpClient> client_;
    std::unique_ptr<statustest::CitpClientStatusHost> host_;
    std::unique_ptr<PxO_Control_Status> status_;
    std::unique_ptr<standin::PexaStandIn> server_;
    std::unique_ptr<PexaRemote> remote_;
    std::string state_ = "Running";
    int ticks_ = 0;
};

constexpr int kReloadMedia = 30;

TEST_F(RemoteWindowTest, CommandsAreOfferedByTheServersStateAndReachIt) {
    for (const PexaRemote::Command& c : PexaRemote::commands())
        if (c.tag != 0) {
            EXPECT_FALSE(remote_->validateCommand(c.tag)) << c.title << ": no server picked";
        }
    Find();
    ASSERT_NE(Server(), nullptr);
    remote_->selectPexa(Server());
    EXPECT_EQ(remote_->selectedPexa().str(), "PexaStandIn");
    EXPECT_TRUE(remote_->controls()->dictionary().isIdenticalTo(Server()->prefsDict()));

    // Running: remote commands yes, starting the server no; on this computer
    // (127.0.0.1) no sharing.
    EXPECT_TRUE(remote_->validateCommand(kReloadMedia));
    EXPECT_TRUE(remote_->validateCommand(PexaRemote::kShowCommand));
    EXPECT_FALSE(remote_->validateCommand(PexaRemote::kExecCommand));
    EXPECT_FALSE(remote_->validateCommand(PexaRemote::kFileSharing));
    EXPECT_FALSE(remote_->validateCommand(PexaRemote::kScreenSharing));

    // Chosen from the pop-up: sent, and the pop-up is back on its first item.
    QComboBox* popUp = remote_->commandsPopUp();
    const int reload = popUp->findData(kReloadMedia);
    ASSERT_GT(reload, 0);
    popUp->setCurrentIndex(reload);
    server_->clearRequests();
    EXPECT_TRUE(remote_->sendCommand(kReloadMedia, true));
    EXPECT_EQ(popUp->currentIndex(), 0);
    server_->Pump();
    ASSERT_EQ(server_->requests().size(), 1u);
    EXPECT_EQ(server_->requests()[0].operation, 30);
    EXPECT_TRUE(server_->controls.empty()) << "a command, not a press of an alignment control";
    EXPECT_TRUE(remote_->sendCommand(PexaRemote::kShowCommand));
    server_->Pump();
    ASSERT_FALSE(server_->requests().empty());
    EXPECT_EQ(server_->requests().back().daemonCode, pxostat::FourCC("SHOW"));
    std::string why;
    EXPECT_FALSE(remote_->sendCommand(PexaRemote::kExecCommand, false, &why)) << "not while it runs";
    EXPECT_FALSE(why.empty());

    // Present but not running: the other way round.
    state_ = "Idle";
    for (int i = 0; i < 32 && Server()->isRunning(); ++i) Tick();
    ASSERT_FALSE(Server()->isRunning());
    EXPECT_FALSE(remote_->validateCommand(kReloadMedia));
    EXPECT_TRUE(remote_->validateCommand(PexaRemote::kExecCommand));
    server_->clearRequests();
    EXPECT_TRUE(remote_->sendCommand(PexaRemote::kExecCommand));
    server_->Pump();
    ASSERT_FALSE(server_->requests().empty());
    EXPECT_EQ(server_->requests().back().daemonCode, pxostat::FourCC("EXEC"));

    remote_->showWindow();
    QApplication::processEvents();
    const QImage shot = uitest::GrabAndSave(*remote_->window(), "remote_window");
    EXPECT_GT(shot.width(), 600);
}

// Each server command goes out as the 14-byte form with its own operation
// and no flags, never as the alignment remote control (operation 21).
TEST_F(RemoteWindowTest, EachServerCommandGoesOutUnderItsOwnOperation) {
    Find();
    ASSERT_NE(Server(), nullptr);
    remote_->selectPexa(Server());
    QComboBox* popUp = remote_->commandsPopUp();
    const struct {
        const char* title;
        uint8_t operation;
    } table[] = {{"Reload Media", 30}, {"Restart Pexa App", 31}, {"Quit Pexa App", 32}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.title);
        const int item = popUp->findText(QString::fromUtf8(row.title));
        ASSERT_GT(item, 0);
        const int tag = popUp->itemData(item).toInt();
        ASSERT_TRUE(remote_->validateCommand(tag));
        server_->clearRequests();
        ASSERT_TRUE(remote_->sendCommand(tag, true));
        server_->Pump();
        ASSERT_EQ(server_->requests().size(), 1u);
        const standin::Request& got = server_->requests()[0];
        EXPECT_EQ(got.port, 6437);
        const standin::Bytes expected = {0, 14, 'P', 'x', 'O', 'S', 't', 'a', 't', 0, 0, row.operation, 0, 0};
        EXPECT_EQ(got.bytes, expected);
    }
    EXPECT_TRUE(server_->controls.empty());
}

TEST_F(RemoteWindowTest, SharingLinksCarryTheEscapedLoginFromTheKeyring) {
    Find();
    ASSERT_NE(Server(), nullptr);
    Server()->setAddress(0x0A000205); // 10.0.2.5, another machine
    remote_->selectPexa(Server());
    std::string why;
    EXPECT_FALSE(remote_->sendCommand(PexaRemote::kFileSharing, false, &why)) << "no login yet";
    EXPECT_NE(why.find("No sharing user name"), std::string::npos) << why;
    EXPECT_TRUE(opened_.empty());

    remote_->showSettingsPanel(true);
    remote_->sharingUserField()->setText("crew@stage:1");
    remote_->sharingPasswordField()->setText("p/w%#?&@x");
    ASSERT_TRUE(remote_->saveSharingLogin(&why)) << why;
    EXPECT_EQ(platform::PlUserDefaults::standardUserDefaults()->stringForKey(PexaSharing::kUserNameKey).str(),
              "crew@stage:1");
    const std::pair<std::string, std::string> slot{PexaSharing::kKeychainService, "crew@stage:1"};
    EXPECT_EQ(keychain_.secrets[slot], "p/w%#?&@x") << "the password is in the keyring";
    EXPECT_TRUE(platform::PlUserDefaults::standardUserDefaults()->objectForKey("PexaSharingPassword").isNil());

    ASSERT_TRUE(remote_->sendCommand(PexaRemote::kFileSharing));
    ASSERT_TRUE(remote_->sendCommand(PexaRemote::kScreenSharing));
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0], "afp://crew%40stage%3A1:p%2Fw%25%23%3F&%40x@10.0.2.5/");
    EXPECT_EQ(opened_[1], "vnc://crew%40stage%3A1:p%2Fw%25%23%3F&%40x@10.0.2.5");
    const QUrl back(QString::fromStdString(opened_[0]));
    EXPECT_EQ(back.host().toStdString(), "10.0.2.5") << "the login cannot move the host";
    EXPECT_EQ(back.userName().toStdString(), "crew@stage:1");
    EXPECT_EQ(back.password().toStdString(), "p/w%#?&@x");

    // A new user name takes the password's place in the keyring.
    remote_->sharingUserField()->setText("other");
    ASSERT_TRUE(remote_->saveSharingLogin(&why));
    EXPECT_EQ(keychain_.secrets.count(slot), 0u);
}

TEST(SharingKeyring, TheDesktopKeyringKeepsAndGivesBackASecret) {
    platform::PlSecretServiceKeychain keyring;
    std::string error;
    const std::string account = "helmar-test-" + std::to_string(getpid());
    if (!keyring.store("Helmar test", account, "s3cret", &error))
        GTEST_SKIP() << "no desktop keyring (Secret Service) runs here: " << error;
    const std::optional<std::string> back = keyring.find("Helmar test", account, &error);
    EXPECT_EQ(back.value_or(""), "s3cret");
    EXPECT_TRUE(keyring.remove("Helmar test", account, &error));
    EXPECT_FALSE(keyring.find("Helmar test", account, &error).has_value());
}

PlDictionary CameraSettings(std::initializer_list<std::pair<platform::PlTextRef, platform::PlObject>> entries) {
    return PlDictionary::mutableDictionaryWith(entries);
}

TEST(CameraSetupView, ShowsTheSettingsAndReportsOnlyChanges) {
    PexaCameraSetupView view;
    int reports = 0;
    view.setAction([&reports](PexaCameraSetupView&) { ++reports; });

    view.setDictionary(PlDictionary());
    EXPECT_EQ(view.sourceTypePopUp()->currentText(), "Disabled");
    EXPECT_TRUE(view.cardInputPopUp()->isHidden());
    EXPECT_TRUE(view.formatPopUp()->isHidden());
    EXPECT_TRUE(view.systemSourcePopUp()->isHidden());

    view.setDictionary(CameraSettings({{"SourceType", PlString("Blackmagic")},
                                       {"SourceID", platform::PlNumber::numberWithInt(9)},
                                       {"SourceFormat", PlString("Hp25")},
                                       {"Margins", CameraSettings({{"left", PlString("4")}})},
                                       {"SourceDescription", PlString("DLink 1: detected 'Hi50'")}}));
    EXPECT_FALSE(view.cardInputPopUp()->isHidden());
    EXPECT_EQ(view.cardInputPopUp()->currentIndex(), 0) << "an input of 9 selects the first";
    EXPECT_EQ(view.cardInputPopUp()->count(), 8);
    EXPECT_EQ(view.formatPopUp()->currentText(), QString::fromUtf8("\u26A01080p25")) << "the chosen one warns";
    const int detected = view.formatPopUp()->findData(PexaCameraSetupView::codeValue("Hi50"));
    EXPECT_EQ(view.formatPopUp()->itemText(detected), "*** 1080i50");
    EXPECT_TRUE(view.formatMarkedAsMismatch());
    EXPECT_EQ(view.statusText()->text(), "detected 'Hi50'");
    EXPECT_EQ(view.marginField(PexaCameraSetupView::kLeftMargin)->text(), "4");

    // The same margin again reports nothing; another one is stored as text.
    view.actionProc(PexaCameraSetupView::kLeftMargin);
    EXPECT_EQ(reports, 0);
    view.marginField(PexaCameraSetupView::kTopMargin)->setText("12.4");
    view.actionProc(PexaCameraSetupView::kTopMargin);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(view.dictionary().dictionaryForKey("Margins").stringForKey("top").str(), "12");
    EXPECT_EQ(view.marginField(PexaCameraSetupView::kTopMargin)->text(), "12");

    view.formatPopUp()->setCurrentIndex(detected);
    view.actionProc(PexaCameraSetupView::kFormat);
    EXPECT_EQ(view.dictionary().stringForKey("SourceFormat").str(), "Hi50");
    view.sourceTypePopUp()->setCurrentIndex(view.sourceTypePopUp()->findText("QuickTime"));
    view.actionProc(PexaCameraSetupView::kSourceType);
    EXPECT_TRUE(view.needsRefresh()) << "the editor fetches the preference again";
    EXPECT_FALSE(view.systemSourcePopUp()->isHidden());
    EXPECT_EQ(reports, 3);
    view.systemSourcePopUp()->setCurrentIndex(5);
    view.actionProc(PexaCameraSetupView::kSystemSource);
    EXPECT_EQ(reports, 3) << "a source outside the list changes nothing";

    // Phoenix inputs, and a matching detected format.
    view.setDictionary(CameraSettings({{"SourceType", PlString("Phoenix")},
                                       {"SourceFormat", PlString("pal ")},
                                       {"SourceDescription", PlString("DLink 2: ok 'pal '")}}));
    EXPECT_EQ(view.cardInputPopUp()->itemText(1), "1B");
    EXPECT_EQ(view.cardInputPopUp()->itemText(4), "n/a");
    EXPECT_FALSE(view.formatMarkedAsMismatch());
    EXPECT_EQ(view.formatPopUp()->currentText(), "PAL");
    view.setDrawsBackground(true);
    view.resize(520, 260);
    uitest::GrabAndSave(view, "camera_setup_view");
}

} // namespace
