#include "foundation/VNSDataCategory.h"

#include "foundation/VBlowfish.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>
#include <zlib.h>

using namespace platform;

namespace {
// zlib cannot inflate more than about 1032 bytes from one compressed byte.
constexpr uint64_t kMaxInflateRatio = 1032;
} // namespace

PlData VNSDataCategory::compress(const PlData& data) {
    const std::size_t length = data.length();
    if (length > 0xFFFFFFFFu) throw VNamedException("NSData Compression Failed", "Buffer Allocation Failed");
    const std::size_t room = std::max<std::size_t>(1024, length + length / 2);
    std::vector<Bytef> buffer;
    try {
        buffer.resize(4 + room);
    } catch (const std::bad_alloc&) {
        throw VNamedException("NSData Compression Failed", "Buffer Allocation Failed");
    }
    const uint32_t stated = static_cast<uint32_t>(length);
    std::memcpy(buffer.data(), &stated, 4);
    uLongf out = room;
    static const Bytef kEmpty = 0;
    int rc = ::compress(buffer.data() + 4, &out, length ? data.bytes() : &kEmpty, length);
    if (rc != Z_OK) throw VNamedException("NSData Compression Failed", "Error: " + std::to_string(rc));
    return PlData::dataWithBytes(buffer.data(), 4 + out);
}

PlData VNSDataCategory::decompress(const PlData& data) {
    if (data.length() <= 4) return PlData();
    uint32_t stated;
    std::memcpy(&stated, data.bytes(), 4);
    const uint64_t streamBytes = data.length() - 4;
    if (stated > kMaxDecompressedLength || stated > streamBytes * kMaxInflateRatio + 64) return PlData();
    std::vector<Bytef> buffer;
    try {
        buffer.resize(std::max<uint32_t>(stated, 1));
    } catch (const std::bad_alloc&) {
        return PlData();
    }
    uLongf out = stated;
    int rc = ::uncompress(buffer.data(), &out, data.bytes() + 4, streamBytes);
    if (rc != Z_OK || out != stated) return PlData();
    return PlData::dataWithBytes(buffer.data(), out);
}

namespace {
void InitKey(VBlowfish& cipher, const PlString& key) {
    std::string ascii;
    for (unsigned char c : key.str())
        if (c < 0x80) ascii += static_cast<char>(c);
    if (ascii.size() > 8) ascii.resize(8);
    cipher.Initialize(reinterpret_cast<const unsigned char*>(ascii.data()), static_cast<int>(ascii.size()));
}
} // namespace

PlData VNSDataCategory::encryptUsingBlowfishKey(const PlData& data, const PlString& key) {
    VBlowfish cipher;
    InitKey(cipher, key);
    const uint32_t length = static_cast<uint32_t>(data.length());
    std::vector<unsigned char> buffer(VBlowfish::GetOutputLength(length), 0);
    if (length) std::memcpy(buffer.data(), data.bytes(), length);
    cipher.Encode(buffer.data(), buffer.data(), length);
    return PlData::dataWithBytes(buffer.data(), buffer.size());
}

PlData VNSDataCategory::decryptUsingBlowfishKey(const PlData& data, const PlString& key) {
    VBlowfish cipher;
    InitKey(cipher, key);
    std::vector<unsigned char> buffer(data.bytes(), data.bytes() + data.length());
    cipher.Decode(buffer.data(), buffer.data(), static_cast<uint32_t>(buffer.size()));
    return PlData::dataWithBytes(buffer.data(), buffer.size());
}
