#pragma once

#include "foundation/VFuncFilter.h"
#include "showdata/VStatusData.h"

#include <cstdint>

class VIBufferStream;
class VOBufferStream;

// Flag-byte bits of a cue stream's parameter record.
enum : uint8_t {
    kCueDynamicsFollow = 0x80,
    kCuePresetReference = 0x40,
    kCueTimeZero = 0x20,
    kCueTimeRepeat = 0x10, // intensity: the down time equals the time
    kCueDelayZero = 0x08,
    kCueDelayRepeat = 0x04, // intensity: the down delay equals the delay
    kCueHighBits = 0x03,
};

// The cue header bit that says the 3D position stands at its parameter.
constexpr uint8_t kCueHeader3D = 0x80;

// The intensity value that ends a cue stream: the channel is stopped.
constexpr uint16_t kCueStopIntensity = 254;

// Coders between a status entry and the compact big-endian streams in which
// cues, cue palettes and presets keep one device's parameters. The streams
// are positional: which parameters the device has, and which take two
// bytes, comes from the entry's profile layout, never from the stream. No
// instances.
class VStatusEntry {
public:
    VStatusEntry() = delete;

    // Decodes one device's cue stream of `length` bytes, counted from the
    // stream's position, into an entry whose layout is installed; the filter
    // is not applied. 0 when the stream was decoded to its end (or to a
    // stopped intensity), else the position at which the bytes ran out.
    static uint32_t CueStreamToStatusEntry(VIBufferStream& stream, StatusEntry* entry, unsigned char length,
                                           VFuncFilter filter);
    // Decodes a cue palette stream into the entry's references, in the
    // stream's current byte order. Always 0.
    static uint32_t ParsePaletteStream(VIBufferStream& stream, StatusEntry* entry);
    static void BuildCueStream(const StatusEntry* entry, VOBufferStream* stream);
    // Nothing for a stopped intensity.
    static void BuildCuePaletteStream(const StatusEntry* entry, VOBufferStream* stream);
    // Device type, length and the filtered parameters; false, with nothing
    // left in the stream, when they take more than 255 bytes.
    static bool BuildPresetStream(const StatusEntry* entry, VOBufferStream* stream, VFuncFilter filter);
    static bool HasPaletteError(const StatusEntry* entry);
};
