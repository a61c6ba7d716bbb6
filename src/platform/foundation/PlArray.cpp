#include "platform/foundation/PlArray.h"

#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/foundation/PlValueImpl.h"

#include <algorithm>

namespace platform {

using namespace detail;

namespace detail {

std::string ArrayImpl::description() const {
    std::string out;
    AppendDescription(out, PlObject(const_cast<ArrayImpl*>(this)), 0, 0);
    return out;
}

// Containers compare element by element; the depth guard stops a structure
// that contains itself.
thread_local int tEqualDepth = 0;

struct EqualDepthGuard {
    EqualDepthGuard() { ++tEqualDepth; }
    ~EqualDepthGuard() { --tEqualDepth; }
    bool tooDeep() const { return tEqualDepth > kMaxWalkDepth; }
};

bool ArrayImpl::isEqual(const PlBase& other) const {
    if (this == &other) return true;
    if (other.kind() != PlKind::Array) return false;
    const auto& o = static_cast<const ArrayImpl&>(other);
    if (o.items.size() != items.size()) return false;
    EqualDepthGuard guard;
    if (guard.tooDeep()) return false;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].isEqual(o.items[i])) return false;
    return true;
}

PlArray MakeArray(std::vector<PlObject> items, bool isMutable) {
    return PlArray::cast(PlObject(PlMake<ArrayImpl>(std::move(items), isMutable)));
}

} // namespace detail

namespace {

ArrayImpl* Editable(const PlArray& a, const char* op) {
    auto* impl = AsArray(a);
    if (!impl || !CheckMutable(impl->isMutable, "array", op)) return nullptr;
    return impl;
}

void LogRange(const char* op, std::size_t index, std::size_t count) {
    PlLog(PlLogLevel::Warning, std::string(op) + ": index " + std::to_string(index) +
                                   " beyond bounds [0 .. " + std::to_string(count) + ") refused");
}

std::vector<PlObject> WithoutNil(std::initializer_list<PlObject> objects) {
    std::vector<PlObject> v;
    v.reserve(objects.size());
    for (const auto& o : objects)
        if (!o.isNil()) v.push_back(o);
    return v;
}

std::vector<PlObject> WithoutNil(const std::vector<PlObject>& objects) {
    std::vector<PlObject> v;
    v.reserve(objects.size());
    for (const auto& o : objects)
        if (!o.isNil()) v.push_back(o);
    return v;
}

int KindRank(PlKind k) {
    switch (k) {
    case PlKind::String:
        return 0;
    case PlKind::Number:
        return 1;
    case PlKind::Date:
        return 2;
    default:
        return 3;
    }
}

PlComparisonResult DefaultCompare(const PlObject& a, const PlObject& b, unsigned stringOptions) {
    const int ra = KindRank(a.kind()), rb = KindRank(b.kind());
    if (ra != rb) return ra < rb ? PlComparisonResult::Ascending : PlComparisonResult::Descending;
    switch (a.kind()) {
    case PlKind::String:
        return PlString::cast(a).compare(PlString::cast(b), stringOptions);
    case PlKind::Number:
        return PlNumber::cast(a).compare(PlNumber::cast(b));
    case PlKind::Date:
        return PlDate::cast(a).compare(PlDate::cast(b));
    default:
        return PlComparisonResult::Same;
    }
}

void SortItems(std::vector<PlObject>& items, const PlArray::Comparator& cmp) {
    if (!cmp) return;
    std::stable_sort(items.begin(), items.end(), [&](const PlObject& a, const PlObject& b) {
        return cmp(a, b) == PlComparisonResult::Ascending;
    });
}

} // namespace

PlArray PlArray::cast(const PlObject& o) {
    PlArray a;
    if (o.isArray()) a.ref_ = o.ref();
    return a;
}

PlArray PlArray::array() {
    return MakeArray({}, false);
}
PlArray PlArray::mutableArray() {
    return MakeArray({}, true);
}
PlArray PlArray::mutableArrayWithCapacity(std::size_t capacity) {
    std::vector<PlObject> v;
    v.reserve(std::min<std::size_t>(capacity, 1 << 16));
    return MakeArray(std::move(v), true);
}
PlArray PlArray::arrayWithObjects(std::initializer_list<PlObject> objects) {
    return MakeArray(WithoutNil(objects), false);
}
PlArray PlArray::mutableArrayWithObjects(std::initializer_list<PlObject> objects) {
    return MakeArray(WithoutNil(objects), true);
}
PlArray PlArray::arrayWithVector(const std::vector<PlObject>& objects) {
    return MakeArray(WithoutNil(objects), false);
}
PlArray PlArray::mutableArrayWithVector(const std::vector<PlObject>& objects) {
    return MakeArray(WithoutNil(objects), true);
}
PlArray PlArray::arrayWithArray(const PlArray& other) {
    return MakeArray(other.objects(), false);
}
PlArray PlArray::mutableArrayWithArray(const PlArray& other) {
    return MakeArray(other.objects(), true);
}

std::size_t PlArray::count() const noexcept {
    auto* a = AsArray(*this);
    return a ? a->items.size() : 0;
}

PlObject PlArray::objectAtIndex(std::size_t index) const {
    auto* a = AsArray(*this);
    if (!a) return PlObject();
    if (index >= a->items.size()) {
        LogRange("objectAtIndex", index, a->items.size());
        return PlObject();
    }
    return a->items[index];
}

PlObject PlArray::firstObject() const {
    auto* a = AsArray(*this);
    return a && !a->items.empty() ? a->items.front() : PlObject();
}
PlObject PlArray::lastObject() const {
    auto* a = AsArray(*this);
    return a && !a->items.empty() ? a->items.back() : PlObject();
}

std::size_t PlArray::indexOfObject(const PlObject& o) const {
    auto* a = AsArray(*this);
    if (!a) return kPlNotFound;
    for (std::size_t i = 0; i < a->items.size(); ++i)
        if (a->items[i].isEqual(o)) return i;
    return kPlNotFound;
}

std::size_t PlArray::indexOfObjectIdenticalTo(const PlObject& o) const {
    auto* a = AsArray(*this);
    if (!a) return kPlNotFound;
    for (std::size_t i = 0; i < a->items.size(); ++i)
        if (a->items[i].isIdenticalTo(o)) return i;
    return kPlNotFound;
}

std::vector<PlObject> PlArray::objects() const {
    auto* a = AsArray(*this);
    return a ? a->items : std::vector<PlObject>();
}

PlArray PlArray::arrayByAddingObject(const PlObject& o) const {
    if (isNil()) return PlArray();
    auto v = objects();
    if (!o.isNil()) v.push_back(o);
    return MakeArray(std::move(v), false);
}

PlArray PlArray::arrayByAddingObjectsFromArray(const PlArray& other) const {
    if (isNil()) return PlArray();
    auto v = objects();
    auto w = other.objects();
    v.insert(v.end(), w.begin(), w.end());
    return MakeArray(std::move(v), false);
}

PlArray PlArray::subarrayWithRange(PlRange range) const {
    auto* a = AsArray(*this);
    if (!a) return PlArray();
    const std::size_t n = a->items.size();
    const std::size_t first = std::min(range.location, n);
    const std::size_t last = first + std::min(range.length, n - first);
    return MakeArray(std::vector<PlObject>(a->items.begin() + static_cast<std::ptrdiff_t>(first),
                                           a->items.begin() + static_cast<std::ptrdiff_t>(last)),
                     false);
}

PlArray PlArray::reversedArray() const {
    if (isNil()) return PlArray();
    auto v = objects();
    std::reverse(v.begin(), v.end());
    return MakeArray(std::move(v), false);
}

PlString PlArray::componentsJoinedByString(PlTextRef separator) const {
    auto* a = AsArray(*this);
    if (!a) return PlString();
    std::string out;
    for (std::size_t i = 0; i < a->items.size(); ++i) {
        if (i) out.append(separator.view());
        out.append(a->items[i].description().str());
    }
    return PlString(out);
}

PlArray PlArray::sortedArrayUsingComparator(const Comparator& cmp) const {
    if (isNil()) return PlArray();
    auto v = objects();
    SortItems(v, cmp);
    return MakeArray(std::move(v), false);
}

PlArray PlArray::sortedArrayUsingCompare(unsigned stringOptions) const {
    return sortedArrayUsingComparator([stringOptions](const PlObject& a, const PlObject& b) {
        return DefaultCompare(a, b, stringOptions);
    });
}

void PlArray::enumerateObjectsUsingBlock(
    const std::function<void(const PlObject&, std::size_t, bool& stop)>& block) const {
    bool stop = false;
    for (std::size_t i = 0; i < count() && !stop; ++i) {
        const PlObject o = objectAtIndex(i);
        block(o, i, stop);
    }
}

void PlArray::addObject(const PlObject& o) const {
    auto* a = Editable(*this, "addObject");
    if (!a) return;
    if (o.isNil()) {
        PlLog(PlLogLevel::Warning, "addObject: nil refused");
        return;
    }
    if (o.get() == a) {
        PlLog(PlLogLevel::Warning, "addObject: an array cannot contain itself");
        return;
    }
    a->items.push_back(o);
}

void PlArray::insertObject(const PlObject& o, std::size_t index) const {
    auto* a = Editable(*this, "insertObject");
    if (!a) return;
    if (o.isNil() || o.get() == a) {
        PlLog(PlLogLevel::Warning, "insertObject: nil or the array itself refused");
        return;
    }
    if (index > a->items.size()) return LogRange("insertObject", index, a->items.size());
    a->items.insert(a->items.begin() + static_cast<std::ptrdiff_t>(index), o);
}

void PlArray::removeObjectAtIndex(std::size_t index) const {
    auto* a = Editable(*this, "removeObjectAtIndex");
    if (!a) return;
    if (index >= a->items.size()) return LogRange("removeObjectAtIndex", index, a->items.size());
    // Keep the element alive until it is out of the vector: it may own this array's caller.
    PlObject gone = std::move(a->items[index]);
    a->items.erase(a->items.begin() + static_cast<std::ptrdiff_t>(index));
}

void PlArray::removeLastObject() const {
    auto* a = Editable(*this, "removeLastObject");
    if (!a || a->items.empty()) return;
    PlObject gone = std::move(a->items.back());
    a->items.pop_back();
}

void PlArray::removeObject(const PlObject& o) const {
    auto* a = Editable(*this, "removeObject");
    if (!a) return;
    PlObject keep = o; // `o` may be an element of this array
    std::vector<PlObject> gone;
    auto it = std::stable_partition(a->items.begin(), a->items.end(),
                                    [&](const PlObject& e) { return !e.isEqual(keep); });
    gone.assign(std::make_move_iterator(it), std::make_move_iterator(a->items.end()));
    a->items.erase(it, a->items.end());
}

void PlArray::removeObjectIdenticalTo(const PlObject& o) const {
    auto* a = Editable(*this, "removeObjectIdenticalTo");
    if (!a) return;
    PlObject keep = o;
    std::vector<PlObject> gone;
    auto it = std::stable_partition(a->items.begin(), a->items.end(),
                                    [&](const PlObject& e) { return !e.isIdenticalTo(keep); });
    gone.assign(std::make_move_iterator(it), std::make_move_iterator(a->items.end()));
    a->items.erase(it, a->items.end());
}

void PlArray::removeObjectsInArray(const PlArray& other) const {
    for (const auto& o : other.objects()) removeObject(o);
}

void PlArray::removeObjectsInRange(PlRange range) const {
    auto* a = Editable(*this, "removeObjectsInRange");
    if (!a) return;
    if (range.location > a->items.size() || range.length > a->items.size() - range.location)
        return LogRange("removeObjectsInRange", range.end(), a->items.size());
    auto first = a->items.begin() + static_cast<std::ptrdiff_t>(range.location);
    std::vector<PlObject> gone(std::make_move_iterator(first),
                               std::make_move_iterator(first + static_cast<std::ptrdiff_t>(range.length)));
    a->items.erase(first, first + static_cast<std::ptrdiff_t>(range.length));
}

void PlArray::removeAllObjects() const {
    auto* a = Editable(*this, "removeAllObjects");
    if (!a) return;
    std::vector<PlObject> gone;
    gone.swap(a->items);
}

void PlArray::replaceObjectAtIndex(std::size_t index, const PlObject& o) const {
    auto* a = Editable(*this, "replaceObjectAtIndex");
    if (!a) return;
    if (o.isNil() || o.get() == a) {
        PlLog(PlLogLevel::Warning, "replaceObjectAtIndex: nil or the array itself refused");
        return;
    }
    if (index >= a->items.size()) return LogRange("replaceObjectAtIndex", index, a->items.size());
    PlObject gone = std::exchange(a->items[index], o);
}

void PlArray::setObjectAtIndexedSubscript(const PlObject& o, std::size_t index) const {
    if (index == count())
        addObject(o);
    else
        replaceObjectAtIndex(index, o);
}

void PlArray::addObjectsFromArray(const PlArray& other) const {
    auto* a = Editable(*this, "addObjectsFromArray");
    if (!a) return;
    auto v = other.objects(); // other may be this array
    a->items.insert(a->items.end(), v.begin(), v.end());
}

void PlArray::exchangeObjectAtIndex(std::size_t i, std::size_t j) const {
    auto* a = Editable(*this, "exchangeObjectAtIndex");
    if (!a) return;
    if (i >= a->items.size() || j >= a->items.size())
        return LogRange("exchangeObjectAtIndex", std::max(i, j), a->items.size());
    std::swap(a->items[i], a->items[j]);
}

void PlArray::setArray(const PlArray& other) const {
    auto* a = Editable(*this, "setArray");
    if (!a) return;
    auto v = other.objects();
    a->items.swap(v);
}

void PlArray::sortUsingComparator(const Comparator& cmp) const {
    auto* a = Editable(*this, "sortUsingComparator");
    if (!a) return;
    // Sort a copy: the comparator may look at (or even edit) the array.
    auto v = a->items;
    SortItems(v, cmp);
    a->items.swap(v);
}

void PlArray::sortUsingCompare(unsigned stringOptions) const {
    sortUsingComparator([stringOptions](const PlObject& a, const PlObject& b) {
        return DefaultCompare(a, b, stringOptions);
    });
}

namespace {
PlArray ArrayFromFile(PlTextRef path, PlMutability mutability) {
    std::string error;
    PlObject o = PlPropertyList::readFromFile(path, mutability, nullptr, &error);
    if (!o.isNil() && !o.isArray()) error = std::string(path.view()) + " does not hold an array";
    if (!o.isArray()) PlLog(PlLogLevel::Warning, "arrayWithContentsOfFile: " + error);
    return o.asArray();
}
} // namespace

PlArray PlArray::arrayWithContentsOfFile(PlTextRef path) {
    return ArrayFromFile(path, PlMutability::Immutable);
}
PlArray PlArray::mutableArrayWithContentsOfFile(PlTextRef path) {
    return ArrayFromFile(path, PlMutability::MutableContainers);
}

bool PlArray::writeToFile(PlTextRef path, bool atomically, std::string* error) const {
    std::string localError;
    std::string& err = error ? *error : localError;
    const PlData data = PlPropertyList::dataWithPropertyList(*this, PlPropertyListFormat::XML, &err);
    if (data.isNil()) return false;
    return data.writeToFile(path, atomically, &err);
}

} // namespace platform
