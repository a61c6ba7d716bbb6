#include "showdata/VCueStackData.h"

#include "showdata/VShowFileUtils.h"

namespace {
constexpr uint16_t kCueStackClass = 105;
}

VCueStackInfo::VCueStackInfo(TRef<VBlob*> blob) : blob(std::move(blob)) {}

VCueStackInfo::~VCueStackInfo() = default;

CueStackRecord* VCueStackInfo::Record() const {
    if (!blob || blob->GetHeader() == nullptr || blob->GetLength() < VCueStackData::kMinUsableLength)
        return nullptr;
    auto* r = static_cast<CueStackRecord*>(blob->GetDataPtr());
    return (r->flags & kCueStackValid) ? r : nullptr;
}

bool VCueStackInfo::IsStackValid() const {
    return Record() != nullptr;
}
bool VCueStackInfo::GetLoop() const {
    const CueStackRecord* r = Record();
    return r && (r->flags & kCueStackLoop);
}
bool VCueStackInfo::GetIndependent() const {
    const CueStackRecord* r = Record();
    return r && (r->flags & kCueStackIndependent);
}
VFuncFilter VCueStackInfo::GetFF() const {
    const CueStackRecord* r = Record();
    return r ? r->filter : VFuncFilter();
}
uint16_t VCueStackInfo::GetRate() const {
    const CueStackRecord* r = Record();
    return r ? r->rate : 100;
}
uint16_t VCueStackInfo::GetFollowTime() const {
    const CueStackRecord* r = Record();
    return r ? r->followTime : 0;
}
uint8_t VCueStackInfo::GetFollowType() const {
    const CueStackRecord* r = Record();
    return r ? r->followType : 0;
}
uint8_t VCueStackInfo::GetBumpMode() const {
    const CueStackRecord* r = Record();
    return r ? r->bumpMode : 0;
}
uint8_t VCueStackInfo::GetPriority() const {
    const CueStackRecord* r = Record();
    return r ? r->priority : 0;
}

void VCueStackInfo::SetLoop(bool loop) {
    if (CueStackRecord* r = Record()) r->flags = loop ? r->flags | kCueStackLoop : r->flags & ~kCueStackLoop;
}
void VCueStackInfo::SetIndependent(bool independent) {
    if (CueStackRecord* r = Record())
        r->flags = independent ? r->flags | kCueStackIndependent : r->flags & ~kCueStackIndependent;
}
void VCueStackInfo::SetFF(VFuncFilter filter) {
    if (CueStackRecord* r = Record()) r->filter = filter;
}
void VCueStackInfo::SetRate(unsigned short rate) {
    if (CueStackRecord* r = Record()) r->rate = rate == 0 ? 1 : rate > 999 ? 999 : rate;
}
void VCueStackInfo::SetFollowTime(unsigned short time) {
    if (CueStackRecord* r = Record()) r->followTime = time;
}
void VCueStackInfo::SetFollowType(unsigned char type) {
    if (CueStackRecord* r = Record()) r->followType = type;
}
void VCueStackInfo::SetBumpMode(unsigned char mode) {
    if (CueStackRecord* r = Record()) r->bumpMode = mode;
}
void VCueStackInfo::SetPriority(unsigned char priority) {
    if (CueStackRecord* r = Record()) r->priority = priority > 10 ? 10 : priority;
}

void VCueStackInfo::CommitEdit() {
    if (!blob || blob->GetHeader() == nullptr) return;
    blob->SetTimeStamp();
    VShowFileUtils::SaveShowBlob(blob, false);
}

VCueStackData::VCueStackData() : VShowDataBase(kCueStackClass) {}

VCueStackData::~VCueStackData() = default;

void VCueStackData::RequestBlobs() {
    for (auto& s : slots) s = nullptr;
    VShowDataBase::RequestBlobs();
}

bool VCueStackData::LoadBlob(TRef<VBlob*> blob) {
    if (!blob || blob->GetClassID() != classID) return false;
    if (blob->flag) SetLoaded();
    const uint32_t index = blob->GetIndex();
    if (index < 1 || index > kStackCount) return false;
    TRef<VBlob*>& slot = slots[index - 1];
    if (blob->GetLength() > kBlobHeaderSize) {
        const bool replaced = static_cast<bool>(slot);
        slot = blob;
        NotifyChange(replaced ? kShowDataChangeReplaced : kShowDataChangeAdded, index);
    } else if (slot) {
        slot = nullptr;
        NotifyChange(kShowDataChangeEmptied, index);
    }
    return true;
}

TRef<VBlob*> VCueStackData::GetBlob(unsigned int index) {
    if (index < 1 || index > kStackCount) return nullptr;
    return slots[index - 1];
}

TRef<VCueStackInfo*> VCueStackData::GetCueStackInfo(unsigned int index) {
    return new VCueStackInfo(GetBlob(index));
}

unsigned int VCueStackData::NextStackID(unsigned int after) {
    for (unsigned int n = after + 1; n <= kStackCount && n > after; ++n)
        if (slots[n - 1]) return n;
    return 0;
}
