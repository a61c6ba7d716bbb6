#pragma once

// Files addressed as the console code addresses them: by the folder that
// holds an item and the item's name, with relative paths written with ':'
// between the levels, names as Mac Roman Pascal strings, four-character type
// and creator codes, and OS-style error numbers:
//   0 success, -37 a bad name, -43 item missing (or not creatable),
//   -48 item already exists, -108 out of memory, -120 folder missing or not
//   a folder, 1001 an output buffer could not grow, 32767 any other failure
//   of a stream save.

#include "foundation/VStr255.h"

#include <cstdint>
#include <memory>
#include <string>

using OSErr = int16_t;

// A four-character code from its text, the first character most significant.
constexpr uint32_t FourCharCode(const char (&text)[5]) {
    return uint32_t(static_cast<unsigned char>(text[0])) << 24 |
           uint32_t(static_cast<unsigned char>(text[1])) << 16 |
           uint32_t(static_cast<unsigned char>(text[2])) << 8 | uint32_t(static_cast<unsigned char>(text[3]));
}

enum : OSErr {
    kNoErr = 0,
    kIOErr = -36,
    kBadNameErr = -37,
    kFileNotFoundErr = -43,
    kDupFileErr = -48,
    kMemFullErr = -108,
    kDirNotFoundErr = -120,
    kBufferGrowErr = 1001,
    kStreamSaveErr = 32767,
};

// An item and the folder that holds it, as absolute file-system paths (UTF-8).
// A spec may name an item that does not exist. Copies share the paths.
class VFSSpec {
public:
    VFSSpec() = default;
    explicit VFSSpec(const std::string& itemPath) { Set(itemPath); }

    // The item becomes this path; the folder becomes the path without its
    // last component.
    void Set(const std::string& itemPath);
    bool IsEmpty() const { return !mItem; }

    // The item's name as a Mac Roman Pascal string.
    VStr255 name() const;
    const std::string& itemPath() const;
    const std::string& folderPath() const;

    // Equal when the item paths are equal (the folders are not compared).
    bool operator==(const VFSSpec& other) const { return itemPath() == other.itemPath(); }
    bool operator!=(const VFSSpec& other) const { return !(*this == other); }

private:
    std::shared_ptr<const std::string> mFolder;
    std::shared_ptr<const std::string> mItem;
};

// The console's "Show Files" folder, set by start-up inside the data folder;
// its folder is the data folder, where the preference record and the
// ring-buffer log file lie. Empty until start-up sets it.
extern VFSSpec gShowFileRootURL;

// Turns a colon path (Mac Roman Pascal string, ':' between levels, an
// optional leading ':') into the file spec of that item inside the folder; the
// result spec is filled whether or not the item exists. Returns 0 when it
// exists and -43 when it does not; -120 (and an empty spec) without a
// folder. A level named "." or ".." is refused with
// -37 and the file spec left empty, so no path from a file or the operator can
// leave its folder; a '/' inside a name is part of the name (stored as ':'
// on disk) and never a folder level.
OSErr VFSMakeFSSpec(const std::string& folderPath, const unsigned char* colonPath, VFSSpec* result);
// Removes the item (a folder with its contents): 0, the platform's error
// code when removing failed, or -43 when there is nothing.
OSErr VFSpDelete(const VFSSpec& spec);
// -48 when anything exists at the path; otherwise creates the folder (not
// missing folders above it) and returns 0; a failure to create is not
// reported.
OSErr VFSpDirCreate(const VFSSpec& spec);
// Exchanging file contents is not supported: always -43.
OSErr VFSpExchangeFiles(const VFSSpec& a, const VFSSpec& b);
// True when the item exists.
bool VFSpExists(const VFSSpec& spec);

// Mac Roman names and file-system names: a '/' in a console name is a ':' on
// disk and back.
std::string VFSNameToPath(const unsigned char* bytes, size_t length);
VStr255 VFSPathToName(const std::string& component);

// A new folder with a unique name inside the user's temporary folder; empty
// when it could not be made.
std::string createTemporaryDirectory();
