// The OSC settings and the OSC tab's model: defaults written into a show,
// the port rules, the controls by tag, the status text, the client list
// reaching the device, and the help text, whose every example and parameter
// line is an address the dispatcher takes.

#include "OscTestSupport.h"

#include "control/osc/OscPrefs.h"

#include <sstream>

using namespace osctest;

namespace {

class OscPrefsTest : public ::testing::Test {
protected:
    OscPrefsTest() { OscPrefs::resetForTests(); }
    ~OscPrefsTest() override { OscPrefs::resetForTests(); }
    PlDictionary Stored() { return r.host.showData.dictionaryForKey(kOscPrefsKey); }
    // The configuration the last code-11 entry carried.
    PlDictionary Posted() {
        PlDictionary last;
        for (const auto& e : r.host.queue)
            if (e.a) last = PlDictionary::cast(PlObject(reinterpret_cast<platform::PlBase*>(e.a)));
        return last;
    }
    OscRig r;
};

TEST_F(OscPrefsTest, AShowWithoutSettingsGetsTheDefaultsAndTheFirstReadMakesTheDevice) {
    const OscPrefsConfig c = OscPrefs::readShowData();
    EXPECT_FALSE(c.enabled);
    EXPECT_EQ(c.inputPort, 9000);
    EXPECT_EQ(c.outputPort, 8000);
    EXPECT_FALSE(c.feedbackAll);
    EXPECT_TRUE(c.loopDetection);
    EXPECT_TRUE(c.allowMenu);
    EXPECT_FALSE(c.allowOpenShow) << "opening shows over OSC is off unless asked for";
    const PlDictionary stored = Stored();
    for (const char* key : {kOscEnabledKey, kOscInputPortKey, kOscOutputPortKey, kOscFeedbackAllKey,
                            kOscFeedbackLoopKey, kOscAllowMenuKey, kOscAllowOpenShowKey})
        EXPECT_TRUE(stored.containsKey(key)) << key;
    EXPECT_GT(r.host.changes, 0);
    ASSERT_FALSE(Posted().isNil());
    r.host.runPlaythreadFrame();
    ASSERT_NE(OscPlaythreadMgr::instance().device(), nullptr);
    EXPECT_FALSE(OscPlaythreadMgr::instance().device()->isListening()) << "OSC is off by default";

    // A second read posts nothing.
    OscPrefs::readShowData();
    EXPECT_TRUE(r.host.queue.empty());
}

TEST_F(OscPrefsTest, PortsFollowTheirRules) {
    struct Case {
        int input, output;
        std::uint16_t wantInput, wantOutput;
    };
    const Case cases[] = {{9000, 9000, 9000, 0}, {0, 0, 0, 0}, {70000, 8000, 4464, 8000}, {9001, 70001, 9001, 4465}};
    for (const Case& c : cases) {
        OscPrefs* tab = OscPrefs::instance();
        tab->actionProc(OscPrefs::kTagInputPort, PlNumber::numberWithInt(c.input));
        tab->actionProc(OscPrefs::kTagOutputPort, PlNumber::numberWithInt(c.output));
        EXPECT_EQ(tab->shown().inputPort, c.wantInput) << c.input << "/" << c.output;
        EXPECT_EQ(tab->shown().outputPort, c.wantOutput) << c.input << "/" << c.output;
        EXPECT_EQ(Stored().intForKey(kOscOutputPortKey), c.wantOutput);
    }
}

TEST_F(OscPrefsTest, SwitchingOscOffHidesTheSettingsStopsBrowsingAndClosesTheDevice) {
    OscPrefs* tab = OscPrefs::instance();
    tab->actionProc(OscPrefs::kTagEnabled, PlNumber::numberWithBool(true));
    EXPECT_FALSE(tab->settingsBoxHidden());
    r.host.runPlaythreadFrame();
    ASSERT_TRUE(OscPlaythreadMgr::instance().device()->isListening());
    tab->actionProc(OscPrefs::kTagEnabled, PlNumber::numberWithBool(false));
    EXPECT_TRUE(tab->settingsBoxHidden());
    EXPECT_FALSE(tab->isBrowsing());
    r.host.runPlaythreadFrame();
    EXPECT_FALSE(OscPlaythreadMgr::instance().device()->isListening());
}

TEST_F(OscPrefsTest, TheClientListAndTheSwitchesReachTheDevice) {
    OscPrefs* tab = OscPrefs::instance();
    tab->actionProc(OscPrefs::kTagEnabled, PlNumber::numberWithBool(true));
    tab->actionProc(OscPrefs::kTagAllowedClients, PlString("10.0.0.5, 10.0.0.6;bogus 300.1.1.1"));
    EXPECT_EQ(tab->shown().allowedClients, (std::vector<std::string>{"10.0.0.5", "10.0.0.6"}));
    tab->actionProc(OscPrefs::kTagAllowOpenShow, PlNumber::numberWithBool(true));
    r.host.runPlaythreadFrame();
    const std::shared_ptr<OscDevice> device = OscPlaythreadMgr::instance().device();
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x0A000007);
    const std::vector<std::uint8_t> resend = {'/', 'w', 'y', 0, ',', 0, 0, 0};
    device->receivedDatagram(resend, from);
    EXPECT_EQ(device->packetsRefused(), 1u);
    from.sin_addr.s_addr = htonl(0x0A000005);
    device->receivedDatagram(resend, from);
    EXPECT_EQ(device->packetsReceived(), 1u);
    EXPECT_EQ(r.handler.asked.size(), 0u);
    EXPECT_EQ(OscPlaythreadMgr::instance().coreProcessOscMessage(OscRecord("/wy/menu/openshow/2", {}, "10.0.0.5")).str(),
              "done");
}

TEST_F(OscPrefsTest, TheStatusTextChangesOnlyWithTheCounters) {
    OscPrefs* tab = OscPrefs::instance();
    EXPECT_TRUE(tab->privatePeriodicUpdate());
    EXPECT_FALSE(tab->privatePeriodicUpdate());
    OscPlaythreadMgr::instance().processOscMessage(OscRecord("/wy/menu/nextscene"));
    EXPECT_TRUE(tab->privatePeriodicUpdate());
    const std::string text = tab->statusText().str();
    EXPECT_NE(text.find("Input Message Count: "), std::string::npos) << text;
    EXPECT_NE(text.find("\nMessage: /wy/menu/nextscene\nStatus: done"), std::string::npos) << text;
    EXPECT_FALSE(tab->privatePeriodicUpdate());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string FirstField(const std::string& line) {
    return line.substr(0, line.find(' '));
}

TEST_F(OscPrefsTest, EveryHelpAddressIsOneTheDispatcherTakes) {
    const std::string help = OscPrefs::helpText().str();
    const std::vector<std::string> lines = Lines(help);
    ASSERT_GT(lines.size(), 40u);
    EXPECT_EQ(lines[0], "Please excuse the formatting of this programmatic dump!");
    EXPECT_NE(help.find("\n\nAll Server 1 Layer 1 Parameters:\n"), std::string::npos);
    EXPECT_NE(help.find("/wy/menu/nextscene\n/wy/menu/layer1\n"), std::string::npos) << "the menu summary";

    // The timed palette examples carry the words the palette store looks for.
    EXPECT_NE(help.find("/wy/palette/1/timing "), std::string::npos);
    EXPECT_NE(help.find("/wy/palette/1/timingonly "), std::string::npos);
    EXPECT_EQ(help.find("/timeonly"), std::string::npos);
    EXPECT_EQ(help.find("/time "), std::string::npos);

    // Every parameter line of the three fixtures sets a parameter.
    int fixtureLines = 0;
    OscPlaythreadMgr& mgr = OscPlaythreadMgr::instance();
    bool inParameters = false;
    for (const std::string& line : lines) {
        if (line.rfind("All Server 1 ", 0) == 0) inParameters = true;
        if (line == "Menu commands") inParameters = false;
        if (!inParameters || line.rfind("/wy/server1/", 0) != 0) continue;
        const std::string path = FirstField(line);
        const bool dmx = path.size() > 4 && path.compare(path.size() - 4, 4, "/dmx") == 0;
        const std::string reply = mgr.coreProcessOscMessage(OscRecord(path.c_str(), {dmx ? 1.0 : 0.5})).str();
        EXPECT_NE(reply.find(" set "), std::string::npos) << path << ": " << reply;
        ++fixtureLines;
    }
    EXPECT_GT(fixtureLines, 20);

    // The columns line up: every example's value range starts at one place.
    std::size_t column = std::string::npos;
    for (const std::string& line : lines) {
        if (line.rfind("/wy/palette/1", 0) != 0 && line.rfind("/wy/menu/layer1 ", 0) != 0) continue;
        const std::size_t at = line.find_first_not_of(' ', line.find(' '));
        if (column == std::string::npos) column = at;
        EXPECT_EQ(at, column) << line;
    }
}

} // namespace
