#pragma once

// The application's file locations: its preferences file, support and
// documents folders, the console code's four-character folder codes, alias
// (symbolic link) resolution, free show-file names and the built-in string
// tables.

#include "platform/foundation/PlObject.h"

#include <cstdint>

class VNSStringPathCategory {
public:
    VNSStringPathCategory() = delete;

    static constexpr uint32_t kShowFilesFolder = 0x53467320; // 'SFs '
    static constexpr uint32_t kDataFolder = 0x56446174;      // 'VDat'
    static constexpr uint32_t kLibraryFolder = 0x4C494252;   // 'LIBR'
    static constexpr uint32_t kSupportFolder = 0x53555050;   // 'SUPP'

    // The application's preferences file (the user defaults' file); nil
    // when there is no preferences folder.
    static platform::PlString applicationPreferencesPath();
    // The application's support folder, created when missing.
    static platform::PlString applicationSupportPath();
    static platform::PlString currentUserDocumentsDirectory();
    // path/component; resolved when asked; the folder made (without
    // intermediate folders, failures ignored) when asked.
    static platform::PlString addComponent(const platform::PlString& path,
                                           const platform::PlString& component, bool createFolder,
                                           bool resolveAlias);
    // The target of a symbolic link (chains followed), else the path itself.
    static platform::PlString resolveAlias(const platform::PlString& path);
    // The folder of a code, with the name appended when one is given; nil
    // for an unknown code, a missing folder of the codes that must exist,
    // and a name that would lead out of the folder ("/" or "..").
    static platform::PlString pathFromFolderID(uint32_t code, const platform::PlString& name,
                                               bool createFolder, bool resolveAlias);
    // A name not yet taken in the show-files folder, or in the folder given.
    // Characters that would make folder levels ("/" and ":") become "-".
    static platform::PlString findFreeName(const platform::PlString& name);
    static platform::PlString findFreeName(const platform::PlString& name, const platform::PlString& folder);
    // An entry of the built-in string tables, decoded from Mac Roman.
    static platform::PlString VGetResourceString(uint16_t table, uint16_t index);
};

// The 18 folder names of the console code, 32 bytes each.
extern const char kSabrelFolderNames[18][32];
