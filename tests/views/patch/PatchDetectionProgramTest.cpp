// The patch dialog in the program's own composition against the media-server
// stand-in on loopback: the program's status controller finds the server by
// its presence and the open dialog lists it once the controller reports the
// change; choosing it copies what the server reports into the patch (its
// universe, profile, layers and outputs), "Add & Save" patches it, and a
// universe changed in the dialog is sent to the server as its preference
// once the operator asks for it and confirms it.

#include "servers/CitpTestSupport.h"
#include "servers/PexaStandIn.h"

#include "app/PxProgram.h"
#include "app/StartupTestSupport.h"
#include "app/patchops/PxPatchOperations.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "control/osc/OscPrefs.h"
#include "servers/citp/CitpClient.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxO_Control_Status.h"
#include "ui/kit/UiTestKit.h"
#include "views/patch/PxPatch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>

namespace {

class PatchDetectionProgram : public startuptest::StartupFixture {
protected:
    void TearDown() override {
        EndProgram();
        OscPrefs::resetForTests();
        OscPlaythreadMgr::instance().resetForTests();
        StartupFixture::TearDown();
    }
    void StartProgram() {
        program = std::make_unique<PxProgram>(Environment());
        program->install();
        program->wake(false);
        program->controller().applicationWillUpdate();
    }
    void EndProgram() {
        if (!program) return;
        program->controller().playthreadCanRun.store(false);
        program->controller().playthreadRunning.store(false);
        program.reset();
    }
    static void Choose(QComboBox* popUp, int index) {
        popUp->setCurrentIndex(index);
        Q_EMIT popUp->activated(index);
    }
    // The program runs (its run loop, its update tick) and the stand-in
    // answers until `done`; false after ten seconds.
    bool Serve(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto nextPresence = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (std::chrono::steady_clock::now() >= nextPresence) {
                server->Announce();
                nextPresence += std::chrono::milliseconds(300);
            }
            server->Pump();
            platform::RunLoop::Main().RunFor(std::chrono::milliseconds(5), true);
            QCoreApplication::processEvents();
            program->controller().update();
        }
        return true;
    }
    std::unique_ptr<standin::PexaStandIn> server;
    std::unique_ptr<PxProgram> program;
};

} // namespace

TEST_F(PatchDetectionProgram, TheStandInIsListedCopiedPatchedAndGivenTheDialogsUniverse) {
    const std::string why = citptest::EnterOwnNetwork();
    if (!why.empty()) GTEST_SKIP() << "needs a network namespace of its own: " << why;
    standin::Settings settings;
    settings.name = "PexaStandIn";
    settings.profile = 16;
    settings.layers = 3;
    settings.outputs = 2;
    settings.universe = 5;
    server = std::make_unique<standin::PexaStandIn>(settings);
    ASSERT_TRUE(server->ok());

    StartProgram();
    PxOController& c = program->controller();

    // The operator opens the dialog before the server is heard.
    c.showAddFixtureWindow();
    PxPatch* dialog = PxPatch::existingInstance();
    ASSERT_NE(dialog, nullptr);
    const auto listed = [&] {
        return dialog->detectedPexas->findText("PexaStandIn, IP Address 127.0.0.1 (Local)") >= 0;
    };
    ASSERT_TRUE(Serve(listed)) << "the open dialog lists the server once the controller reports it";
    PxO_Control_Status* status = PxO_Control_Status::current();
    ASSERT_NE(status, nullptr);
    PexaObject* model = status->pexaObjectForName(platform::PlString("PexaStandIn"));
    ASSERT_NE(model, nullptr);

    // Choosing it while adding copies what it reports, once it has reported.
    Choose(dialog->detectedPexas, dialog->detectedPexas->findText("PexaStandIn, IP Address 127.0.0.1 (Local)"));
    ASSERT_TRUE(Serve([&] { return model->generalStatusArrived() != 0 && !dialog->detectProtocolNeedsUpdate(); }));
    Choose(dialog->detectedPexas, dialog->detectedPexas->currentIndex());
    EXPECT_EQ(dialog->fixIPField->text().toStdString(), "127.0.0.1");
    EXPECT_EQ(dialog->fixUnivField->text().toStdString(), "5");
    EXPECT_EQ(dialog->fixProtocolPopUp->currentText().toStdString(), "ArtNet");
    EXPECT_EQ(dialog->subProfilesPopUp->currentIndex(), 16);
    EXPECT_EQ(dialog->maxLayersPopUp->currentText().toStdString(), "3");
    EXPECT_EQ(dialog->numOutputsPopUp->currentText().toStdString(), "2");
    EXPECT_FALSE(dialog->toSendToPexa->isEnabled()) << "patch and server agree";

    const std::string name = dialog->fixtureNameField->text().toStdString();
    QTest::mouseClick(dialog->toAddOrUpdateButton, Qt::LeftButton);
    for (int i = 0; i < 3; ++i) c.update();
    ASSERT_TRUE(c.fixtureList.containsKey(name)) << testing::PrintToString(AlertTitles());
    EXPECT_EQ(c.fixtureList.dictionaryForKey(name).dictionaryForKey("Location").intForKey("Universe"), 5);
    EXPECT_TRUE(c.fixtureList.containsKey(name + " Layer 3"));

    // The operator types another universe and sends it to the server: the
    // universe alone differs, and it is set once the operator confirms it.
    dialog->fixUnivField->setText("6");
    Choose(dialog->fixProtocolPopUp, dialog->fixProtocolPopUp->currentIndex());
    ASSERT_TRUE(dialog->toSendToPexa->isEnabled()) << "the universe differs";
    QTest::mouseClick(dialog->toSendToPexa, Qt::LeftButton);
    EXPECT_TRUE(Serve([&] { return server->prefs.count("DMX Universe") != 0; })) << "the preference reached the server";
    EXPECT_EQ(server->prefs["DMX Universe"], "6");
    ASSERT_EQ(alerts.shown().size(), 1u) << testing::PrintToString(AlertTitles());
    EXPECT_EQ(alerts.shown()[0].title, "Confirm");
    EXPECT_EQ(alerts.shown()[0].text, "Confirm change DMX Universe to 6");
}

// A program hears the servers of the network it runs in, also when another
// program ran in the process before it in another network: what the first
// one made to hear and ask its servers (the status controller, the CITP
// endpoint) went with it, and the second makes its own. The first one's
// patch dialog, open while it ends, reaches none of what went.
TEST_F(PatchDetectionProgram, AProgramMadeAfterAnotherHearsTheServersOfItsOwnNetwork) {
    std::string why = citptest::EnterOwnNetwork();
    if (!why.empty()) GTEST_SKIP() << "needs a network namespace of its own: " << why;
    StartProgram();
    PxO_Control_Status* first = PxO_Control_Status::current();
    ASSERT_NE(first, nullptr);
    // One pass of its status timer: it asks through the CITP endpoint,
    // which is made on first use.
    first->timerProc();
    ASSERT_TRUE(CitpClient::exists());
    // The dialog is open as the program ends, and stays until the window
    // goes: it lists what the servers' side knows without reaching what went.
    program->controller().showAddFixtureWindow();
    PxPatch* dialog = PxPatch::existingInstance();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->status(), first);
    program->stop();
    EXPECT_EQ(dialog->status(), nullptr);
    dialog->pexaServersChanged();
    EndProgram();

    why = citptest::EnterOwnNetwork();
    ASSERT_TRUE(why.empty()) << why;
    server = std::make_unique<standin::PexaStandIn>();
    ASSERT_TRUE(server->ok());
    StartProgram();
    const auto heard = [] {
        const PxO_Control_Status* status = PxO_Control_Status::current();
        return status && status->pexaObjectForName(platform::PlString("PexaStandIn")) != nullptr;
    };
    EXPECT_TRUE(Serve(heard)) << "the second program hears the server of its network";
}
