#pragma once

// Extensions of the platform's collections: nil-safe setting, deep mutable
// copies of property lists, moving an array element before another, and an
// estimate of the memory an object tree takes.

#include "platform/foundation/PlObject.h"

#include <cstdint>

namespace platform {
class PlUserDefaults;
}

class VNSDictionaryCategory {
public:
    VNSDictionaryCategory() = delete;

    // A nil key does nothing; a nil value removes the key; otherwise the value is set.
    static void safeSet(const platform::PlDictionary& dictionary, const platform::PlObject& value,
                        const platform::PlString& key);
    // The same rule for the user defaults.
    static void setValue(platform::PlUserDefaults& defaults, const platform::PlObject& value,
                         const platform::PlString& key);
    static void safeSet(platform::PlUserDefaults& defaults, const platform::PlObject& value,
                        const platform::PlString& key);
    // A new copy, mutable at every level, through the binary property-list
    // form; nil (and a log line) for anything that is not a property list.
    static platform::PlDictionary mutableCopyDeepPropertyList(const platform::PlDictionary& dictionary);
    static platform::PlArray mutableCopyDeepPropertyList(const platform::PlArray& array);
};

// The free function behind both deep copies.
platform::PlObject mutableCopyFromPlist(const platform::PlObject& plist);

class VNSMutableArrayCategory {
public:
    VNSMutableArrayCategory() = delete;

    // Before nil: appends. The object before itself: appended only when it is
    // not in the array yet. Otherwise every element equal to the object goes
    // and the object is inserted before the first element equal to other (or
    // appended when there is none).
    static void moveOrInsertObject(const platform::PlArray& array, const platform::PlObject& object,
                                   const platform::PlObject& before);
};

// Objects of the program's own classes that know their own footprint.
class VMemoryFootprint {
public:
    virtual ~VMemoryFootprint() = default;
    virtual uint64_t memoryFootprintEstimate() const = 0;
};

// Bytes: a string or data its length + 8; an array the sum of its elements
// + 8 each; a dictionary the sum over keys and values + 32 per entry; an
// object of a class with its own estimate that; any other object 8.
uint64_t memoryFootprintEstimate(const platform::PlObject& object);
