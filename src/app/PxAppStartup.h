#pragma once

// The program entry's preparation of the application-support and data
// folders, kept apart from main so that tests run it on a home of their own.

#include <string>

struct PxAppFolders {
    std::string applicationSupport; // <XDG data>/Helmar
    std::string versionedFolder;    // .../v4028
    std::string versionFile;        // .../v4028/version.plist
    std::string dataFolder;         // .../K415 Data
    std::string showFileRoot;       // .../K415 Data/Show Files
};

// Makes the versioned folder and writes "lastVersion.plist" and
// "version.plist" (atomically); answers the version file's path, or empty
// with the reason.
std::string GetApplicationSupportURL(const std::string& applicationSupport, std::string* error);

// Every folder and version file the program needs; false with the reason
// when one cannot be made (the program then exits with status 1).
bool PreparePxAppFolders(PxAppFolders& folders, std::string* error);
