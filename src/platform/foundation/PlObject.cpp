#include "platform/foundation/PlObject.h"

#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlNumberText.h"
#include "platform/foundation/PlValueImpl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <limits>
#include <memory>
#include <typeinfo>

namespace platform {

const char* PlKindName(PlKind kind) noexcept {
    switch (kind) {
    case PlKind::Nil:
        return "nil";
    case PlKind::String:
        return "string";
    case PlKind::Number:
        return "number";
    case PlKind::Data:
        return "data";
    case PlKind::Date:
        return "date";
    case PlKind::Array:
        return "array";
    case PlKind::Dictionary:
        return "dictionary";
    case PlKind::Custom:
        return "object";
    }
    return "object";
}

std::string PlBase::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

std::string PlBase::description() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
    return std::string("<").append(className()).append(": ").append(buf).append(">");
}

namespace detail {

const PlBase* FormatObjectOf(const PlObject& o) noexcept {
    return o.get();
}

bool CheckMutable(bool isMutable, const char* className, const char* operation) {
    if (isMutable) return true;
    PlLog(PlLogLevel::Warning, std::string("refused ") + operation + " on an immutable " + className +
                                   " (make a mutable copy first)");
    return false;
}

} // namespace detail

using namespace detail;

PlObject::PlObject(const char* utf8) : PlObject(utf8 ? PlObject(PlString(utf8)) : PlObject()) {}
PlObject::PlObject(std::string_view utf8) : PlObject(PlObject(PlString(utf8))) {}
PlObject::PlObject(const std::string& utf8) : PlObject(PlObject(PlString(utf8))) {}

bool PlObject::isMutable() const noexcept {
    switch (kind()) {
    case PlKind::String:
        return AsString(*this)->isMutable;
    case PlKind::Data:
        return AsData(*this)->isMutable;
    case PlKind::Array:
        return AsArray(*this)->isMutable;
    case PlKind::Dictionary:
        return AsDict(*this)->isMutable;
    default:
        return false;
    }
}

PlString PlObject::asString() const {
    return PlString::cast(*this);
}
PlNumber PlObject::asNumber() const {
    return PlNumber::cast(*this);
}
PlData PlObject::asData() const {
    return PlData::cast(*this);
}
PlDate PlObject::asDate() const {
    return PlDate::cast(*this);
}
PlArray PlObject::asArray() const {
    return PlArray::cast(*this);
}
PlDictionary PlObject::asDictionary() const {
    return PlDictionary::cast(*this);
}

std::int64_t PlObject::integerValue() const {
    if (auto* s = AsString(*this)) return TextIntegerValue(s->text);
    if (auto* n = AsNumber(*this)) return n->type == PlNumberType::Real ? DoubleToInt64(n->d) : n->i;
    return 0;
}

int PlObject::intValue() const {
    if (auto* s = AsString(*this)) return TextIntValue(s->text);
    if (auto* n = AsNumber(*this)) {
        if (n->type == PlNumberType::Real) {
            const double d = n->d;
            if (std::isnan(d)) return 0;
            if (d >= 2147483647.0) return std::numeric_limits<int>::max();
            if (d <= -2147483648.0) return std::numeric_limits<int>::min();
            return static_cast<int>(d);
        }
        return static_cast<int>(n->i); // the platform keeps the low 32 bits
    }
    return 0;
}

unsigned int PlObject::unsignedIntValue() const {
    if (auto* n = AsNumber(*this); n && n->type == PlNumberType::Real) {
        const double d = n->d;
        if (std::isnan(d) || d <= 0) return 0;
        if (d >= 4294967295.0) return std::numeric_limits<unsigned int>::max();
        return static_cast<unsigned int>(d);
    }
    return static_cast<unsigned int>(integerValue());
}

std::uint64_t PlObject::unsignedIntegerValue() const {
    if (auto* n = AsNumber(*this)) {
        if (n->type == PlNumberType::Real) {
            const double d = n->d;
            if (std::isnan(d) || d <= 0) return 0;
            if (d >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
            return static_cast<std::uint64_t>(d);
        }
        return static_cast<std::uint64_t>(n->i);
    }
    return static_cast<std::uint64_t>(integerValue());
}

double PlObject::doubleValue() const {
    if (auto* s = AsString(*this)) return TextDoubleValue(s->text);
    if (auto* n = AsNumber(*this)) {
        if (n->type == PlNumberType::Real) return n->d;
        return n->isUnsigned ? static_cast<double>(static_cast<std::uint64_t>(n->i))
                             : static_cast<double>(n->i);
    }
    return 0;
}

float PlObject::floatValue() const {
    return static_cast<float>(doubleValue());
}

bool PlObject::boolValue() const {
    if (auto* s = AsString(*this)) return TextBoolValue(s->text);
    if (auto* n = AsNumber(*this)) return n->type == PlNumberType::Real ? n->d != 0 : n->i != 0;
    return false;
}

PlString PlObject::stringValue() const {
    if (isString()) return PlString::cast(*this);
    if (auto* n = AsNumber(*this)) return PlString(n->description());
    return PlString();
}

PlString PlObject::description() const {
    if (isNil()) return PlString("(null)");
    if (isString()) return PlString::cast(*this);
    return PlString(ref_->description());
}

std::string PlObject::className() const {
    return ref_ ? ref_->className() : std::string("nil");
}

bool PlObject::isEqual(const PlObject& other) const {
    if (ref_.get() == other.ref_.get()) return true;
    if (!ref_ || !other.ref_) return false;
    return ref_->isEqual(*other.ref_);
}

std::size_t PlObject::hash() const noexcept {
    return ref_ ? ref_->hash() : 0;
}

PlObject PlObject::copy() const {
    switch (kind()) {
    case PlKind::String: {
        auto* s = AsString(*this);
        return s->isMutable ? PlObject(MakeString(s->text, false)) : *this;
    }
    case PlKind::Data: {
        auto* d = AsData(*this);
        // A copy has bytes of its own: a pointer into the original's bytes
        // taken for writing must not reach it.
        return d->isMutable ? PlObject(MakeData(DataBytes(d->bytes.data(), d->bytes.size()), false)) : *this;
    }
    case PlKind::Array: {
        auto* a = AsArray(*this);
        return a->isMutable ? PlObject(MakeArray(a->items, false)) : *this;
    }
    case PlKind::Dictionary: {
        auto* d = AsDict(*this);
        return d->isMutable ? PlObject(MakeDictionary(d->items.frozen(), false)) : *this;
    }
    default:
        return *this;
    }
}

PlObject PlObject::mutableCopy() const {
    switch (kind()) {
    case PlKind::String:
        return MakeString(AsString(*this)->text, true);
    case PlKind::Data:
        return MakeData(DataBytes(AsData(*this)->bytes.data(), AsData(*this)->bytes.size()), true);
    case PlKind::Array:
        return MakeArray(AsArray(*this)->items, true);
    case PlKind::Dictionary:
        return MakeDictionary(AsDict(*this)->items, true);
    default:
        return *this;
    }
}

namespace {

// The entries of `d` with each value as `copy` makes it, built only from the
// first value that came back as another object (`rebuilt`); until then the
// entries stay those of `d`. They come in key order, one a key.
bool CopyEntries(const DictImpl& d, int depth, bool (*copy)(const PlObject&, int, PlObject&),
                 DictEntryList& items, bool& rebuilt) {
    for (auto it = d.items.begin(); it != d.items.end(); ++it) {
        PlObject c;
        if (!copy(it->second, depth + 1, c)) return false;
        if (!rebuilt && !c.isIdenticalTo(it->second)) {
            rebuilt = true;
            items.reserve(d.items.size());
            for (auto before = d.items.begin(); before != it; ++before)
                items.emplace_back(before->first, before->second);
        }
        if (rebuilt) items.emplace_back(it->first, std::move(c));
    }
    return true;
}

bool DeepCopy(const PlObject& o, int depth, PlObject& out) {
    if (depth > kMaxWalkDepth) return false;
    switch (o.kind()) {
    case PlKind::Array: {
        auto* a = AsArray(o);
        std::vector<PlObject> items;
        items.reserve(a->items.size());
        for (const auto& e : a->items) {
            PlObject c;
            if (!DeepCopy(e, depth + 1, c)) return false;
            items.push_back(std::move(c));
        }
        out = MakeArray(std::move(items), true);
        return true;
    }
    case PlKind::Dictionary: {
        // An immutable dictionary whose values all come back as they were
        // (immutable leaves, as a show's cue lists hold) lends its entries
        // to the copy until the copy edits them.
        auto* d = AsDict(o);
        DictEntryList items;
        bool rebuilt = false;
        if (!CopyEntries(*d, depth, DeepCopy, items, rebuilt)) return false;
        if (rebuilt)
            out = MakeReadDictionary(std::move(items), true);
        else
            out = MakeDictionary(d->isMutable ? d->items : DictEntries::ReadThrough(*d), true);
        return true;
    }
    default:
        // Leaves come back immutable, so a mutable string in the original is not shared.
        out = o.copy();
        return true;
    }
}

// Immutable at every level; shares every part that already is. A container
// is rebuilt only from its first part that had to change: the settings keep a
// whole show this way, and an immutable one must not be built again to be
// stored.
bool DeepImmutable(const PlObject& o, int depth, PlObject& out) {
    if (depth > kMaxWalkDepth) return false;
    switch (o.kind()) {
    case PlKind::Array: {
        auto* a = AsArray(o);
        std::vector<PlObject> items;
        bool rebuilt = a->isMutable;
        if (rebuilt) items.reserve(a->items.size());
        for (std::size_t i = 0; i < a->items.size(); ++i) {
            PlObject c;
            if (!DeepImmutable(a->items[i], depth + 1, c)) return false;
            if (!rebuilt && !c.isIdenticalTo(a->items[i])) {
                rebuilt = true;
                items.reserve(a->items.size());
                items.assign(a->items.begin(), a->items.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (rebuilt) items.push_back(std::move(c));
        }
        out = rebuilt ? PlObject(MakeArray(std::move(items), false)) : o;
        return true;
    }
    case PlKind::Dictionary: {
        auto* d = AsDict(o);
        DictEntryList items;
        bool rebuilt = false;
        if (!CopyEntries(*d, depth, DeepImmutable, items, rebuilt)) return false;
        // A mutable dictionary that still reads through an immutable one's
        // entries is that one again.
        if (rebuilt)
            out = MakeReadDictionary(std::move(items), false);
        else if (!d->isMutable)
            out = o;
        else
            out = d->items.readsThrough().isNil() ? PlObject(MakeDictionary(d->items.frozen(), false))
                                                  : d->items.readsThrough();
        return true;
    }
    default:
        out = o.copy();
        return true;
    }
}

bool CheckPropertyList(const PlObject& o, int depth, int maxDepth) {
    if (depth > maxDepth) return false;
    switch (o.kind()) {
    case PlKind::String:
    case PlKind::Number:
    case PlKind::Data:
    case PlKind::Date:
        return true;
    case PlKind::Array:
        for (const auto& e : AsArray(o)->items)
            if (!CheckPropertyList(e, depth + 1, maxDepth)) return false;
        return true;
    case PlKind::Dictionary:
        for (const auto& [k, v] : AsDict(o)->items)
            if (!CheckPropertyList(v, depth + 1, maxDepth)) return false;
        return true;
    default:
        return false;
    }
}

} // namespace

PlObject PlObject::deepMutableCopy() const {
    PlObject out;
    if (!DeepCopy(*this, 0, out)) {
        PlLog(PlLogLevel::Error,
              "deep copy refused: nesting deeper than 512 levels (does the value contain itself?)");
        return PlObject();
    }
    return out;
}

PlObject PlObject::deepCopy() const {
    PlObject out;
    if (!DeepImmutable(*this, 0, out)) {
        PlLog(PlLogLevel::Error,
              "deep copy refused: nesting deeper than 512 levels (does the value contain itself?)");
        return PlObject();
    }
    return out;
}

bool PlObject::isPropertyList(int maxDepth) const {
    return CheckPropertyList(*this, 0, maxDepth);
}

} // namespace platform
