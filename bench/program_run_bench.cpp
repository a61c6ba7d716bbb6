// The running program with a real show: media servers patched through the
// controller's patch operations and blueprints (one server per two
// universes), every parameter keyframed once at the start, written as a show
// file and opened by the helmar program itself in a home of its own, in a
// network namespace of its own where the system allows one (its Art-Net goes
// to 127.0.0.1 in any case). For each show it reports the time from launch to
// the end of start-up (beside that of an empty show), the resident memory,
// the share of a core the whole program and its main thread use while the
// show stands, the main thread's processor time per 1/60 s and per wake-up, and the
// wake-ups a second of each thread that wakes more than once a second.
//
// With --ramp S every parameter ramps instead, the show playing on the
// program's own timecode for S seconds while the benchmark, in the program's
// network namespace, takes the Art-Net it sends: the frames a second of one
// universe, the frames late by more than half a frame, the longest gap and
// the play thread's processor time per frame.
//
// --seconds S sets how long a standing show is measured (10 s unless told);
// PX_BENCH_HELMAR names another helmar binary to measure instead of this
// build's.
//
//   program_run_bench [--ramp S] [--seconds S] [universes…]     (default: 0 64 128 256; 0 is the empty show)

#include "../tests/app/BlueprintShow.h"

#include "platform/foundation/PlPropertyList.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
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
            // Each late frame says where its time went.
            setenv("PX_PLAYTHREAD_LATE", "1", 1);
            std::vector<std::string> argv;
            if (ownNetwork) argv = {"/usr/bin/unshare", "--net", "/bin/sh", "-c", "ip link set lo up && exec \"$@\"", "sh"};
            // Another build of the program (the one before a change) may be
            // measured in its place.
            const char* binary = std::getenv("PX_BENCH_HELMAR");
            argv.push_back(binary && *binary ? binary : PX_HELMAR_BINARY);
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
    // The lines of its output so far that hold the text.
    std::vector<std::string> Lines(const std::string& text) const {
        std::vector<std::string> found;
        std::istringstream in(output_);
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }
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

// Processor time of one thread so far, to the nanosecond (the scheduler's
// own count: the clock ticks of /proc/<pid>/stat are too coarse for a
// program that stands idle).
double CpuSeconds(const std::string& taskPath) {
    std::istringstream fields(ReadFile(taskPath + "/schedstat"));
    double nanos = 0;
    fields >> nanos;
    return nanos / 1e9;
}

// The same, summed over every thread of the process.
double ProcessCpuSeconds(int pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        total += CpuSeconds(task.path().string());
    return total;
}

std::string ThreadStat(int pid, const std::string& name) {
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        const std::string comm = ReadFile(task.path().string() + "/comm");
        if (comm.rfind(name, 0) == 0) return task.path().string();
    }
    return {};
}

// Context switches of each thread so far, by thread id, with its name:
// each is a wake-up (a thread that sleeps and is woken switches once a
// wake-up), which is what keeps a standing program off an idle core.
struct ThreadWakeups {
    std::string name;
    long switches = 0;
};
std::map<std::string, ThreadWakeups> Wakeups(int pid) {
    std::map<std::string, ThreadWakeups> threads;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        ThreadWakeups& t = threads[task.path().filename().string()];
        t.name = ReadFile(task.path().string() + "/comm");
        if (!t.name.empty() && t.name.back() == '\n') t.name.pop_back();
        std::istringstream status(ReadFile(task.path().string() + "/status"));
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                t.switches += std::atol(line.c_str() + line.find(':') + 1);
    }
    return threads;
}

// The threads that woke more than once a second between the two counts,
// busiest first, as "name n/s".
std::string WakeupSummary(const std::map<std::string, ThreadWakeups>& before,
                          const std::map<std::string, ThreadWakeups>& after, double seconds) {
    std::vector<std::pair<double, std::string>> rates;
    double total = 0;
    for (const auto& [tid, t] : after) {
        const auto b = before.find(tid);
        const double n = static_cast<double>(t.switches - (b == before.end() ? 0 : b->second.switches)) / seconds;
        total += n;
        if (n > 1) rates.emplace_back(n, t.name);
    }
    std::sort(rates.rbegin(), rates.rend());
    std::string text;
    char part[96];
    std::snprintf(part, sizeof part, "%.0f a second in all", total);
    text = part;
    for (const auto& [n, name] : rates) {
        std::snprintf(part, sizeof part, ", %s %.0f", name.c_str(), n);
        text += part;
    }
    return text;
}

std::string WriteShow(const fs::path& home, int universes, double rampSeconds) {
    if (universes == 0) return {};
    blueprintshow::ShowSpec spec;
    spec.universes = universes;
    spec.motion = rampSeconds > 0 ? blueprintshow::Motion::Ramp : blueprintshow::Motion::Static;
    if (rampSeconds > 0) spec.seconds = rampSeconds + 30;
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

// The settings that make the program's timecode its own generator, so that
// the play key plays.
void WriteLocalTimecodeSettings(const fs::path& home) {
    const platform::PlDictionary values =
        platform::PlDictionary::mutableDictionaryWith({{"tc_interface", platform::PlString("Local")}});
    std::string error;
    const platform::PlData bytes =
        platform::PlPropertyList::dataWithPropertyList(values, platform::PlPropertyListFormat::Binary, &error);
    std::ofstream(home / "config" / "com.pexa.Helmar.plist", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.bytes()), static_cast<std::streamsize>(bytes.length()));
}

// The arrival times of the ArtDmx of one universe (the first heard) and the
// count of all ArtDmx, taken on the Art-Net port until told to stop.
class ArtDmxClock {
public:
    ArtDmxClock() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        const int buffer = 8 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(6454);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~ArtDmxClock() { close(fd_); }
    bool ok() const { return ok_; }
    // Takes packets until the end; answers the arrival times.
    void Run(Clock::time_point end) {
        unsigned char p[1024];
        while (Clock::now() < end) {
            pollfd pf{fd_, POLLIN, 0};
            if (poll(&pf, 1, 20) <= 0) continue;
            const ssize_t n = recv(fd_, p, sizeof p, 0);
            if (n < 18 || std::memcmp(p, "Art-Net", 8) != 0 || p[8] != 0x00 || p[9] != 0x50) continue;
            ++packets;
            const int universe = p[14] | (p[15] << 8);
            if (watched < 0) watched = universe;
            if (universe == watched) arrivals.push_back(Clock::now());
        }
    }
    int watched = -1;
    long packets = 0;
    std::vector<Clock::time_point> arrivals;

private:
    int fd_ = -1;
    bool ok_ = false;
};

// Plays the ramping show and takes its frames off the wire.
void MeasureRamp(Program& program, int universes, double seconds, const std::string& play) {
    ArtDmxClock wire;
    if (!wire.ok()) {
        std::printf("%4d universes: the Art-Net port is taken here; no frames measured\n", universes);
        return;
    }
    // The transport's play key.
    kill(program.pid(), SIGUSR2);
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    const double play0 = play.empty() ? 0 : CpuSeconds(play);
    std::thread listener([&] { wire.Run(end); });
    program.Drain(seconds);
    listener.join();
    const double playCpu = play.empty() ? 0 : CpuSeconds(play) - play0;
    // The first second is the ramps' start; the frames are counted from it.
    constexpr double kFrame = 1.0 / 60;
    long late = 0;
    double longest = 0;
    std::size_t first = 0;
    while (first < wire.arrivals.size() &&
           std::chrono::duration<double>(wire.arrivals[first] - wire.arrivals.front()).count() < 1)
        ++first;
    for (std::size_t i = first + 1; i < wire.arrivals.size(); ++i) {
        const double gap = std::chrono::duration<double>(wire.arrivals[i] - wire.arrivals[i - 1]).count();
        longest = std::max(longest, gap);
        if (gap > 1.5 * kFrame) ++late;
    }
    const double span = wire.arrivals.size() > first + 1
                            ? std::chrono::duration<double>(wire.arrivals.back() - wire.arrivals[first]).count()
                            : 0;
    const double frames = span > 0 ? static_cast<double>(wire.arrivals.size() - first - 1) : 0;
    std::printf("%4d universes ramping for %.0f s: universe %d had %.1f frames a second, %ld late by more "
                "than half a frame, longest gap %.1f ms; %.1f ArtDmx a second in all; play thread %5.1f %% of "
                "a core, %.2f ms per frame\n",
                universes, seconds, wire.watched, span > 0 ? frames / span : 0, late, longest * 1000,
                static_cast<double>(wire.packets) / seconds, 100 * playCpu / seconds,
                1000 * playCpu / (seconds * 60));
    for (const std::string& line : program.Lines("late play-thread frame")) std::printf("  %s\n", line.c_str());
    std::fflush(stdout);
}

// The benchmark's home, gone when the measurement ends.
struct BenchHome {
    BenchHome() : path(fs::temp_directory_path() / ("helmar-program-bench-" + std::to_string(getpid()))) {
        fs::remove_all(path);
    }
    ~BenchHome() {
        std::error_code error;
        fs::remove_all(path, error);
    }
    fs::path path;
};

void Measure(int universes, bool ownNetwork, double rampSeconds, double standSeconds) {
    const BenchHome benchHome;
    const fs::path& home = benchHome.path;
    for (const char* sub : {"data", "config", "state", "cache", "run"}) fs::create_directories(home / sub);
    fs::permissions(home / "run", fs::perms::owner_all);
    const std::string show = WriteShow(home, universes, rampSeconds);
    if (rampSeconds > 0) WriteLocalTimecodeSettings(home);

    const auto launched = Clock::now();
    Program program(home, show, ownNetwork);
    if (!program.WaitFor("start-up complete", 300)) {
        std::printf("%4d universes: the program did not finish starting\n", universes);
        return;
    }
    const double startSeconds = std::chrono::duration<double>(Clock::now() - launched).count();
    program.Drain(3);
    const int pid = program.pid();
    const std::string main = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    const std::string play = ThreadStat(pid, "Playthread");
    if (rampSeconds > 0) {
        MeasureRamp(program, universes, rampSeconds, play);
        return;
    }
    const double kSeconds = standSeconds;
    const double cpu0 = ProcessCpuSeconds(pid), main0 = CpuSeconds(main), play0 = play.empty() ? 0 : CpuSeconds(play);
    const auto wakeups0 = Wakeups(pid);
    program.Drain(kSeconds);
    const auto wakeups = Wakeups(pid);
    const double cpu = ProcessCpuSeconds(pid) - cpu0, mainCpu = CpuSeconds(main) - main0;
    const double playCpu = play.empty() ? 0 : CpuSeconds(play) - play0;
    // The main thread's wake-ups are its ticks (timers, sources, sockets).
    const auto mainTask = std::to_string(pid);
    const auto mainBefore = wakeups0.find(mainTask), mainAfter = wakeups.find(mainTask);
    const long mainWakeups = mainAfter == wakeups.end() || mainBefore == wakeups0.end()
                                 ? 0
                                 : mainAfter->second.switches - mainBefore->second.switches;
    std::printf("%4d universes: start-up %6.2f s, resident %6.1f MiB, program %5.2f %% of a core "
                "(main thread %5.2f %%, play thread %5.2f %%), main thread %.3f ms per 1/60 s, %.3f ms per "
                "wake-up\n",
                universes, startSeconds, ResidentMiB(pid), 100 * cpu / kSeconds, 100 * mainCpu / kSeconds,
                100 * playCpu / kSeconds, 1000 * mainCpu / (kSeconds * 60),
                mainWakeups > 0 ? 1000 * mainCpu / static_cast<double>(mainWakeups) : 0.0);
    std::printf("%4d universes: wake-ups %s\n", universes, WakeupSummary(wakeups0, wakeups, kSeconds).c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> universes;
    double rampSeconds = 0;
    double standSeconds = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--seconds" && i + 1 < argc) {
            standSeconds = std::max(1.0, std::atof(argv[++i]));
            continue;
        }
        if (std::string(argv[i]) == "--ramp" && i + 1 < argc) {
            rampSeconds = std::atof(argv[++i]);
            continue;
        }
        universes.push_back(std::atoi(argv[i]));
    }
    if (universes.empty()) universes = {0, 64, 128, 256};
    bool ownNetwork = HaveNetworkNamespaces();
    if (rampSeconds > 0 && ownNetwork) {
        // The benchmark takes the frames: it joins a namespace of its own
        // that the program inherits.
        ownNetwork = false;
        if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0)
            std::printf("no network namespace of its own: the frames are taken on this machine's loopback\n");
    }
    if (!ownNetwork && rampSeconds == 0)
        std::printf("no network namespace here: the program runs on this machine's network\n");
    for (int u : universes) Measure(u, ownNetwork, rampSeconds, standSeconds);
    return 0;
}
