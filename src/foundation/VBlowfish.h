#pragma once

#include <cstdint>

// The published Blowfish cipher (64-bit blocks, 16 rounds, keys of 1 to 56
// bytes) in ECB mode. The halves of a block are read in the machine's byte
// order, so cipher texts differ from the published vectors, which read
// them big-endian; Blowfish_encipher itself matches them.
class VBlowfish {
public:
    VBlowfish();
    ~VBlowfish();
    VBlowfish(const VBlowfish&) = delete;
    VBlowfish& operator=(const VBlowfish&) = delete;

    // The standard key schedule; a key longer than 56 bytes is cut, an empty
    // one counts as a single zero byte.
    void Initialize(const unsigned char* key, int keyLength);
    void Blowfish_encipher(uint32_t* xl, uint32_t* xr) const;
    void Blowfish_decipher(uint32_t* xl, uint32_t* xr) const;
    // The length rounded up to whole blocks.
    static uint32_t GetOutputLength(uint32_t length) { return (length + 7u) & ~7u; }
    // Writes GetOutputLength(length) bytes: a last partial block is filled
    // with zero bytes first. Source and destination may be the same buffer
    // when it holds that many bytes.
    void Encode(const unsigned char* source, unsigned char* destination, uint32_t length) const;
    // Decodes the whole blocks of length bytes; trailing bytes of a partial
    // block are copied unchanged.
    void Decode(const unsigned char* source, unsigned char* destination, uint32_t length) const;
    // Once per run: the S-boxes and the P-array on standard output.
    void DumpArrays() const;

private:
    uint32_t F(uint32_t x) const;

    uint32_t* mP;        // 18 words
    uint32_t (*mS)[256]; // 4 boxes
};
