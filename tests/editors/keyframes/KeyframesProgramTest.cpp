// The real program on a virtual display: the demo layer's second keyframe,
// clicked on its row of the timeline and deleted with the Delete key, goes
// from the show, and an independent DMX receiver (the Open Lighting
// Architecture daemon) sees the layer fall back to its first keyframe.

#include "PxToolCheck.h"
#include "app/OlaPeer.h"
#include "app/ProgramTestSupport.h"
#include "fixtures/CueRecord.h"
#include "fixtures/TCVal.h"
#include "platform/foundation/PlFormat.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <pwd.h>

using namespace netdmxtest;
using namespace programtest;

namespace {

// The program on a display of its own, its server at the OLA peer.
class KeyframesProgram : public ::testing::Test {
protected:
    void SetUp() override {
        PX_NEED_PRIVATE_NETWORK();
        for (const char* tool :
             {"Xvfb", "xdotool", "olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
            if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
        if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
        ola = std::make_unique<OlaPeer>(OlaPeer::Options{"pxt", "10.77.12", false});
        std::string why;
        ASSERT_TRUE(ola->Start(&why)) << why;

        display = std::make_unique<VirtualDisplay>();
        screen = display->name();
        ASSERT_FALSE(screen.empty()) << "the virtual display did not start";

        // The demo with its server at the peer, and OSC on: a test chooses
        // menu items as a control surface does.
        platform::PlDictionary show = DemoShow();
        ForEachLocation(show, [](platform::PlDictionary location) {
            location.setObject(platform::PlString("10.77.12.2"), "IP_addr");
        });
        show.dictionaryForKey("Data").setObject(
            platform::PlDictionary::mutableDictionaryWith({{"kOscEnabledKey", platform::PlNumber::numberWithBool(true)},
                                                           {"kOscInputPortKey", platform::PlNumber::numberWithInt(9000)}}),
            "kOscPrefsKey");
        showPath = WriteShow(home, show, "Demo.pexashow");
        // A runtime folder of its own: the single-instance lock lives there,
        // so that another copy of the program elsewhere on the machine does
        // not stop this one at its "already running" question.
        const fs::path runtime = home.root / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        program = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/env", "HOME=" + home.root.string(), "XDG_DATA_HOME=" + (home.root / "data").string(),
            "XDG_CONFIG_HOME=" + (home.root / "config").string(), "XDG_STATE_HOME=" + (home.root / "state").string(),
            "XDG_CACHE_HOME=" + (home.root / "cache").string(), "XDG_RUNTIME_DIR=" + runtime.string(),
            "DISPLAY=" + screen, "QT_QPA_PLATFORM=xcb",
            // The X keyboard library hands strndup a buffer without a
            // terminator.
            "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=0", PX_HELMAR_BINARY, "-x",
            "-noprompt", showPath});
        ASSERT_TRUE(program->Started());
        ASSERT_TRUE(program->WaitForText("timeline ruler on screen at", 90)) << program->Output();
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
        std::smatch at;
        const std::string said = program->Output();
        ASSERT_TRUE(std::regex_search(said, at,
                                      std::regex("timeline ruler on screen at (-?[0-9]+),(-?[0-9]+) size ([0-9]+)x([0-9]+), "
                                                 "add sequence at (-?[0-9]+),(-?[0-9]+)")))
            << said;
        ruler = QRect(std::stoi(at[1]), std::stoi(at[2]), std::stoi(at[3]), std::stoi(at[4]));
        addSequence = QPoint(std::stoi(at[5]), std::stoi(at[6]));
        ASSERT_GT(ruler.width(), 100);
        ASSERT_GT(ruler.height(), 4);
        ready = true;
    }
    void TearDown() override {
        if (program) program->Stop(SIGTERM, 30);
        display.reset();
    }

    // A left click at a point of the screen, or a key (xdotool's names).
    void Click(QPoint at) {
        Xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
    }
    void Key(const std::string& name) { Xdotool("key " + name); }
    // What xdotool said.
    std::string Xdotool(const std::string& what) {
        const std::string command = "DISPLAY=" + screen + " xdotool " + what + " 2>&1";
        std::FILE* pointer = ::popen(command.c_str(), "r");
        EXPECT_NE(pointer, nullptr);
        if (!pointer) return {};
        char line[256];
        std::string said;
        while (std::fgets(line, sizeof line, pointer)) said += line;
        EXPECT_EQ(::pclose(pointer), 0) << said;
        return said;
    }

    // Where the rows lie: the container's corner on the screen, the time
    // axis and the view (left edge and scale).
    struct Rows {
        QPoint corner;
        int axis = 0;
        double left = 0, scale = 0;
    };
    // The show saved by the program's save signal, the program stopped, and
    // the demo layer's "Main" cue list as the file holds it (a failure is
    // recorded when any step fails).
    platform::PlDictionary SaveAndReadLayerCues() {
        if (kill(program->pid(), SIGUSR1) != 0) {
            ADD_FAILURE() << "the save signal could not be sent";
            return {};
        }
        if (!program->WaitForText("Success writing to show file", 30)) {
            ADD_FAILURE() << program->Output();
            return {};
        }
        EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
        std::string error;
        const platform::PlDictionary saved = ReadShowFile(showPath, &error);
        if (saved.isNil()) {
            ADD_FAILURE() << error;
            return {};
        }
        return saved.dictionaryForKey("DataByFixtureName").dictionaryForKey("Demo Layer 1").dictionaryForKey("CueLists").dictionaryForKey("Main");
    }
    // The demo's first keyframe on the wire, then a click on the ruler puts
    // the playhead past the second, and the wire follows.
    void PlayheadPastTheSecondKeyframe() {
        ASSERT_TRUE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20)) << ola->OladOutput();
        Click(QPoint(ruler.x() + ruler.width() * 3 / 4, ruler.y() + ruler.height() / 4));
        ASSERT_TRUE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoSecondKeyframeValue, 20))
            << program->Output();
    }
    Rows RowsOnScreen() {
        Rows r;
        EXPECT_TRUE(program->WaitForText("timeline rows on screen at", 30)) << program->Output();
        const std::string said = program->Output();
        const std::smatch at = LastMatch(
            said,
            std::regex("timeline rows on screen at (-?[0-9]+),(-?[0-9]+), time axis at (-?[0-9]+), left ([0-9.]+) s, ([0-9.]+) px/s"));
        const bool found = !at.empty();
        EXPECT_TRUE(found) << said;
        if (!found) return r;
        r.corner = QPoint(std::stoi(at[1]), std::stoi(at[2]));
        r.axis = std::stoi(at[3]);
        r.left = std::stod(at[4]);
        r.scale = std::stod(at[5]);
        return r;
    }

    // The layer's block, open from the start as the layer is the one the
    // browser shows, and the group holding its library row opened by its
    // triangle: the block's top in the container and its rows' titles as
    // the program lists them.
    bool OpenLayersLibraryRow(const Rows& rows, int* top, std::vector<std::string>* shown) {
        const std::string layerRows = "keyframe rows of 'Demo Layer 1' at ";
        const bool opened = program->WaitForText("keyframe rows of 'Demo Layer 1' opened for the selection", 30) &&
                            program->WaitForText(layerRows, 30);
        EXPECT_TRUE(opened) << program->Output();
        if (!opened) return false;
        // The rows as the program lists them, the last listing.
        auto listing = [&](std::size_t* count) {
            const std::string out = program->Output();
            const std::regex line(layerRows + "([0-9]+): ([^\n]*)\n");
            std::vector<std::string> titles;
            *count = 0;
            for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
                ++*count;
                *top = std::stoi((*it)[1]);
                titles.clear();
                const std::string list = (*it)[2];
                for (std::size_t from = 0;;) {
                    const std::size_t comma = list.find(", ", from);
                    titles.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                    if (comma == std::string::npos) break;
                    from = comma + 2;
                }
            }
            return titles;
        };
        // Waits for the rows to be listed again after a click.
        auto relisted = [&](std::size_t before) {
            std::size_t count = 0;
            for (int i = 0; i < 40; ++i) {
                listing(&count);
                if (count > before) return true;
                program->WaitForTextMs("\x01", 100);
            }
            return false;
        };
        std::size_t count = 0;
        std::vector<std::string> titles = listing(&count);
        EXPECT_FALSE(titles.empty());
        // The library row lies in one of the groups: each closed group is
        // opened by its triangle in turn, and closed again when it does not
        // hold it.
        for (std::size_t g = 0; g < titles.size() && Find(titles, "Library") < 0; ++g) {
            if (titles[g].find(" (closed)") == std::string::npos) continue;
            const QPoint triangle(rows.corner.x() + 23, rows.corner.y() + *top + 12 + 25 * static_cast<int>(g));
            Click(triangle);
            EXPECT_TRUE(relisted(count)) << "the group " << titles[g] << " did not open\n" << program->Output();
            std::vector<std::string> now = listing(&count);
            EXPECT_GT(now.size(), titles.size()) << titles[g];
            if (Find(now, "Library") >= 0) {
                titles = now;
                break;
            }
            Click(triangle);
            EXPECT_TRUE(relisted(count)) << program->Output();
            titles = listing(&count);
        }
        *shown = titles;
        EXPECT_GE(Find(titles, "Library"), 0) << program->Output();
        return Find(titles, "Library") >= 0;
    }
    static int Find(const std::vector<std::string>& titles, const std::string& title) {
        for (std::size_t i = 0; i < titles.size(); ++i)
            if (titles[i] == title) return static_cast<int>(i);
        return -1;
    }

    // Where the layer's library row's buttons are, as last logged.
    struct LibraryButtons {
        QPoint picker{-1, -1}, previous, create, next;
    };
    LibraryButtons LibraryRowButtons() {
        LibraryButtons b;
        const std::string said = "media picker button of 'Demo Layer 1' on screen at ";
        EXPECT_TRUE(program->WaitForText(said, 10)) << program->Output();
        const std::string out = program->Output();
        const std::regex line(said + "(-?[0-9]+),(-?[0-9]+); previous keyframe at (-?[0-9]+),(-?[0-9]+), create keyframe at "
                                     "(-?[0-9]+),(-?[0-9]+), next keyframe at (-?[0-9]+),(-?[0-9]+)");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            b.picker = QPoint(std::stoi(m[1]), std::stoi(m[2]));
            b.previous = QPoint(std::stoi(m[3]), std::stoi(m[4]));
            b.create = QPoint(std::stoi(m[5]), std::stoi(m[6]));
            b.next = QPoint(std::stoi(m[7]), std::stoi(m[8]));
        }
        return b;
    }

    Home home;
    std::unique_ptr<OlaPeer> ola;
    std::unique_ptr<VirtualDisplay> display;
    bool ClickTheSecondKeyframePastThePlayhead();
    void ExpectTheSecondKeyframePastedAtThePlayhead();

    std::unique_ptr<ChildProcess> program;
    std::string screen, showPath;
    QRect ruler;
    QPoint addSequence;
    bool ready = false;
};

TEST_F(KeyframesProgram, DeletingAKeyframeOnItsRowChangesTheDmxOutput) {
    ASSERT_TRUE(ready);
    ASSERT_TRUE(program->WaitForText("timeline rows on screen at", 30)) << program->Output();
    const std::string said = program->Output();
    const std::smatch at = LastMatch(
        said, std::regex("timeline rows on screen at (-?[0-9]+),(-?[0-9]+), time axis at (-?[0-9]+), left ([0-9.]+) s, ([0-9.]+) px/s"));
    ASSERT_FALSE(at.empty()) << said;
    const QPoint rows(std::stoi(at[1]), std::stoi(at[2]));
    const int axis = std::stoi(at[3]);
    const double left = std::stod(at[4]), scale = std::stod(at[5]);
    ASSERT_GT(scale, 0);
    PlayheadPastTheSecondKeyframe();
    ASSERT_FALSE(HasFailure());

    // The server's block and the shown layer's are open from the start.
    ASSERT_TRUE(program->WaitForText("keyframe rows of 'Demo Layer 1' at ", 30)) << program->Output();
    // The second keyframe lies 2 s into the show (01:00:02); its mark sits
    // a pixel right of its time. Each row in turn: a click there, then
    // Delete (a row without the keyframe selects nothing and deletes nothing).
    const int x = axis + static_cast<int>((3602 - left) * scale) + 2;
    bool changed = false;
    for (int row = 0; row < 3 && !changed; ++row) {
        Click(QPoint(x, rows.y() + 12 + 25 * row));
        Key("Delete");
        changed = WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 3);
    }
    EXPECT_TRUE(changed) << "the layer did not fall back to its first keyframe\n" << program->Output();

    // The saved show holds the first keyframe only.
    const platform::PlDictionary cues = SaveAndReadLayerCues();
    ASSERT_FALSE(HasFailure());
    EXPECT_FALSE(cues.dataForKey("01000000").isNil());
    EXPECT_TRUE(cues.dataForKey("01000200").isNil()) << "the deleted keyframe was saved";
}

// The layer's own block opened from its name in the label column: its rows
// are listed there, and the keyframe deleted on one parameter's row goes
// only when that row holds the keyframe's records.
TEST_F(KeyframesProgram, DeletingOnAParameterRowTakesOnlyThatRowsRecords) {
    ASSERT_TRUE(ready);
    const Rows rows = RowsOnScreen();
    ASSERT_GT(rows.scale, 0);
    PlayheadPastTheSecondKeyframe();
    ASSERT_FALSE(HasFailure());

    int top = 0;
    std::vector<std::string> titles;
    ASSERT_TRUE(OpenLayersLibraryRow(rows, &top, &titles));
    const int library = Find(titles, "Library");
    // The row under it: a parameter of the same group without records.
    const int other = library + 1;
    ASSERT_LT(other, static_cast<int>(titles.size()));

    // The demo's second keyframe holds the library and file alone
    // (01:00:02, a pixel right of its time).
    const int x = rows.axis + static_cast<int>((3602 - rows.left) * rows.scale) + 2;
    ASSERT_TRUE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoSecondKeyframeValue, 30)) << "before the clicks";
    Click(QPoint(x, rows.corner.y() + top + 12 + 25 * other));
    ASSERT_TRUE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoSecondKeyframeValue, 30)) << "after the click";
    Key("Delete");
    EXPECT_FALSE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 2))
        << "a row without records of the keyframe deleted it: row " << other << " of " << ::testing::PrintToString(titles);
    Click(QPoint(x, rows.corner.y() + top + 12 + 25 * library));
    Key("Delete");
    EXPECT_TRUE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20))
        << "the library row's keyframe stayed\n" << program->Output();

    const platform::PlDictionary cues = SaveAndReadLayerCues();
    ASSERT_FALSE(HasFailure());
    EXPECT_FALSE(cues.dataForKey("01000000").isNil());
    EXPECT_TRUE(cues.dataForKey("01000200").isNil()) << "the keyframe without records was saved";
}

// The library row's media picker button on the timeline opens the picker,
// which the block places at the timeline's corner the first time (no frame
// was saved for it in this fresh home).
TEST_F(KeyframesProgram, TheLibraryRowsPickerButtonOpensThePickerAtTheTimelinesCorner) {
    ASSERT_TRUE(ready);
    const Rows rows = RowsOnScreen();
    ASSERT_GT(rows.scale, 0);
    int top = 0;
    std::vector<std::string> titles;
    ASSERT_TRUE(OpenLayersLibraryRow(rows, &top, &titles));
    const LibraryButtons buttons = LibraryRowButtons();
    const QPoint button = buttons.picker;
    ASSERT_GE(button.x(), 0) << program->Output();
    const int library = Find(titles, "Library");
    EXPECT_GE(button.y(), rows.corner.y() + top + 25 * library) << "the button is not on the library row's strip";
    EXPECT_LT(button.y(), rows.corner.y() + top + 25 * (library + 1)) << "the button is not on the library row's strip";
    Click(button);
    ASSERT_TRUE(program->WaitForText("media picker asked by the 'Library' row of 'Demo Layer 1'", 10)) << program->Output();
    ASSERT_TRUE(program->WaitForText("media picker shown: '", 10)) << program->Output();
    std::smatch shown;
    std::string said = program->Output();
    ASSERT_TRUE(std::regex_search(said, shown, std::regex("media picker shown: '([^']*)'"))) << said;

    // The picker's window as the display has it: from the timeline's
    // corner, raised only as far as it takes to keep it on the screen.
    std::smatch size;
    const std::string display = Xdotool("getdisplaygeometry");
    ASSERT_TRUE(std::regex_search(display, size, std::regex("([0-9]+) ([0-9]+)"))) << display;
    const QSize screenSize(std::stoi(size[1]), std::stoi(size[2]));
    const std::string title = shown[1];
    const std::string geometry = Xdotool("search --onlyvisible --name '^" + title + "$' getwindowgeometry %@");
    std::smatch window;
    ASSERT_TRUE(std::regex_search(geometry, window, std::regex("Position: (-?[0-9]+),(-?[0-9]+)[^\n]*\n *Geometry: ([0-9]+)x([0-9]+)")))
        << geometry;
    const QRect picker(std::stoi(window[1]), std::stoi(window[2]), std::stoi(window[3]), std::stoi(window[4]));
    EXPECT_EQ(picker.x(), rows.corner.x()) << geometry;
    EXPECT_EQ(picker.y(), std::min(rows.corner.y(), screenSize.height() - picker.height())) << geometry;
    EXPECT_TRUE(QRect(QPoint(0, 0), screenSize).contains(picker)) << "the picker runs off the screen: " << geometry;
    EXPECT_TRUE(program->WaitForText("media picker placed at " + std::to_string(picker.x()) + "," + std::to_string(picker.y()), 30))
        << program->Output();
}

// A keyframe clicked on the layer's library row, copied with the copy key
// and pasted with the paste key over that row, lands at the playhead with
// the library row's records; the saved show holds it beside the others.
// The demo's second keyframe clicked on the layer's library row, with the
// playhead past it; answers whether it was reached.
bool KeyframesProgram::ClickTheSecondKeyframePastThePlayhead() {
    const Rows rows = RowsOnScreen();
    if (rows.scale <= 0) return false;
    PlayheadPastTheSecondKeyframe();
    if (HasFailure()) return false;
    int top = 0;
    std::vector<std::string> titles;
    if (!OpenLayersLibraryRow(rows, &top, &titles)) return false;
    const int library = Find(titles, "Library");
    // A pixel right of its time (01:00:02).
    const int x = rows.axis + static_cast<int>((3602 - rows.left) * rows.scale) + 2;
    Click(QPoint(x, rows.corner.y() + top + 12 + 25 * library));
    return true;
}

// The saved layer holds one keyframe more than the demo's two, past the
// second (at the playhead) and with its records.
void KeyframesProgram::ExpectTheSecondKeyframePastedAtThePlayhead() {
    const platform::PlDictionary cues = SaveAndReadLayerCues();
    ASSERT_FALSE(HasFailure());
    auto records = [](const platform::PlData& cue) {
        std::vector<std::pair<int, int>> out;
        CueRecordWalker walk(cue.bytes(), cue.length());
        while (const uint8_t* r = walk.next()) out.emplace_back(CueRecordControlIdent(r), CueRecordValueWord(r));
        return out;
    };
    const platform::PlData copied = cues.dataForKey("01000200");
    ASSERT_FALSE(copied.isNil());
    std::vector<std::string> keys, pasted;
    for (const platform::PlObject& key : cues.allKeys().objects()) keys.push_back(key.asString().str());
    for (const std::string& key : keys)
        if (key != "01000000" && key != "01000200") pasted.push_back(key);
    ASSERT_EQ(pasted.size(), 1u) << "keys: " << ::testing::PrintToString(keys) << "\n" << program->Output();
    EXPECT_GT(pasted[0], std::string("01000200")) << "the paste is not at the playhead past the keyframe";
    EXPECT_EQ(records(cues.dataForKey(pasted[0])), records(copied));
}

TEST_F(KeyframesProgram, AKeyframeCopiedAndPastedOnItsRowLandsAtThePlayhead) {
    ASSERT_TRUE(ready);
    ASSERT_TRUE(ClickTheSecondKeyframePastThePlayhead());
    Key("ctrl+c");
    Key("ctrl+v");
    ASSERT_TRUE(program->WaitForText("pasted 1 keyframes onto 'Demo Layer 1'", 20)) << program->Output();
    ExpectTheSecondKeyframePastedAtThePlayhead();
}

// Edit > Copy and Edit > Paste, chosen while the rows have the keys (as a
// control surface chooses menu items), do what the rows' own keys do.
TEST_F(KeyframesProgram, TheEditMenusCopyAndPasteReachTheTimelinesKeyframes) {
    if (!HaveProgram("oscsend")) PX_MISSING_INSTALL("needs oscsend");
    ASSERT_TRUE(ready);
    ASSERT_TRUE(program->WaitForText("OSC listening on 127.0.0.1:9000", 60)) << program->Output();
    ASSERT_TRUE(ClickTheSecondKeyframePastThePlayhead());
    // Each command answers on the log; the menu follows the click's
    // selection on the window's next tick, so a command sent before that
    // finds its item not enabled yet and is sent again.
    for (const std::string title : {"Copy", "Paste"}) {
        const std::string path = title == "Copy" ? "/wy/menu/copy" : "/wy/menu/paste";
        const std::string done = "triggered menu item '" + title + "'";
        for (int attempt = 0; attempt < 50 && program->Count(done) == 0; ++attempt) {
            const int answers = program->Count("OSC menu command: ");
            ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", path, "i", "1"}), 0);
            for (int i = 0; i < 100 && program->Count("OSC menu command: ") == answers; ++i)
                program->WaitForTextMs("\x01", 50);
        }
        ASSERT_EQ(program->Count(done), 1) << "Edit > " << title << " did not reach the timeline\n" << program->Output();
    }
    ASSERT_TRUE(program->WaitForText("pasted 1 keyframes onto 'Demo Layer 1'", 20)) << program->Output();
    ExpectTheSecondKeyframePastedAtThePlayhead();
}

// A keyframe clicked on the layer's library row is nudged from the Timeline
// menu's keys: a frame later, then ten frames later; the saved show holds
// it eleven frames on and not where it was (a title's word "frames" sets a
// step of ten, so no other title may hold it).
TEST_F(KeyframesProgram, TheTimelineMenusNudgeKeysMoveTheClickedKeyframeByFrames) {
    ASSERT_TRUE(ready);
    const Rows rows = RowsOnScreen();
    ASSERT_GT(rows.scale, 0);
    int top = 0;
    std::vector<std::string> titles;
    ASSERT_TRUE(OpenLayersLibraryRow(rows, &top, &titles));
    const int library = Find(titles, "Library");
    // The demo's second keyframe (01:00:02, a pixel right of its time).
    const int x = rows.axis + static_cast<int>((3602 - rows.left) * rows.scale) + 2;
    Click(QPoint(x, rows.corner.y() + top + 12 + 25 * library));
    Key("ctrl+Right");
    ASSERT_TRUE(program->WaitForText("nudged 1 keyframes of 'Demo Layer 1' by 1 frames", 20)) << program->Output();
    Key("ctrl+shift+Right");
    ASSERT_TRUE(program->WaitForText("nudged 1 keyframes of 'Demo Layer 1' by 10 frames", 20)) << program->Output();

    const platform::PlDictionary cues = SaveAndReadLayerCues();
    ASSERT_FALSE(HasFailure());
    std::vector<std::string> keys;
    for (const platform::PlObject& key : cues.allKeys().objects()) keys.push_back(key.asString().str());
    // Eleven frames of the demo's 30 a second.
    const std::string moved = TCvalToKey(TCValWithDouble(3602 + 11.0 / 30)).str();
    EXPECT_EQ(keys, (std::vector<std::string>{"01000000", moved})) << program->Output();
}

// A keyframe nudged in a saved show leaves it unsaved: Ctrl+Q asks, and
// Save & Quit writes the keyframe where it went.
TEST_F(KeyframesProgram, ANudgedKeyframeIsAskedAboutOnQuitAndSavedByTheAnswer) {
    ASSERT_TRUE(ready);
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("Success writing to show file", 30)) << program->Output();
    const Rows rows = RowsOnScreen();
    ASSERT_GT(rows.scale, 0);
    int top = 0;
    std::vector<std::string> titles;
    ASSERT_TRUE(OpenLayersLibraryRow(rows, &top, &titles));
    const int library = Find(titles, "Library");
    const int x = rows.axis + static_cast<int>((3602 - rows.left) * rows.scale) + 2;
    Click(QPoint(x, rows.corner.y() + top + 12 + 25 * library));
    Key("ctrl+Right");
    ASSERT_TRUE(program->WaitForText("nudged 1 keyframes of 'Demo Layer 1' by 1 frames", 20)) << program->Output();

    Key("--clearmodifiers ctrl+q");
    ASSERT_TRUE(program->WaitForText("alert \"Quit?\"", 30)) << "no question\n" << program->Output();
    // The question's second button is Save & Quit.
    std::string said;
    ASSERT_EQ(FocusWindowOn(screen, "^Quit.$", &said), 0) << said;
    Key("Tab space");
    ASSERT_EQ(program->Stop(0, 30), 0) << program->Output();
    std::string error;
    const platform::PlDictionary saved = ReadShowFile(showPath, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    const platform::PlDictionary cues = saved.dictionaryForKey("DataByFixtureName")
                                            .dictionaryForKey("Demo Layer 1")
                                            .dictionaryForKey("CueLists")
                                            .dictionaryForKey("Main");
    std::vector<std::string> keys;
    for (const platform::PlObject& key : cues.allKeys().objects()) keys.push_back(key.asString().str());
    const std::string moved = TCvalToKey(TCValWithDouble(3602 + 1.0 / 30)).str();
    EXPECT_EQ(keys, (std::vector<std::string>{"01000000", moved})) << program->Output();
}

// The library row's keyframe buttons on the timeline: next moves the
// playhead to the row's next keyframe and previous back to the one before,
// which an independent DMX receiver sees as the layer's two values.
TEST_F(KeyframesProgram, TheLibraryRowsNextAndPreviousKeyframeButtonsMoveThePlayhead) {
    ASSERT_TRUE(ready);
    const Rows rows = RowsOnScreen();
    ASSERT_GT(rows.scale, 0);
    ASSERT_TRUE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20)) << ola->OladOutput();
    int top = 0;
    std::vector<std::string> titles;
    ASSERT_TRUE(OpenLayersLibraryRow(rows, &top, &titles));
    const LibraryButtons buttons = LibraryRowButtons();
    ASSERT_GE(buttons.next.x(), 0) << program->Output();
    EXPECT_GT(buttons.previous.x(), buttons.picker.x()) << "the keyframe buttons lie behind the picker button";
    Click(buttons.next);
    EXPECT_TRUE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoSecondKeyframeValue, 20))
        << "the next keyframe button did not reach the second keyframe\n" << program->Output();
    Click(buttons.previous);
    EXPECT_TRUE(WaitForSlot(*ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20))
        << "the previous keyframe button did not go back\n" << program->Output();
}

// Keyframes typed into the layer's panel at two playhead times appear on
// the layer's opened block of the timeline, beside the demo's own two: the
// block's drawing is rebuilt from the new cue list each time (it kept the
// old marks).
TEST_F(KeyframesProgram, KeyframesTypedIntoTheLayersPanelAppearOnItsTimelineRows) {
    ASSERT_TRUE(ready);
    const Rows rows = RowsOnScreen();
    ASSERT_GT(rows.scale, 0);
    int top = 0;
    std::vector<std::string> titles;
    ASSERT_TRUE(OpenLayersLibraryRow(rows, &top, &titles));

    // The times the block last drew marks at, as it logs them.
    const std::string marksSaid = "keyframe marks of 'Demo Layer 1' drawn: ";
    auto markTimes = [&] {
        std::set<std::string> times;
        const std::string out = program->Output();
        const std::size_t at = out.rfind(marksSaid);
        if (at == std::string::npos) return times;
        const std::string line = out.substr(at + marksSaid.size(), out.find('\n', at) - at - marksSaid.size());
        const std::regex mark("([0-9]+\\.[0-9]+) s on rows");
        for (auto it = std::sregex_iterator(line.begin(), line.end(), mark); it != std::sregex_iterator(); ++it)
            times.insert((*it)[1]);
        return times;
    };
    auto waitForMarks = [&](std::size_t count) {
        for (int i = 0; i < 100; ++i) {
            if (markTimes().size() >= count) return true;
            program->WaitForTextMs("\x01", 100);
        }
        return false;
    };
    ASSERT_TRUE(waitForMarks(2)) << program->Output();
    EXPECT_EQ(markTimes(), (std::set<std::string>{"3600.000", "3602.000"})) << program->Output();

    // The layer's panel, from its tile in the server browser.
    std::smatch found;
    std::string out = program->Output();
    std::vector<QPoint> layerTiles;
    const std::regex layersSaid("; layers((?: -?[0-9]+,-?[0-9]+)+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), layersSaid);
         it != std::sregex_iterator(); ++it) {
        layerTiles.clear();
        const std::string list = (*it)[1];
        const std::regex point("(-?[0-9]+),(-?[0-9]+)");
        for (auto p = std::sregex_iterator(list.begin(), list.end(), point); p != std::sregex_iterator(); ++p)
            layerTiles.emplace_back(std::stoi((*p)[1]), std::stoi((*p)[2]));
    }
    ASSERT_FALSE(layerTiles.empty()) << out;
    const std::regex opacity("fixture panel of 'Demo Layer 1' shown, opacity field at (-?[0-9]+),(-?[0-9]+)");
    // The program opens on the layer's panel; else each tile in turn until
    // the layer's panel says it is shown (another fixture's panel says
    // nothing of an opacity field).
    QPoint field(-1, -1);
    out = program->Output();
    if (std::regex_search(out, found, opacity)) field = QPoint(std::stoi(found[1]), std::stoi(found[2]));
    for (std::size_t t = 0; t < layerTiles.size() && field.x() < 0; ++t) {
        const std::size_t before = program->Output().size();
        Click(layerTiles[t]);
        for (int i = 0; i < 30 && field.x() < 0; ++i) {
            out = program->Output().substr(before);
            if (std::regex_search(out, found, opacity)) field = QPoint(std::stoi(found[1]), std::stoi(found[2]));
            else program->WaitForTextMs("\x01", 100);
        }
    }
    ASSERT_GE(field.x(), 0) << program->Output();

    // Two times past the demo's keyframes, a value typed at each.
    const int values[] = {37, 211};
    const int along[] = {3, 7};
    for (int k = 0; k < 2; ++k) {
        Click(QPoint(ruler.x() + ruler.width() * along[k] / 8, ruler.y() + ruler.height() / 4));
        Click(field);
        Key("ctrl+a");
        Xdotool("type " + std::to_string(values[k]));
        Key("Return");
        EXPECT_TRUE(waitForMarks(static_cast<std::size_t>(3 + k)))
            << "the typed keyframe " << k + 1 << " is not on the timeline: "
            << ::testing::PrintToString(markTimes()) << "\n" << program->Output();
    }

    // The marks are the show's: the saved cue list holds the same four.
    const platform::PlDictionary cues = SaveAndReadLayerCues();
    ASSERT_FALSE(HasFailure());
    std::set<std::string> keys;
    for (const platform::PlObject& key : cues.allKeys().objects())
        keys.insert(platform::PlFormat("%.3f", keyToTCval(key.asString()).tcDouble));
    EXPECT_EQ(keys, markTimes());
}

} // namespace
