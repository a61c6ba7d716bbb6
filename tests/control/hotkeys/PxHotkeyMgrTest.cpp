// Key screening: which keys the hot-key manager takes, and the F/V holds.

#include "control/hotkeys/PxHotkeyMgr.h"
#include "ui/kit/UiTestKit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

PxHotkeyEvent Key(const char* chars, bool control = false, bool pad = false, bool repeat = false) {
    PxHotkeyEvent e;
    e.charactersIgnoringModifiers = QString::fromLatin1(chars);
    e.control = control;
    e.numericPad = pad;
    e.autoRepeat = repeat;
    return e;
}

} // namespace

TEST(PxHotkeyMgr, KeyDownScreening) {
    const struct {
        const char* name;
        std::uint8_t mod;
        PxHotkeyEvent key;
        bool text;
        bool taken;
        int playPauses;
    } cases[] = {
        {"space plays and pauses", kHoldNone, Key(" "), false, true, 1},
        {"space while typing is text", kHoldNone, Key(" "), true, false, 0},
        {"space with control goes to the menus", kHoldNone, Key(" ", true), false, false, 0},
        {"space on the numeric pad", kHoldNone, Key(" ", false, true), false, false, 0},
        {"a first F press reaches the menus", kHoldNone, Key("f"), false, false, 0},
        {"an F repeat during a fan hold is swallowed", kHoldFan, Key("F", false, false, true), false, true, 0},
        {"an F repeat without a hold goes on", kHoldRelative, Key("f", false, false, true), false, false, 0},
        {"a V repeat during a relative hold", kHoldRelative, Key("v", false, false, true), false, true, 0},
        {"a V repeat during a fan hold", kHoldFan, Key("V", false, false, true), false, true, 0},
        {"a V repeat without a hold", kHoldNone, Key("v", false, false, true), false, false, 0},
        {"other keys go on", kHoldNone, Key("a"), false, false, 0},
    };
    for (const auto& c : cases) {
        int playPauses = 0;
        PxHotkeyMgr mgr([&] { ++playPauses; });
        if (c.mod == kHoldFan) mgr.clutchFan();
        if (c.mod == kHoldRelative) mgr.clutchRelative();
        EXPECT_EQ(mgr.handleKeyDown(c.key, c.text), c.taken) << c.name;
        EXPECT_EQ(playPauses, c.playPauses) << c.name;
    }
}

TEST(PxHotkeyMgr, ReleasesEndTheHolds) {
    const struct {
        const char* name;
        std::uint8_t mod;
        const char* key;
        std::uint8_t after;
    } cases[] = {
        {"F ends a fan hold", kHoldFan, "f", kHoldNone},
        {"F leaves a relative hold", kHoldRelative, "F", kHoldRelative},
        {"V ends a relative hold", kHoldRelative, "v", kHoldNone},
        {"V ends a fan hold", kHoldFan, "V", kHoldNone},
        {"another key ends nothing", kHoldFan, "x", kHoldFan},
    };
    for (const auto& c : cases) {
        PxHotkeyMgr mgr(nullptr);
        if (c.mod == kHoldFan) mgr.clutchFan();
        if (c.mod == kHoldRelative) mgr.clutchRelative();
        EXPECT_FALSE(mgr.handleKeyUp(Key(c.key))) << c.name;
        EXPECT_EQ(mgr.holdMod(), c.after) << c.name;
    }
}

TEST(PxHotkeyMgr, PrintableKeyNames) {
    const struct {
        QString key;
        const char* name;
    } cases[] = {
        {QString(), ""},
        {QStringLiteral(" "), "Spacebar"},
        {QString(QChar(127)), "Delete"},
        {QString(QChar(0xF728)), "Delete"},
        {QString(QChar(0xF700)), "UpArrow"},
        {QString(QChar(0xF703)), "RightArrow"},
        {QString(QChar(0xF704)), "F1"},
        {QString(QChar(0xF726)), "F35"},
        {QString(QChar(0xF727)), "Insert"},
        {QString(QChar(0xF747)), "ModeSwitch"},
        {QString(QChar(0xF748)), "\xEF\x9D\x88"},
        {QStringLiteral("S"), "S"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PxHotkeyMgr::printableStringForNonPrintableKey(c.key).toStdString(), c.name);
}

TEST(PxHotkeyMgr, TheApplicationsSpaceBarPlaysUnlessTextIsTyped) {
    int playPauses = 0;
    PxHotkeyMgr mgr([&] { ++playPauses; });
    mgr.installOnApplication();
    EXPECT_EQ(PxHotkeyMgr::instance(), &mgr);

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Button"), &window);
    auto* field = new QLineEdit(&window);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    column->addWidget(button);
    column->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);

    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(playPauses, 1);
    EXPECT_EQ(clicks, 0); // the button under the focus does not also fire

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(playPauses, 1);
    EXPECT_EQ(field->text(), QStringLiteral(" "));
}
