// Naming, making, opening and repairing the open show's folder.

#include "showfiles/SbShowFileMgr.h"

#include "foundation/CPreferences.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPGlue.h"
#include "showdata/VBlobFile.h"
#include "showdata/VFindFolder.h"
#include "showfiles/ShowFileMsg.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

constexpr const char* kShowFileTemplateName = "VShowFileTemplate";

std::string ChildPath(const VFSSpec& folder, const VStr255& name) {
    std::string path = folder.itemPath();
    if (path != "/") path += '/';
    return path + VFSNameToPath(name.PStr() + 1, name.Length());
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool NumberSuffix(const VStr255& name, unsigned char& blank, uint32_t& number) {
    const unsigned char* p = name.PStr();
    unsigned char length = p[0];
    for (unsigned char i = length; i >= 1; --i) {
        if (p[i] != ' ') continue;
        if (i == length || length - i > 9) return false;
        uint32_t n = 0;
        for (unsigned char j = i + 1; j <= length; ++j) {
            if (p[j] < '0' || p[j] > '9') return false;
            n = n * 10 + (p[j] - '0');
        }
        blank = i;
        number = n;
        return true;
    }
    return false;
}

void SavePreferenceShowName(const VStr255& name) {
    if (gPrefs == nullptr) return;
    try {
        gPrefs->SetShowName(name);
        gPrefs->SavePreferences();
    } catch (...) {
        VLog::Log(2, "The show name could not be saved in the preference record");
    }
}

void SendCommand(uint8_t subID) {
    SbPGlue::SendMsg(new VMsgSimple(kMsgConsoleCommand, subID, kAddrConsoleSystem));
}

} // namespace

void SbShowFileMgr::FindFreeName(const VFSSpec& showFilesFolder, VStr255& name) {
    if (showFilesFolder.IsEmpty() || !IsFolder(showFilesFolder.folderPath())) return;
    unsigned char blank = 0;
    uint32_t number = 0;
    bool hasSuffix = NumberSuffix(name, blank, number);
    uint64_t k = hasSuffix ? uint64_t(number) + 1 : 0;
    for (;;) {
        VStr255 candidate = name;
        if (k != 0) {
            if (hasSuffix)
                candidate.Remove(blank, static_cast<unsigned char>(candidate.Length() - blank + 1));
            // The suffix is as wide as its number: a fixed width for every
            // number from 100 on would let suffixes of 1000 and more push
            // the name past 31 characters.
            char digits[24];
            int w = std::snprintf(digits, sizeof digits, " %llu", static_cast<unsigned long long>(k));
            if (candidate.Length() + w >= 31) candidate.Remove(static_cast<unsigned char>(31 - w + 1), 255);
            candidate.Append(digits, static_cast<unsigned char>(w));
        }
        if (!VFSpExists(VFSSpec(ChildPath(showFilesFolder, candidate)))) {
            name = candidate;
            return;
        }
        ++k;
    }
}

OSErr SbShowFileMgr::SetShowFileFSSpec(bool allowNewName) {
    VFSSpec root = ShowFilesFolder();
    if (root.IsEmpty()) {
        gOpenShowFolderURL = VFSSpec();
        return kDirNotFoundErr;
    }
    if (!VFSpExists(root)) VFSpDirCreate(root);
    if (!IsFolder(root.itemPath())) {
        VLog::LogFmt(2, "The show-files folder %s is missing and could not be made", root.itemPath().c_str());
        return kDirNotFoundErr;
    }
    if (sShowFileName.Length() == 0) {
        VStr255 name("Untitled");
        FindFreeName(root, name);
        sShowFileName = name;
    }
    gOpenShowFolderURL = VFSSpec(ChildPath(root, sShowFileName));
    if (VFSpExists(gOpenShowFolderURL)) {
        if (IsFolder(gOpenShowFolderURL.itemPath())) return kNoErr;
        VLog::LogFmt(2, "The show %s is not a folder", gOpenShowFolderURL.itemPath().c_str());
        return kDirNotFoundErr;
    }
    if (allowNewName && consoleState != 6) {
        VStr255 name("Untitled");
        FindFreeName(root, name);
        sShowFileName = name;
        gOpenShowFolderURL = VFSSpec(ChildPath(root, sShowFileName));
    }
    if (consoleState == 6) return VFSpDirCreate(gOpenShowFolderURL);
    SavePreferenceShowName(sShowFileName);
    if (!CopyTemplateShowFile(sShowFileName) || !VFSpExists(gOpenShowFolderURL)) {
        OSErr err = VFSpDirCreate(gOpenShowFolderURL);
        if (err != kNoErr && err != kDupFileErr) return err;
    }
    return IsFolder(gOpenShowFolderURL.itemPath()) ? kNoErr : kDirNotFoundErr;
}

bool SbShowFileMgr::CopyTemplateShowFile(VStr255 name) {
    VFSSpec root = ShowFilesFolder();
    // A name that is already free keeps its number: the folder must be made
    // under exactly the name the show is then opened with.
    if (VFSpExists(VFSSpec(ChildPath(root, name)))) FindFreeName(root, name);
    VFSSpec templ;
    if (!gApplicationSupportURL.IsEmpty()) {
        std::string path = gApplicationSupportURL.folderPath();
        if (!path.empty()) templ = VFSSpec(path + "/" + kShowFileTemplateName);
    }
    bool haveTemplate = !templ.IsEmpty() && VFSpExists(templ);
    char text[128];
    std::snprintf(text, sizeof text, "CopyTemplateShowFile: err: %d", haveTemplate ? 0 : -43);
    if (root.IsEmpty() || !IsFolder(root.itemPath())) {
        VLog::Log(8, text);
        return false;
    }
    if (haveTemplate) {
        // The template may come from anywhere: it is read as any archive,
        // and a folder it could not fill is removed again.
        if (VShowFile::LoadSavedShowFile(templ, name, root, nullptr) == 0) return true;
        VLog::Log(8, "Could not use show file template, creating blank show file instead");
    }
    // Without a template (the usual case) a new show simply starts blank.
    VFSSpec folder(ChildPath(root, name));
    OSErr err = VFSpDirCreate(folder);
    if (err != kNoErr || !IsFolder(folder.itemPath())) {
        VLog::Log(8, text);
        return false;
    }
    return true;
}

void SbShowFileMgr::DoOpenShowFile(bool) {
    if (sShowFileName == sActionFileName && showOpen) return;
    VStr255 kept = sShowFileName;
    DeleteFileObjects();
    if (sLastActionCode == kActionNew && !CopyTemplateShowFile(sShowFileName)) {
        sShowFileIsOpening = false;
        PublishItem(kItemIsOpening, 0);
        return;
    }
    sShowFileName = sActionFileName;
    PublishShowFileName();
    if (sShowFileName.Length() == 0) {
        VStr255 name("Untitled");
        FindFreeName(ShowFilesFolder(), name);
        sShowFileName = name;
    }
    OSErr err = SetShowFileFSSpec(sLastActionCode != kActionNew);
    if (err == kNoErr) {
        VShowFile::UpdateLoadedShowFile(gOpenShowFolderURL);
        if (consoleState != 6) SavePreferenceShowName(sShowFileName);
        InitFiles(false);
    }
    if (err != kNoErr) {
        VLog::LogFmt(2, "The show %s could not be opened (error %d)", sShowFileName.cstr(), err);
        sShowFileName = kept;
        SendCommand(7);
        sLastActionCode = 0;
        // An opening that failed is not one in progress either.
        sShowFileIsOpening = false;
        SendNotifyState();
        return;
    }
    showOpen = true;
    showVersion = static_cast<uint32_t>(GetShowFileVersion());
    ReadShowFileStamps();
    switch (consoleState) {
    case 13:
    case 18:
    case 19:
        sLastActionCode = 0;
        sShowFileIsOpening = false;
        break;
    case 6:
        if (SbConsoleState::sPrimaryConsoleID != 0) {
            TRef<VMsg*> check =
                ShowFileMsg(kReqShowFileStampCheck, 0, gConsoleID, SbConsoleState::sPrimaryConsoleID);
            SbPGlue::SendMsg(check);
        }
        sLastActionCode = 0;
        break;
    default:
        SendCommand(2);
        if (sLastActionCode == kActionNew) NewShowFileStamps(0);
        if (SbConsoleState::IsPrimaryPath(true)) SendAllStamps(2, 0xFFFF, false);
        sLastActionCode = 0;
        sShowFileIsOpening = false;
        break;
    }
    SendNotifyState();
}

void SbShowFileMgr::InitFiles(bool onlyFirst) {
    VFSSpec root = ShowFilesFolder();
    if (root.IsEmpty() || gOpenShowFolderURL.IsEmpty() || VShowFile::sFiles[0].IsEnd()) return;
    // A full opening loads every class anew; opening the first file for one
    // read changes nothing about what was loaded.
    if (!onlyFirst)
        for (int i = 0; !VShowFile::sFiles[i].IsEnd(); ++i)
            VShowFile::sFiles[i].loadState = VShowFileInfo::LoadState::kLoaded;
    for (int i = 0; !VShowFile::sFiles[i].IsEnd(); ++i) {
        VShowFileInfo& row = VShowFile::sFiles[i];
        if (row.file) continue;
        VFSSpec spec = VShowFile::ClassFileSpec(gOpenShowFolderURL, row);
        std::string text = std::string("Opening File: ") + row.displayName;
        std::unique_ptr<VBlobFile> file;
        try {
            file = std::make_unique<VBlobFile>(spec, row.maxCount, true);
            uint64_t faults =
                file->Sanity(static_cast<uint16_t>(row.classID), static_cast<uint16_t>(row.subClassID),
                             static_cast<uint32_t>(row.maxCount));
            // Of the sanity bits only those of the records count here; the
            // file's own state is judged below from its count and clean mark.
            uint64_t recordFaults = faults & 0xFFFFFFFF00000000ull;
            if (recordFaults != 0) {
                char hex[40];
                std::snprintf(hex, sizeof hex, " Sanity Errors: 0x%llx  ",
                              static_cast<unsigned long long>(recordFaults >> 32));
                text += hex;
            }
        } catch (...) {
            file.reset();
        }
        if (file) {
            if (onlyFirst)
                file->DisableAsyncIO();
            else
                file->EnableAsyncIO();
            bool countOK = file->GetBlobCount() == row.maxCount;
            // A table that cannot be read leaves every record unreadable.
            bool tableOK = countOK && file->ListedBlobCount() >= 0;
            if (countOK && tableOK && file->OpenOK()) {
                row.file = std::move(file);
                VShowFile::RemoveStaleRepairCopy(gOpenShowFolderURL, row);
                if (text.find("Sanity") != std::string::npos) VLog::Log(0, text.c_str());
            } else {
                if (!countOK) text += " The File Size Is Invalid. ";
                if (countOK && !tableOK) text += " The File's Table Cannot Be Read. ";
                if (!file->OpenOK()) text += " The File Was Not Closed Properly. ";
                bool failed = RecoverShowFile(std::move(file), i);
                text += failed ? " Recovery Failed." : " Recovered OK.";
                VLog::Log(2, text.c_str());
            }
        } else {
            text += " It did NOT open or get Created.";
            VLog::Log(2, text.c_str());
        }
        if (!row.file && !onlyFirst) row.loadState = VShowFileInfo::LoadState::kFailed;
        if (onlyFirst) break;
    }
}

bool SbShowFileMgr::RecoverShowFile(std::unique_ptr<VBlobFile> damaged, int row) {
    if (row < 0 || row >= VShowFile::kTableRows) return true;
    VShowFileInfo& info = VShowFile::sFiles[row];
    int copied = 0;
    std::unique_ptr<VBlobFile> repaired =
        VShowFile::RepairClassFile(gOpenShowFolderURL, info, std::move(damaged), &copied);
    if (copied > 0) lastWriteTicks = SbPGlue::GetMilliS();
    if (!repaired) return true;
    info.file = std::move(repaired);
    return false;
}

void SbShowFileMgr::DeleteFileObjects() {
    for (VShowFileInfo& row : VShowFile::sFiles) {
        if (row.IsEnd()) break;
        if (!row.file) continue;
        row.file->CloseFile();
        row.file.reset();
    }
}

int SbShowFileMgr::GetShowFileVersion() {
    return sCurrentShowFile != nullptr && sCurrentShowFile->showOpen ? 4 : 0;
}

void SbShowFileMgr::SetShowFileDirty() {
    SbShowFileMgr* self = sCurrentShowFile;
    if (self == nullptr || !self->showOpen || sShowFileDirty || sShowFileIsOpening) return;
    sShowFileDirty = true;
    self->PublishItem(kItemDirty, 1);
}
