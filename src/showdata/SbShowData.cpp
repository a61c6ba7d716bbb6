#include "showdata/SbShowData.h"

#include "foundation/VEventUtil.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPModelTask.h"
#include "showdata/SbBlobQueue.h"
#include "showdata/SbEvent.h"
#include "showdata/VShowFileUtils.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

constexpr uint16_t kCueInfoClass = 123;
constexpr uint16_t kCueDataClass = 198;

std::atomic<SbShowFileMgrHooks*> sFileMgrHooks{nullptr};

// What the model's message handlers call in the show data.
class ShowDataService : public SbShowDataService {
public:
    void SafelyCopyMoveLabel(TRef<VMsg*> msg, bool flag) override {
        SbShowData::SafelyCopyMoveLabel(msg, flag);
    }
    void SetDefaultLabelIfNeeded(uint16_t labelClass, uint16_t subclass, uint32_t index) override {
        if (SbShowData* sd = SbShowData::Instance())
            if (TRef<VConsoleLabel*> labels = sd->GetLabels())
                labels->SetDefaultLabelIfNeeded(labelClass, subclass, index);
    }
    void SafelySaveLabel(const VStr255& text, uint16_t labelClass, uint16_t kind, uint32_t number,
                         bool flag) override {
        SbShowData::SafelySaveLabel(text, labelClass, kind, number, flag);
    }
    void DeleteProfiles(const std::set<uint8_t>& deviceTypes) override {
        if (SbShowData* sd = SbShowData::Instance()) sd->DeleteProfiles(deviceTypes);
    }
    void UpdateProfiles(const std::set<uint8_t>& deviceTypes, VProgress* progress) override {
        if (SbShowData* sd = SbShowData::Instance()) sd->UpdateProfiles(deviceTypes, progress);
    }
    void UpdateConsoleProfiles(bool) override {
        VLog::Log(2,
                  "••• Profile library rebuild refused: the show data holds no profile library to rebuild");
    }
};

ShowDataService sService;

} // namespace

SbShowFileMgrHooks* InstallShowFileMgrHooks(SbShowFileMgrHooks* hooks) {
    return sFileMgrHooks.exchange(hooks);
}

SbShowFileMgrHooks* GetShowFileMgrHooks() {
    return sFileMgrHooks.load();
}

SbShowData* SbShowData::sThis = nullptr;
SbBlobQueue* SbShowData::sBlobQueue = nullptr;

SbShowData::SbShowData() : VShowData(kShowDataModelModuleID, kShowDataRequiredClasses) {
    VNotifier<int, int, 8>::Add(this);
    sThis = this;
    if (sBlobQueue == nullptr) sBlobQueue = new SbBlobQueue();
    SbModelServices::InstallShowData(&sService);
}

SbShowData::~SbShowData() {
    if (SbModelServices::ShowData() == &sService) SbModelServices::InstallShowData(nullptr);
    labelServer = nullptr;
    VNotifier<int, int, 8>::Remove(this);
    if (sThis == this) {
        sThis = nullptr;
        delete sBlobQueue;
        sBlobQueue = nullptr;
    }
}

SbShowData* SbShowData::Instance() {
    if (sThis == nullptr) {
        VShowData::Instance();
        if (sThis == nullptr && VShowData::Instance() == nullptr) new SbShowData();
    }
    return sThis;
}

uint32_t SbShowData::TickCount() {
    return static_cast<uint32_t>(SbPGlue::GetMilliS() * 60 / 1000);
}

uint32_t SbShowData::GetBlobQueueID() {
    return sBlobQueue ? sBlobQueue->GetQueueID() : 0;
}

void SbShowData::NotifyCue(TRef<VCue*> cue, int16_t code) {
    VNotifier<TRef<VCue*>, short, 8>::Notify(cue, code, 0);
}

void SbShowData::RequestShowBlob(uint16_t classID, uint16_t subClassID, uint32_t index) {
    if (SbShowFileMgrHooks* files = GetShowFileMgrHooks()) {
        files->RequestFileBlob(classID, subClassID, index, sBlobQueue);
        return;
    }
    VLog::LogFmt(2, "Show blob request dropped: no show-file manager.  Class: %s",
                 SbEvent::Obj()->ClassToString(classID));
}

void SbShowData::NotifyNewPatch() {
    VNotifier<int, int, 8>::Notify(127, 1, 0);
}

void SbShowData::StoreBlob(TRef<VBlob*> blob) {
    VShowFileUtils::SaveShowBlob(blob, false);
}

void SbShowData::InitLabelServer() {
    labelServer = new VConsoleLabelServer(labels.Get());
}

void SbShowData::HandleShowBlob(TRef<VBlob*> blob) {
    uint32_t deletedCue = 0;
    if (blob && blob->GetHeader() != nullptr && blob->GetClassID() == kCueInfoClass &&
        blob->GetSubClassID() == 0 && blob->GetLength() <= kBlobHeaderSize && cueList) {
        if (TRef<VCue*> cue = cueList->GetCueByID(static_cast<uint16_t>(blob->GetIndex())))
            deletedCue = cue->GetCueID();
    }
    VShowData::HandleShowBlob(blob);
    if (deletedCue < 1 || deletedCue > kMaxCueID) return;
    SbShowFileMgrHooks* files = GetShowFileMgrHooks();
    if (files == nullptr || files->UndoInProgress()) return;
    // The cue's data goes with the cue, and the deletion can be undone.
    auto* record = static_cast<BlobHeader*>(std::calloc(1, kBlobHeaderSize));
    if (record == nullptr) return;
    record->classID = kCueDataClass;
    record->version = 1;
    record->index = deletedCue;
    record->length = kBlobHeaderSize;
    TRef<VBlob*> empty = new VBlob(record, 0, false);
    empty->SetTimeStamp();
    if (!files->SaveFileBlob(empty, true))
        VLog::LogFmt(2, "The data of deleted cue %u stays stored: its removal was not saved",
                     static_cast<unsigned>(deletedCue));
}

int SbShowData::Idle() {
    if (labelSaveTick != 0 && TickCount() - labelSaveTick > 20) {
        SafelySaveShowLabels(true);
        labelSaveTick = 0;
    }
    bool handled = false;
    while (sBlobQueue != nullptr && !sBlobQueue->IsEmpty()) {
        TRef<VBlob*> blob = sBlobQueue->PopFront();
        handled = true;
        HandleShowBlob(blob);
    }
    if (!SbConsoleState::IsBusy() && CommQSize() <= 10)
        VShowData::Idle(SbConsoleState::sConsoleState);
    else
        reloadTime = SbPGlue::GetMilliS();
    return handled ? 0 : 1;
}

void SbShowData::Listen(int code, int value, int) {
    if (code == kConsoleStateCode) HandleNotify(196, 11, static_cast<uint32_t>(value));
}

void SbShowData::BrokenLinkHack() {
    VLog::Log(0, "•• •• •• Model Show Data - Broken Link Fixup ••••••");
    VLog::Log(2, "••• Broken link fixup refused: the parameter stores hold no status data to repair");
}

void SbShowData::SafelySaveShowLabels(bool onlyChanged) {
    SbShowData* sd = sThis;
    if (sd == nullptr || !sd->labelServer) {
        VLog::Log(130, "ERROR! Attempt to save labels before ready");
        return;
    }
    sd->labelServer->SaveShowLabels(onlyChanged);
}

void SbShowData::SafelySaveLabel(const VStr255& text, uint16_t classID, uint16_t kind, uint32_t index,
                                 bool save) {
    SbShowData* sd = sThis;
    if (sd == nullptr || !sd->labelServer) {
        VLog::LogFmt(130, "ERROR! Attempt to save label for %s before ready",
                     SbEvent::Obj()->ClassToString(classID));
        return;
    }
    sd->labelServer->SaveLabel(text, classID, kind, index, save);
}

void SbShowData::SafelyCopyMoveLabel(TRef<VMsg*> msg, bool save) {
    SbShowData* sd = sThis;
    if (sd == nullptr || !sd->labelServer) {
        VLog::Log(130, "ERROR! Attempt to copy/move label for before ready");
        return;
    }
    sd->labelServer->CopyMoveLabel(msg, save);
    sd->labelSaveTick = std::max<uint32_t>(TickCount(), 1);
}
