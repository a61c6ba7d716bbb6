#include "luminaire/Advisory.h"

#include "foundation/TRef.h"
#include "foundation/VMsg.h"
#include "foundation/VMsgGlue.h"
#include "luminaire/EngineClock.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace vlum {

char Advisory::mBuffer[kEntries][kTextSize] = {};
std::uint8_t Advisory::dataLength[kEntries] = {};
std::uint8_t Advisory::mLogType[kEntries] = {};
std::uint8_t Advisory::mHead = 0;
std::uint8_t Advisory::mTail = 0;
constinit thread_local std::uint32_t Advisory::mLogChannel = 0;
std::atomic<std::uint16_t> Advisory::mFloodCount{0};

namespace {

constexpr std::size_t kMaxText = Advisory::kTextSize - 1;

// The ring is filled from every thread that runs fixtures (the play thread's
// frame workers among them).
std::mutex& RingLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

void Advisory::SendLog(const char* text, std::uint8_t level, std::uint8_t immediate) {
    char local[256];
    std::strncpy(local, text ? text : "", sizeof local - 1);
    local[sizeof local - 1] = '\0';
    if (gError == 0) return;

    const std::size_t length = std::min(std::strlen(local), kMaxText);
    local[length] = '\0';
    if (immediate) {
        Hand(local, static_cast<std::uint8_t>(length), level);
        return;
    }
    std::lock_guard guard(RingLock());
    dataLength[mHead] = static_cast<std::uint8_t>(length);
    std::memcpy(mBuffer[mHead], local, length + 1);
    mLogType[mHead] = level;
    // A full ring keeps overwriting its newest entry.
    const std::uint8_t next = static_cast<std::uint8_t>((mHead + 1) % kEntries);
    if (next != mTail) mHead = next;
}

void Advisory::PeriodicSend() {
    char text[kTextSize];
    std::uint8_t length, level;
    {
        std::lock_guard guard(RingLock());
        mFloodCount = 0;
        if (mHead == mTail) return;
        std::memcpy(text, mBuffer[mTail], kTextSize);
        length = dataLength[mTail];
        level = mLogType[mTail];
        mTail = static_cast<std::uint8_t>((mTail + 1) % kEntries);
    }
    Hand(text, length, level);
}

bool Advisory::IsDuplicate(const char* text) {
    std::lock_guard guard(RingLock());
    return mHead != mTail && text != nullptr && std::strcmp(mBuffer[mHead], text) == 0;
}

void Advisory::Reset() {
    std::lock_guard guard(RingLock());
    std::memset(mBuffer, 0, sizeof mBuffer);
    std::memset(dataLength, 0, sizeof dataLength);
    std::memset(mLogType, 0, sizeof mLogType);
    mHead = 0;
    mTail = 0;
    mLogChannel = 0;
    mFloodCount = 0;
}

// An advisory travels as a log message towards the consoles; the message
// layer's sender takes it, and without one it is dropped.
void Advisory::Hand(const char* text, std::uint8_t length, std::uint8_t level) {
    TRef<VMsg*> msg(new VMsgMax(kMsgLog, level, kAdvisoryDestination));
    msg->SetMsgSource(gDeviceThumbwheel);
    msg->Write(text, static_cast<short>(length + 1));
    msg->SetMsgDataLength(length);
    if (VMsgGlue* glue = GetMsgGlue()) glue->SendMsg(msg);
}

} // namespace vlum
