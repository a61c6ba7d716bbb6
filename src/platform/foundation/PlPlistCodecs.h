#pragma once
// Internal: the readers and writers behind PlPropertyList.

#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlValueImpl.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::detail {

// Makes the values a reader hands back, mutable as asked. Data values of
// equal bytes share one buffer until one of them is edited: a show holds tens
// of thousands of keyframes, many alike. Read immutably, they are one value:
// nothing can edit it, and a value object per keyframe would cost a show
// megabytes that say nothing.
struct PlistBuilder {
    PlMutability mutability = PlMutability::Immutable;
    bool containersMutable() const { return mutability != PlMutability::Immutable; }
    bool leavesMutable() const { return mutability == PlMutability::MutableContainersAndLeaves; }
    PlObject string(std::string utf8) const;
    PlObject data(const std::uint8_t* bytes, std::size_t length) const;

    // The first value made of each run of bytes, under its own bytes; only
    // for the read, so that a buffer is shared by the values that hold it
    // alone.
    mutable std::unordered_map<std::string_view, PlObject> dataSeen{};
};

PlObject ReadBinaryPlist(const std::uint8_t* bytes, std::size_t length, const PlistBuilder& builder,
                         const PlReadLimits& limits, std::string& error);
PlObject ReadXmlPlist(const std::uint8_t* bytes, std::size_t length, const PlistBuilder& builder,
                      const PlReadLimits& limits, std::string& error);
PlObject ReadOldStylePlist(std::string_view text, const PlistBuilder& builder, const PlReadLimits& limits,
                           bool stringsFile, std::string& error);

// Binary (our writer) or XML (libplist).
bool WriteLibplist(const PlObject& plist, bool binary, std::string& out, std::string& error);
// The binary form handed to `sink` in parts as it is made.
bool WriteBinaryPlistTo(const PlObject& plist, const PlFileWrite& sink, std::string& error);
// strict: refuse what is not a property list (descriptions write it as its description instead).
bool WriteOldStyle(const PlObject& plist, bool pretty, bool strict, std::string& out, std::string& error);

// "2001-01-01T00:00:00Z" and back, seconds since the reference date.
bool ParseIsoDate(std::string_view text, double& seconds);

} // namespace platform::detail
