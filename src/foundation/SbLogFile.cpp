#include "foundation/SbLogFile.h"

#include "foundation/OvLog.h"
#include "foundation/SbLog.h"
#include "foundation/VDateTime.h"
#include "foundation/VLog.h"
#include "foundation/VQueueGlue.h"
#include "foundation/VUtilities.h"
#include "platform/text/AbsoluteTime.h"
#include "platform/text/MacRoman.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kHeaderSize = sizeof(SLogFileHeader);
constexpr int kRecordSize = sizeof(SFileLogEntry);
constexpr uint64_t kBurstWindowMs = 100;
constexpr uint32_t kBurstLimit = 50;
constexpr uint64_t kStateLifetimeMs = 15000;

// The mirror of the ring, loaded by the first read of a run. Until then it
// holds only the records this run wrote: most runs never read their log,
// and the whole ring is 6 MiB. Once a run has written many, they go into
// the whole ring after all.
struct EntriesCache {
    static constexpr std::size_t kMostWrittenApart = SbLogFile::kRecords / 16;
    // The whole ring; empty while only the written records are kept.
    std::vector<SFileLogEntry> records;
    std::unordered_map<uint32_t, SFileLogEntry> written;
    bool loaded = false;

    // The record at `index` as far as it is known; null for an empty one.
    const SFileLogEntry* find(uint32_t index) const {
        if (!records.empty()) return index < records.size() ? &records[index] : nullptr;
        const auto it = written.find(index);
        return it == written.end() ? nullptr : &it->second;
    }
    void store(uint32_t index, const SFileLogEntry& record) {
        if (records.empty() && written.size() < kMostWrittenApart) {
            written[index] = record;
            return;
        }
        whole();
        records[index] = record;
    }
    // The whole ring, with what was written so far in it.
    void whole() {
        if (!records.empty()) return;
        records.resize(SbLogFile::kRecords);
        for (const auto& [index, record] : written) records[index] = record;
        written.clear();
    }
    // Every record empty.
    void empty() {
        std::fill(records.begin(), records.end(), SFileLogEntry{});
        written.clear();
    }
    void forget() {
        loaded = false;
        records = {};
        written.clear();
    }
};
EntriesCache& Cache() {
    static EntriesCache cache;
    return cache;
}

struct StateHistory {
    uint32_t records[SbLogFile::kStateHistory];
    uint64_t expiry; // runtime milliseconds; 0 none
};
StateHistory sConsoleStateHistory[SbLogFile::kStateSlots];

void ClearHistory(StateHistory& h) {
    std::fill(std::begin(h.records), std::end(h.records), SbLogFile::kNoRecord);
    h.expiry = 0;
}

int32_t NowSince2001() {
    return static_cast<int32_t>(platform::AbsoluteTimeGetCurrent());
}

uint32_t KeyOf(const unsigned char* pascal) {
    return uint32_t(pascal[1]) << 24 | uint32_t(pascal[2]) << 16 | uint32_t(pascal[3]) << 8 | pascal[4];
}

VStr255 TextOf(const SLogEntry& e) {
    return VStr255(static_cast<const unsigned char*>(e.text));
}

// The text behind the four-character key.
VStr255 RestOf(const SLogEntry& e) {
    unsigned char n = e.text[0] > 4 ? e.text[0] - 4 : 0;
    return VStr255(e.text + 5, n);
}

void SetText(SLogEntry& e, const VString& text) {
    std::memset(e.text, 0, sizeof e.text);
    e.text[0] = text.Length();
    std::memcpy(e.text + 1, text.PStr() + 1, text.Length());
}

bool SameBytes(const SLogEntry& a, const SLogEntry& b) {
    return a.text[0] == b.text[0] && std::memcmp(a.text + 1, b.text + 1, a.text[0]) == 0;
}

} // namespace

VFSSpec SbLogFile::LogFileSpec() {
    VStr255 name = VGetResourceString(1002, 1);
    VFSSpec spec;
    VFSMakeFSSpec(gShowFileRootURL.folderPath(), name.PStr(), &spec);
    return spec;
}

void SbLogFile::ForgetCache() {
    Cache().forget();
}

SbLogFile::SbLogFile() : mCreationTime(NowSince2001()) {
    for (auto& h : sConsoleStateHistory) ClearHistory(h);
    VFSSpec spec = LogFileSpec();
    if (spec.IsEmpty()) throw OSErr(kDirNotFoundErr);
    mFile = std::make_unique<VPBFile>(spec);
    if (VFSpExists(spec)) {
        mFile->Open(VPBFile::kReadWritePermission);
        if (!mFile->IsOpen()) throw OSErr(kFileNotFoundErr);
        SLogFileHeader header{};
        int got = mFile->Read(&header, kHeaderSize, 0);
        mFile->Close();
        if (got == kHeaderSize && header.version == kVersion && header.count <= kRecords &&
            header.start < kRecords && header.next < kRecords) {
            mHeader = header;
        } else {
            // Another version, or a header that cannot be ours: start afresh.
            mFile->Delete();
        }
    }
    if (mFile->Create(kCreator, kFileType)) Clear();
}

SbLogFile::~SbLogFile() {
    if (mFile) mFile->Close();
}

void SbLogFile::DeleteFile() {
    VFSSpec spec = LogFileSpec();
    if (spec.IsEmpty() || VFSpDelete(spec) != kNoErr) VLog::Log(2, "Error deleting log file");
}

void SbLogFile::Clear() {
    Cache().empty();
    for (auto& h : sConsoleStateHistory) ClearHistory(h);
    mHeader = SLogFileHeader{kVersion, 0, 0, 0};
    mFile->Open(VPBFile::kReadWritePermission);
    bool ok = mFile->IsOpen() && mFile->Write(&mHeader, kHeaderSize, 0) == kHeaderSize;
    mFile->Close();
    if (!ok) OvPuts("Log file I/O error.  Failed to clear log file");
}

bool SbLogFile::WriteLogEntry(uint32_t index, const SFileLogEntry& record) {
    if (index >= kRecords) return false;
    return mFile->Write(&record, kRecordSize, kHeaderSize + static_cast<int>(index) * kRecordSize) ==
           kRecordSize;
}

bool SbLogFile::ReadLogEntry(uint32_t index, SFileLogEntry& record) {
    if (index >= kRecords) return false;
    return mFile->Read(&record, kRecordSize, kHeaderSize + static_cast<int>(index) * kRecordSize) ==
           kRecordSize;
}

bool SbLogFile::ReadHeader() {
    SLogFileHeader header{};
    if (mFile->Read(&header, kHeaderSize, 0) != kHeaderSize) return false;
    mHeader = header;
    return true;
}

bool SbLogFile::WriteHeader() {
    return mFile->Write(&mHeader, kHeaderSize, 0) == kHeaderSize;
}

void SbLogFile::PostEntry(uint8_t queue, uint32_t value, const SLogEntry& entry, bool forward) {
    if (VQueueGlue* glue = GetQueueGlue(); glue && glue->HasQueueRecord())
        glue->SendData(queue, kLogTag, value, &entry, sizeof entry, forward);
}

void SbLogFile::RemoveSlot(int slot) {
    for (int i = slot; i + 1 < kStateSlots; ++i) {
        mSlots[i] = mSlots[i + 1];
        sConsoleStateHistory[i] = sConsoleStateHistory[i + 1];
    }
    mSlots[kStateSlots - 1] = StateSlot{};
    ClearHistory(sConsoleStateHistory[kStateSlots - 1]);
}

bool SbLogFile::CheckFloodsAndConsoleStates(SLogEntry& entry, int& slot) {
    slot = kStateSlots;
    const uint64_t now = VGlueMilliS();
    if (!(entry.flags & 0x40)) {
        if (!mBurstOpen || now - mBurstStart > kBurstWindowMs) {
            mBurstOpen = true;
            mBurstStart = now;
            mLastText = VStr255();
            mRepeats = 0;
        }
        VStr255 text = TextOf(entry);
        if (mLastText.Length() > 0 && text == mLastText) {
            if (++mRepeats >= kBurstLimit) return false;
        }
        mLastText = text;
        entry.flags &= 0x1F;
        return true;
    }

    if (entry.text[0] < 4) return false;
    const uint32_t key = KeyOf(entry.text);
    if (key == 0) return false;
    if (mSlots[0].key == 0 && key != FourCharCode("LHDR")) {
        SLogEntry heading{};
        heading.flags = 0x44;
        heading.source = 10007;
        heading.time = NowSince2001();
        SetText(heading, VStr255("LHDR================== Console State Entries ==================="));
        int headingSlot;
        CheckFloodsAndConsoleStates(heading, headingSlot);
    }
    int found = -1;
    for (int i = 0; i < kStateSlots && found < 0; ++i)
        if (mSlots[i].key == key || mSlots[i].key == 0) found = i;
    if (found < 0) {
        // A full table: the line is an ordinary one.
        entry.flags &= 0x1F;
        return true;
    }
    StateSlot& s = mSlots[found];
    StateHistory& history = sConsoleStateHistory[found];
    const bool registered = s.key == key;
    if (!registered) {
        s.key = key;
        s.inUse = true;
        s.entry = SLogEntry{};
        ClearHistory(history);
    }
    if (entry.flags & 0x20) {
        history.expiry = now + kStateLifetimeMs;
        mExpiriesPending = true;
    } else {
        history.expiry = 0;
    }
    const VStr255 rest = RestOf(entry);
    if (registered && rest == RestOf(s.entry)) return false;
    if (rest.Length() > 0) {
        slot = found;
        s.entry = entry;
    } else {
        RemoveSlot(found);
    }
    PostEntry(kGlueMainThreadQueue, 9, entry, false);
    PostEntry(kGlueConsoleSystemQueue, 9, entry, true);
    SetText(entry, rest);
    entry.flags &= 0x1F;
    return true;
}

void SbLogFile::AddLogEntry(SLogEntry entry) {
    int slot;
    if (!CheckFloodsAndConsoleStates(entry, slot) || entry.text[0] == 0) return;
    if (slot < kStateSlots) {
        StateHistory& history = sConsoleStateHistory[slot];
        for (uint32_t index : history.records)
            if (const SFileLogEntry* r = index < kRecords ? Cache().find(index) : nullptr;
                r && SameBytes(r->entry, entry))
                return;
        std::copy_backward(std::begin(history.records), std::end(history.records) - 1,
                           std::end(history.records));
        history.records[0] = mHeader.next;
    }
    SFileLogEntry record{};
    record.inUse = 1;
    record.entry = entry;
    mFile->Open(VPBFile::kReadWritePermission);
    bool ok = mFile->IsOpen() && WriteLogEntry(mHeader.next, record);
    if (ok) {
        Cache().store(mHeader.next, record);
        SLogFileHeader header = mHeader;
        header.next = (header.next + 1) % kRecords;
        if (header.next == header.start) header.start = (header.start + 1) % kRecords;
        header.count = std::min(header.count + 1, kRecords);
        std::swap(header, mHeader);
        if (!WriteHeader()) {
            mHeader = header;
            ok = false;
        }
    }
    mFile->Close();
    if (!ok) {
        VStr255 text = TextOf(entry);
        OvPrintf("Log file I/O error.  Failed to write log entry %s\n", text.cstr());
    }
    PostEntry(kGlueMainThreadQueue, 9, entry, false);
    if (SbLog::IsAllowable(entry.flags)) PostEntry(kGlueConsoleSystemQueue, 9, entry, true);
}

void SbLogFile::ReadEntries(std::string* text) {
    mFile->Open(VPBFile::kReadPermission);
    bool ok = mFile->IsOpen();
    EntriesCache& cache = Cache();
    if (ok && !cache.loaded) {
        // What the file holds replaces what was kept of it.
        cache.whole();
        int bytes = static_cast<int>(kRecords) * kRecordSize;
        int got = mFile->Read(cache.records.data(), bytes, kHeaderSize);
        if (got >= kRecordSize) cache.loaded = true;
        // Records the file does not hold yet are empty.
        size_t whole = static_cast<size_t>(std::max(got, 0)) / kRecordSize;
        for (size_t i = whole; i < kRecords; ++i) cache.records[i] = SFileLogEntry{};
        if (got < 0) ok = false;
    }
    if (ok) {
        bool first = true;
        for (uint32_t i = mHeader.start; i != mHeader.next; i = (i + 1) % kRecords) {
            const SFileLogEntry& record = cache.records[i];
            if (record.entry.flags & 0x40) continue;
            if (text) {
                AppendLogText(record, *text);
            } else {
                PostEntry(kGlueMainThreadQueue, first ? 6 : 7, record.entry, false);
                PostEntry(kGlueConsoleSystemQueue, first ? 6 : 7, record.entry, true);
                first = false;
            }
        }
        if (!text) {
            for (const StateSlot& s : mSlots) {
                if (!s.inUse || s.entry.time < mCreationTime) continue;
                PostEntry(kGlueMainThreadQueue, first ? 6 : 7, s.entry, false);
                PostEntry(kGlueConsoleSystemQueue, first ? 6 : 7, s.entry, true);
                first = false;
            }
            if (VQueueGlue* glue = GetQueueGlue(); glue && glue->HasQueueRecord()) {
                glue->SendNotification(kGlueMainThreadQueue, kLogTag, 8, 0, false);
                glue->SendNotification(kGlueConsoleSystemQueue, kLogTag, 8, 0, true);
            }
        }
    }
    mFile->Close();
    if (!ok) OvPuts("Log file I/O error.  Failed to read log entires");
}

void SbLogFile::AppendLogText(const SFileLogEntry& record, std::string& text) {
    const SLogEntry& e = record.entry;
    if (e.text[0] == 0) return;
    const char* letter;
    switch (e.flags & 0x1F) {
    case 0:
    case 8:
        letter = "D";
        break;
    case 1:
        letter = "X";
        break;
    case 2:
        letter = "E";
        break;
    case 3:
        letter = "C";
        break;
    case 4:
        letter = "N";
        break;
    case 7:
        letter = "V";
        break;
    default:
        letter = "?";
        break;
    }
    char date[32] = {};
    VTimeToText(e.time, date);
    std::string raw(reinterpret_cast<const char*>(e.text + 1), e.text[0]);
    std::string line = platform::IsValidUTF8(raw) ? raw : platform::MacRomanToUTF8(raw);
    text += std::string(letter) + " " + date + ": " + line + "\n";
}

uint32_t SbLogFile::Idle() {
    if (mExpiriesPending) {
        mExpiriesPending = false;
        const uint64_t now = VGlueMilliS();
        for (int i = 0; i < kStateSlots; ++i) {
            StateHistory& h = sConsoleStateHistory[i];
            if (h.expiry == 0) continue;
            if (h.expiry <= now) {
                h.expiry = 0;
                char key[5] = {static_cast<char>(mSlots[i].key >> 24), static_cast<char>(mSlots[i].key >> 16),
                               static_cast<char>(mSlots[i].key >> 8), static_cast<char>(mSlots[i].key), 0};
                // The key alone removes the slot when the line comes back
                // through the model log.
                VLog::Log(0x44, key);
            } else {
                mExpiriesPending = true;
            }
        }
    }
    return 2000;
}

bool SbLogFile::GetStateLine(int slot, SLogEntry& entry) const {
    if (slot < 0 || slot >= kStateSlots || !mSlots[slot].inUse) return false;
    entry = mSlots[slot].entry;
    return true;
}
