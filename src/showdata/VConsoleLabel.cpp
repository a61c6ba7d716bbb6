#include "showdata/VConsoleLabel.h"

#include "foundation/VEventMsg.h"
#include "foundation/VMsg.h"
#include "showdata/VShowData.h"
#include "showdata/VShowFileUtils.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kLabelEventID = 4;
constexpr uint16_t kKeywordLabel = 305;
constexpr uint16_t kModelDestination = 10007;

// Copies the text into a fixed field, cut to leave room for its terminator.
void WriteField(uint8_t* field, uint32_t size, const VStr255& text) {
    std::memset(field, 0, size);
    const uint32_t n = std::min<uint32_t>(text.Length(), size - 1);
    std::memcpy(field, text.PStr() + 1, n);
}

uint8_t* Field(const TRef<VBlob*>& blob, uint32_t offset, uint32_t size) {
    if (!blob || blob->GetHeader() == nullptr) return nullptr;
    if (static_cast<uint64_t>(offset) + size > blob->GetLength()) return nullptr;
    return reinterpret_cast<uint8_t*>(blob->GetHeader()) + offset;
}

} // namespace

VConsoleLabel::VConsoleLabel() : VShowDataBase(kLabelSubClass) {
    notifyHub = false;
}

VConsoleLabel::~VConsoleLabel() = default;

uint32_t VConsoleLabel::SanityCheck() {
    return VLabel::SanityCheck();
}

void VConsoleLabel::NotifyChange(uint16_t classID, uint16_t kind, uint16_t first, uint16_t last) {
    if (VShowData* hub = VShowData::Instance()) hub->NotifyLabelChanged(classID, kind, first, last);
}

bool VConsoleLabel::LoadBlob(TRef<VBlob*> blob) {
    if (!blob || blob->GetHeader() == nullptr || blob->GetSubClassID() != kLabelSubClass) return false;
    SetBlob(blob, blob->GetClassID());
    return true;
}

void VConsoleLabel::RequestBlobs() {
    VShowData* hub = VShowData::Instance();
    if (hub == nullptr) return;
    for (uint16_t cls : kLabelClasses) hub->RequestShowBlob(cls, kLabelSubClass, 0);
}

void VConsoleLabel::SetDefaultLabelIfNeeded(uint16_t classID, uint16_t kind, uint32_t index) {
    if (classID == 123 || classID == 131 || classID == 149) return;
    if (kind != 0 && kind != kLabelKindItem) return;
    SanityCheck();
    VStr255 line1, line2, line3;
    StringToMultiLine(GetLabel(classID, kLabelKindItem, index), line1, line2, line3);
    if (line1.Length() == 0 && line2.Length() == 0 && line3.Length() == 0) {
        SanityCheck();
        SendDefaultEvent(classID, kLabelKindItem, index, false);
        SanityCheck();
    }
}

void VConsoleLabel::SendDefaultEvent(uint16_t classID, uint16_t kind, uint32_t index, bool) {
    VStr255 text;
    StringToOneLine(GetDefaultLabel(classID, kind, index), VStr255(), VStr255(), text);
    SendEvent(text, classID, kind, index, false);
}

void VConsoleLabel::SendEvent(const VStr255& text, uint16_t classID, uint16_t kind, uint32_t index,
                              bool flag) {
    if (classID == 179) return;
    if (kind == kLabelKindArchiveBank) kind = kLabelKindBank;
    if (kind == kLabelKindArchivePage) kind = kLabelKindPage;
    TRef<VMsg*> msg = new VEventMsg(kLabelEventID);
    auto* event = static_cast<VEventMsg*>(msg.Get());
    switch (classID) {
    case 123:
        event->WriteCueSpec(123, index);
        event->WriteKeyword(kKeywordLabel);
        break;
    case 131:
        event->WriteUInt16(131, static_cast<uint16_t>(index));
        break;
    case 149:
        event->Write2DecFixed(149, index);
        event->WriteKeyword(kKeywordLabel);
        break;
    default:
        event->SetMsgDest(kModelDestination);
        if (kind == kLabelKindBank || kind == kLabelKindPage) {
            event->WriteKeyword(classID);
            event->WriteSInt32(kind, static_cast<int32_t>(index));
        } else if (index != 0) {
            event->WriteSInt32(classID, static_cast<int32_t>(index));
        } else {
            event->WriteKeyword(classID);
        }
        break;
    }
    event->WritePString(kLabelKindItem, text.PStr());
    if (!flag) event->SetMsgSubID(event->GetMsgSubID() | kEventNoRecord);
    event->Send();
}

VConsoleLabelServer::VConsoleLabelServer(VLabel* store) : store(store) {}

VConsoleLabelServer::~VConsoleLabelServer() = default;

TRef<VBlob*> VConsoleLabelServer::CreateLabelBlob(int16_t classID, int16_t index) {
    if (store == nullptr) return nullptr;
    const uint32_t blobCount = VLabel::BlobCountOf(static_cast<uint16_t>(classID));
    if (blobCount != 0 && index >= 1 && static_cast<uint32_t>(index) <= blobCount) {
        TRef<VBlob*> stored =
            store->GetStoredBlob(static_cast<uint16_t>(classID), static_cast<uint32_t>(index));
        if (stored) return stored;
    }
    TRef<VBlob*> blob = index == 1 ? VLabel::InitBankPageBlob(classID, VLabel::kBankRecordCount)
                                   : VLabel::InitButtonBlob(classID, index);
    if (blob) store->SetBlob(blob, classID);
    return blob;
}

void VConsoleLabelServer::SetLabel(const VStr255& text, uint16_t classID, uint32_t item) {
    if (store == nullptr || item < 1 || item > VLabel::ItemCountOf(classID)) return;
    const uint32_t index = VLabel::ItemBlobIndex(item);
    TRef<VBlob*> blob = CreateLabelBlob(static_cast<int16_t>(classID), static_cast<int16_t>(index));
    uint8_t* field = Field(blob, VLabel::ItemOffset(item), VLabel::kItemFieldSize);
    if (field == nullptr) return;
    store->SetChanged(classID, index, true);
    WriteField(field, VLabel::kItemFieldSize, text);
}

void VConsoleLabelServer::SetBankLabel(const VStr255& text, uint16_t classID, uint32_t bank) {
    if (store == nullptr || bank < 1 || bank > VLabel::BankCountOf(classID)) return;
    TRef<VBlob*> blob = CreateLabelBlob(static_cast<int16_t>(classID), 1);
    if (bank > VLabel::BankRecordCount(blob)) return;
    uint8_t* field = Field(blob, VLabel::BankOffset(bank), VLabel::kShortFieldSize);
    if (field == nullptr) return;
    WriteField(field, VLabel::kShortFieldSize, text);
    store->SetChanged(classID, 1, true);
}

void VConsoleLabelServer::SetPageLabel(const VStr255& text, uint16_t classID, uint32_t page) {
    if (store == nullptr || page < 1 || page > VLabel::PageCountOf(classID)) return;
    TRef<VBlob*> blob = CreateLabelBlob(static_cast<int16_t>(classID), 1);
    if ((page - 1) / 5 >= VLabel::BankRecordCount(blob)) return;
    uint8_t* field = Field(blob, VLabel::PageOffset(page), VLabel::kShortFieldSize);
    if (field == nullptr) return;
    WriteField(field, VLabel::kShortFieldSize, text);
    store->SetChanged(classID, 1, true);
}

void VConsoleLabelServer::SetLabel(const VStr255& text, uint16_t classID, uint16_t kind, uint32_t index) {
    switch (kind) {
    case kLabelKindBank:
    case kLabelKindArchiveBank:
        SetBankLabel(text, classID, index);
        return;
    case kLabelKindPage:
    case kLabelKindArchivePage:
        SetPageLabel(text, classID, index);
        return;
    default:
        SetLabel(text, classID, index);
        return;
    }
}

void VConsoleLabelServer::SaveLabel(const VStr255& text, uint16_t classID, uint16_t kind, uint32_t index,
                                    bool save) {
    switch (kind) {
    case kLabelKindBank:
        SetBankLabel(text, classID, index);
        break;
    case kLabelKindPage:
        SetPageLabel(text, classID, index);
        break;
    default:
        SetLabel(text, classID, index);
        break;
    }
    if (save) SaveShowLabelBlob(classID, kind, index);
}

void VConsoleLabelServer::SaveShowLabelBlob(uint16_t classID, uint16_t kind, uint32_t index) {
    if (store == nullptr || index < 1 || index > VLabel::ItemCountOf(classID)) return;
    const uint32_t blobIndex =
        kind == kLabelKindBank || kind == kLabelKindPage ? 1 : VLabel::ItemBlobIndex(index);
    TRef<VBlob*> blob = store->GetStoredBlob(classID, blobIndex);
    if (!blob) return;
    blob->SetTimeStamp();
    VShowFileUtils::SaveShowBlob(blob, false);
}

void VConsoleLabelServer::SaveShowClassLabels(uint16_t classID, bool onlyChanged) {
    if (store == nullptr) return;
    store->SaveClassLabels(
        classID, [](const TRef<VBlob*>& blob) { VShowFileUtils::SaveShowBlob(blob, false); }, onlyChanged);
}

void VConsoleLabelServer::SaveShowLabels(bool onlyChanged) {
    for (uint16_t cls : VLabel::kLabelClasses) SaveShowClassLabels(cls, onlyChanged);
}

void VConsoleLabelServer::CopyMoveLabel(TRef<VMsg*> msg, bool save) {
    if (!msg || store == nullptr || msg->GetMsgDataLength() < 12) return;
    const uint8_t* d = msg->GetDataPtr();
    uint16_t classID;
    uint32_t target, source;
    std::memcpy(&classID, d, 2);
    std::memcpy(&target, d + 4, 4);
    std::memcpy(&source, d + 8, 4);
    const uint8_t subID = msg->GetMsgSubID();
    VStr255 text = store->GetLabel(classID, kLabelKindItem, source);
    if (subID & kLabelOnlyDefaultBit) {
        VStr255 current = store->GetLabel(classID, kLabelKindItem, target);
        if (current.Length() != 0 && !store->IsDefaultLabel(current, classID, kLabelKindItem, target)) {
            // The target keeps its own label, and a move keeps its source:
            // clearing the source now would lose that label altogether.
            return;
        }
        SaveLabel(text, classID, kLabelKindItem, target, save);
    } else if (source == target) {
        SaveLabel(text, classID, kLabelKindItem, source, save);
    } else {
        const uint32_t number = store->GetNumberFromDefaultLabel(text);
        if (number != 0) {
            if (unsigned char at = text.Find(" copy", 5, 1)) text.Remove(at, 5);
            if (number != target) {
                const unsigned char cr = 0x0D;
                if (unsigned char at = text.Find(&cr, 1, 1)) text.Insert(" copy", 5, at);
            }
        }
        SaveLabel(text, classID, kLabelKindItem, target, save);
    }
    if (subID & kLabelMoveBit) SaveLabel(VStr255(), classID, kLabelKindItem, source, save);
}
