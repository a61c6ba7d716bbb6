#include "foundation/VProgress.h"

#include <cstring>

namespace {
constexpr uint32_t kSteps = 280;

uint32_t Step(uint32_t value, uint32_t total) {
    return total ? static_cast<uint32_t>(uint64_t(value) * kSteps / total) : 0;
}
} // namespace

uint8_t VProgress::NewTask(const char* name, uint8_t number, uint32_t total, uint32_t start) {
    uint32_t prefix = GetID();
    if (prefix < 0x1000000) return 0;
    if (number == 0) {
        for (uint8_t n = 1; n <= kMaxTasks && number == 0; ++n)
            if ((mIDs[n] >> 24) == 0) number = n;
        if (number == 0) return 0;
    } else if (number > kMaxTasks) {
        return 0;
    }
    mIDs[number] = (prefix & 0xFFFF00FF) | uint32_t(number) << 8;
    mTotal[number] = total;
    mLastValue[number] = start;
    VPrograssNewInfo info{};
    info.total = total;
    info.start = start;
    if (name) std::memcpy(info.name, name, strnlen(name, sizeof info.name));
    SendNewTask(mIDs[number], info);
    return number;
}

bool VProgress::IsRunning(uint8_t number) const {
    return number >= 1 && number <= kMaxTasks && (mIDs[number] >> 24) != 0;
}

void VProgress::UpdateTask(uint8_t number, uint32_t value, uint32_t total) {
    if (!IsRunning(number)) return;
    if (total != kUnchangedTotal) {
        SendNewTotal(mIDs[number], total);
        mTotal[number] = total;
    }
    uint32_t now = Step(value, mTotal[number]);
    uint32_t before = Step(mLastValue[number], mTotal[number]);
    if (now - before >= 4) {
        mLastValue[number] = value;
        SendUpdate(mIDs[number], value);
    }
}

void VProgress::EndTask(uint8_t number) {
    if (!IsRunning(number)) return;
    SendEnd(mIDs[number]);
    mIDs[number] = 0;
}

VProgressTask::VProgressTask(VProgress* reporter, const char* name, uint8_t number, uint32_t total,
                             uint32_t start)
    : mReporter(reporter) {
    if (mReporter) mNumber = mReporter->NewTask(name, number, total, start);
}

VProgressTask::~VProgressTask() {
    if (mReporter && mNumber && mReporter->IsRunning(mNumber)) mReporter->EndTask(mNumber);
}

void VProgressTask::Update(uint32_t value, uint32_t total) {
    if (mReporter && mNumber) mReporter->UpdateTask(mNumber, value, total);
}

VProgressCeilingHandler::VProgressCeilingHandler(VProgress* reporter, const char* name, uint8_t number,
                                                 uint32_t threshold)
    : mRequested(number), mReporter(reporter), mName(name ? std::string(name).substr(0, 64) : std::string()),
      mThreshold(threshold) {}

VProgressCeilingHandler::~VProgressCeilingHandler() {
    if (mReporter && mRunning) mReporter->EndTask(mRunning);
}

void VProgressCeilingHandler::Update(uint32_t count) {
    if (!mReporter) return;
    if (count < mThreshold) count = 0;
    if (count == 0) {
        if (mRunning) mReporter->EndTask(mRunning);
        mRunning = 0;
        mPeak = 0;
        return;
    }
    if (!mRunning) {
        mPeak = count;
        mRunning = mReporter->NewTask(mName.c_str(), mRequested, count, 0);
        return;
    }
    if (count > mPeak) {
        mPeak = count;
        mReporter->UpdateTask(mRunning, 0, count);
    } else {
        mReporter->UpdateTask(mRunning, mPeak - count);
    }
}
