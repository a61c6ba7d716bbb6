#include "showfiles/SbDataMgr.h"

#include "foundation/VLog.h"
#include "foundation/VMsgLog.h"
#include "foundation/VOBufferStream.h"
#include "foundation/VProgress.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbProgress.h"
#include "showdata/SbBlobQueue.h"
#include "showdata/SbShowData.h"
#include "showdata/VShowData.h"
#include "showfiles/SbShowFileMgr.h"

#include <cstdlib>
#include <cstring>
#include <map>

SbDataMgr* SbDataMgr::sDataThread = nullptr;
bool SbDataMgr::sIsHandling = false;
SbBlobQueue* SbDataMgr::sBlobQueue = nullptr;
SbDataMgrRecordConverter* SbDataMgr::sConverter = nullptr;

namespace {

constexpr uint16_t kDefaultsClass = 203;
constexpr uint16_t kPresetClass = 124;
constexpr uint16_t kCueDataClass = 198;
constexpr uint16_t kMaxChannel = 2000;

uint64_t Now() {
    return SbPGlue::GetMilliS();
}

void PostLog(unsigned char level, const char* text) {
    SbPGlue::SendMsg(new VMsgLog(level, text));
}

// The model show data, when there is one; asking for it must not make one.
VShowData* ShowData() {
    return SbShowData::GetBlobQueue() != nullptr ? VShowData::Instance() : nullptr;
}

} // namespace

class SbDataMgr::Service : public SbDataMgrService {
public:
    bool IsWorking() override { return SbDataMgr::IsWorking(); }
};

// ---------------------------------------------------------------------------

VPresetCueHandler::VPresetCueHandler(uint16_t classID, uint32_t lastIndex)
    : SbDataMgrHandler(classID), lastIndex(lastIndex) {}

VPresetCueHandler::~VPresetCueHandler() {
    EndProgress();
}

void VPresetCueHandler::EndProgress() {
    if (progressTask == 0) return;
    if (VProgress* progress = SbProgress::Instance()) progress->EndTask(progressTask);
    progressTask = 0;
}

bool VPresetCueHandler::StartHandling(const Job& job) {
    if (job.empty()) return false;
    startTime = Now();
    for (uint16_t n = 0; n <= kMaxChannel; ++n) sources[n] = n;
    for (const auto& [destination, source] : job)
        if (destination >= 1 && destination <= kMaxChannel) sources[destination] = source;
    if (classID == kCueDataClass) return false;
    EndProgress();
    const char* name = nullptr;
    if (classID == kPresetClass) {
        name = "Deleting/Moving Preset Data";
        progressTotal = 1000;
    } else if (classID == kDefaultsClass) {
        name = "Deleting/Moving Defaults Data";
        progressTotal = 59;
    }
    if (name != nullptr)
        if (VProgress* progress = SbProgress::Instance())
            progressTask = progress->NewTask(name, 0, progressTotal, 0);
    progressCount = 0;
    nextIndex = 1;
    try {
        SbShowFileMgr::RequestFileBlob(classID, 0, 1, SbDataMgr::sBlobQueue);
    } catch (...) {
        PostLog(0, "Deleter Catch");
        return false;
    }
    return true;
}

bool VPresetCueHandler::ServiceHandling() {
    if (Now() - startTime < SbDataMgr::kHandlerTimeoutMs) return true;
    // The blob asked for never came; its progress must not stay on show.
    EndProgress();
    return false;
}

void VPresetCueHandler::DumpSaveQueue() {
    uint32_t refused = 0;
    while (!saveQueue.empty()) {
        if (!SbShowFileMgr::SaveFileBlob(saveQueue.front(), true)) ++refused;
        saveQueue.pop_front();
    }
    if (refused != 0)
        PostLog(2, ("Channel data: " + std::to_string(refused) + " changed records were not saved").c_str());
}

void VPresetCueHandler::Rewrite(const TRef<VBlob*>& blob) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(blob->GetHeader());
    const uint32_t length = blob->GetLength();

    std::map<uint16_t, uint8_t> channelTypes;
    VShowData* data = ShowData();
    if (data != nullptr)
        if (TRef<VHubPatch*> patch = data->GetPatch(0)) channelTypes = patch->GetChannelTypes();

    VOBufferStream out(5120, true);
    out.Write(bytes, kBlobHeaderSize);
    uint32_t at = kBlobHeaderSize;
    if (classID == kCueDataClass && at + 4 <= length) {
        out.Write(bytes + at, 4);
        at += 4;
    }

    // Where each channel's record lies; a channel met twice keeps its last.
    struct Record {
        uint32_t typeAt = 0;
        uint32_t size = 0; // type byte, length byte and stream
    };
    std::array<Record, kMaxChannel + 1> records{};
    while (at + 4 <= length) {
        int16_t channel;
        std::memcpy(&channel, bytes + at, 2);
        if (channel < 1 || channel > kMaxChannel) break;
        const uint8_t streamLength = bytes[at + 3];
        if (at + 4 + streamLength > length) break;
        records[static_cast<size_t>(channel)] = Record{at + 2, uint32_t{streamLength} + 2};
        at += 4 + streamLength;
    }

    std::vector<uint8_t> converted;
    for (uint16_t n = 1; n <= kMaxChannel; ++n) {
        const uint16_t s = sources[n];
        if (s < 1 || s > kMaxChannel || records[s].size == 0) continue;
        const Record& r = records[s];
        out.Write(&n, 2);
        const uint8_t oldType = bytes[r.typeAt];
        auto patched = channelTypes.find(n);
        const uint8_t newType = patched != channelTypes.end() ? patched->second : 0;
        bool copy = true;
        if (newType != 0 && newType != oldType && data != nullptr) {
            VProfile* oldProfile = data->GetPatchProfile(oldType);
            VProfile* newProfile = data->GetPatchProfile(newType);
            if (oldProfile != nullptr && newProfile != nullptr) {
                VLog::Log(0, "Cue Data Type Diff ID: ", static_cast<int>(blob->GetIndex()), "  Channel: ", n);
                SbDataMgrRecordConverter* converter = SbDataMgr::GetRecordConverter();
                if (classID != kDefaultsClass && converter != nullptr) {
                    converted.clear();
                    if (converter->ConvertRecord(classID, oldProfile, newProfile, newType,
                                                 bytes + r.typeAt + 2, bytes[r.typeAt + 1], converted) &&
                        !converted.empty()) {
                        out.Write(converted.data(), static_cast<unsigned>(converted.size()));
                        copy = false;
                    }
                }
            }
        }
        if (copy) out.Write(bytes + r.typeAt, r.size);
    }
    const uint16_t end = 0;
    out.Write(&end, 2);
    const uint32_t total = out.GetPosition();
    out.WriteAtPosition(total, static_cast<unsigned>(offsetof(BlobHeader, length)));
    auto* record = reinterpret_cast<BlobHeader*>(out.DetachBuffer());
    if (record == nullptr) throw 1001;
    TRef<VBlob*> rewritten = new VBlob(record, 0, false);
    rewritten->SetTimeStamp();
    SbShowFileMgr::SaveFileBlob(rewritten, true);
}

bool VPresetCueHandler::HandleBlob(TRef<VBlob*> blob) {
    startTime = Now();
    if (blob && blob->GetLength() > kBlobHeaderSize) {
        try {
            Rewrite(blob);
        } catch (...) {
            PostLog(0, "Deleter Catch");
        }
    }
    if (saveQueue.size() >= 51) DumpSaveQueue();
    ++progressCount;
    if (progressTask != 0)
        if (VProgress* progress = SbProgress::Instance())
            progress->UpdateTask(progressTask, progressCount, VProgress::kUnchangedTotal);
    ++nextIndex;
    if (classID == kCueDataClass) return false;
    if (nextIndex <= lastIndex) {
        try {
            SbShowFileMgr::RequestFileBlob(classID, 0, nextIndex, SbDataMgr::sBlobQueue);
        } catch (...) {
            PostLog(0, "Deleter Catch");
            return false;
        }
        return true;
    }
    DumpSaveQueue();
    EndProgress();
    return false;
}

// ---------------------------------------------------------------------------

SbDataMgr::SbDataMgr() : blobQueue(std::make_unique<SbBlobQueue>()), service(std::make_unique<Service>()) {
    handlers.push_back(std::make_unique<VPresetCueHandler>(kDefaultsClass, 59));
    handlers.push_back(std::make_unique<VPresetCueHandler>(kPresetClass, 1000));
    handlers.push_back(std::make_unique<VPresetCueHandler>(kCueDataClass, 0));
    sBlobQueue = blobQueue.get();
    sDataThread = this;
    sIsHandling = false;
    SbModelServices::InstallDataMgr(service.get());
}

SbDataMgr::~SbDataMgr() {
    if (SbModelServices::DataMgr() == service.get()) SbModelServices::InstallDataMgr(nullptr);
    if (sDataThread == this) {
        sDataThread = nullptr;
        sBlobQueue = nullptr;
        sIsHandling = false;
    }
}

void SbDataMgr::MakeForModelTask() {
    if (sDataThread == nullptr) new SbDataMgr();
}

void SbDataMgr::MoveChannelData(std::unique_ptr<Job> job) {
    if (sDataThread == nullptr) return;
    sDataThread->jobs.push_back(std::move(job));
    SbConsoleState::NotifyBusy();
}

void SbDataMgr::DeleteChannelData(const VChannelBits& channels) {
    if (sDataThread == nullptr) return;
    auto job = std::make_unique<Job>();
    for (int i = 0; i < kMaxChannel; ++i)
        if (channels.Get(i)) job->emplace_back(static_cast<uint16_t>(i + 1), 0);
    MoveChannelData(std::move(job));
    SbConsoleState::NotifyBusy();
}

bool SbDataMgr::IsWorking() {
    return sDataThread != nullptr && (sIsHandling || sDataThread->current != nullptr);
}

int SbDataMgr::Idle() {
    if (!SbConsoleState::IsPorI(true)) {
        while (!sBlobQueue->IsEmpty()) sBlobQueue->PopFront();
        return 5000;
    }
    uint32_t delay = nextDelay;
    SbDataMgrHandler& handler = *handlers[handlerIndex];
    TRef<VBlob*> blob = sBlobQueue->PopFront();
    if (blob)
        sIsHandling = handler.HandleBlob(blob);
    else if (sIsHandling)
        sIsHandling = handler.ServiceHandling();
    else if (current)
        sIsHandling = handler.StartHandling(*current);
    else
        sIsHandling = false;

    if (!sIsHandling) {
        ++handlerIndex;
        delay = 100;
        if (handlerIndex >= handlers.size()) {
            handlerIndex = 0;
            current.reset();
            if (jobs.empty()) {
                delay = 5000;
            } else {
                PostLog(8, "Starting a Cue Data Move/Delete Cycle");
                current = std::move(jobs.front());
                jobs.pop_front();
                delay = current ? 50 : 5000;
            }
        }
    } else {
        delay = 1;
        SbConsoleState::NotifyBusy();
    }
    nextDelay = delay;
    return static_cast<int>(delay);
}
