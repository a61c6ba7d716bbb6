// The network DMX controller's input: which datagrams the receive path
// takes, the merge of pass-through input within a frame, staleness, the
// listeners and their multicast memberships, and the local Art-Net hub.

#include "app/NetDmxTestSupport.h"

#include "app/netdmx/DmxLocation.h"
#include "app/netdmx/NetworkController.h"
#include "app/netdmx/SACNsender.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "runtime/VPortListener.h"

#include "foundation/CapturedLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace netdmxtest;
using platform::PlDictionary;

namespace {

// Default sender of the datagrams that Feed passes in. The address is neither loopback nor a
// socket of this test, so the check for the controller's own datagrams does not get in the way of
// the other checks.
const sockaddr_in kOtherConsole = Address(IPv4("10.20.30.40"), 6454);

// `inputUniverse` goes under the key "passthroughArtnetUniv" for both protocols: a location that
// takes sACN input finds its input universe there too. `universe` is the output universe, a
// separate number.
PlDictionary ServerLocation(const char* protocol, int universe, bool artnetIn, bool sacnIn, int inputUniverse,
                            const char* ip = "127.0.0.1") {
    return Location({{"Protocol", Text(protocol)},
                     {"IP_addr", Text(ip)},
                     {"Universe", Int(universe)},
                     {"enablePassthroughArtnet", Bool(artnetIn)},
                     {"enablePassthroughSACN", Bool(sacnIn)},
                     {"passthroughArtnetUniv", Int(inputUniverse)}});
}

// The next ArtDmx datagram, past the hub's 12-byte messages.
std::optional<std::vector<std::uint8_t>> NextArtDmx(UdpReceiver& receiver, int timeoutMs = 2000) {
    // A full ArtDmx is 18 header bytes plus 512 slots, 530 in all. The timeout holds for a single
    // receive, so each skipped message starts it again; an empty result means that nothing arrived
    // for that long.
    for (;;) {
        auto d = receiver.Receive(timeoutMs);
        if (!d || d->size() == 530) return d;
    }
}

// Tests use the controller in one of two ways. Either they call Feed on the test's own thread,
// with no listener involved, or they call StartPlayThread and let real datagrams reach the
// listeners, in which case controller calls go through OnPlayThread.
class InputFixture : public ::testing::Test {
protected:
    // The installed lookup captures this fixture, so TearDown has to take it out again before the
    // fixture is destroyed.
    void SetUp() override {
        NetworkController::InstallLocalServerLookup([this] { return serverPid.load(); });
        controller = std::make_unique<NetworkController>(nullptr);
    }
    // The order matters: the play thread uses the controller and the socket, so it ends first, and
    // the socket is closed last. The trigger, the lookup and the pid are static and would
    // otherwise carry over into the next test.
    void TearDown() override {
        StopPlayThread();
        controller.reset();
        NetworkController::SetArtNetTrigger(false, false, 0, 0, 0);
        NetworkController::InstallLocalServerLookup(nullptr);
        NetworkController::sLocalPexaPid = 0;
        if (tx >= 0) close(tx);
    }

    // Hands the bytes straight to the receive path. `isACN` says which listener they would have
    // come from, and `now` becomes the receive time of the input if the datagram is taken.
    void Feed(const std::vector<std::uint8_t>& datagram, bool isACN, double now = 1.0,
              const sockaddr_in& from = kOtherConsole) {
        controller->HandleDatagram(datagram.data(), datagram.size(), from, isACN, now);
    }

    // A thread standing in for the play thread: it sets the listeners up on
    // its own run loop and sleeps in it; a handled datagram makes it send at
    // once, as the play thread does when its sleep is cut short.
    void StartPlayThread() {
        tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        controller->txSocket = tx;
        playThread = std::thread([this] {
            // Must run on this thread, as the listeners attach to the run loop of the thread that
            // sets them up. `ready` follows it, so once StartPlayThread returns a test can look at
            // the listener pointers.
            controller->InitArtnetOrSACNListener();
            ready = true;
            platform::RunLoop loop = platform::RunLoop::Current();
            while (!stop) {
                std::function<void()> job;
                {
                    // The lock covers only the swap. The job runs after it is released, and the
                    // swap leaves `pendingJob` empty, so a job runs once.
                    std::lock_guard<std::mutex> hold(jobLock);
                    job.swap(pendingJob);
                }
                if (job) {
                    job();
                    jobDone = true;
                }
                // The 5 ms limit bounds how long a new job or `stop` goes unnoticed; a datagram
                // ends the sleep earlier.
                if (loop.RunFor(std::chrono::milliseconds(5), true) ==
                    platform::RunLoopRunResult::kHandledSource) {
                    // Counted before the send. A test that sees the count rise and then calls
                    // OnPlayThread still finds the send finished, because jobs run only at the top
                    // of the next turn.
                    ++handled;
                    controller->sendData(tx, platform::UpTime() / 1e9);
                }
            }
        });
        while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Runs `job` on the play thread and waits for it.
    void OnPlayThread(std::function<void()> job) {
        // Cleared before the job is handed over: cleared afterwards, it could wipe out the
        // completion of a quick job and the wait would never end. Since the call blocks until the
        // job has run, jobs may capture locals by reference. Calling it from the play thread
        // itself would wait forever.
        jobDone = false;
        {
            std::lock_guard<std::mutex> hold(jobLock);
            pendingJob = std::move(job);
        }
        while (!jobDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Does nothing for tests that never started the thread, so TearDown can call it in every case.
    void StopPlayThread() {
        if (!playThread.joinable()) return;
        // The listeners belong to the play thread's run loop: closed there.
        OnPlayThread([this] {
            // The locations go first, because a location that takes input would make the set-up
            // call below keep its listener open.
            controller->MarkForDeletion();
            controller->DeleteMarked();
            controller->InitArtnetOrSACNListener();
        });
        // Set only after the job has finished. Set earlier, the loop could end without running the
        // job, and OnPlayThread would wait for it forever.
        stop = true;
        playThread.join();
    }

    FakeHost host;
    // Process id that the installed lookup reports for a local server program; 0 means none is
    // running. Atomic because a test changes it while the play thread may be reading it.
    std::atomic<int> serverPid{0};
    std::unique_ptr<NetworkController> controller;
    // Stays -1 until a test or StartPlayThread opens a socket; TearDown closes it only if one was
    // opened.
    int tx = -1;
    std::thread playThread;
    // The handshake between the threads: the test polls `ready` and `jobDone`, the play thread
    // polls `stop`.
    std::atomic<bool> ready{false}, stop{false}, jobDone{false};
    std::atomic<int> handled{0};
    // Guards `pendingJob` alone, not the controller.
    std::mutex jobLock;
    std::function<void()> pendingJob;
};

} // namespace

// A null univBuffer() is the sign that nothing was taken, since the buffer appears only with the
// first accepted input. The bad datagrams therefore have to come before the good ones.
TEST_F(InputFixture, OnlyWellFormedDatagramsThatHoldWhatTheyDeclareAreTaken) {
    NetworkLocation* artnet = controller->getOrCreateNetLocation(ServerLocation("ArtNet", 1, true, false, 9));
    NetworkLocation* sacnOnly = controller->getOrCreateNetLocation(ServerLocation("sACN", 2, false, true, 9));
    NetworkLocation* elsewhere =
        controller->getOrCreateNetLocation(ServerLocation("ArtNet", 3, true, false, 10));

    std::vector<std::uint8_t> poll = ArtDmx(9, {1});
    // The opcode is stored low byte first: 00 20 reads as 0x2000, ArtPoll, where ArtDmx has
    // 0x5000. The universe and slots behind it stay valid, so only the opcode can cause the drop.
    poll[8] = 0x00;
    poll[9] = 0x20;
    std::vector<std::uint8_t> wrongId = ArtDmx(9, {1});
    // Byte 7 is the zero that ends "Art-Net", so the comparison has to cover all eight bytes of
    // the identifier.
    wrongId[7] = 'x';
    std::vector<std::uint8_t> sacnBadVector = E131(9, {1});
    sacnBadVector[117] = 0x01;
    std::vector<std::uint8_t> sacnStartCode = E131(9, {1});
    sacnStartCode[125] = 0xCC;
    std::vector<std::uint8_t> sacnBadPreamble = E131(9, {1});
    // The preamble size is the 16-bit number in bytes 0 and 1; this turns the required 0x0010 into
    // 0x0011.
    sacnBadPreamble[1] = 0x11;
    std::vector<std::uint8_t> sacnTruncated = E131(9, {1});
    sacnTruncated.resize(400);
    std::vector<std::uint8_t> sacnCountTooBig = E131(9, {1});
    // High byte first: 0x0202 is 2 * 256 + 2 = 514. The count includes the start code, so a full
    // universe declares 513 and this is one too many.
    sacnCountTooBig[123] = 0x02;
    sacnCountTooBig[124] = 0x02; // 514 values
    std::vector<std::uint8_t> headerOnly = ArtDmx(9, {1});
    // One byte less than the 18-byte ArtDmx header.
    headerOnly.resize(17);
    std::vector<std::uint8_t> artnetTruncated = ArtDmx(9, {1});
    artnetTruncated.resize(300); // declares 512 slots, carries 282
    struct Case {
        const char* name;
        std::vector<std::uint8_t> datagram;
        bool isACN;
    };
    // `isACN` selects the parser, not the content of the datagram. That is why the last row, a
    // valid ArtDmx, is refused when it comes in on the sACN side.
    const std::vector<Case> dropped = {
        {"ArtPoll", poll, false},
        {"not Art-Net", wrongId, false},
        {"shorter than its header", headerOnly, false},
        {"fewer slots than declared", artnetTruncated, false},
        {"declares more than 512 slots", ArtDmx(9, {1}, 600), false},
        {"declares no slots", ArtDmx(9, {}, 0), false},
        {"three bytes", {'A', 'r', 't'}, false},
        {"sACN with another DMP vector", sacnBadVector, true},
        {"sACN with another start code", sacnStartCode, true},
        {"sACN with another preamble", sacnBadPreamble, true},
        {"sACN shorter than its layers", sacnTruncated, true},
        {"sACN with 514 values", sacnCountTooBig, true},
        {"Art-Net on the sACN listener", ArtDmx(9, {1}), true},
    };
    for (const Case& c : dropped) {
        SCOPED_TRACE(c.name);
        Feed(c.datagram, c.isACN);
        EXPECT_EQ(artnet->passthrough->univBuffer(), nullptr);
        EXPECT_EQ(sacnOnly->passthrough->univBuffer(), nullptr);
    }
    // 13 cases are fed and 12 are counted. The 17-byte header is counted although it is too short
    // as well; the 3-byte datagram is turned away without touching the counter.
    EXPECT_EQ(controller->droppedDatagrams, dropped.size() - 1) << "the 3-byte one is below every header";

    // An Art-Net universe is taken by every location whose input universe it
    // is, also one that takes sACN only.
    Feed(ArtDmx(9, {1, 2, 3}), false);
    ASSERT_NE(artnet->passthrough->univBuffer(), nullptr);
    ASSERT_NE(sacnOnly->passthrough->univBuffer(), nullptr);
    EXPECT_EQ(elsewhere->passthrough->univBuffer(), nullptr);
    EXPECT_EQ(artnet->passthrough->univBuffer()[2], 3);
    // The reverse holds too: the location that enables only Art-Net takes sACN universe 9. Both
    // protocols fill the same input buffer, so its first slot goes from 1 to 7.
    Feed(E131(9, {7, 8}), true);
    EXPECT_EQ(artnet->passthrough->univBuffer()[0], 7);
    EXPECT_EQ(sacnOnly->passthrough->univBuffer()[1], 8);
}

TEST_F(InputFixture, AnArtDmxIsTakenByItsWholePortAddress) {
    // Input universes 1 and 257 share the low byte 1 and differ only in the Net: 257 is 1 * 256 +
    // 1. Matching on the low byte alone would mix them up.
    NetworkLocation* low = controller->getOrCreateNetLocation(ServerLocation("ArtNet", 1, true, false, 1));
    NetworkLocation* high = controller->getOrCreateNetLocation(ServerLocation("ArtNet", 2, true, false, 257));
    std::vector<std::uint8_t> net1 = ArtDmx(1, {0x42});
    // 0x81 without its top bit is 1, so the address is 1 * 256 + 1 = 257.
    net1[15] = 0x81; // Net 1; the top bit is no part of the Port-Address
    Feed(net1, false);
    EXPECT_EQ(low->passthrough->univBuffer(), nullptr) << "Universe 1 of Net 0 is another universe";
    ASSERT_NE(high->passthrough->univBuffer(), nullptr);
    EXPECT_EQ(high->passthrough->univBuffer()[0], 0x42);
    Feed(ArtDmx(1, {0x43}), false);
    ASSERT_NE(low->passthrough->univBuffer(), nullptr);
    EXPECT_EQ(low->passthrough->univBuffer()[0], 0x43);
    EXPECT_EQ(high->passthrough->univBuffer()[0], 0x42);
}

TEST_F(InputFixture, ARuntChangesNothingAndAShortUniverseLeavesNoStaleSlots) {
    NetworkLocation* location =
        controller->getOrCreateNetLocation(ServerLocation("ArtNet", 1, true, false, 4));
    std::vector<std::uint8_t> full = ArtDmx(4, std::vector<std::uint8_t>(512, 0x55));
    Feed(full, false);
    // The pointer is kept across the later datagrams on purpose: further input overwrites the same
    // block instead of replacing it.
    const std::uint8_t* input = location->passthrough->univBuffer();
    ASSERT_NE(input, nullptr);
    const double received = location->passthrough->lastReceiveTime();

    // A runt in a receive buffer that still holds the previous datagram.
    std::vector<std::uint8_t> buffer = full;
    std::vector<std::uint8_t> runt = ArtDmx(4, {0x01, 0x02});
    // 20 bytes are the header and two slots, yet the header still declares 512. Behind them the
    // buffer holds 0x55 from the datagram before, which code trusting the declared length would
    // read as input.
    std::copy(runt.begin(), runt.begin() + 20, buffer.begin());
    controller->HandleDatagram(buffer.data(), 20, kOtherConsole, false, 5.0);
    EXPECT_EQ(input[0], 0x55);
    EXPECT_EQ(input[511], 0x55);
    // The time stays at 1.0, not 5.0; if it moved, a stream of runts would keep dead input looking
    // fresh.
    EXPECT_EQ(location->passthrough->lastReceiveTime(), received) << "a dropped datagram is no input";

    // A well-formed universe of 24 slots in the same buffer: the slots it
    // does not carry read 0, not the previous datagram's 0x55.
    std::vector<std::uint8_t> short24 = ArtDmx(4, std::vector<std::uint8_t>(24, 0x10), 24);
    std::copy(short24.begin(), short24.end(), buffer.begin());
    controller->HandleDatagram(buffer.data(), short24.size(), kOtherConsole, false, 6.0);
    EXPECT_EQ(input[23], 0x10);
    EXPECT_EQ(input[24], 0);
    EXPECT_EQ(input[511], 0);
}

TEST_F(InputFixture, NothingIsTakenBeforeStartUpOrWhileDrawingIsUnsafe) {
    NetworkLocation* location =
        controller->getOrCreateNetLocation(ServerLocation("ArtNet", 1, true, false, 4));
    // The two conditions are tried one at a time: first launch state 0, then a started host that
    // is not safe to draw. Each on its own keeps the input out.
    host.launchState = 0;
    Feed(ArtDmx(4, {1}), false);
    host.launchState = 0x3F;
    host.safeToDraw = false;
    Feed(ArtDmx(4, {1}), false);
    EXPECT_EQ(location->passthrough->univBuffer(), nullptr);
    host.safeToDraw = true;
    Feed(ArtDmx(4, {1}), false);
    EXPECT_NE(location->passthrough->univBuffer(), nullptr);
}

TEST_F(InputFixture, TheFirstInputMovesTheOutputAndLaterInputKeepsItFresh) {
    // Replaces the clock behind CurrentAbsoluteTime, so ten seconds of silence pass without
    // waiting.
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    NetworkLocation* location =
        controller->getOrCreateNetLocation(ServerLocation("ArtNet", 1, true, false, 4));
    PassthroughArtnet& input = *location->passthrough;
    // A marker that shows whether the fixtures' values survive the move to another block.
    // `changed` is cleared next, so that a 1 found later can only come from the input.
    location->buffer()[5] = 42;
    location->changed = 0;
    EXPECT_TRUE(input.stale());
    const int force = controller->forceOutputIncrement();
    const int status = input.status_increment();

    std::vector<std::string> lines = CapturedLogLines([&] { Feed(ArtDmx(4, {1}), false, 100.0); });
    EXPECT_EQ(CountContaining(lines, "received first passthrough universe 4"), 1);
    EXPECT_EQ(controller->forceOutputIncrement(), force + 1);
    // The roles swap with the first input: fixtures now write a private block, and the packet
    // becomes the target of the merge. Before it, buffer() was the packet itself.
    EXPECT_EQ(input.mergedBuffer(), location->packetData());
    EXPECT_NE(location->buffer(), location->packetData());
    EXPECT_EQ(location->buffer()[5], 42) << "the private block starts as a copy of the packet";
    EXPECT_EQ(location->changed, 1);
    EXPECT_FALSE(input.stale());
    EXPECT_EQ(input.status_increment(), status + 2) << "first datagram, and fresh";
    EXPECT_EQ(input.lastReceiveTime(), 100.0);

    // Stamped from the driven clock, unlike the 100.0 above, because the staleness check below
    // measures the age of the input against that clock.
    const double now = platform::CurrentAbsoluteTime();
    Feed(ArtDmx(4, {2}), false, now);
    EXPECT_EQ(controller->forceOutputIncrement(), force + 1) << "only the first input moves the output";

    // 9 s after the last input it is still fresh, 11 s after it is stale; the limit lies in
    // between. The status counter moves on the change of state only, not with every update or
    // datagram.
    clock.Advance(std::chrono::seconds(9));
    controller->PeriodicUpdate();
    EXPECT_FALSE(input.stale());
    clock.Advance(std::chrono::seconds(2));
    controller->PeriodicUpdate();
    EXPECT_TRUE(input.stale());
    EXPECT_EQ(input.status_increment(), status + 3);
    controller->PeriodicUpdate();
    EXPECT_EQ(input.status_increment(), status + 3) << "stale once";
    EXPECT_EQ(input.univBuffer()[0], 2) << "the last input stays";

    // Coming back from stale counts once more, but is not a first input again: the buffers are
    // already in place.
    Feed(ArtDmx(4, {3}), false, platform::CurrentAbsoluteTime());
    EXPECT_FALSE(input.stale());
    EXPECT_EQ(input.status_increment(), status + 4);
}

TEST_F(InputFixture, OwnDatagramsAreDroppedAndOtherProgramsOnThisComputerAreTaken) {
    // Has to come before the first socket is made, since a socket stays in the network namespace
    // it was created in.
    PX_NEED_PRIVATE_NETWORK();
    tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free one, and getsockname reads it back. The test needs the
    // real number to forge a datagram that seems to come from the transmit socket.
    sockaddr_in local = Address(0x7F000001, 0);
    ASSERT_EQ(bind(tx, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t size = sizeof local;
    getsockname(tx, reinterpret_cast<sockaddr*>(&local), &size);
    controller->txSocket = tx;

    auto* output = static_cast<DmxLocation*>(
        controller->getOrCreateNetLocation(ServerLocation("sACN", 6, false, false, 0)));
    // The sACN sender gets its socket during this send, so its local port can be asked for only
    // afterwards.
    controller->sendData(tx, 1.0);
    ASSERT_TRUE(output->sender->isValid());
    NetworkLocation* location = controller->getOrCreateNetLocation(ServerLocation("sACN", 7, false, true, 6));

    // The location takes input universe 6, the very universe the other location sends. Without the
    // check for own datagrams the output would be fed back as input.
    Feed(E131(6, {1}), true, 1.0, Address(0x7F000001, output->sender->localPort()));
    EXPECT_EQ(location->passthrough->univBuffer(), nullptr) << "our own sender's universe 6";
    // ArtDmx would be accepted here although the location enables only sACN, so the drop is due to
    // the source port alone.
    Feed(ArtDmx(6, {1}), false, 1.0, Address(0x7F000001, ntohs(local.sin_port)));
    EXPECT_EQ(location->passthrough->univBuffer(), nullptr) << "our own transmit socket";

    // Same address and same universe, with only the port one higher. The loopback address by
    // itself must not be enough to drop a datagram.
    Feed(E131(6, {1}), true, 1.0,
         Address(0x7F000001, static_cast<std::uint16_t>(output->sender->localPort() + 1)));
    EXPECT_NE(location->passthrough->univBuffer(), nullptr) << "another program on this computer";
}

TEST_F(InputFixture, ListenersFollowWhatTheLocationsAndTheTriggerNeed) {
    PX_NEED_PRIVATE_NETWORK();
    struct Case {
        const char* name;
        std::vector<PlDictionary> locations;
        bool artnetTrigger, sacnTrigger;
        bool artnet, sacn;
    };
    // Each row gives the locations, the two trigger switches and then which of the two listeners
    // must exist. sACN universes run from 1 to 63999, so 0 and 64000 have no group to join and
    // open no listener.
    const std::vector<Case> cases = {
        {"nothing", {ServerLocation("ArtNet", 1, false, false, 0)}, false, false, false, false},
        {"Art-Net input", {ServerLocation("ArtNet", 1, true, false, 3)}, false, false, true, false},
        {"sACN input", {ServerLocation("sACN", 1, false, true, 3)}, false, false, false, true},
        {"both flags count for Art-Net only",
         {ServerLocation("sACN", 1, true, true, 3)},
         false,
         false,
         true,
         false},
        {"sACN input universe 0 joins nothing",
         {ServerLocation("sACN", 1, false, true, 0)},
         false,
         false,
         false,
         false},
        {"sACN input universe 64000 joins nothing",
         {ServerLocation("sACN", 1, false, true, 64000)},
         false,
         false,
         false,
         false},
        {"the Art-Net trigger", {}, true, false, true, false},
        {"the sACN trigger", {}, false, true, false, true},
    };
    StartPlayThread();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnPlayThread([&] {
            // Replaces the location list: mark everything, look up the wanted ones, unmark those,
            // delete the rest. The second row differs from the first only in its pass-through
            // flag, so the lookup can return an existing location, and its mark must be cleared
            // before DeleteMarked.
            controller->MarkForDeletion();
            for (const PlDictionary& l : c.locations)
                controller->getOrCreateNetLocation(l)->markedForDeletion = false;
            controller->DeleteMarked();
            NetworkController::SetArtNetTrigger(c.artnetTrigger, c.sacnTrigger, 5, 1, 2);
            // Called after both the locations and the trigger are in place, since either can
            // require a listener. Rows run one after another, so this also has to close listeners
            // left from the row before.
            controller->InitArtnetOrSACNListener();
        });
        EXPECT_EQ(NetworkController::sArtnetListener != nullptr, c.artnet);
        EXPECT_EQ(NetworkController::sACNListener != nullptr, c.sacn);
        if (c.artnet) {
            EXPECT_EQ(NetworkController::sArtnetListener->GetLocalPort(), 6454);
        }
        if (c.sacn) {
            EXPECT_EQ(NetworkController::sACNListener->GetLocalPort(), 5568);
        }
    }
}

TEST_F(InputFixture, PassthroughInputIsMergedAndSentWithinTheFrame) {
    PX_NEED_PRIVATE_NETWORK();
    UdpReceiver server;
    NetworkLocation* artnet = controller->getOrCreateNetLocation(ServerLocation("ArtNet", 1, true, false, 3));
    // Sends the output to the test's receiver instead of port 6454, which the controller's own
    // listener needs in this test.
    artnet->info.port = server.port();
    // The group follows from the output universe: 239.255 and then its high and low byte, so
    // universe 2 is 239.255.0.2.
    UdpReceiver sacnServer(0x7F000001, 5568, IPv4("239.255.0.2"));
    NetworkLocation* sacn = controller->getOrCreateNetLocation(ServerLocation("sACN", 2, false, true, 33));
    for (NetworkLocation* l : {artnet, sacn}) {
        vlum::dmxPort* port = l->makeDmxPort();
        // Channels count from 0 here: the first and last slot pass the input through, and slot
        // index 1 is left to the fixtures. The outermost slots show that the merge covers the
        // whole universe.
        port->passthroughChannel(0, 1);
        port->passthroughChannel(511, 1);
        port->WriteSlot(0, 1);
        port->WriteSlot(1, 2);
        port->WriteSlot(511, 3);
    }
    // Started after the locations exist, so the set-up at the start of the thread already opens
    // both listeners.
    StartPlayThread();
    ASSERT_NE(NetworkController::sArtnetListener, nullptr);
    ASSERT_NE(NetworkController::sACNListener, nullptr);
    // Sends one frame before any input, so that both receivers have seen the plain fixture values
    // 1, 2 and 3.
    OnPlayThread([&] { controller->sendData(tx, platform::UpTime() / 1e9); });
    ASSERT_TRUE(NextArtDmx(server));
    ASSERT_TRUE(sacnServer.Receive());

    // An independent console on this computer sends Art-Net universe 3.
    UdpSender console;
    std::vector<std::uint8_t> slots(512, 0);
    slots[0] = 200;
    // Must not show up in the output: this slot is not masked, so the merge keeps the fixtures' 2.
    slots[1] = 201;
    slots[511] = 202;
    ASSERT_TRUE(console.Send(ArtDmx(3, slots), Address(0x7F000001, 6454)));
    // Repeats of the frame sent before the input may still be on their way:
    // the merged frame is the first one whose first slot has changed.
    auto merged = NextArtDmx(server);
    // Byte 18 is the first slot and still holds 1 in the old frames. The limit of 8 keeps the test
    // from looping on keep-alives if the input never gets merged.
    for (int repeats = 0; repeats < 8 && merged && merged->size() == 530u && (*merged)[18] == 1; ++repeats)
        merged = NextArtDmx(server);
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->size(), 530u);
    EXPECT_EQ((*merged)[18], 200) << "masked slot 1 from the input";
    EXPECT_EQ((*merged)[19], 2) << "slot 2 stays the fixtures'";
    EXPECT_EQ((*merged)[18 + 511], 202) << "masked slot 512 from the input";

    // And sACN universe 33 to its group.
    int mc = socket(AF_INET, SOCK_DGRAM, 0);
    in_addr loopback{htonl(0x7F000001)};
    // Sends the multicast out through loopback explicitly, instead of leaving the choice of
    // interface to the routing table.
    setsockopt(mc, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    slots[0] = 100;
    const std::vector<std::uint8_t> e131 = E131(33, slots);
    sockaddr_in group = Address(IPv4("239.255.0.33"), 5568);
    // 126 bytes precede the first slot, the start code at byte 125 being the last of them; with
    // 512 slots that makes 638.
    ASSERT_EQ(sendto(mc, e131.data(), e131.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group),
              638);
    close(mc);
    auto sacnMerged = sacnServer.Receive(2000);
    for (int repeats = 0; repeats < 8 && sacnMerged && sacnMerged->size() > 126 && (*sacnMerged)[126] == 1;
         ++repeats)
        sacnMerged = sacnServer.Receive(2000);
    ASSERT_TRUE(sacnMerged);
    EXPECT_EQ((*sacnMerged)[126], 100);
    EXPECT_EQ((*sacnMerged)[127], 2);
    // One turn for each input. The second was sent only after the merge of the first had arrived,
    // so they cannot share a turn.
    EXPECT_GE(handled.load(), 2);
}

TEST_F(InputFixture, AJoinRefusedForTheMembershipLimitNamesTheKernelSetting) {
    PX_NEED_PRIVATE_NETWORK();
    {
        // The inner scope closes the stream, so the limit is written out before the first join.
        std::ofstream limit("/proc/sys/net/ipv4/igmp_max_memberships");
        limit << 2;
    }
    std::vector<std::string> lines;
    StartPlayThread();
    OnPlayThread([&] {
        // Created after the thread has started, so the joins happen inside the captured call.
        // Input universes 101, 102 and 103 need three groups with a limit of 2: the third join
        // fails, and exactly one error and one hint are expected.
        for (int universe = 1; universe <= 3; ++universe)
            controller->getOrCreateNetLocation(ServerLocation("sACN", universe, false, true, 100 + universe));
        lines = CapturedLogLines([&] { controller->InitArtnetOrSACNListener(); });
    });
    EXPECT_EQ(CountContaining(lines, "setsockopt IP_ADD_MEMBERSHIP error."), 1);
    EXPECT_EQ(CountContaining(lines, "net.ipv4.igmp_max_memberships"), 1);
}

TEST_F(InputFixture, BehindALocalHubTheListenerAsksForItsUniverses) {
    PX_NEED_PRIVATE_NETWORK();
    UdpReceiver hub(0x7F000001, 6454);
    ASSERT_TRUE(hub.ok());
    // Set before the thread starts, so the first listener set-up already finds a local server
    // program.
    serverPid = 4242;
    StartPlayThread();
    ASSERT_EQ(NetworkController::sArtnetListener, nullptr) << "nothing needs input yet";

    NetworkLocation* location = nullptr;
    std::vector<std::string> lines;
    OnPlayThread([&] {
        location = controller->getOrCreateNetLocation(ServerLocation("ArtNet", 1, true, false, 7));
        NetworkController::SetArtNetTrigger(true, false, 12, 1, 2);
        // No explicit set-up call: the periodic update has to notice by itself that the new
        // location and the trigger need a listener.
        lines = CapturedLogLines([&] { controller->PeriodicUpdate(); });
    });
    ASSERT_NE(NetworkController::sArtnetListener, nullptr);
    // Behind the hub the listener uses a port of its own, not 6454; the requests come from that
    // port, and the hub sends the universes back to it.
    const int port = NetworkController::sArtnetHubPort;
    EXPECT_NE(port, 0);
    EXPECT_NE(port, 6454);
    EXPECT_EQ(CountContaining(lines, "Using ArtnetHub, port " + std::to_string(port) + "."), 1);
    EXPECT_EQ(CountContaining(lines, "Register ArtnetHub universe 7."), 1);
    // Nothing arrived yet: the input counts as stale, and the retry is logged once.
    EXPECT_EQ(CountContaining(lines, "Will continue retrying to register ArtnetHub universe 7."), 1);

    // Every hub message is 12 bytes long. The requests end in the input universe, 7 for the
    // location and 12 for the trigger.
    const std::vector<std::uint8_t> request7 = {'U', 'n', 'i', 'v', '_', 'r', 'e', 'q', 0, 1, 0, 7};
    const std::vector<std::uint8_t> request12 = {'U', 'n', 'i', 'v', '_', 'r', 'e', 'q', 0, 1, 0, 12};
    const std::vector<std::uint8_t> preference = {'U', 'n', 'i', 'v', '_', 'p', 'r', 'f', 0, 1, 0, 1};
    // The hub messages that arrived, each checked to come from the listener.
    auto messages = [&] {
        std::vector<std::vector<std::uint8_t>> got;
        sockaddr_in from{};
        // Reads until the line has been quiet for 200 ms, so each call returns just the messages
        // since the last one. Datagrams of another size, such as the location's ArtDmx output, are
        // skipped.
        while (auto d = hub.Receive(200, &from)) {
            if (d->size() != 12) continue;
            EXPECT_EQ(ntohs(from.sin_port), port) << "sent from the listener's socket";
            got.push_back(*d);
        }
        return got;
    };
    // Set-up asks for the pass-through and the trigger universe, and the
    // rest of the update asks again for both.
    auto got = messages();
    EXPECT_EQ(std::count(got.begin(), got.end(), request7), 2);
    EXPECT_EQ(std::count(got.begin(), got.end(), request12), 2);

    // While the input stays stale every periodic update asks again.
    OnPlayThread([&] { lines = CapturedLogLines([&] { controller->PeriodicUpdate(); }); });
    EXPECT_EQ(CountContaining(lines, "Will continue retrying"), 0);
    // The second update since the last count: one request from each gives the two expected for
    // both universes.
    OnPlayThread([&] { controller->PeriodicUpdate(); });
    got = messages();
    EXPECT_EQ(std::count(got.begin(), got.end(), request7), 2);
    EXPECT_EQ(std::count(got.begin(), got.end(), request12), 2);

    // The hub forwards universe 7 to the listener's port. The output that
    // goes out at once names this program as the preferred source, and the
    // requests for universe 7 stop.
    UdpSender forwarder;
    ASSERT_TRUE(forwarder.Send(ArtDmx(7, {9}), Address(0x7F000001, static_cast<std::uint16_t>(port))));
    // Waits at most 400 * 5 ms = 2 s for the play thread to take the datagram.
    for (int i = 0; i < 400 && handled == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(handled.load(), 0);
    // The job runs in a later turn than the datagram, so the output triggered by it has already
    // gone out when this update starts.
    OnPlayThread([&] {
        EXPECT_NE(location->passthrough->univBuffer(), nullptr);
        controller->PeriodicUpdate();
    });
    got = messages();
    EXPECT_EQ(std::count(got.begin(), got.end(), preference), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), request7), 0);
    // The trigger universe has received nothing, so it is still asked for, once in this single
    // update. Input on universe 7 does not silence it.
    EXPECT_EQ(std::count(got.begin(), got.end(), request12), 1);

    // The server program quits: the next update listens on 6454 itself.
    serverPid = 0;
    // A pid of 0 makes the update give up the hub port and open the listener again on the standard
    // port.
    OnPlayThread([&] { controller->PeriodicUpdate(); });
    EXPECT_EQ(NetworkController::sArtnetHubPort, 0);
    ASSERT_NE(NetworkController::sArtnetListener, nullptr);
    EXPECT_EQ(NetworkController::sArtnetListener->GetLocalPort(), 6454);
}

// The main thread switches a location's pass-through on and off and blind
// mode with it, under the play-thread lock, while the play thread runs its
// frames under that lock and, between them, takes input and sends without
// it. Nothing the unlocked path reads may change or be freed under it
// (the sanitizers watch).
TEST_F(InputFixture, LocationChangesDoNotRaceTheUnlockedSend) {
    // Only gives the output somewhere to go; the test never reads from it.
    UdpReceiver sink;
    const auto withPassthrough = [](bool on) { return ServerLocation("ArtNet", 1, on, false, 4); };
    NetworkLocation* location = controller->getOrCreateNetLocation(withPassthrough(true));
    location->info.port = sink.port();
    vlum::dmxPort* port = location->makeDmxPort();
    port->passthroughChannel(3, 1);
    tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    controller->txSocket = tx;

    // Stands in for the play-thread lock. Both threads hold it around their controller calls,
    // except for the two unlocked calls at the end of each play frame.
    std::recursive_mutex playthreadLock;
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread play([&] {
        const std::vector<std::uint8_t> input = ArtDmx(4, {1, 2, 3, 4, 5});
        double now = 10.0;
        for (int frame = 0; !done; ++frame, ++frames) {
            {
                std::lock_guard<std::recursive_mutex> hold(playthreadLock);
                // Writes through the port while the other thread may have moved the output to
                // another block since the last frame, so the write has to stay under the lock.
                port->WriteSlot(frame % 512, static_cast<std::uint8_t>(frame));
                controller->sendData(tx, now += 1.0 / 60);
            }
            // Deliberately outside the lock. This input can move the output to the private block
            // again at any time after the other thread has switched pass-through off and on.
            controller->HandleDatagram(input.data(), input.size(), kOtherConsole, false, now);
            controller->sendData(tx, now += 0.001);
        }
    });
    // Both sides keep going until each has done its share alongside the other.
    for (int i = 0; i < 400 || frames < 400; ++i) {
        std::lock_guard<std::recursive_mutex> hold(playthreadLock);
        NetLocInfo info = NetworkController::NetLocInfoWithDict(withPassthrough(i % 2 == 0));
        // The information is built anew from the dictionary, which knows nothing of the sink's
        // port, so it has to be set on every round.
        info.port = sink.port();
        controller->lookupAndUpdateUniverse(info);
        // Every 2nd round switches pass-through off and every 3rd turns blind mode on, so six
        // rounds cover all four combinations of the two.
        controller->SetBlind(i % 3 == 0);
    }
    done = true;
    // Joined before the final check, which reads the port and the location without the lock.
    play.join();
    controller->SetBlind(0);
    // Wherever the last switch left the output, the port must write the block that the location
    // regards as its buffer; otherwise fixture values would go into a block nobody sends.
    EXPECT_EQ(port->OutputFrame(), location->buffer());
}
