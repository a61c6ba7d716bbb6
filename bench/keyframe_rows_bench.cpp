// What repainting the keyframe timeline costs with 64 rows while the
// playhead moves: every block draws its rows into the underlay, the
// unselected keyframes from the list of marks cached at the current zoom,
// the selected ones over them. "PlayheadMoves" is a repaint at a fixed zoom
// (the cache is kept); "Zooming" changes the scale every repaint (every
// block rebuilds its marks). One iteration is one repaint of the whole
// timeline, 1200 by 1600 pixels.
//
//   keyframe_rows_bench [--benchmark_filter=…]

#include "editors/keyframes/FixtureTimeline.h"
#include "fixtures/CueValueGroup.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/PxCueData.h"
#include "fixtures/PxCueType.h"
#include "platform/runloop/RecursiveLock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using platform::PlDictionary;
using platform::PlRef;
using platform::PlString;

constexpr int kRows = 64;
constexpr int kWidth = 1200;

// A cue of plain 8-bit records of the layer's identifiers 1, 3 and 5.
PlRef<PxCueData> Cue(int value) {
    // Reserved up front and appended byte by byte: GCC 12 misreads the
    // initializer-list inserts as overflowing in Release.
    std::vector<uint8_t> b;
    b.reserve(4 + 3 * 10 + 4);
    auto put = [&b](std::initializer_list<int> bytes) {
        for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
    };
    put({0, 0, kPxFixIdLayer & 0xFF, kPxFixIdLayer >> 8});
    for (int ident : {1, 3, 5}) {
        const int identType = ident << 5 | 1;
        put({10, 0, identType & 0xFF, identType >> 8, 0, 0, 0, 0, value & 0xFF, 0});
    }
    put({0, 0, 0, 0});
    b[0] = static_cast<uint8_t>(b.size());
    return PxCueData::dataWithBytes(b.data(), b.size());
}

struct Timeline {
    Timeline() {
        const PlDictionary file = PlDictionary::mutableDictionaryWithContentsOfFile(PX_SOURCE_DIR "/tests/data/fixtures/media_server.plist");
        PlDictionary entry;
        for (const platform::PlObject& f : file.arrayForKey("Fixtures").objects())
            if (f.asDictionary().stringForKey("Profile").str() == "Layer") entry = f.asDictionary().dictionaryForKey("Entry");
        entry = entry.deepMutableCopy().asDictionary();
        entry.removeObjectForKey("Parent");
        layer = FixtureCell::initUsingDictionary(entry, file.dictionaryForKey("Profiles").dictionaryForKey("Layer"), nullptr,
                                                 &lock, PlString());
        layer->loadShowData();
        layer->setCurrentSequence(PlString("Main"), true);
        // Two keyframes a second for ten minutes.
        for (int k = 0; k < 1200; ++k)
            layer->setCueData(Cue(k % 256).get(), *PxCueType::time(TCvalToKey(TCValWithDouble(3600 + k * 0.5))), false);
        int rows = 0;
        while (rows < kRows) {
            PlRef<FixtureTimeline> b = FixtureTimeline::initWithFixtureCell(layer.get(), layer->paramTree());
            for (DParamInfo* n : b->flatParams()) n->expanded = 1;
            b->setExpanded(true);
            b->setSizeChanged();
            b->selectCue(TCValWithDouble(3600 + 0.5 * (blocks.size() % 20)), TimelineParam{1, 1}, 0);
            rows += static_cast<int>(b->visibleParams().size());
            blocks.push_back(b);
        }
    }
    void repaint(double left, double scale) {
        canvas.fill(Qt::black);
        QPainter p(&canvas);
        float top = 0;
        for (auto& b : blocks) top += b->drawOpenGL(p, QRectF(0, top, kWidth, canvas.height()), TCValWithDouble(left), scale,
                                                     TCValWithDouble(left + 10));
    }
    platform::RecursiveLock lock;
    PlRef<FixtureCell> layer;
    std::vector<PlRef<FixtureTimeline>> blocks;
    QImage canvas{kWidth, kRows * 25, QImage::Format_ARGB32_Premultiplied};
};

Timeline& Shared() {
    static Timeline timeline;
    return timeline;
}

void BM_Repaint64Rows_PlayheadMoves(benchmark::State& state) {
    Timeline& t = Shared();
    double left = 3600;
    for (auto _ : state) {
        // The view follows the playhead: it scrolls, the zoom stays.
        left += 1.0 / 60;
        t.repaint(left, 20);
    }
}
BENCHMARK(BM_Repaint64Rows_PlayheadMoves)->Unit(benchmark::kMicrosecond);

void BM_Repaint64Rows_Zooming(benchmark::State& state) {
    Timeline& t = Shared();
    double scale = 20;
    for (auto _ : state) {
        scale = scale >= 40 ? 20 : scale + 0.5;
        t.repaint(3600, scale);
    }
}
BENCHMARK(BM_Repaint64Rows_Zooming)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
