// The heavy actions carried out from the idle step (copy, rename, backup),
// and the entry points of the undo ring and the channel data mover, which
// this build does not contain: they refuse with a log line rather than
// pretend to have done their work.

#include "showfiles/SbShowFileMgr.h"

#include "foundation/CPreferences.h"
#include "foundation/VAlert.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "foundation/VMsgLog.h"
#include "foundation/VProgress.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbProgress.h"
#include "showdata/VFindFolder.h"
#include "showfiles/SbFileSynchronizer.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void SendCommand(uint8_t subID) {
    SbPGlue::SendMsg(new VMsgSimple(kMsgConsoleCommand, subID, kAddrConsoleSystem));
}

fs::path ShowPath(const VFSSpec& root, const VStr255& name) {
    return fs::path(root.itemPath()) / VFSNameToPath(name.PStr() + 1, name.Length());
}

// The archive writer is not part of this build.
constexpr int kArchiveUnavailable = 1504;

} // namespace

bool SbShowFileMgr::DoSaveAsShowFile(bool secondaryBackup) {
    if (sActionFileName.Length() == 0) return true;
    VProgressTask task(SbProgress::Instance(), "Copying Show File", 0, 1, 0);
    DeleteFileObjects();
    VFSSpec root = ShowFilesFolder();
    fs::path source = ShowPath(root, sShowFileName);
    fs::path dest = ShowPath(root, sActionFileName);
    std::error_code ec;
    if (root.IsEmpty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    } else if (source == dest) {
        // Removing the destination would remove the show itself.
    } else {
        fs::remove_all(dest, ec);
        ec.clear();
        fs::copy(source, dest, fs::copy_options::recursive, ec);
    }
    if (ec) {
        char text[254];
        std::snprintf(text, sizeof text, "Show File Save As Error: %li - %s", static_cast<long>(ec.value()),
                      ec.message().c_str());
        VLog::Log(2, text);
        if (!SbConsoleState::IsPorSorI(true)) VAlert::VAlertWarning(text, 2, true);
        if (secondaryBackup) return true;
    }
    InitFiles(false);
    if (!secondaryBackup) SendCommand(7);
    if (ec) return true;
    SbPGlue::SendMsg(new VMsgLog(4, "...Show File Save Complete"));
    return false;
}

void SbShowFileMgr::DoRenameShowFile() {
    DeleteFileObjects();
    VFSSpec root = ShowFilesFolder();
    fs::path from = ShowPath(root, sShowFileName);
    fs::path to = ShowPath(root, sActionFileName);
    std::error_code ec;
    if (root.IsEmpty() || sActionFileName.Length() == 0 || fs::exists(to, ec))
        ec = std::make_error_code(std::errc::file_exists);
    else
        fs::rename(from, to, ec);
    if (ec) {
        VLog::LogFmt(2, "Show File Rename Error: %s", ec.message().c_str());
        SendCommand(7);
        InitFiles(false);
        return;
    }
    sShowFileName = sActionFileName;
    SetShowFileFSSpec(false);
    if (gPrefs != nullptr) {
        try {
            gPrefs->SetShowName(sShowFileName);
            gPrefs->SavePreferences();
        } catch (...) {
        }
    }
    InitFiles(false);
    SendNotifyState();
}

void SbShowFileMgr::DoBackupShowFile() {
    if (sActionFileName.Length() == 0) sActionFileName = sShowFileName;
    bool isOpenShow = sActionFileName == sShowFileName;
    if (isOpenShow) DeleteFileObjects();
    VFSSpec root = ShowFilesFolder();
    std::error_code ec;
    if (!root.IsEmpty() && fs::is_directory(ShowPath(root, sActionFileName), ec)) {
        char text[128];
        std::snprintf(text, sizeof text, "An Error Occured Archiving The Show File. Error: %d",
                      kArchiveUnavailable);
        VLog::Log(2, text);
        VAlert::VAlertAsync(0, VStr255(text), VStr255(), false, 0, 0, 0, 0, 0);
    } else {
        VLog::LogFmt(2, "Show File backup: there is no show %s", sActionFileName.cstr());
    }
    if (isOpenShow) InitFiles(false);
    SendCommand(7);
}

void SbShowFileMgr::DoBackupSecondaryShowFile() {
    if (!DoSaveAsShowFile(true)) {
        sInSecondaryBackupPrompt = false;
        writesEnabled = true;
        if (folderSynchronizer) folderSynchronizer->blocked = false;
    }
    PublishItem(kItemBackupPrompt, sInSecondaryBackupPrompt);
}

// ---------------------------------------------------------------------------

void SbShowFileMgr::InitUndoBuffer() {
    sUndoInProgress = false;
    sUndoDelayedUndos = 0;
}

void SbShowFileMgr::UpdateUndoBuffer(TRef<VBlob*>) {}

void SbShowFileMgr::Undo() {
    VLog::Log(4, "Undo is not available: no undo steps are kept");
}

void SbShowFileMgr::Redo() {
    VLog::Log(4, "Redo is not available: no undo steps are kept");
}

void SbShowFileMgr::ServiceDelayedUndo() {
    sUndoDelayedUndos = 0;
}

void SbShowFileMgr::MoveChannelData(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
    VLog::LogFmt(2,
                 "A channel shuffle of %zu channels was refused: channel data cannot be moved in this build",
                 pairs.size());
}
