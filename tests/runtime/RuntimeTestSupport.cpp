#include "RuntimeTestSupport.h"

#include "runtime/SbConsoleState.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPModelTask.h"
#include "runtime/SbSystemMsgQueue.h"
#include "runtime/VZUBState.h"

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>

std::vector<TakenEntry> TakeAll(SbTaskQueue* queue, bool withLogMessages) {
    std::vector<TakenEntry> out;
    if (queue == nullptr) return out;
    SbQueueEntry e;
    while (queue->Wait(e, 0)) {
        TakenEntry t;
        t.word1 = static_cast<uint32_t>(e.w1);
        t.word2 = e.w2;
        t.word3 = e.w3;
        if (SbQueueEntryIsQuit(e)) {
            t.quit = true;
            out.push_back(std::move(t));
            continue;
        }
        t.kind = SbQueueEntryKind(e.w1);
        switch (t.kind) {
        case kQEntryMsg: {
            auto* bytes = reinterpret_cast<uint8_t*>(e.w2);
            const auto* h = reinterpret_cast<const ZKHeader*>(bytes);
            t.msg = new VMsgMax(bytes, (h->msgDataLength & kMsgLengthMask) + kMsgHeaderSize);
            t.msg->SetReserved(static_cast<uint16_t>(e.w3 >> 16));
            t.msg->SetNativeWordEnd(static_cast<uint16_t>(e.w3 & 0xFFFF));
            std::free(bytes);
            if (!withLogMessages && t.msg->GetMsgID() == kMsgLog) continue;
            break;
        }
        case kQEntryData: {
            auto* block = reinterpret_cast<uint32_t*>(e.w3);
            auto* bytes = reinterpret_cast<uint8_t*>(block + 1);
            t.data.assign(bytes, bytes + block[0]);
            std::free(block);
            break;
        }
        case kQEntryBlob:
            std::free(reinterpret_cast<void*>(e.w2));
            break;
        default:
            break;
        }
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<TRef<VMsg*>> TakeMsgs(SbTaskQueue* queue, bool withLogMessages) {
    std::vector<TRef<VMsg*>> out;
    for (auto& t : TakeAll(queue, withLogMessages))
        if (t.msg) out.push_back(t.msg);
    return out;
}

TRef<VMsg*> MakeMsg(uint8_t id, uint8_t subID, uint16_t dest, const std::vector<uint8_t>& data,
                    uint16_t source) {
    TRef<VMsg*> msg = new VMsgMax(id, subID, dest);
    msg->SetMsgSource(source);
    if (!data.empty()) msg->Write(data.data(), static_cast<short>(data.size()));
    return msg;
}

void RuntimeFixture::DropQueue(uint8_t queueID) {
    SbTaskQueue* q = SbPGlue::IDToQ(queueID);
    SbPGlue::SetQueue(queueID, nullptr);
    SbTaskQueue::Delete(q);
}

void RuntimeFixture::SetReady(bool ready) {
    gHIDispatcherReady = ready;
    gModelDispatcherReady = ready;
}

void RuntimeFixture::SetUp() {
    mScopedClock = std::make_unique<platform::ScopedClock>(mClock);
    SbPGlue::CreateQueueRecord();
    for (uint8_t id : {kModelQueueID, kMainThreadQueueID, kCommQueueID})
        SbPGlue::SetQueue(id, SbTaskQueue::Create());
    SetReady(true);
    gConsoleID = 10007;
    gIsRecording = false;
    gOfflineConsole = false;
    gZUBSystemCommQueueDepth = 0;
}

void RuntimeFixture::TearDown() {
    SetReady(false);
    if (SbPQueueRecord* record = gQs.load()) {
        for (auto& slot : record->slot) {
            SbTaskQueue::Delete(slot.load());
            slot = nullptr;
        }
    }
    // What a test left in the paced queue goes nowhere now that the queues
    // are gone.
    gZUBSystemCommQueueDepth = 0;
    while (SbSystemMsgQueue::Instance()->Size() > 0) {
        SbSystemMsgQueue::sLastSendTime = 0;
        SbSystemMsgQueue::Instance()->Idle();
    }
    SbSystemMsgQueue::sLastSendTime = 0;
    gConsoleID = 10007;
    gIsRecording = false;
    gOfflineConsole = false;
    gZUBSystemCommQueueDepth = 0;
    mScopedClock.reset();
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
}

StdoutCapture::~StdoutCapture() {
    if (!mTaken) Take();
}

std::string StdoutCapture::Take() {
    std::fflush(stdout);
    mTaken = true;
    return testing::internal::GetCapturedStdout();
}

void EnsureTestApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "runtime_tests";
    static char* argv[] = {name, nullptr};
    // Lives for the whole process, as the program's own does.
    new QCoreApplication(argc, argv);
}
