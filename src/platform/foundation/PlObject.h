#pragma once
// PlObject: a counted handle to any value, the "id" of code ported from the
// platform's object runtime. Copying a handle shares the object (reference
// semantics): a dictionary held by three owners is one dictionary, and an edit
// through any of them is seen by all. The typed handles (PlString, PlNumber,
// PlData, PlDate, PlArray, PlDictionary) derive from it and are always either
// nil or of their kind.
//
// A nil handle answers every question with a neutral result (0, false, an
// empty string, nil), as a message to nil does, so a missing key never
// crashes. See Foundation.h for the whole object model.

#include "platform/foundation/PlBase.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace platform {

class PlString;
class PlNumber;
class PlData;
class PlDate;
class PlArray;
class PlDictionary;

// The platform's "not found" index and its ranges.
inline constexpr std::size_t kPlNotFound =
    static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());

struct PlRange {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const noexcept { return location + length; }
    bool found() const noexcept { return location != kPlNotFound; }
    friend bool operator==(const PlRange&, const PlRange&) = default;
};

// A text argument (a key, a search string, a path): UTF-8 text in any of its
// usual C++ forms or a PlString. Only valid for the call it is passed to.
class PlTextRef {
public:
    PlTextRef(const char* s) noexcept : sv_(s ? std::string_view(s) : std::string_view()) {}
    PlTextRef(std::string_view s) noexcept : sv_(s) {}
    PlTextRef(const std::string& s) noexcept : sv_(s) {}
    inline PlTextRef(const PlString& s) noexcept;
    std::string_view view() const noexcept { return sv_; }
    operator std::string_view() const noexcept { return sv_; }

private:
    std::string_view sv_;
};
using PlKey = PlTextRef;

class PlObject {
public:
    PlObject() noexcept = default;
    PlObject(std::nullptr_t) noexcept {}
    // Any counted object, also of a custom class.
    template <class T>
    requires std::is_base_of_v<PlBase, T> PlObject(const PlRef<T>& r)
    noexcept : ref_(r) {}
    explicit PlObject(PlBase* raw) noexcept : ref_(raw) {}
    // Text converts to an immutable string, as a string literal does in the
    // platform's language; numbers do not (their kind would be a guess: use
    // PlNumber::of).
    PlObject(const char* utf8);
    PlObject(std::string_view utf8);
    PlObject(const std::string& utf8);

    PlBase* get() const noexcept { return ref_.get(); }
    PlRef<PlBase> ref() const noexcept { return ref_; }
    bool isNil() const noexcept { return !ref_; }
    explicit operator bool() const noexcept { return static_cast<bool>(ref_); }

    // Kind checks (isKindOfClass: for the property-list classes).
    PlKind kind() const noexcept { return ref_ ? ref_->kind() : PlKind::Nil; }
    bool isString() const noexcept { return kind() == PlKind::String; }
    bool isNumber() const noexcept { return kind() == PlKind::Number; }
    bool isData() const noexcept { return kind() == PlKind::Data; }
    bool isDate() const noexcept { return kind() == PlKind::Date; }
    bool isArray() const noexcept { return kind() == PlKind::Array; }
    bool isDictionary() const noexcept { return kind() == PlKind::Dictionary; }
    // Whether the object may be edited (a mutable string, data, array or dictionary).
    bool isMutable() const noexcept;
    // isKindOfClass: for ported classes: is the object a T or derived from it?
    template <class T>
    bool isKindOf() const noexcept {
        return dynamic_cast<const T*>(ref_.get()) != nullptr;
    }
    // The object as a T, or null when it is not one.
    template <class T>
    PlRef<T> as() const noexcept {
        return PlRef<T>(dynamic_cast<T*>(ref_.get()));
    }

    // Typed views: the same object, or nil when it is of another kind.
    PlString asString() const;
    PlNumber asNumber() const;
    PlData asData() const;
    PlDate asDate() const;
    PlArray asArray() const;
    PlDictionary asDictionary() const;

    // Value getters answering like the platform for strings and numbers
    // (a string "12" has intValue 12, "YES" has boolValue true), 0 or false
    // for every other kind and for nil.
    int intValue() const;
    std::int64_t integerValue() const;
    long long longLongValue() const { return integerValue(); }
    unsigned int unsignedIntValue() const;
    std::uint64_t unsignedIntegerValue() const;
    double doubleValue() const;
    float floatValue() const;
    bool boolValue() const;
    // A string itself, a number's text; nil for every other kind.
    PlString stringValue() const;
    // The platform's description: strings as they are, containers in the
    // old-style text form, "(null)" for nil.
    PlString description() const;
    std::string className() const;

    // Value equality (isEqual:): strings by text, numbers by numeric value,
    // containers element by element; custom objects as they define it.
    bool isEqual(const PlObject& other) const;
    bool isIdenticalTo(const PlObject& other) const noexcept { return ref_.get() == other.ref_.get(); }
    std::size_t hash() const noexcept;
    friend bool operator==(const PlObject& a, const PlObject& b) { return a.isEqual(b); }

    // copy: an immutable copy (the object itself when it is already immutable);
    // mutableCopy: a new mutable object with the same (shared) elements;
    // deepMutableCopy: containers mutable at every level, new and independent
    // of the original; leaves immutable (custom objects are shared).
    PlObject copy() const;
    PlObject mutableCopy() const;
    PlObject deepMutableCopy() const;
    // deepCopy: immutable at every level (the object itself when nothing in it is mutable).
    PlObject deepCopy() const;
    // Whether the value is a property list: only the property-list kinds,
    // string keys, no cycles, nesting within `maxDepth`.
    bool isPropertyList(int maxDepth = 512) const;

protected:
    PlRef<PlBase> ref_;
};

} // namespace platform

template <>
struct std::hash<platform::PlObject> {
    std::size_t operator()(const platform::PlObject& o) const noexcept { return o.hash(); }
};

#include "platform/foundation/PlArray.h"
#include "platform/foundation/PlData.h"
#include "platform/foundation/PlDate.h"
#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlNumber.h"
#include "platform/foundation/PlString.h"
