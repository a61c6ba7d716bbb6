#include "showdata/VLumDefaultsData.h"

#include "foundation/VLog.h"
#include "foundation/VMacLog.h"

#include <cstring>

namespace {
constexpr uint16_t kLumDefaultsClass = 203;
}

VLumDefaultsData::VLumDefaultsData() : VShowDataBase(kLumDefaultsClass) {}

VLumDefaultsData::~VLumDefaultsData() = default;

void VLumDefaultsData::RequestBlobs() {
    for (auto& s : slots) s = nullptr;
    VShowDataBase::RequestBlobs();
}

bool VLumDefaultsData::LoadBlob(TRef<VBlob*> blob) {
    if (!blob || blob->GetClassID() != classID) return false;
    if (blob->flag) SetLoaded();
    const uint32_t index = blob->GetIndex();
    if (index < 1 || index > kItemCount) return false;
    slots[index - 1] = blob->GetLength() > kBlobHeaderSize ? blob : TRef<VBlob*>();
    return true;
}

TRef<VBlob*> VLumDefaultsData::GetBlob(unsigned int index) {
    if (index < 1 || index > kItemCount) return nullptr;
    return slots[index - 1];
}

TRef<VLumDefaultsInfo*> VLumDefaultsData::GetLumDefaultsInfo(unsigned int index) {
    return new VLumDefaultsInfo(GetBlob(index));
}

std::set<uint8_t> VLumDefaultsData::GetUsedDeviceTypes() {
    std::set<uint8_t> types;
    for (const TRef<VBlob*>& blob : slots) {
        if (!blob || blob->GetLength() <= kBlobHeaderSize) continue;
        const auto* p = static_cast<const uint8_t*>(blob->GetDataPtr());
        const uint32_t size = blob->GetDataLength();
        uint32_t at = 0;
        while (at + 2 <= size) {
            uint16_t channel;
            std::memcpy(&channel, p + at, 2);
            if (channel == 0 || channel > 2000) break;
            if (at + 4 > size) {
                VLog::Log(0, "Dowloader Catch");
                break;
            }
            types.insert(p[at + 2]);
            const uint32_t length = p[at + 3];
            if (at + 4 + length > size) {
                VLog::Log(0, "Dowloader Catch");
                break;
            }
            at += 4 + length;
        }
    }
    VMacLog::LogTypeSet("•Used Default Data Device Types  ", types, 0);
    return types;
}
