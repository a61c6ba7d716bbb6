#pragma once

#include <atomic>
#include <cstdint>

namespace vlum {

// The engine's advisory log: problems and notes that engine code reports
// towards the consoles. A ring of five texts sent one per periodic call, or a
// message built at once for an immediate report. Everything is dropped while
// the advisory switch gError is 0.
class Advisory {
public:
    static constexpr int kEntries = 5;
    static constexpr int kTextSize = 80;
    static constexpr std::uint16_t kAdvisoryDestination = 0xFFFD;

    static void SendError(const char* text, std::uint8_t level) { SendLog(text, level, 0); }
    static void SendInfo(const char* text, std::uint8_t level) { SendLog(text, level, 0); }
    static void SendLog(const char* text, std::uint8_t level, std::uint8_t immediate);
    static void PeriodicSend();
    static bool IsDuplicate(const char* text);

    // Empties the ring and the flood count.
    static void Reset();

    static char mBuffer[kEntries][kTextSize];
    static std::uint8_t dataLength[kEntries];
    static std::uint8_t mLogType[kEntries];
    static std::uint8_t mHead;
    static std::uint8_t mTail;
    // Channel of the fixture that reports; set by the caller first, on the
    // caller's thread.
    static constinit thread_local std::uint32_t mLogChannel;
    // Texts logged since the last periodic send.
    static std::atomic<std::uint16_t> mFloodCount;

private:
    static void Hand(const char* text, std::uint8_t length, std::uint8_t level);
};

} // namespace vlum
