// The location record made from a Location dictionary, the location kinds,
// and the datagrams byte for byte: ArtDmx, the E1.31 data packet and the
// hub messages, with their sequence numbers.

#include "app/NetDmxTestSupport.h"

#include "app/netdmx/DmxLocation.h"
#include "app/netdmx/NetworkController.h"
#include "app/netdmx/SACNsender.h"

#include "foundation/CapturedLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace netdmxtest;
using platform::PlDictionary;

namespace {

// Copies n raw bytes into a vector, so that EXPECT_EQ compares a whole packet at once and prints
// both sides when they differ. The caller must have n readable bytes at p.
std::vector<std::uint8_t> Bytes(const std::uint8_t* p, std::size_t n) {
    return std::vector<std::uint8_t>(p, p + n);
}

// One row of the table below: the dictionary to convert and the record it must give. The name only
// labels a failure through SCOPED_TRACE.
struct InfoCase {
    const char* name;
    PlDictionary location;
    NetLocInfo expected;
};

// Sets the four fields that every expected record has; the flags and the pass-through universe
// keep the defaults of NetLocInfo. A case that does not set them therefore also checks that the
// conversion leaves them alone. The address is a plain number with the first octet highest:
// 0x7F000001 is 127.0.0.1.
NetLocInfo Info(std::int32_t protocol, std::int32_t universe, std::uint32_t ip, std::int32_t port) {
    NetLocInfo i;
    i.protocol = protocol;
    i.universe = universe;
    i.ip_address = ip;
    i.port = port;
    return i;
}

} // namespace

// Converts each dictionary with the static NetLocInfoWithDict, so no controller or location is
// involved. The fields are compared one by one: a field added to NetLocInfo goes unchecked until
// the loop gets a line for it.
TEST(NetLocInfoTest, LocationDictionariesGiveTheirRecords) {
    // UniverseOffsetV4 is added to both universes: 3 + 2 gives 5, and the pass-through universe 1
    // + 2 gives 3. The port is Art-Net's 6454 although the dictionary names none, and the text
    // "YES" counts as true for DisableArtnet.
    NetLocInfo passthrough = Info(kHelmarProtocolArtNet, 5, IPv4("10.0.0.7"), 6454);
    passthrough.enablePassthroughArtnet = true;
    passthrough.passthroughArtnetUniv = 3;
    passthrough.disableArtnet = true;
    // The port comes from the text "4352", and the universe is 0 because the dictionary has none.
    NetLocInfo serialTCP = Info(kHelmarProtocolSerialOverEthernetTCP, 0, IPv4("10.0.0.9"), 4352);
    serialTCP.serialDeviceDisconnect = true;
    NetLocInfo sacnPassthrough = Info(kHelmarProtocolSACN, 300, 0x7F000001, 5568);
    sacnPassthrough.enablePassthroughSACN = true;
    sacnPassthrough.passthroughArtnetUniv = 7;

    // The offset moves the pass-through universe too.
    auto Far = [](std::int32_t universe) {
        // Expected record for the two extreme offsets. Their dictionaries name no pass-through
        // universe, yet the offset alone takes it to the same end of the int range as the
        // universe. In 64 bits, 1 + INT64_MAX and INT64_MIN + INT64_MIN would both overflow, so
        // the sum has to be limited before it is formed.
        NetLocInfo i = Info(kHelmarProtocolArtNet, universe, IPv4("10.0.0.7"), 6454);
        i.passthroughArtnetUniv = universe;
        return i;
    };
    const std::vector<InfoCase> cases = {
        {"Art-Net with an offset",
         Location({{"Protocol", Text("ArtNet")},
                   {"IP_addr", Text("10.0.0.7")},
                   {"Universe", Int(3)},
                   {"UniverseOffsetV4", Int(2)},
                   {"enablePassthroughArtnet", Bool(true)},
                   {"passthroughArtnetUniv", Int(1)},
                   {"DisableArtnet", Text("YES")}}),
         passthrough},
        {"sACN, numbers as text, no address",
         Location({{"Protocol", Text("sACN")},
                   {"Universe", Text("300")},
                   {"enablePassthroughSACN", Bool(true)},
                   {"passthroughArtnetUniv", Text("7")}}),
         sacnPassthrough},
        {"show controller",
         Location({{"Protocol", Text("ShowControl")},
                   {"IP_addr", Text("0.0.0.0")},
                   {"Universe", Text("255")},
                   {"DmxAddressOneBased", Text("1")}}),
         Info(kHelmarProtocolShowControl, 255, 0x7F000001, 0)},
        {"serial by UDP",
         Location({{"Protocol", Text("SerialOverEthernet UDP")},
                   {"IP_addr", Text("10.0.0.9")},
                   {"IP_port", Int(23)}}),
         Info(kHelmarProtocolSerialOverEthernet, 0, IPv4("10.0.0.9"), 23)},
        {"serial without a kind",
         Location({{"Protocol", Text("SerialOverEthernet")},
                   {"IP_addr", Text("10.0.0.9")},
                   {"IP_port", Text("x")}}),
         Info(kHelmarProtocolSerialOverEthernet, 0, IPv4("10.0.0.9"), 0)},
        {"serial by TCP",
         Location({{"Protocol", Text("SerialOverEthernet TCP")},
                   {"IP_addr", Text("10.0.0.9")},
                   {"IP_port", Text("4352")},
                   {"ProtocolDisconnect", Bool(true)}}),
         serialTCP},
        {"unreadable address and universe",
         Location({{"Protocol", Text("ArtNet")}, {"IP_addr", Text("server")}, {"Universe", Text("none")}}),
         Info(kHelmarProtocolArtNet, 0, 0x7F000001, 6454)},
        // A hand-edited file's numbers may be any 64-bit ones: their sum is
        // cut to an int's range without overflowing on the way.
        {"the largest offset",
         Location({{"Protocol", Text("ArtNet")},
                   {"IP_addr", Text("10.0.0.7")},
                   {"Universe", Int(1)},
                   {"UniverseOffsetV4", platform::PlNumber::numberWithInteger(INT64_MAX)}}),
         Far(INT32_MAX)},
        {"the smallest universe and offset",
         Location({{"Protocol", Text("ArtNet")},
                   {"IP_addr", Text("10.0.0.7")},
                   {"Universe", platform::PlNumber::numberWithInteger(INT64_MIN)},
                   {"UniverseOffsetV4", platform::PlNumber::numberWithInteger(INT64_MIN)}}),
         Far(INT32_MIN)},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const NetLocInfo got = NetworkController::NetLocInfoWithDict(c.location);
        EXPECT_EQ(got.protocol, c.expected.protocol);
        EXPECT_EQ(got.universe, c.expected.universe);
        EXPECT_EQ(got.ip_address, c.expected.ip_address);
        EXPECT_EQ(got.port, c.expected.port);
        EXPECT_EQ(got.disableArtnet, c.expected.disableArtnet);
        EXPECT_EQ(got.enablePassthroughArtnet, c.expected.enablePassthroughArtnet);
        EXPECT_EQ(got.enablePassthroughSACN, c.expected.enablePassthroughSACN);
        EXPECT_EQ(got.passthroughArtnetUniv, c.expected.passthroughArtnetUniv);
        EXPECT_EQ(got.serialDeviceDisconnect, c.expected.serialDeviceDisconnect);
    }
}

// Protocol names are matched with their case: "artnet" is refused where "ArtNet" is accepted. A
// dictionary without the key is refused the same way and logged as '(null)'.
TEST(NetLocInfoTest, AnUnknownProtocolIsLoggedAndGivesNoLocation) {
    struct Case {
        PlDictionary location;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {Location({{"Protocol", Text("artnet")}, {"Universe", Int(4)}}),
         "Error - Protocol 'artnet' not valid"},
        {Location({{"Universe", Int(4)}}), "Error - Protocol '(null)' not valid"},
    };
    for (const Case& c : cases) {
        NetworkController controller(nullptr);
        // A non-null marker that is never dereferenced. The null checked below can then only have
        // come from the call inside the lambda.
        NetworkLocation* location = reinterpret_cast<NetworkLocation*>(1);
        const auto lines =
            CapturedLogLines([&] { location = controller.getOrCreateNetLocation(c.location); });
        EXPECT_EQ(location, nullptr);
        // The refused dictionary must not leave a half-made location in the controller's list.
        EXPECT_EQ(controller.firstLocation(), nullptr);
        EXPECT_EQ(CountContaining(lines, c.logged), 1) << c.logged;
        // Both dictionaries ask for universe 4, so 0 shows that the record of an unknown protocol
        // does not take over the universe.
        EXPECT_EQ(NetworkController::NetLocInfoWithDict(c.location).universe, 0);
    }
}

// Locations made before the program opens its send socket, and those made
// after, all send their own datagrams by it.
TEST(NetworkLocationTest, TheSendSocketReachesTheLocationsMadeBeforeItAndAfter) {
    NetworkController controller(nullptr);
    NetworkLocation* before = controller.getOrCreateNetLocation(
        Location({{"Protocol", Text("ArtNet")}, {"IP_addr", Text("10.1.1.1")}, {"Universe", Int(1)}}));
    ASSERT_NE(before, nullptr);
    // No socket has been given to the controller yet, and the location shows that as 0.
    EXPECT_EQ(before->txSocket, 0);
    // Nothing is sent in this test, so 42 need not be an open descriptor. The call has to do two
    // things: update the locations already in the list and keep the number for later ones.
    controller.useSendSocket(42);
    EXPECT_EQ(controller.txSocket, 42);
    EXPECT_EQ(before->txSocket, 42);
    // The universe must differ from the first one. With the same protocol, address and universe
    // the controller would hand back the earlier location, and nothing would be learnt about a new
    // one.
    NetworkLocation* after = controller.getOrCreateNetLocation(
        Location({{"Protocol", Text("ArtNet")}, {"IP_addr", Text("10.1.1.1")}, {"Universe", Int(2)}}));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->txSocket, 42);
}

// Makes one location of each kind in one controller and checks what a fixture writes into: 512
// slots inside the datagram for Art-Net, a separate 64 bytes for the show controller, and no
// buffer but command bytes for serial.
TEST(NetworkLocationTest, EachKindHasItsBufferAndChangeFlag) {
    NetworkController controller(nullptr);
    // Setting the field directly is enough here because no location exists yet; each takes the
    // number when it is made.
    controller.txSocket = 42;
    // The formatter turns the header and footer texts into bytes and is shared by the whole
    // program. This one copies the characters unchanged, so "AB" must come back as the bytes 'A',
    // 'B'. It is installed before the serial location is made from its dictionary.
    InstallNetSerialCommandFormatter([](const platform::PlString& text) {
        return std::vector<std::uint8_t>(text.str().begin(), text.str().end());
    });

    NetworkLocation* artnet = controller.getOrCreateNetLocation(
        Location({{"Protocol", Text("ArtNet")}, {"IP_addr", Text("10.1.1.1")}, {"Universe", Int(1)}}));
    NetworkLocation* show = controller.getOrCreateNetLocation(Location({{"Protocol", Text("ShowControl")},
                                                                        {"IP_addr", Text("0.0.0.0")},
                                                                        {"Universe", Text("255")},
                                                                        {"DmxAddressOneBased", Text("1")}}));
    NetworkLocation* serial =
        controller.getOrCreateNetLocation(Location({{"Protocol", Text("SerialOverEthernet UDP")},
                                                    {"IP_addr", Text("10.1.1.2")},
                                                    {"IP_port", Int(9000)},
                                                    {"ProtocolHeader", Text("AB")},
                                                    {"ProtocolDisconnect", Bool(true)}}));
    ASSERT_NE(artnet, nullptr);
    ASSERT_NE(show, nullptr);
    ASSERT_NE(serial, nullptr);

    auto* dmx = dynamic_cast<DmxLocation*>(artnet);
    ASSERT_NE(dmx, nullptr);
    // The buffer is not a copy: it points into the packet just after the 18-byte Art-Net header,
    // so a slot written there is already in the datagram.
    EXPECT_EQ(artnet->buffer(), dmx->packet + 18);
    EXPECT_EQ(artnet->bufferSize, 512);
    // A new DMX location starts out marked as changed, whereas the show controller's location
    // below starts at 0.
    EXPECT_EQ(artnet->changed, 1);
    EXPECT_EQ(artnet->txSocket, 42);

    ASSERT_NE(dynamic_cast<ShowControlLocation*>(show), nullptr);
    EXPECT_EQ(show->info.ip_address, 0x7F000001u);
    EXPECT_EQ(show->info.universe, 255);
    EXPECT_EQ(show->bufferSize, 64);
    EXPECT_EQ(show->changed, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(show->buffer(), show->buffer() + 64),
              std::vector<std::uint8_t>(64, 0));

    // A serial location has no slots, so code that handles locations of any kind must expect a
    // null buffer with size 0.
    EXPECT_EQ(serial->buffer(), nullptr);
    EXPECT_EQ(serial->bufferSize, 0);
    ASSERT_NE(serial->protocolHeader(), nullptr);
    EXPECT_EQ(*serial->protocolHeader(), (std::vector<std::uint8_t>{'A', 'B'}));
    // A text missing from the dictionary gives a null pointer, not an empty vector.
    EXPECT_EQ(serial->protocolFooter(), nullptr);
    EXPECT_TRUE(serial->protocolDisconnect());

    // A later dictionary for the same device replaces the command bytes.
    controller.getOrCreateNetLocation(Location({{"Protocol", Text("SerialOverEthernet UDP")},
                                                {"IP_addr", Text("10.1.1.2")},
                                                {"IP_port", Int(9000)},
                                                {"ProtocolFooter", Text("\r")}}));
    // The second dictionary has the same protocol, address and port, so it updates the same object
    // and the serial pointer stays good. Keys it leaves out are cleared, not kept: the header
    // becomes null and the disconnect flag false.
    EXPECT_EQ(serial->protocolHeader(), nullptr);
    ASSERT_NE(serial->protocolFooter(), nullptr);
    EXPECT_EQ(*serial->protocolFooter(), (std::vector<std::uint8_t>{'\r'}));
    EXPECT_FALSE(serial->protocolDisconnect());

    // The first fixture on a 512-slot location makes its port over the buffer.
    vlum::dmxPort* port = artnet->makeDmxPort();
    ASSERT_NE(port, nullptr);
    // A second call returns the same port, so the fixtures of a universe share one. The 64-byte
    // show controller location gives none, and callers must allow for null.
    EXPECT_EQ(artnet->makeDmxPort(), port);
    EXPECT_EQ(show->makeDmxPort(), nullptr);
    // Cleared first, so that the 1 expected below can only come from WriteSlot. The slot index
    // counts from zero: slot 9 is buffer()[9], which is byte 27 of the packet.
    artnet->changed = 0;
    port->WriteSlot(9, 77);
    EXPECT_EQ(artnet->buffer()[9], 77);
    EXPECT_EQ(artnet->changed, 1);
    // Takes the formatter out again, so that later tests in the same program do not run with this
    // one.
    InstallNetSerialCommandFormatter(nullptr);
}

// The key is made of protocol, address and universe. The fixture's DMX address is not part of it,
// since fixtures at addresses 1 and 200 write to the same 512 slots.
TEST(NetworkLocationTest, FixturesShareALocationByKeyOnly) {
    NetworkController controller(nullptr);
    auto make = [&](const char* protocol, const char* ip, int universe, int address) {
        return controller.getOrCreateNetLocation(Location({{"Protocol", Text(protocol)},
                                                           {"IP_addr", Text(ip)},
                                                           {"Universe", Int(universe)},
                                                           {"DmxAddressOneBased", Int(address)}}));
    };
    NetworkLocation* a = make("ArtNet", "10.0.0.1", 1, 1);
    EXPECT_EQ(make("ArtNet", "10.0.0.1", 1, 200), a);
    EXPECT_NE(make("ArtNet", "10.0.0.1", 2, 1), a);
    EXPECT_NE(make("ArtNet", "10.0.0.2", 1, 1), a);
    EXPECT_NE(make("sACN", "10.0.0.1", 1, 1), a);
    int count = 0;
    // Five dictionaries were given, but the second matched the first, so the list holds four
    // locations.
    for (NetworkLocation* l = controller.firstLocation(); l; l = l->next) ++count;
    EXPECT_EQ(count, 4);
}

TEST(NetDmxPacketTest, ArtDmxIsByteForByte) {
    NetworkController controller(nullptr);
    NetworkLocation* location = controller.getOrCreateNetLocation(Location({{"Protocol", Text("ArtNet")},
                                                                            {"IP_addr", Text("10.0.0.7")},
                                                                            {"Universe", Int(3)},
                                                                            {"UniverseOffsetV4", Int(2)}}));
    auto* dmx = static_cast<DmxLocation*>(location);
    // The first slot, one in the middle and the last: a buffer shifted by one byte or cut short
    // would show.
    location->buffer()[0] = 0x11;
    location->buffer()[255] = 0x80;
    location->buffer()[511] = 0x22;

    // The zero-terminated name, the opcode 0x5000 low byte first, protocol version 14 high byte
    // first, then sequence 1 and physical port 1. The universe 3 + 2 = 5 follows low byte first,
    // and the length 0x0200 = 512 high byte first. The two byte orders are part of Art-Net and
    // must not be made alike.
    const std::uint8_t head[18] = {'A',  'r', 't', '-', 'N', 'e', 't', 0,    0x00,
                                   0x50, 0,   14,  1,   1,   5,   0,   0x02, 0x00};
    std::vector<std::uint8_t> expected(head, head + 18);
    // 18 header bytes and 512 slots make 530; the resize also expects zero in each slot not
    // written above.
    expected.resize(530, 0);
    expected[18] = 0x11;
    expected[18 + 255] = 0x80;
    expected[18 + 511] = 0x22;
    EXPECT_EQ(dmx->packetLength(), 530u);
    // Each call to nextDatagram moves the sequence number on, so it is called once: a second
    // datagram would differ in byte 12.
    EXPECT_EQ(Bytes(dmx->nextDatagram(), 530), expected);

}

// The universe goes out as its 15-bit Port-Address: SubUni (Sub-Net and
// Universe) in byte 14, Net in byte 15; two universes never share one.
TEST(NetDmxPacketTest, TheUniverseIsItsPortAddress) {
    NetworkController controller(nullptr);
    // For example, 300 is 0x012C. The low byte 0x2C goes to byte 14 and reads as Sub-Net 2,
    // Universe 12 (2 * 16 + 12 = 44); the high byte 1 goes to byte 15 as the Net. The pairs 15/16
    // and 255/256 sit on either side of a carry, and 32767 is the largest value 15 bits hold.
    struct Case {
        int universe;
        std::uint8_t subUni, net;
        const char* shown; // as Art-Net equipment names it
    } cases[] = {
        {0, 0x00, 0x00, ""},
        {1, 0x01, 0x00, ""},
        {15, 0x0F, 0x00, ""},
        {16, 0x10, 0x00, "Net 0, Sub-Net 1, Universe 0"},
        {255, 0xFF, 0x00, "Net 0, Sub-Net 15, Universe 15"},
        {256, 0x00, 0x01, "Net 1, Sub-Net 0, Universe 0"},
        {257, 0x01, 0x01, "Net 1, Sub-Net 0, Universe 1"},
        {300, 0x2C, 0x01, "Net 1, Sub-Net 2, Universe 12"},
        {32767, 0xFF, 0x7F, "Net 127, Sub-Net 15, Universe 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.universe);
        auto* location = static_cast<DmxLocation*>(
            controller.getOrCreateNetLocation(Location({{"Protocol", Text("ArtNet")}, {"Universe", Int(c.universe)}})));
        ASSERT_NE(location, nullptr);
        EXPECT_TRUE(location->addressable());
        const std::uint8_t* packet = location->nextDatagram();
        EXPECT_EQ(packet[14], c.subUni);
        EXPECT_EQ(packet[15], c.net);
        EXPECT_EQ(netdmx::ArtNetPortAddressText(c.universe), c.shown);
    }
}

// A universe past the Port-Address would reach another universe when cut to
// it: such a location is refused with a log line and sends nothing at all.
TEST(NetDmxPacketTest, AUniverseArtNetCannotAddressIsNeverSent) {
    const int tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(tx, 0);
    NetworkController controller(nullptr);
    controller.txSocket = tx;
    // Cut to 15 bits these would become 0, 1 and 32767, all of them universes that other equipment
    // may be using.
    for (int universe : {32768, 65537, -1}) {
        SCOPED_TRACE(universe);
        UdpReceiver receiver;
        ASSERT_TRUE(receiver.ok());
        DmxLocation* location = nullptr;
        const std::vector<std::string> lines = CapturedLogLines([&] {
            location = static_cast<DmxLocation*>(controller.getOrCreateNetLocation(Location(
                {{"Protocol", Text("ArtNet")}, {"IP_addr", Text("127.0.0.1")}, {"Universe", Int(universe)}})));
        });
        ASSERT_NE(location, nullptr);
        // Unlike an unknown protocol, this still gives a location, so fixtures have a buffer to
        // write into; only the sending is refused.
        EXPECT_FALSE(location->addressable());
        EXPECT_EQ(CountContaining(lines, "Art-Net universe " + std::to_string(universe) +
                                             " is outside 0 to 32767: nothing is sent to 127.0.0.1"),
                  1)
            << testing::PrintToString(lines);
        // Points the location at the test's own receiver, so that a datagram sent in spite of the
        // refusal would arrive there. The slot and the counter are then changed to give the output
        // pass something new to send.
        location->info.port = receiver.port();
        location->buffer()[0] = 9;
        ++location->outputIncrement;
        // Ten passes, from 1.0 to 5.5 in steps of 0.5, so that a repeat of unchanged data would be
        // noticed as well as the first send.
        for (double now = 1.0; now < 6.0; now += 0.5) controller.sendData(tx, now);
        EXPECT_FALSE(receiver.Receive(100).has_value());
        // The refusal must also stay visible in the summary, not only in the one log line written
        // when the location was made.
        const std::vector<std::string> summary = controller.outputSummary();
        EXPECT_NE(std::find(summary.begin(), summary.end(),
                            "DMX: Art-Net universe " + std::to_string(universe) +
                                " to 127.0.0.1 is not sent: Art-Net universes run from 0 to 32767"),
                  summary.end())
            << testing::PrintToString(summary);
    }
    close(tx);
}

TEST(NetDmxPacketTest, E131HeaderIsByteForByte) {
    const std::uint8_t cid[16] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18,
                                  0x29, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F, 0x90};
    std::uint8_t packet[638];
    // A fill that is not zero shows up any header byte the writer forgets to set, zeros included.
    // It also lets the last check prove that the writer stops at byte 126.
    std::memset(packet, 0xEE, sizeof packet);
    netdmx::WriteE131Header(packet, 0x1234, cid, "Stage PC");

    // Each flags-and-length pair holds 7 in its top four bits and, below, the count of bytes from
    // itself to the end of the 638-byte packet. The root pair at byte 16 is 0x26E = 622, the
    // framing pair at byte 38 is 0x258 = 600 and the DMP pair at byte 115 is 0x20B = 523. A
    // changed packet size changes all three.
    std::vector<std::uint8_t> expected = {
        0x00, 0x10, 0x00, 0x00,                                            // preamble, post-amble
        'A',  'S',  'C',  '-',  'E', '1', '.', '1', '7', 0x00, 0x00, 0x00, // packet identifier
        0x72, 0x6E,                                                        // root flags and length
        0x00, 0x00, 0x00, 0x04,                                            // root vector
    };
    expected.insert(expected.end(), cid, cid + 16);
    const std::vector<std::uint8_t> framing = {0x72, 0x58, 0x00, 0x00, 0x00, 0x02};
    expected.insert(expected.end(), framing.begin(), framing.end());
    // The source name has a fixed 64-byte field, filled up with zeros after the text.
    std::vector<std::uint8_t> name(64, 0);
    std::memcpy(name.data(), "Stage PC", 8);
    expected.insert(expected.end(), name.begin(), name.end());
    // The property count is 513 because the start code is counted with the 512 slots. The universe
    // is written high byte first, at bytes 113 and 114.
    const std::vector<std::uint8_t> tail = {
        100,        // priority
        0x00, 0x00, // synchronisation address
        0x00,       // sequence
        0x00,       // options
        0x12, 0x34, // universe
        0x72, 0x0B, // DMP flags and length
        0x02, 0xA1, // vector, address and data type
        0x00, 0x00, // first property address
        0x00, 0x01, // address increment
        0x02, 0x01, // property value count 513
        0x00,       // start code
    };
    expected.insert(expected.end(), tail.begin(), tail.end());
    // Checks the table itself: 38 bytes of root layer, 6 of framing, 64 of name and 18 of tail
    // make 126. A miscounted table would otherwise look like a wrong packet.
    ASSERT_EQ(expected.size(), 126u);
    EXPECT_EQ(Bytes(packet, 126), expected);
    EXPECT_EQ(packet[126], 0xEE) << "the slots are the location's, not the header's";
}

TEST(NetDmxPacketTest, SourceNameIsCutTo63BytesOnACharacterBoundary) {
    const std::uint8_t cid[16] = {};
    std::uint8_t packet[638] = {};
    // The name field runs from byte 44 to 107 and its last byte must stay zero, which leaves 63
    // for text. Reading it back as a C string also checks that it ends there.
    const std::string ascii(80, 'x');
    netdmx::WriteE131Header(packet, 1, cid, ascii);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(packet + 44)), std::string(63, 'x'));
    EXPECT_EQ(packet[44 + 63], 0);

    // 62 ASCII bytes and then a two-byte character that would reach byte 64.
    std::string wide(62, 'y');
    // The two-byte character would take the 63rd and 64th places. Cutting at 63 would leave a lone
    // 0xC3, which is not valid UTF-8, so the whole character goes and 62 bytes remain. The packet
    // still holds the name of 63 letters from above, so the writer must also clear what the longer
    // name left behind.
    wide += "\xC3\xA9tail";
    netdmx::WriteE131Header(packet, 1, cid, wide);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(packet + 44)), std::string(62, 'y'));
}

TEST(NetDmxPacketTest, SACNLocationCarriesTheStoredIdentityAndItsUniverse) {
    // The identity is held in memory once taken. It has to be forgotten, and the wanted one
    // stored, before the first sACN location is made, or the packets would carry the identity of
    // an earlier test.
    NetworkController::ForgetSACNIdentity();
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    defaults->setObject(platform::PlString("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), "process_uuid");

    NetworkController controller(nullptr);
    auto* one = static_cast<DmxLocation*>(
        controller.getOrCreateNetLocation(Location({{"Protocol", Text("sACN")}, {"Universe", Int(1)}})));
    auto* big = static_cast<DmxLocation*>(
        controller.getOrCreateNetLocation(Location({{"Protocol", Text("sACN")}, {"Universe", Int(256)}})));
    // The UUID's hexadecimal digits in the order they are written, with no group swapped.
    const std::uint8_t cid[16] = {0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78,
                                  0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};
    EXPECT_EQ(Bytes(one->packet + 22, 16), Bytes(cid, 16));
    EXPECT_EQ(Bytes(big->packet + 22, 16), Bytes(cid, 16));

    // The header writer has its own byte test, so it may build the expectation here. Comparing all
    // 638 bytes also checks that the slots and the sequence number start at zero.
    std::uint8_t expected[638] = {};
    netdmx::WriteE131Header(expected, 1, cid, NetworkController::sComputerName());
    EXPECT_EQ(Bytes(one->packet, 638), Bytes(expected, 638));
    EXPECT_FALSE(NetworkController::sComputerName().empty());
    EXPECT_EQ(one->buffer(), one->packet + 126);
    EXPECT_EQ(one->packetLength(), 638u);

    ASSERT_TRUE(one->sender);
    EXPECT_EQ(one->sender->universe(), 1);
    EXPECT_EQ(one->sender->mcAddr(), IPv4("239.255.0.1"));
    // The last two octets of the group are the universe's high and low byte: 1 gives 0.1 and 256
    // gives 1.0. The packet has the same high-then-low order, the reverse of Art-Net.
    EXPECT_EQ(big->sender->mcAddr(), IPv4("239.255.1.0"));
    EXPECT_EQ(big->packet[113], 0x01);
    EXPECT_EQ(big->packet[114], 0x00);
    EXPECT_FALSE(one->sender->isValid());
}

TEST(NetDmxPacketTest, AMissingOrDamagedIdentityIsMadeAndKept) {
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    // The null stands for a missing entry. The cast is needed because nullptr and a string literal
    // alone give the braced list no common type.
    for (const char* stored : {static_cast<const char*>(nullptr), "not a uuid"}) {
        SCOPED_TRACE(stored ? stored : "none");
        NetworkController::ForgetSACNIdentity();
        if (stored)
            defaults->setObject(platform::PlString(stored), "process_uuid");
        else
            defaults->removeObjectForKey("process_uuid");
        NetworkController::TakeSACNIdentity();
        const std::string made = defaults->stringForKey("process_uuid").str();
        // 32 hexadecimal digits and 4 hyphens. The damaged text is shorter, so it must have been
        // replaced in the stored settings and not merely ignored.
        ASSERT_EQ(made.size(), 36u);
        const std::vector<std::uint8_t> first = Bytes(gProcessUUID, 16);
        EXPECT_NE(first, std::vector<std::uint8_t>(16, 0));

        // The same run keeps it; the next run reads the stored one.
        NetworkController::TakeSACNIdentity();
        EXPECT_EQ(Bytes(gProcessUUID, 16), first);
        // Stands in for a restart: the copy in memory goes while the stored text stays. The same
        // 16 bytes can then only have been read back from that text.
        NetworkController::ForgetSACNIdentity();
        NetworkController::TakeSACNIdentity();
        EXPECT_EQ(Bytes(gProcessUUID, 16), first);
        EXPECT_EQ(defaults->stringForKey("process_uuid").str(), made);
    }
}

TEST(NetDmxPacketTest, SequenceNumbersRunPerLocationAcrossTheFrozenCopy) {
    NetworkController controller(nullptr);
    auto* artnet = static_cast<DmxLocation*>(
        controller.getOrCreateNetLocation(Location({{"Protocol", Text("ArtNet")}, {"Universe", Int(1)}})));
    auto* sacn = static_cast<DmxLocation*>(
        controller.getOrCreateNetLocation(Location({{"Protocol", Text("sACN")}, {"Universe", Int(1)}})));
    std::vector<int> artSeq, sacnSeq;
    // 258 datagrams take both counters past their wrap, and the blind stretch from 100 to 109 lies
    // well before it. Neither going blind nor coming back may restart, repeat or skip a number,
    // because receivers use it to drop datagrams that arrive out of order.
    for (int n = 0; n < 258; ++n) {
        // Blind for a stretch in the middle: the count goes on in the copy.
        const bool blind = n >= 100 && n < 110;
        artnet->setBlind(blind);
        sacn->setBlind(blind);
        artSeq.push_back(artnet->nextDatagram()[12]);
        sacnSeq.push_back(sacn->nextDatagram()[111]);
    }
    for (int n = 0; n < 258; ++n) {
        // Art-Net counts from 1 to 255 and back to 1: n = 254 gives 255 and n = 255 gives 1. Zero
        // is left out because there it means that the sequence is not used. The sACN count does
        // include it, so n = 256 gives 0 again.
        EXPECT_EQ(artSeq[n], n % 255 + 1) << n;
        EXPECT_EQ(sacnSeq[n], n % 256) << n;
    }
}

TEST(NetDmxPacketTest, HubMessagesAreByteForByte) {
    // Exactly twelve bytes: eight letters without a terminating zero, then the two numbers, seen
    // in bytes 9 and 11. The flag chooses between "req" and "prf". The array is used again for
    // each message, so the second call must overwrite the earlier 1 in byte 9 with 0.
    std::uint8_t message[12];
    netdmx::WriteHubMessage(message, false, 1, 7);
    EXPECT_EQ(Bytes(message, 12),
              (std::vector<std::uint8_t>{'U', 'n', 'i', 'v', '_', 'r', 'e', 'q', 0, 1, 0, 7}));
    netdmx::WriteHubMessage(message, true, 0, 200);
    EXPECT_EQ(Bytes(message, 12),
              (std::vector<std::uint8_t>{'U', 'n', 'i', 'v', '_', 'p', 'r', 'f', 0, 0, 0, 200}));
    netdmx::WriteHubMessage(message, true, 1, 3);
    EXPECT_EQ(message[9], 1);
}

TEST(NetDmxPacketTest, SACNGroupsFollowTheUniverse) {
    struct Case {
        int universe;
        const char* group;
    };
    // 63999 is 0xF9FF, which gives 249.255. Only the low 16 bits count, so 65536 + 2 lands on the
    // group of universe 2.
    for (const Case& c : {Case{1, "239.255.0.1"}, Case{256, "239.255.1.0"}, Case{63999, "239.255.249.255"},
                          Case{65536 + 2, "239.255.0.2"}})
        EXPECT_EQ(netdmx::SACNMulticastGroup(c.universe), IPv4(c.group)) << c.universe;
}

TEST(NetworkLocationTest, FixturesReachTheLocationThroughTheirInterface) {
    NetworkController controller(nullptr);
    // Fixtures know only the interfaces, so the calls below go through them, while the concrete
    // location is used to check the effect on the same object.
    NetworkControllerInterface& forFixtures = controller;
    NetworkLocationInterface* location =
        forFixtures.getOrCreateNetLocation(Location({{"Protocol", Text("sACN")},
                                                     {"IP_addr", Text("10.2.3.4")},
                                                     {"Universe", Int(9)},
                                                     {"DisableArtnet", Bool(true)}}));
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location, controller.firstLocation());
    EXPECT_EQ(location->protocol(), kHelmarProtocolSACN);
    EXPECT_EQ(location->ipAddress(), IPv4("10.2.3.4"));
    EXPECT_EQ(location->universe(), 9);
    // The DisableArtnet key turns off an sACN location too, despite its name.
    EXPECT_TRUE(location->isDisabled());
    EXPECT_EQ(location->bufferLength(), 512);
    EXPECT_EQ(location->buffer(), static_cast<DmxLocation*>(controller.firstLocation())->packet + 126);
    // No pass-through was asked for in the dictionary, so both of its buffers are null and must be
    // tested before use.
    EXPECT_EQ(location->passthroughUnivBuffer(), nullptr);
    EXPECT_EQ(location->passthroughMergedBuffer(), nullptr);

    NetworkLocation& own = *controller.firstLocation();
    const std::uint32_t before = own.outputIncrement;
    location->incrementChangeCounter();
    EXPECT_EQ(own.outputIncrement, before + 1);
    // The flag is the location's own field and not a copy, so a port built over it marks this
    // location as changed when a slot is written.
    EXPECT_EQ(location->forceSendFlag(), &own.changed);

    // A port the fixture made belongs to the location from then on.
    auto* port = new vlum::dmxPort(location->buffer(), location->forceSendFlag());
    location->setDmxPort(port);
    location->setDmxPort(port);
    EXPECT_EQ(location->dmxPort(), port);
    EXPECT_EQ(own.makeDmxPort(), port);
}
