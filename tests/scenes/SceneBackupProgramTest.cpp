// The program itself on a scene-mode show whose server has a backup server
// on the next universe: scenes recalled over OSC (from liblo's oscsend)
// between two frames reach the backup in the same output pass as the
// server. tshark, capturing on the loopback of a network namespace of the
// test's own, sees every ArtDmx of the one followed by the other's with the
// same bytes, its universe apart, and as many of each.

#include "PxToolCheck.h"
#include "SceneShowSupport.h"

#include "app/NetDmxTestSupport.h"
#include "app/ProgramTestSupport.h"

#include <csignal>
#include <set>
#include <string>
#include <vector>

using namespace netdmxtest;
using namespace scenetest;

namespace {

std::vector<std::uint8_t> Hex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The scene show with OSC on at port 9000 and a backup of its server (the
// server's own entry under another name) on universe 2 at the same address.
PlDictionary SceneShowWithBackup() {
    const PlDictionary showData = SceneShow("127.0.0.1");
    showData.setObject(PlDictionary::mutableDictionaryWith({{"kOscEnabledKey", PlNumber::numberWithBool(true)},
                                                           {"kOscInputPortKey", PlNumber::numberWithInt(9000)}}),
                       "kOscPrefsKey");
    const PlDictionary fixtures = showData.dictionaryForKey("DataByFixtureName");
    std::string server;
    for (const std::string& name : fixtures.keys())
        if (!fixtures.dictionaryForKey(name).containsKey("Parent")) server = name;
    EXPECT_FALSE(server.empty()) << "the scene show has a server";
    const PlDictionary backup = fixtures.dictionaryForKey(server).deepMutableCopy().asDictionary();
    backup.setObject(PlString("Backup"), "Name");
    backup.setObject(PlString("Backup"), "fixtureNamePrefix");
    backup.setObject(PlString(server), "primaryServerName");
    backup.dictionaryForKey("Location").setObject(PlNumber::numberWithInt(2), "Universe");
    fixtures.setObject(backup, "Backup");
    return showData;
}

TEST(SceneBackupProgram, EveryRecallReachesTheBackupInTheSamePassByteForByte) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_TOOLS("tshark", "dumpcap", "oscsend");
    programtest::Capture capture("lo", "udp port 6454", IPv4("127.0.0.1"));
    ASSERT_TRUE(capture.Running()) << capture.Output();

    programtest::Home home;
    const std::string show = programtest::WriteShow(
        home, PlDictionary::mutableDictionaryWith({{"Data", SceneShowWithBackup()}}), "Backup.pexashow");
    auto running = home.Run({show});
    ChildProcess& program = *running;
    ASSERT_TRUE(program.WaitForText("start-up complete", 60)) << program.Output();
    // Each recall changes the layer's slot: it goes out and is repeated
    // three times, on each of the two universes.
    const int recalls[] = {2, 3, 1, 2, 3, 1};
    for (int scene : recalls) {
        const int before = capture.Count("ArtDMX");
        ASSERT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/go/" + std::to_string(scene)}), 0);
        capture.WaitFor("ArtDMX", before + 8, 10);
    }
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    ASSERT_TRUE(capture.Stop()) << capture.Output();

    struct Datagram {
        int universe;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Datagram> sent;
    for (const std::string& row :
         capture.Fields("artnet.header.opcode == 0x5000", {"artnet.output.universe", "udp.payload"})) {
        const std::vector<std::string> f = Split(row, '@');
        ASSERT_EQ(f.size(), 2u) << row;
        sent.push_back({std::stoi(f[0]), Hex(f[1])});
    }
    int perUniverse[3] = {};
    for (const Datagram& d : sent) {
        ASSERT_TRUE(d.universe == 1 || d.universe == 2) << d.universe;
        ++perUniverse[d.universe];
    }
    EXPECT_EQ(perUniverse[1], perUniverse[2]) << "the server's datagrams against the backup's";
    EXPECT_GE(perUniverse[1], static_cast<int>(4 * std::size(recalls)));
    // One output pass sends both: each datagram's partner is the next one,
    // the same bytes but for the universe (the SubUni byte).
    std::set<int> layerValues;
    for (std::size_t i = 0; i + 1 < sent.size(); i += 2) {
        SCOPED_TRACE(testing::Message() << "datagrams " << i << " and " << i + 1 << " of " << sent.size());
        const Datagram& a = sent[i];
        const Datagram& b = sent[i + 1];
        ASSERT_NE(a.universe, b.universe) << "a datagram without its partner";
        ASSERT_EQ(a.bytes.size(), 530u);
        ASSERT_EQ(b.bytes.size(), 530u);
        std::vector<std::uint8_t> x = a.bytes, y = b.bytes;
        x[14] = y[14] = 0;
        ASSERT_EQ(x, y);
        layerValues.insert(a.bytes[18 + kLayerSlot - 1]);
    }
    EXPECT_EQ(sent.size() % 2, 0u);
    for (int value : kSceneValues) EXPECT_EQ(layerValues.count(value), 1u) << "scene value " << value;
}

} // namespace
