// The real program on a virtual display: Edit > Edit Presets (its key
// equivalent) shows the palette window on the preset class; an
// option-shift click on an item deletes it from the show, which a save
// writes without it; a preset that a scene refers to is kept after the
// deletion guard's alert, one that no scene uses goes without one; a
// palette clicked in the window changes what an independent DMX receiver
// sees; a preset clicked while a parameter's field has the keyboard is
// recalled into that parameter; the cue inspector of a palette edits it.

#include "PxToolCheck.h"
#include "app/OlaPeer.h"
#include "app/ProgramTestSupport.h"
#include "fixtures/CueRecord.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <pwd.h>

using namespace netdmxtest;
using namespace programtest;

namespace {

using platform::PlArray;
using platform::PlData;
using platform::PlObject;
using platform::PlDictionary;
using platform::PlString;

PlDictionary TitledItem(const char* title) {
    PlDictionary item = PlDictionary::mutableDictionary();
    item.setObject(PlString(title), "Title");
    return item;
}

// The palettes of bank 1: items 1 to the count given, titled as given.
PlDictionary PaletteClass(const std::vector<const char*>& titles) {
    PlArray contents = PlArray::mutableArray();
    for (const char* t : titles) contents.addObject(*t ? TitledItem(t) : PlDictionary::mutableDictionary());
    PlDictionary bank = PlDictionary::mutableDictionary();
    bank.setObject(contents, "Contents");
    PlDictionary c = PlDictionary::mutableDictionary();
    c.setObject(PlArray::mutableArrayWithObjects({bank}), "Banks");
    return c;
}

std::string Shell(const std::string& command) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return "popen failed";
    char line[256];
    std::string said;
    while (std::fgets(line, sizeof line, pipe)) said += line;
    const int status = ::pclose(pipe);
    return status == 0 ? std::string() : said + " (status " + std::to_string(status) + ")";
}

// A cue of the demo layer with one 8-bit record of a parameter (the first
// unless told), linked to a preset when one is given, or marked to ramp to
// the next keyframe.
PlData LayerCue(uint8_t value, uint16_t preset, int ident = 1, bool ramp = false) {
    std::vector<uint8_t> bytes = {0, 0, 0xE3, 0x23};
    const int identType = ident << 5 | 1;
    bytes.insert(bytes.end(), {uint8_t(preset ? 14
                                       : ramp ? 12
                                              : 10),
                               0, uint8_t(identType), uint8_t(identType >> 8), 0, 0, 0, 0, value, 0});
    if (preset) bytes.insert(bytes.end(), {0x00, 0x20, uint8_t(preset), uint8_t(preset >> 8)});
    if (ramp && !preset) bytes.insert(bytes.end(), {0x00, 0x40});
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    bytes[0] = uint8_t(bytes.size());
    return PlData::mutableDataWithBytes(bytes.data(), bytes.size());
}

// The program on a display of its own, the palette window shown from the
// main window's keyboard.
class PaletteProgram {
public:
    explicit PaletteProgram(const PlDictionary& show) {
        display_ = std::make_unique<VirtualDisplay>();
        screen = display_->name();
        if (screen.empty()) return;
        path = WriteShow(home_, show, "PaletteWindow.pexashow");
        const fs::path runtime = home_.root / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        program = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/env", "HOME=" + home_.root.string(), "XDG_DATA_HOME=" + (home_.root / "data").string(),
            "XDG_CONFIG_HOME=" + (home_.root / "config").string(),
            "XDG_STATE_HOME=" + (home_.root / "state").string(), "XDG_CACHE_HOME=" + (home_.root / "cache").string(),
            "XDG_RUNTIME_DIR=" + runtime.string(), "DISPLAY=" + screen, "QT_QPA_PLATFORM=xcb",
            // The X keyboard library hands strndup a buffer without a
            // terminator.
            "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=0", PX_HELMAR_BINARY, "-x",
            "-noprompt", path});
    }
    ~PaletteProgram() {
        if (program) program->Stop(SIGTERM, 30);
        display_.reset();
    }

    // Starts up and shows the palette window (Edit Presets reveals the
    // preset class); the error, or empty.
    std::string ShowPalettes() {
        if (!program || !program->Started()) return "the program did not start";
        if (!program->WaitForText("start-up complete", 90)) return "no start-up\n" + program->Output();
        if (!program->WaitForText("window title: PaletteWindow", 30)) return "no main window\n" + program->Output();
        if (std::string e = FocusAndKey("^PaletteWindow", "--clearmodifiers ctrl+y"); !e.empty()) return e;
        if (!program->WaitForText("palette grid on screen at", 30)) return "no palette window\n" + program->Output();
        std::smatch at;
        const std::string said = program->Output();
        const std::regex line("palette grid on screen at (-?[0-9]+),(-?[0-9]+) size ([0-9]+)x([0-9]+), classes at "
                              "(-?[0-9]+),(-?[0-9]+) size ([0-9]+)x([0-9]+)");
        if (!std::regex_search(said, at, line)) return "no grid position\n" + said;
        grid = QRect(std::stoi(at[1]), std::stoi(at[2]), std::stoi(at[3]), std::stoi(at[4]));
        classes = QRect(std::stoi(at[5]), std::stoi(at[6]), std::stoi(at[7]), std::stoi(at[8]));
        return grid.width() > 100 ? std::string() : "a grid too small\n" + said;
    }
    // Where the shown layer panel's opacity field sits; false when it never shows.
    bool WaitForOpacityField(QPoint* at, int* channel) {
        if (!program->WaitForText("opacity field at", 120)) return false;
        std::smatch found;
        const std::string said = program->Output();
        if (!std::regex_search(said, found, std::regex("opacity field at (-?[0-9]+),(-?[0-9]+) channel ([0-9]+)")))
            return false;
        *at = QPoint(std::stoi(found[1]), std::stoi(found[2]));
        *channel = std::stoi(found[3]);
        return true;
    }
    // The universe's slot (counted from 1) of the layer channel the field
    // reports: the demo layer starts at slot 46.
    static int LayerSlot(int channel) { return 46 + channel; }
    // Where the layer panel's opacity row shows the field of what it edits
    // ("value", "time", "delay", "preset"), once it does.
    bool WaitForOpacityRow(const std::string& kind, QPoint* at) {
        const std::regex line("opacity row of 'Demo Layer 1' edits " + kind + " at (-?[0-9]+),(-?[0-9]+)");
        for (int i = 0; i < 300; ++i) {
            const std::string said = program->Output();
            std::smatch found;
            for (auto it = std::sregex_iterator(said.begin(), said.end(), line); it != std::sregex_iterator(); ++it)
                found = *it;
            if (!found.empty()) {
                *at = QPoint(std::stoi(found[1]), std::stoi(found[2]));
                return true;
            }
            program->WaitForTextMs("\x01", 100);
        }
        return false;
    }
    // Moves the palette window so that its left edge lies at x (the grid and
    // class positions follow); the error, or empty.
    std::string MovePalettesRightOf(int x) {
        const std::string find = "DISPLAY=" + screen + " xdotool search --onlyvisible --name ' - Bank [0-9]+$'";
        std::FILE* pipe = ::popen((find + " getwindowgeometry --shell 2>&1").c_str(), "r");
        if (!pipe) return "popen failed";
        char line[256];
        std::string said;
        while (std::fgets(line, sizeof line, pipe)) said += line;
        ::pclose(pipe);
        std::smatch at;
        if (!std::regex_search(said, at, std::regex("X=(-?[0-9]+)"))) return "no palette window: " + said;
        const int dx = x - std::stoi(at[1]);
        if (std::string e = Shell(find + " windowmove --sync %1 " + std::to_string(x) + " y"); !e.empty()) return e;
        grid.translate(dx, 0);
        classes.translate(dx, 0);
        return {};
    }
    // The centre of an item's cell in bank 1.
    QPoint Item(int itemID) const {
        const int raw = itemID - 1;
        return QPoint(grid.x() + grid.width() * (2 * (raw % 10) + 1) / 20,
                      grid.y() + grid.height() * (2 * (raw / 10) + 1) / 20);
    }
    QPoint Class(int row) const { return QPoint(classes.center().x(), classes.y() + classes.height() * (2 * row + 1) / 6); }
    std::string Xdo(const std::string& arguments) const { return Shell("DISPLAY=" + screen + " xdotool " + arguments); }
    // The window whose title matches has the keyboard, then the keys (if
    // any) go to it; the error, or empty.
    std::string FocusAndKey(const std::string& pattern, const std::string& keys = "") const {
        std::string said;
        if (FocusWindowOn(screen, pattern, &said) != 0) return "no focus on '" + pattern + "': " + said;
        return keys.empty() ? std::string() : Xdo("key " + keys);
    }
    std::string ClickAt(QPoint p, const std::string& around = "") const {
        return Xdo("mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " " + around);
    }
    // Saves the show with File > Save's key in the main window and answers
    // it as written. The key reaches the program through the display, after
    // the clicks before it; a signal could overtake clicks the program has
    // not read yet and save the show without them.
    PlDictionary SaveAndRead(std::string* error) {
        if (std::string e = FocusAndKey("^PaletteWindow", "--clearmodifiers ctrl+s"); !e.empty()) {
            *error = e;
            return {};
        }
        if (!program->WaitForText("Success writing to show file", 30)) {
            *error = "no save\n" + program->Output();
            return {};
        }
        program->Stop(SIGTERM, 30);
        return ReadShowFile(path, error);
    }

    std::unique_ptr<ChildProcess> program;
    std::string screen, path;
    QRect grid, classes;

private:
    Home home_;
    std::unique_ptr<VirtualDisplay> display_;
};

#define PX_NEED_DESKTOP_TOOLS()                                                                                  \
    for (const char* tool : {"Xvfb", "xdotool"})                                                                  \
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool)

TEST(PaletteWindowProgram, EditPresetsShowsTheWindowAndAnOptionShiftClickDeletesAnItem) {
    PX_NEED_DESKTOP_TOOLS();
    PlDictionary show = DemoShow();
    PlDictionary store = PlDictionary::mutableDictionary();
    store.setObject(PaletteClass({"", "", "3\rWarm\r\r", "4\rCold\r\r"}), "Palettes");
    show.dictionaryForKey("Data").setObject(store, "Palettes");
    PaletteProgram p(show);
    const std::string shown = p.ShowPalettes();
    ASSERT_TRUE(shown.empty()) << shown;
    ASSERT_TRUE(p.ClickAt(p.Class(1), "click 1").empty());
    const std::string clicked = p.ClickAt(p.Item(3), "keydown alt keydown shift click 1 keyup shift keyup alt");
    ASSERT_TRUE(clicked.empty()) << clicked;

    std::string error;
    const PlDictionary saved = p.SaveAndRead(&error);
    ASSERT_FALSE(saved.isNil()) << error;
    const PlObject banks = saved.valueForKeyPath("Palettes.Palettes.Banks");
    ASSERT_TRUE(banks.isArray()) << "no palettes saved";
    const PlArray contents = PlArray::cast(banks).objectAtIndex(0).asDictionary().arrayForKey("Contents");
    ASSERT_GE(contents.count(), 4u);
    EXPECT_EQ(contents.objectAtIndex(2).asDictionary().count(), 0u) << "item 3 is still there\n" << p.program->Output();
    EXPECT_EQ(contents.objectAtIndex(3).asDictionary().stringForKey("Title").str(), "4\rCold\r\r");
}

TEST(PaletteWindowProgram, APresetASceneRefersToIsKeptAfterTheGuardsAlertAndAnUnusedOneGoes) {
    PX_NEED_DESKTOP_TOOLS();
    PlDictionary show = DemoShow();
    const PlDictionary layer = PlDictionary::cast(show.valueForKeyPath("Data.DataByFixtureName.Demo Layer 1"));
    ASSERT_FALSE(layer.isNil());
    PlDictionary presets = PlDictionary::mutableDictionary();
    presets.setObject(LayerCue(60, 0), "6");
    presets.setObject(LayerCue(70, 0), "7");
    layer.setObject(presets, "Presets");
    PlDictionary scenes = PlDictionary::mutableDictionary();
    scenes.setObject(LayerCue(60, 6), "12");
    layer.setObject(scenes, "ScenesMain");
    PaletteProgram p(show);
    const std::string shown = p.ShowPalettes();
    ASSERT_TRUE(shown.empty()) << shown;
    ASSERT_TRUE(p.ClickAt(p.Class(0), "click 1").empty());

    // Preset 6: the guard says how to unlink it from the scene that holds
    // it; its first answer (Select Scenes) keeps the preset.
    ASSERT_TRUE(p.ClickAt(p.Item(6), "keydown alt keydown shift click 1 keyup shift keyup alt").empty());
    ASSERT_TRUE(p.program->WaitForText(
        "alert \"Cannot Delete Preset\": Before deleting preset 6, you must unlink this preset parameter from scenes.", 30))
        << p.program->Output();
    // Qt maps more than one window under the alert's title: the one that
    // takes the keyboard gets Return.
    // A loaded server can map the alert before it takes keys: Return goes
    // again until the program says the alert was answered.
    const std::string answeredLine = "alert \"Cannot Delete Preset\" answered \"Select Scenes\"";
    for (int attempt = 0; attempt < 5 && p.program->Count(answeredLine) == 0; ++attempt) {
        const std::string answered = p.FocusAndKey("^Cannot Delete Preset$", "Return");
        ASSERT_TRUE(answered.empty()) << answered;
        (void)p.program->WaitForText(answeredLine, 20);
    }
    ASSERT_GT(p.program->Count(answeredLine), 0) << p.program->Output();
    // Preset 7: no scene uses it, so it goes without a question.
    ASSERT_TRUE(p.ClickAt(p.Item(7), "keydown alt keydown shift click 1 keyup shift keyup alt").empty());

    std::string error;
    const PlDictionary saved = p.SaveAndRead(&error);
    ASSERT_FALSE(saved.isNil()) << error;
    const PlDictionary kept = saved.dictionaryForKey("DataByFixtureName").dictionaryForKey("Demo Layer 1").dictionaryForKey("Presets");
    ASSERT_FALSE(kept.isNil()) << p.program->Output();
    EXPECT_TRUE(kept.containsKey("6")) << p.program->Output();
    EXPECT_FALSE(kept.containsKey("7")) << p.program->Output();
    const std::string said = p.program->Output();
    std::size_t alerts = 0;
    for (std::size_t at = said.find("alert \"Cannot Delete Preset\":"); at != std::string::npos;
         at = said.find("alert \"Cannot Delete Preset\":", at + 1))
        ++alerts;
    EXPECT_EQ(alerts, 1u) << "the unused preset asked too\n" << said;
}

// A palette clicked in the window reaches the receiver: in scene mode, and in
// sequence mode with the playhead standing on a keyframe that ramps to the
// next, where that next keyframe is already decoded for the crossing: the
// recall sets the palette's value, not the keyframe's.
TEST(PaletteWindowProgram, APaletteClickedInTheWindowChangesTheDmxOutput) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"Xvfb", "xdotool", "olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
    OlaPeer ola({"pxg", "10.77.14", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    struct Case {
        const char* what;
        bool ramp; // sequence mode, the layer's opacity ramping from 200 to 90
        int recalled;
    };
    constexpr int kOpacity = 3;
    for (const Case& c :
         {Case{"scene mode", false, 123}, Case{"between the keyframes of a ramp", true, 124}}) {
        SCOPED_TRACE(c.what);
        PlDictionary show = DemoShow();
        ForEachLocation(show,
                        [](PlDictionary location) { location.setObject(PlString("10.77.14.2"), "IP_addr"); });
        if (c.ramp) {
            const PlDictionary keyframes =
                PlDictionary::cast(show.valueForKeyPath("Data.DataByFixtureName.Demo Layer 1.CueLists.Main"));
            ASSERT_FALSE(keyframes.isNil());
            keyframes.setObject(LayerCue(200, 0, kOpacity, true), "01000000");
            keyframes.setObject(LayerCue(90, 0, kOpacity), "01000200");
            show.dictionaryForKey("Data").setObject(PlString("kPxShowSequenceMode"), "kPxShowMode");
        } else {
            show.dictionaryForKey("Data").setObject(PlString("kPxShowSceneMode"), "kPxShowMode");
        }
        PlDictionary palette = TitledItem("2\rHalf\r\r");
        palette.setObject(LayerCue(static_cast<uint8_t>(c.recalled), 0, c.ramp ? kOpacity : 1),
                          "SingleCueData");
        PlDictionary palettes = PaletteClass({""});
        PlArray::cast(palettes.valueForKeyPath("Banks"))
            .objectAtIndex(0)
            .asDictionary()
            .arrayForKey("Contents")
            .addObject(palette);
        PlDictionary store = PlDictionary::mutableDictionary();
        store.setObject(palettes, "Palettes");
        show.dictionaryForKey("Data").setObject(store, "Palettes");

        PaletteProgram p(show);
        const std::string shown = p.ShowPalettes();
        ASSERT_TRUE(shown.empty()) << shown;
        // The recalled parameter's slot in the universe: the layer's
        // opacity, or its first parameter.
        int slot = kDemoKeyframedSlot;
        if (c.ramp) {
            QPoint field;
            int channel = 0;
            ASSERT_TRUE(p.WaitForOpacityField(&field, &channel)) << p.program->Output();
            slot = PaletteProgram::LayerSlot(channel);
            // The playhead stands on the first keyframe, whose crossing
            // decoded the second for the ramp.
            ASSERT_TRUE(WaitForSlot(ola, *p.program, 1, slot, 200, 20))
                << p.program->Output() << ola.OladOutput();
        } else {
            const std::vector<int> before = ola.Dmx(1);
            ASSERT_TRUE(before.size() != 512 || before[static_cast<std::size_t>(slot - 1)] != c.recalled);
        }

        // The browser's selection holds the demo layer: palette 2 sets it.
        ASSERT_TRUE(p.ClickAt(p.Class(1), "click 1").empty());
        ASSERT_TRUE(p.ClickAt(p.Item(2), "click 1").empty());
        EXPECT_TRUE(WaitForSlot(ola, *p.program, 1, slot, c.recalled, 20))
            << "the palette did not reach the layer\n"
            << p.program->Output() << ola.OladOutput();
    }
}

// Under Edit Presets the operator clicks into the layer's opacity row (its
// preset field, on the recall side), then on preset 6: the preset's opacity
// reaches the receiver through that row.
TEST(PaletteWindowProgram, APresetClickedWhileAFieldHasTheKeyboardGoesToThatParameter) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"Xvfb", "xdotool", "olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
    OlaPeer ola({"pxf", "10.77.15", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    PlDictionary show = DemoShow();
    ForEachLocation(show, [](PlDictionary location) { location.setObject(PlString("10.77.15.2"), "IP_addr"); });
    show.dictionaryForKey("Data").setObject(PlString("kPxShowSceneMode"), "kPxShowMode");
    constexpr int kPresetValue = 77;
    const PlDictionary layer = PlDictionary::cast(show.valueForKeyPath("Data.DataByFixtureName.Demo Layer 1"));
    ASSERT_FALSE(layer.isNil());
    PlDictionary presets = PlDictionary::mutableDictionary();
    constexpr int kOpacity = 3;
    presets.setObject(LayerCue(kPresetValue, 0, kOpacity), "6");
    layer.setObject(presets, "Presets");
    PlDictionary store = PlDictionary::mutableDictionary();
    store.setObject(PaletteClass({"", "", "", "", "", "6\rSix\r\r"}), "Presets");
    show.dictionaryForKey("Data").setObject(store, "Palettes");

    PaletteProgram p(show);
    QPoint field;
    int channel = 0;
    ASSERT_TRUE(p.program && p.program->Started());
    ASSERT_TRUE(p.WaitForOpacityField(&field, &channel)) << p.program->Output();
    const std::size_t slot = static_cast<std::size_t>(PaletteProgram::LayerSlot(channel) - 1); // its index
    const std::string shown = p.ShowPalettes();
    ASSERT_TRUE(shown.empty()) << shown;
    ASSERT_TRUE(p.ClickAt(p.Class(0), "click 1").empty());
    const std::vector<int> before = ola.Dmx(1);
    ASSERT_TRUE(before.size() != 512 || before[slot] != kPresetValue);

    // Edit Presets, which showed the window, turned the row's value field
    // into its preset field: its right half opens it for a recall.
    QPoint recall;
    ASSERT_TRUE(p.WaitForOpacityRow("preset", &recall)) << p.program->Output();
    // The palette window opens over the panel: it moves to the right first.
    const std::string moved = p.MovePalettesRightOf(std::max(field.x(), recall.x()) + 40);
    ASSERT_TRUE(moved.empty()) << moved;
    // No window manager here gives the main window the keyboard back on a click.
    const std::string focused = p.FocusAndKey("^PaletteWindow");
    ASSERT_TRUE(focused.empty()) << focused;
    ASSERT_TRUE(p.ClickAt(recall, "click 1").empty());
    ASSERT_TRUE(p.program->WaitForText("keyboard focus: 'Opacity' of 'Demo Layer 1'", 30)) << p.program->Output();
    ASSERT_TRUE(p.ClickAt(p.Item(6), "click 1").empty());
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) {
        const std::vector<int> held = ola.Dmx(1);
        seen = held.size() == 512 && held[slot] == kPresetValue;
        if (!seen) p.program->WaitForTextMs("\x01", 100);
    }
    EXPECT_TRUE(seen) << "the preset did not reach the focused parameter\n" << p.program->Output() << ola.OladOutput();
    // The row did it (a plain recall would reach the browser's selection too).
    EXPECT_TRUE(p.program->WaitForText("preset 6 clicked for the focused 'Opacity' of 'Demo Layer 1': Preset 6 recall", 10))
        << p.program->Output();
}

// The demo show in scene mode with one palette, item 2 of the first class,
// titled "2\rHalf\r\r": a layer's cue of the records given (identifier,
// value type, value), each of 10 bytes.
PlDictionary ShowWithPalette(std::initializer_list<std::tuple<int, int, int>> records) {
    PlDictionary show = DemoShow();
    show.dictionaryForKey("Data").setObject(PlString("kPxShowSceneMode"), "kPxShowMode");
    std::vector<uint8_t> bytes = {0, 0, 0xE3, 0x23};
    for (const auto& [ident, type, value] : records) {
        const int identType = ident << 5 | type;
        bytes.insert(bytes.end(), {10, 0, uint8_t(identType), uint8_t(identType >> 8), 0, 0, 0, 0,
                                   uint8_t(value), uint8_t(value >> 8)});
    }
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    bytes[0] = uint8_t(bytes.size());
    PlDictionary palette = TitledItem("2\rHalf\r\r");
    palette.setObject(PlData::mutableDataWithBytes(bytes.data(), bytes.size()), "SingleCueData");
    PlDictionary palettes = PaletteClass({""});
    PlArray::cast(palettes.valueForKeyPath("Banks")).objectAtIndex(0).asDictionary().arrayForKey("Contents").addObject(palette);
    PlDictionary store = PlDictionary::mutableDictionary();
    store.setObject(palettes, "Palettes");
    show.dictionaryForKey("Data").setObject(store, "Palettes");
    return show;
}

// Double-clicks the palette, waits for its inspector and gives it the
// keyboard; answers where its first title line and its first value are
// (x below 0: the inspector shows no line), or a failure.
testing::AssertionResult OpenInspector(PaletteProgram& p, QPoint& title, QPoint& value) {
    const std::string shown = p.ShowPalettes();
    if (!shown.empty()) return testing::AssertionFailure() << shown;
    if (!p.ClickAt(p.Class(1), "click 1").empty() ||
        !p.ClickAt(p.Item(2), "click --repeat 2 --delay 10 1").empty())
        return testing::AssertionFailure() << "the palette was not clicked";
    if (!p.program->WaitForText("cue inspector shown: 'Inspector: Layer'", 30))
        return testing::AssertionFailure() << p.program->Output();
    std::smatch at;
    const std::string said = p.program->Output();
    if (!std::regex_search(
            said, at,
            std::regex("cue inspector shown: 'Inspector: Layer', first title line at (-?[0-9]+),(-?[0-9]+), "
                       "first value at (-?[0-9]+),(-?[0-9]+)")))
        return testing::AssertionFailure() << said;
    title = QPoint(std::stoi(at[1]), std::stoi(at[2]));
    value = QPoint(std::stoi(at[3]), std::stoi(at[4]));
    // No window manager here gives the inspector the keyboard on a click.
    const std::string focused = p.FocusAndKey("^Inspector: Layer$");
    if (!focused.empty()) return testing::AssertionFailure() << focused;
    return testing::AssertionSuccess();
}

// The saved show's palette (item 2 of the first class); nil when the show
// was not saved or holds no such item.
PlDictionary SavedPalette(PaletteProgram& p, std::string* error) {
    const PlDictionary saved = p.SaveAndRead(error);
    const PlObject items = saved.isNil() ? PlObject() : saved.valueForKeyPath("Palettes.Palettes.Banks");
    if (!items.isArray()) return PlDictionary();
    return items.asArray()
        .objectAtIndex(0)
        .asDictionary()
        .arrayForKey("Contents")
        .objectAtIndex(1)
        .asDictionary();
}

// A palette's records: identifier and value word.
std::vector<std::pair<int, int>> Records(const PlDictionary& item) {
    const PlData cue = item.dataForKey("SingleCueData");
    std::vector<std::pair<int, int>> records;
    CueRecordWalker walk(cue.bytes(), cue.length());
    while (const uint8_t* r = walk.next())
        records.emplace_back(CueRecordControlIdent(r), CueRecordValueWord(r));
    return records;
}

// A palette double-clicked in the window opens the cue inspector on it: a
// value typed into its table and a title typed into its first line go into
// the palette, which the saved show holds with the parameter the table has
// no line for.
TEST(PaletteWindowProgram, TheInspectorOfAPaletteEditsItsValueAndTitleAndKeepsWhatItDoesNotShow) {
    PX_NEED_DESKTOP_TOOLS();
    // Opacity at 40 and a parameter the layer's profile does not know.
    constexpr int kOpacity = 3, kUnknown = 200;
    PaletteProgram p(ShowWithPalette({{kOpacity, 1, 40}, {kUnknown, 1, 5}}));
    QPoint title, value;
    ASSERT_TRUE(OpenInspector(p, title, value));
    ASSERT_GE(value.x(), 0) << "the inspector shows no line";

    const std::string stored = "cue inspector stored item 2 of class 125";
    ASSERT_TRUE(p.ClickAt(value, "click 1").empty());
    ASSERT_TRUE(p.Xdo("type --delay 50 77").empty());
    ASSERT_TRUE(p.Xdo("key Return").empty());
    ASSERT_TRUE(p.program->WaitForText(stored, 20)) << "the typed value was not stored\n" << p.program->Output();
    ASSERT_TRUE(p.ClickAt(title, "click 1").empty());
    ASSERT_TRUE(p.Xdo("key ctrl+a").empty());
    ASSERT_TRUE(p.Xdo("type --delay 50 Warm").empty());
    ASSERT_TRUE(p.Xdo("key Tab").empty());
    // The title's store is the second.
    for (int i = 0; i < 200 && p.program->Count(stored) < 2; ++i) p.program->WaitForTextMs("\x01", 100);
    ASSERT_EQ(p.program->Count(stored), 2) << "the typed title was not stored\n" << p.program->Output();

    std::string error;
    const PlDictionary item = SavedPalette(p, &error);
    ASSERT_FALSE(item.isNil()) << error << p.program->Output();
    EXPECT_EQ(item.stringForKey("Title").str(), "Warm\rHalf\r\r") << p.program->Output();
    const std::vector<std::pair<int, int>> records = Records(item);
    EXPECT_EQ(records, (std::vector<std::pair<int, int>>{{kOpacity, 77}, {kUnknown, 5}})) << p.program->Output();
}

// A library and file typed into the inspector's cell as "library,file": a
// number too large for an int is out of the library's range, and stores no
// library, not the one it wraps to (4294967297 was stored as library 1).
TEST(PaletteWindowProgram, ALibraryTypedIntoTheInspectorPastWhatAnIntHoldsStoresNoLibrary) {
    PX_NEED_DESKTOP_TOOLS();
    constexpr int kLibrary = 1, kLibraryFileType = 10;
    PaletteProgram p(ShowWithPalette({{kLibrary, kLibraryFileType, 0x0203}}));
    QPoint title, value;
    ASSERT_TRUE(OpenInspector(p, title, value));
    ASSERT_GE(value.x(), 0) << "the inspector shows no line";
    ASSERT_TRUE(p.ClickAt(value, "click 1").empty());
    ASSERT_TRUE(p.Xdo("type --delay 50 4294967297,5").empty());
    ASSERT_TRUE(p.Xdo("key Return").empty());
    ASSERT_TRUE(p.program->WaitForText("cue inspector stored item 2 of class 125", 20))
        << "the typed value was not stored\n"
        << p.program->Output();
    std::string error;
    const PlDictionary item = SavedPalette(p, &error);
    ASSERT_FALSE(item.isNil()) << error << p.program->Output();
    EXPECT_EQ(Records(item), (std::vector<std::pair<int, int>>{{kLibrary, 0}})) << p.program->Output();
}

} // namespace
