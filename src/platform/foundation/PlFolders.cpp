#include "platform/foundation/PlFolders.h"

#include "platform/foundation/PlFileIO.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace platform {
namespace {

std::string PasswdHome() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string Home() {
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') return h;
    return PasswdHome();
}

std::string StripSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// An XDG variable counts only when it holds an absolute path.
std::string XdgBase(const char* variable, const char* fallbackUnderHome) {
    if (const char* v = std::getenv(variable); v && v[0] == '/') return StripSlashes(v);
    return StripSlashes(Home() + "/" + fallbackUnderHome);
}

// A folder named in the user's user-dirs.dirs ("$HOME/Desktop" or an absolute path).
std::string UserDir(const char* key, const char* fallbackName) {
    std::ifstream in(XdgBase("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::string v = line.substr(prefix.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.compare(0, 5, "$HOME") == 0) v = Home() + v.substr(5);
        if (!v.empty() && v[0] == '/' && v.find("/../") == std::string::npos) return StripSlashes(v);
    }
    return Home() + "/" + fallbackName;
}

std::string Temporary() {
    if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/') return StripSlashes(t);
    return "/tmp";
}

std::string UserLevel(PlFolder folder) {
    switch (folder) {
    case PlFolder::ApplicationSupport:
    case PlFolder::Library:
        return XdgBase("XDG_DATA_HOME", ".local/share");
    case PlFolder::Logs:
        return XdgBase("XDG_STATE_HOME", ".local/state");
    case PlFolder::Preferences:
        return XdgBase("XDG_CONFIG_HOME", ".config");
    case PlFolder::Caches:
        return XdgBase("XDG_CACHE_HOME", ".cache");
    case PlFolder::Desktop:
        return UserDir("XDG_DESKTOP_DIR", "Desktop");
    case PlFolder::Documents:
        return UserDir("XDG_DOCUMENTS_DIR", "Documents");
    case PlFolder::Downloads:
        return UserDir("XDG_DOWNLOAD_DIR", "Downloads");
    case PlFolder::Temporary:
        return Temporary();
    case PlFolder::Home:
        return StripSlashes(Home());
    }
    return Temporary();
}

} // namespace

std::string PlFolders::applicationName() {
    return "Helmar";
}

PlString PlFolders::pathForFolder(PlFolder folder, bool create, std::string* error) {
    std::string path = UserLevel(folder);
    switch (folder) {
    case PlFolder::ApplicationSupport:
    case PlFolder::Library:
    case PlFolder::Preferences:
    case PlFolder::Caches:
        path.append("/").append(applicationName());
        break;
    case PlFolder::Logs:
        path.append("/").append(applicationName()).append("/Logs");
        break;
    default:
        break;
    }
    // Settings may hold passwords: their folder is the user's alone.
    const unsigned mode = folder == PlFolder::Preferences ? 0700 : 0777;
    if (create && !PlCreateDirectories(path, mode, error)) return PlString();
    return PlString(path);
}

PlArray PlFolders::searchPathForFolder(PlFolder folder) {
    return PlArray::arrayWithObjects({PlString(UserLevel(folder))});
}

PlString PlFolders::homeDirectory() {
    return PlString(StripSlashes(Home()));
}
PlString PlFolders::realHomeDirectory() {
    return PlString(StripSlashes(PasswdHome()));
}
PlString PlFolders::temporaryDirectory() {
    return PlString(Temporary());
}

} // namespace platform
