// The kit itself: what later window tests stand on.

#include "ui/kit/UiTestKit.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(UiTestKit, RunsOnTheOffscreenPlatformWithAWidgetsApplication) {
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    EXPECT_EQ(QGuiApplication::platformName().toStdString(), "offscreen");
}

TEST(UiTestKit, ScreenshotsAreWrittenAsPngsThatReadBack) {
    QLabel label(QStringLiteral("Helmar"));
    label.resize(80, 24);
    label.setStyleSheet(QStringLiteral("background: rgb(40, 50, 60); color: white"));
    const QImage shot = uitest::GrabAndSave(label, "testkit_label");
    const std::string path = uitest::ScreenshotFolder() + "/testkit_label.png";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    const QImage back(QString::fromStdString(path));
    EXPECT_EQ(back.size(), QSize(80, 24));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(back, 1, 1), QColor(40, 50, 60)));
    EXPECT_EQ(shot.size(), back.size());
}

TEST(UiTestKit, ModifierKeysAreWhatTheTestSetsForItsScope) {
    EXPECT_EQ(platform::CurrentKeyModifiers(), 0u);
    {
        uitest::ScopedModifiers held(platform::kShiftKeyModifier | platform::kCmdKeyModifier);
        EXPECT_EQ(platform::CurrentKeyModifiers(), platform::kShiftKeyModifier | platform::kCmdKeyModifier);
    }
    EXPECT_EQ(platform::CurrentKeyModifiers(), 0u);
}

TEST(UiTestKit, AlertsAndFilePanelsFollowTheScript) {
    uitest::Alerts().clear();
    uitest::Alerts().answer("Cancel");
    platform::PlAlertRequest request;
    request.title = "Delete the server?";
    request.buttons = {"OK", "Cancel"};
    EXPECT_EQ(platform::PlAlertService::shared().runModal(request).button, 1);
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    EXPECT_EQ(uitest::Alerts().shown()[0].title, "Delete the server?");

    uitest::FileChooser().answer(std::string("/tmp/show.pexashow"));
    uitest::FileChooser().answer(std::nullopt);
    platform::PlFileChooserRequest open;
    open.save = false;
    EXPECT_EQ(platform::PlFileChooser::shared().choose(open), std::optional<std::string>("/tmp/show.pexashow"));
    EXPECT_EQ(platform::PlFileChooser::shared().choose(open), std::nullopt);
}

} // namespace
