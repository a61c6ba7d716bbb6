#include "platform/foundation/PlBundle.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <limits.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef PX_RESOURCES_DIR
#define PX_RESOURCES_DIR ""
#endif
#ifndef PX_VERSION_STRING
#define PX_VERSION_STRING "0"
#endif

namespace platform {
namespace {

std::mutex gMutex;
std::string gOverride;
std::string gFound; // the searched folder, once found
bool gSearched = false;

std::string ExecutablePath() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

std::string ResourceFolder() {
    std::lock_guard lock(gMutex);
    if (!gOverride.empty()) return gOverride;
    if (!gSearched) {
        gSearched = true;
        const std::string exeDir = FolderOf(ExecutablePath());
        for (const std::string& candidate :
             {exeDir + "/resources", exeDir + "/../share/helmar/resources", std::string(PX_RESOURCES_DIR)}) {
            if (IsFolder(candidate)) {
                gFound = candidate;
                break;
            }
        }
    }
    return gFound;
}

// A relative path without "..": resources are named, never reached through.
bool SafeRelative(std::string_view p) {
    if (p.empty()) return true;
    if (p.front() == '/') return false;
    std::size_t i = 0;
    while (i <= p.size()) {
        const auto slash = p.find('/', i);
        const std::string_view part =
            p.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
        if (part == "..") return false;
        if (slash == std::string_view::npos) break;
        i = slash + 1;
    }
    return true;
}

} // namespace

PlBundle& PlBundle::mainBundle() {
    static PlBundle* bundle = new PlBundle();
    return *bundle;
}

PlString PlBundle::bundleIdentifier() const {
    return PlString("com.pexa.Helmar");
}
PlString PlBundle::executablePath() const {
    return PlString(ExecutablePath());
}
PlString PlBundle::bundlePath() const {
    return PlString(FolderOf(ExecutablePath()));
}

bool PlBundle::isOwnResource(PlTextRef path) const {
    char resolved[PATH_MAX];
    if (!::realpath(std::string(path.view()).c_str(), resolved)) return false;
    const std::string file(resolved);
    const std::string exeDir = FolderOf(ExecutablePath());
    std::vector<std::string> folders = {exeDir + "/resources", exeDir + "/../share/helmar/resources",
                                        std::string(PX_RESOURCES_DIR), ResourceFolder()};
    for (const std::string& folder : folders) {
        char real[PATH_MAX];
        if (folder.empty() || !::realpath(folder.c_str(), real)) continue;
        const std::string prefix = std::string(real) + "/";
        if (file.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

PlString PlBundle::resourcePath() const {
    const std::string folder = ResourceFolder();
    return folder.empty() ? PlString() : PlString(folder);
}

PlString PlBundle::pathForResource(PlTextRef name, PlTextRef type, PlTextRef subdirectory) const {
    const std::string folder = ResourceFolder();
    if (folder.empty() || name.view().empty()) return PlString();
    if (!SafeRelative(name.view()) || !SafeRelative(type.view()) || !SafeRelative(subdirectory.view()) ||
        type.view().find('/') != std::string_view::npos)
        return PlString();
    std::string path = folder;
    if (!subdirectory.view().empty()) path.append("/").append(subdirectory.view());
    path.append("/").append(name.view());
    if (!type.view().empty()) path += "." + std::string(type.view());
    return Exists(path) ? PlString(path) : PlString();
}

PlArray PlBundle::pathsForResourcesOfType(PlTextRef type, PlTextRef subdirectory) const {
    const std::string folder = ResourceFolder();
    if (folder.empty() || !SafeRelative(subdirectory.view())) return PlArray::array();
    std::string path = folder;
    if (!subdirectory.view().empty()) path.append("/").append(subdirectory.view());
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        const std::string suffix = type.view().empty() ? std::string() : std::string(".").append(type.view());
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == ".." || n.size() <= suffix.size()) continue;
            if (!suffix.empty() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
            names.push_back(path + "/" + n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<PlObject> out(names.begin(), names.end());
    return PlArray::arrayWithVector(out);
}

PlDictionary PlBundle::infoDictionary() const {
    const std::string exe = ExecutablePath();
    return PlDictionary::dictionaryWith({
        {"CFBundleIdentifier", bundleIdentifier()},
        {"CFBundleName", PlString("Helmar")},
        {"CFBundleExecutable",
         PlString(exe.substr(exe.rfind('/') == std::string::npos ? 0 : exe.rfind('/') + 1))},
        {"CFBundleShortVersionString", PlString(PX_VERSION_STRING)},
        {"CFBundleVersion", PlString(PX_VERSION_STRING)},
    });
}

PlObject PlBundle::objectForInfoDictionaryKey(PlTextRef key) const {
    return infoDictionary().objectForKey(key);
}

void PlBundle::setResourcePathForTesting(const std::string& path) {
    std::lock_guard lock(gMutex);
    gOverride = path;
}

} // namespace platform
