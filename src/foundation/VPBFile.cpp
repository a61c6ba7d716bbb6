#include "foundation/VPBFile.h"

#include "foundation/VLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Type and creator live in extended attributes, as four characters each.
constexpr const char* kTypeAttr = "user.filetype.type";
constexpr const char* kCreatorAttr = "user.filetype.creator";

void CodeToBytes(uint32_t code, char out[4]) {
    out[0] = static_cast<char>(code >> 24);
    out[1] = static_cast<char>(code >> 16);
    out[2] = static_cast<char>(code >> 8);
    out[3] = static_cast<char>(code);
}

uint32_t ReadCode(const char* path, const char* attr) {
    unsigned char b[4];
    if (getxattr(path, attr, b, sizeof b) != 4) return 0;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// A file system without user attributes simply keeps no codes.
bool AttributesUnsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

OSErr Errno() {
    return static_cast<OSErr>(errno ? errno : kFileNotFoundErr);
}

uint32_t To1904(int64_t unixSeconds) {
    return static_cast<uint32_t>(unixSeconds + kSeconds1904To1970);
}

} // namespace

VPBFile::VPBFile(const VFSSpec& spec) : mSpec(spec) {}

VPBFile::~VPBFile() {
    Close();
}

bool VPBFile::Create(uint32_t creator, uint32_t type) {
    if (mSpec.IsEmpty() || mSpec.itemPath().empty()) throw OSErr(kDirNotFoundErr);
    struct stat st {};
    if (stat(mSpec.folderPath().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw OSErr(kFileNotFoundErr);
    bool made = false;
    int fd = open(mSpec.itemPath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        made = true;
        if (fsync(fd) != 0) {
            OSErr err = Errno();
            close(fd);
            throw err;
        }
        close(fd);
    } else if (errno != EEXIST) {
        throw Errno();
    }
    if (stat(mSpec.itemPath().c_str(), &st) != 0) throw OSErr(kFileNotFoundErr);
    if (creator != 0 || type != 0) {
        VFileInfo info{};
        info.creator = creator;
        info.type = type;
        SetVFileInfo(mSpec, info, false);
    }
    return made;
}

bool VPBFile::Delete() {
    Close();
    return VFSpDelete(mSpec) == kNoErr;
}

OSErr VPBFile::MoveToTrash() {
    Close();
    return VFSpDelete(mSpec);
}

void VPBFile::Flush() {
    if (mFD >= 0 && fdatasync(mFD) == 0) mUnsynced = false;
}

void VPBFile::Open(uint16_t permission) {
    if (mFD >= 0 || mSpec.IsEmpty()) return;
    int fd = open(mSpec.itemPath().c_str(), O_RDWR | O_CLOEXEC);
    // A file that only allows reading can still be read.
    if (fd < 0 && permission == kReadPermission) fd = open(mSpec.itemPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return;
    }
    mFD = fd;
    mPermission = permission;
}

void VPBFile::Close() {
    if (mFD < 0) return;
    // Each write reached the disk before it returned: only a change that
    // did not (a cut or grown length, a write whose sync failed) is forced
    // there now. A file only read costs no flush of the disk, which the show
    // file manager's idle pass would otherwise ask for on the main thread
    // for every file it closes, about once a second while a show plays.
    if (mUnsynced) fdatasync(mFD);
    mUnsynced = false;
    close(mFD);
    mFD = -1;
    mPermission = 0;
}

int VPBFile::Read(void* buffer, int count, int offset) {
    if (mFD < 0 || offset < 0) return 0;
    if (lseek(mFD, offset, SEEK_SET) < 0) return 0;
    return Read(buffer, count);
}

int VPBFile::Read(void* buffer, int count) {
    if (mFD < 0 || count <= 0 || !buffer) return 0;
    int total = 0;
    while (total < count) {
        ssize_t n = read(mFD, static_cast<char*>(buffer) + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<int>(n);
    }
    return total;
}

int VPBFile::Write(const void* buffer, int count) {
    if (mFD < 0 || count <= 0 || !buffer) return 0;
    int total = 0;
    while (total < count) {
        ssize_t n = write(mFD, static_cast<const char*>(buffer) + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<int>(n);
    }
    // A write that did not reach the disk has not happened as far as the
    // caller is concerned: it must not mark the data as saved.
    if (total > 0 && fdatasync(mFD) != 0) {
        VLog::LogFmt(2, "Write to %s not synced to disk (errno %d)", mSpec.itemPath().c_str(), errno);
        mUnsynced = true;
        return 0;
    }
    return total;
}

int VPBFile::Write(const void* buffer, int count, int offset) {
    if (mFD < 0 || offset < 0) return 0;
    if (lseek(mFD, offset, SEEK_SET) < 0) return 0;
    return Write(buffer, count);
}

VStr255 VPBFile::FileName() const {
    return mSpec.name();
}

int64_t VPBFile::GetEOF() {
    struct stat st {};
    if (mFD < 0 || fstat(mFD, &st) != 0) return 0;
    return st.st_size;
}

void VPBFile::SetEOF(int64_t length, short mode) {
    if (mFD < 0) return;
    int64_t target = mode == kFromStart ? length : GetPosition() + length;
    if (target >= 0 && ftruncate(mFD, target) == 0) mUnsynced = true;
}

int64_t VPBFile::GetPosition() {
    if (mFD < 0) return 0;
    off_t p = lseek(mFD, 0, SEEK_CUR);
    return p < 0 ? 0 : p;
}

void VPBFile::SetPosition(int64_t offset, short mode) {
    if (mFD < 0) return;
    lseek(mFD, offset, mode == kFromStart ? SEEK_SET : SEEK_CUR);
}

void VPBFile::GetVFileInfo(VFileInfo& info) {
    GetVFileInfo(mSpec, info);
}

void VPBFile::SetVFileInfo(const VFileInfo& info, bool setDates) {
    SetVFileInfo(mSpec, info, setDates);
}

void VPBFile::GetVFileInfo(const VFSSpec& spec, VFileInfo& info) {
    if (spec.IsEmpty()) throw OSErr(kFileNotFoundErr);
    struct statx sx {};
    if (statx(AT_FDCWD, spec.itemPath().c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) throw Errno();
    std::memset(&info, 0, sizeof info);
    int64_t born = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
    info.created = To1904(born);
    info.modified = To1904(sx.stx_mtime.tv_sec);
    info.type = ReadCode(spec.itemPath().c_str(), kTypeAttr);
    info.creator = ReadCode(spec.itemPath().c_str(), kCreatorAttr);
    info.resourceSize = 0;
    info.size = static_cast<uint32_t>(sx.stx_size);
    info.folderCode = 0;
    VStr255 name = spec.name();
    std::memcpy(info.name, name.PStr(), name.Length() + 1u);
}

void VPBFile::SetVFileInfo(const VFSSpec& spec, const VFileInfo& info, bool setDates) {
    if (spec.IsEmpty()) throw OSErr(kFileNotFoundErr);
    const char* path = spec.itemPath().c_str();
    char code[4];
    CodeToBytes(info.type, code);
    if (setxattr(path, kTypeAttr, code, 4, 0) != 0 && !AttributesUnsupported(errno)) throw Errno();
    CodeToBytes(info.creator, code);
    if (setxattr(path, kCreatorAttr, code, 4, 0) != 0 && !AttributesUnsupported(errno)) throw Errno();
    if (setDates) {
        // The creation date of a file cannot be set here; the modification
        // date can.
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(int64_t(info.modified) - kSeconds1904To1970);
        times[1].tv_nsec = 0;
        if (utimensat(AT_FDCWD, path, times, 0) != 0) throw Errno();
    }
}
