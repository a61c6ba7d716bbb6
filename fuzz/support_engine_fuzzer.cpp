// Cue records of show files reach the support engines as their controls
// play them: every record the walk hands out goes to the show controller and
// to a media server's layers, then the server runs a frame.
#include "app/patchops/PxO_support.h"
#include "app/patchops/ShowController.h"
#include "fixtures/CueRecord.h"

#include <array>
#include <span>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    static ShowController showController;
    PxO_support server(nullptr);
    std::array<uint8_t, 512> frame{};
    fixtureSupportRec master;
    master.isGlobalMaster = 1;
    master.buffer = frame.data();
    fixtureSupportRec layer;
    layer.buffer = frame.data() + 100;
    for (int value = 0; value <= 10; ++value) server.setLayerDmxOffset(0, 1, value, value * 40);

    CueRecordWalker walk = CueRecordWalker::OverWholeBuffer(std::span<const uint8_t>(data, size));
    int n = 0;
    while (const uint8_t* record = walk.next()) {
        perThreadSupportRec half;
        half.qdata = const_cast<uint8_t*>(record);
        half.supportVal = n % 12;
        half.tcVal_double = n * 0.5;
        showController.performAction(kFixtureSupportValueChanged, &master, &half);
        layer.layerNumOneBased = 1 + n % 17;
        server.performAction(kFixtureSupportValueChanged, &layer, &half);
        half.pbmode = (n & 1) ? 0x10 : 0;
        server.performAction(kFixtureSupportRunFrame, &master, &half);
        ++n;
    }
    return 0;
}
