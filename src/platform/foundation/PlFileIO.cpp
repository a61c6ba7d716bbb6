/*
 * Reads whole files under a size limit, creates folders, and replaces files so that a reader of
 * the path finds either the old content or the new. The atomic writers all end in WriteAtomically,
 * which lets a producer fill a locked temporary beside the target, flushes it and renames it over
 * the target. Before that it removes temporaries left by interrupted writes, judged by name,
 * owner, age and lock. PlWriteFile instead truncates the target in place. Failures come back as
 * false with a text in the optional error string, and a PlFileStamp ties a read or write to the
 * file it touched.
 */
#include "platform/foundation/PlFileIO.h"

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// The clock the kernel stamps a file's changes with: it moves once a tick,
// so a file written just after the finer clock was read can be stamped
// earlier than that reading, but never earlier than this one.
std::int64_t FileClockNs() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Taken while the program loads: a temporary older than this belongs to a
// process that is gone.
const std::int64_t kProcessStartNs = FileClockNs();

// A temporary for "show.dat" is named ".show.dat.tmp-" plus six characters. The writer and the
// clean-up both build on this mark, so they must keep agreeing on it.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTemporarySuffix = 6; // the XXXXXX of mkostemp

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Takes the number instead of reading errno, because callers must save errno before a close or an
// unlink can overwrite it.
std::string ErrnoText(int e) {
    return std::strerror(e);
}

// Times become one count of nanoseconds: 5 s and 20 ns give 5000000020.
PlFileStamp StampOf(const struct stat& st) {
    PlFileStamp s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// The process's umask without changing it (umask() is a process-wide write).
unsigned CurrentUmask() {
    FILE* f = std::fopen("/proc/self/status", "re");
    // Stays in force when /proc cannot be read or has no such line.
    unsigned mask = 022;
    if (!f) return mask;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "Umask:", 6) == 0) {
            // The field is octal text: "0022" parses to 022, which is 18 in decimal.
            mask = static_cast<unsigned>(std::strtoul(line + 6, nullptr, 8)) & 0777;
            break;
        }
    }
    std::fclose(f);
    return mask;
}

// One write may take only part of the bytes, so the loop advances until nothing is left. On
// failure errno still holds the reason for the caller; a length of zero succeeds without a system
// call.
bool WriteAll(int fd, const void* bytes, std::size_t length) {
    const auto* p = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// "a/b" gives "a", "b" gives "." and "/b" gives "/", so the result can always be opened as a
// folder or prefixed to a name.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

PlFileStamp PlStatFile(std::string_view path) {
    struct stat st;
    // Follows links, so the stamp describes the file a link leads to. Every failure, not just a
    // missing file, yields the default stamp.
    if (::stat(std::string(path).c_str(), &st) != 0) return {};
    return StampOf(st);
}

bool PlReadFile(std::string_view pathView, std::size_t maxBytes, std::string& out, std::string* error,
                PlFileStamp* stamp) {
    const std::string path(pathView);
    out.clear();
    if (stamp) *stamp = {};
    // Non-blocking open so that a FIFO put in place of a file cannot hang the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        SetError(error, "cannot open " + path + ": " + ErrnoText(e));
        return false;
    }
    struct stat st;
    // Checks the open descriptor, not the path, so the answer holds for the very file read below
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetError(error, path + " is not a regular file");
        return false;
    }
    // Comes before the reserve, so an oversized file is refused without allocating room for it.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        SetError(error, path + " is " + std::to_string(st.st_size) + " bytes, more than the limit of " +
                            std::to_string(maxBytes) + " bytes");
        return false;
    }
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            out.clear();
            SetError(error, "cannot read " + path + ": " + ErrnoText(e));
            return false;
        }
        if (n == 0) break;
        // The file may have grown since fstat.
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            out.clear();
            SetError(error, path + " is more than the limit of " + std::to_string(maxBytes) + " bytes");
            return false;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    // The stamp dates from before the first read. If the file changes during the read, a later
    // PlStatFile can therefore differ from it and reveal the change.
    if (stamp) *stamp = StampOf(st);
    ::close(fd);
    return true;
}

int PlRemoveStaleTemporaries(std::string_view pathView) {
    const std::string path(pathView);
    // Such a path has no file name to derive a prefix from.
    if (path.empty() || path.back() == '/') return 0;
    const std::string folder = FolderOf(path);
    const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const std::string prefix = "." + base + std::string(kTemporaryMark);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        // The exact length matters: for "a" the prefix ".a.tmp-" has 7 characters, so only names
        // of 13 qualify.
        if (name.size() != prefix.size() + kTemporarySuffix || name.substr(0, prefix.size()) != prefix) continue;
        const std::string full = folder + "/" + std::string(name);
        struct stat st;
        // lstat does not follow links, so a link carrying a matching name is skipped, as are files
        // of other users.
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const std::int64_t changed = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        // An equal time counts as new, since the coarse clock gives the same value throughout a
        // tick.
        if (changed >= kProcessStartNs) continue;
        // A writer holds its temporary locked until it is renamed or gone:
        // one still locked belongs to a copy of the program that is writing.
        const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        // Does not wait. Any failure to lock counts as in use, which leaves the file alone.
        const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (!inUse && ::unlink(full.c_str()) == 0) ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

namespace {

bool WriteAtomically(std::string_view pathView, const PlFileProducer& produce, std::string* error,
                     PlFileStamp* stamp, unsigned newFileMode, bool forceMode) {
    const std::string path(pathView);
    if (path.empty()) {
        SetError(error, "cannot write a file without a path");
        return false;
    }
    const std::string folder = FolderOf(path);
    const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // What an earlier, interrupted write of this file left behind goes first.
    PlRemoveStaleTemporaries(path);
    // The temporary sits in the target's own folder because rename cannot move a file across file
    // systems.
    std::string tmpl = folder + "/." + base + std::string(kTemporaryMark) + "XXXXXX";
    // mkostemp replaces the X characters in place, so it needs a writable, terminated buffer; the
    // real name is read back from it afterwards.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        SetError(error, "cannot write " + path + ": " + ErrnoText(e));
        return false;
    }
    const std::string tmp(name.data());
    // Held until the descriptor closes, so that the clean-up of another copy
    // of the program leaves this temporary alone while it is written.
    ::flock(fd, LOCK_EX | LOCK_NB);
    // The caller passes errno by value, so the close and unlink here cannot change the reported
    // reason.
    auto fail = [&](const std::string& what, int e) {
        ::close(fd);
        ::unlink(tmp.c_str());
        SetError(error, "cannot write " + path + " (" + what + "): " + ErrnoText(e));
        return false;
    };
    struct stat old;
    // mkostemp creates the file for its owner only, so the mode is set explicitly. A forced mode
    // is taken exactly, and an existing target passes on its own. Otherwise the umask is taken off
    // by hand, since fchmod ignores it: 0666 under 022 becomes 0644.
    const unsigned mode = forceMode                          ? (newFileMode & 0777)
                          : ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777)
                                                            : (newFileMode & 0777 & ~CurrentUmask());
    if (::fchmod(fd, mode) != 0) return fail("mode", errno);
    int writeErrno = 0;
    // The first failure sticks: later calls write nothing, and the check after the producer
    // rejects the file even if the producer ignored the false it got.
    const PlFileWrite write = [&](const void* bytes, std::size_t length) {
        if (writeErrno != 0) return false;
        if (WriteAll(fd, bytes, length)) return true;
        writeErrno = errno != 0 ? errno : EIO;
        return false;
    };
    std::string why;
    bool produced = false;
    try {
        produced = produce(write, why);
    } catch (const std::bad_alloc&) {
        // Out of memory half-way through a large show: the old file stays,
        // and the caller hears why instead of the program ending.
        ::close(fd);
        ::unlink(tmp.c_str());
        SetError(error, "cannot write " + path + ": not enough memory");
        return false;
    } catch (const std::exception& e) {
        ::close(fd);
        ::unlink(tmp.c_str());
        SetError(error, "cannot write " + path + ": " + e.what());
        return false;
    }
    // Checked before the producer's own result, so the system's reason wins over whatever text the
    // producer gave.
    if (writeErrno != 0) return fail("write", writeErrno);
    if (!produced) {
        ::close(fd);
        ::unlink(tmp.c_str());
        SetError(error, why);
        return false;
    }
    // The content must be on disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(fd) != 0) return fail("flush", errno);
    struct stat st;
    // Taken while the descriptor is open. Renaming keeps device, inode, size and modification
    // time, so this stamp also fits the target.
    if (::fstat(fd, &st) != 0) return fail("stat", errno);
    // close can still report a failed write, so the old file is not replaced until it succeeds.
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        SetError(error, "cannot write " + path + " (close): " + ErrnoText(e));
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        SetError(error, "cannot write " + path + " (rename): " + ErrnoText(e));
        return false;
    }
    // The rename itself must reach the disk too.
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new file is already in place, so a failure here does not turn the result
    // into false.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    if (stamp) *stamp = StampOf(st);
    return true;
}

} // namespace

namespace {
// Captures the pointer, not the bytes, so they must stay valid until the write returns. The
// producer's error text stays unused, as a failed write is reported through its errno.
PlFileProducer Whole(const void* bytes, std::size_t length) {
    return [bytes, length](const PlFileWrite& write, std::string&) { return write(bytes, length); };
}
} // namespace

bool PlWriteFileAtomically(std::string_view path, const void* bytes, std::size_t length, std::string* error,
                           PlFileStamp* stamp, unsigned newFileMode) {
    return WriteAtomically(path, Whole(bytes, length), error, stamp, newFileMode, false);
}

// The mode applies even when the target exists, so this can tighten a file from 0644 to 0600,
// which PlWriteFileAtomically would leave at 0644.
bool PlWriteFileAtomicallyWithMode(std::string_view path, const void* bytes, std::size_t length, unsigned mode,
                                   std::string* error) {
    return WriteAtomically(path, Whole(bytes, length), error, nullptr, mode, true);
}

bool PlWriteFileAtomicallyFrom(std::string_view path, const PlFileProducer& produce, std::string* error,
                               PlFileStamp* stamp, unsigned newFileMode, bool exactMode) {
    return WriteAtomically(path, produce, error, stamp, newFileMode, exactMode);
}

// Keeps an existing file's inode and permissions, but the old content is gone once the open
// succeeds, so a failure part-way leaves a partial file.
bool PlWriteFile(std::string_view pathView, const void* bytes, std::size_t length, std::string* error) {
    const std::string path(pathView);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        const int e = errno;
        SetError(error, "cannot write " + path + ": " + ErrnoText(e));
        return false;
    }
    const bool ok = WriteAll(fd, bytes, length);
    // Saved because the close below may change errno; a write failure is reported in preference to
    // a close failure.
    const int e = errno;
    if (::close(fd) != 0 || !ok) {
        SetError(error, "cannot write " + path + ": " + ErrnoText(ok ? errno : e));
        return false;
    }
    return true;
}

// Creates missing parents first by recursion: "a/b/c" makes "a", then "a/b", then "a/b/c". Folders
// already there keep their mode, and new ones get the given mode less the umask.
bool PlCreateDirectories(std::string_view pathView, unsigned mode, std::string* error) {
    std::string path(pathView);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) {
        SetError(error, "cannot create a folder without a path");
        return false;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        SetError(error, path + " exists and is not a folder");
        return false;
    }
    const std::string parent = FolderOf(path);
    // FolderOf returns "." or "/" at the top of a path, which ends the recursion.
    if (parent != path && parent != "." && parent != "/" && !PlCreateDirectories(parent, mode, error))
        return false;
    // Another process may create the folder between the first stat and this call, so EEXIST is
    // accepted and the stat below decides whether it is a folder.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        const int e = errno;
        SetError(error, "cannot create folder " + path + ": " + ErrnoText(e));
        return false;
    }
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetError(error, path + " exists and is not a folder");
        return false;
    }
    return true;
}

} // namespace platform
