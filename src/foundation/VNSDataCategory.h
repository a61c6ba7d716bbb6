#pragma once

// Extensions of the platform's data: the compressed form (the uncompressed
// length in 4 bytes of the machine's order, then a zlib stream) and Blowfish
// encryption.

#include "platform/foundation/PlObject.h"

#include <stdexcept>
#include <string>

// An exception with a name and a reason, as the platform raises them.
class VNamedException : public std::runtime_error {
public:
    VNamedException(std::string name, std::string reason)
        : std::runtime_error(name + ": " + reason), mName(std::move(name)), mReason(std::move(reason)) {}
    const std::string& name() const { return mName; }
    const std::string& reason() const { return mReason; }

private:
    std::string mName;
    std::string mReason;
};

class VNSDataCategory {
public:
    VNSDataCategory() = delete;

    // The largest uncompressed length decompress allocates.
    static constexpr uint32_t kMaxDecompressedLength = 256u << 20;

    // Throws VNamedException "NSData Compression Failed" when the buffer
    // cannot be had or zlib fails ("Error: <code>").
    static platform::PlData compress(const platform::PlData& data);
    // Nil for 4 bytes or fewer, a stated length beyond what the stream can
    // hold (or beyond the limit), a damaged stream, or a stream whose length
    // differs from the stated one.
    static platform::PlData decompress(const platform::PlData& data);
    // With at most the first 8 bytes of the key text. A length that is not a
    // whole number of blocks is padded with zero bytes when encrypting;
    // decrypting leaves such a tail as it is.
    static platform::PlData encryptUsingBlowfishKey(const platform::PlData& data,
                                                    const platform::PlString& key);
    static platform::PlData decryptUsingBlowfishKey(const platform::PlData& data,
                                                    const platform::PlString& key);
};
