// The patch dialog in the program's own composition: start-up installs the
// dialog's host over the main controller and the dialog as the controller's
// add action, a server added through the
// dialog's "Add & Save" is built with its children and lands in the saved
// show; a change saved in the dialog reaches the controller as its
// reconfigure request and moves the server; the server's DMX leaves the
// program as Art-Net to its address.

#include "app/NetDmxTestSupport.h"
#include "app/PlaythreadTestSupport.h"
#include "app/PxProgram.h"
#include "app/StartupTestSupport.h"
#include "app/patchops/PxPatchOperations.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "control/osc/OscPrefs.h"
#include "platform/runloop/RunLoop.h"
#include "ui/kit/UiTestKit.h"
#include "views/patch/PxPatch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace {

class PatchDialogProgram : public startuptest::StartupFixture {
protected:
    void TearDown() override {
        if (program) {
            program->controller().playthreadCanRun.store(false);
            program->controller().playthreadRunning.store(false);
            program.reset();
        }
        OscPrefs::resetForTests();
        OscPlaythreadMgr::instance().resetForTests();
        StartupFixture::TearDown();
    }
    static void Choose(QComboBox* popUp, int index) {
        popUp->setCurrentIndex(index);
        Q_EMIT popUp->activated(index);
    }
    // The test's clock outlives the program: its timecode generator reads
    // the installed clock until the program is gone in TearDown.
    std::optional<pttest::TestClock> clock;
    std::optional<platform::ScopedClock> scope;
    std::unique_ptr<PxProgram> program;
};

} // namespace

TEST_F(PatchDialogProgram, AServerAddedThroughTheDialogIsSavedAndItsDmxLeavesTheProgram) {
    PX_NEED_PRIVATE_NETWORK();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(6454);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);

    program = std::make_unique<PxProgram>(Environment());
    program->install();
    program->wake(false);
    PxOController& c = program->controller();
    c.applicationWillUpdate();
    for (int i = 0; i < 3; ++i) c.update();

    // The menu's "Add Server..." is the controller's add action.
    c.showAddFixtureWindow();
    PxPatch* dialog = PxPatch::existingInstance();
    ASSERT_NE(dialog, nullptr) << "start-up installed the dialog";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Add Fixture");
    const std::string name = dialog->fixtureNameField->text().toStdString();
    ASSERT_FALSE(name.empty());
    dialog->fixUnivField->setText("1");
    Choose(dialog->subProfilesPopUp, 16);
    Choose(dialog->maxLayersPopUp, dialog->maxLayersPopUp->findText("2"));
    Choose(dialog->numOutputsPopUp, dialog->numOutputsPopUp->findText("1"));
    QTest::mouseClick(dialog->toAddOrUpdateButton, Qt::LeftButton);
    for (int i = 0; i < 3; ++i) c.update();

    ASSERT_TRUE(c.fixtureList.containsKey(name)) << testing::PrintToString(AlertTitles());
    EXPECT_TRUE(c.fixtureList.containsKey(name + " Layer 2"));
    EXPECT_TRUE(defaults->boolForKey("isDocumentEdited")) << "the show is marked changed";
    // The operator saves the show.
    ASSERT_TRUE(c.saveShowData(platform::PlString()));
    const platform::PlDictionary saved = defaults->dictionaryForKey("Data").dictionaryForKey("DataByFixtureName");
    ASSERT_FALSE(saved.isNil()) << "the show was saved";
    EXPECT_TRUE(saved.containsKey(name));
    EXPECT_EQ(saved.dictionaryForKey(name).dictionaryForKey("Location").stringForKey("IP_addr").str(), "127.0.0.1");
    EXPECT_NE(dialog->fixtureNameField->text().toStdString(), name) << "the next name is proposed";

    // A change saved in the dialog is the controller's reconfigure request.
    PxPatchFixture* server = c.patchOperations().fixtureWithName(name);
    ASSERT_NE(server, nullptr);
    server->showConfigurationDialog();
    EXPECT_TRUE(dialog->updatingExistingFixture()) << "the fixture's request opened the dialog to change it";
    dialog->fixUnivField->setText("4");
    QTest::mouseClick(dialog->toAddOrUpdateButton, Qt::LeftButton);
    for (int i = 0; i < 3; ++i) c.update();
    EXPECT_EQ(c.fixtureList.dictionaryForKey(name).dictionaryForKey("Location").intForKey("Universe"), 4);

    // The play thread's frames, here on the test's thread and clock.
    c.stopPlaythread();
    clock.emplace();
    scope.emplace(*clock);
    c.preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&*clock));
    int artDmx = 0;
    for (int i = 0; i < 60 && artDmx == 0; ++i) {
        c.playthreadFrame();
        std::uint8_t packet[1024];
        for (;;) {
            const ssize_t n = ::recv(fd, packet, sizeof packet, 0);
            if (n < 0) break;
            if (n >= 18 && std::memcmp(packet, "Art-Net", 8) == 0 && packet[8] == 0x00 && packet[9] == 0x50) ++artDmx;
        }
    }
    ::close(fd);
    EXPECT_GT(artDmx, 0) << "the new server's DMX reached its address";
}
