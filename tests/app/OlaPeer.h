#pragma once
// The independent DMX receiver the tests check what we send against.

#include "NetDmxTestSupport.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace netdmxtest {

// The Open Lighting Architecture daemon in a network namespace of its own,
// joined to this test's namespace by a veth pair: <link>0 <subnet>.1 here,
// <link>1 <subnet>.2 there. Its Art-Net input port 0 listens on universe 1
// and, with sACN, its E1.31 input port 0 on universe 7; its web server
// (inside its namespace) answers what it holds.
class OlaPeer {
public:
    struct Options {
        std::string link = "pxo";
        std::string subnet = "10.77.5";
        bool sacn = true;
        // Art-Net universes its input ports 1, 2, ... listen on besides 1.
        std::vector<int> moreArtnetInputs = {};
        // An OLA universe patched to its Art-Net output port 0 (which sends
        // ArtDmx of that universe to the link's broadcast address); 0 for none.
        int artnetOutput = 0;
        // olad in this test's own namespace instead of one of its own: both
        // ends of the veth pair stay here (olad needs an interface besides
        // loopback) and it hears what the program sends to 127.0.0.1.
        bool here = false;
        // The Art-Net Net its ports listen and send on: with Net 1, its input
        // port 0 takes Port-Address 257 (Net 1, Sub-Net 0, Universe 1).
        int artnetNet = 0;
    };
    OlaPeer() = default;
    explicit OlaPeer(Options options) : mOptions(std::move(options)) {}
    ~OlaPeer() {
        if (mRecorder) mRecorder->Stop(SIGINT);
        if (mOlad) mOlad->Stop(SIGTERM);
        if (mHolder) mHolder->Stop(SIGKILL);
        if (!mDir.empty()) std::filesystem::remove_all(mDir);
    }

    bool Start(std::string* why) {
        const passwd* user = getpwnam("olad");
        if (!user) return Fail(why, "no user olad");
        const std::string here = mOptions.link + "0", there = mOptions.link + "1";
        if (mOptions.here) {
            if (RunCommand({"ip", "link", "add", here, "type", "veth", "peer", "name", there}) != 0 ||
                RunCommand({"ip", "addr", "add", mOptions.subnet + ".2/24", "brd", "+", "dev", here}) != 0 ||
                RunCommand({"ip", "link", "set", here, "up"}) != 0 || RunCommand({"ip", "link", "set", there, "up"}) != 0)
                return Fail(why, "veth pair");
            return StartOlad(why, user);
        }
        mHolder = std::make_unique<ChildProcess>(std::vector<std::string>{"unshare", "-n", "sleep", "600"});
        if (!mHolder->Started()) return Fail(why, "unshare");
        mPid = std::to_string(mHolder->pid());
        for (int i = 0; i < 500 && NamespaceOf("/proc/" + mPid) == NamespaceOf("/proc/thread-self"); ++i)
            mHolder->WaitForTextMs("\n", 10);
        if (NamespaceOf("/proc/" + mPid) == NamespaceOf("/proc/thread-self")) return Fail(why, "namespace");
        if (RunCommand(
                {"ip", "link", "add", here, "type", "veth", "peer", "name", there, "netns", mPid}) != 0 ||
            RunCommand({"ip", "addr", "add", mOptions.subnet + ".1/24", "brd", "+", "dev", here}) != 0 ||
            RunCommand({"ip", "link", "set", here, "up"}) != 0 ||
            RunCommand({"ip", "route", "add", "239.0.0.0/8", "dev", here}) != 0 ||
            InPeer({"ip", "link", "set", "lo", "up"}) != 0 ||
            InPeer({"ip", "addr", "add", mOptions.subnet + ".2/24", "brd", "+", "dev", there}) != 0 ||
            InPeer({"ip", "link", "set", there, "up"}) != 0 ||
            InPeer({"ip", "route", "add", "239.0.0.0/8", "dev", there}) != 0)
            return Fail(why, "veth pair");
        return StartOlad(why, user);
    }

    bool StartOlad(std::string* why, const passwd* user) {

        // In /tmp itself: olad runs as its own user and cannot enter the
        // test's temporary folder. The destructor removes it.
        char pattern[] = "/tmp/px-olad-XXXXXX";
        if (!mkdtemp(pattern)) return Fail(why, "temporary folder");
        mDir = pattern;
        chmod(mDir.c_str(), 0755);
        // olad enables every plugin without a configuration: only ArtNet and
        // E1.31 run, on the peer's address.
        for (const char* plugin :
             {"dummy",   "espnet",           "ftdidmx", "gpio",     "karate",    "kinet",     "milinst",
              "opendmx", "openpixelcontrol", "osc",     "pathport", "renard",    "sandnet",   "shownet",
              "spi",     "stageprofi",       "uartdmx", "usbdmx",   "usbserial", "dmx4linux", "nanoleaf"})
            std::ofstream(mDir + "/ola-" + plugin + ".conf") << "enabled = false\n";
        const std::string address = mOptions.subnet + ".2";
        // What it sends goes to the link's broadcast address, whether or not
        // a node asked for the universe.
        std::ofstream(mDir + "/ola-artnet.conf") << "enabled = true\nip = " << address << "\nnet = " << mOptions.artnetNet << "\nsubnet = 0\n"
                                                 << (mOptions.artnetOutput ? "always_broadcast = true\n" : "");
        if (mOptions.sacn)
            std::ofstream(mDir + "/ola-e131.conf") << "enabled = true\nip = " << address << "\n";
        else
            std::ofstream(mDir + "/ola-e131.conf") << "enabled = false\n";
        for (const auto& entry : std::filesystem::directory_iterator(mDir))
            chown(entry.path().c_str(), user->pw_uid, user->pw_gid);
        chown(mDir.c_str(), user->pw_uid, user->pw_gid);

        mOlad = std::make_unique<ChildProcess>(InPeerArgs({"setpriv", "--reuid=olad", "--regid=" + std::to_string(user->pw_gid),
                                                           "--init-groups", "olad", "--config-dir", mDir,
                                                           "--no-register-with-dns-sd", "-l", "3"}));
        if (!mOlad->WaitForText(mOptions.sacn ? "Started E1.31 (sACN)" : "Started ArtNet"))
            return Fail(why, "olad: " + mOlad->Output());
        std::string out;
        if (InPeer({"ola_patch", "-d", "1", "-p", "0", "-i", "-u", "1"}, &out) != 0 ||
            (mOptions.sacn && InPeer({"ola_patch", "-d", "2", "-p", "0", "-i", "-u", "7"}, &out) != 0))
            return Fail(why, "ola_patch: " + out);
        for (std::size_t i = 0; i < mOptions.moreArtnetInputs.size(); ++i)
            if (InPeer({"ola_patch", "-d", "1", "-p", std::to_string(i + 1), "-i", "-u",
                        std::to_string(mOptions.moreArtnetInputs[i])},
                       &out) != 0)
                return Fail(why, "ola_patch: " + out);
        if (mOptions.artnetOutput &&
            InPeer({"ola_patch", "-d", "1", "-p", "0", "-u", std::to_string(mOptions.artnetOutput)}, &out) != 0)
            return Fail(why, "ola_patch: " + out);
        return true;
    }

    // Starts recording both universes; true once olad has the recorder.
    bool StartRecording() {
        mShow = mDir + "/dmx.show";
        mRecorder = std::make_unique<ChildProcess>(InPeerArgs({"ola_recorder", "-r", mShow, "-u", "1,7"}));
        for (int i = 0; i < 400 && mOlad->Count("Added sink client") < 2; ++i)
            mOlad->WaitForTextMs("\x01", 50);
        return mOlad->Count("Added sink client") >= 2;
    }
    // Stops the recorder; the frames it saved, as universe and slots (and,
    // when asked, when each came in milliseconds after the first).
    std::vector<std::pair<int, std::vector<int>>> StopRecording(std::vector<long>* atMs = nullptr) {
        std::vector<std::pair<int, std::vector<int>>> frames;
        if (!mRecorder || mRecorder->Stop(SIGINT) != 0) return frames;
        mRecorder.reset();
        std::ifstream show(mShow);
        std::string line;
        std::getline(show, line);
        if (line != "OLA Show") return frames;
        long now = 0;
        while (std::getline(show, line)) {
            const size_t blank = line.find(' ');
            if (blank == std::string::npos) { // the delay after a frame
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) now += std::stol(line);
                continue;
            }
            if (atMs) atMs->push_back(now);
            std::vector<int> slots;
            for (const std::string& v : Split(line.substr(blank + 1), ',')) slots.push_back(std::stoi(v));
            frames.emplace_back(std::stoi(line.substr(0, blank)), slots);
        }
        return frames;
    }

    // The universe as olad holds it now (empty when it has none).
    std::vector<int> Dmx(int universe) {
        std::string out;
        InPeer({"curl", "-s", "http://127.0.0.1:9090/get_dmx?u=" + std::to_string(universe)}, &out);
        std::vector<int> slots;
        const size_t open = out.find('['), close = out.find(']');
        if (open == std::string::npos || close == std::string::npos) return slots;
        for (const std::string& v : Split(out.substr(open + 1, close - open - 1), ','))
            if (!v.empty()) slots.push_back(std::stoi(v));
        return slots;
    }

    // Sends one frame into the universe through OLA's streaming client
    // (values from slot 1 on).
    bool Send(int universe, const std::vector<int>& values) {
        std::string text;
        for (std::size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + std::to_string(values[i]);
        std::string out;
        return InPeer({"ola_streaming_client", "-u", std::to_string(universe), "-d", text}, &out) == 0;
    }

    const std::string& OladOutput() const { return mOlad->Output(); }
    int InPeer(std::vector<std::string> args, std::string* out = nullptr) { return RunCommand(InPeerArgs(args), out); }

private:
    std::vector<std::string> InPeerArgs(std::vector<std::string> args) const {
        if (!mOptions.here) args.insert(args.begin(), {"nsenter", "-t", mPid, "-n"});
        return args;
    }
    static bool Fail(std::string* why, const std::string& what) {
        *why = what;
        return false;
    }
    static std::string NamespaceOf(const std::string& proc) {
        std::error_code error;
        return std::filesystem::read_symlink(proc + "/ns/net", error).string();
    }

    Options mOptions;
    std::unique_ptr<ChildProcess> mHolder, mOlad, mRecorder;
    std::string mPid, mDir, mShow;
};

// Waits until the slot of the universe holds the value in what OLA
// received, reading the program's output meanwhile.
inline bool WaitForSlot(OlaPeer& ola, ChildProcess& program, int universe, int slot, int value, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        const std::vector<int> held = ola.Dmx(universe);
        if (held.size() == 512 && held[static_cast<std::size_t>(slot - 1)] == value) return true;
        program.WaitForTextMs("\x01", 100);
    }
    return false;
}

} // namespace netdmxtest
