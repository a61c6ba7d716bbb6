// The network DMX controller's output: the send rule on a clock the test
// drives, "DisableArtnet", blind mode, the local copy of Art-Net sent to an
// address of this computer, sACN through its senders, the location list's
// deletion, and switching pass-through off.

#include "app/NetDmxTestSupport.h"

#include "app/netdmx/DmxLocation.h"
#include "app/netdmx/NetworkController.h"
#include "app/netdmx/SACNsender.h"
#include "platform/runloop/Clock.h"
#include "runtime/PexaEths.h"

#include "foundation/CapturedLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace netdmxtest;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// A controller with its transmit socket, and an Art-Net location at
// 127.0.0.1 whose datagrams reach a receiver of the test.
class SendFixture : public ::testing::Test {
protected:
    void SetUp() override {
        OpenTransmitSocket();
        controller = std::make_unique<NetworkController>(nullptr);
        controller->txSocket = tx;
    }
    // Sockets belong to the namespace they were made in: a test that moved
    // into its own makes the transmit socket again.
    void OpenTransmitSocket() {
        if (tx >= 0) close(tx);
        tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(tx, 0);
        if (controller) controller->txSocket = tx;
    }
    void TearDown() override {
        controller.reset();
        close(tx);
    }

    DmxLocation* ArtNetTo(UdpReceiver& receiver, int universe, bool disabled = false) {
        auto* location = static_cast<DmxLocation*>(
            controller->getOrCreateNetLocation(Location({{"Protocol", Text("ArtNet")},
                                                         {"IP_addr", Text("127.0.0.1")},
                                                         {"Universe", Int(universe)},
                                                         {"DisableArtnet", Bool(disabled)}})));
        // The test's receiver stands in for port 6454.
        location->info.port = receiver.port();
        return location;
    }

    // Collects `count` datagrams, then makes sure no more arrive.
    static std::vector<std::vector<std::uint8_t>> Collect(UdpReceiver& receiver, size_t count) {
        std::vector<std::vector<std::uint8_t>> got;
        while (got.size() < count) {
            auto d = receiver.Receive(2000);
            if (!d) break;
            got.push_back(*d);
        }
        if (receiver.Receive(50)) got.emplace_back();
        return got;
    }

    int tx = -1;
    std::unique_ptr<NetworkController> controller;
};

} // namespace

TEST_F(SendFixture, AChangeGoesOutAtOnceThenThreeRepeatsThenKeepAlives) {
    struct Step {
        double at;   // seconds after the start
        bool change; // a fixture wrote into the buffer before the pass
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> sentAt; // indexes of the steps that send
    };
    auto frames = [](int n, std::vector<int> changes = {}) {
        std::vector<Step> s;
        for (int i = 0; i < n; ++i)
            s.push_back({i * kFrame, std::find(changes.begin(), changes.end(), i) != changes.end()});
        return s;
    };
    std::vector<Step> keepAlive = frames(5, {0});
    for (double t : {1.9, 2.04, 2.06, 3.0, 4.05, 4.07}) keepAlive.push_back({t, false});
    const std::vector<Case> cases = {
        {"one change at 60 frames a second", frames(10, {0}), {0, 1, 2, 3}},
        {"a change while repeating starts the count again", frames(10, {0, 2}), {0, 1, 2, 3, 4, 5}},
        {"passes closer than 15 ms do not repeat",
         {{0, true},
          {0.010, false},
          {0.014, false},
          {0.016, false},
          {0.030, false},
          {0.032, false},
          {0.048, false},
          {0.060, false}},
         {0, 3, 5, 6}},
        // The last repeat is at 0.05 s; then every 2 s after the previous send.
        {"keep-alive every 2 s", keepAlive, {0, 1, 2, 3, 7, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UdpReceiver receiver;
        ASSERT_TRUE(receiver.ok());
        DmxLocation* location = ArtNetTo(receiver, 1);
        location->changed = 0;
        const double start = 1000.0 * (1 + (&c - cases.data()));
        std::vector<int> sent;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const double now = start + c.steps[i].at;
            if (c.steps[i].change) {
                location->buffer()[0] = static_cast<std::uint8_t>(i + 1);
                ++location->outputIncrement;
            }
            controller->sendData(tx, now);
            if (location->lastSendTime == now) sent.push_back(static_cast<int>(i));
        }
        EXPECT_EQ(sent, c.sentAt);
        const auto datagrams = Collect(receiver, c.sentAt.size());
        ASSERT_EQ(datagrams.size(), c.sentAt.size());
        for (size_t n = 0; n < datagrams.size(); ++n) {
            ASSERT_EQ(datagrams[n].size(), 530u);
            EXPECT_EQ(datagrams[n][12], n + 1) << "sequence";
        }
        controller->MarkForDeletion();
        controller->DeleteMarked();
    }
}

TEST_F(SendFixture, TheChangedFlagAndTheMergeCountAsChanges) {
    UdpReceiver receiver;
    DmxLocation* location = ArtNetTo(receiver, 2);
    double now = 50.0;
    for (int i = 0; i < 5; ++i) controller->sendData(tx, now += kFrame);
    ASSERT_EQ(location->repeatCount, 3);
    location->buffer()[3] = 1;
    location->changed = 1;
    controller->sendData(tx, now += kFrame);
    EXPECT_EQ(location->repeatCount, 0);
    EXPECT_EQ(location->changed, 0);
    EXPECT_EQ(location->lastSendTime, now);
}

TEST_F(SendFixture, DisableArtnetSendsNothing) {
    UdpReceiver receiver;
    DmxLocation* location = ArtNetTo(receiver, 3, true);
    double now = 10.0;
    for (int i = 0; i < 300; ++i) {
        if (i % 50 == 0) ++location->outputIncrement;
        controller->sendData(tx, now += kFrame);
    }
    controller->sendData(tx, now += 5.0);
    EXPECT_EQ(location->lastSendTime, 0);
    EXPECT_EQ(location->sentIncrement, location->outputIncrement);
    EXPECT_FALSE(receiver.Receive(100).has_value());
}

TEST_F(SendFixture, BlindModeFreezesThePacketUntilSwitchedOff) {
    UdpReceiver receiver;
    DmxLocation* location = ArtNetTo(receiver, 4);
    auto slot1 = [&] {
        auto d = receiver.Receive();
        return d && d->size() == 530 ? (*d)[18] : -1;
    };
    double now = 100.0;
    location->buffer()[0] = 10;
    controller->sendData(tx, now);
    EXPECT_EQ(slot1(), 10);
    for (int i = 0; i < 3; ++i) controller->sendData(tx, now += kFrame);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(slot1(), 10) << "repeats";

    controller->SetBlind(1);
    EXPECT_EQ(NetworkController::IsBlind(), 1);
    location->buffer()[0] = 20;
    ++location->outputIncrement;
    controller->sendData(tx, now += kFrame);
    EXPECT_FALSE(receiver.Receive(50).has_value()) << "a change while blind changes nothing on the wire";
    controller->sendData(tx, now += 2.1);
    EXPECT_EQ(slot1(), 10) << "the keep-alive carries the frozen packet";

    controller->SetBlind(0);
    EXPECT_EQ(NetworkController::IsBlind(), 0);
    controller->sendData(tx, now += kFrame);
    EXPECT_FALSE(receiver.Receive(50).has_value()) << "nothing due yet";
    controller->sendData(tx, now += 2.1);
    EXPECT_EQ(slot1(), 20) << "the next keep-alive carries the live values";

    // Blind again, thawed, then a change: the live values differ from the
    // frozen ones last sent and go out at once.
    controller->SetBlind(1);
    location->buffer()[0] = 30;
    ++location->outputIncrement;
    controller->sendData(tx, now += 2.1);
    EXPECT_EQ(slot1(), 20);
    controller->SetBlind(0);
    ++location->outputIncrement;
    controller->sendData(tx, now += kFrame);
    EXPECT_EQ(slot1(), 30) << "the next change";
}

// A fixture may report a change every frame without moving a slot (one the
// engine refused, one whose slots lie outside its frame): its universe
// keeps the send rule of an unchanged one.
TEST_F(SendFixture, AReportedChangeThatMovesNoSlotIsNoChange) {
    UdpReceiver receiver;
    ASSERT_TRUE(receiver.ok());
    DmxLocation* location = ArtNetTo(receiver, 6);
    const double start = 300.0;
    std::vector<int> sent;
    // Passes 17 ms apart: no send falls on a limit of the rule.
    for (int frame = 0; frame < 300; ++frame) {
        const double now = start + frame * 0.017;
        if (frame == 0 || frame == 200) location->buffer()[7] = static_cast<std::uint8_t>(frame + 1);
        // Both ways a fixture reports: its counter and its port's flag.
        ++location->outputIncrement;
        location->changed = 1;
        controller->sendData(tx, now);
        if (location->lastSendTime == now) sent.push_back(frame);
    }
    // Each write: at once and three repeats; between them one keep-alive
    // 2 s after the last repeat.
    EXPECT_EQ(sent, (std::vector<int>{0, 1, 2, 3, 121, 200, 201, 202, 203}));
    const auto datagrams = Collect(receiver, sent.size());
    ASSERT_EQ(datagrams.size(), sent.size());
    for (std::size_t n = 0; n < datagrams.size(); ++n) EXPECT_EQ(datagrams[n][18 + 7], n < 5 ? 1 : 201) << n;
}

TEST_F(SendFixture, BlindModeLeavesOtherKindsAloneAndSaysSo) {
    controller->getOrCreateNetLocation(
        Location({{"Protocol", Text("ShowControl")}, {"Universe", Text("255")}}));
    const auto lines = CapturedLogLines([&] { controller->SetBlind(1); });
    EXPECT_EQ(CountContaining(lines, "Blind mode not implemented for non-artnet devices"), 1);
    controller->SetBlind(0);
}

TEST_F(SendFixture, DeleteMarkedStopsTheMarkedLocationsOnly) {
    auto make = [&](const char* protocol, const char* ip, int universe) {
        return controller->getOrCreateNetLocation(
            Location({{"Protocol", Text(protocol)}, {"IP_addr", Text(ip)}, {"Universe", Int(universe)}}));
    };
    make("ArtNet", "10.0.0.1", 1);
    make("sACN", "10.0.0.2", 256);
    controller->MarkForDeletion();
    NetworkLocation* kept = make("ArtNet", "10.0.0.3", 9);
    kept->markedForDeletion = false;
    const auto lines = CapturedLogLines([&] { controller->DeleteMarked(); });
    EXPECT_EQ(CountContaining(lines, "Stopping Artnet output to IP address 10.0.0.1 univ 1"), 1);
    EXPECT_EQ(CountContaining(lines, "Stopping sACN output to multicast address 239.255.1.0 univ 256"), 1);
    EXPECT_EQ(controller->firstLocation(), kept);
    EXPECT_EQ(kept->next, nullptr);
}

TEST_F(SendFixture, ArtNetToAnAddressOfThisComputerIsCopiedToLoopbackWhenItCannotArrive) {
    PX_NEED_PRIVATE_NETWORK();
    OpenTransmitSocket();
    ASSERT_TRUE(AddLocalInterface("pxd0", "10.55.0.1/24"));
    FakeNetSystem net;
    // Which interfaces the interface list believes plugged in.
    net.AddInterface("pxd0", "Ethernet (pxd0)", "10.55.0.1", "255.255.255.0", true);
    net.AddInterface("pxd1", "Ethernet (pxd1)", "10.55.1.1", "255.255.255.0", false);
    net.AddInterface("pxd2", "Ethernet (pxd2)", "10.55.0.9", "255.255.255.0", false);
    PexaEths::scanForInterfaces();

    struct Case {
        const char* address;
        int atAddress;  // datagrams arriving at the address itself
        int atLoopback; // copies to 127.0.0.1
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", 0, 1},
        {"10.55.0.1", 1, 0}, // an own address on an active interface
        {"10.55.1.1", 0, 1}, // unplugged, and the system cannot reach it: only the copy arrives
        {"10.55.0.2", 0, 0}, // not this computer's (and nobody here answers it)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const bool loopback = std::string(c.address) == "127.0.0.1";
        UdpReceiver atLoopback(0x7F000001, 6454);
        std::unique_ptr<UdpReceiver> atAddress;
        if (!loopback) atAddress = std::make_unique<UdpReceiver>(IPv4(c.address), 6454);
        ASSERT_TRUE(atLoopback.ok());
        NetworkLocation* location = controller->getOrCreateNetLocation(
            Location({{"Protocol", Text("ArtNet")}, {"IP_addr", Text(c.address)}, {"Universe", Int(1)}}));
        controller->sendData(tx, 10.0);
        EXPECT_EQ(Collect(atLoopback, c.atLoopback).size(), static_cast<size_t>(c.atLoopback));
        if (atAddress && atAddress->ok()) {
            EXPECT_EQ(Collect(*atAddress, c.atAddress).size(), static_cast<size_t>(c.atAddress));
        }
        location->markedForDeletion = true;
        controller->DeleteMarked();
    }

    // The address of an unplugged interface that the system still delivers
    // to: the datagram goes to it and to 127.0.0.1, with one sequence number.
    ASSERT_EQ(RunCommand({"ip", "addr", "add", "10.55.0.9/24", "dev", "pxd0"}), 0);
    UdpReceiver atLoopback(0x7F000001, 6454);
    UdpReceiver atAddress(IPv4("10.55.0.9"), 6454);
    ASSERT_TRUE(atAddress.ok());
    controller->getOrCreateNetLocation(
        Location({{"Protocol", Text("ArtNet")}, {"IP_addr", Text("10.55.0.9")}, {"Universe", Int(1)}}));
    controller->sendData(tx, 20.0);
    const auto direct = Collect(atAddress, 1);
    const auto copy = Collect(atLoopback, 1);
    ASSERT_EQ(direct.size(), 1u);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(direct[0], copy[0]);
    EXPECT_EQ(direct[0][12], 1);
}

// A location keeps what the interface list said of its address only until
// the list changes: unplugged, its interface no longer carries the datagram,
// and the next send copies it to 127.0.0.1; plugged in again, it stops.
TEST_F(SendFixture, TheLoopbackCopyFollowsTheInterfaceListFromOneSendToTheNext) {
    PX_NEED_PRIVATE_NETWORK();
    OpenTransmitSocket();
    ASSERT_TRUE(AddLocalInterface("pxd0", "10.55.0.1/24"));
    FakeNetSystem net;
    net.AddInterface("pxd0", "Ethernet (pxd0)", "10.55.0.1", "255.255.255.0", true);
    PexaEths::scanForInterfaces();
    UdpReceiver atLoopback(0x7F000001, 6454);
    UdpReceiver atAddress(IPv4("10.55.0.1"), 6454);
    ASSERT_TRUE(atLoopback.ok() && atAddress.ok());
    controller->getOrCreateNetLocation(
        Location({{"Protocol", Text("ArtNet")}, {"IP_addr", Text("10.55.0.1")}, {"Universe", Int(1)}}));
    const std::vector<platform::NetInterfaceAddress> plugged = net.addresses;
    struct Step {
        bool plugged;
        int atLoopback;
    };
    double now = 10.0;
    for (const Step step : {Step{true, 0}, Step{false, 1}, Step{true, 0}}) {
        SCOPED_TRACE(step.plugged ? "plugged in" : "unplugged");
        net.addresses = step.plugged ? plugged : std::vector<platform::NetInterfaceAddress>{};
        PexaEths::scanForInterfaces();
        // A repeat of the first change, so that each step sends one.
        controller->sendData(tx, now);
        now += 0.02;
        EXPECT_EQ(Collect(atAddress, 1).size(), 1u);
        EXPECT_EQ(Collect(atLoopback, step.atLoopback).size(), static_cast<size_t>(step.atLoopback));
    }
}

TEST_F(SendFixture, SACNGoesToTheUniversesGroupThroughItsSender) {
    PX_NEED_PRIVATE_NETWORK();
    OpenTransmitSocket();
    FakeHost host;
    UdpReceiver one(0x7F000001, 5568, IPv4("239.255.0.1"));
    UdpReceiver big(0x7F000001, 5568, IPv4("239.255.1.0"));
    ASSERT_TRUE(one.ok() && big.ok());
    auto* first = static_cast<DmxLocation*>(
        controller->getOrCreateNetLocation(Location({{"Protocol", Text("sACN")}, {"Universe", Int(1)}})));
    auto* second = static_cast<DmxLocation*>(
        controller->getOrCreateNetLocation(Location({{"Protocol", Text("sACN")}, {"Universe", Int(256)}})));
    first->buffer()[0] = 0xAB;
    second->buffer()[511] = 0xCD;

    controller->sendData(tx, 1.0);
    // No interface known for either universe: both senders use 127.0.0.1.
    EXPECT_EQ(host.asked, (std::vector<int>{256, 1}));
    ASSERT_TRUE(first->sender->isValid());
    EXPECT_EQ(first->sender->interfaceAddress(), 0x7F000001u);
    auto a = one.Receive();
    auto b = big.Receive();
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->size(), 638u);
    EXPECT_EQ((*a)[113] << 8 | (*a)[114], 1);
    EXPECT_EQ((*a)[111], 0) << "first sequence number";
    EXPECT_EQ((*a)[126], 0xAB);
    EXPECT_EQ((*b)[113] << 8 | (*b)[114], 256);
    EXPECT_EQ((*b)[126 + 511], 0xCD);
    EXPECT_TRUE(one.Drain().empty()) << "each group gets its own universe only";

    // A configured sender is not asked again until the interfaces change.
    controller->sendData(tx, 1.0 + kFrame);
    EXPECT_EQ(host.asked.size(), 2u);
    EXPECT_EQ((*one.Receive())[111], 1);
    PexaEths::scanForInterfaces();
    EXPECT_TRUE(first->sender->networkChanged());
    controller->sendData(tx, 1.0 + 2 * kFrame);
    EXPECT_EQ(host.asked.size(), 4u);
    EXPECT_TRUE(first->sender->isValid());
    EXPECT_EQ((*one.Receive())[111], 2);
}

TEST_F(SendFixture, ASenderThatCannotBeConfiguredRetriesEveryTenSeconds) {
    PX_NEED_PRIVATE_NETWORK();
    OpenTransmitSocket();
    FakeHost host;
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    // An address no interface of this namespace has: binding fails.
    host.sacnInterfaces = {IPv4("10.99.0.1")};
    auto* location = static_cast<DmxLocation*>(
        controller->getOrCreateNetLocation(Location({{"Protocol", Text("sACN")}, {"Universe", Int(7)}})));
    std::vector<std::string> lines = CapturedLogLines([&] { controller->sendData(tx, 1.0); });
    EXPECT_FALSE(location->sender->isValid());
    EXPECT_EQ(CountContaining(lines, "Retrying failed sACN ethernet bind, universe 7 interface 10.99.0.1."),
              1);
    EXPECT_EQ(CountContaining(lines, "Failed to configure sACN universe 7 interface 10.99.0.1"), 1);

    host.sacnInterfaces = {};
    lines = CapturedLogLines([&] {
        for (int i = 1; i < 10; ++i) {
            ++location->outputIncrement;
            controller->sendData(tx, 1.0 + i);
            clock.Advance(std::chrono::milliseconds(900));
        }
    });
    EXPECT_FALSE(location->sender->isValid()) << "no new attempt within 10 s";
    EXPECT_EQ(CountContaining(lines, "Failed to configure"), 0);
    clock.Advance(std::chrono::seconds(2));
    ++location->outputIncrement;
    controller->sendData(tx, 20.0);
    EXPECT_TRUE(location->sender->isValid()) << "10 s later it tries again, on 127.0.0.1";
}

TEST_F(SendFixture, SwitchingPassthroughOffPutsTheOutputBackOnThePacket) {
    FakeHost host;
    const auto withPassthrough = [](bool on) {
        return Location({{"Protocol", Text("ArtNet")},
                         {"IP_addr", Text("127.0.0.1")},
                         {"Universe", Int(5)},
                         {"enablePassthroughArtnet", Bool(on)},
                         {"passthroughArtnetUniv", Int(9)}});
    };
    NetworkLocation* location = controller->getOrCreateNetLocation(withPassthrough(true));
    UdpReceiver receiver;
    location->info.port = receiver.port();
    vlum::dmxPort* port = location->makeDmxPort();
    port->passthroughChannel(0, 1);
    port->WriteSlot(0, 11);
    port->WriteSlot(1, 22);

    // Input arrives: the output moves to the private block, the packet
    // carries the merge.
    const int force = controller->forceOutputIncrement();
    controller->HandleDatagram(ArtDmx(9, {99, 98}).data(), 530, Address(IPv4("10.9.9.9"), 6454), false, 5.0);
    EXPECT_EQ(controller->forceOutputIncrement(), force + 1);
    EXPECT_NE(location->buffer(), location->packetData());
    EXPECT_EQ(port->OutputFrame(), location->buffer());
    port->WriteSlot(1, 23);
    controller->sendData(tx, 1.0);
    auto d = receiver.Receive();
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)[18], 99) << "slot 1 passes the input through";
    EXPECT_EQ((*d)[19], 23) << "slot 2 is the fixtures'";

    // Off again: the fixtures' output (not the input) is on the packet, the
    // port writes the packet, and the two blocks are freed after the pass.
    NetLocInfo off = NetworkController::NetLocInfoWithDict(withPassthrough(false));
    off.port = receiver.port();
    controller->lookupAndUpdateUniverse(off);
    EXPECT_EQ(location->buffer(), location->packetData());
    EXPECT_EQ(location->passthrough->univBuffer(), nullptr);
    EXPECT_EQ(location->passthrough->mergedBuffer(), nullptr);
    EXPECT_EQ(location->buffer()[0], 11);
    EXPECT_EQ(location->buffer()[1], 23);
    EXPECT_EQ(port->OutputFrame(), location->buffer());
    EXPECT_EQ(controller->forceOutputIncrement(), force + 2);
    controller->sendData(tx, 1.0 + kFrame);
    port->WriteSlot(2, 33);
    controller->sendData(tx, 1.0 + 2 * kFrame);
    std::vector<std::uint8_t> last;
    while (auto more = receiver.Receive(200)) last = *more;
    ASSERT_EQ(last.size(), 530u);
    EXPECT_EQ(last[18], 11);
    EXPECT_EQ(last[20], 33);
}

TEST_F(SendFixture, SwitchingPassthroughOnOnlyRebuildsTheListeners) {
    NetworkLocation* location = controller->getOrCreateNetLocation(
        Location({{"Protocol", Text("sACN")}, {"Universe", Int(5)}, {"passthroughArtnetUniv", Int(9)}}));
    controller->reinitListeners = false;
    controller->getOrCreateNetLocation(Location({{"Protocol", Text("sACN")},
                                                 {"Universe", Int(5)},
                                                 {"enablePassthroughSACN", Bool(true)},
                                                 {"passthroughArtnetUniv", Int(9)}}));
    EXPECT_TRUE(controller->reinitListeners);
    EXPECT_TRUE(location->passthrough->enableSACN());
    EXPECT_TRUE(location->info.enablePassthroughSACN);
    EXPECT_EQ(location->passthrough->univBuffer(), nullptr) << "the buffers change with the first input";
    EXPECT_EQ(location->buffer(), location->packetData());
}

// The frames the runs take ahead of their writes are the ones the pass
// sends, in its order: a frame of another location would be taken from
// the processor that writes it.
TEST_F(SendFixture, TheFramesComeInThePassOrderAndAreWhatThePassSends) {
    UdpReceiver first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    DmxLocation* a = ArtNetTo(first, 3);
    DmxLocation* b = ArtNetTo(second, 4);
    std::vector<const void*> keys;
    std::vector<std::uint8_t*> frames;
    controller->sendOrder(keys);
    controller->sendFrames(frames);
    ASSERT_EQ(frames.size(), keys.size());
    ASSERT_EQ(keys.size(), 2u);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        ASSERT_NE(frames[k], nullptr);
        frames[k][0] = static_cast<std::uint8_t>(0x40 + k);
        frames[k][511] = static_cast<std::uint8_t>(0x50 + k);
    }
    ++a->outputIncrement;
    ++b->outputIncrement;
    controller->sendData(tx, 70.0);
    for (DmxLocation* location : {a, b}) {
        UdpReceiver& receiver = location == a ? first : second;
        const auto k = static_cast<std::size_t>(
            std::find(keys.begin(), keys.end(), static_cast<const NetworkLocationInterface*>(location)) - keys.begin());
        ASSERT_LT(k, keys.size());
        const auto datagram = receiver.Receive(2000);
        ASSERT_TRUE(datagram);
        ASSERT_EQ(datagram->size(), 530u);
        EXPECT_EQ((*datagram)[18], 0x40 + k) << "universe " << location->info.universe;
        EXPECT_EQ((*datagram)[529], 0x50 + k) << "universe " << location->info.universe;
    }
}
