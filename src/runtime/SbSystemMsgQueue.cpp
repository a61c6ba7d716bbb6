#include "runtime/SbSystemMsgQueue.h"

#include "foundation/VMsg.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPModelTask.h"

#include <cstring>

uint64_t SbSystemMsgQueue::sLastSendTime = 0;

namespace {

bool IsSplitMsg(VMsg* msg) {
    return msg->GetMsgDest() == kSplitAddress && msg->GetMsgDataLength() >= 4;
}

void WriteSplitWords(VMsg* msg, uint16_t w0, uint16_t w1) {
    uint8_t* data = msg->GetDataPtr();
    std::memcpy(data, &w0, 2);
    std::memcpy(data + 2, &w1, 2);
}

// A clone takes this console's ID as its source; when the source carries
// the checksum the clone must carry it too.
TRef<VMsg*> CloneTo(VMsg* msg, uint16_t dest, bool checksum) {
    TRef<VMsg*> clone = msg->Clone(dest);
    if (checksum) clone->SetMsgSource(msg->GetMsgSource());
    return clone;
}

} // namespace

SbSystemMsgQueue* SbSystemMsgQueue::Instance() {
    static SbSystemMsgQueue* sInstance = new SbSystemMsgQueue();
    return sInstance;
}

void SbSystemMsgQueue::push(TRef<VMsg*> msg, const PatchItemAddrs& addrs, bool checksum) {
    if (!msg) return;
    if (gOfflineConsole) {
        SbPGlue::SendMsgToSystem(msg, addrs, checksum);
        return;
    }
    if (IsSplitMsg(msg.Get())) {
        if (addrs.third != 0) {
            TRef<VMsg*> clone = msg->Clone(0);
            WriteSplitWords(clone.Get(), addrs.first, addrs.third);
            if (checksum) clone->SetSourceAsChecksum();
            mQueue.Push(clone);
        }
        WriteSplitWords(msg.Get(), addrs.first, addrs.second);
        if (checksum) msg->SetSourceAsChecksum();
        mQueue.Push(msg);
        return;
    }
    if (addrs.first == 0) return;
    if (checksum) msg->SetSourceAsChecksum();
    if (addrs.third != 0) mQueue.Push(CloneTo(msg.Get(), addrs.third, checksum));
    if (addrs.second != 0) mQueue.Push(CloneTo(msg.Get(), addrs.second, checksum));
    msg->SetMsgDest(addrs.first);
    mQueue.Push(msg);
}

void SbSystemMsgQueue::Idle() {
    if (mQueue.Size() == 0) return;
    if (gZUBSystemCommQueueDepth > 10) return;
    uint64_t now = SbPGlue::GetMilliS();
    if (!gOfflineConsole && now <= sLastSendTime + 1) return;
    sLastSendTime = now;
    if (TRef<VMsg*> msg = mQueue.Pop()) SbPGlue::SendMsg(msg);
}

void SbPGlue::SendMsgToSystem(TRef<VMsg*> msg, const PatchItemAddrs& addrs, bool checksum) {
    if (!msg || !IsSplitMsg(msg.Get())) return;
    if (addrs.third != 0) {
        TRef<VMsg*> clone = msg->Clone(0);
        WriteSplitWords(clone.Get(), addrs.first, addrs.third);
        if (checksum) clone->SetSourceAsChecksum();
        SendMsg(clone);
    }
    WriteSplitWords(msg.Get(), addrs.first, addrs.second);
    if (checksum) msg->SetSourceAsChecksum();
    SendMsg(msg);
}
