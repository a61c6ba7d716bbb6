// The input wake: operator input on any widget wakes an idling sleeper,
// other events (timers, painting, posted calls) do not, nothing is woken
// while it does not idle, and taking the wake away stops it.

#include "app/PxInputWake.h"

#include "ui/kit/UiTestKit.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(PxInputWake, InputWakesAnIdlingSleeperAndNothingElseDoes) {
    bool idles = true;
    int wakes = 0;
    std::function<void()> remove = InstallInputWake([&] { return idles; }, [&] { ++wakes; });
    ASSERT_TRUE(remove);
    QLineEdit field;
    field.show();

    const struct {
        const char* what;
        std::function<void()> event;
        bool wakes;
    } rows[] = {
        {"a key", [&] { QTest::keyClick(&field, Qt::Key_A); }, true},
        {"a click", [&] { QTest::mouseClick(&field, Qt::LeftButton); }, true},
        {"a repaint", [&] { field.repaint(); }, false},
        {"a posted call and a timer",
         [&] {
             QTimer::singleShot(0, &field, [] {});
             QCoreApplication::processEvents();
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QCoreApplication::processEvents();
        wakes = 0;
        row.event();
        if (row.wakes)
            EXPECT_GT(wakes, 0);
        else
            EXPECT_EQ(wakes, 0);
    }

    idles = false;
    wakes = 0;
    QTest::keyClick(&field, Qt::Key_B);
    EXPECT_EQ(wakes, 0) << "a sleeper at full pace is left alone";

    idles = true;
    remove();
    QTest::keyClick(&field, Qt::Key_C);
    EXPECT_EQ(wakes, 0) << "taken away";
    remove(); // twice is harmless
}
