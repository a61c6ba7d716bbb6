#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/VFSSpec.h"
#include "foundation/VPBFile.h"

// A fixed number of records of one show-data class in one file: an 8-byte
// header (clean mark, three reserved bytes, u32 slot count), a table of
// count + 1 {offset, length} entries (entry 0 the free list, entry i slot i),
// then the record areas, each padded to 8 bytes. All integers are native.
//
// The file is written so that a crash at any point leaves every slot holding
// either its old or its new record: a record is written to an area no slot
// uses, the table entry is switched afterwards, and only then is the old area
// given back. A file left open for writing carries clean mark 0, and its free
// list (which is only brought up to date on a clean close) is rebuilt from
// the table the next time it is opened.
class VBlobFile {
public:
    struct TableEntry {
        uint32_t offset = 0;
        uint32_t length = 0;
        bool IsEmpty() const { return offset == 0 || length == 0; }
        bool operator==(const TableEntry&) const = default;
    };

    // Error numbers beside those of the file layer.
    static constexpr int kIndexErr = 1099;      // slot index outside 1 to the count
    static constexpr int kPastEndErr = -39;     // an area, table or record reaches past what holds it
    static constexpr int kBadPositionErr = -40; // an area inside the header or table, or areas that overlap
    static constexpr int kIOErr = -36;          // a read or write moved fewer bytes than asked
    static constexpr int kParamErr = -50;       // a negative count or length
    static constexpr int kWritePermErr = -61;   // a write through an object that may not write

    // Fault bits of Sanity (the upper 32 bits hold the records' own faults).
    static constexpr uint64_t kSlotInTable = 0x40000;
    static constexpr uint64_t kSlotPastEnd = 0x80000;
    static constexpr uint64_t kCountDiffers = 0x400000;
    static constexpr uint64_t kNotClosedCleanly = 0x800000;
    static constexpr uint64_t kShorterThanTable = 0x8000000;
    static constexpr uint64_t kShorterThanHeader = 0x10000000;
    static constexpr uint64_t kUnreadable = 0x20000000;

    static constexpr int kTries = 3;
    static constexpr uint32_t kFreeListStep = 512;

    VBlobFile(const VFSSpec& spec, int count, bool writable);
    // Goes through the given file object (taken over); lets a caller supply
    // one with its own behaviour.
    VBlobFile(std::unique_ptr<VPBFile> file, int count, bool writable);
    virtual ~VBlobFile();
    VBlobFile(const VBlobFile&) = delete;
    VBlobFile& operator=(const VBlobFile&) = delete;

    // A malloc'd copy of the slot's stored area (record and padding), or null.
    virtual void* ReadBlob(int index);
    virtual bool ReadBlob(int index, void* buffer, int& capacity, bool zeroFill);
    virtual void DisableAsyncIO();
    virtual void EnableAsyncIO();
    virtual bool IsAsyncIOEnabled();
    // The number of failed tries: 0 at once, 1 or 2 after retries, 3 when all failed.
    virtual int WriteBlob(int index, const void* record, int length);
    virtual int GetError();
    virtual int GetBlobSize(int index);
    virtual int GetBlobCount();
    virtual int AdjustSize(int size);
    virtual void CloseFile();
    virtual bool OpenOK();
    virtual uint64_t Sanity(uint16_t classID, uint16_t subClassID, uint32_t expectedCount);

protected:
    virtual bool InitFile(int count);
    virtual void InitHeader(int count);
    virtual void Recover();
    virtual void* DoReadBlob(int index);
    virtual void DoWriteBlob(int index, const void* record, int length);
    virtual uint32_t GetFreeSpot(uint32_t size);
    virtual void NewFreeSpot(TableEntry area);
    virtual TableEntry GetTableEntry(int i);
    virtual void SetTableEntry(int i, TableEntry entry);
    virtual TableEntry* GetFreeList();
    virtual void FlushFreeList();
    virtual void FlushTable();
    virtual void OpenFile(bool forWriting);

public:
    void BlobNumberCheck(int index);
    void Test() {}
    // The slots whose table entry lists a record, refused entries included;
    // -1 when the table cannot be read at all. What a repair must carry over.
    int ListedBlobCount();
    // Whether the header image carries the clean mark: after CloseFile, that
    // the close reached the disk.
    bool IsMarkedClean() const { return headerImage[0] == 1; }

private:
    uint32_t StoredCount() const;
    uint64_t TableEnd() const;
    void LoadTable();
    void LoadFreeList();
    void RebuildFreeList(const char* why);
    void ReadExact(void* buffer, uint32_t count, uint32_t offset);
    void WriteExact(const void* buffer, uint32_t count, uint32_t offset);
    TableEntry CheckedSlot(int index);
    void ReadArea(TableEntry e, void* buffer, uint32_t count);
    void LogFailedTries(const void* record, int length, int failed);
    std::vector<TableEntry> UsedAreas();
    std::string FileNameText();

    std::unique_ptr<VPBFile> file;
    uint8_t headerImage[8] = {};
    bool writable = false;
    int error = 0;
    bool openOK = false;
    bool headerShort = false;

    bool tableLoaded = false;
    std::vector<TableEntry> table;
    std::vector<int> refused; // per slot: the error its stored entry was refused with, or 0
    std::vector<std::pair<uint64_t, uint64_t>> avoid; // bytes in the file that refused entries claim
    bool tableRefusedLogged = false;

    bool freeListLoaded = false;
    std::vector<TableEntry> freeList;
    bool rebuildFreeList = false;
};
