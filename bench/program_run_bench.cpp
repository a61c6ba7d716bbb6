// The running program with a real show: media servers patched through the
// controller's patch operations and blueprints (one server per two
// universes), every parameter keyframed once at the start, written as a show
// file and opened by the helmar program itself in a home of its own, in a
// network namespace of its own where the system allows one (its Art-Net goes
// to 127.0.0.1 in any case). For each show it reports the time from launch to
// the end of start-up (beside that of an empty show), the resident memory,
// the share of a core the whole program and its main thread use while the
// show stands, and the main thread's processor time per 60 Hz tick.
//
//   program_run_bench [universes…]     (default: 0 64 128 256; 0 is the empty show)

#include "../tests/app/BlueprintShow.h"

#include "platform/foundation/PlPropertyList.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

bool HaveNetworkNamespaces() {
    return std::system("unshare --net true 2>/dev/null") == 0;
}

// The program, its output read through a pipe.
class Program {
public:
    Program(const fs::path& home, const std::string& show, bool ownNetwork) {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(pipeFds[1], 1);
            dup2(pipeFds[1], 2);
            const std::string h = home.string();
            setenv("HOME", h.c_str(), 1);
            setenv("XDG_DATA_HOME", (h + "/data").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (h + "/config").c_str(), 1);
            setenv("XDG_STATE_HOME", (h + "/state").c_str(), 1);
            setenv("XDG_CACHE_HOME", (h + "/cache").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (h + "/run").c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            std::vector<std::string> argv;
            if (ownNetwork) argv = {"/usr/bin/unshare", "--net", "/bin/sh", "-c", "ip link set lo up && exec \"$@\"", "sh"};
            argv.push_back(PX_HELMAR_BINARY);
            argv.push_back("-x");
            if (!show.empty()) argv.push_back(show);
            std::vector<char*> args;
            for (std::string& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(pipeFds[1]);
        out_ = pipeFds[0];
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    bool WaitFor(const std::string& text, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (output_.find(text) == std::string::npos) {
            if (Clock::now() > end) return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) return false;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Keeps the pipe drained while the program runs on.
    void Drain(double seconds) { WaitFor("\x01\x02never", seconds); }
    // The program's own process: the namespace's shell replaced itself with it.
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int out_ = -1;
    std::string output_;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

double ResidentMiB(int pid) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// User and system ticks of a process or one of its threads.
double CpuSeconds(const std::string& statPath) {
    const std::string stat = ReadFile(statPath);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::atof(f.c_str());
        if (i == 15) {
            stime = std::atof(f.c_str());
            break;
        }
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string ThreadStat(int pid, const std::string& name) {
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        const std::string comm = ReadFile(task.path().string() + "/comm");
        if (comm.rfind(name, 0) == 0) return task.path().string() + "/stat";
    }
    return {};
}

std::string WriteShow(const fs::path& home, int universes) {
    if (universes == 0) return {};
    blueprintshow::ShowSpec spec;
    spec.universes = universes;
    spec.motion = blueprintshow::Motion::Static;
    blueprintshow::Rig rig;
    const platform::PlDictionary data = rig.Compose(spec);
    const platform::PlDictionary top = platform::PlDictionary::mutableDictionaryWith({{"Data", data}});
    std::string error;
    const platform::PlData bytes =
        platform::PlPropertyList::dataWithPropertyList(top, platform::PlPropertyListFormat::Binary, &error);
    const fs::path path = home / ("Bench " + std::to_string(universes) + ".pexashow");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.bytes()), static_cast<std::streamsize>(bytes.length()));
    return path.string();
}

void Measure(int universes, bool ownNetwork) {
    const fs::path home = fs::temp_directory_path() / ("helmar-program-bench-" + std::to_string(getpid()));
    fs::remove_all(home);
    for (const char* sub : {"data", "config", "state", "cache", "run"}) fs::create_directories(home / sub);
    fs::permissions(home / "run", fs::perms::owner_all);
    const std::string show = WriteShow(home, universes);

    const auto launched = Clock::now();
    Program program(home, show, ownNetwork);
    if (!program.WaitFor("start-up complete", 300)) {
        std::printf("%4d universes: the program did not finish starting\n", universes);
        return;
    }
    const double startSeconds = std::chrono::duration<double>(Clock::now() - launched).count();
    program.Drain(3);
    const int pid = program.pid();
    const std::string all = "/proc/" + std::to_string(pid) + "/stat";
    const std::string main = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat";
    const std::string play = ThreadStat(pid, "Playthread");
    constexpr double kSeconds = 10;
    const double cpu0 = CpuSeconds(all), main0 = CpuSeconds(main), play0 = play.empty() ? 0 : CpuSeconds(play);
    program.Drain(kSeconds);
    const double cpu = CpuSeconds(all) - cpu0, mainCpu = CpuSeconds(main) - main0;
    const double playCpu = play.empty() ? 0 : CpuSeconds(play) - play0;
    std::printf("%4d universes: start-up %6.2f s, resident %6.1f MiB, program %5.2f %% of a core "
                "(main thread %5.2f %%, play thread %5.2f %%), main thread %.3f ms per 60 Hz tick\n",
                universes, startSeconds, ResidentMiB(pid), 100 * cpu / kSeconds, 100 * mainCpu / kSeconds,
                100 * playCpu / kSeconds, 1000 * mainCpu / (kSeconds * 60));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> universes;
    for (int i = 1; i < argc; ++i) universes.push_back(std::atoi(argv[i]));
    if (universes.empty()) universes = {0, 64, 128, 256};
    const bool ownNetwork = HaveNetworkNamespaces();
    if (!ownNetwork) std::printf("no network namespace here: the program runs on this machine's network\n");
    for (int u : universes) Measure(u, ownNetwork);
    return 0;
}
