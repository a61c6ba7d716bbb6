#include "foundation/VFSSpec.h"

#include "platform/text/MacRoman.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ParentOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

const std::string& Empty() {
    static const std::string empty;
    return empty;
}

} // namespace

void VFSSpec::Set(const std::string& itemPath) {
    std::string item = itemPath;
    while (item.size() > 1 && item.back() == '/') item.pop_back();
    mItem = std::make_shared<const std::string>(item);
    mFolder = std::make_shared<const std::string>(ParentOf(item));
}

const std::string& VFSSpec::itemPath() const {
    return mItem ? *mItem : Empty();
}

const std::string& VFSSpec::folderPath() const {
    return mFolder ? *mFolder : Empty();
}

VFSSpec gShowFileRootURL;

VStr255 VFSSpec::name() const {
    return mItem ? VFSPathToName(LastComponent(*mItem)) : VStr255();
}

std::string VFSNameToPath(const unsigned char* bytes, size_t length) {
    std::string roman(reinterpret_cast<const char*>(bytes), length);
    for (char& c : roman)
        if (c == '/') c = ':';
    return platform::MacRomanToUTF8(roman);
}

VStr255 VFSPathToName(const std::string& component) {
    std::string name = component;
    for (char& c : name)
        if (c == ':') c = '/';
    auto roman = platform::UTF8ToMacRoman(name);
    if (!roman) {
        // Characters without a Mac Roman form become '?', so the name keeps its shape.
        std::string replaced;
        for (unsigned char c : name)
            if (c < 0x80 || (c & 0xC0) == 0xC0) replaced += c < 0x80 ? static_cast<char>(c) : '?';
        roman = replaced;
    }
    if (roman->size() > 255) roman->resize(255);
    return VStr255(roman->data(), static_cast<unsigned char>(roman->size()));
}

OSErr VFSMakeFSSpec(const std::string& folderPath, const unsigned char* colonPath, VFSSpec* result) {
    std::string path = folderPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) {
        // No folder: nothing to name, and no path relative to wherever the
        // process happens to be.
        if (result) *result = VFSSpec();
        return kDirNotFoundErr;
    }
    if (colonPath) {
        const unsigned char* p = colonPath + 1;
        const unsigned char* end = p + colonPath[0];
        while (p < end) {
            const unsigned char* colon = static_cast<const unsigned char*>(std::memchr(p, ':', end - p));
            const unsigned char* stop = colon ? colon : end;
            size_t length = stop - p;
            if (length > 0) {
                std::string component = VFSNameToPath(p, length);
                if (component == "." || component == "..") {
                    if (result) *result = VFSSpec();
                    return kBadNameErr;
                }
                if (path != "/") path += '/';
                path += component;
            }
            p = colon ? colon + 1 : end;
        }
    }
    VFSSpec spec(path);
    if (result) *result = spec;
    return VFSpExists(spec) ? kNoErr : kFileNotFoundErr;
}

bool VFSpExists(const VFSSpec& spec) {
    struct stat st {};
    return !spec.IsEmpty() && lstat(spec.itemPath().c_str(), &st) == 0;
}

OSErr VFSpDelete(const VFSSpec& spec) {
    if (!VFSpExists(spec)) return kFileNotFoundErr;
    std::error_code ec;
    fs::remove_all(spec.itemPath(), ec);
    if (ec) return static_cast<OSErr>(ec.value() ? ec.value() : kFileNotFoundErr);
    return kNoErr;
}

OSErr VFSpDirCreate(const VFSSpec& spec) {
    if (spec.IsEmpty()) return kDirNotFoundErr;
    if (VFSpExists(spec)) return kDupFileErr;
    if (mkdir(spec.itemPath().c_str(), 0755) != 0) return errno == ENOENT ? kDirNotFoundErr : kIOErr;
    return kNoErr;
}

OSErr VFSpExchangeFiles(const VFSSpec& a, const VFSSpec& b) {
    if (a.IsEmpty() || b.IsEmpty() || !VFSpExists(a) || !VFSpExists(b)) return kFileNotFoundErr;
    // One atomic step: at every moment each name holds one whole file, so a
    // crash during recovery never leaves a show file missing.
    if (renameat2(AT_FDCWD, a.itemPath().c_str(), AT_FDCWD, b.itemPath().c_str(), RENAME_EXCHANGE) != 0)
        return errno == ENOENT ? kFileNotFoundErr : kIOErr;
    return kNoErr;
}

std::string createTemporaryDirectory() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) return std::string();
    std::random_device rd;
    for (int attempt = 0; attempt < 8; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "%08X-%04X-%04X-%04X-%04X%08X", rd(), rd() & 0xFFFF, rd() & 0xFFFF,
                      rd() & 0xFFFF, rd() & 0xFFFF, rd());
        fs::path dir = base / name;
        if (mkdir(dir.c_str(), 0700) == 0) return dir.string();
        if (errno != EEXIST) return std::string();
    }
    return std::string();
}
