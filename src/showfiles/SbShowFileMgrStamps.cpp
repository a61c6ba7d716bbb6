// The per-file time stamps of the open show, and the exchange of stamps and
// blobs by which the consoles of a network keep their shows equal. On a
// single console only the primary's side runs, and its messages reach
// nobody.

#include "showfiles/SbShowFileMgr.h"

#include "foundation/CPreferences.h"
#include "foundation/VBits.h"
#include "foundation/VDateTime.h"
#include "foundation/VEventUtil.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "foundation/VPBFile.h"
#include "foundation/VProgress.h"
#include "foundation/VSystemLog.h"
#include "foundation/VUtilities.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPModelTask.h"
#include "runtime/SbProgress.h"
#include "showdata/VBlobFile.h"
#include "showdata/VFindFolder.h"
#include "showfiles/SbDataLog.h"
#include "showfiles/SbFileSynchronizer.h"
#include "showfiles/ShowFileMsg.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kAddrOtherConsoles = 0xFFFD;
constexpr uint16_t kAddrAllLuminaires = 0xFFFE;
constexpr uint16_t kAddrEveryone = 0xFFFF;
constexpr uint32_t kMaxBlobRecord = 10000000;
constexpr const char* kSyncMarkerName =
    "\xE2\x80\xA2\xE2\x80\xA2ShowFile partialy Synced\xE2\x80\xA2\xE2\x80\xA2";

uint64_t Now() {
    return SbPGlue::GetMilliS();
}

const char* ClassName(uint16_t classID) {
    return VEventUtil::Instance()->ClassToString(classID);
}

bool InConsoleRange(uint16_t id) {
    return id >= SbConsoleState::kFirstConsoleID && id <= SbConsoleState::kLastConsoleID;
}

void SendCommand(uint8_t subID) {
    SbPGlue::SendMsg(new VMsgSimple(kMsgConsoleCommand, subID, kAddrConsoleSystem));
}

TimeStampType StampOf(const BlobHeader& h) {
    return TimeStampType{h.stampSeconds, h.stampSequence, h.checkSum, h.consoleID};
}

TimeStampType FreshStamp(uint16_t filler) {
    return TimeStampType{VGetDateTime(), filler, filler, filler};
}

// The header of the record stored at an index; false when none is stored.
bool ReadStoredHeader(VBlobFile& file, uint32_t index, BlobHeader& h) {
    std::memset(&h, 0, sizeof h);
    if (file.GetBlobSize(static_cast<int>(index)) < static_cast<int>(kBlobHeaderSize)) return false;
    int capacity = static_cast<int>(sizeof h);
    file.ReadBlob(static_cast<int>(index), &h, capacity, true);
    return file.GetError() == 0 && capacity == static_cast<int>(sizeof h);
}

// Statics of the synchronisation log and of the progress displays.
uint32_t sFirst = 0;
uint32_t sLast = 0;
bool sDeleting = false;
int32_t sFileIndex = -1;
uint8_t sSendTask = 0;
int32_t sSyncIndex = 0;
bool sTimestampWarning = false;

} // namespace

// ---------------------------------------------------------------------------
// The stamp record

void SbShowFileMgr::ReadShowFileStamps() {
    std::memset(&primaryStamps, 0, sizeof primaryStamps);
    VShowFileInfo& row0 = VShowFile::sFiles[0];
    alignas(8) ShowFileStamps read{};
    bool valid = false;
    if (row0.file) {
        void* area = row0.file->ReadBlob(static_cast<int>(kStampIndex));
        if (area) {
            // The file layer guarantees the area holds the record's length.
            const auto* h = static_cast<const BlobHeader*>(area);
            if (h->length == kStampRecordLength) std::memcpy(&read, area, sizeof read);
            std::free(area);
            const BlobHeader& r = read.header;
            valid = r.length == kStampRecordLength && r.classID == kStampClass && r.subClassID == 0 &&
                    r.index == kStampIndex && r.version == 2 &&
                    r.checkSum == VBlob::ComputeCheckSum(&read.header);
        }
    }
    if (!valid) {
        NewShowFileStamps(ownStamps.showID);
        return;
    }
    std::memcpy(&ownStamps, &read, sizeof ownStamps);
    const uint16_t filler = consoleState == 6 ? 0xFEFE : 0xFFFF;
    for (int i = 0; i < VShowFile::kTableRows && i < kStampEntries; ++i) {
        TimeStampEntry& entry = ownStamps.entries[i];
        if (!entry.stamp.IsNull()) continue;
        entry.stamp = FreshStamp(filler);
        stampsChanged = true;
        stampsRepaired = true;
    }
}

void SbShowFileMgr::NewShowFileStamps(uint32_t showID) {
    uint32_t id = showID != 0 ? showID : static_cast<uint32_t>(VGetDateTime() - SbPGlue::GetMicroS() - 1);
    std::memset(&ownStamps, 0, sizeof ownStamps);
    ownStamps.header.classID = kStampClass;
    ownStamps.header.subClassID = 0;
    ownStamps.header.version = 2;
    ownStamps.header.index = kStampIndex;
    ownStamps.header.length = kStampRecordLength;
    const uint16_t filler = SbConsoleState::IsSecondaryPath(true) ? 0xFEFE : 0xFFFF;
    for (TimeStampEntry& entry : ownStamps.entries) {
        entry.stamp = FreshStamp(filler);
        entry.changed = 1;
    }
    ownStamps.entryCount = kStampEntries;
    ownStamps.showID = id;
    stampsChanged = true;
}

void SbShowFileMgr::SetFileStamp(BlobHeader* header, int row) {
    if (!header || (header->classID == kStampClass && header->index == kStampIndex)) return;
    if (StampOf(*header).IsNull()) {
        VLog::Log(2, "Attempt to Store Show Data with a Null Time Stamp.  Current Time Substituted.");
        VBlob::SetTimeStamp(header);
    }
    if (row < 0 || row >= kStampEntries) return;
    ownStamps.entries[row].stamp = StampOf(*header);
    ownStamps.entries[row].changed = 1;
    stampsChanged = true;
}

void SbShowFileMgr::WriteShowFileStamps() {
    if (!stampsChanged) return;
    VShowFileInfo& row0 = VShowFile::sFiles[0];
    if (SbConsoleState::IsPorSorI(true)) {
        if (!row0.file) return;
        if (SbConsoleState::IsPrimary(true)) SendAllStamps(1, kAddrEveryone, false);
        VBlob::SetTimeStamp(&ownStamps.header);
        lastWriteTicks = Now();
        int failed = row0.file->WriteBlob(static_cast<int>(kStampIndex), &ownStamps, kStampRecordLength);
        if (failed < VBlobFile::kTries) {
            stampsChanged = false;
            stampsRepaired = false;
        }
        return;
    }
    if (!stampsRepaired) stampsChanged = false;
}

void SbShowFileMgr::SendAllStamps(uint8_t kind, uint16_t destination, bool all) {
    if (kind == 2 && stampsChanged) WriteShowFileStamps();
    if (!InConsoleRange(SbConsoleState::sConsoleID) || VShowFile::sFiles[0].IsEnd()) return;
    for (int r = 0; r < VShowFile::kTableRows; ++r)
        if (all || kind == 2 || ownStamps.entries[r].changed) SendOneStamp(r, kind, destination);
}

void SbShowFileMgr::SendOneStamp(int row, uint8_t kind, uint16_t destination) {
    if (kind == 2 && stampsChanged) WriteShowFileStamps();
    if (!ShowFileIsOpen() || row < 0 || row >= VShowFile::kTableRows) return;
    const VShowFileInfo& info = VShowFile::sFiles[row];
    TimeStampEntry& entry = ownStamps.entries[row];
    bool primaryPath = SbConsoleState::IsPrimaryPath(true);
    TRef<VMsg*> msg = ShowFileMsg(kMsgShowFileStamp, kind, gConsoleID,
                                  primaryPath ? kAddrOtherConsoles : uint16_t{kAddrConsoleSystem});
    msg->AppendWord(static_cast<uint16_t>(info.classID));
    msg->AppendWord(static_cast<uint16_t>(info.subClassID));
    msg->AppendLong(entry.stamp.seconds);
    msg->AppendWord(entry.stamp.sequence);
    msg->AppendWord(entry.stamp.checkSum);
    msg->AppendWord(entry.stamp.consoleID);
    if (primaryPath && (info.flags & kShowFileBroadcastStamp) && SbConsoleState::sConsoleID != kAddrApplication)
        SbPGlue::SendMsg(TRef<VMsg*>(msg->Clone(kAddrAllLuminaires)));
    if (destination == kAddrAllLuminaires) return;
    if (sSendStampViaBlobQ)
        sendQueue.push_back(msg);
    else
        SbPGlue::SendMsg(msg);
    entry.changed = 0;
}

void SbShowFileMgr::SendShowDataStamp(uint16_t classID, uint16_t destination) {
    SbShowFileMgr* self = sCurrentShowFile;
    if (self == nullptr || !SbConsoleState::IsPrimary(true) || classID == 0) return;
    self->SendOneStamp(GetBlobIndex(static_cast<int16_t>(classID), 0), 2, destination);
    self->HandleMsg(ShowFileMsg(kReqShowFileStampCheck, 0, kAddrEveryone, gConsoleID));
}

// ---------------------------------------------------------------------------
// Primary side

void SbShowFileMgr::ResetSyncIteration() {
    serviceRow = 0;
    serviceIndex = 1;
    syncStarting = false;
    serving = false;
}

void SbShowFileMgr::HandleSyncReq(TRef<VMsg*> msg) {
    if (!SbConsoleState::IsPrimary(true)) return;
    ShowFileMsgReader in(*msg);
    uint16_t classID = 0, subClassID = 0;
    if (!in.U16(classID) || !in.U16(subClassID)) return;
    if (classID == 0 && subClassID == 0) {
        stampsChanged = true;
        return;
    }
    int r = GetBlobIndex(static_cast<int16_t>(classID), static_cast<int16_t>(subClassID));
    if (r < 0) return;
    VShowFile::sFiles[r].flags |= kShowFileSyncAsked;
    serving = true;
}

namespace {

int NextAskedRow(int from) {
    int r = from;
    while (r < VShowFile::kTableRows && !(VShowFile::sFiles[r].flags & kShowFileSyncAsked)) ++r;
    return r;
}

} // namespace

void SbShowFileMgr::ServiceSync() {
    constexpr int kEnd = VShowFile::kTableRows;
    if (serviceRow < kEnd) {
        VShowFileInfo& row = VShowFile::sFiles[serviceRow];
        if (static_cast<uint32_t>(row.maxCount) < serviceIndex || !(row.flags & kShowFileSyncAsked)) {
            serviceIndex = 1;
            row.flags &= ~kShowFileSyncAsked;
            int next = NextAskedRow(serviceRow + 1);
            if (next == kEnd && serving) next = NextAskedRow(1);
            serviceRow = next;
        }
    }
    if (serviceRow >= kEnd) {
        serving = false;
        serviceRow = 0;
        serviceIndex = 1;
        return;
    }
    VShowFileInfo& row = VShowFile::sFiles[serviceRow];
    if (!(row.flags & kShowFileSyncAsked)) {
        serviceIndex = static_cast<uint32_t>(row.maxCount) + 1;
        return;
    }
    if (!row.file) return;
    serving = true;

    TRef<VMsg*> msg = ShowFileMsg(kCmdShowFileSyncInfo, 0, gConsoleID, kAddrOtherConsoles);
    msg->AppendWord(static_cast<uint16_t>(row.classID));
    msg->AppendWord(static_cast<uint16_t>(row.subClassID));
    msg->AppendLong(serviceIndex);
    int records = 0;
    uint32_t run = 0;
    uint32_t i = serviceIndex;
    const uint32_t last = static_cast<uint32_t>(row.maxCount);
    for (; i <= last; ++i) {
        if (records > 252 || msg->GetDataSpaceLeft() < 31 || run >= 0x7FFF) break;
        if (row.file->GetBlobSize(static_cast<int>(i)) < static_cast<int>(kBlobHeaderSize + 1)) {
            ++run;
            continue;
        }
        if (run != 0) {
            msg->AppendLong(0);
            msg->AppendWord(static_cast<uint16_t>(run));
            ++records;
            run = 0;
        }
        BlobHeader h;
        ReadStoredHeader(*row.file, i, h);
        // A present blob must not read as a run: its seconds are never 0.
        msg->AppendLong(h.stampSeconds != 0 ? h.stampSeconds : 0xFFFFFFFF);
        msg->AppendWord(h.stampSequence);
        msg->AppendWord(h.checkSum);
        msg->AppendWord(h.consoleID);
        ++records;
    }
    serviceIndex = i;
    if (run != 0) {
        msg->AppendLong(0);
        msg->AppendWord(static_cast<uint16_t>(run));
        ++records;
    }
    msg->SetMsgSubID(static_cast<uint8_t>(records));
    SbPGlue::SendMsg(msg);
}

// ---------------------------------------------------------------------------
// Secondary side

void SbShowFileMgr::InitSecondaryShowFile() {
    if (gPrefs != nullptr) {
        try {
            gPrefs->SetShowName(VStr255());
            gPrefs->SetConsoleRole(CPreferences::kRoleSecondary);
            gPrefs->SavePreferences();
        } catch (...) {
        }
    }
    syncRow = 0;
    syncRequested = false;
    if (syncTaskID != 0) {
        SbProgress::Instance()->EndTask(syncTaskID);
        syncTaskID = 0;
    }
    syncQueue.clear();
    writesEnabled = false;
    if (folderSynchronizer) {
        for (uint32_t code : {FourCharCode("BTIN"), FourCharCode("PRXm"), FourCharCode("FDIM")}) {
            VFileInfo spec{};
            spec.folderCode = code;
            folderSynchronizer->Sync(spec);
        }
        foldersDone = false;
    }
    syncStarting = true;
    VFSSpec root = ShowFilesFolder();
    std::string path =
        root.itemPath() + "/" + VFSNameToPath(sShowFileName.PStr() + 1, sShowFileName.Length());
    bool exists = !root.IsEmpty() && VFSpExists(VFSSpec(path));
    DoOpenShowFile(false);
    // The marker belongs in the folder being synchronised, which is only
    // known once it is open.
    CreateSyncActiveFile();
    if (!exists)
        writesEnabled = true;
    else
        SetStatusText(VStr255("Checking Profiles "));
}

void SbShowFileMgr::HandleStampMsg(TRef<VMsg*> msg) {
    ShowFileMsgReader in(*msg);
    uint16_t classID = 0, subClassID = 0;
    TimeStampType stamp{};
    if (!in.U16(classID) || !in.U16(subClassID) || !in.U32(stamp.seconds) || !in.U16(stamp.sequence) ||
        !in.U16(stamp.checkSum) || !in.U16(stamp.consoleID))
        return;
    int r = GetBlobIndex(static_cast<int16_t>(classID), static_cast<int16_t>(subClassID));
    if (r < 0) return;
    syncTicks = Now();
    uint16_t sender = msg->GetMsgSource();
    uint16_t primary = SbConsoleState::sPrimaryConsoleID;
    if (classID != kStampClass && primary != 0 && sender != primary) {
        if (sender == static_cast<uint16_t>(SbConsoleState::sCandidatePrimaryConsoleID))
            VLog::LogFmt(132, "Ignoring timestamp from console %d.", sender);
        else
            VLog::LogFmt(130, "Error: Ignoring timestamp from unrecognized console %d.", sender);
        sTimestampWarning = true;
        return;
    }
    if (sTimestampWarning) {
        VLog::Log(132, "Primary console recognized.  Timestamps resynchronizing");
        sTimestampWarning = false;
    }
    VShowFileInfo& row = VShowFile::sFiles[r];
    uint8_t kind = msg->GetMsgSubID();
    if (consoleState == 7) {
        if (kind == 1) {
            if (row.rowBits) row.rowBits->SetAll();
            row.flags |= kShowFileNotInSync;
        }
        return;
    }
    if (kind != 2) return;
    primaryStamps.entries[r].stamp = stamp;
    primaryStamps.entries[r].changed = 1;
    if (!(stamp == ownStamps.entries[r].stamp)) {
        row.flags |= kShowFileNotInSync;
        VLog::LogFmt(136, "Show File not in sync for %s.", ClassName(classID));
    }
}

void SbShowFileMgr::SecondarySyncDoneCheck() {
    if (!InConsoleRange(SbConsoleState::sConsoleID) || sInSecondaryBackupPrompt) return;
    uint16_t primary = SbConsoleState::sPrimaryConsoleID;
    if (syncRow >= VShowFile::kTableRows) {
        VShowFileInfo& row0 = VShowFile::sFiles[0];
        if (!row0.file) return;
        VBlob::SetTimeStamp(&ownStamps.header);
        if (row0.file->WriteBlob(static_cast<int>(kStampIndex), &ownStamps, kStampRecordLength) >=
            VBlobFile::kTries)
            return;
        stampsChanged = false;
        stampsRepaired = false;
        showOpen = true;
        showVersion = static_cast<uint32_t>(GetShowFileVersion());
        syncStarting = false;
        sShowFileIsOpening = false;
        PublishItem(kItemIsOpening, 0);
        writesEnabled = true;
        SetStatusText(VStr255());
        SendCommand(2);
        SendAllStamps(2, kAddrEveryone, true);
        DeleteSyncActiveFile();
        if (gPrefs != nullptr) {
            try {
                gPrefs->SetShowName(sShowFileName);
                gPrefs->SavePreferences();
            } catch (...) {
            }
        }
        LogSyncs(static_cast<uint32_t>(-1), 0, false);
        return;
    }
    if (!syncQueue.empty()) {
        for (int n = 0; n < 100 && !syncQueue.empty(); ++n) {
            SbPGlue::SendMsg(syncQueue.front());
            syncQueue.pop_front();
        }
        return;
    }
    if (primaryStamps.entries[syncRow].changed == 0) {
        if (primary != 0) SbPGlue::SendMsg(ShowFileMsg(kReqShowFileStampCheck, 0, gConsoleID, primary));
        return;
    }
    VShowFileInfo& row = VShowFile::sFiles[syncRow];
    if (syncTaskID != 0 && row.rowBits)
        SbProgress::Instance()->UpdateTask(syncTaskID,
                                           static_cast<uint32_t>(row.maxCount - row.rowBits->CountBits()));
    if (row.flags & kShowFileNotInSync) {
        if (!writesEnabled) {
            // Nothing may change before the operator has decided about a backup.
            sInSecondaryBackupPrompt = true;
            PublishItem(kItemBackupPrompt, 1);
            return;
        }
        if (row.rowBits && !row.rowBits->IsClear()) {
            if (syncQueue.empty() && (!syncRequested || Now() - syncTicks >= 2000)) {
                syncTicks = Now();
                syncRequested = true;
                TRef<VMsg*> req = ShowFileMsg(kReqShowFileSyncInfo, 0, gConsoleID, primary);
                req->AppendWord(static_cast<uint16_t>(row.classID));
                req->AppendWord(static_cast<uint16_t>(row.subClassID));
                SbPGlue::SendMsg(req);
            }
            return;
        }
        ownStamps.entries[syncRow].stamp = primaryStamps.entries[syncRow].stamp;
        row.flags &= ~kShowFileNotInSync;
        VSystemLog("%s synchronized", ClassName(static_cast<uint16_t>(row.classID)));
    }
    ++syncRow;
    syncRequested = false;
    if (syncRow < VShowFile::kTableRows) {
        const VShowFileInfo& next = VShowFile::sFiles[syncRow];
        std::string text = std::string(writesEnabled ? "Synchronizing " : "Checking ") + next.displayName;
        SetStatusText(VStr255(text.c_str()));
        if (syncTaskID != 0) SbProgress::Instance()->EndTask(syncTaskID);
        syncTaskID =
            SbProgress::Instance()->NewTask(text.c_str(), 0, static_cast<uint32_t>(next.maxCount), 0);
    }
}

void SbShowFileMgr::HandleSync(TRef<VMsg*> msg) {
    if (!writesEnabled) return;
    ShowFileMsgReader in(*msg);
    uint16_t classID = 0, subClassID = 0;
    uint32_t index = 0;
    if (!in.U16(classID) || !in.U16(subClassID) || !in.U32(index)) return;
    int r = GetBlobIndex(static_cast<int16_t>(classID), static_cast<int16_t>(subClassID));
    if (r < 0 || !VShowFile::sFiles[r].file) return;
    VShowFileInfo& row = VShowFile::sFiles[r];
    syncTicks = Now();
    if (syncTaskID != 0) SbProgress::Instance()->UpdateTask(syncTaskID, index);
    const uint32_t last = static_cast<uint32_t>(row.maxCount);
    auto clearBit = [&](uint32_t i) {
        if (row.rowBits && i >= 1 && i <= last) row.rowBits->Clear(i - 1);
    };
    const uint16_t primary = SbConsoleState::sPrimaryConsoleID;
    for (int n = 0; n < msg->GetMsgSubID(); ++n) {
        uint32_t seconds = 0;
        if (!in.U32(seconds)) break;
        if (seconds != 0) {
            TimeStampType stamp{seconds, 0, 0, 0};
            if (!in.U16(stamp.sequence) || !in.U16(stamp.checkSum) || !in.U16(stamp.consoleID)) break;
            if (index >= 1 && index <= last) {
                if (classID == kStampClass && (index == 1 || index == 2)) {
                    clearBit(index);
                } else {
                    BlobHeader h;
                    if (ReadStoredHeader(*row.file, index, h) && StampOf(h) == stamp) {
                        clearBit(index);
                    } else {
                        TRef<VMsg*> req = new VMsgSmall(kReqShowFileData, 0, primary);
                        req->SetMsgSource(gConsoleID);
                        req->AppendWord(classID);
                        req->AppendWord(subClassID);
                        req->AppendLong(index);
                        req->AppendWord(0);
                        syncQueue.push_back(req);
                        LogSyncs(static_cast<uint32_t>(r), index, false);
                    }
                }
            }
            ++index;
            continue;
        }
        uint16_t runLength = 0;
        if (!in.U16(runLength)) break;
        uint32_t count = runLength;
        if (runLength == 0) {
            // A zero run stands for one index and carries two more words.
            count = 1;
            if (!in.Skip(4)) break;
        }
        for (uint32_t k = 0; k < count; ++k, ++index) {
            if (index < 1 || index > last) continue;
            if (row.file->GetBlobSize(static_cast<int>(index)) > 0) {
                TRef<VBlob*> gone = new VBlob(classID, subClassID, index, 0, 0, 1, false);
                if (consoleState != 6) BlobNotify(gone, 0, 0);
                UpdateUndoBuffer(gone);
                BlobHeader* h = gone->GetHeader();
                if (h) {
                    h->length = 0;
                    row.file->WriteBlob(static_cast<int>(index), h, 0);
                }
                SetShowFileDirty();
                LogSyncs(static_cast<uint32_t>(r), index, true);
            }
            clearBit(index);
        }
    }
}

void SbShowFileMgr::SecondarySyncService() {
    if (sSyncIndex >= VShowFile::kTableRows) {
        if (!VShowFile::sFiles[0].file) return;
        sSyncIndex = 0;
    }
    if (!syncQueue.empty()) {
        for (int n = 0; n < 8 && !syncQueue.empty(); ++n) {
            SbPGlue::SendMsg(syncQueue.front());
            syncQueue.pop_front();
        }
    }
    VShowFileInfo& row = VShowFile::sFiles[sSyncIndex];
    if (!(row.flags & kShowFileNotInSync)) {
        ++sSyncIndex;
        return;
    }
    if (!row.rowBits || row.rowBits->IsClear()) {
        row.flags &= ~kShowFileNotInSync;
        VSystemLog("%s synchronized", ClassName(static_cast<uint16_t>(row.classID)));
        return;
    }
    if (syncQueue.empty() && Now() - syncTicks >= 10000) {
        syncTicks = Now();
        TRef<VMsg*> req = ShowFileMsg(kReqShowFileSyncInfo, 0, gConsoleID, SbConsoleState::sPrimaryConsoleID);
        req->AppendWord(static_cast<uint16_t>(row.classID));
        req->AppendWord(static_cast<uint16_t>(row.subClassID));
        SbPGlue::SendMsg(req);
    }
}

// ---------------------------------------------------------------------------
// Blobs from other consoles

void SbShowFileMgr::ResetReassembly(Reassembly& slot) {
    slot.blob = nullptr;
    slot.transaction = 0;
    slot.received = 0;
}

void SbShowFileMgr::HandleFileMsg(TRef<VMsg*> msg) {
    if (!writesEnabled) return;
    uint16_t sender = msg->GetMsgSource();
    if (!InConsoleRange(sender)) return;
    Reassembly& slot = reassembly[sender - SbConsoleState::kFirstConsoleID];
    ShowFileMsgReader in(*msg);
    uint16_t tag = 0;
    uint32_t offset = 0;
    uint8_t transaction = msg->GetMsgSubID();
    auto fail = [&](const char* text) {
        VLog::LogFmt(130, "Bad Show File Data Received:  %s", text);
        ResetReassembly(slot);
    };
    if (!in.U16(tag) || !in.U32(offset)) return fail("Bad Message Data Size");
    if ((tag & 0x8000) && tag != 0x8001) return fail("Bad Show File Message Sequence Number");
    if (offset == 0) {
        BlobHeader h;
        if (in.Remaining() < sizeof h) return fail("Bad Message Data Size");
        std::memcpy(&h, in.Here(), sizeof h);
        int r = GetBlobIndex(static_cast<int16_t>(h.classID), static_cast<int16_t>(h.subClassID));
        int base = GetBlobIndex(static_cast<int16_t>(h.classID), 0);
        bool known =
            (r >= 0 && VShowFile::sFiles[r].file) || (r < 0 && base >= 0 && VShowFile::sFiles[base].file);
        if (!known) return fail("Bad Class/SubClass");
        ResetReassembly(slot);
        slot.transaction = transaction;
        void* record =
            h.length >= kBlobHeaderSize && h.length <= kMaxBlobRecord ? std::calloc(1, h.length) : nullptr;
        if (!record) return fail("Buffer Memory Allocation Error");
        // The record's own length field is what later code trusts; it is
        // set before any piece arrives so the blob never claims more.
        std::memcpy(static_cast<uint8_t*>(record) + offsetof(BlobHeader, length), &h.length, sizeof h.length);
        slot.blob = new VBlob(static_cast<BlobHeader*>(record), static_cast<int16_t>(tag & 0x7FFF),
                              (tag & 0x8000) != 0);
        slot.blob->GetHeader()->length = h.length;
    }
    if (!slot.blob) return fail("Blob Not Initialized");
    if (offset != slot.received) return fail("Bad Offset");
    if (transaction != slot.transaction) return fail("Bad Transaction");
    BlobHeader* record = slot.blob->GetHeader();
    uint32_t total = record->length;
    size_t n = in.Remaining();
    if (slot.received + n > total) return fail("Msg Data Larger than Buffer");
    // The first piece overwrites the length field with the same value; the
    // total is kept aside so the copy never runs past it.
    std::memcpy(reinterpret_cast<uint8_t*>(record) + slot.received, in.Here(), n);
    record->length = total;
    slot.received += static_cast<uint32_t>(n);
    if (slot.received < total) return;

    TRef<VBlob*> blob = slot.blob;
    ResetReassembly(slot);
    BlobHeader* h = blob->GetHeader();
    int r = GetBlobIndex(static_cast<int16_t>(h->classID), static_cast<int16_t>(h->subClassID));
    if (h->checkSum != VBlob::ComputeCheckSum(h)) {
        LogReadWriteError(kInvalidWrite, static_cast<uint32_t>(std::max(r, 0)), h->index);
        return;
    }
    if (h->classID == kStampClass && h->index == kStampIndex) return;
    auto passOn = [&](uint32_t flags) {
        SendBlob(blob, static_cast<int16_t>(kAddrPanelServer));
        if ((flags & kShowFilePassOnReceived) || sender != gConsoleID)
            SendBlob(blob, static_cast<int16_t>(kAddrConsoleSystem));
    };
    if (r < 0) {
        int base = GetBlobIndex(static_cast<int16_t>(h->classID), 0);
        if (base < 0 || !VShowFile::sFiles[base].file) return;
        passOn(VShowFile::sFiles[base].flags);
        BlobNotify(blob, 0, 0);
        return;
    }
    VShowFileInfo& row = VShowFile::sFiles[r];
    if (!row.file || h->index < 1 || h->index > static_cast<uint32_t>(row.maxCount)) return;
    if (!SbConsoleState::IsPorI(false) && row.rowBits) row.rowBits->Clear(h->index - 1);
    bool empty = h->length <= kBlobHeaderSize;
    if (empty && row.file->GetBlobSize(static_cast<int>(h->index)) < static_cast<int>(kBlobHeaderSize + 1))
        return;
    if (consoleState != 6) {
        passOn(row.flags);
        BlobNotify(blob, 0, 0);
    }
    if (empty) {
        h->length = 0;
        VBlob::SetTimeStamp(h);
    }
    if (h->classID == 198 && h->index <= 10000) cueIndexBits->Clear(h->index);
    if (h->classID == 123) VSystemLog("--- Storing Cue Info.  ID: %i", static_cast<int>(h->index));
    UpdateUndoBuffer(blob);
    lastWriteTicks = Now();
    int failed = row.file->WriteBlob(static_cast<int>(h->index), h, static_cast<int>(h->length));
    if (failed < VBlobFile::kTries) {
        SetFileStamp(h, r);
        SetShowFileDirty();
        blobWritten = true;
        if (SbDataLog::sVDataLog) SbDataLog::sVDataLog->LogShowData(blob);
        if (h->classID == kStampClass && h->index == 1)
            VSystemLog("saved kVClassSettings kSettingsHardwareListID to disk");
    } else if (row.file->GetError() != VBlobFile::kIndexErr) {
        LogReadWriteError(kWriteError, static_cast<uint32_t>(r), h->index);
    }
}

void SbShowFileMgr::HandleSendProgress(uint16_t tag, const BlobHeader* header) {
    if (!header) return;
    VProgress* progress = SbProgress::Instance();
    bool flagged = (tag & 0x8000) != 0;
    uint16_t t = tag & 0x7FFF;
    if (sSendTask != 0 && (flagged || t == 0)) {
        progress->EndTask(sSendTask);
        sSendTask = 0;
    } else if (t == 1 && !flagged) {
        if (sSendTask != 0) progress->EndTask(sSendTask);
        const VShowFileInfo& row = GetFileInfo(header->classID, header->subClassID);
        std::string name = std::string("Loading ") + row.displayName;
        sSendTask = progress->NewTask(name.c_str(), 0, static_cast<uint32_t>(row.maxCount), 0);
    } else if (sSendTask != 0) {
        progress->UpdateTask(sSendTask, header->index);
    }
}

void SbShowFileMgr::HandleChannelShuffle(TRef<VMsg*> msg) {
    ShowFileMsgReader in(*msg);
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    for (int n = 0; n < msg->GetMsgSubID(); ++n) {
        uint16_t from = 0, to = 0;
        if (!in.U16(from) || !in.U16(to)) break;
        pairs.emplace_back(from, to);
    }
    MoveChannelData(pairs);
}

void SbShowFileMgr::LogSyncs(uint32_t row, uint32_t index, bool deleting) {
    if (static_cast<int32_t>(row) == sFileIndex && deleting == sDeleting && index == sLast + 1) {
        sLast = index;
        return;
    }
    if (sFirst != 0 && sFileIndex >= 0 && sFileIndex < VShowFile::kTableRows) {
        std::string text = std::string(Bullet()) + " Synchronizing " +
                           VShowFile::sFiles[sFileIndex].displayName + " " +
                           (sDeleting ? " Deleting " : " Requesting ") + std::to_string(sFirst);
        if (sLast != sFirst) text += " to " + std::to_string(sLast);
        VLog::Log(8, text.c_str());
    }
    sFileIndex = static_cast<int32_t>(row);
    sFirst = sLast = index;
    sDeleting = deleting;
}

void SbShowFileMgr::CreateSyncActiveFile() {
    if (gOpenShowFolderURL.IsEmpty()) return;
    try {
        VPBFile marker(VFSSpec(gOpenShowFolderURL.itemPath() + "/" + kSyncMarkerName));
        marker.Create(FourCharCode("SBRL"), FourCharCode("SYNC"));
    } catch (...) {
    }
}

void SbShowFileMgr::DeleteSyncActiveFile() {
    if (gOpenShowFolderURL.IsEmpty()) return;
    VFSSpec marker(gOpenShowFolderURL.itemPath() + "/" + kSyncMarkerName);
    if (VFSpExists(marker)) VFSpDelete(marker);
}
