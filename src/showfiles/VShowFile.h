#pragma once

// A console show on disk: a folder holding one blob file per row of the
// fixed show-file table. VShowFile works on any one such folder as a whole
// (opening, creating and repairing its class files, reading and writing
// single records); the show-file manager keeps the open show's files in the
// rows of the static table itself.

#include "foundation/TRef.h"
#include "foundation/VBits.h"
#include "foundation/VFSSpec.h"
#include "foundation/VStr255.h"
#include "showdata/VBlob.h"
#include "showdata/VBlobFile.h"
#include "showdata/VConsoleLabel.h"
#include "showdata/VFileBlobUpdater.h"
#include "showdata/VLabel.h"
#include "showdata/VShowDataHooks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VCDesc;
class VCDescStream;
class VOBufferStream;

// One row of the show-file table: the class file of one class and subclass.
struct VShowFileInfo {
    int16_t classID = 0;
    int16_t subClassID = 0; // 0 data, 1 edit copy, 220 labels
    int32_t maxCount = 0;   // blob indexes run 1 to this count
    uint32_t flags = 0;
    const char* fileName = "";
    const char* displayName = "";
    // Run time: the open class file (null while closed) and the manager's
    // per-index bit set.
    std::unique_ptr<VBlobFile> file;
    std::unique_ptr<VBits> rowBits;
    // Run time, the manager's: the class was answered as empty because its
    // file could not be opened or repaired. Whatever the show data then holds
    // of the class is not what the file holds, so nothing is written into it
    // until the show is opened again.
    enum class LoadState : uint8_t { kLoaded, kFailed, kFailedReported };
    LoadState loadState = LoadState::kLoaded;

    bool IsEnd() const { return classID == 0; }
    VStr255 FileName() const { return VStr255(fileName); }
    VStr255 DisplayName() const { return VStr255(displayName); }
};

// Flag bits of a row.
enum : uint32_t {
    kShowFileSendToSystem = 0x1,   // saved blobs also go to the console system as if from the model
    kShowFilePassOnReceived = 0x2, // received blobs go to the console system even from this console
    kShowFileSyncAsked = 0x4,      // run time: another console asked for this row
    kShowFileBroadcastStamp = 0x8, // the row's stamp also goes to every luminaire address
    kShowFileNotInSync = 0x10,     // run time: the row differs from the primary's
};

// A reference to an existing class file, and the two catalog dates that can
// be set on one (seconds since 1904).
struct FSRef {
    VFSSpec spec;
};
struct FSCatalogInfo {
    uint32_t createDate = 0;
    uint32_t contentModDate = 0;
};
enum : uint32_t { kFSCatInfoCreateDate = 0x20, kFSCatInfoContentMod = 0x40 };

// The 40-byte head of a show archive. In the file every field is big-endian
// (the date as one 64-bit value); in memory it is kept in native order.
struct VShowFileHeader {
    uint32_t magic;         // 'SBRL'
    uint32_t fileKind;      // 'SHOF'
    uint32_t archiveType;   // 'SH70'
    uint32_t formatVersion; // 0x07000001
    // The platform's date (u16 high seconds, u32 low seconds since 1904,
    // u16 fraction) taken as one little-endian 64-bit value.
    uint64_t date;
    uint32_t dataVersion; // 0x07000001; 0 in archives of old consoles
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t descMagic; // 'ZKDS'
};
static_assert(sizeof(VShowFileHeader) == 40, "the archive header is read and written byte for byte");

// Reverses the byte order of every field, between file and native order.
void SWAP_VShowFileHeader(VShowFileHeader* header);

// Receives the progress of writing an archive.
class VShowFileProgress {
public:
    virtual ~VShowFileProgress() = default;
    virtual void UpdateTotal(uint32_t total) = 0;
    virtual void UpdateValue(uint32_t value) = 0;
};

class VShowFile : public VShowFileVersionSource {
public:
    static constexpr int kTableRows = 42;
    static constexpr int kMaxEntries = 45;
    static constexpr uint32_t kShowFileVersion = 0x07000001;
    static constexpr uint16_t kVersionClass = 199;
    static constexpr uint32_t kVersionIndex = 5;
    static constexpr uint32_t kVersionRecordLength = 68;
    static constexpr uint32_t kArchiveHeaderLength = 40;

    // Error numbers of the show folder and its archive.
    enum : int {
        kBadIndexErr = 1099,
        kArchiveDamagedErr = 1500,
        kArchiveUnreadableErr = 1501,
        kArchiveLoadErr = 1505,
        kArchiveTooOldErr = 1511,
        kArchiveTooNewErr = 1512,
        kArchiveVerifyErr = 1513,
        kClassFileExistsErr = 1502,
        kClassFileCreateErr = 1503,
        kUpdateErr = 1504,
        kReadOnlyErr = 1506,
        kNoClassFileErr = 1509,
        kNoRowErr = 1510,
        kWriteErr = 12701,
    };

    // 42 rows and the terminating row of class 0.
    static VShowFileInfo sFiles[kTableRows + 1];

    VShowFile(const VFSSpec& folder, bool readOnly);
    virtual ~VShowFile();
    VShowFile(const VShowFile&) = delete;
    VShowFile& operator=(const VShowFile&) = delete;

    // Opens the class file of every entry that has none: a missing one is
    // made when the show is writable, a damaged one repaired. Always 0.
    int Open(bool firstOnly);
    // 0, the folder-creation error, 1502 or 1503.
    int Create();
    void Close();
    void CloseFiles();
    // Rewrites a stored show-version record with the current version.
    int Update();
    // Every class file of the folder exists, has the table's size and is
    // sound afterwards; 0, or 1504.
    static int UpdateLoadedShowFile(const VFSSpec& folder);
    // Takes the damaged file over in every case; false when the entry got a
    // repaired file.
    bool RecoverShowFile(std::unique_ptr<VBlobFile> damaged, int position);

    // A malloc'd record (the caller frees it), or null.
    BlobHeader* ReadShowBlob(uint16_t classID, uint16_t subClassID, uint32_t index, bool create);
    int SaveShowBlob(BlobHeader* record);

    VShowFileInfo& GetFileInfo(uint16_t classID, uint16_t subClassID);
    VShowFileInfo& GetFileInfo(uint32_t position);
    int GetBlobIndex(int16_t classID, int16_t subClassID) const;
    OSErr GetFileSpec(VFSSpec& spec, uint16_t classID, uint16_t subClassID);
    OSErr GetFileRef(FSRef& ref, uint16_t classID, uint16_t subClassID);
    void SetClassFileDates(uint16_t classID, const FSCatalogInfo* info, uint32_t whichInfo);

    // Every stored label blob into the show's own label store.
    void LoadLoadedLabels();
    virtual VStr255 GetLabel(uint16_t classID, uint16_t kind, uint32_t index);
    VLabel* GetLabels() const { return mLabels.get(); }
    TRef<VConsoleLabelServer*> GetLabelServer() const { return mLabelServer; }

    // The show's profile set and patch, built once from the stored blobs by
    // the makers the hub uses (null while none is installed).
    TRef<VHubProfileSet*> GetShowProfiles();
    TRef<VHubPatch*> GetShowPatch();

    const VFSSpec& GetFolderSpec() const { return mFolder; }
    bool IsReadOnly() const { return mReadOnly; }
    size_t EntryCount() const { return mEntries.size() - 1; }

    // Makes the name free inside the folder: a taken name gets (or counts up)
    // a blank and a number, the whole kept within 31 characters.
    static void FindFreeName(const VFSSpec& folder, VStr255& name);
    // The archive type of any file ('SH70' for archives of this version), or 0.
    static uint32_t GetShowFileType(const VFSSpec& file);

    // ---- The show archive.
    static constexpr uint32_t kOldDataVersion = 0x05010001;
    static constexpr uint32_t kMinFormatVersion = 0x06000002;
    // Archives are read whole; anything larger is refused as unreadable, and
    // the writer refuses, before it writes, what the reader could not read.
    static constexpr uint64_t kMaxArchiveBytes = 256ull << 20;
    // The limit both sides hold archives to: kMaxArchiveBytes, lowered only
    // by tests that need a show beyond it without writing 256 MiB.
    static uint64_t MaxArchiveBytes() { return sMaxArchiveBytes; }
    static void SetMaxArchiveBytes(uint64_t limit) { sMaxArchiveBytes = limit; }

    // Opens the show folder, writes its archive and reads that back to
    // verify it: 0, 1513 when it does not match, 1504 when anything threw.
    static int SaveLoadedShowFile(const VFSSpec& folder, const VFSSpec& archive, VShowFileProgress* progress);
    // Writes the archive of this open show; failures to save are alerted,
    // and leave ArchiveSaveFailed set.
    int CreateSavedFile(const VFSSpec& archive, VShowFileProgress* progress);
    bool ArchiveSaveFailed() const { return mArchiveSaveFailed; }
    // Unpacks the archive into a scratch folder (removed afterwards) and
    // compares it with this show: 0 or 1513.
    int Verify(const VFSSpec& archive);
    // Unpacks the archive into a new show folder of a free name inside the
    // folder: 0, 1505, or the error of making the folder's spec.
    static int LoadSavedShowFile(const VFSSpec& archive, VStr255 name, const VFSSpec& folder,
                                 VShowFileProgress* progress);
    // Reads the archive into this show's class files (made by Create): 0,
    // 1500, 1501, 1511 or 1512.
    int LoadSavedFile(const VFSSpec& archive);
    // The same over bytes already read (at most kMaxArchiveBytes).
    int LoadSavedFile(const uint8_t* bytes, size_t size);
    int VerifyLabelBlob(TRef<VBlob*> mine, TRef<VBlob*> copy);
    // Gives the name the archive suffix; true when it had to be shortened.
    static bool AppendPostFixToSavedName(unsigned char (&name)[64]);

    // Crash reports and the console log travel in an archive only when asked
    // for: an archive may be handed on as a template, and the operator's own
    // reports and logs are not for others.
    void SetCrashReportFolder(const std::string& path) { mCrashReportFolder = path; }
    void SetIncludeConsoleLog(bool include) { mIncludeConsoleLog = include; }

    // The header of the archive this show was loaded from (zero otherwise).
    const VShowFileHeader& GetArchiveHeader() const { return mArchiveHeader; }
    uint32_t GetDataVersion() const override { return mArchiveHeader.dataVersion; }

    // What the archive reader refused or could not use since this show
    // object was made.
    struct LoadCounts {
        uint32_t storedRecords = 0;
        uint32_t badRecords = 0;      // did not inflate to their length, or a damaged header
        uint32_t unstoredRecords = 0; // sound, but their class and subclass have no open class file
        uint32_t badNames = 0;        // file names that are not bare names
        uint32_t unpackedFiles = 0;   // reports and logs written out
        uint32_t droppedFiles = 0;    // reports and logs beyond what one archive may unpack
    };
    // What one archive may unpack beside its show: a template is handed from
    // hand to hand, and its reports must not fill the disk.
    static constexpr uint32_t kMaxUnpackedFiles = 256;
    static constexpr uint64_t kMaxUnpackedBytes = 64ull << 20;
    const LoadCounts& GetLoadCounts() const { return mLoadCounts; }

    // The class file of a row inside a show folder, and the name of its
    // repair copy beside it.
    static VFSSpec ClassFileSpec(const VFSSpec& folder, const VShowFileInfo& row);
    static VFSSpec RepairCopySpec(const VFSSpec& folder, const VShowFileInfo& row);
    // The repair of one damaged class file, shared with the manager: the
    // sound records go into a fresh copy beside the file and the two are
    // swapped. When every record the damaged file's table lists came over
    // and every write succeeded, the old file is removed; otherwise it is
    // kept beside the show's files ("<file name> Damaged") and the operator
    // is told. The damaged file is released here in every case; the result
    // is the repaired file, opened writable, or null. A repair copy left by
    // an interrupted repair is removed first. `copied` counts the records
    // carried over.
    static std::unique_ptr<VBlobFile> RepairClassFile(const VFSSpec& folder, const VShowFileInfo& row,
                                                      std::unique_ptr<VBlobFile> damaged, int* copied);
    // A repair copy beside a sound class file is what an interrupted repair
    // leaves: removed, with a log line. True when one was removed.
    static bool RemoveStaleRepairCopy(const VFSSpec& folder, const VShowFileInfo& row);
    // Gives the damaged class file a second, free name beside it; that name,
    // or empty when none could be made.
    static std::string KeepDamagedFile(const VFSSpec& folder, const VShowFileInfo& row);
    // Log line and alert of a repair that could not carry everything over.
    static void ReportRepair(const VShowFileInfo& row, int kept, int listed, bool writeFailed,
                             const std::string& keptName, const char* outcome);
    // Swaps the two files' contents in one step (both must exist): 0, -43
    // when one is missing, else an error number. The contents are on disk
    // before the swap and the swap is on disk when it answers 0.
    static OSErr ExchangeFiles(const VFSSpec& a, const VFSSpec& b);
    // The swap for file systems that cannot exchange in one step: a second
    // name keeps the old contents of b while a takes b's place. Each step
    // leaves both contents reachable.
    static OSErr ExchangeFilesByLinks(const VFSSpec& a, const VFSSpec& b);

private:
    // False when the archive outgrew MaxArchiveBytes on the way.
    bool StreamBlobFiles(VCDescStream& stream, const VOBufferStream& out);
    void StreamBlobFile(VCDescStream& stream, uint16_t classID);
    void StreamCombinedFile(VCDescStream& stream, uint16_t listKey, const uint16_t* classes, int classCount,
                            uint32_t lastIndex, uint32_t step);
    void StreamCueFile(VCDescStream& stream);
    void StreamBoardCueFile(VCDescStream& stream);
    void StreamMIDITimecodeFile(VCDescStream& stream);
    void StreamCrashLog(VCDescStream& stream);
    void StreamSabrelLog(VCDescStream& stream);
    void AdvanceProgress(uint32_t step);
    void LoadBlobClass(const VCDesc& list);
    void LoadDataItem(const VCDesc& item, uint16_t listKey, uint32_t index);
    void LoadBankLabels(const VCDesc& list, uint16_t classID);
    void LoadPageLabels(const VCDesc& list, uint16_t classID);
    void LoadCrashLog(const VCDesc& desc);
    void LoadArchivedSabrelLog(const VCDesc& desc);
    BlobHeader* LoadBlobFixup(BlobHeader* record, uint32_t size);
    // The scratch folder beside this show's own name where unpacked reports go.
    std::string UnpackedLogFolder();
    // Whether one more unpacked file of this size still fits this archive's
    // share; counts it when it does.
    bool TakeUnpackedShare(uint64_t size);

    VFSSpec mFolder;
    bool mReadOnly;
    std::vector<VShowFileInfo> mEntries; // the table's rows and the end row
    std::unique_ptr<VLabel> mLabels;
    TRef<VConsoleLabelServer*> mLabelServer;
    TRef<VHubProfileSet*> mProfiles;
    TRef<VHubPatch*> mPatch;

    VShowFileProgress* mProgress = nullptr;
    uint32_t mProgressTotal = 0;
    uint32_t mProgressValue = 0;
    VShowFileHeader mArchiveHeader{};
    LoadCounts mLoadCounts;
    uint32_t mUnpackedFiles = 0; // of the archive being read
    uint64_t mUnpackedBytes = 0;
    uint32_t mUnpackedDropped = 0;
    std::string mCrashReportFolder;
    bool mIncludeConsoleLog = false;
    bool mArchiveSaveFailed = false;
    static inline uint64_t sMaxArchiveBytes = kMaxArchiveBytes;
};

// Whether a stored record is a sound copy of index `index` of the class and
// subclass: header fields and a matching checksum. Cue annotations were once
// stored under class 201; asked for as class 163 such a record is taken as
// 163, its class field and checksum fixed in place.
bool VShowFileRecordIsSound(BlobHeader* record, uint16_t classID, uint16_t subClassID, uint32_t index);
