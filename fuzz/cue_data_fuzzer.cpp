// Packed cue data as show files, drags and pastes bring it: the walk through
// its records, every reader built on the walk, preset-link removal and the
// repair of the length word.
#include "fixtures/CueRecord.h"
#include "fixtures/PxCueData.h"
#include "fixtures/UnpackedCue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Walks a cue the program made itself: it must walk to its terminator.
int CleanWalk(const PxCueData& cue, bool presetsAllowed) {
    CueRecordWalker walk(cue.bytes(), cue.length());
    if (!walk.valid()) __builtin_trap();
    int records = 0;
    while (walk.next()) ++records;
    if (walk.error() != 0 || walk.stop() != CueRecordWalker::Stop::Terminator) __builtin_trap();
    if (!presetsAllowed && cue.hasPresetReference()) __builtin_trap();
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    CueRecordWalker walk(data, size);
    int records = 0;
    std::vector<uint8_t> copy;
    while (const uint8_t* record = walk.next()) {
        ++records;
        const uint16_t length = walk.recordLength();
        if (record < data + kCueHeaderSize || record + length > data + size || length < kCueValueMinLength ||
            (length & 1))
            __builtin_trap();
        UnpackedCue cue;
        UnpackSpec spec{record, 1.0, kUnpackHonourRamp, 0, 0, 0};
        cue.UnpackUsingSpec(spec);
        spec.flags |= kUnpackIntoPreset;
        spec.presetID = 3;
        cue.UnpackUsingSpec(spec);
        if (auto text = CueRecordText(record)) {
            if (text->data() + text->size() >= reinterpret_cast<const char*>(record + length))
                __builtin_trap();
        }
        copy.assign(length, 0);
        if (UnpackedCue::RemovePresetReference(record, copy.data()) > length) __builtin_trap();
    }

    const platform::PlData bytes = platform::PlData::mutableDataWithBytes(data, size);
    describeCueData(bytes);
    getCueDuration(bytes);
    platform::PlRef<PxCueData> cue = PxCueData::cueWithCueData(bytes);
    cue->hasPresetReference();
    if (platform::PlRef<PxCueData> stripped = cue->cueByRemovingPresetReferences()) {
        if (CleanWalk(*stripped, false) != (walk.valid() ? records : 0)) __builtin_trap();
    } else if (size >= kCueHeaderSize) {
        __builtin_trap();
    }

    platform::PlRef<PxCueData> repaired = cue->copy();
    if (repaired->fixCueTermination())
        CleanWalk(*repaired, true);
    else if (!repaired->isEqualToPxCueData(*cue))
        __builtin_trap(); // a repair that reports failure changed nothing
    return 0;
}
