#pragma once

#include "foundation/VChannelBits.h"

#include <cstdint>

class VOBufferStream;

// An ordered list of console channels divided into numbered parts: the
// channel selection and the stored groups. Entry words hold the channel in
// bits 0-13 (0 marks an empty part) and the part-start flag in bit 15; the
// word behind the last entry is always 0.
class VOrderedGroup {
public:
    static constexpr uint16_t kMaxEntries = 3999;
    static constexpr uint16_t kPartStart = 0x8000;
    static constexpr uint16_t kRunFlag = 0x4000;
    static constexpr uint16_t kChannelMask = 0x3FFF;
    static constexpr uint16_t kMaxChannel = 2000;

    // The encoder's state.
    struct CompressContext {
        uint16_t part = 0;
        uint16_t index = 0;
        bool textMode = false;
    };

    VOrderedGroup();
    explicit VOrderedGroup(const VChannelBits& channels);
    // Decodes a compressed stream up to its terminating 0 word.
    explicit VOrderedGroup(const uint16_t* stream);
    // Decodes at most `length` bytes of a compressed stream.
    VOrderedGroup(const void* stream, uint32_t length);
    VOrderedGroup(const VOrderedGroup& other);
    VOrderedGroup& operator=(const VOrderedGroup& other);

    void Clear();
    void SetAll();
    void Update();
    // Appends the entries of a compressed stream; the second argument is
    // kept for its callers and has no effect.
    void Add(const uint16_t* stream, uint16_t unused = 0);
    // The same, reading no further than `length` bytes.
    void AddBounded(const void* stream, uint32_t length);
    void Add(const VOrderedGroup& other);

    void AddPart(uint16_t channel);
    void AddChannel(uint16_t channel);
    void AddChannels(const VChannelBits& channels);
    void AddParts(const VChannelBits& channels);
    void AddParts(uint16_t from, uint16_t to);
    void AddEmptyPart();
    void AddOGPart(const VOrderedGroup& other, uint16_t part);

    // The bools have no effect. The range form takes its bool always, so
    // that a call with two numbers cannot be taken for the other form.
    void Clear(const VChannelBits& channels, bool unused = false);
    void Clear(uint16_t channel, bool unused = false);
    void Clear(uint16_t from, uint16_t to, bool unused);
    VOrderedGroup& operator&=(const VChannelBits& channels);
    VOrderedGroup& operator|=(const VChannelBits& channels);
    VOrderedGroup& operator^=(const VChannelBits& channels);
    void Invert(uint16_t channel);
    // Toggles every channel from one end to the other, both included.
    void Invert(uint16_t from, uint16_t to);
    bool operator==(const VOrderedGroup& other) const;
    bool operator!=(const VOrderedGroup& other) const { return !(*this == other); }

    const VChannelBits& GetBits() const { return mChannels; }
    uint16_t GetCount() const { return mCount; }
    uint16_t GetEntry(uint16_t index) const { return index < mCount ? mEntries[index] : 0; }
    uint16_t CountChannels() const;
    uint16_t GetMaxPart() const;
    uint16_t GetChannelPart(uint16_t channel) const;
    uint16_t FirstChannel() const;
    uint16_t LastChannel() const;
    uint16_t NextChannel(uint16_t channel) const;
    uint16_t PrevChannel(uint16_t channel) const;
    bool Sanity() const;

    void BuildCompressedStream(VOBufferStream& stream) const;
    void Log(uint8_t logCode, const char* prefix) const;

private:
    class Sink;
    void Encode(CompressContext& context, Sink& sink) const;
    void Decode(const uint8_t* bytes, const uint8_t* end);
    bool Append(uint16_t entry);
    int Find(uint16_t channel) const;
    static bool ValidChannel(uint32_t channel) { return channel >= 1 && channel <= kMaxChannel; }

    uint16_t mEntries[kMaxEntries + 1];
    uint16_t mCount = 0;
    VChannelBits mChannels;
    // The next word of a compressed stream being read.
    const uint8_t* mDecodeCursor = nullptr;
};

// Walks a group entry by entry and tells the part of each.
class VOGIterator {
public:
    explicit VOGIterator(const VOrderedGroup& group) : mGroup(group) { Reset(); }
    void Reset();
    bool Next();
    bool Prev();
    uint16_t Channel() const;
    uint16_t Part() const { return mPart; }

private:
    const VOrderedGroup& mGroup;
    uint16_t mIndex = 0;
    uint16_t mPart = 0;
};
