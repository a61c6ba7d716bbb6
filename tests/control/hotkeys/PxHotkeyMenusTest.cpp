// The hot-key manager's menu side on a small menu bar of its own: the
// editing fade mode and its items, items fired for MIDI and OSC (toggle
// releases, missing and disabled items, "Open Show"), the feedback resend,
// the summaries, the tips, Escape over message panels and key equivalents
// during drags.

#include "app/window/PxMenus.h"
#include "control/hotkeys/PxHotkeyMgr.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "fixtures/FixtureEditServices.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "ui/kit/UiTestKit.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/text/VNumericTextField.h"
#include "ui/windows/OverlayView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

class RecordingMidiOutput final : public FixtureMidiOutputInterface {
public:
    int outputConfigIncrement() override { return 1; }
    bool isOutputtingFeedback() override { return on; }
    int outputCC(int control, int value, int channel) override {
        sent.emplace_back(control, value, channel);
        return 0;
    }
    int outputProgramChange(int, int) override { return 0; }
    bool on = true;
    std::vector<std::tuple<int, int, int>> sent;
};

PlDictionary Osc(const char* path, std::vector<double> values = {}) {
    PlDictionary m = PlDictionary::mutableDictionary();
    m.setObject(PlString(path), "path");
    PlArray a = PlArray::mutableArray();
    for (double v : values) a.addObject(PlNumber::numberWithDouble(v));
    m.setObject(a, "values");
    return m;
}

void Pump() {
    for (int i = 0; i < 3; ++i) platform::RunLoop::Main().RunFor(std::chrono::milliseconds(0));
}

class HotkeyMenusTest : public ::testing::Test {
protected:
    HotkeyMenusTest() : mgr([this] { ++playPauses; }) {
        OscPlaythreadMgr::instance().resetForTests();
        auto d = platform::PlUserDefaults::standardUserDefaults();
        for (const char* key : {"TipOfTheDay", "TipOfTheDayAtStartup"}) d->removeObjectForKey(key);
        QMenu* file = bar.addMenu(QStringLiteral("File"));
        openShow = file->addAction(QStringLiteral("Open Show By Number"));
        newShow = file->addAction(QStringLiteral("New Show"));
        for (QAction* a : {openShow, newShow}) a->setProperty(kPxSwitchesShowProperty, true);
        QMenu* edit = bar.addMenu(QStringLiteral("Edit"));
        timing = edit->addAction(QStringLiteral("Edit Fade Times"));
        timing->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
        delay = edit->addAction(QStringLiteral("Edit Delays"));
        preset = edit->addAction(QStringLiteral("Edit Presets"));
        preset->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
        QMenu* show = bar.addMenu(QStringLiteral("Show"));
        resend = show->addAction(QStringLiteral("Resend ALL MIDI & OSC Feedback"));
        layer = show->addAction(QStringLiteral("Select layer 12"));
        disabled = show->addAction(QStringLiteral("Disabled Thing"));
        disabled->setEnabled(false);
        QMenu* deeper = show->addMenu(QStringLiteral("Deeper"));
        QMenu* deepest = deeper->addMenu(QStringLiteral("Deepest"));
        nested = deepest->addAction(QStringLiteral("Nested Item"));
        nested->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
        zoom = show->addAction(QStringLiteral("Zoom In"));
        zoom->setShortcut(QKeySequence(QStringLiteral("Ctrl+=")));
        for (QAction* a : {openShow, newShow, timing, delay, preset, resend, layer, disabled, nested, zoom})
            QObject::connect(a, &QAction::triggered, [this, a] { fired.push_back(a->text().toStdString()); });

        PxHotkeyMgrHooks hooks;
        hooks.mainMenu = [this] { return bar.actions(); };
        hooks.mainWindow = [this]() -> QWidget* { return &window; };
        hooks.showStatusText = [this](const QString& text, const QColor& color) {
            statusLines.push_back(text.toStdString());
            statusColor = color;
        };
        hooks.midiOutput = &output;
        hooks.reloadMidiPatch = [this] { ++reloads; };
        hooks.currentShowFolder = [this] { return folder; };
        hooks.openShowAndRelaunch = [this](const std::string& path, bool remote) {
            opened.push_back(path);
            openedRemotely.push_back(remote);
        };
        hooks.editingFadeModeChanged = [this](EditingFadeMode m) { modes.push_back(m); };
        hooks.revealPaletteClass = [this](int c) { revealed.push_back(c); };
        hooks.selectionFeedback = [this](const char* kind, int n) {
            feedback.push_back(std::string(kind) + " " + std::to_string(n));
        };
        hooks.harmlessDuringDrag = [this](QAction* a) { return a == zoom; };
        hooks.clock = [this] { return millis; };
        hooks.revealPaletteClass = [this](int c) { revealed.push_back(c); };
        mgr.installHooks(hooks);
        mgr.setModeItems(timing, delay, preset);
        modes.clear();
        window.resize(600, 400);
    }
    ~HotkeyMenusTest() override {
        PxHotkeyMgr::setTipsForTesting(std::nullopt);
        OscPlaythreadMgr::instance().resetForTests();
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    std::string OscStatus() {
        PlString status;
        OscPlaythreadMgr::currentPath(&status);
        return status.isNil() ? "<nil>" : status.str();
    }
    void ClearOscStatus() { OscPlaythreadMgr::instance().resetForTests(); }

    int playPauses = 0;
    PxHotkeyMgr mgr;
    QMenuBar bar;
    QWidget window;
    QAction *openShow, *newShow, *timing, *delay, *preset, *resend, *layer, *disabled, *nested, *zoom;
    RecordingMidiOutput output;
    std::vector<std::string> fired, statusLines, opened, feedback;
    std::vector<bool> openedRemotely;
    std::vector<EditingFadeMode> modes;
    std::vector<int> revealed;
    QColor statusColor;
    int reloads = 0;
    std::string folder;
    std::uint64_t millis = 100'000;
};

TEST_F(HotkeyMenusTest, TheEditingFadeModeFollowsItsCausesAndChecksItsItems) {
    struct Step {
        const char* cause;
        std::function<void(PxHotkeyMgr&)> act;
        EditingFadeMode after;
    };
    const Step steps[] = {
        {"toggle timing", [](PxHotkeyMgr& m) { m.toggleTiming(); }, {1, 0}},
        {"toggle timing again", [](PxHotkeyMgr& m) { m.toggleTiming(); }, {0, 0}},
        {"toggle delay", [](PxHotkeyMgr& m) { m.toggleDelay(); }, {2, 0}},
        {"V hold keeps the type", [](PxHotkeyMgr& m) { m.clutchRelative(); }, {2, 1}},
        {"toggle preset clears the hold", [](PxHotkeyMgr& m) { m.togglePreset(); }, {3, 0}},
        {"F hold", [](PxHotkeyMgr& m) { m.clutchFan(); }, {3, 2}},
        {"flags changed in preset mode resends", [](PxHotkeyMgr& m) { m.flagsChanged(); }, {3, 2}},
        {"segment 1 is delays", [](PxHotkeyMgr& m) { m.chooseEditTimeOrVal(1); }, {2, 0}},
        {"segment 2 is fade times", [](PxHotkeyMgr& m) { m.chooseEditTimeOrVal(2); }, {1, 0}},
        {"segment 7 changes nothing", [](PxHotkeyMgr& m) { m.chooseEditTimeOrVal(7); }, {1, 0}},
        {"a wheel reaching a field latches relative", [](PxHotkeyMgr& m) { m.encoderReachedTarget(); }, {1, 1}},
        {"F release leaves a relative hold", [](PxHotkeyMgr& m) { m.handleKeyUp({QStringLiteral("f")}); }, {1, 1}},
        {"V release ends it", [](PxHotkeyMgr& m) { m.handleKeyUp({QStringLiteral("v")}); }, {1, 0}},
        {"segment 0 is values", [](PxHotkeyMgr& m) { m.chooseEditTimeOrVal(0); }, {0, 0}},
    };
    for (const Step& s : steps) {
        s.act(mgr);
        EXPECT_EQ(mgr.editingFadeMode(), s.after) << s.cause;
        EXPECT_EQ(PxHotkeyMgr::currentEditingFadeMode(), s.after) << s.cause;
        EXPECT_EQ(timing->isChecked(), s.after.type == 1) << s.cause;
        EXPECT_EQ(delay->isChecked(), s.after.type == 2) << s.cause;
        EXPECT_EQ(preset->isChecked(), s.after.type == 3) << s.cause;
        ASSERT_FALSE(modes.empty()) << s.cause;
        EXPECT_EQ(modes.back(), s.after) << s.cause;
    }
    // Entering preset mode shows the palette window's presets; leaving it does not.
    EXPECT_EQ(revealed, std::vector<int>{124});
}

TEST_F(HotkeyMenusTest, TheEditorsHearOfEveryChange) {
    int heard = 0;
    int token = 0;
    platform::PlNotificationCenter::defaultCenter().addObserver(
        &token, kEditingFadeModeChangedNotification, PlObject(), [&](const platform::PlNotification&) { ++heard; });
    mgr.toggleTiming();
    mgr.clutchFan();
    platform::PlNotificationCenter::defaultCenter().removeObserver(&token);
    EXPECT_EQ(heard, 2);
}

TEST_F(HotkeyMenusTest, AModifiedWheelOverAValueFieldLatchesRelativeEditing) {
    mgr.installOnApplication();
    auto* column = new QVBoxLayout(&window);
    auto* field = new ui::VNumericTextField(&window);
    auto* button = new QPushButton(QStringLiteral("x"), &window);
    column->addWidget(field);
    column->addWidget(button);
    window.show();
    auto wheel = [](QWidget* w, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    wheel(field, Qt::NoModifier);
    EXPECT_EQ(mgr.holdMod(), kHoldNone) << "a plain wheel scrolls";
    wheel(button, Qt::ShiftModifier);
    EXPECT_EQ(mgr.holdMod(), kHoldNone) << "no value field under the pointer";
    wheel(field, Qt::ShiftModifier);
    EXPECT_EQ(mgr.holdMod(), kHoldRelative);
    mgr.clutchFan();
    wheel(field, Qt::ControlModifier);
    EXPECT_EQ(mgr.holdMod(), kHoldFan) << "a hold that is on stays";
}

// A panel's value fields live in a pseudo-view tree: a Shift or Ctrl turn
// over one reaches that field, steps it and latches relative editing; over
// the panel's empty space it passes.
TEST_F(HotkeyMenusTest, AModifiedWheelOverAPanelsValueFieldStepsThatField) {
    mgr.installOnApplication();
    PseudoRootView root;
    root.resize(300, 60);
    auto* row = new PseudoView;
    row->setGeometry(0, 10, 300, 30);
    root.addSubview(row);
    auto* field = new ui::VNumericTextField;
    field->setGeometry(100, 4, 80, 22);
    field->maxVal = 255;
    field->setText(QStringLiteral("10"));
    row->addSubview(field);
    root.show();
    QRect frame;
    ASSERT_EQ(PseudoRootOfControl(field, &frame), &root);
    auto wheel = [&](QPoint at, Qt::KeyboardModifiers mods, int notches) {
        QWheelEvent e(QPointF(at), root.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&root, &e);
        return e.isAccepted();
    };
    wheel(frame.center(), Qt::NoModifier, 1);
    EXPECT_EQ(field->text(), QStringLiteral("10")) << "a plain wheel is no edit";
    EXPECT_EQ(mgr.holdMod(), kHoldNone);
    wheel(QPoint(20, 50), Qt::ShiftModifier, 1);
    EXPECT_EQ(field->text(), QStringLiteral("10"));
    EXPECT_EQ(mgr.holdMod(), kHoldNone) << "no value field under the pointer";
    wheel(frame.center(), Qt::ShiftModifier, 1);
    EXPECT_EQ(field->text(), QStringLiteral("11"));
    EXPECT_EQ(mgr.holdMod(), kHoldRelative);
    wheel(frame.center(), Qt::ControlModifier, -1);
    EXPECT_EQ(field->text(), QStringLiteral("0")) << "Ctrl takes the big steps, within the field's limits";
}

TEST_F(HotkeyMenusTest, TitlesAreFoundAsWrittenOrInTheirOscForm) {
    struct Row {
        const char* text;
        QAction* expected;
    };
    const Row rows[] = {
        {"Resend ALL MIDI & OSC Feedback", resend},
        {"resendallmidioscfeedback", resend},
        {"ReSendAllMidiOscFeedBack", resend},
        {"nesteditem", nested},
        {"Deeper", nullptr}, // a submenu is never an item
        {"resend*", nullptr},  // pattern characters are compared, not expanded
        {"*", nullptr},
        {"", nullptr},
    };
    for (const Row& r : rows) {
        QAction* found = PxHotkeyMgr::recursiveItemWithTitle(bar.actions(), QString::fromUtf8(r.text));
        EXPECT_EQ(found, r.expected) << r.text;
    }
    QAction* star = bar.actions()[0]->menu()->addAction(QStringLiteral("*"));
    EXPECT_EQ(PxHotkeyMgr::recursiveItemWithTitle(bar.actions(), QStringLiteral("*")), star);
}

TEST_F(HotkeyMenusTest, MidiTasksFireTheirItemOnTheMainThreadAndPutTheLightOut) {
    EXPECT_TRUE(mgr.midiTaskForControlName(PlString("No Such Item")).isNil());
    PlDictionary task = mgr.midiTaskForControlName(PlString("Edit Fade Times"));
    ASSERT_FALSE(task.isNil());
    EXPECT_EQ(task.intForKey("Param"), 0);
    EXPECT_EQ(task.intForKey("Value"), 1);
    EXPECT_EQ(dynamic_cast<MidiProtocol*>(task.objectForKey("Target").get()), mgr.midiTarget());
    task.setObject(PlNumber::numberWithInt(64), "Control");
    task.setObject(PlNumber::numberWithInt(3), "MidiChannelIdx");

    mgr.midiTarget()->midiControlParam(PlNumber::numberWithInt(1), task);
    EXPECT_EQ(OscPlaythreadMgr::waitOnMainThreadCount(), 1) << "later messages wait for the menu command";
    EXPECT_TRUE(fired.empty()) << "never fired inline";
    Pump();
    EXPECT_EQ(fired, std::vector<std::string>{"Edit Fade Times"});
    EXPECT_EQ(output.sent, (std::vector<std::tuple<int, int, int>>{{64, 0, 3}}));
    EXPECT_EQ(OscPlaythreadMgr::waitOnMainThreadCount(), 0);

    // A disabled item is not fired, but the light still goes out.
    task.setObject(PlString("Disabled Thing"), "MenuItemTitle");
    mgr.midiTarget()->midiControlParam(PlNumber::numberWithInt(1), task);
    Pump();
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(output.sent.size(), 2u);
    EXPECT_EQ(OscPlaythreadMgr::waitOnMainThreadCount(), 0);
}

TEST_F(HotkeyMenusTest, OscMenuMessagesReportWhatHappened) {
    struct Row {
        const char* title;
        std::string status;
        std::vector<std::string> fired;
    };
    const Row rows[] = {
        {"resendallmidioscfeedback", "success! triggered menu item 'Resend ALL MIDI & OSC Feedback'",
         {"Resend ALL MIDI & OSC Feedback"}},
        {"nothing", "menu item 'nothing' not found.", {}},
        {"disabledthing", "menu item 'Disabled Thing' not enabled.", {}},
    };
    for (const Row& r : rows) {
        ClearOscStatus();
        fired.clear();
        millis += 10'000;
        const std::string path = std::string("/wy/menu/") + r.title;
        EXPECT_TRUE(mgr.oscMessage(Osc(path.c_str(), {1}), PlString(r.title)).isNil()) << r.title;
        Pump();
        EXPECT_EQ(OscStatus(), r.status) << r.title;
        EXPECT_EQ(fired, r.fired) << r.title;
        EXPECT_TRUE(output.sent.empty()) << "an OSC record has no controller";
    }
    EXPECT_EQ(mgr.oscMessage(Osc("/wy/menu"), PlString()).str(), "no menu command?");
}

// The window enables its items when the operator's input or the mode
// changes; a command that came over OSC right after another one changed
// what is enabled is matched against the items as they are now.
TEST_F(HotkeyMenusTest, AnOscMenuCommandFindsTheItemsEnabledAsTheyAreNow) {
    PxHotkeyMgrHooks hooks = mgr.hooks();
    bool enableNow = false;
    hooks.menusUpToDate = [&] { disabled->setEnabled(enableNow); };
    mgr.installHooks(hooks);
    for (bool enabled : {true, false}) {
        ClearOscStatus();
        fired.clear();
        millis += 10'000;
        disabled->setEnabled(!enabled);
        enableNow = enabled;
        mgr.oscMessage(Osc("/wy/menu/disabledthing", {1}), PlString("disabledthing"));
        Pump();
        EXPECT_EQ(fired, enabled ? std::vector<std::string>{"Disabled Thing"} : std::vector<std::string>{})
            << OscStatus();
    }
}

TEST_F(HotkeyMenusTest, AToggleReleaseWithinFiveSecondsDoesNotFireAgain) {
    struct Row {
        double first, second;
        std::uint64_t gap;
        int fires;
    };
    const Row rows[] = {{1, 0, 4999, 1}, {1, 0, 5000, 2}, {0, 0, 10, 2}, {1, 1, 10, 2}};
    for (const Row& r : rows) {
        fired.clear();
        feedback.clear();
        millis += 60'000;
        mgr.oscMessage(Osc("/wy/menu/selectlayer12", {r.first}), PlString("selectlayer12"));
        millis += r.gap;
        mgr.oscMessage(Osc("/wy/menu/selectlayer12", {r.second}), PlString("selectlayer12"));
        Pump();
        EXPECT_EQ(static_cast<int>(fired.size()), r.fires) << r.first << "→" << r.second << " after " << r.gap;
        // A release that is ignored sends the layer's selection feedback again.
        EXPECT_EQ(feedback.size(), r.fires == 1 ? 1u : 0u) << r.gap;
        if (!feedback.empty()) {
            EXPECT_EQ(feedback[0], "layer 12");
        }
    }
}

TEST_F(HotkeyMenusTest, OpenShowFindsTheShowByNumberOrNameInTheCurrentFolder) {
    folder = (std::filesystem::temp_directory_path() / ("hotkeys-shows-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    // A number past an int's range names no show: cut to 32 bits the first
    // would be show 3 and come before "03 Finale".
    for (const char* name : {"03 Finale.pexashow", "3.txt", "12 Gala.pexashow", "Intro.pexashow", "30 x.pexashow",
                             "0004294967299 Wrapped.pexashow"})
        std::ofstream(std::filesystem::path(folder) / name) << "x";
    struct Row {
        const char* path;
        std::vector<double> values;
        std::string opened; // empty: none
        std::string status;
    };
    const std::string f = folder;
    const Row rows[] = {
        {"/wy/menu/openshowbynumber/3", {}, "03 Finale.pexashow",
         "success! triggering menu item 'Open Show By Number'.  Opening file index 3: 03 Finale.pexashow"},
        {"/wy/menu/openshowbynumber", {12}, "12 Gala.pexashow",
         "success! triggering menu item 'Open Show By Number'.  Opening file index 12: 12 Gala.pexashow"},
        {"/wy/menu/openshowbynumber/Intro.pexashow", {}, "Intro.pexashow",
         "success! triggering menu item 'Open Show By Number'.  Opening file index 0: Intro.pexashow"},
        {"/wy/menu/openshowbynumber/4294967299", {}, "",
         "failed triggering menu item 'Open Show By Number'.  Show index 4294967299 is out of range"},
        {"/wy/menu/openshowbynumber/7", {}, "",
         "failed triggering menu item 'Open Show By Number'.  Could not find a .pexashow file with index 7 in folder " +
             f},
    };
    for (const Row& r : rows) {
        ClearOscStatus();
        opened.clear();
        millis += 10'000;
        mgr.oscMessage(Osc(r.path, r.values), PlString("openshowbynumber"));
        Pump();
        EXPECT_EQ(OscStatus(), r.status) << r.path;
        const std::vector<std::string> expected =
            r.opened.empty() ? std::vector<std::string>{}
                             : std::vector<std::string>{(std::filesystem::path(folder) / r.opened).string()};
        EXPECT_EQ(opened, expected) << r.path;
    }
    ClearOscStatus();
    folder += "/missing";
    mgr.oscMessage(Osc("/wy/menu/openshowbynumber/3"), PlString("openshowbynumber"));
    Pump();
    EXPECT_EQ(OscStatus(),
              "failed triggering menu item 'Open Show By Number'.  Could not find current folder " + folder);
    folder.resize(folder.size() - 8);
}

// Every road to another show passes one gate: a title as written or in its
// OSC form, "Open Show By Number" with a number, a MIDI button. From outside
// (MIDI, or OSC from the network) such an item runs only where the running
// OSC settings allow opening shows; the operator's own macros always may.
TEST_F(HotkeyMenusTest, EveryRoadToAnotherShowPassesTheOneGate) {
    folder = (std::filesystem::temp_directory_path() / ("hotkeys-gate-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    std::ofstream(std::filesystem::path(folder) / "01 Other.pexashow") << "x";
    auto osc = [](const char* path, const char* client) {
        PlDictionary m = Osc(path, {1});
        if (client) m.setObject(PlString(client), "client");
        return m;
    };
    struct Road {
        const char* name;
        std::function<void(PxHotkeyMgr&)> take;
        bool switchesShow;
        bool remote;
    };
    const Road roads[] = {
        {"OSC form of the title", [&](PxHotkeyMgr& m) { m.oscMessage(osc("/wy/menu/openshowbynumber/1", "10.0.0.9"), PlString("openshowbynumber")); }, true, true},
        {"title as written", [&](PxHotkeyMgr& m) { m.oscMessage(osc("/wy/menu/x/1", "10.0.0.9"), PlString("Open Show By Number")); }, true, true},
        {"another show-switching item", [&](PxHotkeyMgr& m) { m.oscMessage(osc("/wy/menu/newshow", "10.0.0.9"), PlString("newshow")); }, true, true},
        {"a MIDI button", [&](PxHotkeyMgr& m) {
             PlDictionary task = m.midiTaskForControlName(PlString("New Show"));
             ASSERT_FALSE(task.isNil());
             m.midiTarget()->midiControlParam(PlNumber::numberWithInt(1), task);
         }, true, true},
        {"the operator's own macro", [&](PxHotkeyMgr& m) { m.oscMessage(osc("/wy/menu/openshowbynumber/1", nullptr), PlString("openshowbynumber")); }, true, false},
        {"an item that keeps the show", [&](PxHotkeyMgr& m) { m.oscMessage(osc("/wy/menu/resendallmidioscfeedback", "10.0.0.9"), PlString("resendallmidioscfeedback")); }, false, true},
    };
    for (const bool allowed : {false, true}) {
        PxHotkeyMgrHooks hooks = mgr.hooks();
        hooks.remoteShowSwitchAllowed = [allowed] { return allowed; };
        mgr.installHooks(hooks);
        for (const Road& road : roads) {
            ClearOscStatus();
            fired.clear();
            opened.clear();
            openedRemotely.clear();
            millis += 10'000;
            road.take(mgr);
            Pump();
            const bool runs = !road.switchesShow || !road.remote || allowed;
            const std::string label = std::string(road.name) + (allowed ? " (allowed)" : " (not allowed)");
            EXPECT_EQ(!fired.empty() || !opened.empty(), runs) << label << ": " << OscStatus();
            EXPECT_EQ(OscStatus().find("refused: opening shows over OSC or MIDI is turned off") != std::string::npos,
                      !runs)
                << label << ": " << OscStatus();
            if (!opened.empty()) {
                EXPECT_EQ(openedRemotely, std::vector<bool>{road.remote}) << label;
            }
            EXPECT_EQ(OscPlaythreadMgr::waitOnMainThreadCount(), 0) << label;
        }
    }
    // Without the hook the running OSC settings decide: off unless allowed.
    PxHotkeyMgrHooks hooks = mgr.hooks();
    hooks.remoteShowSwitchAllowed = nullptr;
    mgr.installHooks(hooks);
    fired.clear();
    opened.clear();
    roads[0].take(mgr);
    Pump();
    EXPECT_TRUE(opened.empty() && fired.empty()) << OscStatus();
}

TEST_F(HotkeyMenusTest, TheResendSaysWhyNothingWasSentWhenNoFeedbackIsOn) {
    output.on = true;
    mgr.resendAllMidiFeedback();
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(statusLines.empty());
    output.on = false;
    mgr.resendAllMidiFeedback();
    EXPECT_EQ(reloads, 1);
    ASSERT_EQ(statusLines.size(), 1u);
    EXPECT_EQ(statusLines[0].rfind("MIDI: output not enabled.\nOSC: ", 0), 0u) << statusLines[0];
    EXPECT_EQ(statusColor, QColor(Qt::yellow));
}

TEST_F(HotkeyMenusTest, ShortcutTexts) {
    struct Row {
        const char* keys;
        const char* text;
    };
    const Row rows[] = {
        {"Ctrl+Z", "ctrl Z"},          {"Ctrl+Shift+Z", "shift ctrl Z"}, {"Ctrl+Alt+Z", "alt ctrl Z"},
        {"Meta+Alt+X", "super alt X"}, {"Alt+Left", "alt LeftArrow"},   {"F1", "F1"},
        {"Ctrl+Alt+Right", "alt ctrl RightArrow"}, {"Space", "Spacebar"}, {"Del", "Delete"},
        {"F", "F"},                    {"Ctrl+/", "ctrl /"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PxHotkeyMgr::shortcutText(QKeySequence(QString::fromUtf8(r.keys))).toStdString(), r.text) << r.keys;
}

TEST_F(HotkeyMenusTest, TheSummaryListsItemsWithKeysUnderTheirMenusInColumns) {
    timing->setToolTip(QStringLiteral("Values or\tfade\ntimes"));
    const QString lines = PxHotkeyMgr::hotKeySummaryLines(bar.actions());
    EXPECT_TRUE(lines.contains(QStringLiteral("\nEdit Menu\t\nEdit Fade Times\tctrl T\tValues or fade times\n")))
        << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("\nDeeper Menu\t\n"))) << "two levels deep has a heading";
    EXPECT_FALSE(lines.contains(QStringLiteral("Deepest Menu"))) << "three deep has none";
    EXPECT_TRUE(lines.contains(QStringLiteral("Nested Item\talt ctrl Z\t\n"))) << "but its items are listed";
    EXPECT_FALSE(lines.contains(QStringLiteral("Edit Delays"))) << "items without keys are left out";

    const QStringList text = PxHotkeyMgr::hotKeySummaryText(bar.actions()).split(QLatin1Char('\n'));
    const int keyColumn = static_cast<int>(text.indexOf(QRegularExpression(QStringLiteral("^Edit Fade Times +ctrl T.*"))));
    ASSERT_GE(keyColumn, 0);
    const QString row = text[keyColumn];
    const QString header = text[text.indexOf(QRegularExpression(QStringLiteral("^Action .*")))];
    EXPECT_EQ(row.indexOf(QStringLiteral("ctrl T")), header.indexOf(QStringLiteral("Key Equivalent")));
    // The window opens on the list, without an apology for its layout.
    EXPECT_FALSE(text.join(QLatin1Char('\n')).contains(QStringLiteral("excuse"), Qt::CaseInsensitive));

    mgr.installHooks([&] {
        PxHotkeyMgrHooks h = mgr.hooks();
        return h;
    }());
    const std::string osc = mgr.oscMenuSummary().str();
    EXPECT_NE(osc.find("/wy/menu/editfadetimes\n"), std::string::npos) << osc;
    EXPECT_NE(osc.find("\nEdit Menu\t\n"), std::string::npos) << osc;
}

TEST_F(HotkeyMenusTest, TipsStartHiddenForButtonsAndWalkRound) {
    PxHotkeyMgr::setTipsForTesting(QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    window.show();
    auto d = platform::PlUserDefaults::standardUserDefaults();
    // The first request from a button decides nothing is shown.
    mgr.tipOfTheDay(false);
    EXPECT_EQ(mgr.tipView(), nullptr);
    EXPECT_EQ(d->integerForKey("TipOfTheDayAtStartup"), 1);
    mgr.tipOfTheDay(false);
    ASSERT_NE(mgr.tipView(), nullptr);
    EXPECT_TRUE(mgr.tipView()->messageText().startsWith(QStringLiteral("one\n")));
    EXPECT_GE(mgr.tipView()->messageText().count(QLatin1Char('\n')), 4) << "padded to five lines";
    std::vector<std::string> buttons;
    for (auto* b : mgr.tipView()->buttons()) buttons.push_back(b->cell().title().toStdString());
    EXPECT_EQ(buttons, (std::vector<std::string>{"Close", "Hide At Startup", "Prev", "Next"}));

    mgr.tipOfTheDayAction(1); // Prev on the first stays
    EXPECT_EQ(mgr.tipView()->messageText(), QStringLiteral("one"));
    mgr.tipOfTheDayAction(0);
    mgr.tipOfTheDayAction(0);
    EXPECT_EQ(mgr.tipView()->messageText(), QStringLiteral("three"));
    mgr.tipOfTheDayAction(0); // Next on the last goes to the first
    EXPECT_EQ(mgr.tipView()->messageText(), QStringLiteral("one"));
    EXPECT_EQ(d->integerForKey("TipOfTheDay"), 0);

    // "Hide At Startup": buttons show nothing any more, the menu still does.
    mgr.tipOfTheDayAction(3);
    EXPECT_EQ(mgr.tipView(), nullptr);
    EXPECT_EQ(d->integerForKey("TipOfTheDayAtStartup"), 2);
    mgr.tipOfTheDay(false);
    EXPECT_EQ(mgr.tipView(), nullptr);
    d->setInteger(9, "TipOfTheDay"); // past the end: the first
    mgr.tipOfTheDay(true);
    ASSERT_NE(mgr.tipView(), nullptr);
    EXPECT_TRUE(mgr.tipView()->messageText().startsWith(QStringLiteral("one")));
    buttons.clear();
    for (auto* b : mgr.tipView()->buttons()) buttons.push_back(b->cell().title().toStdString());
    EXPECT_EQ(buttons[1], "Show At Startup");
    uitest::GrabAndSave(*mgr.tipView(), "TipOfTheDay");
    mgr.tipOfTheDayAction(2);
    EXPECT_EQ(mgr.tipView(), nullptr);
}

TEST_F(HotkeyMenusTest, TheShippedTipsAreThere) {
    const QStringList& tips = PxHotkeyMgr::tipsOfTheDay();
    ASSERT_GE(tips.size(), 5);
    for (const QString& tip : tips) EXPECT_FALSE(tip.contains(QStringLiteral("\n\n")));
}

TEST_F(HotkeyMenusTest, EscapeClosesTheMessagePanelOverTheWindow) {
    mgr.installOnApplication();
    auto* column = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("x"), &window);
    column->addWidget(button);
    window.show();
    QApplication::setActiveWindow(&window);
    button->setFocus();
    ASSERT_NE(OverlayView::addOverlayViewWithTitle(QStringLiteral("A message"), button), nullptr);
    ASSERT_TRUE(hasOverlayView(&window));
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_FALSE(hasOverlayView(&window));
}

TEST_F(HotkeyMenusTest, DuringADragOnlyHarmlessKeyEquivalentsRun) {
    EXPECT_TRUE(mgr.doKeyEquivalentIfMostlyHarmless(QKeySequence(QStringLiteral("Ctrl+=")), false));
    EXPECT_EQ(fired, std::vector<std::string>{"Zoom In"});
    ASSERT_FALSE(statusLines.empty());
    EXPECT_EQ(statusLines.back(), "Hot key action during a drag: Zoom In");
    EXPECT_FALSE(mgr.doKeyEquivalentIfMostlyHarmless(QKeySequence(QStringLiteral("Ctrl+T")), false));
    EXPECT_FALSE(mgr.doKeyEquivalentIfMostlyHarmless(QKeySequence(QStringLiteral("Ctrl+=")), true))
        << "not while text is typed";
    EXPECT_EQ(fired.size(), 1u);
}

TEST(HotkeyScreens, TheNextScreenGoesRound) {
    struct Row {
        int current, count;
        bool back;
        int next;
    };
    const Row rows[] = {{0, 2, false, 1}, {1, 2, false, 0}, {0, 2, true, 1}, {2, 2, false, 0},
                        {2, 2, true, 1},  {0, 1, false, 0}, {0, 0, false, -1}};
    for (const Row& r : rows)
        EXPECT_EQ(PxHotkeyMgr::nextScreenIndex(r.current, r.count, r.back), r.next)
            << r.current << "/" << r.count << (r.back ? " back" : "");
}

TEST(HotkeyManual, NoManualMeansNone) {
    const auto dir = std::filesystem::temp_directory_path() / ("hotkeys-manual-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "docs");
    EXPECT_EQ(PxHotkeyMgr::findManual(dir.string()), "");
    std::ofstream(dir / "docs" / "PexaHelmar_User_Guide.pdf") << "%PDF";
    EXPECT_EQ(PxHotkeyMgr::findManual(dir.string()), (dir / "docs" / "PexaHelmar_User_Guide.pdf").string());
    EXPECT_EQ(PxHotkeyMgr::findManual((dir / "absent").string()), "");
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

TEST(HotkeyMacros, MacroKeysBecomeShortcuts) {
    struct Row {
        const char* key;
        unsigned modifiers;
        const char* shortcut;
    };
    const Row rows[] = {{"1", kOscMacroCommand, "Ctrl+1"},
                        {"k", kOscMacroCommand | kOscMacroOption, "Ctrl+Alt+K"},
                        {"K", kOscMacroCommand, "Ctrl+Shift+K"},
                        {"g", kOscMacroControl | kOscMacroShift, "Meta+Shift+G"},
                        {"", kOscMacroCommand, ""}};
    for (const Row& r : rows)
        EXPECT_EQ(PxHotkeyMgr::macroShortcut(r.key, r.modifiers).toString(QKeySequence::PortableText).toStdString(),
                  r.shortcut)
            << r.key;
}

TEST(HotkeyMacros, TheMacrosMenuFollowsTheMacros) {
    OscKeyboardMacros::resetForTests();
    OscKeyboardMacros::readShowData();
    PxHotkeyMgr mgr(nullptr);
    QMenu menu;
    EXPECT_TRUE(mgr.updateKeyboardMacrosMenu(&menu));
    const std::vector<OscMacroMenuItem>& items = OscKeyboardMacros::menuItems();
    ASSERT_EQ(menu.actions().size(), static_cast<qsizetype>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(menu.actions()[static_cast<qsizetype>(i)]->text().toStdString(), items[i].title);
        if (!items[i].configure) {
            EXPECT_EQ(menu.actions()[static_cast<qsizetype>(i)]->shortcut(),
                      PxHotkeyMgr::macroShortcut(items[i].key, items[i].modifiers));
        }
    }
    EXPECT_FALSE(mgr.updateKeyboardMacrosMenu(&menu)) << "unchanged macros are not rebuilt";
    OscKeyboardMacros::resetForTests();
}

} // namespace
