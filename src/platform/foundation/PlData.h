#pragma once
// PlData: a byte buffer, immutable or mutable.

#include "platform/foundation/PlObject.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

// Default ceiling of every whole-file read (a damaged or hostile file may claim anything).
inline constexpr std::size_t kPlDefaultMaxFileBytes = std::size_t(256) << 20;

class PlData : public PlObject {
public:
    PlData() noexcept = default;
    PlData(std::nullptr_t) noexcept {}

    static PlData cast(const PlObject& o);

    static PlData data();        // empty, immutable
    static PlData mutableData(); // empty, mutable
    static PlData dataWithBytes(const void* bytes, std::size_t length);
    static PlData mutableDataWithBytes(const void* bytes, std::size_t length);
    static PlData dataWithLength(std::size_t length); // mutable, zero-filled
    static PlData dataWithData(const PlData& other);
    static PlData mutableDataWithData(const PlData& other);
    // The whole file, or nil and an error text (missing, unreadable, not a
    // regular file, or larger than maxBytes).
    static PlData dataWithContentsOfFile(PlTextRef path, std::string* error = nullptr,
                                         std::size_t maxBytes = kPlDefaultMaxFileBytes);

    const std::uint8_t* bytes() const noexcept; // null for nil or empty
    std::size_t length() const noexcept;
    std::span<const std::uint8_t> span() const noexcept { return {bytes(), length()}; }
    // Null unless the data is mutable.
    std::uint8_t* mutableBytes() const noexcept;
    // Copies the bytes of the range that lie inside the data; the rest of `out` is left alone.
    void getBytes(void* out, PlRange range) const;
    // Nil when the range does not lie inside the data.
    PlData subdataWithRange(PlRange range) const;
    bool isEqualToData(const PlData& other) const { return isEqual(other); }

    // Editing mutable data (immutable data is left as it is, with a log line).
    void appendBytes(const void* bytes, std::size_t length) const;
    void appendData(const PlData& other) const;
    void setLength(std::size_t length) const; // new bytes are zero
    void increaseLengthBy(std::size_t extra) const { setLength(length() + extra); }
    void replaceBytesInRange(PlRange range, const void* bytes, std::size_t length) const;
    void resetBytesInRange(PlRange range) const;
    void setData(const PlData& other) const;

    // Writes the bytes; atomically through a temporary file when asked.
    bool writeToFile(PlTextRef path, bool atomically, std::string* error = nullptr) const;
};

} // namespace platform
