// The preferences window: each setting goes to its user default and a new
// window reads it back; the refused frame rates, the autosave folder rules,
// the settings that ask for a relaunch, the CITP port list, the ArtNet
// trigger tab made on first view, the reset of everything, and its picture.

#include "app/PxOController.h"
#include "app/netdmx/ArtNetTrigger.h"
#include "app/window/ArtNetTriggerTab.h"
#include "app/window/PrefController.h"
#include "fixtures/TCVal.h"
#include "foundation/VTaskManager.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/kit/UiTestKit.h"
#include "ui/windows/DrawThrottle.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder, user defaults and controller, so what one test stores is absent
// from the next. The frame rate, the quit flags, the alert log and the ArtNet trigger state
// outlive a test, so SetUp and TearDown put them back by hand.
class PrefControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named by number: a test name could hold the words the autosave
        // folder rules look for.
        static int made = 0;
        // The process id keeps test programs running side by side apart; the counter separates the
        // tests within one process.
        dir = fs::path(testing::TempDir()) / ("prefs-" + std::to_string(getpid()) + "-" + std::to_string(++made));
        // A process id can come round again, so a folder left by an earlier run is removed before
        // its stored settings can be read.
        fs::remove_all(dir);
        fs::create_directories(dir);
        PxAppEnvironment env;
        // The defaults live in the test's folder, so TearDown removes them with it.
        env.defaults = platform::PlUserDefaults::defaultsWithFolder("test.helmar", (dir / "prefs").string());
        env.applicationSupportPath = (dir / "support").string();
        env.showFileRootPath = (dir / "Show Files").string();
        env.fillDefaults();
        // A relaunch is only counted. The lambda holds `this`, which stays valid because the
        // controller is a member of the same fixture.
        env.relaunch = [this] { ++relaunches; };
        // The exit does nothing, so a test that resets everything carries on to its checks.
        env.exitProcess = [](int) {};
        controller.setEnvironment(std::move(env));
        // setFPS changes this global. Starting from type 0 gives the refused rate a known
        // selection to fall back to.
        gFPS = gFPS_Types[0];
        uitest::Alerts().clear();
        ArtNetTrigger::ResetForTesting();
    }
    void TearDown() override {
        // The confirmed reset leaves bits set here, while the declined relaunch offer expects
        // zero, so no test may pass its flags on.
        gWantsToQuit.store(0);
        ArtNetTrigger::ResetForTesting();
        std::error_code ec;
        // With an error code the removal doesn't throw: a folder that can't be deleted doesn't
        // fail the test.
        fs::remove_all(dir, ec);
    }
    platform::PlUserDefaults& defaults() { return controller.defaults(); }

    fs::path dir;
    int relaunches = 0;
    PxOController controller;
};

TEST_F(PrefControllerTest, SettingsGoToTheirUserDefaultsAndANewWindowReadsThemBack) {
    {
        // The inner scope destroys this window before the second is built, so the later values can
        // only come from what was stored.
        PrefController prefs(controller);
        // A missing CITP port is stored as automatic detection.
        EXPECT_EQ(defaults().stringForKey("CITP_Port").str(), "Automatically Detect");
        EXPECT_EQ(prefs.portMenu()->itemData(0).toString(), QStringLiteral("Automatically Detect"));
        EXPECT_EQ(prefs.portMenu()->itemData(1).toString(), QStringLiteral("Local"));
        EXPECT_EQ(prefs.portMenu()->currentIndex(), 0);
        prefs.ethernetPortChanged(1);

        prefs.setFPS(2);
        prefs.retrieveLiveImageFeedback(false);
        prefs.mediaAutoFollowWhenBrowsingClicked(true);
        prefs.mediaWindowIsFloatingClicked(false);
        prefs.throttleBox()->setValue(40);
        // The slider runs to 1000 for a shown value of 1, so 400 is 0.4, and the stored contrast
        // is 1 - 0.4 / 2 = 0.8.
        prefs.contrastSlider()->setValue(400);
        prefs.timelineSelectionColorChanged(QColor(255, 0, 0));
    }
    EXPECT_EQ(defaults().stringForKey("CITP_Port").str(), "Local");
    EXPECT_STREQ(gFPS.typeName, gFPS_Types[2].typeName);
    EXPECT_EQ(defaults().stringForKey("FPS_Type").str(), gFPS_Types[2].typeName);
    EXPECT_FALSE(defaults().boolForKey("RetrieveLiveImageFeedback"));
    // This switch is checked as the text "YES", unlike the neighbouring ones, which are read as
    // booleans.
    EXPECT_EQ(defaults().stringForKey("mediaAutoFollowWhenBrowsing").str(), "YES");
    EXPECT_FALSE(defaults().boolForKey("isAlwaysOnTop Media Picker"));
    EXPECT_EQ(defaults().integerForKey("ThrottlePercentage"), 40);
    // The slider shows (1 - contrast) x 2.
    EXPECT_FLOAT_EQ(defaults().floatForKey("Contrast"), 0.8f);
    EXPECT_FLOAT_EQ(defaults().floatForKey("TimelineRed"), 1.0f);
    EXPECT_FLOAT_EQ(defaults().floatForKey("TimelineGreen"), 0.0f);

    PrefController again(controller);
    EXPECT_EQ(again.portMenu()->currentData().toString(), QStringLiteral("Local"));
    EXPECT_EQ(again.fpsMenu()->currentIndex(), 2);
    EXPECT_EQ(again.throttleBox()->value(), 40);
    EXPECT_EQ(again.contrastSlider()->value(), 400);
    EXPECT_TRUE(again.mediaAutoFollowWhenBrowsing());
    EXPECT_FALSE(again.mediaWindowIsFloating());
}

TEST_F(PrefControllerTest, TheRatesTheGeneratorCannotMakeAreRefusedWithANote) {
    PrefController prefs(controller);
    // The answer is queued first because setFPS raises its note during the call.
    uitest::Alerts().answer("OK");
    prefs.setFPS(4);
    EXPECT_STREQ(gFPS.typeName, gFPS_Types[0].typeName);
    // The menu has to go back along with the global, or it would show a rate that isn't in use.
    EXPECT_EQ(prefs.fpsMenu()->currentIndex(), 0);
    // Stops here unless there is exactly one alert, since the next lines index the list.
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    EXPECT_EQ(uitest::Alerts().shown()[0].title, "Note");
    EXPECT_NE(uitest::Alerts().shown()[0].text.find("Reverting to previous selection"), std::string::npos);
}

// Walks the rules in order on one window: nothing chosen, a missing folder, three existing folders
// given directly, one through the file panel, then the box switched off. Each stage starts from
// what the one before it stored.
TEST_F(PrefControllerTest, TheAutosaveFolderIsMadeInsideTheChosenOneAndUnusableChoicesAreIgnored) {
    PrefController prefs(controller);
    EXPECT_FALSE(prefs.autosaveBox()->isChecked());
    EXPECT_FALSE(prefs.setPathButton()->isEnabled());
    EXPECT_EQ(prefs.autosaveLabel(2)->path().toStdString(), "Hit 'Set Path...' to choose");
    // The offered folders are this desktop's: the program's data folder and
    // the documents folder, never a folder of another system.
    EXPECT_EQ(prefs.autosaveLabel(0)->path().toStdString(), (dir / "support/Autosaves").string());
    EXPECT_EQ(prefs.autosaveLabel(1)->path().toStdString().find("/Library/"), std::string::npos);
    EXPECT_NE(prefs.autosaveLabel(1)->path().toStdString().find("/Helmar/Autosaves"), std::string::npos);

    // Not a folder: nothing happens.
    prefs.openPanelDidEnd((dir / "missing").string());
    EXPECT_TRUE(defaults().stringForKey("AutosaveDirectory").isNil());

    struct Row {
        const char* chosen;
        const char* stored;
    };
    // The rule adds only what the path lacks, whatever its letter case. "shows" has neither word
    // and gains Helmar/Autosaves; "my helmar" has the first and gains Autosaves; "Old AUTOSAVES"
    // is taken as it is.
    const Row rows[] = {
        {"shows", "shows/Helmar/Autosaves"},
        {"my helmar", "my helmar/Autosaves"},
        {"Old AUTOSAVES", "Old AUTOSAVES"},
    };
    for (const Row& r : rows) {
        // The chosen folder must exist, because a missing one is ignored as shown above.
        fs::create_directories(dir / r.chosen);
        prefs.openPanelDidEnd((dir / r.chosen).string());
        EXPECT_EQ(defaults().stringForKey("AutosaveDirectory").str(), (dir / r.stored).string()) << r.chosen;
        // For the first two rows the call itself has to make the subfolder; the third already
        // exists from the line above.
        EXPECT_TRUE(fs::is_directory(dir / r.stored)) << r.chosen;
    }

    // Through the panel: the box, the third row and its label follow.
    fs::create_directories(dir / "chosen");
    uitest::FileChooser().answer((dir / "chosen").string());
    prefs.getPath();
    const std::string folder = (dir / "chosen/Helmar/Autosaves").string();
    EXPECT_EQ(defaults().stringForKey("AutosaveDirectory").str(), folder);
    EXPECT_TRUE(prefs.autosaveBox()->isChecked());
    EXPECT_EQ(prefs.autosaveRadioGroup()->button(2)->isChecked(), true);
    EXPECT_EQ(prefs.autosaveLabel(2)->path().toStdString(), folder);

    // The box off forgets the folder.
    prefs.autosaveBox()->click();
    EXPECT_TRUE(defaults().stringForKey("AutosaveDirectory").isNil());
    EXPECT_FALSE(prefs.setPathButton()->isEnabled());
}

TEST_F(PrefControllerTest, AContrastOrBrightnessFarPastItsSlidersEndsStandsAtTheNearerEnd) {
    // The settings file may hold any real; the sliders show (1 - it) x 2.
    const float inf = std::numeric_limits<float>::infinity();
    // In range, 0.8 gives (1 - 0.8) x 2 = 0.4, so 400 of 1000. -5 would give 12000 and stands at
    // 1000. Huge, infinite and NaN values don't fit an int, so they must be limited before the
    // conversion; NaN, which has no nearer end, goes to 0.
    const struct Case {
        const char* what;
        float stored;
        int slider;
    } cases[] = {
        {"within the slider", 0.8f, 400},
        {"the slider's top", 0.5f, 1000},
        {"the slider's bottom", 1.0f, 0},
        {"just past the top", -5.0f, 1000},
        {"far past the top", -1e30f, 1000},
        {"minus infinite", -inf, 1000},
        {"far past the bottom", 1e30f, 0},
        {"infinite", inf, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defaults().setFloat(c.stored, "Contrast");
        defaults().setFloat(c.stored, "TextBrightness");
        // A new window for each case, since the stored value is read when the window is built.
        PrefController prefs(controller);
        EXPECT_EQ(prefs.contrastSlider()->value(), c.slider);
        EXPECT_EQ(prefs.textBrightnessSlider()->value(), c.slider);
    }
}

TEST_F(PrefControllerTest, ContrastAndTheToolTipDelayAskForARelaunchWhenTheWindowCloses) {
    PrefController prefs(controller);
    EXPECT_FALSE(prefs.relaunchRequired());
    prefs.textBrightnessSlider()->setValue(200);
    EXPECT_TRUE(prefs.relaunchRequired());
    // Slider 200 is 0.2, and 1 - 0.2 / 2 = 0.9.
    EXPECT_FLOAT_EQ(defaults().floatForKey("TextBrightness"), 0.9f);
    // The window is never shown here, so isVisible() would be false; isVisibleTo() asks whether
    // the sample would appear along with the window.
    EXPECT_TRUE(prefs.contrastSample()->isVisibleTo(&prefs));
    EXPECT_TRUE(prefs.contrastSample()->text().startsWith(QStringLiteral("Sample Contrast")));

    // The relaunch offer: declined here.
    const std::size_t before = uitest::Alerts().shown().size();
    uitest::Alerts().answer("Cancel");
    prefs.windowShouldClose();
    // Declining also clears the request, which is why the second close below makes no offer.
    EXPECT_FALSE(prefs.relaunchRequired());
    EXPECT_GT(uitest::Alerts().shown().size(), before);
    EXPECT_EQ(gWantsToQuit.load(), 0u);

    const std::size_t shown = uitest::Alerts().shown().size();
    prefs.windowShouldClose();
    EXPECT_EQ(uitest::Alerts().shown().size(), shown) << "nothing changed: no offer";
    prefs.toolTipDelayBox()->setValue(1500);
    EXPECT_EQ(defaults().integerForKey("NSInitialToolTipDelay"), 1500);
    uitest::Alerts().answer("Cancel");
    prefs.windowShouldClose();
    EXPECT_GT(uitest::Alerts().shown().size(), shown);
}

TEST_F(PrefControllerTest, TheThrottleSettingMakesTheWindowsReadItAgain) {
    PrefController prefs(controller);
    // The counter is global and other tests may have raised it, so only the difference counts.
    const int before = gThrottlePercentageIncrement;
    prefs.throttleChanged(25);
    EXPECT_EQ(gThrottlePercentageIncrement, before + 1);
    // Rereading the preferences must not count as a change of the throttle.
    prefs.updatePrefs();
    EXPECT_EQ(gThrottlePercentageIncrement, before + 1);
}

TEST_F(PrefControllerTest, TheArtNetTriggerTabIsMadeOnFirstViewAndKeepsItsRules) {
    PrefController prefs(controller);
    QTabWidget* tabs = prefs.tabView();
    int index = -1;
    // The tab is found by its title, so the test doesn't depend on the order of the tabs.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QStringLiteral("ArtNet Trigger")) index = i;
    ASSERT_GE(index, 0);
    EXPECT_EQ(dynamic_cast<ArtNetTriggerTab*>(tabs->widget(index)), nullptr);
    tabs->setCurrentIndex(index);
    // The page is fetched again because the first view puts the real tab in place of the earlier
    // widget, at the same index.
    auto* tab = dynamic_cast<ArtNetTriggerTab*>(tabs->widget(index));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tabs->currentIndex(), index);

    // Art-Net is switched on first so that sACN has something to switch off.
    tab->artnetBox()->click();
    EXPECT_TRUE(ArtNetTrigger::tabState().artnetEnabled);
    // sACN excludes Art-Net and needs a universe of 1 to 63999.
    tab->universeField()->setText(QStringLiteral("0"));
    // Switching sACN on brings the universe 0 typed above up to 1, the lowest allowed.
    tab->sacnBox()->click();
    EXPECT_FALSE(tab->artnetBox()->isChecked());
    EXPECT_TRUE(tab->sacnBox()->isChecked());
    EXPECT_EQ(tab->universeField()->text(), QStringLiteral("1"));
    EXPECT_TRUE(ArtNetTrigger::tabState().sacnEnabled);
    EXPECT_FALSE(ArtNetTrigger::tabState().artnetEnabled);
    EXPECT_TRUE(tab->helpText()->toPlainText().contains(QStringLiteral("Trigger Helmar Scenes")));
}

TEST_F(PrefControllerTest, AnInstalledTabIsBuiltOnFirstView) {
    int made = 0;
    // The registration is static and made before the window exists. Its lambda refers to the local
    // `made`, so the last line of the test replaces it with null before that variable is gone.
    PrefController::installTab("OSC", [&made](QTabWidget*) {
        ++made;
        auto* page = new QLabel(QStringLiteral("osc page"));
        return page;
    });
    PrefController prefs(controller);
    prefs.showTab("OSC");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(prefs.tabView()->tabText(prefs.tabView()->currentIndex()), QStringLiteral("OSC"));
    EXPECT_NE(dynamic_cast<QLabel*>(prefs.tabView()->currentWidget()), nullptr);
    // Leaving the tab and coming back must show the page already built, so the count stays at 1.
    prefs.tabView()->setCurrentIndex(0);
    prefs.showTab("OSC");
    EXPECT_EQ(made, 1);
    PrefController::installTab("OSC", nullptr);
}

TEST_F(PrefControllerTest, ResetAllToDefaultsWipesTheSettingsAndRelaunchesOnlyWhenConfirmed) {
    defaults().setObject(platform::PlString("Local"), "CITP_Port");
    defaults().setInteger(30, "ThrottlePercentage");
    PrefController prefs(controller);
    uitest::Alerts().answer("Cancel");
    prefs.resetAllToDefaults();
    EXPECT_EQ(relaunches, 0);
    EXPECT_EQ(defaults().integerForKey("ThrottlePercentage"), 30);

    uitest::Alerts().answer("Reset Preferences and Unsaved Show Data");
    prefs.resetAllToDefaults();
    // Asking for the object tells a removed key from a stored zero.
    EXPECT_TRUE(defaults().objectForKey("ThrottlePercentage").isNil());
    EXPECT_TRUE(defaults().objectForKey("CITP_Port").isNil());
    EXPECT_EQ(relaunches, 1);
    // The mask checks just these two bits and leaves the other quit flags out of the comparison.
    EXPECT_EQ(gWantsToQuit.load() & (kQuitRelaunchWanted | kQuitShowDataHandled),
              kQuitRelaunchWanted | kQuitShowDataHandled);
}

TEST_F(PrefControllerTest, TheTabsChangeFromTheKeyboardWhereverTheKeysAreInTheWindow) {
    PrefController prefs(controller);
    prefs.show();
    QApplication::setActiveWindow(&prefs);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&prefs));
    QTabWidget* tabs = prefs.tabView();
    const int count = tabs->count();
    // The steps visit index 2 and then the last tab, so at least three tabs are needed.
    ASSERT_GT(count, 2);
    // The keys reach the window from a control inside a tab, not only from the strip.
    QWidget* inside = prefs.autosaveBox();
    inside->setFocus();
    // From tab 0 the path is 1, 2, 1, 0, then back past the start to the last tab, and forward
    // past the end to 0.
    const struct {
        QKeyCombination key;
        int index;
    } steps[] = {{Qt::CTRL | Qt::Key_PageDown, 1}, {Qt::CTRL | Qt::Key_Tab, 2}, {Qt::CTRL | Qt::Key_PageUp, 1},
                 {Qt::CTRL | Qt::Key_PageUp, 0}, {Qt::CTRL | Qt::Key_PageUp, count - 1}, {Qt::CTRL | Qt::Key_Tab, 0}};
    for (const auto& step : steps) {
        // The focus is looked up again at each step, as changing the tab hides the control that
        // had it. With no focused widget the key goes to the window.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &prefs;
        QTest::keyClick(target, step.key.key(), step.key.keyboardModifiers());
        EXPECT_EQ(tabs->currentIndex(), step.index) << QKeySequence(step.key).toString().toStdString();
    }
}

// A folder's path longer than its row is shown with its middle left out,
// its ends in view and the whole path in its tool tip; with room it is
// shown whole. What the window reads back is the whole path either way.
TEST_F(PrefControllerTest, ALongFolderPathKeepsItsEndsInViewAndIsReadBackWhole) {
    PrefController prefs(controller);
    const QString path = QString::fromStdString((dir / "support" / std::string(60, 'x') / "Autosaves").string());
    prefs.autosaveLabel(0)->setPath(path);
    prefs.setContentSize(QSize(560, 470));
    prefs.show();
    // Lets the pending layout and resize events run, so the label's text fits its final width.
    QApplication::processEvents();
    PrefPathLabel* label = prefs.autosaveLabel(0);
    const QString shown = label->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(path.left(4))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Autosaves"))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_EQ(label->toolTip(), path);
    EXPECT_EQ(label->path(), path);

    // The label's full width plus 400 leaves room for the rest of its row and the margins.
    prefs.setContentSize(QSize(label->sizeHint().width() + 400, 470));
    QApplication::processEvents();
    EXPECT_EQ(label->text(), path) << "the row is " << label->width() << " px wide for "
                                   << label->sizeHint().width() << " px in a window of " << prefs.width();
}

TEST_F(PrefControllerTest, Screenshot) {
    PrefController prefs(controller);
    prefs.setContentSize(QSize(560, 470));
    const QImage image = uitest::GrabAndSave(prefs, "preferences_window");
    // The image is measured in device pixels: at a ratio of 2 it is 1120 wide.
    EXPECT_EQ(image.width(), 560 * image.devicePixelRatio());
    // The themed title strip above the tabs is dark.
    EXPECT_LT(uitest::PixelAt(image, 40, 4).lightness(), 110);
}

} // namespace
