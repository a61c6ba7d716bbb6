#pragma once

// The pass-through input state of one output location: whether the location
// takes Art-Net or sACN input, from which universe, when the input last
// arrived and whether it went stale, and the two frames of the merge (the
// last input universe received and the merged frame that goes out).
//
// The play thread owns the frames and writes every field; the fixture
// displays on the main thread read the flags and counters, which are atomic
// for that reason.

#include <atomic>
#include <cstdint>

class PassthroughArtnet {
public:
    PassthroughArtnet() = default;
    PassthroughArtnet(const PassthroughArtnet&) = delete;
    PassthroughArtnet& operator=(const PassthroughArtnet&) = delete;

    bool enableArtNet() const { return mEnableArtNet.load(std::memory_order_relaxed); }
    void setEnableArtNet(bool on) { mEnableArtNet.store(on, std::memory_order_relaxed); }
    bool enableSACN() const { return mEnableSACN.load(std::memory_order_relaxed); }
    void setEnableSACN(bool on) { mEnableSACN.store(on, std::memory_order_relaxed); }
    int univ() const { return mUniv.load(std::memory_order_relaxed); }
    void setUniv(int universe) { mUniv.store(universe, std::memory_order_relaxed); }

    // Seconds since 1 January 2001; 0 until the first input datagram.
    double lastReceiveTime() const { return mLastReceiveTime.load(std::memory_order_relaxed); }
    void setLastReceiveTime(double t) { mLastReceiveTime.store(t, std::memory_order_relaxed); }
    bool stale() const { return mStale.load(std::memory_order_relaxed); }
    void setStale(bool on) { mStale.store(on, std::memory_order_relaxed); }

    // The last input universe (512 bytes, owned by the location), or null.
    std::uint8_t* univBuffer() const { return mUnivBuffer; }
    void setUnivBuffer(std::uint8_t* frame) { mUnivBuffer = frame; }
    // The packet's DMX area while input is merged, else null.
    std::uint8_t* mergedBuffer() const { return mMergedBuffer; }
    void setMergedBuffer(std::uint8_t* frame) { mMergedBuffer = frame; }

    // Counts the input's transitions (first datagram, stale, fresh again).
    int status_increment() const { return mStatusIncrement.load(std::memory_order_relaxed); }
    void incrementStatus() { mStatusIncrement.fetch_add(1, std::memory_order_relaxed); }

    // Up-time seconds of the last hub preference message.
    double artnetHubTime() const { return mArtnetHubTime; }
    void setArtnetHubTime(double t) { mArtnetHubTime = t; }
    bool staleLog() const { return mStaleLog; }
    void setStaleLog(bool on) { mStaleLog = on; }

private:
    std::atomic<bool> mEnableArtNet{false};
    std::atomic<bool> mEnableSACN{false};
    std::atomic<int> mUniv{0};
    std::atomic<double> mLastReceiveTime{0};
    std::atomic<bool> mStale{true};
    std::uint8_t* mUnivBuffer = nullptr;
    std::uint8_t* mMergedBuffer = nullptr;
    std::atomic<int> mStatusIncrement{0};
    double mArtnetHubTime = 0;
    bool mStaleLog = true;
};
