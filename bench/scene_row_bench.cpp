// What drawing the timeline's scene row costs in scene mode with 400 timed
// scenes, 1200 pixels of the row in view: "Kept" draws from the kept tiles
// with one scene selected (the repaint of every display refresh while
// nothing changes), "KeptScrolling" moves the view a pixel each draw,
// "PaintedEveryDraw" paints every bezel and label each time, and
// "ScenesChanged" marks the scenes changed before each draw (every tile in
// view painted again). One iteration is one draw of the row.
//
//   scene_row_bench [--benchmark_filter=…]

#include "platform/foundation/PlDictionary.h"
#include "platform/runloop/RecursiveLock.h"
#include "scenes/DScenesPlaythread.h"
#include "scenes/DScenesViewController.h"
#include "scenes/window/DScenesTimelineRow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using platform::PlDictionary;
using platform::PlString;

constexpr int kScenes = 400;
constexpr int kWidth = 1200;
constexpr double kScale = 20; // pixels per second

struct Row {
    Row() : editor(engine) {
        PlDictionary scenes = PlDictionary::mutableDictionary();
        for (int i = 0; i < kScenes; ++i) {
            const std::string id = std::to_string(i + 1);
            const std::string name = std::to_string(i + 1) + ") Scene " + std::to_string(i + 1);
            scenes.setObject(PlDictionary::mutableDictionaryWith(
                                 {{"uniqueID", PlString(id)},
                                  {"sortIndex", PlString(std::to_string(i))},
                                  {"name", PlString(name)},
                                  {"timecode", TCvalToKey(TCValWithDouble(3600 + 2.5 * i))},
                                  {"maxtime", PlString(i % 3 == 0 ? "4" : "1.5")}}),
                             id);
        }
        editor.setScenes(scenes, &lock);
        row = std::make_unique<DScenesTimelineRow>(editor);
        row->selectCue(TCValWithDouble(3600 + 2.5 * 10), {}, 0);
    }
    void Draw(double from) {
        QPainter p(&image);
        row->drawOpenGL(p, QRectF(0, 0, kWidth, 50), TCValWithDouble(from), kScale, TCValWithDouble(from));
    }
    platform::RecursiveLock lock;
    DScenesPlaythread engine;
    DScenesViewController editor;
    std::unique_ptr<DScenesTimelineRow> row;
    QImage image{kWidth, 50, QImage::Format_ARGB32_Premultiplied};
};

void Kept(benchmark::State& state) {
    Row r;
    r.Draw(3600);
    for (auto _ : state) r.Draw(3600);
}
BENCHMARK(Kept)->Unit(benchmark::kMicrosecond);

void KeptScrolling(benchmark::State& state) {
    Row r;
    double from = 3600;
    for (auto _ : state) {
        r.Draw(from);
        from += 1 / kScale;
        if (from > 3600 + 2.5 * kScenes - kWidth / kScale) from = 3600;
    }
}
BENCHMARK(KeptScrolling)->Unit(benchmark::kMicrosecond);

void PaintedEveryDraw(benchmark::State& state) {
    Row r;
    DScenesTimelineRow::setCachesPicture(false);
    for (auto _ : state) r.Draw(3600);
    DScenesTimelineRow::setCachesPicture(true);
}
BENCHMARK(PaintedEveryDraw)->Unit(benchmark::kMicrosecond);

void ScenesChanged(benchmark::State& state) {
    Row r;
    for (auto _ : state) {
        r.editor.timelineScenesChanged = true;
        r.Draw(3600);
    }
}
BENCHMARK(ScenesChanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
