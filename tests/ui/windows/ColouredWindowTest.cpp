#include "ui/windows/PexaColouredWindow.h"

#include "ui/kit/UiTestKit.h"
#include "ui/windows/OverlayView.h"
#include "ui/windows/WindowTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class KeyRecorder : public QLineEdit {
public:
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        keys.push_back({event->key(), event->modifiers()});
        QLineEdit::keyPressEvent(event);
    }
};

TEST(ColouredWindow, TitleLabelsAndTitleBarItemsSitWhereTheyShould) {
    PexaColouredWindow window;
    window.resize(600, 322);
    window.setTitle("Patch");
    EXPECT_EQ(window.titleView()->x(), 80);
    EXPECT_EQ(window.titleView()->width(), 480);
    auto* item = new QWidget;
    item->resize(30, 16);
    window.addItemToTitleBar(item, true);
    EXPECT_EQ(window.titleView()->width(), 450);
    EXPECT_EQ(item->x(), 530);
    // A title longer than the strip ends in an ellipsis within it; with
    // room again it shows whole.
    const QString longTitle = QStringLiteral("Patch of every server on the stage and in the house, ") + QString(40, 'W');
    window.setTitle(longTitle);
    const QString shown = window.titleView()->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(window.titleView()->fontMetrics().horizontalAdvance(shown), window.titleView()->width());
    window.show();
    window.resize(window.titleView()->fontMetrics().horizontalAdvance(longTitle) + 200, 322);
    QApplication::processEvents();
    EXPECT_EQ(window.titleView()->text(), longTitle);
    window.setTitle("Patch");

    PexaColouredPanel panel;
    panel.resize(600, 322);
    panel.setTitle("Inspector");
    EXPECT_EQ(panel.titleView()->x(), 10);
    EXPECT_EQ(panel.titleView()->width(), 580);

    PexaColouredWindow untitled;
    auto* early = new QWidget;
    early->resize(30, 16);
    untitled.addItemToTitleBar(early, false);
    EXPECT_EQ(early->x(), -30);
}

TEST(ColouredWindow, EscapePressesAPanelsCancelButtonElseBecomesCtrlPeriod) {
    OverlayView::resetSuppressionsForTesting();
    PexaColouredWindow window;
    window.resize(400, 300);
    auto* field = new KeyRecorder;
    field->setParent(window.contentView());
    ASSERT_TRUE(uitest::ShowExposed(window));
    field->setFocus();
    QApplication::processEvents();
    QTest::keyClick(field, Qt::Key_Escape, Qt::ShiftModifier);
    ASSERT_FALSE(field->keys.empty());
    EXPECT_EQ(field->keys.back().first, Qt::Key_Period);
    EXPECT_EQ(field->keys.back().second, Qt::ControlModifier);

    OverlayView* message = OverlayView::addOverlayViewWithTitle("Stop the show?", window.contentView());
    ASSERT_NE(message, nullptr);
    int cancelled = 0;
    message->addButtonWithTitle("Cancel", 0, [&cancelled] { ++cancelled; });
    field->keys.clear();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    for (const auto& k : field->keys) EXPECT_NE(k.first, Qt::Key_Period);
    cancelOverlayView(&window);
}

TEST(ColouredWindow, ADisplayPassRestartsTheThrottlePeriod) {
    uitest::ManualThrottleClock clock;
    PexaColouredWindow window;
    gNumDrawsSinceStartTime = 7;
    gDrawStartTime = 0;
    QEvent request(QEvent::UpdateRequest);
    QApplication::sendEvent(&window, &request);
    EXPECT_EQ(gNumDrawsSinceStartTime, 0);
    EXPECT_EQ(gDrawStartTime, clock.now);
}

} // namespace
