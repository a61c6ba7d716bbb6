#include "foundation/VNSStringPathCategory.h"

#include "foundation/VSystemLog.h"
#include "foundation/VUtilities.h"
#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlFolders.h"
#include "platform/text/MacRoman.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

const char kSabrelFolderNames[18][32] = {
    "Support", "Load Modules",  "DEPRECATED",    "Profiles", "Gobos",     "Console Profiles",
    "Help",    "Dimmer Curves", "Dimmer Curves", "Media",    "K415 Data", "Support",
    "temp",    "Show Files",    "Raw-Profiles",  "Library",  "Cache",     "Profiles",
};

namespace {

constexpr uint32_t Code(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint8_t(c[3]);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// A name from a caller that has to stay one level inside its folder.
bool IsPlainName(const std::string& name) {
    return name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

PlString Folder(const PlString& base, int index, bool create, bool resolve) {
    return VNSStringPathCategory::addComponent(base, PlString(kSabrelFolderNames[index]), create, resolve);
}

} // namespace

PlString VNSStringPathCategory::applicationPreferencesPath() {
    PlArray libraries = PlFolders::searchPathForFolder(PlFolder::Library);
    VSystemLog("applicationPreferencesPath %s", libraries.description().UTF8String());
    if (libraries.count() == 0) return PlString();
    PlString folder = PlFolders::pathForFolder(PlFolder::Preferences);
    if (folder.isNil()) return PlString();
    return folder.stringByAppendingPathComponent(PlBundle::mainBundle().bundleIdentifier())
        .stringByAppendingPathExtension("plist");
}

PlString VNSStringPathCategory::applicationSupportPath() {
    PlString path = PlFolders::pathForFolder(PlFolder::ApplicationSupport, true);
    if (path.isNil())
        path = PlFolders::temporaryDirectory().stringByAppendingPathComponent(
            PlBundle::mainBundle().bundleIdentifier());
    mkdir(path.UTF8String(), 0755);
    return path;
}

PlString VNSStringPathCategory::currentUserDocumentsDirectory() {
    PlArray documents = PlFolders::searchPathForFolder(PlFolder::Documents);
    return documents.count() ? documents.objectAtIndex(0).asString() : PlString();
}

PlString VNSStringPathCategory::addComponent(const PlString& path, const PlString& component,
                                             bool createFolder, bool resolveAlias) {
    PlString joined = path.stringByAppendingPathComponent(component);
    if (resolveAlias) joined = VNSStringPathCategory::resolveAlias(joined);
    if (createFolder) mkdir(joined.UTF8String(), 0755);
    return joined;
}

PlString VNSStringPathCategory::resolveAlias(const PlString& path) {
    std::string p = path.str();
    // A chain of links ends within 40 steps, as the kernel's own lookup does.
    for (int step = 0; step < 40; ++step) {
        std::error_code ec;
        if (!fs::is_symlink(p, ec)) return PlString(p);
        fs::path target = fs::read_symlink(p, ec);
        if (ec) return PlString(path.str());
        if (target.is_relative()) target = fs::path(p).parent_path() / target;
        p = target.lexically_normal().string();
    }
    return PlString(path.str());
}

PlString VNSStringPathCategory::pathFromFolderID(uint32_t code, const PlString& name, bool createFolder,
                                                 bool resolveAlias) {
    const bool named = !name.isNil() && !name.str().empty();
    if (named && !IsPlainName(name.str())) {
        VSystemLog("Refusing the name '%s' in pathFromFolderID: it names another folder", name.UTF8String());
        return PlString();
    }
    PlString folder;
    bool mustExist = false;
    bool logNil = true;
    switch (code) {
    case Code("LOAD"):
        folder = Folder(applicationSupportPath(), 1, createFolder, resolveAlias);
        mustExist = true;
        break;
    case Code("GOBO"):
        folder = Folder(applicationSupportPath(), 4, createFolder, resolveAlias);
        mustExist = true;
        break;
    case Code("BTIN"): {
        PlString resources = PlBundle::mainBundle().resourcePath();
        if (!resources.isNil()) folder = Folder(resources, 5, false, false);
        mustExist = true;
        break;
    }
    case Code("HELP"):
        folder = Folder(applicationSupportPath(), 6, createFolder, resolveAlias);
        mustExist = true;
        break;
    case Code("CATA"):
        folder = Folder(applicationSupportPath(), 9, createFolder, resolveAlias);
        mustExist = true;
        break;
    case Code("SUPP"):
        folder = Folder(applicationSupportPath(), 11, createFolder, resolveAlias);
        mustExist = true;
        break;
    case Code("Temp"):
        folder = Folder(applicationSupportPath(), 12, createFolder, resolveAlias);
        mustExist = true;
        break;
    case Code("LIBR"):
        folder = Folder(applicationSupportPath(), 15, createFolder, resolveAlias);
        mustExist = true;
        break;
    case Code("VDat"):
        folder = Folder(applicationSupportPath(), 10, createFolder, resolveAlias);
        break;
    case Code("SFs "):
        folder = Folder(Folder(applicationSupportPath(), 10, createFolder, resolveAlias), 13, createFolder,
                        resolveAlias);
        break;
    case Code("LDim"):
        folder = Folder(Folder(applicationSupportPath(), 15, createFolder, resolveAlias), 7, createFolder,
                        resolveAlias);
        break;
    case Code("PCac"):
        folder = Folder(Folder(applicationSupportPath(), 16, createFolder, resolveAlias), 17, createFolder,
                        resolveAlias);
        break;
    case 16:
    case Code("3DFD"):
    case Code("SFT "):
        logNil = !named;
        break;
    case Code("PRXm"):
    default:
        break;
    }
    // An optional folder (a profile library, a catalogue) that this
    // installation has not got is no error: the caller goes without it.
    bool absent = false;
    if (!folder.isNil() && mustExist && !IsDirectory(folder.str())) {
        folder = PlString();
        absent = true;
    }
    if (!folder.isNil() && named) folder = addComponent(folder, name, createFolder, resolveAlias);
    if (folder.isNil() && logNil && !absent) VSystemLog("nil string in pathFromFolderID");
    return folder;
}

PlString VNSStringPathCategory::findFreeName(const PlString& name) {
    return findFreeName(name, pathFromFolderID(kShowFilesFolder, PlString(), false, false));
}

PlString VNSStringPathCategory::findFreeName(const PlString& name, const PlString& folder) {
    if (name.isNil() || name.str().empty()) return findFreeName(PlString("Untitled"));
    std::string n;
    for (char c : name.str()) {
        if (c == '/' || c == ':')
            n += '-';
        else if (c != '\0')
            n += c;
    }
    if (n == "." || n == "..") return findFreeName(PlString("Untitled"));
    const std::string base = folder.str();
    auto taken = [&](const std::string& candidate) { return Exists(base + "/" + candidate); };
    if (!taken(n)) return PlString(n);
    std::string stem = n;
    long long counter = 1;
    const char last = n.back();
    if (last >= '1' && last <= '9') {
        for (size_t i = n.size(); i-- > 0;) {
            if (n[i] != ' ') continue;
            std::string digits = n.substr(i + 1);
            if (digits.empty() || digits.size() > 12 ||
                digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            long long value = std::stoll(digits);
            if (value <= 0) continue;
            stem = n.substr(0, i);
            counter = value + 1;
            break;
        }
    }
    for (;; ++counter) {
        std::string candidate = stem + " " + std::to_string(counter);
        if (!taken(candidate)) return PlString(candidate);
    }
}

PlString VNSStringPathCategory::VGetResourceString(uint16_t table, uint16_t index) {
    VStr255 text = ::VGetResourceString(table, index);
    return PlString(
        platform::MacRomanToUTF8(std::string(reinterpret_cast<const char*>(text.PStr() + 1), text.Length())));
}
