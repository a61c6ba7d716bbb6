// Drops onto the palette window's item grid: whatever drag dictionary the
// pasteboard carries (a property list, written through the drag payload
// codec as this program writes its own drags), onto any cell of any class,
// between or onto cells; then the cell is dragged out again and what it
// wrote must read back as a drag of this program.
#include "editors/palettes/PxPaletteController.h"
#include "editors/palettes/PxPaletteShowData.h"
#include "fixtures/PxCueDragData.h"
#include "platform/foundation/Foundation.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlPropertyList.h"

#include <QApplication>
#include <QMimeData>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

PxPaletteController& Window() {
    static int argc = 1;
    static char name[] = "palette_drop_fuzzer";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    (void)app;
    static PxPaletteController* controller = PxPaletteController::paletteController();
    return *controller;
}

} // namespace

// The font library keeps the caches it fills the first time a text is laid
// out for as long as the process runs.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    PlSetLogHandler([](PlLogLevel, std::string_view) {});
    if (size < 3) return 0;
    PxPaletteController& c = Window();
    PxPaletteShowData::instance().resetToDefaultShowData();
    const int classRow = data[0] % 3;
    const int64_t target = data[1] % 100;
    const uint64_t operation = data[2] & 1;
    PlReadLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxObjects = 100000;
    limits.maxDepth = 64;
    const PlObject o = PlPropertyList::propertyListWithBytes(data + 3, size - 3, PlMutability::MutableContainersAndLeaves,
                                                             nullptr, nullptr, limits);
    if (!o.isDictionary()) return 0;
    const PlData payload = PxCueDragData::encode(o.asDictionary());
    if (payload.isNil()) return 0;
    QMimeData pasteboard;
    pasteboard.setData(CGridView::cueDataMimeType(),
                       QByteArray(reinterpret_cast<const char*>(payload.bytes()), static_cast<int>(payload.length())));

    c.groupStrip()->deselectAllCells();
    c.groupStrip()->selectCellAtColumnRow(0, classRow);
    c.groupStripClicked(nullptr);
    (void)c.gridViewValidateDrop(*c.presetGrid(), pasteboard, target, operation);
    (void)c.gridViewAcceptDrop(*c.presetGrid(), pasteboard, target, operation);

    QMimeData out;
    if (c.gridViewWriteItemsWithIndexes(*c.presetGrid(), {target}, out)) {
        const QByteArray bytes = out.data(CGridView::cueDataMimeType());
        const PlDictionary back =
            PxCueDragData::decode(PlData::dataWithBytes(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (back.isNil() || back.intForKey("paletteItemID") != static_cast<int>(target) + 1) __builtin_trap();
    }
    return 0;
}
