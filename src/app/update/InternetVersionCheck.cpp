#include "app/update/InternetVersionCheck.h"

#include "app/AppVersion.h"
#include "platform/foundation/PlLog.h"
#include "platform/runloop/MainThread.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

constexpr double kUnixToReference = 978307200.0;

double NowSince2001() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() - kUnixToReference;
}

// The digits after `at` up to the first character that is neither a digit,
// a "." nor a "v" ("v" is skipped); a trailing "." goes.
std::string VersionTextAt(const std::string& line, std::size_t at, std::size_t end) {
    std::string text;
    for (std::size_t i = at; i < end; ++i) {
        const char ch = line[i];
        if (ch == 'v') continue;
        if ((ch >= '0' && ch <= '9') || ch == '.') {
            text += ch;
            continue;
        }
        break;
    }
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

bool ReadInt(std::string_view text, std::size_t& at, std::int32_t& value) {
    std::size_t i = at;
    std::int64_t v = 0;
    bool any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i] - '0');
        if (v > 0x7fffffff) return false;
        any = true;
        ++i;
    }
    if (!any) return false;
    value = static_cast<std::int32_t>(v);
    at = i;
    return true;
}

std::string HostOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    std::size_t start = scheme + 3;
    std::size_t end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (const std::size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    if (!host.empty() && host.front() == '[') return host; // IPv6 literals are not this computer here
    if (const std::size_t colon = host.find(':'); colon != std::string::npos) host = host.substr(0, colon);
    return host;
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (body->size() + n > InternetVersionCheck::kMaxPageBytes) return 0; // ends the transfer
    body->append(data, n);
    return n;
}

void Quiet(const std::string& text) {
    platform::PlLog(platform::PlLogLevel::Debug, "update check: " + text);
}

} // namespace

PxVersion pxVersionWithString(std::string_view text, std::string_view prefix) {
    PxVersion v;
    if (!prefix.empty()) {
        const std::size_t at = text.find(prefix);
        if (at != std::string_view::npos)
            text = text.substr(at + prefix.size());
        else if (prefix != "v")
            return v;
    }
    if (text.size() > 1 && text.front() == 'v') text.remove_prefix(1);
    std::size_t at = 0;
    if (!ReadInt(text, at, v.major)) return v;
    v.valid = 1;
    if (at < text.size() && text[at] == '.') {
        std::size_t next = at + 1;
        if (ReadInt(text, next, v.minor)) {
            at = next;
            if (at < text.size() && text[at] == '.') {
                next = at + 1;
                if (ReadInt(text, next, v.sub)) at = next;
            }
        }
    }
    if (const std::size_t r = text.find(" r"); r != std::string_view::npos && r + 2 < text.size()) {
        std::size_t next = r + 2;
        ReadInt(text, next, v.rev);
    }
    return v;
}

bool PxVersionIsGreater(const PxVersion& a, const PxVersion& b) {
    if (a.major != b.major) return a.major > b.major;
    if (a.minor != b.minor) return a.minor > b.minor;
    return a.sub > b.sub;
}

InternetVersionCheck& InternetVersionCheck::instance() {
    static InternetVersionCheck check;
    return check;
}

InternetVersionCheck::~InternetVersionCheck() { join(); }

void InternetVersionCheck::setEnvironment(Environment environment) {
    join();
    std::lock_guard lock(lock_);
    env_ = std::move(environment);
    started_ = false;
}

InternetVersionCheck::Environment InternetVersionCheck::programEnvironment() {
    Environment env;
    env.defaults = platform::PlUserDefaults::standardUserDefaults();
    std::error_code ec;
    env.programPath = std::filesystem::read_symlink("/proc/self/exe", ec).string();
#ifdef PX_INSTALL_PREFIX
    env.installPrefix = PX_INSTALL_PREFIX;
#endif
    env.ownVersion = px::AppVersionString();
    env.now = NowSince2001;
    env.performOnMainThread = [](std::function<void()> work) { platform::PerformOnMainThread(std::move(work)); };
    return env;
}

std::string InternetVersionCheck::pageURL() const {
    if (!env_.pageURL.empty()) return env_.pageURL;
    if (env_.defaults) {
        const platform::PlString url = env_.defaults->stringForKey("VersionCheckURL");
        if (url.length()) return url.str();
    }
    return kDefaultPageURL;
}

PxVersion InternetVersionCheck::myBundleVersion() const {
    return pxVersionWithString(env_.ownVersion, "v");
}

PxVersion InternetVersionCheck::newestInternetVersion() const {
    std::lock_guard lock(lock_);
    return newest_;
}

std::string InternetVersionCheck::newestVersionStr() const {
    std::lock_guard lock(lock_);
    return newestText_;
}

void InternetVersionCheck::internetVersionCheck(bool again) {
    if (started_ && !again) return;
    join();
    started_ = true;
    thread_ = std::thread([this] { runCheck(); });
}

void InternetVersionCheck::join() {
    if (thread_.joinable()) thread_.join();
}

bool InternetVersionCheck::urlAllowed(const std::string& url) {
    if (url.rfind("https://", 0) == 0) return !HostOf(url).empty();
    if (url.rfind("http://", 0) != 0) return false;
    const std::string host = HostOf(url);
    if (host == "localhost") return true;
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::optional<std::string> InternetVersionCheck::fetch(const std::string& url, long timeoutMillis, std::string* error) {
    if (!urlAllowed(url)) {
        if (error) *error = "refused to fetch " + url + " (HTTPS only)";
        return std::nullopt;
    }
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* curl = initialised ? curl_easy_init() : nullptr;
    if (!curl) {
        if (error) *error = "no HTTP client";
        return std::nullopt;
    }
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    // A redirect never leaves HTTPS.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMillis);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMillis);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxPageBytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, (std::string("Helmar/") + px::AppVersionString()).c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        if (error) *error = curl_easy_strerror(result);
        return std::nullopt;
    }
    if (body.empty()) {
        if (error) *error = "the page was empty";
        return std::nullopt;
    }
    return body;
}

PxVersion InternetVersionCheck::newestOnPage(const std::string& body, std::string* text) {
    static const std::string kName = "Pexa-Helmar-";
    PxVersion kept;
    std::string keptText;
    std::istringstream lines(body);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t name = line.find(kName);
        if (name == std::string::npos) continue;
        std::size_t ext = line.find(".dmg");
        if (ext == std::string::npos) ext = line.find(".zip");
        const std::size_t after = name + kName.size();
        if (ext == std::string::npos || after > ext) continue;
        const std::string candidateText = VersionTextAt(line, after, ext);
        const PxVersion candidate = pxVersionWithString(candidateText, "");
        if (!kept.valid || (candidate.valid && PxVersionIsGreater(candidate, kept))) {
            kept = candidate;
            keptText = candidateText;
        }
    }
    if (text) *text = keptText;
    return kept;
}

bool InternetVersionCheck::runCheck() {
    const double now = env_.now ? env_.now() : NowSince2001();
    const double later = env_.defaults ? env_.defaults->doubleForKey("notifyNewVersionLater") : 0;
    if (later + kWaitSeconds > now) return false;
    const std::string prefix = env_.installPrefix;
    if (prefix.empty() || env_.programPath.rfind(prefix.back() == '/' ? prefix : prefix + "/", 0) != 0) return false;
    const PxVersion mine = myBundleVersion();
    if (!mine.valid) return false;
    {
        std::lock_guard lock(lock_);
        newest_ = PxVersion();
        newestText_.clear();
    }
    const std::string url = pageURL();
    std::string error;
    const std::optional<std::string> body = fetch(url, env_.timeoutMillis, &error);
    if (!body) {
        Quiet(error);
        return false;
    }
    std::string text;
    const PxVersion newest = newestOnPage(*body, &text);
    {
        std::lock_guard lock(lock_);
        newest_ = newest;
        newestText_ = text;
    }
    if (!newest.valid) {
        Quiet("no version linked on " + url);
        return false;
    }
    if (!PxVersionIsGreater(newest, mine)) return false;
    const std::string ignored = env_.defaults ? env_.defaults->stringForKey("ignoreThisUpdate").str() : std::string();
    if (!ignored.empty()) {
        const PxVersion skip = pxVersionWithString(ignored, "");
        if (!skip.valid || !PxVersionIsGreater(newest, skip)) {
            platform::PlLog(platform::PlLogLevel::Info,
                            "Newer version available (v" + text + ").  Ignore this update to " + ignored);
            return false;
        }
    }
    platform::PlLog(platform::PlLogLevel::Info, "Newer version available (v" + text + ").");
    if (env_.performOnMainThread) env_.performOnMainThread([this, url] { notifyNewerVersion(url); });
    return true;
}

void InternetVersionCheck::notifyNewerVersion(const std::string& link) {
    link_ = link;
    const double now = env_.now ? env_.now() : NowSince2001();
    if (env_.defaults) {
        env_.defaults->setDouble(now, "notifyNewVersionLater");
        env_.defaults->synchronize();
    }
    const std::string text = newestVersionStr();
    const std::string message = "Newer version " + text + " available here:\n" + link;
    if (!env_.showNotice) return;
    std::vector<std::pair<std::string, std::function<void()>>> buttons;
    buttons.emplace_back("Show Web Page", [this] { takeLink(); });
    buttons.emplace_back("Disable Check", [this] { disableCheck(); });
    if (!text.empty()) buttons.emplace_back("Ignore This Update", [this] { ignoreThisUpdate(); });
    buttons.emplace_back("Later", [this] { showLinkLater(); });
    env_.showNotice(message, link, std::move(buttons));
}

void InternetVersionCheck::takeLink() {
    if (env_.openLink && !link_.empty()) env_.openLink(link_);
}

void InternetVersionCheck::showLinkLater() {
    if (!env_.defaults) return;
    env_.defaults->setDouble(env_.now ? env_.now() : NowSince2001(), "notifyNewVersionLater");
    env_.defaults->synchronize();
}

void InternetVersionCheck::disableCheck() {
    if (!env_.defaults) return;
    env_.defaults->setDouble((env_.now ? env_.now() : NowSince2001()) + kDisableSeconds, "notifyNewVersionLater");
    env_.defaults->synchronize();
}

void InternetVersionCheck::ignoreThisUpdate() {
    if (!env_.defaults) return;
    env_.defaults->setDouble(env_.now ? env_.now() : NowSince2001(), "notifyNewVersionLater");
    env_.defaults->setObject(platform::PlString(newestVersionStr()), "ignoreThisUpdate");
    env_.defaults->synchronize();
}
