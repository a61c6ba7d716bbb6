#include "showfiles/SbShowFileMgr.h"

#include "foundation/CPreferences.h"
#include "foundation/VAlert.h"
#include "foundation/VData.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "foundation/VMsgLog.h"
#include "foundation/VNSStringPathCategory.h"
#include "foundation/VProgress.h"
#include "foundation/VSystemLog.h"
#include "platform/text/MacRoman.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPModelTask.h"
#include "runtime/SbQueueBlob.h"
#include "runtime/VDataDispatcher.h"
#include "runtime/VModelDispatcher.h"
#include "showdata/VBlobFile.h"
#include "showdata/VFindFolder.h"
#include "showdata/VShowDataHooks.h"
#include "showfiles/SbFileSynchronizer.h"
#include "showfiles/ShowFileMsg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

SbShowFileMgr* SbShowFileMgr::sCurrentShowFile = nullptr;
VStr255 SbShowFileMgr::sShowFileString;
VStr255 SbShowFileMgr::sShowFileName;
int16_t SbShowFileMgr::sShowFileErrorDialogID = 0;
bool SbShowFileMgr::sShowFileDirty = false;
bool SbShowFileMgr::sShowFileInitDone = false;
bool SbShowFileMgr::sShowFileIsOpening = false;
bool SbShowFileMgr::sInSecondaryBackupPrompt = false;
uint8_t SbShowFileMgr::sActionCode = 0;
VStr255 SbShowFileMgr::sActionFileName;
uint8_t SbShowFileMgr::sLastActionCode = 0;
uint64_t SbShowFileMgr::sActionTicks = 0;
bool SbShowFileMgr::sInFileSelect = false;
VFSSpec SbShowFileMgr::sActionFSSpec;
uint32_t SbShowFileMgr::sMsgSequence = 0;
bool SbShowFileMgr::sSendStampViaBlobQ = false;
bool SbShowFileMgr::sUndoInProgress = false;
int SbShowFileMgr::sUndoDelayedUndos = 0;
uint32_t SbShowFileMgr::theWaitTime = 150;
uint32_t SbShowFileMgr::theBackgroundTickLimit = 1000;
bool (*SbShowFileMgr::sPatchEditQuery)() = nullptr;

namespace {

constexpr uint16_t kConsoleTag = 196;
constexpr uint16_t kAddrOtherConsoles = 0xFFFD; // -3
constexpr uint16_t kCueIndexBitCount = 10001;
constexpr uint32_t kMaxBlobRecord = 10000000;

// Whether the last 'CDLd' report of the front panel held every class.
bool sFPSentState = false;

uint64_t Now() {
    return SbPGlue::GetMilliS();
}

void SendCommand(uint8_t subID) {
    TRef<VMsg*> msg = new VMsgSimple(kMsgConsoleCommand, subID, kAddrConsoleSystem);
    SbPGlue::SendMsg(msg);
}

VStr255 NameFromBytes(const uint8_t* bytes, size_t length) {
    if (!bytes) return VStr255();
    return VStr255(bytes, static_cast<unsigned char>(std::min<size_t>(length, 255)));
}

} // namespace

TRef<VMsg*> ShowFileMsg(uint8_t id, uint8_t subID, uint16_t source, uint16_t dest) {
    TRef<VMsg*> msg = new VMsgMax(id, subID, dest);
    msg->SetMsgSource(source);
    return msg;
}

// What the model task and the console state ask of the manager.
class SbShowFileMgr::Service : public SbShowFileMgrService {
public:
    bool SaveFileBlob(TRef<SbQueueBlob*> queued, bool undo) override {
        if (!queued) return false;
        if (auto* blob = dynamic_cast<VBlob*>(queued.Get()))
            return SbShowFileMgr::SaveFileBlob(TRef<VBlob*>(blob), undo);
        const void* record = queued->GetRecord();
        uint32_t length = SbQueueBlob::RecordLength(record);
        if (length < kBlobHeaderSize || length > kMaxBlobRecord) {
            VLog::LogFmt(2, "A queued show-data record of %u bytes was dropped", length);
            return false;
        }
        auto* copy = static_cast<BlobHeader*>(std::malloc(length));
        if (!copy) return false;
        std::memcpy(copy, record, length);
        TRef<VBlob*> blob = new VBlob(copy, queued->GetQueueTag(), queued->GetFlag());
        blob->queueID = queued->GetTargetQueueID();
        blob->reply = queued->GetReply();
        return SbShowFileMgr::SaveFileBlob(blob, undo);
    }
    void RequestFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index, uint8_t queueID,
                         uint32_t reply) override {
        SbShowFileMgr::RequestFileBlob(classID, subClassID, index, queueID, reply);
    }
    bool ShowFileIsOpen() override { return SbShowFileMgr::ShowFileIsOpen(); }
    bool InSecondaryBackupPrompt() override { return sInSecondaryBackupPrompt; }
    uint8_t ActionCode() override { return sActionCode; }
};

// What the show data asks of the manager.
class SbShowFileMgr::Hooks : public SbShowFileMgrHooks {
public:
    void RequestFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index, SbBlobQueue* queue) override {
        SbShowFileMgr::RequestFileBlob(classID, subClassID, index, queue);
    }
    bool SaveFileBlob(TRef<VBlob*> blob, bool undoable) override {
        return SbShowFileMgr::SaveFileBlob(blob, undoable);
    }
    bool UndoInProgress() override { return sUndoInProgress; }
};

// ---------------------------------------------------------------------------
// Construction

SbShowFileMgr::SbShowFileMgr()
    : SbMsgHandler(gModelDispatcher, 0), VDataHandler(gSbDataDispatcher, kDataClass),
      cueIndexBits(std::make_unique<VBits>(kCueIndexBitCount)), mService(std::make_unique<Service>()),
      mHooks(std::make_unique<Hooks>()) {
    mListenerID = VNotifier<int, int, 8>::Add(this);
    SetEnabled(true);
    sCurrentShowFile = this;
    showOpen = false;
    showVersion = 0;
    backgroundTicks = 0;
    idlePasses = 0;
    writesEnabled = true;
    folderSynchronizer = nullptr;
    theBackgroundTickLimit = 1000;

    for (VShowFileInfo& row : VShowFile::sFiles) {
        if (row.IsEnd()) break;
        row.rowBits = std::make_unique<VBits>(static_cast<unsigned>(row.maxCount));
        row.flags &= ~(kShowFileSyncAsked | kShowFileNotInSync);
    }

    sShowFileName = VStr255();
    sActionFileName = VStr255();
    sShowFileString = VStr255();
    sShowFileErrorDialogID = 0;
    sShowFileDirty = false;
    sShowFileIsOpening = false;
    sShowFileInitDone = false;
    sInSecondaryBackupPrompt = false;
    sActionCode = 0;
    sLastActionCode = 0;
    sActionTicks = 0;
    sInFileSelect = false;
    sMsgSequence = 0;
    sUndoInProgress = false;
    sUndoDelayedUndos = 0;

    if (VModelDispatcher* d = GetDispatcher()) {
        for (uint8_t id :
             {kReqShowFileData, kCmdShowFileData, kCmdShowFileSyncInfo, kMsgShowFileName,
              kReqShowFileStampCheck, kMsgShowFileStamp, kReqShowFileSyncInfo, kMsgShuffleChannelData,
              kReqFileInfo, kMsgFileInfo, kReqFileData, kMsgFileData, kMsgUpdateFile})
            d->RegisterHandler(this, id);
    }

    try {
        if (gPrefs != nullptr) {
            VStr255 name = gPrefs->GetShowName();
            if (name.Length() > 0 && !MakeSafeShowName(name, "The show name of the preference record"))
                name = VStr255();
            sShowFileName = name;
        }
        if (sShowFileName.Length() == 0) {
            VStr255 name("Untitled");
            FindFreeName(ShowFilesFolder(), name);
            sShowFileName = name;
            if (gPrefs != nullptr) {
                gPrefs->SetShowName(name);
                gPrefs->SavePreferences();
            }
        }
    } catch (...) {
    }

    if (SetShowFileFSSpec(false) == kNoErr) VShowFile::UpdateLoadedShowFile(gOpenShowFolderURL);
    ReadShowFileStamps();

    SbModelServices::InstallShowFileMgr(mService.get());
    InstallShowFileMgrHooks(mHooks.get());
    sShowFileInitDone = true;
    SendNotifyState();
}

SbShowFileMgr::~SbShowFileMgr() {
    if (SbModelServices::ShowFileMgr() == mService.get()) SbModelServices::InstallShowFileMgr(nullptr);
    if (GetShowFileMgrHooks() == mHooks.get()) InstallShowFileMgrHooks(nullptr);
    delete folderSynchronizer;
    folderSynchronizer = nullptr;
    if (sCurrentShowFile == this) sCurrentShowFile = nullptr;
    DeleteFileObjects();
    for (VShowFileInfo& row : VShowFile::sFiles) {
        row.rowBits.reset();
        row.flags &= ~(kShowFileSyncAsked | kShowFileNotInSync);
    }
    writeQueue.clear();
    requestQueue.clear();
    sendQueue.clear();
    syncQueue.clear();
    VNotifier<int, int, 8>::Remove(this);
    sShowFileInitDone = false;
    InitUndoBuffer();
}

void SbShowFileMgr::MakeForModelTask() {
    if (sCurrentShowFile == nullptr) new SbShowFileMgr();
}

VFSSpec SbShowFileMgr::ShowFilesFolder() const {
    return gShowFileRootURL;
}

// ---------------------------------------------------------------------------
// Names

bool SbShowFileMgr::MakeSafeShowName(VStr255& name, const char* what) {
    static const char kPrefix[] = ":Show Files:";
    VStr255 n = name;
    if (n.BeginsWith(kPrefix, sizeof kPrefix - 1)) n.Remove(1, sizeof kPrefix - 1);
    while (n.Length() > 0 && (n.PStr()[n.Length()] == ' ' || n.PStr()[n.Length()] == ':'))
        n.Remove(n.Length(), 1);
    const unsigned char* p = n.PStr();
    bool safe = n.Length() > 0;
    for (unsigned i = 1; safe && i <= p[0]; ++i)
        if (p[i] == 0 || p[i] == ':') safe = false;
    if (safe && ((p[0] == 1 && p[1] == '.') || (p[0] == 2 && p[1] == '.' && p[2] == '.'))) safe = false;
    if (!safe) {
        std::string shown;
        for (unsigned i = 1; i <= name.Length(); ++i) {
            unsigned char c = name.PStr()[i];
            shown += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        }
        VLog::LogFmt(2, "%s \"%s\" is not a show folder name and is refused", what, shown.c_str());
        return false;
    }
    name = n;
    return true;
}

// ---------------------------------------------------------------------------
// Publishing the state

void SbShowFileMgr::PublishItem(uint32_t item, uint32_t value) {
    SbPGlue::SendNotification(kMainThreadQueueID, kDataClass, item, value, false);
}

void SbShowFileMgr::PublishText(uint32_t item, const VStr255& text) {
    // An empty text is published too (a status line that is cleared).
    auto* block = static_cast<uint32_t*>(std::malloc(4 + size_t{text.Length()}));
    if (!block) return;
    block[0] = text.Length();
    std::memcpy(block + 1, text.PStr() + 1, text.Length());
    SbPGlue::SendDataBuffer(kMainThreadQueueID, kDataClass, item, block);
}

void SbShowFileMgr::PublishShowFileName() {
    PublishText(kItemShowFileName, sShowFileName);
    SbPGlue::SendDataMsg(kAddrPanelServer, kConsoleSystemQueueID, kDataClass, kItemShowFileName,
                         sShowFileName.PStr() + 1, sShowFileName.Length());
}

void SbShowFileMgr::SetStatusText(const VStr255& text) {
    sShowFileString = text;
    PublishText(kItemShowFileString, sShowFileString);
}

void SbShowFileMgr::SendNotifyState() {
    SbShowFileMgr* self = sCurrentShowFile;
    if (self == nullptr) return;
    self->PublishText(kItemShowFileString, sShowFileString);
    self->PublishItem(kItemErrorDialogID, static_cast<uint16_t>(sShowFileErrorDialogID));
    self->PublishShowFileName();
    self->PublishItem(kItemDirty, sShowFileDirty);
    self->PublishItem(kItemIsOpening, sShowFileIsOpening);
    self->PublishItem(kItemBackupPrompt, sInSecondaryBackupPrompt);
    self->PublishItem(kItemActionCode, sActionCode);
    self->PublishItem(kItemInitDone, sShowFileInitDone);
}

void SbShowFileMgr::GetShowFileName(VStr255* out) {
    if (out) *out = sShowFileName;
}

bool SbShowFileMgr::ShowFileIsOpen() {
    return sCurrentShowFile != nullptr && sCurrentShowFile->showOpen && !sShowFileIsOpening;
}

uint32_t SbShowFileMgr::GetMsgSequence() {
    return sCurrentShowFile != nullptr ? sMsgSequence : 0;
}

// ---------------------------------------------------------------------------
// Requests

void SbShowFileMgr::HandleData(uint32_t, uint32_t item, TRef<VData*> data) {
    const uint8_t* bytes = data ? data->GetBytes() : nullptr;
    size_t length = data ? data->GetLength() : 0;
    if (!bytes) length = 0;
    auto nameOf = [&](const char* what, VStr255& name) {
        name = NameFromBytes(bytes, length);
        return MakeSafeShowName(name, what);
    };
    auto recordOf = [&]() -> BlobHeader* {
        uint32_t declared = 0;
        if (length >= kBlobHeaderSize) std::memcpy(&declared, bytes + offsetof(BlobHeader, length), 4);
        if (length < kBlobHeaderSize || declared < kBlobHeaderSize || declared > length ||
            declared > kMaxBlobRecord) {
            VLog::LogFmt(2, "A show-file request (item %u) with a damaged record of %zu bytes was dropped",
                         item, length);
            return nullptr;
        }
        auto* record = static_cast<BlobHeader*>(std::malloc(declared));
        if (record) std::memcpy(record, bytes, declared);
        return record;
    };
    VStr255 name;
    switch (item) {
    case kNewShowFile:
        // The start-up request carries a name of the new folder; the console's
        // loading sequence must run whatever it says.
        if (!nameOf("The new show request's name", name)) name = VStr255();
        NewShowFile(&name);
        return;
    case kSaveShowFile:
        if (nameOf("The save-as request's name", name)) SaveShowFile(&name);
        return;
    case kShowFileRename:
        std::printf("kShowFileRename unimplemented\n");
        return;
    case kOpenShowFile:
        if (nameOf("The open request's name", name)) OpenShowFile(&name);
        return;
    case kStoreBlobRecord:
        if (BlobHeader* record = recordOf()) {
            TRef<VBlob*> blob = new VBlob(record, 0, false);
            blob->SetTimeStamp();
            writeQueue.push_back(blob);
            SetIdleDelay(0);
        }
        return;
    case kBackupSecondaryShowFile:
        if (nameOf("The backup request's name", name)) BackupSecondaryShowFile(&name);
        return;
    case kImportFromFile:
    case kSelImportFromFile:
        return;
    case kSaveBlobRecord:
        if (BlobHeader* record = recordOf()) SaveFileBlob(TRef<VBlob*>(new VBlob(record, 0, false)), true);
        return;
    case kShowFileDelete:
    case kShowFileDelete2:
        std::printf("kShowFileDelete unimplemented\n");
        return;
    case kDuplicateShowFile:
        if (nameOf("The duplicate request's name", name)) HandleDuplicate(name);
        return;
    case kArchiveShowFile: {
        const std::string path = platform::MacRomanToUTF8(std::string_view(
            reinterpret_cast<const char*>(bytes ? bytes : reinterpret_cast<const uint8_t*>("")), length));
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            VLog::LogFmt(2, "The archive request of %zu bytes names no folder and was dropped", length);
            return;
        }
        ArchiveShowfile(path.substr(slash + 1), slash == 0 ? std::string("/") : path.substr(0, slash));
        return;
    }
    case kUnarchiveShowFile:
        UnarchiveShowfile(platform::MacRomanToUTF8(std::string_view(
            reinterpret_cast<const char*>(bytes ? bytes : reinterpret_cast<const uint8_t*>("")), length)));
        return;
    case kOpenShowFileChecked:
        if (!nameOf("The open request's name", name)) return;
        if (!SbConsoleState::IsPorI(false)) {
            VAlert::VAlertWarning("Must be Primary and Ready to open show file", 2, true);
            return;
        }
        if (sPatchEditQuery != nullptr && sPatchEditQuery()) {
            VAlert::VAlertWarning("Show File operation blocked by patch editing", 2, true);
            return;
        }
        OpenShowFile(&name);
        return;
    default:
        return;
    }
}

void SbShowFileMgr::HandleDuplicate(const VStr255& name) {
    namespace fs = std::filesystem;
    VFSSpec folder = ShowFilesFolder();
    if (folder.IsEmpty()) return;
    fs::path source = fs::path(folder.itemPath()) / VFSNameToPath(name.PStr() + 1, name.Length());
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        VLog::LogFmt(2, "Show File duplicate: no show folder %s", source.c_str());
        return;
    }
    platform::PlString free =
        VNSStringPathCategory::findFreeName(platform::PlString(VFSNameToPath(name.PStr() + 1, name.Length())),
                                            platform::PlString(folder.itemPath()));
    fs::path dest = fs::path(folder.itemPath()) / free.str();
    // The open show's files are closed cleanly first (they reopen on their
    // next use), so that the copy is a sound show of its own.
    if (name == sShowFileName) CloseClassFilesCleanly();
    fs::copy(source, dest, fs::copy_options::recursive, ec);
    if (ec) VLog::LogFmt(2, "Show File duplicate error: %s", ec.message().c_str());
}

void SbShowFileMgr::HandleNotify(uint32_t, uint32_t item, uint32_t value) {
    switch (item) {
    case kSendState:
        SendNotifyState();
        return;
    case kShowFileBackupPromptDone:
        sInSecondaryBackupPrompt = false;
        writesEnabled = true;
        if (folderSynchronizer) folderSynchronizer->blocked = false;
        return;
    case kCueIndexChanged:
        if (value <= 10000) cueIndexBits->Set(value, true);
        return;
    case kUndo:
        Undo();
        return;
    case kRedo:
        Redo();
        return;
    case kItemErrorDialogID:
        sShowFileErrorDialogID = static_cast<int16_t>(value);
        return;
    default:
        return;
    }
}

void SbShowFileMgr::OpenShowFile(const VStr255* name) {
    if (sCurrentShowFile == nullptr || sActionCode != 0 || !SbConsoleState::IsPorI(false)) return;
    SbPGlue::SendNotification(kMainThreadQueueID, 176, 1, 0, false);
    SbPGlue::SendNotification(kConsoleSystemQueueID, 176, 1, 0, true);
    sActionFileName = name ? *name : VStr255();
    sActionCode = kActionReopen;
    sActionTicks = Now();
    SendCommand(5);
}

void SbShowFileMgr::SaveShowFile(const VStr255* name) {
    if (sCurrentShowFile == nullptr || sActionCode != 0) return;
    sActionFileName = name ? *name : VStr255();
    sActionCode = kActionSaveAs;
    sActionTicks = Now();
    SbPGlue::SendMsg(new VMsgLog(4, "Copying Show File..."));
}

namespace {

// The console's own and primary IDs become those of a console of its own;
// gConsoleID stays this program's address (10007), the source of every
// message and blob stamp it makes.
void SetOwnConsoleIDs() {
    gPrimaryConsoleID = SbConsoleState::sPrimaryConsoleID = SbShowFileMgr::kOwnConsoleID;
    SbConsoleState::sConsoleID = SbShowFileMgr::kOwnConsoleID;
}

void EnterConsoleState(uint8_t state) {
    SbConsoleState::sStateInitialized = false;
    SbConsoleState::sConsoleState = state;
}

} // namespace

void SbShowFileMgr::NewShowFile(const VStr255* name) {
    if (sCurrentShowFile == nullptr || sActionCode != 0) return;
    SbPGlue::SendNotification(kMainThreadQueueID, 176, 1, 0, false);
    SbPGlue::SendNotification(kConsoleSystemQueueID, 176, 1, 0, true);
    sActionCode = kActionNew;
    sActionFileName = name ? *name : VStr255();
    sActionTicks = Now();

    // This console is its own primary: the states a console system would
    // announce are entered here, in the order it would announce them.
    EnterConsoleState(16);
    SbConsoleState::HandleNewState(nullptr);
    SetOwnConsoleIDs();
    if (SbConsoleState* state = SbConsoleState::sThis) {
        state->HandleNotify(kConsoleTag, 7, 0);
        state->mConsoleMsgSeen = true;
    }
    ServiceAction();
    EnterConsoleState(4);
    SbConsoleState::HandleNewState(nullptr);
    SetOwnConsoleIDs();
    // The first loading pass enters the state; the second one, with the
    // state entered, sends the console reset.
    EnterConsoleState(14);
    SbConsoleState::HandleNewState(nullptr);
    SbConsoleState::HandleLoadingStates();
}

void SbShowFileMgr::BackupShowFile(const VFSSpec* file, const VStr255* name) {
    if (!SbConsoleState::IsPorSorI(true)) return;
    sActionFileName = (name == nullptr || sActionCode != 0) ? VStr255() : *name;
    sActionFSSpec = file ? *file : VFSSpec();
    sActionCode = kActionBackup;
    sActionTicks = Now();
}

void SbShowFileMgr::BackupSecondaryShowFile(const VStr255* name) {
    if (name == nullptr || name->Length() == 0 || *name == sShowFileName) return;
    sActionFileName = sActionCode != 0 ? VStr255() : *name;
    sActionCode = kActionSecondaryBackup;
    sActionTicks = Now();
}

void SbShowFileMgr::ServiceAction() {
    if (SbConsoleState::IsBusy() || Now() - sActionTicks < kActionDelayMs) return;
    uint8_t code = sActionCode;
    bool refused = false;
    if ((code == kActionReopen || code == kActionNew || code == kActionRename) && consoleState != 13 &&
        !sInFileSelect) {
        SendCommand(7);
        refused = true;
    }
    if (!refused) {
        sLastActionCode = 0;
        try {
            switch (code) {
            case kActionReopen:
            case kActionNew:
                sShowFileName = sActionFileName;
                sLastActionCode = code;
                if (consoleState == 13) {
                    SbConsoleState::LoadStandAlone();
                } else {
                    VSystemLog("%s", code == kActionReopen ? "Console Reset - opening loaded show file"
                                                           : "Console Reset - new show file");
                    SendCommand(9);
                }
                break;
            case kActionSaveAs:
                DoSaveAsShowFile(false);
                break;
            case kActionRename:
                DoRenameShowFile();
                break;
            case kActionBackup:
                DoBackupShowFile();
                break;
            case kActionSecondaryBackup:
                DoBackupSecondaryShowFile();
                break;
            case 12:
            case 13:
                break;
            default:
                SendCommand(7);
                break;
            }
        } catch (...) {
            SendCommand(7);
        }
    }
    sActionCode = 0;
    sActionFileName = VStr255();
    sActionTicks = 0;
    if (refused)
        PublishItem(kItemActionCode, 0);
    else
        SendNotifyState();
}

// ---------------------------------------------------------------------------
// Console state

void SbShowFileMgr::Listen(int kind, int value, int tag) {
    if (tag != 8) return;
    if (kind == kConsoleLoadedCode) {
        if ((static_cast<uint32_t>(value) >> 24) != 0x08) return;
        constexpr uint32_t kFrontPanelMask = 0xF8799F;
        if ((static_cast<uint32_t>(value) & kFrontPanelMask) == kFrontPanelMask) {
            if (!sFPSentState) SendNotifyState();
            sFPSentState = true;
        } else {
            sFPSentState = false;
        }
        return;
    }
    if (kind != kConsoleStateCode) return;
    consoleState = static_cast<uint8_t>(value);
    sInFileSelect = false;
    switch (consoleState) {
    case 0:
    case 1:
    case 2:
    case 3:
        sShowFileString = VStr255();
        sInSecondaryBackupPrompt = false;
        sShowFileErrorDialogID = 0;
        showOpen = false;
        showVersion = 0;
        ResetSyncIteration();
        writesEnabled = true;
        if (consoleState != 0) DeleteFileObjects();
        SendNotifyState();
        cueIndexBits->ClearAll();
        return;
    case 4:
    case 19:
        showOpen = false;
        showVersion = 0;
        sShowFileIsOpening = true;
        PublishItem(kItemIsOpening, 1);
        if (folderSynchronizer) folderSynchronizer->Reset();
        ResetSyncIteration();
        writesEnabled = true;
        sActionFileName = sShowFileName;
        PublishShowFileName();
        DoOpenShowFile(false);
        return;
    case 5:
    case 21:
        InitUndoBuffer();
        ResetSyncIteration();
        writesEnabled = true;
        SbConsoleState::sRequestLuminaireStates = true;
        return;
    case 6:
        for (VShowFileInfo& row : VShowFile::sFiles) {
            if (row.IsEnd()) break;
            if (row.rowBits) row.rowBits->SetAll();
        }
        showOpen = false;
        showVersion = 0;
        ResetSyncIteration();
        sShowFileName = VStr255();
        if (SbConsoleState::sPrimaryConsoleID != 0 && SbConsoleState::sConsoleID != kAddrApplication)
            SbPGlue::SendMsg(ShowFileMsg(kMsgShowFileName, 1, gConsoleID, SbConsoleState::sPrimaryConsoleID));
        sShowFileIsOpening = true;
        sInSecondaryBackupPrompt = false;
        if (folderSynchronizer) folderSynchronizer->Reset();
        SendNotifyState();
        return;
    case 7:
    case 13:
    case 15:
    case 18:
        SetStatusText(VStr255());
        return;
    case 9:
    case 17:
    case 20:
        return;
    case 14: {
        TRef<VMsg*> check = ShowFileMsg(kReqShowFileStampCheck, 0, 0xFFFF, gConsoleID);
        HandleMsg(check);
        return;
    }
    case 16:
        sActionTicks = Now();
        sInFileSelect = true;
        return;
    default:
        showOpen = false;
        showVersion = 0;
        DeleteFileObjects();
        return;
    }
}

// ---------------------------------------------------------------------------
// Console messages

void SbShowFileMgr::HandleMsg(TRef<VMsg*> msg) {
    if (!msg) return;
    try {
        idlePasses = 0;
        HandleSaveBlob(true);
        switch (msg->GetMsgID()) {
        case kMsgUpdateFile:
            if (SbConsoleState::IsSecondaryPath(true) && folderSynchronizer) {
                ShowFileMsgReader in(*msg);
                uint16_t word;
                VFileInfo info{};
                if (in.U16(word) && in.Bytes(&info, sizeof info)) {
                    info.name[255] = 0;
                    folderSynchronizer->Sync(info);
                }
            }
            break;
        case kReqFileInfo:
            if (folderSynchronizer) folderSynchronizer->HandleMsg(msg);
            break;
        case kMsgFileInfo:
        case kMsgFileData:
            if (folderSynchronizer) folderSynchronizer->HandleMsg(msg);
            backgroundTicks = Now();
            break;
        case kReqFileData:
            if (SbConsoleState::IsPrimary(true)) {
                backgroundTicks = Now();
                if (folderSynchronizer) folderSynchronizer->HandleMsg(msg);
                backgroundTicks = Now();
            }
            break;
        case kMsgShuffleChannelData:
            backgroundTicks = Now() + 60;
            if (SbConsoleState::IsPrimary(true)) HandleChannelShuffle(msg);
            break;
        case kMsgShowFileName:
            HandleShowFileNameMsg(msg);
            break;
        case kReqShowFileStampCheck:
            if (ShowFileIsOpen()) SendAllStamps(2, msg->GetMsgSubID() == 1 ? 0xFFFE : 0xFFFF, true);
            break;
        case kMsgShowFileStamp:
            if (SbConsoleState::IsSecondaryPath(true)) HandleStampMsg(msg);
            break;
        case kReqShowFileSyncInfo:
            HandleSyncReq(msg);
            break;
        case kCmdShowFileSyncInfo:
            if (!SbConsoleState::IsPrimary(true)) HandleSync(msg);
            break;
        case kReqShowFileData:
            if (ShowFileIsOpen()) {
                if (CommQSize() > 5 || !requestQueue.empty()) {
                    requestQueue.push_back(msg);
                } else {
                    backgroundTicks = Now() + 20;
                    HandleFileRequest(msg);
                }
            } else if (msg->GetMsgSource() == kAddrConsoleSystem) {
                ShowFileMsgReader in(*msg);
                int16_t cls = 0, sub = 0;
                uint32_t index = 0;
                in.S16(cls);
                in.S16(sub);
                in.U32(index);
                if (cls != 199)
                    std::printf("ERROR: dumping Handle File Request from ZUB %d %d %u\n", cls, sub, index);
            }
            break;
        case kCmdShowFileData:
            if (showOpen) {
                backgroundTicks = Now();
                HandleFileMsg(msg);
            }
            break;
        default:
            break;
        }
        sMsgSequence = msg->GetSequenceNumber();
    } catch (...) {
        VLog::Log(0, "SbShowFileMgr Run Catch");
    }
}

void SbShowFileMgr::HandleShowFileNameMsg(TRef<VMsg*> msg) {
    uint8_t sub = msg->GetMsgSubID();
    if (sub == 1 && SbConsoleState::IsPrimary(true)) {
        uint16_t sender = msg->GetMsgSource();
        TRef<VMsg*> answer =
            ShowFileMsg(kMsgShowFileName, 2, gConsoleID, sender == 0 ? kAddrOtherConsoles : sender);
        answer->Write(sShowFileName.PStr() + 1, sShowFileName.Length());
        const uint8_t zero = 0;
        answer->Write(&zero, 1);
        SbPGlue::SendMsg(answer);
        return;
    }
    if (sub != 2 || consoleState != 6) return;
    ShowFileMsgReader in(*msg);
    const uint8_t* text = in.Here();
    size_t length = 0;
    while (length < in.Remaining() && text[length] != 0) ++length;
    VStr255 name = NameFromBytes(text, length);
    if (name.Length() > 0 && !MakeSafeShowName(name, "The primary console's show name")) return;
    if (name == sShowFileName && showOpen) return;
    sShowFileName = name;
    if (name.Length() > 0) {
        sActionFileName = name;
        InitSecondaryShowFile();
        SendNotifyState();
    }
}
