#include "showdata/VLabel.h"

#include "foundation/VEventUtil.h"
#include "foundation/VLog.h"
#include "showdata/SbEvent.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct LabelClassRow {
    uint16_t classID;
    uint32_t blobCount;
};

constexpr LabelClassRow kRows[VLabel::kLabelClassCount] = {
    {124, 51}, {125, 51}, {126, 51}, {104, 26}, {105, 51}, {141, 101},
    {137, 51}, {133, 51}, {134, 51}, {135, 51}, {197, 5},  {148, 51},
};

constexpr unsigned char kCR = 0x0D;

// A zero-filled record that carries no stamp, so that any stamped blob that
// arrives counts as newer.
TRef<VBlob*> ZeroBlob(int16_t classID, uint32_t index, uint32_t length) {
    auto* h = static_cast<BlobHeader*>(std::calloc(1, length));
    if (h == nullptr) return nullptr;
    h->classID = static_cast<uint16_t>(classID);
    h->subClassID = kLabelSubClass;
    h->version = 1;
    h->index = index;
    h->length = length;
    return new VBlob(h, 0, false);
}

uint8_t* FieldPtr(const TRef<VBlob*>& blob, uint32_t offset, uint32_t size) {
    if (!blob || blob->GetHeader() == nullptr) return nullptr;
    if (static_cast<uint64_t>(offset) + size > blob->GetLength()) return nullptr;
    return reinterpret_cast<uint8_t*>(blob->GetHeader()) + offset;
}

const char* ClassName(uint16_t classID) {
    return SbEvent::Obj()->ClassToString(classID);
}

} // namespace

const std::array<uint16_t, VLabel::kLabelClassCount> VLabel::kLabelClasses = {124, 125, 126, 104, 105, 141,
                                                                              137, 133, 134, 135, 197, 148};

uint32_t VLabel::BlobCountOf(uint16_t classID) {
    for (const auto& r : kRows)
        if (r.classID == classID) return r.blobCount;
    return 0;
}

VLabel::VLabel() {
    for (int i = 0; i < kLabelClassCount; ++i) {
        classes[i].classID = kRows[i].classID;
        classes[i].blobs.resize(kRows[i].blobCount);
        classes[i].changed.assign(kRows[i].blobCount, 0);
        ClearClassLabels(static_cast<int16_t>(kRows[i].classID), true);
    }
}

VLabel::~VLabel() = default;

VLabel::ClassLabels* VLabel::Find(uint16_t classID) {
    for (auto& c : classes)
        if (c.classID == classID) return &c;
    return nullptr;
}

bool VLabel::GetLabelClassStuff(int classID, LabelClassStuff* stuff) {
    ClassLabels* c = classID >= 0 && classID <= 0xFFFF ? Find(static_cast<uint16_t>(classID)) : nullptr;
    if (c == nullptr) return false;
    if (stuff != nullptr) {
        stuff->blobCount = static_cast<uint32_t>(c->blobs.size());
        stuff->blobs = c->blobs.data();
        stuff->changed = c->changed.data();
        stuff->classID = c->classID;
    }
    return true;
}

TRef<VBlob*> VLabel::InitBankPageBlob(int16_t classID, int16_t bankCount) {
    TRef<VBlob*> blob = ZeroBlob(classID, 1, kBankPageBlobLength);
    if (uint8_t* p = FieldPtr(blob, 24, 2)) {
        const uint16_t count = static_cast<uint16_t>(bankCount);
        std::memcpy(p, &count, 2);
    }
    return blob;
}

TRef<VBlob*> VLabel::InitButtonBlob(int16_t classID, int index) {
    return ZeroBlob(classID, static_cast<uint32_t>(index), kItemBlobLength);
}

VStr255 VLabel::ReadField(const TRef<VBlob*>& blob, uint32_t offset, uint32_t size) {
    const uint8_t* p = FieldPtr(blob, offset, size);
    if (p == nullptr) return VStr255();
    // The last byte of a field is its ending zero, whatever a stored blob holds there.
    const size_t n = strnlen(reinterpret_cast<const char*>(p), size - 1);
    return VStr255(p, static_cast<unsigned char>(n));
}

uint16_t VLabel::BankRecordCount(const TRef<VBlob*>& blob) {
    const uint8_t* p = FieldPtr(blob, 24, 2);
    if (p == nullptr) return 0;
    uint16_t count;
    std::memcpy(&count, p, 2);
    return count;
}

VStr255 VLabel::GetLabel(uint16_t classID, uint16_t kind, uint32_t index) {
    switch (kind) {
    case kLabelKindBank:
    case kLabelKindArchiveBank:
        return GetBankLabel(classID, index);
    case kLabelKindPage:
    case kLabelKindArchivePage:
        return GetPageLabel(classID, index);
    default:
        return GetLabel(classID, index);
    }
}

VStr255 VLabel::GetLabel(uint16_t classID, uint32_t item) {
    ClassLabels* c = Find(classID);
    if (c == nullptr || item < 1 || item > ItemCountOf(classID)) return VStr255();
    return ReadField(c->blobs[ItemBlobIndex(item) - 1], ItemOffset(item), kItemFieldSize);
}

VStr255 VLabel::GetPageLabel(uint16_t classID, uint32_t page) {
    ClassLabels* c = Find(classID);
    if (c == nullptr || page < 1 || page > PageCountOf(classID)) return VStr255();
    const TRef<VBlob*>& blob = c->blobs[0];
    if ((page - 1) / 5 >= BankRecordCount(blob)) return VStr255();
    return ReadField(blob, PageOffset(page), kShortFieldSize);
}

VStr255 VLabel::GetBankLabel(uint16_t classID, uint32_t bank) {
    ClassLabels* c = Find(classID);
    if (c == nullptr || bank < 1 || bank > BankCountOf(classID)) return VStr255();
    const TRef<VBlob*>& blob = c->blobs[0];
    if (bank > BankRecordCount(blob)) return VStr255();
    return ReadField(blob, BankOffset(bank), kShortFieldSize);
}

TRef<VBlob*> VLabel::GetStoredBlob(uint16_t classID, uint32_t index) {
    ClassLabels* c = Find(classID);
    if (c == nullptr || index < 1 || index > c->blobs.size()) return nullptr;
    return c->blobs[index - 1];
}

TRef<VBlob*> VLabel::GetLabelBlob(int16_t classID, int16_t index) {
    ClassLabels* c = Find(static_cast<uint16_t>(classID));
    if (c == nullptr) return nullptr;
    if (index >= 1 && static_cast<uint32_t>(index) <= c->blobs.size() && c->blobs[index - 1])
        return c->blobs[index - 1];
    if (index == 1) return InitBankPageBlob(classID, kBankRecordCount);
    return InitButtonBlob(classID, index);
}

void VLabel::SetChanged(uint16_t classID, uint32_t index, bool changed) {
    ClassLabels* c = Find(classID);
    if (c != nullptr && index >= 1 && index <= c->changed.size()) c->changed[index - 1] = changed ? 1 : 0;
}

bool VLabel::IsChanged(uint16_t classID, uint32_t index) {
    ClassLabels* c = Find(classID);
    return c != nullptr && index >= 1 && index <= c->changed.size() && c->changed[index - 1] != 0;
}

void VLabel::SetBlob(TRef<VBlob*> blob, int classID) {
    if (!blob || blob->GetHeader() == nullptr || blob->GetSubClassID() != kLabelSubClass) return;
    ClassLabels* c = classID >= 0 && classID <= 0xFFFF ? Find(static_cast<uint16_t>(classID)) : nullptr;
    const uint32_t n = blob->GetIndex() & 0xFF;
    if (c == nullptr || n == 0 || n > c->blobs.size()) return;
    const uint32_t blobCount = static_cast<uint32_t>(c->blobs.size());
    TRef<VBlob*>& slot = c->blobs[n - 1];
    if (blob->GetLength() > kBlobHeaderSize) {
        // The setters write into stored blobs in place; one too short for
        // its fields is never kept.
        const uint32_t needed = n == 1 ? kBankPageBlobLength : kItemBlobLength;
        if (blob->GetLength() < needed) {
            ++refusedBlobs;
            VLog::LogFmt(2, "Label Blob Too Short.  Ignored.  Class: %s Index: %u Length: %u",
                         ClassName(c->classID), n, blob->GetLength());
            return;
        }
        if (slot && slot->IsBlobStale(blob)) {
            VLog::LogFmt(0, "Label Blob Stale.  Ignored.  Class: %s Index: %d", ClassName(c->classID),
                         static_cast<int>(n));
            return;
        }
        slot = blob;
    } else {
        slot = n == 1 ? InitBankPageBlob(static_cast<int16_t>(c->classID), kBankRecordCount)
                      : InitButtonBlob(static_cast<int16_t>(c->classID), static_cast<int>(n));
    }
    if (n == 1) {
        NotifyChange(c->classID, kLabelKindBank, 1, static_cast<uint16_t>((blobCount - 1) / 5));
        NotifyChange(c->classID, kLabelKindPage, 1, static_cast<uint16_t>(blobCount - 1));
    } else {
        NotifyChange(c->classID, kLabelKindItem, static_cast<uint16_t>(20 * n - 39),
                     static_cast<uint16_t>(20 * n - 20));
    }
}

void VLabel::ClearClassLabels(int16_t classID, bool notify) {
    ClassLabels* c = Find(static_cast<uint16_t>(classID));
    if (c == nullptr) return;
    c->blobs[0] = InitBankPageBlob(classID, kBankRecordCount);
    for (uint32_t n = 2; n <= c->blobs.size(); ++n)
        c->blobs[n - 1] = InitButtonBlob(classID, static_cast<int>(n));
    std::fill(c->changed.begin(), c->changed.end(), 0);
    if (notify) {
        NotifyChange(c->classID, kLabelKindBank, 0, 0);
        NotifyChange(c->classID, kLabelKindPage, 0, 0);
        NotifyChange(c->classID, kLabelKindItem, 0, 0);
    }
}

void VLabel::ClearAllLabels(bool) {
    for (uint16_t cls : kLabelClasses) ClearClassLabels(static_cast<int16_t>(cls), true);
}

void VLabel::SaveClassLabels(uint16_t classID, const BlobWriter& writer, bool onlyChanged) {
    ClassLabels* c = Find(classID);
    if (c == nullptr) return;
    for (size_t i = 0; i < c->blobs.size(); ++i) {
        TRef<VBlob*> blob = c->blobs[i];
        if (!blob || (onlyChanged && c->changed[i] == 0)) continue;
        blob->SetTimeStamp();
        if (writer) writer(blob);
        c->changed[i] = 0;
    }
}

void VLabel::SaveLabels(const BlobWriter& writer, bool onlyChanged) {
    for (uint16_t cls : kLabelClasses) SaveClassLabels(cls, writer, onlyChanged);
}

uint32_t VLabel::SanityCheckClass(uint16_t classID) {
    ClassLabels* c = Find(classID);
    if (c == nullptr) {
        VLog::LogFmt(0, "••• Bad LabelStuff.  Class: %d", static_cast<int>(classID));
        return 0x80000000;
    }
    uint32_t result = 0;
    if (c->blobs[0]) {
        result = VBlob::Sanity(c->blobs[0], classID, kLabelSubClass, 1, 0);
        if (result != 0) VLog::LogFmt(0, "••• VLabel Sanity.  ret 3: %d", static_cast<int>(result));
    }
    for (uint32_t n = 2; n <= c->blobs.size(); ++n)
        if (c->blobs[n - 1]) result |= VBlob::Sanity(c->blobs[n - 1], classID, kLabelSubClass, n, 0);
    return result;
}

uint32_t VLabel::SanityCheck() {
    uint32_t result = 0;
    for (uint16_t cls : kLabelClasses) result |= SanityCheckClass(cls);
    return result;
}

void VLabel::StringToOneLine(const VStr255& line1, const VStr255& line2, const VStr255& line3, VStr255& out) {
    VStr255 text(line1);
    text.Append(kCR);
    text.Append(line2.PStr() + 1, line2.Length());
    text.Append(kCR);
    text.Append(line3.PStr() + 1, line3.Length());
    out = text;
}

void VLabel::StringToMultiLine(const VStr255& text, VStr255& line1, VStr255& line2, VStr255& line3) {
    line1 = VStr255();
    line2 = VStr255();
    line3 = VStr255();
    VStr255* lines[3] = {&line1, &line2, &line3};
    int line = 0;
    const unsigned char* p = text.PStr() + 1;
    for (unsigned i = 0; i < text.Length(); ++i) {
        if (p[i] == kCR) {
            if (++line == 3) break;
            continue;
        }
        lines[line]->Append(p[i]);
    }
}

VStr255 VLabel::FlattenLabelToOneLine(const VStr255& text) {
    VStr255 out(text);
    unsigned char* p = out.PStr() + 1;
    for (unsigned i = 0; i < out.Length(); ++i)
        if (p[i] == kCR) p[i] = ' ';
    return out;
}

VStr255 VLabel::GetDefaultLabel(uint16_t classID, uint16_t kind, uint32_t index) {
    switch (kind) {
    case kLabelKindBank:
    case kLabelKindPage:
    case kLabelKindArchiveBank:
    case kLabelKindArchivePage:
        return VStr255();
    default:
        break;
    }
    if (classID == 197 && index >= 1) return VStr255(static_cast<int>((index - 1) % 20 + 1));
    return VStr255(std::to_string(index).c_str());
}

uint32_t VLabel::GetNumberFromDefaultLabel(const VStr255& text) {
    const unsigned char* p = text.PStr() + 1;
    const unsigned len = text.Length();
    if (len == 0 || p[0] < '1' || p[0] > '9') return 0;
    uint64_t number = 0;
    unsigned i = 0;
    for (; i < len && p[i] >= '0' && p[i] <= '9'; ++i) {
        number = number * 10 + (p[i] - '0');
        if (number > UINT32_MAX) return 0;
    }
    // Labels copied from a default label carry " copy" right behind the number.
    const unsigned char copy = text.Find(" copy", 5, 1);
    if (copy != 0 && copy == i + 1) i += 5;
    for (; i < len; ++i)
        if (p[i] != ' ' && p[i] != '\t' && p[i] != '\n' && p[i] != kCR) return 0;
    return static_cast<uint32_t>(number);
}

bool VLabel::IsDefaultLabel(const VStr255& text, uint16_t classID, uint16_t kind, uint32_t index) {
    VStr255 reference;
    if (kind == kLabelKindItem)
        StringToOneLine(GetDefaultLabel(classID, kind, index), VStr255(), VStr255(), reference);
    return text == reference || GetNumberFromDefaultLabel(text) == index;
}

int16_t VLabel::Verify(VLabel& other, uint16_t classID) {
    if (Find(classID) == nullptr) {
        VLog::LogFmt(0, "••• Label Verification Error. Bad Label Class.  Class: %d", static_cast<int>(classID));
        return -32768;
    }
    int count = 0;
    auto compare = [&](uint16_t kind, uint32_t last, const char* caption) {
        for (uint32_t i = 1; i <= last; ++i) {
            VStr255 mine = GetLabel(classID, kind, i);
            VStr255 theirs = other.GetLabel(classID, kind, i);
            if (mine == theirs) continue;
            VLog::Log(0, caption);
            VLog::Log(0, "     ", mine.cstr());
            VLog::Log(0, "     ", theirs.cstr());
            ++count;
        }
    };
    if (PageCountOf(classID) > 4) {
        compare(kLabelKindBank, BankCountOf(classID),
                "••• Label Verification Error. Bank Label Mismatch the following labels don't match:");
        compare(kLabelKindPage, PageCountOf(classID),
                "••• Label Verification Error. Page Label Mismatch the following labels don't match:");
        compare(kLabelKindItem, ItemCountOf(classID),
                "••• Label Verification Error. Button Label Mismatch the following labels don't match:");
    }
    return static_cast<int16_t>(count);
}

uint16_t VLabel::Verify(VLabel& other) {
    uint16_t result = 0;
    for (uint16_t cls : kLabelClasses) result |= static_cast<uint16_t>(Verify(other, cls));
    return result;
}

VClassLabels::VClassLabels(uint16_t classID, uint32_t itemCount)
    : classID(classID), blobCount(itemCount / 20 + 1), changed(itemCount / 20 + 1),
      blobs(itemCount / 20 + 1) {}

VClassLabels::~VClassLabels() = default;

TRef<VBlob*> VClassLabels::GetBlob(uint32_t index) {
    if (index < 1 || index > blobCount) return nullptr;
    return blobs[index - 1];
}

void VClassLabels::SetBlob(TRef<VBlob*> blob, uint32_t index) {
    if (index < 1 || index > blobCount) return;
    blobs[index - 1] = blob;
}
