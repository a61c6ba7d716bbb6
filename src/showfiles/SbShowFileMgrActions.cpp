// The heavy actions carried out from the idle step (copy, rename, backup) and
// the archive and unarchive requests. None of them may cost a show that is
// already on disk: a copy takes the place of an existing show only once it
// is whole, and an archive replaces an existing file only once it is saved.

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
#include "showfiles/SbDataMgr.h"
#include "showfiles/SbFileSynchronizer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void SendCommand(uint8_t subID) {
    SbPGlue::SendMsg(new VMsgSimple(kMsgConsoleCommand, subID, kAddrConsoleSystem));
}

fs::path ShowPath(const VFSSpec& root, const VStr255& name) {
    return fs::path(root.itemPath()) / VFSNameToPath(name.PStr() + 1, name.Length());
}

// A name that is one folder level.
bool IsBareName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A show name that names one folder inside the show-files folder once it is
// a path: names come in requests, and "..", "." or an embedded NUL would
// reach the data folder or the show-files folder itself.
bool IsBareShowName(const VStr255& name) {
    return IsBareName(VFSNameToPath(name.PStr() + 1, name.Length()));
}

// Copies the show folder to its destination: into a hidden folder beside it
// first, and only once that copy is whole does it take the destination's
// place; a show already there is removed last.
std::error_code CopyShowFolder(const fs::path& source, const fs::path& dest) {
    std::error_code ec;
    std::string pattern = (dest.parent_path() / ".saving-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return std::error_code(errno, std::generic_category());
    const fs::path scratch = pattern;
    const fs::path copy = scratch / "copy";
    const fs::path old = scratch / "old";
    fs::copy(source, copy, fs::copy_options::recursive, ec);
    if (!ec) {
        const bool replacing = fs::exists(fs::symlink_status(dest));
        if (replacing) fs::rename(dest, old, ec);
        if (!ec) {
            fs::rename(copy, dest, ec);
            // The show that was there comes back when the copy cannot take its place.
            if (ec && replacing) {
                std::error_code back;
                fs::rename(old, dest, back);
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return ec;
}

void AlertArchiveError(int error, bool async) {
    char text[128];
    std::snprintf(text, sizeof text, "An Error Occured Archiving The Show File. Error: %d", error);
    if (async) {
        VLog::Log(2, text);
        VAlert::VAlertAsync(0, VStr255(text), VStr255(), false, 0, 0, 0, 0, 0);
    } else {
        VLog::Log(0, text);
        VAlert::VAlertWarning(text, 3, true);
    }
}

// The backup's progress: it follows the writer in steps of a twenty-fifth.
class SFProgress : public VShowFileProgress {
public:
    void UpdateTotal(uint32_t t) override { total = t; }
    void UpdateValue(uint32_t v) override {
        value = v;
        if (total != 0 && value >= reported + total / 25) reported = value;
    }

    uint32_t total = 0;
    uint32_t value = 0;
    uint32_t reported = 0;
};

// The archive request's progress, which nobody shows.
class FPProgress : public VShowFileProgress {
public:
    void UpdateTotal(uint32_t) override {}
    void UpdateValue(uint32_t) override {}
};

} // namespace

bool SbShowFileMgr::DoSaveAsShowFile(bool secondaryBackup) {
    if (sActionFileName.Length() == 0) return true;
    std::error_code ec;
    {
        VProgressTask task(SbProgress::Instance(), "Copying Show File", 0, 1, 0);
        // What is waiting to be written belongs in the copy.
        HandleSaveBlob(true);
        DeleteFileObjects();
        const VFSSpec root = ShowFilesFolder();
        const fs::path source = ShowPath(root, sShowFileName);
        const fs::path dest = ShowPath(root, sActionFileName);
        if (!IsBareShowName(sActionFileName)) {
            ec = std::make_error_code(std::errc::invalid_argument);
        } else if (root.IsEmpty() || sShowFileName.Length() == 0 || !fs::is_directory(source, ec)) {
            ec = std::make_error_code(std::errc::no_such_file_or_directory);
        } else if (fs::exists(dest, ec) && fs::equivalent(source, dest, ec)) {
            // Saved under its own name: the show is its own copy.
        } else {
            ec = CopyShowFolder(source, dest);
        }
        if (ec) {
            char text[254];
            std::snprintf(text, sizeof text, "Show File Save As Error: %li - %s",
                          static_cast<long>(ec.value()), ec.message().c_str());
            VLog::Log(2, text);
            VAlert::VAlertWarning(text, 2, true);
            if (secondaryBackup) return true;
        }
        InitFiles(false);
        if (!secondaryBackup) SendCommand(7);
    }
    if (ec) return true;
    SbPGlue::SendMsg(new VMsgLog(4, "...Show File Save Complete"));
    return false;
}

void SbShowFileMgr::DoRenameShowFile() {
    HandleSaveBlob(true);
    DeleteFileObjects();
    VFSSpec root = ShowFilesFolder();
    fs::path from = ShowPath(root, sShowFileName);
    fs::path to = ShowPath(root, sActionFileName);
    std::error_code ec;
    if (root.IsEmpty() || !IsBareShowName(sActionFileName))
        ec = std::make_error_code(std::errc::invalid_argument);
    else if (fs::exists(fs::symlink_status(to)))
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
    const bool isOpenShow = sActionFileName == sShowFileName;
    if (isOpenShow) {
        HandleSaveBlob(true);
        DeleteFileObjects();
    }
    const VFSSpec root = ShowFilesFolder();
    const fs::path show = ShowPath(root, sActionFileName);
    std::error_code ec;
    if (!IsBareShowName(sActionFileName)) {
        VLog::LogFmt(2, "Show File backup: \"%s\" is not a show name", sActionFileName.cstr());
    } else if (!root.IsEmpty() && fs::is_directory(show, ec)) {
        SFProgress progress;
        if (int r = VShowFile::SaveLoadedShowFile(VFSSpec(show.string()), sActionFSSpec, &progress); r != 0)
            AlertArchiveError(r, true);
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

OSErr SbShowFileMgr::PathToFSSpec(const std::string& path, VFSSpec& spec) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return kMemFullErr;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    spec.Set(p);
    struct stat st {};
    if (stat(spec.folderPath().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kFileNotFoundErr;
    return kNoErr;
}

int SbShowFileMgr::ArchiveShowfile(const std::string& name, const std::string& folderPath) {
    const VFSSpec root = ShowFilesFolder();
    int result;
    VFSSpec source, dest;
    if (!IsBareName(name) || root.IsEmpty()) {
        VLog::LogFmt(2, "The archive request names no show folder: \"%s\"", name.c_str());
        result = kBadNameErr;
    } else if (OSErr e = PathToFSSpec(root.itemPath() + "/" + name, source); e != kNoErr) {
        result = e;
    } else if (OSErr f = PathToFSSpec((folderPath == "/" ? std::string() : folderPath) + "/" + name, dest);
               f != kNoErr) {
        result = f;
    } else {
        // The open show's files are closed around the writing, so that the
        // archive reads them whole and nothing else writes them meanwhile.
        const bool isOpenShow = source == VFSSpec(ShowPath(root, sShowFileName).string());
        if (isOpenShow) {
            HandleSaveBlob(true);
            DeleteFileObjects();
        }
        FPProgress progress;
        result = VShowFile::SaveLoadedShowFile(source, dest, &progress);
        if (isOpenShow) InitFiles(false);
    }
    if (result != 0) AlertArchiveError(result, false);
    return 0;
}

int SbShowFileMgr::UnarchiveShowfile(const std::string& path) {
    const VFSSpec root = ShowFilesFolder();
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    VFSSpec archive, dest;
    int result = 0;
    bool made = false;
    if (root.IsEmpty() || !IsBareName(name)) {
        result = kBadNameErr;
    } else if (OSErr e = PathToFSSpec(path, archive); e != kNoErr) {
        result = e;
    } else if (OSErr f = PathToFSSpec(root.itemPath() + "/" + name, dest); f != kNoErr) {
        result = f;
    } else {
        VShowFile show(dest, false);
        result = show.Create();
        // Unpacking onto a show that exists would hand its folder to the
        // archive; it is refused and the show is left as it is.
        made = result == 0 || result == VShowFile::kClassFileExistsErr ||
               result == VShowFile::kClassFileCreateErr;
        if (result == 0) result = show.LoadSavedFile(archive);
    }
    if (result == 0) return 0;
    if (made) VFSpDelete(dest);
    char text[128];
    std::snprintf(text, sizeof text, "An Error Occured Unarchiving The Show File. Error: %d", result);
    VLog::Log(2, text);
    VAlert::VAlertWarning(text, 3, true);
    throw result;
}

void SbShowFileMgr::MoveChannelData(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
    // The mover's jobs name the destination first.
    auto job = std::make_unique<SbDataMgr::Job>();
    job->reserve(pairs.size());
    for (const auto& [source, destination] : pairs) job->emplace_back(destination, source);
    SbDataMgr::MoveChannelData(std::move(job));
}
