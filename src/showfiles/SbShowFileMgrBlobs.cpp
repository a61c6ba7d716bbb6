// Storing blobs into the open show's class files, answering requests for
// stored blobs, delivering them, and the idle step that paces all of it.

#include "showfiles/SbShowFileMgr.h"

#include "foundation/VAlert.h"
#include "foundation/VBits.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "foundation/VProgress.h"
#include "foundation/VSystemLog.h"
#include "foundation/VUtilities.h"
#include "runtime/SbCommLink.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPModelTask.h"
#include "runtime/SbProgress.h"
#include "runtime/SbQueueBlob.h"
#include "showdata/SbBlobQueue.h"
#include "showdata/SbShowData.h"
#include "showdata/VBlobFile.h"
#include "showdata/VFindFolder.h"
#include "showfiles/SbDataLog.h"
#include "showfiles/SbFileSynchronizer.h"
#include "showfiles/ShowFileMsg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint16_t kAddrOtherConsoles = 0xFFFD;
constexpr uint16_t kCueDataClass = 198;
constexpr uint32_t kMaxCueIndex = 10000;
constexpr uint8_t kShowDataQueueID = 5;

uint64_t Now() {
    return SbPGlue::GetMilliS();
}

struct FreeRecord {
    void operator()(void* p) const { std::free(p); }
};

void BlobToQueue(const TRef<VBlob*>& blob, uint8_t queueID) {
    if (!blob || !blob->GetHeader() || SbPGlue::IDToQ(queueID) == nullptr) return;
    SbPGlue::BlobToQ(TRef<SbQueueBlob*>(blob), queueID);
}

// Error reports of the last whole second.
uint64_t sSecond = ~uint64_t{0};
uint32_t sErrorType = 0;
uint32_t sFileIndex = 0;
uint32_t sErrorsThisS = 0;

uint64_t theStampTicks = 0;
uint16_t sLastConsoleID = 0;
uint8_t sReadTask = 0;

const char* ErrorText(uint32_t code) {
    switch (code) {
    case SbShowFileMgr::kWriteError:
        return " Write Error in File: ";
    case SbShowFileMgr::kReadError:
        return " Read Error in File: ";
    case SbShowFileMgr::kInvalidRead:
        return " Invalid Show Data Read from File: ";
    case SbShowFileMgr::kInvalidWrite:
        return " Invalid Show Data Write to File: ";
    default:
        return "";
    }
}

TRef<VMsg*> Request(uint8_t subID, uint16_t source, uint16_t classID, uint16_t subClassID, uint32_t index,
                    uint32_t value) {
    TRef<VMsg*> msg = ShowFileMsg(kReqShowFileData, subID, source, kAddrApplication);
    msg->AppendWord(classID);
    msg->AppendWord(subClassID);
    msg->AppendLong(index);
    msg->AppendLong(value);
    return msg;
}

} // namespace

// ---------------------------------------------------------------------------
// Table lookups

int SbShowFileMgr::GetBlobIndex(int16_t classID, int16_t subClassID) {
    for (int i = 0; !VShowFile::sFiles[i].IsEnd(); ++i)
        if (VShowFile::sFiles[i].classID == classID && VShowFile::sFiles[i].subClassID == subClassID)
            return i;
    return -1;
}

VBlobFile* SbShowFileMgr::GetBlobFile(uint16_t classID, uint16_t subClassID) {
    int i = GetBlobIndex(static_cast<int16_t>(classID), static_cast<int16_t>(subClassID));
    return i < 0 ? nullptr : VShowFile::sFiles[i].file.get();
}

VShowFileInfo& SbShowFileMgr::GetFileInfo(uint16_t classID, uint16_t subClassID) {
    int i = GetBlobIndex(static_cast<int16_t>(classID), static_cast<int16_t>(subClassID));
    if (sCurrentShowFile == nullptr || i < 0) return VShowFile::sFiles[VShowFile::kTableRows];
    return VShowFile::sFiles[i];
}

VShowFileInfo& SbShowFileMgr::GetFileInfo(uint32_t row) {
    return row < VShowFile::kTableRows ? VShowFile::sFiles[row] : VShowFile::sFiles[VShowFile::kTableRows];
}

void SbShowFileMgr::BytesWritten() {
    if (sCurrentShowFile) sCurrentShowFile->blobWritten = true;
}

uint32_t SbShowFileMgr::ShowDataBlobQueueID() {
    return SbShowData::GetBlobQueueID();
}

// The model show data's pass, when there is a model show data: its blob
// queue exists exactly as long as it does.
void SbShowFileMgr::ShowDataIdle() {
    if (SbShowData::GetBlobQueue() != nullptr) SbShowData::Instance()->Idle();
}

// ---------------------------------------------------------------------------
// Saving

bool SbShowFileMgr::SaveFileBlob(TRef<VBlob*> blob, bool undoable) {
    SbShowFileMgr* self = sCurrentShowFile;
    if (!blob || !blob->GetHeader()) return false;
    if (self == nullptr || !SbConsoleState::IsPorSorI(true)) {
        ++sRefusedSaves;
        VLog::LogFmt(2, "Show data not stored: %s (class %u, index %u)",
                     self == nullptr ? "no show file manager" : "the console is not ready", blob->GetClassID(),
                     blob->GetIndex());
        return false;
    }
    if (undoable) {
        if (sUndoInProgress) {
            ++sRefusedSaves;
            VLog::Log(0, "Warning: attempt to update undo buffer while undo in progress!");
            return false;
        }
        UpdateUndoBuffer(blob);
    } else if (sUndoInProgress && blob->GetClassID() == kCueDataClass) {
        uint32_t index = blob->GetIndex();
        if (index >= 1 && index <= kMaxCueIndex) {
            VSystemLog("undoing/redoing cue index %u", index);
            self->cueIndexBits->Set(index, true);
        } else {
            VSystemLog("invalid undo cue id %u", index);
        }
    }
    self->writeQueue.push_back(blob);
    self->SetIdleDelay(0);
    return true;
}

void SbShowFileMgr::HandleSaveBlob(bool all) {
    if (!mSaveProgress)
        mSaveProgress = std::make_unique<VProgressCeilingHandler>(SbProgress::Instance(),
                                                                  "Saving Show Data to Disk", 0, 10);
    int taken = 0;
    while (!writeQueue.empty() && (all || taken < 11)) {
        mSaveProgress->Update(static_cast<uint32_t>(writeQueue.size()));
        TRef<VBlob*> blob = writeQueue.front();
        writeQueue.pop_front();
        ++taken;
        if (writesEnabled && blob && blob->GetHeader()) {
            blob->tag = 0;
            blob->flag = false;
            blob->queueID = 0;
            blob->reply = 0;
            WriteStoredBlob(blob);
        }
        mSaveProgress->Update(static_cast<uint32_t>(writeQueue.size()));
    }
}

void SbShowFileMgr::WriteStoredBlob(TRef<VBlob*> blob) {
    BlobHeader* h = blob->GetHeader();
    if (h->classID == kStampClass && h->index == kStampIndex) return;
    int r = GetBlobIndex(static_cast<int16_t>(h->classID), static_cast<int16_t>(h->subClassID));
    auto distribute = [&](uint32_t flags) {
        SendBlob(blob, static_cast<int16_t>(kAddrOtherConsoles));
        SendBlob(blob, static_cast<int16_t>(kAddrPanelServer));
        if ((flags & kShowFileSendToSystem) || (h->classID == 133 && h->subClassID == 220))
            SendBlob(blob, static_cast<int16_t>(kAddrConsoleSystem));
        BlobNotify(blob, 0, 0);
    };
    if (r < 0) {
        if (GetBlobIndex(static_cast<int16_t>(h->classID), 0) >= 0) distribute(0);
        return;
    }
    VShowFileInfo& row = VShowFile::sFiles[r];
    if (row.loadState != VShowFileInfo::LoadState::kLoaded) {
        RefuseUnloadedClass(r, h->index);
        return;
    }
    if (!row.file) {
        LogReadWriteError(kWriteError, static_cast<uint32_t>(r), h->index);
        return;
    }
    VBlobFile& file = *row.file;
    if (h->checkSum != VBlob::ComputeCheckSum(h) || h->index == 0 ||
        h->index > static_cast<uint32_t>(std::max(file.GetBlobCount(), 0))) {
        LogReadWriteError(kInvalidWrite, static_cast<uint32_t>(r), h->index);
        return;
    }
    bool empty = h->length <= kBlobHeaderSize;
    if (empty && file.GetBlobSize(static_cast<int>(h->index)) < static_cast<int>(kBlobHeaderSize + 1)) return;
    distribute(row.flags);
    if (empty) {
        h->length = 0;
        VBlob::SetTimeStamp(h);
    }
    if (h->classID == kCueDataClass && h->index <= kMaxCueIndex) cueIndexBits->Clear(h->index);
    lastWriteTicks = Now();
    int failed = file.WriteBlob(static_cast<int>(h->index), h, static_cast<int>(h->length));
    if (failed < VBlobFile::kTries) {
        SetFileStamp(h, r);
        SetShowFileDirty();
        blobWritten = true;
        if (SbDataLog::sVDataLog) SbDataLog::sVDataLog->LogShowData(blob);
    } else if (file.GetError() != VBlobFile::kIndexErr) {
        LogReadWriteError(kWriteError, static_cast<uint32_t>(r), h->index);
    }
}

void SbShowFileMgr::RefuseUnloadedClass(int r, uint32_t index) {
    VShowFileInfo& row = VShowFile::sFiles[r];
    LogReadWriteError(kWriteError, static_cast<uint32_t>(r), index);
    if (row.loadState == VShowFileInfo::LoadState::kFailedReported) return;
    row.loadState = VShowFileInfo::LoadState::kFailedReported;
    const std::string text = std::string("The show's ") + row.displayName +
                             " file could not be loaded. Changes to it are not saved, so that they cannot "
                             "replace what the file holds; open the show again once the file can be read.";
    VLog::LogFmt(2, "%s", text.c_str());
    SetStatusText(VStr255(text.c_str()));
    VAlert::VAlertAsync(0, VStr255("Show Data Not Saved"), VStr255(text.c_str()), false, 0, 0, 0, 0, 0);
}

void SbShowFileMgr::DeleteClassData(uint16_t classID, uint16_t subClassID) {
    SbShowFileMgr* self = sCurrentShowFile;
    if (self == nullptr) return;
    self->DoDeleteClassData(classID, subClassID);
    if (subClassID == 0) self->DoDeleteClassData(classID, 220);
}

void SbShowFileMgr::DoDeleteClassData(uint16_t classID, uint16_t subClassID) {
    int r = GetBlobIndex(static_cast<int16_t>(classID), static_cast<int16_t>(subClassID));
    if (r < 0 || !VShowFile::sFiles[r].file) return;
    VShowFileInfo& row = VShowFile::sFiles[r];
    for (int i = 1; i <= row.maxCount; ++i) {
        try {
            if (!row.file || row.file->GetBlobSize(i) <= 0) continue;
            SaveFileBlob(TRef<VBlob*>(new VBlob(classID, subClassID, static_cast<uint32_t>(i), 0, 0)), false);
        } catch (...) {
        }
    }
    HandleSaveBlob(true);
}

void SbShowFileMgr::ProcessAllPendingActions() {
    SbShowFileMgr* self = sCurrentShowFile;
    if (self == nullptr) return;
    self->HandleSaveBlob(true);
    ShowDataIdle();
    self->HandleSaveBlob(true);
    ShowDataIdle();
}

bool SbShowFileMgr::QueuesEmpty() {
    return sCurrentShowFile != nullptr && sCurrentShowFile->writeQueue.empty() &&
           sCurrentShowFile->sendQueue.empty();
}

// ---------------------------------------------------------------------------
// Requests

void SbShowFileMgr::RequestFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index,
                                    uint16_t requester) {
    if (sCurrentShowFile == nullptr) return;
    SbPGlue::SendMsg(Request(0, requester, classID, subClassID, index, 0));
}

void SbShowFileMgr::RequestFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index,
                                    VListener<TRef<VBlob*>, int, 8>* listener) {
    if (sCurrentShowFile == nullptr) return;
    SbPGlue::SendMsg(
        Request(1, gConsoleID, classID, subClassID, index, listener ? listener->GetListenerID() : 0));
}

void SbShowFileMgr::RequestFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index,
                                    SbBlobQueue* queue) {
    if (sCurrentShowFile == nullptr) return;
    SbPGlue::SendMsg(Request(2, gConsoleID, classID, subClassID, index, queue ? queue->GetQueueID() : 0));
}

void SbShowFileMgr::RequestFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index, uint8_t queueID,
                                    uint32_t reply) {
    SbShowFileMgr* self = sCurrentShowFile;
    if (self == nullptr) return;
    TRef<VMsg*> msg = Request(3, gConsoleID, classID, subClassID, index, reply);
    msg->AppendByte(queueID);
    self->HandleMsg(msg);
}

TRef<VBlob*> SbShowFileMgr::ReadOneForRequest(VShowFileInfo& row, int rowIndex, uint16_t classID,
                                              uint16_t subClassID, uint32_t index) {
    VBlobFile& file = *row.file;
    if (index >= 1 && index <= static_cast<uint32_t>(std::max(file.GetBlobCount(), 0))) {
        auto* h = static_cast<BlobHeader*>(file.ReadBlob(static_cast<int>(index)));
        int error = file.GetError();
        if (h) {
            bool fieldsMatch = (h->classID == classID || (classID == 163 && h->classID == 201)) &&
                               h->subClassID == subClassID && h->index == index;
            if (!fieldsMatch) {
                LogReadWriteError(kReadError, static_cast<uint32_t>(rowIndex), index);
                std::free(h);
            } else if (!VShowFileRecordIsSound(h, classID, subClassID, index)) {
                LogReadWriteError(kInvalidRead, static_cast<uint32_t>(rowIndex), index);
                std::free(h);
            } else {
                return TRef<VBlob*>(new VBlob(h, 0, false));
            }
        } else if (error != 0 && error != VBlobFile::kIndexErr) {
            LogReadWriteError(kReadError, static_cast<uint32_t>(rowIndex), index);
        }
    }
    auto* empty = static_cast<BlobHeader*>(std::calloc(1, kBlobHeaderSize));
    if (!empty) return TRef<VBlob*>();
    empty->classID = classID;
    empty->subClassID = subClassID;
    empty->index = index;
    empty->length = kBlobHeaderSize;
    VBlob::SetTimeStamp(empty);
    return TRef<VBlob*>(new VBlob(empty, 0, false));
}

void SbShowFileMgr::ReadListing(VShowFileInfo& row, int rowIndex, uint16_t classID, uint16_t subClassID,
                                std::vector<TRef<VBlob*>>& found) {
    VBlobFile& file = *row.file;
    int count = std::max(file.GetBlobCount(), 0);
    for (int i = 1; i <= count; ++i) {
        auto* h = static_cast<BlobHeader*>(file.ReadBlob(i));
        if (!h) {
            int error = file.GetError();
            if (error != 0 && error != VBlobFile::kIndexErr)
                LogReadWriteError(kReadError, static_cast<uint32_t>(rowIndex), static_cast<uint32_t>(i));
            continue;
        }
        if (!VShowFileRecordIsSound(h, classID, subClassID, static_cast<uint32_t>(i))) {
            LogReadWriteError(kInvalidRead, static_cast<uint32_t>(rowIndex), static_cast<uint32_t>(i));
            std::free(h);
            continue;
        }
        TRef<VBlob*> blob = new VBlob(h, static_cast<int16_t>(found.size() + 1), false);
        found.push_back(blob);
    }
}

void SbShowFileMgr::HandleFileRequest(TRef<VMsg*> msg) {
    if (!msg) return;
    ShowFileMsgReader in(*msg);
    uint16_t classID = 0, subClassID = 0;
    uint32_t index = 0, value = 0;
    uint8_t subID = msg->GetMsgSubID();
    uint8_t target = 0;
    // A plain request may end after its index (the secondary's requests do).
    bool valueRead = in.Remaining() >= 12
                         ? (in.U16(classID) && in.U16(subClassID) && in.U32(index) && in.U32(value))
                         : (in.U16(classID) && in.U16(subClassID) && in.U32(index) && subID == 0);
    if (!valueRead || (subID == 3 && !in.U8(target))) {
        VLog::LogFmt(0x80, "A show-data request of %zu bytes was too short and dropped", in.Length());
        return;
    }
    uint64_t reply = (subID == 1 || subID == 3) ? value : 0;
    uint32_t blobQueue = subID == 2 ? value : 0;
    if (classID == kStampClass && index == kStampIndex) return;
    int r = GetBlobIndex(static_cast<int16_t>(classID), static_cast<int16_t>(subClassID));
    if (r < 0) return;
    VShowFileInfo& row = VShowFile::sFiles[r];
    uint16_t source = msg->GetMsgSource();
    if (!row.file) {
        // A class file that could neither be opened nor repaired reads as
        // empty: whoever loads the show must not wait for it for ever. What
        // it then holds of the class must never be written over the file.
        if (row.loadState == VShowFileInfo::LoadState::kLoaded) row.loadState = VShowFileInfo::LoadState::kFailed;
        LogReadWriteError(kReadError, static_cast<uint32_t>(r), index);
        TRef<VBlob*> empty = new VBlob(classID, subClassID, index, 0, 0, index == 0 ? 1 : 0, index == 0);
        if (empty->GetHeader()) DeliverAnswer(empty, source, target, reply, blobQueue);
        return;
    }

    if (index != 0) {
        TRef<VBlob*> blob = ReadOneForRequest(row, r, classID, subClassID, index);
        if (blob) DeliverAnswer(blob, source, target, reply, blobQueue);
        return;
    }
    std::vector<TRef<VBlob*>> found;
    ReadListing(row, r, classID, subClassID, found);
    for (TRef<VBlob*>& blob : found) DeliverAnswer(blob, source, target, reply, blobQueue);
    TRef<VBlob*> end = new VBlob(classID, subClassID, 0, 0, 0, static_cast<int16_t>(found.size() + 1), true);
    if (end->GetHeader()) {
        end->GetHeader()->consoleID = 0;
        end->GetHeader()->checkSum = VBlob::ComputeCheckSum(end->GetHeader());
        DeliverAnswer(end, source, target, reply, blobQueue);
    }
    if (source != gConsoleID && source != kAddrApplication && source != kAddrPanelServer) {
        sSendStampViaBlobQ = true;
        SendOneStamp(r, 1, source);
        sSendStampViaBlobQ = false;
    }
}

void SbShowFileMgr::DeliverAnswer(TRef<VBlob*> blob, uint16_t source, uint8_t targetQueue, uint64_t reply,
                                  uint32_t blobQueueID) {
    if (source == gConsoleID || source == kAddrOtherConsoles || source == kAddrApplication) {
        blob->queueID = targetQueue;
        blob->reply = reply;
        BlobNotify(blob, 0, blobQueueID);
    }
    if (source != gConsoleID && source != kAddrApplication) SendBlob(blob, static_cast<int16_t>(source));
}

TRef<VBlob*> SbShowFileMgr::GetFileBlob(uint16_t classID, uint16_t subClassID, uint32_t index) {
    SbShowFileMgr* self = sCurrentShowFile;
    if (self == nullptr || !sShowFileInitDone) return TRef<VBlob*>();
    try {
        int r = GetBlobIndex(static_cast<int16_t>(classID), static_cast<int16_t>(subClassID));
        if (r < 0) return TRef<VBlob*>();
        VShowFileInfo& row = VShowFile::sFiles[r];
        bool openedHere = false;
        if (!row.file && r == 0) {
            self->InitFiles(true);
            openedHere = row.file != nullptr;
        }
        if (!row.file) return TRef<VBlob*>();
        TRef<VBlob*> result;
        row.file->DisableAsyncIO();
        if (index != 0 && index <= static_cast<uint32_t>(std::max(row.file->GetBlobCount(), 0))) {
            auto* h = static_cast<BlobHeader*>(row.file->ReadBlob(static_cast<int>(index)));
            int error = row.file->GetError();
            if (h) {
                bool fieldsMatch = (h->classID == classID || (classID == 163 && h->classID == 201)) &&
                                   h->subClassID == subClassID && h->index == index;
                if (!fieldsMatch) {
                    self->LogReadWriteError(kInvalidRead, static_cast<uint32_t>(r), index);
                    std::free(h);
                } else {
                    if (!VShowFileRecordIsSound(h, classID, subClassID, index))
                        self->LogReadWriteError(kInvalidRead, static_cast<uint32_t>(r), index);
                    result = new VBlob(h, 0, false);
                }
            } else if (error != 0 && error != VBlobFile::kIndexErr) {
                self->LogReadWriteError(kReadError, static_cast<uint32_t>(r), index);
            }
        }
        if (row.file) row.file->EnableAsyncIO();
        if (openedHere && !self->showOpen) DeleteFileObjects();
        return result;
    } catch (...) {
        return TRef<VBlob*>();
    }
}

// ---------------------------------------------------------------------------
// Delivery

void SbShowFileMgr::BlobNotify(TRef<VBlob*> blob, uint32_t, uint32_t queueID) {
    if (!blob || !blob->GetHeader()) return;
    VProgress* progress = SbProgress::Instance();
    int16_t t = blob->tag;
    bool f = blob->flag;
    if (sReadTask != 0 && (f || t == 0)) {
        progress->EndTask(sReadTask);
        sReadTask = 0;
    } else if (t == 1 && !f) {
        if (sReadTask != 0) progress->EndTask(sReadTask);
        const VShowFileInfo& row = GetFileInfo(blob->GetClassID(), blob->GetSubClassID());
        std::string name = std::string("Reading ") + row.displayName;
        sReadTask = progress->NewTask(name.c_str(), 0, static_cast<uint32_t>(row.maxCount), 0);
    } else if (t > 1 && sReadTask != 0) {
        progress->UpdateTask(sReadTask, blob->GetIndex());
    }
    if (blob->GetClassID() == 199 && blob->GetIndex() == 1)
        VSystemLog("SbShowFileMgr::BlobNotify kVClassSettings kSettingsHardwareListID");
    if (queueID != 0) {
        SbBlobQueue::PushOntoQueue(queueID, blob);
    } else if (blob->queueID != 0) {
        BlobToQueue(blob, blob->queueID);
    } else {
        VNotifier<TRef<VBlob*>, int, 8>::Notify(blob, blob->GetClassID(), static_cast<uint32_t>(blob->reply));
        BlobToQueue(blob, kMainThreadQueueID);
        if (blob->tag == 0) {
            BlobToQueue(blob, kShowDataQueueID);
            if (uint32_t id = ShowDataBlobQueueID()) SbBlobQueue::PushOntoQueue(id, blob);
        }
    }
}

void SbShowFileMgr::SendBlob(TRef<VBlob*> blob, int16_t destination) {
    if (!blob || !blob->GetHeader()) return;
    ++transactionNumber;
    const BlobHeader* h = blob->GetHeader();
    uint32_t length = h->length;
    if (length == 0) return;
    int r = GetBlobIndex(static_cast<int16_t>(h->classID), static_cast<int16_t>(h->subClassID));
    uint32_t flags = r >= 0 ? VShowFile::sFiles[r].flags : 0;
    uint16_t dest = static_cast<uint16_t>(destination);
    uint16_t source = (dest == kAddrConsoleSystem && (flags & kShowFileSendToSystem))
                          ? uint16_t{kAddrApplication}
                          : gConsoleID;
    uint16_t tag = static_cast<uint16_t>(blob->tag) | (blob->flag ? 0x8000 : 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(h);
    for (uint32_t offset = 0; offset < length; offset += kMaxPiece) {
        uint32_t piece = std::min<uint32_t>(kMaxPiece, length - offset);
        TRef<VMsg*> msg = ShowFileMsg(kCmdShowFileData, transactionNumber, source, dest);
        msg->AppendWord(tag);
        msg->AppendLong(offset);
        msg->Write(bytes + offset, static_cast<short>(piece));
        sendQueue.push_back(msg);
    }
}

uint32_t SbShowFileMgr::HandleBlobSendQ(uint32_t queueLength) {
    if (!mSendProgress)
        mSendProgress =
            std::make_unique<VProgressCeilingHandler>(SbProgress::Instance(), "Updating Consoles", 0, 10);
    mSendProgress->Update(static_cast<uint32_t>(sendQueue.size()));
    uint32_t l = queueLength;
    while (l < 100 && !sendQueue.empty()) {
        TRef<VMsg*> msg = sendQueue.front();
        sendQueue.pop_front();
        if (msg->GetMsgID() != kMsgShowFileStamp) {
            ShowFileMsgReader in(*msg);
            uint16_t tag = 0;
            uint32_t offset = 0;
            BlobHeader header;
            if (in.U16(tag) && in.U32(offset) && offset == 0 && in.Bytes(&header, sizeof header))
                HandleSendProgress(tag, &header);
        }
        SbPGlue::SendMsg(msg);
        ++l;
    }
    return static_cast<uint32_t>(sendQueue.size());
}

// ---------------------------------------------------------------------------
// Error reports

void SbShowFileMgr::LogReadWriteError(uint32_t code, uint32_t row, uint32_t index) {
    std::printf("%s---- Show File I/O Error.  Type: %u  File Index: %u  Index: %u\n", VCommThreadDebugName(),
                code, row, index);
    uint64_t second = Now() / 1000;
    if (second == sSecond && code == sErrorType && row == sFileIndex) {
        if (++sErrorsThisS > 21) {
            ++skippedErrors;
            return;
        }
    } else {
        sSecond = second;
        sErrorType = code;
        sFileIndex = row;
        sErrorsThisS = 1;
        sShowFileErrorDialogID = static_cast<int16_t>(code);
        SbPGlue::SendNotification(kModelQueueID, kDataClass, kItemErrorDialogID, code, false);
    }
    std::string text = std::string(TripleBullet()) + " " + ErrorText(code) +
                       (row == 0 ? " unknown file" : GetFileInfo(row).displayName) +
                       "  Index: " + std::to_string(index);
    std::printf("%s\n", text.c_str());
    VLog::Log(2, text.c_str());
}

// ---------------------------------------------------------------------------
// Idle

void SbShowFileMgr::CloseClassFilesCleanly() {
    for (VShowFileInfo& row : VShowFile::sFiles) {
        if (row.IsEnd()) break;
        if (row.file) row.file->CloseFile();
    }
}

int SbShowFileMgr::Idle() {
    uint64_t now = Now();
    if (mFirstIdle) {
        mFirstIdle = false;
        theStampTicks = now;
    }
    try {
        ServiceDelayedUndo();
        HandleSaveBlob(!requestQueue.empty());
        uint32_t l = CommQSize();
        if (!requestQueue.empty()) {
            TRef<VMsg*> msg = requestQueue.front();
            requestQueue.pop_front();
            HandleFileRequest(msg);
            idlePasses = 0;
        }

        if (syncStarting) {
            theWaitTime = 20;
            theBackgroundTickLimit = 100;
        } else if (serving) {
            theWaitTime = 75;
            theBackgroundTickLimit = 100;
        } else if (SbConsoleState::IsPrimary(true)) {
            theWaitTime = 150;
            theBackgroundTickLimit = 300;
        } else if (SbConsoleState::IsPrimaryPath(true)) {
            theWaitTime = 5;
            theBackgroundTickLimit = (sLastConsoleID == 0 && SbConsoleState::sConsoleID != 0) ? 0 : 300;
            sLastConsoleID = SbConsoleState::sConsoleID;
        } else {
            theWaitTime = 150;
            theBackgroundTickLimit = 300;
        }

        if (HandleBlobSendQ(l) > 0) theWaitTime = 5;
        if (SbConsoleState::IsPrimary(true) && folderSynchronizer) folderSynchronizer->PrimaryService();

        if (backgroundTicks + theBackgroundTickLimit < now) {
            backgroundTicks = now;
            if (SbConsoleState::IsSecondaryPath(true)) {
                if (consoleState == 6) {
                    if (sShowFileName.Length() == 0) {
                        if (SbConsoleState::sPrimaryConsoleID != 0 &&
                            SbConsoleState::sConsoleID != kAddrApplication)
                            SbPGlue::SendMsg(ShowFileMsg(kMsgShowFileName, 1, gConsoleID,
                                                         SbConsoleState::sPrimaryConsoleID));
                    } else {
                        SecondarySyncDoneCheck();
                    }
                }
                if (folderSynchronizer && !foldersDone) {
                    VFileInfo info;
                    int status = folderSynchronizer->GetSyncFileInfo(info);
                    status = folderSynchronizer->StateService();
                    if (status == SbFileSynchronizer::kFinished) {
                        foldersDone = true;
                    } else {
                        VStr255 folder;
                        VGetFolderHIName(info.folderCode, folder);
                        std::string text =
                            std::string(status == SbFileSynchronizer::kWaiting ? "Waiting to Synchronize "
                                                                               : "Synchronizing ") +
                            folder.cstr();
                        SetStatusText(VStr255(text.c_str()));
                    }
                }
                if (SbConsoleState::IsSecondary(true)) SecondarySyncService();
            } else if (SbConsoleState::IsPrimary(true) && requestQueue.empty() && l <= 99 &&
                       sendQueue.size() <= 99) {
                uint32_t count = l;
                do {
                    ServiceSync();
                    ++count;
                } while (count <= 19 && serving);
            }
            if (consoleState == 6) {
                if (ShowFileIsOpen()) SendAllStamps(2, 0xFFFF, true);
            } else if (consoleState == 5) {
                if (now - theStampTicks >= 10000) {
                    WriteShowFileStamps();
                    theStampTicks = now;
                }
            } else if (consoleState == 4) {
                SendAllStamps(2, 0xFFFF, true);
            }
            if (skippedErrors != 0) {
                VLog::LogFmt(2, "%s Similar Read/Write Error Messages Skipped. %u", TripleBullet(),
                             skippedErrors);
                skippedErrors = 0;
            }
            blobWritten = false;
        }

        ++idlePasses;
        if (sActionCode != 0) {
            ServiceAction();
        } else if (idlePasses >= 6) {
            WriteShowFileStamps();
            theStampTicks = now;
            CloseClassFilesCleanly();
            idlePasses = 0;
        }
    } catch (...) {
        VLog::Log(0, "SbShowFileMgr Run Idle Catch");
    }
    return static_cast<int>(theWaitTime);
}
