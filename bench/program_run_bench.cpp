// The running program with a real show: media servers patched through the
// controller's patch operations and blueprints (one server per two
// universes), every parameter keyframed once at the start, written as a show
// file and opened by the helmar program itself in a home of its own, in a
// network namespace of its own where the system allows one. For each show it
// reports the time from launch to the end of start-up (beside that of an
// empty show), the resident memory, the share of a core the whole program
// and its main thread use while the show stands, the processor time of all threads per unchanged
// universe-frame, the main thread's processor time per 1/60 s and per
// wake-up, and the wake-ups a second of each thread that wakes more than once
// a second.
//
// With --ramp S every parameter ramps instead, the show playing on the
// program's own timecode for S seconds (the play key pressed as a user does)
// while the benchmark, in the program's network namespace, takes the Art-Net
// it sends: the frames a second of one universe, the frames late by more than
// half a frame (and that per 60 s; also of the universe with the most), the
// longest gap of that universe and of any universe (a frame's send reaches
// each universe at its own moment), the processor time of all threads per
// changing universe-frame and the play thread's frame (its run from entry to
// return, which the program counts and logs while it reports late frames)
// at the 50th and 99th percentile. Each show plays with the program's frame
// workers and again without them (--workers N plays with N only; 0 for
// none). The benchmark's receiver reads the Art-Net on a timer
// of its own and takes each packet's arrival from the kernel's receive
// stamp: it never sleeps on its socket, so the program's sends never pay
// for waking it, as they would not for a receiver on another machine.
//
// Separate plays are too noisy on a shared machine to give the processor
// time with workers ÷ without to a few per cent, so each show then plays on
// two programs at the same time, one with workers and one without, each on
// its own half of the benchmark's processors and in a network namespace of
// its own with its own receiver, and again with the halves swapped: the
// ratio is the geometric mean of the two (--side-by-side plays only that;
// --workers N gives the one with workers N, else all its half's processors
// but one).
//
// In a namespace of the benchmark's own the servers are at an address of
// that namespace's (kRigAddress) as on a rig's network, where the program
// cuts each server's datagrams of a frame out of one message (UDP
// segmentation offload); without one, and with --loopback, at 127.0.0.1,
// which the program sends to datagram by datagram so that captures there
// show each one.
//
// With --window the program runs with its window open on an X server of the
// benchmark's own (Xvfb): it reports the share of a core of the program and
// of its main thread with the empty show standing and with a show of that
// many universes (32 unless told: 16 servers' layers) playing.
//
// With --open the shows are the ones whose opening is measured: a keyframe
// every 2 s for 2 minutes, and one keyframe per fixture; it reports the
// start-up time and the resident memory once the show is open and the
// program has settled (the settings' writer that the open starts is done).
//
// --runs N measures each figure N times (3 unless told) and the table at the
// end gives the median and the range; --seconds S sets how long a standing
// show is measured (10 s unless told); PX_BENCH_HELMAR names another helmar
// binary to measure instead of this build's. Pin it to a few processors with
// taskset on a busy machine.
//
//   program_run_bench [--ramp S [--side-by-side] | --open | --window] [--workers N] [--runs N] [--seconds S]
//                     [--loopback] [universes…]
//       (default: 0 64 128 256; 0 is the empty show)

#include "../tests/app/BlueprintShow.h"

#include "platform/foundation/PlPropertyList.h"

#include "BenchDisplay.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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

// The servers' address in a namespace of the benchmark's own, one of the
// namespace's (on its loopback device): what the program sends there takes
// the way to a rig's servers, and the benchmark's receiver takes it.
constexpr const char* kRigAddress = "10.77.0.1";
// Where the shows' servers are (kRigAddress once a namespace has it).
std::string gServerAddress = "127.0.0.1";
// What sets a new namespace's network up: its loopback, and the rig's
// address on it where the servers are there.
std::string NamespaceSetup() {
    return gServerAddress == kRigAddress
               ? std::string("ip link set lo up && ip addr add ") + kRigAddress + "/32 dev lo"
               : std::string("ip link set lo up");
}

// The program, its output read through a pipe.
class Program {
public:
    // With `cpus`, the program runs on those processors only.
    Program(const fs::path& home, const std::string& show, bool ownNetwork, int workers = -1,
            const std::string& display = {}, const std::vector<int>& cpus = {}) {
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
            if (display.empty()) {
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
            } else {
                setenv("QT_QPA_PLATFORM", "xcb", 1);
                setenv("DISPLAY", display.c_str(), 1);
            }
            // Each late frame says where its time went.
            setenv("PX_PLAYTHREAD_LATE", "1", 1);
            if (workers >= 0) setenv("PX_PLAYTHREAD_WORKERS", std::to_string(workers).c_str(), 1);
            if (!cpus.empty()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int cpu : cpus) CPU_SET(cpu, &set);
                if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
            }
            std::vector<std::string> argv;
            if (ownNetwork)
                argv = {
                    "/usr/bin/unshare", "--net", "/bin/sh", "-c", NamespaceSetup() + " && exec \"$@\"", "sh"};
            // Another build of the program (the one before a change) may be
            // measured in its place.
            const char* binary = std::getenv("PX_BENCH_HELMAR");
            argv.push_back(binary && *binary ? binary : PX_HELMAR_BINARY);
            argv.push_back("-x");
            if (!display.empty()) argv.push_back("-noprompt");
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
    bool WaitFor(const std::string& text, double seconds) { return WaitForAll({this}, text, seconds); }
    // Until each program's output holds the text, reading all their pipes
    // meanwhile, so that none of them stops on a full one; false at the end
    // of the time or once one that lacks the text has closed its output.
    static bool WaitForAll(const std::vector<Program*>& programs, const std::string& text, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        std::vector<pollfd> fds;
        std::vector<Program*> reading;
        for (;;) {
            bool all = true;
            fds.clear();
            reading.clear();
            for (Program* p : programs) {
                const bool has = p->output_.find(text) != std::string::npos;
                if (!has && p->out_ < 0) return false;
                all = all && has;
                if (p->out_ >= 0) {
                    fds.push_back({p->out_, POLLIN, 0});
                    reading.push_back(p);
                }
            }
            if (all) return true;
            if (Clock::now() > end) return false;
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                char buffer[4096];
                const ssize_t n = read(reading[i]->out_, buffer, sizeof buffer);
                if (n <= 0) {
                    close(reading[i]->out_);
                    reading[i]->out_ = -1;
                } else {
                    reading[i]->output_.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
    }
    // Keeps the pipe drained while the program runs on.
    void Drain(double seconds) { WaitFor("\x01\x02never", seconds); }
    static void DrainAll(const std::vector<Program*>& programs, double seconds) {
        WaitForAll(programs, "\x01\x02never", seconds);
    }
    // The lines of its output so far that hold the text.
    std::vector<std::string> Lines(const std::string& text) const {
        std::vector<std::string> found;
        std::istringstream in(output_);
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }
    // The same, of the output after the first `from` characters.
    std::vector<std::string> LinesFrom(std::size_t from, const std::string& text) const {
        std::vector<std::string> found;
        std::istringstream in(output_.substr(std::min(from, output_.size())));
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }
    std::size_t OutputSize() const { return output_.size(); }
    // The program's own process: the namespace's shell replaced itself with it.
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int out_ = -1;
    std::string output_;
};

using bench::VirtualDisplay;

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

// The resident memory once the program stands still: an open hands the
// settings, which hold the whole show, to a writer on a thread of its own,
// which may still be at work when start-up is complete. Read when two looks a
// quarter of a second apart find the same threads and the same memory (to a
// tenth of a MiB), 10 s at the most.
int ThreadCount(int pid) {
    std::error_code error;
    int n = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
         !error && it != fs::directory_iterator(); it.increment(error))
        ++n;
    return n;
}

double SettledResidentMiB(Program& program, int pid) {
    double last = ResidentMiB(pid);
    int threads = ThreadCount(pid);
    for (int look = 0; look < 40; ++look) {
        program.Drain(0.25);
        const double now = ResidentMiB(pid);
        const int nowThreads = ThreadCount(pid);
        if (std::fabs(now - last) < 0.1 && nowThreads == threads) return now;
        last = now;
        threads = nowThreads;
    }
    return last;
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

// Every figure measured, under its row of the table, once a run.
class Figures {
public:
    void Add(const std::string& row, double value) {
        if (rows_.find(row) == rows_.end()) order_.push_back(row);
        rows_[row].push_back(value);
    }
    // The table: each row's median and range over the runs.
    void Print() const {
        if (order_.empty()) return;
        std::size_t width = 6;
        for (const std::string& row : order_) width = std::max(width, row.size());
        std::printf("\n%-*s | %10s | %21s | runs\n", static_cast<int>(width), "figure", "median", "range");
        std::printf("%s\n", std::string(width + 45, '-').c_str());
        for (const std::string& row : order_) {
            std::vector<double> v = rows_.at(row);
            std::sort(v.begin(), v.end());
            const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
            std::printf("%-*s | %10.3f | %9.3f – %9.3f | %zu\n", static_cast<int>(width), row.c_str(), median,
                        v.front(), v.back(), v.size());
        }
        std::fflush(stdout);
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, std::vector<double>> rows_;
};

Figures gFigures;

std::string Row(int universes, const char* what) {
    char text[160];
    if (universes == 0)
        std::snprintf(text, sizeof text, "empty show: %s", what);
    else
        std::snprintf(text, sizeof text, "%3d universes: %s", universes, what);
    return text;
}

// The play thread's frame times the program logged, merged: counts by the
// lower bound of their bucket in tenths of a millisecond.
std::map<int, long> FrameTimes(const std::vector<std::string>& lines) {
    std::map<int, long> counts;
    for (const std::string& line : lines) {
        const std::size_t colon = line.find("): ");
        if (colon == std::string::npos) continue;
        std::istringstream pairs(line.substr(colon + 3));
        for (std::string pair; pairs >> pair;) {
            long count = 0;
            int lower = 0;
            if (std::sscanf(pair.c_str(), "%ld@%d", &count, &lower) == 2 && count > 0 && lower >= 0)
                counts[lower] += count;
        }
    }
    return counts;
}

// The percentile of the merged frame times, in milliseconds (the middle of
// its bucket: tenths of a millisecond below 10 ms, whole ones above).
double FramePercentile(const std::map<int, long>& counts, double fraction) {
    long total = 0;
    for (const auto& [lower, n] : counts) total += n;
    if (total == 0) return 0;
    const long wanted = static_cast<long>(std::ceil(fraction * static_cast<double>(total)));
    long seen = 0;
    for (const auto& [lower, n] : counts) {
        seen += n;
        if (seen >= wanted) return (lower + (lower < 100 ? 0.5 : 5)) / 10.0;
    }
    return counts.rbegin()->first / 10.0;
}

// What is measured of a show.
enum class Kind {
    Standing,     // one keyframe at the start; the show stands
    Ramp,         // every parameter ramps; the show plays
    OpenRamps,    // a keyframe every 2 s for 2 minutes; opened only
    OpenOne,      // one keyframe per fixture; opened only
    WindowIdle,   // the empty show with the window open
    WindowPlay,   // a ramping show playing with the window open
};

std::string WriteShow(const fs::path& home, int universes, Kind kind, double rampSeconds) {
    if (universes == 0) return {};
    blueprintshow::ShowSpec spec;
    spec.universes = universes;
    spec.serverAddress = gServerAddress;
    const bool ramps = kind == Kind::Ramp || kind == Kind::OpenRamps || kind == Kind::WindowPlay;
    spec.motion = ramps ? blueprintshow::Motion::Ramp : blueprintshow::Motion::Static;
    if (kind == Kind::Ramp || kind == Kind::WindowPlay) spec.seconds = rampSeconds + 30;
    if (kind == Kind::OpenRamps) {
        spec.seconds = 120;
        spec.rampSeconds = 2;
    }
    // A show is composed once and written again for each program that opens
    // it: composing the larger ones takes longer than playing them.
    static std::map<std::string, std::string> composed;
    const std::string key = std::to_string(universes) + "/" + std::to_string(static_cast<int>(kind)) + "/" +
                            std::to_string(rampSeconds);
    auto it = composed.find(key);
    if (it == composed.end()) {
        blueprintshow::Rig rig;
        const platform::PlDictionary data = rig.Compose(spec);
        const platform::PlDictionary top = platform::PlDictionary::mutableDictionaryWith({{"Data", data}});
        std::string error;
        const platform::PlData bytes =
            platform::PlPropertyList::dataWithPropertyList(top, platform::PlPropertyListFormat::Binary, &error);
        it = composed.emplace(key, std::string(reinterpret_cast<const char*>(bytes.bytes()), bytes.length())).first;
    }
    const fs::path path = home / ("Bench " + std::to_string(universes) + ".pexashow");
    std::ofstream(path, std::ios::binary).write(it->second.data(), static_cast<std::streamsize>(it->second.size()));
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

// The arrival times of the ArtDmx of one universe (the first heard), the
// count of all ArtDmx, and each universe's gaps of more than half a frame
// late after the first second (the one the frame's send reaches last may
// be late where the one heard first is not), taken on the Art-Net port
// until told to stop.
//
// The reader never sleeps on its socket: it wakes on a timer of its own
// every couple of milliseconds and drains what has queued without waiting
// (recvmmsg, MSG_DONTWAIT). A reader asleep on the socket is woken by the
// sender, and on loopback that wake-up is the sender's own processor time:
// each drained queue made the program's next send pay for waking it, which a
// receiver on another machine never costs. Each datagram's arrival is the
// kernel's receive timestamp (SCM_TIMESTAMPNS), taken as the packet came in,
// so that the timer's period changes no gap, no lateness and no rate.
class ArtDmxClock {
public:
    ArtDmxClock() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        // Room for a long stall of the reader at hundreds of universes; past
        // the system's cap where the benchmark may raise it.
        const int buffer = 16 << 20;
        if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        // The queue's drops, so that a lost frame is not taken for a late one.
        setsockopt(fd_, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(6454);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~ArtDmxClock() {
        if (fd_ >= 0) close(fd_);
    }
    ArtDmxClock(const ArtDmxClock&) = delete;
    ArtDmxClock& operator=(const ArtDmxClock&) = delete;
    bool ok() const { return ok_; }
    // Takes the packets that arrive before the end.
    void Run(Clock::time_point end) {
        // The kernel stamps arrivals on the system's clock; the figures are
        // on the steady one. Gaps are differences of stamps either way.
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        const Clock::time_point steadyNow = Clock::now();
        const std::chrono::nanoseconds toSteady =
            steadyNow.time_since_epoch() -
            std::chrono::nanoseconds(static_cast<std::int64_t>(wall.tv_sec) * 1'000'000'000 + wall.tv_nsec);
        constexpr auto kPeriod = std::chrono::milliseconds(2);
        Clock::time_point next = steadyNow;
        for (;;) {
            const bool last = Clock::now() >= end;
            Drain(end, toSteady);
            if (last) break;
            next += kPeriod;
            const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(next.time_since_epoch());
            timespec at{static_cast<time_t>(since.count() / 1'000'000'000), static_cast<long>(since.count() % 1'000'000'000)};
            // The steady clock is the monotonic one.
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
            }
        }
    }
    // The universe with the most late frames and their count, how many
    // universes had one at least, and the late frames of all of them.
    struct Late {
        int universe = -1;
        long most = 0;
        long universes = 0;
        long all = 0;
    };
    Late Worst() const {
        Late late;
        for (std::size_t u = 0; u < lateOf.size(); ++u) {
            if (lateOf[u] == 0) continue;
            if (lateOf[u] > late.most) {
                late.universe = static_cast<int>(u);
                late.most = lateOf[u];
            }
            ++late.universes;
            late.all += lateOf[u];
        }
        return late;
    }
    int watched = -1;
    long packets = 0;
    // Datagrams the full queue dropped while the reader ran.
    long dropped = 0;
    std::vector<Clock::time_point> arrivals;
    Clock::time_point settled{};
    std::vector<Clock::time_point> lastOf = std::vector<Clock::time_point>(65536);
    std::vector<long> lateOf = std::vector<long>(65536);
    // The longest gap of any universe after the first second, and whose.
    Clock::duration longest{};
    int longestOf = -1;

private:
    static constexpr unsigned kBatch = 256;
    // Only the ArtDmx head is read: the rest of each datagram is cut off.
    static constexpr std::size_t kHead = 18;

    void Drain(Clock::time_point end, std::chrono::nanoseconds toSteady) {
        for (;;) {
            for (unsigned i = 0; i < kBatch; ++i) {
                iov_[i] = {heads_[i], kHead};
                messages_[i] = {};
                messages_[i].msg_hdr.msg_iov = &iov_[i];
                messages_[i].msg_hdr.msg_iovlen = 1;
                messages_[i].msg_hdr.msg_control = controls_[i];
                messages_[i].msg_hdr.msg_controllen = sizeof controls_[i];
            }
            // MSG_TRUNC: each length is the datagram's own, not what was read.
            const int n = recvmmsg(fd_, messages_, kBatch, MSG_DONTWAIT | MSG_TRUNC, nullptr);
            if (n <= 0) return;
            for (int i = 0; i < n; ++i) Take(messages_[i], heads_[i], end, toSteady);
            if (static_cast<unsigned>(n) < kBatch) return;
        }
    }

    void Take(mmsghdr& m, const unsigned char* p, Clock::time_point end, std::chrono::nanoseconds toSteady) {
        Clock::time_point now{};
        bool stamped = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m.msg_hdr); c; c = CMSG_NXTHDR(&m.msg_hdr, c)) {
            if (c->cmsg_level != SOL_SOCKET) continue;
            if (c->cmsg_type == SCM_TIMESTAMPNS && c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
                timespec t{};
                std::memcpy(&t, CMSG_DATA(c), sizeof t);
                now = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
                    std::chrono::nanoseconds(static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec) +
                    toSteady));
                stamped = true;
            } else if (c->cmsg_type == SO_RXQ_OVFL && c->cmsg_len >= CMSG_LEN(sizeof(std::uint32_t))) {
                std::uint32_t drops = 0;
                std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
                dropped = std::max(dropped, static_cast<long>(drops));
            }
        }
        // Without the kernel's stamp (a system that refuses it) the reading
        // is the arrival, to within the timer's period.
        if (!stamped) now = Clock::now();
        if (now >= end) return;
        const std::size_t n = m.msg_len;
        if (n < kHead || std::memcmp(p, "Art-Net", 8) != 0 || p[8] != 0x00 || p[9] != 0x50) return;
        ++packets;
        const int universe = p[14] | (p[15] << 8);
        if (watched < 0) {
            watched = universe;
            settled = now + std::chrono::seconds(1);
        }
        if (universe == watched) arrivals.push_back(now);
        Clock::time_point& before = lastOf[static_cast<std::size_t>(universe)];
        if (now > settled && before > settled) {
            const Clock::duration gap = now - before;
            if (gap > std::chrono::microseconds(25'000)) ++lateOf[static_cast<std::size_t>(universe)];
            if (gap > longest) {
                longest = gap;
                longestOf = universe;
            }
        }
        before = now;
    }

    int fd_ = -1;
    bool ok_ = false;
    unsigned char heads_[kBatch][kHead];
    iovec iov_[kBatch];
    mmsghdr messages_[kBatch];
    alignas(cmsghdr) unsigned char controls_[kBatch][CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(std::uint32_t))];
};

// One program playing the ramping show, its Art-Net taken by a receiver of
// its own (in the program's network namespace), and what its play gave.
struct RampPlay {
    Program* program = nullptr;
    std::string play; // the play thread's task
    ArtDmxClock* wire = nullptr;
    std::string with; // "workers", "no workers", …
    bool played = false;
    double perUniverseFrame = 0;
    double p50 = 0;
    double p99 = 0;
};

// Plays the ramping show on each program at once (the play key of each) and
// takes their frames off the wire; with `record` their figures go in the
// table under their own rows.
void PlayRamps(std::vector<RampPlay>& plays, int universes, double seconds, bool record) {
    std::vector<Program*> programs;
    for (RampPlay& r : plays) programs.push_back(r.program);
    // The transport's play key.
    for (RampPlay& r : plays) kill(r.program->pid(), SIGUSR2);
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    std::vector<std::thread> listeners;
    for (RampPlay& r : plays) listeners.emplace_back([&r, end] { r.wire->Run(end); });
    // The first second is the ramps' start; the frames, the processor time
    // and the frame times are counted from it.
    Program::DrainAll(programs, 1);
    std::vector<double> cpu0, play0;
    std::vector<std::size_t> logged;
    for (RampPlay& r : plays) {
        cpu0.push_back(ProcessCpuSeconds(r.program->pid()));
        play0.push_back(r.play.empty() ? 0 : CpuSeconds(r.play));
        logged.push_back(r.program->OutputSize());
    }
    Program::DrainAll(programs, std::max(0.0, seconds - 1));
    for (std::thread& t : listeners) t.join();
    for (std::size_t k = 0; k < plays.size(); ++k) {
        RampPlay& r = plays[k];
        const ArtDmxClock& wire = *r.wire;
        Program& program = *r.program;
        const double cpu = ProcessCpuSeconds(program.pid()) - cpu0[k];
        const double playCpu = r.play.empty() ? 0 : CpuSeconds(r.play) - play0[k];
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
        const double measured = std::max(1e-9, seconds - 1);
        const double perUniverseFrame = frames > 0 ? 1e6 * cpu * (span / measured) / (frames * universes) : 0;
        // The program logs its frame times a second at a time: the first
        // second logged after the mark also holds frames from before it.
        std::vector<std::string> timeLines = program.LinesFrom(logged[k], "play-thread frame times");
        if (!timeLines.empty()) timeLines.erase(timeLines.begin());
        const auto times = FrameTimes(timeLines);
        const double p50 = FramePercentile(times, 0.5), p99 = FramePercentile(times, 0.99);
        const double latePerMinute = span > 0 ? static_cast<double>(late) * 60 / span : 0;
        const std::string& with = r.with;
        std::printf("%4d universes ramping for %.0f s, %s: universe %d had %.1f frames a second, %ld late by more "
                    "than half a frame (%.1f per 60 s), longest gap %.1f ms; %.1f ArtDmx a second in all; all "
                    "threads %.2f µs per changing universe-frame; play thread %5.1f %% of a core, frame p50 %.2f "
                    "ms, p99 %.2f ms\n",
                    universes, seconds, with.c_str(), wire.watched, span > 0 ? frames / span : 0, late,
                    latePerMinute, longest * 1000, static_cast<double>(wire.packets) / seconds, perUniverseFrame,
                    100 * playCpu / measured, p50, p99);
        const auto worst = wire.Worst();
        const double worstPerMinute = span > 0 ? static_cast<double>(worst.most) * 60 / span : 0;
        const double longestAny = std::chrono::duration<double>(wire.longest).count();
        std::printf(
            "  the universe with the most late frames: %d, %ld (%.1f per 60 s); %ld universes late at "
            "least once, %ld late universe-frames in all; the longest gap of any universe %.1f ms "
            "(universe %d)\n",
            worst.universe, worst.most, worstPerMinute, worst.universes, worst.all, longestAny * 1000,
            wire.longestOf);
        if (wire.dropped > 0)
            std::printf("  the receiver's queue dropped %ld ArtDmx: the late frames count the lost ones too\n",
                        wire.dropped);
        for (const std::string& line : program.Lines("late play-thread frame")) std::printf("  %s\n", line.c_str());
        r.played = span > 0 && frames / span >= 30;
        // What the program said of the play key, when the show did not play.
        if (!r.played)
            for (const std::string& line : program.Lines("play")) std::printf("  %s\n", line.c_str());
        std::fflush(stdout);
        r.perUniverseFrame = perUniverseFrame;
        r.p50 = p50;
        r.p99 = p99;
        if (!record) continue;
        gFigures.Add(Row(universes, ("µs per changing universe-frame, all threads, " + with).c_str()),
                     perUniverseFrame);
        gFigures.Add(Row(universes, ("play-thread frame p50 ms, " + with).c_str()), p50);
        gFigures.Add(Row(universes, ("play-thread frame p99 ms, " + with).c_str()), p99);
        gFigures.Add(Row(universes, ("late frames per 60 s, " + with).c_str()), latePerMinute);
        gFigures.Add(Row(universes, ("late frames per 60 s, worst universe, " + with).c_str()), worstPerMinute);
        gFigures.Add(Row(universes, ("frames a second, " + with).c_str()), span > 0 ? frames / span : 0);
        gFigures.Add(Row(universes, ("longest gap ms, any universe, " + with).c_str()), longestAny * 1000);
    }
}

std::string WorkersText(int workers) {
    return workers < 0    ? "workers"
           : workers == 0 ? "no workers"
           : workers == 1 ? "1 worker"
                          : std::to_string(workers) + " workers";
}

// Plays the ramping show and takes its frames off the wire.
void MeasureRamp(Program& program, int universes, double seconds, const std::string& play, int workers) {
    ArtDmxClock wire;
    if (!wire.ok()) {
        std::printf("%4d universes: the Art-Net port is taken here; no frames measured\n", universes);
        return;
    }
    std::vector<RampPlay> plays(1);
    plays[0].program = &program;
    plays[0].play = play;
    plays[0].wire = &wire;
    plays[0].with = WorkersText(workers);
    PlayRamps(plays, universes, seconds, true);
}

// The benchmark's home, gone when the measurement ends; programs that run at
// the same time each have one of their own name.
struct BenchHome {
    explicit BenchHome(const std::string& name = {})
        : path(fs::temp_directory_path() /
               ("helmar-program-bench-" + std::to_string(getpid()) + (name.empty() ? "" : "-" + name))) {
        fs::remove_all(path);
        for (const char* sub : {"data", "config", "state", "cache", "run"}) fs::create_directories(path / sub);
        fs::permissions(path / "run", fs::perms::owner_all);
    }
    ~BenchHome() {
        std::error_code error;
        fs::remove_all(path, error);
    }
    fs::path path;
};

// A network namespace of the benchmark's own, its loopback up, left at once:
// a thread enters it (Inside) only while it makes a socket there or starts a
// program, which stay in it.
class OwnNetwork {
public:
    OwnNetwork() {
        home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        // Where the system refuses one the thread stays where it was.
        if (home_ < 0 || unshare(CLONE_NEWNET) != 0) return;
        if (std::system(NamespaceSetup().c_str()) == 0)
            fd_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (setns(home_, CLONE_NEWNET) != 0) {
            std::printf("could not go back to the benchmark's network namespace\n");
            std::exit(1);
        }
    }
    ~OwnNetwork() {
        if (fd_ >= 0) close(fd_);
        if (home_ >= 0) close(home_);
    }
    OwnNetwork(const OwnNetwork&) = delete;
    OwnNetwork& operator=(const OwnNetwork&) = delete;
    bool ok() const { return fd_ >= 0; }

    class Inside {
    public:
        explicit Inside(const OwnNetwork& network) : home_(network.home_) { setns(network.fd_, CLONE_NEWNET); }
        ~Inside() {
            if (setns(home_, CLONE_NEWNET) != 0) std::exit(1);
        }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        int home_;
    };

private:
    int home_ = -1;
    int fd_ = -1;
};

// The processors the calling thread may run on, in order.
std::vector<int> OwnProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

void SetOwnProcessors(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

std::string ProcessorList(const std::vector<int>& cpus) {
    std::string text;
    for (int cpu : cpus) text += (text.empty() ? "" : ",") + std::to_string(cpu);
    return text;
}

struct Options {
    bool ownNetwork = false;
    std::string display; // the window's, when it is measured
    double rampSeconds = 0;
    double standSeconds = 10;
    int workers = -1; // the program's own choice
};

void Measure(int universes, Kind kind, const Options& options, int workers) {
    const BenchHome benchHome;
    const fs::path& home = benchHome.path;
    const std::string show = WriteShow(home, universes, kind, options.rampSeconds);
    const bool window = kind == Kind::WindowIdle || kind == Kind::WindowPlay;
    if (kind == Kind::Ramp || kind == Kind::WindowPlay) WriteLocalTimecodeSettings(home);

    const auto launched = Clock::now();
    Program program(home, show, options.ownNetwork, workers, window ? options.display : std::string());
    if (!program.WaitFor("start-up complete", 300)) {
        std::printf("%4d universes: the program did not finish starting\n", universes);
        return;
    }
    const double startSeconds = std::chrono::duration<double>(Clock::now() - launched).count();
    const int pid = program.pid();
    if (kind == Kind::OpenRamps || kind == Kind::OpenOne) {
        const double atStartup = ResidentMiB(pid);
        const double resident = SettledResidentMiB(program, pid);
        const char* what = kind == Kind::OpenRamps ? "a keyframe every 2 s for 2 minutes" : "one keyframe per fixture";
        std::printf("%4d universes, %s: start-up %.2f s, resident %.1f MiB once settled (%.1f MiB at start-up)\n",
                    universes, what, startSeconds, resident, atStartup);
        std::fflush(stdout);
        gFigures.Add(Row(universes, (std::string("show open s, ") + what).c_str()), startSeconds);
        gFigures.Add(Row(universes, (std::string("show open RSS MiB, ") + what).c_str()), resident);
        return;
    }
    program.Drain(3);
    const std::string main = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    const std::string play = ThreadStat(pid, "Playthread");
    if (kind == Kind::Ramp) {
        MeasureRamp(program, universes, options.rampSeconds, play, workers);
        return;
    }
    if (kind == Kind::WindowPlay) {
        kill(pid, SIGUSR2);
        program.Drain(1);
    }
    const double kSeconds = options.standSeconds;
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
    // A standing show still runs its fixtures and sends every universe each
    // frame: what an unchanged universe-frame costs.
    const double unchanged = universes > 0 ? 1e6 * cpu / (kSeconds * 60 * universes) : 0;
    std::printf("%4d universes: start-up %6.2f s, resident %6.1f MiB, program %5.2f %% of a core "
                "(main thread %5.2f %%, play thread %5.2f %%), %.2f µs per unchanged universe-frame, main thread "
                "%.3f ms per 1/60 s, %.3f ms per wake-up\n",
                universes, startSeconds, ResidentMiB(pid), 100 * cpu / kSeconds, 100 * mainCpu / kSeconds,
                100 * playCpu / kSeconds, unchanged, 1000 * mainCpu / (kSeconds * 60),
                mainWakeups > 0 ? 1000 * mainCpu / static_cast<double>(mainWakeups) : 0.0);
    std::printf("%4d universes: wake-ups %s\n", universes, WakeupSummary(wakeups0, wakeups, kSeconds).c_str());
    std::fflush(stdout);
    if (window) {
        // One server per two universes: the rows name the servers whose
        // layers play.
        const std::string what = kind == Kind::WindowPlay
                                     ? "playing " + std::to_string(universes / 2) + " servers' layers"
                                     : std::string("idle");
        std::printf("%4d universes with the window open, %s: program %.2f %% of a core, main thread %.2f %%, play "
                    "thread %.2f %%\n",
                    universes, what.c_str(), 100 * cpu / kSeconds, 100 * mainCpu / kSeconds, 100 * playCpu / kSeconds);
        gFigures.Add(Row(universes, (std::string("window open, ") + what + ", % of a core, all threads").c_str()),
                     100 * cpu / kSeconds);
        gFigures.Add(Row(universes, (std::string("window open, ") + what + ", % of a core, main thread").c_str()),
                     100 * mainCpu / kSeconds);
        std::fflush(stdout);
        return;
    }
    gFigures.Add(Row(universes, "% of a core standing, all threads"), 100 * cpu / kSeconds);
    gFigures.Add(Row(universes, "% of a core standing, main thread"), 100 * mainCpu / kSeconds);
    if (universes > 0) gFigures.Add(Row(universes, "µs per unchanged universe-frame, all threads"), unchanged);
    gFigures.Add(Row(universes, "start-up s"), startSeconds);
}

// The processor time per changing universe-frame with workers ÷ that
// without, measured under the same conditions: two programs play the show
// at the same time, one with workers and one without, each on its own half
// of the benchmark's processors (the one or two left over run the
// benchmark's readers) and in its own network namespace with its own
// receiver, so that whatever else loads the machine loads both alike; then
// again with the halves swapped, so that neither half's processors favour
// one. The ratio is the geometric mean of the two placings' ratios. On a
// half the program would choose no workers of its own, so the one with
// workers gets all its half's processors but one (--workers N sets it).
void MeasureSideBySide(int universes, const Options& options) {
    const std::vector<int> cpus = OwnProcessors();
    const std::size_t each = (cpus.size() - std::min<std::size_t>(cpus.size(), 1)) / 2;
    if (each < 2) {
        std::printf("%4d universes: %zu processors are too few to play two programs side by side (two each and "
                    "one for the benchmark)\n",
                    universes, cpus.size());
        return;
    }
    const int workers = options.workers > 0 ? options.workers : static_cast<int>(each) - 1;
    const std::vector<int> first(cpus.begin(), cpus.begin() + static_cast<long>(each));
    const std::vector<int> second(cpus.begin() + static_cast<long>(each), cpus.begin() + static_cast<long>(2 * each));
    const std::vector<int> rest(cpus.begin() + static_cast<long>(2 * each), cpus.end());
    const OwnNetwork withNetwork, noneNetwork;
    if (!withNetwork.ok() || !noneNetwork.ok()) {
        std::printf("%4d universes: no network namespaces of the benchmark's own; no side-by-side figures\n",
                    universes);
        return;
    }
    // The programs and the readers' threads inherit it; each program then
    // takes its own half.
    SetOwnProcessors(rest);
    double product = 1, withSum = 0, noneSum = 0;
    bool complete = true;
    for (int placing = 0; placing < 2 && complete; ++placing) {
        const std::vector<int>& withCpus = placing == 0 ? first : second;
        const std::vector<int>& noneCpus = placing == 0 ? second : first;
        const BenchHome withHome("workers"), noneHome("none");
        const std::string withShow = WriteShow(withHome.path, universes, Kind::Ramp, options.rampSeconds);
        const std::string noneShow = WriteShow(noneHome.path, universes, Kind::Ramp, options.rampSeconds);
        WriteLocalTimecodeSettings(withHome.path);
        WriteLocalTimecodeSettings(noneHome.path);
        std::unique_ptr<Program> withProgram, noneProgram;
        {
            const OwnNetwork::Inside inside(withNetwork);
            withProgram = std::make_unique<Program>(withHome.path, withShow, false, workers, std::string(), withCpus);
        }
        {
            const OwnNetwork::Inside inside(noneNetwork);
            noneProgram = std::make_unique<Program>(noneHome.path, noneShow, false, 0, std::string(), noneCpus);
        }
        const std::vector<Program*> programs{withProgram.get(), noneProgram.get()};
        if (!Program::WaitForAll(programs, "start-up complete", 300)) {
            std::printf("%4d universes: the programs side by side did not finish starting\n", universes);
            complete = false;
            break;
        }
        Program::DrainAll(programs, 3);
        std::unique_ptr<ArtDmxClock> withWire, noneWire;
        {
            const OwnNetwork::Inside inside(withNetwork);
            withWire = std::make_unique<ArtDmxClock>();
        }
        {
            const OwnNetwork::Inside inside(noneNetwork);
            noneWire = std::make_unique<ArtDmxClock>();
        }
        if (!withWire->ok() || !noneWire->ok()) {
            std::printf("%4d universes: the Art-Net port is taken here; no frames measured\n", universes);
            complete = false;
            break;
        }
        std::vector<RampPlay> plays(2);
        plays[0].program = withProgram.get();
        plays[0].play = ThreadStat(withProgram->pid(), "Playthread");
        plays[0].wire = withWire.get();
        plays[0].with = WorkersText(workers) + " on processors " + ProcessorList(withCpus) + ", side by side";
        plays[1].program = noneProgram.get();
        plays[1].play = ThreadStat(noneProgram->pid(), "Playthread");
        plays[1].wire = noneWire.get();
        plays[1].with = "no workers on processors " + ProcessorList(noneCpus) + ", side by side";
        PlayRamps(plays, universes, options.rampSeconds, false);
        if (!plays[0].played || !plays[1].played || plays[0].perUniverseFrame <= 0 ||
            plays[1].perUniverseFrame <= 0) {
            complete = false;
            break;
        }
        product *= plays[0].perUniverseFrame / plays[1].perUniverseFrame;
        withSum += plays[0].perUniverseFrame;
        noneSum += plays[1].perUniverseFrame;
    }
    SetOwnProcessors(cpus);
    if (!complete) {
        std::printf("%4d universes: a program side by side did not play; no side-by-side ratio\n", universes);
        return;
    }
    const double ratio = std::sqrt(product);
    std::printf("%4d universes side by side, %s ÷ none on %zu processors each: %.3f µs ÷ µs per changing "
                "universe-frame (the geometric mean of both placings)\n",
                universes, WorkersText(workers).c_str(), each, ratio);
    std::fflush(stdout);
    char what[160];
    std::snprintf(what, sizeof what, "ratio workers ÷ none, side by side (%d on %zu processors)", workers, each);
    gFigures.Add(Row(universes, what), ratio);
    gFigures.Add(Row(universes, "µs per changing universe-frame, workers, side by side"), withSum / 2);
    gFigures.Add(Row(universes, "µs per changing universe-frame, no workers, side by side"), noneSum / 2);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> universes;
    Options options;
    bool open = false, window = false, sideBySideOnly = false, loopback = false;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            options.standSeconds = std::max(1.0, std::atof(argv[++i]));
        } else if (arg == "--ramp" && i + 1 < argc) {
            options.rampSeconds = std::max(2.0, std::atof(argv[++i]));
        } else if (arg == "--workers" && i + 1 < argc) {
            options.workers = std::max(0, std::atoi(argv[++i]));
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--side-by-side") {
            sideBySideOnly = true;
        } else if (arg == "--loopback") {
            loopback = true;
        } else if (arg == "--open") {
            open = true;
        } else if (arg == "--window") {
            window = true;
        } else {
            universes.push_back(std::max(0, std::atoi(argv[i])));
        }
    }
    if (universes.empty())
        universes = open ? std::vector<int>{256} : window ? std::vector<int>{32} : std::vector<int>{0, 64, 128, 256};
    const bool ramp = options.rampSeconds > 0 && !open && !window;
    if (window && options.rampSeconds <= 0) options.rampSeconds = options.standSeconds + 5;
    options.ownNetwork = HaveNetworkNamespaces();
    if (options.ownNetwork && !loopback) gServerAddress = kRigAddress;
    if ((ramp || window) && options.ownNetwork) {
        // The benchmark takes the frames: it joins a namespace of its own
        // that the program inherits.
        options.ownNetwork = false;
        if (unshare(CLONE_NEWNET) != 0 || std::system(NamespaceSetup().c_str()) != 0) {
            std::printf("no network namespace of its own: the frames are taken on this machine's loopback\n");
            gServerAddress = "127.0.0.1";
        }
    }
    std::printf("the servers are at %s\n", gServerAddress.c_str());
    if (!options.ownNetwork && !ramp && !window)
        std::printf("no network namespace here: the program runs on this machine's network\n");
    // The X server in the benchmark's namespace, where the program finds it.
    std::unique_ptr<VirtualDisplay> display;
    if (window) {
        display = std::make_unique<VirtualDisplay>("1600x1000x24");
        options.display = display->name();
        if (options.display.empty()) {
            std::printf("no X server (Xvfb) could be started: no window figures\n");
            return 1;
        }
    }
    // With and without frame workers unless told.
    const std::vector<int> workerChoices =
        ramp && options.workers < 0 ? std::vector<int>{-1, 0} : std::vector<int>{options.workers};
    for (int run = 0; run < runs; ++run)
        for (int u : universes) {
            if (window) {
                Measure(0, Kind::WindowIdle, options, options.workers);
                if (u > 0) Measure(u, Kind::WindowPlay, options, options.workers);
            } else if (open) {
                Measure(u, Kind::OpenRamps, options, options.workers);
                Measure(u, Kind::OpenOne, options, options.workers);
            } else if (ramp) {
                if (u == 0) continue;
                if (!sideBySideOnly)
                    for (int w : workerChoices) Measure(u, Kind::Ramp, options, w);
                if (sideBySideOnly || options.workers < 0) MeasureSideBySide(u, options);
            } else {
                Measure(u, Kind::Standing, options, options.workers);
            }
        }
    gFigures.Print();
    return 0;
}
