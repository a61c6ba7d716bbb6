#include "app/PxAppStartup.h"

#include "app/AppVersion.h"
#include "app/PxOController.h"
#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlFolders.h"
#include "platform/foundation/PlPropertyList.h"

#include <filesystem>
#include <system_error>

namespace {

bool WriteVersionFile(const std::string& path, std::string* error) {
    platform::PlDictionary dict = platform::PlDictionary::mutableDictionary();
    dict.setObject(platform::PlNumber::numberWithInt(kPxProfilesVersion), "kPxProfilesVersion");
    dict.setObject(platform::PlString(px::AppVersionString()), "CFBundleShortVersionString");
    std::string why;
    platform::PlData data = platform::PlPropertyList::dataWithPropertyList(dict, platform::PlPropertyListFormat::XML, &why);
    if (data.isNil()) {
        if (error) *error = why;
        return false;
    }
    return platform::PlWriteFileAtomically(path, data.bytes(), data.length(), error);
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

} // namespace

std::string GetApplicationSupportURL(const std::string& applicationSupport, std::string* error) {
    if (applicationSupport.empty() || applicationSupport.front() != '/') {
        if (error) *error = "error reading temporary directory " + applicationSupport;
        return {};
    }
    const std::string versioned = applicationSupport + "/v" + std::to_string(kPxProfilesVersion);
    if (!platform::PlCreateDirectories(versioned, 0777, error)) return {};
    if (!WriteVersionFile(applicationSupport + "/lastVersion.plist", error)) return {};
    const std::string versionFile = versioned + "/version.plist";
    if (!WriteVersionFile(versionFile, error)) return {};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(versionFile, ec)) {
        if (error) *error = "no version file at " + versionFile;
        return {};
    }
    return versionFile;
}

bool PreparePxAppFolders(PxAppFolders& folders, std::string* error) {
    if (folders.applicationSupport.empty()) {
        std::string why;
        platform::PlString path = platform::PlFolders::pathForFolder(platform::PlFolder::ApplicationSupport, true, &why);
        if (path.isNil()) {
            if (error) *error = why;
            return false;
        }
        folders.applicationSupport = path.str();
    }
    if (!platform::PlCreateDirectories(folders.applicationSupport, 0777, error)) return false;
    folders.versionFile = GetApplicationSupportURL(folders.applicationSupport, error);
    if (folders.versionFile.empty()) return false;
    folders.versionedFolder = std::filesystem::path(folders.versionFile).parent_path().string();
    folders.dataFolder = folders.applicationSupport + "/K415 Data";
    // A data folder reached through a link is used where it leads.
    std::error_code ec;
    if (IsFolder(folders.dataFolder)) {
        std::filesystem::path resolved = std::filesystem::canonical(folders.dataFolder, ec);
        if (!ec) folders.dataFolder = resolved.string();
    }
    if (!platform::PlCreateDirectories(folders.dataFolder, 0777, error)) return false;
    folders.showFileRoot = folders.dataFolder + "/Show Files";
    return platform::PlCreateDirectories(folders.showFileRoot, 0777, error);
}
