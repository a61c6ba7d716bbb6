// A server's media list as it arrives, stored as the cached index of a
// server: loaded, turned into every subject's pages and each page's cells,
// and titled. Every thumbnail path the reader accepts must stay a plain
// relative path.
#include "foundation/OvLog.h"
#include "platform/foundation/Foundation.h"
#include "views/media/MediaLibrary.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    PlSetLogHandler([](PlLogLevel, std::string_view) {});
    sLogLevel = kOvLogPlain + 1;
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    static const std::string root = [] {
        char pattern[] = "/tmp/media-list-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp/media-list-fuzz");
    }();
    const std::string folder = root + "/Servers/127.0.0.1";
    std::filesystem::create_directories(folder);
    {
        std::ofstream(folder + "/Index.plist", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                      static_cast<std::streamsize>(size));
        std::ofstream(folder + "/ModificationDate.txt") << "2026-12-20 10:11:12 +0000";
    }
    MediaLibrary::Environment env;
    env.serversListRoot = root + "/Servers";
    env.performOnMainThread = [](std::function<void()>) {};
    MediaLibrary library(env, nullptr);
    library.attemptURLwithIPaddress(PlString(), false, false);
    (void)library.windowTitle();
    for (const std::string& subject : MediaLibrary::subjectList()) {
        const PlDictionary pages = library.palettesForSubject(PlString(subject));
        for (const PlObject& page : pages.arrayForKey("Pages")) {
            library.checkPageForUpdates(page.asDictionary(), PlString(subject));
            for (const PlObject& cell : page.asDictionary().arrayForKey("Contents")) {
                const PlString path = cell.asDictionary().stringForKey("thumbPath");
                if (path.length() && (path.hasPrefix("/") || path.str().find("..") == 0)) __builtin_trap();
            }
        }
        for (const PlObject& entry : media::SubjectEntries(
                 media::ReadMediaList(data, size, nullptr), subject)) {
            const PlObject thumb = entry.asDictionary().objectForKey("thumb");
            if (!thumb.isString()) continue;
            const std::optional<std::string> p = media::SafeRelativePath(thumb.asString().str());
            if (p && (p->front() == '/' || ("/" + *p + "/").find("/../") != std::string::npos)) __builtin_trap();
        }
    }
    const std::string text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 400));
    if (const auto a = media::ParseServerAddress(text))
        if (a->key.find('/') != std::string::npos || a->key == "." || a->key == "..") __builtin_trap();
    (void)media::ParseModificationDate(text);
    return 0;
}
