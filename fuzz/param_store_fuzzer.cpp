// Payloads of the parameter stores (cue data, presets, colour and beam
// palettes) as a show folder might hand them over, damaged in any way. The
// first byte chooses the class and where the input splits into an old and a
// new blob of one item; both are loaded and compared, their keys and device
// types listed and checked against a patch made of the input.
#include "showdata/VBlob.h"
#include "showdata/VLumParamData.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace {

TRef<VBlob*> Blob(uint16_t classID, const uint8_t* bytes, size_t size) {
    return new VBlob(bytes, static_cast<uint32_t>(size), classID, 0, 1, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) return 0;
    static const uint16_t kClasses[] = {124, 125, 126, 198};
    const uint16_t classID = kClasses[data[0] & 3];
    const size_t split = 2 + (size - 2) * data[1] / 256;
    TRef<VLumParamData*> store = new VLumParamData(classID);
    TRef<VBlob*> oldBlob = Blob(classID, data + 2, split - 2);
    TRef<VBlob*> newBlob = Blob(classID, data + split, size - split);
    store->LoadBlob(oldBlob);
    store->GetChangedChannels(oldBlob, newBlob);
    store->LoadBlob(newBlob);
    std::map<uint16_t, uint8_t> patch;
    for (size_t i = 2; i + 1 < size && patch.size() < 64; i += 3) patch[static_cast<uint16_t>(data[i] | (data[i + 1] & 7) << 8)] = data[i + 1];
    store->ComputeBadChannels(patch);
    for (uint16_t key : store->GetDataChannels(1)) {
        store->GetDataType(key, 1, 0);
        store->GetItem(1)->GetChannelPtr(key);
    }
    store->GetUsedDeviceTypes();
    store->GetDataIndexes(0);
    return 0;
}
