// What one polled refresh of a fixture parameter panel with 64 editor rows
// costs: the panel polls every row with the selection, folds their status
// into its own, restyles its buttons when their state changed, and the
// header repaints where something changed. "Idle" is a refresh where no
// value moved; "OneChanged" is one where one row's value did.
//
//   fixture_panel_bench [--benchmark_filter=…]

#include "editors/values/ValueEditor.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "views/fixtures/FixtureController.h"
#include "views/fixtures/FixtureControllerView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 64;

// Rows on models of their own, without a fixture behind them.
class BenchRows final : public FixturePanelMemberFactory {
public:
    struct Row final : FixturePanelMember {
        editors::ValueEditor* row;
        Kind kind() const override { return Kind::Row; }
        QWidget* view() override { return row; }
        QString rawTitle() const override { return row->rawTitle(); }
        float memberHeight() const override { return row->height(); }
        void setVerticalPosition(float y, float x) override { row->setVerticalPosition(y, x); }
        bool update(const DSelection& s) override { return row->update(s); }
        DValueStatus valueStatus() const override { return row->valueStatus(); }
        void setEditingFadeMode(PanelEditingFadeMode) override {}
        void clear(uint32_t) override {}
        void clearValueOnly() override {}
        void sendFadeTime(double, double) override {}
        void valueCommand(int) override {}
        void setMemberHidden(bool hidden) override { row->setHidden(hidden); }
    };
    FixturePanelMember* makeRow(QWidget* parent, const QRectF& frame, const platform::PlDictionary& p, FixtureCell*,
                                FixtureController*) override {
        auto model = std::make_unique<CueValueController>();
        model->initUsingDictionary(p, p.stringForKey("Name"));
        auto* row = new editors::ValueEditor(frame);
        AddPanelSubview(parent, row);
        row->connectToModel(p, model.get());
        models.push_back(std::move(model));
        auto member = std::make_unique<Row>();
        member->row = row;
        members.push_back(std::move(member));
        return members.back().get();
    }
    std::vector<std::unique_ptr<CueValueController>> models;
    std::vector<std::unique_ptr<Row>> members;
};

struct Bench {
    Bench() {
        InstallFixturePanelMemberFactory(&rows);
        area.resize(1000, 700);
        FixtureControllerHost host;
        host.panelArea = [this] { return &area; };
        FixtureController::setHost(host);
        FixtureController::screenSizeCheck(QSize(1920, 1200));
        // Four groups of sixteen rows, the first two in tabs.
        const int types[] = {kCueValue8Bit, kCueValue16Bit, kCueValueTiming, kCueValueYesNo};
        platform::PlArray layout = platform::PlArray::mutableArray();
        for (int g = 0; g < 4; ++g) {
            platform::PlArray group = platform::PlArray::mutableArray();
            if (g < 2) group.addObject(platform::PlString(".Tab"));
            group.addObject(platform::PlString("Group " + std::to_string(g)));
            for (int i = 0; i < kRows / 4; ++i) {
                const int n = g * (kRows / 4) + i;
                platform::PlDictionary p = platform::PlDictionary::mutableDictionary();
                p.setObject(platform::PlNumber::numberWithInt(n + 1), "ID");
                p.setObject(platform::PlString("Parameter " + std::to_string(n)), "Name");
                p.setObject(platform::PlNumber::numberWithInt(types[n % 4]), "Type");
                group.addObject(p);
            }
            layout.addObject(group);
        }
        panel = platform::PlMake<FixtureController>();
        panel->show(false);
        panel->finishInitWithControlsFromDictionary(
            platform::PlDictionary::dictionaryWith({{"Name", platform::PlString("Bench Layer")}}),
            platform::PlDictionary::dictionaryWith({{"Parameters", layout}}), nullptr);
        area.show();
        QApplication::processEvents();
    }
    void refresh() {
        panel->updateValues();
        // What the refresh asked to repaint is painted, as the window would.
        QApplication::processEvents();
    }
    BenchRows rows;
    QWidget area;
    platform::PlRef<FixtureController> panel;
};

Bench& Shared() {
    static Bench bench;
    return bench;
}

void BM_PanelRefresh64Rows_Idle(benchmark::State& state) {
    Bench& b = Shared();
    b.refresh();
    for (auto _ : state) b.refresh();
}
BENCHMARK(BM_PanelRefresh64Rows_Idle)->Unit(benchmark::kMicrosecond);

void BM_PanelRefresh64Rows_OneChanged(benchmark::State& state) {
    Bench& b = Shared();
    b.refresh();
    float v = 10;
    for (auto _ : state) {
        v = v == 10 ? 11 : 10;
        b.rows.models[40]->setCurrentVal(v);
        b.refresh();
    }
}
BENCHMARK(BM_PanelRefresh64Rows_OneChanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
