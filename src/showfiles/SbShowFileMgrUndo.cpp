// The undo ring: the last changes to the stored show data as steps of the
// forms stored before and after each change, undone and redone on request.
// A step is every change made within half a second of the one before it, so
// one operator action that touches many blobs undoes as one.

#include "showfiles/SbShowFileMgr.h"

#include "foundation/VDateTime.h"
#include "foundation/VEventUtil.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPGlue.h"
#include "showdata/SbShowData.h"
#include "showdata/VBlobFile.h"
#include "showdata/VCue.h"
#include "showdata/VCueList.h"
#include "showdata/VLabel.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The two forms of one change: the new one first, then the old one; either
// may be null.
struct UndoBlobSubEntry {
    TRef<VBlob*> newBlob;
    TRef<VBlob*> oldBlob;
};

struct UndoEntry {
    std::vector<UndoBlobSubEntry> changes;
    uint64_t time = 0; // of its last change; 0 while it holds nothing
    uint16_t consoleID = 0;

    void Clear() {
        changes.clear();
        time = 0;
        consoleID = 0;
    }
};

constexpr int kUndoEntries = 100;
constexpr uint64_t kGroupMs = 500;
constexpr uint64_t kSettleMs = 200;
constexpr int kMaxDelayedUndos = 5;
constexpr uint32_t kMaxUndoBlob = 10000000;
constexpr uint16_t kSettingsClass = 199;
constexpr uint16_t kCueListClass = 123;

UndoEntry sUndoBuffer[kUndoEntries];
int sUndoBufferStart = 0;
int sUndoBufferEnd = 0;
int sUndoBufferCurrUndo = 0;

int NextEntry(int i) {
    return (i + 1) % kUndoEntries;
}

int PreviousEntry(int i) {
    return (i + kUndoEntries - 1) % kUndoEntries;
}

uint64_t Now() {
    return SbPGlue::GetMilliS();
}

bool Sane(const TRef<VBlob*>& blob) {
    return blob && VBlob::Sanity(blob, blob->GetClassID(), blob->GetSubClassID(), blob->GetIndex(),
                                 kMaxUndoBlob) == 0;
}

bool HasPayload(const TRef<VBlob*>& blob) {
    return blob && blob->GetLength() > kBlobHeaderSize;
}

bool IsCueClass(uint16_t classID) {
    return classID == 198 || classID == 163 || classID == 179;
}

TRef<VBlob*> EmptyOf(const TRef<VBlob*>& like) {
    return TRef<VBlob*>(
        new VBlob(like->GetClassID(), like->GetSubClassID(), like->GetIndex(), like->GetVersion(), 0));
}

// A copy of a recorded form to store again; label blobs carry a fresh stamp
// so that the label store takes them as the newer ones.
TRef<VBlob*> StoredCopy(const TRef<VBlob*>& form) {
    TRef<VBlob*> copy = form->Clone();
    if (copy && copy->GetSubClassID() == kLabelSubClass) copy->SetTimeStamp();
    return copy;
}

// " (n changes total)" for a step of several changes.
std::string ChangesSuffix(size_t count) {
    if (count < 2) return std::string();
    char text[48];
    std::snprintf(text, sizeof text, " (%zu changes total)", count);
    return text;
}

int SecondsSince(const TRef<VBlob*>& blob) {
    if (!blob || !blob->GetHeader()) return 0;
    return static_cast<int>(VGetDateTime() - blob->GetHeader()->stampSeconds);
}

} // namespace

void SbShowFileMgr::InitUndoBuffer() {
    for (int i = sUndoBufferStart; i != sUndoBufferEnd; i = NextEntry(i)) sUndoBuffer[i].Clear();
    sUndoBuffer[sUndoBufferEnd].Clear();
    sUndoBufferStart = sUndoBufferCurrUndo = sUndoBufferEnd;
    sUndoInProgress = false;
    sUndoDelayedUndos = 0;
}

uint32_t SbShowFileMgr::UndoSteps() {
    return static_cast<uint32_t>((sUndoBufferCurrUndo - sUndoBufferStart + kUndoEntries) % kUndoEntries);
}

uint32_t SbShowFileMgr::RedoSteps() {
    return static_cast<uint32_t>((sUndoBufferEnd - sUndoBufferCurrUndo + kUndoEntries) % kUndoEntries);
}

void SbShowFileMgr::UpdateUndoBuffer(TRef<VBlob*> blob) {
    SbShowFileMgr* self = sCurrentShowFile;
    if (self == nullptr || !SbConsoleState::IsPrimary(true) || sUndoInProgress) return;
    if (!blob || !blob->GetHeader()) {
        std::printf("NULL inBlobRef sanity failed in UpdateUndoBuffer\n");
        return;
    }
    const uint64_t started = Now();
    const uint16_t classID = blob->GetClassID();
    const uint16_t subClassID = blob->GetSubClassID();
    const uint32_t index = blob->GetIndex();
    if (classID == kSettingsClass && (index == 1 || index == 2 || index == 5)) return;
    const int r = GetBlobIndex(static_cast<int16_t>(classID), static_cast<int16_t>(subClassID));
    if (r < 0) return;
    VShowFileInfo& row = VShowFile::sFiles[r];
    // Without its class file nothing of the change can be stored either.
    if (!row.file) return;

    TRef<VBlob*> oldBlob;
    {
        auto* h = static_cast<BlobHeader*>(row.file->ReadBlob(static_cast<int>(index)));
        const int error = row.file->GetError();
        if (h) {
            if (!VShowFileRecordIsSound(h, classID, subClassID, index)) {
                std::free(h);
                self->LogReadWriteError(kInvalidRead, static_cast<uint32_t>(r), index);
                return;
            }
            oldBlob = new VBlob(h, 0, false);
        } else if (error != 0 && error != VBlobFile::kIndexErr) {
            self->LogReadWriteError(kReadError, static_cast<uint32_t>(r), index);
            return;
        }
    }
    if (oldBlob && !Sane(oldBlob)) {
        std::printf("theOldBlob sanity failed in UpdateUndoBuffer\n");
        return;
    }
    TRef<VBlob*> newBlob = HasPayload(blob) ? blob->Clone(index) : EmptyOf(blob);
    if (!Sane(newBlob)) {
        std::printf("theUndoableBlob sanity failed in UpdateUndoBuffer\n");
        return;
    }

    if (sUndoBufferCurrUndo != sUndoBufferEnd) {
        // A new change after undoing: the undone steps cannot be redone any more.
        sUndoBufferEnd = sUndoBufferCurrUndo;
        sUndoBuffer[sUndoBufferEnd].Clear();
    }
    const uint64_t now = Now();
    int target = sUndoBufferEnd;
    bool joins = false;
    if (sUndoBuffer[sUndoBufferEnd].changes.empty() && sUndoBufferStart != sUndoBufferEnd) {
        const UndoEntry& previous = sUndoBuffer[PreviousEntry(sUndoBufferEnd)];
        joins = SbConsoleState::IsBusy() || now - previous.time <= kGroupMs;
        if (joins) target = PreviousEntry(sUndoBufferEnd);
    }
    UndoEntry& entry = sUndoBuffer[target];
    entry.changes.push_back(UndoBlobSubEntry{newBlob, oldBlob});
    entry.time = now;
    const uint16_t console = blob->GetHeader()->consoleID;
    entry.consoleID = console != 0 ? console : gConsoleID;
    if (!joins) {
        sUndoBufferEnd = sUndoBufferCurrUndo = NextEntry(sUndoBufferEnd);
        sUndoBuffer[sUndoBufferEnd].Clear();
        if (sUndoBufferEnd == sUndoBufferStart) sUndoBufferStart = NextEntry(sUndoBufferStart);
    }
    const uint64_t took = Now() - started;
    if (took > 100)
        VLog::LogFmt(128, "Updating Undo operation took %llu milliseconds, max time %llu",
                     static_cast<unsigned long long>(took), 100ull);
}

void SbShowFileMgr::ServiceDelayedUndo() {
    if (sUndoDelayedUndos <= 0 || sUndoBufferStart == sUndoBufferEnd || SbConsoleState::IsBusy()) return;
    if (Now() - sUndoBuffer[PreviousEntry(sUndoBufferEnd)].time <= kSettleMs) return;
    --sUndoDelayedUndos;
    HandleNotify(kDataClass, kUndo, 0);
}

void SbShowFileMgr::Undo() {
    if (SbConsoleState::IsSecondary(true)) {
        VLog::Log(4, "Forwarding undo request to the Primary console");
        SbPGlue::SendNotificationMsg(SbConsoleState::sPrimaryConsoleID, kModelQueueID, kDataClass, kUndo, 0);
        return;
    }
    if (!SbConsoleState::IsPrimary(true)) return;
    if (sUndoBufferCurrUndo == sUndoBufferStart) {
        VLog::Log(4, "No more undo entries");
        sUndoInProgress = false;
        return;
    }
    if (SbConsoleState::IsBusy() || Now() - sUndoBuffer[PreviousEntry(sUndoBufferEnd)].time <= kSettleMs) {
        if (sUndoDelayedUndos < kMaxDelayedUndos) ++sUndoDelayedUndos;
        VLog::LogFmt(4, "Operation in progress... delaying %d undo(s).", sUndoDelayedUndos);
        return;
    }
    sUndoInProgress = true;
    sUndoBufferCurrUndo = PreviousEntry(sUndoBufferCurrUndo);
    const UndoEntry& entry = sUndoBuffer[sUndoBufferCurrUndo];
    const std::string suffix = ChangesSuffix(entry.changes.size());
    bool first = true;
    for (size_t k = entry.changes.size(); k-- > 0;) {
        const UndoBlobSubEntry& change = entry.changes[k];
        if (!change.oldBlob && !change.newBlob) {
            VLog::Log(130, "Error: Undo buffer has empty entry");
            continue;
        }
        const TRef<VBlob*>& form = change.oldBlob ? change.oldBlob : change.newBlob;
        if (IsCueClass(form->GetClassID()) && form->GetSubClassID() == 0 && k > 0) {
            // A cue's data goes back only with the cue it belongs to.
            for (size_t j = k; j-- > 0;) {
                const TRef<VBlob*>& cue = entry.changes[j].oldBlob;
                if (HasPayload(cue) && cue->GetClassID() == kCueListClass && cue->GetSubClassID() == 0 &&
                    cue->GetIndex() == form->GetIndex()) {
                    SaveFileBlob(cue->Clone(), false);
                    break;
                }
            }
        }
        if (change.oldBlob) {
            if (first) {
                const std::string item = GetBlobItemString(change.oldBlob);
                if (!HasPayload(change.newBlob))
                    VLog::LogFmt(4, "Undoing %s deletion.", item.c_str());
                else
                    VLog::LogFmt(4, "Undoing %s change %s made %d seconds ago.", item.c_str(), suffix.c_str(),
                                 SecondsSince(change.newBlob));
            }
            if (!Sane(change.oldBlob)) std::printf("blob sanity failed in undo\n");
            SaveFileBlob(StoredCopy(change.oldBlob), false);
        } else {
            if (first)
                VLog::LogFmt(4, "Undoing (Deleting) %s change %s made %d seconds ago.",
                             GetBlobItemString(change.newBlob).c_str(), suffix.c_str(),
                             SecondsSince(change.newBlob));
            TRef<VBlob*> gone = EmptyOf(change.newBlob);
            if (!Sane(gone)) {
                std::printf("theBlobToDelete sanity failed in undo\n");
                sUndoInProgress = false;
                return;
            }
            SaveFileBlob(gone, false);
        }
        first = false;
    }
    HandleSaveBlob(true);
    ProcessAllPendingActions();
    sUndoInProgress = false;
}

void SbShowFileMgr::Redo() {
    if (SbConsoleState::IsSecondary(true)) {
        VLog::Log(4, "Forwarding redo request to the Primary console");
        SbPGlue::SendNotificationMsg(SbConsoleState::sPrimaryConsoleID, kModelQueueID, kDataClass, kRedo, 0);
        return;
    }
    if (!SbConsoleState::IsPrimary(true)) return;
    if (sUndoDelayedUndos > 0) {
        --sUndoDelayedUndos;
        return;
    }
    sUndoInProgress = true;
    auto finish = [this] {
        HandleSaveBlob(true);
        ShowDataIdle();
        sUndoInProgress = false;
    };
    if (sUndoBufferCurrUndo == sUndoBufferEnd) {
        VLog::Log(4, "No more redo entries");
        finish();
        return;
    }
    const UndoEntry& entry = sUndoBuffer[sUndoBufferCurrUndo];
    const std::string suffix = ChangesSuffix(entry.changes.size());
    bool first = true;
    for (const UndoBlobSubEntry& change : entry.changes) {
        if (change.newBlob) {
            if (first) {
                const std::string item = GetBlobItemString(change.newBlob);
                if (change.oldBlob)
                    VLog::LogFmt(4, "Redoing %s change %s made %d seconds ago.", item.c_str(), suffix.c_str(),
                                 SecondsSince(change.newBlob));
                else
                    VLog::LogFmt(4, "Redoing %s deletion.", item.c_str());
            }
            if (!Sane(change.newBlob)) std::printf("blob sanity failed in redo\n");
            SaveFileBlob(StoredCopy(change.newBlob), false);
        } else if (change.oldBlob) {
            if (first)
                VLog::LogFmt(4, "Redoing (Deleting) %s change %s made %d seconds ago.",
                             GetBlobItemString(change.oldBlob).c_str(), suffix.c_str(),
                             SecondsSince(change.oldBlob));
            TRef<VBlob*> gone = EmptyOf(change.oldBlob);
            if (!Sane(gone)) {
                std::printf("theBlobToDelete sanity failed in redo\n");
                finish();
                return;
            }
            SaveFileBlob(gone, false);
        } else {
            VLog::Log(130, "Error: Redo buffer has empty entry");
        }
        first = false;
    }
    sUndoBufferCurrUndo = NextEntry(sUndoBufferCurrUndo);
    finish();
}

std::string SbShowFileMgr::GetBlobItemString(TRef<VBlob*> blob) {
    if (!blob || !blob->GetHeader() || blob->GetClassID() == 0 || blob->GetIndex() == 0) return std::string();
    const uint16_t classID = blob->GetClassID();
    const uint32_t index = blob->GetIndex();
    char text[128];
    if ((classID == 123 || classID == 163 || classID == 179 || classID == 198) && index <= 10000) {
        TRef<VCue*> cue;
        if (SbShowData::GetBlobQueue() != nullptr)
            if (VShowData* data = VShowData::Instance())
                if (TRef<VCueList*> list = data->GetCueList())
                    cue = list->GetCueByID(static_cast<uint16_t>(index));
        if (cue)
            return std::string("Cue ") + VCue::GetCueNumberText(cue->GetCueNumber(), false, false).cstr();
        std::snprintf(text, sizeof text, "Cue With Internal Index # %u", index);
        return text;
    }
    if (classID == 134) {
        std::snprintf(text, sizeof text, "Effect Set Channel %u", index);
        return text;
    }
    std::snprintf(text, sizeof text, "%s %u", VEventUtil::Instance()->ClassToString(classID), index);
    return text;
}
