// The repaint cost of a dense panel: 300 skinned buttons in 30 pseudo rows
// of one root, in a themed window on the offscreen platform. One dirty
// control, one dirty row and the whole panel.

#include "ui/UiStartup.h"
#include "ui/cells/CellControls.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/windows/DkThemePexaWindow.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct Panel {
    Panel() {
        window.setContentSize(QSize(420, 30 * 22 + 4));
        root = new PseudoRootView;
        window.setContentView(root);
        for (int r = 0; r < 30; ++r) {
            auto* row = new PseudoView;
            row->setGeometry(0, 2 + r * 22, 420, 22);
            root->addSubview(row);
            rows.push_back(row);
            for (int c = 0; c < 10; ++c) {
                auto* b = new ui::DkHUDButton(QString::number(r * 10 + c));
                b->setGeometry(2 + c * 41, 1, 40, 20);
                row->addSubview(b);
                buttons.push_back(b);
            }
        }
        window.show();
        pass();
    }
    void pass() {
        QApplication::processEvents();
        window.displayIfNeeded();
    }
    DkThemePexaWindow window;
    PseudoRootView* root = nullptr;
    std::vector<PseudoView*> rows;
    std::vector<ui::DkHUDButton*> buttons;
};

Panel& SharedPanel() {
    static Panel* panel = [] {
        static int argc = 1;
        static char name[] = "pseudo_panel_bench";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        ui::InstallInterfaceToolkit();
        return new Panel;
    }();
    return *panel;
}

void BM_RepaintOneControl(benchmark::State& state) {
    Panel& panel = SharedPanel();
    size_t i = 0;
    for (auto _ : state) {
        panel.buttons[i++ % panel.buttons.size()]->update();
        panel.pass();
    }
    state.counters["controls/pass"] = benchmark::Counter(double(panel.root->controlsDrawnLastPass()));
}
BENCHMARK(BM_RepaintOneControl);

void BM_RepaintOneRow(benchmark::State& state) {
    Panel& panel = SharedPanel();
    size_t i = 0;
    for (auto _ : state) {
        PseudoView* row = panel.rows[i++ % panel.rows.size()];
        row->update();
        panel.pass();
    }
    state.counters["controls/pass"] = benchmark::Counter(double(panel.root->controlsDrawnLastPass()));
}
BENCHMARK(BM_RepaintOneRow);

void BM_RepaintWholePanel(benchmark::State& state) {
    Panel& panel = SharedPanel();
    for (auto _ : state) {
        panel.root->setNeedsDisplay(true);
        panel.pass();
    }
    state.counters["controls/pass"] = benchmark::Counter(double(panel.root->controlsDrawnLastPass()));
}
BENCHMARK(BM_RepaintWholePanel);

} // namespace

BENCHMARK_MAIN();
