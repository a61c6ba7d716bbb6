#include "profiles/VProfileBundler.h"

#include "profiles/ProfileFiles.h"
#include "profiles/VProfile.h"
#include "profiles/VProfileConfigXMLPeek.h"
#include "profiles/VProfileQLGenerator.h"
#include "profiles/VProfileXMLPeek.h"
#include "profiles/VQuickPatch.h"

#include "foundation/OvLog.h"
#include "foundation/VCDescStream.h"
#include "foundation/VNSDataCategory.h"
#include "foundation/VNSStringCategory.h"
#include "foundation/VOBufferStream.h"
#include "foundation/VSystemLog.h"
#include "showdata/VBlob.h"

#include "platform/archive/KeyedArchive.h"
#include "platform/foundation/PlArray.h"
#include "platform/foundation/PlData.h"
#include "platform/foundation/PlDate.h"
#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlFormat.h"
#include "platform/foundation/PlNumber.h"
#include "platform/foundation/PlString.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using platform::PlData;
using platform::PlDate;
using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;
namespace fs = std::filesystem;

namespace {

constexpr char kMagic[4] = {'P', 'r', 'f', 'B'};
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kHeadSize = 16;

// Keys of the profile record.
enum : uint16_t {
    kKeyFixtureID = 1,
    kKeyModDate = 2,
    kKeyXML = 4,
    kKeyResources = 12,
    kKeyPath = 13,
    kKeyFileData = 14,
    kKeyRole = 16,
    kKeyDefaultConfig = 17,
    kKeyConfigXML = 18,
    kKeyManufacturer = 27,
    kKeyFixture = 28,
    kKeyOption = 29,
    kKeyLegacyNames = 30,
};

// Seconds from 1904-01-01 to 2001-01-01, both UTC.
constexpr double kSeconds1904To2001 = 3061152000.0;

uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string Expand(const std::string& path) {
    return path.empty() ? path : PlString(path).stringByExpandingTildeInPath().str();
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : PlString(folder).stringByAppendingPathComponent(name).str();
}

std::string FolderPart(const std::string& path) {
    return PlString(path).stringByDeletingLastPathComponent().str();
}

std::string LastComponent(const std::string& path) {
    return PlString(path).lastPathComponent().str();
}

std::string WithoutExtension(const std::string& path) {
    return PlString(path).stringByDeletingPathExtension().str();
}

std::vector<std::string> Components(const std::string& id) {
    std::vector<std::string> parts;
    if (id.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = id.find('/', start);
        parts.push_back(id.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

bool IsBundleKey(const std::string& key) {
    return key == VProfileBundler::SubdirectoriesKey() || key == VProfileBundler::FileAttributesKey() ||
           key == VProfileBundler::BomKey();
}

// A name from a bundle that becomes one file of the destination folder.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

uint32_t DateTo1904(const PlDate& date) {
    if (date.isNil()) return 0;
    const double s = std::floor(date.timeIntervalSinceReferenceDate() + kSeconds1904To2001);
    if (!(s >= 0)) return 0;
    if (s > 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(s);
}

PlData Compressed(const PlData& data) {
    try {
        return VNSDataCategory::compress(data);
    } catch (const std::exception& e) {
        VSystemLog("Profile bundle: %s", e.what());
        return PlData();
    }
}

// Whether the path, with links resolved, lies inside the folder.
bool Inside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    const fs::path f = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    auto [fi, pi] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    return fi == f.end() || (std::next(fi) == f.end() && fi->empty());
}

// Only the permission bits of a stored mode are restored: never set-user or
// set-group identity, never the sticky bit.
mode_t PlainMode(const PlDictionary& attributes, mode_t fallback) {
    const PlObject value = attributes.objectForKey(profilefiles::kFilePosixPermissions);
    if (!value.isNumber()) return fallback;
    return static_cast<mode_t>(value.unsignedIntegerValue() & 0777);
}

void SetDate(const std::string& path, const PlDate& date) {
    if (date.isNil()) return;
    const double s = date.timeIntervalSince1970();
    if (!std::isfinite(s)) return;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(std::floor(s));
    times[1].tv_nsec = static_cast<long>((s - std::floor(s)) * 1e9);
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

// ---------------------------------------------------------------------------
// Options and class operations

void VProfileBundler::setOptions(const PlDictionary& options) {
    excludedFileTypes.clear();
    const PlObject exclude = options.objectForKey("exclude");
    if (exclude.isString()) excludedFileTypes.push_back(exclude.asString().str());
    for (const auto& item : exclude.asArray().objects())
        if (item.isString()) excludedFileTypes.push_back(item.asString().str());
    comment = options.stringForKey("comment").str();
    user = options.stringForKey("user").str();
    name = options.stringForKey("name").str();
    logFilePath = options.stringForKey("log").str();
    verbose = options.boolForKey("verbose");
    update = options.boolForKey("update");
    nonRecursive = options.boolForKey("non-recursive");
    commandLineMode = options.boolForKey("command-line");
    touch = options.boolForKey("touch");
}

bool VProfileBundler::bundlePath(const std::string& source, const std::string& destination,
                                 const PlDictionary& options) {
    return VProfileBundler(options).bundleDirectories(source, destination);
}

bool VProfileBundler::unbundlePath(const std::string& bundle, const std::string& destination,
                                   const PlDictionary& options) {
    return VProfileBundler(options).unbundleDirectory(bundle, destination);
}

PlDictionary VProfileBundler::dictionaryFromBundle(const std::string& bundle) {
    return VProfileBundler().fileDictionaryFromArchive(bundle);
}

PlDictionary VProfileBundler::bomFromBundle(const std::string& bundle) {
    return VProfileBundler().bomDictionaryFromArchive(bundle);
}

// ---------------------------------------------------------------------------
// Messages

void VProfileBundler::log(const std::string& format, const std::string& argument) {
    if (logFilePath.empty() || !profilefiles::Exists(logFilePath)) return;
    const std::string text = argument.empty() && format.find("%@") == std::string::npos
                                 ? format
                                 : platform::PlFormat(format, argument);
    File f(std::fopen(logFilePath.c_str(), "ab"));
    if (f) std::fwrite(text.data(), 1, text.size(), f.get());
}

void VProfileBundler::message(const char* printFormat, const char* logFormat, const std::string& argument,
                              bool printNeedsVerbose) {
    if (!commandLineMode) return;
    if (!printNeedsVerbose || verbose) {
        const std::string text = platform::PlFormat(printFormat, argument);
        OvPrintf("%s", text.c_str());
    }
    log(logFormat, argument);
}

// ---------------------------------------------------------------------------
// Making bundles

PlDictionary VProfileBundler::setModDateToCurrent(const PlDictionary& attributes) {
    PlDictionary copy = PlDictionary::mutableDictionaryWithDictionary(attributes);
    copy.setObject(PlDate::date(), profilefiles::kFileModificationDate);
    return copy;
}

PlDictionary VProfileBundler::fileDictionaryFromPath(const std::string& path) {
    if (profilefiles::IsFolder(path)) {
        std::vector<std::pair<std::string, bool>> subpaths;
        profilefiles::WalkFolder(path, [&](const std::string& relative, bool isFolder) {
            subpaths.emplace_back(relative, isFolder);
            return profilefiles::WalkStep::Continue;
        });
        PlDictionary files = PlDictionary::mutableDictionary();
        PlDictionary folders = PlDictionary::mutableDictionary();
        PlDictionary attributes = PlDictionary::mutableDictionary();
        PlDictionary bom = PlDictionary::mutableDictionary();
        for (const auto& [sub, isFolder] : subpaths) {
            bool excluded = false;
            for (const auto& pattern : excludedFileTypes)
                excluded = excluded || profilefiles::MatchesWildcard(pattern, sub);
            if (excluded || sub.find("/.") != std::string::npos || sub.front() == '.') continue;
            message("File: %s  -Added\n", "File: %@  -Added\n", sub, true);
            const std::string full = Join(path, sub);
            PlDictionary itemAttributes = profilefiles::AttributesOfItem(full);
            if (isFolder) {
                folders.setObject(itemAttributes, sub);
                continue;
            }
            PlData bytes = profilefiles::ReadFile(full, kMaxBlockBytes);
            if (bytes.isNil()) {
                // Neither a folder nor a file it can carry (too large, unreadable, a special file).
                VSystemLog("Profile bundle: %s is left out: it cannot be read", full.c_str());
                continue;
            }
            files.setObject(bytes, sub);
            attributes.setObject(touch ? setModDateToCurrent(itemAttributes) : itemAttributes, sub);
            const std::string ext = profilefiles::Extension(sub);
            if (ext == "VCtrl") {
                auto peek = VProfileXMLPeek::initWithData(bytes);
                if (peek->isProfile()) {
                    PlDictionary pathDictionary = PlDictionary::mutableDictionary();
                    for (const auto& [p, role] : peek->paths()) pathDictionary.setObject(PlString(role), p);
                    bom.setObject(PlDictionary::dictionaryWith({{ProfilePathDictionaryKey(), pathDictionary},
                                                                {ProfileModDateKey(), peek->modDate()},
                                                                {"Profile", PlString("Profile")}}),
                                  peek->fixtureID());
                }
            } else if (ext == "VQpat") {
                const VQuickPatch qp = VQuickPatch::quickPatchFromData(bytes);
                PlDictionary entry = PlDictionary::mutableDictionary();
                if (!qp.modDate().isNil()) entry.setObject(qp.modDate(), ProfileModDateKey());
                entry.setObject(PlString("Profile"), "QuickPatch");
                bom.setObject(entry, qp.name());
            }
        }
        files.setObject(folders, SubdirectoriesKey());
        files.setObject(attributes, FileAttributesKey());
        files.setObject(bom, BomKey());
        return files;
    }
    PlData bytes = profilefiles::ReadFile(path, kMaxBlockBytes);
    if (bytes.isNil()) return PlDictionary();
    const std::string fileName = LastComponent(path);
    PlDictionary itemAttributes = profilefiles::AttributesOfItem(path);
    return PlDictionary::dictionaryWith(
        {{fileName, bytes},
         {FileAttributesKey(),
          PlDictionary::dictionaryWith(
              {{fileName, touch ? setModDateToCurrent(itemAttributes) : itemAttributes}})}});
}

bool VProfileBundler::writeDataBlock(uint32_t type, const PlData& bytes, std::FILE* file) {
    if (!file || bytes.length() > 0xFFFFFFFFu) return false;
    uint8_t head[8];
    PutLE32(head, type);
    PutLE32(head + 4, static_cast<uint32_t>(bytes.length()));
    if (std::fwrite(head, 1, sizeof head, file) != sizeof head) return false;
    return bytes.length() == 0 || std::fwrite(bytes.bytes(), 1, bytes.length(), file) == bytes.length();
}

bool VProfileBundler::writeBundleWithData(const std::string& bundlePath, const std::string& bundleName,
                                          const PlDictionary& files, const PlData& compressedArchive) {
    File f(std::fopen(bundlePath.c_str(), "wb"));
    if (!f) return false;
    uint8_t head[kHeadSize] = {};
    std::memcpy(head, kMagic, 4);
    PutLE32(head + 4, kFormatVersion);
    bool ok = std::fwrite(head, 1, sizeof head, f.get()) == sizeof head;
    ok = ok &&
         writeDataBlock(kBlockSummary,
                        VProfileQLGenerator::buildHeaderFromFiles(files, bundleName, comment, user), f.get());
    const PlData bom =
        Compressed(platform::KeyedArchiver::archivedDataWithRootObject(files.objectForKey(BomKey())));
    ok = ok && writeDataBlock(kBlockBom, bom, f.get());
    ok = ok && writeDataBlock(kBlockFileDictionary, compressedArchive, f.get());
    uint8_t end[4] = {};
    ok = ok && std::fwrite(end, 1, sizeof end, f.get()) == sizeof end;
    ok = std::fflush(f.get()) == 0 && ok;
    ok = std::fclose(f.release()) == 0 && ok;
    return ok;
}

std::string VProfileBundler::createDestinationPath(const std::string& destination,
                                                   const std::string& source) {
    if (destination.empty()) return PlString(source).stringByAppendingPathExtension("VProf").str();
    if (profilefiles::Extension(destination) == "VProf") return destination;
    if (profilefiles::IsFolder(destination))
        return Join(destination,
                    PlString(LastComponent(source)).stringByAppendingPathExtension("VProf").str());
    return PlString(destination).stringByAppendingPathExtension("VProf").str();
}

std::string VProfileBundler::appendNumberToFilename(const std::string& path) {
    const std::string folder = FolderPart(path);
    const std::string last = LastComponent(path);
    const std::string ext = profilefiles::Extension(last);
    std::string base = WithoutExtension(last);
    std::string candidate = path;
    // Every round makes a new name, so a folder of finitely many files ends it.
    for (int round = 0; round < 100000 && profilefiles::Exists(candidate); ++round) {
        const std::size_t n = base.size();
        if (n >= 2 && base[n - 1] >= '0' && base[n - 1] <= '9' && base[n - 2] == '_')
            base = base.substr(0, n - 1) + std::to_string(long(base[n - 1] - '0') + 1);
        else
            base += "_1";
        candidate = Join(folder, ext.empty() ? base : base + "." + ext);
    }
    return candidate;
}

bool VProfileBundler::bundleDirectory(const std::string& folderIn, const std::string& destinationIn) {
    const std::string folder = Expand(folderIn), destination = Expand(destinationIn);
    PlDictionary files = fileDictionaryFromPath(folder);
    if (files.isNil()) return false;
    std::string target = createDestinationPath(destination, folder);
    mDestinationPath = target;
    if (profilefiles::Exists(target)) {
        if (update) {
            if (commandLineMode && verbose) log("Attempting to overwrite file: %@ \n", target);
            std::error_code ec;
            fs::remove(target, ec);
        } else {
            target = appendNumberToFilename(target);
        }
    }
    const PlData archive = Compressed(platform::KeyedArchiver::archivedDataWithRootObject(files));
    const std::string bundleName = !name.empty() ? name : WithoutExtension(LastComponent(target));
    if (archive.isNil() || !writeBundleWithData(target, bundleName, files, archive)) {
        message("Error: bundle %s not written \n", "Error: bundle %@ not written \n", target, false);
        return false;
    }
    if (commandLineMode) {
        log("Bundle: %@  -Written \n", target);
        if (verbose) OvPrintf("Bundle: %s  -Written \n", target.c_str());
    }
    return true;
}

bool VProfileBundler::writeBundle(const PlData& bytes, const std::string& pathIn) {
    std::string target = Expand(pathIn);
    if (profilefiles::Exists(target)) {
        if (update) {
            if (commandLineMode && verbose) log("Attempting to overwrite file: %@ \n", target);
            std::error_code ec;
            fs::remove(target, ec);
        } else {
            target = appendNumberToFilename(target);
        }
    }
    std::string error;
    if (!bytes.writeToFile(target, true, &error)) {
        message("Error: bundle %s not written \n", "Error: bundle %@ not written \n", target, false);
        return false;
    }
    if (commandLineMode) {
        log("Bundle: %@  -Written \n", target);
        if (verbose) OvPrintf("Bundle: %s  -Written \n", target.c_str());
    }
    return true;
}

bool VProfileBundler::bundleDirectories(const std::string& folderIn, const std::string& destinationIn) {
    const std::string folder = Expand(folderIn), destination = Expand(destinationIn);
    if (!destination.empty() && !profilefiles::Exists(destination) &&
        profilefiles::Extension(destination) != "VProf")
        platform::PlCreateDirectories(destination);
    std::vector<std::pair<std::string, bool>> entries;
    bool holdsProfile = false;
    profilefiles::WalkFolder(folder, [&](const std::string& relative, bool isFolder) {
        entries.emplace_back(relative, isFolder);
        if (!isFolder && profilefiles::Extension(relative) == "VCtrl") holdsProfile = true;
        return profilefiles::WalkStep::SkipDescendants;
    });
    if (holdsProfile) return bundleDirectory(folder, destination);
    for (const auto& [entry, isFolder] : entries)
        if (isFolder && entry.front() != '.') bundleDirectories(Join(folder, entry), destination);
    return true;
}

// ---------------------------------------------------------------------------
// Reading bundles

PlData VProfileBundler::findBlock(const std::string& bundle, uint32_t wanted) {
    File f(std::fopen(Expand(bundle).c_str(), "rb"));
    if (!f) return PlData::data();
    struct stat st {};
    if (fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return PlData::data();
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    uint8_t magic[4];
    if (std::fread(magic, 1, 4, f.get()) != 4 || std::memcmp(magic, kMagic, 4) != 0) return PlData::data();
    if (size < kHeadSize || std::fseek(f.get(), kHeadSize, SEEK_SET) != 0) return PlData::data();
    uint64_t at = kHeadSize;
    for (;;) {
        uint8_t head[8];
        if (std::fread(head, 1, sizeof head, f.get()) != sizeof head) break;
        at += sizeof head;
        const uint32_t type = ReadLE32(head), length = ReadLE32(head + 4);
        if (type == 0) break;
        // A block that claims more than the file holds ends the search.
        if (length > size - at) break;
        if (type == wanted) {
            if (length > kMaxBlockBytes) break;
            PlData bytes = PlData::dataWithLength(length);
            if (length && std::fread(bytes.mutableBytes(), 1, length, f.get()) != length) break;
            return bytes;
        }
        if (std::fseek(f.get(), static_cast<long>(length), SEEK_CUR) != 0) break;
        at += length;
    }
    return PlData::data();
}

PlData VProfileBundler::findDictionary(const std::string& bundle) {
    return findBlock(bundle, kBlockFileDictionary);
}

PlData VProfileBundler::findBomDictionary(const std::string& bundle) {
    return findBlock(bundle, kBlockBom);
}

namespace {

// A block's compressed archive of a dictionary; nothing but the
// property-list classes may appear in it.
PlDictionary DictionaryFromBlock(const PlData& block, const std::string& bundle) {
    if (block.length() == 0) return PlDictionary();
    const PlData archive = VNSDataCategory::decompress(block);
    if (archive.isNil()) {
        VSystemLog("Profile bundle %s: a block does not decompress", bundle.c_str());
        return PlDictionary();
    }
    platform::KeyedArchiveLimits limits;
    limits.maxBytes = VProfileBundler::kMaxBlockBytes;
    std::string error;
    PlObject root = platform::KeyedUnarchiver::unarchivedObject(archive, {}, &error, limits);
    if (!root.isDictionary()) {
        VSystemLog("Profile bundle %s: refused: %s", bundle.c_str(),
                   error.empty() ? "no dictionary" : error.c_str());
        return PlDictionary();
    }
    return root.asDictionary();
}

} // namespace

PlDictionary VProfileBundler::fileDictionaryFromArchive(const std::string& bundle) {
    return DictionaryFromBlock(findDictionary(bundle), bundle);
}

PlDictionary VProfileBundler::bomDictionaryFromArchive(const std::string& bundle) {
    return DictionaryFromBlock(findBomDictionary(bundle), bundle);
}

std::string VProfileBundler::listBundleContents(const std::string& bundle) {
    std::string text = platform::PlFormat("Contents of bundle at path %@\n\n", bundle);
    const PlDictionary files = fileDictionaryFromArchive(bundle);
    const PlDictionary attributes = files.dictionaryForKey(FileAttributesKey());
    for (const auto& [key, value] : files.entries()) {
        if (IsBundleKey(key.str()) || !value.isData()) continue;
        const PlDate date = attributes.dictionaryForKey(key).dateForKey(profilefiles::kFileModificationDate);
        char when[32] = "";
        if (!date.isNil()) {
            const time_t t = static_cast<time_t>(std::floor(date.timeIntervalSince1970()));
            struct tm local {};
            if (localtime_r(&t, &local)) std::strftime(when, sizeof when, "%m-%d-%Y %H:%M", &local);
        }
        text += platform::PlFormat("%6llu  ", static_cast<unsigned long long>(value.asData().length()));
        text += platform::PlFormat("%@  ", std::string(when));
        text += platform::PlFormat("%@\n", key.str());
    }
    return text;
}

// ---------------------------------------------------------------------------
// Unpacking

bool VProfileBundler::unbundleDirectory(const std::string& bundleIn, const std::string& destinationIn) {
    const std::string bundle = Expand(bundleIn), destination = Expand(destinationIn);
    const std::string target = destination.empty()
                                   ? WithoutExtension(bundle)
                                   : Join(destination, WithoutExtension(LastComponent(bundle)));
    const PlDictionary files = fileDictionaryFromArchive(bundle);
    if (files.isNil()) return false;
    writeFileDictionary(files, target);
    return true;
}

bool VProfileBundler::writeItem(const std::string& root, const std::string& relative, const PlData& bytes,
                                const PlDictionary& attributes) {
    const fs::path target = fs::path(root) / relative;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // No folder on the way may lead out through a link.
    if (!Inside(target.parent_path(), root)) {
        VSystemLog("Profile bundle: %s leads out of %s, not written", relative.c_str(), root.c_str());
        return false;
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const uint8_t* p = bytes.bytes();
    std::size_t left = bytes.length();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ok = ::fchmod(fd, PlainMode(attributes, 0644)) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!touch) SetDate(target.string(), attributes.dateForKey(profilefiles::kFileModificationDate));
    return ok;
}

void VProfileBundler::writeFileDictionary(const PlDictionary& files, const std::string& folderIn) {
    std::string folder = Expand(folderIn);
    if (folder.empty()) return;
    if (profilefiles::Exists(folder) && !update) folder = appendNumberToFilename(folder);
    if (!profilefiles::IsFolder(folder)) {
        if (!platform::PlCreateDirectories(folder)) {
            VSystemLog("Profile bundle: the folder %s cannot be made", folder.c_str());
            return;
        }
        message("Directory: %s  -Created\n", "Directory: %@  -Created\n", folder, true);
    }

    const PlDictionary folders = files.dictionaryForKey(SubdirectoriesKey());
    for (const auto& [key, value] : folders.entries()) {
        const std::string relative = key.str();
        if (!profilefiles::IsSafeRelativePath(relative)) {
            VSystemLog("Profile bundle: the folder name %s is refused", relative.c_str());
            continue;
        }
        const fs::path target = fs::path(folder) / relative;
        if (profilefiles::Exists(target.string())) continue;
        std::error_code ec;
        fs::create_directories(target, ec);
        if (ec || !Inside(target, folder)) continue;
        fs::permissions(target, static_cast<fs::perms>(PlainMode(value.asDictionary(), 0755)), ec);
        message("Directory: %s  -Created\n", "Directory: %@  -Created\n", target.string(), true);
    }

    const PlDictionary attributes = files.dictionaryForKey(FileAttributesKey());
    for (const auto& [key, value] : files.entries()) {
        const std::string relative = key.str();
        if (IsBundleKey(relative)) continue;
        if (!value.isData() || !profilefiles::IsSafeRelativePath(relative)) {
            VSystemLog("Profile bundle: the entry %s is refused", relative.c_str());
            continue;
        }
        const std::string target = (fs::path(folder) / relative).string();
        if (profilefiles::Exists(target) && !update) {
            message("Error: File  %s  already exists, use -u to overwrite \n",
                    "Error: File  %@  already exists, use -u to overwrite \n", target, false);
            continue;
        }
        if (writeItem(folder, relative, value.asData(), attributes.dictionaryForKey(key)))
            message("File: %s  -Written\n", "File: %@  -Written\n", target, true);
    }

    // Writing into a folder changed its date; the stored one goes back last.
    for (const auto& [key, value] : folders.entries()) {
        const std::string relative = key.str();
        if (!profilefiles::IsSafeRelativePath(relative)) continue;
        const fs::path target = fs::path(folder) / relative;
        if (Inside(target, folder) && profilefiles::IsFolder(target.string()))
            SetDate(target.string(), value.asDictionary().dateForKey(profilefiles::kFileModificationDate));
    }
}

// ---------------------------------------------------------------------------
// Import

bool VProfileBundler::importProfileBundles(const std::string& folderIn, const std::string& destinationIn) {
    const std::string folder = Expand(folderIn), destination = Expand(destinationIn);
    if (!profilefiles::Exists(destination)) platform::PlCreateDirectories(destination);
    profilefiles::WalkFolder(folder, [&](const std::string& relative, bool) {
        if (!VNSStringCategory::isNormalFileOrFolder(PlString(relative)))
            return profilefiles::WalkStep::SkipDescendants;
        if (profilefiles::Extension(relative) == "VProf")
            importProfileBundle(Join(folder, relative), destination);
        return profilefiles::WalkStep::Continue;
    });
    return true;
}

bool VProfileBundler::importProfileBundle(const std::string& bundle, const std::string& destination) {
    const PlDictionary files = fileDictionaryFromArchive(bundle);
    const PlDictionary bom = bomDictionaryFromArchive(bundle);
    if (files.isNil() || bom.isNil() || destination.empty()) return false;
    for (const auto& [key, value] : files.entries()) {
        const std::string ext = profilefiles::Extension(key.str());
        if (ext == "VCtrl") {
            writeBinaryProfileAt(destination, key.str(), files);
        } else if (ext == "VQpat") {
            const PlData bytes = value.asData();
            const VQuickPatch qp = VQuickPatch::quickPatchFromData(bytes);
            if (qp.empty()) continue;
            // The name comes from the file's own attributes: it must stay one
            // file of the destination.
            if (!IsPlainFileName(qp.name())) {
                VSystemLog("Profile bundle: the quick patch name %s is refused", qp.name().c_str());
                continue;
            }
            std::string error;
            bytes.writeToFile(Join(destination, qp.name() + ".VQpat"), true, &error);
        }
    }
    return true;
}

bool VProfileBundler::writeBinaryProfileAt(const std::string& destination, const std::string& key,
                                           const PlDictionary& files) {
    auto peek = VProfileXMLPeek::initWithData(files.dataForKey(key));
    if (!peek->isProfile()) return false;
    const std::vector<std::string> parts = Components(peek->fixtureID());
    if (parts.size() != 3) return false;
    const std::string target = Join(destination, parts[0] + "-" + parts[1] + "-" + parts[2] + ".VPBin");
    BlobHeader* record = buildBlobFromBundleKey(key, *peek, files);
    if (!record) return true;
    std::string error;
    if (!PlData::dataWithBytes(record, record->length).writeToFile(target, true, &error)) {
        log("Error writing Binary Profile: %@", target);
        VSystemLog("Error writing Binary Profile: %s", target.c_str());
    }
    std::free(record);
    return true;
}

BlobHeader* VProfileBundler::buildBlobFromBundleKey(const std::string& key, VProfileXMLPeek& peek,
                                                    const PlDictionary& files) {
    VOBufferStream out(1024);
    out.WriteBlobHeader(189, 0, 1, 0);
    VCDescStream desc(&out, false);

    const std::vector<std::string> parts = Components(peek.fixtureID());
    if (parts.size() > 2) {
        desc.OpenList(kKeyFixtureID);
        desc.WriteCFString(kKeyManufacturer, PlString(parts[0]));
        desc.WriteCFString(kKeyFixture, PlString(parts[1]));
        desc.WriteCFString(kKeyOption, PlString(parts[2]));
        desc.CloseList();
        if (parts[1] == "Zephon") log("Zephon Bundle Found");
    }
    desc.WriteUInt32(kKeyModDate, DateTo1904(peek.modDate()));

    const PlData xml = files.dataForKey(key);
    if (xml.length() == 0) return nullptr;
    desc.WriteCompressedData(kKeyXML, xml.bytes(), static_cast<uint32_t>(xml.length()));
    std::vector<PlObject> names;
    for (const auto& n : peek.legacyNames()) names.push_back(PlString(n));
    const PlData legacy =
        platform::KeyedArchiver::archivedDataWithRootObject(platform::PlArray::arrayWithVector(names));
    if (!legacy.isNil()) desc.WriteCFData(kKeyLegacyNames, legacy);

    const std::string folder = FolderPart(key);
    std::string configuration;
    desc.OpenList(kKeyResources);
    for (const auto& [path, role] : peek.paths()) {
        if (role == "default_configuration") {
            configuration = Join(folder, path);
            continue;
        }
        if (!path.empty() && path.front() == '/') continue;
        const PlData bytes = files.dataForKey(Join(folder, path));
        if (bytes.length() == 0) continue;
        desc.OpenList(0);
        desc.WriteCFString(kKeyRole, PlString(role));
        desc.WriteCFString(kKeyPath, PlString(path));
        desc.WriteCFData(kKeyFileData, bytes);
        desc.CloseList();
    }
    desc.CloseList();

    if (!configuration.empty()) {
        const PlData configXML = files.dataForKey(configuration);
        auto configPeek = VProfileConfigXMLPeek::initWithData(configXML.bytes(), configXML.length());
        if (configXML.length() && configPeek->isConfiguration()) {
            desc.OpenList(kKeyDefaultConfig);
            desc.WriteCompressedData(kKeyConfigXML, configXML.bytes(),
                                     static_cast<uint32_t>(configXML.length()));
            desc.OpenList(kKeyResources);
            for (const auto& [path, role] : configPeek->paths()) {
                if (!path.empty() && path.front() == '/') continue;
                const PlData bytes = files.dataForKey(Join(folder, path));
                if (bytes.length() == 0) continue;
                desc.OpenList(0);
                desc.WriteCFString(kKeyRole, PlString(role));
                desc.WriteCFString(kKeyPath, PlString(path));
                desc.WriteCFData(kKeyFileData, bytes);
                desc.CloseList();
            }
            desc.CloseList();
            desc.CloseList();
        }
    }

    const uint8_t end[2] = {0, 0};
    out.Write(end, 2);
    if (out.IsFull()) return nullptr;
    const uint32_t total = out.GetPosition();
    out.WriteAtPosition(total, static_cast<unsigned int>(offsetof(BlobHeader, length)));
    auto* header = reinterpret_cast<BlobHeader*>(out.DetachBuffer());
    if (header) VBlob::SetTimeStamp(header);
    return header;
}
