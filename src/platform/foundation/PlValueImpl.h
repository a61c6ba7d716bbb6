#pragma once
// Internal: the heap objects behind the value handles. Only this library's
// sources include it.

#include "platform/foundation/PlObject.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform::detail {

struct StringImpl final : PlBase {
    StringImpl(std::string s, bool m) : text(std::move(s)), isMutable(m) {}
    PlKind kind() const noexcept override { return PlKind::String; }
    std::string className() const override { return isMutable ? "NSMutableString" : "NSString"; }
    std::string description() const override { return text; }
    bool isEqual(const PlBase& other) const override;
    std::size_t hash() const noexcept override { return std::hash<std::string>()(text); }
    std::string text; // always valid UTF-8
    bool isMutable;
};

struct NumberImpl final : PlBase {
    PlKind kind() const noexcept override { return PlKind::Number; }
    std::string className() const override { return "NSNumber"; }
    std::string description() const override;
    bool isEqual(const PlBase& other) const override;
    std::size_t hash() const noexcept override;
    PlNumberType type = PlNumberType::Integer;
    bool isUnsigned = false; // an integer above INT64_MAX, kept in `i` as its bits
    std::int64_t i = 0;
    double d = 0;
};

struct DataImpl final : PlBase {
    DataImpl(std::vector<std::uint8_t> b, bool m) : bytes(std::move(b)), isMutable(m) {}
    PlKind kind() const noexcept override { return PlKind::Data; }
    std::string className() const override { return isMutable ? "NSMutableData" : "NSData"; }
    std::string description() const override;
    bool isEqual(const PlBase& other) const override;
    std::size_t hash() const noexcept override;
    std::vector<std::uint8_t> bytes;
    bool isMutable;
};

struct DateImpl final : PlBase {
    explicit DateImpl(double t) : seconds(t) {}
    PlKind kind() const noexcept override { return PlKind::Date; }
    std::string className() const override { return "NSDate"; }
    std::string description() const override;
    bool isEqual(const PlBase& other) const override;
    std::size_t hash() const noexcept override { return std::hash<double>()(seconds); }
    double seconds; // since 2001-01-01 00:00:00 UTC
};

struct ArrayImpl final : PlBase {
    ArrayImpl(std::vector<PlObject> v, bool m) : items(std::move(v)), isMutable(m) {}
    PlKind kind() const noexcept override { return PlKind::Array; }
    std::string className() const override { return isMutable ? "NSMutableArray" : "NSArray"; }
    std::string description() const override;
    bool isEqual(const PlBase& other) const override;
    std::size_t hash() const noexcept override { return items.size(); }
    std::vector<PlObject> items;
    bool isMutable;
};

using DictMap = std::map<std::string, PlObject, std::less<>>;

struct DictImpl final : PlBase {
    DictImpl(DictMap m, bool mut) : items(std::move(m)), isMutable(mut) {}
    PlKind kind() const noexcept override { return PlKind::Dictionary; }
    std::string className() const override { return isMutable ? "NSMutableDictionary" : "NSDictionary"; }
    std::string description() const override;
    bool isEqual(const PlBase& other) const override;
    std::size_t hash() const noexcept override { return items.size(); }
    DictMap items;
    bool isMutable;
};

inline StringImpl* AsString(const PlObject& o) noexcept {
    return o.kind() == PlKind::String ? static_cast<StringImpl*>(o.get()) : nullptr;
}
inline NumberImpl* AsNumber(const PlObject& o) noexcept {
    return o.kind() == PlKind::Number ? static_cast<NumberImpl*>(o.get()) : nullptr;
}
inline DataImpl* AsData(const PlObject& o) noexcept {
    return o.kind() == PlKind::Data ? static_cast<DataImpl*>(o.get()) : nullptr;
}
inline DateImpl* AsDate(const PlObject& o) noexcept {
    return o.kind() == PlKind::Date ? static_cast<DateImpl*>(o.get()) : nullptr;
}
inline ArrayImpl* AsArray(const PlObject& o) noexcept {
    return o.kind() == PlKind::Array ? static_cast<ArrayImpl*>(o.get()) : nullptr;
}
inline DictImpl* AsDict(const PlObject& o) noexcept {
    return o.kind() == PlKind::Dictionary ? static_cast<DictImpl*>(o.get()) : nullptr;
}

PlString MakeString(std::string utf8, bool isMutable);
PlArray MakeArray(std::vector<PlObject> items, bool isMutable);
PlDictionary MakeDictionary(DictMap items, bool isMutable);
PlData MakeData(std::vector<std::uint8_t> bytes, bool isMutable);

// Logs the refused edit of an immutable object; false when the object may not be edited.
bool CheckMutable(bool isMutable, const char* className, const char* operation);

// Nesting limit of every recursive walk (copies, comparisons, writers), so a
// structure that contains itself is refused instead of overflowing the stack.
inline constexpr int kMaxWalkDepth = 512;

// Old-style text of a value, as the platform's description writes it.
void AppendDescription(std::string& out, const PlObject& o, int indent, int depth);

} // namespace platform::detail
