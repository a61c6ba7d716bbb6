// A serial device through the program itself, started headless on a
// scene-mode show that patches a projector behind a serial-to-Ethernet
// converter (socat stands in for the converter): the scene at the show's
// start and the scenes called over OSC (liblo's oscsend) put each scene's
// command on the wire between the location's header and footer, byte for
// byte and once each; when the converter goes away and comes back, the
// program connects again by itself and the next command reaches the new one.
// Played in sequence mode, each keyframe's command goes once as the
// playhead passes it. In disconnect mode each command has a connection of
// its own, let go after two idle seconds; a UDP converter gets each command
// as one datagram. A show the program saved keeps the device for the next
// run. With the frame's fixture loops shared among workers the device still
// connects and sends. A show's port that no port can be is never connected
// to as the port it wraps to.

#include "PxToolCheck.h"
#include "app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace netdmxtest;
using namespace programtest;
using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

constexpr int kDevicePort = 7301;
constexpr int kCommandIdent = 1;
constexpr int kSerialFixId = 43;

// A cue of the serial device: one text record for its command parameter.
PlData CommandCue(const std::string& command) {
    std::vector<std::uint8_t> record = {0, 0, static_cast<std::uint8_t>(kCommandIdent << 5 | 15), 0, 0, 0, 0, 0};
    record.insert(record.end(), command.begin(), command.end());
    record.push_back(0);
    if (record.size() % 2) record.push_back(0);
    record[0] = static_cast<std::uint8_t>(record.size());
    std::vector<std::uint8_t> cue = {0, 0, kSerialFixId, 0};
    cue.insert(cue.end(), record.begin(), record.end());
    cue.insert(cue.end(), 4, 0);
    cue[0] = static_cast<std::uint8_t>(cue.size());
    return PlData::dataWithBytes(cue.data(), cue.size());
}

struct SceneCommand {
    const char* time; // the scene's timecode key
    const char* command;
    std::string bytes; // what the device must receive
};

const SceneCommand kScenes[] = {
    {"01000000", "PWR ON", "\x02PWR ON\x03"},
    {"01000100", "INPUT 2", "\x02INPUT 2\x03"},
    {"01000200", "0x0D 0A", "\x02\r\n\x03"},
};

// The projector's converter at 127.0.0.1, framing its commands with STX and
// ETX.
PlDictionary Converter(const char* protocol, int port, bool disconnect = false) {
    return PlDictionary::mutableDictionaryWith({{"Protocol", PlString(protocol)},
                                                {"IP_addr", PlString("127.0.0.1")},
                                                {"IP_port", PlString(std::to_string(port))},
                                                {"ProtocolHeader", PlString("0x02")},
                                                {"ProtocolFooter", PlString("0x03")},
                                                {"ProtocolDisconnect", PlNumber::numberWithBool(disconnect)}});
}

// The demo show with OSC on and the projector patched to its converter, one
// scene per command (in scene mode) or one keyframe at each scene's time.
std::string SerialShow(const Home& home, const PlDictionary& location, bool sceneMode = true) {
    PlDictionary top = DemoShow();
    const PlDictionary data = top.dictionaryForKey("Data");
    const PlDictionary fixtures = data.dictionaryForKey("DataByFixtureName");
    for (const std::string& name : fixtures.keys()) fixtures.dictionaryForKey(name).removeObjectForKey("CueLists");
    PlDictionary scenes = PlDictionary::mutableDictionary();
    PlDictionary projectorScenes = PlDictionary::mutableDictionary();
    PlDictionary keyframes = PlDictionary::mutableDictionary();
    for (int i = 0; i < 3; ++i) {
        keyframes.setObject(CommandCue(kScenes[i].command), kScenes[i].time);
        const std::string id = std::to_string(101 + i);
        scenes.setObject(PlDictionary::mutableDictionaryWith({{"uniqueID", PlString(id)},
                                                              {"sortIndex", PlString(std::to_string(i))},
                                                              {"name", PlString(std::to_string(i + 1) + ") Scene")},
                                                              {"timecode", PlString(kScenes[i].time)}}),
                         id);
        projectorScenes.setObject(CommandCue(kScenes[i].command), id);
    }
    fixtures.setObject(
        PlDictionary::mutableDictionaryWith(
            {{"FixtureLibraryWithVProfilesRef", PlString("Serial Device")},
             {"Name", PlString("Projector")},
             {"fixtureNamePrefix", PlString("Projector")},
             {"Location", location}}),
        "Projector");
    if (sceneMode) {
        fixtures.dictionaryForKey("Projector").setObject(projectorScenes, "ScenesMain");
        data.setObject(scenes, "ScenesMain");
        data.setObject(PlString("kPxShowSceneMode"), "kPxShowMode");
    } else {
        fixtures.dictionaryForKey("Projector")
            .setObject(PlDictionary::mutableDictionaryWith({{"Main", keyframes}}), "CueLists");
    }
    data.setObject(PlDictionary::mutableDictionaryWith({{"kOscEnabledKey", PlNumber::numberWithBool(true)},
                                                        {"kOscInputPortKey", PlNumber::numberWithInt(9000)}}),
                   "kOscPrefsKey");
    return WriteShow(home, top, "Serial.pexashow");
}

// socat as the converter: one connection, its bytes into a file, its own
// log lines on the output the test reads.
class TcpConverter {
public:
    // `fork`: a connection after another, each by a child of its own.
    explicit TcpConverter(const fs::path& file, bool fork = false) : file_(file) {
        std::error_code ec;
        fs::remove(file_, ec);
        socat_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/socat", "-d", "-d", "-u",
            "TCP-LISTEN:" + std::to_string(kDevicePort) + ",reuseaddr" + (fork ? ",fork" : ""),
            "OPEN:" + file_.string() + ",creat,append"});
    }
    bool Listening() { return socat_->WaitForText("listening on", 10); }
    // The program connected (it tries again every two seconds).
    bool Accepted() { return socat_->WaitForText("starting data transfer loop", 20); }
    // Waits for the program to have let go of `count` connections.
    bool Ended(int count) {
        for (int i = 0; i < 200 && socat_->Count("exiting with status 0") < count; ++i)
            socat_->WaitForTextMs("\x01", 50);
        return socat_->Count("exiting with status 0") >= count;
    }
    int Connections() const { return socat_->Count("starting data transfer loop"); }
    std::string Received() const { return ReadAll(file_); }
    // Waits until the bytes received are exactly those (or more arrive).
    bool Receives(const std::string& bytes, ChildProcess& program) {
        for (int i = 0; i < 400 && Received().size() < bytes.size(); ++i) program.WaitForTextMs("\x01", 50);
        return Received() == bytes;
    }
    void Stop() { socat_->Stop(SIGTERM, 10); }
    const std::string& Log() const { return socat_->Output(); }

private:
    fs::path file_;
    std::unique_ptr<ChildProcess> socat_;
};

std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        }
    }
    return out;
}

TEST(SerialProgram, ScenesSendTheirCommandsFramedAndALostConverterIsConnectedAgain) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_TOOLS("socat", "oscsend");
    Home home;
    auto first = std::make_unique<TcpConverter>(home.root / "first.bin");
    ASSERT_TRUE(first->Listening()) << first->Log();
    auto program = home.Run({SerialShow(home, Converter("SerialOverEthernet TCP", kDevicePort))});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(program->Count("not found"), 0) << "the library has the serial device's kind\n" << program->Output();

    // The scene at the show's start, then the others called over OSC, each
    // command once (a second copy would come before the next scene's).
    std::string expected = kScenes[0].bytes;
    EXPECT_TRUE(first->Receives(expected, *program)) << Printable(first->Received()) << "\n" << program->Output();
    for (const int scene : {1, 2}) {
        ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/scene/" + std::to_string(scene + 1)}), 0);
        expected += kScenes[scene].bytes;
        for (int i = 0; i < 400 && first->Received().size() < expected.size(); ++i) program->WaitForTextMs("\x01", 50);
    }
    EXPECT_EQ(Printable(first->Received()), Printable(expected)) << program->Output();

    // The converter goes away; a new one on the same port gets the next
    // command once the program has connected again by itself.
    first->Stop();
    TcpConverter second(home.root / "second.bin");
    ASSERT_TRUE(second.Listening()) << second.Log();
    ASSERT_TRUE(second.Accepted()) << second.Log() << program->Output();
    ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/scene/1"}), 0);
    EXPECT_TRUE(second.Receives(kScenes[0].bytes, *program)) << Printable(second.Received()) << "\n"
                                                             << program->Output();

    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

TEST(SerialProgram, TheSavedShowKeepsTheDeviceAndItsCommandsForTheNextRun) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_TOOLS("socat");
    Home home;
    const std::string show = SerialShow(home, Converter("SerialOverEthernet TCP", kDevicePort));
    const std::string written = ReadAll(show);
    for (const char* run : {"first.bin", "second.bin"}) {
        SCOPED_TRACE(run);
        TcpConverter converter(home.root / run);
        ASSERT_TRUE(converter.Listening()) << converter.Log();
        auto program = home.Run({show});
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
        EXPECT_TRUE(converter.Receives(kScenes[0].bytes, *program)) << Printable(converter.Received()) << "\n"
                                                                    << program->Output();
        ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
        ASSERT_TRUE(program->WaitForText("Success writing to show file", 30)) << program->Output();
        EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
        ASSERT_NE(ReadAll(show), written) << "the program saved into the show it opened";
    }
}

TEST(SerialProgram, AShowsPortThatNoPortCanBeIsRefusedAndNotTheConvertersItWrapsTo) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_TOOLS("socat");
    Home home;
    // The converter listens on the port that the show's, 65536 more, is in
    // its low 16 bits.
    TcpConverter converter(home.root / "converter.bin");
    ASSERT_TRUE(converter.Listening()) << converter.Log();
    const int port = kDevicePort + 65536;
    auto program = home.Run({SerialShow(home, Converter("SerialOverEthernet TCP", port))});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    ASSERT_TRUE(program->WaitForText("Cannot connect to serial device: port " + std::to_string(port) + " is no port", 30))
        << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    EXPECT_EQ(converter.Connections(), 0) << converter.Log();
    EXPECT_EQ(converter.Received(), "");
}

// The frame's fixture loops shared out among workers from the first fixture
// on, as a large show has them, for the program started while it lives.
class SharedFrames {
public:
    SharedFrames() {
        ::setenv("PX_PLAYTHREAD_PARALLEL_FIXTURES", "1", 1);
        ::setenv("PX_PLAYTHREAD_WORKERS", "4", 1);
    }
    ~SharedFrames() {
        ::unsetenv("PX_PLAYTHREAD_PARALLEL_FIXTURES");
        ::unsetenv("PX_PLAYTHREAD_WORKERS");
    }
};

TEST(SerialProgram, PlayingTheSequenceSendsEachKeyframesCommandOnceAsThePlayheadPassesIt) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_TOOLS("socat");
    Home home;
    TcpConverter converter(home.root / "received.bin");
    ASSERT_TRUE(converter.Listening()) << converter.Log();
    auto program = home.Run({SerialShow(home, Converter("SerialOverEthernet TCP", kDevicePort), false)});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_TRUE(converter.Receives(kScenes[0].bytes, *program)) << Printable(converter.Received());
    // The transport's play key: the playhead passes the other two keyframes.
    ASSERT_EQ(kill(program->pid(), SIGUSR2), 0);
    const std::string all = kScenes[0].bytes + kScenes[1].bytes + kScenes[2].bytes;
    EXPECT_TRUE(converter.Receives(all, *program)) << Printable(converter.Received()) << "\n" << program->Output();
    // Playing on past the last keyframe sends nothing more.
    program->WaitForTextMs("\x01", 1000);
    EXPECT_EQ(Printable(converter.Received()), Printable(all));
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

// The device's connection lives on the play thread's run loop, whichever
// thread would have taken the fixture's share of the frame.
TEST(SerialProgram, WithTheFrameSharedAmongWorkersScenesStillReachTheDevice) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_TOOLS("socat", "oscsend");
    SharedFrames shared;
    Home home;
    TcpConverter converter(home.root / "received.bin");
    ASSERT_TRUE(converter.Listening()) << converter.Log();
    auto program = home.Run({SerialShow(home, Converter("SerialOverEthernet TCP", kDevicePort))});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_TRUE(converter.Receives(kScenes[0].bytes, *program)) << Printable(converter.Received()) << "\n"
                                                                << program->Output();
    ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/scene/2"}), 0);
    EXPECT_TRUE(converter.Receives(kScenes[0].bytes + kScenes[1].bytes, *program))
        << Printable(converter.Received()) << "\n"
        << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

TEST(SerialProgram, InDisconnectModeTheConnectionIsLetGoWhenIdleAndMadeAgainForTheNextCommand) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_TOOLS("socat", "oscsend");
    Home home;
    TcpConverter converter(home.root / "received.bin", true);
    ASSERT_TRUE(converter.Listening()) << converter.Log();
    auto program = home.Run({SerialShow(home, Converter("SerialOverEthernet TCP", kDevicePort, true))});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_TRUE(converter.Receives(kScenes[0].bytes, *program)) << Printable(converter.Received());
    // Two idle seconds later the program closes the connection.
    ASSERT_TRUE(converter.Ended(1)) << converter.Log() << program->Output();
    EXPECT_EQ(converter.Connections(), 1);
    ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/scene/2"}), 0);
    EXPECT_TRUE(converter.Receives(kScenes[0].bytes + kScenes[1].bytes, *program))
        << Printable(converter.Received()) << "\n"
        << program->Output();
    ASSERT_TRUE(converter.Ended(2)) << converter.Log() << program->Output();
    EXPECT_EQ(converter.Connections(), 2) << "one connection for each command, none in between";
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

TEST(SerialProgram, AUdpConverterGetsEachCommandAsOneDatagram) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_TOOLS("oscsend");
    Home home;
    UdpReceiver converter(0x7F000001, kDevicePort);
    ASSERT_TRUE(converter.ok());
    auto program = home.Run({SerialShow(home, Converter("SerialOverEthernet UDP", kDevicePort))});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    auto next = [&] {
        for (int i = 0; i < 20; ++i)
            if (auto d = converter.Receive(1000)) return std::string(d->begin(), d->end());
        return std::string();
    };
    EXPECT_EQ(Printable(next()), Printable(kScenes[0].bytes)) << program->Output();
    for (const int scene : {1, 2}) {
        ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/scene/" + std::to_string(scene + 1)}), 0);
        EXPECT_EQ(Printable(next()), Printable(kScenes[scene].bytes)) << program->Output();
    }
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    EXPECT_TRUE(converter.Drain().empty()) << "each command once";
}

} // namespace
