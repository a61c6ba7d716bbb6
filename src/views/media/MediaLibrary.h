#pragma once
// The media catalogues of the servers: for each server address a copy of
// its list, thumbnails and date file in a folder of the cache root, fetched
// over HTTP on a thread of its own (one fetch at a time), and what the media
// picker shows of the shown server (its pages, cells and window title).
// Everything but the fetch runs on the main thread; the fetch thread hands
// its result back through the environment's main-thread call.

#include "platform/foundation/Foundation.h"
#include "views/media/MediaCatalogue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class MediaLibServer : public platform::PlBase {
public:
    platform::PlString ipAddrStr;
    std::string url; // "http://<key>/"
    platform::PlDictionary mainIndex;
    platform::PlString modDate;
    std::string libRoot;
    std::uint32_t ipAddr = 0x7f000001;
    bool isLocal = false;

    std::string description() const override;
};

// What the library asks of the rest of the program (main thread unless said).
class MediaLibraryHost {
public:
    virtual ~MediaLibraryHost() = default;
    // The address is this computer's (loopback or one of its interfaces).
    virtual bool isLocalIPAddr(std::uint32_t address) = 0;
    // Any thread: this computer has a route to the address.
    virtual bool isRoutable(std::uint32_t address) = 0;
    // The server remote command (243: rebuild the thumbnails).
    virtual void forceSendPexaRemoteCommand(std::uint32_t command, std::uint32_t address) = 0;
    // The refresh completed: console notification type 9 to the controller.
    virtual void postRefreshCompleted() = 0;
    // An alert; answers the index of the button chosen.
    virtual int runAlert(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                         bool critical) = 0;
    // The overlay panel beside the media picker's refresh button.
    virtual void showOverlay(const std::string& text, const std::string& button) = 0;
    // The name prefix of the server patched at that address (for a local
    // server the one at 127.0.0.1 when none has it); empty when unpatched.
    virtual std::string patchedServerName(std::uint32_t address, bool local) = 0;
    // The live model's thumbnail-generation progress (seconds so far, the
    // expected total); false when there is no model.
    virtual bool thumbnailProgress(std::uint32_t /*address*/, int* /*secs*/, int* /*max*/) { return false; }
};

class MediaLibrary {
public:
    struct Environment {
        // The cache root ("Servers" in the application-support folder).
        std::string serversListRoot;
        // The local server's web folders and media roots: its pages in the
        // user's XDG data folder, the older ones in the web server's
        // document root.
        std::string localWebFolder = LocalWebFolder();
        std::string legacyWebFolder = "/var/www/html/Pexa/";
        std::vector<std::string> localMediaRoots; // empty: "/Pexa", the volumes, the home folder
        // Runs work on the main thread without waiting.
        std::function<void(std::function<void()>)> performOnMainThread;
        // The fetch thread's pauses between tries (seconds).
        std::function<void(double)> sleepSeconds;
        // Microseconds of a monotonic clock.
        std::function<std::int64_t()> nowMicros;
        // The process lines ("pid comm") of this computer.
        std::function<std::vector<std::string>()> processLines;
        // Per-transfer time-outs: the list, thumbnails and date file, and the
        // date probes.
        long transferTimeoutMillis = 5000;
        long probeTimeoutMillis = 1000;
        int maxListTries = 20;
    };

    // The program's: the standard folders, the main run loop, real sleeps.
    static Environment programEnvironment();
    // Where a server on this computer keeps its web pages and media list.
    static std::string LocalWebFolder();
    static MediaLibrary& instance();

    MediaLibrary(Environment environment, MediaLibraryHost* host);
    ~MediaLibrary();
    MediaLibrary(const MediaLibrary&) = delete;
    MediaLibrary& operator=(const MediaLibrary&) = delete;

    void setHost(MediaLibraryHost* host) { host_ = host; }
    // The program's application-support folder decides where the cache
    // root lies (main thread, while no fetch runs).
    void setServersListRoot(const std::string& root);
    MediaLibraryHost* host() const { return host_; }

    static const std::vector<std::string>& subjectList();
    static const std::vector<std::string>& paletteSubjectList() { return subjectList(); }

    // ---- Selecting, loading, clearing (main thread) ----
    void attemptURLwithIPaddress(const platform::PlString& address, bool forceRefresh, bool genThumbs);
    void loadMainIndex();
    bool ipChanged(const platform::PlString& address) const;
    void clearCache(const platform::PlString& address);
    void resetLibrary();
    bool isLocked() const { return fetchLocked_.load(); }
    platform::PlString shownURL() const;
    platform::PlString shownServerIpAddrStr() const;
    // The cached "Media" list of the server and its date; nil when the cache
    // has no date or the date equals `modDate`.
    platform::PlString newDatabaseForPexa(std::uint32_t address, bool local, const platform::PlString& modDate,
                                          platform::PlArray* database);

    // ---- Fetching ----
    void refreshLibraryData(bool genThumbs);
    void updateLocal();
    // The fetch itself, on the calling thread (the fetch thread's body).
    struct FetchJob {
        std::string baseURL;
        std::string libRoot;
        std::string localListFile; // set: read the local files directly
        std::uint32_t ipAddr = 0;
        std::int64_t genThumbsTime = 0;
    };
    struct FetchResult {
        std::string message;    // empty: everything arrived
        bool swapped = false;   // the new folder replaced the cache folder
        int fetchErrno = 0;     // 2: the server may still be generating
        std::uint32_t ipAddr = 0;
    };
    FetchResult fetchLibraryData(const FetchJob& job);
    void finishRefresh(const FetchResult& result);
    // Waits for a fetch thread that has finished its work (tests, shutdown).
    void joinFetchThread();

    // One transfer: a file URL read directly, else HTTP(S) with the time-out;
    // nil on failure (a transport failure counts in timeoutCount).
    platform::PlData dataWithContentsOfURL(const std::string& url, long timeoutMillis, std::size_t maxBytes);
    std::optional<double> getModDate(const std::string& folderOrWebURL, bool webFolder);
    void curlCleanup();

    // ---- Pages, cells and title (main thread) ----
    platform::PlDictionary palettesForSubject(const platform::PlString& subject);
    void checkPageForUpdates(const platform::PlDictionary& page, const platform::PlString& subject);
    platform::PlDictionary uiDictForRawMediaLibItem(const platform::PlDictionary& entry, int folder);
    platform::PlString windowTitle();

    // ---- Accessors ----
    int updateCount() const { return updateCount_; }
    void setUpdateCount(int count) { updateCount_ = count; }
    float progress() const { return progress_.load(); }
    platform::PlString progString() const { return progString_; }
    void setProgString(const platform::PlString& text) { progString_ = text; }
    bool isLoadingLibrary() const { return isLoadingLibrary_; }
    int timeoutCount() const { return timeoutCount_.load(); }
    const std::string& serversListRoot() const { return env_.serversListRoot; }
    MediaLibServer* shownServer() const { return shownServer_; }
    MediaLibServer* attemptServer() const { return attemptServer_; }
    bool dontRequireLocalWebSharing() const { return dontRequireLocalWebSharing_; }
    void setDontRequireLocalWebSharing(bool flag) { dontRequireLocalWebSharing_ = flag; }
    bool helmarCacheFound() const { return helmarCacheFound_; }
    int fetchErrno() const { return fetchErrno_; }

private:
    platform::PlRef<MediaLibServer> serverForAddress(const platform::PlString& address);
    std::string libRootForKey(const std::string& key) const;
    bool cacheComplete(const std::string& libRoot) const;
    bool startFetch(bool genThumbs);
    std::string localListFileIfReadDirectly() const;

    Environment env_;
    MediaLibraryHost* host_ = nullptr;
    std::map<std::string, platform::PlRef<MediaLibServer>> servers_;
    MediaLibServer* shownServer_ = nullptr;
    MediaLibServer* attemptServer_ = nullptr;
    int updateCount_ = 1;
    bool isLoadingLibrary_ = false;
    std::atomic<float> progress_{0};
    platform::PlString progString_;
    std::atomic<int> timeoutCount_{0};
    std::atomic<bool> fetchLocked_{false};
    std::int64_t fetchStartTime_ = 0;
    std::int64_t genThumbsTime_ = 0;
    int fetchErrno_ = 0;

    // The local set-up.
    bool localPexaDaemonFound_ = false;
    bool localPexaFound_ = false;
    bool localPexaIsDemo_ = false;
    bool localWebServerFound_ = false;
    bool dontRequireLocalWebSharing_ = false;
    bool helmarCacheFound_ = false;
    bool useLegacyAppThumbs_ = false;
    std::string localPexaFolder_;
    std::string localThumbIndexFile_;
    std::optional<double> daemonModDate_;
    std::optional<double> appModDate3_5_;
    bool webServerAlertShown_ = false;
    bool webWarningsLogged_ = false;
    bool badDateLogged_ = false;

    std::atomic<bool> lastTransferOversize_{false};
    std::mutex curlLock_;
    void* curl_ = nullptr;
    std::int64_t totalFetchTime_ = 0;
    std::thread fetchThread_;
};
