#pragma once
// Where the application keeps its files on this system: the platform's user
// folders mapped onto the XDG base folders (see docs/architecture.md).
//
// pathForFolder answers the application's own folder of a kind, already
// ending in the application's name: it is what the platform spells
// "<Application Support>/<identifier>", "<Logs>/<name>" and so on, so callers
// do not append the name or identifier again. searchPathForFolder answers the
// user-level folder the platform's search would (without the application).

#include "platform/foundation/PlObject.h"

#include <string>

namespace platform {

enum class PlFolder {
    ApplicationSupport, // $XDG_DATA_HOME/Helmar
    Library,     // $XDG_DATA_HOME/Helmar (the user's Library has no equivalent; its contents live here)
    Logs,        // $XDG_STATE_HOME/Helmar/Logs
    Preferences, // $XDG_CONFIG_HOME/Helmar
    Caches,      // $XDG_CACHE_HOME/Helmar
    Desktop,     // the XDG desktop folder, ~/Desktop
    Documents,   // the XDG documents folder, ~/Documents
    Downloads,   // the XDG download folder, ~/Downloads
    Temporary,   // $TMPDIR, /tmp
    Home,        // $HOME
};

class PlFolders {
public:
    // "Helmar": the name of the application's folders.
    static std::string applicationName();
    // The application's folder of the kind; created with its parents when
    // asked (nil and an error text when that fails).
    static PlString pathForFolder(PlFolder folder, bool create = false, std::string* error = nullptr);
    // The user-level folder, as a one-element array (NSSearchPathForDirectoriesInDomains).
    static PlArray searchPathForFolder(PlFolder folder);
    // $HOME, or the user database's home when it is unset.
    static PlString homeDirectory();
    // The home of this user in the user database, whatever $HOME says.
    static PlString realHomeDirectory();
    static PlString temporaryDirectory();
};

} // namespace platform
