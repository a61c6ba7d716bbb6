#pragma once

#include <atomic>
#include <iosfwd>

// The 512 slots of one DMX universe as a 64-byte image: slot n (0 to 511) is
// bit 0x80 >> (n mod 8) of byte n / 8. A plain value.
class VDMXBits {
public:
    static constexpr int kNumSlots = 512;
    static constexpr int kImageBytes = 64;
    static constexpr int kSlotBytes = kNumSlots / 8;

    // Bad indexes reported so far; reports stop after 100.
    static std::atomic<int> sErrorCount;

    VDMXBits();
    explicit VDMXBits(VDMXBits const* other);
    VDMXBits(VDMXBits const&) = default;
    VDMXBits& operator=(VDMXBits const&) = default;

    void ClearAll();
    void SetAll();
    void InvertAll();
    bool IsClear() const;

    bool Get(int index) const;
    // Whether any slot of the inclusive range is set.
    bool Get(int first, int last) const;
    void Set(int index, bool value);
    void Clear(int index);
    void Invert(int index);
    // The ends may come in either order.
    void Set(int first, int last, bool value);
    void Clear(int first, int last);
    void Invert(int first, int last);
    // Takes the slots of the inclusive range from other.
    void Copy(VDMXBits const& other, int first, int last);

    int FirstBit() const;
    int LastBit() const;
    int NextBit(int index) const;
    int PrevBit(int index) const;
    int CountBits() const;
    // The highest set slot + 1; 0 when empty.
    int GetLastSet() const;

    VDMXBits& operator&=(VDMXBits const& other);
    VDMXBits& operator|=(VDMXBits const& other);
    VDMXBits& operator^=(VDMXBits const& other);
    VDMXBits& operator-=(VDMXBits const& other);
    VDMXBits operator&(VDMXBits const& other) const;
    VDMXBits operator|(VDMXBits const& other) const;
    VDMXBits operator^(VDMXBits const& other) const;
    VDMXBits operator-(VDMXBits const& other) const;
    VDMXBits operator~() const;
    bool operator==(VDMXBits const& other) const;
    bool operator!=(VDMXBits const& other) const;
    // Towards higher slots; the lowest count slots become clear.
    VDMXBits operator>>(int count) const;
    VDMXBits& operator>>=(int count);
    // Towards lower slots; the highest count slots become clear.
    VDMXBits operator<<(int count) const;
    VDMXBits& operator<<=(int count);

    // Loads the whole 64-byte image from 16 words.
    void SetBits(unsigned int const* words);
    unsigned char* GetBits() { return mBits; }
    unsigned char const* GetBits() const { return mBits; }

    int ToRunLength(unsigned char* buffer, int length) const;
    void FromRunLength(unsigned char const* bytes, int count);

    void Dump(char const* title) const;
    // The slots 1-based, runs as ranges: "1, 3-5"; "Empty" for none.
    void DoDump(std::ostream& out) const;
    void DoError(int index) const;

private:
    alignas(16) unsigned char mBits[kImageBytes];
};
