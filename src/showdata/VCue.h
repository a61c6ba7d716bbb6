#pragma once

#include "foundation/VFuncFilter.h"
#include "foundation/VStr255.h"
#include "platform/foundation/PlString.h"

#include <cstdint>
#include <optional>
#include <string>

class VCueListBase;

// The cue information record: the payload of a class-123 blob, native byte
// order. Its header index is the cue ID.
struct CueInfoRecord {
    uint32_t cueNumber;
    uint32_t linkNumber;
    VFuncFilter filter;
    uint8_t kept1[4];
    int16_t followTime;
    uint16_t outTime;
    uint16_t maxCueTime;
    uint16_t cueID;
    int16_t effect;
    int16_t loopCount;
    int16_t macro;
    int16_t snapshot;
    uint16_t blockMarker;
    uint8_t kept2[2];
    uint8_t followType;
    char label[27];
};
static_assert(sizeof(CueInfoRecord) == 76);

// Packed cue numbers: the stack in bits 20 and up, cue × 100 + hundredths
// below; 0 is no cue, and a cue part of 1,000,000 or more is invalid.
constexpr uint32_t kCuePartMask = 0xFFFFF;
constexpr uint32_t kMaxCuePart = 999999;
constexpr uint16_t kCueBlockMarker = 0xB10C;
constexpr uint16_t kMaxCueID = 10000;
constexpr uint32_t kCueSeparatorSize = 25;

inline bool IsValidCueNumber(uint32_t number) {
    return (number & kCuePartMask) <= kMaxCuePart;
}
inline uint32_t CueStackOf(uint32_t number) {
    return number >> 20;
}

// One cue of the cue list: its record as stored in class 123 and its
// annotation (a separator line and a free note) as stored in class 163.
class VCue {
public:
    // Fault bits of SanityCheck.
    enum : uint32_t {
        kBadRefCount = 0x001,
        kNoList = 0x002,
        kBadNumber = 0x004,
        kBadLink = 0x008,
        kBadID = 0x010,
        kBadEffect = 0x020,
        kBadMacro = 0x040,
        kBadLongSnapshot = 0x080,
        kBadLabel = 0x100,
        kBadSnapshot = 0x200,
    };

    VCue(VCueListBase* list, uint32_t number, uint16_t id);
    VCue(const VCue&) = delete;
    VCue& operator=(const VCue&) = delete;
    virtual ~VCue();

    void IncRefCount() { ++refCount; }
    void DecRefCount();
    int32_t GetRefCount() const { return refCount; }

    // "stack-cue.hh"; trim drops zero hundredths, noStack the stack part.
    static VStr255 GetCueNumberText(uint32_t number, bool trim, bool noStack);

    platform::PlString GetNumberString(bool trim, bool noStack) const;
    platform::PlString GetCueLinkString(bool trim, bool noStack) const;
    // With blankZero exactly true a value of 0 gives the empty text.
    platform::PlString GetEffectString(bool blankZero) const;
    platform::PlString GetMacroString(bool blankZero) const;
    platform::PlString GetSnapshotString(bool blankZero) const;
    platform::PlString GetLoopCountString(bool blankZero) const;
    platform::PlString GetOutTimeString(bool blankZero) const;
    platform::PlString GetMaxCueTimeString(bool blankZero) const;
    platform::PlString GetFollowString(bool blankZero) const;
    platform::PlString GetLabelString() const;
    platform::PlString GetSeparatorString() const;
    platform::PlString GetNoteString() const;

    // In hundredths of a second.
    uint32_t GetMaxCueTime() const;
    void SetMaxCueTime(uint32_t hundredths);

    // 25 bytes; null does nothing. Saves the annotation.
    void SetSeparator(const char* separator);
    // A zero-terminated text; null does nothing. Saves the annotation.
    void SetNote(const char* note);
    void SaveAnnotation();
    void DeleteAnnotation();
    uint32_t SanityCheck() const;

    // The record part, as a class-123 payload holds it.
    const CueInfoRecord& GetRecord() const { return record; }
    void SetRecord(const CueInfoRecord& r) { record = r; }
    uint32_t GetCueNumber() const { return record.cueNumber; }
    void SetCueNumber(uint32_t number) { record.cueNumber = number; }
    uint32_t GetLinkNumber() const { return record.linkNumber; }
    uint16_t GetCueID() const { return record.cueID; }
    uint16_t GetBlockMarker() const { return record.blockMarker; }
    bool HasSeparator() const { return separator[0] != 0; }
    const char* GetSeparator() const { return separator; }
    bool HasNote() const { return note.has_value(); }
    // Replaces separator and note from an arriving annotation.
    void TakeAnnotation(const uint8_t* separatorBytes, const uint8_t* noteBytes, size_t noteLength);
    VCueListBase* GetCueList() const { return cueList; }
    void SetCueList(VCueListBase* list) { cueList = list; }

private:
    CueInfoRecord record{};
    char separator[kCueSeparatorSize] = {};
    std::optional<std::string> note;
    int32_t refCount = 0;
    VCueListBase* cueList;
};
