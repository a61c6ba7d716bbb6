// Scenes over OSC through the program's own composition: a "/wy/scene/2"
// packet, decoded by the OSC manager as the play thread decodes what its
// socket receives, recalls the scene named 2 on every fixture, the next frame
// puts its value on the wire, and the sender, now a feedback client, is told
// which scene was recalled ("/wy/scene/2" 1.0 and "/wy/scene" 2).

#include "SceneTestSupport.h"

#include "app/NetDmxTestSupport.h"
#include "app/PlaythreadTestSupport.h"
#include "app/PxProgram.h"
#include "app/StartupTestSupport.h"
#include "control/osc/OscCodec.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "platform/runloop/RunLoop.h"
#include "scenes/DScenesViewController.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>

namespace {

using platform::PlData;
using platform::PlDictionary;
using platform::PlString;

// The demo layer's first parameter (its file) sits at slot 47 of universe 1.
constexpr int kLayerSlot = 47;

// The demo show in scene mode with two scenes named 1 and 2 that set the
// layer's first parameter to 60 and 120, and OSC on.
PlDictionary OscSceneShow() {
    const char* build = std::getenv("PX_BUILD_DIR");
    std::ifstream in(std::string(build ? build : "") + "/resources/DemoShow.pexashow", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const platform::PlObject plist = platform::PlPropertyList::propertyListWithBytes(
        bytes.data(), bytes.size(), platform::PlMutability::MutableContainersAndLeaves);
    EXPECT_TRUE(plist.isDictionary());
    const PlDictionary data = plist.asDictionary().dictionaryForKey("Data");
    const PlDictionary layer = data.dictionaryForKey("DataByFixtureName").dictionaryForKey("Demo Layer 1");
    const PlData keyframe =
        layer.dictionaryForKey("CueLists").dictionaryForKey("Main").dataForKey("01000000");
    layer.removeObjectForKey("CueLists");
    PlDictionary layerScenes = PlDictionary::mutableDictionary();
    PlDictionary scenes = PlDictionary::mutableDictionary();
    for (int i = 0; i < 2; ++i) {
        const unsigned id = 201 + static_cast<unsigned>(i);
        scenes.setObject(scenetest::SceneDict(id, i, std::to_string(i + 1).c_str()), std::to_string(id));
        PlData cue = PlData::mutableDataWithData(keyframe);
        cue.mutableBytes()[12] = static_cast<std::uint8_t>(60 * (i + 1));
        layerScenes.setObject(cue, std::to_string(id));
    }
    layer.setObject(layerScenes, "ScenesMain");
    data.setObject(scenes, "ScenesMain");
    data.setObject(PlString("kPxShowSceneMode"), "kPxShowMode");
    data.setObject(
        PlDictionary::mutableDictionaryWith({{"kOscEnabledKey", platform::PlNumber::numberWithBool(true)},
                                             {"kOscInputPortKey", platform::PlNumber::numberWithInt(9000)},
                                             {"kOscOutputPortKey", platform::PlNumber::numberWithInt(8000)}}),
        "kOscPrefsKey");
    return data;
}

std::optional<int> ArtNetSlot(int fd, int slot) {
    std::optional<int> last;
    std::uint8_t packet[1024];
    for (ssize_t n; (n = ::recv(fd, packet, sizeof packet, 0)) >= 0;)
        if (n >= 18 + 512 && std::memcmp(packet, "Art-Net", 8) == 0 && packet[9] == 0x50)
            last = packet[18 + slot - 1];
    return last;
}

class SceneOsc : public startuptest::StartupFixture {
protected:
    void TearDown() override {
        if (program) {
            program->controller().playthreadCanRun.store(false);
            program->controller().playthreadRunning.store(false);
            program.reset();
        }
        OscPlaythreadMgr::instance().resetForTests();
        StartupFixture::TearDown();
    }
    std::unique_ptr<PxProgram> program;
};

TEST_F(SceneOsc, AnOscSceneMessageRecallsTheSceneAndTellsTheSender) {
    PX_NEED_PRIVATE_NETWORK();
    const int wire = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(wire, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in artnet = netdmxtest::Address(0x7F000001, 6454);
    ASSERT_EQ(::bind(wire, reinterpret_cast<const sockaddr*>(&artnet), sizeof artnet), 0);
    netdmxtest::UdpReceiver client(0x7F000001, 8000);
    ASSERT_TRUE(client.ok());

    defaults->setObject(OscSceneShow(), "Data");
    defaults->synchronize();
    program = std::make_unique<PxProgram>(Environment());
    program->install();
    program->wake(false);
    PxOController& c = program->controller();
    c.applicationWillUpdate();
    for (int i = 0; i < 3; ++i) c.update();
    ASSERT_TRUE(c.playthreadCanRun.load()) << (AlertTitles().empty() ? "" : AlertTitles().front());

    // From here the frames run on this thread, on the test's clock.
    program->timecode().stopGeneratorThread();
    c.stopPlaythread();
    pttest::TestClock clock;
    platform::ScopedClock scope(clock);
    c.preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock));
    c.playthreadFrame();
    ASSERT_NE(OscPlaythreadMgr::instance().device(), nullptr) << "the show's OSC settings made the device";

    // As the socket hands it over on the play thread.
    const PlData packet = OscPlaythreadMgr::messageForPath(PlString("/wy/scene/2"), nullptr);
    ASSERT_TRUE(OscPlaythreadMgr::instance().parseOscPacket(packet.span(), PlString("127.0.0.1")));
    PlString status;
    OscPlaythreadMgr::currentPath(&status);
    EXPECT_NE(status.str().find("2"), std::string::npos) << status.str();
    std::optional<int> value;
    for (int i = 0; i < 10 && value != 120; ++i) {
        c.playthreadFrame();
        if (const std::optional<int> v = ArtNetSlot(wire, kLayerSlot)) value = v;
    }
    EXPECT_EQ(value, 120);
    EXPECT_EQ(DScenesViewController::instance()->engine().lastRecalledSceneKey(), 202u);

    // The scene feedback left for the new client.
    std::vector<std::string> heard;
    for (int i = 0; i < 10; ++i) {
        c.playthreadFrame();
        c.update();
        for (const auto& datagram : client.Drain())
            OscDecodePacket(datagram, PlString(), [&](const PlDictionary& m) {
                const platform::PlArray v = m.arrayForKey("values");
                heard.push_back(m.stringForKey("path").str() + " " +
                                (v.count() ? v.objectAtIndex(0).stringValue().str() : std::string()));
            });
    }
    EXPECT_NE(std::find(heard.begin(), heard.end(), "/wy/scene/2 1"), heard.end())
        << testing::PrintToString(heard);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "/wy/scene 2"), heard.end())
        << testing::PrintToString(heard);
    ::close(wire);
}

} // namespace
