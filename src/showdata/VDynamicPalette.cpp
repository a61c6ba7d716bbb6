#include "showdata/VDynamicPalette.h"

#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VLog.h"
#include "foundation/VOBufferStream.h"
#include "showdata/VShowData.h"
#include "showdata/VShowFileUtils.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint16_t kDynamicPaletteClass = 104;
constexpr unsigned kRepairedItem = 10;
constexpr uint8_t kErrorLevel = 0x82;

// A header and the descriptor payload written so far, in one malloc'd
// record with stamp and checksum 0.
BlobHeader* MakeRecord(unsigned int item, VCDescStream& desc) {
    const uint16_t end = 0;
    desc.GetStream()->Write(&end, 2);
    const uint32_t payload = desc.GetStream()->GetPosition();
    auto* h = static_cast<BlobHeader*>(std::calloc(1, kBlobHeaderSize + payload));
    if (h == nullptr) return nullptr;
    h->classID = kDynamicPaletteClass;
    h->version = 1;
    h->index = item;
    h->length = kBlobHeaderSize + payload;
    std::memcpy(h + 1, desc.GetStream()->GetBuffer(), payload);
    return h;
}

void WriteEntry(VCDescStream& desc, unsigned int paramID, const DynamicPaletteInfo& info) {
    if (info.key1 == 0 && info.dynType == 0) return;
    desc.OpenList(static_cast<uint16_t>(paramID));
    if (info.dynType == 0) {
        desc.WriteUInt16(1, 1);
    } else {
        desc.WriteUInt16(1, info.key1);
        desc.WriteUInt32(2, 0);
        desc.WriteByte(3, info.dynType);
        desc.WriteSInt16(4, info.dynRate);
        desc.WriteSInt16(5, info.dynSize);
        desc.WriteSInt16(6, info.dynOrientation);
        desc.WriteUInt16(7, info.key7);
    }
    desc.CloseList();
}

} // namespace

VDynamicPalette::VDynamicPalette(VShowData* hub)
    : VShowDataClient(kDynamicPaletteClass, kItemCount, 0x100000, hub) {}

VDynamicPalette::~VDynamicPalette() = default;

bool VDynamicPalette::SanePayload(const TRef<VBlob*>& blob) const {
    if (!blob || blob->GetLength() <= kBlobHeaderSize) return false;
    return VCDesc::SanityCheck(blob->GetDataPtr(), blob->GetDataLength(), 0xFFFF, false) == 0;
}

VFuncFilter VDynamicPalette::GetPaletteFilter(unsigned int item) {
    VFuncFilter filter;
    TRef<VBlob*> blob = GetBlob(item);
    if (!blob || blob->GetLength() <= kBlobHeaderSize) return filter;
    if (!SanePayload(blob)) {
        VLog::LogFmt(kErrorLevel, "Sanity check failed for dynamic palette item %d",
                     static_cast<int>(blob->GetIndex()));
        return filter;
    }
    for (VCDesc d = VCDesc::CreateVCDesc(blob->GetDataPtr(), blob->GetDataLength()); !d.IsTerminator();
         d = d.NextDesc()) {
        const uint16_t key = d.GetKey();
        if (key >= 1 && key <= 59) filter.SetParam(key);
    }
    return filter;
}

bool VDynamicPalette::ReadInfo(const TRef<VBlob*>& blob, unsigned int paramID, DynamicPaletteInfo& info) {
    for (VCDesc d = VCDesc::CreateVCDesc(blob->GetDataPtr(), blob->GetDataLength()); !d.IsTerminator();
         d = d.NextDesc()) {
        if (d.GetKey() != paramID || !d.IsList()) continue;
        info.key1 = d.KeyItem(1).ToUInt16();
        info.key2 = d.KeyItem(2).ToUInt32();
        info.dynType = d.KeyItem(3).ToByte();
        info.dynRate = d.KeyItem(4).ToSInt16();
        info.dynSize = d.KeyItem(5).ToSInt16();
        info.dynOrientation = d.KeyItem(6).ToSInt16();
        info.key7 = d.KeyItem(7).ToUInt16();
        return true;
    }
    return false;
}

void VDynamicPalette::GetPaletteInfo(unsigned int item, unsigned int paramID, DynamicPaletteInfo& info) {
    info = DynamicPaletteInfo();
    TRef<VBlob*> blob = GetBlob(item);
    if (!blob || blob->GetLength() <= kBlobHeaderSize) return;
    if (SanePayload(blob)) {
        ReadInfo(blob, paramID, info);
        return;
    }
    if (item == kRepairedItem) {
        BlobHeader* record = FixupStopAllDynamic(item);
        const bool sound =
            record != nullptr &&
            VCDesc::SanityCheck(record + 1, record->length - kBlobHeaderSize, 0xFFFF, false) == 0;
        if (sound) {
            StoreAndLoad(record);
            // The call answers from the record it was made for, which was
            // damaged, and so reads as empty.
            return;
        }
        std::free(record);
    }
    VLog::LogFmt(kErrorLevel, "Ignoring Invalid dynamic palette %d show data.",
                 static_cast<int>(blob->GetIndex()));
}

BlobHeader* VDynamicPalette::FixupStopAllDynamic(unsigned int item) {
    if (item < 1 || item > kItemCount) return nullptr;
    VCDescStream desc(1024);
    for (unsigned int id = 1; id <= 59; ++id) {
        if (!kParamAllUsed.HasParam(id)) continue;
        desc.OpenList(static_cast<uint16_t>(id));
        desc.WriteUInt16(1, 1);
        desc.CloseList();
    }
    return MakeRecord(item, desc);
}

void VDynamicPalette::SetPaletteInfo(DynamicPaletteInfo& info, unsigned int item, unsigned int paramID) {
    if (item < 1 || item > kItemCount) return;
    VCDescStream desc(1024);
    for (unsigned int id = 1; id <= 59; ++id) {
        DynamicPaletteInfo entry;
        if (id == paramID)
            entry = info;
        else
            GetPaletteInfo(item, id, entry);
        WriteEntry(desc, id, entry);
    }
    BlobHeader* record = MakeRecord(item, desc);
    if (record == nullptr) return;
    StoreAndLoad(record);
    if (VShowData* hub = VShowData::Instance())
        if (TRef<VConsoleLabel*> labels = hub->GetLabels())
            labels->SetDefaultLabelIfNeeded(classID, 220, item);
}

void VDynamicPalette::StoreAndLoad(BlobHeader* record) {
    TRef<VBlob*> blob = new VBlob(record, 0, false);
    blob->SetTimeStamp();
    VShowFileUtils::SaveShowBlob(blob, false);
    LoadBlob(blob);
}
