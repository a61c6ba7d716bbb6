// Taking over the settings the program kept under its older name. It runs at
// most once per user: a marker file in the application-support folder says it
// has, and a user who already has a frame-rate setting never needs it.

#include "app/PxOController.h"

#include "foundation/OvLog.h"
#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlString.h"
#include "platform/foundation/PlUserDefaults.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* kImportedMarker = "AlreadyImportedPxO_Helmar";
// The domain the program's settings lived in before it took its present name.
constexpr const char* kOlderDomain = "com.pexa.PxOHelmar";

} // namespace

void PxOController::importOldUserDefaultsIfNeeded() {
    namespace fs = std::filesystem;
    if (!env_.defaults) return;
    platform::PlUserDefaults& settings = defaults();
    if (!settings.objectForKey("FPS_Setting").isNil()) return;
    if (env_.applicationSupportPath.empty()) return;
    const fs::path marker = fs::path(env_.applicationSupportPath) / kImportedMarker;
    std::error_code error;
    if (fs::exists(marker, error)) return;
    const std::string oldName = std::string(kOlderDomain) + ".plist";
    try {
        platform::PlWriteFileAtomically(marker.string(), "1", 1);
        // The older settings sit beside the present ones.
        const fs::path folder = fs::path(settings.filePath()).parent_path();
        if (folder.empty()) return;
        const fs::path oldFile = folder / oldName;
        if (!fs::is_regular_file(oldFile, error)) return;
        platform::PlObject read = platform::PlPropertyList::readFromFile(
            platform::PlString(oldFile.string()), platform::PlMutability::MutableContainersAndLeaves);
        if (!read.isDictionary()) return;
        platform::PlDictionary old = platform::PlDictionary::cast(read);
        platform::PlLog(platform::PlLogLevel::Info, "importing old preferences from " + oldFile.string());
        OvLogNoFlood(4, "importing old %s", oldFile.string().c_str());
        if (old.containsKey(kImportedMarker)) return;
        for (const platform::PlObject& key : old.allKeys().objects()) {
            const platform::PlString name = key.asString();
            settings.setObject(old.objectForKey(name), name);
        }
        settings.synchronize();
        old.setObject(platform::PlString("1"), kImportedMarker);
        std::string why;
        if (!platform::PlPropertyList::writeToFile(old, platform::PlString(oldFile.string()),
                                                   platform::PlPropertyListFormat::Binary, &why))
            OvLogNoFlood(4, "could not mark old preferences %s: %s", oldFile.string().c_str(), why.c_str());
        const fs::path deprecated = folder / (std::string(kOlderDomain) + "_Deprecated.plist");
        fs::rename(oldFile, deprecated, error);
        platform::PlLog(platform::PlLogLevel::Info, "renaming old preferences to " + deprecated.string());
    } catch (const std::exception&) {
        OvLogNoFlood(4, "problem importing old preferences from Library/Preferences/%s", oldName.c_str());
    }
}
