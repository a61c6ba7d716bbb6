// The OSC settings and the OSC tab's model: defaults written into a show,
// the port rules, the controls by tag, the status text, the client list
// reaching the device, and the help text, whose every example and parameter
// line is an address the dispatcher takes.

#include "OscTestSupport.h"

#include "foundation/CapturedLog.h"

#include "control/osc/OscPrefs.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/RunLoop.h"

#include <sstream>

using namespace osctest;

namespace {

// Runs the settings against a test rig that holds the show data, the queue to the play thread and
// the change count. An edit or a first read changes the show data and posts a configuration;
// nothing reaches the device until runPlaythreadFrame() is called. Tests therefore look at
// Stored() and Posted() first and at the device after a frame.
class OscPrefsTest : public ::testing::Test {
protected:
    OscPrefsTest() {
        // User defaults are not part of the rig, so limits left by one test would narrow the show
        // of the next. The destructor removes them again for the tests that follow.
        platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey(kOscLimitsKey);
        OscPrefs::resetForTests();
    }
    ~OscPrefsTest() override {
        platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey(kOscLimitsKey);
        OscPrefs::resetForTests();
    }
    // Reads the show's own settings, which differ from the posted ones while limits hold them
    // back.
    PlDictionary Stored() { return r.host.showData.dictionaryForKey(kOscPrefsKey); }
    // The configuration the last code-11 entry carried.
    PlDictionary Posted() {
        // Stays nil when no entry carries an object. Later entries overwrite earlier ones, so the
        // newest configuration wins. A frame empties the queue, so this has to be called before
        // runPlaythreadFrame().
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
    // The defaults must be written into the show, not just returned, so each key is looked up in
    // the stored dictionary.
    for (const char* key : {kOscEnabledKey, kOscInputPortKey, kOscOutputPortKey, kOscFeedbackAllKey,
                            kOscFeedbackLoopKey, kOscAllowMenuKey, kOscAllowOpenShowKey})
        EXPECT_TRUE(stored.containsKey(key)) << key;
    // Filling in the defaults counts as a change to the show.
    EXPECT_GT(r.host.changes, 0);
    ASSERT_FALSE(Posted().isNil());
    // The first read only posts the configuration; the device is there once the play thread has
    // run a frame.
    r.host.runPlaythreadFrame();
    ASSERT_NE(OscPlaythreadMgr::instance().device(), nullptr);
    EXPECT_FALSE(OscPlaythreadMgr::instance().device()->isListening()) << "OSC is off by default";

    // A second read posts nothing.
    OscPrefs::readShowData();
    EXPECT_TRUE(r.host.queue.empty());
}

// One after the other: feedback to the input port itself is switched off,
// and a number no port can be leaves the port as it was (not the port it
// would wrap to: 70000 was 4464).
TEST_F(OscPrefsTest, PortsFollowTheirRules) {
    struct Case {
        int input, output;
        std::uint16_t wantInput, wantOutput;
    };
    // The rows build on each other, so their order matters. Row 3 refuses 70000 and keeps the
    // input 0 from row 2; row 4 refuses 70001 and keeps the output 8000 from row 3; row 5 refuses
    // -1 and keeps 9001, while 65535, the highest port, is taken. Port 0 is accepted for both,
    // even though the two are then equal.
    const Case cases[] = {{9000, 9000, 9000, 0},     {0, 0, 0, 0},          {70000, 8000, 0, 8000},
                          {9001, 70001, 9001, 8000}, {-1, 65535, 9001, 65535}};
    for (const Case& c : cases) {
        OscPrefs* tab = OscPrefs::instance();
        tab->actionProc(OscPrefs::kTagInputPort, PlNumber::numberWithInt(c.input));
        tab->actionProc(OscPrefs::kTagOutputPort, PlNumber::numberWithInt(c.output));
        EXPECT_EQ(tab->shown().inputPort, c.wantInput) << c.input << "/" << c.output;
        EXPECT_EQ(tab->shown().outputPort, c.wantOutput) << c.input << "/" << c.output;
        EXPECT_EQ(Stored().intForKey(kOscOutputPortKey), c.wantOutput);
    }
}

// A show file's port that no UDP port can be: the default is used and
// stored, and the log says which it was.
TEST_F(OscPrefsTest, AShowsPortThatIsNoPortTakesTheDefaultAndSaysSo) {
    struct Case {
        PlObject input, output;
        const char* said;
        std::uint16_t wantInput, wantOutput;
    };
    // Each row has one bad port and one good one, and the good one must survive. 74659 is 65536 +
    // 9123, so cutting it to 16 bits would give the believable port 9123. 9000.5 must not be
    // rounded, and the string "9100" is refused for its type although its text reads as a port.
    const Case cases[] = {
        {PlNumber::numberWithInteger(65536 + 9123), PlNumber::numberWithInt(8001), "input port 74659 is no port; 9000",
         9000, 8001},
        {PlNumber::numberWithInt(9100), PlNumber::numberWithInteger(-1), "output port -1 is no port; 8000", 9100, 8000},
        {PlNumber::numberWithDouble(9000.5), PlNumber::numberWithInt(8000), "input port 9000.5 is no port; 9000", 9000,
         8000},
        {PlString("9100"), PlNumber::numberWithInt(8000), "input port that is no number is no port; 9000", 9000, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        // Makes the read below a first read again, so that no row inherits the settings of the row
        // before.
        OscPrefs::resetForTests();
        r.host.showData.setObject(PlDictionary::mutableDictionaryWith(
                                      {{kOscInputPortKey, c.input}, {kOscOutputPortKey, c.output}}),
                                  kOscPrefsKey);
        OscPrefsConfig config;
        // The read runs inside the capture and hands its result out by reference, so the log lines
        // and the settings come from one and the same read.
        const std::vector<std::string> log = CapturedLogLines([&] { config = OscPrefs::readShowData(); });
        // For the first row the whole text is "Warning: the show's OSC input port 74659 is no
        // port; 9000 is used", and it must be logged exactly once.
        EXPECT_EQ(CountContaining(log, std::string("Warning: the show's OSC ") + c.said + " is used"), 1);
        EXPECT_EQ(config.inputPort, c.wantInput);
        EXPECT_EQ(config.outputPort, c.wantOutput);
        EXPECT_EQ(Stored().intForKey(kOscInputPortKey), c.wantInput);
        EXPECT_EQ(Posted().intForKey(kOscInputPortKey), c.wantInput) << "the device is made on the default port";
    }
}

TEST_F(OscPrefsTest, SwitchingOscOffHidesTheSettingsStopsBrowsingAndClosesTheDevice) {
    OscPrefs* tab = OscPrefs::instance();
    tab->actionProc(OscPrefs::kTagEnabled, PlNumber::numberWithBool(true));
    EXPECT_FALSE(tab->settingsBoxHidden());
    // The switch changes the tab at once, but the device starts or stops listening only when a
    // frame takes in the posted settings.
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
    // One frame is enough for all three edits above.
    r.host.runPlaythreadFrame();
    const std::shared_ptr<OscDevice> device = OscPlaythreadMgr::instance().device();
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x0A000007);
    // A complete OSC message of 8 bytes: the address "/wy" and an empty type tag string ",", each
    // closed with zeros up to a multiple of four.
    const std::vector<std::uint8_t> resend = {'/', 'w', 'y', 0, ',', 0, 0, 0};
    device->receivedDatagram(resend, from);
    EXPECT_EQ(device->packetsRefused(), 1u);
    from.sin_addr.s_addr = htonl(0x0A000005);
    device->receivedDatagram(resend, from);
    // The count is 1 after two datagrams, so a refused packet is not counted as received.
    EXPECT_EQ(device->packetsReceived(), 1u);
    EXPECT_EQ(r.handler.asked.size(), 0u);
    EXPECT_TRUE(OscPlaythreadMgr::instance().allowsOpenShow());
}

TEST_F(OscPrefsTest, TheStatusTextChangesOnlyWithTheCounters) {
    OscPrefs* tab = OscPrefs::instance();
    // The first call reports a change because nothing has been shown yet; the second finds the
    // counters where they were and reports none.
    EXPECT_TRUE(tab->privatePeriodicUpdate());
    EXPECT_FALSE(tab->privatePeriodicUpdate());
    OscPlaythreadMgr::instance().processOscMessage(OscRecord("/wy/menu/nextscene"));
    EXPECT_TRUE(tab->privatePeriodicUpdate());
    const std::string text = tab->statusText().str();
    EXPECT_NE(text.find("Input Message Count: "), std::string::npos) << text;
    EXPECT_NE(text.find("\nMessage: /wy/menu/nextscene\nStatus: done"), std::string::npos) << text;
    EXPECT_FALSE(tab->privatePeriodicUpdate());
}

// Blank lines inside the text are kept, but a newline at the very end adds no empty last line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A line without a space comes back whole, because find() then returns npos and substr() takes
// everything.
std::string FirstField(const std::string& line) {
    return line.substr(0, line.find(' '));
}

TEST_F(OscPrefsTest, EveryHelpAddressIsOneTheDispatcherTakes) {
    const std::string help = OscPrefs::helpText().str();
    const std::vector<std::string> lines = Lines(help);
    // Guards the loops below, which would pass without checking anything if the text were empty.
    ASSERT_GT(lines.size(), 40u);
    EXPECT_EQ(lines[0], "Every OSC address the program takes, with the rules they follow and examples.");
    EXPECT_EQ(help.find("excuse"), std::string::npos) << "no apology for the help's looks";
    EXPECT_EQ(help.find("pdf manual"), std::string::npos) << "no manual the program does not have";
    EXPECT_NE(help.find("\n\nAll Server 1 Layer 1 Parameters:\n"), std::string::npos);
    EXPECT_NE(help.find("/wy/menu/nextscene\n/wy/menu/layer1\n"), std::string::npos) << "the menu summary";

    // The timed palette examples carry the words the palette store looks for.
    EXPECT_NE(help.find("/wy/palette/1/timing "), std::string::npos);
    // The space after the word makes the two searches distinct: "timing " is not found inside
    // "timingonly ".
    EXPECT_NE(help.find("/wy/palette/1/timingonly "), std::string::npos);
    EXPECT_EQ(help.find("/timeonly"), std::string::npos);
    EXPECT_EQ(help.find("/time "), std::string::npos);

    // Every parameter line of the three fixtures sets a parameter.
    int fixtureLines = 0;
    OscPlaythreadMgr& mgr = OscPlaythreadMgr::instance();
    // Switched on by each heading that starts with "All Server 1 " and off by "Menu commands", so
    // addresses used as examples elsewhere in the help are not sent.
    bool inParameters = false;
    for (const std::string& line : lines) {
        if (line.rfind("All Server 1 ", 0) == 0) inParameters = true;
        if (line == "Menu commands") inParameters = false;
        if (!inParameters || line.rfind("/wy/server1/", 0) != 0) continue;
        const std::string path = FirstField(line);
        // The length test comes first because size() - 4 would wrap around for a shorter path and
        // compare() would throw.
        const bool dmx = path.size() > 4 && path.compare(path.size() - 4, 4, "/dmx") == 0;
        // The message is handled directly and the reply text tells the outcome: " set " appears
        // when a parameter took the value. An address ending in "/dmx" is sent 1.0, the others
        // 0.5.
        const std::string reply = mgr.coreProcessOscMessage(OscRecord(path.c_str(), {dmx ? 1.0 : 0.5})).str();
        EXPECT_NE(reply.find(" set "), std::string::npos) << path << ": " << reply;
        ++fixtureLines;
    }
    // Proves that the headings were recognised; had they been reworded, the loop would have
    // skipped every line and still passed.
    EXPECT_GT(fixtureLines, 20);

    // The columns line up: every example's value range starts at one place.
    std::size_t column = std::string::npos;
    for (const std::string& line : lines) {
        if (line.rfind("/wy/palette/1", 0) != 0 && line.rfind("/wy/menu/layer1 ", 0) != 0) continue;
        // Skips the address, then the run of spaces after it, which gives the position where the
        // second column starts. The first matching line sets the expected column for the rest.
        const std::size_t at = line.find_first_not_of(' ', line.find(' '));
        if (column == std::string::npos) column = at;
        EXPECT_EQ(at, column) << line;
    }
}

} // namespace

namespace {

// With no items this gives an empty array rather than nil, which the "every client" row relies on:
// an empty client list lets everyone in.
PlArray List(std::initializer_list<const char*> items) {
    PlArray a = PlArray::mutableArray();
    for (const char* i : items) a.addObject(PlString(i));
    return a;
}

} // namespace

// A show's OSC settings come from its file: opened from outside, it may
// take no more than what ran before it.
TEST(OscPrefsLimits, ANarrowedShowTakesNoMoreThanTheLimits) {
    // One show dictionary held against one set of limits. An empty narrowed list means that the
    // show already kept within them.
    struct Row {
        const char* name;
        PlDictionary limits, show;
        const char* key;
        PlObject expected; // what the key holds afterwards
        std::vector<std::string> narrowed;
    };
    // Pairs are written key first, while setObject takes the value first. The dictionary is
    // mutable because narrow() writes into the show it is given.
    auto dict = [](std::initializer_list<std::pair<const char*, PlObject>> kv) {
        PlDictionary d = PlDictionary::mutableDictionary();
        for (const auto& [k, v] : kv) d.setObject(v, k);
        return d;
    };
    const PlObject yes = PlNumber::numberWithBool(true), no = PlNumber::numberWithBool(false);
    // Rules the rows pin down: a setting stricter than the limit stays, so OSC switched off is not
    // switched on. An interface that differs at all is replaced, in either direction. A client
    // list with any address outside the limit is replaced by the limit's whole list, not cut down
    // to the common part. A missing key counts as its default: menu commands are allowed by
    // default, so an empty show is still narrowed to no.
    const Row rows[] = {
        {"input turned on", dict({{kOscEnabledKey, no}}), dict({{kOscEnabledKey, yes}}), kOscEnabledKey, no, {"OSC input"}},
        {"input stays off", dict({{kOscEnabledKey, yes}}), dict({{kOscEnabledKey, no}}), kOscEnabledKey, no, {}},
        {"another interface", dict({{kOscInterfaceKey, PlString("")}}), dict({{kOscInterfaceKey, PlString("Ethernet 2")}}),
         kOscInterfaceKey, PlString(""), {"listening interface"}},
        {"back to the running one", dict({{kOscInterfaceKey, PlString("Ethernet 2")}}),
         dict({{kOscInterfaceKey, PlString("")}}), kOscInterfaceKey, PlString("Ethernet 2"), {"listening interface"}},
        {"the same interface", dict({{kOscInterfaceKey, PlString("Local")}}), dict({{kOscInterfaceKey, PlString("Local")}}),
         kOscInterfaceKey, PlString("Local"), {}},
        {"every client", dict({{kOscAllowedClientsKey, List({"10.0.0.2"})}}), dict({{kOscAllowedClientsKey, List({})}}),
         kOscAllowedClientsKey, List({"10.0.0.2"}), {"client list"}},
        {"more clients", dict({{kOscAllowedClientsKey, List({"10.0.0.2"})}}),
         dict({{kOscAllowedClientsKey, List({"10.0.0.2", "10.0.0.3"})}}), kOscAllowedClientsKey, List({"10.0.0.2"}),
         {"client list"}},
        {"only other clients", dict({{kOscAllowedClientsKey, List({"10.0.0.2"})}}),
         dict({{kOscAllowedClientsKey, List({"10.0.0.4"})}}), kOscAllowedClientsKey, List({"10.0.0.2"}), {"client list"}},
        {"menu commands by default", dict({{kOscAllowMenuKey, no}}), dict({}), kOscAllowMenuKey, no, {"menu commands"}},
        {"opening shows", dict({{kOscAllowOpenShowKey, no}}), dict({{kOscAllowOpenShowKey, yes}}), kOscAllowOpenShowKey,
         no, {"opening shows"}},
        {"opening shows where it was allowed", dict({{kOscAllowOpenShowKey, yes}}),
         dict({{kOscAllowOpenShowKey, yes}}), kOscAllowOpenShowKey, yes, {}},
    };
    for (const Row& r : rows) {
        // narrow() returns the names of what it held back and changes the show's dictionary in
        // place, so the check of the key below has to come after it.
        EXPECT_EQ(OscPrefs::narrow(r.show, r.limits), r.narrowed) << r.name;
        EXPECT_TRUE(r.show.objectForKey(r.key).isEqual(r.expected)) << r.name;
    }
}

// A show opened over OSC or MIDI: the play thread gets the narrowed
// settings, the show keeps its own, and only the operator's word in the
// window lets them run.
TEST_F(OscPrefsTest, AShowOpenedFromOutsideRunsWithinTheLimitsUntilTheOperatorAllowsIt) {
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    defaults->setObject(PlDictionary::mutableDictionaryWith({{kOscEnabledKey, PlNumber::numberWithBool(true)},
                                                             {kOscInterfaceKey, PlString("127.0.0.1")},
                                                             {kOscAllowOpenShowKey, PlNumber::numberWithBool(false)}}),
                        kOscLimitsKey);
    // Both sides have OSC enabled, so only the interface and opening shows differ, and just these
    // two are named below.
    r.host.showData.setObject(PlDictionary::mutableDictionaryWith({{kOscEnabledKey, PlNumber::numberWithBool(true)},
                                                                  {kOscInterfaceKey, PlString("")},
                                                                  {kOscAllowOpenShowKey, PlNumber::numberWithBool(true)}}),
                              kOscPrefsKey);
    platform::PlScriptedAlertService alerts;
    // Kept so that the last line can put it back; the scripted service is local to this test.
    platform::PlAlertService* const previous = &platform::PlAlertService::shared();
    platform::PlAlertService::setShared(&alerts);
    // The answer has to be waiting before the question is put.
    alerts.answer("Keep OSC As It Was");

    const OscPrefsConfig c = OscPrefs::readShowData();
    EXPECT_EQ(c.interface, "127.0.0.1");
    EXPECT_FALSE(c.allowOpenShow);
    EXPECT_TRUE(OscPrefs::isLimited());
    EXPECT_EQ(OscPrefs::narrowedSettings(), (std::vector<std::string>{"listening interface", "opening shows"}));
    // What is posted is the narrowed copy, while the show data checked below stays untouched, so
    // saving the show would not lose its own settings.
    EXPECT_EQ(Posted().stringForKey(kOscInterfaceKey).str(), "127.0.0.1");
    EXPECT_FALSE(Posted().boolForKey(kOscAllowOpenShowKey));
    EXPECT_EQ(Stored().stringForKey(kOscInterfaceKey).str(), "") << "the show keeps its own settings";
    EXPECT_TRUE(Stored().boolForKey(kOscAllowOpenShowKey));
    r.host.runPlaythreadFrame();
    EXPECT_FALSE(OscPlaythreadMgr::instance().allowsOpenShow());

    // The window asks; kept, nothing changes.
    for (int i = 0; i < 3; ++i) platform::RunLoop::Main().RunFor(std::chrono::milliseconds(0));
    // The question comes up while the run loop turns, and once only, although the loop has turned
    // three times.
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_NE(alerts.shown()[0].text.find("listening interface, opening shows"), std::string::npos);
    EXPECT_TRUE(OscPrefs::isLimited());

    // A switch from here on is held to what runs now, not to the show's own.
    OscPrefs::limitNextShowToRunningSettings();
    EXPECT_EQ(defaults->dictionaryForKey(kOscLimitsKey).stringForKey(kOscInterfaceKey).str(), "127.0.0.1");

    // Removes the stored limits and posts the show's own settings again; the play thread follows
    // with the next frame.
    OscPrefs::allowShowsOwnSettings();
    EXPECT_FALSE(OscPrefs::isLimited());
    EXPECT_TRUE(defaults->dictionaryForKey(kOscLimitsKey).isNil());
    EXPECT_EQ(Posted().stringForKey(kOscInterfaceKey).str(), "");
    EXPECT_TRUE(Posted().boolForKey(kOscAllowOpenShowKey));
    r.host.runPlaythreadFrame();
    EXPECT_TRUE(OscPlaythreadMgr::instance().allowsOpenShow());
    platform::PlAlertService::setShared(previous);
}

// Editing the OSC tab while the settings are held back is the operator's
// own choice: what the tab showed (the held-back settings) becomes the
// show's, with the edit.
TEST_F(OscPrefsTest, AnEditInTheTabAdoptsWhatItShowedAndEndsTheLimits) {
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    defaults->setObject(PlDictionary::mutableDictionaryWith({{kOscEnabledKey, PlNumber::numberWithBool(true)},
                                                             {kOscAllowOpenShowKey, PlNumber::numberWithBool(false)}}),
                        kOscLimitsKey);
    r.host.showData.setObject(PlDictionary::mutableDictionaryWith({{kOscEnabledKey, PlNumber::numberWithBool(true)},
                                                                  {kOscAllowOpenShowKey, PlNumber::numberWithBool(true)}}),
                              kOscPrefsKey);
    OscPrefs* tab = OscPrefs::instance();
    // Loads the settings into the tab, where the limits already apply: the show says yes to
    // opening shows, the limits say no, and the tab shows no.
    tab->updatePrefs();
    EXPECT_FALSE(tab->shown().allowOpenShow);
    // An edit of an unrelated switch is enough. The tab writes all it shows, so the show's yes to
    // opening shows becomes no along with the new feedback setting.
    tab->actionProc(OscPrefs::kTagFeedbackAll, PlNumber::numberWithBool(true));
    EXPECT_FALSE(OscPrefs::isLimited());
    // With the limits gone, the no that is stored and posted now is the show's own setting and no
    // longer a restriction laid over it.
    EXPECT_TRUE(defaults->dictionaryForKey(kOscLimitsKey).isNil());
    EXPECT_FALSE(Stored().boolForKey(kOscAllowOpenShowKey)) << "what the tab showed";
    EXPECT_TRUE(Stored().boolForKey(kOscFeedbackAllKey));
    EXPECT_FALSE(Posted().boolForKey(kOscAllowOpenShowKey));
}
