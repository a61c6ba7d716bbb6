#pragma once

#include <atomic>
#include <iosfwd>

// The 2000 channels of a console as a 256-byte image: channel n (0 to 1999) is
// bit 0x80 >> (n mod 8) of byte n / 8. Bytes 250 to 255 are a tail that the
// single-channel and whole-set operations never set; the raw image, the count,
// equality and the two-set operators take it along. A plain value.
class VChannelBits {
public:
    static constexpr int kNumChannels = 2000;
    static constexpr int kImageBytes = 256;
    static constexpr int kChannelBytes = kNumChannels / 8;

    // Bad indexes reported so far; reports stop after 100.
    static std::atomic<int> sErrorCount;

    VChannelBits();
    explicit VChannelBits(VChannelBits const* other);
    VChannelBits(VChannelBits const&) = default;
    VChannelBits& operator=(VChannelBits const&) = default;

    void ClearAll();
    void SetAll();
    void InvertAll();
    bool IsClear() const;

    bool Get(int index) const;
    // Whether any channel of the inclusive range is set.
    bool Get(int first, int last) const;
    void Set(int index, bool value);
    void Clear(int index);
    void Invert(int index);
    // The ends may come in either order.
    void Set(int first, int last, bool value);
    void Clear(int first, int last);
    void Invert(int first, int last);
    // Takes the channels of the inclusive range from other.
    void Copy(VChannelBits const& other, int first, int last);

    int FirstBit() const;
    int LastBit() const;
    int NextBit(int index) const;
    int PrevBit(int index) const;
    int CountBits() const;
    // The highest set channel + 1; 0 when empty.
    int GetLastChannelNumber() const;

    VChannelBits& operator&=(VChannelBits const& other);
    VChannelBits& operator|=(VChannelBits const& other);
    VChannelBits& operator^=(VChannelBits const& other);
    VChannelBits& operator-=(VChannelBits const& other);
    VChannelBits operator&(VChannelBits const& other) const;
    VChannelBits operator|(VChannelBits const& other) const;
    VChannelBits operator^(VChannelBits const& other) const;
    VChannelBits operator-(VChannelBits const& other) const;
    VChannelBits operator~() const;
    bool operator==(VChannelBits const& other) const;
    bool operator!=(VChannelBits const& other) const;
    // Towards higher channels; the lowest count channels become clear.
    VChannelBits operator>>(int count) const;
    VChannelBits& operator>>=(int count);
    // Towards lower channels; the highest count channels become clear.
    VChannelBits operator<<(int count) const;
    VChannelBits& operator<<=(int count);

    // Loads the whole 256-byte image, tail included, from 64 words.
    void SetBits(unsigned int const* words);
    unsigned char* GetBits() { return mBits; }
    unsigned char const* GetBits() const { return mBits; }

    int ToRunLength(unsigned char* buffer, int length) const;
    void FromRunLength(unsigned char const* bytes, int count);

    void Dump(char const* title) const;
    // The channels 1-based, runs as ranges: "1, 3-5"; "Empty" for none.
    void DoDump(std::ostream& out) const;
    void DoError(int index) const;

private:
    alignas(16) unsigned char mBits[kImageBytes];
};
