#include "foundation/VHistogram.h"

#include "foundation/VLog.h"
#include "foundation/VQueueGlue.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {
int Digits(uint64_t n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}
std::string RightAligned(uint64_t n, int width) {
    std::string s = std::to_string(n);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, ' ') + s;
}
} // namespace

VHistogram::VHistogram(VHistogramList* list, const VStr255& name, uint32_t binCount, uint32_t start,
                       uint32_t step, uint32_t reSteps)
    : mName(name), mBinCount(binCount), mStart(start), mStep(step ? step : 1),
      mBins(new uint32_t[binCount ? binCount : 1]()), mReSteps(reSteps), mList(list) {
    if (mList) mID = mList->Add(this);
}

VHistogram::~VHistogram() {
    if (mList) mList->Delete(this);
    delete[] mBins;
}

int64_t VHistogram::BinOf(uint32_t value) const {
    // A value below the start is below the start whatever the step.
    if (value < mStart) return -1;
    return (value - mStart) / mStep;
}

void VHistogram::Add(uint32_t value) {
    mSum += value;
    ++mSamples;
    mFloor = std::min(mFloor, value);
    mCeiling = std::max(mCeiling, value);
    int64_t bin = BinOf(value);
    if (bin < 0) {
        ++mBelowStart;
        return;
    }
    while (bin >= mBinCount && mReSteps > 0 && mStep <= 0x80000000u) {
        ReStep(value);
        bin = BinOf(value);
    }
    if (bin < mBinCount)
        ++mBins[bin];
    else
        ++mAboveEnd;
}

void VHistogram::ReStep(uint32_t value) {
    while (BinOf(value) >= mBinCount && mReSteps > 0 && mStep <= 0x80000000u) {
        for (uint32_t j = 0; j < mBinCount; ++j) {
            uint64_t a = 2ull * j, b = a + 1;
            uint32_t sum = 0;
            if (a < mBinCount) sum = mBins[a] + (b < mBinCount ? mBins[b] : 0);
            mBins[j] = sum;
        }
        mStep *= 2;
        --mReSteps;
    }
}

void VHistogram::Remove(uint32_t value) {
    if (mSamples > 0) --mSamples;
    int64_t bin = BinOf(value);
    uint32_t* count = bin < 0 ? &mBelowStart : bin < mBinCount ? &mBins[bin] : &mAboveEnd;
    if (*count > 0) --*count;
}

uint32_t VHistogram::GetBin(uint32_t index) const {
    return index < mBinCount ? mBins[index] : mAboveEnd;
}

void VHistogram::Reset() {
    std::fill(mBins, mBins + mBinCount, 0u);
    mBelowStart = mAboveEnd = 0;
    mSamples = 0;
}

void VHistogram::DumpToLog() const {
    std::string name(mName.cstr());
    if (mSamples == 0) {
        VLog::Log(0, (name + "Empty").c_str());
        return;
    }
    uint32_t largest = 0;
    for (uint32_t i = 0; i < mBinCount; ++i) largest = std::max(largest, mBins[i]);
    const int countWidth = Digits(largest) + 3;
    const int labelWidth = Digits(uint64_t(mStart) + uint64_t(mBinCount) * mStep) + 1;
    const uint32_t perLine = Digits(largest) > 3 ? 10 : 20;
    std::string head = name + "  below start: " + std::to_string(mBelowStart) +
                       "  above end: " + std::to_string(mAboveEnd) + "  step size: " + std::to_string(mStep) +
                       "  floor: " + std::to_string(mFloor) + "  ceiling: " + std::to_string(mCeiling) +
                       "  average: " + std::to_string(mSum / mSamples) +
                       "  total: " + std::to_string(mSamples);
    VLog::LogFmt(0, "%s", head.c_str());
    for (uint32_t first = 0; first < mBinCount; first += perLine) {
        std::string line = RightAligned(uint64_t(mStart) + uint64_t(first) * mStep, labelWidth) + " :";
        for (uint32_t i = first; i < std::min(mBinCount, first + perLine); ++i)
            line += RightAligned(mBins[i], countWidth);
        VLog::LogFmt(0, "%s", line.c_str());
    }
}

VHistogramList::~VHistogramList() {
    for (VHistogram* h : mSlots)
        if (h) h->mList = nullptr;
}

uint16_t VHistogramList::Add(VHistogram* histogram) {
    for (int i = 0; i < kSlots; ++i)
        if (!mSlots[i]) {
            mSlots[i] = histogram;
            return static_cast<uint16_t>(i + 1);
        }
    return 0;
}

VHistogram* VHistogramList::GetHistogramByID(uint16_t id) const {
    return id >= 1 && id <= kSlots ? mSlots[id - 1] : nullptr;
}

void VHistogramList::Delete(VHistogram* histogram) {
    for (VHistogram*& h : mSlots)
        if (h == histogram) h = nullptr;
}

StHistogramAdd::StHistogramAdd(VHistogram* histogram) : mHistogram(histogram), mStart(VGlueMicroS()) {}

StHistogramAdd::~StHistogramAdd() {
    if (mHistogram) mHistogram->Add(VGlueMicroS() - mStart);
}

VDebugHandler::VDebugHandler(int) {}

VDebugHandler::~VDebugHandler() = default;

void VDebugHandler::HandleNotify(uint16_t, uint32_t command, uint32_t value) {
    if (command == 1) {
        mLastValue = value;
    } else if (command == 2) {
        for (uint16_t id = 1; id <= 127; ++id)
            if (VHistogram* h = mList.GetHistogramByID(id)) h->DumpToLog();
    }
}
