// The show archive: one file that carries a whole show folder, every blob
// compressed and every label, so that a show can be backed up, moved and
// handed out as a template. Archives come from anywhere, so the reader takes
// nothing on trust: every length is checked against the bytes it was given,
// every inflated record against its own header and list, and every file name
// it would write must be a bare name.

#include "showfiles/VShowFile.h"

#include "foundation/SbLogFile.h"
#include "foundation/VAlert.h"
#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VFileUtils.h"
#include "foundation/VLog.h"
#include "foundation/VMacLog.h"
#include "foundation/VOBufferStream.h"
#include "foundation/VPBFile.h"
#include "foundation/VSystemLog.h"
#include "foundation/VUtilities.h"
#include "runtime/SbPGlue.h"
#include "showdata/VFindFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kKeyName = 220;
constexpr uint16_t kKeyCrashReports = 182;
constexpr uint16_t kKeyConsoleLog = 183;
constexpr uint16_t kKeyIndex = 399;
constexpr uint16_t kKeyItem = 400;
constexpr uint16_t kKeyRecord = 402;
constexpr uint16_t kKeyModDate = 403;
constexpr uint16_t kKeyCreateDate = 404;
constexpr uint16_t kKeyBankLabels = 406;
constexpr uint16_t kKeyPageLabels = 407;
constexpr uint16_t kKeyLabel = 220;
constexpr uint16_t kKeyReportName = 1;
constexpr uint16_t kKeyReportBytes = 2;

constexpr uint16_t kCueListKey = 123;
constexpr uint16_t kBoardCueKey = 149;
constexpr uint16_t kTimecodeKey = 151;
constexpr uint16_t kCueListClasses[] = {123, 163, 198, 179};
constexpr uint16_t kBoardCueClasses[] = {149, 177};
constexpr uint16_t kTimecodeClasses[] = {151, 178};

// The lists of an archive, in the order they are written.
constexpr uint16_t kArchivedLists[] = {189, 199, 123, 105, 141, 149, 151, 127, 174, 172, 133, 134,
                                       135, 137, 125, 126, 104, 124, 197, 203, 194, 195, 148, 191};

// Largest record a list item may inflate to; blobs are never larger.
constexpr uint32_t kMaxRecordBytes = 10000000;
// Largest crash report or console log taken into an archive.
constexpr uint64_t kMaxPackedFileBytes = 64u << 20;

constexpr uint32_t kFileCreator = FourCharCode("SBRL");
constexpr uint32_t kArchiveType = FourCharCode("SH70");

const char kUnderscores[] = "______________________________________________________________________";
static_assert(sizeof kUnderscores == 71, "seventy underscores");

struct FreeRecord {
    void operator()(void* p) const { std::free(p); }
};
using RecordPtr = std::unique_ptr<BlobHeader, FreeRecord>;

uint64_t DateValue(uint64_t seconds1904, uint16_t fraction) {
    const uint64_t high = (seconds1904 >> 32) & 0xFFFF;
    const uint64_t low = seconds1904 & 0xFFFFFFFF;
    return high | low << 16 | uint64_t(fraction) << 48;
}

uint32_t LowSeconds(uint64_t date) {
    return static_cast<uint32_t>(date >> 16);
}

// The newest modification date among the folder and the items in it; 0 when
// none can be read.
uint64_t NewestModificationDate(const std::string& folder) {
    struct Newest {
        int64_t seconds = INT64_MIN;
        long nanoseconds = 0;
        void Take(const struct stat& st) {
            if (st.st_mtim.tv_sec > seconds ||
                (st.st_mtim.tv_sec == seconds && st.st_mtim.tv_nsec > nanoseconds)) {
                seconds = st.st_mtim.tv_sec;
                nanoseconds = st.st_mtim.tv_nsec;
            }
        }
    } newest;
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) newest.Take(st);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (stat(it->path().c_str(), &st) == 0) newest.Take(st);
    if (newest.seconds == INT64_MIN) return 0;
    const int64_t since1904 = newest.seconds + kSeconds1904To1970;
    if (since1904 < 0) return 0;
    const auto fraction = static_cast<uint16_t>((uint64_t(newest.nanoseconds) << 16) / 1000000000u);
    return DateValue(static_cast<uint64_t>(since1904), fraction);
}

// The save error of a file stream as the OS-style number the alert names.
int SaveErrorNumber(int result) {
    switch (result) {
    case EACCES:
    case EPERM:
        return -5000;
    case EROFS:
        return -44;
    case ETXTBSY:
        return -46;
    case ENOSPC:
    case EDQUOT:
        return -34;
    case EIO:
        return -36;
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL:
        return -37;
    default:
        return result;
    }
}

std::string SaveErrorText(int error) {
    switch (error) {
    case -61:
    case -5000:
        return "A PERMISSION ERROR OCCURED";
    case -46:
        return "THE FILE IS LOCKED";
    case -44:
        return "THE DISK IS WRITE PROTECTED";
    case -37:
        return "The file system of the destination Disk will not accept one or more characters is in the "
               "show "
               "file name.\t\t\t  Not all characters legal for Mac files are legal for DOS formatted disks ( "
               "/ "
               "for example ).  Rename the show file and try again.";
    case -36:
        return "AN UNSPECIFIED I/O ERROR OCCURED";
    case -34:
        return "THE DISK IS FULL";
    default:
        return "UNKNOWN ERROR: " + std::to_string(error) + "  OCCURED";
    }
}


// A name from an archive that may become a file: one level, nothing that
// leaves the folder.
bool IsBareFileName(const VStr255& name) {
    const unsigned char* p = name.PStr();
    if (p[0] == 0) return false;
    for (unsigned i = 1; i <= p[0]; ++i)
        if (p[i] == 0 || p[i] == '/') return false;
    return !((p[0] == 1 && p[1] == '.') || (p[0] == 2 && p[1] == '.' && p[2] == '.'));
}

std::string PrintableName(const VStr255& name) {
    std::string shown;
    for (unsigned i = 1; i <= name.Length(); ++i) {
        unsigned char c = name.PStr()[i];
        shown += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return shown;
}

// Reads a regular file whole, up to the limit; false for anything else.
bool ReadSmallFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= limit;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out.size()) {
            ssize_t n = pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        ok = got == out.size();
    }
    close(fd);
    return ok;
}

// Writes a file of unpacked bytes with its type and creator.
void WriteUnpackedFile(const std::string& path, const void* bytes, uint32_t length, uint32_t creator,
                       uint32_t type) {
    try {
        VFSSpec spec(path);
        VPBFile file(spec);
        file.Create(creator, type);
        file.Open(VPBFile::kReadWritePermission);
        if (!file.IsWriteable()) return;
        if (length) file.Write(bytes, static_cast<int>(length), 0);
        file.SetEOF(length, VPBFile::kFromStart);
        file.Close();
    } catch (...) {
        VLog::LogFmt(2, "An unpacked file could not be written: %s", path.c_str());
    }
}

// The fields of the label blobs that are compared, as C strings of at most
// `limit` characters inside their `size` bytes.
bool SameField(const TRef<VBlob*>& a, const TRef<VBlob*>& b, uint32_t offset, uint32_t size, uint32_t limit,
               VStr255& textA, VStr255& textB) {
    textA = VLabel::ReadField(a, offset, size);
    textB = VLabel::ReadField(b, offset, size);
    const size_t na = std::min<size_t>(textA.Length(), limit);
    const size_t nb = std::min<size_t>(textB.Length(), limit);
    return na == nb && std::memcmp(textA.PStr() + 1, textB.PStr() + 1, na) == 0;
}

void LogLabels(const VStr255& a, const VStr255& b) {
    VLog::Log(0, "     ", a.cstr());
    VLog::Log(0, "     ", b.cstr());
}

// Writes the archive beside its place and lets it take that place only once
// it is whole and on the disk, so a failed save never costs the archive that
// was there. 0, or the errno of the step that failed.
int SaveArchiveFile(const VFSSpec& archive, const uint8_t* bytes, size_t count) {
    if (archive.IsEmpty() || archive.itemPath().empty()) return ENOENT;
    const std::string& target = archive.itemPath();
    std::string folder = archive.folderPath();
    const std::string partial =
        (folder == "/" ? folder : folder + "/") + "." + fs::path(target).filename().string() + ".saving";
    int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int error = 0;
    size_t written = 0;
    while (written < count) {
        ssize_t n = write(fd, bytes + written, count - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0) {
        try {
            VFileInfo info{};
            info.type = kArchiveType;
            info.creator = kFileCreator;
            VPBFile::SetVFileInfo(VFSSpec(partial), info, false);
        } catch (OSErr e) {
            error = e > 0 ? e : EIO;
        }
    }
    if (error == 0 && rename(partial.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(partial.c_str());
        return error;
    }
    int dir = open(folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}

} // namespace

void SWAP_VShowFileHeader(VShowFileHeader* h) {
    if (!h) return;
    h->magic = __builtin_bswap32(h->magic);
    h->fileKind = __builtin_bswap32(h->fileKind);
    h->archiveType = __builtin_bswap32(h->archiveType);
    h->formatVersion = __builtin_bswap32(h->formatVersion);
    h->date = __builtin_bswap64(h->date);
    h->dataVersion = __builtin_bswap32(h->dataVersion);
    h->reserved1 = __builtin_bswap32(h->reserved1);
    h->reserved2 = __builtin_bswap32(h->reserved2);
    h->descMagic = __builtin_bswap32(h->descMagic);
}

// ---------------------------------------------------------------------------
// Writing

int VShowFile::SaveLoadedShowFile(const VFSSpec& folder, const VFSSpec& archive,
                                  VShowFileProgress* progress) {
    int result;
    try {
        VShowFile show(folder, false);
        show.Open(false);
        show.CreateSavedFile(archive, progress);
        const VStr255 name = folder.name();
        VLog::Log(0, kUnderscores);
        VLog::Log(0, "       Verifying Archive of Show File: ", name.cstr());
        // An archive that was not written cannot be verified: whatever lies
        // under its name is not this show's archive.
        result = show.ArchiveSaveFailed() ? kArchiveVerifyErr : show.Verify(archive);
        VLog::Log(result != 0 ? 2 : 0, kUnderscores);
        VLog::LogFmt(0, "       Verification of the Archive of Show File: %s%s", name.cstr(),
                     result != 0 ? "---------- FAILED" : " Succeeded");
    } catch (...) {
        return kUpdateErr;
    }
    return result;
}

void VShowFile::AdvanceProgress(uint32_t step) {
    mProgressValue += step;
    if (mProgress) mProgress->UpdateValue(mProgressValue);
}

int VShowFile::CreateSavedFile(const VFSSpec& archive, VShowFileProgress* progress) {
    mProgress = progress;
    mProgressValue = 0;
    mProgressTotal = 0;
    struct ForgetProgress {
        VShowFile* show;
        ~ForgetProgress() { show->mProgress = nullptr; }
    } forget{this};

    VOBufferStream out(1048576, true);
    VShowFileHeader header{};
    header.magic = FourCharCode("SBRL");
    header.fileKind = FourCharCode("SHOF");
    header.archiveType = kArchiveType;
    header.formatVersion = kShowFileVersion;
    header.date = NewestModificationDate(mFolder.itemPath());
    header.dataVersion = kShowFileVersion;
    header.descMagic = FourCharCode("ZKDS");
    SWAP_VShowFileHeader(&header);
    out.Write(&header, sizeof header);

    if (progress) {
        mProgressValue = 0;
        for (size_t i = 0; i + 1 < mEntries.size(); ++i)
            if (mEntries[i].subClassID == 0) mProgressTotal += static_cast<uint32_t>(mEntries[i].maxCount);
        progress->UpdateTotal(mProgressTotal);
    }

    mArchiveSaveFailed = false;
    VCDescStream stream(&out, true);
    const VStr255 name = archive.name();
    stream.WritePString(kKeyName, name.PStr());
    LoadLoadedLabels();
    bool tooLarge = !StreamBlobFiles(stream, out);
    const uint8_t end[2] = {0, 0};
    if (!tooLarge) out.Write(end, 2);
    tooLarge = tooLarge || out.GetPosition() > MaxArchiveBytes();

    std::string text;
    if (tooLarge) {
        text = "THE SHOW IS TOO LARGE FOR ONE ARCHIVE: an archive holds at most " +
               std::to_string(MaxArchiveBytes() >> 20) + " MiB";
        VLog::LogFmt(2, "The archive %s was not written: the show does not fit into %llu bytes",
                     archive.itemPath().c_str(), static_cast<unsigned long long>(MaxArchiveBytes()));
    } else if (int saved = SaveArchiveFile(archive, out.GetBuffer(), out.GetPosition()); saved != 0) {
        text = SaveErrorText(SaveErrorNumber(saved));
    }
    if (!text.empty()) {
        mArchiveSaveFailed = true;
        VAlert::VAlertAsync(0, VStr255("THE SHOW FILE DID NOT SAVE"), VStr255(text.c_str()), false, 0, 0, 0,
                            0, 0);
    }
    return 0;
}

bool VShowFile::StreamBlobFiles(VCDescStream& stream, const VOBufferStream& out) {
    for (uint16_t key : kArchivedLists) {
        // A show that has outgrown what an archive may hold stops here, long
        // before its whole archive would sit in memory.
        if (out.GetPosition() > MaxArchiveBytes()) return false;
        switch (key) {
        case kCueListKey:
            StreamCueFile(stream);
            break;
        case kBoardCueKey:
            StreamBoardCueFile(stream);
            break;
        case kTimecodeKey:
            StreamMIDITimecodeFile(stream);
            break;
        default:
            StreamBlobFile(stream, key);
            break;
        }
    }
    StreamCrashLog(stream);
    StreamSabrelLog(stream);
    return out.GetPosition() <= MaxArchiveBytes();
}

void VShowFile::StreamBlobFile(VCDescStream& stream, uint16_t classID) {
    VShowFileInfo& entry = GetFileInfo(classID, 0);
    if (entry.IsEnd()) throw static_cast<int>(FourCharCode("Clas"));
    stream.OpenList(classID);
    VFSSpec spec;
    if (OSErr err = GetFileSpec(spec, classID, 0); err != kNoErr) throw err;
    FSRef ref;
    if (OSErr err = GetFileRef(ref, classID, 0); err != kNoErr) throw err;
    try {
        VFileInfo info;
        VPBFile::GetVFileInfo(ref.spec, info);
        stream.WriteUTCDateTime(kKeyModDate, UTCDateTime{0, info.modified, 0});
        stream.WriteUTCDateTime(kKeyCreateDate, UTCDateTime{0, info.created, 0});
    } catch (...) {
    }
    const auto count = static_cast<uint32_t>(std::max(entry.maxCount, 0));
    for (uint32_t i = 1; i <= count; ++i) {
        AdvanceProgress(1);
        RecordPtr record(ReadShowBlob(classID, 0, i, false));
        const VStr255 label = mLabels->GetLabel(classID, kLabelKindItem, i);
        if (!record && label.Length() == 0) continue;
        stream.OpenList(kKeyItem);
        stream.WriteUInt16(kKeyIndex, static_cast<uint16_t>(i));
        if (record) stream.WriteCompressedData(kKeyRecord, record.get(), record->length);
        if (label.Length() > 0) stream.WritePString(kKeyLabel, label.PStr());
        stream.CloseList();
    }
    stream.OpenList(kKeyPageLabels);
    for (uint32_t page = 1; page <= count / 20; ++page) {
        const VStr255 label = mLabels->GetLabel(classID, kLabelKindArchivePage, page);
        if (label.Length() > 0) stream.WritePString(static_cast<uint16_t>(page), label.PStr());
    }
    stream.CloseList();
    stream.OpenList(kKeyBankLabels);
    for (uint32_t bank = 1; bank <= count / 100; ++bank) {
        const VStr255 label = mLabels->GetLabel(classID, kLabelKindArchiveBank, bank);
        if (label.Length() > 0) stream.WritePString(static_cast<uint16_t>(bank), label.PStr());
    }
    stream.CloseList();
    stream.CloseList();
}

void VShowFile::StreamCombinedFile(VCDescStream& stream, uint16_t listKey, const uint16_t* classes,
                                   int classCount, uint32_t lastIndex, uint32_t step) {
    uint32_t newestModified = 0;
    uint32_t newestCreated = 0;
    for (int c = 0; c < classCount; ++c) {
        if (GetFileInfo(classes[c], 0).IsEnd()) throw static_cast<int>(FourCharCode("Clas"));
        VFSSpec spec;
        if (OSErr err = GetFileSpec(spec, classes[c], 0); err != kNoErr) throw err;
        FSRef ref;
        if (OSErr err = GetFileRef(ref, classes[c], 0); err != kNoErr) throw err;
        try {
            VFileInfo info;
            VPBFile::GetVFileInfo(ref.spec, info);
            newestModified = std::max(newestModified, info.modified);
            newestCreated = std::max(newestCreated, info.created);
        } catch (...) {
        }
    }
    stream.OpenList(listKey);
    stream.WriteUTCDateTime(kKeyModDate, UTCDateTime{0, newestModified, 0});
    stream.WriteUTCDateTime(kKeyCreateDate, UTCDateTime{0, newestCreated, 0});
    std::vector<RecordPtr> records(static_cast<size_t>(classCount));
    for (uint32_t index = 1; index <= lastIndex; ++index) {
        AdvanceProgress(step);
        bool any = false;
        for (int c = 0; c < classCount; ++c) {
            records[static_cast<size_t>(c)].reset(ReadShowBlob(classes[c], 0, index, false));
            any = any || records[static_cast<size_t>(c)];
        }
        if (!any) continue;
        stream.OpenList(kKeyItem);
        stream.WriteUInt16(kKeyIndex, static_cast<uint16_t>(index));
        for (RecordPtr& record : records)
            if (record) stream.WriteCompressedData(kKeyRecord, record.get(), record->length);
        stream.CloseList();
    }
    stream.CloseList();
}

void VShowFile::StreamCueFile(VCDescStream& stream) {
    StreamCombinedFile(stream, kCueListKey, kCueListClasses, 4, 11001, 4);
}

void VShowFile::StreamBoardCueFile(VCDescStream& stream) {
    StreamCombinedFile(stream, kBoardCueKey, kBoardCueClasses, 2, 1000, 2);
}

void VShowFile::StreamMIDITimecodeFile(VCDescStream& stream) {
    StreamCombinedFile(stream, kTimecodeKey, kTimecodeClasses, 2, 1000, 2);
}

void VShowFile::StreamCrashLog(VCDescStream& stream) {
    if (mCrashReportFolder.empty()) return;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(mCrashReportFolder, ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path());
    std::sort(files.begin(), files.end());
    stream.OpenList(kKeyCrashReports);
    for (const fs::path& file : files) {
        std::vector<uint8_t> bytes;
        if (!ReadSmallFile(file.string(), kMaxPackedFileBytes, bytes)) break;
        const VStr255 name = VFSPathToName(file.filename().string());
        stream.OpenList(0);
        stream.WritePString(kKeyReportName, name.PStr());
        stream.WriteCompressedData(kKeyReportBytes, bytes.data(), static_cast<uint32_t>(bytes.size()));
        stream.CloseList();
    }
    stream.CloseList(true);
}

void VShowFile::StreamSabrelLog(VCDescStream& stream) {
    if (!mIncludeConsoleLog) return;
    std::vector<uint8_t> bytes;
    const VFSSpec log = SbLogFile::LogFileSpec();
    if (log.IsEmpty() || !ReadSmallFile(log.itemPath(), kMaxPackedFileBytes, bytes) || bytes.empty()) {
        VLog::Log(2, "Error Saving Log file");
        return;
    }
    stream.WriteCompressedData(kKeyConsoleLog, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool VShowFile::AppendPostFixToSavedName(unsigned char (&name)[64]) {
    static const char kSuffix[] = ".sbrl";
    const size_t length = std::min<size_t>(name[0], 63);
    std::string text(reinterpret_cast<const char*>(name + 1), length);
    if (text.size() >= 5 && text.compare(text.size() - 5, 5, kSuffix) == 0) return false;
    text += kSuffix;
    bool shortened = false;
    if (text.size() >= 32) {
        text = text.substr(0, 13) + "_" + text.substr(text.size() - 17);
        shortened = true;
    }
    name[0] = static_cast<unsigned char>(text.size());
    std::memcpy(name + 1, text.data(), text.size());
    return shortened;
}

// ---------------------------------------------------------------------------
// Reading

int VShowFile::LoadSavedShowFile(const VFSSpec& archive, VStr255 name, const VFSSpec& folder,
                                 VShowFileProgress*) {
    VFSSpec show;
    try {
        FindFreeName(folder, name);
        OSErr r = VFileUtils::BuildChildFSSpec(folder, show, name.PStr(), false);
        // Something already there is never taken for the unpacked show: that
        // would answer success with nothing unpacked.
        if (r == kNoErr) return kArchiveLoadErr;
        if (r != kFileNotFoundErr && r != kDirNotFoundErr) return r;
        if (show.IsEmpty()) return kArchiveLoadErr;
    } catch (...) {
        return kArchiveLoadErr;
    }
    int result = kArchiveLoadErr;
    bool made = false;
    try {
        VShowFile copy(show, false);
        int created = copy.Create();
        made = created == 0 || created == kClassFileExistsErr || created == kClassFileCreateErr;
        // A folder that could not be made whole must not pass for the show.
        if (created == 0) result = copy.LoadSavedFile(archive) == 0 ? 0 : kArchiveLoadErr;
    } catch (...) {
        result = kArchiveLoadErr;
    }
    // What a failed unpacking made is removed: the name was free before.
    if (result != 0 && made) VFSpDelete(show);
    return result;
}

int VShowFile::LoadSavedFile(const VFSSpec& archive) {
    std::vector<uint8_t> bytes;
    if (archive.IsEmpty() || !ReadSmallFile(archive.itemPath(), MaxArchiveBytes(), bytes) || bytes.empty()) {
        VLog::LogFmt(2, "The show archive %s cannot be read", archive.itemPath().c_str());
        return kArchiveUnreadableErr;
    }
    return LoadSavedFile(bytes.data(), bytes.size());
}

int VShowFile::LoadSavedFile(const uint8_t* bytes, size_t size) {
    if (!bytes || size < kArchiveHeaderLength || size > MaxArchiveBytes()) return kArchiveUnreadableErr;
    std::memcpy(&mArchiveHeader, bytes, sizeof mArchiveHeader);
    SWAP_VShowFileHeader(&mArchiveHeader);
    if (mArchiveHeader.magic != FourCharCode("SBRL") || mArchiveHeader.fileKind != FourCharCode("SHOF"))
        return kArchiveUnreadableErr;
    if (mArchiveHeader.dataVersion == 0) mArchiveHeader.dataVersion = kOldDataVersion;
    if (mArchiveHeader.formatVersion < kMinFormatVersion) return kArchiveTooOldErr;
    if (mArchiveHeader.dataVersion > kShowFileVersion) return kArchiveTooNewErr;

    mUnpackedFiles = 0;
    mUnpackedBytes = 0;
    mUnpackedDropped = 0;
    const uint8_t* stream = bytes + kArchiveHeaderLength;
    const auto length = static_cast<uint32_t>(size - kArchiveHeaderLength);
    if (VCDesc::SanityCheck(stream, length, 0xFFFF, false) > kDescFatalErrors) return kArchiveDamagedErr;

    for (VCDesc d = VCDesc::CreateVCDesc(stream, length); !d.IsTerminator(); d = d.NextDesc()) {
        const uint16_t key = d.GetKey();
        if (key == kKeyCrashReports) {
            LoadCrashLog(d);
        } else if (key == kKeyConsoleLog) {
            LoadArchivedSabrelLog(d);
        } else if (key == 184 || key == 186 || key == kKeyName) {
            continue;
        } else if (key >= 101 && key <= 350) {
            LoadBlobClass(d);
        } else {
            VSystemLog("!!!invalid class key %d", key);
        }
    }

    mLabels->SaveLabels([this](const TRef<VBlob*>& blob) { SaveShowBlob(blob->GetHeader()); }, false);

    auto* record = static_cast<BlobHeader*>(std::calloc(1, kVersionRecordLength));
    if (record) {
        RecordPtr owned(record);
        record->classID = kVersionClass;
        record->version = 1;
        record->index = kVersionIndex;
        record->length = kVersionRecordLength;
        const uint32_t version = mArchiveHeader.formatVersion;
        std::memcpy(reinterpret_cast<uint8_t*>(record) + kBlobHeaderSize, &version, 4);
        std::memcpy(reinterpret_cast<uint8_t*>(record) + kBlobHeaderSize + 4, &mArchiveHeader,
                    sizeof mArchiveHeader);
        VBlob::SetTimeStamp(record);
        SaveShowBlob(record);
    }
    return 0;
}

void VShowFile::LoadBlobClass(const VCDesc& list) {
    const uint16_t listKey = list.GetKey();
    FSCatalogInfo dates;
    uint32_t which = 0;
    if (list.IsList()) {
        for (VCDesc d = list.FirstItem(); !d.IsTerminator(); d = d.NextDesc()) {
            switch (d.GetKey()) {
            case kKeyItem:
                if (d.KeyIndex(kKeyIndex) != 0) LoadDataItem(d, listKey, d.KeyItem(kKeyIndex).ToUInt16());
                break;
            case kKeyModDate:
                if (uint32_t low = LowSeconds(d.ToUTCDateTime()); low != 0) {
                    dates.contentModDate = low;
                    which |= kFSCatInfoContentMod;
                }
                break;
            case kKeyCreateDate:
                if (uint32_t low = LowSeconds(d.ToUTCDateTime()); low != 0) {
                    dates.createDate = low;
                    which |= kFSCatInfoCreateDate;
                }
                break;
            case kKeyBankLabels:
                if (mArchiveHeader.dataVersion > 0x05010002) LoadBankLabels(d, listKey);
                break;
            case kKeyPageLabels:
                if (mArchiveHeader.dataVersion > 0x05010002) LoadPageLabels(d, listKey);
                break;
            default:
                VSystemLog("unhandled LoadBlobClass key %d", d.GetKey());
                break;
            }
        }
    }
    CloseFiles();
    if (which == 0) return;
    if (listKey == kCueListKey) {
        for (uint16_t c : kCueListClasses) SetClassFileDates(c, &dates, which);
    } else {
        SetClassFileDates(listKey, &dates, which);
    }
}

void VShowFile::LoadDataItem(const VCDesc& item, uint16_t listKey, uint32_t index) {
    for (VCDesc d = item.FirstItem(); !d.IsTerminator(); d = d.NextDesc()) {
        switch (d.GetKey()) {
        case kKeyLabel:
            mLabelServer->SetLabel(d.ToVString(), listKey, kLabelKindItem, index);
            break;
        case kKeyRecord: {
            const uint32_t declared = d.GetUncompressedLength();
            if (declared < kBlobHeaderSize || declared > kMaxRecordBytes) {
                ++mLoadCounts.badRecords;
                VLog::LogFmt(2, "An archived record of %u bytes in list %u was dropped", declared, listKey);
                break;
            }
            RecordPtr record(static_cast<BlobHeader*>(d.GetUncompressedData()));
            if (!record) {
                ++mLoadCounts.badRecords;
                VLog::LogFmt(2,
                             "An archived record in list %u did not inflate to its %u bytes and was dropped",
                             listKey, declared);
                break;
            }
            // Records of older consoles are big-endian throughout; their
            // length field must name the same size all the same.
            const bool swapped = record->version >= 256;
            const uint32_t stated = swapped ? __builtin_bswap32(record->length) : record->length;
            if (stated != declared) {
                ++mLoadCounts.badRecords;
                VLog::LogFmt(2, "An archived record in list %u states %u bytes but holds %u and was dropped",
                             listKey, stated, declared);
                break;
            }
            record.reset(LoadBlobFixup(record.release(), declared));
            if (!record) {
                ++mLoadCounts.badRecords;
                break;
            }
            // Every record goes under the class, subclass and index of its own
            // header, whichever list carried it.
            if (const int err = SaveShowBlob(record.get()); err == 0) {
                ++mLoadCounts.storedRecords;
            } else {
                ++mLoadCounts.unstoredRecords;
                VLog::LogFmt(2, "An archived record of class %u, subclass %u, index %u in list %u could not be "
                                "stored (error %d)",
                             record->classID, record->subClassID, record->index, listKey, err);
            }
            break;
        }
        case kKeyIndex:
            break;
        default:
            VSystemLog("unhandled LoadDataItem key %d", d.GetKey());
            break;
        }
    }
}

BlobHeader* VShowFile::LoadBlobFixup(BlobHeader* record, uint32_t size) {
    return VFileBlobUpdater::UpdateBlob(record, this, size);
}

void VShowFile::LoadBankLabels(const VCDesc& list, uint16_t classID) {
    if (!list.IsList()) return;
    for (VCDesc d = list.FirstItem(); !d.IsTerminator(); d = d.NextDesc()) {
        const VStr255 text = d.ToVString();
        if (text.Length() > 0) mLabelServer->SetLabel(text, classID, kLabelKindArchiveBank, d.GetKey());
    }
}

void VShowFile::LoadPageLabels(const VCDesc& list, uint16_t classID) {
    if (!list.IsList()) return;
    for (VCDesc d = list.FirstItem(); !d.IsTerminator(); d = d.NextDesc()) {
        const VStr255 text = d.ToVString();
        if (text.Length() > 0) mLabelServer->SetLabel(text, classID, kLabelKindArchivePage, d.GetKey());
    }
}

std::string VShowFile::UnpackedLogFolder() {
    VFSSpec temp;
    if (VFindFolder(FourCharCode("Temp"), false, temp, false) != kNoErr) return std::string();
    VFSSpec folder;
    if (VFindOrCreateFolder(temp.itemPath(), mFolder.name(), true, folder, false) != kNoErr)
        return std::string();
    return folder.itemPath();
}

bool VShowFile::TakeUnpackedShare(uint64_t size) {
    if (mUnpackedFiles >= kMaxUnpackedFiles || size > kMaxUnpackedBytes - mUnpackedBytes) {
        ++mLoadCounts.droppedFiles;
        if (mUnpackedDropped++ == 0)
            VLog::Log(2, "An archive holds more reports than are unpacked; the rest were dropped");
        return false;
    }
    ++mUnpackedFiles;
    mUnpackedBytes += size;
    ++mLoadCounts.unpackedFiles;
    return true;
}

void VShowFile::LoadCrashLog(const VCDesc& desc) {
    const std::string folder = UnpackedLogFolder();
    if (folder.empty()) return;
    if (!desc.IsList()) {
        const uint32_t declared = desc.GetUncompressedLength();
        if (declared == 0 || !TakeUnpackedShare(declared)) return;
        std::unique_ptr<void, FreeRecord> bytes(desc.GetUncompressedData());
        if (bytes)
            WriteUnpackedFile(folder + "/Crash Log", bytes.get(), declared, FourCharCode("ttxt"),
                              FourCharCode("TEXT"));
        return;
    }
    for (VCDesc item = desc.FirstItem(); !item.IsTerminator(); item = item.NextDesc()) {
        if (!item.IsList() || item.KeyIndex(kKeyReportName) == 0 || item.KeyIndex(kKeyReportBytes) == 0)
            continue;
        const VStr255 name = item.KeyItem(kKeyReportName).ToVString();
        if (!IsBareFileName(name)) {
            ++mLoadCounts.badNames;
            VLog::LogFmt(2, "An archived report named \"%s\" is not a file name and was dropped",
                         PrintableName(name).c_str());
            continue;
        }
        const VCDesc data = item.KeyItem(kKeyReportBytes);
        const uint32_t declared = data.GetUncompressedLength();
        if (!TakeUnpackedShare(declared)) continue;
        std::unique_ptr<void, FreeRecord> bytes(declared ? data.GetUncompressedData() : nullptr);
        if (declared && !bytes) continue;
        WriteUnpackedFile(folder + "/" + VFSNameToPath(name.PStr() + 1, name.Length()), bytes.get(), declared,
                          0, 0);
    }
}

void VShowFile::LoadArchivedSabrelLog(const VCDesc& desc) {
    const std::string folder = UnpackedLogFolder();
    if (folder.empty()) return;
    const uint32_t declared = desc.GetUncompressedLength();
    if (declared == 0 || !TakeUnpackedShare(declared)) return;
    std::unique_ptr<void, FreeRecord> bytes(desc.GetUncompressedData());
    if (!bytes) return;
    const VStr255 name = VGetResourceString(1002, 1);
    WriteUnpackedFile(folder + "/" + VFSNameToPath(name.PStr() + 1, name.Length()), bytes.get(), declared,
                      kFileCreator, FourCharCode("VLOG"));
}

// ---------------------------------------------------------------------------
// Verifying

int VShowFile::Verify(const VFSSpec& archive) {
    const std::string scratch = createTemporaryDirectory();
    if (scratch.empty()) {
        VLog::Log(0, "Show File Archive Verification Failed. Error: ", kArchiveLoadErr);
        return kArchiveVerifyErr;
    }
    struct RemoveScratch {
        std::string path;
        ~RemoveScratch() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } removeScratch{scratch};

    const VFSSpec folder(scratch);
    const VStr255 name(static_cast<int>(SbPGlue::GetMilliS() & 0x7FFFFFFF));
    if (int r = LoadSavedShowFile(archive, name, folder, nullptr); r != 0) {
        VLog::Log(0, "Show File Archive Verification Failed. Error: ", r);
        return kArchiveVerifyErr;
    }
    VFSSpec copySpec;
    if (OSErr r = VFileUtils::BuildChildFSSpec(folder, copySpec, name.PStr(), false); r != kNoErr) {
        VLog::Log(0, "Show File Archive Verification Failed. Error: ", r);
        return kArchiveVerifyErr;
    }
    VShowFile copy(copySpec, true);
    copy.Open(false);
    mLabels->SaveLabels([this](const TRef<VBlob*>& blob) { SaveShowBlob(blob->GetHeader()); }, false);

    int result = 0;
    for (size_t e = 0; e + 1 < mEntries.size(); ++e) {
        const VShowFileInfo& entry = mEntries[e];
        if (entry.subClassID == 1 || entry.maxCount <= 0) continue;
        const auto cls = static_cast<uint16_t>(entry.classID);
        const auto sub = static_cast<uint16_t>(entry.subClassID);
        for (uint32_t i = 1; i <= static_cast<uint32_t>(entry.maxCount); ++i) {
            if (cls == kVersionClass && sub == 0 && (i == 5 || i == 6)) continue;
            BlobHeader* theirs = copy.ReadShowBlob(cls, sub, i, false);
            BlobHeader* ours = ReadShowBlob(cls, sub, i, false);
            if (!theirs && !ours) continue;
            TRef<VBlob*> archived = theirs ? new VBlob(theirs, 0, false) : new VBlob(cls, sub, i, 0, 0);
            TRef<VBlob*> source = ours ? new VBlob(ours, 0, false) : new VBlob(cls, sub, i, 0, 0);
            if (archived == source) continue;
            auto emptyHeader = [](const TRef<VBlob*>& b) {
                return b->GetLength() == 24 && b->GetVersion() == 0;
            };
            const char* message = nullptr;
            unsigned char level = 0;
            if (!theirs && !emptyHeader(source)) {
                message = "Show File Archive Error. Verification Failed. Empty archive data.";
            } else if (!ours && !emptyHeader(archived)) {
                message = "Show File Archive Error. Verification Failed. Empty original data.";
            } else if (source->GetVersion() != archived->GetVersion()) {
                message = "Show File Archive Error. Verification Failed. Versions are different";
            } else if (source->GetLength() != archived->GetLength()) {
                message = "Show File Archive Error. Verification Failed. Lengths are different";
            } else if (source->GetLength() <= kBlobHeaderSize) {
                message = "Show File Archive Warning. : 0 length data in archive";
                level = 128;
            } else if (sub == kLabelSubClass) {
                if (VerifyLabelBlob(source, archived) == 0) continue;
                message = "Show File Archive Error. Verification Failed. Labels are different";
                level = 128;
            } else if (std::memcmp(source->GetDataPtr(), archived->GetDataPtr(), source->GetDataLength()) ==
                       0) {
                continue;
            } else {
                message = "Show File Archive Error. Verification Failed for the Following Data";
            }
            VLog::Log(level, message);
            VMacLog::LogBlob("Source: ", source->GetHeader(), 0, 1);
            VMacLog::LogBlob("Archive: ", archived->GetHeader(), 0, 1);
            result = kArchiveVerifyErr;
        }
    }
    return result;
}

int VShowFile::VerifyLabelBlob(TRef<VBlob*> mine, TRef<VBlob*> copy) {
    if (!mine || !copy) return kArchiveVerifyErr;
    VStr255 a, b;
    if (mine->GetIndex() == 1) {
        int result = 0;
        const uint32_t room = std::min(mine->GetDataLength(), copy->GetDataLength());
        const uint32_t records = room >= 2 ? (room - 2) / VLabel::kBankRecordSize : 0;
        const uint32_t count = std::min<uint32_t>(VLabel::BankRecordCount(mine), records);
        for (uint32_t r = 0; r < count; ++r) {
            const uint32_t record = kBlobHeaderSize + 2 + r * VLabel::kBankRecordSize;
            if (!SameField(mine, copy, record, VLabel::kShortFieldSize, 7, a, b)) {
                VLog::Log(0, "••• Label Verification Error. Bank Label Mismatch - the following labels don't "
                             "match:");
                LogLabels(a, b);
                result = kArchiveVerifyErr;
            }
            for (uint32_t page = 0; page < 5; ++page) {
                if (SameField(mine, copy, record + 8 + page * 8, VLabel::kShortFieldSize, 7, a, b)) continue;
                VLog::Log(0, "••• Label Verification Error. Pabe Label Mismatch - the following labels don't "
                             "match:");
                LogLabels(a, b);
                result = kArchiveVerifyErr;
            }
        }
        return result;
    }
    int result = 0;
    for (uint32_t item = 0; item < VLabel::kItemsPerBlob; ++item) {
        if (SameField(mine, copy, kBlobHeaderSize + item * VLabel::kItemFieldSize, VLabel::kItemFieldSize, 23,
                      a, b))
            continue;
        VLog::Log(0, "••• Label Verification Error. Label Mismatch - the following labels don't match:");
        LogLabels(a, b);
        // An archive that would bring back other item labels than the show's
        // is not a faithful copy of it.
        result = kArchiveVerifyErr;
    }
    return result;
}
