#pragma once

#include <atomic>

// A bit set of a size chosen at run time. Bit n is bit 31 − (n mod 32) of
// word n / 32, so bit 0 is the most significant bit of word 0; bits of a partial
// last word beyond the size stay clear (only the raw load SetBits may break this).
class VBits {
public:
    // Bad indexes reported so far; reports stop after 100.
    static std::atomic<int> sErrorCount;

    // Allocates and clears its own words.
    explicit VBits(unsigned int size);
    // Works on the caller's words (the word count of them), clears them and
    // never frees them. Without a buffer the set allocates its own.
    VBits(void* buffer, unsigned int size);
    // A copy has words of its own.
    VBits(VBits const& other);
    // Takes the words that both sets have.
    VBits& operator=(VBits const& other);
    ~VBits();

    unsigned int GetSize() const { return mSize; }
    unsigned int GetWordCount() const { return mWordCount; }

    void ClearAll();
    void SetAll();
    void InvertAll();
    bool IsClear() const;

    bool Get(unsigned int index) const;
    bool Get(unsigned int first, unsigned int last) const;
    void Set(unsigned int index, bool value);
    void Clear(unsigned int index);
    void Invert(unsigned int index);
    void Set(unsigned int first, unsigned int last, bool value);
    void Clear(unsigned int first, unsigned int last);
    void Invert(unsigned int first, unsigned int last);

    int FirstBit() const;
    int LastBit() const;
    // The index −1 (the largest unsigned value) starts the search at 0.
    int NextBit(unsigned int index) const;
    int PrevBit(unsigned int index) const;
    int CountBits() const;
    // The highest set index + 1; 0 when empty.
    int GetLastSet() const;

    // Sets of different sizes combine the words that both have.
    VBits& operator&=(VBits const& other);
    VBits& operator|=(VBits const& other);
    VBits& operator^=(VBits const& other);
    VBits& operator-=(VBits const& other);
    VBits operator&(VBits const& other) const;
    VBits operator|(VBits const& other) const;
    VBits operator^(VBits const& other) const;
    VBits operator-(VBits const& other) const;
    VBits operator~() const;
    bool operator==(VBits const& other) const;
    bool operator!=(VBits const& other) const;
    VBits operator>>(unsigned int count) const;
    VBits& operator>>=(unsigned int count);
    VBits operator<<(unsigned int count) const;
    VBits& operator<<=(unsigned int count);

    // Clears the set, then copies ⌈bitCount / 8⌉ raw bytes, at most the set's
    // own, into the words in memory order. A bit count below the size is reported.
    void SetBits(void const* bytes, unsigned int bitCount);
    unsigned int* GetBits() { return mWords; }
    unsigned int const* GetBits() const { return mWords; }

    int ToRunLength(unsigned char* buffer, int length) const;
    void FromRunLength(unsigned char const* bytes, int count);

    void DoError(unsigned int index) const;

private:
    void Init(unsigned int size);
    bool Bit(unsigned int index) const { return (mWords[index >> 5] & (0x80000000u >> (index & 31))) != 0; }
    unsigned int Word(unsigned int i) const;
    void MaskLastWord();
    long long NextSet(unsigned long long from) const;
    long long PrevSet(unsigned long long below) const;
    void Shift(unsigned int count, bool up);

    unsigned int mSize = 0;
    unsigned int mWordCount = 0;
    unsigned int mFullWordCount = 0;
    unsigned int mLastWordIndex = 0;
    unsigned int mLastWordMask = 0;
    unsigned int* mWords = nullptr;
    bool mOwnsBuffer = false;
};
