#pragma once
// PlArray: an ordered list of objects, immutable or mutable. Elements are
// shared handles: the array holds references, not copies.

#include "platform/foundation/PlObject.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace platform {

enum class PlComparisonResult : int;

class PlArray : public PlObject {
public:
    PlArray() noexcept = default;
    PlArray(std::nullptr_t) noexcept {}

    static PlArray cast(const PlObject& o);

    static PlArray array();        // empty, immutable
    static PlArray mutableArray(); // empty, mutable
    static PlArray arrayWithCapacity(std::size_t capacity) { return mutableArrayWithCapacity(capacity); }
    static PlArray mutableArrayWithCapacity(std::size_t capacity);
    // Nil elements are left out (the platform's lists end at the first nil).
    static PlArray arrayWithObjects(std::initializer_list<PlObject> objects);
    static PlArray mutableArrayWithObjects(std::initializer_list<PlObject> objects);
    static PlArray arrayWithVector(const std::vector<PlObject>& objects);
    static PlArray mutableArrayWithVector(const std::vector<PlObject>& objects);
    static PlArray arrayWithArray(const PlArray& other);
    static PlArray mutableArrayWithArray(const PlArray& other);
    // A property-list file whose top value is an array; nil otherwise (logged).
    static PlArray arrayWithContentsOfFile(PlTextRef path);
    static PlArray mutableArrayWithContentsOfFile(PlTextRef path);

    std::size_t count() const noexcept;
    // Nil (and a log line) outside the array; the platform raises.
    PlObject objectAtIndex(std::size_t index) const;
    PlObject operator[](std::size_t index) const { return objectAtIndex(index); }
    PlObject firstObject() const;
    PlObject lastObject() const;
    bool containsObject(const PlObject& o) const { return indexOfObject(o) != kPlNotFound; }
    std::size_t indexOfObject(const PlObject& o) const;            // by isEqual
    std::size_t indexOfObjectIdenticalTo(const PlObject& o) const; // by identity
    bool isEqualToArray(const PlArray& other) const { return isEqual(other); }
    // A copy of the elements (safe to keep while the array changes).
    std::vector<PlObject> objects() const;

    PlArray arrayByAddingObject(const PlObject& o) const;
    PlArray arrayByAddingObjectsFromArray(const PlArray& other) const;
    PlArray subarrayWithRange(PlRange range) const; // clamped to the array
    PlArray reversedArray() const;
    PlString componentsJoinedByString(PlTextRef separator) const;
    using Comparator = std::function<PlComparisonResult(const PlObject&, const PlObject&)>;
    PlArray sortedArrayUsingComparator(const Comparator& cmp) const;
    // compare: of strings (with the string compare options: case-insensitive,
    // numeric), numbers and dates; other kinds sort after them.
    PlArray sortedArrayUsingCompare(unsigned stringOptions = 0) const;
    // Visits each element; `stop` ends the walk. The array may change meanwhile.
    void enumerateObjectsUsingBlock(
        const std::function<void(const PlObject&, std::size_t, bool& stop)>& block) const;

    // Editing a mutable array (an immutable one is left as it is, with a log
    // line; nil elements and indexes outside the array are refused likewise).
    void addObject(const PlObject& o) const;
    void insertObject(const PlObject& o, std::size_t index) const;
    void removeObjectAtIndex(std::size_t index) const;
    void removeLastObject() const;
    void removeObject(const PlObject& o) const;            // every equal element
    void removeObjectIdenticalTo(const PlObject& o) const; // every occurrence of this object
    void removeObjectsInArray(const PlArray& other) const;
    void removeObjectsInRange(PlRange range) const;
    void removeAllObjects() const;
    void replaceObjectAtIndex(std::size_t index, const PlObject& o) const;
    // Replaces the element, or appends when index is the count.
    void setObjectAtIndexedSubscript(const PlObject& o, std::size_t index) const;
    void addObjectsFromArray(const PlArray& other) const;
    void exchangeObjectAtIndex(std::size_t a, std::size_t b) const;
    void setArray(const PlArray& other) const;
    void sortUsingComparator(const Comparator& cmp) const;
    void sortUsingCompare(unsigned stringOptions = 0) const;
    // Writes the array as an XML property list; false when it is not a property list.
    bool writeToFile(PlTextRef path, bool atomically, std::string* error = nullptr) const;

    // Range-for over the elements by index; an edit during the walk cannot crash it.
    struct End {};
    class Iterator {
    public:
        Iterator(const PlArray* a, std::size_t i) : a_(a), i_(i) {}
        PlObject operator*() const { return a_->objectAtIndex(i_); }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(End) const { return i_ < a_->count(); }

    private:
        const PlArray* a_;
        std::size_t i_;
    };
    Iterator begin() const { return Iterator(this, 0); }
    End end() const { return {}; }
};

} // namespace platform
