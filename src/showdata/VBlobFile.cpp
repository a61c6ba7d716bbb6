#include "showdata/VBlobFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/VEventUtil.h"
#include "foundation/VIFileStream.h"
#include "foundation/VLog.h"
#include "showdata/VBlob.h"

namespace {

constexpr uint64_t kMaxFileSize = 0x7FFFFFFF; // positions of the file layer are ints

// A new file is only as durable as the folder entry that names it.
void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

uint64_t Pad8(uint64_t n) {
    return (n + 7) & ~uint64_t(7);
}

struct Area {
    uint64_t begin;
    uint64_t end;
    int slot; // -1 for areas that belong to no slot
};

// Marks every area of a chain of overlapping areas; sorted by start, a chain
// ends where an area starts at or after the furthest end seen so far.
template <typename Mark>
void MarkOverlaps(std::vector<Area>& areas, Mark mark) {
    std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.begin < b.begin; });
    size_t first = 0;
    uint64_t chainEnd = 0;
    for (size_t k = 0; k <= areas.size(); ++k) {
        if (k == areas.size() || (k > first && areas[k].begin >= chainEnd)) {
            if (k - first > 1)
                for (size_t j = first; j < k; ++j) mark(areas[j]);
            if (k == areas.size()) break;
            first = k;
            chainEnd = areas[k].end;
        } else {
            chainEnd = std::max(chainEnd, areas[k].end);
        }
    }
}

} // namespace

VBlobFile::VBlobFile(const VFSSpec& spec, int count, bool writable_)
    : file(std::make_unique<VPBFile>(spec)), writable(writable_) {
    InitFile(count);
}

VBlobFile::VBlobFile(std::unique_ptr<VPBFile> file_, int count, bool writable_)
    : file(std::move(file_)), writable(writable_) {
    InitFile(count);
}

// Closing without writing anything back leaves the clean mark as it stands:
// only CloseFile vouches for the file.
VBlobFile::~VBlobFile() = default;

uint32_t VBlobFile::StoredCount() const {
    uint32_t count;
    std::memcpy(&count, headerImage + 4, 4);
    return count;
}

uint64_t VBlobFile::TableEnd() const {
    return 8 + (uint64_t(StoredCount()) + 1) * 8;
}

void VBlobFile::ReadExact(void* buffer, uint32_t count, uint32_t offset) {
    if (count == 0) return;
    int got = file->Read(buffer, static_cast<int>(count), static_cast<int>(offset));
    if (got != static_cast<int>(count)) throw kIOErr;
}

void VBlobFile::WriteExact(const void* buffer, uint32_t count, uint32_t offset) {
    if (count == 0) return;
    int put = file->Write(buffer, static_cast<int>(count), static_cast<int>(offset));
    if (put != static_cast<int>(count)) throw kIOErr;
}

bool VBlobFile::InitFile(int count) {
    if (count < 0) throw kParamErr;
    if (file->Create(0, 0)) {
        file->Flush();
        try {
            InitHeader(count);
        } catch (...) {
            file->Delete();
            throw;
        }
        VFSSpec spec;
        file->GetVFSSpec(spec);
        SyncFolder(spec.folderPath());
        return true;
    }
    std::memset(headerImage, 0, sizeof headerImage);
    file->Close();
    file->Open(1);
    file->Read(headerImage, 8, 0);
    file->Close();
    if (StoredCount() != static_cast<uint32_t>(count))
        VLog::LogFmt(0, "Blob file %s holds %u slots where %d are expected", FileNameText().c_str(),
                     StoredCount(), count);
    OpenFile(true);
    CloseFile();
    return true;
}

void VBlobFile::InitHeader(int count) {
    if (count < 0) throw kParamErr;
    const uint8_t image[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    std::memcpy(headerImage, image, 8);
    uint32_t n = static_cast<uint32_t>(count);
    std::memcpy(headerImage + 4, &n, 4);
    if (TableEnd() > kMaxFileSize) throw kParamErr;

    file->Open(3);
    // The file reads as not closed cleanly until its whole table is on disk,
    // so a crash while it is being made cannot leave a clean half-file: the
    // header marked unclean goes out with the empty table in one write (each
    // write is on the disk when it returns), the clean mark after it. A first
    // start makes every file of a show folder, each sync a wait for the disk.
    std::vector<uint8_t> made(TableEnd(), 0);
    std::memcpy(made.data(), headerImage, 8);
    made[0] = 0;
    WriteExact(made.data(), static_cast<uint32_t>(made.size()), 0);
    WriteExact(headerImage, 1, 0);
    file->Close();

    table.assign(uint64_t(n) + 1, TableEntry{});
    refused.assign(uint64_t(n) + 1, 0);
    avoid.clear();
    tableLoaded = true;
    freeList.clear();
    freeListLoaded = true;
    rebuildFreeList = false;
    headerShort = false;
    openOK = true;
}

void VBlobFile::OpenFile(bool forWriting) {
    if (forWriting && !writable) return;
    if (file->IsOpen()) {
        if (!forWriting || file->IsWriteable()) return;
    }
    file->Close();
    file->Open(forWriting ? 3 : 1);
    if (!file->IsOpen()) {
        openOK = false;
        return;
    }
    uint8_t image[8] = {};
    int got = file->Read(image, 8, 0);
    std::memcpy(headerImage, image, 8);
    headerShort = got != 8;
    if (!headerShort && image[0] == 1) {
        openOK = true;
    } else {
        openOK = false;
        Recover();
    }
    // Until CloseFile the file reads as not closed cleanly. A file whose
    // header is incomplete is left as it is.
    if (forWriting && !headerShort) {
        const uint8_t zero = 0;
        WriteExact(&zero, 1, 0);
        headerImage[0] = 0;
    }
}

void VBlobFile::CloseFile() {
    if (!file->IsOpen()) return;
    if (file->IsWriteable() && !headerShort) {
        try {
            // A rebuild still owed must reach the disk before the file is
            // marked clean, or the next open would trust the stale list.
            if (rebuildFreeList) GetFreeList();
            FlushTable();
            FlushFreeList();
            const uint8_t one = 1;
            WriteExact(&one, 1, 0);
            headerImage[0] = 1;
        } catch (int e) {
            VLog::LogFmt(2, "Blob file %s could not be closed cleanly. Error: %d", FileNameText().c_str(), e);
        } catch (...) {
            VLog::LogFmt(2, "Blob file %s could not be closed cleanly", FileNameText().c_str());
        }
    }
    file->Close();
}

// The table is written entry by entry as it changes, so after a crash it is
// the truth; the free list on disk may be older than the table and is
// rebuilt from it before anything is allocated.
void VBlobFile::Recover() {
    rebuildFreeList = true;
    freeListLoaded = false;
}

int VBlobFile::ListedBlobCount() {
    try {
        OpenFile(false);
        LoadTable();
    } catch (...) {
        return -1;
    }
    int listed = 0;
    for (size_t i = 1; i < table.size(); ++i)
        if (!table[i].IsEmpty() || refused[i] != 0) ++listed;
    return listed;
}

void VBlobFile::BlobNumberCheck(int index) {
    if (index <= 0 || static_cast<uint32_t>(index) > StoredCount()) throw kIndexErr;
}

void VBlobFile::LoadTable() {
    if (tableLoaded) return;
    uint32_t count = StoredCount();
    uint64_t end = TableEnd();
    int64_t eof = file->GetEOF();
    if (headerShort || end > static_cast<uint64_t>(std::max<int64_t>(eof, 0)) || end > kMaxFileSize) {
        if (!tableRefusedLogged) {
            VLog::LogFmt(2, "Blob file %s refused: %lld bytes do not hold the table of %u slots",
                         FileNameText().c_str(), static_cast<long long>(eof), count);
            tableRefusedLogged = true;
        }
        throw kPastEndErr;
    }
    std::vector<TableEntry> t(uint64_t(count) + 1);
    ReadExact(t.data(), static_cast<uint32_t>(t.size() * sizeof(TableEntry)), 8);
    // Entries that reach past the end of the file point at nothing that could
    // be read; entries inside the header or table, or areas that overlap, at
    // something else's bytes.
    std::vector<int> bad(t.size(), 0);
    std::vector<Area> areas;
    uint64_t fileEnd = static_cast<uint64_t>(eof);
    for (size_t i = 0; i < t.size(); ++i) {
        const TableEntry& e = t[i];
        if (e.IsEmpty()) continue;
        uint64_t b = e.offset, n = e.length;
        if (b + n > fileEnd)
            bad[i] = kPastEndErr;
        else if (b < end || (i == 0 && n % 8 != 0))
            bad[i] = kBadPositionErr;
        else
            areas.push_back({b, b + n, static_cast<int>(i)});
    }
    MarkOverlaps(areas, [&](const Area& a) { bad[a.slot] = kBadPositionErr; });

    avoid.clear();
    uint32_t refusedCount = 0;
    int firstBad = -1;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!bad[i]) continue;
        ++refusedCount;
        if (firstBad < 0) firstBad = static_cast<int>(i);
    }
    if (refusedCount) {
        const TableEntry& f = t[firstBad];
        VLog::LogFmt(2,
                     "Blob file %s: %u damaged table entries refused (first: slot %d, offset %u, length %u)",
                     FileNameText().c_str(), refusedCount, firstBad, f.offset, f.length);
    }
    for (size_t i = 0; i < t.size(); ++i) {
        if (!bad[i]) continue;
        if (bad[i] == kPastEndErr) {
            // Nothing of it can ever be read, and it must not claim space the
            // file grows into later: the entry goes (for good at the next
            // clean close), the slot keeps answering its error until written.
            t[i] = TableEntry{};
        } else {
            // Bytes inside the file that a refused entry claims are never
            // handed out again.
            avoid.push_back({t[i].offset, uint64_t(t[i].offset) + t[i].length});
            // A free list that cannot be trusted is dropped; a new one is made
            // when space is next given back.
            if (i == 0) t[i] = TableEntry{};
        }
    }
    bad[0] = 0;
    table = std::move(t);
    refused = std::move(bad);
    tableLoaded = true;
}

VBlobFile::TableEntry VBlobFile::GetTableEntry(int i) {
    LoadTable();
    return table.at(static_cast<size_t>(i));
}

void VBlobFile::SetTableEntry(int i, TableEntry entry) {
    LoadTable();
    WriteExact(&entry, sizeof entry, static_cast<uint32_t>(8 + 8 * uint64_t(i)));
    table.at(static_cast<size_t>(i)) = entry;
}

VBlobFile::TableEntry VBlobFile::CheckedSlot(int index) {
    TableEntry e = GetTableEntry(index);
    if (int err = refused[static_cast<size_t>(index)]) throw err;
    return e;
}

void VBlobFile::FlushTable() {
    if (!tableLoaded) return;
    WriteExact(table.data(), static_cast<uint32_t>(table.size() * sizeof(TableEntry)), 8);
}

void VBlobFile::FlushFreeList() {
    if (!freeListLoaded || !tableLoaded) return;
    TableEntry e0 = table[0];
    if (e0.IsEmpty() || freeList.empty()) return;
    WriteExact(freeList.data(), static_cast<uint32_t>(freeList.size() * sizeof(TableEntry)), e0.offset);
}

std::vector<VBlobFile::TableEntry> VBlobFile::UsedAreas() {
    std::vector<TableEntry> used;
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i].IsEmpty() && !refused[i]) used.push_back(table[i]);
    return used;
}

void VBlobFile::LoadFreeList() {
    TableEntry e0 = GetTableEntry(0);
    freeList.assign(e0.IsEmpty() ? 0 : e0.length / sizeof(TableEntry), TableEntry{});
    freeListLoaded = true;
    if (rebuildFreeList) {
        rebuildFreeList = false;
        RebuildFreeList("after an unclean close");
        return;
    }
    if (!freeList.empty()) {
        try {
            ReadExact(freeList.data(), static_cast<uint32_t>(freeList.size() * sizeof(TableEntry)),
                      e0.offset);
        } catch (...) {
            freeListLoaded = false;
            throw;
        }
    }
    // Every free area must lie behind the table, inside the file, and clear
    // of every area in use and of every other free area.
    uint64_t end = TableEnd();
    uint64_t eof = static_cast<uint64_t>(std::max<int64_t>(file->GetEOF(), 0));
    std::vector<Area> areas;
    bool sound = true;
    for (const TableEntry& u : UsedAreas()) areas.push_back({u.offset, uint64_t(u.offset) + u.length, -1});
    for (const auto& a : avoid) areas.push_back({a.first, a.second, -1});
    for (const TableEntry& f : freeList) {
        if (f.offset == 0 || f.length == 0) continue;
        uint64_t b = f.offset, e = b + f.length;
        if (b < end || e > eof) sound = false;
        areas.push_back({b, e, -1});
    }
    MarkOverlaps(areas, [&](const Area&) { sound = false; });
    if (!sound) RebuildFreeList("because it did not match the table");
}

void VBlobFile::RebuildFreeList(const char* why) {
    TableEntry e0 = GetTableEntry(0);
    size_t capacity = e0.IsEmpty() ? 0 : e0.length / sizeof(TableEntry);
    std::vector<std::pair<uint64_t, uint64_t>> used;
    for (const TableEntry& u : UsedAreas()) used.push_back({u.offset, uint64_t(u.offset) + u.length});
    for (const auto& a : avoid) used.push_back(a);
    std::sort(used.begin(), used.end());
    uint64_t eof = static_cast<uint64_t>(std::max<int64_t>(file->GetEOF(), 0));
    std::vector<TableEntry> gaps;
    uint64_t at = TableEnd();
    for (const auto& [b, e] : used) {
        if (b > at && b <= eof) gaps.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(b - at)});
        at = std::max(at, e);
    }
    if (eof > at) gaps.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(eof - at)});
    // Gaps that do not fit the list stay unused: the file only grows.
    if (gaps.size() > capacity) {
        std::stable_sort(gaps.begin(), gaps.end(),
                         [](const TableEntry& a, const TableEntry& b) { return a.length > b.length; });
        gaps.resize(capacity);
        std::sort(gaps.begin(), gaps.end(),
                  [](const TableEntry& a, const TableEntry& b) { return a.offset < b.offset; });
    }
    freeList.assign(capacity, TableEntry{});
    std::copy(gaps.begin(), gaps.end(), freeList.begin());
    freeListLoaded = true;
    VLog::LogFmt(0, "Blob file %s: free list rebuilt %s (%u free areas)", FileNameText().c_str(), why,
                 static_cast<unsigned>(gaps.size()));
}

VBlobFile::TableEntry* VBlobFile::GetFreeList() {
    if (!freeListLoaded) LoadFreeList();
    return freeList.empty() ? nullptr : freeList.data();
}

uint32_t VBlobFile::GetFreeSpot(uint32_t size) {
    TableEntry* list = GetFreeList();
    size_t n = list ? freeList.size() : 0;
    size_t best = n;
    uint32_t bestSurplus = UINT32_MAX;
    for (size_t k = 0; k < n; ++k) {
        const TableEntry& e = list[k];
        if (e.offset == 0 || e.length < size) continue;
        uint32_t surplus = e.length - size;
        if (surplus == 0) {
            best = k;
            bestSurplus = 0;
            break;
        }
        if (surplus < bestSurplus) {
            best = k;
            bestSurplus = surplus;
        }
    }
    if (best < n) {
        TableEntry& e = list[best];
        uint32_t at = e.offset;
        if (bestSurplus) {
            e.offset += size;
            e.length -= size;
        } else {
            e.offset = 0;
        }
        return at;
    }
    uint64_t eof = static_cast<uint64_t>(std::max<int64_t>(file->GetEOF(), 0));
    uint64_t at = eof;
    if (at + size > kMaxFileSize) throw kPastEndErr;
    file->SetEOF(static_cast<int>(at + size), 1);
    if (static_cast<uint64_t>(file->GetEOF()) != at + size) throw kIOErr;
    return static_cast<uint32_t>(at);
}

void VBlobFile::NewFreeSpot(TableEntry area) {
    if (area.IsEmpty()) return;
    TableEntry* list = GetFreeList();
    size_t n = list ? freeList.size() : 0;
    for (size_t k = 0; k < n; ++k) {
        TableEntry& e = list[k];
        if (e.offset == 0) continue;
        if (uint64_t(area.offset) + area.length == e.offset) {
            e.offset = area.offset;
            e.length += area.length;
            return;
        }
        if (uint64_t(e.offset) + e.length == area.offset) {
            e.length += area.length;
            return;
        }
    }
    for (size_t k = 0; k < n; ++k) {
        if (list[k].offset == 0) {
            list[k] = area;
            return;
        }
    }
    // Grow the list by one step in a new place. Its old area is not given
    // back, and the switch to the new one is the single table write.
    TableEntry old0 = GetTableEntry(0);
    uint32_t oldLength = old0.IsEmpty() ? 0 : static_cast<uint32_t>(freeList.size() * sizeof(TableEntry));
    uint32_t newLength = oldLength + kFreeListStep;
    uint32_t at = GetFreeSpot(newLength);
    std::vector<TableEntry> grown(newLength / sizeof(TableEntry));
    std::copy(freeList.begin(), freeList.end(), grown.begin());
    grown[oldLength / sizeof(TableEntry)] = area;
    WriteExact(grown.data(), newLength, at);
    SetTableEntry(0, {at, newLength});
    freeList = std::move(grown);
}

void* VBlobFile::DoReadBlob(int index) {
    OpenFile(false);
    BlobNumberCheck(index);
    TableEntry e = CheckedSlot(index);
    if (e.IsEmpty()) return nullptr;
    if (e.length < kBlobHeaderSize) throw kPastEndErr;
    void* buffer = std::malloc(e.length);
    if (!buffer) return nullptr;
    try {
        ReadExact(buffer, e.length, e.offset);
    } catch (...) {
        std::free(buffer);
        throw;
    }
    // Later code reads as far as the record says; a record that claims more
    // than its area holds is refused here.
    uint32_t length;
    std::memcpy(&length, static_cast<uint8_t*>(buffer) + offsetof(BlobHeader, length), 4);
    if (length < kBlobHeaderSize || length > e.length) {
        std::free(buffer);
        throw kPastEndErr;
    }
    return buffer;
}

void* VBlobFile::ReadBlob(int index) {
    error = 0;
    for (int t = 0; t < kTries; ++t) {
        try {
            return DoReadBlob(index);
        } catch (int e) {
            error = e;
        } catch (short e) {
            error = e;
        } catch (...) {
            error = 1;
        }
    }
    return nullptr;
}

bool VBlobFile::ReadBlob(int index, void* buffer, int& capacity, bool zeroFill) {
    error = 0;
    int asked = std::max(capacity, 0);
    try {
        OpenFile(false);
        BlobNumberCheck(index);
        TableEntry e = CheckedSlot(index);
        if (e.IsEmpty()) {
            if (zeroFill && buffer) std::memset(buffer, 0, static_cast<size_t>(asked));
            capacity = 0;
            return false;
        }
        if (static_cast<uint32_t>(asked) > e.length) {
            ReadExact(buffer, e.length, e.offset);
            if (zeroFill) std::memset(static_cast<uint8_t*>(buffer) + e.length, 0, asked - e.length);
            capacity = static_cast<int>(e.length);
            return true;
        }
        ReadExact(buffer, static_cast<uint32_t>(asked), e.offset);
        return static_cast<uint32_t>(asked) == e.length;
    } catch (int e) {
        error = e;
    } catch (short e) {
        error = e;
    } catch (...) {
        error = 1;
    }
    if (zeroFill && buffer) std::memset(buffer, 0, static_cast<size_t>(asked));
    capacity = 0;
    return false;
}

void VBlobFile::DoWriteBlob(int index, const void* record, int length) {
    OpenFile(true);
    BlobNumberCheck(index);
    if (!writable || !file->IsWriteable()) throw kWritePermErr;
    if (length < 0) throw kParamErr;
    uint64_t padded = Pad8(static_cast<uint64_t>(length));
    TableEntry old = GetTableEntry(index);
    bool oldTrusted = !refused[static_cast<size_t>(index)];

    if (padded == 0) {
        if (old.offset == 0 && oldTrusted) return;
        SetTableEntry(index, TableEntry{});
        refused[static_cast<size_t>(index)] = 0;
        if (oldTrusted) NewFreeSpot(old);
        return;
    }
    if (!record) throw kParamErr;
    if (padded > kMaxFileSize) throw kPastEndErr;
    auto size = static_cast<uint32_t>(padded);
    // Never over the record in place: a write cut short by a crash must leave
    // the old record whole, so the new one goes to a free area and the table
    // entry switches to it in one 8-byte write.
    uint32_t at = GetFreeSpot(size);
    std::vector<uint8_t> image(size, 0);
    std::memcpy(image.data(), record, static_cast<size_t>(length));
    WriteExact(image.data(), size, at);
    SetTableEntry(index, {at, size});
    refused[static_cast<size_t>(index)] = 0;
    if (oldTrusted) NewFreeSpot(old);
}

int VBlobFile::WriteBlob(int index, const void* record, int length) {
    error = 0;
    int failed = 0;
    while (failed < kTries) {
        try {
            DoWriteBlob(index, record, length);
            break;
        } catch (int e) {
            error = e;
        } catch (short e) {
            error = e;
        } catch (...) {
            error = 1;
        }
        ++failed;
    }
    if (failed != 0) LogFailedTries(record, length, failed);
    return failed;
}

void VBlobFile::LogFailedTries(const void* record, int length, int failed) {
    BlobHeader h{};
    // An erase passes a whole header with its length field cleared.
    if (record && (length == 0 || length >= static_cast<int>(sizeof h))) std::memcpy(&h, record, sizeof h);
    char text[400];
    int n = std::snprintf(text, sizeof text,
                          "Show File Write Error: %d C: %d%s SC: %d i: %u Len: %u V: %d CID: %d", error,
                          h.classID, VEventUtil::Instance()->ClassToString(h.classID), h.subClassID, h.index,
                          h.length, h.version, h.consoleID);
    if (n < 0) return;
    size_t used = std::min(static_cast<size_t>(n), sizeof text - 1);
    if (failed < kTries)
        std::snprintf(text + used, sizeof text - used, " •••• Successful on try %d", failed + 1);
    else
        std::snprintf(text + used, sizeof text - used, " •••• Failed after %dtries", failed);
    VLog::Log(0, text);
    std::printf("%s\n", text);
}

int VBlobFile::GetError() {
    return error;
}

int VBlobFile::GetBlobSize(int index) {
    try {
        OpenFile(false);
        BlobNumberCheck(index);
        TableEntry e = CheckedSlot(index);
        return e.IsEmpty() ? 0 : static_cast<int>(e.length);
    } catch (int e) {
        error = e;
    } catch (short e) {
        error = e;
    } catch (...) {
        error = 1;
    }
    return 0;
}

int VBlobFile::GetBlobCount() {
    return static_cast<int>(std::min<uint32_t>(StoredCount(), INT32_MAX));
}

int VBlobFile::AdjustSize(int size) {
    if (size <= 0) return 0;
    return static_cast<int>(std::min<uint64_t>(Pad8(static_cast<uint64_t>(size)), INT32_MAX & ~7));
}

bool VBlobFile::OpenOK() {
    return openOK;
}

void VBlobFile::DisableAsyncIO() {
    file->DisableAsyncIO();
}
void VBlobFile::EnableAsyncIO() {
    file->EnableAsyncIO();
}
bool VBlobFile::IsAsyncIOEnabled() {
    return file->IsAsyncIOEnabled();
}

uint64_t VBlobFile::Sanity(uint16_t classID, uint16_t subClassID, uint32_t expectedCount) {
    CloseFile();
    VFSSpec spec;
    file->GetVFSSpec(spec);
    VIFileStream in(spec, 0, 0xFFFFFFFF);
    uint64_t size = in.GetSize();
    const auto* data = static_cast<const uint8_t*>(in.GetBuffer());
    if (size == 0 || !data) return kUnreadable;
    if (size < 8) return kShorterThanHeader;

    uint64_t result = 0;
    uint32_t count;
    std::memcpy(&count, data + 4, 4);
    if (count != expectedCount) result |= kCountDiffers;
    uint64_t end = 8 + (uint64_t(count) + 1) * 8;
    if (size < end) return result | kShorterThanTable;
    if (data[0] != 1) result |= kNotClosedCleanly;

    std::vector<uint8_t> aligned;
    for (uint32_t i = 1; i <= count; ++i) {
        TableEntry e;
        std::memcpy(&e, data + 8 + 8 * uint64_t(i), sizeof e);
        if (e.IsEmpty()) continue;
        if (uint64_t(e.offset) + e.length > size) {
            result |= kSlotPastEnd;
            result += 1;
        } else if (e.offset < end) {
            result |= kSlotInTable;
            result += 1;
        } else {
            const uint8_t* at = data + e.offset;
            if (reinterpret_cast<uintptr_t>(at) % alignof(BlobHeader) != 0) {
                aligned.assign(at, at + e.length);
                at = aligned.data();
            }
            uint32_t fault = e.length < kBlobHeaderSize
                                 ? VBlob::Sanity(nullptr, classID, subClassID, i, e.length)
                                 : VBlob::Sanity(reinterpret_cast<const BlobHeader*>(at), classID, subClassID,
                                                 i, e.length);
            if (fault) {
                result |= uint64_t(fault) << 32;
                if (fault > 0xFFFF) result += 1;
            }
        }
    }
    return result;
}

std::string VBlobFile::FileNameText() {
    VStr255 name = file->FileName();
    return std::string(name.cstr());
}
