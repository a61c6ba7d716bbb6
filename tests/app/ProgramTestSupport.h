#pragma once

// The real program as the program tests start it: a home of its own (its
// XDG folders removed afterwards), headless, with the log on the terminal,
// and show files made from the demo show.

#include "NetDmxTestSupport.h"

#include "app/PxOController.h"
#include "platform/foundation/PlPropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace programtest {

namespace fs = std::filesystem;
using netdmxtest::ChildProcess;

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A home of its own for runs of the program.
class Home {
public:
    Home() {
        root = fs::path(testing::TempDir()) /
               ("helmar-home-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // The single-instance lock lives in the runtime folder: one of its
        // own per test for the runs below, so that a program (or a test in
        // this binary) that another test started never stops this one at
        // its "already running" question. The runs on a display keep the
        // test's own: the test reaches them by distributed notifications,
        // whose sockets live there.
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path data() const { return root / "data" / "Helmar"; }
    fs::path config() const { return root / "config" / "Helmar"; }
    fs::path runtime() const { return root / "runtime"; }
    // `environment`: more NAME=value settings for the program.
    std::unique_ptr<ChildProcess> Run(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment = {}) const {
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "HOME=" + root.string(),
                                         "XDG_DATA_HOME=" + (root / "data").string(),
                                         "XDG_CONFIG_HOME=" + (root / "config").string(),
                                         "XDG_STATE_HOME=" + (root / "state").string(),
                                         "XDG_CACHE_HOME=" + (root / "cache").string(),
                                         "XDG_RUNTIME_DIR=" + runtime().string(),
                                         "QT_QPA_PLATFORM=offscreen"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.push_back(PX_HELMAR_BINARY);
        argv.push_back("-x");
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>(argv);
    }
    fs::path root;
};

inline std::string DemoShowPath() {
    const char* build = std::getenv("PX_BUILD_DIR");
    return build ? std::string(build) + "/resources/DemoShow.pexashow" : std::string();
}

// The shipped demo's mark, which makes the program open a copy of it.
inline constexpr const char* kShippedShowMark = "kPxShippedShow";

// The demo show's top-level dictionary ({"Data": show data}), mutable,
// without the shipped show's mark: a show made from it is the test's own.
inline platform::PlDictionary DemoShow() {
    const std::string bytes = ReadAll(DemoShowPath());
    platform::PlObject plist = platform::PlPropertyList::propertyListWithBytes(
        bytes.data(), bytes.size(), platform::PlMutability::MutableContainersAndLeaves);
    EXPECT_TRUE(plist.isDictionary()) << DemoShowPath();
    if (!plist.isDictionary()) return platform::PlDictionary::mutableDictionary();
    platform::PlDictionary top = platform::PlDictionary::cast(plist);
    EXPECT_TRUE(top.boolForKey(kShippedShowMark)) << "the shipped demo carries its mark";
    top.removeObjectForKey(kShippedShowMark);
    return top;
}

// Every "Location" of the show's fixtures.
inline void ForEachLocation(const platform::PlDictionary& top,
                            const std::function<void(platform::PlDictionary location)>& edit) {
    const platform::PlDictionary fixtures = top.dictionaryForKey("Data").dictionaryForKey("DataByFixtureName");
    for (const std::string& name : fixtures.keys()) edit(fixtures.dictionaryForKey(name).dictionaryForKey("Location"));
}

// Writes the show as a binary show file of the home.
inline std::string WriteShow(const Home& home, const platform::PlDictionary& top, const std::string& name) {
    const fs::path path = home.root / name;
    std::string error;
    platform::PlData data =
        platform::PlPropertyList::dataWithPropertyList(top, platform::PlPropertyListFormat::Binary, &error);
    EXPECT_FALSE(data.isNil()) << error;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.bytes()), static_cast<std::streamsize>(data.length()));
    return path.string();
}

// The demo show with its server at another address (and an optional block
// of padding that makes a save take a while), as a file of the home.
inline std::string DemoShowCopy(const Home& home, const std::string& address, std::size_t padding = 0) {
    platform::PlDictionary top = DemoShow();
    ForEachLocation(top, [&](platform::PlDictionary location) {
        location.setObject(platform::PlString(address), "IP_addr");
    });
    if (padding) {
        std::vector<std::uint8_t> bytes(padding);
        std::uint32_t x = 7;
        for (auto& b : bytes) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
        top.dictionaryForKey("Data").setObject(platform::PlData::dataWithBytes(bytes.data(), bytes.size()), "Padding");
    }
    return WriteShow(home, top, "Demo.pexashow");
}

// The show data of a show file, nil with the reason when it does not read.
inline platform::PlDictionary ReadShowFile(const std::string& path, std::string* error) {
    const std::string bytes = ReadAll(path);
    return PxOController::showDataFromBytes(platform::PlData::dataWithBytes(bytes.data(), bytes.size()), error);
}

// The settings the program finds at start (its user defaults file).
inline void WriteSettings(const Home& home, const platform::PlDictionary& values) {
    fs::create_directories(home.config());
    fs::permissions(home.config(), fs::perms::owner_all);
    std::string error;
    platform::PlData data =
        platform::PlPropertyList::dataWithPropertyList(values, platform::PlPropertyListFormat::Binary, &error);
    ASSERT_FALSE(data.isNil()) << error;
    std::ofstream((home.config() / "com.pexa.Helmar.plist").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.bytes()), static_cast<std::streamsize>(data.length()));
}

// The last match of a pattern in the program's output: a place the program
// logs again whenever it changes is where the latest line says. Its groups
// point into `said`, which must outlive them; empty when none matches.
inline std::smatch LastMatch(const std::string& said, const std::regex& pattern) {
    std::smatch last;
    for (auto it = std::sregex_iterator(said.begin(), said.end(), pattern); it != std::sregex_iterator(); ++it)
        last = *it;
    return last;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c != '\n') {
            line.push_back(c);
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// tshark capturing on an interface of this namespace into a file of its own.
// It is known to run once a probe datagram (UDP port 9, to `probeTo`) shows.
class Capture {
public:
    Capture(const std::string& interface, const std::string& filter, std::uint32_t probeTo) {
        mDir = netdmxtest::MakeTempDir();
        mFile = mDir + "/capture.pcapng";
        mTshark = std::make_unique<ChildProcess>(std::vector<std::string>{
            "tshark", "-i", interface, "-n", "-l", "-P", "-f", "(" + filter + ") or udp port 9", "-w", mFile});
        if (!mTshark->WaitForText("Capturing on")) return;
        mRunning = Probe(probeTo, "probe");
        mProbeTo = probeTo;
    }
    ~Capture() {
        if (mTshark) mTshark->Stop(SIGINT);
        std::error_code ec;
        if (!mDir.empty()) fs::remove_all(mDir, ec);
    }
    bool Running() const { return mRunning; }
    // Packets seen so far whose one-line summary holds the text.
    int Count(const std::string& text) const { return mTshark->Count(text); }
    void WaitFor(const std::string& text, int count, int seconds) {
        for (int i = 0; i < seconds * 20 && mTshark->Count(text) < count; ++i) mTshark->WaitForTextMs("\x01", 50);
    }
    // Stops once everything sent before has been captured: packets are
    // taken in order, so a probe that shows comes after them.
    bool Stop() {
        // Of its own length, so that no earlier probe's line can stand in.
        const bool flushed = Probe(mProbeTo, "flushed");
        return mTshark->Stop(SIGINT) == 0 && flushed;
    }
    const std::string& Output() const { return mTshark->Output(); }
    // After Stop: the fields of the packets that pass the display filter,
    // one row each, separated by '@'.
    std::vector<std::string> Fields(const std::string& displayFilter, const std::vector<std::string>& fields,
                                    const std::vector<std::string>& options = {}) const {
        std::vector<std::string> args = {"tshark", "-r", mFile};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-Y", displayFilter, "-T", "fields", "-E", "separator=@"});
        for (const std::string& f : fields) args.insert(args.end(), {"-e", f});
        std::string out;
        netdmxtest::RunCommand(args, &out);
        std::vector<std::string> rows;
        for (const std::string& row : Lines(out))
            if (row.rfind("Running as user", 0) != 0) rows.push_back(row);
        return rows;
    }

private:
    // True once tshark named the probe: it has then taken every packet
    // before it from the capture file.
    bool Probe(std::uint32_t to, const std::string& payload) {
        const std::string len = "Len=" + std::to_string(payload.size());
        const int seen = mTshark->Count(len);
        const sockaddr_in address = netdmxtest::Address(to, 9);
        bool shown = false;
        for (int i = 0; i < 200 && !shown; ++i) {
            // Unbound, so that it leaves by whichever interface leads there,
            // and a socket of its own each time: the source port is then the
            // system's new choice, and one that tshark takes for another
            // protocol's (54328 is decoded as a search cluster's ping, with
            // no "Len=") costs one try rather than all of them.
            const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (probe < 0) break;
            sendto(probe, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                   sizeof address);
            close(probe);
            mTshark->WaitForTextMs("\x01", 50);
            shown = mTshark->Count(len) > seen;
        }
        return shown;
    }

    std::string mDir, mFile;
    std::unique_ptr<ChildProcess> mTshark;
    std::uint32_t mProbeTo = 0;
    bool mRunning = false;
};

// The demo layer sits at address 46; its keyframes set the layer's first
// parameter (its file at slot 47): 200 at the show's start, 90 two seconds
// later.
constexpr int kDemoKeyframedSlot = 47;
constexpr int kDemoFirstKeyframeValue = 200;
constexpr int kDemoSecondKeyframeValue = 90;

// An X server of the test's own on a display number it picks itself
// (-displayfd), so that tests starting servers at the same time never race
// for one number.
class VirtualDisplay {
public:
    // The screen's size as Xvfb takes it ("1280x800").
    explicit VirtualDisplay(const std::string& size = "1600x1000") {
        // Servers starting at the same moment can still meet on one number's
        // lock, and the loser exits: it is started again.
        for (int attempt = 0; attempt < 5 && name_.empty(); ++attempt) {
            if (server_) server_->Stop(SIGTERM, 10);
            server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
                "sh", "-c", "exec Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 " + size + "x24 3>&1 >/dev/null 2>&1"});
            if (!server_->Started() || !server_->WaitForText("\n", 30)) continue;
            const std::string& out = server_->Output();
            const std::string number = out.substr(0, out.find('\n'));
            if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) name_ = ":" + number;
        }
    }
    ~VirtualDisplay() {
        if (server_) server_->Stop(SIGTERM, 10);
    }
    // ":N", empty when the server did not start.
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

// Runs "xdotool <what>" on the display, a minute at most (a search with
// --sync waits for ever for a window that never comes); its exit status,
// with what it printed in `said`. A search walks every window and dies of
// BadWindow when one goes away under it (a tool tip, a popup, the splash
// closing), and a focus fails with BadMatch when the window found is
// unmapped before it gets the keyboard: a command that begins with a search
// is then made again, as nothing after the failure has run.
inline int XdoOn(const std::string& display, const std::string& what, std::string* said = nullptr) {
    const std::string command = "DISPLAY=" + display + " timeout 60 xdotool " + what + " 2>&1";
    const bool again = what.rfind("search ", 0) == 0;
    std::string text;
    int status = -1;
    for (int attempt = 0; attempt < 10; ++attempt) {
        text.clear();
        status = netdmxtest::RunCommand({"/bin/sh", "-c", command}, &text);
        if (status == 0 || !again ||
            (text.find("BadWindow") == std::string::npos && text.find("BadMatch") == std::string::npos))
            break;
    }
    if (said) *said = text;
    return status;
}

// Gives the keyboard of the display to a visible window whose title
// matches `pattern` (a regular expression), once there is one: the first of
// them that takes it, as Qt maps more than one window under an alert's
// title and only one of them takes keys (the others fail with BadMatch).
// Where none takes it yet (mapped before it takes keys), the search is made
// again.
inline int FocusWindowOn(const std::string& display, const std::string& pattern,
                         std::string* said = nullptr) {
    std::string text;
    int status = -1;
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string ids;
        status = XdoOn(display, "search --sync --onlyvisible --name '" + pattern + "'", &ids);
        text = ids;
        if (status != 0) break;
        std::istringstream lines(ids);
        for (std::string id; std::getline(lines, id);) {
            if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
            status = XdoOn(display, "windowfocus --sync " + id, &text);
            if (status == 0) return 0;
        }
    }
    if (said) *said = text;
    return status;
}

// The openbox window manager on the display, there once it has announced
// itself on the root window (every root property is watched: the manager's
// own atom does not exist before it runs; line-buffered, as the output goes
// to a pipe).
class WindowManager {
public:
    WindowManager(const std::string& display, const Home& home)
        : wm_({"/usr/bin/env", "DISPLAY=" + display, "HOME=" + home.root.string(), "openbox", "--sm-disable"}) {
        if (!wm_.Started()) return;
        ChildProcess spy({"/usr/bin/env", "DISPLAY=" + display, "stdbuf", "-oL", "xprop", "-root", "-spy"});
        ready_ = spy.Started() && spy.WaitForText("_NET_SUPPORTING_WM_CHECK(WINDOW)", 30);
        spy.Stop(SIGTERM, 10);
    }
    ~WindowManager() { wm_.Stop(SIGTERM, 10); }
    bool ready() const { return ready_; }
    std::string output() const { return wm_.Output(); }

private:
    ChildProcess wm_;
    bool ready_ = false;
};

#ifdef PX_HELMAR_BINARY
// The real program on the display, in the home, on the show: its log on
// the standard output, and no question before a show is opened.
inline std::vector<std::string> ProgramOnDisplay(const std::string& display, const Home& home, const std::string& show) {
    return {"/usr/bin/env", "DISPLAY=" + display, "HOME=" + home.root.string(),
            "XDG_DATA_HOME=" + (home.root / "data").string(), "XDG_CONFIG_HOME=" + (home.root / "config").string(),
            "XDG_STATE_HOME=" + (home.root / "state").string(), "XDG_CACHE_HOME=" + (home.root / "cache").string(),
            "QT_QPA_PLATFORM=xcb",
            // The X keyboard library hands strndup a buffer without a
            // terminator; strict string checks would stop the program on the
            // system library's read.
            "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=0", PX_HELMAR_BINARY, "-x",
            "-noprompt", show};
}
#endif

} // namespace programtest
