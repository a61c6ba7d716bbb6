#pragma once
// The application's bundle: its identity and its resources, found by name.
//
// Resources live in a folder "resources" beside the installed executable, or
// in "../share/helmar/resources" from it; a program run from the build tree
// finds the repository's resources/ folder (fixed when it was built).

#include "platform/foundation/PlObject.h"

#include <string>

namespace platform {

class PlBundle {
public:
    static PlBundle& mainBundle();

    // "com.pexa.Helmar": the application's preferences domain.
    PlString bundleIdentifier() const;
    // The program file, and the folder that holds it (the relaunch tool starts the program again from there).
    PlString executablePath() const;
    PlString bundlePath() const;
    // The resources folder, or nil when none was found.
    PlString resourcePath() const;
    // The resource "name.type" (type may be empty, or be part of the name) in
    // the resources folder or the given subfolder of it; nil when missing. A
    // name that would lead out of the resources folder is refused.
    PlString pathForResource(PlTextRef name, PlTextRef type, PlTextRef subdirectory = "") const;
    // Every resource of the type in the folder (or subfolder), sorted.
    PlArray pathsForResourcesOfType(PlTextRef type, PlTextRef subdirectory = "") const;
    // CFBundleIdentifier, CFBundleName, CFBundleExecutable, CFBundleShortVersionString, CFBundleVersion.
    PlDictionary infoDictionary() const;
    PlObject objectForInfoDictionaryKey(PlTextRef key) const;

    // Whether the file lies in a resources folder of the program (the one in
    // use or one it would search): such files are the program's own, never
    // the operator's to change.
    bool isOwnResource(PlTextRef path) const;
    // Points the resources folder somewhere else (tests, tools); empty restores the search.
    static void setResourcePathForTesting(const std::string& path);

private:
    PlBundle() = default;
};

} // namespace platform
