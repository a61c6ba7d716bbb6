#include "app/PxLeftovers.h"

#include "platform/foundation/PlDistributedNotificationCenter.h"
#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlUserDefaults.h"

PxLeftoversRemoved PxRemoveLeftoversOfEarlierRuns(platform::PlUserDefaults& defaults,
                                                  const std::string& applicationSupportPath) {
    PxLeftoversRemoved removed;
    // Every start reopens the last show from the settings' mirror, so the
    // show file's own read, which would clear its temporaries, never runs.
    std::string last;
    const platform::PlData bookmark = defaults.dataForKey("LastSaveBookmark");
    if (!bookmark.isNil()) last.assign(reinterpret_cast<const char*>(bookmark.bytes()), bookmark.length());
    if (last.empty() && !defaults.stringForKey("LastSaveFile").isNil()) last = defaults.stringForKey("LastSaveFile").str();
    if (!last.empty() && last[0] == '/') removed.temporaries += platform::PlRemoveStaleTemporaries(last);
    if (!applicationSupportPath.empty())
        removed.temporaries += platform::PlRemoveStaleTemporaries(applicationSupportPath + "/UserPrefs.pexashow");

    std::string folder;
    if (platform::PlDistributedNotificationCenter::defaultFolder(folder))
        removed.sockets = platform::PlDistributedNotificationCenter::removeStaleSockets(folder);

    if (removed.temporaries || removed.sockets)
        platform::PlLog(platform::PlLogLevel::Info,
                        "Removed what earlier runs left behind: " + std::to_string(removed.temporaries) +
                            " temporary file(s), " + std::to_string(removed.sockets) + " notification socket(s)");
    return removed;
}
