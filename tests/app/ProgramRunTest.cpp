// The program itself, started as an operator starts it (headless): on an
// empty home it makes its folders and version files and reaches the end of
// start-up; on the demo show it sends the show's DMX over Art-Net to an
// independent receiver (the Open Lighting Architecture daemon in a network
// namespace of its own); a show controller patched beside the server gets
// its grand master and comes back from a save; killed in the middle of
// saving, it leaves the show file whole.

#include "PxToolCheck.h"
#include "NetDmxTestSupport.h"
#include "OlaPeer.h"
#include "ProgramTestSupport.h"

#include "app/PxOController.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/process/HugePageHeap.h"
#include "platform/process/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <pwd.h>
#include <random>
#include <sstream>
#include <thread>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace netdmxtest;
using namespace programtest;

namespace {

TEST(ProgramRun, OnAnEmptyHomeTheFoldersAndVersionFilesAreMadeAndStartUpCompletes) {
    Home home;
    auto program = home.Run({});
    ASSERT_TRUE(program->Started());
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();

    for (const fs::path& folder : {home.data() / "v4028", home.data() / "K415 Data" / "Show Files"})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    const std::string tool = platform::FindSystemTool("plistutil");
    if (tool.empty()) PX_MISSING_INSTALL("plistutil is not installed (package libplist-utils)");
    for (const fs::path& file : {home.data() / "lastVersion.plist", home.data() / "v4028" / "version.plist"}) {
        const fs::path xml = home.root / "version.xml";
        platform::CommandResult r = platform::RunCommand({tool, "-i", file.string(), "-o", xml.string(), "-f", "xml"});
        ASSERT_TRUE(r.exited && r.exitStatus == 0) << file;
        const std::string text = ReadAll(xml);
        EXPECT_NE(text.find("<key>kPxProfilesVersion</key>\n\t<integer>4028</integer>"), std::string::npos) << text;
        EXPECT_NE(text.find("<key>CFBundleShortVersionString</key>"), std::string::npos) << text;
    }
}


// The program runs itself again with its heap on huge pages where the
// system has them, and leaves the operator's own setting alone.
TEST(ProgramRun, ItRunsOnAHeapOfHugePagesUnlessTheEnvironmentSaysOtherwise) {
    if (!platform::HasTransparentHugePages(ReadAll("/sys/kernel/mm/transparent_hugepage/enabled")))
        GTEST_SKIP() << "this system has no transparent huge pages: the program runs as it starts";
    // mark: what the second run was handed of the operator's GLIBC_TUNABLES
    // to put back for whatever it starts; empty where there is no second run.
    const struct {
        const char* given;
        bool huge;
        const char* mark;
    } rows[] = {
        {"GLIBC_TUNABLES=", true, "="},
        {"GLIBC_TUNABLES=glibc.malloc.check=3", true, "=glibc.malloc.check=3"},
        {"GLIBC_TUNABLES=glibc.malloc.hugetlb=0", false, ""},
    };
    for (const auto& row : rows) {
        Home home;
        auto program = home.Run({}, {row.given});
        ASSERT_TRUE(program->Started());
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << row.given << "\n" << program->Output();
        EXPECT_EQ(program->Output().find("memory: the heap is on huge pages") != std::string::npos, row.huge)
            << row.given << "\n" << program->Output();
        // Run again or not, the process keeps the name of its file, which
        // ps, top and pgrep know it by.
        const std::string name = fs::path(PX_HELMAR_BINARY).filename().string().substr(0, 15) + "\n";
        EXPECT_EQ(ReadAll("/proc/" + std::to_string(program->pid()) + "/comm"), name) << row.given;
        // The environment the running image started with.
        std::string mark;
        std::istringstream started(ReadAll("/proc/" + std::to_string(program->pid()) + "/environ"));
        const std::string key = std::string(platform::kTunablesBefore) + "=";
        for (std::string entry; std::getline(started, entry, '\0');)
            if (entry.rfind(key, 0) == 0) mark = entry.substr(key.size());
        EXPECT_EQ(mark, row.mark) << row.given;
        EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << row.given << "\n" << program->Output();
    }
}

TEST(ProgramRun, WithAServerRootFolderInTheHomeTheLogIsWrittenBelowIt) {
    Home home;
    fs::create_directories(home.root / "Pexa");
    // Without "-x": the log goes to its file rather than to the terminal.
    auto program = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/env", "HOME=" + home.root.string(), "XDG_DATA_HOME=" + (home.root / "data").string(),
        "XDG_CONFIG_HOME=" + (home.root / "config").string(), "XDG_STATE_HOME=" + (home.root / "state").string(),
        "XDG_CACHE_HOME=" + (home.root / "cache").string(), "XDG_RUNTIME_DIR=" + home.runtime().string(),
        "QT_QPA_PLATFORM=offscreen", PX_HELMAR_BINARY});
    ASSERT_TRUE(program->Started());
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    const fs::path logs = home.root / "Pexa" / "Logs" / "PexaHelmar";
    ASSERT_TRUE(fs::is_directory(logs)) << program->Output();
    bool opening = false;
    for (const fs::directory_entry& e : fs::directory_iterator(logs))
        opening |= ReadAll(e.path()).find("Pexa Helmar starting up...") != std::string::npos;
    EXPECT_TRUE(opening) << "the run's log file lies in the server root's log folder";
}

TEST(ProgramRun, TheDemoShowsKeyframedValuesReachAnIndependentReceiver) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
    // Art-Net only, on a link of its own: pxs0 10.77.6.1 here, pxs1 10.77.6.2 there.
    OlaPeer ola({"pxs", "10.77.6", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    Home home;
    auto program = home.Run({DemoShowCopy(home, "10.77.6.2")});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    std::vector<int> held;
    for (int i = 0; i < 200; ++i) {
        held = ola.Dmx(1);
        if (held.size() == 512 && held[kDemoKeyframedSlot - 1] == kDemoFirstKeyframeValue) break;
        program->WaitForTextMs("\x01", 50);
    }
    ASSERT_EQ(held.size(), 512u) << ola.OladOutput();
    EXPECT_EQ(held[kDemoKeyframedSlot - 1], kDemoFirstKeyframeValue);
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    // Start-up says where the DMX goes, and nothing that reads as an
    // internal error.
    const std::string out = program->Output();
    EXPECT_NE(out.find("DMX: Art-Net universe 1 to 10.77.6.2:6454, leaving through 10.77.6.1"), std::string::npos)
        << out;
    for (const char* noise : {"nil string in pathFromFolderID", "GetMACAddress returned"})
        EXPECT_EQ(out.find(noise), std::string::npos) << noise;
}

// Universe 257 is Port-Address Net 1, Sub-Net 0, Universe 1: OLA listening
// there (and not on universe 1 of Net 0) takes the demo's values, and the
// start-up log names the three parts.
TEST(ProgramRun, AnArtNetUniversePast255GoesOutAsItsPortAddress) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
    OlaPeer::Options options{"pxn", "10.77.36", false};
    options.artnetNet = 1;
    OlaPeer ola(options);
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    Home home;
    platform::PlDictionary top = DemoShow();
    ForEachLocation(top, [&](platform::PlDictionary location) {
        location.setObject(platform::PlString("10.77.36.2"), "IP_addr");
        location.setObject(platform::PlNumber::numberWithInt(257), "Universe");
    });
    auto program = home.Run({WriteShow(home, top, "Universe257.pexashow")});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_TRUE(WaitForSlot(ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20))
        << program->Output() << ola.OladOutput();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    const std::string out = program->Output();
    EXPECT_NE(out.find("DMX: Art-Net universe 257 (Net 1, Sub-Net 0, Universe 1) to 10.77.36.2:6454, leaving "
                       "through 10.77.36.1"),
              std::string::npos)
        << out;
}

// A universe at rest goes out as the send rule says: a change, three
// repeats, then only the keep-alive every two seconds, never a stream of
// unchanged frames. tshark on the loopback of the test's own namespace
// times every ArtDmx; a loaded machine can only send later, not sooner.
TEST(ProgramRun, AUniverseAtRestGoesOutOnlyWithItsRepeatsAndKeepAlive) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_TOOLS("tshark", "dumpcap");
    Capture capture("lo", "udp port 6454", IPv4("127.0.0.1"));
    ASSERT_TRUE(capture.Running()) << capture.Output();
    Home home;
    auto program = home.Run({WriteShow(home, DemoShow(), "AtRest.pexashow")});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    // The first value with its repeats, then three keep-alives.
    capture.WaitFor("ArtDMX", 4 + 3, 30);
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    ASSERT_TRUE(capture.Stop()) << capture.Output();

    struct Sent {
        double at;
        std::string slots;
    };
    std::vector<Sent> sent;
    for (const std::string& row : capture.Fields("artnet.header.opcode == 0x5000 && artnet.output.universe == 1",
                                                 {"frame.time_relative", "udp.payload"})) {
        const std::vector<std::string> f = Split(row, '@');
        ASSERT_EQ(f.size(), 2u) << row;
        ASSERT_GT(f[1].size(), 26u) << row;
        // The same slots whatever the sequence byte (the 13th) says.
        std::string slots = f[1];
        slots.replace(24, 2, "00");
        sent.push_back({std::stod(f[0]), slots});
    }
    ASSERT_GE(sent.size(), 4u + 3u) << "the demo's universe with its repeats and keep-alives";
    int repeats = 0;
    for (std::size_t i = 1; i < sent.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "datagram " << i << " of " << sent.size());
        if (sent[i].slots != sent[i - 1].slots) {
            repeats = 0;
            continue;
        }
        const double gap = sent[i].at - sent[i - 1].at;
        if (++repeats <= 3)
            EXPECT_GT(gap, 0.0149) << "a repeat follows the change more than 15 ms apart";
        else
            EXPECT_GT(gap, 1.9) << "an unchanged universe goes out only with its keep-alive";
    }
}

// Many universes due in one pass go out together, more than one system call
// takes, to two destinations in turn: on the wire every universe reaches
// the address its Location names with each sequence number once and in
// order, and each destination gets its universes in the same order in every
// pass, with frame workers and with the play thread alone. The demo's server
// is copied once per universe, its second keyframe dropped so that the
// universes rest and go out together with their repeats and keep-alives.
TEST(ProgramRun, AllUniversesOfAPassReachTheirDestinationsInOrder) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_TOOLS("tshark", "dumpcap");
    constexpr int kUniverses = 300;
    platform::PlDictionary top = DemoShow();
    platform::PlDictionary fixtures = top.dictionaryForKey("Data").dictionaryForKey("DataByFixtureName");
    const std::vector<std::string> names = fixtures.keys();
    for (int u = 1; u <= kUniverses; ++u) {
        const std::string server = "Demo" + std::to_string(u);
        for (const std::string& name : names) {
            platform::PlDictionary copy =
                platform::PlDictionary::cast(fixtures.dictionaryForKey(name).deepMutableCopy());
            const std::string renamed = server + name.substr(4);
            copy.setObject(platform::PlString(renamed), "Name");
            copy.setObject(platform::PlString(server), "fixtureNamePrefix");
            if (copy.objectForKey("Parent").isString()) copy.setObject(platform::PlString(server), "Parent");
            if (copy.objectForKey("Index").isNumber()) copy.setObject(platform::PlNumber::numberWithInt(u), "Index");
            platform::PlDictionary location = copy.dictionaryForKey("Location");
            location.setObject(platform::PlNumber::numberWithInt(u), "Universe");
            location.setObject(platform::PlString(u % 2 ? "127.0.0.2" : "127.0.0.1"), "IP_addr");
            platform::PlDictionary cues = copy.dictionaryForKey("CueLists").dictionaryForKey("Main");
            if (!cues.isNil()) cues.removeObjectForKey("01000200");
            fixtures.setObject(copy, renamed);
        }
    }
    for (const std::string& name : names) fixtures.removeObjectForKey(name);

    // The play thread alone sends each universe beside its later runs.
    for (const std::vector<std::string> environment :
         {std::vector<std::string>{}, std::vector<std::string>{"PX_PLAYTHREAD_WORKERS=0"}}) {
        SCOPED_TRACE(environment.empty() ? "workers" : environment[0]);
        Capture capture("lo", "udp port 6454", IPv4("127.0.0.1"));
        ASSERT_TRUE(capture.Running()) << capture.Output();
        Home home;
        auto program = home.Run({WriteShow(home, top, "ManyUniverses.pexashow")}, environment);
        ASSERT_TRUE(program->WaitForText("start-up complete", 120)) << program->Output();
        // The first value with its three repeats, then two keep-alives.
        capture.WaitFor("ArtDMX", kUniverses * (4 + 2), 60);
        EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
        ASSERT_TRUE(capture.Stop()) << capture.Output();

        std::map<std::string, std::vector<int>> byDestination;
        std::map<int, std::vector<int>> sequences;
        for (const std::string& row : capture.Fields(
                 "artnet.header.opcode == 0x5000",
                 {"ip.dst", "artnet.output.universe", "artnet.output.sequence", "artnet.output.length"})) {
            const std::vector<std::string> f = Split(row, '@');
            ASSERT_EQ(f.size(), 4u) << row;
            const int universe = std::stoi(f[1]);
            ASSERT_GE(universe, 1) << row;
            ASSERT_LE(universe, kUniverses) << row;
            EXPECT_EQ(f[0], universe % 2 ? "127.0.0.2" : "127.0.0.1") << row;
            EXPECT_EQ(f[3], "512") << row;
            byDestination[f[0]].push_back(universe);
            sequences[universe].push_back(std::stoi(f[2]));
        }
        ASSERT_EQ(sequences.size(), static_cast<std::size_t>(kUniverses));
        for (const auto& [universe, seen] : sequences) {
            SCOPED_TRACE(testing::Message() << "universe " << universe);
            ASSERT_GE(seen.size(), 4u + 1u);
            for (std::size_t i = 0; i < seen.size(); ++i)
                EXPECT_EQ(seen[i], static_cast<int>(i + 1)) << "datagram " << i;
        }
        for (const auto& [destination, order] : byDestination) {
            SCOPED_TRACE(destination);
            ASSERT_EQ(order.size() % (kUniverses / 2), 0u) << "whole passes only";
            const std::vector<int> pass(order.begin(), order.begin() + kUniverses / 2);
            for (std::size_t i = 0; i < order.size(); ++i)
                ASSERT_EQ(order[i], pass[i % pass.size()])
                    << "datagram " << i << ": every pass in the same order";
        }
    }
}

// A stray entry in the layer's cue list (a key that is no time, sorting
// before the keyframes) leaves the layer's keyframes playing; the log names
// the fixture once.
TEST(ProgramRun, AStrayKeyInALayersCueListLeavesItsKeyframesPlaying) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
    OlaPeer ola({"pxk", "10.77.47", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    Home home;
    platform::PlDictionary top = DemoShow();
    ForEachLocation(top, [](platform::PlDictionary location) {
        location.setObject(platform::PlString("10.77.47.2"), "IP_addr");
    });
    const platform::PlDictionary list = top.dictionaryForKey("Data")
                                            .dictionaryForKey("DataByFixtureName")
                                            .dictionaryForKey("Demo Layer 1")
                                            .dictionaryForKey("CueLists")
                                            .dictionaryForKey("Main");
    ASSERT_FALSE(list.isNil());
    list.setObject(list.objectForKey("01000200"), "0000zz00");
    auto program = home.Run({WriteShow(home, top, "Stray.pexashow")});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    std::vector<int> held;
    for (int i = 0; i < 200; ++i) {
        held = ola.Dmx(1);
        if (held.size() == 512 && held[kDemoKeyframedSlot - 1] == kDemoFirstKeyframeValue) break;
        program->WaitForTextMs("\x01", 50);
    }
    ASSERT_EQ(held.size(), 512u) << ola.OladOutput();
    EXPECT_EQ(held[kDemoKeyframedSlot - 1], kDemoFirstKeyframeValue) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    EXPECT_EQ(program->Count("-e 'Demo Layer 1' plays cue list 'Main' without 1 entry that is no timed cue data"), 1)
        << program->Output();
}

// A hand-edited show may hold any number where a location's address,
// universe or offset goes: one no universe holds is said in the log and
// drives nothing, and neither stops the start nor the quit (the largest an
// int or a 64-bit number holds once overflowed a sum of them).
TEST(ProgramRun, ALocationsNumbersNoUniverseHoldsAreSaidAndTheShowStillRuns) {
    struct Row {
        const char* key;
        std::int64_t value;
        std::string said;
    } rows[] = {
        {"DmxAddressOneBased", 65536 + 1, "DMX address 65537 lies outside its location of 512 slots"},
        {"DmxAddressOneBased", INT32_MAX, "DMX address 2147483647 lies outside its location of 512 slots"},
        {"UniverseOffsetV4", INT64_MAX, "Art-Net universe 2147483647 is outside 0 to 32767: nothing is sent"},
        {"UniverseOffsetV4", INT32_MAX, "Art-Net universe 2147483647 is outside 0 to 32767: nothing is sent"},
        {"Universe", INT32_MAX, "Art-Net universe 2147483647 is outside 0 to 32767: nothing is sent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.said);
        Home home;
        platform::PlDictionary top = DemoShow();
        ForEachLocation(top, [&](platform::PlDictionary location) {
            location.setObject(platform::PlNumber::numberWithInteger(row.value), row.key);
        });
        auto program = home.Run({WriteShow(home, top, "FarNumbers.pexashow")});
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
        EXPECT_GE(program->Count(row.said), 1) << program->Output();
        EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    }
}

// The show controller's grand master control.
constexpr int kGrandMasterControl = 2;

// One cue of a fixture type setting one 8-bit control, at the start of its
// time: {length 18, type}, the record {length 10, the control shifted by 5
// with the 8-bit type, class 0, time 0, the value}, the end mark.
platform::PlData OneValueCue(int pxFixId, int control, int value) {
    const std::uint8_t cue[] = {18, 0, static_cast<std::uint8_t>(pxFixId), static_cast<std::uint8_t>(pxFixId >> 8),
                                10, 0, static_cast<std::uint8_t>(control << 5 | 1),
                                static_cast<std::uint8_t>(control >> 3), 0, 0, 0, 0, static_cast<std::uint8_t>(value),
                                0, 0, 0, 0, 0};
    return platform::PlData::dataWithBytes(cue, sizeof cue);
}

TEST(ProgramRun, AShowControllerIsPatchedWithItsGrandMasterAndComesBackFromASaveWithItsCue) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
    OlaPeer ola({"pxg", "10.77.31", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    // The demo show with a show controller as the patch dialog patches it,
    // its "Main" sequence holding a cue of the grand master.
    Home home;
    platform::PlDictionary top = DemoShow();
    ForEachLocation(top, [&](platform::PlDictionary location) {
        location.setObject(platform::PlString("10.77.31.2"), "IP_addr");
    });
    const platform::PlData cue = OneValueCue(42, kGrandMasterControl, 128);
    top.dictionaryForKey("Data").dictionaryForKey("DataByFixtureName").setObject(
        platform::PlDictionary::mutableDictionaryWith(
            {{"FixtureLibraryWithVProfilesRef", platform::PlString("Show Controller")},
             {"Name", platform::PlString("Show Control")},
             {"Location", platform::PlDictionary::mutableDictionaryWith({{"Protocol", platform::PlString("ShowControl")},
                                                                         {"IP_addr", platform::PlString("0.0.0.0")},
                                                                         {"Universe", platform::PlString("255")},
                                                                         {"DmxAddressOneBased", platform::PlString("1")}})},
             {"CueLists", platform::PlDictionary::mutableDictionaryWith(
                              {{"Main", platform::PlDictionary::mutableDictionaryWith({{"01000000", cue}})}})}}),
        "Show Control");
    const std::string show = WriteShow(home, top, "Demo.pexashow");

    const std::string made = "show controller 'Show Control' grand master control " + std::to_string(kGrandMasterControl);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "as written" : "as the program saved it");
        auto program = home.Run({show});
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
        EXPECT_NE(program->Output().find(made), std::string::npos) << program->Output();
        // The server beside it plays the show.
        std::vector<int> held;
        for (int i = 0; i < 200; ++i) {
            held = ola.Dmx(1);
            if (held.size() == 512 && held[kDemoKeyframedSlot - 1] == kDemoFirstKeyframeValue) break;
            program->WaitForTextMs("\x01", 50);
        }
        ASSERT_EQ(held.size(), 512u) << ola.OladOutput();
        EXPECT_EQ(held[kDemoKeyframedSlot - 1], kDemoFirstKeyframeValue);
        ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
        ASSERT_TRUE(program->WaitForText("Success writing to show file", 30)) << program->Output();
        EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
        EXPECT_EQ(program->Output().find("not found"), std::string::npos) << program->Output();

        std::string error;
        const platform::PlDictionary saved = ReadShowFile(show, &error);
        ASSERT_FALSE(saved.isNil()) << error;
        const platform::PlDictionary entry =
            saved.dictionaryForKey("DataByFixtureName").dictionaryForKey("Show Control");
        ASSERT_FALSE(entry.isNil()) << "the show controller was lost";
        EXPECT_EQ(entry.stringForKey("FixtureLibraryWithVProfilesRef").str(), "Show Controller");
        EXPECT_TRUE(entry.dictionaryForKey("CueLists").dictionaryForKey("Main").dataForKey("01000000").isEqual(cue))
            << "its cue was lost";
    }
}

TEST(ProgramRun, KillingTheProgramDuringASaveLeavesTheShowFileWhole) {
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1", 24u << 20);
    const std::string original = ReadAll(show);
    std::mt19937 random(11);
    int killedWhileSaving = 0;
    for (int round = 0; round < 4; ++round) {
        auto program = home.Run({show});
        ASSERT_TRUE(program->WaitForText("start-up complete", 90)) << program->Output();
        ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
        ASSERT_TRUE(program->WaitForText("Saving show to file", 30)) << program->Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        if (program->Count("Success writing to show file") == 0) ++killedWhileSaving;
        program->Stop(SIGKILL, 30);
        const std::string bytes = ReadAll(show);
        std::string error;
        platform::PlDictionary data = PxOController::showDataFromBytes(
            platform::PlData::dataWithBytes(bytes.data(), bytes.size()), &error);
        ASSERT_FALSE(data.isNil()) << "round " << round << ": " << error;
        EXPECT_TRUE(data.dictionaryForKey("DataByFixtureName").containsKey("Demo Layer 1"));
        EXPECT_EQ(data.dataForKey("Padding").length(), 24u << 20);
        // The save writes the settings' copy of the show first, which the
        // next start recovers from: it is whole too, as before or after.
        const std::string settings = ReadAll((home.root / "config" / "Helmar" / "com.pexa.Helmar.plist").string());
        const platform::PlObject stored = platform::PlPropertyList::propertyListWithBytes(
            settings.data(), settings.size(), platform::PlMutability::Immutable, nullptr, &error);
        ASSERT_TRUE(stored.isDictionary()) << "round " << round << ": " << error;
        const platform::PlDictionary mirror = stored.asDictionary().dictionaryForKey("Data");
        EXPECT_TRUE(mirror.dictionaryForKey("DataByFixtureName").containsKey("Demo Layer 1")) << "round " << round;
        EXPECT_EQ(mirror.dataForKey("Padding").length(), 24u << 20) << "round " << round;
    }
    EXPECT_FALSE(original.empty());
    RecordProperty("killed_while_saving", killedWhileSaving);
}

// A save cut short by an earlier run (killed between writing its temporary
// and renaming it) leaves a hidden temporary beside the show and beside the
// settings; the next start removes both.
TEST(ProgramRun, TheStartRemovesTheTemporariesOfASaveThatWasCutShort) {
    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    const fs::path settings = home.root / "config" / "Helmar";
    fs::create_directories(settings);
    const fs::path stale[] = {home.root / ".Demo.pexashow.tmp-Ab3dE9", settings / ".com.pexa.Helmar.plist.tmp-x7Y8z9"};
    for (const fs::path& p : stale) {
        std::ofstream(p) << "half a save";
        fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(1));
    }
    auto program = home.Run({show});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    for (const fs::path& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

// A settings file the program cannot read (here well formed but nested
// deeper than its reader follows) is kept aside, and the operator is told
// which file it was, where it is now and why, instead of finding the
// settings quietly reset.
TEST(ProgramRun, ASettingsFileThatCannotBeReadIsKeptAsideAndTheOperatorIsTold) {
    Home home;
    const fs::path settings = home.root / "config" / "Helmar";
    fs::create_directories(settings);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Data</key>";
    for (int i = 0; i < 600; ++i) xml += "<array>";
    for (int i = 0; i < 600; ++i) xml += "</array>";
    xml += "</dict></plist>\n";
    const fs::path file = settings / "com.pexa.Helmar.plist";
    std::ofstream(file, std::ios::binary) << xml;
    auto program = home.Run({});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    ASSERT_TRUE(program->WaitForText("alert \"Settings Were Reset\"", 30)) << program->Output();
    EXPECT_EQ(program->Count("The settings file " + file.string() + " could not be read (damaged XML property list: "
                             "Excessive depth in document"),
              2)
        << "the log line and the alert";
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    int kept = 0;
    for (const auto& e : fs::directory_iterator(settings))
        if (e.path().filename().string().rfind("com.pexa.Helmar.plist.damaged-", 0) == 0) {
            ++kept;
            EXPECT_EQ(ReadAll(e.path()), xml);
            EXPECT_NE(program->Output().find("It was kept as " + e.path().string()), std::string::npos);
        }
    EXPECT_EQ(kept, 1);
}

// A settings folder the program cannot write (a read-only mount of the
// test's own, as a full or read-only disk leaves it): opening a show says
// once that the settings could not be written, tries again on a growing
// delay instead of in a loop, and the program still quits on SIGTERM with
// the show file as it was; the run ends on that error (its status is not 0,
// and the standard error stream says why).
TEST(ProgramRun, SettingsThatCannotBeWrittenAreReportedOnceAndTheProgramStillQuits) {
    if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "needs a mount namespace of its own: " << std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "cannot keep mounts to this test: " << std::strerror(errno);
    Home home;
    const fs::path settings = home.root / "config" / "Helmar";
    fs::create_directories(settings);
    if (mount(settings.c_str(), settings.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, settings.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot make a read-only mount: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{settings};
    ASSERT_NE(std::ofstream(settings / "probe").good(), true) << "the folder must refuse writes";

    const std::string show = DemoShowCopy(home, "127.0.0.1");
    const std::string original = ReadAll(show);
    auto program = home.Run({show});
    ASSERT_TRUE(program->Started());
    ASSERT_TRUE(program->WaitForText("ERROR Saving user defaults: cannot write", 60)) << program->Output();
    // Tries after 1 s and 2 s; the third is due 4 s later.
    ASSERT_TRUE(program->WaitForText("next try in 4 s", 30)) << program->Output();
    EXPECT_EQ(program->Count("alert \"ERROR Saving user defaults\" answered"), 1) << program->Output();
    EXPECT_EQ(program->Count("next try in"), 2);
    EXPECT_LT(std::count(program->Output().begin(), program->Output().end(), '\n'), 400)
        << "no flood of log lines";
    EXPECT_EQ(program->Stop(SIGTERM, 30), 1) << program->Output();
    EXPECT_EQ(program->Count("helmar: the settings could not be written on quitting (cannot write"), 1)
        << program->Output();
    EXPECT_EQ(ReadAll(show), original);
}

// Puts this test's process in a mount namespace of its own whose mounts
// stay its own; why not, when it cannot.
std::string OwnMounts() {
    if (unshare(CLONE_NEWNS) != 0) return std::string("needs a mount namespace of its own: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot keep mounts to this test: ") + std::strerror(errno);
    return {};
}

// A save into a folder that refuses writes (a read-only mount of the test's
// own, as a read-only or full disk leaves it) is no success: the operator is
// told (headless: the alert at the error level and the answer on the
// standard error stream, the file named) and the file stays as it was.
TEST(ProgramRun, ASaveThatCannotBeWrittenIsReportedAndTheShowFileStaysAsItWas) {
    const std::string why = OwnMounts();
    if (!why.empty()) GTEST_SKIP() << why;
    Home home;
    const fs::path shows = home.root / "shows";
    fs::create_directories(shows);
    const std::string show = WriteShow(home, DemoShow(), "shows/Demo.pexashow");
    const std::string original = ReadAll(show);
    ASSERT_FALSE(original.empty());
    if (mount(shows.c_str(), shows.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, shows.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot make a read-only mount: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{shows};
    ASSERT_NE(std::ofstream(shows / "probe").good(), true) << "the folder must refuse writes";

    auto program = home.Run({show});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("alert \"Error Saving Show\" answered", 30)) << program->Output();
    EXPECT_EQ(program->Output().find("Success writing to show file"), std::string::npos) << program->Output();
    EXPECT_NE(program->Output().find("-e [platform] alert \"Error Saving Show\": Error Saving Show file to disk:\n" + show),
              std::string::npos)
        << "the alert, at the error level, names the file\n"
        << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    EXPECT_EQ(ReadAll(show), original);
}

// A save onto a full disk stops part-way through the write: the file stays as
// it was, nothing of the new one is left taking room, and once there is room
// again the next save writes the show whole.
TEST(ProgramRun, ASaveOntoAFullDiskLeavesTheFileAsItWasAndTheNextSaveWithRoomWritesTheShow) {
    const std::string why = OwnMounts();
    if (!why.empty()) GTEST_SKIP() << why;
    Home home;
    const fs::path shows = home.root / "shows";
    fs::create_directories(shows);
    if (mount("none", shows.c_str(), "tmpfs", 0, "size=16m") != 0)
        GTEST_SKIP() << "cannot mount a small file system: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{shows};
    const platform::PlDictionary demo = DemoShow();
    const std::string show = WriteShow(home, demo, "shows/Demo.pexashow");
    const std::string original = ReadAll(show);
    ASSERT_FALSE(original.empty());
    const fs::path filler = shows / "filler";
    {
        std::ofstream fill(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
        }
    }
    ASSERT_EQ(fs::space(shows).available, 0u) << "the file system must be full";
    const auto names = [&] {
        std::vector<std::string> found;
        for (const fs::directory_entry& e : fs::directory_iterator(shows)) found.push_back(e.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    };

    auto program = home.Run({show});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("alert \"Error Saving Show\" answered", 30)) << program->Output();
    EXPECT_EQ(program->Count("Success writing to show file"), 0) << program->Output();
    EXPECT_EQ(ReadAll(show), original);
    EXPECT_EQ(names(), (std::vector<std::string>{"Demo.pexashow", "filler"}));

    fs::remove(filler);
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("Success writing to show file", 30)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    EXPECT_EQ(names(), std::vector<std::string>{"Demo.pexashow"});
    std::string error;
    const platform::PlDictionary saved = ReadShowFile(show, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    const std::vector<std::string> fixtures = demo.dictionaryForKey("Data").dictionaryForKey("DataByFixtureName").keys();
    ASSERT_FALSE(fixtures.empty());
    EXPECT_EQ(saved.dictionaryForKey("DataByFixtureName").keys(), fixtures);
}

} // namespace
