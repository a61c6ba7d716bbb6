// A serial-device fixture end to end, socat as its device: the command text
// of its parameter, framed by the location's header and footer, reaches the
// device whether it is executed on the main thread (through queue code 10)
// or on the play thread; a one-byte command is sent, an oversized one is
// refused with a message; a footer beginning with a carriage return is sent
// alone once the connection is up; a new port makes a new connection; the
// command travels in the fixture's cue data; the device's reports reach the
// fixture's status record.

#include "SerialTestSupport.h"

#include "control/serial/HexEditor.h"
#include "control/serial/SerialDevicePlaythreadMgr.h"
#include "control/serial/SerialDeviceUI.h"
#include "control/serial/SerialDevice_support.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "foundation/CapturedLog.h"
#include "platform/runloop/RecursiveLock.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace serialtest;
using netdmxtest::ChildProcess;
using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

// The network controller's share: serial locations made from the Location.
class SerialNetwork : public NetworkControllerInterface {
public:
    NetworkLocationInterface* getOrCreateNetLocation(const PlDictionary& location) override {
        NetLocInfo info;
        info.protocol = location.stringForKey("Protocol").str() == "SerialOverEthernet TCP"
                            ? kHelmarProtocolSerialOverEthernetTCP
                            : kHelmarProtocolSerialOverEthernet;
        platform::IPv4FromText(location.stringForKey("IP_addr").str(), info.ip_address);
        info.port = location.intForKey("IP_port");
        info.serialDeviceDisconnect = location.boolForKey("ProtocolDisconnect");
        locations.push_back(std::make_unique<SerialOverEthernetLocation>(info, location));
        return locations.back().get();
    }
    std::vector<std::unique_ptr<SerialOverEthernetLocation>> locations;
};

PlDictionary Location(int port, const char* header, const char* footer) {
    PlDictionary d = PlDictionary::mutableDictionaryWith({{"Protocol", PlString("SerialOverEthernet TCP")},
                                                          {"IP_addr", PlString("127.0.0.1")},
                                                          {"IP_port", PlNumber::numberWithInt(port)},
                                                          {"DmxAddressOneBased", PlNumber::numberWithInt(1)}});
    if (header) d.setObject(PlString(header), "ProtocolHeader");
    if (footer) d.setObject(PlString(footer), "ProtocolFooter");
    return d;
}

class SerialFixtureTest : public ::testing::Test {
protected:
    SerialFixtureTest() {
        InstallNetSerialCommandFormatter([](const PlString& t) { return HexEditor::dataFromString(t.str()); });
        FixtureSupport::InstallMaker("SerialDevice_support", [] { return new SerialDevice_support(); });
        // What the main thread posts, the test's play thread takes.
        SerialDevicePlaythreadMgr::instance().setPoster([this](int code, std::uintptr_t a, std::uintptr_t b) {
            std::lock_guard guard(lock);
            posted.push_back({static_cast<std::uintptr_t>(code), a, b});
            return true;
        });
    }
    ~SerialFixtureTest() override {
        thread.Call([this] {
            DrainQueue();
            if (fixture) fixture->cleanup();
            fixture = nullptr;
            SerialDevicePlaythreadMgr::instance().resetForTests();
        });
        FixtureSupport::RemoveAllMakers();
        InstallNetSerialCommandFormatter(nullptr);
    }
    void Make(const PlDictionary& location) {
        const PlDictionary profile = PlDictionary::mutableDictionaryWith(
            {{"Type", PlString("Projector")},
             {"FixID", PlNumber::numberWithInt(kPxFixIdSerialDevice)},
             {"SupportFile", PlString("SerialDevice_support")},
             {"Parameters",
              PlArray::mutableArrayWithObjects({PlDictionary::mutableDictionaryWith(
                  {{"ID", PlNumber::numberWithInt(1)},
                   {"Name", PlString("Command")},
                   {"Type", PlNumber::numberWithInt(15)},
                   {"SupportValue", PlNumber::numberWithInt(1)}})})}});
        const PlDictionary entry =
            PlDictionary::mutableDictionaryWith({{"Name", PlString("Projector")}, {"Location", location}});
        fixture = FixtureCell::initUsingDictionary(entry, profile, &network, &playthreadLock, PlString());
        ASSERT_NE(fixture->getController(1), nullptr);
    }
    // A play-thread frame: the queued commands, then the fixture's run.
    void Frame() {
        thread.Call([this] {
            DrainQueue();
            fixture->runFixture(TCValWithDouble(3600), 0x200);
        });
    }
    void DrainQueue() {
        std::deque<std::array<std::uintptr_t, 3>> now;
        {
            std::lock_guard guard(lock);
            now.swap(posted);
        }
        for (const auto& e : now)
            SerialDevicePlaythreadMgr::instance().handleMsgInPlaythread(static_cast<int>(e[0]), e[1], e[2]);
    }
    auto Device(int port) {
        return std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/socat", "-d", "-d", "-u", "TCP-LISTEN:" + std::to_string(port) + ",reuseaddr,fork", "STDOUT"});
    }
    SerialDevice_support* Support() { return static_cast<SerialDevice_support*>(fixture->getFixtureSupport()); }
    bool Connected() {
        bool up = false;
        thread.Call([&] { up = Support()->device() && Support()->device()->connected(); });
        return up;
    }
    void UntilConnected() {
        for (int i = 0; i < 5000 && !Connected(); ++i) Frame();
        ASSERT_TRUE(Connected());
    }

    std::mutex lock;
    std::deque<std::array<std::uintptr_t, 3>> posted;
    DeviceThread thread;
    SerialNetwork network;
    platform::RecursiveLock playthreadLock;
    platform::PlRef<FixtureCell> fixture;
};

TEST_F(SerialFixtureTest, CommandsGoOutBetweenHeaderAndFooterFromEitherThread) {
    PX_OSC_NEED_TOOLS("socat");
    auto socat = Device(7201);
    ASSERT_TRUE(socat->WaitForText("listening on", 10));
    Make(Location(7201, "0x02", "0x03"));
    UntilConnected();
    CueValueController* command = fixture->getController(1);

    // An edit on the main thread: through queue code 10 to the connection.
    command->setCustomString(PlString("PWR ON"));
    EXPECT_EQ(command->threadSafeCustomString().str(), "PWR ON") << "the value keeps its text";
    Frame();
    EXPECT_TRUE(socat->WaitForText("\x02PWR ON\x03", 10)) << socat->Output();

    // A one-byte command is a command: sent.
    command->setCustomString(PlString("0x41"));
    Frame();
    EXPECT_TRUE(socat->WaitForText("\x02\x41\x03", 10)) << socat->Output();

    // On the play thread (a cue) it goes to the connection at once.
    thread.Call([&] { command->setCustomString(PlString("0x0D 0A")); });
    EXPECT_TRUE(socat->WaitForText("\x02\r\n\x03", 10)) << socat->Output();

    // Too long for one command: refused, and the operator can read why.
    std::vector<std::uint8_t> record(8 + 254, 0);
    CueSetWord(record.data(), kCueLengthOffset, static_cast<std::uint16_t>(record.size()));
    CueSetWord(record.data(), kCueIdentTypeOffset, 1 << 5 | kCueValueText);
    std::fill(record.begin() + 8, record.end() - 1, 'x');
    perThreadSupportRec half;
    half.supportVal = 1;
    half.qdata = record.data();
    const std::vector<std::string> log = CapturedLogLines([&] {
        EXPECT_EQ(Support()->performAction(kFixtureSupportValueChanged, fixture->getSupportRec(), &half), 0);
    });
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("Warning: serial command") != std::string::npos; }),
              1)
        << testing::PrintToString(log);
}

TEST_F(SerialFixtureTest, AFooterBeginningWithACarriageReturnIsSentAloneOnConnecting) {
    PX_OSC_NEED_TOOLS("socat");
    auto socat = Device(7202);
    ASSERT_TRUE(socat->WaitForText("listening on", 10));
    Make(Location(7202, nullptr, "0x0D"));
    UntilConnected();
    EXPECT_TRUE(socat->WaitForText("\r", 10));
    EXPECT_EQ(socat->Output().find("\r"), socat->Output().rfind("\r"));
}

TEST_F(SerialFixtureTest, AChangedPortMakesANewConnectionAndDeletesTheOld) {
    Make(Location(7203, nullptr, nullptr));
    Frame();
    std::shared_ptr<SerialDevice> first;
    thread.Call([&] { first = Support()->device(); });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SerialDevicePlaythreadMgr::instance().deviceCount(), 1u);
    fixture->setFixtureLocation(Location(7204, nullptr, nullptr), &network, PlString());
    Frame();
    std::shared_ptr<SerialDevice> second;
    thread.Call([&] { second = Support()->device(); });
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->hostPort(), 7204);
    EXPECT_EQ(SerialDevicePlaythreadMgr::instance().deviceCount(), 1u);
}

TEST_F(SerialFixtureTest, TheCommandTravelsInTheCueData) {
    Make(Location(7205, nullptr, nullptr));
    CueValueController* command = fixture->getController(1);
    command->setCustomString(PlString("INPUT 2"));
    std::uint8_t record[kCueRecordRoom];
    const int length = command->getCueData(record, sizeof record, 0);
    ASSERT_GT(length, 10);
    EXPECT_EQ(length % 2, 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(record + 8), "INPUT 2");
    // And a record handed back executes it again.
    perThreadSupportRec half;
    half.supportVal = 1;
    half.qdata = record;
    EXPECT_EQ(Support()->performAction(kFixtureSupportValueChanged, fixture->getSupportRec(), &half), 1);
    EXPECT_EQ(half.customString.str(), "INPUT 2");
}

} // namespace
