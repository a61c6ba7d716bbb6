#pragma once
// Keyed archives: object graphs stored as the platform's keyed-archive
// property list ("$archiver" "NSKeyedArchiver", "$version" 100000, "$objects",
// "$top", objects referring to one another by UID, each object's class named by
// a "$class" entry with "$classname" and "$classes"), so that stored shows and
// profiles keep the standard form.
//
// Strings, numbers, data, dates, arrays and dictionaries are coded as the
// platform codes them. Any other class is coded by a class coder registered
// under its archive name (RegisterKeyedClass). Reading instantiates nothing
// from the names an archive carries: the unarchiver is told which registered
// classes it may meet, and an archive naming any other class, a damaged
// reference, a wrong kind of value, or more nesting or objects than the
// limits is refused with an error text.

#include "platform/foundation/PlObject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

// How one C++ class (derived from PlBase) is written and read.
struct KeyedClassCoder {
    std::string className;            // "$classname"
    std::vector<std::string> classes; // "$classes": the class and its ancestors, "NSObject" last
    const std::type_info* type = nullptr;
    std::function<void(const PlBase&, KeyedArchiver&)> encode;
    // Nil after calling failWithError (or a nil result) makes the whole read fail.
    std::function<PlObject(KeyedUnarchiver&)> decode;
};

// Registers (or replaces) the coder of a class; process-wide, safe from any
// thread. Subsystems register their classes before they archive them.
void RegisterKeyedClassCoder(KeyedClassCoder coder);

template <class T>
void RegisterKeyedClass(std::string className, std::vector<std::string> classes,
                        void (*encode)(const T&, KeyedArchiver&), PlRef<T> (*decode)(KeyedUnarchiver&)) {
    KeyedClassCoder c;
    c.className = std::move(className);
    c.classes = std::move(classes);
    c.type = &typeid(T);
    c.encode = [encode](const PlBase& o, KeyedArchiver& a) { encode(static_cast<const T&>(o), a); };
    c.decode = [decode](KeyedUnarchiver& u) -> PlObject { return PlObject(decode(u)); };
    RegisterKeyedClassCoder(std::move(c));
}

class KeyedArchiver {
public:
    enum class Format { Binary, XML };

    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // Into the object being encoded (at the outermost level: the archive's
    // "$top"). An object met again is written once and referred to; nil is
    // the reference to "$null".
    void encodeObject(const PlObject& object, PlTextRef key);
    void encodeBool(bool value, PlTextRef key);
    void encodeInt32(std::int32_t value, PlTextRef key);
    void encodeInt64(std::int64_t value, PlTextRef key);
    void encodeFloat(float value, PlTextRef key);
    void encodeDouble(double value, PlTextRef key);
    void encodeBytes(const void* bytes, std::size_t length, PlTextRef key);

    // Stops the encoding; finishEncoding then answers nil with this text.
    void failWithError(std::string why);
    bool failed() const;
    const std::string& error() const;

    // The archive; nil (and the reason) when something could not be coded.
    PlData finishEncoding(std::string* error = nullptr, Format format = Format::Binary);

    // An archive whose "$top" holds the object under "root".
    static PlData archivedDataWithRootObject(const PlObject& root, std::string* error = nullptr,
                                             Format format = Format::Binary);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct KeyedArchiveLimits {
    std::size_t maxBytes = std::size_t(64) << 20;
    std::size_t maxObjects = std::size_t(1) << 20; // entries of "$objects"
    int maxDepth = 128;                            // objects inside objects
};

class KeyedUnarchiver {
public:
    using Limits = KeyedArchiveLimits;

    // Reads the archive (binary or XML property list); the registered
    // classes named in allowedClasses may be decoded, besides the
    // property-list classes, which always may.
    KeyedUnarchiver(const void* bytes, std::size_t length, std::vector<std::string> allowedClasses,
                    const Limits& limits = Limits{});
    KeyedUnarchiver(const PlData& data, std::vector<std::string> allowedClasses,
                    const Limits& limits = Limits{});
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    // From the object being decoded (at the outermost level: "$top"). A
    // missing key answers nil, 0 or false; a value of the wrong kind fails
    // the read.
    bool containsValueForKey(PlTextRef key) const;
    PlObject decodeObjectForKey(PlTextRef key);
    bool decodeBoolForKey(PlTextRef key);
    std::int32_t decodeInt32ForKey(PlTextRef key);
    std::int64_t decodeInt64ForKey(PlTextRef key);
    float decodeFloatForKey(PlTextRef key);
    double decodeDoubleForKey(PlTextRef key);
    PlData decodeBytesForKey(PlTextRef key);
    // decodeObjectForKey of a string (or array): nil when the value is nil;
    // any other kind fails the read.
    PlString decodeStringForKey(PlTextRef key);
    PlArray decodeArrayForKey(PlTextRef key);

    // Makes the whole read fail (a coder that finds its values unusable).
    void failWithError(std::string why);
    bool failed() const;
    const std::string& error() const;

    // The object under "root"; nil and the reason when the archive is
    // refused or holds no root.
    static PlObject unarchivedObject(const void* bytes, std::size_t length,
                                     std::vector<std::string> allowedClasses, std::string* error = nullptr,
                                     const Limits& limits = Limits{});
    static PlObject unarchivedObject(const PlData& data, std::vector<std::string> allowedClasses,
                                     std::string* error = nullptr, const Limits& limits = Limits{});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
