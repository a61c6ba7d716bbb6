// One device's cue, cue palette and preset streams as a stored cue or preset
// might hold them, damaged in any way. The input gives the device layout
// (8 bytes of used parameters, 8 of two-byte values, 8 of two-byte palette
// references), then a byte budget, then the stream. The stream is decoded,
// its palette part read, and the entry written back and decoded again.
#include "foundation/VIBufferStream.h"
#include "foundation/VOBufferStream.h"
#include "showdata/VStatusData.h"
#include "showdata/VStatusEntry.h"

#include <cstddef>
#include <cstdint>

namespace {

VFuncFilter Bits(const uint8_t* p) {
    VFuncFilter f;
    for (unsigned i = 0; i < 59; ++i)
        if (p[i / 8] & (1u << (i % 8))) f.SetParam(i + 1);
    return f;
}

StatusEntryProfileInfo Layout(const uint8_t* p) {
    StatusEntryProfileInfo info{};
    info.deviceType = 1;
    info.usedParams = Bits(p);
    unsigned n = 0, highest = 0;
    for (unsigned i = 0; i < 59; ++i)
        if (info.usedParams.HasParam(i + 1)) {
            ++n;
            highest = i + 1;
        }
    info.slotCount = static_cast<uint8_t>(highest);
    info.bitmapBytes = (n + 7) / 8;
    info.cueHeaderLength = 1;
    info.presetHeaderLength = (n + 10) / 8;
    info.twoByteValues = Bits(p + 8);
    info.twoByteValuesPreset = info.twoByteValues;
    info.twoBytePalettes = Bits(p + 16);
    return info;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 25) return 0;
    const StatusEntryProfileInfo info = Layout(data);
    const uint8_t budget = data[24];
    const uint8_t* stream = data + 25;
    const unsigned length = static_cast<unsigned>(size - 25);

    VStatusData entry(info);
    VIBufferStream in(stream, length);
    VStatusEntry::CueStreamToStatusEntry(in, &entry.GetEntry(), budget, kFullFilter);
    VIBufferStream palette(stream, length);
    palette.SetBigEndian(true);
    VStatusEntry::ParsePaletteStream(palette, &entry.GetEntry());
    VStatusEntry::HasPaletteError(&entry.GetEntry());

    VOBufferStream out(512);
    VStatusEntry::BuildCueStream(&entry.GetEntry(), &out);
    VStatusEntry::BuildCuePaletteStream(&entry.GetEntry(), &out);
    VStatusData again(info);
    VIBufferStream back(out.GetBuffer(), out.GetPosition());
    VStatusEntry::CueStreamToStatusEntry(back, &again.GetEntry(), static_cast<unsigned char>(out.GetPosition()),
                                         kFullFilter);

    VOBufferStream preset(512);
    VStatusEntry::BuildPresetStream(&entry.GetEntry(), &preset, kFullFilter);

    VStatusDataIterator a = entry.GetIterator(), b = again.GetIterator();
    a.Compare(b, true, true, true);
    a.CompareData(b, kFullFilter);
    return 0;
}
