#include "servers/files/PexaSettingsFiles.h"

#include "app/AppVersion.h"
#include "platform/foundation/PlFolders.h"
#include "platform/foundation/PlUserDefaults.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;

namespace {

struct FilesState {
    std::optional<std::string> root;
    std::string settingsPath, addressPath;
    PlDictionary settings, address;
    bool hasPrefsFolder = false;
    int mediaScanMode = 0;
    std::string machineRoot; // tests only
    std::string alignmentPath, projectionPath;
};

FilesState& S() {
    static FilesState state;
    return state;
}

std::string Machine(const std::string& absolute) {
    return S().machineRoot.empty() ? absolute : S().machineRoot + absolute;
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
    return fs::exists(fs::symlink_status(path, ec)) && fs::exists(path, ec);
}

std::string UserName() {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

// Where mounted volumes appear: the desktop's own places first.
std::vector<std::string> VolumeFolders() {
    const std::string user = UserName();
    std::vector<std::string> list{Machine("/Volumes")};
    if (!user.empty()) {
        list.push_back(Machine("/media/" + user));
        list.push_back(Machine("/run/media/" + user));
    }
    list.push_back(Machine("/mnt"));
    return list;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

PlDictionary ReadDictionary(const std::string& path) {
    if (path.empty() || !IsFile(path)) return PlDictionary();
    return PlDictionary::mutableDictionaryWithContentsOfFile(PlString(path));
}

std::string NewerOrOlder(const std::string& newer, const std::string& older) {
    return S().mediaScanMode > 0 && IsFile(newer) ? newer : older;
}

} // namespace

std::string PexaSettingsFiles::resolveAliasFile(const std::string& path, bool* resolved) {
    if (resolved) *resolved = false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return path; // only links to folders read as aliases
    const fs::path target = fs::read_symlink(path, ec);
    if (ec || !target.is_absolute()) return path;
    if (resolved) *resolved = true;
    return target.string();
}

std::optional<std::string> PexaSettingsFiles::pexaRootPath(bool force) {
    FilesState& s = S();
    if (s.root && !force) return s.root;
    std::optional<std::string> taken;
    const std::string top = resolveAliasFile(Machine("/Pexa"), nullptr);
    if (Exists(top)) taken = top;
    if (!taken) {
        for (const std::string& volumes : VolumeFolders()) {
            std::error_code ec;
            std::vector<std::string> names;
            for (fs::directory_iterator it(volumes, ec), end; !ec && it != end; it.increment(ec))
                names.push_back(it->path().filename().string());
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) {
                const std::string candidate = resolveAliasFile(volumes + "/" + name + "/Pexa", nullptr);
                if (IsFolder(candidate)) {
                    taken = candidate;
                    break;
                }
            }
            if (taken) break;
        }
    }
    if (!taken) {
        const std::string home = HomeFolder();
        if (!home.empty()) {
            const std::string candidate = resolveAliasFile(home + "/Pexa", nullptr);
            if (IsFolder(candidate)) taken = candidate;
        }
    }
    if (taken && taken != s.root) s.root = taken;
    if (!s.root) {
        s.settingsPath.clear();
        s.addressPath.clear();
        s.settings = PlDictionary::mutableDictionary();
        s.address = PlDictionary::mutableDictionary();
        return std::nullopt;
    }
    const std::string& R = *s.root;
    s.hasPrefsFolder = s.mediaScanMode > 0 && IsFolder(R + "/Preferences");
    s.settingsPath = NewerOrOlder(R + "/Preferences/PexaSettings.plist", R + "/PexaSettings.plist");
    s.addressPath = NewerOrOlder(R + "/Preferences/PexaAddress.plist", R + "/PexaAddress.plist");
    s.settings = PlDictionary();
    s.address = PlDictionary();
    reloadPexaSettings();
    s.address = ReadDictionary(s.addressPath);
    if (s.address.isNil()) s.address = PlDictionary::mutableDictionary();
    return s.root;
}

void PexaSettingsFiles::reloadPexaSettings() {
    FilesState& s = S();
    s.settings = ReadDictionary(s.settingsPath);
    if (s.settings.isNil() && s.root) s.settings = ReadDictionary(*s.root + "/PexaTolvane.plist");
    if (s.settings.isNil()) s.settings = PlDictionary::mutableDictionary();
}

const PlDictionary& PexaSettingsFiles::PexaSettingsDict() {
    if (S().settings.isNil()) S().settings = PlDictionary::mutableDictionary();
    return S().settings;
}

const PlDictionary& PexaSettingsFiles::PexaAddressDict() {
    if (S().address.isNil()) S().address = PlDictionary::mutableDictionary();
    return S().address;
}

std::string PexaSettingsFiles::getPexaSettingsPath() {
    return S().settingsPath;
}
std::string PexaSettingsFiles::getPexaAddressPath() {
    return S().addressPath;
}

void PexaSettingsFiles::createPathsIfNeeded() {
    FilesState& s = S();
    if (!s.root) pexaRootPath(false);
    if (!s.root) return;
    const std::string folder = s.hasPrefsFolder ? *s.root + "/Preferences" : *s.root;
    if (s.settingsPath.empty()) s.settingsPath = folder + "/PexaSettings.plist";
    if (s.addressPath.empty()) s.addressPath = folder + "/PexaAddress.plist";
}

bool PexaSettingsFiles::savePexaSettings() {
    createPathsIfNeeded();
    FilesState& s = S();
    if (s.settingsPath.empty() || s.addressPath.empty()) return false;
    const bool a = PexaSettingsDict().writeToFile(PlString(s.settingsPath), true);
    const bool b = PexaAddressDict().writeToFile(PlString(s.addressPath), true);
    return a && b;
}

bool PexaSettingsFiles::daemonSetPref(const std::string& key, const PlObject& value) {
    PexaSettingsDict().setObject(value, key);
    return savePexaSettings();
}

std::optional<std::string> PexaSettingsFiles::archivePexaSettings() {
    createPathsIfNeeded();
    FilesState& s = S();
    if (!s.root || !IsFile(s.settingsPath)) return std::nullopt;
    const std::string folder = *s.root + "/archive/PexaSettings";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!IsFolder(folder)) return std::nullopt;
    struct stat st {};
    if (stat(s.settingsPath.c_str(), &st) != 0) return std::nullopt;
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    char date[64];
    std::strftime(date, sizeof date, "%Y_%m_%d_%Hh_%Mm_%Ss", &local);
    std::string version = px::AppVersionString();
    std::replace(version.begin(), version.end(), ' ', '_');
    const std::string copy = folder + "/PexaSettings_" + version + "_" + date + ".plist";
    fs::copy_file(s.settingsPath, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) return std::nullopt;
    return copy;
}

std::vector<std::string> PexaSettingsFiles::getArchivePexaSettingsFiles(std::string* archiveFolder) {
    std::vector<std::string> names;
    if (!pexaRootPath(false)) return names;
    const std::string folder = *S().root + "/archive/PexaSettings";
    if (archiveFolder) *archiveFolder = folder;
    std::vector<std::pair<fs::file_time_type, std::string>> dated;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code timeError;
        const fs::file_time_type when = fs::last_write_time(it->path(), timeError);
        if (timeError) continue;
        dated.emplace_back(when, it->path().filename().string());
    }
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [when, name] : dated) names.push_back(std::move(name));
    return names;
}

std::string PexaSettingsFiles::pexaLaunchPath() {
    // The server application's own preference file, named after its bundle
    // identifier (a setting of ours).
    PlString id = platform::PlUserDefaults::standardUserDefaults()->stringForKey("PexaServerBundleIdentifier");
    if (id.isNil() || id.length() == 0) id = PlString("pexa.server");
    const std::string name = id.str();
    if (name.find('/') != std::string::npos || name.rfind("..", 0) == 0) return {};
    const PlString folder = platform::PlFolders::pathForFolder(platform::PlFolder::Preferences);
    if (folder.isNil()) return {};
    const fs::path file = fs::path(folder.str()).parent_path() / (name + ".plist");
    const PlDictionary prefs = ReadDictionary(file.string());
    if (prefs.isNil()) return {};
    const PlString path = prefs.stringForKey("last_launch_path");
    return path.isNil() ? std::string() : path.str();
}

std::string PexaSettingsFiles::mediaInfoPath() {
    if (!pexaRootPath(false)) return {};
    const std::string& R = *S().root;
    return NewerOrOlder(R + "/Preferences/Info/MediaInfo.plist", R + "/Media/MediaInfo.plist");
}

std::string PexaSettingsFiles::modelInfoPath() {
    if (!pexaRootPath(false)) return {};
    const std::string& R = *S().root;
    return NewerOrOlder(R + "/Preferences/Info/ModelInfo.plist", R + "/Models/ModelInfo.plist");
}

std::string PexaSettingsFiles::alignmentFilesPath() {
    return S().alignmentPath;
}
std::string PexaSettingsFiles::projectionFilesPath() {
    return S().projectionPath;
}
void PexaSettingsFiles::setFoundPaths(const std::string& alignment, const std::string& projection) {
    S().alignmentPath = alignment;
    S().projectionPath = projection;
}

int PexaSettingsFiles::mediaScanMode() {
    return S().mediaScanMode;
}
void PexaSettingsFiles::setMediaScanMode(int mode) {
    S().mediaScanMode = mode;
}
bool PexaSettingsFiles::hasPrefsFolder() {
    return S().hasPrefsFolder;
}

void PexaSettingsFiles::setMachineRootForTesting(const std::string& folder) {
    S().machineRoot = folder;
    S().root.reset();
}

void PexaSettingsFiles::resetForTesting() {
    const std::string machine = S().machineRoot;
    S() = FilesState{};
    S().machineRoot = machine;
}
