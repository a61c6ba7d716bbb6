#include "foundation/VMsgLog.h"

namespace {
constexpr uint16_t kModelAddress = 10007;
}

VMsgLog::VMsgLog(uint8_t level, const char* text) {
    std::memset(mBuffer, 0, sizeof(mBuffer));
    size_t n = text ? strnlen(text, kMaxLogText) : 0;
    *GetMsgPtr() = ZKHeader{kMsgLog, level, kModelAddress, kModelAddress, static_cast<uint16_t>(n)};
    if (n) std::memcpy(mBuffer + kMsgHeaderSize, text, n);
}

VMsgLog::~VMsgLog() = default;
