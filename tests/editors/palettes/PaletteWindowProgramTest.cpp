// The real program on a virtual display: Window > Palettes (its key
// equivalent) shows the palette window on the palettes class, and an
// option-shift click on an item deletes it from the show, which a save
// writes without it.

#include "PxToolCheck.h"
#include "app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>

#include <csignal>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace netdmxtest;
using namespace programtest;

namespace {

using platform::PlArray;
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

TEST(PaletteWindowProgram, WindowPalettesShowsTheWindowAndAnOptionShiftClickDeletesAnItem) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    ChildProcess display({"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"});
    ASSERT_TRUE(display.Started());
    const std::regex number("(^|\\n)([0-9]+)\\n");
    std::smatch found;
    for (int i = 0; i < 100 && !std::regex_search(display.Output(), found, number); ++i)
        display.WaitForTextMs("\n", 100);
    const std::string out = display.Output();
    ASSERT_TRUE(std::regex_search(out, found, number)) << out;
    const std::string screen = "DISPLAY=:" + found[2].str() + " ";

    Home home;
    PlDictionary show = DemoShow();
    PlDictionary store = PlDictionary::mutableDictionary();
    store.setObject(PaletteClass({"", "", "3\rWarm\r\r", "4\rCold\r\r"}), "Palettes");
    show.dictionaryForKey("Data").setObject(store, "Palettes");
    const std::string path = WriteShow(home, show, "PaletteWindow.pexashow");
    const fs::path runtime = home.root / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    ChildProcess program({"/usr/bin/env", "HOME=" + home.root.string(),
                          "XDG_DATA_HOME=" + (home.root / "data").string(),
                          "XDG_CONFIG_HOME=" + (home.root / "config").string(),
                          "XDG_STATE_HOME=" + (home.root / "state").string(),
                          "XDG_CACHE_HOME=" + (home.root / "cache").string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                          "DISPLAY=:" + found[2].str(), "QT_QPA_PLATFORM=xcb",
                          // The X keyboard library hands strndup a buffer
                          // without a terminator.
                          "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=0", PX_HELMAR_BINARY,
                          "-x", "-noprompt", path});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 90)) << program.Output();
    std::smatch at;
    std::string said;

    ASSERT_TRUE(program.WaitForText("window title: PaletteWindow", 30)) << program.Output();
    std::string error = Shell(screen + "xdotool search --sync --onlyvisible --name '^PaletteWindow' windowfocus --sync %1 "
                                       "key --clearmodifiers ctrl+alt+p");
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(program.WaitForText("palette grid on screen at", 30)) << program.Output();
    said = program.Output();
    ASSERT_TRUE(std::regex_search(said, at,
                                  std::regex("palette grid on screen at (-?[0-9]+),(-?[0-9]+) size ([0-9]+)x([0-9]+)")))
        << said;
    const QRect grid(std::stoi(at[1]), std::stoi(at[2]), std::stoi(at[3]), std::stoi(at[4]));
    ASSERT_GT(grid.width(), 100);
    // Item 3 is the third cell of the top row.
    const QPoint item3(grid.x() + grid.width() * 5 / 20, grid.y() + grid.height() / 20);
    error = Shell(screen + "xdotool mousemove " + std::to_string(item3.x()) + " " + std::to_string(item3.y()) +
                " keydown alt keydown shift click 1 keyup shift keyup alt");
    ASSERT_TRUE(error.empty()) << error;

    // Sound, the main thread has taken the click once a save has run after it.
    ASSERT_EQ(kill(program.pid(), SIGUSR1), 0);
    ASSERT_TRUE(program.WaitForText("Success writing to show file", 30)) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    display.Stop(SIGTERM, 10);

    const PlDictionary saved = ReadShowFile(path, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    const PlArray contents = saved.valueForKeyPath("Palettes.Palettes.Banks").isArray()
                                 ? PlArray::cast(saved.valueForKeyPath("Palettes.Palettes.Banks"))
                                       .objectAtIndex(0)
                                       .asDictionary()
                                       .arrayForKey("Contents")
                                 : PlArray();
    ASSERT_FALSE(contents.isNil()) << "no palettes saved";
    ASSERT_GE(contents.count(), 4u);
    EXPECT_EQ(contents.objectAtIndex(2).asDictionary().count(), 0u) << "item 3 is still there\n" << program.Output();
    EXPECT_EQ(contents.objectAtIndex(3).asDictionary().stringForKey("Title").str(), "4\rCold\r\r");
}

} // namespace
