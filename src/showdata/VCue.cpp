#include "showdata/VCue.h"

#include "foundation/VCueNumber.h"
#include "foundation/VLumData.h"
#include "foundation/VTextInput.h"
#include "showdata/VBlob.h"
#include "showdata/VCueList.h"

#include <cstring>
#include <new>

namespace {

constexpr uint16_t kAnnotationClass = 163;

platform::PlString Roman(const char* bytes, size_t length) {
    return platform::PlString::stringWithBytes(bytes, length, platform::PlStringEncoding::MacRoman);
}

platform::PlString Roman(const VStr255& text) {
    return Roman(reinterpret_cast<const char*>(text.PStr() + 1), text.Length());
}

platform::PlString Number(int value, bool blankZero) {
    if (blankZero && value == 0) return platform::PlString::string();
    return platform::PlString(std::to_string(value));
}

platform::PlString PackedTime(uint16_t packed) {
    VStr255 text;
    TimeValToVString(packed, text);
    return Roman(text);
}

} // namespace

VCue::VCue(VCueListBase* list, uint32_t number, uint16_t id) : cueList(list) {
    record.cueNumber = number;
    record.cueID = id;
    record.filter = kDefaultFilter;
}

VCue::~VCue() = default;

void VCue::DecRefCount() {
    if (--refCount <= 0) delete this;
}

VStr255 VCue::GetCueNumberText(uint32_t number, bool trim, bool noStack) {
    return VCueNumberText(number, trim, noStack);
}

platform::PlString VCue::GetNumberString(bool trim, bool noStack) const {
    return Roman(GetCueNumberText(record.cueNumber, trim, noStack));
}

platform::PlString VCue::GetCueLinkString(bool trim, bool noStack) const {
    return Roman(GetCueNumberText(record.linkNumber, trim, noStack));
}

platform::PlString VCue::GetEffectString(bool blankZero) const {
    return Number(record.effect, blankZero);
}
platform::PlString VCue::GetMacroString(bool blankZero) const {
    return Number(record.macro, blankZero);
}
platform::PlString VCue::GetSnapshotString(bool blankZero) const {
    return Number(record.snapshot, blankZero);
}
platform::PlString VCue::GetLoopCountString(bool blankZero) const {
    return Number(record.loopCount, blankZero);
}

platform::PlString VCue::GetOutTimeString(bool blankZero) const {
    if (blankZero && record.outTime == 0) return platform::PlString::string();
    return PackedTime(record.outTime);
}

platform::PlString VCue::GetMaxCueTimeString(bool blankZero) const {
    if (blankZero && record.maxCueTime == 0) return platform::PlString::string();
    return PackedTime(record.maxCueTime);
}

platform::PlString VCue::GetFollowString(bool blankZero) const {
    if (blankZero && record.followTime == 0) return platform::PlString::string();
    const char* letter = record.followType == 1 ? "W" : record.followType == 2 ? "T" : "";
    const uint16_t time = *letter ? static_cast<uint16_t>(record.followTime) : 0;
    return platform::PlString(std::string(letter) + PackedTime(time).str());
}

platform::PlString VCue::GetLabelString() const {
    return Roman(record.label, strnlen(record.label, sizeof record.label));
}

platform::PlString VCue::GetSeparatorString() const {
    return Roman(separator, strnlen(separator, sizeof separator));
}

platform::PlString VCue::GetNoteString() const {
    if (!note) return platform::PlString::string();
    return Roman(note->data(), note->size());
}

uint32_t VCue::GetMaxCueTime() const {
    return VLumData::UnpackTime(record.maxCueTime);
}

void VCue::SetMaxCueTime(uint32_t hundredths) {
    record.maxCueTime = VLumData::PackTime(hundredths, false);
}

void VCue::SetSeparator(const char* text) {
    if (text == nullptr) return;
    std::memcpy(separator, text, sizeof separator);
    SaveAnnotation();
}

void VCue::SetNote(const char* text) {
    if (text == nullptr) return;
    note.reset();
    try {
        note.emplace(text);
    } catch (const std::bad_alloc&) {
        return;
    }
    SaveAnnotation();
}

void VCue::TakeAnnotation(const uint8_t* separatorBytes, const uint8_t* noteBytes, size_t noteLength) {
    std::memcpy(separator, separatorBytes, sizeof separator);
    note.reset();
    if (noteBytes != nullptr && noteLength > 0) {
        // The stored note carries its terminator; the text ends at the first zero.
        note.emplace(reinterpret_cast<const char*>(noteBytes),
                     strnlen(reinterpret_cast<const char*>(noteBytes), noteLength));
    }
}

void VCue::SaveAnnotation() {
    const uint32_t noteBytes = note ? static_cast<uint32_t>(note->size()) + 1 : 0;
    const uint32_t payload = 4 + kCueSeparatorSize + noteBytes;
    TRef<VBlob*> blob = new VBlob(kAnnotationClass, 0, record.cueID, 1, payload);
    if (!blob->GetHeader()) return;
    auto* p = static_cast<uint8_t*>(blob->GetDataPtr());
    std::memcpy(p, &record.cueNumber, 4);
    std::memcpy(p + 4, separator, kCueSeparatorSize);
    if (note) std::memcpy(p + 4 + kCueSeparatorSize, note->c_str(), noteBytes);
    blob->SetTimeStamp();
    if (cueList != nullptr) cueList->StoreBlob(blob);
}

void VCue::DeleteAnnotation() {
    TRef<VBlob*> blob = new VBlob(kAnnotationClass, 0, record.cueID, 1, 0);
    if (!blob->GetHeader()) return;
    blob->SetTimeStamp();
    if (cueList != nullptr) cueList->StoreBlob(blob);
}

uint32_t VCue::SanityCheck() const {
    uint32_t bits = 0;
    if (refCount < 1 || refCount > 100) bits |= kBadRefCount;
    if (cueList == nullptr) bits |= kNoList;
    if (!IsValidCueNumber(record.cueNumber)) bits |= kBadNumber;
    if (!IsValidCueNumber(record.linkNumber)) bits |= kBadLink;
    if (record.cueID == 0 || record.cueID > 11001) bits |= kBadID;
    if (static_cast<uint16_t>(record.effect) > 1000) bits |= kBadEffect;
    if (static_cast<uint16_t>(record.macro) > 2000) bits |= kBadMacro;
    const auto snapshot = static_cast<uint16_t>(record.snapshot);
    if ((snapshot & 0x8000) != 0 && (snapshot & 0x7FFF) > 10000) bits |= kBadLongSnapshot;
    if ((snapshot & 0x8000) == 0 && snapshot > 2000) bits |= kBadSnapshot;
    if (strnlen(record.label, sizeof record.label) > 24) bits |= kBadLabel;
    return bits;
}
