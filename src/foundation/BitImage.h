#pragma once

// Shared workings of the bit sets. A byte image numbers its bits from 0 with
// bit 0 in the most significant position of byte 0, the order that other code
// copies byte for byte.

#include <ostream>

namespace bitimage {

inline unsigned char Mask(int index) {
    return static_cast<unsigned char>(0x80u >> (index & 7));
}

inline bool Get(unsigned char const* image, int index) {
    return (image[index >> 3] & Mask(index)) != 0;
}

inline void Put(unsigned char* image, int index, bool value) {
    if (value)
        image[index >> 3] |= Mask(index);
    else
        image[index >> 3] &= static_cast<unsigned char>(~Mask(index));
}

inline void Flip(unsigned char* image, int index) {
    image[index >> 3] ^= Mask(index);
}

// Lowest set index in [from, bits), or −1.
int NextSet(unsigned char const* image, int bits, int from);
// Highest set index in [0, below), or −1.
int PrevSet(unsigned char const* image, int below);
// Moves every bit of [0, bits) count places towards higher (up) or lower indexes.
void Shift(unsigned char* image, int bits, long long count, bool up);

// The run-length byte code: alternate counts of clear and set bits from index
// 0, each at most 255, ending with the run that holds the highest set bit.
// get(i) reads bit i for 0 <= i < end. Fails (−1) unless at least two bytes of
// the buffer remain free after the last pair.
template <class GetBit>
int EncodeRunLength(GetBit get, long long end, unsigned char* buffer, int length) {
    if (!buffer || length < 2) return -1;
    long long position = 0;
    int written = 0;
    while (position < end) {
        int clear = 0;
        while (clear < 255 && position < end && !get(position)) ++clear, ++position;
        buffer[written++] = static_cast<unsigned char>(clear);
        int set = 0;
        while (set < 255 && position < end && get(position)) ++set, ++position;
        buffer[written++] = static_cast<unsigned char>(set);
        if (written >= length - 1) return -1;
    }
    return written;
}

// Walks a run-length code, calling setRun(first, count) for every run of set bits.
template <class SetRun>
void DecodeRunLength(unsigned char const* bytes, int count, SetRun setRun) {
    if (!bytes) return;
    long long position = 0;
    for (int i = 0; i < count; ++i) {
        if ((i & 1) && bytes[i] > 0) setRun(position, bytes[i]);
        position += bytes[i];
    }
}

// Writes the 1-based members as "1, 3-5", breaking the line once the width
// counter passes 30. next(i) gives the next member after i, or −1.
template <class Next>
void DumpRanges(std::ostream& out, int first, Next next) {
    if (first < 0) {
        out << "Empty";
        return;
    }
    int width = 1;
    bool firstItem = true;
    for (int member = first; member >= 0;) {
        int runEnd = member;
        int following = next(runEnd);
        while (following == runEnd + 1) runEnd = following, following = next(runEnd);
        if (!firstItem) {
            if (width > 30) {
                out << "\n         ";
                width = 0;
            } else {
                out << ", ";
            }
        }
        firstItem = false;
        out << member + 1;
        width += 2;
        if (runEnd > member) {
            out << "-" << runEnd + 1;
            width += 2;
        }
        member = following;
    }
}

} // namespace bitimage
