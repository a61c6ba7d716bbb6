#pragma once

#include "foundation/VMsg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vlum {

// A received console message as the engine reads it: the header always, data
// bytes only inside the length the header declares (never past a full
// message); anything beyond reads as zero. Words are in native order (the
// message layer converted them).
class MsgReader {
public:
    explicit MsgReader(const ZKHeader* header) : mBytes(reinterpret_cast<const std::uint8_t*>(header)) {
        std::uint16_t length = 0;
        if (mBytes) std::memcpy(&length, mBytes + 6, sizeof length);
        mEnd = kMsgHeaderSize + std::min<std::size_t>(length & kMsgLengthMask, kMaxMsgDataLength);
        if (mBytes == nullptr) mEnd = 0;
    }
    bool Valid() const { return mBytes != nullptr; }
    std::uint8_t Byte(std::size_t offset) const { return offset < mEnd ? mBytes[offset] : 0; }
    std::uint16_t Word(std::size_t offset) const {
        if (offset + 2 > mEnd) return 0;
        std::uint16_t v;
        std::memcpy(&v, mBytes + offset, sizeof v);
        return v;
    }
    std::int16_t SWord(std::size_t offset) const { return static_cast<std::int16_t>(Word(offset)); }
    // Word k counted from the start of the header.
    std::uint16_t W(std::size_t k) const { return Word(2 * k); }
    void Copy(std::size_t offset, std::uint8_t* out, std::size_t n) const {
        for (std::size_t i = 0; i < n; ++i) out[i] = Byte(offset + i);
    }
    std::uint8_t Id() const { return Byte(0); }
    std::uint8_t SubId() const { return Byte(1); }
    std::uint16_t Source() const { return Word(2); }
    std::size_t DataLength() const { return mEnd > kMsgHeaderSize ? mEnd - kMsgHeaderSize : 0; }
    // Whether the declared data reach a byte offset (counted from the header).
    bool Holds(std::size_t offset, std::size_t n) const { return offset + n <= mEnd; }

private:
    const std::uint8_t* mBytes;
    std::size_t mEnd;
};

// The layout of a parameter command (the manual command message): the
// command type is the sub-ID; a command that names its parameter carries it
// at byte 8 and its value at byte 12; one that carries a parameter mask at
// bytes 12 to 27 has its value at byte 28. The words of a full-dynamic
// command follow from byte 30.
struct ParamCmdLayout {
    static constexpr std::size_t kParamId = 8;
    static constexpr std::size_t kValueNamed = 12;
    static constexpr std::size_t kMask = 12;
    static constexpr std::size_t kMaskLastByte = 27;
    static constexpr std::size_t kValueMasked = 28;
    static constexpr std::size_t kFullFlags = 30;
    static constexpr std::size_t kFullKind = 32;
    static constexpr std::size_t kFullRate = 34;
    static constexpr std::size_t kFullSize = 36;
    static constexpr std::size_t kFullShape = 38;
    static constexpr std::size_t kFullRef = 40;

    static std::size_t ValueOffset(const MsgReader& m) {
        return m.Word(kParamId) == 0 ? kValueMasked : kValueNamed;
    }
    static std::int16_t Value(const MsgReader& m) {
        return m.Word(kParamId) == 0 ? m.SWord(kValueMasked) : m.SWord(kValueNamed);
    }
};

} // namespace vlum
