#pragma once

#include <cstdint>

namespace vlum {

// A stream of cue, preset and status records: a buffer with a cursor, a
// capacity, an overflow flag, a byte order and the running delay and fade
// time that records compare against. Every read and write stays inside the
// capacity; a writer that runs out of room sets the overflow flag and
// writes nothing more, a reader past the end reads zeros.
class LumStream {
public:
    // Owns a buffer of capacity + 100 bytes; big-endian.
    explicit LumStream(std::uint16_t capacity);
    // Wraps a buffer it does not own (which may be null: then it holds
    // nothing until Wrap gives it one).
    LumStream(std::uint8_t* buffer, std::uint16_t capacity, std::uint8_t bigEndian);
    ~LumStream();
    LumStream(const LumStream&) = delete;
    LumStream& operator=(const LumStream&) = delete;

    void Wrap(std::uint8_t* buffer, std::uint16_t capacity);
    void Rewind();
    void ResetRunningTimes();

    bool WriteByte(std::uint8_t value);
    bool WriteWord(std::uint16_t value);
    // Overwrites a byte already written (length bytes, masks filled in later).
    bool PutByteAt(std::uint16_t position, std::uint8_t value);
    std::uint8_t ReadByte();
    std::uint16_t ReadWord();

    std::uint16_t Position() const { return static_cast<std::uint16_t>(mCursor - mStart); }
    std::uint16_t Remaining() const;
    void SetPosition(std::uint16_t position);

    std::uint16_t mRunningDelay;
    std::uint16_t mRunningTime;
    std::uint16_t mCapacity;
    std::uint8_t mOverflow;
    std::uint8_t* mStart;
    std::uint8_t mOwns;
    std::uint8_t* mCursor;
    std::uint8_t mBigEndian;
};

} // namespace vlum
