#pragma once
// Whole-file reads with a ceiling and atomic replacement of files: what every
// settings, show and property-list file of the program goes through.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Identity of one version of a file: an atomic replacement always changes it.
struct PlFileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    friend bool operator==(const PlFileStamp&, const PlFileStamp&) = default;
};

PlFileStamp PlStatFile(std::string_view path);

// Reads a regular file whole; false with an error text when it is missing,
// unreadable, not a regular file, or larger than maxBytes.
bool PlReadFile(std::string_view path, std::size_t maxBytes, std::string& out, std::string* error = nullptr,
                PlFileStamp* stamp = nullptr);

// Replaces the file atomically: a temporary file in the same folder, written
// and flushed to disk, renamed over the target, then the folder flushed. A
// reader sees the old or the new file, never a part. A new file gets
// `newFileMode` less the umask; a replaced one keeps its mode.
bool PlWriteFileAtomically(std::string_view path, const void* bytes, std::size_t length,
                           std::string* error = nullptr, PlFileStamp* stamp = nullptr,
                           unsigned newFileMode = 0666);
// The same, but the file gets exactly `mode` (permission bits), whether it
// is new or replaced: for a copy that must be no more readable than the
// file it copies.
bool PlWriteFileAtomicallyWithMode(std::string_view path, const void* bytes, std::size_t length, unsigned mode,
                                   std::string* error = nullptr);
// The same, with the bytes handed over by `produce` in parts as it makes
// them, so that a large file is never held whole. `produce` answers false
// to give up, its reason in `why`, which becomes the error: the target stays
// as it was. A part that cannot be written ends the write: `write` answers
// false, and `produce` then gives up. With `exactMode` the file gets exactly
// `newFileMode`, as PlWriteFileAtomicallyWithMode gives it.
using PlFileWrite = std::function<bool(const void* bytes, std::size_t length)>;
using PlFileProducer = std::function<bool(const PlFileWrite& write, std::string& why)>;
bool PlWriteFileAtomicallyFrom(std::string_view path, const PlFileProducer& produce, std::string* error = nullptr,
                               PlFileStamp* stamp = nullptr, unsigned newFileMode = 0666, bool exactMode = false);
// Removes what an interrupted PlWriteFileAtomically of this path left beside
// it: its temporaries (".<name>.tmp-XXXXXX"), regular files of this user last
// changed before this process started and not held locked by a writer, so
// that no write of this process or of another running copy can own them.
// Every atomic write does this first; callers also do it at start-up for
// the files they keep. Answers how many were removed.
int PlRemoveStaleTemporaries(std::string_view path);
// Writes in place (truncating), for callers that asked for no atomicity.
bool PlWriteFile(std::string_view path, const void* bytes, std::size_t length, std::string* error = nullptr);

// Creates the folder and any missing parents with `mode` (less the umask);
// true when it exists as a folder afterwards.
bool PlCreateDirectories(std::string_view path, unsigned mode = 0777, std::string* error = nullptr);

} // namespace platform
