#pragma once

// The model-side owner of the open show: it keeps the current show name and
// publishes its state (data class 193), takes the requests to start, open,
// copy and back up shows and carries the heavy ones out later, follows the
// console state (opening the show when the console enters its opening state),
// stores and serves blobs, and keeps the per-file time stamps by which
// consoles of a network keep their shows equal.
//
// Everything here runs on the model task, which this application pumps on
// the main thread; nothing takes a lock.

#include "foundation/TRef.h"
#include "foundation/VFSSpec.h"
#include "foundation/VStr255.h"
#include "runtime/SbIdler.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbMsgHandler.h"
#include "runtime/VDataHandler.h"
#include "runtime/VNotifier.h"
#include "showdata/VBlob.h"
#include "showfiles/VShowFile.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VBits;
class VBlobFile;
class VData;
class VMsg;
class VProgressCeilingHandler;
class SbBlobQueue;
class SbFileSynchronizer;

// The 10-byte stamp of a stored blob: seconds since 2001, sequence, checksum
// and console ID, native order.
#pragma pack(push, 1)
struct TimeStampType {
    uint32_t seconds;
    uint16_t sequence;
    uint16_t checkSum;
    uint16_t consoleID;

    bool operator==(const TimeStampType&) const = default;
    bool Equals(uint32_t v) const {
        return seconds == v && sequence == (v & 0xFFFF) && checkSum == (v & 0xFFFF) &&
               consoleID == (v & 0xFFFF);
    }
    bool IsNull() const { return seconds == 0 || seconds == 0xFFFFFFFF || seconds == 0xFEFEFEFE; }
};
static_assert(sizeof(TimeStampType) == 10);

// One entry of the stamp record: a changed mark and a stamp.
struct TimeStampEntry {
    uint8_t changed;
    uint8_t reserved;
    TimeStampType stamp;
};
static_assert(sizeof(TimeStampEntry) == 12);

// The stamp record (class 199, index 2): header and payload, 574 bytes.
struct ShowFileStamps {
    BlobHeader header;
    uint32_t reserved;
    uint32_t showID;
    uint16_t entryCount;
    TimeStampEntry entries[45];
};
#pragma pack(pop)
static_assert(sizeof(ShowFileStamps) == 574, "the stamp record is stored byte for byte");

class SbShowFileMgr : public SbMsgHandler,
                      public VListener<int, int, 8>,
                      public VDataHandler,
                      public SbIdler {
public:
    static constexpr uint16_t kDataClass = 193;
    static constexpr uint16_t kOwnConsoleID = 9011;
    static constexpr uint64_t kActionDelayMs = 1500;

    // Items of data class 193.
    enum : uint32_t {
        kNewShowFile = 1001,
        kSaveShowFile = 1002,
        kShowFileRename = 1004,
        kOpenShowFile = 1005,
        kStoreBlobRecord = 1006,
        kShowFileBackupPromptDone = 1007,
        kBackupSecondaryShowFile = 1008,
        kImportFromFile = 1009,
        kCueIndexChanged = 1010,
        kSelImportFromFile = 1011,
        kSaveBlobRecord = 1014,
        kUndo = 1015,
        kRedo = 1016,
        kShowFileDelete = 1017,
        kShowFileDelete2 = 1018,
        kDuplicateShowFile = 1019,
        kArchiveShowFile = 1020,
        kUnarchiveShowFile = 1021,
        kOpenShowFileChecked = 1022,
        kSendState = 1000,
        kItemShowFileString = 1030,
        kItemShowFileName = 1031,
        kItemErrorDialogID = 1032,
        kItemDirty = 1033,
        kItemInitDone = 1034,
        kItemIsOpening = 1035,
        kItemBackupPrompt = 1036,
        kItemActionCode = 1037,
    };

    // Pending actions.
    enum : uint8_t {
        kActionReopen = 7,
        kActionSaveAs = 8,
        kActionNew = 9,
        kActionRename = 10,
        kActionBackup = 11,
        kActionSecondaryBackup = 14,
    };

    // Show-file input and output errors.
    enum : uint32_t {
        kWriteError = 12701,
        kReadError = 12703,
        kInvalidRead = 12704,
        kInvalidWrite = 12705,
    };

    static constexpr uint16_t kStampClass = 199;
    static constexpr uint32_t kStampIndex = 2;
    static constexpr uint32_t kStampRecordLength = 574;
    static constexpr int kStampEntries = 45;
    static constexpr int kMaxPiece = 1010;

    SbShowFileMgr();
    ~SbShowFileMgr() override;

    // Made by the model task's set-up.
    static void MakeForModelTask();

    // Entry points of the bases.
    void HandleMsg(TRef<VMsg*> msg) override;
    void Intermediate(TRef<VMsg*>) override {}
    int Idle() override;
    void HandleNotify(uint32_t tag, uint32_t item, uint32_t value) override;
    void HandleData(uint32_t tag, uint32_t item, TRef<VData*> data) override;
    void Notification(int kind, int value, int tag) override { Listen(kind, value, tag); }
    void Listen(int kind, int value, int tag);

    // Requests of actions.
    void NewShowFile(const VStr255* name);
    void OpenShowFile(const VStr255* name);
    void SaveShowFile(const VStr255* name);
    void BackupShowFile(const VFSSpec* file, const VStr255* name);
    void BackupSecondaryShowFile(const VStr255* name);
    void RenameShowFile(const VStr255*) {}
    void ImportFromFile(const VStr255*, uint32_t) {}
    void SelImportFromFile(const VStr255*, uint32_t, const void*, int, int) {}
    void ServiceAction();

    static void SendNotifyState();
    static void GetShowFileName(VStr255* out);
    static bool ShowFileIsOpen();
    static uint32_t GetMsgSequence();
    static bool IsBusy() { return false; }
    // Whether the patch is being edited: the patch manager's edit flag, which
    // refuses the checked open request. The patch installs the query.
    static void InstallPatchEditQuery(bool (*query)()) { sPatchEditQuery = query; }

    // A show name from a request, a file, a message or the operator as one
    // folder level below the show-files folder: a leading ":Show Files:" is
    // dropped and trailing blanks and colons trimmed. False (with a log line
    // naming `what`) for a name that would leave the show-files folder or
    // name a nested folder: ".", "..", an embedded ':' or a NUL byte.
    static bool MakeSafeShowName(VStr255& name, const char* what);

    // ---- Blob storage service.
    // Queues the blob for writing: true. False, with an error line and a
    // count (RefusedSaveCount), when it is not stored: no manager, a console
    // that is not ready, or an undoable change while an undo is applied.
    static bool SaveFileBlob(TRef<VBlob*> blob, bool undoable);
    static uint32_t RefusedSaveCount() { return sRefusedSaves; }
    static void RequestFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index, uint16_t requester);
    static void RequestFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index,
                                VListener<TRef<VBlob*>, int, 8>* listener);
    static void RequestFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index, SbBlobQueue* queue);
    static void RequestFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index, uint8_t queueID,
                                uint32_t reply);
    static TRef<VBlob*> GetFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index);
    static void ProcessAllPendingActions();
    static bool QueuesEmpty();
    static void DeleteClassData(uint16_t classID, uint16_t subClassID);
    static int GetBlobIndex(int16_t classID, int16_t subClassID);
    static VBlobFile* GetBlobFile(uint16_t classID, uint16_t subClassID);
    static VShowFileInfo& GetFileInfo(uint16_t classID, uint16_t subClassID);
    static VShowFileInfo& GetFileInfo(uint32_t row);
    static void BytesWritten();
    void BytesWrittenFlush() { blobWritten = false; }

    void LogReadWriteError(uint32_t code, uint32_t row, uint32_t index);
    void BlobNotify(TRef<VBlob*> blob, uint32_t ignored, uint32_t queueID);
    void SendBlob(TRef<VBlob*> blob, int16_t destination);
    void HandleSaveBlob(bool all);
    void HandleFileRequest(TRef<VMsg*> msg);
    uint32_t HandleBlobSendQ(uint32_t queueLength);
    void DoDeleteClassData(uint16_t classID, uint16_t subClassID);

    // ---- Stamps and console synchronisation.
    void ReadShowFileStamps();
    void NewShowFileStamps(uint32_t showID);
    void SetFileStamp(BlobHeader* header, int row);
    void WriteShowFileStamps();
    void SendAllStamps(uint8_t kind, uint16_t destination, bool all);
    void SendOneStamp(int row, uint8_t kind, uint16_t destination);
    static void SendShowDataStamp(uint16_t classID, uint16_t destination);
    void ResetSyncIteration();
    void ServiceSync();
    void HandleSyncReq(TRef<VMsg*> msg);
    void HandleSync(TRef<VMsg*> msg);
    void HandleStampMsg(TRef<VMsg*> msg);
    void HandleFileMsg(TRef<VMsg*> msg);
    void HandleChannelShuffle(TRef<VMsg*> msg);
    void InitSecondaryShowFile();
    void SecondarySyncService();
    void SecondarySyncDoneCheck();
    static void CreateSyncActiveFile();
    static void DeleteSyncActiveFile();
    static void LogSyncs(uint32_t row, uint32_t index, bool deleting);
    static void HandleSendProgress(uint16_t tag, const BlobHeader* header);

    // ---- Naming, opening and repair.
    static void FindFreeName(const VFSSpec& showFilesFolder, VStr255& name);
    OSErr SetShowFileFSSpec(bool allowNewName);
    void DoOpenShowFile(bool unused);
    void DoNewShowFile() { DoOpenShowFile(false); }
    bool CopyTemplateShowFile(VStr255 name);
    void InitFiles(bool onlyFirst);
    // Takes the damaged file over in every case; false when the row got a
    // repaired file.
    bool RecoverShowFile(std::unique_ptr<VBlobFile> damaged, int row);
    static void DeleteFileObjects();
    static int GetShowFileVersion();
    static void SetShowFileDirty();

    // ---- Show-file actions.
    // Copies the open show to the pending name; true when nothing was done
    // or the copy failed. An existing show of that name is replaced only
    // once the copy is whole.
    bool DoSaveAsShowFile(bool secondaryBackup);
    void DoRenameShowFile();
    void DoBackupShowFile();
    void DoBackupSecondaryShowFile();
    // Writes the show folder of that name (a folder of the show-files
    // folder) as an archive file of the same name into the folder. Failures
    // are alerted; the result is 0.
    int ArchiveShowfile(const std::string& name, const std::string& folderPath);
    // Unpacks an archive file into a new show folder named after it; a
    // failure is alerted and thrown as its number.
    int UnarchiveShowfile(const std::string& path);
    // A spec of an absolute path: 0, -43 when its folder does not exist,
    // -108 when the text is no path.
    static OSErr PathToFSSpec(const std::string& path, VFSSpec& spec);

    // ---- The undo ring.
    static void InitUndoBuffer();
    static void UpdateUndoBuffer(TRef<VBlob*> blob);
    void Undo();
    void Redo();
    void ServiceDelayedUndo();
    // The steps that can be undone and redone.
    static uint32_t UndoSteps();
    static uint32_t RedoSteps();
    // The item a blob holds, in words, for the undo and redo lines.
    static std::string GetBlobItemString(TRef<VBlob*> blob);

    // Hands a channel shuffle of another console (pairs of source and
    // destination channel) to the channel data mover.
    void MoveChannelData(const std::vector<std::pair<uint16_t, uint16_t>>& pairs);

    // ---- State.
    static SbShowFileMgr* sCurrentShowFile;

    static VStr255 sShowFileString;
    static inline uint32_t sRefusedSaves = 0;
    static VStr255 sShowFileName;
    static int16_t sShowFileErrorDialogID;
    static bool sShowFileDirty;
    static bool sShowFileInitDone;
    static bool sShowFileIsOpening;
    static bool sInSecondaryBackupPrompt;
    static uint8_t sActionCode;
    static VStr255 sActionFileName;
    static uint8_t sLastActionCode;
    static uint64_t sActionTicks;
    static bool sInFileSelect;
    static VFSSpec sActionFSSpec;
    static uint32_t sMsgSequence;
    static bool sSendStampViaBlobQ;
    static bool sUndoInProgress;
    static int sUndoDelayedUndos;

    // Idle pacing.
    static uint32_t theWaitTime;
    static uint32_t theBackgroundTickLimit;
    static bool (*sPatchEditQuery)();

    bool showOpen = false;
    uint8_t consoleState = 0;
    uint32_t showVersion = 0;
    bool writesEnabled = true;
    SbFileSynchronizer* folderSynchronizer = nullptr;
    uint64_t backgroundTicks = 0;
    uint32_t idlePasses = 0;

    std::deque<TRef<VBlob*>> writeQueue;
    std::deque<TRef<VMsg*>> requestQueue;
    std::deque<TRef<VMsg*>> sendQueue;
    std::unique_ptr<VBits> cueIndexBits;
    uint64_t lastWriteTicks = 0;
    uint32_t skippedErrors = 0;
    bool blobWritten = false;
    uint8_t transactionNumber = 0;

    // Aligned as a record: the header is read and stamped in place.
    alignas(8) ShowFileStamps ownStamps{};
    alignas(8) ShowFileStamps primaryStamps{};
    bool stampsChanged = false;
    bool stampsRepaired = false;
    int32_t syncRow = 0;
    bool syncRequested = false;
    uint8_t syncTaskID = 0;
    uint64_t syncTicks = 0;
    std::deque<TRef<VMsg*>> syncQueue;
    bool foldersDone = true;
    bool syncStarting = false;
    bool serving = false;
    int32_t serviceRow = 0;
    uint32_t serviceIndex = 1;

    struct Reassembly {
        TRef<VBlob*> blob;
        uint8_t transaction = 0;
        uint32_t received = 0;
    };
    std::array<Reassembly, 32> reassembly;

private:
    class Service;
    class Hooks;

    void ResetReassembly(Reassembly& slot);
    void PublishItem(uint32_t item, uint32_t value);
    void PublishText(uint32_t item, const VStr255& text);
    void PublishShowFileName();
    void SetStatusText(const VStr255& text);
    void HandleShowFileNameMsg(TRef<VMsg*> msg);
    void HandleDuplicate(const VStr255& name);
    void WriteStoredBlob(TRef<VBlob*> blob);
    // Refuses a blob for a class that failed to load; reported once per opening.
    void RefuseUnloadedClass(int row, uint32_t index);
    void ReadListing(VShowFileInfo& row, int rowIndex, uint16_t classID, uint16_t subClassID,
                     std::vector<TRef<VBlob*>>& found);
    TRef<VBlob*> ReadOneForRequest(VShowFileInfo& row, int rowIndex, uint16_t classID, uint16_t subClassID,
                                   uint32_t index);
    void DeliverAnswer(TRef<VBlob*> blob, uint16_t source, uint8_t targetQueue, uint64_t reply,
                       uint32_t blobQueueID);
    void CloseClassFilesCleanly();
    VFSSpec ShowFilesFolder() const;
    static uint32_t ShowDataBlobQueueID();
    static void ShowDataIdle();

    std::unique_ptr<Service> mService;
    std::unique_ptr<Hooks> mHooks;
    std::unique_ptr<VProgressCeilingHandler> mSaveProgress;
    std::unique_ptr<VProgressCeilingHandler> mSendProgress;
    uint32_t mListenerID = 0;
    bool mFirstIdle = true;
};
