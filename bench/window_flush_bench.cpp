// How a repainted window reaches the X server: through a shared-memory
// segment (MIT-SHM), or with the pixels sent over the connection. With
// shared memory the toolkit waits for the server (a round trip) before it
// paints over any part of the segment that the last flush handed over and
// the server may still be reading, which a window whose same few fields
// change every display frame does on every frame. Over the connection it
// never waits, but every painted pixel travels through the socket.
//
// For each way, at the two window sizes the layout is checked at, this
// reports per repaint the main thread's processor time, the X server's and
// the two together, for
//   - the whole window repainted (a resize, an expose, a pane switched), and
//   - a display frame's worth of small parts repainted (a dozen changed
//     digits; two dozen whole fields),
// each paced at 60 a second as the program's ticks are. It runs an Xvfb of
// its own; each way runs in a child process, since the toolkit chooses the
// way once, as it connects to the display.
//
//   window_flush_bench [--frames N]

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include "BenchDisplay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Processor time so far, in seconds, of one task of /proc (the scheduler's
// own count, to the nanosecond).
double TaskCpuSeconds(const std::string& path) {
    std::ifstream in(path + "/schedstat");
    double nanos = 0;
    in >> nanos;
    return nanos / 1e9;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A window that paints like a panel: a background, rows of boxes and text,
// and a frame counter in every box, so that every repaint changes pixels.
class Panel final : public QWidget {
public:
    int frame = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(48, 48, 52));
        p.setPen(QColor(220, 220, 220));
        for (int y = 4; y < height(); y += 26)
            for (int x = 4; x < width(); x += 64) {
                const QRect box(x, y, 60, 24);
                if (!event->region().intersects(box)) continue;
                p.fillRect(box, QColor(70 + (frame + x) % 40, 70, 80));
                p.drawText(box, Qt::AlignCenter, QString::number((frame + x + y) % 1000));
            }
    }
};

struct Figures {
    double mainMicros = 0;
    double serverMicros = 0;
};

// What a child hands back: main thread and X server for each repaint kind.
constexpr int kFigures = 6;
const char* const kRepaints[3] = {"whole window", "12 digits", "24 fields"};

// One way in this process: the repaints at one window size.
void MeasureHere(int width, int height, int frames, const std::string& server, int out) {
    Panel panel;
    panel.setAttribute(Qt::WA_OpaquePaintEvent);
    panel.resize(width, height);
    panel.show();
    while (!panel.windowHandle() || !panel.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QGuiApplication::sync();

    // The small parts: a dozen changed digits, and two dozen whole fields,
    // spread over the window as a panel's values are.
    const auto spread = [](int count, int width) {
        std::vector<QRect> parts;
        for (int i = 0; i < count; ++i) parts.emplace_back(4 + (i % 6) * 128, 4 + (i / 6) * 52, width, 24);
        return parts;
    };
    const std::vector<QRect> digits = spread(12, 24), fields = spread(24, 60);

    const auto run = [&](const std::vector<QRect>* parts) {
        const auto frame = std::chrono::nanoseconds(16'666'667);
        auto next = Clock::now();
        const double main0 = ThreadCpuSeconds(), server0 = TaskCpuSeconds(server);
        for (int i = 0; i < frames; ++i) {
            ++panel.frame;
            if (!parts) {
                panel.update();
            } else {
                for (const QRect& r : *parts) panel.update(r);
            }
            // The update request is a posted event, as in the program.
            QCoreApplication::sendPostedEvents();
            next += frame;
            std::this_thread::sleep_until(next);
        }
        QGuiApplication::sync();
        return Figures{1e6 * (ThreadCpuSeconds() - main0) / frames, 1e6 * (TaskCpuSeconds(server) - server0) / frames};
    };
    run(&fields); // settles the backing store and the server's pixmaps
    const Figures measured[3] = {run(nullptr), run(&digits), run(&fields)};
    double values[kFigures];
    for (int i = 0; i < 3; ++i) {
        values[2 * i] = measured[i].mainMicros;
        values[2 * i + 1] = measured[i].serverMicros;
    }
    [[maybe_unused]] ssize_t n = write(out, values, sizeof values);
}

using bench::VirtualDisplay;

// Runs one way in a child process and reads its figures back.
bool MeasureWay(const char* self, bool shared, int width, int height, int frames, const VirtualDisplay& display,
                double values[kFigures]) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (shared)
            unsetenv("QT_XCB_NO_MITSHM");
        else
            setenv("QT_XCB_NO_MITSHM", "1", 1);
        const std::string fd = std::to_string(fds[1]);
        const std::string w = std::to_string(width), h = std::to_string(height), n = std::to_string(frames);
        const std::string server = "/proc/" + std::to_string(display.pid());
        execl(self, self, "--child", fd.c_str(), w.c_str(), h.c_str(), n.c_str(), server.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(values);
    while (got < kFigures * sizeof(double)) {
        const ssize_t n = read(fds[0], bytes + got, kFigures * sizeof(double) - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == kFigures * sizeof(double);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        MeasureHere(std::atoi(argv[3]), std::atoi(argv[4]), std::max(10, std::atoi(argv[5])), argv[6],
                    std::atoi(argv[2]));
        return 0;
    }
    int frames = 180;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(10, std::atoi(argv[++i]));
    const VirtualDisplay display("1920x1200x24");
    if (display.name().empty()) {
        std::printf("no X server (Xvfb) could be started\n");
        return 1;
    }
    std::printf("%-14s %-10s %-14s %12s %12s %12s\n", "way", "window", "repaint", "main µs", "X server µs",
                "together µs");
    const struct {
        int width, height;
    } sizes[] = {{1280, 800}, {1920, 1080}};
    for (const auto& size : sizes)
        for (const bool shared : {true, false}) {
            double v[kFigures];
            if (!MeasureWay("/proc/self/exe", shared, size.width, size.height, frames, display, v)) {
                std::printf("the child for %dx%d did not answer\n", size.width, size.height);
                continue;
            }
            const char* way = shared ? "shared memory" : "connection";
            char window[24];
            std::snprintf(window, sizeof window, "%dx%d", size.width, size.height);
            for (int i = 0; i < 3; ++i)
                std::printf("%-14s %-10s %-14s %12.1f %12.1f %12.1f\n", way, window, kRepaints[i], v[2 * i],
                            v[2 * i + 1], v[2 * i] + v[2 * i + 1]);
            std::fflush(stdout);
        }
    return 0;
}
