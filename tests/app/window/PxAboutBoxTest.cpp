// The shell's small windows: the splash's place on the screen and its
// version, the about box's version label and picture, the help panel's size
// rules and its opening from the Help menu, the log item with "-x", and the
// console-information receiver.

#include "app/PxOController.h"
#include "app/window/PxAboutBox.h"
#include "foundation/VData.h"
#include "app/window/PxMainWindow.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/kit/UiTestKit.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(PexaSplashScreen, IsCentredOnTheScreenOrStartsAtItsLeftEdgeWhenWider) {
    struct Row {
        QRect screen;
        QSize image;
        QPoint origin;
    };
    const Row rows[] = {
        {QRect(0, 0, 1600, 1000), QSize(480, 200), QPoint(560, 400)},
        {QRect(100, 50, 1600, 1000), QSize(480, 200), QPoint(660, 450)},
        {QRect(0, 0, 400, 300), QSize(480, 200), QPoint(0, 50)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PexaSplashScreen::frameOnScreen(r.screen, r.image), QRect(r.origin, r.image)) << r.screen.width();

    PexaSplashScreen splash;
    EXPECT_EQ(splash.size(), QSize(480, 200));
    EXPECT_TRUE(splash.versionText()->text().startsWith(QStringLiteral("Version ")));
    // Its right edge 10 in, its bottom 13 above the splash's bottom.
    EXPECT_EQ(splash.versionText()->geometry().right() + 1, 480 - 10);
    EXPECT_EQ(splash.versionText()->geometry().bottom() + 1, 200 - 13);
    const QImage image = uitest::GrabAndSave(splash, "splash");
    EXPECT_FALSE(splash.backgroundImage().isNull());
    EXPECT_EQ(image.width(), 480 * image.devicePixelRatio());
}

TEST(CAboutBoxController, TheVersionLabelNamesTheFinalRevisionOnlyWhenTheVersionDoesNot) {
    EXPECT_EQ(CAboutBoxController::versionLabelText("4.2", 31), QStringLiteral("4.2   (Final r31)"));
    EXPECT_EQ(CAboutBoxController::versionLabelText("4.2 r30", 31), QStringLiteral("4.2 r30"));
    EXPECT_EQ(CAboutBoxController::versionLabelText("4.2", 0), QStringLiteral("4.2"));
}

TEST(CHelpText, ThePanelGrowsTwentyPointsALineBetween200And800AndKeepsToTheScreen) {
    struct Row {
        QRect screen;
        int lines;
        int x, width, height;
    };
    const Row rows[] = {
        {QRect(0, 0, 1280, 800), 3, 200, 800, 200},
        {QRect(0, 0, 1280, 1000), 100, 200, 800, 800},
        {QRect(0, 0, 1280, 1000), 25, 200, 800, 500},
        {QRect(0, 0, 900, 700), 25, 0, 800, 500},
        {QRect(0, 0, 640, 480), 3, 0, 640, 200},
    };
    for (const Row& r : rows) {
        const QRect f = CHelpText::panelFrame(r.screen, r.lines);
        EXPECT_EQ(f.x(), r.x) << r.lines;
        EXPECT_EQ(f.width(), r.width) << r.lines;
        EXPECT_EQ(f.height(), r.height) << r.lines;
    }
}

class ShellWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(testing::TempDir()) / ("shellwin-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        PxAppEnvironment env;
        env.defaults = platform::PlUserDefaults::defaultsWithFolder("test.helmar", (dir / "prefs").string());
        env.applicationSupportPath = (dir / "support").string();
        env.showFileRootPath = (dir / "Show Files").string();
        env.fillDefaults();
        env.arguments = {"-x"};
        controller.setEnvironment(std::move(env));
        window = std::make_unique<PxMainWindow>(controller);
        uitest::Alerts().clear();
    }
    void TearDown() override {
        window.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("CHelpText")) delete w;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    PxOController controller;
    std::unique_ptr<PxMainWindow> window;
};

TEST_F(ShellWindowsTest, TheHelpItemOpensThePanelAndTheLogItemSaysWhereTheLogGoes) {
    window->menuItem("Helmar Help")->trigger();
    CHelpText* panel = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<CHelpText*>(w)) panel = p;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), QStringLiteral("Helmar Help"));
    EXPECT_TRUE(panel->textView()->toPlainText().contains(QStringLiteral("Ctrl+B")));
    EXPECT_TRUE(panel->textView()->isReadOnly());

    uitest::Alerts().answer("OK");
    window->menuItem("Show Log File")->trigger();
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    EXPECT_EQ(uitest::Alerts().shown()[0].title, "Log");
    EXPECT_EQ(uitest::Alerts().shown()[0].text, "Logging to stdout because of '-x' command-line argument");
}

TEST_F(ShellWindowsTest, AboutBoxScreenshot) {
    window->menuItem("About Helmar")->trigger();
    CAboutBoxController* about = window->showAboutBox();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(window->showAboutBox(), about) << "one about box at a time";
    EXPECT_TRUE(about->versionLabel()->text().startsWith(QString::fromLatin1(PX_VERSION_STRING)));
    EXPECT_TRUE(about->legalText()->toPlainText().contains(QStringLiteral("Helmar")));
    const QImage image = uitest::GrabAndSave(*about, "about_box");
    EXPECT_GT(image.width(), 0);
    // The dark content below the title strip.
    EXPECT_LT(uitest::PixelAt(image, 4, image.height() - 4).lightness(), 90);
    about->doClose();
}

TEST(CConsoleInfoDeprecated, TakesItsDataAndShowsNothing) {
    CConsoleInfoDeprecated& info = CConsoleInfoDeprecated::sharedInstance();
    EXPECT_EQ(&info, &CConsoleInfoDeprecated::sharedInstance());
    const std::uint64_t before = info.received();
    info.handleData(CConsoleInfoDeprecated::kDataClass, 30, TRef<VData*>());
    EXPECT_EQ(info.received(), before + 1);
}

} // namespace
