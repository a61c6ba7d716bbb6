/*
 * Fetches the thumbnail catalogues of media servers, over HTTP or straight from local folders, and
 * keeps each in a cache folder named by the server's address. attemptURLwithIPaddress picks the
 * server and either loads its cache with loadMainIndex or goes through refreshLibraryData and
 * startFetch to a worker thread. That thread builds a complete new folder, swaps it in and hands
 * its result to finishRefresh on the main thread, which loads the new index. attemptServer_ is the
 * server last asked for, shownServer_ the one whose index is in use; both point into servers_.
 * fetchLocked_ is held from startFetch to the end of finishRefresh, so one fetch runs at a time.
 */
#include "views/media/MediaLibrary.h"

#include "foundation/VLog.h"
#include "platform/foundation/PlFolders.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/process/Subprocess.h"
#include "platform/runloop/MainThread.h"

#include <curl/curl.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

namespace fs = std::filesystem;

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlRef;
using platform::PlString;

namespace {

// An empty address stands for this key in serverForAddress and clearCache.
constexpr const char* kLocalKey = "127.0.0.1";
constexpr const char* kListName = "PxO_Media_List.txt";
constexpr const char* kDateName = "ModificationDate.txt";
constexpr const char* kIndexName = "Index.plist";

// Reads at most cap bytes and cuts off the rest. A file that cannot be opened gives the same empty
// text as an empty file, so a caller that must tell them apart has to test for the file itself.
std::string ReadSmallFile(const std::string& path, std::size_t cap) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(cap, '\0');
    in.read(text.data(), static_cast<std::streamsize>(cap));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The error_code form makes a path that does not exist answer false instead of throwing.
bool IsWritableFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && access(path.c_str(), W_OK) == 0;
}

// A new folder of its own below the root: nothing of another user or run
// can be there under that name.
std::string MakeTempFolder(const std::string& root, const char* stem) {
    // mkdtemp writes the chosen name over the X characters, so it needs a writable, terminated
    // buffer. The folder lies in the same root as the cache folders, which lets the fetch move it
    // into place with a plain rename.
    std::string pattern = root + "/." + stem + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return {};
    return buffer.data();
}

size_t WriteMemoryCallback(char* data, size_t size, size_t count, void* user);

// What one transfer has collected. The two flags record why the callback stopped it, which
// libcurl's own result code would not tell.
struct TransferBuffer {
    std::string bytes;
    std::size_t cap = 0;
    bool oversize = false;
    bool noMemory = false;
};

// Returning a count other than the one offered makes libcurl abort the transfer. With a cap of
// 4096 and 4000 bytes held, a block of 96 still fits and one of 97 is refused whole.
size_t WriteMemoryCallback(char* data, size_t size, size_t count, void* user) {
    auto* buffer = static_cast<TransferBuffer*>(user);
    const size_t n = size * count;
    if (buffer->bytes.size() + n > buffer->cap) {
        buffer->oversize = true;
        return 0;
    }
    // An exception must not pass through libcurl's C code, so running out of memory becomes a flag
    // and an aborted transfer.
    try {
        buffer->bytes.append(data, n);
    } catch (const std::bad_alloc&) {
        buffer->noMemory = true;
        return 0;
    }
    return n;
}

std::string FileURLPath(const std::string& url) {
    return url.rfind("file://", 0) == 0 ? url.substr(7) : std::string();
}

} // namespace

std::string MediaLibServer::description() const {
    char tail[32];
    std::snprintf(tail, sizeof tail, " %x", ipAddr);
    return "ipAddrStr " + ipAddrStr.str() + " url " + url + " modDate " + modDate.str() + " libRoot " + libRoot + tail;
}

// ---------------------------------------------------------------------------

std::string MediaLibrary::LocalWebFolder() {
    // The data folder the application-support folder lies in ($XDG_DATA_HOME).
    const platform::PlArray data = platform::PlFolders::searchPathForFolder(platform::PlFolder::ApplicationSupport);
    const std::string root = data.count() ? platform::PlString::cast(data.objectAtIndex(0)).str() : std::string();
    // The path ends in "/" because callers append file names to it directly.
    return (root.empty() ? platform::PlFolders::homeDirectory().str() + "/.local/share" : root) + "/Pexa/WebPages/";
}

// The environment of the running program: real folders, clock, sleep and process list. The
// constructor takes these as functions, so the library can also run with others.
MediaLibrary::Environment MediaLibrary::programEnvironment() {
    Environment env;
    env.serversListRoot = platform::PlFolders::pathForFolder(platform::PlFolder::ApplicationSupport).str() + "/Servers";
    env.performOnMainThread = [](std::function<void()> work) { platform::PerformOnMainThread(std::move(work)); };
    env.sleepSeconds = [](double seconds) {
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1e6)));
    };
    // The steady clock does not jump when the system time is set, which matters because the values
    // are only used for differences.
    env.nowMicros = [] {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    };
    // Answers one line per running process, a number and a command name, for updateLocal to
    // search. The time limit keeps a hanging ps from holding up the caller for more than about two
    // seconds.
    env.processLines = [] {
        platform::CommandOptions options;
        options.timeout = std::chrono::milliseconds(2000);
        options.maxOutputBytes = 4u << 20;
        options.discardStandardError = true;
        const platform::CommandResult r = platform::RunCommand({"/bin/ps", "-eo", "pid,comm"}, options);
        std::vector<std::string> lines;
        std::istringstream in(r.output);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    return env;
}

// Built on first use and without a host. This is why the code tests host_ before each alert or
// question.
MediaLibrary& MediaLibrary::instance() {
    static MediaLibrary library(programEnvironment(), nullptr);
    return library;
}

// Fills in the functions the environment leaves out. The default sleep returns at once and the
// default clock stays at 0, so the fetch then runs without its pauses.
MediaLibrary::MediaLibrary(Environment environment, MediaLibraryHost* host)
    : env_(std::move(environment)), host_(host) {
    if (!env_.performOnMainThread)
        env_.performOnMainThread = [](std::function<void()> work) { platform::PerformOnMainThread(std::move(work)); };
    if (!env_.sleepSeconds) env_.sleepSeconds = [](double) {};
    if (!env_.nowMicros) env_.nowMicros = [] { return std::int64_t(0); };
    if (!env_.processLines) env_.processLines = [] { return std::vector<std::string>(); };
}

// The known servers hold cache paths made from the old root, so they are dropped, and the two
// pointers into them as well. Nothing changes while a fetch holds the lock.
void MediaLibrary::setServersListRoot(const std::string& root) {
    if (isLocked() || root == env_.serversListRoot) return;
    env_.serversListRoot = root;
    servers_.clear();
    shownServer_ = attemptServer_ = nullptr;
}

// The thread is joined first because it uses the curl handle and the other members.
MediaLibrary::~MediaLibrary() {
    joinFetchThread();
    curlCleanup();
}

const std::vector<std::string>& MediaLibrary::subjectList() {
    static const std::vector<std::string> subjects = {"Media", "TexEffects", "TexTransitions", "Objects",
                                                      "ObjTransitions"};
    return subjects;
}

std::string MediaLibrary::libRootForKey(const std::string& key) const { return env_.serversListRoot + "/" + key; }

// A cache counts as complete with its index and at least one of the two media folders;
// refreshLibraryData asks before fetching from a remote server without one.
bool MediaLibrary::cacheComplete(const std::string& libRoot) const {
    std::error_code ec;
    return fs::exists(libRoot + "/" + kIndexName, ec) &&
           (fs::is_directory(libRoot + "/media", ec) || fs::is_directory(libRoot + "/media_thumbs", ec));
}

PlRef<MediaLibServer> MediaLibrary::serverForAddress(const PlString& address) {
    std::optional<media::ServerAddress> parsed;
    if (address.length() == 0) {
        parsed = media::ParseServerAddress(kLocalKey);
    } else {
        parsed = media::ParseServerAddress(address.str());
        if (!parsed) {
            VLog::LogFmt(2, "MediaLibrary: '%s' is no server address; nothing fetched", address.UTF8String());
            return nullptr;
        }
    }
    auto it = servers_.find(parsed->key);
    if (it != servers_.end()) return it->second;
    PlRef<MediaLibServer> s = platform::PlMake<MediaLibServer>();
    s->ipAddrStr = PlString(parsed->key);
    s->ipAddr = parsed->ipv4;
    s->url = "http://" + parsed->key + "/";
    s->libRoot = libRootForKey(parsed->key);
    // A server on this computer keeps its files in local folders too; one
    // named with a port of its own is a web server like any other.
    s->isLocal = parsed->isDotted && parsed->port == 0 &&
                 (s->ipAddr == 0x7f000001 || (host_ && host_->isLocalIPAddr(s->ipAddr)));
    servers_[parsed->key] = s;
    return s;
}

// Entry point for showing a server. It does nothing while a fetch is running or when the address
// is refused; genThumbs matters only together with forceRefresh.
void MediaLibrary::attemptURLwithIPaddress(const PlString& address, bool forceRefresh, bool genThumbs) {
    if (isLocked()) return;
    std::error_code ec;
    fs::create_directories(env_.serversListRoot, ec);
    const PlRef<MediaLibServer> server = serverForAddress(address);
    if (!server) return;
    // A plain pointer; the record itself is kept alive by servers_.
    attemptServer_ = server.get();
    if (forceRefresh) {
        std::printf("Trying to load Library\n");
        std::fflush(stdout);
        refreshLibraryData(genThumbs);
    } else {
        loadMainIndex();
    }
}

// Brings the cached index of attemptServer_ into memory and makes that server the shown one. The
// index is parsed again only if the date text differs from the one last loaded.
void MediaLibrary::loadMainIndex() {
    MediaLibServer* s = attemptServer_;
    if (!s) return;
    const std::string dateText = ReadSmallFile(s->libRoot + "/" + kDateName, media::kMaxDateBytes);
    std::error_code ec;
    // ReadSmallFile gives empty text in both cases, so this test separates a date file that is
    // absent (nil) from one that is empty.
    const PlString date = fs::exists(s->libRoot + "/" + kDateName, ec) ? PlString(dateText) : PlString();
    if (!s->mainIndex.isNil() && s->modDate.isEqual(date) && !date.isNil()) {
        shownServer_ = s;
    } else {
        const PlData bytes = PlData::dataWithContentsOfFile(PlString(s->libRoot + "/" + kIndexName), nullptr,
                                                            media::kMaxListBytes);
        std::string error;
        s->mainIndex = bytes.isNil() ? PlDictionary() : media::ReadMediaList(bytes.bytes(), bytes.length(), &error);
        // A cache is shown only with a readable index and a date file. If either is lacking, this
        // server stops being the shown one, but another server that is shown stays.
        if (!s->mainIndex.isNil() && !date.isNil())
            shownServer_ = s;
        else if (shownServer_ == s)
            shownServer_ = nullptr;
    }
    // Stored last, because the comparison above needs the date of the previous load.
    s->modDate = date;
}

// Tells whether choosing this address calls for a load. The address is compared in its parsed
// form, so a different spelling is no change, and an empty one never is.
bool MediaLibrary::ipChanged(const PlString& address) const {
    if (address.length() == 0) return false;
    const std::optional<media::ServerAddress> parsed = media::ParseServerAddress(address.str());
    const std::string key = parsed ? parsed->key : address.str();
    if (!shownServer_ || shownServer_->ipAddrStr.str() != key) return true;
    // The shown server still counts as changed when another was tried after it: with A shown and B
    // tried, asking for A answers true.
    return attemptServer_ && attemptServer_ != shownServer_;
}

// Removes the cache folder of one server; an empty address means the local one. The folder name
// comes from the parsed key, so text that is no address removes nothing.
void MediaLibrary::clearCache(const PlString& address) {
    const std::optional<media::ServerAddress> parsed =
        media::ParseServerAddress(address.length() ? address.str() : std::string(kLocalKey));
    if (!parsed) {
        VLog::LogFmt(2, "MediaLibrary: '%s' is no server address; no cache cleared", address.UTF8String());
        return;
    }
    std::error_code ec;
    // remove_all takes a link at that name away without following it.
    fs::remove_all(libRootForKey(parsed->key), ec);
    // The pointers are cleared before the erase, which can free the record they point to.
    if (shownServer_ && shownServer_->ipAddrStr.str() == parsed->key) {
        if (attemptServer_ == shownServer_) attemptServer_ = nullptr;
        shownServer_ = nullptr;
        attemptServer_ = nullptr;
        servers_.erase(parsed->key);
    }
}

// Removes the caches of all servers and forgets their records. If the root folder does not exist,
// the records in memory stay as they are; if removing fails, the host is told and the records go
// all the same.
void MediaLibrary::resetLibrary() {
    std::error_code ec;
    if (!fs::exists(env_.serversListRoot, ec)) return;
    fs::remove_all(env_.serversListRoot, ec);
    if (ec && host_)
        host_->runAlert("Error resetting Helmar Media Picker", ec.message(), {"OK"}, true);
    shownServer_ = nullptr;
    attemptServer_ = nullptr;
    servers_.clear();
}

PlString MediaLibrary::shownURL() const { return shownServer_ ? PlString(shownServer_->url) : PlString(); }

PlString MediaLibrary::shownServerIpAddrStr() const { return shownServer_ ? shownServer_->ipAddrStr : PlString(); }

PlString MediaLibrary::newDatabaseForPexa(std::uint32_t address, bool local, const PlString& modDate,
                                          PlArray* database) {
    char dotted[32];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", address >> 24, (address >> 16) & 255, (address >> 8) & 255,
                  address & 255);
    const std::string key = local ? std::string(kLocalKey) : std::string(dotted);
    auto it = servers_.find(key);
    if (it == servers_.end()) return nullptr;
    const PlRef<MediaLibServer>& s = it->second;
    if (s->modDate.isNil() || s->modDate.isEqual(modDate)) return nullptr;
    if (database) *database = media::SubjectEntries(s->mainIndex, "Media");
    return s->modDate;
}

// ---------------------------------------------------------------------------
// The local set-up

void MediaLibrary::updateLocal() {
    // Everything found by an earlier call is cleared first, so the answers describe attemptServer_
    // alone. refreshLibraryData runs this before it decides how to fetch.
    localPexaDaemonFound_ = localPexaFound_ = localPexaIsDemo_ = localWebServerFound_ = false;
    localThumbIndexFile_.clear();
    localPexaFolder_.clear();
    daemonModDate_.reset();
    appModDate3_5_.reset();
    useLegacyAppThumbs_ = false;
    MediaLibServer* s = attemptServer_;
    helmarCacheFound_ = s && cacheComplete(s->libRoot);
    if (!s) return;
    if (s->isLocal) {
        // A local server's dates come from its two web folders as files; a remote one is asked
        // over the network with the shorter set-up of getModDate for web folders.
        if (IsWritableFolder(env_.localWebFolder)) daemonModDate_ = getModDate("file://" + env_.localWebFolder, false);
        if (IsWritableFolder(env_.legacyWebFolder))
            appModDate3_5_ = getModDate("file://" + env_.legacyWebFolder, false);
    } else {
        daemonModDate_ = getModDate(s->url + "Pexa/", true);
        if (!daemonModDate_ && getModDate(s->url + "PexaTOlvane/", true) && host_)
            host_->runAlert("Outdated Web Pages",
                            "Please remove the /Library/WebServer/PexaTOlvane folder with a capital 'O'.  This folder "
                            "was never released in the field.",
                            {"OK"}, true);
    }
    // The legacy folder is used only when it has a date and the current folder has none or an
    // older one. Equal dates keep the current folder.
    useLegacyAppThumbs_ = appModDate3_5_ && (!daemonModDate_ || *appModDate3_5_ > *daemonModDate_);
    if (s->isLocal) {
        std::error_code ec;
        const std::string list = (useLegacyAppThumbs_ ? env_.legacyWebFolder : env_.localWebFolder) + kListName;
        if (fs::exists(list, ec)) localThumbIndexFile_ = list;
        std::vector<std::string> roots = env_.localMediaRoots;
        if (roots.empty()) {
            // These defaults apply when the environment names no roots. With the error_code, a
            // system without /Volumes just adds nothing to the list.
            roots.push_back("/Pexa");
            for (const auto& volume : fs::directory_iterator("/Volumes", ec)) roots.push_back(volume.path().string() + "/Pexa");
            roots.push_back(platform::PlFolders::homeDirectory().str() + "/Pexa");
        }
        // The first root that exists wins and ends the search.
        for (std::size_t i = 0; i < roots.size(); ++i) {
            if (!fs::is_directory(roots[i], ec)) continue;
            localPexaFolder_ = roots[i];
            const std::string current = env_.localWebFolder + kListName;
            // Reached with the last root only: if the folder chosen above had no list, the one in
            // the current web folder is taken when it exists.
            if (i + 1 == roots.size() && localThumbIndexFile_.empty() && fs::exists(current, ec))
                localThumbIndexFile_ = current;
            break;
        }
        // A line counts for the first name it contains, and the demo mark is looked for only in a
        // line that names PexaTolvane.
        for (const std::string& line : env_.processLines()) {
            if (line.find("httpd") != std::string::npos) {
                localWebServerFound_ = true;
            } else if (line.find("PexaDaemon") != std::string::npos) {
                localPexaDaemonFound_ = true;
            } else if (line.find("PexaTolvane") != std::string::npos) {
                localPexaFound_ = true;
                if (line.find("Demo") != std::string::npos) localPexaIsDemo_ = true;
            }
        }
    }
}

// An empty answer means the list is fetched over HTTP. Otherwise this is the file to read, which
// need not exist; the fetch reports it if it cannot be read.
std::string MediaLibrary::localListFileIfReadDirectly() const {
    if (!dontRequireLocalWebSharing_) return {};
    if (!localThumbIndexFile_.empty()) return localThumbIndexFile_;
    return (useLegacyAppThumbs_ ? env_.legacyWebFolder : env_.localWebFolder) + kListName;
}

// ---------------------------------------------------------------------------
// Starting a refresh

void MediaLibrary::refreshLibraryData(bool genThumbs) {
    // Decides, with the operator's help, whether and how to fetch. Each early return below leaves
    // the cache as it was and starts no fetch; the other paths end in startFetch.
    updateLocal();
    MediaLibServer* s = attemptServer_;
    if (!s) return;
    bool g = genThumbs;
    const std::vector<std::string> attemptAnyway = {"Attempt to retrieve anyway", "Cancel"};
    // Answers true to go on, which is button 0, and also when there is no host to ask. The host's
    // progress figures are quoted only if the expected total is at least 11 seconds.
    auto generatingAlert = [&]() {
        if (!host_) return true;
        int secs = 0, max = 0;
        std::string text;
        if (host_->thumbnailProgress(s->ipAddr, &secs, &max) && max >= 11) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "Pexa Daemon is busy generating thumbnails... at least %d of %d seconds to completion.", secs,
                          max);
            text = line;
        } else {
            text = "Pexa Daemon may be busy generating thumbnails.  If the size of the Media library in /Pexa/Media "
                   "is very large, this process can take several minutes to complete.";
        }
        return host_->runAlert("Generating Thumbnails", text, attemptAnyway, false) == 0;
    };
    if (s->isLocal) {
        const std::string folder = useLegacyAppThumbs_ ? env_.legacyWebFolder : env_.localWebFolder;
        // The folder ends in "/", so the first parent_path only drops that slash:
        // "/d/Pexa/WebPages/" becomes "/d/Pexa/WebPages" and then "/d/Pexa". A web folder that
        // does not exist yet still counts as writable when this parent is.
        const std::string parent = fs::path(folder).parent_path().parent_path().string();
        const bool writable = IsWritableFolder(folder) || IsWritableFolder(parent);
        if (!writable) {
            if (!localThumbIndexFile_.empty()) {
                if (!webServerAlertShown_ && !localPexaIsDemo_ && host_)
                    host_->runAlert("WebServer Inactive",
                                    "WebServer inactive.  Retrieving thumbnails from\n" + localThumbIndexFile_, {"OK"},
                                    false);
                webServerAlertShown_ = true;
                // updateLocal does not reset this flag, so once set it makes later refreshes read
                // local files directly too.
                dontRequireLocalWebSharing_ = true;
            } else {
                // There is no writable folder and no list to read, so thumbnails are asked for
                // even if the caller did not.
                g = true;
            }
        } else if (!g && localThumbIndexFile_.empty()) {
            if (!generatingAlert()) return;
        }
        if (!dontRequireLocalWebSharing_) {
            std::error_code ec;
            if (localWebServerFound_) {
                // The list and the date file are on the disk, so if the web server cannot deliver
                // that date, it does not serve this folder. The fetch then reads the files
                // directly, and the warnings are logged once.
                if (!localThumbIndexFile_.empty() && fs::exists(env_.localWebFolder + kDateName, ec) &&
                    !getModDate(std::string("http://") + kLocalKey + "/Pexa/", true)) {
                    if (!webWarningsLogged_) {
                        VLog::LogFmt(131, "%s", "Warning: Web-based Thumbnail Retrieval Failed");
                        VLog::LogFmt(131, "%s", "Warning: Could not use Web Sharing to get local thumbnails.");
                        VLog::LogFmt(131, "Warning: local directory: %s", localThumbIndexFile_.c_str());
                        VLog::LogFmt(131, "%s",
                                     "Warning: Instead, will bypass local Web Sharing, and read thumbnails directly");
                        webWarningsLogged_ = true;
                    }
                    dontRequireLocalWebSharing_ = true;
                }
            } else {
                // Button 0 ends the refresh; the other one, or no question at all, leads to
                // reading the files directly.
                if (localPexaFound_ && !localPexaIsDemo_ && host_ &&
                    host_->runAlert("Web Sharing Not Enabled",
                                    "In order to retrieve thumbnails, you must either bypass local Web Sharing \nor "
                                    "enable 'System Preferences' ->'Sharing' -> 'Web Sharing'",
                                    {"Open System Preferences", "Temporarily bypass local Web Sharing"}, false) == 0) {
                    // No sharing settings pane to open on this system: the
                    // operator turns the web server on by hand.
                    return;
                }
                dontRequireLocalWebSharing_ = true;
            }
        }
        // Only a notice: the fetch goes on and takes the thumbnails that are there.
        if (g && !localPexaDaemonFound_ && host_)
            host_->runAlert("Pexa Daemon Not Running",
                            "To generate thumbnails, the Pexa Daemon application must be running on the same machine "
                            "as Pexa.  Will use existing thumbnails if available.",
                            {"OK"}, false);
    } else if (!g && !helmarCacheFound_) {
        if (!generatingAlert()) return;
    }
    startFetch(g);
}

// Takes the lock and starts the worker thread for attemptServer_, which must be set. It answers
// false, with an overlay, if a fetch already holds the lock.
bool MediaLibrary::startFetch(bool genThumbs) {
    MediaLibServer* s = attemptServer_;
    isLoadingLibrary_ = true;
    progString_ = PlString("Reloading");
    progress_ = 0;
    fetchStartTime_ = env_.nowMicros();
    bool expected = false;
    // Test and set in one step, so two starts cannot both get through. finishRefresh gives the
    // lock back.
    if (!fetchLocked_.compare_exchange_strong(expected, true)) {
        if (host_) host_->showOverlay("Media Server is still generating thumbnails... please retry momentarily.", "Cancel");
        return false;
    }
    if (genThumbs) {
        // The time is kept in a member and goes into the job below, so the fetch can give the
        // server a moment before asking for the list.
        genThumbsTime_ = env_.nowMicros();
        if (host_) host_->forceSendPexaRemoteCommand(243, s->ipAddr);
    }
    // The thread gets its own copy of what it needs from the record, so it does not have to read
    // servers_, which belongs to the main thread.
    FetchJob job;
    job.baseURL = s->url;
    job.libRoot = s->libRoot;
    job.ipAddr = s->ipAddr;
    job.genThumbsTime = genThumbsTime_;
    if (s->isLocal) job.localListFile = localListFileIfReadDirectly();
    // Assigning to a std::thread that is still joinable ends the program, so the previous thread
    // is joined even though its work is done.
    joinFetchThread();
    fetchThread_ = std::thread([this, job] {
        // The result travels by value to the main thread, where the members and the host are
        // updated.
        FetchResult result = fetchLibraryData(job);
        env_.performOnMainThread([this, result] { finishRefresh(result); });
    });
    return true;
}

void MediaLibrary::joinFetchThread() {
    if (fetchThread_.joinable()) fetchThread_.join();
}

// ---------------------------------------------------------------------------
// The fetch (its own thread)

MediaLibrary::FetchResult MediaLibrary::fetchLibraryData(const FetchJob& job) {
    // Runs on the worker thread in three stages: get the list, collect thumbnails in a temporary
    // folder, swap that folder in. The message keeps what went wrong, and swapped tells
    // finishRefresh whether there is a new cache to load. A failure before the swap leaves the old
    // cache in place.
    FetchResult r;
    r.ipAddr = job.ipAddr;
    std::string& m = r.message;
    curlCleanup();
    // Waits two seconds if thumbnails were asked for less than five seconds ago. A time of 0 means
    // they never were.
    if (job.genThumbsTime && env_.nowMicros() - job.genThumbsTime <= 4999999) {
        for (int i = 0; i < 2; ++i) {
            progress_ = progress_ + 0.02f;
            env_.sleepSeconds(1);
        }
    }
    // The earlier probes may have counted failures too; from here on the count belongs to this
    // fetch.
    timeoutCount_ = 0;
    std::string web = job.baseURL + "Pexa/";
    std::string list = web + kListName;
    if (!job.localListFile.empty()) {
        list = "file://" + job.localListFile;
        web = "file://" + fs::path(job.localListFile).parent_path().string() + "/";
    }

    PlDictionary index;
    PlData listBytes;
    bool oversize = false;
    for (int tries = 0; tries < env_.maxListTries; ++tries) {
        // Each try starts with an empty message, so the one left over describes the last try.
        m.clear();
        listBytes = dataWithContentsOfURL(list, env_.transferTimeoutMillis, media::kMaxListBytes);
        if (!listBytes.isNil()) {
            std::string error;
            index = media::ReadMediaList(listBytes.bytes(), listBytes.length(), &error);
            if (!index.isNil()) break;
            m = error;
        } else {
            if (lastTransferOversize_) {
                // A server that sends more than any catalogue needs sends it again.
                oversize = true;
                m = "the list is larger than " + std::to_string(media::kMaxListBytes >> 20) + " MB";
                break;
            }
            // After three failed transfers the host is asked whether the address can be reached at
            // all; if it can, the remaining tries go on.
            if (timeoutCount_ >= 3 && host_ && !host_->isRoutable(job.ipAddr)) break;
        }
        progress_ = progress_ + 0.02f;
        env_.sleepSeconds(1);
    }

    if (!index.isNil()) {
        std::size_t total = 0;
        // Counts the entries of all subjects first, as the divisor of the progress value.
        for (const std::string& subject : subjectList()) total += media::SubjectEntries(index, subject).count();
        const std::string temp = MakeTempFolder(env_.serversListRoot, "fetch");
        if (temp.empty()) {
            m = "failed to create " + env_.serversListRoot + "/.fetch";
        } else {
            std::string writeError;
            if (!platform::PlPropertyList::writeToFile(index, PlString(temp + "/" + kIndexName),
                                                        platform::PlPropertyListFormat::XML, &writeError))
                VLog::LogFmt(2, "MediaLibrary: %s not written: %s", kIndexName, writeError.c_str());
            std::size_t counted = 0;
            for (const std::string& subject : subjectList()) {
                // Failed transfers add up over the whole fetch, including those for the list. From
                // two on, the entries still to come are skipped, and above two the remaining
                // subjects as well, so a dead server does not cost one timeout per thumbnail.
                if (timeoutCount_ > 2) break;
                if (!media::HasSubject(index, subject)) {
                    // The first subject that is absent gives the message. "ObjTransitions" may be
                    // absent without one.
                    if (m.empty() && subject != "ObjTransitions") m = "MediaLibrary subject " + subject + " not found.";
                    continue;
                }
                for (const PlObject& o : media::SubjectEntries(index, subject)) {
                    if (timeoutCount_ > 1) break;
                    const PlDictionary entry = o.asDictionary();
                    const PlObject thumbObject = entry.objectForKey("thumb");
                    if (thumbObject.isString()) {
                        // The path comes from the server and is used for both the URL and the file
                        // name. A refused one is logged and skipped, and the other entries go on.
                        const std::optional<std::string> path = media::SafeRelativePath(thumbObject.asString().str());
                        if (!path) {
                            VLog::LogFmt(2, "MediaLibrary: thumbnail path '%s' refused (outside the cache folder)",
                                         thumbObject.asString().UTF8String());
                            continue;
                        }
                        PlData bytes = dataWithContentsOfURL(web + media::PercentEncodePath(*path),
                                                             env_.transferTimeoutMillis, media::kMaxThumbBytes);
                        const fs::path rel(*path);
                        const std::string folder = rel.parent_path().string();
                        // Folders whose name ends in "thumbs" get a second try one level down:
                        // after "media_thumbs/a.png" comes "media_thumbs/000/a.png". The file is
                        // still stored under the first path, the one the index names.
                        if (bytes.isNil() && folder.size() >= 6 && folder.compare(folder.size() - 6, 6, "thumbs") == 0) {
                            const std::string second = folder + "/000/" + rel.filename().string();
                            bytes = dataWithContentsOfURL(web + media::PercentEncodePath(second),
                                                          env_.transferTimeoutMillis, media::kMaxThumbBytes);
                            if (bytes.isNil()) continue;
                        }
                        std::error_code ec;
                        if (!folder.empty()) fs::create_directories(temp + "/" + folder, ec);
                        if (ec) continue;
                        // An entry whose thumbnail gave no bytes leaves no file but can still be
                        // counted below, as are entries that name none.
                        if (!bytes.isNil() && bytes.length())
                            bytes.writeToFile(PlString(temp + "/" + *path), false);
                    }
                    ++counted;
                    if (total) progress_ = static_cast<float>(counted) / static_cast<float>(total);
                }
            }
            // loadMainIndex shows a cache only with this file in it, so a fetch that gets no date
            // still swaps the folder in but does not make the server shown.
            const PlData date = dataWithContentsOfURL(web + kDateName, env_.transferTimeoutMillis, media::kMaxDateBytes);
            if (!date.isNil()) date.writeToFile(PlString(temp + "/" + kDateName), true);

            // The swap: the old folder is set aside in a folder of its own,
            // the new one takes its name, and only then the old one goes.
            std::error_code ec;
            const std::string deleted = MakeTempFolder(env_.serversListRoot, "deleted");
            if (deleted.empty()) {
                m = "failed to delete old " + job.libRoot;
            } else {
                bool ok = true;
                // symlink_status looks at the name itself, so a link whose target is gone is also
                // found and moved aside; exists on the path alone would follow it and report
                // nothing there.
                if (fs::exists(fs::symlink_status(job.libRoot, ec))) {
                    // Both names lie below the same root, so this is a rename and copies no files.
                    fs::rename(job.libRoot, deleted + "/old", ec);
                    if (ec) {
                        m = "failed to delete old " + job.libRoot;
                        ok = false;
                    }
                }
                if (ok) {
                    fs::rename(temp, job.libRoot, ec);
                    if (ec) {
                        m = "failed to create new " + job.libRoot;
                        ok = false;
                    } else {
                        r.swapped = true;
                    }
                }
                fs::remove_all(deleted, ec);
                if (ec && ok) m = "failed to delete new " + deleted;
            }
            // After a swap the temporary name no longer exists; without one, the half-used folder
            // is removed here.
            if (!r.swapped) fs::remove_all(temp, ec);
        }
    } else if (!oversize) {
        // This parser message at the very start of the list is taken as a server still at work.
        // The value 2 makes finishRefresh ask the operator to retry.
        if (m.find("Unexpected character { at line 1") != std::string::npos) {
            r.fetchErrno = 2;
            m = "\n(Pexa still generating thumbnails)  ";
        } else if (!job.localListFile.empty()) {
            std::error_code ec;
            // The file is there but gave no list, which is treated as still being written and also
            // leads to the retry text.
            if (fs::exists(job.localListFile, ec)) r.fetchErrno = 2;
            m = "Could not create Media Library from local file " + job.localListFile + "\n" + m;
        } else {
            m = "Could not retrieve Media Library from URL " + list + "\n" + m;
        }
    }
    // Replaces any earlier message, since the failed transfers explain the others.
    if (timeoutCount_ > 2) m = "Timeout retrieving Media Library thumbnails from " + list;
    curlCleanup();
    return r;
}

void MediaLibrary::finishRefresh(const FetchResult& result) {
    // Ends a refresh on the main thread: it resets the progress display, reports the message,
    // loads the new cache and releases the lock, in that order.
    std::printf("finishRefresh %f seconds \n", static_cast<double>(env_.nowMicros() - fetchStartTime_) / 1e6);
    std::fflush(stdout);
    isLoadingLibrary_ = false;
    progress_ = 0;
    progString_ = nullptr;
    fetchErrno_ = result.fetchErrno;
    const std::string& m = result.message;
    if (!m.empty()) {
        VLog::LogFmt(0, "%s", m.c_str());
        std::string text;
        // Chooses the overlay text from the most specific cause to the most general: still
        // generating, a local set-up, a server that can be reached, and last one that cannot. The
        // log gets the plain message in each case.
        const bool local = result.ipAddr == 0x7f000001 || (host_ && host_->isLocalIPAddr(result.ipAddr));
        if (result.fetchErrno == 2) {
            text = "Media Server may still be generating thumbnails.  Please retry momentarily.  " + m;
        } else if (local && (localPexaIsDemo_ || dontRequireLocalWebSharing_ || !localPexaFound_)) {
            text = "Could not retrieve media library thumbnails from Pexa.\n" + m;
        } else if (!host_ || host_->isRoutable(result.ipAddr)) {
            text = "Could not retrieve media library thumbnails from Pexa... Is your Pexa configured and connected "
                   "properly?\nVerify on Pexa machine that\n System Preferences -> Sharing -> Web Sharing is "
                   "enabled\nAlternately, if you have recently updated Mac OS X on that machine, you need to re-run "
                   "the Pexa machine's Pexa Installer.\n\n" +
                   m;
        } else {
            char dotted[32];
            const std::uint32_t a = result.ipAddr;
            // The address is in host order, highest byte first: 0xc0a80102 prints as 192.168.1.2.
            std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
            text = std::string("Pexa at ") + dotted + " does not appear to be reachable.\nCheck network connections.";
        }
        if (host_) host_->showOverlay(text, "OK");
    }
    // What arrived is kept and shown even when part of it failed: the
    // message above says what is missing.
    if (result.swapped) {
        loadMainIndex();
        ++updateCount_;
        if (host_) host_->postRefreshCompleted();
    }
    // Released last, so a refresh asked for from one of the host calls above does not start a
    // second fetch before this one is finished.
    fetchLocked_ = false;
}

// ---------------------------------------------------------------------------
// Transfers

PlData MediaLibrary::dataWithContentsOfURL(const std::string& url, long timeoutMillis, std::size_t maxBytes) {
    // Gets the bytes behind a file or HTTP URL, or nil when there are none. Nil covers failures,
    // empty answers and oversize alike; lastTransferOversize_ singles out the last, and
    // timeoutCount_ grows only for failed network transfers. Both the main thread and the fetch
    // thread come through here.
    lastTransferOversize_ = false;
    const std::string file = FileURLPath(url);
    if (!file.empty()) {
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        // The size is checked before reading, so that a file over the cap can be reported as
        // oversize and not just as unreadable.
        if (!ec && size > maxBytes) {
            lastTransferOversize_ = true;
            return nullptr;
        }
        PlData data = PlData::dataWithContentsOfFile(PlString(file), nullptr, maxBytes);
        return data.length() ? data : PlData();
    }
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return nullptr;
    // The one handle is shared between threads and a curl handle may be used by only one at a
    // time, so the lock covers the whole transfer.
    std::lock_guard lock(curlLock_);
    // Runs once per process, under the lock. If it fails, later network transfers give nil too.
    static const bool initialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    if (!initialised) return nullptr;
    if (!curl_) {
        curl_ = curl_easy_init();
        if (!curl_) return nullptr;
    }
    CURL* c = static_cast<CURL*>(curl_);
    TransferBuffer buffer;
    buffer.cap = maxBytes;
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteMemoryCallback);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
    // Without this, libcurl may use signals for timeouts during name lookup, which does not work
    // well in a program with threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed, so a 301 ends up as "no bytes" at the status test below.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMillis);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMillis);
    // Works only when the server announces the size. The cap in the write callback stops an answer
    // that gives no length.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &buffer);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    const std::int64_t start = env_.nowMicros();
    const CURLcode result = curl_easy_perform(c);
    // The handle outlives this call and the buffer does not, so the pointer is taken back.
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    if (buffer.noMemory) VLog::LogFmt(2, "%s", "MediaLibrary curl not enough memory (realloc returned NULL)\n");
    // Tested before the general failure, because a transfer stopped by the callback also ends with
    // an error; oversize must not count as a timeout.
    if (result == CURLE_FILESIZE_EXCEEDED || buffer.oversize) {
        lastTransferOversize_ = true;
        return nullptr;
    }
    if (result != CURLE_OK) {
        // Counts every other curl error, not only timeouts: a refused connection adds one as well.
        ++timeoutCount_;
        return nullptr;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // A server that answers "not found" answered: no bytes, but no failed
    // transfer either.
    if (status >= 300 || buffer.bytes.empty()) return nullptr;
    totalFetchTime_ += env_.nowMicros() - start;
    return PlData::dataWithBytes(buffer.bytes.data(), buffer.bytes.size());
}

// Reads the date file of a folder, whose path or URL must end in "/". An absent file and text that
// is no date both give nullopt. Web folders use the probe timeout, since updateLocal waits for the
// answer.
std::optional<double> MediaLibrary::getModDate(const std::string& folderOrWebURL, bool webFolder) {
    PlData bytes = dataWithContentsOfURL(folderOrWebURL + kDateName,
                                         webFolder ? env_.probeTimeoutMillis : env_.transferTimeoutMillis,
                                         media::kMaxDateBytes);
    if (webFolder) curlCleanup();
    if (bytes.isNil()) return std::nullopt;
    return media::ParseModificationDate(
        std::string_view(reinterpret_cast<const char*>(bytes.bytes()), bytes.length()));
}

// Waits for a transfer in progress, then drops the handle and the summed transfer time. The next
// transfer makes a new handle, so this may be called at any point between transfers, also twice.
void MediaLibrary::curlCleanup() {
    std::lock_guard lock(curlLock_);
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_ = nullptr;
    totalFetchTime_ = 0;
}
