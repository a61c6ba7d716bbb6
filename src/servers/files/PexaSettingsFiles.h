#pragma once
// A media server keeps its content and settings below one root folder named
// "Pexa", with its machine settings in two property lists there: the
// settings file "PexaSettings.plist" and the address file
// "PexaAddress.plist". This is how the root is found (the root of the
// machine, each mounted volume, then the home folder), where the files lie,
// and how they are loaded, saved and archived. The program itself uses the
// root for its log folder; the rest serves tools that work on a server's
// folder (the media scan). Main thread only.

#include "platform/foundation/Foundation.h"

#include <optional>
#include <string>
#include <vector>

class PexaSettingsFiles {
public:
    // The root folder, searched for when unknown or when forced (which also
    // sets the file paths and reloads both files); none when there is none.
    static std::optional<std::string> pexaRootPath(bool force);
    // A symbolic link to a folder with an absolute destination answers that
    // destination (resolved set); anything else the path unchanged. (There
    // are no desktop aliases to read on this system.)
    static std::string resolveAliasFile(const std::string& path, bool* resolved);

    static void reloadPexaSettings();
    static const platform::PlDictionary& PexaSettingsDict();
    static const platform::PlDictionary& PexaAddressDict();
    static std::string getPexaSettingsPath();
    static std::string getPexaAddressPath();
    static void createPathsIfNeeded();
    // Both dictionaries to their files, atomically; false when one could not be written.
    static bool savePexaSettings();
    static bool daemonSetPref(const std::string& key, const platform::PlObject& value);
    // Copies the settings file into R/archive/PexaSettings as
    // "PexaSettings_<version>_<file date>.plist"; the copy's path, or none.
    static std::optional<std::string> archivePexaSettings();
    // The archive's file names, newest first by their file dates.
    static std::vector<std::string> getArchivePexaSettingsFiles(std::string* archiveFolder);

    // The server application's last launch path (its own preference file's
    // "last_launch_path"); empty when unknown.
    static std::string pexaLaunchPath();
    static std::string mediaInfoPath();
    static std::string modelInfoPath();
    static std::string alignmentFilesPath();
    static std::string projectionFilesPath();
    static void setFoundPaths(const std::string& alignment, const std::string& projection);

    // Above 0: the newer layout with a "Preferences" folder (never set by
    // this program).
    static int mediaScanMode();
    static void setMediaScanMode(int mode);
    static bool hasPrefsFolder();

    // Tests: every absolute place searched ("/Pexa", the volume folders) is
    // taken below this folder instead; the home folder is $HOME. An empty
    // text restores the machine's own root. Forgets the root found.
    static void setMachineRootForTesting(const std::string& folder);
    static void resetForTesting();
};
