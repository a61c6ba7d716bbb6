#include "foundation/BitImage.h"

#include <bit>

namespace bitimage {

int NextSet(unsigned char const* image, int bits, int from) {
    if (from < 0) from = 0;
    for (int i = from; i < bits; i = (i | 7) + 1) {
        const unsigned char byte = image[i >> 3] & static_cast<unsigned char>(0xFFu >> (i & 7));
        if (byte) {
            const int index = (i & ~7) + std::countl_zero(byte);
            return index < bits ? index : -1;
        }
    }
    return -1;
}

int PrevSet(unsigned char const* image, int below) {
    for (int i = below - 1; i >= 0; i = (i & ~7) - 1) {
        const unsigned char byte = image[i >> 3] & static_cast<unsigned char>(0xFFu << (7 - (i & 7)));
        if (byte) return (i & ~7) + 7 - std::countr_zero(byte);
    }
    return -1;
}

// The fixed sets are whole bytes (2000 and 512 bits), so the image moves by
// bytes and a remainder of bits.
void Shift(unsigned char* image, int bits, long long count, bool up) {
    const int bytes = bits / 8;
    if (count == 0) return;
    if (count >= bits) {
        for (int i = 0; i < bytes; ++i) image[i] = 0;
        return;
    }
    const int whole = static_cast<int>(count / 8);
    const int rest = static_cast<int>(count % 8);
    const auto at = [&](int i) -> unsigned int { return (i >= 0 && i < bytes) ? image[i] : 0u; };
    if (up) {
        for (int i = bytes - 1; i >= 0; --i) {
            const int source = i - whole;
            unsigned int value = at(source) >> rest;
            if (rest) value |= at(source - 1) << (8 - rest);
            image[i] = static_cast<unsigned char>(value);
        }
    } else {
        for (int i = 0; i < bytes; ++i) {
            const int source = i + whole;
            unsigned int value = at(source) << rest;
            if (rest) value |= at(source + 1) >> (8 - rest);
            image[i] = static_cast<unsigned char>(value);
        }
    }
}

} // namespace bitimage
