// The running program on its main road, checked only by what leaves it:
// pressing play runs the generator, the playhead moves on to the second
// keyframe and the sync datagrams go out; sACN leaves through the interface
// of the server's subnet and ends its stream on quit; a backup server
// mirrors its primary; Art-Net input passes through, but never the
// program's own. Each run is the real program in the test's own
// network namespace with independent peers (the Open Lighting Architecture
// daemon, tshark).

#include "BlueprintShow.h"
#include "OlaPeer.h"
#include "ProgramTestSupport.h"
#include "PxToolCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <utility>
#include <vector>

using namespace netdmxtest;
using namespace programtest;

namespace {

using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

#define PX_NEED_OLA()                                                                                \
    do {                                                                                             \
        for (const char* tool : {"olad", "ola_patch", "nsenter", "setpriv", "unshare", "curl", "ip"}) \
            if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);                            \
        if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes"); \
    } while (0)

#define PX_NEED_TSHARK()                                                                            \
    do {                                                                                            \
        if (!HaveProgram("tshark") || !HaveProgram("dumpcap")) PX_MISSING_INSTALL("needs tshark and dumpcap"); \
    } while (0)

std::vector<std::uint8_t> Hex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        if (text[i] == ':') {
            --i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The demo server's locations lead to the address and take Art-Net
// universe 2 in; its layer's media choice (the keyframed slot among them)
// passes through.
void PassTheLayersMediaThrough(PlDictionary show, const std::string& address) {
    ForEachLocation(show, [&](PlDictionary location) {
        location.setObject(PlString(address), "IP_addr");
        location.setObject(PlNumber::numberWithBool(true), "enablePassthroughArtnet");
        location.setObject(PlNumber::numberWithInt(2), "passthroughArtnetUniv");
    });
    show.dictionaryForKey("Data")
        .dictionaryForKey("DataByFixtureName")
        .dictionaryForKey("Demo Layer 1")
        .setObject(PlDictionary::mutableDictionaryWith({{"Library", PlString("YES")}}), "passthroughArtnet");
}

// OLA sends the value in the keyframed slot of its universe 2 until it
// leaves the program in universe 1.
bool OlasInputPassesThrough(OlaPeer& ola, ChildProcess& program, int value) {
    std::vector<int> input(kDemoKeyframedSlot, 0);
    input[kDemoKeyframedSlot - 1] = value;
    for (int i = 0; i < 20; ++i) {
        if (!ola.Send(2, input)) return false;
        if (WaitForSlot(ola, program, 1, kDemoKeyframedSlot, value, 1)) return true;
    }
    return false;
}

TEST(ProgramRoad, PressingPlayRunsTheGeneratorTheSecondKeyframeLeavesAndTheTimecodeIsSent) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_OLA();
    PX_NEED_TSHARK();
    OlaPeer ola({"pxp", "10.77.8", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;
    Capture sync("lo", "udp port 6438", 0x7F000001);
    ASSERT_TRUE(sync.Running()) << sync.Output();

    Home home;
    WriteSettings(home, PlDictionary::mutableDictionaryWith({{"tc_interface", PlString("Local")}}));
    auto program = home.Run({DemoShowCopy(home, "10.77.8.2")});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    ASSERT_TRUE(WaitForSlot(ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20))
        << "the show's start before play" << ola.OladOutput();
    // The transport's play key.
    ASSERT_EQ(kill(program->pid(), SIGUSR2), 0);
    EXPECT_TRUE(WaitForSlot(ola, *program, 1, kDemoKeyframedSlot, kDemoSecondKeyframeValue, 20))
        << "the playhead did not reach the second keyframe\n"
        << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();

    ASSERT_TRUE(sync.Stop()) << sync.Output();
    const std::vector<std::string> rows = sync.Fields("udp.dstport == 6438", {"udp.payload"});
    ASSERT_GT(rows.size(), 20u) << sync.Output();
    int firstSecond = -1, lastSecond = -1;
    for (const std::string& row : rows) {
        const std::vector<std::uint8_t> p = Hex(row);
        ASSERT_EQ(p.size(), 40u) << row;
        ASSERT_EQ(std::string(p.begin(), p.begin() + 4), "TCRD");
        if (p[6] != 1 || p[7] != 0) continue; // hours, minutes of the demo's hour
        if (firstSecond < 0) firstSecond = p[8];
        lastSecond = p[8];
    }
    ASSERT_GE(firstSecond, 0) << "no datagram of the show's hour";
    EXPECT_GE(lastSecond - firstSecond, 2) << "the time in the datagrams ran on while playing";
}

// The play key pressed again in the middle of the ramps pauses the show:
// every value the server receives stands where it was, and the next press
// plays on. (Which bytes a stop and a start send is the recording's, see
// FrameBytes.StopsAndStartsInTheMiddleOfTheRampsPutOutTheRecordedBytes.)
TEST(ProgramRoad, APauseInTheMiddleOfTheRampsHoldsTheServersValuesAndTheNextPressPlaysOn) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_OLA();
    OlaPeer ola({"pxh", "10.77.11", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    Home home;
    WriteSettings(home, PlDictionary::mutableDictionaryWith({{"tc_interface", PlString("Local")}}));
    blueprintshow::ShowSpec spec;
    spec.universes = 2;
    spec.seconds = 120;
    spec.rampSeconds = 20;
    spec.serverAddress = "10.77.11.2";
    blueprintshow::Rig rig;
    const PlDictionary data = rig.Compose(spec);
    auto program =
        home.Run({WriteShow(home, PlDictionary::mutableDictionaryWith({{"Data", data}}), "Ramps.pexashow")});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    // What OLA holds of the server's universe, read again until it differs
    // from `from` (or up to `reads` times, a tenth of a second apart).
    auto nextOtherThan = [&](const std::vector<int>& from, int reads) {
        std::vector<int> held = ola.Dmx(1);
        for (int i = 0; i < reads && (held.size() != 512 || held == from); ++i) {
            program->WaitForTextMs("\x01", 100);
            held = ola.Dmx(1);
        }
        return held;
    };
    const std::vector<int> before = nextOtherThan({}, 200);
    ASSERT_EQ(before.size(), 512u) << "nothing of the show's start reached OLA\n" << ola.OladOutput();
    ASSERT_EQ(kill(program->pid(), SIGUSR2), 0);
    const std::vector<int> playing = nextOtherThan(before, 200);
    ASSERT_NE(playing, before) << "play moved nothing\n" << program->Output();

    ASSERT_EQ(kill(program->pid(), SIGUSR2), 0);
    ASSERT_TRUE(program->WaitForText("play/pause requested", 30)) << program->Output();
    for (int i = 0; i < 300 && program->Count("play/pause requested") < 2; ++i)
        program->WaitForTextMs("\x01", 100);
    ASSERT_EQ(program->Count("play/pause requested"), 2) << program->Output();
    // Once the frames in flight have come in (half a second of reads
    // without a change, within a minute), two seconds of reads all find the
    // same values.
    std::vector<int> held = ola.Dmx(1);
    bool settled = false;
    for (int round = 0; round < 120 && !settled; ++round) {
        const std::vector<int> again = nextOtherThan(held, 5);
        settled = again == held;
        held = again;
    }
    ASSERT_TRUE(settled) << "the values never stood after the pause\n" << program->Output();
    for (int i = 0; i < 20; ++i) {
        program->WaitForTextMs("\x01", 100);
        ASSERT_EQ(ola.Dmx(1), held) << "a value moved while the show was paused (read " << i << ")";
    }

    ASSERT_EQ(kill(program->pid(), SIGUSR2), 0);
    const std::vector<int> resumed = nextOtherThan(held, 200);
    ASSERT_EQ(resumed.size(), 512u);
    ASSERT_NE(resumed, held) << "play did not go on\n" << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

// Without frame workers the play thread sends each keyframe crossing's
// universes before it finishes the crossing's other work. What the server
// receives while the ramps play over their keyframes is, at every reading,
// what the same show puts out at some frame of its own played here (to
// within the step of a frame): no crossing leaves a value off its ramp.
TEST(ProgramRoad, WithoutFrameWorkersTheRampsPlayOnOverTheirKeyframesAsTheShowSays) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_OLA();
    OlaPeer ola({"pxk", "10.77.12", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    Home home;
    WriteSettings(home, PlDictionary::mutableDictionaryWith({{"tc_interface", PlString("Local")}}));
    // Enough fixtures for the crossings' steps and runs to go as one pass.
    blueprintshow::ShowSpec spec;
    spec.universes = 10;
    spec.seconds = 60;
    spec.rampSeconds = 3;
    spec.serverAddress = "10.77.12.2";
    // The show's own frames of universe 1, from its start over its first
    // keyframes.
    std::vector<std::vector<int>> frames;
    PlDictionary data;
    {
        blueprintshow::Rig rig;
        data = rig.Compose(spec);
        rig.Open(data);
        rig.SetPlaying(true);
        for (int frame = 0; frame <= 20 * 60; ++frame) {
            rig.Frame(frame / 60.0, frame == 1);
            rig.ForEachUniverse([&](NetworkLocation& l) {
                if (l.universe() != 1 || frames.size() > static_cast<std::size_t>(frame)) return;
                frames.emplace_back(l.buffer(), l.buffer() + 512);
            });
        }
    }
    ASSERT_EQ(frames.size(), 20u * 60 + 1);
    // The slots that move by a few steps a frame (a 16-bit value's fine
    // byte moves by far more, and says nothing to within a frame).
    std::vector<bool> smooth(512, true);
    for (std::size_t f = 1; f < frames.size(); ++f)
        for (std::size_t i = 0; i < 512; ++i)
            if (std::abs(frames[f][i] - frames[f - 1][i]) > 4) smooth[i] = false;
    ASSERT_GT(std::count(smooth.begin(), smooth.end(), true), 50);
    auto program =
        home.Run({WriteShow(home, PlDictionary::mutableDictionaryWith({{"Data", data}}), "Ramps.pexashow")},
                 {"PX_PLAYTHREAD_WORKERS=0"});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    std::vector<int> start = ola.Dmx(1);
    for (int i = 0; i < 200 && start.size() != 512; ++i) {
        program->WaitForTextMs("\x01", 100);
        start = ola.Dmx(1);
    }
    ASSERT_EQ(start.size(), 512u) << "nothing of the show's start reached OLA\n" << ola.OladOutput();
    ASSERT_EQ(kill(program->pid(), SIGUSR2), 0);
    // Every other keyframe of a parameter is the same, and the ramps go to
    // it and back alike: the show's frames come round every two ramps, and
    // the frames of a round before and after its middle mirror each other.
    // A reading is placed among the frames of one round, and the show's
    // progress counted by the keyframes it comes to.
    const std::size_t round = static_cast<std::size_t>(2 * spec.rampSeconds * 60), ramp = round / 2;
    auto nearest = [&](const std::vector<int>& held, int& off) {
        std::size_t best = 0;
        off = INT32_MAX;
        for (std::size_t f = 0; f <= ramp; ++f) {
            int worst = 0;
            for (std::size_t i = 0; i < 512 && worst < off; ++i)
                if (smooth[i]) worst = std::max(worst, std::abs(held[i] - frames[f][i]));
            if (worst < off) {
                off = worst;
                best = f;
            }
        }
        return best;
    };
    // Readings until the show has come to three keyframes after its start.
    int keyframes = 0, readings = 0;
    bool atKeyframe = true;
    for (int i = 0; i < 3000 && keyframes < 3; ++i) {
        program->WaitForTextMs("\x01", 20);
        const std::vector<int> held = ola.Dmx(1);
        ASSERT_EQ(held.size(), 512u) << ola.OladOutput();
        int off = 0;
        const std::size_t now = nearest(held, off);
        ASSERT_LE(off, 2) << "reading " << i << " is " << off << " off frame " << now << " of the show\n"
                          << program->Output();
        const bool near = now < ramp / 8 || now > ramp - ramp / 8;
        if (near && !atKeyframe) ++keyframes;
        atKeyframe = near;
        ++readings;
    }
    EXPECT_EQ(keyframes, 3) << "the show did not play over its keyframes";
    EXPECT_GT(readings, 20);
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

TEST(ProgramRoad, SACNLeavesThroughTheServersSubnetAndEndsItsStreamOnQuit) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_OLA();
    PX_NEED_TSHARK();
    OlaPeer ola({"pxq", "10.77.9", true});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;
    Capture sacn("pxq0", "udp port 5568", IPv4("10.77.9.2"));
    ASSERT_TRUE(sacn.Running()) << sacn.Output();

    Home home;
    PlDictionary show = DemoShow();
    ForEachLocation(show, [](PlDictionary location) {
        location.setObject(PlString("sACN"), "Protocol");
        location.setObject(PlNumber::numberWithInt(7), "Universe");
        location.setObject(PlString("10.77.9.2"), "IP_addr");
    });
    auto program = home.Run({WriteShow(home, show, "Sacn.pexashow")});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_TRUE(WaitForSlot(ola, *program, 7, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20))
        << ola.OladOutput() << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    EXPECT_NE(program->Output().find("sACN universe 7: stream terminated"), std::string::npos) << program->Output();

    ASSERT_TRUE(sacn.Stop()) << sacn.Output();
    const std::vector<std::string> rows =
        sacn.Fields("acn.dmx.universe == 7", {"ip.src", "acn.dmx.option_s"},
                    {"--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE"});
    ASSERT_GE(rows.size(), 4u) << sacn.Output();
    std::string all;
    for (const std::string& row : rows) all += row + "\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string> f = Split(rows[i], '@');
        ASSERT_EQ(f.size(), 2u) << rows[i];
        EXPECT_EQ(f[0], "10.77.9.1") << "from the interface of the server's subnet";
        const bool terminated = f[1] == "1" || f[1] == "True";
        EXPECT_EQ(terminated, i + 3 >= rows.size()) << "packet " << i << " of " << rows.size() << "\n"
                                                    << all;
    }
}

TEST(ProgramRoad, ABackupServerMirrorsItsPrimary) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_OLA();
    OlaPeer::Options options{"pxr", "10.77.10", false};
    options.moreArtnetInputs = {2};
    OlaPeer ola(options);
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    Home home;
    PlDictionary show = DemoShow();
    const PlDictionary fixtures = show.dictionaryForKey("Data").dictionaryForKey("DataByFixtureName");
    // A spare server on universe 2 that backs the demo's up: the same layout,
    // no cues of its own.
    for (const std::string& name : fixtures.keys()) {
        PlDictionary spare = PlDictionary::cast(fixtures.dictionaryForKey(name).deepMutableCopy());
        std::string spareName = "Spare" + name.substr(4);
        spare.setObject(PlString(spareName), "Name");
        spare.setObject(PlString("Spare"), "fixtureNamePrefix");
        spare.removeObjectForKey("CueLists");
        if (spare.containsKey("Parent"))
            spare.setObject(PlString("Spare"), "Parent");
        else
            spare.setObject(PlString("Demo"), "primaryServerName");
        spare.dictionaryForKey("Location").setObject(PlNumber::numberWithInt(2), "Universe");
        fixtures.setObject(spare, PlString(spareName));
    }
    ForEachLocation(show, [](PlDictionary location) { location.setObject(PlString("10.77.10.2"), "IP_addr"); });
    auto program = home.Run({WriteShow(home, show, "Backup.pexashow")});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_TRUE(WaitForSlot(ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20)) << ola.OladOutput();
    EXPECT_TRUE(WaitForSlot(ola, *program, 2, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20))
        << "the backup does not mirror its primary\n"
        << ola.OladOutput();
    EXPECT_EQ(ola.Dmx(1), ola.Dmx(2));
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

TEST(ProgramRoad, AnArtDmxFromOlaPassesThroughIntoTheServersUniverse) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_OLA();
    if (!HaveProgram("ola_streaming_client")) PX_MISSING_INSTALL("needs ola_streaming_client");
    // OLA receives universe 1 and sends its universe 2 as Art-Net universe 2.
    OlaPeer::Options options{"pxu", "10.77.13", false};
    options.artnetOutput = 2;
    OlaPeer ola(options);
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    Home home;
    PlDictionary show = DemoShow();
    PassTheLayersMediaThrough(show, "10.77.13.2");
    auto program = home.Run({WriteShow(home, show, "Passthrough.pexashow")});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();

    EXPECT_TRUE(OlasInputPassesThrough(ola, *program, 77)) << "the input's value does not leave in the server's universe\n"
                        << program->Output() << ola.OladOutput();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}


// Art-Net the program sends to a server on this computer comes back to its
// own listener. It must not pass through as input: only another sender's
// does, here OLA's.
TEST(ProgramRoad, TheProgramsOwnArtNetToThisComputerDoesNotPassThroughAsInput) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_OLA();
    PX_NEED_TSHARK();
    if (!HaveProgram("ola_streaming_client")) PX_MISSING_INSTALL("needs ola_streaming_client");
    OlaPeer::Options options{"pxw", "10.77.15", false};
    options.artnetOutput = 2;
    OlaPeer ola(options);
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;
    Capture own("lo", "udp dst port 6454", 0x7F000001);
    ASSERT_TRUE(own.Running()) << own.Output();

    Home home;
    PlDictionary show = DemoShow();
    PlDictionary fixtures = show.dictionaryForKey("Data").dictionaryForKey("DataByFixtureName");
    PassTheLayersMediaThrough(show, "10.77.15.2");
    // A second server of the same layout, without cues, on this computer:
    // the program's own universe 2 goes to 127.0.0.1.
    std::vector<std::pair<std::string, PlDictionary>> echoes;
    for (const std::string& name : fixtures.keys()) {
        PlDictionary echo = PlDictionary::cast(fixtures.dictionaryForKey(name).deepMutableCopy());
        echo.setObject(PlString("Echo" + name.substr(4)), "Name");
        echo.setObject(PlString("Echo"), "fixtureNamePrefix");
        echo.removeObjectForKey("CueLists");
        echo.removeObjectForKey("passthroughArtnet");
        if (echo.containsKey("Parent")) echo.setObject(PlString("Echo"), "Parent");
        PlDictionary location = echo.dictionaryForKey("Location");
        location.setObject(PlNumber::numberWithInt(2), "Universe");
        location.setObject(PlString("127.0.0.1"), "IP_addr");
        location.setObject(PlNumber::numberWithBool(false), "enablePassthroughArtnet");
        echoes.emplace_back("Echo" + name.substr(4), echo);
    }
    for (const auto& [name, echo] : echoes) fixtures.setObject(echo, PlString(name));
    auto program = home.Run({WriteShow(home, show, "OwnInput.pexashow")});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    ASSERT_TRUE(WaitForSlot(ola, *program, 1, kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20))
        << "the show's own value does not leave (the program's own Art-Net passing through holds "
        << ola.Dmx(1)[kDemoKeyframedSlot - 1] << " there)\n"
        << ola.OladOutput();
    own.WaitFor("ArtDMX", 4, 30);
    ASSERT_GE(own.Count("ArtDMX"), 4) << "the program's own universe 2 does not reach this computer\n" << own.Output();

    // The listener hears universe 2: OLA's value passes through. Datagrams
    // are taken in order, so the program's own ones before it were taken
    // first.
    ASSERT_TRUE(OlasInputPassesThrough(ola, *program, 77)) << "OLA's input does not leave in the server's universe\n"
                        << program->Output() << ola.OladOutput();
    // The program's own universe 2 goes on arriving; none of it may take
    // the input's place.
    const int seen = own.Count("ArtDMX");
    own.WaitFor("ArtDMX", seen + 4, 30);
    ASSERT_GE(own.Count("ArtDMX"), seen + 4) << own.Output();
    EXPECT_TRUE(WaitForSlot(ola, *program, 1, kDemoKeyframedSlot, 77, 1))
        << "the program's own Art-Net passed through as input: slot " << kDemoKeyframedSlot << " is "
        << ola.Dmx(1)[kDemoKeyframedSlot - 1];
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    ASSERT_TRUE(own.Stop()) << own.Output();
    const std::vector<std::string> rows =
        own.Fields("artnet.output.universe == 2 && ip.dst == 127.0.0.1", {"udp.payload"});
    ASSERT_FALSE(rows.empty()) << own.Output();
    // Past the ArtDmx head of 18 bytes.
    const std::vector<std::uint8_t> echoed = Hex(rows.back());
    ASSERT_GE(echoed.size(), static_cast<std::size_t>(18 + kDemoKeyframedSlot)) << rows.back();
    EXPECT_NE(echoed[18 + kDemoKeyframedSlot - 1], 77) << "the echo server's own value would not show the fault";
}

} // namespace
