// What the fixture panel's refresh costs with 300 editor rows: every row is
// polled (`update`) and the rows that answer that something changed are
// painted again. "Idle" is a refresh where no value moved; "OneChanged" is
// one where one row's value did. One iteration is one refresh; the counter
// gives the rows painted per refresh.
//
//   value_editor_bench [--benchmark_filter=…]
//   value_editor_bench --play-ticks N   (N ticks of the playing page alone,
//       always the same ones, for a profiler: PlayOneTick is one tick)

#include "editors/values/ValueEditor.h"
#include "editors/values/ValueTab.h"
#include "ui/pseudo/PseudoView.h"
#include "views/fixtures/FixtureTabView.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/DSelection.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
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

// A page of rows as a fixture panel shows them, the kinds of a layer's rows
// (readings worked out by their formulas among them), in a plain window.
struct Page : editors::FixtureProtocol {
    FixtureCell* getFixtureCell() override { return nullptr; }
    bool isOnTimeline() override { return false; }
    FixtureTabView* tabView() override { return &tabs; }

    Page() {
        struct Kind {
            const char* name;
            int type;
            float deflt;
        };
        const Kind kinds[] = {{"Opacity", kCueValue8Bit, 0},         {"X Position", kCueValue16Bit, 32767},
                              {"Y Position", kCueValue16Bit, 32767}, {"Z Rotate", kCueValue16Bit, 32767},
                              {"Scale", kCueValue16Bit, 32767},      {"X Scale", kCueValue16Bit, 32767},
                              {"Play Speed", kCueValue8Bit, 127},    {"Aspect", kCueValue8Bit, 127},
                              {"Red", kCueValue8Bit, 255},           {"Volume", kCueValue8Bit, 0},
                              {"Y Rotate", kCueValue16Bit, 32767},   {"Key Level", kCueValue8Bit, 0}};
        window.resize(800, 420);
        tabs.setParent(&window);
        tabs.setGeometry(0, 0, 800, 420);
        tab = new editors::ValueTab(QRect(0, 0, 780, 380), &tabs);
        tab->setDelegate(this);
        tabs.addTabViewItem("Layer", "Layer____", nullptr, tab->scrollView());
        tab->setGroupTitle("Layer");
        for (int i = 0; i < kRows; ++i) {
            const Kind& k = kinds[i % std::size(kinds)];
            platform::PlDictionary p = platform::PlDictionary::mutableDictionary();
            p.setObject(platform::PlNumber::numberWithInt(i + 1), "ID");
            p.setObject(platform::PlString(k.name), "Name");
            p.setObject(platform::PlNumber::numberWithInt(k.type), "Type");
            p.setObject(platform::PlNumber::numberWithFloat(k.deflt), "Default");
            auto model = std::make_unique<CueValueController>();
            model->initUsingDictionary(p, platform::PlString(k.name));
            auto* row = new editors::ValueEditor(QRectF(0, 0, 376, 25), tab);
            row->connectToModel(p, model.get());
            tab->addMember(row);
            models.push_back(std::move(model));
        }
        tab->update(selection);
        tab->sizesChanged();
        tabs.selectTabViewItem(0);
        window.show();
        QApplication::processEvents();
    }
    // One tick: every value moves on, the page polls its rows, and what
    // they asked to repaint is painted.
    void tick() {
        ++ticks;
        for (std::size_t i = 0; i < models.size(); ++i) {
            CueValueController& m = *models[i];
            // Ramps of ten to forty seconds at 60 ticks a second.
            const double period = 600.0 + 75.0 * double(i % 24);
            const double phase = std::fmod(double(ticks) / period, 1.0);
            m.setCurrentVal(static_cast<float>(m.minVal + (m.maxVal - m.minVal) * phase));
            ++m.counts().changeCount;
        }
        {
            const PseudoRootView::GatheredUpdates gathered;
            tab->update(selection);
        }
        QApplication::processEvents();
    }
    static constexpr int kRows = 24;
    DSelection selection;
    QWidget window;
    FixtureTabView tabs{QRect(0, 0, 800, 420)};
    editors::ValueTab* tab = nullptr;
    std::vector<std::unique_ptr<CueValueController>> models;
    long ticks = 0;
};

// Its own function, so that a profiler can be told to count one tick alone.
[[gnu::noinline]] void PlayOneTick(Page& page) {
    page.tick();
}

void BM_PlayingPage24Rows(benchmark::State& state) {
    // Kept past the end of main: the widgets go with the application.
    static Page* page = new Page;
    for (int i = 0; i < 60; ++i) page->tick();
    for (auto _ : state) PlayOneTick(*page);
}
BENCHMARK(BM_PlayingPage24Rows)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--play-ticks") {
        Page* page = new Page;
        for (int i = 0; i < 60; ++i) page->tick();
        for (int i = std::atoi(argv[2]); i > 0; --i) PlayOneTick(*page);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
