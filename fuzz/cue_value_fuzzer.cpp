// Packed cue data as show files, drags and pastes bring it, played through
// the cue values of every value type: each record is cached as the current
// and the next keyframe, executed in sequence and scene mode, and merged
// with edit marks into a new record.
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/UnpackedCue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the edit marks and the mode; the rest is a cue.
    const uint8_t marks = data[0];
    CueRecordWalker walk(data + 1, size - 1);
    std::vector<std::unique_ptr<CueValueController>> controllers;
    for (int type : {kCueValue8Bit, kCueValue16Bit, kCueValueLibFile, kCueValueTiming, kCueValueYesNo, kCueValueText}) {
        auto c = std::make_unique<CueValueController>();
        c->controlIdent = 1;
        c->setControlType(type);
        c->statusData->editFlags = marks & kEditedAll;
        c->statusData->source.presetNumber = static_cast<uint16_t>(marks << 4);
        c->addTimelineIndex(0);
        c->addTimelineIndex(1);
        controllers.push_back(std::move(c));
    }
    CueValueController::setCurrentTimeValue(10.5, (marks & 0x80) != 0);
    int index = 0;
    while (const uint8_t* record = walk.next()) {
        for (auto& c : controllers) {
            UnpackSpec spec{record, 10.0 + index, kUnpackHonourRamp, index, 0, 0};
            c->unpackCueData(spec);
            spec.cacheNext = 1;
            spec.cueIndex = index + 1;
            c->unpackCueData(spec);
            c->execute(record, 10.0 + index, (marks & 0x80) ? kPbSceneMode | kPbRecallOnTimecode : kPbSequenceMode);
            c->playthreadScrubStateChanged(kPbSequenceMode);
            uint8_t out[kCueRecordRoom];
            const int length = c->applyEdits(record, out, sizeof out, static_cast<uint16_t>((marks & 3) << 13));
            if (length < 0 || length > static_cast<int>(sizeof out) || (length > 0 && CueRecordLength(out) != length))
                __builtin_trap();
            const int stored = c->getCueData(out, sizeof out, 0);
            if (stored < 0 || stored > static_cast<int>(sizeof out)) __builtin_trap();
            c->updateValueRangeAndSummaryString();
        }
        ++index;
    }
    return 0;
}
