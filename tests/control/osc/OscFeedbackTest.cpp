// The OSC manager's output half on the authored media server: which
// parameters a feedback pass sends, in which messages, when a pass is forced,
// the caches of feedback to all, the shown fixture's selection feedback, and
// the packets' way through the play-thread queue to the device.

#include "OscTestSupport.h"

#include "app/NetDmxTestSupport.h"

#include <algorithm>

using namespace osctest;
using netdmxtest::UdpReceiver;

namespace {

// Stands in for the browser so a test can choose the shown fixture by setting one pointer. With
// the pointer null it reports no channel spec and no cell, which is how each test starts.
class TestBrowser : public OscBrowser {
public:
    DChannelSpec shownChannelSpec() override { return shown ? shown->channelSpec() : kNoChannelSpec; }
    FixtureCell* currentShownFixtureCell() override { return shown; }
    FixtureCell* shown = nullptr;
};

// Each test starts with feedback on, a device made and no client known. A message with a client
// address, or addFeedbackClient, brings in a receiver; Pass then shows what the manager would send
// it.
class OscFeedbackTest : public ::testing::Test {
protected:
    // The order matters: the browser goes in with the services first, then the configuration is
    // posted, and the device exists only after a play-thread frame has taken that configuration
    // up.
    void SetUp() override {
        // Play Speed of the layers has named values: it gets a label address.
        const std::string xml = "<slotted_range h_lim=\"255\"><value short_label=\"Forward\" l_lim=\"0\" "
                                "h_lim=\"99\"/><value short_label=\"Back\" l_lim=\"100\" h_lim=\"255\"/>"
                                "</slotted_range>";
        auto doc = platform::XMLDocument::parse(xml.data(), xml.size());
        ASSERT_TRUE(doc && doc->rootElement());
        const auto range =
            VProfileValueRange::initWithInfo(nullptr, *doc->rootElement(), VProfileValueRange::kTypeSlotted, nullptr);
        ASSERT_EQ(range->type(), VProfileValueRange::kTypeSlotted);
        // Both layers share the one range object. A current value of 120 falls in its second slot,
        // 100 to 255, so its label is "Back".
        for (int n : {1, 2}) r.layer(n)->getController(5)->valueRanges.push_back(range);
        // The services are copied, changed in one member and installed again, so the others the
        // rig supplied stay in place.
        OscPlaythreadMgrServices s = mgr.services();
        s.browser = &browser;
        mgr.installServices(s);
        mgr.postToPlaythread(OscConfig(true), nullptr);
        r.host.runPlaythreadFrame();
        device = mgr.device();
        ASSERT_NE(device, nullptr);
    }
    // A message from a client, then what the next pass queues.
    std::vector<std::string> Pass() {
        // The queue is emptied first, so the result holds what this pass made and nothing left
        // from an earlier message or pass. No frame is run, so the messages are still in the queue
        // afterwards for a test to read raw.
        r.host.DropQueue();
        mgr.periodicFeedbackCache();
        return r.host.QueuedMessages();
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // A match at position 0 is required, so a prefix without a closing slash also counts the
    // addresses below it: ".../playspeed" counts ".../playspeed/dmx" too.
    static int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    OscRig r;
    OscPlaythreadMgr& mgr = OscPlaythreadMgr::instance();
    TestBrowser browser;
    // Holding the first device lets a test tell whether a new configuration kept it or replaced
    // it. Because the old one stays alive here, a new device cannot turn up at the same address
    // and look equal.
    std::shared_ptr<OscDevice> device;
};

// The message names a fixture but carries no client address, so there is nobody to send to and the
// pass queues nothing.
TEST_F(OscFeedbackTest, WithoutAClientNoPassRuns) {
    mgr.coreProcessOscMessage(OscRecord("/wy/server1/layer1/opacity", {0.5}));
    EXPECT_TRUE(Pass().empty());
    EXPECT_FALSE(OscPlaythreadMgr::isOutputtingFeedback());
}

TEST_F(OscFeedbackTest, AnAddressedFixtureSendsValueDmxAndLabelThenOnlyChanges) {
    mgr.processOscMessage(OscRecord("/wy/server1/layer1/opacity", {0.5}, "127.0.0.1"));
    FixtureCell* layer = r.layer(1);
    // Feedback reports the current value, not the goal the message set: the goal stands at half,
    // yet 51 of 255 goes out as 0.2, with 51 itself under /dmx.
    layer->getController(1)->setCurrentVal(51);
    layer->getController(5)->setCurrentVal(120);
    std::vector<std::string> lines = Pass();
    EXPECT_TRUE(Has(lines, "/wy/server1/layer1/opacity 0.2")) << testing::PrintToString(lines);
    EXPECT_TRUE(Has(lines, "/wy/server1/layer1/opacity/dmx 51"));
    EXPECT_TRUE(Has(lines, "/wy/server1/layer1/playspeed/dmx 120"));
    // Value and /dmx as numbers; the /label string below.
    EXPECT_EQ(CountPrefix(lines, "/wy/server1/layer1/playspeed"), 2);
    EXPECT_EQ(CountPrefix(lines, "/wy/server1/layer2/"), 0) << "layer 2 was never addressed";
    // The label carries the named value's text as an OSC string.
    bool labelSeen = false;
    // Each entry carries its packet as an object pointer in an integer, so it is cast back before
    // the bytes can be read. This must come before the next Pass, which drops the queue.
    for (const auto& e : r.host.queue) {
        const PlData p = PlData::cast(PlObject(reinterpret_cast<platform::PlBase*>(e.b)));
        const std::string bytes(reinterpret_cast<const char*>(p.bytes()), p.length());
        if (bytes.rfind("/wy/server1/layer1/playspeed/label", 0) != 0) continue;
        labelSeen = true;
        // The length is given because the type tag ends in zero bytes, at which a plain C string
        // would stop. OSC pads its strings with zeros to a multiple of four, hence the size check
        // below.
        EXPECT_NE(bytes.find(std::string(",s\0\0", 4)), std::string::npos);
        EXPECT_EQ(bytes.size() % 4, 0u);
    }
    EXPECT_TRUE(labelSeen);

    EXPECT_TRUE(Pass().empty()) << "nothing changed";
    layer->getController(1)->setCurrentVal(255);
    lines = Pass();
    // The whole list is compared, so an address whose value did not change, such as play speed
    // still at 120, would fail the test if it were sent again.
    EXPECT_EQ(lines, (std::vector<std::string>{"/wy/server1/layer1/opacity 1", "/wy/server1/layer1/opacity/dmx 255"}));
}

TEST_F(OscFeedbackTest, ANewClientForcesEverythingAKnownOneDoesNot) {
    mgr.processOscMessage(OscRecord("/wy/server1/layer1/opacity", {0.5}, "127.0.0.1"));
    // This pass uses up the forced output that the first client caused; without it the next pass
    // would not be empty.
    Pass();
    mgr.processOscMessage(OscRecord("/wy/server1/layer1/opacity", {0.5}, "127.0.0.1"));
    EXPECT_TRUE(Pass().empty());
    const int scenesBefore = r.handler.feedbackSent;
    mgr.processOscMessage(OscRecord("/wy/server1/layer1/opacity", {0.5}, "127.0.0.2"));
    // The caches were dropped: the next message to a fixture builds them again.
    mgr.processOscMessage(OscRecord("/wy/server1/layer1/opacity", {0.5}, "127.0.0.2"));
    const std::vector<std::string> lines = Pass();
    // Two lines would be enough for one changed value; ten or more can only come from a forced
    // pass over the whole layer.
    EXPECT_GE(CountPrefix(lines, "/wy/server1/layer1/"), 10);
    EXPECT_EQ(r.handler.feedbackSent, scenesBefore + 1);
}

TEST_F(OscFeedbackTest, AnOutputPortChangeForcesOutputAndKeepsTheCaches) {
    mgr.processOscMessage(OscRecord("/wy/server1/layer1/opacity", {0.5}, "127.0.0.1"));
    Pass();
    ASSERT_EQ(mgr.fixtureCacheCount(), 1u);
    // The second argument is the input port and the third the output port. The input port stays at
    // 9000, so the device is kept and only the destination moves.
    mgr.postToPlaythread(OscConfig(true, 9000, 8001), nullptr);
    r.host.runPlaythreadFrame();
    EXPECT_EQ(mgr.device(), device) << "only the output port changed: same device";
    const std::vector<std::string> lines = Pass();
    EXPECT_GE(CountPrefix(lines, "/wy/server1/layer1/"), 10);
    EXPECT_EQ(mgr.fixtureCacheCount(), 1u);

    // Now the input port alone differs from the configuration before. Clients belong to the
    // device, so the new one starts with none.
    mgr.postToPlaythread(OscConfig(true, 9001, 8001), nullptr);
    r.host.runPlaythreadFrame();
    EXPECT_NE(mgr.device(), device) << "a new input port makes a new device";
    EXPECT_TRUE(mgr.device()->clientAddresses().empty());
}

TEST_F(OscFeedbackTest, FeedbackToAllCoversEveryMasterAndLayer) {
    PlDictionary config = OscConfig(true);
    config.setObject(PlNumber::numberWithBool(true), kOscFeedbackAllKey);
    mgr.postToPlaythread(config, nullptr);
    r.host.runPlaythreadFrame();
    EXPECT_TRUE(mgr.feedbackAll());
    // The client is added straight to the device, with no message, so no fixture has been
    // addressed. The four caches therefore come from the setting alone: one master, one output
    // master and two layers.
    device->addFeedbackClient(PlString("127.0.0.1"));
    const std::vector<std::string> lines = Pass();
    EXPECT_EQ(mgr.fixtureCacheCount(), 4u);
    for (const char* prefix : {"/wy/server1/master/", "/wy/server1/outputmaster1/", "/wy/server1/layer1/",
                               "/wy/server1/layer2/"})
        EXPECT_GT(CountPrefix(lines, prefix), 0) << prefix;
}

TEST_F(OscFeedbackTest, TheShownFixtureFeedsTheSelectedAddressesForcedOnAnotherType) {
    device->addFeedbackClient(PlString("127.0.0.1"));
    browser.shown = r.layer(1);
    std::vector<std::string> lines = Pass();
    EXPECT_GT(CountPrefix(lines, "/wy/selected/opacity"), 0);
    EXPECT_TRUE(Pass().empty());
    // Another layer: the same cache, only differing values go out.
    r.layer(2)->getController(1)->setCurrentVal(99);
    browser.shown = r.layer(2);
    lines = Pass();
    // 99 / 255 gives 0.388235. The layers differ in opacity alone, so these two lines are the
    // whole pass.
    EXPECT_EQ(lines, (std::vector<std::string>{"/wy/selected/opacity 0.388235", "/wy/selected/opacity/dmx 99"}));
    // A master is another type: everything of it goes out.
    browser.shown = r.edit->rig["Halvor Master"];
    lines = Pass();
    EXPECT_GT(CountPrefix(lines, "/wy/selected/globalintensity"), 0);
    EXPECT_GT(CountPrefix(lines, "/wy/selected/audiovolume"), 0);

    // And the selected addresses now reach the shown master.
    EXPECT_NE(mgr.coreProcessOscMessage(OscRecord("/wy/selected/audiovolume", {1.0})).str().find(" set "),
              std::string::npos);
    EXPECT_EQ(r.edit->rig["Halvor Master"]->getController(2)->goalVal, 255);
}

TEST_F(OscFeedbackTest, PacketsTravelThroughThePlaythreadQueueToTheDevice) {
    UdpReceiver client(0x7F000001, 8000);
    ASSERT_TRUE(client.ok());
    mgr.processOscMessage(OscRecord("/wy/server1/layer1/opacity", {0.5}, "127.0.0.1"));
    r.layer(1)->getController(1)->setCurrentVal(51);
    mgr.periodicFeedbackCache();
    EXPECT_FALSE(r.host.queue.empty()) << "made on the main thread, posted";
    EXPECT_EQ(device->queuedPackets(), 0u);
    r.host.runPlaythreadFrame();
    const auto got = client.Receive();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got->data()), 4), "/wy/");

    // From the play thread itself a packet goes to the device at once.
    r.host.onPlaythread = true;
    mgr.sendCommand(OscPlaythreadMgr::messageForPath(PlString("/wy/scene"), PlNumber::numberWithFloat(2)));
    r.host.onPlaythread = false;
    EXPECT_TRUE(client.Receive().has_value());
}

TEST_F(OscFeedbackTest, PacketsFromTheMainThreadLeaveAtMostAHundredAFrame) {
    UdpReceiver client(0x7F000001, 8000);
    ASSERT_TRUE(client.ok());
    device->addFeedbackClient(PlString("127.0.0.1"));
    // What the main thread makes in one pass travels through the queue.
    for (int i = 0; i < 250; ++i)
        mgr.sendCommand(OscPlaythreadMgr::messageForPath(PlString("/wy/server1/layer1/opacity"),
                                                         PlNumber::numberWithFloat(static_cast<float>(i) / 250)));
    const std::size_t made = r.host.queue.size();
    ASSERT_EQ(made, 250u);
    std::vector<std::size_t> perFrame;
    std::size_t total = 0;
    // The limit of ten frames ends the loop if packets go missing, so the test fails on its totals
    // instead of running forever.
    for (int frame = 0; frame < 10 && total < made; ++frame) {
        r.host.runPlaythreadFrame();
        // Draining after each frame ties the packets to the frame that sent them: 250 leave as
        // 100, 100 and 50.
        const std::size_t n = client.Drain().size();
        perFrame.push_back(n);
        total += n;
    }
    ASSERT_GE(perFrame.size(), 2u);
    EXPECT_EQ(perFrame, (std::vector<std::size_t>{100, 100, 50}));
    EXPECT_EQ(total, made) << "nothing lost on the way";
}

TEST_F(OscFeedbackTest, AConfigurationDroppedWhileThePlaythreadWasStoppedStillArrives) {
    mgr.postToPlaythread(OscConfig(true, 9002), nullptr);
    // Dropping the queue loses the posted entry, so the device still listens on 9000. The next
    // frame must find the configuration without that entry, which means the queue cannot be the
    // one place it is kept.
    r.host.DropQueue();
    EXPECT_EQ(mgr.device()->inputPort(), 9000);
    r.host.runPlaythreadFrame();
    EXPECT_EQ(mgr.device()->inputPort(), 9002);
}

} // namespace
