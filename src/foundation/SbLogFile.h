#pragma once

// The model log's ring of 25,001 fixed records in the file "K415 Log" in the
// data folder, mirrored whole in memory, with a burst filter and a table of
// console-state lines (one current line per four-character key).

#include "foundation/VPBFile.h"
#include "foundation/VStr255.h"

#include <cstdint>
#include <memory>
#include <string>

#pragma pack(push, 1)
// One entry: 263 bytes, host byte order.
struct SLogEntry {
    uint8_t flags;           // level in bits 0 to 4; bits 5 to 7 cleared once accepted
    uint16_t source;         // the message's source address
    int32_t time;            // whole seconds since 1 January 2001
    unsigned char text[256]; // Pascal string
};
// One record of the file: an in-use marker and the entry.
struct SFileLogEntry {
    uint8_t inUse;
    SLogEntry entry;
};
struct SLogFileHeader {
    uint16_t version; // 3
    uint32_t count;   // records ever written, at most 25001
    uint32_t start;   // the oldest record
    uint32_t next;    // where the next record goes
};
#pragma pack(pop)
static_assert(sizeof(SLogEntry) == 263 && sizeof(SFileLogEntry) == 264 && sizeof(SLogFileHeader) == 14,
              "log records are stored byte for byte");

class SbLogFile {
public:
    static constexpr uint32_t kRecords = 25001;
    static constexpr uint16_t kVersion = 3;
    static constexpr int kStateSlots = 100;
    static constexpr int kStateHistory = 10;
    static constexpr uint32_t kNoRecord = 25001;
    static constexpr uint16_t kLogTag = 146;
    static constexpr uint32_t kCreator = FourCharCode("SBRL");
    static constexpr uint32_t kFileType = FourCharCode("VLOG");

    // Opens (or makes) the file; a file of another version is replaced.
    // Throws the file layer's errors other than a missing file.
    SbLogFile();
    virtual ~SbLogFile();
    SbLogFile(const SbLogFile&) = delete;
    SbLogFile& operator=(const SbLogFile&) = delete;

    // Expires console-state keys; milliseconds until the next call.
    virtual uint32_t Idle();

    void Clear();
    static void DeleteFile();
    void AddLogEntry(SLogEntry entry);
    // False drops the entry; slot is the console-state slot it went into
    // (100 for none).
    bool CheckFloodsAndConsoleStates(SLogEntry& entry, int& slot);
    bool WriteLogEntry(uint32_t index, const SFileLogEntry& record);
    bool ReadLogEntry(uint32_t index, SFileLogEntry& record);
    bool ReadHeader();
    bool WriteHeader();
    uint32_t Size() const { return mHeader.count; }
    const SLogFileHeader& GetHeader() const { return mHeader; }
    // With a text, appends every stored entry oldest first; without, posts
    // them (and the current console-state lines) to the main thread.
    void ReadEntries(std::string* text);
    static void AppendLogText(const SFileLogEntry& record, std::string& text);

    // The spec of "K415 Log" in the data folder.
    static VFSSpec LogFileSpec();
    // The console-state line of a slot (for tests and the viewer).
    bool GetStateLine(int slot, SLogEntry& entry) const;
    // Forgets the mirror of the file, as a new run starts with none.
    static void ForgetCache();

private:
    struct StateSlot {
        bool inUse = false;
        SLogEntry entry{};
        uint32_t key = 0;
    };

    void PostEntry(uint8_t queue, uint32_t value, const SLogEntry& entry, bool forward);
    void RemoveSlot(int slot);

    std::unique_ptr<VPBFile> mFile;
    SLogFileHeader mHeader{kVersion, 0, 0, 0};
    StateSlot mSlots[kStateSlots];
    bool mExpiriesPending = false;
    int32_t mCreationTime;
    // The burst filter of ordinary lines.
    uint64_t mBurstStart = 0;
    bool mBurstOpen = false;
    VStr255 mLastText;
    uint32_t mRepeats = 0;
};
