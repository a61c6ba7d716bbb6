#pragma once

#include "foundation/VIBufferStream.h"
#include "foundation/VOBufferStream.h"

#include <cstdint>

// Numbers read from and written to the buffer streams in the stream's own
// byte order. A read past the end gives zero bytes, as the stream does.
inline uint8_t StreamRead8(VIBufferStream& in) {
    uint8_t b = 0;
    in.Read(&b, 1);
    return b;
}

inline uint16_t StreamRead16(VIBufferStream& in) {
    uint8_t b[2];
    in.Read(b, 2);
    return in.IsBigEndian() ? static_cast<uint16_t>(b[0] << 8 | b[1])
                            : static_cast<uint16_t>(b[1] << 8 | b[0]);
}

inline uint32_t StreamRead32(VIBufferStream& in) {
    uint8_t b[4];
    in.Read(b, 4);
    if (in.IsBigEndian()) return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

inline void StreamWrite8(VOBufferStream& out, uint8_t v) {
    out.Write(&v, 1);
}

inline void StreamWrite16(VOBufferStream& out, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(out.IsBigEndian() ? v >> 8 : v & 0xFF),
                          static_cast<uint8_t>(out.IsBigEndian() ? v & 0xFF : v >> 8)};
    out.Write(b, 2);
}

inline void StreamWrite32(VOBufferStream& out, uint32_t v) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) {
        const int shift = out.IsBigEndian() ? 8 * (3 - i) : 8 * i;
        b[i] = static_cast<uint8_t>(v >> shift);
    }
    out.Write(b, 4);
}

// Puts a stream into big-endian mode for the life of the guard.
template <class Stream>
class BigEndianScope {
public:
    explicit BigEndianScope(Stream& s) : stream(s), saved(s.IsBigEndian()) { stream.SetBigEndian(true); }
    ~BigEndianScope() { stream.SetBigEndian(saved); }
    BigEndianScope(const BigEndianScope&) = delete;
    BigEndianScope& operator=(const BigEndianScope&) = delete;

private:
    Stream& stream;
    bool saved;
};
