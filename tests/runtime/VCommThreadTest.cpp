// The communication object: its queue reader and tables, the routing of
// received console messages, console framing and CITP reassembly, and CITP
// over a loopback TCP connection.

#include "NetTestSupport.h"

#include "foundation/VMsg.h"
#include "foundation/VTaskManager.h"
#include "runtime/VConnection.h"
#include "runtime/VPortListener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A console frame as a peer puts it on the stream: the prefix, the header in
// network order with the native-data flag, the data, a pad byte to even.
std::vector<uint8_t> ConsoleFrame(uint8_t id, uint8_t subID, uint16_t source, uint16_t dest,
                                  const std::vector<uint8_t>& data, uint8_t seq = 1) {
    uint16_t length = static_cast<uint16_t>(data.size()) | kMsgNativeOrderBit;
    std::vector<uint8_t> f = {seq,
                              0,
                              'm',
                              's',
                              0x27,
                              0x17,
                              id,
                              subID,
                              static_cast<uint8_t>(source >> 8),
                              static_cast<uint8_t>(source),
                              static_cast<uint8_t>(dest >> 8),
                              static_cast<uint8_t>(dest),
                              static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length)};
    f.insert(f.end(), data.begin(), data.end());
    if (f.size() & 1) f.push_back(0);
    return f;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> Data(const TRef<VMsg*>& msg) {
    const uint8_t* p = msg->GetDataPtr();
    return {p, p + (msg->GetMsgDataLength() & kMsgLengthMask)};
}

class VCommThreadTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        MakeComm(&mCitp);
        mListener.mClientAddr = LoopbackAddress(4000);
        mListener.mCommThreadService = kCommThreadServiceVApp;
    }

    void Feed(const std::vector<uint8_t>& bytes, size_t from = 0, size_t count = SIZE_MAX) {
        count = std::min(count, bytes.size() - from);
        mComm->BuildPacketsFromStream(&mListener, bytes.data() + from, count);
    }

    FakeCitpClient mCitp;
    TCPDataListener mListener;
};

TEST_F(VCommThreadTest, ConsoleFrameSplitAcrossThreeReadsIsDeliveredOnceUnchanged) {
    mComm->RegisterMsgQueue(40, model());
    std::vector<uint8_t> data(30);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    auto frame = ConsoleFrame(40, 3, 9002, 10007, data);
    Feed(frame, 0, 5);
    Feed(frame, 5, 20);
    EXPECT_TRUE(TakeMsgs(model()).empty());
    Feed(frame, 25);
    auto msgs = TakeMsgs(model());
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0]->GetMsgID(), 40);
    EXPECT_EQ(msgs[0]->GetMsgSubID(), 3);
    EXPECT_EQ(msgs[0]->GetMsgSource(), 9002);
    EXPECT_EQ(msgs[0]->GetMsgDest(), 10007);
    EXPECT_EQ(Data(msgs[0]), data);
    EXPECT_EQ(mListener.mPartialLength, 0);
}

TEST_F(VCommThreadTest, TwoFramesAndTheStartOfAThirdGiveTwoDeliveriesAndKeepTheRest) {
    mComm->RegisterMsgQueue(40, model());
    auto a = ConsoleFrame(40, 1, 9002, 10007, {1, 2, 3, 4});
    auto b = ConsoleFrame(40, 2, 9002, 10007, {5});
    auto c = ConsoleFrame(40, 3, 9002, 10007, {6, 7, 8, 9, 10, 11});
    auto stream = Concat({a, b, c});
    Feed(stream, 0, a.size() + b.size() + 3);
    EXPECT_EQ(TakeMsgs(model()).size(), 2u);
    EXPECT_EQ(mListener.mPartialLength, 3);
    Feed(stream, a.size() + b.size() + 3);
    auto msgs = TakeMsgs(model());
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(Data(msgs[0]), (std::vector<uint8_t>{6, 7, 8, 9, 10, 11}));
}

TEST_F(VCommThreadTest, FrameLengthComesFromTheLengthWordAndIsPaddedToEven) {
    mComm->RegisterMsgQueue(40, model());
    struct Case {
        size_t dataLength;
        size_t frameLength;
    } cases[] = {{5, 20}, {4, 18}, {0, 14}, {1016, 1030}};
    for (const auto& c : cases) {
        auto frame = ConsoleFrame(40, 0, 9002, 10007, std::vector<uint8_t>(c.dataLength, 0xAB));
        ASSERT_EQ(frame.size(), c.frameLength);
        // The frame and a second one right behind it: both come out whole.
        Feed(Concat({frame, frame}));
        auto msgs = TakeMsgs(model());
        ASSERT_EQ(msgs.size(), 2u) << c.dataLength;
        EXPECT_EQ(Data(msgs[1]).size(), c.dataLength);
    }
}

TEST_F(VCommThreadTest, DeadlyFrameLengthsAreRefusedAndTheStreamGoesNoFurther) {
    mComm->RegisterMsgQueue(40, model());
    for (uint16_t lengthWord : {uint16_t{1017 | 0x8000}, uint16_t{0x7FF5}}) {
        LogCapture log;
        TCPDataListener l;
        l.mClientAddr = LoopbackAddress(4000);
        l.mCommThreadService = kCommThreadServiceVApp;
        auto frame = ConsoleFrame(40, 0, 9002, 10007, {});
        frame[12] = static_cast<uint8_t>(lengthWord >> 8);
        frame[13] = static_cast<uint8_t>(lengthWord);
        auto good = ConsoleFrame(40, 0, 9002, 10007, {1, 2});
        auto stream = Concat({frame, good});
        mComm->BuildPacketsFromStream(&l, stream.data(), stream.size());
        EXPECT_EQ(log.Count("deadly length in TCP stream"), 1) << lengthWord;
        EXPECT_TRUE(l.mInvalidFlag);
        EXPECT_EQ(l.mPartialLength, 0);
        // Nothing more is framed from a stream whose framing was lost.
        mComm->BuildPacketsFromStream(&l, good.data(), good.size());
        EXPECT_TRUE(TakeMsgs(model()).empty());
    }
}

TEST_F(VCommThreadTest, HandshakeWordsInTheOtherByteOrderAreSwappedBeforeUse) {
    LogCapture log;
    // Service 6 and device 0x00012345 written by a console of the other byte order.
    auto frame = ConsoleFrame(kMsgConnectionHandshake, 1, 9003, 0, {0, 0, 0, 6, 0, 1, 0x23, 0x45});
    Feed(frame);
    EXPECT_EQ(mListener.mConnectionMachineID, 0x00012345u);
    EXPECT_EQ(log.Count("received for disallowed connection type CITP Client"), 1);
}

TEST_F(VCommThreadTest, FlaggedEventMessagesGoToTheRecordingQueueAlone) {
    SbTaskQueue* recording = SbTaskQueue::Create();
    mComm->HandleQueueNotification(kCommRegisterRecordingQueue, 0, reinterpret_cast<uintptr_t>(recording));
    mComm->RegisterMsgQueue(kConsoleHIEvent, model());
    mComm->RegisterDefaultQueue(main());
    Feed(ConsoleFrame(kConsoleHIEvent, 0x08, 9002, 10007, {0, 0, 0, 0}));
    EXPECT_EQ(TakeMsgs(recording).size(), 1u);
    EXPECT_TRUE(TakeMsgs(model()).empty());
    EXPECT_TRUE(TakeMsgs(main()).empty());
    // Without the flag the event takes the ordinary way.
    Feed(ConsoleFrame(kConsoleHIEvent, 0x00, 9002, 10007, {0, 0, 0, 0}));
    EXPECT_TRUE(TakeMsgs(recording).empty());
    EXPECT_EQ(TakeMsgs(model()).size(), 1u);
    SbTaskQueue::Delete(recording);
}

TEST_F(VCommThreadTest, UnclaimedMessagesGoToEveryChainedQueueElseTheDefaultElseNowhere) {
    SbTaskQueue* second = SbTaskQueue::Create();
    mComm->RegisterMsgQueue(40, model());
    mComm->RegisterMsgQueue(40, second);
    mComm->RegisterDefaultQueue(main());
    Feed(ConsoleFrame(40, 0, 9002, 10007, {1}));
    EXPECT_EQ(TakeMsgs(model()).size(), 1u);
    EXPECT_EQ(TakeMsgs(second).size(), 1u);
    EXPECT_TRUE(TakeMsgs(main()).empty());
    Feed(ConsoleFrame(41, 0, 9002, 10007, {1}));
    EXPECT_EQ(TakeMsgs(main()).size(), 1u);
    mComm->RegisterDefaultQueue(nullptr);
    Feed(ConsoleFrame(41, 0, 9002, 10007, {1}));
    EXPECT_TRUE(TakeMsgs(main()).empty());
    SbTaskQueue::Delete(second);
}

TEST_F(VCommThreadTest, RemoteNotificationIsPostedToTheQueueItNames) {
    std::vector<uint8_t> data(12);
    uint16_t queue = kMainThreadQueueID, tag = 196;
    uint32_t v1 = 77, v2 = 88;
    std::memcpy(&data[0], &queue, 2);
    std::memcpy(&data[2], &tag, 2);
    std::memcpy(&data[4], &v1, 4);
    std::memcpy(&data[8], &v2, 4);
    Feed(ConsoleFrame(kMsgMultiConsoleNotificationID, 0, 9002, 10007, data));
    auto entries = TakeAll(main());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, kQEntryNotification);
    EXPECT_EQ(entries[0].tag(), 196);
    EXPECT_EQ(entries[0].word2, 77u);
    EXPECT_EQ(entries[0].word3, 88u);
}

std::vector<uint8_t> Piece(uint32_t offset, uint32_t total, size_t bytes) {
    std::vector<uint8_t> d(4);
    std::memcpy(d.data(), &offset, 4);
    if (offset == 0) {
        uint16_t queue = kMainThreadQueueID, tag = 146;
        uint32_t value = 9;
        d.resize(16);
        std::memcpy(&d[4], &queue, 2);
        std::memcpy(&d[6], &tag, 2);
        std::memcpy(&d[8], &value, 4);
        std::memcpy(&d[12], &total, 4);
    }
    d.insert(d.end(), bytes, 0x5A);
    return d;
}

TEST_F(VCommThreadTest, PiecesOfANewTransactionWarnAboutTheIncompleteOneWhichStays) {
    LogCapture log;
    Feed(ConsoleFrame(kMsgMultiConsoleNotificationDataID, 3, 18005, 10007, Piece(0, 100, 10)));
    Feed(ConsoleFrame(kMsgMultiConsoleNotificationDataID, 3, 18005, 10007, Piece(10, 100, 10)));
    EXPECT_EQ(log.Count("Incomplete Notification Data"), 0);
    Feed(ConsoleFrame(kMsgMultiConsoleNotificationDataID, 4, 18005, 10007, Piece(0, 4, 4)));
    EXPECT_EQ(log.Count("TestComm Internal Warning - Incomplete Notification Data"), 1);
    EXPECT_NE(mComm->GetCollector(3), nullptr);
    // Transaction 4 was whole in its one piece: delivered and gone.
    EXPECT_EQ(mComm->GetCollector(4), nullptr);
    auto entries = TakeAll(main());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, std::vector<uint8_t>(4, 0x5A));
}

TEST_F(VCommThreadTest, ChainsHoldEachQueueOnceAndRemovalUnlinksEverywhere) {
    VCommThread& comm = *mComm;
    SbTaskQueue* a = SbTaskQueue::Create();
    SbTaskQueue* b = SbTaskQueue::Create();
    SbTaskQueue* out[4];
    comm.RegisterMsgQueue(40, a);
    comm.RegisterMsgQueue(40, a);
    EXPECT_EQ(comm.GetMsgQueues(40, out, 4), 1);
    comm.RegisterMsgQueue(40, b);
    comm.RegisterMsgQueue(40, a);
    ASSERT_EQ(comm.GetMsgQueues(40, out, 4), 2);
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[1], b);
    comm.RegisterMsgQueue(41, b);
    comm.RegisterClassMsgQueue(146, a);
    comm.RegisterClassNotifyQueue(233, a);
    comm.RegisterClassMsgQueue(234, a); // beyond the table: ignored
    comm.RegisterDefaultQueue(a);
    comm.RemoveQueue(a);
    ASSERT_EQ(comm.GetMsgQueues(40, out, 4), 1);
    EXPECT_EQ(out[0], b);
    EXPECT_EQ(comm.GetMsgQueues(41, out, 4), 1);
    EXPECT_EQ(comm.GetClassMsgQueue(146), nullptr);
    EXPECT_EQ(comm.GetClassNotifyQueue(233), nullptr);
    EXPECT_EQ(comm.GetDefaultQueue(), a);
    comm.RemoveQueue(b);
    EXPECT_EQ(comm.GetMsgQueues(40, out, 4), 0);
    SbTaskQueue::Delete(a);
    SbTaskQueue::Delete(b);
}

TEST_F(VCommThreadTest, CommQueueNotificationsFillTheTables) {
    SbTaskQueue* q = SbTaskQueue::Create();
    auto v = reinterpret_cast<uintptr_t>(q);
    mComm->HandleQueueNotification(kCommRegisterMsgQueue, 0x1FA, v); // the ID is the low byte: 250
    mComm->HandleQueueNotification(kCommRegisterClassMsgQueue, 146, v);
    mComm->HandleQueueNotification(kCommRegisterClassNotifyQueue, 196, v);
    mComm->HandleQueueNotification(kCommRegisterDefaultQueue, v, 0);
    mComm->HandleQueueNotification(kCommServiceResolved, 3, 0);
    mComm->HandleQueueNotification(kCommServiceResolved, 9, 0); // no such row
    SbTaskQueue* out[2];
    EXPECT_EQ(mComm->GetMsgQueues(250, out, 2), 1);
    EXPECT_EQ(mComm->GetClassMsgQueue(146), q);
    EXPECT_EQ(mComm->GetClassNotifyQueue(196), q);
    EXPECT_EQ(mComm->GetDefaultQueue(), q);
    EXPECT_EQ(mComm->GetServiceRow(3).resolved, 1);
    EXPECT_EQ(mComm->GetServiceRow(3).ready, 0);
    mComm->RemoveQueue(q);
    mComm->RegisterDefaultQueue(nullptr);
    SbTaskQueue::Delete(q);
}

TEST(VCommThreadRouting, ServicesForEachDestination) {
    struct Case {
        uint32_t myService;
        uint8_t id;
        uint16_t dest;
        uint32_t services;
    } cases[] = {
        {2, 1, 0, 0x14},     {4, 11, 0, 0xA4},    {4, 3, 0, 0x24},     {4, 2, 0, 0x24},
        {6, 1, 0, 0x04},     {6, 1, 8000, 0x08},  {6, 1, 10000, 0x16}, {6, 1, 10001, 0x10},
        {6, 1, 10007, 0x06}, {6, 1, 10013, 0x02}, {6, 1, 10015, 0x02}, {6, 1, 10050, 0x02},
        {6, 1, 65530, 0x98}, {6, 1, 65531, 0x98}, {6, 1, 65534, 0x98}, {6, 1, 65533, 0x36},
        {6, 1, 65535, 0xBE}, {6, 1, 7999, 0x98},  {6, 1, 9001, 0x36},  {6, 1, 9032, 0x36},
        {6, 1, 12289, 0x02}, {6, 1, 16383, 0x02}, {6, 1, 65532, 0x00}, {6, 1, 9033, 0x00},
        {6, 1, 10002, 0x00}, {6, 1, 20000, 0x00},
    };
    for (const auto& c : cases) {
        VCommThread::sMyService = c.myService;
        ZKHeader h{c.id, 0, 10007, c.dest, 0};
        EXPECT_EQ(VCommThreadGetServicesForDest(&h), c.services) << c.myService << " " << c.dest;
    }
    VCommThread::sMyService = kCommThreadServiceCITPClient;
}

TEST(VCommThreadNames, TheIDIsTheNumberAfterTheLastUnderscore) {
    LogCapture log;
    struct Case {
        const char* name;
        uint32_t id;
    } cases[] = {
        {"studio-mac_1234567", 1234567}, {"a_b_42", 42}, {"no-number_", 0}, {"plain", 0}, {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(VCommThread::GetIDFromServiceName(c.name), c.id) << (c.name ? c.name : "nil");
    EXPECT_EQ(log.Count("VCommThread nil service name"), 1);
    EXPECT_EQ(log.Count("ID 0 in service name"), 2);
    EXPECT_EQ(VCommThread::GetServiceID("_CITPClient._tcp."), 6u);
    EXPECT_EQ(VCommThread::GetServiceID("_Other._tcp."), 0u);
    EXPECT_STREQ(VCommThread::GetServiceString(5), "_OtherConsole._tcp.");
    EXPECT_EQ(VCommThread::GetServiceString(7), nullptr);
}

TEST_F(VCommThreadTest, InstallsItselfAsTheRuntimesCommLink) {
    EXPECT_STREQ(VCommThreadDebugName(), "TestComm");
    struct Case {
        uint32_t service;
        uint16_t address;
    } cases[] = {{1, 10015}, {2, 10007}, {3, 8000}, {4, 10001}, {5, 10007}, {6, 10007}, {0, 10007}};
    for (const auto& c : cases) {
        VCommThread::sMyService = c.service;
        EXPECT_EQ(VCommThreadMyIntraConsoleAddr(), c.address) << c.service;
    }
    VCommThread::sMyService = kCommThreadServiceCITPClient;
    mComm.reset();
    EXPECT_STREQ(VCommThreadDebugName(), "");
}

TEST_F(VCommThreadTest, SignalsBeforeStartUpFinishedLeaveTheEntriesForTheFirstSignalAfter) {
    EXPECT_EQ(mComm->Main(), 0);
    SbPGlue::MsgToQueue(MakeMsg(40, 0, 10001), mComm->GetCommQueue());
    SignalVCommThread();
    RunMainLoopBriefly();
    EXPECT_TRUE(mComm->handled.empty());
    EXPECT_EQ(mComm->GetCommQueue()->Count(), 1u);
    mComm->MainPostInit();
    EXPECT_EQ(mComm->initServices, 1);
    ASSERT_TRUE(RunMainLoopUntil([&] { return mComm->handled.size() == 1; }));
    SbPGlue::MsgToQueue(MakeMsg(41, 0, 10001), mComm->GetCommQueue());
    ASSERT_TRUE(RunMainLoopUntil([&] { return mComm->handled.size() == 2; }));
    EXPECT_EQ(mComm->handled[1]->GetMsgID(), 41);
}

TEST_F(VCommThreadTest, ReaderTakesAHundredThenTenAtATimeUntilTheQueueIsEmpty) {
    for (int i = 0; i < 150; ++i) SbPGlue::MsgToQueue(MakeMsg(40, 0, 10001), mComm->GetCommQueue());
    mComm->ReadCommQueue();
    EXPECT_EQ(mComm->handled.size(), 100u);
    EXPECT_TRUE(gVCommThreadBusySignal.load());
    mComm->ReadCommQueue();
    EXPECT_EQ(mComm->handled.size(), 110u);
    // What is left is read on later passes of the loop, without another post.
    mComm->Main();
    mComm->MainPostInit();
    ASSERT_TRUE(RunMainLoopUntil([&] { return mComm->handled.size() == 150; }));
}

TEST_F(VCommThreadTest, TimerStepFinishesStartUpStampsTheHeartbeatAndServicesConnections) {
    gHeartbeat = 0;
    AdvanceMs(5000);
    mComm->TimerFired();
    EXPECT_EQ(mComm->initServices, 1);
    EXPECT_EQ(mComm->serviceConnections, 1);
    EXPECT_EQ(gHeartbeat.load(), SbPGlue::GetMilliS());
    mComm->TimerFired();
    EXPECT_EQ(mComm->initServices, 1);
    EXPECT_EQ(mComm->serviceConnections, 2);
}

TEST_F(VCommThreadTest, ConsoleListenerListensOnLoopbackOnlyAndTurnsConnectionsAway) {
    mComm->HandleQueueNotification(kCommPublishService, kCommThreadServiceOtherConsole, 0);
    VPortListener* listener = mComm->GetOtherConsoleListener();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->GetBoundAddress(), 0x7F000001u);
    EXPECT_NE(mComm->GetBonjourPort(), 0);
    EXPECT_EQ(mComm->GetBonjourPort(), listener->GetLocalPort());
    // Only the service type and the machine's name and number.
    EXPECT_NE(std::string(listener->GetName()).find("_" + std::to_string(mComm->GetMachineID())),
              std::string::npos);

    LogCapture log;
    int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = LoopbackAddress(mComm->GetBonjourPort());
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_TRUE(RunMainLoopUntil([&] { return log.Count("not implemented") > 0; }));
    char b;
    EXPECT_EQ(recv(client, &b, 1, 0), 0); // turned away: closed, not left hanging
    close(client);

    // The CITP client's own service publishes nothing.
    mComm->HandleQueueNotification(kCommPublishService, kCommThreadServiceCITPClient, 0);
    EXPECT_EQ(mComm->GetServiceListener(), nullptr);
    EXPECT_EQ(gCITP_TCPPort.load(), 0);
    // Only stream services.
    EXPECT_EQ(mComm->publishServiceOfType("_VApp._udp.", "x", 0, 2, nullptr), nullptr);
}

TEST_F(VCommThreadTest, ForwardingToAServiceSendsOnlyWhatIsForItAndDropsTheRest) {
    LogCapture log;
    SbTaskQueue* q = SbTaskQueue::Create();
    SbPGlue::MsgToQueue(MakeMsg(40, 0, 10007), q);        // for service 2, not resolved yet
    SbPGlue::MsgToQueue(MakeMsg(kMsgLog, 255, 10007), q); // the logger's own: dropped
    SbPGlue::MsgToQueue(MakeMsg(41, 0, 8000), q);         // for the luminaire service only
    q->Notify({uintptr_t{kQEntryNotification} << 24 | 5, 1, 2});
    mComm->HandleQueueForService(q, kCommThreadServiceVApp);
    EXPECT_EQ(q->Count(), 0u);
    EXPECT_EQ(log.Count(" Dump VCommThread starting up. dropping"), 1);
    EXPECT_EQ(log.Count("invalid data type 10 in TestComm queue to service VApp"), 1);
    SbTaskQueue::Delete(q);
}

TEST_F(VCommThreadTest, PanelServerTellsTheOperatorWhenAServiceConnectionIsDown) {
    VCommThread::sMyService = kCommThreadServicePanelServer;
    SbTaskQueue* system = SbTaskQueue::Create();
    SbPGlue::SetQueue(kConsoleSystemQueueID, system);
    mComm->GetServiceRow(kCommThreadServiceVApp).resolved = 1;
    TRef<VMsg*> msg = MakeMsg(kMsgLog, 0x40, 10007, {1, 2, 3, 4, 'd', 'i', 's', 'k'}, 10015);
    EXPECT_TRUE(mComm->SendToConnection(kCommThreadServiceVApp, msg));
    auto entries = TakeAll(system);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, kQEntryData);
    EXPECT_EQ(entries[0].tag(), 146);
    EXPECT_EQ(entries[0].word2, 9u);
    ASSERT_EQ(entries[0].data.size(), 263u);
    EXPECT_EQ(entries[0].data[0], 0x40);
    uint16_t source = 0;
    std::memcpy(&source, &entries[0].data[1], 2);
    EXPECT_EQ(source, 10015);
    const std::string notice = "Connection to Main Application down!  disk";
    EXPECT_EQ(entries[0].data[7], notice.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&entries[0].data[8]), notice.size()), notice);
}

TEST_F(VCommThreadTest, ResolvedServiceWaitsForAPortAndForTheHeartbeat) {
    struct Case {
        uint32_t service;
        bool resolved;
        uint64_t heartbeatAge;
        uint16_t citpPort;
        const char* log;
        bool connection;
    } cases[] = {
        {kCommThreadServiceOtherConsole, true, 0, 0, "???DoResolvedService kCommThreadServiceOtherConsole",
         false},
        {kCommThreadServiceVApp, false, 0, 0, "Service Not Resolved because service doesn't match", false},
        {kCommThreadServiceCITPClient, true, 9000, 4000, "VCOMConnection to CITP Client is down", false},
        {kCommThreadServiceVApp, true, 0, 4000, "DoResolvedService not ready. VApp port 0, my port 4000",
         false},
        {kCommThreadServiceCITPClient, true, 0, 0,
         "DoResolvedService not ready. CITP Client port 0, my port 0", false},
        {kCommThreadServiceCITPClient, true, 0, 4000, nullptr, true},
    };
    for (const auto& c : cases) {
        LogCapture log;
        VCommServiceRow& row = mComm->GetServiceRow(c.service);
        row.resolved = c.resolved;
        AdvanceMs(10000);
        gUserResetTime = 0;
        gHeartbeat = SbPGlue::GetMilliS() - c.heartbeatAge;
        gCITP_TCPPort = c.citpPort;
        mComm->DoResolvedService(c.service);
        if (c.log) {
            EXPECT_EQ(log.Count(c.log), 1) << c.log;
        }
        EXPECT_EQ(static_cast<bool>(row.sendConnection), c.connection) << c.service;
        if (row.sendConnection) {
            // Made, not connected: the service's connection to come.
            EXPECT_EQ(row.sendConnection->state(), kConnIdle);
            EXPECT_STREQ(row.sendConnection->getUIName(), "TestComm to CITP Client");
        }
        mComm->ReleaseSendConnection(c.service);
    }
}

// ---------------------------------------------------------------------------
// CITP

class CitpReassemblyTest : public VCommThreadTest {
protected:
    void SetUp() override {
        VCommThreadTest::SetUp();
        mListener.mCommThreadService = kCommThreadServiceCITPClient;
    }
};

TEST_F(CitpReassemblyTest, PacketSplitAcrossThreeReadsArrivesWholeExactlyOnce) {
    std::vector<uint8_t> body(300);
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i);
    auto packet = CitpPacket(body);
    Feed(packet, 0, 5);
    Feed(packet, 5, 20);
    EXPECT_TRUE(mCitp.packets.empty());
    Feed(packet, 25);
    ASSERT_EQ(mCitp.packets.size(), 1u);
    EXPECT_EQ(mCitp.packets[0], packet);
    EXPECT_EQ(mCitp.packetSenders[0], 0x7F000001u);
    EXPECT_FALSE(mListener.mInvalidFlag);
}

TEST_F(CitpReassemblyTest, PacketsEndToEndInOneReadAndAHeaderOnlyPacket) {
    auto headerOnly = CitpPacket({});
    auto big = CitpPacket(std::vector<uint8_t>(65536 - 20, 0x33));
    auto stream = Concat({headerOnly, big, headerOnly, CitpPacket({9})});
    // One read of at most 65,535 bytes at a time, as the socket hands them over.
    for (size_t at = 0; at < stream.size(); at += 65535) Feed(stream, at, 65535);
    ASSERT_EQ(mCitp.packets.size(), 4u);
    EXPECT_EQ(mCitp.packets[0], headerOnly);
    EXPECT_EQ(mCitp.packets[1], big);
    EXPECT_EQ(mCitp.packets[2], headerOnly);
    EXPECT_EQ(mCitp.packets[3].size(), 21u);
}

TEST_F(CitpReassemblyTest, BadHeadersAreRefusedAndMarkTheConnectionForRemoval) {
    struct Case {
        std::vector<uint8_t> header;
        const char* log;
    } cases[] = {
        {CitpPacket({}, 65537), "deadly length in CITP TCP stream"},
        {CitpPacket({}, 19), "short length in CITP TCP stream"},
        {[] {
             auto p = CitpPacket({});
             p[3] = 'Q';
             return p;
         }(),
         "Non-CITP data received in CITP stream"},
    };
    for (const auto& c : cases) {
        for (size_t split : {size_t{20}, size_t{7}}) {
            LogCapture log;
            TCPDataListener l;
            l.mClientAddr = LoopbackAddress(4000);
            l.mCommThreadService = kCommThreadServiceCITPClient;
            auto stream = Concat({c.header, CitpPacket({1, 2, 3})});
            mComm->BuildCITPFromStream(&l, stream.data(), split);
            mComm->BuildCITPFromStream(&l, stream.data() + split, stream.size() - split);
            EXPECT_EQ(log.Count(c.log), 1) << c.log;
            EXPECT_TRUE(l.mInvalidFlag) << c.log;
            EXPECT_TRUE(mCitp.packets.empty()) << c.log;
        }
    }
}

// The CITP client's connection to a media server, over loopback TCP.
class CitpConnectionTest : public VCommThreadTest {
protected:
    void Connect() {
        mConnection = mCitp.Connect(LoopbackAddress(mServer.port()));
        ASSERT_TRUE(mConnection);
        ASSERT_GE(mServer.Accept(), 0);
        ASSERT_TRUE(RunMainLoopUntil([&] { return mCitp.registered == 1; }));
        EXPECT_EQ(mConnection->state(), kConnConnected);
        EXPECT_TRUE(mConnection->getTCPListenerPtr()->InUse());
        EXPECT_TRUE(mConnection->isLocal());
    }

    LoopbackServer mServer;
    platform::PlRef<VConnection> mConnection;
};

TEST_F(CitpConnectionTest, PacketsWrittenInPiecesReachTheClientWholeOnce) {
    Connect();
    std::vector<uint8_t> body(1000);
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 13);
    auto packet = CitpPacket(body);
    auto* buffered = [&] { return mConnection->getTCPListenerPtr(); }();
    size_t at = 0;
    for (size_t piece : {size_t{5}, size_t{20}}) {
        ASSERT_TRUE(mServer.Write({packet.begin() + at, packet.begin() + at + piece}));
        at += piece;
        ASSERT_TRUE(RunMainLoopUntil(
            [&] { return buffered->mCITPPacketBuf && buffered->mCITPPacketBuf->size() == at; }));
    }
    ASSERT_TRUE(mServer.Write({packet.begin() + at, packet.end()}));
    ASSERT_TRUE(RunMainLoopUntil([&] { return !mCitp.packets.empty(); }));
    RunMainLoopBriefly();
    ASSERT_EQ(mCitp.packets.size(), 1u);
    EXPECT_EQ(mCitp.packets[0], packet);
    EXPECT_EQ(mCitp.packetSenders[0], 0x7F000001u);

    // And the other way: the client's packets go out as they are.
    auto reply = CitpPacket({4, 5, 6});
    EXPECT_EQ(mConnection->sendCITPMsg(reply.data(), reply.size()), 0);
    EXPECT_EQ(mServer.Read(reply.size()), reply);
}

TEST_F(CitpConnectionTest, OversizedHeaderDropsTheConnectionWithALogLine) {
    Connect();
    LogCapture log;
    ASSERT_TRUE(mServer.Write(Concat({CitpPacket({}, 65537), CitpPacket({1})})));
    ASSERT_TRUE(RunMainLoopUntil([&] { return mCitp.removed == 1; }));
    EXPECT_EQ(log.Count("deadly length in CITP TCP stream"), 1);
    EXPECT_TRUE(mCitp.packets.empty());
    EXPECT_TRUE(mServer.SawEnd());
    EXPECT_FALSE(mConnection->getSocket());
}

TEST_F(CitpConnectionTest, PeerClosingIsLoggedAndLeftToTheClient) {
    Connect();
    LogCapture log;
    ::shutdown(mServer.fd(), SHUT_RDWR);
    ASSERT_TRUE(RunMainLoopUntil([&] { return log.Count("VCommThread read 0 length from TCP stream") > 0; }));
    RunMainLoopBriefly(20);
    EXPECT_EQ(log.Count("VCommThread read 0 length from TCP stream"), 1);
    EXPECT_EQ(mCitp.removed, 0);
}

} // namespace
