// The short status and the troubleshooting texts of a server, against what
// the fixture expects of it, on an interface list the test describes.

#include "StatusTestSupport.h"

#include "app/NetDmxTestSupport.h"
#include "platform/runloop/Clock.h"
#include "runtime/PexaEths.h"
#include "servers/status/PexaObject.h"

#include <gtest/gtest.h>

using namespace statustest;
using platform::PlDictionary;
using platform::PlString;

namespace {

class StatusTextsTest : public ::testing::Test {
protected:
    StatusTextsTest() : scoped_(clock_) {
        net_.AddInterface("eth0", "Ethernet", "10.1.0.1", "255.255.255.0", true);
        net_.AddInterface("eth2", "Office", "10.3.0.1", "255.255.255.0", true);
        net_.services.back().dnsServers = {"10.3.0.254"};
        PexaEths::scanForInterfaces();
    }
    // A server replying now, version 4.2, universe and profile as given.
    PexaObject* Replying(const char* name, uint32_t address, int universe, int profile = 16) {
        PexaObject* p = status_.addPexaForName(name);
        p->setAddress(address);
        p->setGeneralStatus(Status(4, 2, 2, profile, universe));
        p->setGeneralStatusArrived(platform::CurrentAbsoluteTime());
        p->setIsRunning(true);
        PlDictionary prefs = PlDictionary::mutableDictionary();
        prefs.setObject(PlDictionary::mutableDictionaryWith({{"_value", PlString("0")}}), "DMX_Protocol");
        prefs.setObject(PlDictionary::mutableDictionaryWith({{"_value", PlString(std::to_string(universe))}}),
                        "DMX_Univ");
        p->setPrefsDict(prefs);
        status_.updateAddresses();
        return p;
    }
    platform::ManualClock clock_;
    platform::ScopedClock scoped_;
    netdmxtest::FakeNetSystem net_;
    FakeStatusHost host_;
    PxO_Control_Status status_{host_, false};
};

const uint32_t kServer = 0x0A010005; // 10.1.0.5, on eth0's subnet

} // namespace

TEST_F(StatusTextsTest, AServerReplyingAsPatchedHasNoShortTextAndSaysItIsReplying) {
    PexaObject* p = Replying("PexaGood", kServer, 4);
    EXPECT_TRUE(PexaObject::shortStatusForPexa(p, "PexaGood", kServer, "10.1.0.5", 4, 0).isNil());
    EXPECT_EQ(PexaObject::troubleShootStrForPexa(p, "PexaGood", kServer, "10.1.0.5", 4, 0).str(),
              "'PexaGood' is replying.");
}

TEST_F(StatusTextsTest, ShortTextsNameWhatIsWrong) {
    PexaObject* dual = Replying("PexaDual", kServer, 4, 7);
    PexaObject* sacn = Replying("PexaSacn", 0x0A010006, 4);
    PexaObject* elsewhere = Replying("PexaMoved", 0x0A010007, 4);
    struct Case {
        const char* what;
        PexaObject* pexa;
        const char* lastKnown;
        uint32_t address;
        const char* text;
        int universe, protocol;
        const char* expected; // nullptr: no text
    } cases[] = {
        {"dual independent, second universe", dual, "PexaDual", kServer, "10.1.0.5", 5, 0, nullptr},
        {"dual independent, far universe", dual, "PexaDual", kServer, "10.1.0.5", 7, 0, "universe\nmismatch\nfix"},
        {"sACN patched, Art-Net server", sacn, "PexaSacn", 0x0A010006, "10.1.0.6", 4, 1, "protocol\nmismatch\nfix"},
        {"never heard", nullptr, nullptr, 0x0A010009, "10.1.0.9", 1, 0, "no reply\n(see toolTip)\n10.1.0.9"},
        {"never heard, this computer", nullptr, nullptr, 0x0A010001, "10.1.0.1", 1, 0,
         "no reply\n(see toolTip)\nLocal Pexa"},
        {"the patched name answers elsewhere", nullptr, "PexaMoved", 0x0A010008, "10.1.0.8", 4, 0,
         "IP Address\nchanged!\n(see toolTip)"},
    };
    for (const Case& c : cases) {
        const PlString text = PexaObject::shortStatusForPexa(c.pexa, c.lastKnown ? PlString(c.lastKnown) : PlString(),
                                                             c.address, c.text, c.universe, c.protocol);
        if (c.expected)
            EXPECT_EQ(text.str(), c.expected) << c.what;
        else
            EXPECT_TRUE(text.isNil()) << c.what << ": " << text.str();
    }
    (void)elsewhere;
}

TEST_F(StatusTextsTest, AQuarantinedServerIsShownWithItsNetwork) {
    host_.quarantine.setObject(PlDictionary::dictionaryWith({{"name", PlString("PexaTolvane Box")},
                                                             {"ipAddr", platform::PlNumber::numberWithInt(0x0A030009)},
                                                             {"bsdName", PlString("eth2")}}),
                               "PexaTolvane Box");
    EXPECT_EQ(PexaObject::shortStatusForPexa(nullptr, nullptr, 0x0A030009, "10.3.0.9", 1, 0).str(),
              "warning\nDHCP net\n(see toolTip)\nPexa Box");
    EXPECT_EQ(PexaObject::troubleShootStrForPexa(nullptr, nullptr, 0x0A030009, "10.3.0.9", 1, 0).str(),
              "PexaTolvane Box @ IP 10.3.0.9 is replying on a DHCP enabled ethernet!\nCheck the Pexa machine\n'Setup' "
              "Tab->Network->CITP\nFor more options, right click, choose 'Change Configuration', and reselect Pexa "
              "from Popup");
}

TEST_F(StatusTextsTest, TroubleshootingTellsTheOperatorWhatToTry) {
    // A server that answers its presence but not its status.
    PexaObject* p = status_.addPexaForName("PexaMute");
    p->setAddress(kServer);
    p->setEthIfName("eth0");
    EXPECT_EQ(PexaObject::shortStatusForPexa(p, "PexaMute", kServer, "10.1.0.5", 1, 0).str(),
              "receive only\n(see toolTip)\n10.1.0.5");
    EXPECT_EQ(PexaObject::troubleShootStrForPexa(p, "PexaMute", kServer, "10.1.0.5", 1, 0).str(),
              "Can hear remote 'PexaMute' on 'eth0',\nbut cannot get replies from Pexa app.\nNo reply from Pexa app.\n");
    // Nothing heard: what to try depends on the port choice.
    EXPECT_EQ(PexaObject::troubleShootStrForPexa(nullptr, nullptr, 0x0A010009, "10.1.0.9", 1, 0).str(),
              "No reply from Pexa app.\nTry right-click menu:\n  'Force Restart Pexa Network Daemon'.\n");
    host_.portChoice = "Ethernet";
    EXPECT_EQ(PexaObject::troubleShootStrForPexa(nullptr, nullptr, 0x0A010009, "10.1.0.9", 1, 0).str(),
              "No reply from Pexa app.\nTry Pexa Helmar preferences window:\n   General -> Network Interface popup "
              "-> Auto Detect");
    // Replying on another universe.
    PexaObject* wrong = Replying("PexaWrong", 0x0A010006, 4);
    EXPECT_EQ(PexaObject::troubleShootStrForPexa(wrong, "PexaWrong", 0x0A010006, "10.1.0.6", 9, 0).str(),
              "'PexaWrong' is replying.\nArtnet universe 9 does not match pexa universe 4.\nTo fix, right click and "
              "choose 'Change Configuration'");
}

TEST_F(StatusTextsTest, OnlyTheLinkLocalBlockGetsTheSelfAssignedAdvice) {
    // The suggestion joins the interface's host part to the server's network:
    // 169.1.0.1 is an ordinary address the operator can set; 169.254.0.1 is
    // self-assigned and gets the fixed-address advice instead.
    net_.AddInterface("eth3", "Stage", "10.9.0.1", "255.255.0.0", true);
    PexaEths::scanForInterfaces();
    const struct {
        uint32_t server;
        const char* text;
        const char* expected;
    } rows[] = {
        {0xA9010705, "169.1.7.5", "Suggestion: Set 'Stage' 'Manually' to '169.1.0.1'\n   to match Pexa subnet 169.1.x.x,\n"},
        {0xA9FE0705, "169.254.7.5", "You have self-assigned IP address!\n"},
    };
    for (const auto& row : rows) {
        PexaObject* p = status_.addPexaForName(row.text);
        p->setAddress(row.server);
        p->setEthIfName("eth3");
        const std::string text = PexaObject::troubleShootStrForPexa(p, row.text, row.server, row.text, 1, 0).str();
        EXPECT_NE(text.find("No valid ethernet route to"), std::string::npos) << text;
        EXPECT_NE(text.find(row.expected), std::string::npos) << row.text << ":\n" << text;
    }
}
