#include "platform/foundation/PlDictionary.h"

#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlUnicode.h"
#include "platform/foundation/PlValueImpl.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {

using namespace detail;

namespace detail {

extern thread_local int tEqualDepth;

std::string DictImpl::description() const {
    std::string out;
    AppendDescription(out, PlObject(const_cast<DictImpl*>(this)), 0, 0);
    return out;
}

bool DictImpl::isEqual(const PlBase& other) const {
    if (this == &other) return true;
    if (other.kind() != PlKind::Dictionary) return false;
    const auto& o = static_cast<const DictImpl&>(other);
    if (o.items.size() != items.size()) return false;
    ++tEqualDepth;
    bool equal = tEqualDepth <= kMaxWalkDepth;
    for (auto a = items.begin(), b = o.items.begin(); equal && a != items.end(); ++a, ++b)
        equal = a->first == b->first && a->second.isEqual(b->second);
    --tEqualDepth;
    return equal;
}

DictEntries DictEntries::ReadThrough(const DictImpl& of) {
    // One step at the most: an immutable dictionary that reads through
    // another lends that one's entries.
    DictEntries e;
    e.source_ = of.items.source_.isNil() ? PlObject(const_cast<DictImpl*>(&of)) : of.items.source_;
    return e;
}

PackedEntries* PackedEntries::Make(DictEntryList& list) {
    std::uint64_t keyBytes = 0;
    for (const auto& [k, v] : list) keyBytes += k.size();
    if (keyBytes > std::numeric_limits<std::uint32_t>::max() ||
        list.size() > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    const std::size_t count = list.size();
    void* raw = ::operator new(sizeof(PackedEntries) + count * sizeof(Entry) + keyBytes);
    auto* block = ::new (raw) PackedEntries(static_cast<std::uint32_t>(count));
    auto* entries = reinterpret_cast<Entry*>(block + 1);
    char* keys = reinterpret_cast<char*>(entries + count);
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        auto& [k, v] = list[i];
        ::new (entries + i) Entry{at, static_cast<std::uint32_t>(k.size()), std::move(v)};
        if (!k.empty()) std::memcpy(keys + at, k.data(), k.size());
        at += static_cast<std::uint32_t>(k.size());
    }
    return block;
}

PackedEntries::~PackedEntries() {
    auto* e = const_cast<Entry*>(entries());
    for (std::uint32_t i = 0; i < count_; ++i) e[i].~Entry();
}

void PackedEntries::release() const noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    this->~PackedEntries();
    ::operator delete(const_cast<PackedEntries*>(this));
}

const PackedEntries::Entry* PackedEntries::find(std::string_view key) const noexcept {
    const Entry* first = entries();
    const Entry* last = first + count_;
    const Entry* at = std::lower_bound(first, last, key,
                                       [this](const Entry& e, std::string_view k) { return keyOf(e) < k; });
    return at != last && keyOf(*at) == key ? at : nullptr;
}

DictEntries DictEntries::Pack(DictEntryList list) {
    DictEntries e;
    if (list.empty()) return e;
    const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    const auto outOfStep = [](const auto& a, const auto& b) { return !(a.first < b.first); };
    if (std::adjacent_find(list.begin(), list.end(), outOfStep) != list.end()) {
        // Out of order or repeated: of each key, the last one given stays,
        // as a tree's insert_or_assign keeps it.
        std::stable_sort(list.begin(), list.end(), byKey);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i + 1 < list.size() && list[i + 1].first == list[i].first) continue;
            if (kept != i) list[kept] = std::move(list[i]);
            ++kept;
        }
        list.resize(kept);
    }
    if (PackedEntries* block = PackedEntries::Make(list)) {
        e.packed_ = PackedRef(block);
        return e;
    }
    for (auto& [k, v] : list) e.own_.insert_or_assign(e.own_.end(), std::move(k), std::move(v));
    return e;
}

DictEntries DictEntries::frozen() const {
    if (!source_.isNil() || packed_ || own_.empty()) return *this;
    return Pack(DictEntryList(own_.begin(), own_.end()));
}

DictEntries::const_iterator DictEntries::find(std::string_view key) const {
    const DictEntries& h = held();
    if (!h.packed_) return const_iterator(h.own_.find(key));
    const PackedEntries::Entry* at = h.packed_->find(key);
    return at ? const_iterator(h.packed_.get(), at) : end();
}

namespace {
DictMap TreeOf(const PackedEntries& block) {
    DictMap m;
    const PackedEntries::Entry* e = block.entries();
    for (std::size_t i = 0; i < block.size(); ++i) m.emplace_hint(m.end(), block.keyOf(e[i]), e[i].value);
    return m;
}
} // namespace

DictMap& DictEntries::edit() {
    if (!source_.isNil()) {
        const DictEntries& from = held();
        own_ = from.packed_ ? TreeOf(*from.packed_) : from.own_;
        source_ = PlObject();
    } else if (packed_) {
        own_ = TreeOf(*packed_);
        packed_.reset();
    }
    return own_;
}

PlDictionary MakeDictionary(DictEntries items, bool isMutable) {
    return PlDictionary::cast(PlObject(PlMake<DictImpl>(std::move(items), isMutable)));
}

PlDictionary MakeReadDictionary(DictEntryList entries, bool isMutable) {
    if (!isMutable) return MakeDictionary(DictEntries::Pack(std::move(entries)), false);
    DictMap m;
    for (auto& [k, v] : entries) m.insert_or_assign(m.end(), std::move(k), std::move(v));
    return MakeDictionary(std::move(m), true);
}

} // namespace detail

namespace {

DictImpl* Editable(const PlDictionary& d, const char* op) {
    auto* impl = AsDict(d);
    if (!impl || !CheckMutable(impl->isMutable, "dictionary", op)) return nullptr;
    return impl;
}

DictMap FromEntries(std::initializer_list<std::pair<PlTextRef, PlObject>> entries) {
    DictMap m;
    for (const auto& [k, v] : entries)
        if (!v.isNil()) m.insert_or_assign(SanitizeUtf8(k.view()), v);
    return m;
}

} // namespace

PlDictionary PlDictionary::cast(const PlObject& o) {
    PlDictionary d;
    if (o.isDictionary()) d.ref_ = o.ref();
    return d;
}

PlDictionary PlDictionary::dictionary() {
    return MakeDictionary({}, false);
}
PlDictionary PlDictionary::mutableDictionary() {
    return MakeDictionary({}, true);
}
PlDictionary PlDictionary::dictionaryWith(std::initializer_list<std::pair<PlTextRef, PlObject>> entries) {
    return MakeDictionary(FromEntries(entries), false);
}
PlDictionary
PlDictionary::mutableDictionaryWith(std::initializer_list<std::pair<PlTextRef, PlObject>> entries) {
    return MakeDictionary(FromEntries(entries), true);
}
PlDictionary PlDictionary::dictionaryWithDictionary(const PlDictionary& other) {
    auto* o = AsDict(other);
    return MakeDictionary(o ? o->items.frozen() : DictMap(), false);
}
PlDictionary PlDictionary::mutableDictionaryWithDictionary(const PlDictionary& other) {
    auto* o = AsDict(other);
    return MakeDictionary(o ? o->items : DictMap(), true);
}

namespace {
PlDictionary DictionaryFromFile(PlTextRef path, PlMutability mutability) {
    std::string error;
    PlObject o = PlPropertyList::readFromFile(path, mutability, nullptr, &error);
    if (!o.isNil() && !o.isDictionary()) error = std::string(path.view()) + " does not hold a dictionary";
    if (!o.isDictionary()) PlLog(PlLogLevel::Warning, "dictionaryWithContentsOfFile: " + error);
    return o.asDictionary();
}
} // namespace

PlDictionary PlDictionary::dictionaryWithContentsOfFile(PlTextRef path) {
    return DictionaryFromFile(path, PlMutability::Immutable);
}
PlDictionary PlDictionary::mutableDictionaryWithContentsOfFile(PlTextRef path) {
    return DictionaryFromFile(path, PlMutability::MutableContainers);
}

bool PlDictionary::writeToFile(PlTextRef path, bool atomically, std::string* error) const {
    std::string localError;
    std::string& err = error ? *error : localError;
    const PlData data = PlPropertyList::dataWithPropertyList(*this, PlPropertyListFormat::XML, &err);
    if (data.isNil()) return false;
    return data.writeToFile(path, atomically, &err);
}

void PlDictionary::setValueForKeyPath(const PlObject& value, PlTextRef path) const {
    std::string_view rest = path.view();
    PlDictionary current = *this;
    for (auto dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
        current = current.dictionaryForKey(rest.substr(0, dot));
        if (current.isNil()) return;
        rest.remove_prefix(dot + 1);
    }
    current.setObject(value, rest);
}

std::size_t PlDictionary::count() const noexcept {
    auto* d = AsDict(*this);
    return d ? d->items.size() : 0;
}

PlObject PlDictionary::objectForKey(PlTextRef key) const {
    auto* d = AsDict(*this);
    if (!d) return PlObject();
    auto it = d->items.find(key.view());
    return it == d->items.end() ? PlObject() : it->second;
}

PlObject PlDictionary::valueForKeyPath(PlTextRef path) const {
    std::string_view rest = path.view();
    PlDictionary current = *this;
    for (;;) {
        const auto dot = rest.find('.');
        const std::string_view part = rest.substr(0, dot);
        PlObject value = current.objectForKey(part);
        if (dot == std::string_view::npos) return value;
        current = value.asDictionary();
        if (current.isNil()) return PlObject();
        rest.remove_prefix(dot + 1);
    }
}

PlString PlDictionary::stringForKey(PlTextRef key) const {
    return objectForKey(key).asString();
}
PlNumber PlDictionary::numberForKey(PlTextRef key) const {
    return objectForKey(key).asNumber();
}
PlArray PlDictionary::arrayForKey(PlTextRef key) const {
    return objectForKey(key).asArray();
}
PlDictionary PlDictionary::dictionaryForKey(PlTextRef key) const {
    return objectForKey(key).asDictionary();
}
PlData PlDictionary::dataForKey(PlTextRef key) const {
    return objectForKey(key).asData();
}
PlDate PlDictionary::dateForKey(PlTextRef key) const {
    return objectForKey(key).asDate();
}
int PlDictionary::intForKey(PlTextRef key) const {
    return objectForKey(key).intValue();
}
std::int64_t PlDictionary::integerForKey(PlTextRef key) const {
    return objectForKey(key).integerValue();
}
double PlDictionary::doubleForKey(PlTextRef key) const {
    return objectForKey(key).doubleValue();
}
float PlDictionary::floatForKey(PlTextRef key) const {
    return objectForKey(key).floatValue();
}
bool PlDictionary::boolForKey(PlTextRef key) const {
    return objectForKey(key).boolValue();
}

PlArray PlDictionary::allKeys() const {
    auto* d = AsDict(*this);
    if (!d) return PlArray();
    std::vector<PlObject> keys;
    keys.reserve(d->items.size());
    for (const auto& [k, v] : d->items) keys.emplace_back(PlString(k));
    return MakeArray(std::move(keys), false);
}

PlArray PlDictionary::allValues() const {
    auto* d = AsDict(*this);
    if (!d) return PlArray();
    std::vector<PlObject> values;
    values.reserve(d->items.size());
    for (const auto& [k, v] : d->items) values.push_back(v);
    return MakeArray(std::move(values), false);
}

std::vector<std::string> PlDictionary::keys() const {
    std::vector<std::string> out;
    if (auto* d = AsDict(*this)) {
        out.reserve(d->items.size());
        for (const auto& [k, v] : d->items) out.emplace_back(k);
    }
    return out;
}

PlArray PlDictionary::allKeysForObject(const PlObject& o) const {
    auto* d = AsDict(*this);
    if (!d) return PlArray();
    std::vector<PlObject> keys;
    for (const auto& [k, v] : d->items)
        if (v.isEqual(o)) keys.emplace_back(PlString(k));
    return MakeArray(std::move(keys), false);
}

std::vector<std::pair<PlString, PlObject>> PlDictionary::entries() const {
    std::vector<std::pair<PlString, PlObject>> out;
    if (auto* d = AsDict(*this)) {
        out.reserve(d->items.size());
        for (const auto& [k, v] : d->items) out.emplace_back(PlString(k), v);
    }
    return out;
}

void PlDictionary::forEachEntry(const std::function<void(std::string_view key, const PlObject& value)>& block) const {
    if (auto* d = AsDict(*this))
        for (const auto& [k, v] : d->items) block(k, v);
}

void PlDictionary::enumerateKeysAndObjectsUsingBlock(
    const std::function<void(const PlString& key, const PlObject& value, bool& stop)>& block) const {
    bool stop = false;
    for (const auto& [k, v] : entries()) {
        block(k, v, stop);
        if (stop) break;
    }
}

void PlDictionary::setObject(const PlObject& value, PlTextRef key) const {
    auto* d = Editable(*this, "setObject:forKey:");
    if (!d) return;
    if (value.isNil()) {
        removeObjectForKey(key);
        return;
    }
    if (value.get() == d) {
        PlLog(PlLogLevel::Warning, "setObject:forKey: a dictionary cannot contain itself");
        return;
    }
    std::string k = SanitizeUtf8(key.view()); // copy first: the key may live inside a value being replaced
    DictMap& items = d->items.edit();
    auto it = items.find(k);
    if (it == items.end()) {
        items.emplace(std::move(k), value);
    } else {
        PlObject gone = std::exchange(it->second, value);
    }
}

void PlDictionary::removeObjectForKey(PlTextRef key) const {
    auto* d = Editable(*this, "removeObjectForKey:");
    if (!d) return;
    if (d->items.find(key.view()) == d->items.end()) return;
    const std::string k(key.view()); // the key may be one of the entries the edit leaves
    DictMap& items = d->items.edit();
    auto it = items.find(k);
    PlObject gone = std::move(it->second);
    items.erase(it);
}

void PlDictionary::removeObjectsForKeys(const PlArray& keys) const {
    for (const auto& k : keys.objects())
        if (k.isString()) removeObjectForKey(PlString::cast(k));
}

void PlDictionary::removeAllObjects() const {
    auto* d = Editable(*this, "removeAllObjects");
    if (!d) return;
    DictEntries gone;
    std::swap(gone, d->items);
}

void PlDictionary::addEntriesFromDictionary(const PlDictionary& other) const {
    auto* d = Editable(*this, "addEntriesFromDictionary:");
    if (!d) return;
    auto* o = AsDict(other);
    if (!o || o == d) return;
    const DictEntries from = o->items; // the other's entries as they were, whatever an insertion frees
    DictMap& items = d->items.edit();
    for (const auto& [k, v] : from) items.insert_or_assign(std::string(k), v);
}

void PlDictionary::setDictionary(const PlDictionary& other) const {
    auto* d = Editable(*this, "setDictionary:");
    if (!d) return;
    auto* o = AsDict(other);
    if (o == d) return;
    DictEntries copy = o ? o->items : DictEntries();
    std::swap(d->items, copy);
}

} // namespace platform
