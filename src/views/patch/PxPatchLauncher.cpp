#include "views/patch/PxPatchLauncher.h"

#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/process/Subprocess.h"
#include "views/patch/PxPatch.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Folder(const std::string& path) {
    const size_t at = path.find_last_of('/');
    return at == std::string::npos || at == 0 ? "/" : path.substr(0, at);
}

// Owned by this user or the system, writable by nobody else.
bool SafeOwnerAndMode(const struct stat& st, uid_t user) {
    return (st.st_uid == user || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

class RealSystem final : public PxPatchLauncher::System {
public:
    std::vector<PxPatchLauncher::Process> processes() override {
        std::vector<PxPatchLauncher::Process> out;
        DIR* proc = ::opendir("/proc");
        if (!proc) return out;
        while (dirent* d = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(d->d_name, &end, 10);
            if (pid <= 0 || !end || *end) continue;
            const std::string base = std::string("/proc/") + d->d_name;
            PxPatchLauncher::Process p;
            p.pid = static_cast<pid_t>(pid);
            struct stat st {};
            if (::stat(base.c_str(), &st) != 0) continue;
            p.uid = st.st_uid;
            std::ifstream comm(base + "/comm");
            std::getline(comm, p.name);
            char exe[4096];
            const ssize_t n = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
            if (n > 0) p.exe.assign(exe, static_cast<size_t>(n));
            out.push_back(std::move(p));
        }
        ::closedir(proc);
        return out;
    }
    bool exists(const std::string& path) override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
    bool runnable(const std::string& path, std::string* why) override {
        struct stat st {}, folder {};
        if (path.empty() || path[0] != '/') {
            if (why) *why = "not an absolute path";
            return false;
        }
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR)) {
            if (why) *why = "not an executable file";
            return false;
        }
        if (!SafeOwnerAndMode(st, ::getuid())) {
            if (why) *why = "owned by another user or writable by others";
            return false;
        }
        if (::stat(Folder(path).c_str(), &folder) != 0 || !SafeOwnerAndMode(folder, ::getuid())) {
            if (why) *why = "its folder is writable by others";
            return false;
        }
        return true;
    }
    bool start(const std::vector<std::string>& argv) override {
        std::string error;
        if (platform::StartDetached(argv, &error)) return true;
        platform::PlLog(platform::PlLogLevel::Warning, "could not start " + argv.front() + ": " + error);
        return false;
    }
    void reveal(const std::string& path) override {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(Folder(path))));
    }
    bool signal(pid_t pid, int sig) override { return ::kill(pid, sig) == 0; }
    void pauseMillis(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    uid_t userID() override { return ::getuid(); }
    bool mail(const std::string& command, const std::string& to, const std::string& subject,
              const std::string& body) override {
        // The body goes through a pipe on the command's input; the command
        // and its arguments are an argument vector, never a shell line.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
        if (child == 0) {
            ::dup2(fds[0], 0);
            const char* argv[] = {command.c_str(), "-s", subject.c_str(), to.c_str(), nullptr};
            ::execv(command.c_str(), const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(fds[0]);
        const ssize_t written = ::write(fds[1], body.data(), body.size());
        ::close(fds[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return written == static_cast<ssize_t>(body.size()) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

int Alert(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
          platform::PlAlertStyle style = platform::PlAlertStyle::Critical) {
    platform::PlAlertRequest r;
    r.title = title;
    r.text = text;
    r.buttons = buttons;
    r.style = style;
    return platform::PlAlertService::shared().runModal(r).button;
}

// Inside the bundle (or the bundle's executable itself).
bool IsIn(const std::string& exe, const std::string& bundle) {
    return !bundle.empty() && (exe == bundle || exe.rfind(bundle + "/", 0) == 0);
}

} // namespace

PxPatchLauncher::System& PxPatchLauncher::System::Real() {
    static RealSystem system;
    return system;
}

PxPatchLauncher::Settings PxPatchLauncher::SettingsFromDefaults() {
    Settings s;
    const platform::PlRef<platform::PlUserDefaults> d = platform::PlUserDefaults::standardUserDefaults();
    if (!d) return s;
    auto read = [&](const char* key, std::string& into) {
        const platform::PlString v = d->stringForKey(key);
        if (!v.isNil() && !v.str().empty()) into = v.str();
    };
    read("LocalServerApplication", s.serverApp);
    read("LocalServerExecutable", s.serverExecutable);
    read("LocalDaemonApplication", s.daemonApp);
    read("LocalDaemonExecutable", s.daemonExecutable);
    read("LocalDaemonProcessName", s.daemonProcessName);
    read("BugReportMailCommand", s.mailCommand);
    read("BugReportAddress", s.supportAddress);
    return s;
}

PxPatchLauncher::PxPatchLauncher(System& system, Settings settings) : system_(system), settings_(std::move(settings)) {}

std::optional<PxPatchLauncher::Process> PxPatchLauncher::findLocalPexaApp(std::optional<Process>* daemon) {
    std::optional<Process> server;
    if (daemon) daemon->reset();
    const uid_t me = system_.userID();
    for (const Process& p : system_.processes()) {
        if (p.uid != me) continue;
        if (!server && p.exe == settings_.serverExecutable) server = p;
        if (daemon && !*daemon && p.exe == settings_.daemonExecutable) *daemon = p;
    }
    return server;
}

bool PxPatchLauncher::offersLaunch() {
    std::optional<Process> daemon;
    const std::optional<Process> server = findLocalPexaApp(&daemon);
    if (server && daemon) return false;
    return system_.exists(settings_.daemonApp) && system_.exists(settings_.serverApp);
}

std::vector<PxPatchLauncher::Process> PxPatchLauncher::daemonProcesses() {
    std::vector<Process> out;
    for (const Process& p : system_.processes())
        if (p.name == settings_.daemonProcessName) out.push_back(p);
    return out;
}

std::vector<PxPatchLauncher::Process> PxPatchLauncher::stoppableDaemons() {
    std::vector<Process> out;
    const uid_t me = system_.userID();
    for (const Process& p : daemonProcesses())
        if (p.uid == me && p.exe == settings_.daemonExecutable) out.push_back(p);
    return out;
}

bool PxPatchLauncher::launch(const std::string& executable) {
    std::string why;
    if (!system_.runnable(executable, &why)) {
        platform::PlLog(platform::PlLogLevel::Warning, "not starting " + executable + ": " + why);
        return false;
    }
    return system_.start({executable});
}

void PxPatchLauncher::showLaunchDialog(PxPatch& dialog) {
    dialog.dismissOverlay();
    std::optional<Process> d;
    const std::optional<Process> a = findLocalPexaApp(&d);
    // The bundle each running application came from.
    const std::string pa = a ? (IsIn(a->exe, settings_.serverApp) ? settings_.serverApp : a->exe) : std::string();
    const std::string pd = d ? (IsIn(d->exe, settings_.daemonApp) ? settings_.daemonApp : d->exe) : std::string();
    bool made = false;
    std::string text;
    std::vector<PxPatch::OverlayButton> buttons;
    auto panel = [&](const std::string& t, std::vector<PxPatch::OverlayButton> b) {
        text = t;
        buttons = std::move(b);
        made = true;
    };
    auto flush = [&](bool last) {
        if (!made) return;
        if (last) buttons.push_back({"Cancel", [&dialog] { dialog.dismissOverlay(); }});
        dialog.addOverlay(text, buttons);
        made = false;
    };
    if (a && pa == settings_.serverApp) {
        if (d && pd == settings_.daemonApp) {
            panel("Pexa Halvor & PexaDaemon are already running on this machine", {});
        } else if (d) {
            panel(pd.empty() ? "The wrong PexaDaemon version is already running on this machine"
                             : "A different PexaDaemon version is already running on this machine:\n" + pd,
                  pd.empty() ? std::vector<PxPatch::OverlayButton>{{"Force Quit PexaDaemon", [this] { forceQuitDaemon(); }}}
                             : std::vector<PxPatch::OverlayButton>{
                                   {"Reveal PexaDaemon In Finder", [this] { revealPexaDaemonInFinder(); }},
                                   {"Force Quit PexaDaemon", [this] { forceQuitDaemon(); }}});
        } else {
            panel("Pexa Halvor is running on this machine.\nNeed to launch PexaDaemon also.\nPexaDaemon needs to run on "
                  "the same machine that Pexa Halvor is running",
                  {{"Launch " + settings_.daemonApp, [this] { launchPexaDaemon(); }}});
        }
    } else if (d && pd == settings_.daemonApp) {
        if (!a) panel("Launch Pexa Halvor", {{"Launch " + settings_.serverApp, [this] { launchPexaHalvor(); }}});
    } else if (a || d) {
        panel(a ? "A different Pexa version is already running on this machine:\n" + pa
                : "A different PexaDaemon version is already running on this machine:\n" + pd,
              {{"Reveal PexaDaemon In Finder", [this] { revealPexaDaemonInFinder(); }},
               {"Reveal Pexa Halvor In Finder", [this] { revealPexaHalvorInFinder(); }}});
    } else {
        panel("Launch Pexa Halvor & PexaDaemon",
              {{"Launch " + settings_.serverApp, [this, &dialog] { launchPexaHalvorAndDaemon(dialog); }}});
    }
    const std::vector<Process> named = daemonProcesses();
    const bool old = !named.empty() && (!d || named.size() > 1);
    flush(!old);
    if (old) {
        panel("An old PexaDaemon version is already running on this machine",
              {{"Force Quit PexaDaemon", [this] { forceQuitDaemon(); }}});
        flush(true);
    }
}

void PxPatchLauncher::launchPexaDaemon() {
    std::optional<Process> d;
    findLocalPexaApp(&d);
    if (!d) launch(settings_.daemonExecutable);
}

void PxPatchLauncher::launchPexaHalvor() {
    if (!findLocalPexaApp()) launch(settings_.serverExecutable);
}

void PxPatchLauncher::launchPexaHalvorAndDaemon(PxPatch&) {
    killIncompatibleDaemon(true);
    if (!findLocalPexaApp()) launch(settings_.serverExecutable);
    system_.pauseMillis(1000);
    killIncompatibleDaemon(true);
    std::optional<Process> d;
    findLocalPexaApp(&d);
    if (!d) {
        forceQuitDaemon();
        launch(settings_.daemonExecutable);
    }
}

void PxPatchLauncher::revealPexaHalvorInFinder() {
    if (const std::optional<Process> a = findLocalPexaApp()) system_.reveal(a->exe);
}

void PxPatchLauncher::revealPexaDaemonInFinder() {
    std::optional<Process> d;
    findLocalPexaApp(&d);
    if (d) system_.reveal(d->exe);
}

void PxPatchLauncher::forceQuitDaemon() { killAllDaemons(); }

void PxPatchLauncher::killAllDaemons() {
    const std::vector<Process> others = [&] {
        std::vector<Process> out;
        const std::vector<Process> ours = stoppableDaemons();
        for (const Process& p : daemonProcesses()) {
            bool mine = false;
            for (const Process& o : ours) mine = mine || o.pid == p.pid;
            if (!mine) out.push_back(p);
        }
        return out;
    }();
    for (const Process& p : others)
        platform::PlLog(platform::PlLogLevel::Warning,
                        "not stopping process " + std::to_string(p.pid) + " (" +
                            (p.exe.empty() ? std::string("unknown executable") : p.exe) +
                            "): not this user's configured daemon");
    std::vector<Process> ours = stoppableDaemons();
    if (ours.empty()) return;
    std::string list;
    for (const Process& p : ours) list += "\n" + std::to_string(p.pid) + ": " + p.exe;
    if (Alert("Stop PexaDaemon?", "Helmar will stop these processes:" + list, {"Stop", "Cancel"}) != 0) return;
    for (int round = 0; round < 5 && !ours.empty(); ++round) {
        for (const Process& p : ours) system_.signal(p.pid, SIGINT);
        system_.pauseMillis(500);
        // Only the same processes, still the configured daemon of this user.
        const std::vector<Process> still = stoppableDaemons();
        std::vector<Process> next;
        for (const Process& s : still)
            for (const Process& p : ours)
                if (s.pid == p.pid) next.push_back(s);
        for (const Process& p : next) system_.signal(p.pid, SIGKILL);
        ours = stoppableDaemons();
    }
}

void PxPatchLauncher::killIncompatibleDaemon(bool quiet) {
    const std::vector<Process> named = daemonProcesses();
    if (named.empty()) return;
    if (named.size() >= 2) {
        killAllDaemons();
        const int b = Alert("ERROR",
                            "Duplicate PexaDaemon's were running!\nHelmar killed both of them for you.\nPlease restart "
                            "the correct version.",
                            {"OK", "Scream bloody murder via anonymous email"});
        if (b == 1) {
            if (settings_.supportAddress.empty()) {
                platform::PlLog(platform::PlLogLevel::Warning, "no bug-report address is set; no mail sent");
                return;
            }
            std::string why;
            if (!system_.runnable(settings_.mailCommand, &why)) {
                platform::PlLog(platform::PlLogLevel::Warning, "not running " + settings_.mailCommand + ": " + why);
                return;
            }
            system_.mail(settings_.mailCommand, settings_.supportAddress, "bugreport",
                         "ERROR: Duplicate PexaDaemon's were running!\nHelmar killed both of them for you.");
        }
        return;
    }
    std::optional<Process> d;
    const std::optional<Process> a = findLocalPexaApp(&d);
    if (d) return;
    if (quiet) {
        killAllDaemons();
        return;
    }
    if (a && a->exe.find("Pexa Halvor") != std::string::npos) {
        if (Alert("ERROR!", "An incompatible PexaDaemon is running on this machine!",
                  {"Quit PexaDaemon & Reveal Correct In Finder", "Cancel"}) == 0) {
            killAllDaemons();
            if (const std::optional<Process> still = findLocalPexaApp()) system_.reveal(still->exe);
        }
    }
}
