#pragma once

#include <cstdint>
#include <string>

// A named interval timer in a process-wide registry of 512 slots.
class VTimeStat {
public:
    static constexpr int kSlots = 512;
    explicit VTimeStat(const char* name);
    virtual ~VTimeStat();
    VTimeStat(const VTimeStat&) = delete;
    VTimeStat& operator=(const VTimeStat&) = delete;

    void Start();
    // The microseconds since Start, also added to the total.
    uint32_t End();
    static void ResetStats();
    // With the flag set, one line per registered stat through the shared logger.
    static void GetStats(bool log);

    uint16_t GetIndex() const { return mIndex; }
    uint32_t GetIntervals() const { return mIntervals; }
    uint64_t GetTotal() const { return mTotal; }

private:
    uint16_t mIndex = 0; // 1-based; 0 not registered
    std::string mName;
    uint32_t mIntervals = 0;
    uint32_t mStart = 0;
    uint64_t mTotal = 0;
};

// A named queue-depth record; New does nothing.
class VDepthLogger {
public:
    VDepthLogger(const char* name, uint32_t depth);
    void New(uint32_t) {}
    const std::string& GetName() const { return mName; }
    uint32_t GetDepth() const { return mDepth; }

private:
    uint8_t mFlag = 1;
    uint32_t mWords[2] = {};
    uint32_t mDepth;
    std::string mName;
};
