#include "servers/files/PexaMediaScan.h"

#include "servers/files/PexaSettingsFiles.h"

#include "platform/foundation/PlBundle.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct ScanState {
    std::vector<MediaScanReport> errors;
    std::vector<std::string> folders;
    std::vector<pexaMediaFileRefPtr> toBeDeleted;
    std::string mediaInfoPath, modelInfoPath;
    std::size_t entries = 0;
};

ScanState& S() {
    static ScanState state;
    return state;
}

// A tree larger than this is not a server's content folder; the scan stops
// there and says so.
constexpr std::size_t kMaxScanEntries = 200000;

// "%d" as the C library reads it: blanks, a sign, digits (held within int).
bool ReadInt(const std::string& s, std::size_t& at, int& out) {
    std::size_t i = at;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t digits = i;
    long long v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        v = std::min<long long>(v * 10 + (s[i] - '0'), static_cast<long long>(INT_MAX) + 1);
        ++i;
    }
    if (i == digits) return false;
    if (negative) v = -v;
    out = static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    at = i;
    return true;
}

// A literal text of a pattern: a blank matches any run of blanks (or none).
bool ReadLiteral(const std::string& s, std::size_t& at, const char* literal) {
    std::size_t i = at;
    for (const char* c = literal; *c; ++c) {
        if (*c == ' ') {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            continue;
        }
        if (i >= s.size() || s[i] != *c) return false;
        ++i;
    }
    at = i;
    return true;
}

// How many numbers "[%d]<between>%d." reads from the name.
int BracketPattern(const std::string& name, const char* between, int& group, int& folder) {
    std::size_t at = 0;
    if (!ReadLiteral(name, at, "[")) return 0;
    if (!ReadInt(name, at, group)) return 0;
    if (!ReadLiteral(name, at, "]") || !ReadLiteral(name, at, between)) return 1;
    return ReadInt(name, at, folder) ? 2 : 1;
}

bool EqualsNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return i == a.size() && b[i] == 0;
}

std::string Extension(const std::string& file) {
    const std::size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

uint32_t Code(const char* four) {
    return static_cast<uint32_t>(static_cast<uint8_t>(four[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(four[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(four[2])) << 8 | static_cast<uint8_t>(four[3]);
}

void AddReference(std::vector<pexaMediaFileRefPtr>& result, const std::string& path, int phase, bool folder) {
    result.push_back(pexaMediaFileRef::pexaMediaFileRefWithPath(path, phase, folder));
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}
bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void ScanTree(std::vector<pexaMediaFileRefPtr>& result, const std::string& folder, int phase, int aliasMode,
              bool top) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        if (++S().entries > kMaxScanEntries) {
            if (S().entries == kMaxScanEntries + 1) PexaMediaScan::addError("Too many files to scan", folder);
            return;
        }
        const std::string name = entry.filename().string();
        if (name.empty() || name[0] == '.' || name.rfind("Icon\r", 0) == 0) continue;
        if (phase == 9 && name == "pexa_archive") continue;
        std::string path = entry.string();
        const bool asAlias = (name.size() >= 5 && name.compare(name.size() - 5, 5, "alias") == 0) || aliasMode == 1 ||
                             (aliasMode == 0 && top);
        bool viaAlias = false;
        if (asAlias) {
            bool resolved = false;
            const std::string target = PexaSettingsFiles::resolveAliasFile(path, &resolved);
            if (resolved) {
                if (target.empty() || !Exists(target)) {
                    PexaMediaScan::addError("Alias could not be resolved", path);
                    continue;
                }
                PexaMediaScan::addAliasResult("Alias resolved", path, target);
                path = target;
                viaAlias = true;
            }
        }
        std::error_code st;
        const fs::file_status status = fs::symlink_status(path, st);
        if (viaAlias) {
            if (!IsFolder(path)) {
                PexaMediaScan::addError("Alias is not a directory", path);
                continue;
            }
            AddReference(result, path, phase, true);
            ScanTree(result, path, phase, 2, false);
        } else if (fs::is_directory(status)) {
            AddReference(result, path, phase, true);
            ScanTree(result, path, phase, aliasMode, false);
        } else {
            AddReference(result, path, phase, false);
        }
    }
}

} // namespace

// ---- References ----------------------------------------------------------------------------

ParsedFolderName scanParentName(const std::string& name) {
    ParsedFolderName r;
    if (!name.empty() && name[0] == '[') {
        int group = 0, folder = 0;
        for (const char* between : {" ", "", "."}) {
            group = 0;
            folder = 0;
            const int n = BracketPattern(name, between, group, folder);
            if (n == 2) {
                r = {true, folder, group};
                break;
            }
            if (n == 1 && std::string(between) == ".") r = {true, 0, group};
        }
    } else {
        std::size_t at = 0;
        int folder = 0;
        const bool read = ReadInt(name, at, folder);
        r.folder = read ? folder : 0;
        r.valid = read || name.empty();
        const std::string ext = Extension(name);
        std::size_t g = 0;
        int group = 0;
        if (!ext.empty() && ReadLiteral(ext, g, "group ") && ReadInt(ext, g, group)) r.group = group;
    }
    if (r.folder < 0 || r.folder > 255) {
        r.folder = 0;
        r.valid = false;
    }
    if (r.group < 0 || r.group > 255) r.folder = 0;
    return r;
}

uint32_t MediaExtensionCode(const std::string& extension) {
    char four[4] = {' ', ' ', ' ', ' '};
    int n = 0;
    for (const char c : extension) {
        if (n == 4) break;
        if (c == '_') continue;
        four[n++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return Code(four);
}

int MediaTypeForCode(uint32_t code) {
    static const std::vector<std::pair<int, std::vector<const char*>>> kTable = {
        {1, {"antx", "avi ", "dv  ", "gif ", "jpeg", "jpg ", "jpgm", "m4v ", "mov ", "mp2 ", "mp4 ", "mpg ", "png ",
             "qtz ", "rtf ", "tga ", "tif ", "tiff", "txlk", "txt ", "vid ", "vign"}},
        {2, {"ai  ", "csv ", "dgob", "eps ", "kmz ", "obj ", "oblk", "ps  ", "svg ", "svge", "topo", "vle ", "vtxa"}},
        {3, {"txfx"}},
        {4, {"pxfx"}},
        {5, {"txtx"}},
        {6, {"pxtx"}},
        {7, {"scpt", "sh  "}},
        {8, {"prjn"}},
        {9, {"pmap"}},
        {10, {"alig", "imap", "plis"}},
        {11, {"aac ", "ac3 ", "aif ", "aifc", "aiff", "au  ", "m4a ", "mp3 ", "sd2 ", "snd ", "wav "}},
    };
    for (const auto& [type, codes] : kTable)
        for (const char* c : codes)
            if (Code(c) == code) return type;
    return -1;
}

pexaMediaFileRefPtr pexaMediaFileRef::pexaMediaFileRefWithPath(const std::string& path, int phase, bool isFolder) {
    auto ref = platform::PlMake<pexaMediaFileRef>();
    ref->path = path;
    ref->phase = phase;
    ref->isFolder = isFolder;
    const fs::path p(path);
    std::vector<std::string> parts;
    for (const fs::path& c : p)
        if (!c.empty() && c != "/") parts.push_back(c.string());
    if (isFolder) {
        ref->parent = parts.empty() ? std::string() : parts.back();
    } else {
        ref->file = parts.empty() ? std::string() : parts.back();
        ref->parent = parts.size() >= 2 ? parts[parts.size() - 2] : std::string();
    }
    int fileNumber = 0;
    if (!isFolder) {
        std::size_t at = 0;
        int n = 0;
        if (ReadInt(ref->file, at, n) && n >= 0 && n <= 255) {
            ref->numValid = true;
            fileNumber = n;
        }
    }
    const ParsedFolderName folder = scanParentName(ref->parent);
    ref->parentValid = folder.valid;
    ref->medianum = static_cast<uint32_t>(fileNumber);
    if (ref->parentValid && ref->numValid)
        ref->medianum |= static_cast<uint32_t>(folder.folder & 0xFF) << 8 | static_cast<uint32_t>(folder.group & 0xFF) << 16;
    if (isFolder) {
        ref->type = 0;
    } else {
        ref->fourCC = MediaExtensionCode(Extension(ref->file));
        ref->type = MediaTypeForCode(ref->fourCC);
    }
    const std::string dir = p.parent_path().string();
    auto& folders = S().folders;
    const auto it = std::find(folders.begin(), folders.end(), dir);
    ref->folderIndex = static_cast<int>(it - folders.begin());
    if (it == folders.end()) folders.push_back(dir);
    return ref;
}

int pexaMediaFileRef::compareMediaNumbers(pexaMediaFileRef& other) {
    if (medianum == 0 && other.medianum == 0) {
        if (folderIndex != other.folderIndex) return folderIndex < other.folderIndex ? -1 : 1;
        if (phase != other.phase) return phase < other.phase ? -1 : 1;
        return 0;
    }
    if (medianum != other.medianum) return medianum < other.medianum ? -1 : 1;
    if (&other != this) {
        if (path == other.path) {
            auto& dups = S().toBeDeleted;
            if (std::none_of(dups.begin(), dups.end(), [&](const pexaMediaFileRefPtr& d) { return d.get() == &other; }))
                dups.push_back(pexaMediaFileRefPtr(&other));
        } else {
            conflict = other.conflict = true;
        }
    }
    return 0;
}

std::string pexaMediaFileRef::description() const {
    char text[1024];
    if (isFolder) {
        std::snprintf(text, sizeof text, "<pexaMediaFileRef: %d %08x (%d) [%d] '%s'", 0, medianum, phase, folderIndex,
                      parent.c_str());
    } else {
        char four[5] = {static_cast<char>(fourCC >> 24), static_cast<char>(fourCC >> 16), static_cast<char>(fourCC >> 8),
                        static_cast<char>(fourCC), 0};
        std::snprintf(text, sizeof text, "<pexaMediaFileRef: %d %08x %s %s '%.4s' (%d) [%d] '%s/%s'", type, medianum,
                      parentValid ? "Y" : "N", conflict ? "C" : " ", four, phase, folderIndex, parent.c_str(),
                      file.c_str());
    }
    return text;
}

// ---- The scan -----------------------------------------------------------------------------------

uint32_t PexaMediaScan::finalNumber(const pexaMediaFileRef& r) {
    const uint32_t t = r.medianum;
    switch (r.type) {
    case 0: return t;
    case 1:
        if (r.phase == 3) return t | (EqualsNoCase(r.parent, "masks") ? 0x8000100u : 0x8000000u);
        return r.parentValid ? t | 0x1000000u : kNoMediaNumber;
    case 2:
        if (r.parentValid) return t | 0x2000000u;
        if (r.fourCC == Code("vtxa") && r.phase == 8) return t | 0xD000000u;
        return kNoMediaNumber;
    case 3: return t | 0x3000000u;
    case 4: return t | 0x5000000u;
    case 5: return t | 0x4000000u;
    case 6: return t | 0x6000000u;
    case 7: return t | 0xA000000u;
    case 8: return t | 0xB000000u;
    case 9: return t | 0x9000000u;
    case 10: {
        if (r.fourCC == Code("alig") || r.phase == 6) return t | 0xC000000u;
        static const std::pair<const char*, uint32_t> kNamed[] = {
            {"PexaSettings.plist", 0xF000000u},   {"PexaAddress.plist", 0xF000001u},
            {"MediaInfo.plist", 0xF000002u},      {"ModelInfo.plist", 0xF000003u},
            {"MediaTimeCodes.plist", 0xF000004u}, {"MultiScreenData.plist", 0xF000005u},
            {"CITP_additions.plist", 0xF000006u}, {"CITPInfo.plist", 0xF000006u}};
        for (const auto& [name, number] : kNamed)
            if (EqualsNoCase(r.file, name)) return number;
        return kNoMediaNumber;
    }
    case 11: return r.phase == 0 && r.parentValid ? t | 0x11000000u : kNoMediaNumber;
    default: return kNoMediaNumber;
    }
}

void PexaMediaScan::scanDirectory(std::vector<pexaMediaFileRefPtr>& result, const std::string& folder, int phase,
                                  int aliasMode) {
    if (!IsFolder(folder)) return;
    ScanTree(result, folder, phase, aliasMode, true);
}

std::vector<pexaMediaFileRefPtr> PexaMediaScan::rawMediaScan(bool fromBundle) {
    std::vector<pexaMediaFileRefPtr> result;
    const std::optional<std::string> root = PexaSettingsFiles::pexaRootPath(false);
    if (!root) return result;
    const std::string& R = *root;
    ScanState& s = S();
    s = ScanState{};
    PexaSettingsFiles::setFoundPaths({}, {});
    const bool newer = PexaSettingsFiles::mediaScanMode() > 0;

    const platform::PlObject extra = PexaSettingsFiles::PexaSettingsDict().objectForKey("extra_volumes");
    std::vector<platform::PlObject> volumes;
    if (extra.isDictionary()) volumes = platform::PlDictionary::cast(extra).allValues().objects();
    else if (extra.isArray()) volumes = platform::PlArray::cast(extra).objects();
    for (const platform::PlObject& v : volumes)
        if (v.isString()) scanDirectory(result, platform::PlString::cast(v).str(), 9, 0);

    scanDirectory(result, R + "/Media", 0, 0);
    scanDirectory(result, R + "/Models", 1, 0);
    for (const char* plugins : {"/Plugins/Scripts", "/Plugins/Effects", "/Plugins/Transitions"})
        scanDirectory(result, R + plugins, 2, 2);
    scanDirectory(result, R + "/Plugins/Images", 3, 2);
    scanDirectory(result, R + "/PixelMapping", 4, 2);

    auto newerOrOlder = [&](const std::string& newerPath, const std::string& olderPath) {
        if (newer && IsFolder(newerPath)) return newerPath;
        if (newer && Exists(olderPath)) addWarning("Folder in v3.9 location", olderPath);
        return olderPath;
    };
    const std::string alignment = newerOrOlder(R + "/Preferences/Alignment", R + "/Alignment");
    scanDirectory(result, alignment, 6, 2);
    const std::string projection = newerOrOlder(R + "/Projection", R + "/Models/Projection");
    scanDirectory(result, projection, 5, 2);
    scanDirectory(result, newerOrOlder(R + "/Plugins/Snowflakes", R + "/Snowflakes"), 8, 2);
    PexaSettingsFiles::setFoundPaths(IsFolder(alignment) ? alignment : std::string(),
                                     IsFolder(projection) ? projection : std::string());

    if (newer && IsFolder(R + "/Preferences/ImageMapping")) {
        scanDirectory(result, R + "/Preferences/ImageMapping", 7, 2);
    } else if (IsFile(R + "/MultiScreenData.plist")) {
        AddReference(result, R + "/MultiScreenData.plist", 7, false);
        if (newer) addWarning("File in v3.9 location", R + "/MultiScreenData.plist");
    }

    const std::string settings = PexaSettingsFiles::getPexaSettingsPath();
    if (!settings.empty()) AddReference(result, settings, 10, false);
    for (const auto& [newerFile, olderFile] :
         {std::pair{R + "/Preferences/PexaAddress.plist", R + "/PexaAddress.plist"},
          std::pair{R + "/Preferences/CITPInfo.plist", R + "/CITP_additions.plist"}}) {
        if (newer && IsFile(newerFile)) {
            AddReference(result, newerFile, 10, false);
        } else if (IsFile(olderFile)) {
            if (newer) addWarning("File in v3.9 location", olderFile);
            AddReference(result, olderFile, 10, false);
        } else {
            addError("Can't locate file", olderFile);
        }
    }

    std::string plugins;
    if (fromBundle) {
        const platform::PlString resources = platform::PlBundle::mainBundle().resourcePath();
        if (!resources.isNil()) plugins = resources.str() + "/Plugins";
    } else if (const std::string launch = PexaSettingsFiles::pexaLaunchPath(); !launch.empty()) {
        plugins = launch + "/Contents/Resources/Plugins";
    }
    if (!plugins.empty() && IsFolder(plugins))
        scanDirectory(result, plugins, 11, 2);
    else
        addError("Pexa App bundle not available for scan", {});

    for (const pexaMediaFileRefPtr& r : result) {
        r->medianum = finalNumber(*r);
        if (r->medianum == 0xF000002u) s.mediaInfoPath = r->path;
        if (r->medianum == 0xF000003u) s.modelInfoPath = r->path;
    }
    std::stable_sort(result.begin(), result.end(), [](const pexaMediaFileRefPtr& a, const pexaMediaFileRefPtr& b) {
        if (a->medianum == 0 && b->medianum == 0) {
            if (a->folderIndex != b->folderIndex) return a->folderIndex < b->folderIndex;
            return a->phase < b->phase;
        }
        return a->medianum < b->medianum;
    });
    // Equal numbers lie side by side now: every pair of a run is compared,
    // so that each conflict is marked and each path found twice is kept once.
    for (std::size_t i = 0; i < result.size();) {
        std::size_t j = i + 1;
        while (j < result.size() && result[j]->medianum == result[i]->medianum) ++j;
        if (result[i]->medianum != 0)
            for (std::size_t a = i; a < j; ++a)
                for (std::size_t b = a + 1; b < j; ++b) result[a]->compareMediaNumbers(*result[b]);
        i = j;
    }
    result.erase(std::remove_if(result.begin(), result.end(),
                                [&](const pexaMediaFileRefPtr& r) {
                                    return std::any_of(s.toBeDeleted.begin(), s.toBeDeleted.end(),
                                                       [&](const pexaMediaFileRefPtr& d) { return d.get() == r.get(); });
                                }),
                 result.end());
    s.toBeDeleted.clear();
    return result;
}

const std::vector<MediaScanReport>& PexaMediaScan::mediaScanErrors() {
    return S().errors;
}
const std::vector<std::string>& PexaMediaScan::mediaScanFolders() {
    return S().folders;
}
void PexaMediaScan::addError(const std::string& text, const std::string& path) {
    S().errors.push_back({path, "error", text, {}});
}
void PexaMediaScan::addWarning(const std::string& text, const std::string& path) {
    S().errors.push_back({path, "warning", text, {}});
}
void PexaMediaScan::addAliasResult(const std::string& text, const std::string& path, const std::string& resolved) {
    S().errors.push_back({path, "info", text, resolved});
}
std::string PexaMediaScan::mediaInfoPath() {
    return S().mediaInfoPath;
}
std::string PexaMediaScan::modelInfoPath() {
    return S().modelInfoPath;
}
void PexaMediaScan::resetForTesting() {
    S() = ScanState{};
}
