#include "showdata/VCueList.h"

#include "foundation/VCueNumber.h"
#include "foundation/VDescMsg.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "platform/text/MacRoman.h"
#include "showdata/VShowData.h"

#include <cstring>
#include <fstream>

namespace {

constexpr uint16_t kCueInfoClass = 123;
constexpr uint16_t kAnnotationClass = 163;
constexpr uint16_t kRangeEventID = 18;

std::string NumberText(uint32_t number) {
    return VCue::GetCueNumberText(number, false, false).cstr();
}

} // namespace

VCueListBase::VCueListBase() : cues(kMaxCueID + 1), badCueData(kMaxCueID + 1) {}

VCueListBase::~VCueListBase() {
    // A cue that someone still holds must not reach back into a gone list.
    for (auto& c : cues) {
        if (c) c->SetCueList(nullptr);
        c = nullptr;
    }
}

void VCueListBase::Initialize() {
    for (auto& c : cues) c = nullptr;
    mappingDirty = true;
    loaded = false;
    badCueData.ClearAll();
    RequestBlobs(kCueInfoClass);
}

uint32_t VCueListBase::SanityCheck() {
    RebuildMapping();
    return 0;
}

void VCueListBase::RebuildMapping() {
    if (!mappingDirty) return;
    infoMap.clear();
    numberMap.clear();
    stackMap.clear();
    // Slots in ascending ID order, so of two cues with one number the higher
    // ID holds the entry.
    for (uint32_t id = 1; id <= kMaxCueID; ++id) {
        if (!cues[id]) continue;
        const uint32_t number = cues[id]->GetCueNumber();
        infoMap[number] = CueMapInfo{id, 0, 0};
        numberMap[number] = id;
    }
    positions.assign(numberMap.size(), 0);
    uint32_t i = 0;
    uint32_t k = 1;
    bool havePrevious = false;
    uint32_t previousStack = 0;
    for (auto& [number, info] : infoMap) {
        positions[i] = info.cueID;
        const uint32_t stack = CueStackOf(number);
        if ((!havePrevious || stack != previousStack) && stack != 0) {
            stackMap[stack] = i;
            k = 1;
        }
        havePrevious = true;
        previousStack = stack;
        ++i;
        info.position = i;
        info.positionInStack = k++;
    }
    mappingDirty = false;
}

TRef<VCue*> VCueListBase::CueAtVectorIndex(size_t index) const {
    if (index >= positions.size()) return nullptr;
    return cues[positions[index]];
}

TRef<VCue*> VCueListBase::GetCueByID(uint16_t id) {
    if (id < 1 || id > kMaxCueID) return nullptr;
    return cues[id];
}

uint32_t VCueListBase::GetCueNumberByID(uint16_t id) {
    TRef<VCue*> cue = GetCueByID(id);
    return cue ? cue->GetCueNumber() : 0;
}

TRef<VCue*> VCueListBase::GetCueByNumber(uint32_t number, bool orNext) {
    if (number == 0 || !IsValidCueNumber(number)) return nullptr;
    RebuildMapping();
    auto it = numberMap.find(number);
    if (it != numberMap.end()) return cues[it->second];
    if (!orNext) return nullptr;
    it = numberMap.upper_bound(number);
    return it == numberMap.end() ? nullptr : cues[it->second];
}

TRef<VCue*> VCueListBase::GetLowerBoundCue(uint32_t number) {
    RebuildMapping();
    auto it = numberMap.upper_bound(number);
    if (it == numberMap.begin()) return nullptr;
    return cues[std::prev(it)->second];
}

TRef<VCue*> VCueListBase::Next(TRef<VCue*> cue) {
    if (!cue) return nullptr;
    RebuildMapping();
    auto it = numberMap.upper_bound(cue->GetCueNumber());
    return it == numberMap.end() ? nullptr : cues[it->second];
}

TRef<VCue*> VCueListBase::Previous(TRef<VCue*> cue) {
    if (!cue) return nullptr;
    RebuildMapping();
    auto it = numberMap.lower_bound(cue->GetCueNumber());
    if (it == numberMap.begin()) return nullptr;
    return cues[std::prev(it)->second];
}

uint32_t VCueListBase::NextNumber(uint32_t number) {
    if (!IsValidCueNumber(number)) return 0;
    RebuildMapping();
    auto it =
        (number & kCuePartMask) == 0 ? numberMap.lower_bound(number | 1) : numberMap.upper_bound(number);
    return it == numberMap.end() ? 0 : it->first;
}

uint32_t VCueListBase::NextNumberInStack(uint32_t stack, uint32_t number) {
    const uint32_t next = NextNumber(number);
    return CueStackOf(next) == stack ? next : 0;
}

uint32_t VCueListBase::GetCueCount() {
    RebuildMapping();
    return static_cast<uint32_t>(numberMap.size());
}

uint32_t VCueListBase::GetCuePosition(TRef<VCue*> cue) {
    if (!cue) return 0;
    RebuildMapping();
    auto it = infoMap.find(cue->GetCueNumber());
    return it == infoMap.end() ? 0 : it->second.position;
}

TRef<VCue*> VCueListBase::GetCueByPosition(uint32_t position) {
    RebuildMapping();
    if (position < 1 || position > positions.size()) return nullptr;
    return CueAtVectorIndex(position - 1);
}

TRef<VCue*> VCueListBase::GetCueByPositionInStack(uint32_t stack, uint32_t position) {
    if (stack == 0) return GetCueByPosition(position);
    RebuildMapping();
    auto it = stackMap.find(stack);
    if (it == stackMap.end() || position < 1) return nullptr;
    TRef<VCue*> cue = CueAtVectorIndex(it->second + position - 1);
    // A position past the stack's last cue names no cue of the stack.
    if (!cue || CueStackOf(cue->GetCueNumber()) != stack) return nullptr;
    return cue;
}

uint32_t VCueListBase::GetPositionInStack(uint32_t stack, uint32_t number) {
    RebuildMapping();
    auto it = infoMap.find(number);
    if (it == infoMap.end()) return 0;
    if (CueStackOf(number) == 0) return it->second.position;
    auto s = stackMap.find(stack);
    if (s == stackMap.end()) return 0;
    return it->second.position - s->second;
}

uint32_t VCueListBase::GetStackCueCount(uint32_t stack) {
    uint32_t count = 0;
    for (TRef<VCue*> cue = GetLowerBoundCue(stack << 20 | kMaxCuePart);
         cue && CueStackOf(cue->GetCueNumber()) == stack; cue = Previous(cue))
        ++count;
    return count;
}

int32_t VCueListBase::GetStackPosition(uint32_t stack) {
    if (stack == 0) return 0;
    RebuildMapping();
    int32_t rank = 1;
    for (const auto& entry : stackMap) {
        if (entry.first == stack) return rank;
        ++rank;
    }
    return -1;
}

int32_t VCueListBase::GetStackAtPosition(int32_t position) {
    if (position < 0) return -1;
    if (position == 0) return 0;
    RebuildMapping();
    int32_t rank = 1;
    for (const auto& entry : stackMap) {
        if (rank == position) return static_cast<int32_t>(entry.first);
        ++rank;
    }
    return -1;
}

void VCueListBase::GetCueMask(const void*& mask, uint32_t& length) {
    mask = nullptr;
    length = 0;
}

TRef<VCue*> VCueListBase::BlockStackStart(TRef<VCue*> cue, bool stopAtSeparator) {
    if (!cue) return nullptr;
    const uint32_t stack = CueStackOf(cue->GetCueNumber());
    TRef<VCue*> current = cue;
    for (;;) {
        if (stopAtSeparator && current->HasSeparator()) return current;
        TRef<VCue*> previous = Previous(current);
        if (!previous || previous->GetBlockMarker() == kCueBlockMarker ||
            CueStackOf(previous->GetCueNumber()) != stack)
            return current;
        current = previous;
    }
}

TRef<VCue*> VCueListBase::BlockStackEnd(TRef<VCue*> cue, bool stopAtSeparator) {
    if (!cue) return nullptr;
    const uint32_t stack = CueStackOf(cue->GetCueNumber());
    TRef<VCue*> current = cue;
    for (;;) {
        if (current->GetBlockMarker() == kCueBlockMarker) return current;
        TRef<VCue*> next = Next(current);
        if (!next || CueStackOf(next->GetCueNumber()) != stack || (stopAtSeparator && next->HasSeparator()))
            return current;
        current = next;
    }
}

void VCueListBase::TrackFillAdditions(TRef<VMsg*> event, std::string& text) {
    if (!event) return;
    VDescMsg desc(event->GetMsgPtr());
    const uint16_t eventID = desc.GetEventID();
    uint32_t number = static_cast<uint32_t>(desc.NthItem(1).To2DecFixed());
    if (number == 0) {
        number = GetSelectedCue();
        if (number == 0) return;
        text += "(" + NumberText(number) + ") ";
    }
    TRef<VCue*> start = GetCueByNumber(number, false);
    if (!start) return;
    uint32_t end = start->GetCueNumber();
    for (TRef<VCue*> cue = start;;) {
        TRef<VCue*> next = Next(cue);
        if (!next || next->GetBlockMarker() == kCueBlockMarker) break;
        cue = next;
        end = cue->GetCueNumber();
    }
    if (eventID == kRangeEventID) {
        uint32_t first = start->GetCueNumber();
        for (TRef<VCue*> cue = Previous(start); cue; cue = Previous(cue)) {
            first = cue->GetCueNumber();
            if (cue->GetBlockMarker() == kCueBlockMarker) break;
        }
        text += "\r\r Cues " + NumberText(first) + " to " + NumberText(end) + " May Be Changed";
    } else {
        text += " to " + NumberText(end);
    }
}

TRef<VCue*> VCueListBase::NewCue(uint32_t number, uint16_t id) {
    if (number == 0 || !IsValidCueNumber(number) || id < 1 || id > kMaxCueID) return nullptr;
    if (cues[id]) return cues[id];
    TRef<VCue*> cue = new VCue(this, number, id);
    cues[id] = cue;
    mappingDirty = true;
    NotifyCue(cue, kCueNew);
    return cue;
}

void VCueListBase::RemoveCueAt(uint16_t id) {
    if (id < 1 || id > kMaxCueID || !cues[id]) return;
    TRef<VCue*> cue = cues[id];
    cues[id] = nullptr;
    mappingDirty = true;
    NotifyCue(cue, kCueDeleted);
}

void VCueListBase::DeleteCue(uint32_t number) {
    if (number == 0 || !IsValidCueNumber(number)) return;
    RebuildMapping();
    auto it = numberMap.find(number);
    if (it == numberMap.end()) return;
    if (TRef<VCue*> cue = cues[it->second]) cue->DeleteAnnotation();
    RemoveCueAt(static_cast<uint16_t>(it->second));
}

uint32_t VCueListBase::ScanForCueNumber(const VString& text) {
    return VScanCueNumber(text);
}

uint32_t VCueListBase::ScanForCueNumber(const unsigned char* bytes, size_t length) {
    if (bytes == nullptr) return 0;
    return VScanCueNumber(VStr255(bytes, static_cast<unsigned char>(std::min<size_t>(length, 255))));
}

bool VCueListBase::ExportToURL(const std::string& path) {
    if (path.empty()) return false;
    std::string out;
    auto field = [](const platform::PlString& s) { return s.str(); };
    for (TRef<VCue*> cue = GetCueByNumber(1, true); cue; cue = Next(cue)) {
        if (cue->HasSeparator()) out += "--- " + field(cue->GetSeparatorString()) + " ---\n";
        const std::string cols[] = {
            field(cue->GetNumberString(false, false)),
            field(cue->GetEffectString(true)),
            field(cue->GetLabelString()),
            field(cue->GetMacroString(true)),
            field(cue->GetSnapshotString(true)),
            field(cue->GetCueLinkString(false, false)),
            field(cue->GetFollowString(true)),
            field(cue->GetOutTimeString(true)),
            field(cue->GetLoopCountString(true)),
            field(cue->GetMaxCueTimeString(true)),
            field(cue->GetNoteString()),
        };
        for (size_t i = 0; i < std::size(cols); ++i) out += cols[i] + (i + 1 < std::size(cols) ? "\t" : "\n");
    }
    // Every text came from Mac Roman bytes, so it goes back without loss.
    std::optional<std::string> roman = platform::UTF8ToMacRoman(out);
    if (!roman) return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(roman->data(), static_cast<std::streamsize>(roman->size()));
    return static_cast<bool>(file);
}

VCueList::VCueList() : VShowDataBase(kCueInfoClass) {}

VCueList::~VCueList() = default;

void VCueList::RequestBlobs() {
    isLoaded = false;
    Initialize();
}

void VCueList::RequestBlobs(uint16_t cls) {
    if (cls == kCueInfoClass) {
        requestByte = 0;
        loaded = false;
    }
    if (VShowData* hub = VShowData::Instance()) hub->RequestShowBlob(cls, 0, 0);
}

bool VCueList::LoadBlob(TRef<VBlob*> blob) {
    if (!blob) return true;
    if (blob->GetClassID() == kAnnotationClass)
        HandleCueAnnotationBlob(blob);
    else if (blob->GetClassID() == kCueInfoClass)
        HandleCueInfoBlob(blob);
    return true;
}

void VCueList::SetLoaded() {
    VShowDataBase::SetLoaded();
}

void VCueList::NotifyCue(TRef<VCue*> cue, int16_t code) {
    if (VShowData* hub = VShowData::Instance()) hub->NotifyCue(cue, code);
}

void VCueList::StoreBlob(TRef<VBlob*> blob) {
    if (VShowData* hub = VShowData::Instance()) hub->StoreBlob(blob);
}

VProfile* VCueList::GetProfile(uint8_t deviceType) {
    VShowData* hub = VShowData::Instance();
    return hub ? hub->GetPatchProfile(deviceType) : nullptr;
}

void VCueList::DeleteCue(uint32_t number) {
    if (number == 0 || !IsValidCueNumber(number)) return;
    RebuildMapping();
    auto it = numberMap.find(number);
    if (it != numberMap.end()) RemoveCueAt(static_cast<uint16_t>(it->second));
}

void VCueList::HandleCueInfoBlob(TRef<VBlob*> blob) {
    if (blob->GetHeader() != nullptr && blob->GetLength() > kBlobHeaderSize) {
        CueInfoRecord record;
        if (blob->GetDataLength() < sizeof record) {
            ++refusedBlobs;
            VLog::LogFmt(2, "Cue information blob too short.  Ignored.  Index: %u Length: %u",
                         blob->GetIndex(), blob->GetLength());
        } else {
            std::memcpy(&record, blob->GetDataPtr(), sizeof record);
            const uint16_t id = record.cueID;
            if (id >= 1 && id <= kMaxCueID) {
                if (record.cueNumber == 0 || !IsValidCueNumber(record.cueNumber)) {
                    ++refusedBlobs;
                    VLog::LogFmt(
                        2, "Cue information with an invalid cue number.  Ignored.  Cue ID: %u Number: %u", id,
                        record.cueNumber);
                } else {
                    TRef<VCue*> cue = cues[id];
                    bool renumbered = false;
                    if (cue) {
                        if (cue->GetCueNumber() != record.cueNumber) {
                            mappingDirty = true;
                            renumbered = true;
                        }
                    } else {
                        cue = NewCue(record.cueNumber, id);
                    }
                    if (cue) {
                        cue->SetRecord(record);
                        if (renumbered) {
                            if (blob->tag == 0) cue->SaveAnnotation();
                            NotifyCue(cue, kCueRenumbered);
                        }
                        NotifyCue(cue, kCueChanged);
                    }
                }
            }
        }
    } else {
        // The cue of that ID is deleted, whatever other cue shares its number.
        const uint32_t index = blob->GetIndex();
        if (index >= 1 && index <= kMaxCueID) RemoveCueAt(static_cast<uint16_t>(index));
    }
    if (blob->flag && !loaded) RequestBlobs(kAnnotationClass);
}

void VCueList::HandleCueAnnotationBlob(TRef<VBlob*> blob) {
    if (blob->GetHeader() != nullptr && blob->GetLength() > kBlobHeaderSize) {
        const uint32_t size = blob->GetDataLength();
        const auto* p = static_cast<const uint8_t*>(blob->GetDataPtr());
        if (size < 4 + kCueSeparatorSize) {
            ++refusedBlobs;
            VLog::LogFmt(2, "Cue annotation blob too short.  Ignored.  Index: %u Length: %u",
                         blob->GetIndex(), blob->GetLength());
        } else {
            uint32_t number;
            std::memcpy(&number, p, 4);
            TRef<VCue*> cue = GetCueByNumber(number, false);
            if (cue && cue->GetCueID() == blob->GetIndex()) {
                const uint32_t noteLength = size - 4 - kCueSeparatorSize;
                cue->TakeAnnotation(p + 4, noteLength ? p + 4 + kCueSeparatorSize : nullptr, noteLength);
                NotifyCue(cue, kCueChanged);
            }
        }
    } else if (blob->GetHeader() != nullptr) {
        // An emptied annotation leaves the cue of that ID without one.
        const uint32_t index = blob->GetIndex();
        TRef<VCue*> cue = index >= 1 && index <= kMaxCueID ? cues[index] : TRef<VCue*>();
        if (cue && (cue->HasSeparator() || cue->HasNote())) {
            const uint8_t none[kCueSeparatorSize] = {};
            cue->TakeAnnotation(none, nullptr, 0);
            NotifyCue(cue, kCueChanged);
        }
    }
    if (blob->flag && !loaded) {
        SetLoaded();
        loaded = true;
    }
}
