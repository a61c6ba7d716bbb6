// What the fixture panel's refresh costs with 300 editor rows: every row is
// polled (`update`) and the rows that answer that something changed are
// painted again. "Idle" is a refresh where no value moved; "OneChanged" is
// one where one row's value did. One iteration is one refresh; the counter
// gives the rows painted per refresh.
//
//   value_editor_bench [--benchmark_filter=…]

#include "editors/values/ValueEditor.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/DSelection.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 300;

struct Panel {
    Panel() {
        const int types[] = {kCueValue8Bit, kCueValue16Bit, kCueValueTiming, kCueValueYesNo};
        for (int i = 0; i < kRows; ++i) {
            const int type = types[i % 4];
            platform::PlDictionary p = platform::PlDictionary::mutableDictionary();
            p.setObject(platform::PlNumber::numberWithInt(i + 1), "ID");
            p.setObject(platform::PlString("Parameter " + std::to_string(i)), "Name");
            p.setObject(platform::PlNumber::numberWithInt(type), "Type");
            auto model = std::make_unique<CueValueController>();
            model->initUsingDictionary(p, p.stringForKey("Name"));
            auto row = std::make_unique<editors::ValueEditor>(QRectF(0, 25.0 * i, 206, 25));
            row->connectToModel(p, model.get());
            row->update(selection);
            models.push_back(std::move(model));
            rows.push_back(std::move(row));
        }
    }
    // One refresh: poll every row, paint those that changed.
    int refresh() {
        int painted = 0;
        for (auto& row : rows)
            if (row->update(selection)) {
                QPainter p(&canvas);
                row->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
                ++painted;
            }
        return painted;
    }
    DSelection selection;
    std::vector<std::unique_ptr<CueValueController>> models;
    std::vector<std::unique_ptr<editors::ValueEditor>> rows;
    QImage canvas{206, 25, QImage::Format_ARGB32_Premultiplied};
};

Panel& SharedPanel() {
    static Panel panel;
    return panel;
}

void BM_Refresh300Rows_Idle(benchmark::State& state) {
    Panel& panel = SharedPanel();
    panel.refresh();
    long painted = 0;
    for (auto _ : state) painted += panel.refresh();
    state.counters["rows_painted_per_refresh"] =
        benchmark::Counter(static_cast<double>(painted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Refresh300Rows_Idle)->Unit(benchmark::kMicrosecond);

void BM_Refresh300Rows_OneChanged(benchmark::State& state) {
    Panel& panel = SharedPanel();
    panel.refresh();
    long painted = 0;
    float v = 10;
    for (auto _ : state) {
        v = v == 10 ? 11 : 10;
        panel.models[0]->setCurrentVal(v);
        painted += panel.refresh();
    }
    state.counters["rows_painted_per_refresh"] =
        benchmark::Counter(static_cast<double>(painted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Refresh300Rows_OneChanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
