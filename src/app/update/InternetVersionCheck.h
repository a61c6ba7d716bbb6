#pragma once
// The update check: once per start, at most every 48 hours, the product page
// is read on a thread of its own and the newest version it links to is
// compared with this program's; a newer one is announced on the main thread
// (a notice over the main window with its buttons). Only an installed copy
// checks. The page is fetched over HTTPS with the peer's certificate and name
// verified (plain HTTP only to this computer, for tests), redirects stay on
// HTTPS and the body is capped; every failure is one quiet log line.

#include "platform/foundation/Foundation.h"
#include "platform/foundation/PlUserDefaults.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct PxVersion {
    std::int8_t valid = 0;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t sub = 0;
    std::int32_t rev = 0;
};

// A version read from text: after the first `prefix` when one is given
// (the whole text when a "v" prefix is absent; invalid for any other
// missing prefix), a leading "v" dropped, then major[.minor[.sub]] and the
// number after " r" as the revision.
PxVersion pxVersionWithString(std::string_view text, std::string_view prefix);
// By major, then minor, then sub; the revision never decides.
bool PxVersionIsGreater(const PxVersion& a, const PxVersion& b);

class InternetVersionCheck {
public:
    // The product page of the check unless the user default
    // "VersionCheckURL" names another.
    static constexpr const char* kDefaultPageURL = "https://www.helmar-show.org/download/";
    static constexpr double kWaitSeconds = 172800;       // 48 hours
    static constexpr double kDisableSeconds = 3.1536e9;  // 100 years of 365 days
    static constexpr std::size_t kMaxPageBytes = 4 << 20;

    struct Environment {
        platform::PlRef<platform::PlUserDefaults> defaults;
        // Where this program runs from, and the folder an installed copy
        // lies in; the check runs only for a program inside that folder.
        std::string programPath;
        std::string installPrefix;
        std::string ownVersion;
        std::string pageURL; // empty: the setting or the default
        long timeoutMillis = 30000;
        // Seconds since 1 January 2001.
        std::function<double()> now;
        // Runs work on the main thread without waiting.
        std::function<void(std::function<void()>)> performOnMainThread;
        // Shows the notice: its message and the buttons in order, each with
        // its action (main thread). Without it the notice is only logged.
        std::function<void(const std::string& message, const std::string& link,
                           std::vector<std::pair<std::string, std::function<void()>>> buttons)>
            showNotice;
        // Opens the link in the desktop's browser.
        std::function<void(const std::string& link)> openLink;
    };

    static InternetVersionCheck& instance();
    ~InternetVersionCheck();

    void setEnvironment(Environment environment);
    // The program's own: the standard defaults, /proc/self/exe and the
    // build's install prefix, the main run loop.
    static Environment programEnvironment();

    // Starts the check on a thread of its own (main thread; once per run
    // unless `again`).
    void internetVersionCheck(bool again = false);
    // The background work itself, on the calling thread: true when a notice
    // was handed to the main thread.
    bool runCheck();
    // Waits for a started check (tests, and the program's end).
    void join();

    PxVersion myBundleVersion() const;
    PxVersion newestInternetVersion() const;
    std::string newestVersionStr() const;

    // The newest version linked on a page ("Pexa-Helmar-<version>.dmg" or
    // ".zip") and its text; invalid when no link matched.
    static PxVersion newestOnPage(const std::string& body, std::string* text);
    // The page's body, or nothing with the reason.
    static std::optional<std::string> fetch(const std::string& url, long timeoutMillis, std::string* error);
    // Whether a URL may be fetched at all (HTTPS, or HTTP to this computer).
    static bool urlAllowed(const std::string& url);

    // The notice and its buttons (main thread).
    void notifyNewerVersion(const std::string& link);
    void takeLink();
    void showLinkLater();
    void disableCheck();
    void ignoreThisUpdate();

private:
    InternetVersionCheck() = default;
    std::string pageURL() const;

    Environment env_;
    mutable std::mutex lock_;
    PxVersion newest_;
    std::string newestText_;
    std::string link_;
    std::thread thread_;
    bool started_ = false;
};
