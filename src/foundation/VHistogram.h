#pragma once

#include "foundation/VStr255.h"

#include <cstdint>

class VHistogramList;

// Binned counts of values or durations; when a value lies past the last bin
// and re-steps are left, neighbouring bins merge and the step doubles.
class VHistogram {
public:
    // Takes the list's first free slot as its ID (none when the list is full).
    VHistogram(VHistogramList* list, const VStr255& name, uint32_t binCount, uint32_t start, uint32_t step,
               uint32_t reSteps);
    virtual ~VHistogram();
    VHistogram(const VHistogram&) = delete;
    VHistogram& operator=(const VHistogram&) = delete;

    void Add(uint32_t value);
    void Remove(uint32_t value);
    // The above-end count for an index past the last bin.
    uint32_t GetBin(uint32_t index) const;
    // Bins, the below-start and above-end counts and the samples; the sum,
    // floor and ceiling stay.
    void Reset();
    void ReStep(uint32_t value);
    // The report through the shared logger at level 0.
    void DumpToLog() const;
    void Dump() const {}

    const VStr255& GetName() const { return mName; }
    uint32_t GetBinCount() const { return mBinCount; }
    uint32_t GetStep() const { return mStep; }
    uint32_t GetReStepsLeft() const { return mReSteps; }
    uint64_t GetSamples() const { return mSamples; }
    uint32_t GetBelowStart() const { return mBelowStart; }
    uint32_t GetAboveEnd() const { return mAboveEnd; }
    uint32_t GetFloor() const { return mFloor; }
    uint32_t GetCeiling() const { return mCeiling; }
    uint64_t GetSum() const { return mSum; }
    uint16_t GetID() const { return mID; }

private:
    friend class VHistogramList;
    // The bin of a value; -1 below the start.
    int64_t BinOf(uint32_t value) const;

    VStr255 mName;
    uint32_t mBinCount;
    uint32_t mStart;
    uint32_t mStep;
    uint32_t* mBins;
    uint32_t mReSteps;
    uint64_t mSamples = 0;
    uint32_t mBelowStart = 0;
    uint32_t mAboveEnd = 0;
    uint32_t mFloor = 0xFFFFFFFF;
    uint32_t mCeiling = 0;
    uint64_t mSum = 0;
    uint16_t mID = 0;
    VHistogramList* mList;
};

// 128 histogram slots, IDs 1 to 128; the list owns nothing.
class VHistogramList {
public:
    static constexpr int kSlots = 128;
    VHistogramList() = default;
    virtual ~VHistogramList();
    // The first free ID, 0 when full.
    uint16_t Add(VHistogram* histogram);
    VHistogram* GetHistogramByID(uint16_t id) const;
    void Delete(VHistogram* histogram);

private:
    VHistogram* mSlots[kSlots] = {};
};

// Adds the microseconds spent in its scope to a histogram.
class StHistogramAdd {
public:
    explicit StHistogramAdd(VHistogram* histogram);
    ~StHistogramAdd();
    StHistogramAdd(const StHistogramAdd&) = delete;
    StHistogramAdd& operator=(const StHistogramAdd&) = delete;

private:
    VHistogram* mHistogram;
    uint32_t mStart;
};

// Dumps the histograms of its list on request (notification tag 92).
class VDebugHandler {
public:
    static constexpr uint16_t kTag = 92;
    explicit VDebugHandler(int unused = 0);
    virtual ~VDebugHandler();
    // Command 1 keeps the value; command 2 dumps histograms 1 to 127.
    virtual void HandleNotify(uint16_t tag, uint32_t command, uint32_t value);
    VHistogramList& GetList() { return mList; }
    uint32_t GetLastValue() const { return mLastValue; }

private:
    VHistogramList mList;
    uint32_t mLastValue = 0;
};
