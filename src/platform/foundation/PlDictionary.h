#pragma once
// PlDictionary: string keys to objects, immutable or mutable. Keys are kept
// sorted by their UTF-8 bytes, so walks and files are deterministic (the
// platform's key order is unspecified; nothing may rely on it).

#include "platform/foundation/PlObject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class PlDictionary : public PlObject {
public:
    PlDictionary() noexcept = default;
    PlDictionary(std::nullptr_t) noexcept {}

    static PlDictionary cast(const PlObject& o);

    static PlDictionary dictionary();        // empty, immutable
    static PlDictionary mutableDictionary(); // empty, mutable
    // Entries with a nil value are left out.
    static PlDictionary dictionaryWith(std::initializer_list<std::pair<PlTextRef, PlObject>> entries);
    static PlDictionary mutableDictionaryWith(std::initializer_list<std::pair<PlTextRef, PlObject>> entries);
    static PlDictionary dictionaryWithDictionary(const PlDictionary& other);
    static PlDictionary mutableDictionaryWithDictionary(const PlDictionary& other);
    // A property-list file (any form) whose top value is a dictionary; nil
    // otherwise (the reason is logged). The mutable form is mutable at every level.
    static PlDictionary dictionaryWithContentsOfFile(PlTextRef path);
    static PlDictionary mutableDictionaryWithContentsOfFile(PlTextRef path);

    std::size_t count() const noexcept;
    PlObject objectForKey(PlTextRef key) const;
    PlObject valueForKey(PlTextRef key) const { return objectForKey(key); }
    // Follows dictionaries along the dot-separated path ("Location.Universe").
    PlObject valueForKeyPath(PlTextRef path) const;
    bool containsKey(PlTextRef key) const { return !objectForKey(key).isNil(); }

    // Typed answers: nil when the value is missing or of another kind; the
    // numeric and boolean ones read strings and numbers as PlObject does.
    PlString stringForKey(PlTextRef key) const;
    PlNumber numberForKey(PlTextRef key) const;
    PlArray arrayForKey(PlTextRef key) const;
    PlDictionary dictionaryForKey(PlTextRef key) const;
    PlData dataForKey(PlTextRef key) const;
    PlDate dateForKey(PlTextRef key) const;
    int intForKey(PlTextRef key) const;
    std::int64_t integerForKey(PlTextRef key) const;
    double doubleForKey(PlTextRef key) const;
    float floatForKey(PlTextRef key) const;
    bool boolForKey(PlTextRef key) const;

    PlArray allKeys() const;   // sorted strings
    PlArray allValues() const; // in key order
    std::vector<std::string> keys() const;
    PlArray allKeysForObject(const PlObject& o) const;
    // A copy of the entries in key order (safe to keep while the dictionary changes).
    std::vector<std::pair<PlString, PlObject>> entries() const;
    // Each entry in key order, read in place: no copy of the keys or the
    // entries is made, so the block must not change the dictionary.
    void forEachEntry(const std::function<void(std::string_view key, const PlObject& value)>& block) const;
    void enumerateKeysAndObjectsUsingBlock(
        const std::function<void(const PlString& key, const PlObject& value, bool& stop)>& block) const;
    bool isEqualToDictionary(const PlDictionary& other) const { return isEqual(other); }
    // Writes the dictionary as an XML property list, as the platform does; false when it is not a property
    // list.
    bool writeToFile(PlTextRef path, bool atomically, std::string* error = nullptr) const;

    // Editing a mutable dictionary (an immutable one is left as it is, with a
    // log line). A nil value removes the key (the platform's nil-safe setter).
    void setObject(const PlObject& value, PlTextRef key) const;
    void setValue(const PlObject& value, PlTextRef key) const { setObject(value, key); }
    // Sets the value in the dictionary at the end of the dot-separated path
    // (every step must be a mutable dictionary; nothing happens otherwise).
    void setValueForKeyPath(const PlObject& value, PlTextRef path) const;
    void removeObjectForKey(PlTextRef key) const;
    void removeObjectsForKeys(const PlArray& keys) const;
    void removeAllObjects() const;
    void addEntriesFromDictionary(const PlDictionary& other) const;
    void setDictionary(const PlDictionary& other) const;
};

} // namespace platform
