// A playing show's time box: each display frame shows a new time and the box
// repaints the digits that changed, in an info bar at the foot of a window
// of panes, on the offscreen platform. The box either paints the bar's
// colour under its corners itself (and counts as opaque: the repaint is the
// box's alone) or is drawn over what its parents paint (the window, the
// window's content and the bar are walked and painted under the digits as
// well).
//
//   time_box_bench [benchmark options]
//   time_box_bench --frames N 0|1   (N frames alone, for profilers: the box
//                                    drawn over its parents, or painting
//                                    under itself)

#include "control/timecode/PexaTCTextField.h"
#include "fixtures/TCVal.h"
#include "ui/UiStartup.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Counts the paint events of the widgets it watches.
class PaintCount final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++counts[watched];
        return false;
    }
    std::map<QObject*, long> counts;
};

struct Window {
    Window() {
        window.resize(1200, 760);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Panes full of controls above the bar, as in the main window.
        auto* split = new QSplitter(&window);
        for (int pane = 0; pane < 3; ++pane) {
            auto* w = new QWidget(split);
            auto* rows = new QVBoxLayout(w);
            for (int i = 0; i < 16; ++i) rows->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), w));
            split->addWidget(w);
        }
        column->addWidget(split, 1);
        bar = new QWidget(&window);
        bar->setFixedHeight(30);
        bar->setAutoFillBackground(true);
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, QColor(48, 48, 52));
        bar->setPalette(p);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(6, 2, 6, 2);
        auto* panel = new QWidget(bar);
        auto* controls = new QHBoxLayout(panel);
        controls->setContentsMargins(0, 0, 0, 0);
        field = new PexaTCTextField(panel);
        field->setFixedWidth(92);
        controls->addWidget(field);
        for (const char* title : {"<", ">", "||", "Run"}) controls->addWidget(new QPushButton(QString::fromLatin1(title), panel));
        auto* source = new QComboBox(panel);
        source->addItem(QStringLiteral("Internal Clock"));
        controls->addWidget(source);
        row->addWidget(panel);
        row->addWidget(new QLabel(QStringLiteral("Ready"), bar), 1);
        column->addWidget(bar);
        window.show();
        // Painted only once the platform has exposed the window.
        while (!window.windowHandle() || !window.windowHandle()->isExposed()) QApplication::processEvents();
        QApplication::processEvents();
        field->installEventFilter(&paints);
        window.installEventFilter(&paints);
        bar->installEventFilter(&paints);
        pass();
    }
    // What the window's pace would deliver: the marked parts painted.
    void pass() {
        QApplication::sendPostedEvents();
        QEvent request(QEvent::UpdateRequest);
        QApplication::sendEvent(&window, &request);
    }
    PaintCount paints;
    QWidget window;
    QWidget* bar = nullptr;
    PexaTCTextField* field = nullptr;
    double seconds = 3600 + 12 * 60 + 5;
};

Window& SharedWindow() {
    static Window* window = [] {
        static int argc = 1;
        static char name[] = "time_box_bench";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        ui::InstallInterfaceToolkit();
        TCValSetFpsTypeForString(platform::PlString("30 fps"));
        return new Window;
    }();
    return *window;
}

// Argument 1: the box paints under itself; 0: it is drawn over its parents.
void BM_NewFrame(benchmark::State& state) {
    Window& w = SharedWindow();
    w.field->setFillsBehindFromFilledParent(state.range(0) != 0);
    w.pass();
    const long fieldPaints = w.paints.counts[w.field], behindPaints = w.paints.counts[w.bar] + w.paints.counts[&w.window];
    for (auto _ : state) {
        w.seconds += 1.0 / 30;
        w.field->setTime(TCValWithDouble(w.seconds));
        w.pass();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["box paints/frame"] = benchmark::Counter((w.paints.counts[w.field] - fieldPaints) / frames);
    state.counters["paints behind/frame"] =
        benchmark::Counter((w.paints.counts[w.bar] + w.paints.counts[&w.window] - behindPaints) / frames);
    state.counters["opaque"] = benchmark::Counter(w.field->testAttribute(Qt::WA_OpaquePaintEvent) ? 1 : 0);
}
BENCHMARK(BM_NewFrame)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--frames") {
        Window& w = SharedWindow();
        w.field->setFillsBehindFromFilledParent(std::string(argv[3]) != "0");
        w.pass();
        for (long n = std::max(0L, std::atol(argv[2])); n > 0; --n) {
            w.seconds += 1.0 / 30;
            w.field->setTime(TCValWithDouble(w.seconds));
            w.pass();
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
