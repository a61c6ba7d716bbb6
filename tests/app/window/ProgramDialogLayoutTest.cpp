// The program's dialogs on a laptop's screen and on a large one, under a
// window manager: the Remote window, the patch dialog and Preferences open
// in the real program with the layout check loaded into it (see
// LayoutProbe.cpp), which finds nothing to mend, and their controls stand
// where their layout puts them.

#include "../NetDmxTestSupport.h"
#include "../ProgramTestSupport.h"
#include "ui/kit/UiTestKit.h"

#include <QImage>
#include <QString>

#include <QRect>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace programtest;

namespace {

// One control with a text, as the probe saw it.
struct Control {
    std::string kind, name, text, tip;
    QRect at;
};

// The probe's last report of a window: its findings and its controls.
struct Report {
    bool seen = false;
    QRect size;
    std::vector<std::string> findings;
    std::vector<Control> controls;
    const Control* find(const std::string& kind, const std::string& text) const {
        for (const Control& c : controls)
            if (c.kind == kind && (c.text == text || c.name == text)) return &c;
        return nullptr;
    }
};

// The last whole report of the window (its lines come in one write, up to
// "layout probe end").
Report LastReport(const std::string& said, const std::string& title) {
    Report report;
    const std::string head = "layout probe: '" + title + "' ";
    std::size_t at = said.rfind(head);
    while (at != std::string::npos && said.find("layout probe end\n", at) == std::string::npos)
        at = at == 0 ? std::string::npos : said.rfind(head, at - 1);
    if (at == std::string::npos) return report;
    const std::size_t end = said.find("layout probe end\n", at);
    std::istringstream lines(said.substr(at, end - at));
    std::string line;
    std::getline(lines, line);
    std::smatch m;
    if (!std::regex_search(line, m, std::regex("([0-9]+)x([0-9]+), ([0-9]+) findings$"))) return report;
    report.seen = true;
    report.size = QRect(0, 0, std::stoi(m[1]), std::stoi(m[2]));
    const std::size_t expected = std::stoul(m[3]);
    const std::string finding = "layout probe finding: '" + title + "': ", control = "layout probe control: '" + title + "': ";
    const std::regex fields("(\\S+) (\\S+) '(.*)' at (-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+) tip '(.*)'");
    while (std::getline(lines, line)) {
        if (line.rfind(finding, 0) == 0) {
            report.findings.push_back(line.substr(finding.size()));
        } else if (line.rfind(control, 0) == 0) {
            const std::string rest = line.substr(control.size());
            if (std::regex_match(rest, m, fields))
                report.controls.push_back({m[1], m[2], m[3], m[8],
                                           QRect(std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7]))});
        }
    }
    if (report.findings.size() != expected) report.findings.push_back("(findings lost on the way)");
    return report;
}

std::string Findings(const Report& r) {
    std::string text;
    for (const std::string& f : r.findings) text += f + "\n";
    return text;
}

class ProgramDialogLayout : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "openbox", "xprop"})
            if (!netdmxtest::HaveProgram(tool)) {
                if (std::getenv("CI")) FAIL() << tool << " is installed by scripts/setup.sh";
                GTEST_SKIP() << "needs " << tool;
            }
    }
    // The program on the display with the layout probe in it.
    std::vector<std::string> ProbedProgram(const std::string& screen, const std::string& show) {
        std::vector<std::string> argv = ProgramOnDisplay(screen, home, show);
        // No session bus: the keyring refuses a sharing password at once
        // (and no bus is started on the test's behalf).
        argv.insert(argv.begin() + 1, {"QT_PLUGIN_PATH=" PX_LAYOUT_PROBE_PLUGINS, "QT_QPA_GENERIC_PLUGINS=pxlayoutprobe",
                                       "PX_LAYOUT_PROBE_WINDOWS=Remote,Sharing Login",
                                       "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home.root / "no-session-bus").string()});
        return argv;
    }
    std::string Xdo(const std::string& screen, const std::string& what) {
        std::string said;
        if (XdoOn(screen, what, &said) != 0) ADD_FAILURE() << "xdotool " << what << ": " << said;
        return said;
    }
    // Waits until the probe has reported the window and the X server shows
    // it; a picture of the window as the display has it is kept as `name`.
    Report WaitForWindow(netdmxtest::ChildProcess& program, const std::string& screen, const std::string& title,
                         const std::string& name) {
        EXPECT_TRUE(program.WaitForText("layout probe: '" + title + "' ", 30)) << program.Output();
        const std::string id = Xdo(screen, "search --sync --onlyvisible --name '^" + title + "$'");
        std::string frame;
        netdmxtest::RunCommand({"/bin/sh", "-c", "DISPLAY=" + screen + " xwininfo -id " + id.substr(0, id.find('\n')) + " 2>&1"},
                               &frame);
        std::smatch at;
        if (std::regex_search(frame, at, std::regex("Absolute upper-left X: +(-?[0-9]+)\\s+Absolute upper-left Y: "
                                                    "+(-?[0-9]+)[\\s\\S]*Width: ([0-9]+)\\s+Height: ([0-9]+)"))) {
            const std::string picture = (home.root / (name + ".png")).string();
            netdmxtest::ChildProcess grab({"/usr/bin/env", "DISPLAY=" + screen,
                                           "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:strict_string_checks=0",
                                           PX_X11_GRAB, picture, "0", at[1].str(), at[2].str(), at[3].str(), at[4].str()});
            if (grab.Started() && grab.Stop(0, 30) == 0) uitest::SaveScreenshot(QImage(QString::fromStdString(picture)), name);
        }
        return LastReport(program.Output(), title);
    }
    Home home;
};

TEST_P(ProgramDialogLayout, TheRemoteWindowThePatchDialogAndPreferencesHaveNothingToMend) {
    const std::string size = GetParam();
    // The autosave folder: a path longer than its row, in the home.
    const fs::path folder = home.root / "autosaves for the touring show of the spring season" / "second leg" /
                            "venues in the north of the country" / "Autosaves";
    fs::create_directories(folder);
    WriteSettings(home, platform::PlDictionary::mutableDictionaryWith(
                            {{"AutosaveDirectory", platform::PlString(folder.string())}}));
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    VirtualDisplay display(size);
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";
    WindowManager wm(display.name(), home);
    ASSERT_TRUE(wm.ready()) << "openbox did not take the display\n" << wm.output();
    netdmxtest::ChildProcess program(ProbedProgram(display.name(), show));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("layout probe installed", 60)) << program.Output();
    ASSERT_TRUE(program.WaitForText("start-up complete", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("main window drawn", 60)) << program.Output();
    const std::string screen = display.name();
    const auto focusMain = [&] { Xdo(screen, "search --sync --onlyvisible --name '^Demo' windowactivate --sync %1"); };
    // Escape closes the window that has the keys.
    const auto Close = [&](const std::string& title) {
        Xdo(screen, "search --sync --onlyvisible --name '^" + title + "$' windowactivate --sync %1");
        Xdo(screen, "key Escape");
        bool gone = false;
        for (int i = 0; i < 100 && !gone; ++i) {
            std::string said;
            gone = netdmxtest::RunCommand({"/bin/sh", "-c", "DISPLAY=" + screen + " xdotool search --onlyvisible --name '^" +
                                                                title + "$' 2>&1"},
                                          &said) != 0;
            if (!gone) program.WaitForTextMs("\x01", 100);
        }
        EXPECT_TRUE(gone) << title << " is still open";
    };

    // The Remote window: the refusal line under the pop-ups' row, across
    // the window; the compare pop-up beside its button, whole in the window.
    focusMain();
    Xdo(screen, "key --clearmodifiers ctrl+shift+r");
    Report remote = WaitForWindow(program, screen, "Remote", "program_remote_window_" + size);
    ASSERT_TRUE(remote.seen) << program.Output();
    EXPECT_TRUE(remote.findings.empty()) << Findings(remote);
    const Control* status = remote.find("QLabel", "remoteStatus");
    const Control* login = remote.find("QPushButton", "Sharing Login\u2026");
    ASSERT_TRUE(status && login) << program.Output();
    EXPECT_GE(status->at.top(), login->at.bottom()) << "the refusal line lies under the pop-ups' row";
    EXPECT_GT(status->at.width(), remote.size.width() / 2) << "the refusal line has the window's width";
    const Control* compare = remote.find("QComboBox", "Compare to Other Pexa...");
    const Control* button = remote.find("QPushButton", "Compare");
    ASSERT_TRUE(compare) << program.Output();
    if (button) {
        EXPECT_GE(compare->at.left(), button->at.right()) << "the pop-up stands right of its button";
        EXPECT_TRUE(compare->at.top() < button->at.bottom() && button->at.top() < compare->at.bottom()) << "on its row";
    }
    EXPECT_LE(compare->at.right(), remote.size.right()) << "the pop-up is whole in the window";

    // A refusal: the sharing login's password the keyring does not keep.
    // Its reason reads whole on its line under the pop-ups.
    const auto clickIn = [&](const std::string& title, const Control& c) {
        Xdo(screen, "search --sync --onlyvisible --name '^" + title + "$' windowactivate --sync %1 mousemove --window %1 " +
                        std::to_string(c.at.center().x()) + " " + std::to_string(c.at.center().y()) + " click 1");
    };
    clickIn("Remote", *login);
    Report panel = WaitForWindow(program, screen, "Sharing Login", "program_sharing_login_" + size);
    ASSERT_TRUE(panel.seen) << program.Output();
    EXPECT_TRUE(panel.findings.empty()) << Findings(panel);
    const Control* save = panel.find("QPushButton", "Save");
    ASSERT_NE(save, nullptr) << program.Output();
    // The user name field is the panel's first line.
    const Control* user = nullptr;
    for (const Control& c : panel.controls)
        if (c.kind == "QLineEdit" && (!user || c.at.top() < user->at.top())) user = &c;
    ASSERT_NE(user, nullptr) << program.Output();
    clickIn("Sharing Login", *user);
    Xdo(screen, "type operator");
    const std::string refused = "QLabel remoteStatus 'The keyring did not keep the sharing password";
    const int before = program.Count(refused);
    clickIn("Sharing Login", *save);
    for (int i = 0; i < 100 && program.Count(refused) == before; ++i) program.WaitForTextMs("\x01", 100);
    ASSERT_GT(program.Count(refused), before) << "the refusal reached the Remote window\n" << program.Output();
    remote = LastReport(program.Output(), "Remote");
    EXPECT_TRUE(remote.findings.empty()) << Findings(remote);
    status = remote.find("QLabel", "remoteStatus");
    login = remote.find("QPushButton", "Sharing Login\u2026");
    ASSERT_TRUE(status && login) << program.Output();
    EXPECT_EQ(status->text.rfind("The keyring did not keep the sharing password", 0), 0u) << status->text;
    EXPECT_GE(status->at.top(), login->at.bottom()) << "the refusal lies under the pop-ups' row";
    EXPECT_LE(status->at.right(), remote.size.right()) << "and inside the window";
    Close("Sharing Login");
    Close("Remote");

    // The patch dialog with its longest kind chosen: nothing cut.
    focusMain();
    Xdo(screen, "key --clearmodifiers ctrl+shift+a");
    Report patch = WaitForWindow(program, screen, "Add Fixture", "program_patch_dialog_" + size);
    ASSERT_TRUE(patch.seen) << program.Output();
    EXPECT_TRUE(patch.findings.empty()) << Findings(patch);
    const int reports = program.Count("layout probe: 'Add Fixture' ");
    Xdo(screen, "search --sync --onlyvisible --name '^Add Fixture$' windowactivate --sync %1 key Tab End");
    for (int i = 0; i < 100 && program.Count("layout probe: 'Add Fixture' ") == reports; ++i) program.WaitForTextMs("\x01", 100);
    patch = LastReport(program.Output(), "Add Fixture");
    const Control* kind = patch.find("QComboBox", "Pexa Helmar (trigger Helmar scenes on another machine)");
    ASSERT_NE(kind, nullptr) << "the longest kind is chosen\n" << program.Output();
    EXPECT_TRUE(patch.findings.empty()) << Findings(patch);
    EXPECT_LE(kind->at.right(), patch.size.right()) << "the kind's pop-up is whole in the dialog";
    Close("Add Fixture");

    // Preferences: the autosave box keeps out of the Show Folder column,
    // and the long folder keeps both its ends, whole in the tool tip.
    focusMain();
    Xdo(screen, "key --clearmodifiers ctrl+comma");
    Report prefs = WaitForWindow(program, screen, "Preferences", "program_preferences_" + size);
    ASSERT_TRUE(prefs.seen) << program.Output();
    EXPECT_TRUE(prefs.findings.empty()) << Findings(prefs);
    const Control* autosave = prefs.find("QCheckBox", "toAutosave");
    const Control* reveal = prefs.find("QPushButton", "Show Folder");
    const Control* path = prefs.find("QLabel", "setPathLabel");
    ASSERT_TRUE(autosave && reveal && path) << program.Output();
    EXPECT_LT(autosave->at.right(), reveal->at.left()) << "the autosave box ends before the Show Folder column";
    EXPECT_EQ(path->tip, folder.string()) << "the whole path is in the tool tip";
    const std::string head = folder.string().substr(0, 12), tail = folder.string().substr(folder.string().size() - 9);
    EXPECT_EQ(path->text.rfind(head, 0), 0u) << path->text;
    EXPECT_EQ(path->text.substr(path->text.size() - tail.size()), tail) << path->text;
    EXPECT_NE(path->text.find("\u2026"), std::string::npos) << "the middle is left out: " << path->text;

    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
}

INSTANTIATE_TEST_SUITE_P(Screens, ProgramDialogLayout, ::testing::Values("1280x800", "1920x1080"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).replace(4, 1, "by");
                         });

} // namespace
